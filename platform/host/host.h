// The host back-end: the PC services provided from Linux.
#pragma once

#include <memory>
#include <string_view>

#include "platform/platform.h"

namespace qx::host {

// Environment, program path, host files and standard streams of this process.
std::unique_ptr<System> make_system();
// Drives mapped to host directories (C: is "/", QXDRIVES adds letters), with
// a current directory per drive, starting from the process's own.
std::unique_ptr<FileSystem> make_filesystem(System& sys);
// The terminal on standard output (or plain standard output when it is not
// a terminal), keys from the terminal. Restores the terminal on every end of
// the process, signals included.
std::unique_ptr<Console> make_console(System& sys);

// The lister's file-system class of a host file-system type or of a name
// get_fsname gives (case ignored): 0 FAT (vfat, msdos), 1 long-name file
// systems (hpfs, ext2/3/4, btrfs, xfs, tmpfs, overlay, nfs, fuse..., and any
// type not known otherwise), 2 CDFS (iso9660, udf), 3 pseudo file systems
// (proc, sysfs, devpts, cgroup...).
int fs_class(std::string_view host_type);

}  // namespace qx::host
