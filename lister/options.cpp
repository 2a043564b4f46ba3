// The built-in defaults, the first of the four sources of the settings.
#include "lister/lister.h"

namespace qx {

void init_qx_options(Context& c) {
    c.options = Options{};
    // The record's member initialisers are the defaults of every colour,
    // option and drawing character.
    *c.foi = FileOpts{};
    for (SlashList& s : c.slash) s = SlashList{};
    c.slash_seen.fill(false);
}

}  // namespace qx
