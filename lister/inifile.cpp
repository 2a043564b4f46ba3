// The lister's reader of QX.INI.
//
// The file is read once at start, after the defaults and before QXCMD and
// the command line. It never fails and never reports: a missing file keeps
// the defaults, and every line it does not understand is skipped. Lines are
// read in pieces the size of the original line buffer (399 characters with
// the line end, 254 in the DOS program), so a longer line goes on as a piece
// of its own, and a piece holding "=" after a known key counts as a setting.
#include <algorithm>
#include <cstring>

#include "config/config.h"
#include "lister/lister.h"
#include "platform/text.h"

namespace qx {

namespace {

constexpr size_t PIECE_OS2 = 399;      // line buffer, line end counted
constexpr size_t PIECE_DOS = 254;
constexpr size_t MASK_LEN_OS2 = 255;   // longest file mask of a colour pair
constexpr size_t MASK_LEN_DOS = 12;
constexpr size_t SLASH_MASK_OS2 = 259; // longest switch mask (longer ones are cut)
constexpr size_t SLASH_MASK_DOS = 14;
constexpr int MAX_COLOR_MASKS = 250;
constexpr size_t HELP_LEN = 65;
constexpr size_t DESC_LEN = 25;

bool starts_with_auto(std::string_view v) {
    if (v.size() < 4) return false;
    for (size_t i = 0; i < 4; ++i) {
        if (ascii_upper(v[i]) != "AUTO"[i]) return false;
    }
    return true;
}


bool contains(std::string_view v, std::string_view word) { return v.find(word) != std::string_view::npos; }

// Decodes `text` when it is exactly one well-formed UTF-8 sequence of two to
// four bytes; -1 otherwise.
long decode_one_utf8(std::string_view text) {
    if (text.size() < 2 || text.size() > 4 || !valid_utf8(text)) return -1;
    auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    size_t len = b(0) >= 0xF0 ? 4 : b(0) >= 0xE0 ? 3 : b(0) >= 0xC0 ? 2 : 1;
    if (len != text.size()) return -1;
    long cp = len == 2 ? (b(0) & 0x1F) : len == 3 ? (b(0) & 0x0F) : (b(0) & 0x07);
    for (size_t i = 1; i < len; ++i) cp = (cp << 6) | (b(i) & 0x3F);
    return cp;
}

bool is_quote(char ch) { return ch == '\'' || ch == '"'; }

// The character of a single-character value: the middle one of exactly
// three. A drawing character may also be written as one UTF-8 character of
// code page 437 between quotes; it is stored as its code page byte.
int single_char(std::string_view v, bool drawing) {
    if (v.size() == 3) return static_cast<unsigned char>(v[1]);
    if (drawing && v.size() >= 4 && is_quote(v.front()) && is_quote(v.back())) {
        long cp = decode_one_utf8(v.substr(1, v.size() - 2));
        if (cp >= 0) return unicode_to_cp437(static_cast<char32_t>(cp));
    }
    return -1;
}

bool is_drawing_field(int field) { return field >= F_VerticalLine && field <= F_DTHalfRight; }

void apply(Context& c, const KeyDef& def, std::string_view v) {
    FileOpts& fo = *c.foi;
    const bool dos = c.variant == Variant::Dos;
    switch (def.kind) {
        case KeyKind::Color:
            setting(fo, def.field) = convert_color(v);
            break;
        case KeyKind::ColorAuto:
            if (starts_with_auto(v)) {
                setting(fo, def.field) = def.field == F_Description ? COLOR_AUTO_DESC : COLOR_AUTO_HIDDEN;
            } else {
                setting(fo, def.field) = convert_color(v);
            }
            break;
        case KeyKind::BgColor:
            setting(fo, def.field) = convert_color(v) & 0x70;
            break;
        case KeyKind::Boolean:
            setting(fo, def.field) = convert_bit_option(v);
            break;
        case KeyKind::SortType:
            setting(fo, def.field) = contains(v, "NAME")        ? 1
                                     : contains(v, "EXTENSION") ? 2
                                     : contains(v, "SIZE")      ? 3
                                     : contains(v, "DATE")      ? 4
                                                                : 0;
            break;
        case KeyKind::UseColor:
            setting(fo, def.field) = contains(v, "COLOR") ? 1 : contains(v, "STDOUT") ? 2 : 0;
            break;
        case KeyKind::Case:
            if (contains(v, "LOWER")) setting(fo, def.field) = 0;
            break;
        case KeyKind::HpfsCase:
            if (contains(v, "DOS")) setting(fo, def.field) = 1;
            break;
        case KeyKind::UseMask:
            setting(fo, def.field) = equal_upper(v, "OS2") ? 2 : equal_upper(v, "DOS") ? 1 : 0;
            break;
        case KeyKind::Columns: {
            int n = parse_decimal(v);
            if (n >= 1 && n <= 6) setting(fo, def.field) = n;
            break;
        }
        case KeyKind::AutoColumns: {
            int n = parse_decimal(v);
            setting(fo, def.field) = (n >= 1 && n <= 6) ? n : 0;
            break;
        }
        case KeyKind::Number:
            setting(fo, def.field) = parse_decimal(v);
            break;
        case KeyKind::Char: {
            int ch = single_char(v, is_drawing_field(def.field));
            if (ch >= 0) setting(fo, def.field) = ch;
            break;
        }
        case KeyKind::SlashList_: {
            size_t s = static_cast<size_t>(def.arg);
            read_slash_list(c.slash[s], c.slash_seen[s], v, dos ? SLASH_MASK_DOS : SLASH_MASK_OS2);
            break;
        }
        case KeyKind::SlashHelp:
            c.slash[static_cast<size_t>(def.arg)].help.assign(v.substr(0, HELP_LEN));
            break;
        case KeyKind::SlashDesc:
            c.slash[static_cast<size_t>(def.arg)].desc.assign(v.substr(0, DESC_LEN));
            break;
        case KeyKind::FileMask:
        case KeyKind::FileMaskColor: {
            // Which family the lister loads depends on UseMask as read so far.
            bool wanted = dos ? (def.arg == MASK_FAMILY_OS2) == (fo.usemask == 2)
                              : (def.arg == MASK_FAMILY_DOS) == (fo.usemask == 1);
            if (!wanted || fo.num_masks < 0 || fo.num_masks >= MAX_COLOR_MASKS) break;
            ColorMask& entry = c.mask[static_cast<size_t>(fo.num_masks)];
            if (def.kind == KeyKind::FileMask) {
                if (v.size() <= (dos ? MASK_LEN_DOS : MASK_LEN_OS2)) entry.pattern.assign(v);
            } else {
                entry.color = static_cast<uint8_t>(convert_color(v));
                ++fo.num_masks;
            }
            break;
        }
        case KeyKind::Version:
            break;
    }
}

}  // namespace

void read_ini_file(Context& c, const std::string& exepath) {
    PathParts parts = split_path(exepath);
    std::string path = parts.drive + parts.dir + "QX" + ".INI";
    if (std::optional<std::string> env = c.sys.get_env("QXINI")) path = *env;

    std::string text;
    if (!c.sys.read_host_file(path, text)) return;

    const bool dos = c.variant == Variant::Dos;
    const unsigned scope = dos ? IN_DOS : IN_OS2;
    FileOpts& fo = *c.foi;
    fo.num_masks = 0;
    if (c.mask.size() < static_cast<size_t>(MAX_COLOR_MASKS)) c.mask.resize(MAX_COLOR_MASKS);

    std::string_view all(text);
    size_t pos = 0;
    if (all.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;  // UTF-8 byte-order mark

    std::string key, value;
    std::string_view piece;
    while (next_piece(all, pos, dos ? PIECE_DOS : PIECE_OS2, true, piece)) {
        // A line buffer's text ends at its first NUL byte.
        size_t nul = piece.find('\0');
        if (nul != std::string_view::npos) piece = piece.substr(0, nul);
        if (!split_setting(piece, key, value)) continue;
        const KeyDef* def = find_key(key, scope);
        if (def == nullptr) continue;
        apply(c, *def, value);
    }

    if (fo.num_masks > 0) {
        std::stable_sort(c.mask.begin(), c.mask.begin() + fo.num_masks, mask_sort);
    }
}

}  // namespace qx
