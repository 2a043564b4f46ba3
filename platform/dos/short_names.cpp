// The 8.3 names of the DOS program (see dos_view.h): which names are valid,
// the aliases of a directory's names, and the DOS wildcard match.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/dos/dos_view.h"
#include "platform/text.h"

namespace qx::dos {

namespace {

// Characters an 8.3 name may hold besides letters and digits.
bool valid_char(char ch) {
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) return true;
    return std::strchr("!#$%&'()-@^_`{}~", ch) != nullptr && ch != '\0';
}

// The character an alias holds for `ch`: upper case, or "_" for characters
// that a short name cannot hold.
char alias_char(char ch) {
    if (valid_char(ch)) return ascii_upper(ch);
    return '_';
}

}  // namespace

bool valid_83(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8) return false;
    if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
    if (ext.find('.') != std::string_view::npos) return false;
    for (char ch : base)
        if (!valid_char(ch)) return false;
    for (char ch : ext)
        if (!valid_char(ch)) return false;
    return true;
}

namespace {

// The parts an alias is made of: base characters (spaces and dots dropped)
// and the first three characters of the last extension.
void alias_parts(std::string_view name, std::string& base, std::string& ext) {
    size_t start = name.find_first_not_of(". ");
    if (start == std::string_view::npos) start = name.size();
    std::string_view body = name.substr(start);
    size_t last = body.rfind('.');
    std::string_view b = last == std::string_view::npos ? body : body.substr(0, last);
    std::string_view e = last == std::string_view::npos ? std::string_view() : body.substr(last + 1);
    base.clear();
    ext.clear();
    for (size_t i = 0; i < b.size(); ++i) {
        unsigned char ch = static_cast<unsigned char>(b[i]);
        if (ch == ' ' || ch == '.') continue;
        if (ch >= 0x80) {
            // One "_" for a whole UTF-8 sequence.
            i = utf8_char_end(b, i) - 1;
        }
        base.push_back(ch >= 0x80 ? '_' : alias_char(static_cast<char>(ch)));
    }
    for (size_t i = 0; i < e.size() && ext.size() < 3; ++i) {
        unsigned char ch = static_cast<unsigned char>(e[i]);
        if (ch == ' ') continue;
        if (ch >= 0x80) {
            i = utf8_char_end(e, i) - 1;
        }
        ext.push_back(ch >= 0x80 ? '_' : alias_char(static_cast<char>(ch)));
    }
    if (base.empty()) base.push_back('_');
}

// The base of an alias numbered with `digits` digits: `base` cut to leave
// room for "~" and the number.
std::string_view numbered_base(std::string_view base, int digits) {
    return base.substr(0, static_cast<size_t>(std::max(0, 7 - digits)));
}

// The alias `cut` "~" `number`, then "." and `ext` where there is one.
void numbered_alias(std::string_view cut, int number, std::string_view ext, std::string& out) {
    out.assign(cut);
    out += '~';
    out += std::to_string(number);
    if (!ext.empty()) {
        out += '.';
        out += ext;
    }
}

}  // namespace

namespace {

// The short names taken in one directory: an open-addressing table whose
// keys are the names' bytes as two numbers, so that an 8.3 name (12 bytes
// at most) costs no allocation and no string hash. Longer texts, which no
// alias is, go to a set of their own.
class TakenNames {
public:
    // Room for `count` names at most (a directory's names take one alias
    // each), at half load or less.
    explicit TakenNames(size_t count) {
        size_t size = 16;
        while (size < 2 * count + 2) size *= 2;
        slots_.resize(size);
    }

    // Adds `name`: false when it was taken already.
    bool insert(std::string_view name) {
        if (name.empty() || name.size() > 16) return long_.insert(std::string(name)).second;
        const Slot key = slot_of(name);
        for (size_t i = start(key);; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i].low == 0) {
                slots_[i] = key;
                return true;
            }
            if (slots_[i].low == key.low && slots_[i].high == key.high) return false;
        }
    }

private:
    struct Slot {
        uint64_t low = 0;  // the first eight bytes; 0 marks a free slot (a name's first byte is never 0)
        uint64_t high = 0;
    };
    std::vector<Slot> slots_;
    std::unordered_set<std::string> long_;

    static Slot slot_of(std::string_view name) {
        Slot k;
        std::memcpy(&k.low, name.data(), std::min<size_t>(name.size(), 8));
        if (name.size() > 8) std::memcpy(&k.high, name.data() + 8, name.size() - 8);
        return k;
    }
    size_t start(const Slot& k) const {
        const uint64_t h = (k.low * 0x9E3779B97F4A7C15u) ^ (k.high * 0xC2B2AE3D27D4EB4Fu);
        return static_cast<size_t>(h ^ (h >> 29)) & (slots_.size() - 1);
    }
};

