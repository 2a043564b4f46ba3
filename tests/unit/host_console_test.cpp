// The host console without a terminal: its sequences read back from a pipe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>

#include "platform/host/host_console.h"
#include "tests/support/null_machine.h"
#include "tests/support/pipe.h"

namespace qx::host {
namespace {

using test::Pipe;

// A console on a 10x4 "terminal" that is a pipe, its cursor at the top left.
ConsoleSetup screen_on(int fd, bool tty = true) {
    // out_tty decides whether any screen control is written; NoScreenMeansPlainText passes false.
    // Tests that read keys set key_fd themselves.
    ConsoleSetup s;
    s.out_fd = fd;
    s.out_tty = tty;
    s.width = 10;
    s.height = 4;
    s.utf8 = true;
    s.start = {0, 0};
    return s;
}

TEST(HostConsole, ColourTableAndSgr) {
    const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // black blue green cyan red magenta yellow white
    for (int pc = 0; pc < 8; ++pc) EXPECT_EQ(ansi_color(pc), ansi[pc]) << pc;
    struct Case {
        int attr;
        const char* sgr;
    } cases[] = {
        {0x07, "\x1b[0;39;49m"},   {0x1E, "\x1b[0;93;44m"},   {0x0C, "\x1b[0;91;49m"},
        {0x8E, "\x1b[0;5;93;49m"}, {0x4F, "\x1b[0;97;41m"},   {0x70, "\x1b[0;30;47m"},
        {0x00, "\x1b[0;30;49m"},   {0x13, "\x1b[0;36;44m"},   {0x87, "\x1b[0;5;39;49m"},
        {0x0F, "\x1b[0;97;49m"},   {0x17, "\x1b[0;37;44m"},   {0x08, "\x1b[0;90;49m"},
    };
    // sgr_sequence reads the low four bits as the foreground, where 8 picks the bright 90s codes,
    // the next three as the background, and bit 7 as blink "5". Grey 7 on black 0 become the
    // terminal's defaults 39 and 49, but 7 on blue is a plain 37 and black text an explicit 30.
    // For example 0x1E is foreground 0xE, giving 93, on background 1, giving 44.
    for (const auto& c : cases) EXPECT_EQ(sgr_sequence(c.attr), c.sgr) << std::hex << c.attr;
}

// The console remembers the last attribute it wrote. An equal set_attr adds nothing, and one
// followed by no text is dropped. The closing set_attr(7) is written because clear_eol uses the
// current attribute.
TEST(HostConsole, SgrOnlyWhenTheAttributeChanges) {
    Pipe p;
    HostConsole con(screen_on(p.wr));
    con.scr_write("a");  // the starting attribute 7 is the terminal's own colours: no code
    con.set_attr(0x1E);
    con.scr_write("b");
    con.set_attr(0x1E);
    con.scr_write("c");
    con.set_attr(0x0C);  // never used for text: never written
    con.set_attr(0x1E);
    con.scr_write("d");
    con.set_attr(7);
    con.clear_eol();
    con.flush();
    EXPECT_EQ(p.drain(), "a\x1b[0;93;44mbcd\x1b[0;39;49m\x1b[K");
}

// append_move writes the vertical move first, then the horizontal one. A one-cell move leaves out
// the count, a move to column 0 is "\r", and no move writes nothing. For example (4,2) to (1,3) is
// "\x1b[B" then "\x1b[3D".
TEST(HostConsole, CursorMoves) {
    struct Case {
        int fx, fy, tx, ty;
        const char* seq;
    } cases[] = {
        {5, 3, 0, 1, "\x1b[2A\r"}, {0, 0, 3, 0, "\x1b[3C"},  {4, 2, 1, 3, "\x1b[B\x1b[3D"},
        {7, 2, 7, 2, ""},          {1, 0, 2, 0, "\x1b[C"},   {0, 5, 0, 4, "\x1b[A"},
    };
    for (const auto& c : cases) {
        std::string out;
        append_move(out, c.fx, c.fy, c.tx, c.ty);
        EXPECT_EQ(out, c.seq) << c.fx << "," << c.fy << " -> " << c.tx << "," << c.ty;
    }
}

TEST(HostConsole, WrapAndScrollTracking) {
    struct Case {
        const char* name;
        ScreenPos from;
        const char* text;
        TextMode mode;
        const char* out;
        ScreenPos to;
    } cases[] = {
        {"plain row", {0, 0}, "abc", TextMode::Screen, "abc", {3, 0}},
        {"wraps at the edge", {0, 0}, "abcdefg", TextMode::Screen, "abcde\r\nfg", {2, 1}},
        {"exactly full", {0, 1}, "abcde", TextMode::Screen, "abcde\r\n", {0, 2}},
        {"line end", {3, 0}, "x\ny", TextMode::Screen, "x\r\ny", {1, 1}},
        {"scrolls at the bottom", {0, 2}, "a\nb\nc", TextMode::Screen, "a\r\nb\r\nc", {1, 2}},
        {"wraps at the bottom", {3, 2}, "abcd", TextMode::Screen, "ab\r\ncd", {2, 2}},
        {"wide char that does not fit", {3, 0}, "x\xE6\x97\xA5", TextMode::Screen, "x\r\n\xE6\x97\xA5", {2, 1}},
        {"combining mark", {0, 0}, "e\xCC\x81", TextMode::Screen, "e\xCC\x81", {1, 0}},
        {"controls", {0, 0}, "a\x1b\x07\xC2\x9B", TextMode::Screen, "a???", {4, 0}},
        {"malformed byte", {0, 0}, "a\xFF", TextMode::Screen, "a?", {2, 0}},
        {"carriage return", {4, 1}, "\rz", TextMode::Screen, "\rz", {1, 1}},
        {"plain mode keeps the text", {0, 0}, "abcdefg\nh", TextMode::Plain, "abcdefg\nh", {1, 2}},
    };
    // The screen is 5 by 3. A row filled exactly wraps at once, so "abcde" from (0,1) ends at
    // (0,2). A line end on the last row scrolls and y stays 2. A wide character needing two cells
    // where one is left moves whole to the next row. Controls, C1 characters and malformed bytes
    // each become one "?" cell, and a combining mark adds no cell. Plain mode writes text
    // unchanged but still tracks position: "abcdefg\nh" wraps after five, so "h" ends at (1,2).
    for (const auto& c : cases) {
        std::string out;
        ScreenPos pos = c.from;
        put_screen_text(out, pos, 5, 3, c.text, Charset::Unicode, c.mode);
        EXPECT_EQ(out, c.out) << c.name;
        EXPECT_EQ(pos.x, c.to.x) << c.name;
        EXPECT_EQ(pos.y, c.to.y) << c.name;
    }
    // In code page 437 every byte is a cell, C1 bytes included as "?"; in
    // any other single-byte set every byte above 0x7F is "?", one cell, and
    // the UTF-8 of a name is as many cells as it has bytes.
    struct ByteCase {
        Charset cs;
        const char* text;
        const char* out;
    } byte_cases[] = {
        {Charset::Cp437, "\xBA\x9B\xC4", "\xBA?\xC4"},
        {Charset::Ascii, "\xBA\x9B\xC4", "???"},
        {Charset::Ascii, "caf\xC3\xA9", "caf??"},
        {Charset::Ascii, "\x7F\x80\xFFz", "???z"},
    };
    // The screen is 8 wide so no case wraps. Every byte, kept or turned to "?", moves x one cell,
    // including DEL, so "caf\xC3\xA9" ends at x 5.
    for (const auto& c : byte_cases) {
        std::string out;
        ScreenPos pos;
        put_screen_text(out, pos, 8, 3, c.text, c.cs, TextMode::Screen);
        EXPECT_EQ(out, c.out) << c.text;
        EXPECT_EQ(pos.x, static_cast<int>(strlen(c.text))) << c.text;
    }
}

// The four line ends on a four-row screen scroll once, leaving "Press" on row 3 at x 5. goto_xy(0,
// 3) then costs only "\r", and (0, 1) is two rows up. x 10, one past the last column, and x -1
// leave the cursor and write nothing.
TEST(HostConsole, PromptErasedOnItsRow) {
    Pipe p;
    HostConsole con(screen_on(p.wr));
    con.screen_init();
    con.scr_write("one\ntwo\nthree\nfour\n");  // the last line end scrolls
    con.scr_write("Press");
    int x, y;
    con.get_xy(x, y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 3);
    con.goto_xy(0, y);
    con.clear_eol();
    con.goto_xy(0, 1);
    con.goto_xy(10, 0);  // outside: ignored
    con.goto_xy(-1, 0);
    con.get_xy(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 1);
    con.flush();
    EXPECT_EQ(p.drain(), "one\r\ntwo\r\nthree\r\nfour\r\nPress\r\x1b[K\x1b[2A");
}

// write_stdout passes its text as it is, keeping "\n" rather than "\r\n", yet the console still
// tracks it. After "line\n  Press" the cursor is at (7, 1), so goto_xy(0, 1) costs only "\r".
TEST(HostConsole, StandardOutputTextMovesTheCursorToo) {
    Pipe p;
    HostConsole con(screen_on(p.wr));
    con.write_stdout("line\n  Press");
    int x, y;
    con.get_xy(x, y);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 1);
    con.goto_xy(0, y);
    con.flush();
    EXPECT_EQ(p.drain(), "line\n  Press\r");
}

// The attribute is written before the erase. A whole-screen clear is "\x1b[2J" then home, and the
// cursor then moves back to (2, 1). Rectangle corners are inclusive: columns 3 to 5 give "\x1b[3X"
// on rows 2 and 3. The cursor is left at (3, 3), so the way back is two up and one left.
TEST(HostConsole, ClearScreen) {
    Pipe p;
    HostConsole con(screen_on(p.wr));
    con.goto_xy(2, 1);
    con.set_attr(0x17);
    con.clear_screen(0, 0, 10, 4);  // the whole screen, as the lister asks for it
    con.flush();
    EXPECT_EQ(p.drain(), "\x1b[B\x1b[2C\x1b[0;37;44m\x1b[2J\x1b[H\x1b[B\x1b[2C");
    con.clear_screen(3, 2, 5, 3);  // a rectangle: its rows erased, the cursor back
    con.flush();
    EXPECT_EQ(p.drain(), "\x1b[B\x1b[C\x1b[3X\x1b[B\x1b[3X\x1b[2A\x1b[D");
    int x, y;
    con.get_xy(x, y);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 1);
}

