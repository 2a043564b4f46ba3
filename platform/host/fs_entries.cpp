#include "platform/host/fs_entries.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/platform.h"

namespace qx::host::fs {
namespace {

constexpr const char* kDosAttrib = "user.DOSATTRIB";
constexpr int kHostBits = ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE;

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Index just past the character that starts at `i` (a UTF-8 lead byte and
// its continuation bytes; a stray byte counts alone).
size_t next_char(std::string_view s, size_t i) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    return i;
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
            ni = next_char(n, ni);
        } else if (pi < p.size() && fold(p[pi]) == fold(n[ni])) {
            ++pi;
            ++ni;
        } else if (star != std::string_view::npos) {
            pi = star + 1;
            mark = next_char(n, mark);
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
            char c = fold(v[i]);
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

bool g_at_calls = true;  // cleared once the kernel says it has no *at calls

ssize_t get_xattr(int dirfd, const std::string& path, const char* attr, void* buf, size_t size) {
    if (dirfd >= 0 && g_at_calls) {
        XattrArgs a{reinterpret_cast<uintptr_t>(buf), static_cast<uint32_t>(size), 0};
        const char* name = path.c_str() + path.rfind('/') + 1;
        long r = ::syscall(SYS_getxattrat, dirfd, name, 0, attr, &a, sizeof a);
        if (r >= 0 || errno != ENOSYS) return r;
        g_at_calls = false;
    }
    return ::getxattr(path.c_str(), attr, buf, size);
}

ssize_t list_xattr(int dirfd, const std::string& path, char* buf, size_t size) {
    if (dirfd >= 0 && g_at_calls) {
        const char* name = path.c_str() + path.rfind('/') + 1;
        long r = ::syscall(SYS_listxattrat, dirfd, name, 0, buf, size);
        if (r >= 0 || errno != ENOSYS) return r;
        g_at_calls = false;
    }
    return ::listxattr(path.c_str(), buf, size);
}

}  // namespace

AttrSource attr_source(int dirfd) {
    struct statfs sf;
    if (::fstatfs(dirfd, &sf) == 0 && sf.f_type == MSDOS_SUPER_MAGIC) return AttrSource::Fat;
    return AttrSource::DosAttrib;
}

int read_attrib(int dirfd, const std::string& path, const struct stat& st, AttrSource& src, int* host_errno) {
    *host_errno = 0;
    int attrib = 0;
    if (S_ISDIR(st.st_mode)) attrib |= ATTR_DIRECTORY;
    if (!(st.st_mode & S_IWUSR)) attrib |= ATTR_READONLY;
    // A name beginning with "." is the host's own mark of a hidden entry.
    const char* name = path.c_str() + path.rfind('/') + 1;
    if (name[0] == '.' && name[1] != '\0' && !(name[1] == '.' && name[2] == '\0')) attrib |= ATTR_HIDDEN;
    if (S_ISLNK(st.st_mode)) return attrib;  // a dangling link holds nothing more

    if (src == AttrSource::DosAttrib) {
        char buf[256];
        ssize_t n = get_xattr(dirfd, path, kDosAttrib, buf, sizeof buf);
        if (n >= 0) {
            if (auto word = decode_dosattrib(std::string_view(buf, static_cast<size_t>(n))))
                attrib |= static_cast<int>(*word) & kHostBits;
        } else if (errno == ENOTSUP) {
            src = AttrSource::None;
        } else if (drive_error_code(errno)) {
            *host_errno = errno;
        }
    } else if (src == AttrSource::Fat) {
        int fd = ::openat(dirfd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        uint32_t fat = 0;
        if (fd >= 0 && fat_attributes(fd, fat))
            attrib |= static_cast<int>(fat) & (kHostBits | ATTR_READONLY);
        else if (drive_error_code(errno))
            *host_errno = errno;
        if (fd >= 0) ::close(fd);
    }
    return attrib;
}

int read_easize(const std::string& path, int* err, int dirfd) {
    if (err) *err = 0;
    std::string names;
    for (int tries = 0; tries < 4; ++tries) {
        ssize_t n = list_xattr(dirfd, path, nullptr, 0);
        if (n < 0 && err) *err = errno;
        if (n <= 0) return 0;
        names.resize(static_cast<size_t>(n));
        n = list_xattr(dirfd, path, names.data(), names.size());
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
        ssize_t v = get_xattr(dirfd, path, name.c_str(), nullptr, 0);
        if (v >= 0) attrs.emplace_back(std::move(name), static_cast<size_t>(v));
    }
    return easize_figure(attrs);
}

}  // namespace qx::host::fs
