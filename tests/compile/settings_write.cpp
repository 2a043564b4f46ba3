// A routine of the listing receives the run's Context, through which the
// settings are read and never written. The ConstSettings tests compile this
// file: without QX_WRITE every case reads its setting, and the file must
// compile; with QX_WRITE=n, case n writes it instead, as a routine might
// try to, and the file must not compile, failing at the line of that case
// marked "write" (so that it cannot fail for another reason).
#include "lister/lister.h"

namespace qx {

int listing_routine(Context& c) {
    int seen = 0;
#if QX_WRITE == 1
    c.settings.foi->pause = 0;  // write: a file option
#else
    seen = c.settings.foi->pause;
#endif
#if QX_WRITE == 2
    c.settings.options.display_tree = 1;  // write: a run flag
#else
    seen = c.settings.options.display_tree;
#endif
#if QX_WRITE == 3
    c.settings.mask[0].color = 1;  // write: a colour mask
#else
    seen = c.settings.mask[0].color;
#endif
#if QX_WRITE == 4
    c.settings.slash[0].num = 1;  // write: a user switch
#else
    seen = c.settings.slash[0].num;
#endif
#if QX_WRITE == 5
    c.settings.forms.colors.clear();  // write: the mask forms
#else
    seen = static_cast<int>(c.settings.forms.colors.size());
#endif
#if QX_WRITE == 6
    read_command_line(c.settings, c.traits, c.sys, c.run.args);  // write: handed to a writer of the settings
#else
    seen = static_cast<int>(config_text(c, c.settings.slash[0].desc).size());  // handed to a reader
#endif
#if QX_WRITE == 7
    Settings& s = c.settings;  // write: any writable view of them
#else
    const Settings& s = c.settings;
#endif
    seen = s.columns;
    return seen;
}

}  // namespace qx
