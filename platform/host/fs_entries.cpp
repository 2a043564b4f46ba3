#include "platform/host/fs_entries.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <dirent.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/host/fs_kinds.h"
#include "platform/host/fs_mounts.h"
#include "platform/host/io.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace qx::host::fs {
namespace {

constexpr const char* kDosAttrib = "user.DOSATTRIB";
constexpr int kHostBits = ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE;

// The DESC_ATTR_* bit of an attribute name, 0 for any other attribute.
uint8_t description_attr_bit(std::string_view name) {
    if (name == DESC_ATTR_NAMES[0]) return DESC_ATTR_COMMENT;
    if (name == DESC_ATTR_NAMES[1]) return DESC_ATTR_ORIGIN;
    return 0;
}

// "*" and "?" over the whole name; a "*" retries from one character further
// on each mismatch, so the match is linear in practice and never recursive.
bool match_plain(std::string_view p, std::string_view n) {
    size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ni;
        } else if (pi < p.size() && p[pi] == '?') {
            ++pi;
            ni = utf8_char_end(n, ni);
        } else if (pi < p.size() && ascii_upper(p[pi]) == ascii_upper(n[ni])) {
            ++pi;
            ++ni;
        } else if (star != std::string_view::npos) {
            pi = star + 1;
            mark = utf8_char_end(n, mark);
            ni = mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

uint32_t le16(std::string_view v, size_t at) {
    return static_cast<unsigned char>(v[at]) | static_cast<uint32_t>(static_cast<unsigned char>(v[at + 1])) << 8;
}

uint32_t le32(std::string_view v, size_t at) { return le16(v, at) | le16(v, at + 2) << 16; }

}  // namespace

bool match_wildcard(std::string_view pattern, std::string_view name) {
    if (pattern == "*" || pattern == "*.*") return true;
    if (match_plain(pattern, name)) return true;
    return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
           match_plain(pattern.substr(0, pattern.size() - 2), name);
}

std::optional<uint32_t> decode_dosattrib(std::string_view v) {
    if (v.size() >= 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
        uint64_t word = 0;
        size_t i = 2;
        for (; i < v.size() && v[i] != '\0'; ++i) {
            char c = ascii_upper(v[i]);
            int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
            if (d < 0) return std::nullopt;
            word = word * 16 + static_cast<uint64_t>(d);
            if (word > 0xFFFFFFFFu) return std::nullopt;
        }
        if (i == 2) return std::nullopt;
        return static_cast<uint32_t>(word);
    }
    if (v.size() < 4 || le16(v, 0) != le16(v, 2)) return std::nullopt;
    uint32_t version = le16(v, 0);
    if (version == 1 && v.size() >= 8) return le32(v, 4);
    if (version >= 2 && version <= 5 && v.size() >= 12) return le32(v, 8);
    return std::nullopt;
}

void pack_dos_time(const std::tm& t, uint16_t& fdate, uint16_t& ftime) {
    const int year = std::clamp(t.tm_year + 1900, 1980, 2107);
    fdate = static_cast<uint16_t>(((year - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
    ftime = static_cast<uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
}

void pack_dos_time(time_t when, uint16_t& fdate, uint16_t& ftime) {
    std::tm t{};
    if (!::localtime_r(&when, &t)) {  // beyond what tm holds: the first or the last year there is
        t.tm_year = when < 0 ? 0 : 9999;
        t.tm_mday = 1;
    }
    pack_dos_time(t, fdate, ftime);
}

int easize_figure(const std::vector<std::pair<std::string, size_t>>& attrs) {
    uint64_t total = 4;
    bool any = false;
    for (const auto& [name, value] : attrs) {
        if (name == kDosAttrib) continue;
        any = true;
        total += (8 + name.size() + 1 + value + 3) & ~uint64_t{3};
    }
    if (!any) return 0;
    return total / 2 > INT_MAX ? INT_MAX : static_cast<int>(total / 2);
}

int drive_error_code(int host_errno) {
    switch (host_errno) {
    case ENOMEDIUM:
    case ENXIO:
    case ENOTCONN:
        return 2;
    case EBADMSG:  // a checksum the file system found wrong
        return 4;
    case EIO:
    case ESTALE:
    case EUCLEAN:  // a corrupted file-system structure
        return 12;
    default:
        return 0;
    }
}

int failure_code(int host_errno) {
    const int code = drive_error_code(host_errno);
    return code ? code : kUnknownDriveError;
}

namespace {

// Extended attributes of an entry named relative to an open directory. The
// *at system calls (Linux 6.13) spare the kernel a walk of the whole path
// for every entry of a listing; older kernels get the path calls.
#ifndef SYS_getxattrat
#define SYS_getxattrat 464
#endif
#ifndef SYS_listxattrat
#define SYS_listxattrat 465
#endif

struct XattrArgs {
    uint64_t value;
    uint32_t size;
    uint32_t flags;
};

std::atomic<bool> g_at_calls{true};  // cleared once the kernel says it has no *at calls

ssize_t get_xattr(const HostEntry& e, const char* attr, void* buf, size_t size) {
    if (e.dirfd >= 0 && g_at_calls.load(std::memory_order_relaxed)) {
        XattrArgs a{reinterpret_cast<uintptr_t>(buf), static_cast<uint32_t>(size), 0};
        long r = ::syscall(SYS_getxattrat, e.dirfd, e.name, 0, attr, &a, sizeof a);
        if (r >= 0 || errno != ENOSYS) return r;
        g_at_calls = false;
    }
    return ::getxattr(e.path().c_str(), attr, buf, size);
}

ssize_t list_xattr(const HostEntry& e, char* buf, size_t size) {
    if (e.dirfd >= 0 && g_at_calls.load(std::memory_order_relaxed)) {
        long r = ::syscall(SYS_listxattrat, e.dirfd, e.name, 0, buf, size);
        if (r >= 0 || errno != ENOSYS) return r;
        g_at_calls = false;
    }
    return ::listxattr(e.path().c_str(), buf, size);
}

}  // namespace

std::string HostEntry::path() const { return join_host(dir, name); }

AttrSource attr_source(long magic) { return magic == MSDOS_SUPER_MAGIC ? AttrSource::Fat : AttrSource::DosAttrib; }

int read_attrib(const HostEntry& e, unsigned mode, AttrSource& src, int* host_errno, XattrFacts* eas) {
    *host_errno = 0;
    int attrib = 0;
    if (S_ISDIR(mode)) attrib |= ATTR_DIRECTORY;
    if (!(mode & S_IWUSR)) attrib |= ATTR_READONLY;
    // A name beginning with "." is the host's own mark of a hidden entry.
    const char* name = e.name;
    if (name[0] == '.' && name[1] != '\0' && !(name[1] == '.' && name[2] == '\0')) attrib |= ATTR_HIDDEN;
    if (S_ISLNK(mode)) return attrib;  // a dangling link holds nothing more

    if (src == AttrSource::DosAttrib) {
        // The list first: the value is read only when the list names it,
        // which spares a call for nearly every entry.
        char list[1024];
        ssize_t n = list_xattr(e, list, sizeof list);
        bool named = false;
        if (n >= 0) {
            if (eas) eas->known = true;
            for (ssize_t i = 0; i < n;) {
                const char* a = list + i;
                size_t len = ::strnlen(a, static_cast<size_t>(n - i));
                if (len == std::strlen(kDosAttrib) && std::memcmp(a, kDosAttrib, len) == 0) named = true;
                else if (len && eas) eas->others = true;
                if (eas) eas->desc |= description_attr_bit({a, len});
                i += static_cast<ssize_t>(len) + 1;
            }
        } else if (errno == ERANGE) {
            named = true;  // a list longer than the buffer: ask for the value itself
            if (eas) *eas = {true, true, DESC_ATTR_COMMENT | DESC_ATTR_ORIGIN};
        } else if (errno == ENOTSUP) {
            src = AttrSource::None;
            if (eas) eas->known = true;
        } else if (errno != ENOENT) {
            // The list asks no permission of the entry: a failure other
            // than the entry's going is one of the file system's.
            *host_errno = errno;
        }
        if (named) {
            char buf[256];
            ssize_t v = get_xattr(e, kDosAttrib, buf, sizeof buf);
            if (v >= 0) {
                if (auto word = decode_dosattrib(std::string_view(buf, static_cast<size_t>(v))))
                    attrib |= static_cast<int>(*word) & kHostBits;
            } else if (drive_error_code(errno)) {
                *host_errno = errno;
            }
        }
    } else if (src == AttrSource::Fat) {
        if (eas) eas->known = true;  // FAT keeps no extended attributes
        int fd = ::openat(e.dirfd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        uint32_t fat = 0;
        if (fd >= 0 && fat_attributes(fd, fat))
            attrib |= static_cast<int>(fat) & (kHostBits | ATTR_READONLY);
        else if (drive_error_code(errno))
            *host_errno = errno;
        if (fd >= 0) ::close(fd);
    } else if (eas) {
        eas->known = true;
    }
    return attrib;
}

int read_easize(const HostEntry& e, int* err) {
    if (err) *err = 0;
    std::string names;
    for (int tries = 0; tries < 4; ++tries) {
        ssize_t n = list_xattr(e, nullptr, 0);
        if (n < 0 && err) *err = errno;
        if (n <= 0) return 0;
        names.resize(static_cast<size_t>(n));
        n = list_xattr(e, names.data(), names.size());
        if (n >= 0) {
            names.resize(static_cast<size_t>(n));
            break;
        }
        if (errno != ERANGE) return 0;
        names.clear();  // the list grew meanwhile: ask again
    }
    std::vector<std::pair<std::string, size_t>> attrs;
    for (size_t i = 0; i < names.size();) {
        size_t end = names.find('\0', i);
        if (end == std::string::npos) end = names.size();
        std::string name = names.substr(i, end - i);
        i = end + 1;
        if (name.empty()) continue;
        ssize_t v = get_xattr(e, name.c_str(), nullptr, 0);
        if (v >= 0) attrs.emplace_back(std::move(name), static_cast<size_t>(v));
    }
    return easize_figure(attrs);
}

std::optional<std::string> read_description_attr(const HostEntry& e, uint8_t which) {
    const uint8_t bits[] = {DESC_ATTR_COMMENT, DESC_ATTR_ORIGIN};
    for (size_t k = 0; k < 2; ++k) {
        if (!(which & bits[k])) continue;
        // Most values fit the first buffer: one call. A longer one is
        // asked for its size, up to a bound far beyond any text shown.
        std::string value(1024, '\0');
        ssize_t n = get_xattr(e, DESC_ATTR_NAMES[k], value.data(), value.size());
        for (int tries = 0; n < 0 && errno == ERANGE && tries < 4; ++tries) {
            n = get_xattr(e, DESC_ATTR_NAMES[k], nullptr, 0);
            if (n < 0 || n > (1 << 20)) break;
            value.resize(static_cast<size_t>(n));
            n = get_xattr(e, DESC_ATTR_NAMES[k], value.data(), value.size());
        }
        if (n < 0) continue;  // not there (the list was too long to tell), or unreadable
        value.resize(static_cast<size_t>(n));
        return value;
    }
    return std::nullopt;
}

namespace {

constexpr size_t kDirBuffer = 65536;  // bytes of one getdents64 call
constexpr size_t kWindow = 4096;      // entries read ahead at a time by the threads

}  // namespace

std::shared_ptr<Folder> Folder::read(const std::string& host_dir, int* err, int fd) {
    *err = 0;
    std::shared_ptr<Folder> f(new Folder());
    f->host_dir_ = host_dir;
    f->fd_ = fd >= 0 ? fd : ::open(host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (f->fd_ < 0) {
        *err = errno;
        return nullptr;
    }
    // The first two calls are timed: what they take tells whether the
    // calls of this file system work or wait.
    struct statx sx;
    bool have_sx = false;
    int sx_errno = 0;
    const long sx_ns = timed_ns([&] {
        have_sx = ::statx(f->fd_, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_INO | STATX_MNT_ID, &sx) == 0;
        if (!have_sx) sx_errno = errno;
    });
    if (!have_sx) {
        // What the entries are measured against (their mounts) is unknown.
        *err = sx_errno;
        return nullptr;
    }
    f->dev_ = ::makedev(sx.stx_dev_major, sx.stx_dev_minor);
    f->mnt_ = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
    struct statfs sf;
    bool have_sf = false;
    const long sf_ns = timed_ns([&] { have_sf = ::fstatfs(f->fd_, &sf) == 0; });
    f->src_ = have_sf ? attr_source(sf.f_type) : AttrSource::DosAttrib;
    f->kind_waits_ = have_sf && waits_by_kind(sf.f_type);
    f->call_ns_ = std::min(sx_ns, sf_ns);
    const DirEnd end = DirEnd::of_kind(have_sf ? sf.f_type : 0);
    DirBuffer buf(kDirBuffer);
    *err = read_dir_entries(
        f->fd_, buf,
        [&](const dirent64& e) {
            const size_t len = std::strlen(e.d_name);
            f->offsets_.push_back(static_cast<uint32_t>(f->names_.size()));
            f->names_.insert(f->names_.end(), e.d_name, e.d_name + len + 1);
            f->types_.push_back(e.d_type);
        },
        end);
    if (*err) return nullptr;
    return f;
}

Folder::~Folder() {
    if (fd_ >= 0) ::close(fd_);
}

FolderSearch::FolderSearch(std::shared_ptr<Folder> folder, std::string pattern, int mask, bool skip_dots,
                           Workers* pool, const ReadPlan* given)
    : f_(std::move(folder)), pattern_(std::move(pattern)), mask_(mask), skip_dots_(skip_dots), pool_(pool) {
    if (!pool_) return;
    const ReadPlan plan =
        given ? *given : read_plan(f_->kind_waits(), f_->call_ns(), pool_->threads(), pool_->waiting());
    if (plan.threads < 2 || f_->size() < plan.parallel_from) return;
    auto matches = std::make_shared<std::vector<uint32_t>>();
    for (size_t i = 0; i < f_->size(); ++i)
        if (name_matches(i)) matches->push_back(static_cast<uint32_t>(i));
    threaded_ = matches->size() >= plan.parallel_from;
    if (!threaded_) return;
    matches_ = std::move(matches);
    shares_ = plan.threads;
    // Where the calls wait, small blocks, so that every thread has some
    // and the first entries come soon.
    block_ = plan.waits ? 4 : 64;
}

// A window of matches read by the pool: for each block of its slots
// whether it is read (or given up: a reading thread failed).
struct FolderSearch::Window {
    size_t start = 0;  // the place of its first slot among the matches
    std::vector<Slot> slots;
    std::unique_ptr<std::atomic<bool>[]> ready;
    std::atomic<size_t> next_block{0};
    std::atomic<bool> failed{false};
    Job job;  // declared last: its shares end before the rest goes
};

FolderSearch::~FolderSearch() = default;

namespace {

// The names of a threaded search's matches: the folder's names, which
// never change once read, picked by the matches' places.
class MatchNames final : public NameList {
public:
    MatchNames(std::shared_ptr<const Folder> folder, std::shared_ptr<const std::vector<uint32_t>> matches)
        : folder_(std::move(folder)), matches_(std::move(matches)) {}
    size_t size() const override { return matches_->size(); }
    std::string_view name(size_t i) const override { return folder_->name((*matches_)[i]); }

private:
    std::shared_ptr<const Folder> folder_;
    std::shared_ptr<const std::vector<uint32_t>> matches_;
};

}  // namespace

std::shared_ptr<const NameList> FolderSearch::names() const {
    if (!threaded_) return nullptr;
    return std::make_shared<MatchNames>(f_, matches_);
}

bool FolderSearch::name_matches(size_t i) const {
    const char* n = f_->name(i);
    return !(skip_dots_ && is_dot_or_dotdot(n)) && match_wildcard(pattern_, n);
}

// The status, attributes, size and date of the name `i`: a statx (links
// followed; a dangling link's own) and the attributes.
void FolderSearch::read_slot(size_t i, Slot& s) const {
    const char* n = f_->name(i);
    const int dfd = f_->fd();
    struct statx sx;
    constexpr unsigned kWant = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_MNT_ID;
    bool dangling = false;
    if (::statx(dfd, n, AT_STATX_DONT_SYNC, kWant, &sx) != 0) {
        const int e = errno;
        if (drive_error_code(e)) {
            s.status = e;
            return;
        }
        // A link that leads nowhere (or nowhere this user may look) is a
        // file of size 0, and a name gone since the directory was read is
        // passed over; any other failure is said.
        if (::statx(dfd, n, AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, kWant, &sx) != 0) {
            s.status = errno == ENOENT ? -1 : errno;
            return;
        }
        if (!S_ISLNK(sx.stx_mode)) {
            s.status = e == ENOENT ? -1 : e;
            return;
        }
        dangling = true;
    }
    AttrSource src = f_->src_.load(std::memory_order_relaxed);
    const AttrSource before = src;
    XattrFacts eas;
    int host_errno = 0;
    const int attrib = read_attrib({dfd, f_->host_dir(), n}, sx.stx_mode, src, &host_errno, &eas);
    if (src != before) f_->src_.store(src, std::memory_order_relaxed);
    if (host_errno) {
        s.status = host_errno;
        return;
    }
    FindData& out = s.data;
    out.name = n;
    out.attrib = attrib;
    unsigned char type = f_->type(i);
    out.is_link = type == DT_LNK;
    if (type == DT_UNKNOWN) {
        struct stat lst;
        out.is_link = ::fstatat(dfd, n, &lst, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(lst.st_mode);
    }
    out.kind = kind_of(sx.stx_mode, out.is_link, dangling);
    const uint64_t dev = ::makedev(sx.stx_dev_major, sx.stx_dev_minor);
    const uint64_t mnt = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
    out.other_fs = dev != f_->dev_ || mnt != f_->mnt_;
    out.size = S_ISREG(sx.stx_mode) ? sx.stx_size : 0;
    pack_dos_time(static_cast<time_t>(sx.stx_mtime.tv_sec), out.fdate, out.ftime);
    out.mtime = sx.stx_mtime.tv_sec;
    s.status = 0;
    out.desc_attrs = eas.desc;
    s.eas = eas.others;
    s.eas_known = eas.known;
}

// Hands the slot out when it is a match of the mask; notes what it showed
// of the entry's extended attributes.
bool FolderSearch::take(Slot& s, FindData& out, int* drive_errno) {
    if (s.status > 0) {
        *drive_errno = s.status;
        ended_ = true;
        return false;
    }
    if (s.status < 0) return false;
    if (!s.eas_known) f_->eas_known_ = false;
    if (s.eas) f_->with_eas_.insert(s.data.name);
    if (s.data.attrib & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY) & ~mask_) return false;
    out = std::move(s.data);
    return true;
}

// Starts the reading of the window of matches from `start` on: the pool's
// threads take its blocks in order and mark each one read; one that fails
// marks every block, so that the caller, waiting for any, learns of it.
std::unique_ptr<FolderSearch::Window> FolderSearch::start_window(size_t start) {
    auto w = std::make_unique<Window>();
    w->start = start;
    const size_t count = std::min(kWindow, matches_->size() - start);
    w->slots.assign(count, Slot{});
    const size_t blocks = (count + block_ - 1) / block_;
    w->ready = std::make_unique<std::atomic<bool>[]>(blocks);
    Window* win = w.get();
    w->job = pool_->start(shares_, [this, win, count, blocks](std::stop_token stop) {
        auto mark = [win](size_t b) {
            win->ready[b].store(true, std::memory_order_release);
            win->ready[b].notify_all();
        };
        try {
            for (size_t b; !stop.stop_requested() && (b = win->next_block.fetch_add(1)) < blocks;) {
                for (size_t k = b * block_; k < std::min(count, (b + 1) * block_); ++k)
                    read_slot((*matches_)[win->start + k], win->slots[k]);
                mark(b);
            }
        } catch (...) {
            win->failed = true;
            for (size_t b = 0; b < blocks; ++b) mark(b);
            throw;
        }
    });
    return w;
}

// Waits until the block `b` of `w` is read, reading on the caller's thread
// while a share of the window is still untaken; throws what a reading
// thread threw.
void FolderSearch::wait_block(Window& w, size_t b) {
    while (!w.ready[b].load(std::memory_order_acquire)) {
        if (w.job.help()) continue;
        w.ready[b].wait(false, std::memory_order_acquire);
    }
    if (w.failed.load()) w.job.wait();
}

bool FolderSearch::next(FindData& out, int* drive_errno) {
    *drive_errno = 0;
    if (ended_) return false;
    if (threaded_) {
        for (;;) {
            if (!cur_ || window_pos_ == cur_->slots.size()) {
                const size_t start = cur_ ? cur_->start + cur_->slots.size() : 0;
                if (start >= matches_->size()) return false;
                cur_.reset();  // every block of it was read: its shares are ending
                cur_ = ahead_ ? std::move(ahead_) : start_window(start);
                window_pos_ = 0;
                // The next window is read while this one is taken.
                const size_t after = start + cur_->slots.size();
                if (after < matches_->size()) ahead_ = start_window(after);
            }
            wait_block(*cur_, window_pos_ / block_);
            if (take(cur_->slots[window_pos_++], out, drive_errno)) return true;
            if (*drive_errno) {
                ahead_.reset();  // nothing more is read
                cur_.reset();
                return false;
            }
        }
    }
    while (pos_ < f_->size()) {
        const size_t i = pos_++;
        if (!name_matches(i)) continue;
        Slot s;
        read_slot(i, s);
        if (take(s, out, drive_errno)) return true;
        if (*drive_errno) return false;
    }
    return false;
}

}  // namespace qx::host::fs
