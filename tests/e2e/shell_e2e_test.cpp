// The listers in shell scripts and at a Unix user's fingers: one entry a row
// into a pipe, and "q" at a pause.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace qx::e2e {
namespace {

const std::map<std::string, std::string> ENV = {
    {"LANG", "C.UTF-8"}, {"TERM", "xterm"}, {"QXINI", "/nonexistent/QX.INI"}};

Command lister(const std::vector<std::string>& args, const std::string& cwd = "",
               const std::map<std::string, std::string>& env = ENV) {
    return Command{bin_path("qx_os2"), args, env, cwd};
}

// The lines of `text` that hold `what`.
size_t lines_with(const std::string& text, const std::string& what) {
    size_t n = 0, at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (text.substr(at, end - at).find(what) != std::string::npos) ++n;
        at = end + 1;
    }
    return n;
}

std::string long_name(int i) { return "a-file-with-a-rather-long-name-" + std::to_string(100 + i) + ".txt"; }

// Into a pipe the automatic choice takes one column: every name stands whole
// on a row of its own, however many there are. A column switch and
// AutoSelect = NO still hold.
TEST(ShellE2E, OneEntryARowIntoAPipe) {
    ScratchDir d;
    for (int i = 0; i < 200; ++i) d.file(long_name(i), "x");
    Captured all = run_piped(lister({}, d.path()));
    EXPECT_EQ(all.exit_code, 0) << all.err;
    EXPECT_EQ(lines_with(all.out, ".txt"), 200u) << all.out;
    for (int i = 0; i < 200; ++i) EXPECT_EQ(lines_with(all.out, long_name(i)), 1u) << long_name(i);

    // Four columns: fifty rows, the names cut to their cells.
    Captured four = run_piped(lister({"/4"}, d.path()));
    EXPECT_EQ(four.exit_code, 0) << four.err;
    EXPECT_EQ(lines_with(four.out, ".txt"), 0u) << four.out;
    EXPECT_EQ(lines_with(four.out, "a-file-w"), 50u) << four.out;

    ScratchDir conf;
    conf.file("QX.INI", "AutoSelect = NO\nHpfsColumns = 3\nFatColumns = 3\n");
    std::map<std::string, std::string> env = ENV;
    env["QXINI"] = conf.path() + "/QX.INI";
    Captured fixed = run_piped(lister({}, d.path(), env));
    EXPECT_EQ(fixed.exit_code, 0) << fixed.err;
    EXPECT_EQ(lines_with(fixed.out, "a-file-w"), 67u) << fixed.out;
}

// Whether `text` holds a colour code (SGR).
bool has_sgr(const std::string& text) {
    for (size_t at = text.find("\x1b["); at != std::string::npos; at = text.find("\x1b[", at + 1)) {
        size_t end = text.find_first_not_of("0123456789;", at + 2);
        if (end != std::string::npos && text[end] == 'm') return true;
    }
    return false;
}

// --color writes colour codes into a pipe (for less -R), also against
// NO_COLOR, and the run ends with a reset; --color=never writes none even to
// a terminal; auto is the default. A later /K still turns colour off.
TEST(ShellE2E, ColorOption) {
    ScratchDir d;
    d.file("a.txt", "x");
    d.dir("sub");
    std::map<std::string, std::string> no_color = ENV;
    no_color["NO_COLOR"] = "1";
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        bool colour;
    };
    const Case cases[] = {
        {{"--color=always"}, ENV, true},
        {{"--color"}, no_color, true},
        {{"--color=auto"}, ENV, false},
        {{"--color=never"}, ENV, false},
        {{"--color", "/K"}, ENV, false},
        {{}, ENV, false},
    };
    for (const Case& k : cases) {
        Captured r = run_piped(lister(k.args, d.path(), k.env));
        EXPECT_EQ(r.exit_code, 0) << (k.args.empty() ? "" : k.args[0]);
        EXPECT_EQ(has_sgr(r.out), k.colour) << (k.args.empty() ? "" : k.args[0]) << "\n" << r.out;
        if (k.colour) {
            EXPECT_EQ(r.out.rfind("\x1b[0m"), r.out.size() - 4) << r.out;  // the colours given back at the end
        }
        EXPECT_NE(r.out.find("a.txt"), std::string::npos);
    }
    for (const char* when : {"--color=never", "--color=auto"}) {
        Terminal t(80, 25);
        t.start(lister({when, "/1"}, d.path()));
        ASSERT_TRUE(t.wait_exit()) << t.dump();
        EXPECT_EQ(has_sgr(t.output()), std::string(when) == "--color=auto") << when;
        EXPECT_TRUE(screen_holds(t, "a.txt")) << t.dump();
    }
}

// After the help screen of the switches, the help speaks of the shell; the DOS
// program's help ends its lines with LF in a pipe, as its listing does.
TEST(ShellE2E, HelpForTheShell) {
    for (const char* program : {"qx_os2", "qx"}) {
        Captured r = run_piped(Command{bin_path(program), {"--help"}, ENV, ""});
        EXPECT_EQ(r.exit_code, 0) << program;
        EXPECT_EQ(r.out.find('\r'), std::string::npos) << program;
        const size_t switches = r.out.find("for example, /-W.\n\n");
        const size_t shell = r.out.find(std::string("In a Unix shell: ") + program + " [switches]");
        ASSERT_NE(switches, std::string::npos) << r.out;
        EXPECT_LT(switches, shell) << r.out;
        for (const char* word : {"--help", "--version", "--color[=WHEN]", "  --  ", "Exit status: 0", "$QXINI", "~/.config"})
            EXPECT_NE(r.out.find(word, shell), std::string::npos) << program << " " << word;
    }
}