// make_aliases of the `count` names that `name_at(i)` gives.
template <class NameAt>
std::vector<std::string> aliases_of(size_t count, NameAt name_at) {
    std::vector<std::string> out(count);
    // A few names, each a valid short name and none the same as another
    // without regard to case (most directories on a path), are their own
    // aliases, as the steps below would make them.
    if (count <= 16) {
        bool own = true;
        for (size_t i = 0; i < count && own; ++i) {
            const std::string_view n = name_at(i);
            if (n == "." || n == "..") out[i] = n;
            else if (valid_83(n)) out[i] = ascii_upper_copy(n);
            else own = false;
            for (size_t k = 0; k < i && own; ++k) own = out[k] != out[i];
        }
        if (own) return out;
        for (std::string& o : out) o.clear();
    }
    // Byte order of the names, equal names (no directory has them) in
    // their own order; most comparisons end in the first eight bytes,
    // held as a number.
    struct Key {
        uint64_t prefix;
        std::string_view name;
        size_t index;
    };
    std::vector<Key> order(count);
    for (size_t i = 0; i < count; ++i) {
        const std::string_view n = name_at(i);
        order[i] = {leading_bytes(n), n, i};
    }
    std::sort(order.begin(), order.end(), [](const Key& a, const Key& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        const int o = a.name.compare(b.name);
        return o != 0 ? o < 0 : a.index < b.index;
    });

    TakenNames taken(count);
    // Valid short names keep their own (upper-cased) form first.
    for (const auto& [prefix, n, i] : order) {
        if (n == "." || n == "..") {
            out[i] = n;
            continue;
        }
        if (valid_83(n)) {
            std::string u = ascii_upper_copy(n);
            if (taken.insert(u)) out[i] = std::move(u);
        }
    }
    // Every other name gets the first free numbered alias. A candidate is
    // the base cut to make room for "~" and the number, the number and the
    // extension, so its cut base, its number's digit count and its
    // extension say which names try it. For each such family the numbers
    // below the next one to try are all taken: each try that fails moves
    // its family on for good, so the tries of the whole directory are at
    // most as many as its names.
    std::unordered_map<std::string, int> next_number;
    std::string base, ext, key, cand;
    for (const auto& [prefix, n, i] : order) {
        if (!out[i].empty()) continue;
        alias_parts(n, base, ext);
        for (int digits = 1, low = 1; out[i].empty(); ++digits, low *= 10) {
            const std::string_view cut = numbered_base(base, digits);
            key = cut;
            key += static_cast<char>('0' + digits);
            key += '.';
            key += ext;
            int& next = next_number.try_emplace(key, low).first->second;
            for (; next < low * 10; ++next) {
                numbered_alias(cut, next, ext, cand);
                if (taken.insert(cand)) {
                    out[i] = cand;
                    ++next;
                    break;
                }
            }
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> make_aliases(const std::vector<std::string>& names) {
    return aliases_of(names.size(), [&](size_t i) { return std::string_view(names[i]); });
}

std::vector<std::string> make_aliases(const NameList& names) {
    return aliases_of(names.size(), [&](size_t i) { return names.name(i); });
}

std::string alias_beside(std::string_view name, const std::vector<std::string>& taken) {
    if (name == "." || name == "..") return std::string(name);
    // The first name not taken is the one added.
    TakenNames used(taken.size() + 1);
    for (const std::string& t : taken) used.insert(t);
    if (valid_83(name)) {
        std::string u = ascii_upper_copy(name);
        if (used.insert(u)) return u;
    }
    std::string base, ext, cand;
    alias_parts(name, base, ext);
    for (int digits = 1, low = 1;; ++digits, low *= 10)
        for (int n = low; n < low * 10; ++n) {
            numbered_alias(numbered_base(base, digits), n, ext, cand);
            if (used.insert(cand)) return cand;
        }
}

std::string fcb_form(std::string_view name) {
    std::string out(11, ' ');
    if (name == "." || name == "..") {
        out.replace(0, name.size(), name);
        return out;
    }
    size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    auto fill = [&](std::string_view part, size_t at, size_t len) {
        for (size_t i = 0; i < len && i < part.size(); ++i) {
            if (part[i] == '*') {
                for (size_t k = i; k < len; ++k) out[at + k] = '?';
                return;
            }
            out[at + i] = ascii_upper(part[i]);
        }
    };
    fill(base, 0, 8);
    fill(ext, 8, 3);
    return out;
}

bool fields_match(const std::string& pattern_fields, std::string_view name83) {
    const std::string n = fcb_form(name83);
    for (size_t i = 0; i < 11; ++i)
        if (pattern_fields[i] != '?' && pattern_fields[i] != n[i]) return false;
    return true;
}

bool dos_match(std::string_view pattern, std::string_view name83) { return fields_match(fcb_form(pattern), name83); }

}  // namespace qx::dos
