// The PC file-system services on Linux: drive letters over host directories
// (fs_drives), entries and their attributes (fs_entries), mounts and labels
// (fs_mounts), and the directory tree (fs_tree).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/host/fs_dirs.h"
#include "platform/host/fs_drives.h"
#include "platform/host/fs_entries.h"
#include "platform/host/fs_mounts.h"
#include "platform/host/fs_tree.h"
#include "platform/host/fs_walk.h"
#include "platform/host/host.h"
#include "platform/host/io.h"
#include "platform/text.h"

namespace qx::host {
namespace {

// PC error codes the operations return.
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kNoMoreFiles = 18;

// Whether a host errno says the user may not do what was asked.
bool is_access_error(int e) { return e == EACCES || e == EPERM; }

std::string working_dir() {
    std::string buf(256, '\0');
    for (;;) {
        if (::getcwd(buf.data(), buf.size())) return buf.c_str();
        if (errno != ERANGE || buf.size() > (1u << 20)) return {};
        buf.resize(buf.size() * 2);
    }
}


// One search between find_first and find_next.
class HostSearch final : public SearchState {
public:
    HostSearch(std::shared_ptr<fs::Folder> folder, std::string pattern, int mask, bool at_root, char drive,
               Workers* pool)
        : search(std::move(folder), std::move(pattern), mask, at_root, pool), drive(drive) {}
    fs::FolderSearch search;  // at a drive's root "." and ".." are left out
    char drive;               // for the drive error
};

class HostFileSystem final : public FileSystem {
public:
    explicit HostFileSystem(System& sys)
        : workers_(work_threads(sys), {}, waiting_threads(sys)), drives_(sys.get_env("QXDRIVES"), working_dir()) {}
    ~HostFileSystem() override {
        if (ea_fd_ >= 0) ::close(ea_fd_);
        if (held_fd_ >= 0) ::close(held_fd_);
    }
    HostFileSystem(const HostFileSystem&) = delete;
    HostFileSystem& operator=(const HostFileSystem&) = delete;

    int find_first(const std::string& pattern, int mask, FindData& out, SearchHandle& h) override {
        h.reset();
        std::string name;
        fs::PathError err;
        auto dir = drives_.resolve_parent(pattern, name, &err);
        if (!dir) {
            throw_if_drive_error(drive_named(pattern), err.host_errno);
            return err.code;
        }
        if (name.empty()) return kFileNotFound;
        // The directory is read once and kept: the searches that follow in
        // the run (the listing after its existence test, the description
        // files) take their names from the same read.
        const std::string host_dir = drives_.host_path(*dir);
        if (!folder_ || folder_->host_dir() != host_dir) {
            folder_.reset();
            const int fd = open_dir(host_dir);
            if (fd < 0) {
                const int e = errno;
                throw_if_drive_error(dir->drive, e);
                return is_access_error(e) ? ERROR_ACCESS_DENIED : kPathNotFound;
            }
            // Once open, a directory that cannot be read whole is a failure.
            int e = 0;
            folder_ = fs::Folder::read(host_dir, &e, fd);
            if (!folder_) throw_failure(dir->drive, e);
            // A directory that may be read but not searched gives its names
            // and nothing of its entries: no entry can be listed.
            if (::faccessat(folder_->fd(), ".", X_OK, AT_EACCESS) != 0 && is_access_error(errno)) {
                folder_.reset();
                return ERROR_ACCESS_DENIED;
            }
        }
        auto s = std::make_unique<HostSearch>(folder_, name, mask, dir->comps.empty(), dir->drive, &workers_);
        int rc = next_match(*s, out);
        if (rc == 0) h = std::move(s);
        return rc;
    }

    int find_next(SearchHandle& h, FindData& out) override {
        auto* s = dynamic_cast<HostSearch*>(h.get());
        return s ? next_match(*s, out) : kNoMoreFiles;
    }

