// The tree behind read_dirtree: the nodes of a walk (see fs_walk.cpp), one
// a directory visited, each list in directory order. The walk opens, reads
// and keeps the directories, with the threads of the run's pool; this file
// only builds the nodes, on the caller's thread, as the visits come.
#include "platform/host/fs_tree.h"

#include <vector>

#include "platform/host/fs_walk.h"

namespace qx::host::fs {
namespace {

constexpr long kProgressEvery = 1000;

// Builds the nodes of the directories visited and tells the progress.
class TreeBuilder final : public WalkVisitor {
public:
    TreeBuilder(void (*progress)(void* arg, long dirs), void* arg) : progress_(progress), arg_(arg) {
        slots_.push_back(&top_);
    }

    // Each list keeps directory order: the default order.
    void visit(int depth, bool, const std::string& name, int error, bool link) override {
        // slots_[k] is where the next node at depth k + 1 goes.
        slots_.resize(static_cast<size_t>(depth));
        std::unique_ptr<DirNode>& slot = *slots_.back();
        slot = std::make_unique<DirNode>();
        slot->name = name;
        slot->error = error;
        slot->link = link;
        slots_.back() = &slot->next;
        slots_.push_back(&slot->child);
        if (!link && progress_ && ++dirs_ % kProgressEvery == 0) progress_(arg_, dirs_);
    }

    std::unique_ptr<DirNode> take() { return std::move(top_); }

private:
    void (*progress_)(void* arg, long dirs);
    void* arg_;
    long dirs_ = 0;  // directories visited, links left out
    std::unique_ptr<DirNode> top_;
    std::vector<std::unique_ptr<DirNode>*> slots_;
};

}  // namespace

std::unique_ptr<DirNode> read_tree(int fd, void (*progress)(void* arg, long dirs), void* arg, const DirNamer* namer,
                                   Workers* pool, const ReadPlan* plan) {
    TreeBuilder builder(progress, arg);
    walk_tree(fd, builder, namer, pool, plan);
    return builder.take();
}

}  // namespace qx::host::fs
