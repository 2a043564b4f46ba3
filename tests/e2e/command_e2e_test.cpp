// The listers as Unix commands: host paths and "--" among the arguments,
// --help and --version, invalid switches, several targets, output to pipes
// and files, exit statuses, write errors, and job control in a terminal.
#include <gtest/gtest.h>

#include <termios.h>

#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace qx::e2e {
namespace {

const std::map<std::string, std::string> ENV = {
    {"LANG", "C.UTF-8"}, {"TERM", "xterm"}, {"QXINI", "/nonexistent/QX.INI"}};

Command lister(const std::vector<std::string>& args, const std::string& cwd = "", const char* program = "qx_os2") {
    return Command{bin_path(program), args, ENV, cwd};
}

// A shell command line run in `cwd`, the lister's path as "$0".
Command shell(const std::string& script, const std::string& cwd, const char* flags = "-c") {
    return Command{"/bin/sh", {flags, script, bin_path("qx_os2")}, ENV, cwd};
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A folder of `n` files, enough to fill several pages.
void fill(ScratchDir& d, int n) {
    for (int i = 0; i < n; ++i) d.file("F" + std::to_string(100 + i) + ".TXT", "x");
}

TEST(CommandE2E, HostPathsAndTargetsAfterDoubleDash) {
    ScratchDir d;
    d.file("sub/inner.txt");
    d.file("-dash/dashed.txt");
    struct Case {
        std::vector<std::string> args;
        std::string header;  // the directory line
        std::string entry;
    };
    const std::string pc = "C:" + d.path();  // the PC form, "/" turned into "\"
    std::string pc_dir;
    for (char ch : pc) pc_dir += ch == '/' ? '\\' : ch;
    const Case cases[] = {
        {{d.path() + "/sub"}, pc_dir + "\\sub\\*.*", "inner.txt"},
        {{d.path() + "/sub/", "/1"}, pc_dir + "\\sub\\*.*", "inner.txt"},
        {{"--", "-dash"}, pc_dir + "\\-dash\\*.*", "dashed.txt"},
        {{"/1", "--", d.path() + "/sub/*.txt"}, pc_dir + "\\sub\\*.TXT", "inner.txt"},
    };
    for (const Case& k : cases) {
        Terminal t(100, 25);
        t.start(lister(k.args, d.path()));
        ASSERT_TRUE(t.wait_exit()) << t.dump();
        EXPECT_EQ(t.exit_code(), 0) << k.args[0] << "\n" << t.dump();
        EXPECT_NE(t.dump().find("Directory of: " + k.header), std::string::npos) << t.dump();
        EXPECT_NE(t.dump().find(k.entry), std::string::npos) << t.dump();
    }
    // "/" alone is the root.
    Captured root = run_piped(lister({"/", "/B"}));
    EXPECT_EQ(root.exit_code, 0);
    EXPECT_NE(root.out.find("tmp"), std::string::npos) << root.out;
}

TEST(CommandE2E, HelpAndVersion) {
    Captured help = run_piped(lister({"--help"}));
    Captured slash = run_piped(lister({"/?"}));
    ASSERT_TRUE(help.finished);
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out, slash.out);
    EXPECT_NE(help.out.find(" /Z "), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("Press any key"), std::string::npos) << help.out;  // no one to answer a pipe's prompt
    Captured dump = run_piped(lister({"/\x7F", "/B"}));  // the settings dump
    EXPECT_EQ(dump.exit_code, 0);
    EXPECT_NE(dump.out.find("display_tree:  False"), std::string::npos) << dump.out;
    EXPECT_EQ(dump.out.find("Press any key"), std::string::npos) << dump.out;

    Captured os2 = run_piped(lister({"/W", "--version", "nosuch"}));
    EXPECT_EQ(os2.exit_code, 0);
    EXPECT_EQ(os2.out, "Quorvex/2 2.30.7\n");
    EXPECT_EQ(run_piped(lister({"--version"}, "", "qx")).out, "Quorvex 2.30.7\n");
}

TEST(CommandE2E, InvalidSwitchIsReportedOnTheCommandLineOnly) {
    ScratchDir d;
    d.file("a.txt");
    Captured bad = run_piped(lister({"/G"}, d.path()));
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_EQ(bad.err, "Invalid switch -   /G\n");
    EXPECT_EQ(bad.out, "");

    Terminal t(80, 25);
    t.start(lister({"/1", "/OZ", "/Y9"}, d.path()));
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_code(), 1);
    EXPECT_TRUE(t.wait_for_text("Invalid switch -  /Y9")) << t.dump();
    EXPECT_EQ(t.fg(0, 1), 9);  // bright red

