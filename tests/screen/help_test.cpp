// The help screen of /?, on the simulated PC.
#include <gtest/gtest.h>

#include "lister/lister.h"
#include "tests/support/sim_pc.h"

namespace qx {
namespace {

using sim::SimPC;

// A lister context on the simulated PC with a configuration file read.
struct HelpRun {
    // Declared before `c`, so it is built first: members are initialised in declaration order, and
    // the context's initialiser takes this PC's platform.
    SimPC pc;
    // The settings handed to the context; the constructor body reads the configuration file into
    // them only after the context has been built.
    Settings setup;
    Context c;

    // The variable and the host file are put in place before read_ini_file runs, because the file
    // is found through QXINI; the program path is passed as it would be on the PC.
    HelpRun(int height, const std::string& ini, Variant v = Variant::Os2)
        : pc(80, height), c(pc.platform(), v, setup) {
        pc.set_env("QXINI", "/test/qx.ini");
        pc.add_host_file("/test/qx.ini", ini);
        read_ini_file(setup, c.traits, c.sys, "C:\\QX\\QX_OS2.EXE");
        // Set by hand, since nothing here asks the console for its size; the pause follows
        // screenheight, as DosProgramOnScreenErasesThePromptWithBlanks shows by setting it apart
        // from the screen's own height.
        c.term.screenwidth = 80;
        c.term.screenheight = height;
    }
};

// Six colour settings whose PC text attributes the tests read back: Bright Yellow is 14, Red 4,
// Bright Blue 9, Bright White 15, Cyan 3, and Green on Blue 0x12, with the background in the high
// four bits.
const char* const COLOURS =
    "HeaderName=Bright Yellow\nHeaderVersion=Red\nLabelFileSysType=Bright Blue\n"
    "VolumeText=Bright White\nSeparatorLines=Cyan\nPauseColor=Green on Blue\n";

// The rows of the OS/2 help on a 50-row screen, 49 in all from row 0; the /E and /T texts come
// from the Slash_E_Help and Slash_T_Help lines the tests add, so the other user switches read
// (Undefined). Row 14 is /E, row 28 /S and row 48 the closing empty row.
const std::vector<std::string> OS2_HELP = {
    "",
    "Quorvex/2 2.30.7              (C) Quorvex developers",
    "",
    "QX [drive:][path][filename] [options]",
    "",
    " Where options are 1 or more of:",
    "",
    " /A        Displays files with specified attributes.",
    " attribs   D Directories    R Read-only files          H Hidden Files",
    "           S System files   A Files ready to archive   - Prefix meaning \"not\"",
    " /B        Uses bare format (no heading information or summary).",
    " /C        Clear screen before display.",
    " /D        Display directories only.",
    " /DT       Display directory tree.",
    " /E        Everything I edit",
    " /F[FS]    Display sizes in kbytes instead of bytes (Files/Summary).",
    " /H        Display (or sort) files horizontally instead of vertically.",
    " /J        Output to STDOUT (uses Black/White).",
    " /K        Do NOT use Color for output.",
    " /L[DFHMA] Use lowercase dirs/files/hpfs/misc/all, default /L = all.",
    " /O        List by files in sorted order.",
    " sortord   N By name (alphabetic)         S By size (smallest first)",
    "           E By extension (alphabetic)    D By date (earliest first)",
    "           G Group directories first      H Do NOT Group dirs first",
    "           Z Do not sort                  - Reverse sort order",
    " /P        Pauses after each screenful of information.",
    " /Q        Quick descriptions.  If FILES.BBS, display 1st line only.",
    " /R        Toggle automatic reading of descriptions.",
    " /S        (Undefined)",
    " /T        Display text files.",
    " /V        (Undefined)",
    " /W        Uses wide list format.",
    " /X        (Undefined)",
    " /Y#       # of columns to display on HPFS drives, 1-6 (i.e., /Y1).",
    " /Z        (Undefined)",
    " /#        Where # is 1 to 6, number of columns to display.",
    "",
    "Switches may be preset in the QXCMD environment variable.  Override",
    "preset switches by prefixing any switch with - (hyphen)--for example, /-W.",
    "",
    "In a Unix shell: qx_os2 [switches] [target ...] [--] [target ...]",
    " Targets the PC way (C:\\SRC\\*.TXT) or as the shell gives them (/usr, ~/src,",
    " *.txt); several are listed in turn.  --  ends the switches.",
    " --help  this screen                  --version  the title line",
    " --color[=WHEN]  colour codes: always (no WHEN), never, or auto (a terminal)",
    " Exit status: 0 listed; 1 a target failed or matched nothing, or an invalid",
    " switch; 2 a failed write or no memory.  Configuration file: $QXINI, else",
    " $XDG_CONFIG_HOME/quorvex/QX.INI (~/.config/...), else QX.INI by the program.",
    "",
};

TEST(Help, TallScreenShowsEverythingWithoutPause) {
    // Fifty rows hold all 49 rows of the help, so nothing pauses.
    HelpRun r(50, std::string(COLOURS) + "Slash_E_Help=Everything I edit\nSlash_T_Help=Display text files.\n");
    help(r.c);
    EXPECT_TRUE(sim::rows_match(r.pc, 0, OS2_HELP)) << r.pc.dump();
    EXPECT_EQ(r.pc.keys_waited(), 0);
    // The cursor rests on the last, empty row of OS2_HELP: 49 rows are indices 0 to 48.
    EXPECT_EQ(r.pc.cursor_y(), 48);
    // Colours: name, version, notice, usage, options.
    EXPECT_EQ(r.pc.attr(0, 1), 14);
    // attr takes the column first: column 10 of row 1 is the first digit after "Quorvex/2 ", and
    // column 31 lies inside "(C)".
    EXPECT_EQ(r.pc.attr(10, 1), 4);
    EXPECT_EQ(r.pc.attr(31, 1), 9);
    // Row 3 is the usage line and row 5 the " Where options" line, both 15; row 7 is the /A line
    // and row 38 the second line of the QXCMD text, both 3.
    EXPECT_EQ(r.pc.attr(0, 3), 15);
    EXPECT_EQ(r.pc.attr(1, 5), 15);
    EXPECT_EQ(r.pc.attr(1, 7), 3);
    EXPECT_EQ(r.pc.attr(0, 38), 3);
}

TEST(Help, ShortScreenPausesAfterTheSortLines) {
    // At 25 and 36 rows the help pauses once, after the last sort-order row.
    for (int height : {25, 36}) {
        HelpRun r(height, std::string(COLOURS) + "Slash_E_Help=Everything I edit\nSlash_T_Help=Display text files.\n");
        r.pc.set_keys({27});  // ESC only continues
        help(r.c);
        EXPECT_EQ(r.pc.keys_waited(), 1) << height;
        // The prompt's row was erased and the help went on over it.
        std::vector<std::string> tail(OS2_HELP.end() - height, OS2_HELP.end());
        EXPECT_TRUE(sim::rows_match(r.pc, 0, tail)) << r.pc.dump();
    }
    // One row more, 37, and the same help needs no pause at all, even with no switch texts set.
    HelpRun tall(37, "");
    help(tall.c);
    EXPECT_EQ(tall.pc.keys_waited(), 0);
}

TEST(Help, PromptInPauseColourGoesWithStandardOutput) {
    // With /J the text, the prompt among it, goes to standard output; the
    // key is still waited for.
    HelpRun r(25, std::string(COLOURS) + "UseColor=STDOUT\n");
    help(r.c);
    EXPECT_EQ(r.pc.keys_waited(), 1);
    std::string out = r.pc.stdout_text();
    // On standard output the prompt is not taken back: the " /P" row follows it on the same line,
    // with no line end between them.
    EXPECT_NE(out.find("- Reverse sort order\nPress any key to continue... /P        Pauses"), std::string::npos)
        << out;
    // rfind from 0 tests a prefix: the output opens with an empty line and then the title.
    EXPECT_EQ(out.rfind("\nQuorvex/2 2.30.7              (C) Quorvex developers\n\n", 0), 0u);
    // Nothing reached the screen.
    EXPECT_EQ(r.pc.row(0), "");
}

// The simulated console, with a look at the screen whenever a key is waited for.
struct WatchedConsole : Console {
    // The simulated PC's own console, to which every call is passed on.
    Console& in;
    sim::SimPC& pc;
    std::vector<std::string> rows_at_key;  // the cursor's row at each key wait
    std::vector<int> attrs_at_key;         // the attribute of its first cell

