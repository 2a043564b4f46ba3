// Whole reads and writes on pipes; descriptors closed together.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/io.h"
#include "tests/support/pipe.h"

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

}  // namespace
}  // namespace qx::host
