// A pipe that stands for a terminal's output (or input) in tests of the host
// console: the console writes to `wr`, the test drains `rd`.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace qx::test {

struct Pipe {
    int rd = -1, wr = -1;
    // With `nonblocking_read`, drain() takes what is there without waiting.
    explicit Pipe(bool nonblocking_read = true) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) == 0) rd = fds[0], wr = fds[1];
        if (nonblocking_read) fcntl(rd, F_SETFL, O_NONBLOCK);
    }
    ~Pipe() {
        close_rd();
        close_wr();
    }
    void close_rd() {
        if (rd >= 0) close(rd);
        rd = -1;
    }
    void close_wr() {
        if (wr >= 0) close(wr);
        wr = -1;
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    // Everything written so far.
    std::string drain() {
        std::string out;
        char buf[4096];
        for (ssize_t n; (n = read(rd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
        return out;
    }
};

}  // namespace qx::test