// Without a terminal, cursor hiding, attributes, moves, clears, cursor shape and restore write
// nothing. scr_write still turns ESC into "?" and keeps "\n" as it is, while write_stdout passes
// escape bytes through. With no key source, read_key returns 13 at once.
TEST(HostConsole, NoScreenMeansPlainText) {
    Pipe p;
    HostConsole con(screen_on(p.wr, false));
    con.screen_init();
    con.hide_cursor();
    con.set_attr(0x1E);
    con.scr_write("abc\x1b\n");
    con.goto_xy(0, 0);
    con.clear_eol();
    con.clear_screen(0, 0, 9, 3);
    con.write_stdout("raw\x1b[0m");
    con.set_cursor_shape(6, 7);
    con.restore();
    EXPECT_EQ(p.drain(), "abc?\nraw\x1b[0m");
    EXPECT_FALSE(con.has_screen());
    EXPECT_EQ(con.read_key(), 13);  // no keyboard: at once
}

// restore writes "\x1b[0m" and, because the cursor was hidden, "\x1b[?25h"; a second restore
// writes nothing. After a restore 0x1E is no longer counted as written, so the next text sends it
// again, and the cursor, not hidden this time, is not shown again.
TEST(HostConsole, RestoreGivesTheTerminalBackOnce) {
    Pipe p;
    HostConsole con(screen_on(p.wr));
    con.hide_cursor();
    con.set_attr(0x1E);
    con.scr_write("x");
    con.restore();
    EXPECT_EQ(p.drain(), "\x1b[?25l\x1b[0;93;44mx\x1b[0m\x1b[?25h");
    con.restore();
    EXPECT_EQ(p.drain(), "");
    // Text after a restore sets its attribute again.
    con.scr_write("y");
    con.restore();
    EXPECT_EQ(p.drain(), "\x1b[0;93;44my\x1b[0m");
}

