// Whole reads and writes on pipes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "platform/host/io.h"

namespace qx::host {
namespace {

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    ~Pipe() {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
    void close_end(int end) {
        close(fds[end]);
        fds[end] = -1;
    }
};

// A text many times the pipe's buffer goes through whole although the
// writer's descriptor is non-blocking (full pipe: EAGAIN) and both sides
// move it in short counts.
TEST(HostIo, WholeTextThroughAFullNonBlockingPipe) {
    Pipe p;
    ASSERT_EQ(fcntl(p.fds[1], F_SETFL, O_NONBLOCK), 0);
    std::string text;
    for (int i = 0; text.size() < 1'000'000; ++i) text += std::to_string(i) + ' ';
    int write_err = -1;
    std::thread writer([&] {
        write_err = write_all(p.fds[1], text);
        p.close_end(1);
    });
    std::string got = "head:";
    const int read_err = read_all(p.fds[0], got);
    writer.join();
    EXPECT_EQ(write_err, 0);
    EXPECT_EQ(read_err, 0);
    EXPECT_TRUE(got == "head:" + text) << got.size() << " bytes read";
}

// The errno of a failure comes back: a closed pipe is told apart from
// other failures by it.
TEST(HostIo, FailuresGiveTheirErrno) {
    Pipe p;
    p.close_end(0);
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    EXPECT_EQ(write_all(p.fds[1], "x"), EPIPE);
    sigaction(SIGPIPE, &old, nullptr);

    std::string out;
    EXPECT_EQ(read_all(p.fds[1], out), EBADF);  // the write end cannot be read
}

// `take` ends the reading early, and nothing past the piece it saw is read.
TEST(HostIo, ReadPiecesStopsWhenTold) {
    Pipe p;
    ASSERT_EQ(write(p.fds[1], "abcdef", 6), 6);
    p.close_end(1);
    char buf[2];
    std::string seen;
    EXPECT_EQ(read_pieces(p.fds[0], buf, sizeof buf, [&](std::string_view piece) {
                  seen += piece;
                  return seen.size() < 4;
              }),
              0);
    EXPECT_EQ(seen, "abcd");
    std::string rest;
    EXPECT_EQ(read_all(p.fds[0], rest), 0);
    EXPECT_EQ(rest, "ef");
}

}  // namespace
}  // namespace qx::host
