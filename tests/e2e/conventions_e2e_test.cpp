// The terminal conventions in a real terminal: NO_COLOR leaves the screen
// without colours, TERM=dumb gets not one escape sequence.
#include <gtest/gtest.h>

#include <termios.h>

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

}  // namespace
}  // namespace qx::e2e
