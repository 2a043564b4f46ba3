// A pipe that stands for a terminal's output (or input) in tests of the host
// console: the console writes to `wr`, the test drains `rd`.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace qx::test {

struct Pipe {
    int rd = -1, wr = -1;
    Pipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) == 0) rd = fds[0], wr = fds[1];
        fcntl(rd, F_SETFL, O_NONBLOCK);
    }
    ~Pipe() {
        if (rd >= 0) close(rd);
        if (wr >= 0) close(wr);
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
