/*
 * Wraps read, write and close so that short transfers and EINTR never end them early: write_all
 * waits with poll while a non-blocking descriptor is full, read_pieces hands each chunk to a
 * callback until the input ends, and read_all builds on it to fill a string. CloseBatch gathers
 * descriptors and closes them sorted, one close_range per run of consecutive numbers. join_host
 * and split_host_path build and take apart host paths.
 */
#include "platform/host/io.h"

#include <linux/close_range.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace qx::host {

int write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = write(fd, data.data(), data.size());
        if (n > 0) {
            data.remove_prefix(static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, -1);
        } else {
            // A write that moves 0 bytes of a non-empty buffer sets no errno, so EIO is returned
            // for it.
            return n < 0 ? errno : EIO;
        }
    }
    return 0;
}

void CloseBatch::add(int fd) {
    if (fd < 0) return;
    if (count_ == kMax) flush();
    fds_[count_++] = fd;
}

void CloseBatch::flush() {
    std::sort(fds_, fds_ + count_);
    for (size_t i = 0; i < count_;) {
        size_t end = i + 1;
        while (end < count_ && fds_[end] == fds_[end - 1] + 1) ++end;
        // A lone descriptor gets a plain close, and so does each one of a run when close_range
        // fails; sorted {3,4,5,9} gives close_range(3,5), then close(9).
        if (end - i == 1 || ::syscall(SYS_close_range, fds_[i], fds_[end - 1], 0) != 0)
            for (size_t k = i; k < end; ++k) ::close(fds_[k]);
        i = end;
    }
    count_ = 0;
}

int read_pieces(int fd, char* buf, size_t size, const std::function<bool(std::string_view)>& take) {
    for (;;) {
        ssize_t n = read(fd, buf, size);
        if (n > 0) {
            if (!take(std::string_view(buf, static_cast<size_t>(n)))) return 0;
        } else if (n == 0) {
            return 0;
        } else if (errno != EINTR) {
            return errno;
        }
    }
}

int read_all(int fd, std::string& out) {
    char chunk[16384];
    return read_pieces(fd, chunk, sizeof chunk, [&out](std::string_view piece) {
        out.append(piece);
        return true;
    });
}

std::string join_host(std::string_view dir, std::string_view name) {
    std::string out(dir);
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

void split_host_path(const std::string& path, std::string& dir, std::string& name) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        dir.assign(1, '.');
        name = path;
    } else {
        // A slash at 0, as in "/etc", keeps dir as "/" rather than empty; "a/" gives an empty
        // name.
        dir = path.substr(0, slash == 0 ? 1 : slash);
        name = path.substr(slash + 1);
    }
}

}  // namespace qx::host
