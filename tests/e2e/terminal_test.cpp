// The host console in a real terminal: colours, the cursor the writer
// tracks, keys, the terminal given back on every end, plain output on a pipe.
// The probe program drives the console alone, as the lister does.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <string>

#include "tests/e2e/harness.h"

namespace qx::e2e {
namespace {

const char* const PROMPT = "Press a key . . .";

Command probe(std::vector<std::string> args = {}, std::map<std::string, std::string> env = {{"LANG", "C.UTF-8"}}) {
    env["TERM"] = "xterm";
    return Command{bin_path("qx_console_probe"), std::move(args), std::move(env), ""};
}

// The probe started by a shell that has written `lines` lines first, so that
// it begins in the middle of the screen, or at its bottom.
Command probe_after_lines(int lines, const std::string& term = "xterm") {
    std::string script = "i=0; while [ $i -lt " + std::to_string(lines) + " ]; do echo pre$i; i=$((i+1)); done; exec \"$0\"";
    Command cmd = probe();
    cmd.env["TERM"] = term;
    cmd.args = {"-c", script, cmd.program};
    cmd.program = "/bin/sh";
    return cmd;
}

bool canonical_with_echo(const termios& t) {
    return (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
}

// PC colour number, its name, and the ANSI colour the terminal must show.
struct PcColor {
    int pc;
    const char* name;
    int ansi;
} const PC_COLORS[] = {
    {0, "black", 0}, {1, "blue", 4},    {2, "green", 2},  {3, "cyan", 6},
    {4, "red", 1},   {5, "magenta", 5}, {6, "yellow", 3}, {7, "white", 7},
};

TEST(Terminal, ColoursFollowThePcTable) {
    Terminal t(80, 25);
    t.start(probe());
    ASSERT_TRUE(t.wait_for_text(PROMPT)) << t.dump();
    t.send("x");
    ASSERT_TRUE(t.wait_exit());
    ASSERT_EQ(t.row(1), "0123456789ABCDEF") << t.dump();
    ASSERT_EQ(t.row(2), "abcdefghB") << t.dump();
    // The PC's black background is the terminal's own (-1 here), and its
    // light grey on black the terminal's own colours.
    for (const auto& c : PC_COLORS) {
        EXPECT_EQ(t.fg(c.pc, 1), c.pc == 7 ? -1 : c.ansi) << c.name;
        EXPECT_EQ(t.fg(c.pc + 8, 1), c.ansi + 8) << "bright " << c.name;
        EXPECT_EQ(t.bg(c.pc, 1), -1) << c.name;
        EXPECT_FALSE(t.blink(c.pc, 1));
        EXPECT_EQ(t.bg(c.pc, 2), c.pc == 0 ? -1 : c.ansi) << c.name << " background";
        EXPECT_EQ(t.fg(c.pc, 2), c.pc == 0 ? -1 : 7);
    }
    EXPECT_TRUE(t.blink(8, 2));
    EXPECT_EQ(t.fg(8, 2), 11);  // attribute 0x8E: blinking bright yellow on black
    EXPECT_EQ(t.bg(8, 2), -1);
}

TEST(Terminal, PromptIsErasedOnItsRowWhereverTheRunStarts) {
    struct Case {
        int cols, rows, lines_before;
        bool asked;  // the terminal is asked where its cursor is (not with TERM=dumb)
    } cases[] = {{80, 25, 0, true},  {80, 25, 3, true},   {80, 25, 40, true},
                 {132, 43, 5, true}, {132, 43, 60, true}, {80, 25, 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows) + " after " +
                     std::to_string(c.lines_before) + " lines" + (c.asked ? "" : ", TERM=dumb"));
        Terminal t(c.cols, c.rows);
        t.start(probe_after_lines(c.lines_before, c.asked ? "xterm" : "dumb"));
        ASSERT_TRUE(t.wait_for_text(PROMPT)) << t.dump();
        int prompt_row = find_row(t, PROMPT);
        t.send("q");
        ASSERT_TRUE(t.wait_exit());
        EXPECT_EQ(t.exit_code(), 0);
        // The probe learned where the shell left the cursor (or, not asking,
        // took the last row), and the size.
        int start_row = c.asked && c.lines_before < c.rows ? c.lines_before : c.rows - 1;
        std::string start = "start=0," + std::to_string(start_row) + " size=" + std::to_string(c.cols) + "x" +
                            std::to_string(c.rows);
        EXPECT_TRUE(find_row(t, start) >= 0) << start << "\n" << t.dump();
        // The prompt's row now holds the key, and the rows above are intact.
        EXPECT_EQ(find_row(t, PROMPT), -1) << t.dump();
        EXPECT_EQ(t.row(prompt_row), "key=113") << t.dump();
        EXPECT_EQ(t.row(prompt_row - 1), "host?[31mname?!") << t.dump();
        EXPECT_EQ(t.row(prompt_row - 4), "0123456789ABCDEF") << t.dump();
        if (c.lines_before > 0 && c.lines_before < c.rows) {
            EXPECT_EQ(t.row(c.lines_before - 1), "pre" + std::to_string(c.lines_before - 1));
        }
    }
}

TEST(Terminal, KeysGiveThePcCodes) {
    struct Case {
        const char* typed;
        const char* name;
        int code;
    } cases[] = {
        {"\x1b", "ESC", 27},        {"\x1b[A", "up arrow", 0},  {"\x1bOP", "F1", 0},
        {"\x1b[15~", "F5", 0},      {"q", "q", 113},            {"\r", "Enter", 13},
        {"\xC3\xA9", "e acute", 130},  // its code page 437 code
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Terminal t(80, 25);
        t.start(probe());
        ASSERT_TRUE(t.wait_for_text(PROMPT)) << t.dump();
        t.send(c.typed);
        ASSERT_TRUE(t.wait_exit());
        EXPECT_GE(find_row(t, "key=" + std::to_string(c.code)), 0) << t.dump();
        // Nothing of the key was echoed.
        EXPECT_EQ(find_row(t, "[A"), -1) << t.dump();
    }
}

TEST(Terminal, GivenBackAfterANormalEnd) {
    Terminal t(80, 25);
    t.start(probe());
    ASSERT_TRUE(t.wait_for_text(PROMPT)) << t.dump();
    // While a key is awaited: cursor hidden, prompt colours set, raw keyboard.
    EXPECT_FALSE(t.cursor_visible());
    EXPECT_FALSE(t.pen_is_default());
    EXPECT_FALSE(canonical_with_echo(t.tty_mode()));
    t.send("x");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_code(), 0);
    EXPECT_TRUE(t.cursor_visible());
    EXPECT_TRUE(t.pen_is_default());
    EXPECT_TRUE(canonical_with_echo(t.tty_mode()));
}

TEST(Terminal, GivenBackAfterASignalWhileWaiting) {
    struct Case {
        const char* name;
        int sig;
        bool typed;  // sent as the terminal's interrupt character
    } cases[] = {{"Ctrl-C", SIGINT, true}, {"SIGTERM", SIGTERM, false}, {"SIGHUP", SIGHUP, false},
                 {"SIGQUIT", SIGQUIT, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Terminal t(80, 25);
        t.start(probe());
        ASSERT_TRUE(t.wait_for_text(PROMPT)) << t.dump();
        ASSERT_FALSE(canonical_with_echo(t.tty_mode()));
        if (c.typed) t.send("\x03");
        else t.signal(c.sig);
        ASSERT_TRUE(t.wait_exit());
        EXPECT_EQ(t.term_signal(), c.sig);
        EXPECT_TRUE(t.cursor_visible());
        EXPECT_TRUE(t.pen_is_default());
        EXPECT_TRUE(canonical_with_echo(t.tty_mode()));
    }
}

TEST(Terminal, PlainTextWhenStandardOutputIsAPipe) {
    Captured cap = run_piped(probe());
    ASSERT_TRUE(cap.finished);  // no keyboard: the key wait returns at once
    EXPECT_EQ(cap.exit_code, 0);
    EXPECT_EQ(cap.out.find('\x1b'), std::string::npos) << cap.out;
    EXPECT_EQ(cap.out.find('\r'), std::string::npos) << cap.out;
    EXPECT_NE(cap.out.find("\n0123456789ABCDEF\nabcdefghB\n"), std::string::npos) << cap.out;
    EXPECT_NE(cap.out.find("host?[31mname?!\n"), std::string::npos) << cap.out;
    EXPECT_NE(cap.out.find("key=13"), std::string::npos) << cap.out;
    EXPECT_EQ(cap.err, "");
}

TEST(Terminal, DrawingCharactersFollowTheLocale) {
    const std::string utf8 = "\xE2\x95\x91\xE2\x94\x80\xC2\xB7\n";  // U+2551 U+2500 U+00B7
    const std::string bytes = "\n\xBA\xC4\xFA\n";
    const std::string ascii = "\n|-.\n";
    struct Case {
        std::map<std::string, std::string> env;
        const std::string& want;
    } cases[] = {
        {{{"LANG", "C.UTF-8"}}, utf8},
        {{{"LANG", "en_US.utf8"}}, utf8},
        {{{"LANG", "en_US.CP437"}}, bytes},
        {{{"LANG", "C"}}, ascii},
        {{{"LANG", "de_DE.ISO-8859-1"}}, ascii},
        {{}, ascii},
        {{{"LC_ALL", "C"}, {"LANG", "C.UTF-8"}}, ascii},
        {{{"LC_CTYPE", "de_DE.UTF-8"}, {"LANG", "C"}}, utf8},
        {{{"LC_ALL", ""}, {"LC_CTYPE", "C"}, {"LANG", "C.UTF-8"}}, ascii},
    };
    for (const auto& c : cases) {
        std::string trace;
        for (const auto& [k, v] : c.env) trace += k + "=" + v + " ";
        SCOPED_TRACE(trace);
        Captured cap = run_piped(probe({"--no-key"}, c.env));
        EXPECT_EQ(cap.exit_code, 0);
        for (const std::string* form : {&utf8, &bytes, &ascii})
            EXPECT_EQ(cap.out.find(*form) != std::string::npos, form == &c.want) << cap.out;
    }
    // On the terminal, the UTF-8 form is the drawing character itself.
    Terminal t(80, 25);
    t.start(probe({"--no-key"}));
    ASSERT_TRUE(t.wait_exit());
    EXPECT_GE(find_row(t, "\xE2\x95\x91\xE2\x94\x80\xC2\xB7"), 0) << t.dump();
}

TEST(Terminal, ClosedPipeEndsTheRunQuietly) {
    Captured cap = run_piped(probe({"--flood", "5000", "--no-key"}), "", 10000, 1);
    ASSERT_TRUE(cap.finished);
    EXPECT_EQ(cap.exit_code, 0);
    EXPECT_EQ(cap.err, "");
}

TEST(Terminal, ListerStartsAndEndsCleanly) {
    ScratchDir dir;
    dir.file("README.TXT", "hello\n");

    Terminal t(80, 25);
    t.start(Command{bin_path("qx_os2"), {}, {{"LANG", "C.UTF-8"}, {"TERM", "xterm"}, {"QXINI", dir.at("NONE.INI")}},
                    dir.path()});
    bool ended = t.wait_exit();
    ASSERT_TRUE(ended) << t.dump();
    EXPECT_EQ(t.exit_code(), 0) << t.dump();
    EXPECT_TRUE(t.cursor_visible());
    EXPECT_TRUE(t.pen_is_default());
    EXPECT_TRUE(canonical_with_echo(t.tty_mode()));
}

}  // namespace
}  // namespace qx::e2e
