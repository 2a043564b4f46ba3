// The host file-system back-end on real directories under /tmp: the tree
// walked in drawing order, as it is read.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos/dos_view.h"
#include "platform/host/fs_walk.h"
#include "platform/workers.h"
#include "tests/unit/host_fs_fixture.h"

namespace qx::host {
namespace {

using namespace test;

// Notes every visit as "depth name", then " +" when more follow in its
// list and " error" when it could not be read. Puts every list in byte
// order, or with `backwards` in descending byte order, which no file system
// gives. Counts the lists it orders: one a directory read that holds
// directories.
class Notes : public TreeVisitor {
public:
    explicit Notes(bool backwards = false) : backwards_(backwards) {}
    void order(const std::vector<std::string>& names, std::vector<uint32_t>& order) const override {
        ++lists;
        std::sort(order.begin(), order.end(),
                  [&](uint32_t a, uint32_t b) { return backwards_ ? names[a] > names[b] : names[a] < names[b]; });
    }
    void visit(int depth, bool more, const std::string& name, int error) override {
        lines.push_back(std::to_string(depth) + " " + name + (more ? " +" : "") + (error ? " error" : ""));
        if (on_visit) on_visit();
    }

    std::vector<std::string> lines;
    mutable std::atomic<int> lists{0};
    std::function<void()> on_visit;

private:
    bool backwards_;
};

// The visits of the tree as read whole first: FileSystem's own walk.
std::vector<std::string> whole(FileSystem& fs, const std::string& dir, bool backwards) {
    Notes notes(backwards);
    fs.FileSystem::walk_dirtree(dir, notes);
    return notes.lines;
}

std::vector<std::string> walked(FileSystem& fs, const std::string& dir, bool backwards) {
    Notes notes(backwards);
    fs.walk_dirtree(dir, notes);
    return notes.lines;
}

TEST_F(HostFs, WalkVisitsEachListInTheVisitorsOrder) {
    for (const char* d : {"a", "a/b", "a/b/c", "a/Zeta", "x", "x/y", ".hid"}) mkdir(d);
    file("a/file");
    symlink("..", "a/b/up");    // a loop through a link: a leaf
    symlink(at("x"), "a/tox");  // a link to a directory: a leaf
    auto fs = make_fs();
    EXPECT_EQ(walked(*fs, "T:\\", true),
              (std::vector<std::string>{"1 x +", "2 y", "1 a +", "2 tox +", "2 b +", "3 up +", "3 c", "2 Zeta",
                                        "1 .hid"}));
    EXPECT_EQ(walked(*fs, "T:\\A", false), whole(*fs, "T:\\A", false));
    EXPECT_EQ(walked(*fs, "T:\\X\\Y", false), std::vector<std::string>{});
    EXPECT_EQ(walked(*fs, "T:\\NOPE", false), std::vector<std::string>{});
}

// Read by the threads or by the caller alone, and where the calls wait by
// many threads: the visits of the tree read whole, every descriptor given
// back; in qx's view too, in 8.3 names. One list is longer than a read of
// its directory returns.
TEST_F(HostFs, WalkByThreadsVisitsWhatTheWholeTreeHolds) {
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 40; ++b)
            for (const char* c : {"/x", "/y/z", "/long name/deeper"})
                std::filesystem::create_directories(at("top" + std::to_string(a) + "/b" + std::to_string(b) + c));
    mkdir("wide");
    for (int k = 0; k < 600; ++k) mkdir("wide/a-subdirectory-whose-name-takes-room-" + std::to_string(k));
    symlink("../../top1", "top0/b0/to_top1");
    mkdir("locked");
    mkdir("locked/inside");
    ASSERT_EQ(::chmod(at("locked").c_str(), 0), 0);  // unreadable but to root
    const int before = open_directories();
    for (const char* threads : {"1", "4"}) {
        sys.env["QXTHREADS"] = threads;
        auto fs = make_fs();
        for (bool backwards : {false, true}) {
            const std::vector<std::string> expected = whole(*fs, "T:\\", backwards);
            EXPECT_EQ(expected.size(), 8u + 8 * 40 * 6 + 1 + 1 + (::geteuid() == 0) + 1 + 600) << threads;
            EXPECT_EQ(walked(*fs, "T:\\", backwards), expected) << threads;
        }
        auto view = dos::make_dos_view(*fs);
        EXPECT_EQ(walked(*view, "T:\\", false), whole(*view, "T:\\", false)) << threads;
        EXPECT_EQ(open_directories(), before) << threads;
    }
    auto fs = make_fs();
    Workers pool(1, {}, 8);
    const fs::ReadPlan waits{8, 16, true};
    Notes notes(true);
    fs::walk_tree(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), notes, nullptr, &pool, &waits);
    EXPECT_EQ(notes.lines, whole(*fs, "T:\\", true));
    EXPECT_EQ(pool.started(), 7u);
    EXPECT_EQ(open_directories(), before);
    ::chmod(at("locked").c_str(), 0755);
}

