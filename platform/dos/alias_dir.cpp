// One directory's real and 8.3 names (see alias_dir.h).
#include "platform/dos/alias_dir.h"

#include "platform/dos/dos_view.h"
#include "platform/text.h"

namespace qx::dos {

// Waits for the job only once; `made` then lets later calls return at once.
void AliasDir::ready() {
    if (made) return;
    making.wait();
    // If the job did not fill `alias`, the aliases are made here, on the caller's thread.
    if (alias.size() != names->size()) alias = make_aliases(*names);
    made = true;
}

void AliasDir::index_places() {
    if (place.empty())
        for (size_t i = 0; i < size(); ++i) place.emplace(real_name(i), i);
}

size_t AliasDir::place_of(std::string_view name, size_t* next) {
    // A search that gives its entries in its names' order finds each one at `*next`, which then
    // moves on by one; any other name goes through the `place` index.
    if (names && *next < names->size() && names->name(*next) == name) return (*next)++;
    index_places();
    auto it = place.find(name);
    if (it != place.end()) return it->second;
    alias.push_back(alias_beside(name, alias));
    by_alias.clear();  // its views of `alias` may have moved
    // `later` is a deque, so the names already in it stay put and the views `place` holds of them
    // stay valid. The new name's place, size() - 1, is also its index in `alias`.
    later.emplace_back(name);
    place.emplace(later.back(), size() - 1);
    return size() - 1;
}

std::optional<std::string> AliasDir::real_of(std::string_view alias_name) {
    ready();
    // Up to kScanned (16) entries are looked through; a 17th makes `by_alias`, which is built once
    // and kept until place_of clears it.
    if (size() <= kScanned) {
        for (size_t i = 0; i < size(); ++i)
            if (alias_at(i) == alias_name) return std::string(real_name(i));
        return std::nullopt;
    }
    if (by_alias.empty())
        for (size_t i = 0; i < size(); ++i) by_alias.emplace(alias_at(i), i);
    auto it = by_alias.find(alias_name);
    if (it == by_alias.end()) return std::nullopt;
    return std::string(real_name(it->second));
}

const std::string* AliasDir::alias_of(const std::string& name) {
    ready();
    // The index finds only the exact spelling; a name it misses still goes through the scan below
    // for a match ignoring case.
    if (size() > kScanned) {
        index_places();
        if (auto it = place.find(name); it != place.end()) return &alias_at(it->second);
    }
    const std::string* folded = nullptr;
    for (size_t i = 0; i < size(); ++i) {
        const std::string_view r = real_name(i);
        if (r == name) return &alias_at(i);
        if (!folded && equal_ignoring_case(r, name)) folded = &alias_at(i);
    }
    return folded;
}

bool same_names(const AliasDir& d, const NameList& list) {
    if (d.size() != list.size()) return false;
    for (size_t i = 0; i < list.size(); ++i)
        if (d.real_name(i) != list.name(i)) return false;
    return true;
}

}  // namespace qx::dos
