// The host file-system back-end on real directories under /tmp: the
// directory tree.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos/dos_view.h"
#include "platform/host/fs_tree.h"
#include "platform/workers.h"
#include "tests/unit/host_fs_fixture.h"

namespace qx::host {
namespace {

using namespace test;

// --- the tree ---------------------------------------------------------------------

TEST_F(HostFs, TreeDrawsLinksToDirectoriesAsLeavesInDirectoryOrder) {
    for (const char* d : {"a", "a/b", "a/b/c", "a/Zeta", "x", "x/y", ".hid"}) mkdir(d);
    file("a/file");
    symlink("..", "a/b/up");       // a loop through a link
    symlink(at("x"), "a/tox");     // a link to a directory
    symlink("nowhere", "a/dangling");
    symlink("file", "a/tofile");
    auto fs = make_fs();

    auto tree = fs->read_dirtree("T:\\");
    ASSERT_TRUE(tree);
    std::vector<std::string> top;
    for (const DirNode* n = tree.get(); n; n = n->next.get()) top.push_back(n->name);
    EXPECT_EQ(top, host_order("", false));
    // The directories and the links to directories of `rel`, in its order.
    auto listed = [&](const std::string& rel, const std::map<std::string, std::string>& shown) {
        std::string out;
        for (const std::string& n : host_order(rel, false))
            if (auto it = shown.find(n); it != shown.end()) out += (out.empty() ? "" : " ") + it->second;
        return out;
    };
    const std::string b = "b(" + listed("a/b", {{"c", "c"}, {"up", "up"}}) + ")";
    const std::string a = "a(" + listed("a", {{"b", b}, {"Zeta", "Zeta"}, {"tox", "tox"}}) + ")";
    const std::string text = shape(tree.get());
    for (const std::string& part : {std::string(".hid"), a, std::string("x(y)")})
        EXPECT_NE(text.find(part), std::string::npos) << text << " lacks " << part;
    // Only the links are marked as such.
    std::vector<std::pair<const DirNode*, std::string>> todo{{tree.get(), ""}};
    while (!todo.empty()) {
        auto [n, dir] = todo.back();
        todo.pop_back();
        for (; n; n = n->next.get()) {
            EXPECT_EQ(n->link, n->name == "up" || n->name == "tox") << dir << n->name;
            todo.push_back({n->child.get(), dir + n->name + "/"});
        }
    }

    EXPECT_EQ(shape(fs->read_dirtree("T:\\A\\B\\C").get()), "");
    EXPECT_EQ(fs->read_dirtree("T:\\NOPE"), nullptr);
}

TEST_F(HostFs, NamesOfADirectoryWithoutTheirFacts) {
    for (const char* d : {"sub", "sub/inner"}) mkdir(d);
    file("sub/plain.txt");
    symlink("inner", "sub/to_inner");
    symlink("plain.txt", "sub/to_plain");
    symlink("nowhere", "sub/dangling");
    auto fs = make_fs();
    auto flags = [](const std::vector<NameEntry>& v) {
        std::map<std::string, bool> out;
        for (const NameEntry& e : v) out[e.name] = e.dir;
        return out;
    };
    auto sub = fs->read_names("T:\\SUB");  // the path found without regard to case, as searches find it
    ASSERT_TRUE(sub);
    std::vector<std::string> order;
    for (const NameEntry& e : *sub) order.push_back(e.name);
    EXPECT_EQ(order, host_order("sub", true));  // below the root "." and ".." as a search finds them
    EXPECT_EQ(flags(*sub), (std::map<std::string, bool>{{".", true}, {"..", true}, {"inner", true}, {"plain.txt", false},
                                                       {"to_inner", true}, {"to_plain", false}, {"dangling", false}}));
    auto top = fs->read_names("T:\\");
    ASSERT_TRUE(top);
    EXPECT_EQ(flags(*top), (std::map<std::string, bool>{{"sub", true}}));
    EXPECT_FALSE(fs->read_names("T:\\NOPE"));
    EXPECT_FALSE(fs->read_names("T:\\SUB\\PLAIN.TXT"));
}

// Along a path, each directory gives what read_names gives it, the root
// first, one of more names than a read returns too; the walk stops at the
// first directory that cannot be read, and the base class's one, which
// asks read_names, gives the same.
TEST_F(HostFs, NamesAlongAPathAsEachDirectoryGivesThem) {
    for (const char* d : {"a", "a/Bb", "a/Bb/c", "a/Bb/c/d", "a/other"}) mkdir(d);
    file("a/Bb/note.txt");
    for (int i = 0; i < 1200; ++i) file("a/Bb/a-name-long-enough-that-a-read-holds-few-" + std::to_string(i));
    auto fs = make_fs();
    const std::string path = "T:\\A\\BB\\c";  // found without regard to case
    std::vector<std::string> dirs = {"T:\\", "T:\\A", "T:\\A\\BB", "T:\\A\\BB\\c"};
    auto names_of = [](const std::vector<NameEntry>& v) {
        std::vector<std::string> out;
        for (const NameEntry& e : v) out.push_back(e.name + (e.dir ? "/" : ""));
        return out;
    };
    std::vector<std::vector<std::string>> along, base;
    std::vector<size_t> depths;
    fs->read_names_along(path, [&](size_t depth, std::vector<NameEntry>& names) {
        depths.push_back(depth);
        along.push_back(names_of(names));
    });
    fs->FileSystem::read_names_along(path, [&](size_t, std::vector<NameEntry>& names) { base.push_back(names_of(names)); });
    EXPECT_EQ(depths, (std::vector<size_t>{0, 1, 2, 3}));
    ASSERT_EQ(along.size(), dirs.size());
    for (size_t k = 0; k < dirs.size(); ++k) EXPECT_EQ(along[k], names_of(*fs->read_names(dirs[k]))) << dirs[k];
    EXPECT_EQ(base, along);

    // Down from a directory, as the caller chooses each next one: the
    // same names, by the host's reads and by read_names alike.
    const std::vector<std::string> steps = {"Bb", "c"};
    for (bool host : {true, false}) {
        std::vector<std::vector<std::string>> down;
        auto take = [&](size_t depth, std::vector<NameEntry>& names) -> const std::string* {
            down.push_back(names_of(names));
            return depth < steps.size() ? &steps[depth] : nullptr;
        };
        if (host) fs->read_names_down("T:\\a", take);
        else fs->FileSystem::read_names_down("T:\\a", take);
        EXPECT_EQ(down, std::vector<std::vector<std::string>>(along.begin() + 1, along.end())) << host;
    }
    const std::string missing = "nope";
    size_t reads = 0;
    fs->read_names_down("T:\\a", [&](size_t, std::vector<NameEntry>&) -> const std::string* {
        ++reads;
        return &missing;
    });
    EXPECT_EQ(reads, 1u);  // a name that is no directory there ends the pass

    size_t calls = 0;
    fs->read_names_along("T:\\A\\NOPE\\X", [&](size_t, std::vector<NameEntry>&) { ++calls; });
    EXPECT_EQ(calls, 0u);  // a path that does not resolve gives nothing
    if (::geteuid() != 0) {
        ::chmod(at("a/Bb/c").c_str(), 0);
        depths.clear();
        fs->read_names_along(path, [&](size_t depth, std::vector<NameEntry>&) { depths.push_back(depth); });
        EXPECT_EQ(depths, (std::vector<size_t>{0, 1, 2}));
        ::chmod(at("a/Bb/c").c_str(), 0755);
    }
}

// A path deeper than the descriptors left under the limit is read whole:
// the directories kept for closing together are closed when an open lacks one.
TEST_F(HostFs, NamesAlongADeepPathUnderALowDescriptorLimit) {
    constexpr int kDepth = 100;
    std::string rel, path = "T:";
    for (int i = 0; i < kDepth; ++i) {
        rel += (i ? "/" : "") + std::string("d");
        mkdir(rel.c_str());
        path += "\\d";
    }
    auto fs = make_fs();
    const int free_fd = ::dup(0);
    ASSERT_GE(free_fd, 0);
    ::close(free_fd);
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    struct rlimit low = old;
    low.rlim_cur = static_cast<rlim_t>(free_fd) + 16;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    size_t depths = 0;
    fs->read_names_along(path, [&](size_t depth, std::vector<NameEntry>&) { depths += depth == depths; });
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
    EXPECT_EQ(depths, static_cast<size_t>(kDepth) + 1);
}

TEST_F(HostFs, ShortNameTreeShowsTheAliasesOfTheListing) {
    // A directory's alias depends on the files beside it: "LONGDI~1" and
    // "README" are taken by files, so the directories get the next ones.
    for (const char* d : {"longdirectory", "readme", "Program Files", "Program Files/sub dir one", "Program Files/sub dir two",
                          "Program Files/SUBDIR~1", "x"})
        mkdir(d);
    for (const char* f : {"LONGDI~1", "README", "Program Files/subdir~2.txt"}) file(f);
    auto host = make_fs();
    auto view = dos::make_dos_view(*host);

    // The subdirectories of `dir` as the view's search shows them.
    auto listed = [&](const std::string& dir) {
        std::vector<std::string> out;
        FindData f;
        SearchHandle h;
        for (int rc = view->find_first(dir + "\\*.*", 0x37, f, h); rc == 0; rc = view->find_next(h, f))
            if ((f.attrib & ATTR_DIRECTORY) && f.name != "." && f.name != "..") out.push_back(f.name);
        return out;
    };
    auto names = [](const DirNode* n) {
        std::vector<std::string> out;
        for (; n; n = n->next.get()) out.push_back(n->name);
        return out;
    };
    auto tree = view->read_dirtree("T:\\");
    ASSERT_TRUE(tree);
    const std::vector<std::string> top = names(tree.get());
    EXPECT_EQ(top, listed("T:"));
    EXPECT_NE(std::find(top.begin(), top.end(), "LONGDI~2"), top.end()) << shape(tree.get());
    EXPECT_NE(std::find(top.begin(), top.end(), "README~1"), top.end()) << shape(tree.get());
    const DirNode* program = tree.get();
    while (program && program->name != "PROGRA~1") program = program->next.get();
    ASSERT_TRUE(program) << shape(tree.get());
    EXPECT_EQ(names(program->child.get()), listed("T:\\PROGRA~1"));
    EXPECT_EQ(shape(view->read_dirtree("T:\\PROGRA~1").get()), shape(program->child.get()));

    // A namer given to the view names the directories from their 8.3 names.
    auto marked = view->read_dirtree_named("T:\\", [](const std::vector<std::string>& all, const std::vector<size_t>& dirs) {
        std::vector<std::string> out;
        for (size_t i : dirs) out.push_back("<" + all[i] + ">");
        return out;
    });
    std::vector<std::string> expected;
    for (const std::string& n : top) expected.push_back("<" + n + ">");
    EXPECT_EQ(names(marked.get()), expected);
}

// The directories along a path take the 8.3 names a listing of each
// shows: a short name keeps its own unless a name before it in byte order
// has it (case twins), and those names lead back to the same directories.
TEST_F(HostFs, ShortNamesAlongAPathAreTheListingsOnes) {
    for (const char* d : {"Proj", "proj", "proj/sub", "Proj/in", "proj/sub/Long Name Here", "proj/sub/Long Name Here/x"})
        mkdir(d);
    file("PROJ~1");  // a file takes the first numbered alias
    struct Case {
        const char* cwd;
        const char* shown;
    };
    const Case cases[] = {
        {"proj/sub", "T:\\PROJ~2\\SUB"},
        {"Proj/in", "T:\\PROJ\\IN"},
        {"proj/sub/Long Name Here/x", "T:\\PROJ~2\\SUB\\LONGNA~1\\X"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(::chdir(at(c.cwd).c_str()), 0);
        auto host = make_fs();
        auto view = dos::make_dos_view(*host);
        EXPECT_EQ(view->get_cwd(), c.shown) << c.cwd;
        // The listing of each directory on the way shows the same names.
        std::string dir = "T:";
        std::string shown = c.shown;
        for (size_t i = 3; i <= shown.size();) {
            const size_t end = std::min(shown.find('\\', i), shown.size());
            const std::string name = shown.substr(i, end - i);
            const auto found = names(find_all(*view, dir + "\\*.*", 0x37));
            EXPECT_NE(std::find(found.begin(), found.end(), name), found.end()) << dir << " " << name;
            dir += "\\" + name;
            i = end + 1;
        }
        // The 8.3 path leads to the same directory.
        EXPECT_EQ(view->full_path(std::string(c.shown) + "\\"), c.shown) << c.cwd;
        // So does the 8.3 path, in either case, given from the root to a
        // view that has read nothing yet (read down in one pass).
        for (bool lower : {false, true}) {
            ASSERT_EQ(::chdir(root.c_str()), 0);
            auto fresh_host = make_fs();
            auto fresh = dos::make_dos_view(*fresh_host);
            std::string typed = c.shown;
            if (lower) std::transform(typed.begin(), typed.end(), typed.begin(), [](char ch) { return std::tolower(ch); });
            EXPECT_EQ(fresh->full_path(typed), c.shown) << typed;
            EXPECT_EQ(fresh->full_path(typed + "\\..\\" + typed.substr(typed.find_last_of('\\') + 1)), c.shown) << typed;
        }
        ASSERT_EQ(::chdir(at(c.cwd).c_str()), 0);
        ASSERT_EQ(view->change_dir("T:\\"), 0);
        ASSERT_EQ(view->change_dir(c.shown), 0) << c.cwd;
        std::string real = std::string("T:\\") + c.cwd;
        std::replace(real.begin(), real.end(), '/', '\\');
        EXPECT_EQ(host->get_cwd(), real);
    }
}

TEST_F(HostFs, TreeReportsProgress) {
    for (int i = 0; i < 2000; ++i) mkdir("d" + std::to_string(i));
    auto fs = make_fs();
    std::vector<long> calls;
    auto note = [](void* arg, long dirs) { static_cast<std::vector<long>*>(arg)->push_back(dirs); };
    auto tree = fs->read_dirtree("T:\\", note, &calls);
    long count = 0;
    for (const DirNode* n = tree.get(); n; n = n->next.get()) ++count;
    EXPECT_EQ(count, 2000);
    EXPECT_EQ(calls, (std::vector<long>{1000, 2000}));
}

// The threads the process has now, its main thread counted.
int process_threads() { return proc_self_entries("task"); }

// QXTHREADS=N: the walk runs on the caller's thread and the run's pool, N
// threads in all, and never starts threads of its own; 1 is the caller's
// thread alone. The tree is the same whatever the count.
TEST_F(HostFs, TreeWalkUsesTheRunsThreadsOnly) {
    for (int a = 0; a < 20; ++a)
        for (int b = 0; b < 100; ++b) mkdir("d" + std::to_string(a) + (b ? "/e" + std::to_string(b) : ""));
    struct Seen {
        int most = 0;
        std::vector<long> told;
    };
    auto note = [](void* arg, long dirs) {
        auto* seen = static_cast<Seen*>(arg);
        seen->most = std::max(seen->most, process_threads());
        seen->told.push_back(dirs);
    };
    std::vector<std::string> names[2];
    for (int k = 0; k < 2; ++k) {
        const int threads = k ? 4 : 1;
        sys.env["QXTHREADS"] = std::to_string(threads);
        auto fs = make_fs();
        const int before = process_threads();
        Seen seen;
        auto tree = fs->read_dirtree("T:\\", note, &seen);
        EXPECT_EQ(seen.told, (std::vector<long>{1000, 2000})) << threads;
        EXPECT_EQ(seen.most, before + threads - 1) << threads;
        for (const DirNode* a = tree.get(); a; a = a->next.get())
            for (const DirNode* b = a->child.get(); b; b = b->next.get()) names[k].push_back(a->name + "/" + b->name);
    }
    EXPECT_EQ(names[0].size(), 20u * 99);
    EXPECT_EQ(names[0], names[1]);
}

// Every node of a tree.
int count_nodes(const DirNode* first) {
    int count = 0;
    std::vector<const DirNode*> todo{first};
    while (!todo.empty()) {
        const DirNode* n = todo.back();
        todo.pop_back();
        for (; n; n = n->next.get(), ++count) todo.push_back(n->child.get());
    }
    return count;
}

// A walk shared out among the machine's threads (up to four) gives every
// descriptor back, whether it ends well or by a failure on one of them,
// which reaches the caller.
TEST_F(HostFs, ThreadedWalkGivesEveryDescriptorBack) {
    for (int a = 0; a < 12; ++a)
        for (int b = -1; b < 12; ++b) {
            const std::string a_dir = "a" + std::to_string(a);
            if (b < 0) {
                mkdir(a_dir);
                continue;
            }
            mkdir(a_dir + "/b" + std::to_string(b));
            mkdir(a_dir + "/b" + std::to_string(b) + "/c");
        }
    auto fs = make_fs();
    const int before = open_directories();
    auto tree = fs->read_dirtree("T:\\");
    EXPECT_EQ(open_directories(), before);
    EXPECT_EQ(count_nodes(tree.get()), 12 + 144 + 144);
    // The names of a directory that holds "c" cannot be made: on a walk's thread.
    auto namer = [](const std::vector<std::string>& all, const std::vector<size_t>& dirs) {
        if (std::find(all.begin(), all.end(), "c") != all.end()) throw std::bad_alloc();
        std::vector<std::string> out;
        for (size_t i : dirs) out.push_back(all[i]);
        return out;
    };
    EXPECT_THROW(fs->read_dirtree_named("T:\\", namer), std::bad_alloc);
    EXPECT_EQ(open_directories(), before);
}

// The whole tree below `top`, one line a directory in directory order.
std::vector<std::string> tree_lines(const DirNode* first, const std::string& above = "") {
    std::vector<std::string> out;
    for (const DirNode* n = first; n; n = n->next.get()) {
        out.push_back(above + n->name + (n->link ? " link" : "") + (n->error ? " error" : ""));
        for (std::string& line : tree_lines(n->child.get(), above + n->name + "/")) out.push_back(std::move(line));
    }
    return out;
}

// Where the calls wait, the top levels are read by the threads and kept
// open for the subtrees below them: the same tree as one thread reads,
// every descriptor given back, whether the walk ends well or by a failure
// on a thread, which reaches the caller.
TEST_F(HostFs, TreeWhoseCallsWaitIsReadByTheThreadsTheSame) {
    for (int a = 0; a < 6; ++a)
        for (int b = 0; b < 30; ++b)
            for (const char* c : {"/x", "/y/z"})
                std::filesystem::create_directories(at("a" + std::to_string(a) + "/b" + std::to_string(b) + c));
    symlink("../../a1", "a0/b0/to_a1");
    auto walk = [&](Workers* pool, const DirNamer* namer = nullptr) {
        const fs::ReadPlan waits{8, 16, true};
        return fs::read_tree(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), nullptr, nullptr, namer, pool,
                             &waits);
    };
    const int before = open_directories();
    const std::vector<std::string> one = tree_lines(walk(nullptr).get());
    EXPECT_EQ(one.size(), 6u + 6 * 30 * 4 + 1);
    Workers pool(1, {}, 8);
    EXPECT_EQ(tree_lines(walk(&pool).get()), one);
    EXPECT_EQ(open_directories(), before);
    EXPECT_EQ(pool.started(), 7u);
    // The names of a directory that holds "z" cannot be made: on a walk's thread.
    const DirNamer namer = [](const std::vector<std::string>& all, const std::vector<size_t>& dirs) {
        if (std::find(all.begin(), all.end(), "z") != all.end()) throw std::bad_alloc();
        std::vector<std::string> out;
        for (size_t i : dirs) out.push_back(all[i]);
        return out;
    };
    EXPECT_THROW(walk(&pool, &namer), std::bad_alloc);
    EXPECT_EQ(open_directories(), before);
}

TEST_F(HostFs, DeepTreeWithFewDescriptors) {
    // Each level holds "d", which goes on, and "e", which holds "f"; 1000 levels.
    constexpr int kDepth = 1000;
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < kDepth; ++i) {
        ASSERT_EQ(::mkdirat(fd, "e", 0755), 0);
        ASSERT_EQ(::mkdirat(fd, "e/f", 0755), 0);
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
        int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    ::close(fd);
    auto fs = make_fs();

    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    struct rlimit low = old;
    low.rlim_cur = std::min<rlim_t>(old.rlim_cur, 128);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    auto tree = fs->read_dirtree("T:\\");
    // And where the calls wait, by eight threads.
    Workers pool(1, {}, 8);
    const fs::ReadPlan waits{8, 16, true};
    auto waited = fs::read_tree(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), nullptr, nullptr, nullptr,
                                &pool, &waits);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
    EXPECT_EQ(tree_lines(waited.get()), tree_lines(tree.get()));

    int depth = 0;
    for (const DirNode* level = tree.get(); level; ++depth) {
        const DirNode* d = nullptr;
        const DirNode* e = nullptr;
        int count = 0;
        for (const DirNode* n = level; n; n = n->next.get(), ++count) (n->name == "d" ? d : e) = n;
        ASSERT_EQ(count, 2) << "level " << depth;
        ASSERT_TRUE(d && e) << "level " << depth;
        ASSERT_TRUE(e->child && e->child->name == "f" && !e->child->next) << "level " << depth;
        level = d->child.get();
    }
    EXPECT_EQ(depth, kDepth);
}

}  // namespace
}  // namespace qx::host
