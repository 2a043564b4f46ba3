// Environment, program path, host files and standard streams of this process.
//
// A configuration file is replaced whole or not at all: the new text is
// written under a temporary name in the same directory and forced to disk;
// only then, with the ending signals held off, is the old file linked to
// its backup name and the new one renamed over it, so that a full disk, a
// crash or a signal leaves a complete file, old or new, under the name. A
// signal that ends the process while the temporary file exists removes it.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/host.h"
#include "platform/host/io.h"
#include "platform/text.h"

namespace qx::host {

namespace {

// Splits a host path into its directory ("." when it names none) and last component.
void split_path(const std::string& path, std::string& dir, std::string& name) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        dir.assign(1, '.');
        name = path;
    } else {
        dir = path.substr(0, slash == 0 ? 1 : slash);
        name = path.substr(slash + 1);
    }
}

// The temporary file of a replacement under way, removed by a signal that
// ends the process.
char pending_temp[PATH_MAX];
volatile sig_atomic_t pending_temp_set = 0;

constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

void remove_pending_temp(int sig) {
    if (pending_temp_set) unlink(pending_temp);
    pending_temp_set = 0;
    signal(sig, SIG_DFL);
    raise(sig);  // delivered, with the default action, when the handler returns
}

// While it lives: the temporary file `temp` is removed by an ending signal,
// and a file too large for the process's limit is a failed write (EFBIG),
// not the end of the process.
class TempGuard {
public:
    explicit TempGuard(const std::string& temp) {
        std::memcpy(pending_temp, temp.c_str(), temp.size() + 1);
        pending_temp_set = 1;
        struct sigaction sa {};
        sa.sa_handler = remove_pending_temp;
        sigemptyset(&sa.sa_mask);
        for (int sig : ENDING_SIGNALS) sigaddset(&sa.sa_mask, sig);
        for (size_t i = 0; i < std::size(ENDING_SIGNALS); ++i) sigaction(ENDING_SIGNALS[i], &sa, &old_[i]);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &old_xfsz_);
    }
    ~TempGuard() {
        pending_temp_set = 0;
        for (size_t i = 0; i < std::size(ENDING_SIGNALS); ++i) sigaction(ENDING_SIGNALS[i], &old_[i], nullptr);
        sigaction(SIGXFSZ, &old_xfsz_, nullptr);
    }
    TempGuard(const TempGuard&) = delete;
    TempGuard& operator=(const TempGuard&) = delete;

    // The file has been renamed or removed: nothing is left to remove.
    void forget() { pending_temp_set = 0; }

private:
    struct sigaction old_[std::size(ENDING_SIGNALS)];
    struct sigaction old_xfsz_;
};

// Holds the ending signals off while it lives.
class SignalHold {
public:
    SignalHold() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : ENDING_SIGNALS) sigaddset(&set, sig);
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalHold() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

private:
    sigset_t old_;
};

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

// Makes `backup` a second name of the file `target` (a copy where the file
// system has no links); false, with nothing made, when the name is taken or
// the copy fails.
bool keep_backup(const std::string& target, const std::string& backup, mode_t mode) {
    if (link(target.c_str(), backup.c_str()) == 0) return true;
    if (errno == EEXIST) return false;
    int in = open(target.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    int out = open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (out < 0) {
        close(in);
        return false;
    }
    char chunk[16384];
    int write_err = 0;
    bool ok = read_pieces(in, chunk, sizeof chunk, [&](std::string_view piece) {
        write_err = write_all(out, piece);
        return write_err == 0;
    }) == 0 && write_err == 0;
    ok = fsync(out) == 0 && ok;
    ok = close(out) == 0 && ok;
    close(in);
    if (!ok) unlink(backup.c_str());
    return ok;
}

class HostSystem final : public System {
public:
    std::optional<std::string> get_env(const std::string& name) override {
        const char* v = getenv(name.c_str());
        if (!v) return std::nullopt;
        return std::string(v);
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
        split_path(path, dir, name);
        if (std::optional<std::string> found = find_ignoring_case(dir, name)) return join(path, dir, *found);
        return std::nullopt;
    }

    bool can_create_host_file(const std::string& path) override {
        std::string dir, name;
        split_path(path, dir, name);
        if (name.empty()) return false;
        std::string temp = (dir == "/" ? "" : dir) + "/." + name + ".XXXXXX";
        int fd = mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) return false;
        close(fd);
        unlink(temp.c_str());
        return true;
    }

    Replaced replace_host_file(const std::string& path, std::string_view data, const std::string& backup) override {
        // A link is followed, so that the file it names is replaced, not the link.
        std::string target = path;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            if (char* real = realpath(path.c_str(), nullptr)) {
                target = real;
                free(real);
            }
        }
        std::string dir, name;
        split_path(target, dir, name);
        if (name.empty()) return Replaced::WriteFailed;
        std::string temp = (dir == "/" ? "" : dir) + "/." + name + ".XXXXXX";
        if (temp.size() >= PATH_MAX) return Replaced::WriteFailed;

        // The new file keeps the old one's permissions, else the usual ones.
        const bool had_old = stat(target.c_str(), &st) == 0;
        mode_t mode;
        if (had_old) {
            mode = st.st_mode & 07777;
        } else {
            mode_t mask = umask(0);
            umask(mask);
            mode = 0666 & ~mask;
        }

        int fd = mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) return Replaced::WriteFailed;
        TempGuard guard(temp);
        bool ok = fchmod(fd, mode) == 0 && write_all(fd, data) == 0 && fsync(fd) == 0;
        ok = (close(fd) == 0) && ok;
        if (!ok) {
            unlink(temp.c_str());
            return Replaced::WriteFailed;
        }

        SignalHold hold;
        if (!backup.empty() && !(had_old && keep_backup(target, backup, mode))) {
            unlink(temp.c_str());
            return Replaced::BackupFailed;
        }
        if (rename(temp.c_str(), target.c_str()) != 0) {
            if (!backup.empty()) unlink(backup.c_str());
            unlink(temp.c_str());
            return Replaced::WriteFailed;
        }
        guard.forget();
        int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            fsync(dfd);
            close(dfd);
        }
        return Replaced::Done;
    }

    // The same safe replacement, without a backup.
    bool write_host_file(const std::string& path, std::string_view data) override {
        return replace_host_file(path, data, "") == Replaced::Done;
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
};

}  // namespace

std::unique_ptr<System> make_system() {
    return std::make_unique<HostSystem>();
}

}  // namespace qx::host
