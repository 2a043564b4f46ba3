// The built-in defaults, the first of the four sources of the settings.
#include "lister/lister.h"

namespace qx {

void init_qx_options(Context& c) {
    c.setup.options = Options{};
    // The record's member initialisers are the defaults of every colour,
    // option and drawing character.
    *c.setup.foi = FileOpts{};
    // The NO_COLOR convention: a user who asks for no colour anywhere gets
    // none by default; the configuration file and the switches still decide
    // over it.
    if (auto no_color = c.sys.get_env("NO_COLOR"); no_color && !no_color->empty()) c.setup.foi->coloropt = ColorOpt::Mono;
    for (SlashList& s : c.setup.slash) s = SlashList{};
    c.setup.slash_seen.fill(false);
}

}  // namespace qx