// Long options: --help, --version and --color are known; any other
// "--word" is an invalid switch (status 1, nothing listed), while "--" and one
// letter is the negated switch it always was.
TEST(ShellE2E, LongOptions) {
    ScratchDir d;
    d.file(".hidden", "x");
    d.file("shown.txt", "x");
    for (const char* arg : {"--all", "--long", "--help=foo", "--color=bogus", "--colour", "--HELP"}) {
        Captured r = run_piped(lister({"/1", arg}, d.path()));
        EXPECT_EQ(r.exit_code, 1) << arg;
        EXPECT_EQ(r.err, std::string("Invalid switch -   ") + arg + "\n") << arg;
        EXPECT_EQ(r.out, "") << arg;
    }
    Captured negated = run_piped(lister({"/1", "/A", "--A", "--W"}, d.path()));
    EXPECT_EQ(negated.exit_code, 0) << negated.err;
    EXPECT_EQ(negated.out.find(".hidden"), std::string::npos) << negated.out;  // --A is /-A
    EXPECT_NE(negated.out.find("shown.txt"), std::string::npos) << negated.out;
}

// An argument that begins with "/" and holds a second "/" is a host path,
// even when its first component names nothing any more: a target that
// fails in its turn, the others still listed.
TEST(ShellE2E, DeletedHostPathAmongTargets) {
    ScratchDir d;
    d.file("one/first.txt");
    d.file("two/second.txt");
    const std::string gone = "/qx-no-such-top-" + std::to_string(::getpid()) + "/x";
    Captured r = run_piped(lister({"/1", d.path() + "/one", gone, d.path() + "/gone/y", d.path() + "/two"}, d.path()));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "Invalid directory\nInvalid directory\n") << r.err;
    EXPECT_LT(r.out.find("first.txt"), r.out.find("second.txt")) << r.out;
    EXPECT_NE(r.out.find("second.txt"), std::string::npos) << r.out;
    // "//" stays the switch it is.
    EXPECT_EQ(run_piped(lister({"//", "/B"}, d.path())).exit_code, 0);
}

// "q" at a pause ends the run as ESC does: of a listing, of a tree, and of
// the help, whose rest is then not written.
TEST(ShellE2E, QAtAPauseEndsTheRun) {
    ScratchDir d;
    for (int i = 0; i < 60; ++i) d.file("files/F" + std::to_string(100 + i) + ".TXT", "x");
    for (int i = 0; i < 40; ++i) d.dir("top/D" + std::to_string(100 + i));
    struct Case {
        std::vector<std::string> args;
        const char* key;
        const char* after;  // written only after the first pause
    };
    const Case cases[] = {
        {{"/1", "/P", "files"}, "q", "bytes in"},
        {{"/DT", "/P", "top"}, "Q", "Directories found"},
        {{"/?"}, "q", "QXCMD"},
    };
    for (const Case& k : cases) {
        Terminal t(80, 25);
        t.start(lister(k.args, d.path()));
        ASSERT_TRUE(t.wait_for_text("Press any key")) << k.args[0] << "\n" << t.dump();
        ASSERT_TRUE(t.settle());
        t.send(k.key);
        ASSERT_TRUE(t.wait_exit()) << k.args[0] << "\n" << t.dump();
        EXPECT_EQ(t.exit_code(), 0) << k.args[0];
        EXPECT_FALSE(screen_holds(t, k.after)) << k.args[0] << "\n" << t.dump();
        EXPECT_FALSE(screen_holds(t, "Press any key")) << k.args[0] << "\n" << t.dump();
        EXPECT_TRUE(t.cursor_visible()) << k.args[0];
    }
}

// After "--", a name the host holds in the working directory is that entry,
// even where it reads as a PC path ("\") or a drive (":"); before "--", and
// for a name that does not exist, the argument is read as a PC path.
TEST(ShellE2E, ExistingNamesAfterDoubleDashAreTakenLiterally) {
    ScratchDir d;
    stamp(d.file("back\\slash", "one"));
    stamp(d.file("c:notes", "two"));
    stamp(d.file("other.txt", "three"));
    Captured both = run_piped(lister({"--", "back\\slash", "c:notes"}, d.path()));
    EXPECT_EQ(both.exit_code, 0) << both.err;
    EXPECT_NE(both.out.find("  back\\slash\n"), std::string::npos) << both.out;
    EXPECT_NE(both.out.find("  c:notes\n"), std::string::npos) << both.out;
    EXPECT_EQ(both.out.find("other.txt"), std::string::npos) << both.out;
    EXPECT_NE(both.out.find("6 bytes in 2 files"), std::string::npos) << both.out;
    // Drive C: stays drive C, with "--" too while no entry is named "c:".
    for (const std::vector<std::string>& args : {std::vector<std::string>{"c:"}, std::vector<std::string>{"--", "c:"}}) {
        Captured drive = run_piped(lister(args, d.path()));
        EXPECT_EQ(drive.exit_code, 0) << drive.err;
        // Its current directory, this one: every file of it.
        EXPECT_NE(drive.out.find("Directory of: C:\\"), std::string::npos) << drive.out;
        EXPECT_NE(drive.out.find("3 files"), std::string::npos) << drive.out;
    }
    // Before "--" the backslash separates the components of a PC path.
    Captured before = run_piped(lister({"back\\slash"}, d.path()));
    EXPECT_EQ(before.exit_code, 1);
    EXPECT_NE(before.err.find("Invalid directory"), std::string::npos) << before.err;
}

}  // namespace
}  // namespace qx::e2e
