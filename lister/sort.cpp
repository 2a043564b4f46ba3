// The order of a listing.
//
// The date order compares the host's full time of the entries, then their
// packed date and time: a file of 1970 comes before one of 1980, though both
// pack as 1980.
//
// Name and extension orders compare key texts case-blind (ASCII capitals
// folded to lower case, then unsigned bytes), so "_" falls between "Z" and
// "a" and digits come before letters. The key is built once per entry, already
// folded, so a comparison is a plain byte comparison of two strings. The sort
// is stable (it keeps the directory's own order among entries that compare
// equal, as with sort type "none") and moves only the table's pointers; a
// long table is sorted in parts on the run's threads and merged.
#include <algorithm>
#include <vector>

#include "lister/lister.h"
#include "platform/text.h"
#include "platform/workers.h"

namespace qx {

namespace {

// The extension of a name for the extension order: from the last "." on,
// empty when there is none or when the last "." is the first character.
std::string_view extension_of(std::string_view name) {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot);
}

}  // namespace

void make_sort_key(const Context& c, FileEntry& e) {
    if (c.traits.name_fields) {
        // The DOS program compares its padded fields byte by byte, case
        // counting: A.TXT ("A       .TXT") before A-B.TXT.
        std::string fields = name_fields(e.name);
        e.sort_key = c.settings.foi->sorttype == SortType::Extension ? fields.substr(9) + fields.substr(0, 9) : std::move(fields);
        return;
    }
    std::string key;
    if (c.settings.foi->sorttype == SortType::Extension) {
        std::string_view ext = extension_of(e.name);
        key.reserve(std::max<size_t>(ext.size(), 3) + e.name.size());
        key.append(ext);
        while (key.size() < 3) key.push_back(' ');
    } else {
        key.reserve(e.name.size());
    }
    key.append(e.name);
    ascii_lower_in_place(key);
    e.sort_key = std::move(key);
}

void sort_entries(Context& c) {
    if (c.listing.count <= 0) return;
    const FileOpts& o = *c.settings.foi;
    const SortType type = o.sorttype;
    const size_t n = static_cast<size_t>(c.listing.count);

    // The sort works on compact records so that most comparisons stay in
    // them: the first eight key bytes as a number, the size or the date and
    // time; the entry is reached only when the key prefixes tie. Directories
    // first when grouped, then the order of the sort type (ties by key), all
    // turned round when reversed.
    struct Item {
        uint64_t primary;  // size, or the full time (its sign bit flipped, so that it orders unsigned)
        uint64_t secondary;  // packed date and time, for the date order
        uint64_t prefix;   // first eight bytes of the key, big-endian, zero-padded
        FileEntry* e;
        uint32_t index;    // slot in the table
        bool dir;
    };
    std::vector<Item> items(n);
    for (size_t i = 0; i < n; ++i) {
        FileEntry& e = *c.listing.show[i];
        if (type != SortType::None) make_sort_key(c, e);
        const uint64_t prefix = leading_bytes(e.sort_key);
        const uint64_t primary = type == SortType::Size   ? e.size
                                 : type == SortType::Date ? static_cast<uint64_t>(e.mtime) ^ (uint64_t{1} << 63)
                                                          : 0;
        const uint64_t secondary = type == SortType::Date ? (uint64_t{e.fdate} << 32) | e.ftime : 0;
        items[i] = {primary, secondary, prefix, &e, static_cast<uint32_t>(i), (e.attrib & ATTR_DIRECTORY) != 0};
    }

    const bool rev = o.reversesort != 0;
    const bool group = o.dirsfirst != 0;
    auto key_order = [](const Item& x, const Item& y) {
        if (x.prefix != y.prefix) return x.prefix < y.prefix ? -1 : 1;
        if (x.e->sort_key.size() <= 8 && y.e->sort_key.size() <= 8) return 0;
        return x.e->sort_key.compare(y.e->sort_key);
    };
    auto order = [&](const Item& a, const Item& b) {
        if (group && a.dir != b.dir) return a.dir != rev ? -1 : 1;
        const Item& x = rev ? b : a;
        const Item& y = rev ? a : b;
        switch (type) {
        case SortType::Name:
        case SortType::Extension: return key_order(x, y);
        case SortType::Size:
        case SortType::Date:
            if (x.primary != y.primary) return x.primary < y.primary ? -1 : 1;
            if (x.secondary != y.secondary) return x.secondary < y.secondary ? -1 : 1;
            return key_order(x, y);
        default: return 0;
        }
    };
    // Entries the order leaves equal keep the directory's order: their
    // slots decide, so that no two items are equal and the sort is stable.
    sort_pooled(c.fs.workers(), items, [&](const Item& a, const Item& b) {
        const int o = order(a, b);
        return o != 0 ? o < 0 : a.index < b.index;
    });

    std::vector<std::unique_ptr<FileEntry>> sorted(n);
    for (size_t i = 0; i < n; ++i) sorted[i] = std::move(c.listing.show[items[i].index]);
    std::move(sorted.begin(), sorted.end(), c.listing.show.begin());
}

}  // namespace qx
