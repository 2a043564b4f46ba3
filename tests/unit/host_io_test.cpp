// Whole reads and writes on pipes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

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

}  // namespace
}  // namespace qx::host
