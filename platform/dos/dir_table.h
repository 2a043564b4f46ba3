// The directories the 8.3 view has met, and the subdirectories of each:
// what paths are made of, both ways.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace qx::dos {

// The subdirectories of one directory, both ways. Most directories have
// few, looked up one after the other; a directory of many is indexed when
// first asked. A directory learnt from its names alone (a path's
// directories) makes its aliases only when an alias has to be read back or
// is not the name itself: a valid short name keeps its own, upper-cased,
// unless a name before it in byte order has it.
class SubDirs {
public:
    // Learns the subdirectory `real` by its 8.3 name `alias`.
    void add(const std::string& real, const std::string& alias);

    // Learns the directory from all its names, the subdirectories flagged
    // ("." and "..", which take no alias from another name, left out).
    void add_names(std::vector<NameEntry> names);

    // The real name of the subdirectory whose 8.3 name is `alias` (upper-cased).
    const std::string* real_of(std::string_view alias);

    // The 8.3 name of the subdirectory whose real name is `real`. A short
    // name is looked for among the names learnt, a few times; a directory
    // asked more often than that makes its aliases and looks them up.
    std::optional<std::string> alias_of(std::string_view real);

private:
    struct Dir {
        std::string real, alias;
    };
    struct Index {
        std::unordered_map<std::string_view, size_t> by_real, by_alias;  // views of `dirs_`
    };
    static constexpr size_t kScanned = 16;  // up to this many, looked through

    // Every alias made from the names learnt.
    void complete();

    // The place in `dirs_` of the one whose real name (else 8.3 name) is
    // `key`; dirs_.size() for none.
    size_t find(std::string_view key, bool by_real);

    std::vector<NameEntry> names_;  // every name, until the aliases are made
    bool any_dir_ = false;          // whether `names_` holds a subdirectory
    size_t scans_ = 0;              // lookups that looked through `names_`
    std::vector<Dir> dirs_;
    std::unique_ptr<Index> index_;  // made when first asked, once `dirs_` is complete
};

// Every directory the view has met, numbered once: a directory is its
// parent's number and its own name, so a path is found in one pass along
// it, however deep, and the subdirectories learnt of each are kept with it.
class DirTable {
public:
    // The number of the directory `key` (see dir_key): a drive's root
    // ("C:\") and the components below it; any other text stands whole.
    uint32_t id(std::string_view key);

    // The number of the directory `name` in the directory `parent`.
    uint32_t child(uint32_t parent, std::string_view name);

    // The subdirectories learnt of directory `id`; null before they are.
    SubDirs* known(uint32_t id) { return subs_[id].get(); }
    // The same, made empty when not learnt yet; the flag says whether it was made now.
    std::pair<SubDirs*, bool> learnt(uint32_t id);

private:
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };

    uint32_t top(std::string_view root);

    std::unordered_map<std::string, uint32_t, NameHash, std::equal_to<>> roots_;
    // A directory below a root by its parent's number (its bytes) and its name.
    std::unordered_map<std::string, uint32_t> children_;
    std::string key_;                             // the key of the last child looked up
    std::vector<std::unique_ptr<SubDirs>> subs_;  // by number
};

// The key of a real directory path: without a trailing "\" below the root.
std::string dir_key(std::string path);

}  // namespace qx::dos
