// What a host entry is, for the colour of its kind.
#pragma once

#include <sys/stat.h>

#include "platform/platform.h"

namespace qx::host::fs {

// The kind of an entry from its mode (of the target, for a link whose target
// exists), whether the name is a symbolic link, and whether that link
// dangles. A link is a link whatever it points to; a regular file with any
// execute bit is an executable; a directory is plain.
inline FileKind kind_of(unsigned mode, bool link, bool dangling) {
    if (dangling) return FileKind::Orphan;
    if (link) return FileKind::Link;
    if (S_ISREG(mode)) return (mode & (S_IXUSR | S_IXGRP | S_IXOTH)) ? FileKind::Executable : FileKind::Plain;
    if (S_ISFIFO(mode)) return FileKind::Fifo;
    if (S_ISSOCK(mode)) return FileKind::Socket;
    if (S_ISBLK(mode)) return FileKind::BlockDevice;
    if (S_ISCHR(mode)) return FileKind::CharDevice;
    return FileKind::Plain;
}

}  // namespace qx::host::fs
