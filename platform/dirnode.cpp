#include "platform/platform.h"

namespace qx {

DirNode::~DirNode() {
    // The nodes below and after this one are unlinked into one chain and
    // freed one by one: each node's children are put in front of its later
    // siblings, so that a node is freed with neither, and neither depth nor
    // length costs stack.
    std::unique_ptr<DirNode> pending = std::move(child);
    if (!pending) {
        pending = std::move(next);
    } else {
        DirNode* tail = pending.get();
        while (tail->next) tail = tail->next.get();
        tail->next = std::move(next);
    }
    while (pending) {
        std::unique_ptr<DirNode> n = std::move(pending);
        pending = std::move(n->child);
        if (!pending) {
            pending = std::move(n->next);
        } else {
            DirNode* tail = pending.get();
            while (tail->next) tail = tail->next.get();
            tail->next = std::move(n->next);
        }
    }
}

}  // namespace qx
