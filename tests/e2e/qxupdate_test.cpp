// The real qxupdate on a temporary directory, answers piped to its standard
// input: the backup, the refusal of a second run, the files left after a
// failure or a fault (file size and memory limits, signals, a closed
// output), and no temporary file left behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

#include "tests/e2e/harness.h"

namespace qx::e2e {
namespace {

using Files = std::map<std::string, std::string>;

Captured qxupdate(const ScratchDir& dir, std::vector<std::string> args, const std::string& answers) {
    return run_piped(Command{bin_path("qxupdate"), std::move(args), {{"LANG", "C.UTF-8"}}, dir.path()}, answers);
}

const std::string OLD = "[Color]\r\nClsColor = 0117\r\nVerticalLine = '\xE2\x95\x91'\r\n";

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(Qxupdate, ConvertsInPlaceKeepingTheBackup) {
    ScratchDir dir;
    dir.file("QX.INI", OLD);
    Captured run = qxupdate(dir, {}, "y\n");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_TRUE(ends_with(run.out, "Begin processing? \n\n\nDone!\n\n")) << run.out;

    Files files = dir.contents();
    ASSERT_EQ(files.size(), 2u);  // no temporary file left behind
    EXPECT_EQ(files["QX.OLD"], OLD);
    const std::string& ini = files["QX.INI"];
    EXPECT_EQ(ini.rfind("[Quorvex configuration file, for OS/2 and DOS]\r\n", 0), 0u);
    EXPECT_NE(ini.find("\r\nClsColor            = Bright White On Blue\r\n"), std::string::npos);
    EXPECT_NE(ini.find("\r\nVerticalLine        = '\xBA'      ; File display vertical drawing char\r\n"),
              std::string::npos);

    // A second run finds the backup in the way and changes nothing.
    Captured again = qxupdate(dir, {}, "yes\n");
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_NE(again.out.find("QX8180:  Unable to rename 'QX.INI' to 'QX.OLD'... Aborting.\n"), std::string::npos)
        << again.out;
    EXPECT_EQ(dir.contents(), files);
}

TEST(Qxupdate, FailuresLeaveTheFilesAsTheyWere) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string answers;
        std::string message;
    } const cases[] = {
        {"declined", {}, "n\n", "Aborted.\n"},
        {"no answer", {}, "", "Aborted.\n"},
        {"cannot create", {"QX.INI", "missing/QX.INI"}, "y\n",
         "QX8210:  Unable to create 'missing/QX.INI'... Aborting.\n"},
        {"newer version", {"-s"}, "y\n", "QX8220:  Incorrect version of INI file (2.31)... Aborting.\n"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        dir.file("QX.INI", c.name == std::string("newer version") ? "DOSQuorvex = 2.31\n" : OLD);
        const Files before = dir.contents();
        Captured run = qxupdate(dir, c.args, c.answers);
        ASSERT_TRUE(run.finished) << c.name;
        EXPECT_EQ(run.exit_code, 1) << c.name;
        EXPECT_TRUE(ends_with(run.out, c.message)) << c.name << "\n" << run.out;
        EXPECT_EQ(dir.contents(), before) << c.name;
    }
}

TEST(Qxupdate, UsageOnly) {
    ScratchDir dir;
    Captured run = qxupdate(dir, {"/?"}, "");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out.rfind("\nqxupdate - Update previous versions of QX.INI to v2.30\n\n", 0), 0u) << run.out;
    EXPECT_EQ(run.out.find("Begin processing?"), std::string::npos);
    EXPECT_TRUE(dir.contents().empty());
}

// Absolute INFILE and OUTFILE name exactly the files changed, wherever the
// run starts; the QX.INI of the working directory is left alone.
TEST(Qxupdate, AbsolutePathsChangeExactlyThoseFiles) {
    ScratchDir cwd, from, to;
    cwd.file("QX.INI", OLD);
    from.file("OLD.INI", OLD);
    Captured run = qxupdate(cwd, {from.at("OLD.INI"), to.at("NEW.INI")}, "y\n");
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_NE(run.out.find("Input file :  " + from.at("OLD.INI") + "\n"), std::string::npos) << run.out;
    EXPECT_EQ(cwd.contents(), (Files{{"QX.INI", OLD}}));
    EXPECT_EQ(from.contents(), (Files{{"OLD.INI", OLD}}));
    ASSERT_EQ(to.contents().size(), 1u);
    EXPECT_NE(to.contents()["NEW.INI"].find("ClsColor            = Bright White On Blue"), std::string::npos);

    // In place by its absolute name: the backup stands beside it.
    Captured again = qxupdate(cwd, {"-S", from.at("OLD.INI"), from.at("OLD.INI")}, "y\n");
    EXPECT_EQ(again.exit_code, 0) << again.out;
    EXPECT_EQ(cwd.contents(), (Files{{"QX.INI", OLD}}));
    Files files = from.contents();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files["OLD.OLD"], OLD);
    EXPECT_EQ(files["OLD.INI"].find(';'), std::string::npos);  // -S still a switch among host paths
}

