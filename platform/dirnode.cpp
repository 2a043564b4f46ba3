#include "platform/platform.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qx {

namespace {

// A slab holds this many nodes; the slabs are listed so that they stay
// reachable (and are never taken for leaks) once their nodes are freed.
constexpr size_t kNodesPerSlab = 1024;
std::mutex slabs_mutex;
std::vector<std::unique_ptr<unsigned char[]>>* slabs = nullptr;  // made at the first slab, kept to the end

struct FreeNode {
    FreeNode* next;
};

thread_local unsigned char* slab_next = nullptr;  // the next node of this thread's slab
thread_local unsigned char* slab_end = nullptr;
thread_local FreeNode* freed = nullptr;           // the nodes this thread freed, for its next ones

}  // namespace

void* DirNode::operator new(size_t size) {
    if (size != sizeof(DirNode)) return ::operator new(size);
    if (freed) {
        FreeNode* n = freed;
        freed = n->next;
        return n;
    }
    if (slab_next == slab_end) {
        // Not cleared: a page of the slab is touched only when a node is cut from it.
        std::unique_ptr<unsigned char[]> slab(new unsigned char[kNodesPerSlab * sizeof(DirNode)]);
        unsigned char* at = slab.get();
        {
            std::lock_guard<std::mutex> hold(slabs_mutex);
            if (!slabs) slabs = new std::vector<std::unique_ptr<unsigned char[]>>;
            slabs->push_back(std::move(slab));
        }
        slab_next = at;
        slab_end = at + kNodesPerSlab * sizeof(DirNode);
    }
    void* p = slab_next;
    slab_next += sizeof(DirNode);
    return p;
}

void DirNode::operator delete(void* p, size_t size) noexcept {
    if (!p) return;
    if (size != sizeof(DirNode)) {
        ::operator delete(p);
        return;
    }
    auto* n = static_cast<FreeNode*>(p);
    n->next = freed;
    freed = n;
}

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

std::optional<std::vector<NameEntry>> FileSystem::read_names(const std::string& dir) {
    const std::string base = dir.empty() || dir.back() == '\\' || dir.back() == ':' ? dir : dir + '\\';
    std::vector<NameEntry> out;
    FindData f;
    SearchHandle h;
    int rc = find_first(base + "*", 0x37, f, h);
    if (rc == ERROR_ACCESS_DENIED || (rc != 0 && !full_path(dir.empty() ? std::string(".") : dir))) return std::nullopt;
    for (; rc == 0; rc = find_next(h, f)) out.push_back({f.name, (f.attrib & ATTR_DIRECTORY) != 0});
    return out;
}

void FileSystem::read_names_along(const std::string& dir,
                                  const std::function<void(size_t depth, std::vector<NameEntry>& names)>& take) {
    if (dir.size() < 3 || dir[1] != ':' || dir[2] != '\\') return;
    std::vector<std::string> comps;
    for (size_t i = 3; i < dir.size();) {
        const size_t end = std::min(dir.find('\\', i), dir.size());
        if (end > i) comps.push_back(dir.substr(i, end - i));
        i = end + 1;
    }
    FileSystem::read_names_down(dir.substr(0, 3), [&](size_t depth, std::vector<NameEntry>& names) -> const std::string* {
        take(depth, names);
        return depth < comps.size() ? &comps[depth] : nullptr;
    });
}

void FileSystem::read_names_down(
    const std::string& dir, const std::function<const std::string*(size_t depth, std::vector<NameEntry>& names)>& take) {
    std::string at = dir;
    for (size_t depth = 0;; ++depth) {
        // A failed read ends the run (DriveError), never the path's read
        // with part of it.
        std::optional<std::vector<NameEntry>> names = read_names(at);
        if (!names) return;
        const std::string* next = take(depth, *names);
        if (!next) return;
        if (!at.empty() && at.back() != '\\' && at.back() != ':') at += '\\';
        at += *next;
    }
}

namespace {

// Hands the tree whose top list is `first` to `visitor`, depth first, each
// list put in its order; without recursion, so a deep tree costs heap.
void visit_tree(const DirNode* first, TreeVisitor& visitor) {
    struct Level {
        std::vector<const DirNode*> list;
        size_t next = 0;
    };
    std::vector<Level> levels;
    std::vector<std::string> names;
    std::vector<uint32_t> order;
    auto enter = [&](const DirNode* head) {
        std::vector<const DirNode*> dirs;
        names.clear();
        for (const DirNode* n = head; n; n = n->next.get())
            if (n->attrib & ATTR_DIRECTORY) {
                dirs.push_back(n);
                names.push_back(n->name);
            }
        order.resize(dirs.size());
        std::iota(order.begin(), order.end(), 0u);
        visitor.order(names, order);
        Level level;
        for (uint32_t k : order) level.list.push_back(dirs[k]);
        levels.push_back(std::move(level));
    };
    enter(first);
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.list.size()) {
            levels.pop_back();
            continue;
        }
        const DirNode* n = level.list[level.next++];
        const bool more = level.next < level.list.size();
        visitor.visit_entry(static_cast<int>(levels.size()), more, n->name, n->error, n->link);
        if (n->child) enter(n->child.get());
    }
}

}  // namespace

void FileSystem::walk_dirtree(const std::string& dir, TreeVisitor& visitor) {
    const std::unique_ptr<DirNode> tree = read_dirtree(dir);
    visit_tree(tree.get(), visitor);
}

void FileSystem::walk_dirtree_named(const std::string& dir, const DirNamer& namer, TreeVisitor& visitor) {
    const std::unique_ptr<DirNode> tree = read_dirtree_named(dir, namer);
    visit_tree(tree.get(), visitor);
}

std::unique_ptr<DirNode> FileSystem::read_dirtree_named(const std::string& dir, const DirNamer& namer,
                                                        void (*progress)(void* arg, long dirs), void* arg) {
    std::unique_ptr<DirNode> tree = read_dirtree(dir, progress, arg);
    // Every list is named from a search of its directory; the nodes are
    // renamed once all are named, since the searches go by the real names.
    std::vector<std::pair<DirNode*, std::string>> renames;
    std::vector<std::pair<DirNode*, std::string>> todo{{tree.get(), dir}};
    std::vector<std::string> all;
    std::vector<size_t> dirs;
    while (!todo.empty()) {
        auto [first, path] = std::move(todo.back());
        todo.pop_back();
        if (!first) continue;
        const std::string base = path.empty() || path.back() == '\\' ? path : path + '\\';
        all.clear();
        dirs.clear();
        if (auto entries = read_names(path))
            for (NameEntry& e : *entries)
                if (e.name != "." && e.name != "..") all.push_back(std::move(e.name));
        std::unordered_map<std::string_view, size_t> position;
        for (size_t i = 0; i < all.size(); ++i) position.emplace(all[i], i);
        std::vector<DirNode*> nodes;
        for (DirNode* n = first; n; n = n->next.get()) {
            todo.push_back({n->child.get(), base + n->name});
            auto it = position.find(n->name);
            if (it == position.end()) continue;  // gone since the tree was read: keeps its name
            dirs.push_back(it->second);
            nodes.push_back(n);
        }
        std::vector<std::string> names = namer(all, dirs);
        for (size_t k = 0; k < nodes.size() && k < names.size(); ++k) renames.emplace_back(nodes[k], std::move(names[k]));
    }
    for (auto& [node, name] : renames) node->name = std::move(name);
    return tree;
}

}  // namespace qx
