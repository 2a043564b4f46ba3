// The directory tree below one directory, handed over in drawing order as
// walk_dirtree delivers it.
#pragma once

#include "platform/host/fs_mounts.h"
#include "platform/platform.h"
#include "platform/workers.h"

namespace qx::host::fs {

// Hands every directory below the directory open as `fd` (taken over and
// closed) to `visitor`, as FileSystem::walk_dirtree says, by the rules of
// read_tree: no link followed (a link to a directory is a leaf), no other
// mount entered, nothing entered twice; a directory that cannot be read is
// visited with its errno. With a `namer`, the directories are visited by
// the names it makes from each directory's names. Directories are read
// ahead of the visits by the threads of `pool` when it has more than one,
// as `plan` says, or by default as the first calls on `fd` cost.
void walk_tree(int fd, TreeVisitor& visitor, const DirNamer* namer = nullptr, Workers* pool = nullptr,
               const ReadPlan* plan = nullptr);

}  // namespace qx::host::fs
