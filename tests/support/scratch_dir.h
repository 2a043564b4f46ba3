// A directory under /tmp for one test, removed with everything in it at the
// end; files and directories made below it; entries dated alike. Header only,
// on the standard library and POSIX, for the unit and end-to-end tests alike.
//
//   ScratchDir d;
//   d.file("sub/a.txt", "text");          // parents made as needed
//   stamp(d.sized_file("big.dat", 1234));  // 1,234 bytes, dated 2-03-01 4:05a
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

namespace qx::test {

class ScratchDir {
public:
    ScratchDir() {
        char tmpl[] = "/tmp/qx-test-XXXXXX";
        if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    // Directories a test made unreadable are opened again first (a directory
    // is met before its entries are read); no link is followed, and nothing
    // on another file system mounted below is changed or removed.
    ~ScratchDir() {
        namespace fs = std::filesystem;
        struct stat top {};
        if (lstat(path_.c_str(), &top) != 0) return;
        chmod(path_.c_str(), 0755);
        std::error_code ec;
        for (fs::recursive_directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) {
            struct stat st {};
            if (lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
            if (st.st_dev != top.st_dev) it.disable_recursion_pending();
            else chmod(it->path().c_str(), 0755);
        }
        nftw(
            path_.c_str(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p), 0; }, 16,
            FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    // The full path of `name` below it.
    std::string at(const std::string& name) const { return path_ + "/" + name; }

    // Creates a file below it (and its parent directories) holding
    // `content`; returns its full path.
    std::string file(const std::string& name, const std::string& content = "") {
        parents(name);
        const std::string full = at(name);
        FILE* f = fopen(full.c_str(), "wb");
        if (!f) throw std::runtime_error("cannot create " + full);
        fwrite(content.data(), 1, content.size(), f);
        fclose(f);
        return full;
    }
    // Creates a file of `size` bytes (a sparse one: nothing is written);
    // returns its full path.
    std::string sized_file(const std::string& name, off_t size) {
        const std::string full = file(name);
        if (truncate(full.c_str(), size) != 0) throw std::runtime_error("cannot size " + full);
        return full;
    }
    // Creates a directory below it (and its parents); returns its full path.
    std::string dir(const std::string& name) {
        for (size_t slash = name.find('/');; slash = name.find('/', slash + 1)) {
            mkdir(at(name.substr(0, slash)).c_str(), 0755);
            if (slash == std::string::npos) break;
        }
        return at(name);
    }

    // Every entry directly below it with its contents ("" for one that
    // cannot be read as a file), by name.
    std::map<std::string, std::string> contents() const {
        std::map<std::string, std::string> found;
        DIR* d = opendir(path_.c_str());
        if (!d) return found;
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            std::ifstream in(at(name), std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            found[name] = ss.str();
        }
        closedir(d);
        return found;
    }

private:
    void parents(const std::string& name) {
        const size_t slash = name.rfind('/');
        if (slash != std::string::npos) dir(name.substr(0, slash));
    }
    std::string path_;
};

// Dates an entry (a link itself is followed) 3 February 2001, 04:05 UTC, the
// date the tests expect on the screen: "2-03-01  4:05a".
inline void stamp(const std::string& path) {
    struct tm t = {};
    t.tm_year = 101, t.tm_mon = 1, t.tm_mday = 3, t.tm_hour = 4, t.tm_min = 5;
    timespec ts[2];
    ts[0].tv_sec = ts[1].tv_sec = timegm(&t);
    ts[0].tv_nsec = ts[1].tv_nsec = 0;
    utimensat(AT_FDCWD, path.c_str(), ts, 0);
}

}  // namespace qx::test