    // Given for a search that threads read: find_next then touches only
    // the search and its folder, and read_file_pieces neither.
    std::shared_ptr<const NameList> search_names(const SearchHandle& h) override {
        auto* s = dynamic_cast<const HostSearch*>(h.get());
        return s ? s->search.names() : nullptr;
    }

    Workers* workers() override { return &workers_; }

    std::string get_fsname(const std::string& path) override {
        auto dir = dir_part(path);
        if (!dir) return {};
        auto m = fs::mount_of(*dir);
        return m ? fs::fs_display_name(m->fstype) : std::string();
    }

    // The directory is opened here for the header and kept: the listing or
    // the tree that follows reads it through the same descriptor, so it is
    // opened once, and what is listed is the directory the header named.
    std::optional<std::string> get_volume(const std::string& path) override {
        auto dir = dir_part(path);
        if (!dir) return std::nullopt;
        if (folder_ && folder_->host_dir() == *dir) return fs::read_label(folder_->fd(), *dir);
        if (held_fd_ < 0 || held_dir_ != *dir) {
            const int fd = ::open(dir->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) return std::nullopt;
            if (held_fd_ >= 0) ::close(held_fd_);
            held_fd_ = fd;
            held_dir_ = *dir;
        }
        return fs::read_label(held_fd_, *dir);
    }

    bool get_dinfo(const std::string& path, DiskInfo& out) override {
        auto dir = dir_part(path);
        struct statvfs sv;
        if (!dir || ::statvfs(dir->c_str(), &sv) != 0) return false;
        out.fs_id = sv.f_fsid;
        out.sectors_per_unit = 1;
        out.bytes_per_sector = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
        out.total_units = sv.f_blocks;
        out.free_units = sv.f_bavail;
        return true;
    }

    std::string get_cwd() override {
        if (!drives_.exists(drives_.current())) return {};
        return fs::DriveTable::show(drives_.cwd_of(drives_.current()));
    }

    int change_dir(const std::string& path) override {
        fs::PathError err;
        auto dir = drives_.resolve_dir(path, &err);
        if (!dir) return is_access_error(err.host_errno) ? ERROR_ACCESS_DENIED : err.code;
        drives_.set_cwd(*dir);
        return 0;
    }

    int change_drive_dir(const std::string& path) override {
        fs::PathError err;
        auto dir = drives_.resolve_dir(path, &err);
        if (!dir) return err.code;
        drives_.set_cwd(*dir);
        drives_.set_current(dir->drive);
        return 0;
    }

    std::optional<std::string> full_path(const std::string& path) override {
        auto p = drives_.resolve_full(path);
        if (!p) return std::nullopt;
        return fs::DriveTable::show(*p);
    }

    bool drive_exists(char letter) override { return drives_.exists(letter); }

    std::optional<std::string> from_host_path(const std::string& host) override { return drives_.pc_form(host); }

    std::optional<std::string> to_host_path(const std::string& pc) override {
        auto p = drives_.resolve_full(pc);
        if (!p) return std::nullopt;
        return drives_.host_path(*p);
    }

    std::unique_ptr<DirNode> read_dirtree(const std::string& dir, void (*progress)(void* arg, long dirs),
                                          void* arg) override {
        auto p = drives_.resolve_dir(dir);
        if (!p) return nullptr;
        const int fd = open_tree_root(*p);
        try {
            return fs::read_tree(fd, progress, arg, nullptr, &workers_);
        } catch (const fs::RootUnreadable& e) {
            throw_failure(p->drive, e.host_errno);
        }
    }

