// Tree nodes come from slabs: nodes made on several threads at once are
// distinct and keep what is put in them, and the nodes a thread frees serve
// its next ones.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace qx {
namespace {

// A list of `count` sibling nodes named after `tag`, built front to back.
std::unique_ptr<DirNode> sibling_list(const std::string& tag, int count) {
    std::unique_ptr<DirNode> head;
    std::unique_ptr<DirNode>* tail = &head;
    for (int i = 0; i < count; ++i) {
        *tail = std::make_unique<DirNode>();
        (*tail)->name = tag + std::to_string(i) + std::string(static_cast<size_t>(i % 40), 'x');
        (*tail)->attrib = static_cast<uint16_t>(i & 0xFF);
        tail = &(*tail)->next;
    }
    return head;
}

TEST(DirNodeSlabs, NodesOfManyThreadsAreDistinctAndWhole) {
    constexpr int kThreads = 4, kNodes = 3000;  // several slabs a thread
    std::vector<std::unique_ptr<DirNode>> lists(kThreads);
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&lists, t] { lists[static_cast<size_t>(t)] = sibling_list("t" + std::to_string(t) + "-", kNodes); });
        for (std::thread& th : threads) th.join();
    }
    std::set<const DirNode*> seen;
    for (int t = 0; t < kThreads; ++t) {
        int i = 0;
        for (const DirNode* n = lists[static_cast<size_t>(t)].get(); n; n = n->next.get(), ++i) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(n) % alignof(DirNode), 0u);
            EXPECT_TRUE(seen.insert(n).second) << "a node given twice";
            ASSERT_EQ(n->name, "t" + std::to_string(t) + "-" + std::to_string(i) + std::string(static_cast<size_t>(i % 40), 'x'));
            ASSERT_EQ(n->attrib, i & 0xFF);
        }
        EXPECT_EQ(i, kNodes);
    }
}

TEST(DirNodeSlabs, FreedNodesServeTheNextOnes) {
    std::unique_ptr<DirNode> first = sibling_list("a", 500);
    std::set<const DirNode*> before;
    for (const DirNode* n = first.get(); n; n = n->next.get()) before.insert(n);
    first.reset();
    std::unique_ptr<DirNode> second = sibling_list("b", 500);
    for (const DirNode* n = second.get(); n; n = n->next.get()) EXPECT_TRUE(before.count(n)) << "a fresh node while freed ones wait";
}

}  // namespace
}  // namespace qx