TEST(HostConsole, KeysFromAStream) {
    struct Case {
        const char* bytes;
        std::vector<int> keys;
    } cases[] = {
        {"\x1b", {27}},
        {"\x1b[A", {0}},
        {"\x1b[1;5D" "q", {0, 'q'}},
        {"\x1bOPx", {0, 'x'}},
        {"\x1b\x1b", {27, 27}},
        {"a\r", {'a', 13}},
        {"\xC3\xA9\xE6\x97\xA5", {0x82, 0}},  // e acute has a PC code, a CJK character none
        {"", {13, 13}},                        // end of input: never blocks
    };
    // Each recognised escape sequence, cursor keys with or without modifiers and "ESC O" keys
    // alike, reads as one key 0 and leaves the following bytes for the next read. ESC followed by
    // ESC gives two keys 27. A UTF-8 character gives its PC code if it has one, else 0. At end of
    // input read_key keeps returning 13.
    for (const auto& c : cases) {
        Pipe out, keys;
        ConsoleSetup s = screen_on(out.wr);
        // Setting the flags to 0 clears O_NONBLOCK, so reads on the key pipe wait for bytes or end
        // of input.
        fcntl(keys.rd, F_SETFL, 0);
        s.key_fd = keys.rd;
        HostConsole con(s);
        ssize_t n = write(keys.wr, c.bytes, strlen(c.bytes));
        ASSERT_EQ(n, static_cast<ssize_t>(strlen(c.bytes)));
        close(keys.wr);
        keys.wr = -1;
        std::vector<int> got;
        for (size_t i = 0; i < c.keys.size(); ++i) got.push_back(con.read_key());
        EXPECT_EQ(got, c.keys) << c.bytes;
    }
}

