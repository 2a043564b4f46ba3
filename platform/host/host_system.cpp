// Environment, program path, host files and standard streams of this process.
//
// A configuration file is replaced whole or not at all: the new text is
// written under a temporary name in the same directory, forced to disk and
// renamed over the old one, so that a full disk or a crash leaves the old
// file as it was.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/host/host.h"

namespace qx::host {

namespace {

bool same_ignoring_case(const char* a, const std::string& b) {
    size_t i = 0;
    for (; a[i] && i < b.size(); ++i) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return !a[i] && i == b.size();
}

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

// Writes all of `data`; false on any failure but EINTR. EPIPE is left in errno.
bool write_fd(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = write(fd, data.data(), data.size());
        if (n > 0) data.remove_prefix(static_cast<size_t>(n));
        else if (n < 0 && errno == EINTR) continue;
        else return false;
    }
    return true;
}

bool read_fd(int fd, std::string& out) {
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) return false;
    std::string text;
    if (S_ISREG(st.st_mode) && st.st_size > 0) text.reserve(static_cast<size_t>(st.st_size));
    char chunk[16384];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n > 0) text.append(chunk, static_cast<size_t>(n));
        else if (n == 0) break;
        else if (errno != EINTR) return false;
    }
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
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            // The last component as it is spelled on disk.
            std::string dir, name;
            split_path(path, dir, name);
            if (DIR* d = opendir(dir.c_str())) {
                while (dirent* e = readdir(d)) {
                    if (same_ignoring_case(e->d_name, name)) {
                        std::string found = (dir == "/" ? "" : dir) + "/" + e->d_name;
                        fd = open(found.c_str(), O_RDONLY | O_CLOEXEC);
                        break;
                    }
                }
                closedir(d);
            }
        }
        if (fd < 0) return false;
        bool ok = read_fd(fd, out);
        close(fd);
        return ok;
    }

    bool write_host_file(const std::string& path, std::string_view data) override {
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
        if (name.empty()) return false;
        std::string temp = (dir == "/" ? "" : dir) + "/." + name + ".XXXXXX";
        int fd = mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) return false;
        // The new file keeps the old one's permissions, else the usual ones.
        mode_t mode;
        if (stat(target.c_str(), &st) == 0) {
            mode = st.st_mode & 07777;
        } else {
            mode_t mask = umask(0);
            umask(mask);
            mode = 0666 & ~mask;
        }
        bool ok = fchmod(fd, mode) == 0 && write_fd(fd, data) && fsync(fd) == 0;
        ok = (close(fd) == 0) && ok;
        ok = ok && rename(temp.c_str(), target.c_str()) == 0;
        if (!ok) {
            unlink(temp.c_str());
            return false;
        }
        int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            fsync(dfd);
            close(dfd);
        }
        return true;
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
        for (;;) {
            char ch;
            ssize_t n = read(0, &ch, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            bool blank = ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f';
            if (blank) {
                if (word.empty()) continue;
                break;
            }
            word.push_back(ch);
        }
        return word;
    }

    void out(std::string_view text) override {
        if (!write_fd(1, text) && errno == EPIPE) throw OutputClosed{};
    }
};

}  // namespace

std::unique_ptr<System> make_system() {
    return std::make_unique<HostSystem>();
}

}  // namespace qx::host
