// One directory as the 8.3 view sees it: every real name with its 8.3 name.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"
#include "platform/workers.h"

namespace qx::dos {

// A directory whose search gives no names at once (a small one) is read
// whole and its entries kept, so that its searches are answered from them.
// A long search gives its names first: their aliases are made from them
// while the entries are read, and each search of the directory hands its
// own search's entries on as they come, keeping none. A directory of many
// names is indexed both ways when first looked up, so that a run naming
// each of its files looks each up once, not through all of them.
struct AliasDir {
    std::shared_ptr<const NameList> names;  // a long search's names, in its order; null for a directory read whole
    std::vector<std::string> real;          // the real names of a directory read whole
    std::deque<std::string> later;          // names a search found that `names` did not hold (see place_of)
    std::vector<std::string> alias;         // with `names`: the 8.3 name of each of them, then of `later`
    std::vector<FindData> entries;          // a directory read whole: its entries under their 8.3 names, `real`'s order
    Job making;                             // fills `alias` for `names`; declared after it, so it ends first
    bool made = true;                       // `alias` is filled
    std::unordered_map<std::string_view, size_t> place;     // real name to its place, made when first needed
    std::unordered_map<std::string_view, size_t> by_alias;  // 8.3 name to its place, made when first needed

    bool whole() const { return !names; }
    size_t size() const { return (names ? names->size() : real.size()) + later.size(); }
    std::string_view real_name(size_t i) const {
        const size_t first = names ? names->size() : real.size();
        if (i >= first) return later[i - first];
        return names ? names->name(i) : std::string_view(real[i]);
    }
    // The 8.3 name of the real name at `i` (once ready).
    const std::string& alias_at(size_t i) const { return names ? alias[i] : entries[i].name; }

    // Waits for the aliases: an exception making them threw is thrown here.
    void ready();

    // The place of the real name `name`: as a rule the one at `*next`, since
    // a search gives its entries in its names' order. A name the list did
    // not hold (it should hold every one) is added with an alias beside the
    // others, so that no 8.3 name is given twice.
    size_t place_of(std::string_view name, size_t* next);

    // The real name of the entry whose 8.3 name is `alias_name` (upper-cased).
    std::optional<std::string> real_of(std::string_view alias_name);

    // The 8.3 name of the entry whose real name is `name`: as spelled, else
    // the first equal to it without regard to case.
    const std::string* alias_of(const std::string& name);

private:
    static constexpr size_t kScanned = 16;  // up to this many names, looked through

    void index_places();
};

// Whether the directory `d` holds the names `list`, in the same order.
bool same_names(const AliasDir& d, const NameList& list);

}  // namespace qx::dos
