// The colour of an entry's name: its kind first (directory, hidden), then the
// file-mask list when the kind left it at the default colour, and last, where
// no mask matched either, the colour of what the host entry is (a link, an
// executable, a FIFO...), as LS_COLORS or the usual defaults give it.
#include <algorithm>
#include <optional>

#include "lister/lister.h"
#include "platform/text.h"

namespace qx {

namespace {

// The colour of the first mask that matches `name`, if one does.
std::optional<int> mask_color(const Context& c, const std::string& name) {
    const std::vector<std::string>& forms = c.settings.forms.colors;
    if (forms.empty()) return std::nullopt;
    std::string form = align(name);
    for (size_t i = 0; i < forms.size(); ++i)
        if (mask_compare(form, forms[i])) return c.settings.mask[i].color;
    return std::nullopt;
}

// The colour of a name no mask matched: its kind's; for a regular file,
// the colour of its name's ending; else DefaultColor.
int unmatched_color(const Context& c, const FileEntry& e) {
    if (e.kind != FileKind::Plain) {
        const int kind = c.term.kind_colors[static_cast<size_t>(e.kind)];
        return kind >= 0 ? kind : c.settings.foi->DefaultColor;
    }
    if (!(e.attrib & ATTR_DIRECTORY) && !c.term.endings.nodes.empty()) {
        const int ending = ending_color(c.term.endings, e.name);
        if (ending >= 0) return ending;
    }
    return c.settings.foi->DefaultColor;
}

// The LS_COLORS keys of the kinds, by FileKind, and the PC colours of the
// kinds when LS_COLORS is not set: links bright cyan, dangling links bright
// red, executables bright green, FIFOs yellow, sockets bright magenta,
// devices bright yellow.
constexpr std::array<const char*, FILE_KINDS> KIND_KEYS = {"", "ln", "or", "ex", "pi", "so", "bd", "cd"};
constexpr std::array<int, FILE_KINDS> KIND_DEFAULTS = {-1, 0x0B, 0x0C, 0x0A, 0x06, 0x0D, 0x0E, 0x0E};

// Whether an SGR text sets nothing but the terminal's own colours ("", "0", "00;0").
bool resets_only(std::string_view sgr) {
    return sgr.find_first_not_of("0;") == std::string_view::npos;
}

}  // namespace

int get_color(const Context& c, const std::string& name) { return mask_color(c, name).value_or(c.settings.foi->DefaultColor); }

int name_color(const Context& c, const FileEntry& e) {
    const FileOpts& o = *c.settings.foi;
    if (c.traits.kind_color_final) {
        // The DOS rule: the kind's own colour is final, so directories never
        // take mask colours.
        if ((e.attrib & ATTR_HIDDEN) && o.HiddenFiles != COLOR_AUTO_HIDDEN) return o.HiddenFiles;
        if (e.attrib & ATTR_DIRECTORY) return o.DirectoryColor;
        return mask_color(c, e.name).value_or(unmatched_color(c, e));
    }
    int color = o.DefaultColor;
    if (e.attrib & ATTR_DIRECTORY) color = o.DirectoryColor;
    if (e.attrib & ATTR_HIDDEN) color = o.HiddenFiles == COLOR_AUTO_HIDDEN ? o.DefaultColor : o.HiddenFiles;
    if (color == o.DefaultColor) color = mask_color(c, e.name).value_or(unmatched_color(c, e));
    return color;
}

std::array<std::string, FILE_KINDS> ls_colors_kinds(std::string_view ls_colors) {
    std::array<std::string, FILE_KINDS> out;
    std::array<bool, FILE_KINDS> given{};
    size_t at = 0;
    while (at <= ls_colors.size()) {
        size_t end = ls_colors.find(':', at);
        if (end == std::string_view::npos) end = ls_colors.size();
        const std::string_view item = ls_colors.substr(at, end - at);
        at = end + 1;
        const size_t eq = item.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = item.substr(0, eq), value = item.substr(eq + 1);
        for (size_t k = 1; k < FILE_KINDS; ++k) {
            if (key != KIND_KEYS[k]) continue;
            given[k] = true;
            // "ln=target" colours a link as what it points to, which the
            // listing does not know: the link then has no colour of its own.
            if (!resets_only(value) && value != "target") out[k] = value;
            else out[k].clear();
        }
    }
    // Without an "or" of its own, a dangling link is coloured as a link.
    const auto orphan = static_cast<size_t>(FileKind::Orphan), link = static_cast<size_t>(FileKind::Link);
    if (!given[orphan]) out[orphan] = out[link];
    return out;
}

std::vector<std::pair<std::string, std::string>> ls_colors_endings(std::string_view ls_colors) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t at = 0;
    while (at < ls_colors.size()) {
        size_t end = ls_colors.find(':', at);
        if (end == std::string_view::npos) end = ls_colors.size();
        const std::string_view item = ls_colors.substr(at, end - at);
        at = end + 1;
        const size_t eq = item.find('=');
        if (eq == std::string_view::npos || eq < 2 || item[0] != '*') continue;
        const std::string_view value = item.substr(eq + 1);
        out.emplace_back(std::string(item.substr(1, eq - 1)), resets_only(value) ? std::string() : std::string(value));
    }
    return out;
}

