// The colour of an entry's name: its kind first (directory, hidden), then the
// file-mask list when the kind left it at the default colour.
#include <algorithm>

#include "lister/lister.h"

namespace qx {

int get_color(Context& c, const std::string& name) {
    const int n = std::clamp(c.settings.foi->num_masks, 0, static_cast<int>(c.settings.mask.size()));
    if (!c.masks.colors_made) {
        c.masks.colors_made = true;
        for (int i = 0; i < n; ++i) c.masks.colors.push_back(align(c.settings.mask[i].pattern));
    }
    if (n == 0) return c.settings.foi->DefaultColor;
    std::string form = align(name);
    for (int i = 0; i < n; ++i)
        if (mask_compare(form, c.masks.colors[i])) return c.settings.mask[i].color;
    return c.settings.foi->DefaultColor;
}

int name_color(Context& c, const FileEntry& e) {
    const FileOpts& o = *c.settings.foi;
    if (c.traits.kind_color_final) {
        // The DOS rule: the kind's own colour is final, so directories never
        // take mask colours.
        if ((e.attrib & ATTR_HIDDEN) && o.HiddenFiles != COLOR_AUTO_HIDDEN) return o.HiddenFiles;
        if (e.attrib & ATTR_DIRECTORY) return o.DirectoryColor;
        return get_color(c, e.name);
    }
    int color = o.DefaultColor;
    if (e.attrib & ATTR_DIRECTORY) color = o.DirectoryColor;
    if (e.attrib & ATTR_HIDDEN) color = o.HiddenFiles == COLOR_AUTO_HIDDEN ? o.DefaultColor : o.HiddenFiles;
    if (color == o.DefaultColor) color = get_color(c, e.name);
    return color;
}

}  // namespace qx