// --help, --version and an unknown switch ask nothing and write no file.
TEST(Qxupdate, ScreensAndBadSwitchesWriteNothing) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* first_line;
    } const cases[] = {
        {{"--help"}, 0, ""},
        {{"--version"}, 0, "qxupdate - Update previous versions of QX.INI to v2.30"},
        {{"--all"}, 1, "Invalid switch - --all"},
        {{"QX.INI", "/X", "NEW.INI"}, 1, "Invalid switch - /X"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        dir.file("QX.INI", OLD);
        Captured run = qxupdate(dir, c.args, "y\ny\n");
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exit_code, c.status) << c.args[0];
        EXPECT_EQ(run.out.substr(0, run.out.find('\n')), c.first_line) << run.out;
        EXPECT_EQ(run.out.find('?'), std::string::npos) << run.out;  // no question
        EXPECT_EQ(dir.contents(), (Files{{"QX.INI", OLD}})) << c.args[0];
    }
}

// A run under a shell's resource limit (`ulimit` arguments).
Captured qxupdate_limited(const ScratchDir& dir, const std::string& limit, const std::string& answers) {
    return run_piped(Command{"/bin/sh", {"-c", "ulimit " + limit + " && exec \"$0\"", bin_path("qxupdate")},
                             {{"LANG", "C.UTF-8"}},
                             dir.path()},
                     answers, 60000);
}

// What a fault may leave: QX.INI whole, old or new; the backup only beside
// the new file; no temporary file; "Done!" only when the new file is in place.
void expect_old_or_new(const ScratchDir& dir, const std::string& old_text, const std::string& new_text,
                       const std::string& said, const std::string& what) {
    Files files = dir.contents();
    const bool converted = files.count("QX.OLD") != 0;
    if (converted) {
        EXPECT_EQ(files, (Files{{"QX.INI", new_text}, {"QX.OLD", old_text}})) << what;
    } else {
        EXPECT_EQ(files, (Files{{"QX.INI", old_text}})) << what;
        EXPECT_EQ(said.find("Done!"), std::string::npos) << what;
    }
}

// A large old file: many lines for the reader to go through.
std::string large_old_file(size_t lines) {
    std::string text = OLD;
    text.reserve(lines * 48);
    for (size_t i = 0; i < lines; ++i) text += "OS2FileMask" + std::to_string(i % 300) + " = *.X" + std::to_string(i) + "\r\n";
    return text;
}

// The new file a clean run makes of `old_text`.
std::string converted(const std::string& old_text) {
    ScratchDir dir;
    dir.file("QX.INI", old_text);
    Captured run = qxupdate(dir, {}, "y\n");
    EXPECT_EQ(run.exit_code, 0) << run.out;
    return dir.contents()["QX.INI"];
}

TEST(Qxupdate, FileSizeLimitFailsTheWrite) {
    ScratchDir dir;
    dir.file("QX.INI", OLD);
    Captured run = qxupdate_limited(dir, "-f 4", "y\n");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_TRUE(ends_with(run.out, "QX8230:  Unable to write 'QX.INI'... Aborting.\n")) << run.out;
    EXPECT_EQ(dir.contents(), (Files{{"QX.INI", OLD}}));
}

TEST(Qxupdate, OutOfMemoryLeavesTheOldFile) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer cannot start under a memory limit";
#endif
    ScratchDir dir;
    dir.file("QX.INI", OLD);
    const off_t big = off_t{300} << 20;  // sparse: the old text, then NUL bytes
    ASSERT_EQ(truncate(dir.at("QX.INI").c_str(), big), 0);
    Captured run = qxupdate_limited(dir, "-v 200000", "y\n");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_TRUE(ends_with(run.out, "QX8150: Out of memory\n")) << run.out;
    struct stat st;
    ASSERT_EQ(stat(dir.at("QX.INI").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, big);
    EXPECT_EQ(run_piped(Command{"/bin/ls", {"-A"}, {}, dir.path()}).out, "QX.INI\n");
    ASSERT_EQ(truncate(dir.at("QX.INI").c_str(), 0), 0);
}