    // The names from one read of the directory: open, getdents64 and
    // close. Only a link, or an entry of a file system that gives no
    // types, is asked whether it is a directory.
    std::optional<std::vector<NameEntry>> read_names(const std::string& path) override {
        fs::PathError err;
        auto dir = drives_.resolve_dir(path, &err);
        if (!dir) {
            throw_if_drive_error(drive_named(path), err.host_errno);
            return std::nullopt;
        }
        const int fd = ::open(drives_.host_path(*dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            throw_if_drive_error(dir->drive, errno);
            return std::nullopt;
        }
        std::vector<NameEntry> out;
        const int read_errno = names_of(fd, dir->comps.empty(), out);
        ::close(fd);
        if (read_errno) throw_failure(dir->drive, read_errno);
        return out;
    }

    // The same along a path: each directory is opened from the one above
    // it, so a deep path costs its depth, not its depth squared.
    void read_names_along(const std::string& path,
                          const std::function<void(size_t depth, std::vector<NameEntry>& names)>& take) override {
        auto dir = drives_.resolve_dir(path);
        if (!dir) return;
        read_down(::open(drives_.root(dir->drive).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), true, dir->drive,
                  [&](size_t depth, std::vector<NameEntry>& names) -> const std::string* {
                      take(depth, names);
                      return depth < dir->comps.size() ? &dir->comps[depth] : nullptr;
                  });
    }

    void read_names_down(const std::string& path,
                         const std::function<const std::string*(size_t depth, std::vector<NameEntry>& names)>& take) override {
        auto dir = drives_.resolve_dir(path);
        if (!dir) return;
        read_down(::open(drives_.host_path(*dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), dir->comps.empty(), dir->drive,
                  take);
    }

    std::unique_ptr<DirNode> read_dirtree_named(const std::string& dir, const DirNamer& namer,
                                                void (*progress)(void* arg, long dirs), void* arg) override {
        auto p = drives_.resolve_dir(dir);
        if (!p) return nullptr;
        const int fd = open_tree_root(*p);
        try {
            return fs::read_tree(fd, progress, arg, &namer, &workers_);
        } catch (const fs::RootUnreadable& e) {
            throw_failure(p->drive, e.host_errno);
        }
    }

    void walk_dirtree(const std::string& dir, TreeVisitor& visitor) override { walk(dir, nullptr, visitor); }

    void walk_dirtree_named(const std::string& dir, const DirNamer& namer, TreeVisitor& visitor) override {
        walk(dir, &namer, visitor);
    }

    int get_easize(const std::string& dir, const std::string& name) override {
        // "." and ".." stand for the directories; every other name, those of
        // the hidden dot files too, is an entry with attributes of its own.
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return 0;
        // A listing asks for every entry of one directory: its host path is
        // resolved once, and the name is the one the search returned, asked
        // for once as it stands. An entry gone since has no attributes: no
        // other entry is taken for it.
        if (dir != ea_dir_) {
            auto p = drives_.resolve_dir(dir);
            ea_dir_ = dir;
            ea_host_ = p ? std::optional<std::string>(drives_.host_path(*p)) : std::nullopt;
            if (ea_fd_ >= 0) ::close(ea_fd_);
            ea_fd_ = -1;
            ea_opened_ = false;
        }
        if (!ea_host_) return 0;
        // The search that listed the entry read its attribute list: an
        // entry without attributes costs nothing more, and the others are
        // asked through the directory the search holds open.
        if (folder_ && folder_->host_dir() == *ea_host_) {
            if (!folder_->may_have_eas(name)) return 0;
            return fs::read_easize({folder_->fd(), *ea_host_, name.c_str()});
        }
        if (!ea_opened_) {
            ea_fd_ = ::open(ea_host_->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ea_opened_ = true;
        }
        return fs::read_easize({ea_fd_, *ea_host_, name.c_str()});
    }

    std::optional<std::string> get_description_attr(const std::string& dir, const std::string& name,
                                                    uint8_t which) override {
        if (!which || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
            return std::nullopt;
        // Asked, as the EA size is, through the directory the search holds
        // open when it is this one.
        auto p = drives_.resolve_dir(dir);
        if (!p) return std::nullopt;
        const std::string host = drives_.host_path(*p);
        const int dirfd = folder_ && folder_->host_dir() == host ? folder_->fd() : -1;
        return fs::read_description_attr({dirfd, host, name.c_str()}, which);
    }

    std::optional<std::string> link_target(const std::string& dir, const std::string& name) override {
        if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
        auto p = drives_.resolve_dir(dir);
        if (!p) return std::nullopt;
        const std::string host = drives_.host_path(*p);
        auto target = read_link(join_host(host, name));
        if (target || errno != ENOENT) return target;
        auto found = fs::find_entry(host, name);
        return found ? read_link(join_host(host, *found)) : std::nullopt;
    }

    bool read_file(const std::string& path, std::string& out) override {
        std::string data;
        if (!read_file_pieces(path, [&](std::string_view piece) {
                data.append(piece);
                return true;
            }))
            return false;
        out = std::move(data);
        return true;
    }

    bool read_file_pieces(const std::string& path, const std::function<bool(std::string_view)>& take) override {
        auto p = drives_.resolve_full(path);
        if (!p || p->comps.empty()) return false;
        // Only a regular file is opened, and without waiting, so that a FIFO
        // or a device under a description file's name cannot stall the run;
        // the open file is checked again.
        const std::string host = drives_.host_path(*p);
        struct stat st;
        if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
        int fd = ::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return false;
        bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        if (ok && take) {
            constexpr size_t kPiece = 64 * 1024;
            std::unique_ptr<char[]> buf(new (std::nothrow) char[kPiece]);
            ok = buf != nullptr && read_pieces(fd, buf.get(), kPiece, take) == 0;
        }
        ::close(fd);
        return ok;
    }

private:
    Workers workers_;                      // the run's threads, made once
    std::string ea_dir_;                   // directory of the last get_easize
    std::optional<std::string> ea_host_;   // its host path, when it resolved
    int ea_fd_ = -1;                       // that directory, open
    bool ea_opened_ = false;               // whether that open was tried
    std::shared_ptr<fs::Folder> folder_;   // the directory searched last, read once
    std::string held_dir_;                 // the directory get_volume opened
    int held_fd_ = -1;                     // and its descriptor, until read

    // The tree below `dir`, visited as it is read (see fs::walk_tree).
    void walk(const std::string& dir, const DirNamer* namer, TreeVisitor& visitor) {
        auto p = drives_.resolve_dir(dir);
        if (!p) return;
        const int fd = open_tree_root(*p);
        try {
            fs::walk_tree(fd, visitor, namer, &workers_);
        } catch (const fs::RootUnreadable& e) {
            throw_failure(p->drive, e.host_errno);
        }
    }

    // The root of a tree opened for its walk. The tree's directory was
    // found a moment ago: one that cannot be opened now is a failure.
    int open_tree_root(const fs::PcPath& p) {
        const int fd = open_dir(drives_.host_path(p));
        if (fd < 0) throw_failure(p.drive, errno);
        return fd;
    }

    // The descriptor get_volume kept, when it is that of host directory
    // `host` (the caller takes it over); else -1.
    int take_held(const std::string& host) {
        if (held_fd_ < 0 || held_dir_ != host) return -1;
        const int fd = held_fd_;
        held_fd_ = -1;
        held_dir_.clear();
        return fd;
    }

    // Host directory `host` opened for reading: the descriptor kept for it,
    // else a new one.
    int open_dir(const std::string& host) {
        const int fd = take_held(host);
        return fd >= 0 ? fd : ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }

    char drive_named(std::string_view path) const {
        if (path.size() < 2 || path[1] != ':') return drives_.current();
        return ascii_upper(path[0]);
    }

    // The text of the symbolic link at `path`, however long; nullopt with
    // errno set when it is none or cannot be read.
    static std::optional<std::string> read_link(const std::string& path) {
        std::string buf(256, '\0');
        for (;;) {
            const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
            if (n < 0) return std::nullopt;
            if (static_cast<size_t>(n) < buf.size()) {
                buf.resize(static_cast<size_t>(n));
                return buf;
            }
            buf.resize(buf.size() * 2);
        }
    }

    // Where a path is looked up or a directory opened, an errno of the
    // drive's own (EIO, ENOMEDIUM...) is the access error; the others are
    // the caller's ordinary answers (no such path, access denied).
    static void throw_if_drive_error(char drive, int host_errno) {
        if (int code = fs::drive_error_code(host_errno)) throw DriveError{drive, code};
    }

    // Past the open, every failure is the access error: the names or the
    // entries read so far are less than the directory holds, and the run
    // says so rather than list part of it.
    [[noreturn]] static void throw_failure(char drive, int host_errno) {
        throw DriveError{drive, fs::failure_code(host_errno)};
    }

    // Host path of the directory `path` is about: "D:" is D's current
    // directory, "D:\WORK\*.*" and "D:\WORK\MAIN.C" are D:\WORK, and
    // "D:\WORK", when it is a directory, is D:\WORK itself, so that a mount
    // point is measured as the file system mounted there.
    std::optional<std::string> dir_part(const std::string& path) const {
        std::string last;
        auto dir = drives_.resolve_parent(path, last);
        if (!dir) return std::nullopt;
        // A directory found before is known without a system call.
        if (!last.empty() && last.find_first_of("*?") == std::string::npos)
            if (auto whole = drives_.resolve_dir(path)) return drives_.host_path(*whole);
        return drives_.host_path(*dir);
    }

    // Reads the directory open as `fd` (taken over; -1 reads nothing) and
    // those below it that `take` names, each opened from the one above;
    // `at_root` where `fd` is a drive's root.
    template <class Take>
    static void read_down(int fd, bool at_root, char drive, Take&& take) {
        std::vector<NameEntry> names;
        // The directories read are closed a run at a time: on a deep path
        // the closes were a quarter of the calls.
        CloseBatch read;
        for (size_t depth = 0; fd >= 0; ++depth) {
            names.clear();
            const int read_errno = names_of(fd, at_root && depth == 0, names);
            if (read_errno) {
                read.add(fd);
                throw_failure(drive, read_errno);  // never half a directory
            }
            const std::string* name = take(depth, names);
            int next = -1;
            if (name) {
                next = ::openat(fd, name->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                // Those kept for closing may be what the descriptor limit lacks.
                if (next < 0 && (errno == EMFILE || errno == ENFILE)) {
                    read.flush();
                    next = ::openat(fd, name->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                }
            }
            read.add(fd);
            fd = next;
        }
    }

    // The entries of the directory open as `fd` for read_names ("." and
    // ".." left out at a drive's root); 0 or the errno that stopped it.
    static int names_of(int fd, bool at_root, std::vector<NameEntry>& out) {
        // One buffer a thread for every read of names: a path of many
        // levels reads as many directories.
        static thread_local DirBuffer buf(32768);
        return read_dir_entries(fd, buf, [&](const dirent64& e) {
            const char* name = e.d_name;
            if (at_root && is_dot_or_dotdot(name)) return;
            bool is_dir = e.d_type == DT_DIR;
            if (e.d_type == DT_LNK || e.d_type == DT_UNKNOWN) {
                struct stat st;
                is_dir = ::fstatat(fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
            }
            out.push_back({name, is_dir});
        });
    }

    // The next entry of the search that matches its wildcard and mask.
    static int next_match(HostSearch& s, FindData& out) {
        int host_errno = 0;
        if (s.search.next(out, &host_errno)) return 0;
        if (host_errno) throw_failure(s.drive, host_errno);
        return kNoMoreFiles;
    }

    fs::DriveTable drives_;
};

}  // namespace

std::unique_ptr<FileSystem> make_filesystem(System& sys) { return std::make_unique<HostFileSystem>(sys); }

}  // namespace qx::host
