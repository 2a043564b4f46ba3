// A file system with the latency of a file server, for the benchmarks: a
// FUSE passthrough of a source directory that waits a fixed time in every
// call before it answers, and lets the kernel cache nothing (no attribute,
// entry or page caching), so that every stat, directory read and attribute
// list is one round trip, as on a share a LAN away.
//
//   qx_latency_fs SOURCE MOUNTPOINT [DELAY_US] [FUSE OPTIONS...]
//
// DELAY_US defaults to 200 (0.2 ms). It stays in the foreground until it is
// unmounted (fusermount3 -u). The calls are served by up to 64 threads,
// so that calls made side by side wait side by side, as on a real server.
// Read-only: whatever would change the source is refused.
#define FUSE_USE_VERSION 312

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <fuse_lowlevel.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int g_source = -1;     // the source directory, open
long g_delay_ns = 200000;

// The call's round trip.
void wait_a_while() {
    timespec t{0, g_delay_ns};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &t, &t) == EINTR) {
    }
}

// The path below the source of a FUSE path ("/" is the source itself).
std::string rel(const char* path) {
    while (*path == '/') ++path;
    return *path ? std::string(path) : std::string(".");
}

// The kernel keeps nothing: every lookup and attribute comes back here.
void* fs_init(fuse_conn_info* conn, fuse_config* cfg) {
    cfg->use_ino = 1;
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->kernel_cache = 0;
    cfg->direct_io = 1;
    conn->want &= ~static_cast<unsigned>(FUSE_CAP_READDIRPLUS);
    // Timers this precise, for waits of a fraction of a millisecond.
    prctl(PR_SET_TIMERSLACK, 1000UL);
    return nullptr;
}

int fs_getattr(const char* path, struct stat* st, fuse_file_info*) {
    wait_a_while();
    return fstatat(g_source, rel(path).c_str(), st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

int fs_readlink(const char* path, char* buf, size_t size) {
    wait_a_while();
    const ssize_t n = readlinkat(g_source, rel(path).c_str(), buf, size - 1);
    if (n < 0) return -errno;
    buf[n] = '\0';
    return 0;
}

int fs_opendir(const char* path, fuse_file_info* fi) {
    wait_a_while();
    const int fd = openat(g_source, rel(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -errno;
    DIR* d = fdopendir(fd);
    if (!d) {
        const int e = errno;
        close(fd);
        return -e;
    }
    fi->fh = reinterpret_cast<uintptr_t>(d);
    return 0;
}

// One call hands the kernel the whole directory, a buffer at a time as it
// asks; each of its calls waits.
int fs_readdir(const char*, void* buf, fuse_fill_dir_t fill, off_t offset, fuse_file_info* fi, fuse_readdir_flags) {
    wait_a_while();
    DIR* d = reinterpret_cast<DIR*>(fi->fh);
    if (offset == 0) rewinddir(d);
    else seekdir(d, offset);
    while (dirent* e = readdir(d)) {
        struct stat st {};
        st.st_ino = e->d_ino;
        st.st_mode = static_cast<mode_t>(DTTOIF(e->d_type));
        if (fill(buf, e->d_name, &st, telldir(d), static_cast<fuse_fill_dir_flags>(0))) break;
    }
    return 0;
}

int fs_releasedir(const char*, fuse_file_info* fi) {
    closedir(reinterpret_cast<DIR*>(fi->fh));
    return 0;
}

int fs_open(const char* path, fuse_file_info* fi) {
    wait_a_while();
    if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
    const int fd = openat(g_source, rel(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -errno;
    fi->fh = static_cast<uint64_t>(fd);
    return 0;
}

int fs_read(const char*, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    wait_a_while();
    const ssize_t n = pread(static_cast<int>(fi->fh), buf, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

int fs_release(const char*, fuse_file_info* fi) {
    close(static_cast<int>(fi->fh));
    return 0;
}

int fs_statfs(const char*, struct statvfs* sv) {
    wait_a_while();
    return fstatvfs(g_source, sv) == 0 ? 0 : -errno;
}

// Extended attributes through /proc/self/fd, which reaches the source
// relative to its open descriptor without following a last link.
std::string proc_path(const char* path) { return "/proc/self/fd/" + std::to_string(g_source) + "/" + rel(path); }

int fs_getxattr(const char* path, const char* name, char* value, size_t size) {
    wait_a_while();
    const ssize_t n = lgetxattr(proc_path(path).c_str(), name, value, size);
    return n < 0 ? -errno : static_cast<int>(n);
}

int fs_listxattr(const char* path, char* list, size_t size) {
    wait_a_while();
    const ssize_t n = llistxattr(proc_path(path).c_str(), list, size);
    return n < 0 ? -errno : static_cast<int>(n);
}

int fs_access(const char* path, int mask) {
    wait_a_while();
    return faccessat(g_source, rel(path).c_str(), mask, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SOURCE MOUNTPOINT [DELAY_US] [FUSE OPTIONS...]\n", argv[0]);
        return 2;
    }
    g_source = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (g_source < 0) {
        std::perror(argv[1]);
        return 2;
    }
    int next = 3;
    if (argc > 3 && argv[3][0] != '-') {
        g_delay_ns = std::atol(argv[3]) * 1000L;
        next = 4;
    }
    static fuse_operations ops{};
    ops.init = fs_init;
    ops.getattr = fs_getattr;
    ops.readlink = fs_readlink;
    ops.opendir = fs_opendir;
    ops.readdir = fs_readdir;
    ops.releasedir = fs_releasedir;
    ops.open = fs_open;
    ops.read = fs_read;
    ops.release = fs_release;
    ops.statfs = fs_statfs;
    ops.getxattr = fs_getxattr;
    ops.listxattr = fs_listxattr;
    ops.access = fs_access;

    // Read-only, the caller's options last; served in the foreground by up
    // to 64 threads.
    std::vector<char*> argl = {argv[0], argv[2]};
    std::string own[] = {"-o", "ro,default_permissions,fsname=qxlatency,subtype=qxlatency"};
    for (std::string& o : own) argl.push_back(o.data());
    for (int i = next; i < argc; ++i) argl.push_back(argv[i]);
    fuse_args args = FUSE_ARGS_INIT(static_cast<int>(argl.size()), argl.data());
    fuse_cmdline_opts opts{};
    if (fuse_parse_cmdline(&args, &opts) != 0 || !opts.mountpoint) return 2;
    fuse* f = fuse_new(&args, &ops, sizeof ops, nullptr);
    if (!f) return 2;
    if (fuse_mount(f, opts.mountpoint) != 0) return 2;
    fuse_set_signal_handlers(fuse_get_session(f));
    fuse_loop_config* loop = fuse_loop_cfg_create();
    fuse_loop_cfg_set_max_threads(loop, 64);
    fuse_loop_cfg_set_idle_threads(loop, 64);
    const int rc = fuse_loop_mt(f, loop);
    fuse_loop_cfg_destroy(loop);
    fuse_remove_signal_handlers(fuse_get_session(f));
    fuse_unmount(f);
    fuse_destroy(f);
    free(opts.mountpoint);
    fuse_opt_free_args(&args);
    return rc == 0 ? 0 : 1;
}
