// The order of a listing.
//
// Name and extension orders compare key texts case-blind (ASCII capitals
// folded to lower case, then unsigned bytes), so "_" falls between "Z" and
// "a" and digits come before letters. The key is built once per entry, already
// folded, so a comparison is a plain byte comparison of two strings; the sort
// is a stable sort of the pointer table, which also keeps the directory's own
// order among entries that compare equal (sort type "none").
#include <algorithm>

#include "lister/lister.h"

namespace qx {

namespace {

// Orders two entries by their keys: <0, 0 or >0.
int compare_keys(const FileEntry& a, const FileEntry& b) {
    int r = a.sort_key.compare(b.sort_key);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// The extension of a name for the extension order: from the last "." on,
// empty when there is none or when the last "." is the first character.
std::string_view extension_of(std::string_view name) {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot);
}

}  // namespace

void make_sort_key(const Context& c, FileEntry& e) {
    std::string key;
    if (c.foi->sorttype == 2) {
        std::string_view ext = extension_of(e.name);
        key.reserve(std::max<size_t>(ext.size(), 3) + e.name.size());
        key.append(ext);
        while (key.size() < 3) key.push_back(' ');
    } else {
        key.reserve(e.name.size());
    }
    key.append(e.name);
    for (char& ch : key)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    e.sort_key = std::move(key);
}

int file_compare(const Context& c, const FileEntry& a, const FileEntry& b) {
    const FileOpts& o = *c.foi;
    const bool rev = o.reversesort != 0;
    if (o.dirsfirst) {
        bool da = (a.attrib & ATTR_DIRECTORY) != 0;
        bool db = (b.attrib & ATTR_DIRECTORY) != 0;
        if (da != db) return (da != rev) ? -1 : 1;
    }
    const FileEntry& x = rev ? b : a;  // the entry that comes first when ascending
    const FileEntry& y = rev ? a : b;
    switch (o.sorttype) {
    case 1:
    case 2:
        return compare_keys(x, y);
    case 3:
        if (x.size != y.size) return x.size < y.size ? -1 : 1;
        return compare_keys(x, y);
    case 4:
        if (x.fdate != y.fdate) return x.fdate < y.fdate ? -1 : 1;
        if (x.ftime != y.ftime) return x.ftime < y.ftime ? -1 : 1;
        return compare_keys(x, y);
    default:
        return 0;
    }
}

void sort_entries(Context& c) {
    if (c.count <= 0) return;
    auto first = c.show.begin();
    auto last = first + c.count;
    const int type = c.foi->sorttype;
    if (type >= 1 && type <= 4)
        for (auto it = first; it != last; ++it) make_sort_key(c, **it);
    std::stable_sort(first, last, [&c](const std::unique_ptr<FileEntry>& a, const std::unique_ptr<FileEntry>& b) {
        return file_compare(c, *a, *b) < 0;
    });
}

}  // namespace qx
