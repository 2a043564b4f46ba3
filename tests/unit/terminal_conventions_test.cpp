// The terminal conventions of the host: NO_COLOR, TERM=dumb and a window
// resized while the program runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "lister/lister.h"
#include "platform/host/host_console.h"
#include "tests/support/pipe.h"
#include "tests/support/sim_pc.h"

namespace qx {
namespace {

// The colour mode a run starts the listing with: defaults, then QX.INI.
TEST(TerminalConventions, NoColorIsTheDefaultTheFileStillDecides) {
    struct Case {
        std::optional<std::string> no_color;
        const char* ini;  // nullptr: no configuration file
        ColorOpt coloropt;
    } cases[] = {
        {std::nullopt, nullptr, ColorOpt::Color},
        {"", nullptr, ColorOpt::Color},                     // set but empty: no request
        {"1", nullptr, ColorOpt::Mono},
        {"0", nullptr, ColorOpt::Mono},                    // any text asks for no colour
        {"1", "[Color]\nClsColor = Red\n", ColorOpt::Mono},  // a file without UseColor keeps it
        {"1", "[Options]\nUseColor = COLOR\n", ColorOpt::Color},
        {"1", "[Options]\nUseColor = STDOUT\n", ColorOpt::Stdout},
        {std::nullopt, "[Options]\nUseColor = NONE\n", ColorOpt::Mono},
    };
    for (const Case& k : cases) {
        sim::SimPC pc(80, 25);
        if (k.no_color) pc.set_env("NO_COLOR", *k.no_color);
        pc.set_env("QXINI", "/home/user/.config/quorvex/QX.INI");
        if (k.ini) pc.add_host_file("/home/user/.config/quorvex/QX.INI", k.ini);
        Settings setup;
        Context c(pc.platform(), Variant::Os2, setup);
        init_qx_options(setup, c.sys);
        read_ini_file(setup, c.traits, c.sys, "C:\\QX\\QX_OS2.EXE");
        EXPECT_EQ(c.settings.foi->coloropt, k.coloropt) << "NO_COLOR=" << k.no_color.value_or("(unset)") << " ini "
                                               << (k.ini ? k.ini : "(none)");
    }
}

}  // namespace

namespace host {
namespace {

TEST(TerminalConventions, PlainMoves) {
    struct Case {
        ScreenPos from, to;
        const char* bytes;
        ScreenPos at;
    } cases[] = {
        {{7, 3}, {0, 3}, "\r", {0, 3}},
        {{7, 3}, {4, 3}, "\b\b\b", {4, 3}},
        {{2, 1}, {0, 3}, "\r\n\r\n", {0, 3}},
        {{2, 1}, {1, 2}, "\r\n", {0, 2}},   // down, then no move to the right
        {{5, 3}, {0, 1}, "\r", {0, 3}},    // up is not made, the column is
        {{3, 3}, {3, 3}, "", {3, 3}},
    };
    for (const Case& k : cases) {
        std::string out;
        ScreenPos at = append_plain_move(out, k.from, k.to);
        EXPECT_EQ(out, k.bytes) << k.from.x << "," << k.from.y << " to " << k.to.x << "," << k.to.y;
        EXPECT_EQ(at.x, k.at.x);
        EXPECT_EQ(at.y, k.at.y);
    }
    std::string erase;
    append_plain_erase(erase, 0, 6);
    EXPECT_EQ(erase, "     \r");
    erase.clear();
    append_plain_erase(erase, 3, 6);
    EXPECT_EQ(erase, "  \b\b");
    erase.clear();
    append_plain_erase(erase, 5, 6);
    EXPECT_EQ(erase, "");
}

using test::Pipe;

// Every console operation on a dumb terminal: the text and the plain moves,
// not one escape sequence.
TEST(TerminalConventions, DumbTerminalWritesNoEscapeSequence) {
    Pipe p;
    ConsoleSetup s;
    s.out_fd = p.wr;
    s.out_tty = true;
    s.escapes = false;
    s.width = 12;
    s.height = 4;
    s.start = {0, 3};
    HostConsole con(s);
    con.hide_cursor();
    con.set_attr(0x1E);
    con.scr_write("ab\n");
    con.clear_screen(0, 0, 11, 3);
    con.set_attr(0x0E);
    con.scr_write("Prompt...");
    int x = 0, y = 0;
    con.get_xy(x, y);
    EXPECT_EQ(x, 9);
    con.goto_xy(0, y);
    con.clear_eol();
    con.set_cursor_shape(6, 7);
    con.scr_write("0123456789ABCD");  // wraps at 12 as on any terminal
    con.restore();
    EXPECT_TRUE(con.has_screen());
    EXPECT_EQ(p.drain(), "ab\r\nPrompt...\r           \r0123456789AB\r\nCD");
}

// The console on a real pseudo-terminal follows a resize: the size it
// reports and the column where it wraps.
TEST(TerminalConventions, ScreenSizeFollowsTheTerminal) {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    winsize ws{};
    ws.ws_col = 20;
    ws.ws_row = 6;
    ASSERT_EQ(ioctl(slave, TIOCSWINSZ, &ws), 0);
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);  // the bytes arrive as written
    tcsetattr(slave, TCSANOW, &raw);

    ConsoleSetup s;
    s.out_fd = slave;
    s.out_tty = true;
    s.width = 80;  // the size known at start, before the resize
    s.height = 25;
    s.start = {0, 0};
    {
        HostConsole con(s);
        int w = 0, h = 0;
        con.screen_size(w, h);
        EXPECT_EQ(w, 20);
        EXPECT_EQ(h, 6);
        ws.ws_col = 8;
        ws.ws_row = 3;
        ASSERT_EQ(ioctl(slave, TIOCSWINSZ, &ws), 0);
        con.screen_size(w, h);
        EXPECT_EQ(w, 8);
        EXPECT_EQ(h, 3);
        con.scr_write("0123456789");
        con.flush();
    }
    std::string got;
    char buf[256];
    fcntl(master, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    EXPECT_NE(got.find("01234567\r\n89"), std::string::npos) << got;
    close(slave);
    close(master);
}

}  // namespace
}  // namespace host
}  // namespace qx
