// The walk of the directory tree below one directory, in drawing order:
// what walk_dirtree hands over, and what read_dirtree builds its nodes from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/fs_mounts.h"
#include "platform/platform.h"
#include "platform/workers.h"

namespace qx::host::fs {

// What walk_tree hands the directories to, one at a time, on the caller's
// thread: a TreeVisitor's calls, with whether the directory is a symbolic
// link to one (visited, never entered).
class WalkVisitor {
public:
    virtual ~WalkVisitor() = default;
    // As TreeVisitor::order: called on any thread of the walk.
    virtual void order(const std::vector<std::string>& /*names*/, std::vector<uint32_t>& /*order*/) const {}
    // As TreeVisitor::visit, and `link` for a link to a directory.
    virtual void visit(int depth, bool more, const std::string& name, int error, bool link) = 0;
};

// Hands every directory below the directory open as `fd` (taken over and
// closed) to `visitor`, depth first: no link followed (a link to a
// directory is a leaf), no other mount entered, nothing entered twice; a
// directory that cannot be read (its open or a read fails) is visited with
// its errno. With a `namer`, the directories are visited by the names it
// makes from each directory's names. Directories are read ahead of the
// visits by the threads of `pool` when it has more than one, as `plan`
// says, or by default as the first calls on `fd` cost.
void walk_tree(int fd, WalkVisitor& visitor, const DirNamer* namer = nullptr, Workers* pool = nullptr,
               const ReadPlan* plan = nullptr);

// The same for a TreeVisitor, as FileSystem::walk_dirtree says.
void walk_tree(int fd, TreeVisitor& visitor, const DirNamer* namer = nullptr, Workers* pool = nullptr,
               const ReadPlan* plan = nullptr);

}  // namespace qx::host::fs
