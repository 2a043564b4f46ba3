// The real qxupdate on a temporary directory, answers piped to its standard
// input: the backup, the refusal of a second run, the files left after a
// failure or a fault (file size and memory limits, signals, a closed
// output), no temporary file left behind, names that are not regular files
// refused, owners kept. The faults at exact points of the run are made by
// strace's injection, where strace is there and may trace.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/text.h"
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
    EXPECT_EQ(ini.rfind("[Quorvex configuration file, for OS/2 and DOS]\n", 0), 0u);
    EXPECT_EQ(ini.find('\r'), std::string::npos);
    EXPECT_NE(ini.find("\nClsColor            = Bright White On Blue\n"), std::string::npos);
    EXPECT_NE(ini.find("\nVerticalLine        = '\xE2\x95\x91'      ; File display vertical drawing char\n"),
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

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The sample QX.INI the build writes is the default file, and a Unix text
// file that text tools take as text: LF line ends, UTF-8 throughout.
TEST(Qxupdate, SampleIsUnixText) {
    const std::string sample_path = std::string(QX_BIN_DIR) + "/sample/QX.INI";
    const std::string sample = file_text(sample_path);
    ASSERT_FALSE(sample.empty()) << sample_path;
    EXPECT_EQ(sample, file_text(std::string(QX_SOURCE_DIR) + "/tests/fixtures/updater/DEFAULTS.INI"));
    EXPECT_EQ(sample.find('\r'), std::string::npos);
    EXPECT_TRUE(valid_utf8(sample));
    EXPECT_NE(sample.find("\nDTHalfRight         = '\xE2\x94\x94'"), std::string::npos);  // U+2514
    for (const char* grep : {"/usr/bin/grep", "/bin/grep"}) {
        if (access(grep, X_OK) != 0) continue;
        Captured found = run_piped(Command{grep, {"-c", "drawing char", sample_path}, {{"LANG", "C.UTF-8"}}, ""});
        EXPECT_EQ(found.exit_code, 0) << found.err;
        EXPECT_EQ(found.out, "8\n") << found.out;  // counted as text lines, never "binary file matches"
        break;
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
    EXPECT_NE(files["qx.ini"].find("\nSortType            = SIZE\n"), std::string::npos);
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

// Every entry directly below `dir`, described without opening anything
// but regular files: "file:" and its text, "link:" and where it leads,
// "fifo", "dir", "chr:" and its device number.
Files entries(const ScratchDir& dir) {
    Files found;
    DIR* d = opendir(dir.path().c_str());
    if (!d) return found;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        const std::string path = dir.at(name);
        lstat(path.c_str(), &st);
        if (S_ISREG(st.st_mode)) {
            std::ifstream in(path, std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            found[name] = "file:" + ss.str();
        } else if (S_ISLNK(st.st_mode)) {
            char to[4096];
            ssize_t n = readlink(path.c_str(), to, sizeof to);
            found[name] = "link:" + std::string(to, n > 0 ? static_cast<size_t>(n) : 0);
        } else if (S_ISFIFO(st.st_mode)) {
            found[name] = "fifo";
        } else if (S_ISDIR(st.st_mode)) {
            found[name] = "dir";
        } else if (S_ISCHR(st.st_mode)) {
            found[name] = "chr:" + std::to_string(major(st.st_rdev)) + "," + std::to_string(minor(st.st_rdev));
        } else {
            found[name] = "other";
        }
    }
    closedir(d);
    return found;
}

// A FIFO, a device, a directory, a link to each and a dangling link, as
// OUTFILE and as the name converted in place: never written, never
// replaced, refused before any question about it.
TEST(Qxupdate, NamesThatAreNotRegularFilesAreRefused) {
    struct Kind {
        const char* what;
        std::function<bool(const std::string&)> make;
    } const kinds[] = {
        {"FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0644) == 0; }},
        {"directory", [](const std::string& p) { return mkdir(p.c_str(), 0755) == 0; }},
        {"character device", [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }},
    };
    int devices = 0;
    for (const Kind& kind : kinds) {
        for (bool via_link : {false, true}) {
            for (bool in_place : {false, true}) {
                ScratchDir dir;
                dir.file("OLD.INI", OLD);
                if (!kind.make(dir.at("NODE"))) {
                    std::printf("note: no %s could be made here (%s); its rows are skipped\n", kind.what,
                                strerror(errno));
                    continue;
                }
                devices += kind.what == std::string("character device");
                const std::string name = via_link ? "CFG" : "NODE";
                if (via_link) {
                    ASSERT_EQ(symlink("NODE", dir.at("CFG").c_str()), 0);
                }
                const std::string what = std::string(kind.what) + (via_link ? " behind a link" : "") +
                                         (in_place ? ", in place" : ", as OUTFILE");
                const Files before = entries(dir);
                Captured run = qxupdate(dir, {in_place ? name : "OLD.INI", name}, "y\ny\n");
                ASSERT_TRUE(run.finished) << what;
                EXPECT_EQ(run.exit_code, 1) << what;
                EXPECT_TRUE(ends_with(run.out, "Begin processing? \n\nQX8240:  '" + name +
                                                   "' is not a regular file... Aborting.\n"))
                    << what << "\n" << run.out;
                EXPECT_EQ(entries(dir), before) << what;
            }
        }
    }
    if (geteuid() == 0) {
        EXPECT_GT(devices, 0) << "root could make no device node";
    }
    // A link that leads nowhere names no regular file either.
    ScratchDir dir;
    dir.file("OLD.INI", OLD);
    ASSERT_EQ(symlink("nowhere/QX.INI", dir.at("QX.INI").c_str()), 0);
    const Files before = entries(dir);
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"OLD.INI", "QX.INI"}}) {
        Captured run = qxupdate(dir, args, "y\ny\n");
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_TRUE(ends_with(run.out, "QX8240:  'QX.INI' is not a regular file... Aborting.\n")) << run.out;
        EXPECT_EQ(entries(dir), before);
    }
}

// Run by root on a user's file, the new file keeps that user and group, and
// the permissions.
TEST(Qxupdate, OwnerAndGroupKept) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    for (bool in_place : {true, false}) {
        ScratchDir dir;
        dir.file("OLD.INI", OLD);
        const std::string name = in_place ? "OLD.INI" : "QX.INI";
        if (!in_place) dir.file(name, "previous");
        ASSERT_EQ(chown(dir.at(name).c_str(), 4321, 8765), 0);
        ASSERT_EQ(chmod(dir.at(name).c_str(), 0640), 0);
        Captured run = qxupdate(dir, {"OLD.INI", name}, "y\ny\n");
        ASSERT_EQ(run.exit_code, 0) << run.out;
        struct stat st;
        ASSERT_EQ(stat(dir.at(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 4321u) << name;
        EXPECT_EQ(st.st_gid, 8765u) << name;
        EXPECT_EQ(st.st_mode & 07777, 0640u) << name;
        EXPECT_EQ(entries(dir).at(name).rfind("file:[Quorvex configuration file", 0), 0u);
    }
}


// qxupdate under strace with `trace` (strace's own arguments).
Captured qxupdate_traced(const ScratchDir& dir, std::vector<std::string> trace, const std::vector<std::string>& args,
                         const std::string& answers) {
    trace.push_back("--");
    trace.push_back(bin_path("qxupdate"));
    trace.insert(trace.end(), args.begin(), args.end());
    // The leak checker cannot run under a tracer.
    return run_piped(Command{strace_path(), trace, {{"LANG", "C.UTF-8"}, {"ASAN_OPTIONS", "detect_leaks=0"}}, dir.path()},
                     answers, 30000);
}

// A signal that comes while the names move waits: the run completes with
// "Done!" and status 0. One that comes while the new file is still being
// forced to disk ends the run with the old file in place.
TEST(Qxupdate, SignalAtTheMoveWaitsForTheEnd) {
    if (strace_path().empty()) GTEST_SKIP() << "no strace that may trace here";
    const std::string new_text = converted(OLD);
    struct Case {
        const char* inject;
        bool completes;
    } const cases[] = {
        {"inject=rename:signal=TERM", true},
        {"inject=rename:signal=HUP", true},
        {"inject=link:signal=INT", true},
        {"inject=fsync:signal=TERM:when=1", false},
    };
    for (const Case& c : cases) {
        ScratchDir dir, log;
        dir.file("QX.INI", OLD);
        Captured run = qxupdate_traced(dir, {"-o", log.at("trace"), "-e", c.inject}, {}, "y\n");
        ASSERT_TRUE(run.finished) << c.inject;
        if (c.completes) {
            EXPECT_EQ(run.exit_code, 0) << c.inject << "\n" << run.out << run.err;
            EXPECT_TRUE(ends_with(run.out, "\nDone!\n\n")) << c.inject << "\n" << run.out;
            EXPECT_EQ(dir.contents(), (Files{{"QX.INI", new_text}, {"QX.OLD", OLD}})) << c.inject;
        } else {
            EXPECT_GT(run.exit_code, 128) << c.inject << "\n" << run.out;
            EXPECT_EQ(run.out.find("Done!"), std::string::npos) << c.inject;
            EXPECT_EQ(dir.contents(), (Files{{"QX.INI", OLD}})) << c.inject;
        }
    }
}

// A reader that has gone away when "Done!" is written misses the word; the
// run has converted the file and says so by its status.
TEST(Qxupdate, ClosedOutputAtDoneIsNoFailure) {
    if (strace_path().empty()) GTEST_SKIP() << "no strace that may trace here";
    // Which write is the one of "Done!": count them on a clean run.
    ScratchDir first, log;
    first.file("QX.INI", OLD);
    ASSERT_EQ(qxupdate_traced(first, {"-o", log.at("trace"), "-e", "trace=write"}, {}, "y\n").exit_code, 0);
    std::ifstream trace(log.at("trace"));
    int writes = 0, done_write = 0;
    for (std::string line; std::getline(trace, line);) {
        if (line.rfind("write(", 0) != 0) continue;
        ++writes;
        if (line.find("Done!") != std::string::npos) done_write = writes;
    }
    ASSERT_GT(done_write, 0);

    ScratchDir dir;
    dir.file("QX.INI", OLD);
    Captured run = qxupdate_traced(
        dir, {"-o", "/dev/null", "-e", "inject=write:error=EPIPE:when=" + std::to_string(done_write)}, {}, "y\n");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("Done!"), std::string::npos);
    EXPECT_EQ(dir.contents(), first.contents());
}

// A run killed outright while the names move (nothing can hold SIGKILL off)
// leaves QX.INI whole and its unfinished new file under a name that says
// what it is: ".QX.INI.new-" and six characters.
TEST(Qxupdate, KilledRunLeavesANamedNewFile) {
    if (strace_path().empty()) GTEST_SKIP() << "no strace that may trace here";
    ScratchDir dir;
    dir.file("QX.INI", OLD);
    Captured run = qxupdate_traced(dir, {"-o", "/dev/null", "-e", "inject=rename:signal=KILL"}, {}, "y\n");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 128 + SIGKILL);
    Files files = dir.contents();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files["QX.INI"], OLD);
    EXPECT_EQ(files["QX.OLD"], OLD);
    const auto left = files.begin();  // a name with a leading dot comes first
    EXPECT_EQ(left->first.rfind(".QX.INI.new-", 0), 0u) << left->first;
    EXPECT_EQ(left->first.size(), std::string(".QX.INI.new-").size() + 6) << left->first;
    EXPECT_EQ(left->second, converted(OLD));
}

