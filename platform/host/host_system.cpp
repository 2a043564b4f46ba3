// Environment, program path, host files and standard streams of this process.
// A configuration file is replaced whole or not at all (replace_file.cpp).
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/host/host.h"
#include "platform/host/io.h"
#include "platform/host/replace_file.h"
#include "platform/text.h"

namespace qx::host {

namespace {

// The entry of `dir` equal to `name` without regard to case, if any.
std::optional<std::string> find_ignoring_case(const std::string& dir, const std::string& name) {
    std::optional<std::string> found;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (equal_ignoring_case(e->d_name, name)) {
                found = (dir == "/" ? "" : dir) + "/" + e->d_name;
                break;
            }
        }
        closedir(d);
    }
    return found;
}

// The path in the spelling it was given when the directory is the current
// one, so that messages and names stay as the user typed them.
std::string join(const std::string& given, const std::string& dir, const std::string& found) {
    if (given.find('/') == std::string::npos && dir == ".") return found.substr(2);
    return found;
}

bool read_fd(int fd, std::string& out) {
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) return false;
    std::string text;
    if (S_ISREG(st.st_mode) && st.st_size > 0) text.reserve(static_cast<size_t>(st.st_size));
    if (read_all(fd, text) != 0) return false;
    out = std::move(text);
    return true;
}

class HostSystem final : public System {
public:
    std::optional<std::string> get_env(const std::string& name) override {
        const char* v = getenv(name.c_str());
        if (!v) return std::nullopt;
        return std::string(v);
    }

    // The processors of the affinity mask (taskset, cgroup cpusets), not
    // every processor the machine has online.
    unsigned cpus() override {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        return online < 1 ? 1u : static_cast<unsigned>(online);
    }

    std::optional<std::string> get_exepath() override {
        std::string buf(PATH_MAX, '\0');
        for (;;) {
            ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
            if (n < 0) return std::nullopt;
            if (static_cast<size_t>(n) < buf.size()) {
                buf.resize(static_cast<size_t>(n));
                return buf;
            }
            buf.resize(buf.size() * 2);
        }
    }

    bool read_host_file(const std::string& path, std::string& out) override {
        // Not blocking on a FIFO's open; anything but a regular file is refused.
        const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
        int fd = open(path.c_str(), flags);
        if (fd < 0 && errno == ENOENT) {
            if (std::optional<std::string> found = find_host_file(path)) fd = open(found->c_str(), flags);
        }
        if (fd < 0) return false;
        struct stat st;
        bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && read_fd(fd, out);
        close(fd);
        return ok;
    }

    std::optional<std::string> find_host_file(const std::string& path) override {
        struct stat st;
        if (lstat(path.c_str(), &st) == 0) return path;
        std::string dir, name;
        split_host_path(path, dir, name);
        if (std::optional<std::string> found = find_ignoring_case(dir, name)) return join(path, dir, *found);
        return std::nullopt;
    }

    bool can_create_host_file(const std::string& path) override { return can_create_beside(path); }

    FileKind file_kind(const std::string& path) override { return host::file_kind(path); }

    Replaced replace_host_file(const std::string& path, std::string_view data, const std::string& backup) override {
        return replace_file(path, data, backup, AfterMove::HoldUntilExit);
    }

    // The lock of a directory, let go when its descriptor is closed.
    class DirLock : public HostLock {
    public:
        explicit DirLock(int fd) : fd_(fd) {}
        ~DirLock() override { close(fd_); }
        DirLock(const DirLock&) = delete;
        DirLock& operator=(const DirLock&) = delete;

    private:
        int fd_;
    };

    std::unique_ptr<HostLock> lock_host_dir(const std::string& dir) override {
        const int fd = lock_dir(dir);
        if (fd < 0) return nullptr;
        return std::make_unique<DirLock>(fd);
    }

    // The same safe replacement, without a backup.
    bool write_host_file(const std::string& path, std::string_view data) override {
        return replace_file(path, data, "", AfterMove::Release) == Replaced::Done;
    }

    int rename_file(const std::string& from, const std::string& to) override {
        if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
        // A file system without the no-replace rename: a new link cannot
        // replace an entry either.
        if (link(from.c_str(), to.c_str()) == 0) {
            if (unlink(from.c_str()) == 0) return 0;
            unlink(to.c_str());
            return -1;
        }
        if (errno == EEXIST || file_exists(to)) return -1;
        return rename(from.c_str(), to.c_str()) == 0 ? 0 : -1;
    }

    bool file_exists(const std::string& path) override {
        struct stat st;
        return lstat(path.c_str(), &st) == 0;
    }

    int remove_file(const std::string& path) override {
        return unlink(path.c_str()) == 0 ? 0 : -1;
    }

    std::string read_word() override {
        // Byte by byte, so that nothing after the word is taken from the stream.
        std::string word;
        char ch;
        read_pieces(0, &ch, 1, [&word](std::string_view piece) {
            const char c = piece[0];
            const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
            if (!blank) word.push_back(c);
            return !blank || word.empty();
        });
        return word;
    }

    void out(std::string_view text) override {
        if (write_all(1, text) == EPIPE) throw OutputClosed{};
    }

    int utc_offset(int64_t when) override {
        // Most entries of a listing share the offset of their neighbours:
        // the last answer stands for the quarter of an hour it was asked in.
        const int64_t slot = when / 900 - (when % 900 < 0 ? 1 : 0);
        if (offset_known_ && slot == offset_slot_) return offset_;
        const time_t t = static_cast<time_t>(when);
        std::tm local{};
        if (!::localtime_r(&t, &local)) return 0;
        offset_known_ = true;
        offset_slot_ = slot;
        offset_ = static_cast<int>(local.tm_gmtoff);
        return offset_;
    }

private:
    bool offset_known_ = false;
    int64_t offset_slot_ = 0;
    int offset_ = 0;
};

}  // namespace

std::unique_ptr<System> make_system() {
    return std::make_unique<HostSystem>();
}

void say_out_of_memory(std::string_view text, bool plain) {
    (void)write_all(plain || isatty(STDOUT_FILENO) ? STDOUT_FILENO : STDERR_FILENO, text);
}

}  // namespace qx::host
