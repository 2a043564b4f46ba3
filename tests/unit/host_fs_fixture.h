// The fixture of the host file-system back-end's tests: a directory under
// /tmp with helpers to fill it, and the back-end made on it as drive T:.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/host.h"
#include "tests/support/null_machine.h"
#include "tests/support/scratch_dir.h"

namespace qx::host::test {

// A directory under /tmp, removed with everything in it at the end; local
// time is UTC meanwhile, so that packed dates are fixed.
class HostFs : public ::testing::Test {
protected:
    void SetUp() override {
        char real[PATH_MAX];
        ASSERT_NE(::realpath(scratch.path().c_str(), real), nullptr);
        root = real;
        if (const char* tz = ::getenv("TZ")) old_tz = tz;
        ::setenv("TZ", "UTC0", 1);
        ::tzset();
        char cwd[PATH_MAX];
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        old_cwd = cwd;
    }
    void TearDown() override {
        for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
        EXPECT_EQ(::chdir(old_cwd.c_str()), 0);
        if (old_tz) ::setenv("TZ", old_tz->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

    std::string at(const std::string& rel) const { return rel.empty() ? root : root + "/" + rel; }
    void mkdir(const std::string& rel) { ASSERT_EQ(::mkdir(at(rel).c_str(), 0755), 0) << rel; }
    void file(const std::string& rel, const std::string& content = "") { scratch.file(rel, content); }
    void symlink(const std::string& target, const std::string& rel) {
        ASSERT_EQ(::symlink(target.c_str(), at(rel).c_str()), 0) << rel;
    }
    void set_time(const std::string& rel, time_t when) {
        struct timespec ts[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, at(rel).c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << rel;
    }
    // Sets an extended attribute; false when the file system refuses them.
    bool set_xattr(const std::string& rel, const char* name, std::string_view value) {
        return ::setxattr(at(rel).c_str(), name, value.data(), value.size(), 0) == 0;
    }
    // Mounts a file system in the tree; false when this machine does not allow it.
    bool mount(const char* source, const std::string& rel, const char* type, unsigned long flags) {
        if (::mount(source, at(rel).c_str(), type, flags, nullptr) != 0) return false;
        mounts.push_back(at(rel));
        return true;
    }

    // The file system with drive T: on the test directory and `more` added.
    std::unique_ptr<FileSystem> make_fs(const std::string& more = "") {
        sys.env["QXDRIVES"] = "T=" + root + more;
        return make_filesystem(sys);
    }

    // Every match of a search, in the order found.
    static std::vector<FindData> find_all(FileSystem& fs, const std::string& pattern, int mask) {
        std::vector<FindData> out;
        FindData fd;
        SearchHandle h;
        for (int rc = fs.find_first(pattern, mask, fd, h); rc == 0; rc = fs.find_next(h, fd)) out.push_back(fd);
        return out;
    }
    static std::vector<std::string> names(const std::vector<FindData>& found) {
        std::vector<std::string> out;
        for (const auto& f : found) out.push_back(f.name);
        return out;
    }
    // The names of a host directory in the order it holds them.
    std::vector<std::string> host_order(const std::string& rel, bool dots) const {
        std::vector<std::string> out;
        DIR* d = ::opendir(at(rel).c_str());
        while (dirent* e = d ? ::readdir(d) : nullptr) {
            std::string n = e->d_name;
            if (dots || (n != "." && n != "..")) out.push_back(n);
        }
        if (d) ::closedir(d);
        return out;
    }

    qx::test::NullSystem sys;  // only its environment is used
    qx::test::ScratchDir scratch;
    std::string root;  // the scratch directory's real path
    std::string old_cwd;
    std::optional<std::string> old_tz;
    std::vector<std::string> mounts;
};

inline time_t utc(int y, int mo, int d, int h, int mi, int s) {
    std::tm t{};
    t.tm_year = y - 1900, t.tm_mon = mo - 1, t.tm_mday = d, t.tm_hour = h, t.tm_min = mi, t.tm_sec = s;
    return ::timegm(&t);
}

inline uint16_t dos_date(int y, int mo, int d) { return static_cast<uint16_t>(((y - 1980) << 9) | (mo << 5) | d); }
inline uint16_t dos_time(int h, int mi, int s) { return static_cast<uint16_t>((h << 11) | (mi << 5) | (s / 2)); }

// The entries of a directory of /proc/self ("." and ".." left out).
inline int proc_self_entries(const char* dir) {
    int n = 0;
    DIR* d = ::opendir((std::string("/proc/self/") + dir).c_str());
    while (dirent* e = d ? ::readdir(d) : nullptr)
        if (e->d_name[0] != '.') ++n;
    if (d) ::closedir(d);
    return n;
}

// The directories the process has open now: the descriptors a walk or a
// read takes. Others are left out, such as the pipes a sanitizer's runtime
// may open for a moment on a thread of its own.
inline int open_directories() {
    int n = 0;
    DIR* d = ::opendir("/proc/self/fd");
    while (dirent* e = d ? ::readdir(d) : nullptr) {
        if (e->d_name[0] == '.') continue;
        const int fd = std::atoi(e->d_name);
        struct stat st;
        if (fd != ::dirfd(d) && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) ++n;
    }
    if (d) ::closedir(d);
    return n;
}

// The tree as text, each list in the order it has: "a(b c) d".
inline std::string shape(const DirNode* n) {
    std::string out;
    for (; n; n = n->next.get()) {
        if (!out.empty()) out += ' ';
        out += n->name;
        if (n->child) out += "(" + shape(n->child.get()) + ")";
    }
    return out;
}

}  // namespace qx::host::test
