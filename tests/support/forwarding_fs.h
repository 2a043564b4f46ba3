// A file system that hands every call of the interface's required set to
// another: the base of test file systems that watch or disturb a few calls
// of the simulated PC's and pass the rest on.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace qx::sim {

class ForwardingFs : public FileSystem {
public:
    explicit ForwardingFs(FileSystem& inner) : in_(inner) {}

    int find_first(const std::string& p, int m, FindData& o, SearchHandle& h) override { return in_.find_first(p, m, o, h); }
    int find_next(SearchHandle& h, FindData& o) override { return in_.find_next(h, o); }
    std::string get_fsname(const std::string& p) override { return in_.get_fsname(p); }
    std::optional<std::string> get_volume(const std::string& p) override { return in_.get_volume(p); }
    bool get_dinfo(const std::string& p, DiskInfo& o) override { return in_.get_dinfo(p, o); }
    std::string get_cwd() override { return in_.get_cwd(); }
    int change_dir(const std::string& p) override { return in_.change_dir(p); }
    int change_drive_dir(const std::string& p) override { return in_.change_drive_dir(p); }
    std::optional<std::string> full_path(const std::string& p) override { return in_.full_path(p); }
    bool drive_exists(char l) override { return in_.drive_exists(l); }
    std::unique_ptr<DirNode> read_dirtree(const std::string& d, void (*pr)(void*, long), void* a) override {
        return in_.read_dirtree(d, pr, a);
    }
    int get_easize(const std::string& d, const std::string& n) override { return in_.get_easize(d, n); }
    std::optional<std::string> get_description_attr(const std::string& d, const std::string& n, uint8_t w) override {
        return in_.get_description_attr(d, n, w);
    }
    bool read_file(const std::string& p, std::string& o) override { return in_.read_file(p, o); }

protected:
    FileSystem& in_;
};

}  // namespace qx::sim
