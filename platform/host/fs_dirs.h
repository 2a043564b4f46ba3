// Opening and identifying directories, for the walk of a tree (fs_walk):
// what each directory is, whether it is on the walk's mount, and
// how many descriptors a walk may keep.
#pragma once

#include <dirent.h>
#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/host/fs_mounts.h"
#include "platform/workers.h"

namespace qx::host::fs {

constexpr size_t kMaxKept = 8;             // descriptors a walk is sure to be able to keep
constexpr size_t kSpareDescriptors = 64;   // left to the rest of the process
constexpr size_t kKeepMost = 4096;         // descriptors one walk keeps at most
constexpr size_t kReadBuffer = 32768;      // getdents64 buffer of a walk
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Thrown by a walk whose root cannot be identified or read: nothing of the
// tree is known, which the caller says (an empty tree would be a lie).
struct RootUnreadable {
    int host_errno;
};

struct DevIno {
    uint64_t dev;
    uint64_t ino;
    bool operator==(const DevIno& o) const { return dev == o.dev && ino == o.ino; }
};
struct DevInoHash {
    size_t operator()(const DevIno& k) const { return std::hash<uint64_t>()(k.ino * 0x9E3779B97F4A7C15u ^ k.dev); }
};

// Device, inode and mount ID of an open directory; the mount ID is 0 when
// the kernel gives none.
struct DirId {
    DevIno key{};
    uint64_t mnt = 0;
};

// The identity of the directory open as `fd`: one statx.
bool identify(int fd, DirId& id);

// What an entry of a directory is to a walk.
enum class Kind { Other, Dir, DirLink };

// The kind of the entry `e` of the directory open as `fd`: a link is asked
// where it leads, and a file system that gives no types is asked for all.
Kind kind_of(int fd, const dirent64& e);

// Opens the directory `name` in the directory open as `parent`; with
// `no_xdev`, never onto another mount (EXDEV). No link is followed.
int open_dir(int parent, const char* name, bool no_xdev);

// Whether the kernel has openat2 with RESOLVE_NO_XDEV, tried on the
// directory open as `fd`.
bool has_no_xdev(int fd);

bool out_of_descriptors(int err);

// The descriptors each of `walks` walks may keep: a share of the limit,
// `held` of it kept open already.
size_t keep_share(unsigned walks, size_t held);

// Threads for a walk: `n`, fewer under a low descriptor limit.
unsigned walk_threads(unsigned n);

// What a walk from one directory knows before it reads it.
struct WalkStart {
    DirId root;
    bool no_xdev = false;  // directories are opened by openat2, which stays on the root's mount
    bool dedupe = false;   // neither openat2 nor mount IDs: directories entered are remembered
    DirEnd end;            // the end test of the root's file system, as of every directory a walk reads
    ReadPlan plan;         // `given`, else as the file system's kind and its first calls' time say
};

// Starts a walk from the directory open as `fd`, with the threads of
// `pool` or as `given` plans: false when it cannot be identified.
bool start_walk(int fd, Workers* pool, const ReadPlan* given, WalkStart& out);

}  // namespace qx::host::fs