    Command preset = lister({"/B"}, d.path());
    preset.env["QXCMD"] = "/G /Y9";
    Captured ignored = run_piped(preset);
    EXPECT_EQ(ignored.exit_code, 0);
    EXPECT_EQ(ignored.err, "");
}

TEST(CommandE2E, FilesOfAShellGlobAreListedTogether) {
    ScratchDir d;
    for (const char* n : {"a.cpp", "b.cpp", "c.cpp", "notes.txt"}) d.file(n, "x");
    d.dir("sub.cpp");
    // What `qx_os2 *.cpp` gets from the shell, with a file of another folder
    // between them.
    Captured r = run_piped(lister({"/1", "c.cpp", "a.cpp", "sub.cpp/../b.cpp"}, d.path()));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(count_of(r.out, "Directory of:"), 1u) << r.out;
    for (const char* n : {"a.cpp", "b.cpp", "c.cpp"}) EXPECT_EQ(count_of(r.out, n), 1u) << n << "\n" << r.out;
    EXPECT_EQ(r.out.find("notes.txt"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("3 bytes in 3 files"), std::string::npos) << r.out;
}

TEST(CommandE2E, SeveralTargetsInTheirOrderAndAFailingOne) {
    ScratchDir d;
    d.file("one/first.txt");
    d.file("two/second.txt");
    Captured r = run_piped(lister({"two", "nosuch/x", "one"}, d.path()));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "Invalid directory\n");
    const size_t two = r.out.find("\\two\\*.*"), one = r.out.find("\\one\\*.*");
    ASSERT_NE(two, std::string::npos) << r.out;
    ASSERT_NE(one, std::string::npos) << r.out;
    EXPECT_LT(two, one);
    // Each listing ends with its own footer before the next begins.
    EXPECT_EQ(count_of(r.out, "bytes free\n"), 2u) << r.out;
    EXPECT_LT(r.out.find("second.txt"), r.out.find("bytes free\n"));
    EXPECT_LT(r.out.find("bytes free\n"), one);

    // A name that matches nothing: the message on standard error, status 1.
    Captured none = run_piped(lister({"one/*.zip"}, d.path()));
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_EQ(none.err, " File not found\n");
    EXPECT_NE(none.out.find("0 bytes in 0 files"), std::string::npos) << none.out;
}

TEST(CommandE2E, TreeOfANamedDirectory) {
    ScratchDir d;
    d.dir("top/left/deep");
    d.dir("top/right");
    Captured r = run_piped(lister({"/DT", "top"}, d.path()));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("\\top\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("4 Directories found"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Scanning"), std::string::npos) << r.out;
}

TEST(CommandE2E, OutputToAFileNeverWaits) {
    ScratchDir d;
    fill(d, 80);
    for (const char* sw : {"/J", "/K"}) {
        Terminal t(80, 25);
        t.start(shell(std::string("exec \"$0\" /P /1 ") + sw + " > out.txt", d.path()));
        ASSERT_TRUE(t.wait_exit(5000)) << sw << "\n" << t.dump();  // no key was sent
        EXPECT_EQ(t.exit_code(), 0);
        Captured file = run_piped(Command{"/bin/cat", {d.path() + "/out.txt"}, {}, ""});
        EXPECT_EQ(file.out.find("Press any key"), std::string::npos) << sw;
        EXPECT_EQ(count_of(file.out, ".TXT"), 80u) << sw;
        EXPECT_EQ(file.out.find('\x1b'), std::string::npos) << sw;
    }
}

TEST(CommandE2E, WriteErrorEndsWithStatusTwo) {
    Captured full = run_piped(shell("exec \"$0\" /J > /dev/full", "/tmp"));
    EXPECT_EQ(full.exit_code, 2);
    EXPECT_EQ(full.err, "qx_os2: write error: No space left on device\n");
    // A reader that goes away is no error.
    ScratchDir d;
    fill(d, 200);
    Captured closed = run_piped(lister({"/1"}, d.path()), "", 10000, 100);
    EXPECT_EQ(closed.exit_code, 0);
    EXPECT_EQ(closed.err, "");
}