    WatchedConsole(sim::SimPC& p) : in(p.platform().con), pc(p) {}
    // Looks at the screen before passing the wait on, so the record shows the prompt as it stands
    // while the key is awaited, before it is erased.
    int read_key() override {
        rows_at_key.push_back(pc.row(pc.cursor_y()));
        attrs_at_key.push_back(pc.attr(0, pc.cursor_y()));
        return in.read_key();
    }
    // Every other call goes straight to the wrapped console, so the screen and standard output are
    // those of the simulated PC.
    void screen_init() override { in.screen_init(); }
    void screen_size(int& w, int& h) override { in.screen_size(w, h); }
    void get_cursor_shape(int& s, int& e) override { in.get_cursor_shape(s, e); }
    void hide_cursor() override { in.hide_cursor(); }
    void set_cursor_shape(int s, int e) override { in.set_cursor_shape(s, e); }
    void set_attr(int a) override { in.set_attr(a); }
    void scr_write(std::string_view t) override { in.scr_write(t); }
    void get_xy(int& x, int& y) override { in.get_xy(x, y); }
    void goto_xy(int x, int y) override { in.goto_xy(x, y); }
    void clear_eol() override { in.clear_eol(); }
    void clear_screen(int l, int t, int r, int b) override { in.clear_screen(l, t, r, b); }
    bool out_is_tty() override { return in.out_is_tty(); }
    bool has_screen() override { return in.has_screen(); }
    bool utf8() override { return in.utf8(); }
    void write_stdout(std::string_view t) override { in.write_stdout(t); }
    void write_stderr(std::string_view t) override { in.write_stderr(t); }
    void flush() override { in.flush(); }
    void restore() override { in.restore(); }
};

TEST(Help, PromptInPauseColourIsErasedAfterTheKey) {
    HelpRun r(25, COLOURS);
    WatchedConsole con(r.pc);
    // A platform that shares the simulated PC's files and system but routes every console call
    // through the watcher.
    Platform plat{r.pc.platform().fs, con, r.pc.platform().sys};
    Settings setup;
    Context c(plat, Variant::Os2, setup);
    // The file options read from COLOURS are copied into setup after the context was built from
    // it, so the prompt gets PauseColor.
    setup.fo = r.c.settings.fo;
    // No screen_size call is made here, so the height that drives the pause is set by hand.
    c.term.screenheight = 25;
    help(c);
    ASSERT_EQ(con.rows_at_key.size(), 1u);
    EXPECT_EQ(con.rows_at_key[0], "Press any key to continue...");
    // 0x12 is PauseColor, Green on Blue, in the prompt's first cell.
    EXPECT_EQ(con.attrs_at_key[0], 0x12);
    // Its row (the last, after the scroll) was cleared; the help went on there.
    EXPECT_EQ(r.pc.row(1), " /P        Pauses after each screenful of information.");
    EXPECT_EQ(r.pc.row(0), "           Z Do not sort                  - Reverse sort order");
}

TEST(Help, WithoutColourEverythingKeepsTheStartingAttribute) {
    // /K /? : the colour was switched off before the help.
    HelpRun off(50, std::string(COLOURS) + "UseColor=NONE\n");
    // Every cell of the first 40 rows keeps attribute 7, the one the console held before the help.
    help(off.c);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x) ASSERT_EQ(off.pc.attr(x, y), 7) << x << "," << y;
    // /? /K : the help comes before /K is read, in colour.
    HelpRun on(50, COLOURS);
    help(on.c);
    EXPECT_EQ(on.pc.attr(0, 1), 14);
    EXPECT_EQ(on.pc.attr(1, 7), 3);
}

TEST(Help, ConfigurationTextCannotDriveTheTerminal) {
    // The escape byte in the /E text reaches the screen as "?", so the characters after it are
    // plain text.
    HelpRun r(50, "Slash_E_Help=Red \x1B[31m alert\nSlash_S_Help=Caf\x82 list\n");
    help(r.c);
    EXPECT_EQ(r.pc.row(14), " /E        Red ?[31m alert");
    EXPECT_EQ(r.pc.row(28), " /S        Caf\xC3\xA9 list");  // code page 437 text shown as UTF-8
}

// With /J the DOS program's help ends its lines as its listing does there:
// with LF, as on every host's standard output.
TEST(Help, DosProgramLines) {
    HelpRun r(25, "UseColor=STDOUT\nSlash_X_Help=Executables\n", Variant::Dos);
    help(r.c);
    // One key is waited for at 25 rows, though everything goes to standard output.
    EXPECT_EQ(r.pc.keys_waited(), 1);
    // After the prompt come a carriage return, blanks and another carriage return, and the " /P"
    // line is written from the start of that same line.
    const std::string expected =
        "\nQuorvex 2.30.7              (C) Quorvex developers\n\n"
        "QX [drive:][path][filename] [options]\n\n"
        " Where options are 1 or more of:\n\n"
        " /A       Displays files with specified attributes.\n"
        " attribs  D Directories    R Read-only files          H Hidden Files\n"
        "          S System files   A Files ready to archive   - Prefix meaning \"not\"\n"
        " /B       Uses bare format (no heading information or summary).\n"
        " /C       Clear screen before display.\n"
        " /D       Display directories only.\n"
        " /DT      Display directory tree.\n"
        " /E       (Undefined)\n"
        " /F[FS]   Display sizes in kbytes instead of bytes (Files/Summary).\n"
        " /H       Display (or sort) files horizontally instead of vertically.\n"
        " /J       Output to STDOUT (uses Black/White).\n"
        " /K       Do NOT use Color for output.\n"
        " /L[DFMA] Use lowercase (dirs, files, misc, all).  Default=All.\n"
        " /O       List by files in sorted order.\n"
        " sortord  N By name (alphabetic)         S By size (smallest first)\n"
        "          E By extension (alphabetic)    D By date (earliest first)\n"
        "          G Group directories first      H Do NOT sort directories first\n"
        "          Z Do Not Sort                  - Reverse sort order\n"
        "Press any key to continue...\r           \r"
        " /P       Pauses after each screenful of information.\n"
        " /S       (Undefined)\n"
        " /T       (Undefined)\n"
        " /V       (Undefined)\n"
        " /W       Uses wide list format.\n"
        " /X       Executables\n"
        " /Z       (Undefined)\n"
        " /#       Where # is 1 to 6, number of columns to display.\n\n"
        "Switches may be preset in the QXCMD environment variable.  Override\n"
        "preset switches by prefixing any switch with - (hyphen)--for example, /-W.\n"
        "\n"
        "In a Unix shell: qx [switches] [target ...] [--] [target ...]\n"
        " Targets the PC way (C:\\SRC\\*.TXT) or as the shell gives them (/usr, ~/src,\n"
        " *.txt); several are listed in turn.  --  ends the switches.\n"
        " --help  this screen                  --version  the title line\n"
        " --color[=WHEN]  colour codes: always (no WHEN), never, or auto (a terminal)\n"
        " Exit status: 0 listed; 1 a target failed or matched nothing, or an invalid\n"
        " switch; 2 a failed write or no memory.  Configuration file: $QXINI, else\n"
        " $XDG_CONFIG_HOME/quorvex/QX.INI (~/.config/...), else QX.INI by the program.\n";
    // The whole output is compared byte for byte, so a carriage return in any line end but the
    // prompt's would fail.
    EXPECT_EQ(r.pc.stdout_text(), expected);
}

TEST(Help, DosProgramOnScreenErasesThePromptWithBlanks) {
    // A 50-row screen but a screenheight of 36, set below: the pause follows the height in the
    // context.
    HelpRun r(50, "", Variant::Dos);
    r.c.term.screenheight = 36;
    help(r.c);
    EXPECT_EQ(r.pc.keys_waited(), 1);
    // Fifty rows need no scroll, so the prompt sat on row 25 and " /P" took its place; row 24 is
    // the last sort row.
    EXPECT_EQ(r.pc.row(25), " /P       Pauses after each screenful of information.");
    EXPECT_EQ(r.pc.row(24), "          Z Do Not Sort                  - Reverse sort order");
    // The DOS list has no /Q, /R or /Y# rows, so the QXCMD text starts at row 34.
    EXPECT_EQ(r.pc.row(34), "Switches may be preset in the QXCMD environment variable.  Override");
}

}  // namespace
}  // namespace qx