// The threads read ahead of the visits, but only a window ahead: while the
// first visit waits, most of a large tree stays unread. The window counts
// the directories the lists read hold, so its lists are from about 35 (the
// top directories first, 60 below each) to about a thousand (those below
// the first one first), as the threads happen to take them.
TEST_F(HostFs, WalkReadsOnlyAWindowAheadOfTheVisits) {
    for (int a = 0; a < 60; ++a)
        for (int b = 0; b < 60; ++b)
            std::filesystem::create_directories(at("t" + std::to_string(a) + "/b" + std::to_string(b) + "/leaf"));
    sys.env["QXTHREADS"] = "4";
    auto fs = make_fs();
    Notes notes;
    int at_first = -1;
    notes.on_visit = [&] {
        if (at_first >= 0) return;
        // Wait until the threads stop reading: the window is full (a busy
        // machine may hold a thread back for a while).
        int last = -1;
        for (int still = 0, spent = 0; still < 30 && spent < 1000; ++spent) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const int now = notes.lists.load();
            still = now == last ? still + 1 : 0;
            last = now;
        }
        at_first = last;
    };
    fs->walk_dirtree("T:\\", notes);
    EXPECT_EQ(notes.lines.size(), 60u * 60 * 2 + 60);
    EXPECT_EQ(notes.lists.load(), 1 + 60 + 60 * 60);  // every directory but the leaves holds directories
    EXPECT_GE(at_first, 30) << "the threads read ahead";
    EXPECT_LT(at_first, 1200) << "a window ahead, no more";
}

// A failure on a thread of the walk (memory, while naming a list) or in a
// visit reaches the caller, and every descriptor is given back.
TEST_F(HostFs, WalkEndsOnAFailureAndGivesEveryDescriptorBack) {
    for (int a = 0; a < 12; ++a)
        for (int b = 0; b < 12; ++b) std::filesystem::create_directories(at("a" + std::to_string(a) + "/b" + std::to_string(b) + "/c"));
    sys.env["QXTHREADS"] = "4";
    auto fs = make_fs();
    const int before = open_directories();
    const DirNamer namer = [](const std::vector<std::string>& all, const std::vector<size_t>& dirs) {
        if (std::find(all.begin(), all.end(), "c") != all.end()) throw std::bad_alloc();
        std::vector<std::string> out;
        for (size_t i : dirs) out.push_back(all[i]);
        return out;
    };
    Notes named;
    EXPECT_THROW(fs->walk_dirtree_named("T:\\", namer, named), std::bad_alloc);
    EXPECT_EQ(open_directories(), before);

    Notes stopped;
    stopped.on_visit = [&] {
        if (stopped.lines.size() == 30) throw std::runtime_error("the reader has gone");
    };
    EXPECT_THROW(fs->walk_dirtree("T:\\", stopped), std::runtime_error);
    EXPECT_EQ(open_directories(), before);
}

// A tree deeper than the descriptors allow to keep: the levels opened
// again name by name give the same visits, on one thread and on eight.
TEST_F(HostFs, WalkOfADeepTreeWithFewDescriptors) {
    // Each level holds "d", which goes on, and "e", which holds "f"; 1000 levels.
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(::mkdirat(fd, "e", 0755), 0);
        ASSERT_EQ(::mkdirat(fd, "e/f", 0755), 0);
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    ::close(fd);
    sys.env["QXTHREADS"] = "1";
    auto fs = make_fs();
    // Depth first: "d" of every level, then from the deepest up "e" and "f".
    std::vector<std::string> order;
    for (int depth = 1; depth <= 1000; ++depth) order.push_back(std::to_string(depth) + " d +");
    for (int depth = 1000; depth >= 1; --depth) {
        order.push_back(std::to_string(depth) + " e");
        order.push_back(std::to_string(depth + 1) + " f");
    }
    const int before = open_directories();
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    struct rlimit low = old;
    low.rlim_cur = std::min<rlim_t>(old.rlim_cur, 128);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const std::vector<std::string> one = walked(*fs, "T:\\", false);
    Workers pool(1, {}, 8);
    const fs::ReadPlan waits{8, 16, true};
    Notes many;
    fs::walk_tree(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), many, nullptr, &pool, &waits);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
    EXPECT_EQ(one, order);
    EXPECT_EQ(many.lines, order);
    EXPECT_EQ(open_directories(), before);
}

}  // namespace
}  // namespace qx::host
