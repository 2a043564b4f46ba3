// The settings dump of the debug switch, on the simulated PC.
#include <gtest/gtest.h>

#include "lister/lister.h"
#include "tests/support/sim_pc.h"

namespace qx {
namespace {

using sim::SimPC;

struct DumpRun {
    SimPC pc;
    Settings setup;
    Context c;

    DumpRun(const std::string& ini, int height = 120) : pc(80, height), c(pc.platform(), Variant::Os2, setup) {
        pc.set_env("QXINI", "/test/qx.ini");
        pc.add_host_file("/test/qx.ini", ini);
        read_ini_file(setup, c.traits, c.sys, "C:\\QX\\QX_OS2.EXE");
        c.term.screenheight = height;
    }
};

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(Dump, StandardOutputStillWaitsForKeys) {
    DumpRun r("UseColor=STDOUT\nDateChar='.'\nSortType=SIZE\nOS2FileMask=*.C\nOS2FileMaskColor=Red\n"
              "Slash_X_List=*.EXE *.COM\nSlash_X_Help=Programs\nSlash_X_Desc=Exe\n");
    r.setup.options.slash_x = 1;
    display_options(r.c);
    EXPECT_EQ(r.pc.keys_waited(), 9);  // three groups and six switches
    const std::string out = r.pc.stdout_text();
    EXPECT_EQ(count(out, "\nPress any key...\n"), 9u);
    EXPECT_EQ(out.rfind("\nOptions:\n\nswitch_flag :  False\nis_ndos     :  False\n", 0), 0u) << out;
    for (const char* part : {
             "slash_x     :  True\nslash_z     :  False\ndisplay_tree:  False\n\nPress any key...\n\nFile Opts:\n\nclearscreen: False\n",
             "sorttype   : 3\n", "coloropt   : 2\n", "datechar   : .\ntimechar   : :\n",
             "filekbdisp : False\n\nPress any key...\nsumkbdisp  : False\n",
             "usemask    : 0\ndescribemax: 0\n", "num_masks  : 1\n\nPress any key...\nSlash Info:\n\nslash_e:\n\n",
             // a switch without masks: its count, its texts, no mask lines
             "slash_e:\n\ne_num      : 0\ne_help     : (Undefined)\ne_desc     : Undefined\n\nPress any key...\n",
             "slash_s:\n\ns_num      : 0\n",
             "slash_t    :\n\nt_num      : 0\n",
             "slash_x    :\n\nx_num      : 2\nx_help     : Programs\nx_desc     : Exe\n"
             "x_mask[00] : *.EXE\nx_mask[01] : *.COM\n\nPress any key...\n",
             "slash_z    :\n\nz_num      : 0\nz_help     : (Undefined)\nz_desc     : Undefined\n\nPress any key...\n",
         }) {
        EXPECT_NE(out.find(part), std::string::npos) << "missing:\n" << part << "\nin:\n" << out;
    }
    EXPECT_EQ(out.size() - out.rfind("z_desc"), std::string("z_desc     : Undefined\n\nPress any key...\n").size());
    // Nothing went to the screen but the clearing of the pauses.
    for (int y = 0; y < 120; ++y) EXPECT_EQ(r.pc.row(y), "") << y;
}

TEST(Dump, ScreenPromptStaysAndTheNextGroupStartsOverIt) {
    DumpRun r("");
    display_options(r.c);
    EXPECT_EQ(r.pc.keys_waited(), 9);
    // The first pause clears the empty row above its prompt; the next group
    // begins with a line end, so the prompt stays visible.
    EXPECT_EQ(r.pc.row(13), "display_tree:  False");
    EXPECT_EQ(r.pc.row(14), "");
    EXPECT_EQ(r.pc.row(15), "Press any key...");
    EXPECT_EQ(r.pc.row(16), "File Opts:");
    // The third group starts right at the left edge of the second prompt.
    EXPECT_EQ(r.pc.row(35), "filekbdisp : False");
    EXPECT_EQ(r.pc.row(36), "");
    EXPECT_EQ(r.pc.row(37), "sumkbdisp  : False");
}

TEST(Dump, WritesInTheCurrentColourAndSetsNone) {
    DumpRun r("");
    r.pc.platform().con.set_attr(0x1E);
    display_options(r.c);
    EXPECT_EQ(r.pc.attr(0, 1), 0x1E);
    EXPECT_EQ(r.pc.attr(0, 37), 0x1E);
}

// Code page 437 texts of the file read the same in the dump and the header.
TEST(Dump, TextsOfTheFileDecodedAsEverywhere) {
    DumpRun r("UseColor=STDOUT\nDateChar='\x82'\nSlash_S_Desc=Caf\x82\n");
    display_options(r.c);
    const std::string out = r.pc.stdout_text();
    EXPECT_NE(out.find("datechar   : \xC3\xA9\n"), std::string::npos) << out;
    EXPECT_NE(out.find("s_desc     : Caf\xC3\xA9\n"), std::string::npos) << out;
    act_on(r.c, read_command_line(r.setup, r.c.traits, r.c.sys, {"QX_OS2", "/S"}));
    EXPECT_NE(r.c.listing.display.find("(Caf\xC3\xA9)"), std::string::npos) << r.c.listing.display;
}

}  // namespace
}  // namespace qx
