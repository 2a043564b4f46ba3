// Reading a configuration file of the current or any earlier version.
//
// The line rules are the lister's (split_setting, find_key, convert_color);
// on top of them this reader understands the older value forms: four-digit
// colour codes, digits for the enumerations, numbered mask keys and the old
// meaning of AutoSelect (a column count). Everything lands in the updater's
// 16-bit fields, so the writer finds every value in its current form.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/text.h"
#include "updater/updater_internal.h"

namespace qx::updater {
namespace {

constexpr size_t DOS_MASK_CHARS = 12;
constexpr size_t OS2_MASK_CHARS = 255;
constexpr size_t HELP_CHARS = 65;
constexpr size_t DESC_CHARS = 25;
constexpr int MAX_COLUMNS = 10;  // column counts the updater carries

bool contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

// The fields are 16-bit signed numbers: keep the low 16 bits.
void put(Stores& st, int field, int value) {
    setting(st.ini_settings, field) = static_cast<int16_t>(static_cast<uint16_t>(value));
}

// The key an old file's key stands for: the vocabulary's own, or one of the
// four mask keys when it merely begins with that key (numbered mask keys of
// older files, "OS2FileMask1", "DOSFileMaskColor1").
const KeyDef* lookup(std::string_view key) {
    if (const KeyDef* def = find_key(key, IN_UPDATER)) return def;
    static constexpr const char* mask_keys[] = {"OS2FileMaskColor", "OS2FileMask", "DOSFileMaskColor",
                                                "DOSFileMask"};
    for (const char* name : mask_keys)
        if (starts_with_ignoring_case(key, name)) return find_key(name, IN_UPDATER);
    return nullptr;
}

void apply_sorttype(Stores& st, int field, std::string_view v) {
    if (int n = word_number(v, SORT_WORDS)) return put(st, field, n);
    put(st, field, v[0] >= '1' && v[0] <= '4' ? v[0] - '0' : 0);
}

void apply_usecolor(Stores& st, int field, std::string_view v) {
    if (int n = word_number(v, USE_COLOR_WORDS)) return put(st, field, n);
    put(st, field, v[0] == '1' ? 1 : v[0] == '2' ? 2 : 0);
}

// AutoSelect of older files held the column count itself: "0" switched the
// choice off, "1" to "6" switched it on up to that many columns.
void apply_autoselect(Stores& st, std::string_view v) {
    if (v[0] == '0') {
        put(st, F_autoselect, 0);
        put(st, F_autoselmin, 1);
        put(st, F_autoselmax, 6);
    } else if (v[0] >= '1' && v[0] <= '6') {
        put(st, F_autoselect, 1);
        put(st, F_autoselmin, 1);
        // The number itself, whatever it is ("12" gives 12): the readers of
        // AutoSelectMax judge its range.
        put(st, F_autoselmax, parse_decimal(v));
    } else {
        put(st, F_autoselect, convert_bit_option(v));
    }
}

void apply_mask(MaskList& list, std::string_view v, size_t max_chars) {
    if (list.count < MaskList::MAX_ENTRIES && text_chars(v) <= max_chars) list.entries[list.count].pattern = v;
}

void apply_mask_color(MaskList& list, std::string_view v) {
    if (list.count >= MaskList::MAX_ENTRIES) return;
    list.entries[list.count].color = static_cast<uint8_t>(read_old_color(v));
    ++list.count;
}

void apply(Stores& st, const KeyDef& def, std::string_view v) {
    const int f = def.field;
    if (f == F_autoselect) return apply_autoselect(st, v);
    switch (def.kind) {
    case KeyKind::Color:
    case KeyKind::BgColor:  // every bit kept here; the lister masks it when reading
        return put(st, f, read_old_color(v));
    case KeyKind::ColorAuto:
        if (starts_with_ignoring_case(v, "AUTO"))
            return put(st, f, f == F_Description ? COLOR_AUTO_DESC : COLOR_AUTO_HIDDEN);
        return put(st, f, read_old_color(v));
    case KeyKind::Boolean:
        return put(st, f, convert_bit_option(v));
    case KeyKind::SortType:
        return apply_sorttype(st, f, v);
    case KeyKind::UseColor:
        return apply_usecolor(st, f, v);
    case KeyKind::Case:
        if (contains(v, "LOWER")) return put(st, f, 0);
        if (contains(v, "UPPER")) return put(st, f, 1);
        return put(st, f, convert_bit_option(v));
    case KeyKind::HpfsCase:
        if (contains(v, "DOS")) return put(st, f, 1);
        if (contains(v, "OS2")) return put(st, f, 0);
        return put(st, f, convert_bit_option(v));
    case KeyKind::UseMask:
        return put(st, f, equal_ignoring_case(v, "OS2") ? 2 : equal_ignoring_case(v, "DOS") ? 1 : 0);
    case KeyKind::Columns: {
        int n = parse_decimal(v);
        if (n >= 1 && n <= MAX_COLUMNS) put(st, f, n);
        return;
    }
    case KeyKind::AutoColumns: {
        int n = parse_decimal(v);
        return put(st, f, n >= 1 && n <= MAX_COLUMNS ? n : 0);
    }
    case KeyKind::Number:
        return put(st, f, parse_decimal(v));
    case KeyKind::Char:
        if (int c = single_char_value(v); c >= 0) put(st, f, c);
        return;
    case KeyKind::Version:
        st.ini_version = v;
        return;
    case KeyKind::FileMask:
        if (def.arg == MASK_FAMILY_DOS) return apply_mask(st.dos_masks, v, DOS_MASK_CHARS);
        return apply_mask(st.os2_masks, v, OS2_MASK_CHARS);
    case KeyKind::FileMaskColor:
        return apply_mask_color(def.arg == MASK_FAMILY_DOS ? st.dos_masks : st.os2_masks, v);
    case KeyKind::SlashList_:
        return read_slash_list(st.slash.list[def.arg], st.slash.seen[def.arg], v);
    case KeyKind::SlashHelp:
        st.slash.list[def.arg].help = cut_text(v, HELP_CHARS);
        return;
    case KeyKind::SlashDesc:
        st.slash.list[def.arg].desc = cut_text(v, DESC_CHARS);
        return;
    }
}

}  // namespace

int read_old_color(std::string_view value) {
    if (value.empty() || (value[0] != '0' && value[0] != '1')) return convert_color(value);
    // Four digits: blink, bright, background, foreground; a shorter code is
    // right-aligned, so "1" is blue and "10" black on blue.
    std::string code(value.substr(0, 4));
    code.insert(0, 4 - code.size(), ' ');
    int attr = 0;
    if (code[0] == '1') attr |= 0x80;
    if (code[1] == '1') attr |= 0x08;
    if (code[2] >= '0' && code[2] <= '7') attr |= (code[2] - '0') << 4;
    if (code[3] >= '0' && code[3] <= '7') attr |= code[3] - '0';
    return attr;
}

void read_old_ini(std::string_view text, Stores& st) {
    std::string key, value;
    size_t pos = 0;
    std::string_view line;
    while (next_line(text, pos, line)) {
        if (!split_setting(line, key, value)) continue;
        if (const KeyDef* def = lookup(key)) apply(st, *def, value);
    }
}

bool version_too_new(const std::string& ini_version) {
    // The leading decimal number of the text (0 when there is none), compared
    // in single precision.
    std::string_view v = ini_version;
    bool negative = false;
    if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
        negative = v[0] == '-';
        v.remove_prefix(1);
    }
    double number = 0;
    if (!v.empty() && ((v[0] >= '0' && v[0] <= '9') || v[0] == '.')) {
        auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), number, std::chars_format::general);
        if (ec == std::errc::result_out_of_range) {
            // Too large or too small for a double: infinity or zero.
            std::string_view digits(v.data(), end - v.data());
            number = digits.find("e-") != digits.npos || digits.find("E-") != digits.npos ? 0.0 : HUGE_VAL;
        }
    }
    float version = static_cast<float>(negative ? -number : number);
    return version > VERSION_NUMBER;
}

}  // namespace qx::updater
