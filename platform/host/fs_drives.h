// Drive letters over host directories, and PC paths resolved on them.
//
// A drive is a host directory (its root); C: is "/" unless QXDRIVES says
// otherwise. Each drive keeps its own current directory as a list of
// components in their stored spelling, so the process never changes its own
// working directory. A PC path is resolved component by component: "." and
// ".." are taken lexically (".." at the root stays at the root), and every
// other component is looked up case-blind in the directory reached so far:
// the spelling given when it exists, else the first entry, in directory order,
// that equals it without regard to ASCII case.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qx::host::fs {

// A resolved location: a drive and the components below its root, each in
// the spelling stored on disk.
struct PcPath {
    char drive = 'C';
    std::vector<std::string> comps;
};

// Why a path could not be resolved: a PC error code (15 invalid drive,
// 3 path not found) and the host errno that caused it, when one did.
struct PathError {
    int code = 3;
    int host_errno = 0;
};

// The entry of host directory `dir` that `name` stands for: `name` itself
// when it exists, else the first entry equal to it without regard to ASCII
// case. Empty when there is none; `*err` then holds the host errno that
// stopped the search (0 when the name simply is not there).
std::optional<std::string> find_entry(const std::string& dir, std::string_view name, int* err = nullptr);

class DriveTable {
public:
    // `qxdrives`: the value of QXDRIVES, "D=/mnt/data;E=/media/usb" (an empty
    // directory removes the letter; malformed items are ignored). `cwd`: the
    // process's working directory, which picks the current drive and its
    // current directory; empty when it is unknown.
    DriveTable(const std::optional<std::string>& qxdrives, const std::string& cwd);

    bool exists(char letter) const;
    char current() const { return current_; }
    // Host directory of a drive's root, canonical ("/", "/mnt/data").
    const std::string& root(char letter) const;
    const PcPath& cwd_of(char letter) const;
    // Makes `p` the current directory of its drive.
    void set_cwd(const PcPath& p);
    void set_current(char letter);

    // Host path of a location: "/mnt/data/SRC".
    std::string host_path(const PcPath& p) const;
    // PC form of a location: "D:\" or "D:\SRC\Main".
    static std::string show(const PcPath& p);
    // PC form of an absolute host path on the drive whose root holds it (the
    // longest root, the lowest letter among equals), its components as
    // written; nullopt when no drive holds it.
    std::optional<std::string> pc_form(const std::string& host) const;

    // Every component a directory that exists (links followed): the
    // location named by `path`. "D:" and "" name the current directory.
    std::optional<PcPath> resolve_dir(std::string_view path, PathError* err = nullptr) const;
    // The directory part must exist; the last component is looked up and
    // kept as given when it is missing. A path that ends in a separator is
    // all directory.
    std::optional<PcPath> resolve_full(std::string_view path, PathError* err = nullptr) const;
    // The existing directory that holds the last component, and that
    // component as written (not looked up; empty for "D:", "D:\" or a path
    // that ends in a separator).
    std::optional<PcPath> resolve_parent(std::string_view path, std::string& last, PathError* err = nullptr) const;

private:
    // The drive whose root holds the host path and the components below it.
    std::optional<PcPath> holder(const std::string& host) const;

    struct Drive {
        std::string root;  // canonical host directory; empty: no drive
        PcPath cwd;
    };
    // Splits `path` into its drive, whether it starts at the root, and its
    // components (empty ones dropped); false for a bad drive.
    bool split(std::string_view path, char& drive, bool& absolute, std::vector<std::string_view>& comps,
               bool& trailing_sep) const;
    // Walks `comps` from `start`, each one an existing directory.
    bool walk(PcPath& at, const std::vector<std::string_view>& comps, size_t count, PathError* err) const;

    // The directories earlier lookups found, per drive, each with its
    // children under the spellings looked up and the one stored: a path
    // resolved before is walked again without a system call. A run is
    // short, and what it found stays found.
    struct Known {
        std::string stored;
        Known* parent = nullptr;
        std::unordered_map<std::string, std::shared_ptr<Known>> kids;
        bool root_seen = false;  // a drive's root, found a directory in this run
    };
    // Records every component of `p` as a known directory under its
    // stored name (the working directory, as the system gave it).
    void remember(const PcPath& p) const;
    // The node of `p`, when every component of it is known.
    Known* known_node(const PcPath& p) const;
    mutable std::array<std::shared_ptr<Known>, 26> known_;

    std::array<Drive, 26> drives_;
    char current_ = 'C';
};

}  // namespace qx::host::fs