// A rename that fails leaves the old file under its name, and neither the
// backup nor the new file beside it: the run says so, never "Done!".
TEST(Qxupdate, FailedRenameLeavesTheOldFile) {
    if (strace_path().empty()) GTEST_SKIP() << "no strace that may trace here";
    for (const char* err : {"EIO", "ENOSPC"}) {
        ScratchDir dir;
        dir.file("QX.INI", OLD);
        Captured run = qxupdate_traced(dir, {"-o", "/dev/null", "-e", std::string("inject=rename:error=") + err}, {}, "y\n");
        ASSERT_TRUE(run.finished) << err;
        EXPECT_EQ(run.exit_code, 1) << err << "\n" << run.out << run.err;
        EXPECT_TRUE(ends_with(run.out, "QX8230:  Unable to write 'QX.INI'... Aborting.\n")) << err << "\n" << run.out;
        EXPECT_EQ(dir.contents(), (Files{{"QX.INI", OLD}})) << err;
    }
}

// The name is looked at once more after the new file is written: a FIFO
// put under it meanwhile is never replaced. The write is held (strace
// delays the sync of the new file) while the name changes hands.
TEST(Qxupdate, NameThatStopsBeingARegularFileIsNotReplaced) {
    if (strace_path().empty()) GTEST_SKIP() << "no strace that may trace here";
    ScratchDir dir;
    dir.file("QX.INI", OLD);
    std::atomic<bool> swapped{false};
    std::thread swapper([&] {
        // Once the new file stands beside it, QX.INI becomes a FIFO.
        for (int i = 0; i < 3000 && !swapped; ++i) {
            for (const auto& [name, text] : dir.contents())
                if (name.rfind(".QX.INI.new-", 0) == 0) {
                    ASSERT_EQ(unlink(dir.at("QX.INI").c_str()), 0);
                    ASSERT_EQ(mkfifo(dir.at("QX.INI").c_str(), 0644), 0);
                    swapped = true;
                    break;
                }
            usleep(1000);
        }
    });
    Captured run =
        qxupdate_traced(dir, {"-o", "/dev/null", "-e", "inject=fsync:delay_enter=1500000:when=1"}, {}, "y\n");
    swapper.join();
    ASSERT_TRUE(swapped);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_EQ(run.out.find("Done!"), std::string::npos) << run.out;
    struct stat st;
    ASSERT_EQ(lstat(dir.at("QX.INI").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(entries(dir).size(), 1u) << "only the FIFO stays";
}

// A signal that comes while a temporary file is being made (the new file,
// and the trial one where a run asks whether the directory takes new
// files) waits until its name is recorded: the file is removed, whatever
// the signal (those the updater handles: INT, TERM, HUP, XFSZ).
TEST(Qxupdate, SignalWhileTheTemporaryFileIsMadeLeavesNone) {
    if (strace_path().empty()) GTEST_SKIP() << "no strace that may trace here";
    // Which calls make the temporary files: count them on a clean run.
    ScratchDir first, log;
    first.file("QX.INI", OLD);
    ASSERT_EQ(qxupdate_traced(first, {"-o", log.at("trace"), "-e", "trace=openat"}, {}, "y\n").exit_code, 0);
    std::ifstream trace(log.at("trace"));
    std::vector<int> making;
    int calls = 0;
    for (std::string line; std::getline(trace, line);) {
        if (line.rfind("openat(", 0) != 0) continue;
        ++calls;
        if (line.find(".QX.INI.new-") != std::string::npos && line.find("O_CREAT") != std::string::npos)
            making.push_back(calls);
    }
    ASSERT_FALSE(making.empty());
    for (int when : making) {
        for (const char* sig : {"INT", "TERM", "HUP", "XFSZ"}) {
            ScratchDir dir;
            dir.file("QX.INI", OLD);
            const std::string inject = "inject=openat:signal=" + std::string(sig) + ":when=" + std::to_string(when);
            // XFSZ's default action dumps core: none is written here.
            Command cmd{strace_path(), {"-o", "/dev/null", "-e", inject, "--", bin_path("qxupdate")},
                        {{"LANG", "C.UTF-8"}, {"ASAN_OPTIONS", "detect_leaks=0"}}, dir.path()};
            cmd.prepare = [] {
                const rlimit none{0, 0};
                return setrlimit(RLIMIT_CORE, &none) == 0;
            };
            Captured run = run_piped(cmd, "y\n", 30000);
            ASSERT_TRUE(run.finished) << inject;
            expect_old_or_new(dir, OLD, converted(OLD), run.out, inject);
        }
    }
}

// The user's own file under ~/.config/quorvex is found by one case-blind
// rule: the lister reads a qx.ini there, and qxupdate converts it in place.
TEST(Qxupdate, OwnLowerCaseFileFoundByListerAndUpdater) {
    ScratchDir home;
    const std::string old_text = "Slash_E_Desc = Mine\r\n";
    home.file(".config/quorvex/qx.ini", old_text);
    auto desc_shown = [&] {
        Captured dump = run_piped(Command{bin_path("qx_os2"), {"/\x7f"}, {{"LANG", "C.UTF-8"}, {"HOME", home.path()}},
                                          home.path()});
        return dump.out.find("e_desc     : Mine\n") != std::string::npos;
    };
    EXPECT_TRUE(desc_shown());
    const std::string config_dir = home.at(".config/quorvex");
    Captured run = run_piped(Command{bin_path("qxupdate"), {}, {{"LANG", "C.UTF-8"}}, config_dir}, "y\n");
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_NE(run.out.find("Input file :  QX.INI\n"), std::string::npos);
    std::ifstream backup(config_dir + "/QX.OLD", std::ios::binary);
    std::stringstream backup_text;
    backup_text << backup.rdbuf();
    EXPECT_EQ(backup_text.str(), old_text);
    EXPECT_TRUE(desc_shown());
}

// --yes: a script with nothing on standard input converts in place and
// overwrites an OUTFILE of another name; both questions are shown answered.
TEST(Qxupdate, YesAnswersWithoutInput) {
    ScratchDir dir;
    dir.file("QX.INI", OLD);
    dir.file("B.INI", "b");
    Captured in_place = qxupdate(dir, {"--yes"}, "");
    EXPECT_EQ(in_place.exit_code, 0) << in_place.out;
    EXPECT_NE(in_place.out.find("Begin processing? y\n"), std::string::npos) << in_place.out;
    Captured other = qxupdate(dir, {"QX.OLD", "B.INI", "--yes"}, "");
    EXPECT_EQ(other.exit_code, 0) << other.out;
    EXPECT_NE(other.out.find("Overwrite? y\n"), std::string::npos) << other.out;
    Files files = dir.contents();
    EXPECT_EQ(files, (Files{{"B.INI", converted(OLD)}, {"QX.INI", converted(OLD)}, {"QX.OLD", OLD}}));
}

// The bash completion: switches after "-" or "/", file names elsewhere and
// after "--".
TEST(Qxupdate, BashCompletion) {
    ScratchDir d;
    d.file("QX.INI");
    d.file("--odd.ini");
    struct Case {
        std::string words;
        std::string reply;
    };
    const Case cases[] = {
        {"qxupdate --y", "--yes"},
        {"qxupdate -", "-S --yes --help --version --"},
        {"qxupdate /S", "/S"},
        {"qxupdate Q", "QX.INI"},
        {"qxupdate --", "--yes --help --version --"},
        {"qxupdate QX.INI -S -- -", "--odd.ini"},
    };
    for (const Case& k : cases) {
        const std::string script = "source \"$0\"; COMP_WORDS=(" + k.words +
                                   "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _qxupdate 2>/dev/null;"
                                   " echo \"${COMPREPLY[*]}\"";
        Captured r = run_piped(
            Command{"/bin/bash", {"-c", script, std::string(QX_SOURCE_DIR) + "/completions/qxupdate.bash"}, {}, d.path()});
        EXPECT_EQ(r.out, k.reply + "\n") << k.words << "\n" << r.err;
    }
}

// QX.INI a link into another directory: the file there is replaced, the
// link stays, the backup stands beside the link, and both directories are
// synced once the names have moved.
TEST(Qxupdate, LinkIntoAnotherDirectorySyncsBothDirectories) {
    if (strace_path().empty()) GTEST_SKIP() << "no strace that may trace here";
    ScratchDir cwd, elsewhere, log;
    elsewhere.file("real.ini", OLD);
    ASSERT_EQ(symlink(elsewhere.at("real.ini").c_str(), cwd.at("QX.INI").c_str()), 0);
    Captured run = qxupdate_traced(cwd, {"-y", "-o", log.at("trace"), "-e", "trace=fsync"}, {}, "y\n");
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(entries(cwd), (Files{{"QX.INI", "link:" + elsewhere.at("real.ini")}, {"QX.OLD", "file:" + OLD}}));
    EXPECT_EQ(elsewhere.contents(), (Files{{"real.ini", converted(OLD)}}));

    std::ifstream trace(log.at("trace"));
    std::stringstream text;
    text << trace.rdbuf();
    EXPECT_NE(text.str().find("<" + cwd.path() + ">)"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("<" + elsewhere.path() + ">)"), std::string::npos) << text.str();
}

}  // namespace
}  // namespace qx::e2e
