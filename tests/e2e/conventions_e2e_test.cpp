// The terminal conventions in a real terminal: NO_COLOR leaves the screen
// without colours, TERM=dumb gets not one escape sequence.
#include <gtest/gtest.h>

#include <termios.h>
#include <unistd.h>

#include <string>

#include "tests/e2e/harness.h"

namespace qx::e2e {
namespace {

Command help_run(const std::string& term, bool no_color) {
    Command cmd{bin_path("qx_os2"), {"/?"}, {{"LANG", "C.UTF-8"}, {"TERM", term}, {"QXINI", "/nonexistent/QX.INI"}}, ""};
    if (no_color) cmd.env["NO_COLOR"] = "1";
    return cmd;
}

// How many cells of the screen carry a colour other than the terminal's
// plain white (or default) on black (or default).
int coloured_cells(const Terminal& t) {
    int n = 0;
    for (int y = 0; y < t.rows(); ++y) {
        for (int x = 0; x < t.cols(); ++x) {
            int fg = t.fg(x, y), bg = t.bg(x, y);
            if ((fg != -1 && fg != 7) || (bg != -1 && bg != 0)) ++n;
        }
    }
    return n;
}

TEST(ConventionsE2E, NoColorLeavesTheScreenWithoutColours) {
    for (bool no_color : {false, true}) {
        Terminal t(80, 40);  // tall enough for the help without its pause
        t.start(help_run("xterm", no_color));
        ASSERT_TRUE(t.wait_exit()) << t.dump();
        EXPECT_EQ(t.exit_code(), 0);
        ASSERT_TRUE(t.wait_for_text(" /Z        (Undefined)")) << t.dump();
        if (no_color) {
            EXPECT_EQ(coloured_cells(t), 0) << t.dump();
        } else {
            EXPECT_GT(coloured_cells(t), 100) << t.dump();
        }
    }
}

TEST(ConventionsE2E, DumbTerminalGetsNoEscapeSequence) {
    Terminal t(80, 25);  // the help pauses halfway
    t.start(help_run("dumb", false));
    ASSERT_TRUE(t.wait_for_text("Press any key to continue...")) << t.dump();
    ASSERT_TRUE(t.settle());
    t.send("x");
    ASSERT_TRUE(t.wait_exit()) << t.dump();
    EXPECT_EQ(t.exit_code(), 0);
    EXPECT_EQ(t.output().find('\x1b'), std::string::npos) << t.output();
    // The prompt was erased on its row with blanks, and the help went on there.
    EXPECT_TRUE(t.wait_for_text(" /P        Pauses after each screenful of information.")) << t.dump();
    for (const std::string& row : t.screen()) EXPECT_EQ(row.find("Press any key"), std::string::npos) << t.dump();
    EXPECT_NE(t.output().find("Press any key to continue...\r" + std::string(79, ' ') + "\r /P "), std::string::npos);
    // The keyboard got its mode back.
    termios mode = t.tty_mode();
    EXPECT_TRUE(mode.c_lflag & ICANON);
    EXPECT_TRUE(mode.c_lflag & ECHO);
}

// A folder of 60 files named F00.TXT to F59.TXT.
struct ManyFiles : ScratchDir {
    ManyFiles() {
        for (int i = 0; i < 60; ++i) file("F" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".TXT");
    }
};

// The rows of entries on the screen when the listing's first pause waits.
// A QXCMD /? shows the help first; on a short screen the help pauses, and
// `resize_at_help` resizes the terminal there, before the listing starts.
int rows_before_first_pause(const ManyFiles& dir, int rows, int resize_at_help) {
    Terminal t(80, rows);
    t.start({bin_path("qx_os2"),
             {"/1", "/P"},
             {{"LANG", "C.UTF-8"}, {"TERM", "xterm"}, {"QXINI", "/nonexistent/QX.INI"}, {"QXCMD", "/?"}},
             dir.path()});
    if (rows <= 36) {
        EXPECT_TRUE(t.wait_for_text("Press any key to continue...")) << t.dump();
        EXPECT_TRUE(t.settle());
        if (resize_at_help) t.resize(80, resize_at_help);
        t.send("x");
    }
    EXPECT_TRUE(t.wait_for_text("Directory of:")) << t.dump();
    EXPECT_TRUE(t.wait_for_text("Press any key to continue ([ESC] to quit)")) << t.dump();
    EXPECT_TRUE(t.settle());
    int entries = 0;
    for (const std::string& row : t.screen())
        if (row.find(".TXT") != std::string::npos || row.find(".txt") != std::string::npos) ++entries;
    t.send("\x1b");
    EXPECT_TRUE(t.wait_exit()) << t.dump();
    return entries;
}

TEST(ConventionsE2E, AResizedTerminalIsPagedByItsNewSize) {
    ManyFiles dir;
    const int short_page = rows_before_first_pause(dir, 25, 0);
    const int tall_page = rows_before_first_pause(dir, 40, 0);
    ASSERT_LT(short_page, tall_page);
    EXPECT_EQ(rows_before_first_pause(dir, 25, 40), tall_page);
}

}  // namespace
}  // namespace qx::e2e
