// The help screen of /?: the command line and every switch, with the help
// texts of the six user mask switches as the configuration file gave them.
//
// Both listers write the same kind of screen from their own table of lines;
// qx ends its lines with CR LF and erases its pause prompt with blanks,
// qx_os2 ends them with LF and erases the prompt's row.
#include <iterator>
#include <string>

#include "lister/lister.h"

namespace qx {

namespace {

constexpr const char* NOTICE = "(C) Quorvex developers";
constexpr int MAX_COLUMNS = 6;

// What fills the one conversion of a help line.
enum class Fill {
    None,
    Slash,    // the help text of the user switch `slash`
    Columns,  // the greatest column count
};

struct HelpLine {
    const char* text;  // without its line end
    Fill fill = Fill::None;
    int slash = 0;
    bool blank_after = false;  // an empty line follows
};

// The option lines before the pause.
const HelpLine OS2_FIRST[] = {
    {" /A        Displays files with specified attributes."},
    {" attribs   D Directories    R Read-only files          H Hidden Files"},
    {"           S System files   A Files ready to archive   - Prefix meaning \"not\""},
    {" /B        Uses bare format (no heading information or summary)."},
    {" /C        Clear screen before display."},
    {" /D        Display directories only."},
    {" /DT       Display directory tree."},
    {" /E        %s", Fill::Slash, 0},
    {" /F[FS]    Display sizes in kbytes instead of bytes (Files/Summary)."},
    {" /H        Display (or sort) files horizontally instead of vertically."},
    {" /J        Output to STDOUT (uses Black/White)."},
    {" /K        Do NOT use Color for output."},
    {" /L[DFHMA] Use lowercase dirs/files/hpfs/misc/all, default /L = all."},
    {" /O        List by files in sorted order."},
    {" sortord   N By name (alphabetic)         S By size (smallest first)"},
    {"           E By extension (alphabetic)    D By date (earliest first)"},
    {"           G Group directories first      H Do NOT Group dirs first"},
    {"           Z Do not sort                  - Reverse sort order"},
};

// The option lines after the pause.
const HelpLine OS2_SECOND[] = {
    {" /P        Pauses after each screenful of information."},
    {" /Q        Quick descriptions.  If FILES.BBS, display 1st line only."},
    {" /R        Toggle automatic reading of descriptions."},
    {" /S        %s", Fill::Slash, 1},
    {" /T        %s", Fill::Slash, 2},
    {" /V        %s", Fill::Slash, 3},
    {" /W        Uses wide list format."},
    {" /X        %s", Fill::Slash, 4},
    {" /Y#       # of columns to display on HPFS drives, 1-%d (i.e., /Y1).", Fill::Columns},
    {" /Z        %s", Fill::Slash, 5},
    {" /#        Where # is 1 to %d, number of columns to display.", Fill::Columns, 0, true},
};

const HelpLine DOS_FIRST[] = {
    {" /A       Displays files with specified attributes."},
    {" attribs  D Directories    R Read-only files          H Hidden Files"},
    {"          S System files   A Files ready to archive   - Prefix meaning \"not\""},
    {" /B       Uses bare format (no heading information or summary)."},
    {" /C       Clear screen before display."},
    {" /D       Display directories only."},
    {" /DT      Display directory tree."},
    {" /E       %s", Fill::Slash, 0},
    {" /F[FS]   Display sizes in kbytes instead of bytes (Files/Summary)."},
    {" /H       Display (or sort) files horizontally instead of vertically."},
    {" /J       Output to STDOUT (uses Black/White)."},
    {" /K       Do NOT use Color for output."},
    {" /L[DFMA] Use lowercase (dirs, files, misc, all).  Default=All."},
    {" /O       List by files in sorted order."},
    {" sortord  N By name (alphabetic)         S By size (smallest first)"},
    {"          E By extension (alphabetic)    D By date (earliest first)"},
    {"          G Group directories first      H Do NOT sort directories first"},
    {"          Z Do Not Sort                  - Reverse sort order"},
};

const HelpLine DOS_SECOND[] = {
    {" /P       Pauses after each screenful of information."},
    {" /S       %s", Fill::Slash, 1},
    {" /T       %s", Fill::Slash, 2},
    {" /V       %s", Fill::Slash, 3},
    {" /W       Uses wide list format."},
    {" /X       %s", Fill::Slash, 4},
    {" /Z       %s", Fill::Slash, 5},
    {" /#       Where # is 1 to %d, number of columns to display.", Fill::Columns, 0, true},
};

const char* const CLOSING[] = {
    "Switches may be preset in the QXCMD environment variable.  Override",
    "preset switches by prefixing any switch with - (hyphen)--for example, /-W.",
};

// What a user of this host's shell needs beside the switches: the first
// line names the program.
const char* const SHELL[] = {
    "In a Unix shell: %s [switches] [target ...] [--] [target ...]",
    " Targets the PC way (C:\\SRC\\*.TXT) or as the shell gives them (/usr, ~/src,",
    " *.txt); several are listed in turn.  --  ends the switches.",
    " --help  this screen                  --version  the title line",
    " --color[=WHEN]  colour codes: always (no WHEN), never, or auto (a terminal)",
    " Exit status: 0 listed; 1 a target failed or matched nothing, or an invalid",
    " switch; 2 a failed write or no memory.  Configuration file: $QXINI, else",
    " $XDG_CONFIG_HOME/quorvex/QX.INI (~/.config/...), else QX.INI by the program.",
};

template <size_t N>
void write_lines(Context& c, const HelpLine (&lines)[N], const char* eol) {
    for (const HelpLine& line : lines) {
        std::string fmt = std::string(line.text) + eol;
        if (line.blank_after) fmt += eol;
        switch (line.fill) {
            case Fill::None:
                fouts(c, fmt.c_str());
                break;
            case Fill::Slash:
                fouts(c, fmt.c_str(), config_text(c, c.settings.slash[static_cast<size_t>(line.slash)].help));
                break;
            case Fill::Columns:
                fouts(c, fmt.c_str(), MAX_COLUMNS);
                break;
        }
    }
}

// The pause in the middle of the help on screens of up to 36 rows. Any key
// goes on, ESC too; "q" ends the run there, as at a Unix pager's pause.
void help_pause(Context& c) {
    fg(c, c.settings.foi->PauseColor);
    fouts(c, "Press any key to continue...");
    int x = 0, row = 0;
    if (!c.traits.blank_erase) c.con.get_xy(x, row);
    fg(c, c.settings.foi->SeparatorLines);
    const int key = c.con.read_key();
    if (c.traits.blank_erase) {
        fouts(c, "\r           \r");
    } else {
        c.con.goto_xy(0, row);
        c.con.clear_eol();
    }
    if (key == 'q' || key == 'Q') throw RunEnd{0};
}

}  // namespace

void help(Context& c) {
    // The line ends of the listing: CR LF only where the DOS program writes
    // them on a screen.
    const char* eol = c.traits.crlf_line_ends && c.pager.on_screen() ? "\r\n" : "\n";
    const bool os2 = c.traits.os2_switches;
    const FileOpts& fo = *c.settings.foi;

    fg(c, fo.HeaderName);
    fouts(c, "%s%s", eol, c.traits.title);
    fg(c, fo.HeaderVersion);
    fouts(c, " %s", QX_VERSION);
    fg(c, fo.LabelFileSysType);
    fouts(c, (std::string("              %s") + eol + eol).c_str(), NOTICE);

    fg(c, fo.VolumeText);
    fouts(c, (std::string("QX [drive:][path][filename] [options]") + eol + eol).c_str());
    fouts(c, (std::string(" Where options are 1 or more of:") + eol + eol).c_str());

    fg(c, fo.SeparatorLines);
    if (os2) write_lines(c, OS2_FIRST, eol);
    else write_lines(c, DOS_FIRST, eol);

    if (c.term.screenheight <= 36 && can_prompt(c)) help_pause(c);

    if (os2) write_lines(c, OS2_SECOND, eol);
    else write_lines(c, DOS_SECOND, eol);
    for (const char* line : CLOSING) fouts(c, (std::string(line) + eol).c_str());

    fouts(c, eol);
    fouts(c, (std::string(SHELL[0]) + eol).c_str(), c.traits.program);
    for (size_t i = 1; i < std::size(SHELL); ++i) fouts(c, (std::string(SHELL[i]) + eol).c_str());
}

}  // namespace qx
