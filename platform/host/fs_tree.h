// The directory tree below one directory, as read_dirtree delivers it.
#pragma once

#include <memory>

#include "platform/host/fs_mounts.h"
#include "platform/platform.h"
#include "platform/workers.h"

namespace qx::host::fs {

// Every directory below the directory open as `fd` (taken over and closed),
// each list in directory order, as walk_tree finds them: symbolic links are
// never followed (a link to a directory is listed as a leaf, marked
// `link`); a directory on another mount than `fd` or one already entered is
// listed but not read; one that cannot be read is listed empty, with its
// errno. `progress` gets the count of directories found every 1000
// directories, on the caller's thread. With a `namer`, the directories are
// named by it (see DirNamer) from the names each read finds. The walk is
// spread over the threads of `pool` when it has more than one, as `plan`
// says, or by default as what the first calls on `fd` cost says.
std::unique_ptr<DirNode> read_tree(int fd, void (*progress)(void* arg, long dirs), void* arg,
                                   const DirNamer* namer = nullptr, Workers* pool = nullptr,
                                   const ReadPlan* plan = nullptr);

}  // namespace qx::host::fs
