// Mounts, file-system names and volume labels.
//
// The file system of a directory is the mount whose device (major:minor in
// /proc/self/mountinfo) is the directory's st_dev; where no mount carries
// that device (btrfs subvolumes have devices of their own), the mount whose
// mount point is the longest prefix of the directory's real path.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/io.h"

namespace qx::host::fs {

// One line of /proc/self/mountinfo.
struct MountEntry {
    unsigned long id = 0;  // the mount's unique ID
    unsigned major = 0;
    unsigned minor = 0;
    std::string mount_point;  // octal escapes (\040) decoded
    std::string fstype;       // "ext4", "fuse.sshfs"
    std::string source;       // "/dev/sda1", "tmpfs"; escapes decoded
};

// A mountinfo line taken apart; empty when it is not one.
std::optional<MountEntry> parse_mountinfo_line(std::string_view line);

// The mount of `mountinfo` (the whole file) that holds a directory on device
// `dev` whose real path is `real`.
std::optional<MountEntry> find_mount(std::string_view mountinfo, dev_t dev, std::string_view real);

// The mount of `mountinfo` whose ID is `id`.
std::optional<MountEntry> find_mount_by_id(std::string_view mountinfo, unsigned long id);

// The mount that holds host directory `dir`, by the mount ID the directory
// reports, else by its device and real path; empty when it cannot be known.
std::optional<MountEntry> mount_of(const std::string& dir);

// The name shown for a host file-system type: "FAT" for vfat and msdos,
// "CDFS" for iso9660 and udf, "HPFS" for hpfs, any other upper-cased.
std::string fs_display_name(std::string_view host_type);

// A name under /dev/disk/by-label with its \xHH escapes decoded.
std::string decode_label_name(std::string_view name);

// The label of block device `dev` given by the links of `by_label_dir`
// (normally /dev/disk/by-label); empty when no link points at it.
std::optional<std::string> label_by_links(const std::string& by_label_dir, dev_t dev);

// The volume label of the file system that holds host directory `dir`,
// open as `fd`: the file system's own (FS_IOC_GETFSLABEL), else the
// by-label link of its device; "" when it has none, empty when `fd` cannot
// be examined.
std::optional<std::string> read_label(int fd, const std::string& dir);

// --- what the calls of a file system cost -------------------------------------

// Whether a file system of the statfs type `magic` answers every call by a
// round trip to a server or to a process of its own: NFS, SMB and CIFS, 9P,
// Ceph, AFS, Coda and FUSE. There the calls wait rather than work.
bool waits_by_kind(long magic);

// The end test of read_dir_entries for a directory on a file system of the
// statfs type `magic`: on ext4 the last entry a read returns says whether
// the read reached the directory's end (see kExt4DirEnd), which spares the
// read that would return nothing; elsewhere the reading goes on to that read.
struct DirEnd {
    bool ext4 = false;  // the directory is on ext4

    static DirEnd of_kind(long magic);
    bool operator()(const dirent64& last) const { return ext4 && last.d_off == kExt4DirEnd; }
};

// A call that took longer than this waited for something: a file system at
// hand answers in a few microseconds.
constexpr long kWaitingCallNs = 50000;

// How the entries of a folder, or the directories of a tree, are read: by
// `threads` threads in all, the caller's counted, when there are
// `parallel_from` or more of them; by the caller alone below.
struct ReadPlan {
    unsigned threads = 1;
    size_t parallel_from = 0;
    bool waits = false;  // the calls wait: more of them in flight than processors
};

// The plan for a file system that waits by its kind (`kind_waits`), or
// whose first calls took `call_ns` each: where the calls wait, the
// `waiting` threads from 16 entries on; else the `working` threads from
// 2,048 entries on.
ReadPlan read_plan(bool kind_waits, long call_ns, unsigned working, unsigned waiting);

// The nanoseconds `call` takes.
template <class F>
long timed_ns(F&& call) {
    const auto from = std::chrono::steady_clock::now();
    call();
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - from).count());
}

}  // namespace qx::host::fs
