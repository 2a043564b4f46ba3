// The built-in defaults, the first of the four sources of the settings.
#include "lister/lister.h"

namespace qx {

void init_qx_options(Settings& s, System& sys) {
    s.options = Options{};
    // The record's member initialisers are the defaults of every colour,
    // option and drawing character.
    *s.foi = FileOpts{};
    // The NO_COLOR convention: a user who asks for no colour anywhere gets
    // none by default; the configuration file and the switches still decide
    // over it.
    if (auto no_color = sys.get_env("NO_COLOR"); no_color && !no_color->empty()) s.foi->coloropt = ColorOpt::Mono;
    for (SlashList& list : s.slash) list = SlashList{};
    s.slash_seen.fill(false);
}

}  // namespace qx