// Interrupted at several points of a long conversion, the run leaves the
// old file or the new one, never less.
TEST(Qxupdate, SignalsLeaveACompleteFile) {
    const std::string old_text = large_old_file(150000);
    const std::string new_text = converted(old_text);
    ASSERT_FALSE(new_text.empty());
    int interrupted = 0;
    for (int sig : {SIGINT, SIGTERM}) {
        for (int delay_ms : {0, 50, 150, 300}) {
            ScratchDir dir;
            dir.file("QX.INI", old_text);
            Terminal t;
            t.start(Command{bin_path("qxupdate"), {}, {{"LANG", "C.UTF-8"}}, dir.path()});
            ASSERT_TRUE(t.wait_for_text("Begin processing?"));
            t.send("y\r");
            usleep(static_cast<useconds_t>(delay_ms) * 1000);
            t.signal(sig);
            ASSERT_TRUE(t.wait_exit(60000));
            if (t.term_signal() == sig) ++interrupted;
            const std::string what = std::string(strsignal(sig)) + " after " + std::to_string(delay_ms) + " ms";
            expect_old_or_new(dir, old_text, new_text, t.output(), what);
        }
    }
    EXPECT_GT(interrupted, 0);
}

TEST(Qxupdate, ClosedOutputEndsQuietly) {
    for (size_t close_after : {size_t{0}, size_t{600}}) {
        ScratchDir dir;
        dir.file("QX.INI", OLD);
        Captured run = run_piped(Command{bin_path("qxupdate"), {}, {{"LANG", "C.UTF-8"}}, dir.path()}, "y\n",
                                 10000, close_after);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.err, "");
        EXPECT_NE(run.exit_code, 134);  // no abort
        expect_old_or_new(dir, OLD, converted(OLD), run.out, "closed after " + std::to_string(close_after));
    }
}

// A lower-case qx.ini alone keeps its name and its permissions; a file behind a
// byte-order mark is read from its first line.
TEST(Qxupdate, LowerCaseNameAndPermissionsKept) {
    ScratchDir dir;
    const std::string old_text = "\xEF\xBB\xBFSortType = SIZE\r\n";
    dir.file("qx.ini", old_text);
    chmod(dir.at("qx.ini").c_str(), 0600);
    Captured run = qxupdate(dir, {}, "y\n");
    EXPECT_EQ(run.exit_code, 0) << run.out;
    Files files = dir.contents();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files["QX.OLD"], old_text);
    EXPECT_NE(files["qx.ini"].find("\r\nSortType            = SIZE\r\n"), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat(dir.at("qx.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Long masks come through the updater and into the lister's settings whole.
TEST(Qxupdate, LongMasksReachTheListerWhole) {
    ScratchDir dir;
    std::string old_text = "Slash_S_List =";
    std::vector<std::string> masks;
    for (int i = 0; i < 20; ++i) masks.push_back(std::string(25, static_cast<char>('a' + i)) + "*.x");  // a 600-character line
    for (int i = 0; i < 6; ++i) masks.push_back(std::string(77, static_cast<char>('A' + i)) + "*.y");   // 80 characters
    for (int i = 0; i < 20; ++i) old_text += " " + masks[static_cast<size_t>(i)];
    old_text += "\r\nSlash_T_List =";
    for (int i = 20; i < 26; ++i) old_text += " " + masks[static_cast<size_t>(i)];
    old_text += "\r\n";
    dir.file("QX.INI", old_text);
    ASSERT_EQ(qxupdate(dir, {}, "y\n").exit_code, 0);
    // Twice: the updater reads its own file back whole.
    ASSERT_EQ(run_piped(Command{"/bin/rm", {"QX.OLD"}, {}, dir.path()}).exit_code, 0);
    ASSERT_EQ(qxupdate(dir, {}, "y\n").exit_code, 0);
    EXPECT_EQ(dir.contents()["QX.INI"], dir.contents()["QX.OLD"]);

    Captured dump = run_piped(Command{bin_path("qx_os2"), {"/\x7f"},
                                      {{"LANG", "C.UTF-8"}, {"QXINI", dir.at("QX.INI")}}, dir.path()});
    EXPECT_NE(dump.out.find("s_num      : 20\n"), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("t_num      : 6\n"), std::string::npos) << dump.out;
    for (int i = 0; i < 26; ++i) {
        char label[32];
        snprintf(label, sizeof label, "%c_mask[%02d] : ", i < 20 ? 's' : 't', i < 20 ? i : i - 20);
        EXPECT_NE(dump.out.find(label + masks[static_cast<size_t>(i)] + "\n"), std::string::npos) << label;
    }
}

}  // namespace
}  // namespace qx::e2e