// After ESC, read_key waits briefly for more bytes and, with none, returns 27 well inside 500 ms.
// The "[A" written later then reads as two plain keys, because its ESC was already used.
TEST(HostConsole, EscAloneIsToldFromASequenceByTime) {
    Pipe out, keys;
    ConsoleSetup s = screen_on(out.wr);
    fcntl(keys.rd, F_SETFL, 0);
    s.key_fd = keys.rd;
    HostConsole con(s);
    // ESC, then "[A" typed a moment later: ESC is a key of its own.
    ASSERT_EQ(write(keys.wr, "\x1b", 1), 1);
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(con.read_key(), 27);
    auto waited = std::chrono::steady_clock::now() - begin;
    EXPECT_LT(waited, std::chrono::milliseconds(500));
    ASSERT_EQ(write(keys.wr, "[A", 2), 2);
    EXPECT_EQ(con.read_key(), '[');
    EXPECT_EQ(con.read_key(), 'A');
}

TEST(HostConsole, ClosedOutputThrowsOnce) {
    // SIGPIPE is ignored so that writing to a pipe with no reader fails with an error instead of
    // ending the process. Only the first flush throws OutputClosed; later flushes and restore stay
    // quiet.
    signal(SIGPIPE, SIG_IGN);
    Pipe p;
    close(p.rd);
    p.rd = -1;
    HostConsole con(screen_on(p.wr));
    con.scr_write("lost");
    EXPECT_THROW(con.flush(), OutputClosed);
    con.scr_write("more");
    EXPECT_NO_THROW(con.flush());
    EXPECT_NO_THROW(con.restore());
}

TEST(HostConsole, CursorReports) {
    struct Case {
        const char* buf;
        bool found;
        size_t at, len;
        int row, col;
    } cases[] = {
        {"\x1b[12;40R", true, 0, 8, 12, 40},
        {"ab\x1b[3;1Rcd", true, 2, 6, 3, 1},
        {"\x1b[A\x1b[5;7R", true, 3, 6, 5, 7},
        {"\x1b[12R", false, 0, 0, 0, 0},
        {"\x1b[1;2;3R", false, 0, 0, 0, 0},
        {"\x1b[;5R", false, 0, 0, 0, 0},
        {"\x1b[1;2", false, 0, 0, 0, 0},
    };
    // find_cursor_report finds ESC [ row ; col R anywhere in the buffer and gives its offset and
    // length. It needs exactly two numbers, both present, and the closing 'R', so a "\x1b[A"
    // before a report is skipped. at and len start at 99 so a report at offset 0 proves they were
    // written.
    for (const auto& c : cases) {
        size_t at = 99, len = 99;
        int row = -1, col = -1;
        ASSERT_EQ(find_cursor_report(c.buf, at, len, row, col), c.found) << c.buf + 1;
        if (!c.found) continue;
        EXPECT_EQ(at, c.at);
        EXPECT_EQ(len, c.len);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(col, c.col);
    }
}

