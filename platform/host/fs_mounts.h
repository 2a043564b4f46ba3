// Mounts, file-system names and volume labels.
//
// The file system of a directory is the mount whose device (major:minor in
// /proc/self/mountinfo) is the directory's st_dev; where no mount carries
// that device (btrfs subvolumes have devices of their own), the mount whose
// mount point is the longest prefix of the directory's real path.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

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

// The volume label of the file system that holds host directory `dir`:
// the file system's own (FS_IOC_GETFSLABEL), else the by-label link of its
// device; "" when it has none, empty when `dir` cannot be opened.
std::optional<std::string> read_label(const std::string& dir);

}  // namespace qx::host::fs
