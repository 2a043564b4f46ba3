/*
 * Host calls behind a tree walk: a directory's device, inode and mount, whether an entry leads to
 * a directory, opening subdirectories with or without openat2's mount fence, and thread and
 * descriptor counts fitted to RLIMIT_NOFILE. start_walk runs once per root before anything is
 * read, combining identify, fstatfs and the openat2 probe.
 */
#include "platform/host/fs_dirs.h"

#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace qx::host::fs {

bool identify(int fd, DirId& id) {
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_INO | STATX_MNT_ID, &sx) != 0) return false;
    id.key = {::makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino};
    // The kernel may leave STATX_MNT_ID out of the returned mask; 0 then marks the mount as
    // unknown.
    id.mnt = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
    return true;
}

Kind kind_of(int fd, const dirent64& e) {
    if (e.d_type == DT_DIR) return Kind::Dir;
    if (e.d_type != DT_LNK && e.d_type != DT_UNKNOWN) return Kind::Other;
    struct stat st;
    if (e.d_type == DT_UNKNOWN) {
        if (::fstatat(fd, e.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::Other;
        if (S_ISDIR(st.st_mode)) return Kind::Dir;
        if (!S_ISLNK(st.st_mode)) return Kind::Other;
    }
    // Only a link, or an untyped entry found to be one, reaches here; a second fstatat follows it,
    // and a dangling link counts as Other.
    return ::fstatat(fd, e.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode) ? Kind::DirLink : Kind::Other;
}

int open_dir(int parent, const char* name, bool no_xdev) {
    if (!no_xdev) return ::openat(parent, name, kDirFlags);
    struct open_how how {};
    how.flags = kDirFlags;
    how.resolve = RESOLVE_NO_XDEV;
    return static_cast<int>(::syscall(SYS_openat2, parent, name, &how, sizeof how));
}

bool has_no_xdev(int fd) {
    const int probe = open_dir(fd, ".", true);
    if (probe < 0) return false;
    ::close(probe);
    return true;
}

bool out_of_descriptors(int err) { return err == EMFILE || err == ENFILE; }

size_t keep_share(unsigned walks, size_t held) {
    struct rlimit rl;
    size_t limit = kKeepMost * walks + kSpareDescriptors + held;
    if (::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) limit = rl.rlim_cur;
    const size_t spare = kSpareDescriptors + held;
    // Without a finite limit the default makes the share exactly kKeepMost. With a limit of 1024,
    // 4 walks and none held: (1024 - 64) / 4 = 240; the clamp keeps at least 2.
    const size_t share = limit > spare ? (limit - spare) / walks : 0;
    return std::clamp<size_t>(share, 2, kKeepMost);
}

unsigned walk_threads(unsigned n) {
    struct rlimit rl;
    if (::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
        const rlim_t per = kMaxKept + 4;
        // Each thread is allowed kMaxKept + 4 = 12 descriptors above 32: a limit of 1024 allows
        // (1024 - 32) / 12 = 82 threads, one of 32 or less just 1.
        n = std::min<unsigned>(n, rl.rlim_cur > 32 ? static_cast<unsigned>((rl.rlim_cur - 32) / per) : 1);
    }
    return std::max(1u, n);
}

bool start_walk(int fd, Workers* pool, const ReadPlan* given, WalkStart& out) {
    // The first two calls are timed: they tell whether its calls work or wait.
    bool known = false, have_sf = false;
    const long id_ns = timed_ns([&] { known = identify(fd, out.root); });
    if (!known) return false;
    struct statfs sf;
    const long sf_ns = timed_ns([&] { have_sf = ::fstatfs(fd, &sf) == 0; });
    const bool kind_waits = have_sf && waits_by_kind(sf.f_type);
    // The shorter of the two timings is passed; with neither a plan nor a pool, a default ReadPlan
    // is used.
    out.plan = given ? *given
               : pool ? read_plan(kind_waits, std::min(id_ns, sf_ns), pool->threads(), pool->waiting())
                      : ReadPlan{};
    out.no_xdev = has_no_xdev(fd);
    out.dedupe = !out.no_xdev && out.root.mnt == 0;
    out.end = DirEnd::of_kind(have_sf ? sf.f_type : 0);
    return true;
}

}  // namespace qx::host::fs
