// Whole reads and writes on pipes; descriptors closed together.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/io.h"
#include "tests/support/pipe.h"
#include "tests/support/scratch_dir.h"

namespace qx::host {
namespace {

// Pipes that block on reading, as the helpers expect of a descriptor.
struct Pipe : test::Pipe {
    Pipe() : test::Pipe(false) { EXPECT_GE(rd, 0); }
};

// A text many times the pipe's buffer goes through whole although the
// writer's descriptor is non-blocking (full pipe: EAGAIN) and both sides
// move it in short counts.
TEST(HostIo, WholeTextThroughAFullNonBlockingPipe) {
    Pipe p;
    ASSERT_EQ(fcntl(p.wr, F_SETFL, O_NONBLOCK), 0);
    std::string text;
    for (int i = 0; text.size() < 1'000'000; ++i) text += std::to_string(i) + ' ';
    int write_err = -1;
    std::thread writer([&] {
        write_err = write_all(p.wr, text);
        p.close_wr();
    });
    std::string got = "head:";
    const int read_err = read_all(p.rd, got);
    writer.join();
    EXPECT_EQ(write_err, 0);
    EXPECT_EQ(read_err, 0);
    EXPECT_TRUE(got == "head:" + text) << got.size() << " bytes read";
}

// The errno of a failure comes back: a closed pipe is told apart from
// other failures by it.
TEST(HostIo, FailuresGiveTheirErrno) {
    Pipe p;
    p.close_rd();
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    EXPECT_EQ(write_all(p.wr, "x"), EPIPE);
    sigaction(SIGPIPE, &old, nullptr);

    std::string out;
    EXPECT_EQ(read_all(p.wr, out), EBADF);  // the write end cannot be read
}

// `take` ends the reading early, and nothing past the piece it saw is read.
TEST(HostIo, ReadPiecesStopsWhenTold) {
    Pipe p;
    ASSERT_EQ(write(p.wr, "abcdef", 6), 6);
    p.close_wr();
    char buf[2];
    std::string seen;
    EXPECT_EQ(read_pieces(p.rd, buf, sizeof buf, [&](std::string_view piece) {
                  seen += piece;
                  return seen.size() < 4;
              }),
              0);
    EXPECT_EQ(seen, "abcd");
    std::string rest;
    EXPECT_EQ(read_all(p.rd, rest), 0);
    EXPECT_EQ(rest, "ef");
}

bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Descriptors closed a run at a time close every one handed over, more than
// a batch holds too, and none between them that was not handed over.
TEST(HostIo, CloseBatchClosesItsOwnOnly) {
    std::vector<int> fds;
    for (int i = 0; i < 100; ++i) {
        fds.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
        ASSERT_GE(fds.back(), 0);
    }
    const std::vector<int> kept{fds[3], fds[40], fds[41], fds[90]};
    {
        CloseBatch batch;
        batch.add(-1);
        for (size_t i = fds.size(); i-- > 0;)
            if (std::find(kept.begin(), kept.end(), fds[i]) == kept.end()) batch.add(fds[i]);
    }
    for (int fd : fds) {
        const bool own = std::find(kept.begin(), kept.end(), fd) != kept.end();
        EXPECT_EQ(is_open(fd), own) << fd;
        if (own) close(fd);
    }
}

// A read that fails is never the directory's end: its errno comes back,
// whether it is the first read or one after some entries were handed on
// (the directory's descriptor is turned into a file's between two reads).
TEST(HostIo, AFailedDirectoryReadGivesItsErrno) {
    test::ScratchDir scratch;
    scratch.dir("d");
    for (int i = 0; i < 300; ++i) scratch.file("d/entry-" + std::to_string(i) + "-with-a-longer-name", "");
    scratch.file("plain", "");
    const int file = ::open(scratch.at("plain").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    DirBuffer buf(1024);
    int seen = 0;
    EXPECT_EQ(read_dir_entries(file, buf, [&](const dirent64&) { ++seen; }), ENOTDIR);
    EXPECT_EQ(seen, 0);

    const int fd = ::open(scratch.at("d").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const int err = read_dir_entries(fd, buf, [&](const dirent64&) {
        if (++seen == 1) {
            ASSERT_EQ(::dup2(file, fd), fd);
        }
    });
    EXPECT_EQ(err, ENOTDIR);
    EXPECT_GT(seen, 0);
    EXPECT_LT(seen, 302);
    ::close(fd);
    ::close(file);
}

// On ext4 the read that reaches a directory's end, and that read alone,
// gives its last entry the end mark: read through a buffer of one page
// with the empty read spared, directories of none, a few and thousands of
// names give every name once.
TEST(HostIo, DirectoryReadsEndAtTheExt4Mark) {
    test::ScratchDir scratch;
    struct statfs sf;
    ASSERT_EQ(::statfs(scratch.path().c_str(), &sf), 0);
    if (sf.f_type != EXT4_SUPER_MAGIC) GTEST_SKIP() << "the test directory is not on ext4";
    for (int count : {0, 3, 3000}) {
        const std::string dir = "d" + std::to_string(count);
        scratch.dir(dir);
        for (int i = 0; i < count; ++i) {
            char name[80];
            std::snprintf(name, sizeof name, "%s/entry-%05d-with-a-name-that-fills-a-page-soon", dir.c_str(), i);
            scratch.file(name, "");
        }
        const int fd = ::open(scratch.at(dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        DirBuffer buf(4096);
        std::set<std::string> seen;
        int reads = 0, marked = 0;
        const int err = read_dir_entries(
            fd, buf,
            [&](const dirent64& e) {
                if (!is_dot_or_dotdot(e.d_name)) {
                    EXPECT_TRUE(seen.insert(e.d_name).second) << e.d_name;
                }
            },
            [&](const dirent64& last) {
                ++reads;
                if (last.d_off != kExt4DirEnd) return false;
                marked = reads;
                return true;
            });
        ::close(fd);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(seen.size(), static_cast<size_t>(count));
        EXPECT_EQ(marked, reads) << count << " names";
        if (count == 3000) {
            EXPECT_GT(reads, 10);
        }
    }
}

}  // namespace
}  // namespace qx::host