EndingColors ending_colors(System& sys, Console& con) {
    EndingColors out;
    const auto ls = sys.get_env("LS_COLORS");
    if (!ls) return out;
    for (const auto& [ending, sgr] : ls_colors_endings(*ls)) {
        if (out.nodes.empty()) out.nodes.emplace_back();
        int node = 0;
        for (size_t i = ending.size(); i-- > 0;) {
            const auto ch = static_cast<unsigned char>(ascii_lower(ending[i]));
            int found = -1;
            for (const auto& [key, to] : out.nodes[static_cast<size_t>(node)].next)
                if (key == ch) found = to;
            if (found < 0) {
                found = static_cast<int>(out.nodes.size());
                out.nodes[static_cast<size_t>(node)].next.emplace_back(ch, found);
                out.nodes.emplace_back();
            }
            node = found;
        }
        const int attr = sgr.empty() ? -1 : con.custom_attr(sgr);
        out.nodes[static_cast<size_t>(node)].attr = attr < 0 ? -1 : attr;
    }
    // Each node's characters in order, for the walk's binary search.
    for (EndingColors::Node& n : out.nodes) std::sort(n.next.begin(), n.next.end());
    return out;
}

int ending_color(const EndingColors& endings, std::string_view name) {
    if (endings.nodes.empty()) return -1;
    int best = -1;
    size_t node = 0;
    for (size_t i = name.size(); i-- > 0;) {
        const auto ch = static_cast<unsigned char>(ascii_lower(name[i]));
        const auto& next = endings.nodes[node].next;
        const auto to = std::lower_bound(next.begin(), next.end(), std::make_pair(ch, 0));
        if (to == next.end() || to->first != ch) break;
        node = static_cast<size_t>(to->second);
        if (endings.nodes[node].attr != -2) best = endings.nodes[node].attr;
    }
    return best;
}

std::array<int, FILE_KINDS> kind_colors(System& sys, Console& con) {
    std::array<int, FILE_KINDS> out;
    out.fill(-1);
    const auto ls = sys.get_env("LS_COLORS");
    if (!ls || ls->empty()) {
        out = KIND_DEFAULTS;
        return out;
    }
    // A kind LS_COLORS does not name keeps its usual colour, as ls keeps
    // its own default for it (a dangling link without "or" goes with "ln").
    std::array<bool, FILE_KINDS> named{};
    for (size_t at = 0; at < ls->size();) {
        size_t end = ls->find(':', at);
        if (end == std::string::npos) end = ls->size();
        const std::string_view item = std::string_view(*ls).substr(at, end - at);
        at = end + 1;
        for (size_t k = 1; k < FILE_KINDS; ++k)
            if (item.size() > 2 && item.substr(0, 2) == KIND_KEYS[k] && item[2] == '=') named[k] = true;
    }
    const auto orphan = static_cast<size_t>(FileKind::Orphan), link = static_cast<size_t>(FileKind::Link);
    named[orphan] = named[orphan] || named[link];
    const auto texts = ls_colors_kinds(*ls);
    for (size_t k = 1; k < FILE_KINDS; ++k) {
        if (!named[k]) out[k] = KIND_DEFAULTS[k];
        else if (!texts[k].empty()) out[k] = con.custom_attr(texts[k]);
    }
    return out;
}

}  // namespace qx