// On a light background a foreground on the terminal's own background is
// written as the contrast table gives it; on a painted one nothing changes.
TEST(HostConsole, LightBackgroundSgr) {
    // Both tables are built for a white background. Only attributes on background 0 change: bright
    // white becomes bold default and 0x07 stays default. Pale foregrounds take darker entries,
    // from the 256-colour palette on Many and from the base eight on Sixteen, where 0x0B becomes
    // black. 0x09, 0x04 and painted backgrounds such as 0x1F pass unchanged.
    const LightForegrounds many = light_foregrounds({255, 255, 255}, ColorDepth::Many);
    const LightForegrounds sixteen = light_foregrounds({255, 255, 255}, ColorDepth::Sixteen);
    struct Case {
        int attr;
        const char* many;     // on a terminal of 256 colours
        const char* sixteen;  // on one of sixteen
    } cases[] = {
        {0x0F, "\x1b[0;1;39;49m", "\x1b[0;1;39;49m"},       {0x07, "\x1b[0;39;49m", "\x1b[0;39;49m"},
        {0x0E, "\x1b[0;38;5;58;49m", "\x1b[0;31;49m"},      {0x8E, "\x1b[0;5;38;5;58;49m", "\x1b[0;5;31;49m"},
        {0x0B, "\x1b[0;38;5;23;49m", "\x1b[0;30;49m"},      {0x0A, "\x1b[0;38;5;28;49m", "\x1b[0;30;49m"},
        {0x06, "\x1b[0;38;5;58;49m", "\x1b[0;31;49m"},      {0x0C, "\x1b[0;38;5;160;49m", "\x1b[0;31;49m"},
        {0x09, "\x1b[0;94;49m", "\x1b[0;94;49m"},           {0x04, "\x1b[0;31;49m", "\x1b[0;31;49m"},
        {0x1F, "\x1b[0;97;44m", "\x1b[0;97;44m"},           {0x4E, "\x1b[0;93;41m", "\x1b[0;93;41m"},
        {0x17, "\x1b[0;37;44m", "\x1b[0;37;44m"},           {0x70, "\x1b[0;30;47m", "\x1b[0;30;47m"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sgr_sequence(c.attr, &many), c.many) << std::hex << c.attr;
        EXPECT_EQ(sgr_sequence(c.attr, &sixteen), c.sixteen) << std::hex << c.attr;
    }
}