// A listing paused in a terminal: Ctrl-Z gives the terminal back as found,
// and `fg` (SIGCONT) takes it again.
TEST(CommandE2E, CtrlZAtAPauseAndBackAgain) {
    ScratchDir d;
    fill(d, 30);  // one pause
    Terminal t(80, 25);
    t.start(shell("\"$0\" /P /1; echo stopped; read go; fg; echo \"status $?\"", d.path(), "-mc"));
    ASSERT_TRUE(t.wait_for_text("Press any key to continue")) << t.dump();
    ASSERT_TRUE(t.settle());
    EXPECT_FALSE(t.cursor_visible());
    EXPECT_FALSE(t.tty_mode().c_lflag & ICANON);

    t.send("\x1a");  // Ctrl-Z
    ASSERT_TRUE(t.wait_for_text("stopped")) << t.dump();
    ASSERT_TRUE(t.settle());
    EXPECT_TRUE(t.cursor_visible());
    EXPECT_TRUE(t.pen_is_default());
    const termios stopped = t.tty_mode();
    EXPECT_TRUE(stopped.c_lflag & ICANON);
    EXPECT_TRUE(stopped.c_lflag & ECHO);

    t.send("\n");  // the shell's read: fg follows
    ASSERT_TRUE(t.settle());
    EXPECT_FALSE(t.cursor_visible()) << t.dump();
    EXPECT_FALSE(t.tty_mode().c_lflag & ICANON);
    EXPECT_FALSE(t.tty_mode().c_lflag & ECHO);

    t.send("x");  // the pause goes on without Enter
    ASSERT_TRUE(t.wait_for_text("status 0")) << t.dump();
    ASSERT_TRUE(t.wait_exit());
    const termios end = t.tty_mode();
    EXPECT_EQ(end.c_lflag, stopped.c_lflag);
    EXPECT_EQ(end.c_iflag, stopped.c_iflag);
    EXPECT_TRUE(t.cursor_visible());
}

// Stopped at a pause and sent on in the background, the run no longer
// waits and does not stop again.
TEST(CommandE2E, CtrlZAtAPauseThenBackground) {
    ScratchDir d;
    fill(d, 60);
    Terminal t(80, 25);
    t.start(shell("\"$0\" /P /1; bg; wait; echo \"status $?\"", d.path(), "-mc"));
    ASSERT_TRUE(t.wait_for_text("Press any key to continue")) << t.dump();
    ASSERT_TRUE(t.settle());
    t.send("\x1a");
    ASSERT_TRUE(t.wait_for_text("status 0", 5000)) << t.dump();
    EXPECT_TRUE(t.wait_for_text("60 bytes in 60 files")) << t.dump();
    ASSERT_TRUE(t.wait_exit());
    EXPECT_TRUE(t.tty_mode().c_lflag & ICANON);
}

// In the background the lister asks the terminal nothing and waits for no
// key, so no terminal read stops it.
TEST(CommandE2E, BackgroundRunNeverStops) {
    ScratchDir d;
    fill(d, 60);
    Terminal t(80, 25);
    t.start(shell("\"$0\" /P /1 & wait $!; echo \"status $?\"", d.path(), "-mc"));
    ASSERT_TRUE(t.wait_for_text("status 0", 5000)) << t.dump();
    EXPECT_EQ(t.output().find("\x1b[6n"), std::string::npos);
    EXPECT_EQ(t.output().find("Press any key"), std::string::npos);
    ASSERT_TRUE(t.wait_exit());
}

// The bash completion: switches after "/" or "-" (those qx does not have
// left out for it), paths for targets and after "--".
TEST(CommandE2E, BashCompletion) {
    ScratchDir d;
    d.dir("docs");
    struct Case {
        std::string words;
        std::string reply;
    };
    const Case cases[] = {
        {"qx_os2 /D", "/D /DT"},
        {"qx_os2 -Y", "-Y1 -Y2 -Y3 -Y4 -Y5 -Y6"},
        {"qx /Y", ""},
        {"qx_os2 --v", "--version"},
        {"qx_os2 --c", "--color --classify"},
        {"qx_os2 --cl", "--classify"},
        {"qx_os2 --color =", "always never auto"},
        {"qx /1 --color = n", "never"},
        {"qx_os2 -/", "-/"},
        {"qx_os2 do", "docs"},
        {"qx_os2 -- do", "docs"},
        {"qx_os2 --d", "--describe"},
        {"qx --d", ""},
        {"qx_os2 --describe do", "docs"},
        {"qx_os2 --describe docs x", ""},
    };
    for (const Case& k : cases) {
        const std::string script = "source \"$0\"; COMP_WORDS=(" + k.words +
                                   "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _quorvex ${COMP_WORDS[0]} 2>/dev/null;"
                                   " echo \"${COMPREPLY[*]}\"";
        Captured r = run_piped(Command{"/bin/bash", {"-c", script, std::string(QX_SOURCE_DIR) + "/completions/qx.bash"},
                                       {}, d.path()});
        EXPECT_EQ(r.out, k.reply + "\n") << k.words << "\n" << r.err;
    }
}

}  // namespace
}  // namespace qx::e2e
