#include "platform/platform.h"

namespace qx {

DirNode::~DirNode() {
    // Siblings are unlinked one by one instead of recursively.
    std::unique_ptr<DirNode> n = std::move(next);
    while (n) n = std::move(n->next);
}

}  // namespace qx
