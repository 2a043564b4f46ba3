// Whole reads and writes on file descriptors.
//
// read and write may move fewer bytes than asked, and a signal may interrupt
// them (EINTR) before they move any. These loops carry on until everything
// is moved, the input ends or a real error stops them; every host file,
// pipe and terminal of the programs goes through them.
#pragma once

#include <dirent.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qx::host {

// Writes all of `data` to `fd`; a full non-blocking descriptor is waited
// out. Returns 0, or the errno of the failure (EIO when the descriptor
// takes nothing).
int write_all(int fd, std::string_view data);

// Reads `fd` to its end through `buf` (`size` bytes), handing every piece
// read to `take`, which returns false to stop early. Returns 0 at the end of
// the input or when `take` stopped, else the errno of the failed read.
int read_pieces(int fd, char* buf, size_t size, const std::function<bool(std::string_view)>& take);

// Appends what is left to read of `fd` to `out`. Returns 0 at its end, else
// the errno of the failed read (what came before it stays in `out`).
int read_all(int fd, std::string& out);

// The host path of `name` in the directory `dir`.
std::string join_host(std::string_view dir, std::string_view name);

// Splits a host path into its directory ("." when it names none) and last
// component.
void split_host_path(const std::string& path, std::string& dir, std::string& name);

// Whether a directory entry's name is "." or "..".
inline bool is_dot_or_dotdot(const char* n) { return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')); }

// Descriptors closed together: each run of consecutive numbers among them
// goes in one close_range call instead of a close each. Every number of a
// run is one of ours, so another thread's descriptor is never closed. What
// it holds is closed when flushed, when full and when it ends.
class CloseBatch {
public:
    CloseBatch() = default;
    CloseBatch(const CloseBatch&) = delete;
    CloseBatch& operator=(const CloseBatch&) = delete;
    ~CloseBatch() { flush(); }

    void add(int fd);
    void flush();

private:
    static constexpr size_t kMax = 64;
    int fds_[kMax];
    size_t count_ = 0;
};

// A getdents64 buffer left as allocated: the kernel writes what it reads,
// so a small directory touches a page of it, not all of them.
class DirBuffer {
public:
    explicit DirBuffer(size_t size) : data_(new char[size]), size_(size) {}
    char* data() { return data_.get(); }
    size_t size() const { return size_; }

private:
    std::unique_ptr<char[]> data_;
    size_t size_;
};

// The offset ext4 gives the last entry a read returns when the read has
// reached the end of the directory (its end mark for 64-bit hash offsets):
// a read from there returns nothing. No entry has it otherwise, as an
// entry's offset is its hash, which ext4 keeps below it.
inline constexpr int64_t kExt4DirEnd = INT64_MAX;

// Reads every entry of the directory open as `fd` with getdents64 through
// `buf`, handing each to `take` ("." and ".." too), in directory order, until
// a read returns nothing or `ended` says of the last entry a read returned
// that the read reached the end (which spares the read that would return
// nothing). Returns 0, or the errno that stopped the reading (the entries
// before it have been handed on). A failed read is never the directory's
// end: the caller has only part of it and must say so, so the result may
// not be dropped.
template <class Take, class Ended>
[[nodiscard]] int read_dir_entries(int fd, DirBuffer& buf, Take&& take, Ended&& ended) {
    for (;;) {
        const ssize_t n = ::getdents64(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        const dirent64* e = nullptr;
        for (ssize_t at = 0; at < n;) {
            e = reinterpret_cast<const dirent64*>(buf.data() + at);
            at += e->d_reclen;
            take(*e);
        }
        if (ended(*e)) return 0;
    }
}

// The same, to the read that returns nothing.
template <class Take>
[[nodiscard]] int read_dir_entries(int fd, DirBuffer& buf, Take&& take) {
    return read_dir_entries(fd, buf, take, [](const dirent64&) { return false; });
}

}  // namespace qx::host
