// The directories of the 8.3 view and their subdirectories (see dir_table.h).
#include "platform/dos/dir_table.h"

#include <algorithm>

#include "platform/dos/dos_view.h"
#include "platform/text.h"

namespace qx::dos {

void SubDirs::add(const std::string& real, const std::string& alias) {
    // Upper-casing lets the alias match the upper-cased keys real_of is given. A new entry drops
    // the index, whose views of `dirs_` may have moved.
    if (alias == "." || alias == "..") return;
    dirs_.push_back({real, ascii_upper_copy(alias)});
    index_.reset();
}

void SubDirs::add_names(std::vector<NameEntry> names) {
    std::erase_if(names, [](const NameEntry& n) { return n.name == "." || n.name == ".."; });
    names_ = std::move(names);
    // With no subdirectory flagged, both lookups answer at once without making any alias.
    any_dir_ = std::any_of(names_.begin(), names_.end(), [](const NameEntry& n) { return n.dir; });
}

const std::string* SubDirs::real_of(std::string_view alias) {
    if (!names_.empty() && !any_dir_) return nullptr;  // no subdirectory: no alias to make
    complete();
    const size_t at = find(alias, false);
    return at < dirs_.size() ? &dirs_[at].real : nullptr;
}

std::optional<std::string> SubDirs::alias_of(std::string_view real) {
    if (!names_.empty() && !any_dir_) return std::nullopt;
    // A valid short name keeps its own name unless an earlier name in byte order, equal ignoring
    // case and itself valid, has it. Example: with "readme" and "README", "README" shows as
    // itself, while "readme" is taken and falls through to complete(). A large directory scans
    // this way only kScanned times.
    if (!names_.empty() && valid_83(real) && (names_.size() <= kScanned || scans_++ < kScanned)) {
        bool found = false, dir = false, taken = false;
        for (const NameEntry& n : names_) {
            if (n.name == real) found = true, dir = n.dir;
            else if (n.name < real && equal_ignoring_case(n.name, real) && valid_83(n.name)) taken = true;
        }
        if (!taken) {
            if (!found || !dir) return std::nullopt;
            return ascii_upper_copy(real);
        }
    }
    complete();
    const size_t at = find(real, true);
    if (at < dirs_.size()) return dirs_[at].alias;
    return std::nullopt;
}

void SubDirs::complete() {
    // Aliases are made from every name, files too, so a subdirectory's alias never repeats a
    // file's. Only subdirectories are kept, and names_ is left empty so later calls skip this.
    if (names_.empty()) return;
    std::vector<std::string> real;
    real.reserve(names_.size());
    for (NameEntry& e : names_) real.push_back(std::move(e.name));
    const std::vector<std::string> alias = make_aliases(real);
    for (size_t i = 0; i < alias.size(); ++i)
        if (names_[i].dir) add(real[i], alias[i]);
    names_.clear();
}

size_t SubDirs::find(std::string_view key, bool by_real) {
    if (dirs_.size() <= kScanned) {
        for (size_t i = 0; i < dirs_.size(); ++i)
            if ((by_real ? dirs_[i].real : dirs_[i].alias) == key) return i;
        return dirs_.size();
    }
    // Built once past kScanned entries; add() drops it so that it is rebuilt with the new entry.
    if (!index_) {
        index_ = std::make_unique<Index>();
        for (size_t i = 0; i < dirs_.size(); ++i) {
            index_->by_real.emplace(dirs_[i].real, i);
            index_->by_alias.emplace(dirs_[i].alias, i);
        }
    }
    const auto& map = by_real ? index_->by_real : index_->by_alias;
    auto it = map.find(key);
    return it == map.end() ? dirs_.size() : it->second;
}

uint32_t DirTable::id(std::string_view key) {
    // Example: "C:\A\\B" is top("C:\") followed by child for "A" and then for "B"; the empty
    // component between the two backslashes is skipped.
    const bool rooted = key.size() >= 3 && key[1] == ':' && key[2] == '\\';
    uint32_t at = top(rooted ? key.substr(0, 3) : key);
    if (!rooted) return at;
    for (size_t i = 3; i < key.size();) {
        const size_t end = std::min(key.find('\\', i), key.size());
        if (end > i) at = child(at, key.substr(i, end - i));
        i = end + 1;
    }
    return at;
}

uint32_t DirTable::child(uint32_t parent, std::string_view name) {
    // The key is the parent number's raw bytes followed by the name. A new child takes the next
    // number, subs_.size(), and an empty slot is added so that numbers stay indexes into subs_.
    key_.assign(reinterpret_cast<const char*>(&parent), sizeof parent);
    key_.append(name);
    auto [it, fresh] = children_.try_emplace(key_, static_cast<uint32_t>(subs_.size()));
    if (fresh) subs_.emplace_back();
    return it->second;
}

std::pair<SubDirs*, bool> DirTable::learnt(uint32_t id) {
    const bool fresh = !subs_[id];
    if (fresh) subs_[id] = std::make_unique<SubDirs>();
    return {subs_[id].get(), fresh};
}

uint32_t DirTable::top(std::string_view root) {
    // Roots share one numbering with children, so both kinds index subs_.
    auto it = roots_.find(root);
    if (it != roots_.end()) return it->second;
    const auto n = static_cast<uint32_t>(subs_.size());
    subs_.emplace_back();
    roots_.emplace(std::string(root), n);
    return n;
}

std::string dir_key(std::string path) {
    // Example: "C:\A\" becomes "C:\A", while "C:\" keeps its separator.
    if (path.size() > 3 && path.back() == '\\') path.pop_back();
    return path;
}

}  // namespace qx::dos