TEST(HostConsole, BackgroundReports) {
    struct Case {
        const char* buf;
        bool found;
        size_t at, len;
        Background bg;
        Rgb color;  // what the answer gives, {1, 2, 3} for nothing
    } cases[] = {
        {"\x1b]11;rgb:ffff/ffff/ffff\x1b\\", true, 0, 25, Background::Light, {255, 255, 255}},
        {"ab\x1b]11;rgb:0000/0000/0000\x07" "cd", true, 2, 24, Background::Dark, {0, 0, 0}},
        {"\x1b]11;rgb:f/f/8\x07", true, 0, 15, Background::Light, {255, 255, 136}},
        {"\x1b]11;rgb:e0/e0/e0\x07", true, 0, 18, Background::Light, {224, 224, 224}},
        // Relative luminance 0.45 and 0.53: dark and light.
        {"\x1b]11;rgb:b4/b4/b4\x07", true, 0, 18, Background::Dark, {180, 180, 180}},
        {"\x1b]11;rgb:c000/c000/c000\x07", true, 0, 24, Background::Light, {191, 191, 191}},
        {"\x1b]11;rgb:fdf/f6f/e3e\x07", true, 0, 21, Background::Light, {253, 246, 227}},
        {"\x1b]11;rgb:00/00/ff\x07", true, 0, 18, Background::Dark, {0, 0, 255}},
        {"\x1b]11;rgba:ffff/ffff/ffff/ffff\x07", true, 0, 30, Background::Light, {255, 255, 255}},
        {"\x1b]11;#ffffff\x07", true, 0, 13, Background::Unknown, {1, 2, 3}},
        {"\x1b]11;rgb:ff/gg/ff\x07", true, 0, 18, Background::Unknown, {1, 2, 3}},
        {"\x1b]11;rgb:ffff/ffff/ffff", false, 0, 0, Background::Unknown, {1, 2, 3}},
        {"\x1b]10;rgb:ffff/ffff/ffff\x07", false, 0, 0, Background::Unknown, {1, 2, 3}},
    };
    // An OSC 11 answer ends in BEL or ESC \, and each part of one to four hex digits is scaled to
    // 0..255. So "8" is 8 * 255 / 15 = 136, and "c000" is 49152 * 255 / 65535 = 191.25, kept as
    // 191. "rgba:" gives its first three parts. A complete answer in another form, or with bad
    // digits, is still found with its length, but leaves bg Unknown and color untouched.
    // Unfinished or OSC 10 answers are not found.
    for (const auto& c : cases) {
        size_t at = 99, len = 99;
        Background bg = Background::Unknown;
        Rgb color{1, 2, 3};
        ASSERT_EQ(find_background_report(c.buf, at, len, bg, &color), c.found) << c.buf + 1;
        if (!c.found) continue;
        EXPECT_EQ(at, c.at) << c.buf + 1;
        EXPECT_EQ(len, c.len) << c.buf + 1;
        EXPECT_EQ(bg, c.bg) << c.buf + 1;
        EXPECT_EQ(color, c.color) << c.buf + 1;
    }
    struct Env {
        const char* value;
        Background bg;
    } envs[] = {
        {"0;15", Background::Light}, {"0;7", Background::Light},  {"15;0", Background::Dark},
        {"0;default;15", Background::Light}, {"15;8", Background::Dark}, {"15;default", Background::Unknown},
        {"15", Background::Unknown}, {"0;16", Background::Unknown}, {"", Background::Unknown},
    };
    // colorfgbg_background takes the last field as the background: 7 and 15 are light, 0 and 8
    // dark. With three fields only the last counts. A single field, "default" in last place, or 16
    // gives Unknown.
    for (const auto& e : envs) EXPECT_EQ(colorfgbg_background(e.value), e.bg) << e.value;
}

TEST(HostConsole, LocaleDecidesTheCharacterSet) {
    using enum Charset;
    struct Case {
        std::map<std::string, std::string> env;
        Charset cs;
    } cases[] = {
        {{{"LANG", "C.UTF-8"}}, Unicode},
        {{{"LANG", "en_US.utf8"}}, Unicode},
        {{{"LANG", "de_DE.Utf-8"}}, Unicode},
        {{{"LANG", "C"}}, Ascii},
        {{{"LANG", "en_US.ISO-8859-1"}}, Ascii},
        {{{"LANG", "en_US.CP437"}}, Cp437},
        {{{"LC_CTYPE", "de_DE.IBM437"}, {"LANG", "C.UTF-8"}}, Cp437},
        {{}, Ascii},
        {{{"LC_ALL", "C"}, {"LANG", "C.UTF-8"}}, Ascii},
        {{{"LC_ALL", ""}, {"LC_CTYPE", "C.UTF-8"}, {"LANG", "C"}}, Unicode},
        {{{"LC_CTYPE", "POSIX"}, {"LANG", "C.UTF-8"}}, Ascii},
    };
    // locale_charset uses the first non-empty of LC_ALL, LC_CTYPE and LANG, so an empty LC_ALL
    // falls through. The codeset after the dot matches "utf8", "UTF-8" and "Utf-8" alike. CP437
    // and IBM437 give Cp437; other codesets, "C", "POSIX" or no variable give Ascii.
    // locale_is_utf8 agrees with it in every case.
    for (const auto& c : cases) {
        test::NullSystem sys;
        sys.env = c.env;
        std::string trace;
        for (const auto& [k, v] : c.env) trace += k + "=" + v + " ";
        EXPECT_EQ(locale_charset(sys), c.cs) << trace;
        EXPECT_EQ(locale_is_utf8(sys), c.cs == Unicode) << trace;
    }
}

}  // namespace
}  // namespace qx::host
