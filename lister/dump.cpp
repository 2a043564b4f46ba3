// The settings dump of the debug switch: every field of the run's options,
// of the settings record and of the six user switches, a pause after each
// group. It writes in whatever colour is current and sets none.
#include "lister/lister.h"
#include "platform/text.h"

namespace qx {

namespace {

// Turns any nonzero flag into "True" and zero into "False", so int and bool fields alike print
// through one %s conversion.
const char* truth(int flag) { return flag ? "True" : "False"; }

// The title line of each user switch.
constexpr const char* SLASH_TITLES[6] = {
    "slash_e:\n\n",     "slash_s:\n\n",     "slash_t    :\n\n",
    "slash_v    :\n\n", "slash_x    :\n\n", "slash_z    :\n\n",
};

}  // namespace

// Ends each group of the dump by waiting for one key after a prompt, then clears the prompt so
// that only a blank line remains. The RunEnd thrown for "q" is caught by qx_main, which takes its
// status of 0 as the run's exit status and still restores the drive and the console.
void debug_pause(Context& c) {
    // Where nobody can answer, the pause leaves only the blank line it ends with.
    if (!can_prompt(c)) {
        fouts(c, "\n");
        return;
    }
    // The cursor row is read before the prompt is written, and the cursor is sent back to the
    // start of that row once a key arrives.
    int x = 0, row = 0;
    c.con.get_xy(x, row);
    fouts(c, "\nPress any key...");
    const int key = c.con.read_key();
    c.con.goto_xy(0, row);
    c.con.clear_eol();
    fouts(c, "\n");
    // "q" ends the run there, as at a Unix pager's pause; every other key goes on.
    if (key == 'q' || key == 'Q') throw RunEnd{0};
}

// Writes the run options and the file options in three groups, then one group for each user
// switch, with a pause after every group. A "q" at any pause ends the run, and the groups after it
// are never shown. list_run calls this before the first listing only, when the debug switch is on
// and the output is not for scripts.
void display_options(Context& c) {
    const Options& o = c.settings.options;
    const FileOpts& f = *c.settings.foi;

    fouts(c, "\nOptions:\n\n");
    fouts(c, "switch_flag :  %s\n", truth(o.switch_flag));
    // These flags come from the description state that reset_listing cleared just before the first
    // listing, so they show it as it was reset.
    fouts(c, "is_ndos     :  %s\n", truth(c.desc.is_ndos));
    fouts(c, "is_files_bbs:  %s\n", truth(c.desc.is_files_bbs));
    fouts(c, "slash_d     :  %s\n", truth(o.slash_d));
    fouts(c, "slash_e     :  %s\n", truth(o.slash_e));
    fouts(c, "slash_s     :  %s\n", truth(o.slash_s));
    fouts(c, "slash_t     :  %s\n", truth(o.slash_t));
    fouts(c, "slash_v     :  %s\n", truth(o.slash_v));
    fouts(c, "slash_x     :  %s\n", truth(o.slash_x));
    fouts(c, "slash_z     :  %s\n", truth(o.slash_z));
    fouts(c, "display_tree:  %s\n", truth(o.display_tree));
    debug_pause(c);

    fouts(c, "\nFile Opts:\n\n");
    fouts(c, "clearscreen: %s\n", truth(f.clearscreen));
    fouts(c, "pause      : %s\n", truth(f.pause));
    fouts(c, "sorttype   : %d\n", static_cast<int>(f.sorttype));
    fouts(c, "reversesort: %s\n", truth(f.reversesort));
    fouts(c, "showcolumns: %d\n", f.showcolumns);
    fouts(c, "hpfs_show  : %d\n", f.hpfs_show);
    fouts(c, "coloropt   : %d\n", static_cast<int>(f.coloropt));
    fouts(c, "dircase    : %s\n", truth(f.dircase));
    fouts(c, "filecase   : %s\n", truth(f.filecase));
    fouts(c, "misccase   : %s\n", truth(f.misccase));
    fouts(c, "hpfscase   : %s\n", truth(f.hpfscase));
    fouts(c, "dirsfirst  : %s\n", truth(f.dirsfirst));
    fouts(c, "horizontal : %s\n", truth(f.horizontal));
    fouts(c, "filesonly  : %s\n", truth(f.filesonly));
    fouts(c, "allfiles   : %s\n", truth(f.allfiles));
    // Each separator byte goes through config_text as a one-character string, like the other
    // configured texts.
    fouts(c, "datechar   : %s\n", config_text(c, std::string(1, static_cast<char>(f.datechar))));
    fouts(c, "timechar   : %s\n", config_text(c, std::string(1, static_cast<char>(f.timechar))));
    fouts(c, "filekbdisp : %s\n", truth(f.filekbdisp));
    debug_pause(c);

    // This group has no title line: it carries on the file options after the pause.
    fouts(c, "sumkbdisp  : %s\n", truth(f.sumkbdisp));
    fouts(c, "commas     : %s\n", truth(f.commas));
    fouts(c, "widecolumns: %d\n", f.widecolumns);
    fouts(c, "bareformat : %s\n", truth(f.bareformat));
    fouts(c, "autoselect : %s\n", truth(f.autoselect));
    fouts(c, "autoselmin : %d\n", f.autoselmin);
    fouts(c, "autoselmax : %d\n", f.autoselmax);
    fouts(c, "autodesc   : %s\n", truth(f.autodesc));
    fouts(c, "usemask    : %d\n", f.usemask);
    fouts(c, "describemax: %d\n", f.describemax);
    fouts(c, "stripfield : %s\n", truth(f.stripfield));
    fouts(c, "hibitfilter: %s\n", truth(f.hibitfilter));
    fouts(c, "easizedisp : %s\n", truth(f.easizedisp));
    fouts(c, "num_masks  : %d\n", f.num_masks);
    debug_pause(c);

    // SLASH_TITLES and SLASH_LETTERS are indexed with the same i, so settings.slash must hold no
    // more entries than the six titles.
    fouts(c, "Slash Info:\n\n");
    for (size_t i = 0; i < c.settings.slash.size(); ++i) {
        const SlashList& s = c.settings.slash[i];
        // The field prefix is the switch letter in lower case: a letter X gives lines such as
        // "x_num      : 2".
        const std::string p(1, ascii_lower(SLASH_LETTERS[i]));
        fouts(c, SLASH_TITLES[i]);
        fouts(c, (p + "_num      : %d\n").c_str(), s.num);
        fouts(c, (p + "_help     : %s\n").c_str(), config_text(c, s.help));
        fouts(c, (p + "_desc     : %s\n").c_str(), config_text(c, s.desc));
        // Only the first num masks are printed, and never past MAX_MASKS, so a num larger than the
        // array does not read beyond it.
        for (int m = 0; m < s.num && m < SlashList::MAX_MASKS; ++m) {
            fouts(c, (p + "_mask[%02d] : %s\n").c_str(), m, config_text(c, s.masks[static_cast<size_t>(m)]));
        }
        debug_pause(c);
    }
}

}  // namespace qx
