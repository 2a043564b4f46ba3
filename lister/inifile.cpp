// The lister's reader of QX.INI.
//
// The file is read once at start, after the defaults and before QXCMD and
// the command line. It never fails and never reports: a missing file keeps
// the defaults, and every line it does not understand is skipped. Lines are
// read whole, whatever their length; only the values the format bounds (a
// mask, a help or description text) are cut or skipped.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "config/config.h"
#include "lister/lister.h"
#include "platform/path.h"
#include "platform/text.h"

namespace qx {

namespace {

constexpr int MAX_COLOR_MASKS = 250;
constexpr size_t HELP_LEN = 65;
constexpr size_t DESC_LEN = 25;

bool contains(std::string_view v, std::string_view word) { return v.find(word) != std::string_view::npos; }

void apply(Settings& st, const VariantTraits& traits, const KeyDef& def, std::string_view v) {
    FileOpts& fo = *st.foi;
    switch (def.kind) {
        case KeyKind::Color:
            setting(fo, def.field) = convert_color(v);
            break;
        case KeyKind::ColorAuto:
            if (starts_with_ignoring_case(v, "AUTO")) {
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
            setting(fo, def.field) = word_number(v, SORT_WORDS);
            break;
        case KeyKind::UseColor:
            setting(fo, def.field) = word_number(v, USE_COLOR_WORDS);
            break;
        case KeyKind::Case:
            if (contains(v, "LOWER")) setting(fo, def.field) = 0;
            break;
        case KeyKind::HpfsCase:
            if (contains(v, "DOS")) setting(fo, def.field) = 1;
            break;
        case KeyKind::UseMask:
            setting(fo, def.field) = equal_ignoring_case(v, "OS2") ? 2 : equal_ignoring_case(v, "DOS") ? 1 : 0;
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
            int ch = single_char_value(v);
            if (ch >= 0) setting(fo, def.field) = ch;
            break;
        }
        case KeyKind::SlashList_: {
            size_t s = static_cast<size_t>(def.arg);
            read_slash_list(st.slash[s], st.slash_seen[s], v, traits.switch_mask_len);
            break;
        }
        case KeyKind::SlashHelp:
            st.slash[static_cast<size_t>(def.arg)].help = cut_text(v, HELP_LEN);
            break;
        case KeyKind::SlashDesc:
            st.slash[static_cast<size_t>(def.arg)].desc = cut_text(v, DESC_LEN);
            break;
        case KeyKind::FileMask:
        case KeyKind::FileMaskColor: {
            // Which family the lister loads depends on UseMask as read so far:
            // the other program's when UseMask names it, else its own.
            const int other = traits.other_masks;
            const bool wanted = (def.arg == other) == (fo.usemask == other);
            if (!wanted || fo.num_masks < 0 || fo.num_masks >= MAX_COLOR_MASKS) break;
            ColorMask& entry = st.mask[static_cast<size_t>(fo.num_masks)];
            if (def.kind == KeyKind::FileMask) {
                if (text_chars(v) <= traits.color_mask_len) entry.pattern.assign(v);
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

// The user's own file, $XDG_CONFIG_HOME/quorvex/QX.INI (~/.config when the
// variable is unset or empty), when it exists.
std::optional<std::string> user_ini(System& sys) {
    std::string config_home;
    if (std::optional<std::string> xdg = sys.get_env("XDG_CONFIG_HOME"); xdg && !xdg->empty()) {
        config_home = *xdg;
    } else if (std::optional<std::string> home = sys.get_env("HOME"); home && !home->empty()) {
        config_home = *home + "/.config";
    }
    if (config_home.empty()) return std::nullopt;
    return sys.find_host_file(config_home + "/quorvex/QX.INI");
}

// The system's file: quorvex/QX.INI in the first directory of
// $XDG_CONFIG_DIRS (a list separated by ":", /etc/xdg when unset or empty)
// that holds one. Relative directories in the list are passed over, as the
// base-directory rules of freedesktop.org ask.
std::optional<std::string> system_ini(System& sys) {
    std::string dirs = "/etc/xdg";
    if (std::optional<std::string> xdg = sys.get_env("XDG_CONFIG_DIRS"); xdg && !xdg->empty()) dirs = *xdg;
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string_view dir = std::string_view(dirs).substr(start, end - start);
        if (!dir.empty() && dir[0] == '/') {
            if (std::optional<std::string> found = sys.find_host_file(std::string(dir) + "/quorvex/QX.INI")) {
                return found;
            }
        }
        start = end + 1;
    }
    return std::nullopt;
}

// The configuration file's path: QXINI names it; else the user's own file
// when it exists; else the system's; else QX.INI beside the program. Each
// file's name is found without regard to case, as qxupdate finds it.
std::string ini_path(System& sys, const std::string& exepath) {
    if (std::optional<std::string> env = sys.get_env("QXINI")) return *env;
    if (std::optional<std::string> own = user_ini(sys)) return *own;
    if (std::optional<std::string> shared = system_ini(sys)) return *shared;
    PathParts parts = split_path(exepath);
    return parts.drive + parts.dir + "QX" + ".INI";
}

}  // namespace

void read_ini_file(Settings& st, const VariantTraits& traits, System& sys, const std::string& exepath) {
    std::string text;
    if (!sys.read_host_file(ini_path(sys, exepath), text)) return;

    const unsigned scope = traits.ini_keys;
    FileOpts& fo = *st.foi;
    fo.num_masks = 0;
    if (st.mask.size() < static_cast<size_t>(MAX_COLOR_MASKS)) st.mask.resize(MAX_COLOR_MASKS);

    size_t pos = 0;
    std::string key, value;
    std::string_view line;
    while (next_line(text, pos, line)) {
        if (!split_setting(line, key, value)) continue;
        const KeyDef* def = find_key(key, scope);
        if (def == nullptr) continue;
        apply(st, traits, *def, value);
    }

    if (fo.num_masks > 0) {
        std::stable_sort(st.mask.begin(), st.mask.begin() + fo.num_masks, mask_sort);
    }
}

}  // namespace qx
