// The host back-end's folder read by the run's pool of threads against the
// same read by one thread, and entries that go away while they are listed.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/fs_entries.h"
#include "platform/workers.h"
#include "tests/unit/host_fs_fixture.h"

namespace qx::host {
namespace {

using namespace test;

// Every field a search gives, as one line.
std::string fields(const FindData& f) {
    return f.name + " " + std::to_string(f.attrib) + " " + std::to_string(f.fdate) + " " + std::to_string(f.ftime) +
           " " + std::to_string(f.size) + " " + std::to_string(f.mtime) + " " + std::to_string(f.is_link) + " " +
           std::to_string(f.other_fs);
}

// A folder big enough for the pool: files of many sizes and dates, hidden
// ones, directories, links and a dangling link.
class HostThreads : public HostFs {
protected:
    void fill(int count) {
        mkdir("big");
        for (int i = 0; i < count; ++i) {
            const std::string name = "big/f" + std::to_string(i) + (i % 7 ? ".txt" : ".c");
            file(name, std::string(static_cast<size_t>(i % 97), 'x'));
            set_time(name, utc(1990 + i % 30, 1 + i % 12, 1 + i % 28, i % 24, i % 60, i % 60));
            if (i % 50 == 0) {
                ASSERT_EQ(::chmod(at(name).c_str(), 0444), 0);
            }
        }
        for (int i = 0; i < 40; ++i) mkdir("big/d" + std::to_string(i));
        file("big/.hidden");
        symlink("f1.txt", "big/link");
        symlink("nowhere", "big/dangling");
        set_xattr("big/f3.txt", "user.DOSATTRIB", "0x2");
    }

    // The searches of `patterns` with QXTHREADS=`threads`, one line each
    // match; whether the searches gave their names for work beside them.
    std::vector<std::string> read_all(const std::string& threads, const std::vector<std::pair<std::string, int>>& patterns,
                                      bool& named) {
        sys.env["QXTHREADS"] = threads;
        auto fs = make_fs();
        std::vector<std::string> out;
        named = false;
        for (const auto& [pattern, mask] : patterns) {
            FindData fd;
            SearchHandle h;
            int rc = fs->find_first(pattern, mask, fd, h);
            if (rc == 0 && fs->search_names(h)) named = true;
            for (; rc == 0; rc = fs->find_next(h, fd)) out.push_back(fields(fd));
            out.push_back("--");
        }
        return out;
    }
};

TEST_F(HostThreads, ABigFolderReadsTheSameWithOneThreadAndWithFour) {
    fill(9000);  // more than two of the pool's windows
    const std::vector<std::pair<std::string, int>> patterns = {
        {"T:\\BIG\\*.*", 0x16}, {"T:\\BIG\\*.*", 0x10}, {"T:\\BIG\\*.TXT", 0x00}, {"T:\\BIG\\F1*", 0x37}};
    bool named_one = true, named_four = false;
    const std::vector<std::string> one = read_all("1", patterns, named_one);
    const std::vector<std::string> four = read_all("4", patterns, named_four);
    ASSERT_GT(one.size(), 9000u);
    EXPECT_EQ(one, four);
    EXPECT_FALSE(named_one);
    EXPECT_TRUE(named_four);
}

// Where the calls wait, the pool's waiting count reads the folder in small
// blocks, the next window read while the last is taken: the same entries,
// in the same order, as the caller's thread alone finds.
TEST_F(HostThreads, AFolderWhoseCallsWaitReadsTheSameInSmallBlocks) {
    fill(9000);
    auto read = [&](Workers* pool, const std::string& pattern, int mask) {
        int err = 0;
        auto folder = fs::Folder::read(at("big"), &err);
        EXPECT_TRUE(folder) << err;
        std::vector<std::string> out;
        if (!folder) return out;
        const fs::ReadPlan waits{8, 16, true};
        fs::FolderSearch search(folder, pattern, mask, false, pool, &waits);
        FindData fd;
        int drive = 0;
        while (search.next(fd, &drive)) out.push_back(fields(fd));
        EXPECT_EQ(drive, 0);
        EXPECT_EQ(search.names() != nullptr, pool != nullptr) << pattern;
        return out;
    };
    Workers pool(2, {}, 8);
    for (const auto& [pattern, mask] : std::vector<std::pair<std::string, int>>{{"*", 0x16}, {"F1*", 0x37}, {"*.C", 0}}) {
        const std::vector<std::string> one = read(nullptr, pattern, mask);
        EXPECT_GT(one.size(), 20u) << pattern;
        EXPECT_EQ(read(&pool, pattern, mask), one) << pattern;
    }
    EXPECT_EQ(pool.started(), 7u);
}

// An entry listed and then removed has no attributes; its twin that differs
// only in case is never taken for it.
TEST_F(HostThreads, AGoneEntryIsNotTakenForItsTwinInAnotherCase) {
    mkdir("dir");
    file("dir/notes.txt");
    file("dir/NOTES.TXT");
    if (!set_xattr("dir/notes.txt", "user.comment", "hello")) GTEST_SKIP() << "no user extended attributes on /tmp";
    auto fs = make_fs();
    EXPECT_EQ(fs->get_easize("T:\\DIR", "notes.txt"), 16);
    ASSERT_EQ(::unlink(at("dir/NOTES.TXT").c_str()), 0);
    EXPECT_EQ(fs->get_easize("T:\\DIR", "NOTES.TXT"), 0);
    EXPECT_EQ(fs->get_easize("T:\\DIR", "notes.txt"), 16);
}

}  // namespace
}  // namespace qx::host
