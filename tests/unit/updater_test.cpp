// QXUPDATE: command line, file handling, reading old files, writing new ones.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/settings.h"
#include "platform/text.h"
#include "tests/support/null_machine.h"
#include "updater/updater.h"
#include "updater/updater_internal.h"

namespace qx::updater {
namespace {

using Files = std::map<std::string, std::string>;

// A machine of in-memory files (exact, case-sensitive names, as on the
// host), scripted answers and captured standard output (`said`), whose
// writes and reads can be made to fail.
class FakeSystem : public test::MemorySystem {
public:
    std::string unwritable;  // writes of this path fail; with fail_from_write 1 it cannot even be created
    // Only can_create_host_file reads this number, and only compares it with 1. Any larger value
    // lets the creation check pass for `unwritable` while write_host_file still refuses it. So the
    // "write fails, same name" case, with 2, reaches QX8230 instead of QX8210.
    int fail_from_write = 1;
    // With this set, read_host_file throws std::bad_alloc before any lookup.
    // OutOfMemoryLeavesTheFilesAsTheyWere relies on this to see QX8150 and an unchanged `files`.
    bool no_memory = false;  // reading a file runs out of memory
    // Matched with exact case against the path the updater asks about. The set therefore holds the
    // spelling stored in `files` ("B.INI"), even when the command line names "b.ini".
    std::set<std::string> not_regular;  // names that stand for a FIFO, a device or a directory
    // When set, out() throws OutputClosed for any text that contains "Done!", so that text never
    // reaches `said`.
    bool reader_gone_at_done = false;   // standard output is closed when "Done!" is written

    // The out-of-memory check comes first, so no read reaches MemorySystem while no_memory is set.
    bool read_host_file(const std::string& path, std::string& out) override {
        if (no_memory) throw std::bad_alloc();
        return MemorySystem::read_host_file(path, out);
    }
    // Every write to `unwritable` fails, whatever fail_from_write holds. All other paths are
    // stored as MemorySystem stores them.
    bool write_host_file(const std::string& path, std::string_view data) override {
        if (path == unwritable) return false;
        return MemorySystem::write_host_file(path, data);
    }
    // Names in not_regular report FileKind::Other even when they are in `files`. This lets a test
    // give a present, empty entry such as B.INI the kind of a FIFO or a directory.
    FileKind file_kind(const std::string& path) override {
        if (not_regular.count(path)) return FileKind::Other;
        return MemorySystem::file_kind(path);
    }
    // This is a substring search on one call's text. A call that holds "Done!" anywhere is dropped
    // whole, together with anything written before it in the same call.
    void out(std::string_view text) override {
        if (reader_gone_at_done && text.find("Done!") != std::string_view::npos) throw OutputClosed{};
        MemorySystem::out(text);
    }
    // Every other path can be created. The unwritable path can be created only when
    // fail_from_write is above 1. MemorySystem is not consulted.
    bool can_create_host_file(const std::string& path) override {
        return path != unwritable || fail_from_write > 1;
    }
    // Names found without regard to case, as on the host.
    std::optional<std::string> find_host_file(const std::string& path) override {
        // Entries are visited in std::map order, which compares bytes. When names differ only in
        // case, the upper-case spelling sorts first and wins: with "QX.INI" and "qx.ini" both
        // present, a lookup of "qx.ini" returns "QX.INI".
        for (const auto& [name, text] : files) {
            if (equal_ignoring_case(name, path)) return name;
        }
        // No case-blind match means the name is taken as absent; MemorySystem's own lookup is
        // never asked.
        return std::nullopt;
    }
};

// Puts the program name in front as the first word, so callers list only the user's words, as they
// would follow the command.
int run(FakeSystem& sys, std::vector<std::string> args) {
    args.insert(args.begin(), "qxupdate");
    return qxupdate_main(sys, args);
}

// Read in binary so the fixture is compared byte for byte, CR and all. If the file cannot be
// opened, nothing is inserted and the result is an empty string.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(QX_SOURCE_DIR) + "/tests/fixtures/updater/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every line of a written file that carries `key` as its key.
std::vector<std::string> lines_of(const std::string& text, const std::string& key) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // The key must start the line and be followed by a space or "=". So "DOSFileMask" does not
        // pick up "DOSFileMaskColor" lines, and a bare key with nothing after it is not matched.
        // Indented lines are skipped too.
        if (line.compare(0, key.size(), key) == 0 && line.size() > key.size() &&
            (line[key.size()] == ' ' || line[key.size()] == '='))
            found.push_back(line);
    }
    return found;
}

// A value line as the writer lays it out.
std::string line(const std::string& key, const std::string& value) {
    // Pads the key to 20 columns before "= ". For example, "ClsColor" (8 characters) gets 12
    // spaces: "ClsColor            = Bright White On Blue".
    return key + std::string(20 - key.size(), ' ') + "= " + value;
}

// Also the whole output of --version.
const std::string TITLE_LINE = "qxupdate - Update previous versions of QX.INI to v2.30\n";
// Printed at the start of every run, before the file names, and printed alone for any help
// request. Runs that go on to process files show it first, so those tests search for their text
// inside `said` or at its end.
const std::string USAGE =
    "\n" + TITLE_LINE + "\n"
    "Part of Quorvex, the coloured directory lister for Linux terminals.\n\n"
    "Usage:  qxupdate [INFILE] [OUTFILE] [-S] [--yes]\n\n"
    "  INFILE  Defaults to QX.INI, this is the old file to process.\n"
    "  OUTFILE Defaults to QX.INI, this is the new file to create.\n"
    "          If INFILE and OUTFILE are the same name, INFILE will\n"
    "          be renamed with an extension of .OLD before processing.\n\n"
    "  -S      Strip out, or don't add, comments to the output file.\n\n"
    "  INFILE and OUTFILE are host paths, absolute or relative (/home/me/QX.INI,\n"
    "  ../QX.INI); the last name is found without regard to letter case.\n"
    "  --yes      Answer y to every question without reading it (for scripts).\n"
    "  --help     Show this screen.      --version  Show the title line.\n"
    "  --         Every later argument is a file name.\n"
    "  Exit status: 0 done (or this screen), 1 aborted, refused or failed.\n\n";

// A colour in the old number form with no version line. It is written back as "Bright White On
// Blue".
const std::string OLD = "[Color]\nClsColor = 0117\n";
// Version 2.31 is above what the updater accepts, so any file holding it is refused with QX8220.
const std::string NEWER = "[Version]\nOS2Quorvex = 2.31\n";
// The same refused version behind a UTF-8 byte-order mark, with CR LF and no section line. It
// shows that the version is still found at the very start of the text.
const std::string BOM_NEWER = "\xEF\xBB\xBF" "OS2Quorvex = 2.31\r\n";
// The first line of every written file. Tests recognise a written file by this prefix instead of
// comparing its whole text.
const std::string TITLE = "[Quorvex configuration file, for OS/2 and DOS]\n";

TEST(Updater, NoArgumentsBacksUpAndWritesQxIni) {
    FakeSystem sys;
    // Only QX.INI exists, so the default in-place run has to back it up under a new name before
    // writing.
    sys.files = {{"QX.INI", OLD}};
    // The one answer needed, to "Begin processing?". The same name for input and output asks no
    // overwrite question.
    sys.words = {"y"};
    EXPECT_EQ(run(sys, {}), 0);
    // The typed answer is not echoed into `said`. Only --yes prints its "y" after the question, as
    // the RUN_CASES show.
    EXPECT_EQ(sys.said, USAGE +
                                   "Input file :  QX.INI\nOutput file:  QX.INI\nComments   :  YES\n\n"
                                   "Begin processing? \n\n"
                                   "\nDone!\n\n");
    // Exactly two files remain: the backup, named by replacing the extension with .OLD, and the
    // new QX.INI. No other file is left behind.
    ASSERT_EQ(sys.files.size(), 2u);
    EXPECT_EQ(sys.files["QX.OLD"], OLD);
    // rfind with a start of 0 is a starts-with test: the new file begins with the title line.
    EXPECT_EQ(sys.files["QX.INI"].rfind(TITLE, 0), 0u);
    // The old number 0117 comes back as colour words on a line laid out as line() builds it.
    EXPECT_EQ(lines_of(sys.files["QX.INI"], "ClsColor"), std::vector<std::string>{line("ClsColor", "Bright White On Blue")});
}

// Runs that only show a screen or report a switch: nothing asked, no file touched.
TEST(Updater, CommandLineWithoutUpdate) {
    // Each case is run on a fresh machine that holds QX.INI and A.INI, so a run that touched
    // either file would show.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string said;
    } const cases[] = {
        {{"?", "QX.INI"}, 0, USAGE},
        {{"/?", "QX.INI"}, 0, USAGE},
        {{"-?"}, 0, USAGE},
        {{"a?b"}, 0, USAGE},
        {{"--help"}, 0, USAGE},
        {{"QX.INI", "--help", "-S"}, 0, USAGE},
        {{"--version"}, 0, TITLE_LINE},
        {{"--all"}, 1, "Invalid switch - --all\nTry 'qxupdate --help'.\n"},
        {{"--help", "--bogus"}, 1, "Invalid switch - --bogus\nTry 'qxupdate --help'.\n"},
        {{"A.INI", "/Q", "-x"}, 1, "Invalid switch - /Q\nTry 'qxupdate --help'.\n"},
        {{"--S"}, 1, "Invalid switch - --S\nTry 'qxupdate --help'.\n"},
        {{"-"}, 1, "Invalid switch - -\nTry 'qxupdate --help'.\n"},
        {{"/gone"}, 1, "Invalid switch - /gone\nTry 'qxupdate --help'.\n"},
    };
    // Any word holding "?" shows the usage, even inside a name like "a?b". An invalid switch fails
    // with status 1 even after --help, as in "--help --bogus". Every word is checked before the
    // usage is shown.
    for (const Case& c : cases) {
        FakeSystem sys;
        sys.files = {{"QX.INI", OLD}, {"A.INI", OLD}};
        // A snapshot of every file, compared after the run so that a rename or a write of any kind
        // fails the case.
        const Files before = sys.files;
        EXPECT_EQ(run(sys, c.args), c.status) << c.args[0];
        EXPECT_EQ(sys.said, c.said) << c.args[0];
        // No answer may be read: these runs end before "Begin processing?".
        EXPECT_EQ(sys.words_read, 0) << c.args[0];
        EXPECT_EQ(sys.files, before) << c.args[0];
    }
}

// Which words are file names: host paths (an entry of the root first, or a
// second "/"), and every word after "--".
TEST(Updater, HostPathsAreFileNames) {
    struct Case {
        std::vector<std::string> args;
        const char* infile;
        const char* outfile;
        const char* comments;
    } const cases[] = {
        {{"/home/me/QX.INI"}, "/home/me/QX.INI", "QX.INI", "YES"},
        {{"/gone/QX.INI", "/srv"}, "/gone/QX.INI", "/srv", "YES"},
        {{"../a/QX.INI", "-S", "b/NEW.INI"}, "../a/QX.INI", "b/NEW.INI", "NO"},
        {{"--", "-S", "/Q"}, "-S", "/Q", "YES"},
        {{"-s", "--", "--help"}, "--help", "QX.INI", "NO"},
        {{"/", "/S"}, "/", "QX.INI", "NO"},
    };
    for (const Case& c : cases) {
        FakeSystem sys;
        // "/home" and "/srv" stand for entries of the root. A word starting with one of them is a
        // host path, while "/S" and "/Q" stay switches. "/gone/QX.INI" counts as a path because of
        // its second "/".
        sys.files = {{"/home", ""}, {"/srv", ""}};
        // Every run is refused at "Begin processing?" with status 1, so only the names and the
        // comment setting it reports are checked, and nothing is written.
        sys.words = {"n"};
        EXPECT_EQ(run(sys, c.args), 1) << c.args[0];
        const std::string expected = std::string("Input file :  ") + c.infile + "\nOutput file:  " + c.outfile +
                                     "\nComments   :  " + c.comments + "\n\nBegin processing? \n\nAborted.\n";
        // The expected text is matched at the end of `said`, past the usage screen each run prints
        // first.
        EXPECT_TRUE(sys.said.ends_with(expected)) << c.args[0] << "\n" << sys.said;
    }
}

// What a run leaves: NEW stands for a file the updater wrote.
const std::string NEW = "<written by the updater>";

struct RunCase {
    const char* name;
    std::vector<std::string> args;
    Files before;
    std::vector<std::string> answers;
    std::string unwritable;  // a path whose writes fail, from its `fail_from`-th write
    int fail_from;
    int status;
    // An empty message always matches, since find("") returns 0.
    std::string message;  // expected somewhere in standard output ("" none)
    // Each written file is given as NEW; FileHandling replaces any file starting with TITLE by NEW
    // before comparing.
    Files after;
    std::set<std::string> not_regular = {};  // names that are not regular files
};

// Answers are taken case-blind as y or yes only: "Y", "yes" and "YES" go on, while "yess", "n" or
// no answer abort with status 1. A second run finds QX.OLD from the first and stops with QX8180
// before anything changes. A "qx.old" blocks QX.OLD the same way, since names are found without
// regard to case. Backups take the spelling found on disk, so cfg/qx.ini gives cfg/qx.OLD.
const std::vector<RunCase> RUN_CASES = {
    {"answer Y", {}, {{"QX.INI", OLD}}, {"Y"}, "", 0, 0, "\nDone!\n\n", {{"QX.INI", NEW}, {"QX.OLD", OLD}}},
    {"answer yes", {}, {{"QX.INI", OLD}}, {"yes"}, "", 0, 0, "\nDone!\n\n", {{"QX.INI", NEW}, {"QX.OLD", OLD}}},
    {"answer n", {}, {{"QX.INI", OLD}}, {"n"}, "", 0, 1, "Begin processing? \n\nAborted.\n", {{"QX.INI", OLD}}},
    {"answer yess", {}, {{"QX.INI", OLD}}, {"yess"}, "", 0, 1, "Aborted.\n", {{"QX.INI", OLD}}},
    {"no answer", {}, {{"QX.INI", OLD}}, {}, "", 0, 1, "Aborted.\n", {{"QX.INI", OLD}}},
    {"second run", {}, {{"QX.INI", "new"}, {"QX.OLD", OLD}}, {"y"}, "", 0, 1,
     "QX8180:  Unable to rename 'QX.INI' to 'QX.OLD'... Aborting.\n", {{"QX.INI", "new"}, {"QX.OLD", OLD}}},
    {"missing INFILE, same OUTFILE", {"A.INI", "A.INI"}, {}, {"y"}, "", 0, 1,
     "QX8180:  Unable to rename 'A.INI' to 'A.OLD'... Aborting.\n", {}},
    // Names are found without regard to case and keep the spelling they have on disk.
    {"names differ in case only", {"cfg/qx.ini", "CFG/QX.INI"}, {{"cfg/qx.ini", OLD}}, {"y"}, "", 0, 0, "Done!",
     {{"cfg/qx.OLD", OLD}, {"cfg/qx.ini", NEW}}},
    {"backup replaces the extension", {"dir.d/qx", "DIR.D/QX"}, {{"dir.d/qx", OLD}}, {"y"}, "", 0, 0, "Done!",
     {{"dir.d/qx.OLD", OLD}, {"dir.d/qx", NEW}}},
    // A name with nothing before its last dot keeps it whole for the backup.
    {"dot name", {".qxrc", ".qxrc"}, {{".qxrc", OLD}}, {"y"}, "", 0, 0, "Done!", {{".qxrc", NEW}, {".qxrc.OLD", OLD}}},
    {"dot name in a directory", {"cfg/.qxrc.ini", "cfg/.QXRC.INI"}, {{"cfg/.qxrc.ini", OLD}}, {"y"}, "", 0, 0, "Done!",
     {{"cfg/.qxrc.ini", NEW}, {"cfg/.qxrc.OLD", OLD}}},
    {"lower-case qx.ini alone", {}, {{"qx.ini", OLD}}, {"y"}, "", 0, 0, "Done!", {{"QX.OLD", OLD}, {"qx.ini", NEW}}},
    {"lower-case backup in the way", {}, {{"QX.INI", OLD}, {"qx.old", "x"}}, {"y"}, "", 0, 1, "QX8180:  ",
     {{"QX.INI", OLD}, {"qx.old", "x"}}},
    {"OUTFILE beside as qx.ini", {"OLD.INI", "QX.INI"}, {{"OLD.INI", OLD}, {"qx.ini", "b"}}, {"y", "y"}, "", 0, 0,
     "QX8200:  WARNING!! 'QX.INI' already exists.  Overwrite? \nDone!", {{"OLD.INI", OLD}, {"qx.ini", NEW}}},
    {"missing INFILE, other OUTFILE", {"A.INI", "B.INI"}, {}, {"y"}, "", 0, 1,
     "QX8190:  Unable to open 'A.INI'... Aborting.\n", {}},
    {"new OUTFILE", {"A.INI", "B.INI"}, {{"A.INI", OLD}}, {"y"}, "", 0, 0, "Done!", {{"A.INI", OLD}, {"B.INI", NEW}}},
    {"overwrite declined", {"A.INI", "B.INI"}, {{"A.INI", OLD}, {"B.INI", "b"}}, {"y", "n"}, "", 0, 1,
     "QX8200:  WARNING!! 'B.INI' already exists.  Overwrite? \n\nAborting...\n", {{"A.INI", OLD}, {"B.INI", "b"}}},
    {"overwrite accepted", {"A.INI", "B.INI"}, {{"A.INI", OLD}, {"B.INI", "b"}}, {"y", "YES"}, "", 0, 0,
     "Overwrite? \nDone!\n\n", {{"A.INI", OLD}, {"B.INI", NEW}}},
    {"version behind a byte-order mark", {}, {{"QX.INI", BOM_NEWER}}, {"y"}, "", 0, 1,
     "QX8220:  Incorrect version of INI file (2.31)... Aborting.\n", {{"QX.INI", BOM_NEWER}}},
    {"version 2.31, same name", {}, {{"QX.INI", NEWER}}, {"y"}, "", 0, 1,
     "QX8220:  Incorrect version of INI file (2.31)... Aborting.\n", {{"QX.INI", NEWER}}},
    {"version 2.31, new OUTFILE", {"A.INI", "B.INI"}, {{"A.INI", NEWER}}, {"y"}, "", 0, 1, "QX8220:  ",
     {{"A.INI", NEWER}}},
    // A refused file never costs the user the OUTFILE that was there.
    {"version 2.31, OUTFILE kept", {"A.INI", "B.INI"}, {{"A.INI", NEWER}, {"B.INI", "b"}}, {"y", "y"}, "", 0, 1,
     "QX8220:  ", {{"A.INI", NEWER}, {"B.INI", "b"}}},
    {"version 2.30", {}, {{"QX.INI", "DOSQuorvex = 2.30\n"}}, {"y"}, "", 0, 0, "Done!",
     {{"QX.INI", NEW}, {"QX.OLD", "DOSQuorvex = 2.30\n"}}},
    {"version 2.30.7", {}, {{"QX.INI", "OS2Quorvex = 2.30.7\n"}}, {"y"}, "", 0, 0, "Done!",
     {{"QX.INI", NEW}, {"QX.OLD", "OS2Quorvex = 2.30.7\n"}}},
    {"cannot create OUTFILE", {"A.INI", "B.INI"}, {{"A.INI", OLD}}, {"y"}, "B.INI", 1, 1,
     "QX8210:  Unable to create 'B.INI'... Aborting.\n", {{"A.INI", OLD}}},
    {"write fails, same name", {}, {{"QX.INI", OLD}}, {"y"}, "QX.INI", 2, 1,
     "QX8230:  Unable to write 'QX.INI'... Aborting.\n", {{"QX.INI", OLD}}},
    {"write fails, OUTFILE kept", {"A.INI", "B.INI"}, {{"A.INI", OLD}, {"B.INI", "b"}}, {"y", "y"}, "B.INI", 1, 1,
     "QX8230:  Unable to write 'B.INI'... Aborting.\n", {{"A.INI", OLD}, {"B.INI", "b"}}},
    // A name that is not a regular file is refused before any question about it.
    {"OUTFILE not a regular file", {"A.INI", "b.ini"}, {{"A.INI", OLD}, {"B.INI", ""}}, {"y", "y"}, "", 0, 1,
     "Begin processing? \n\nQX8240:  'b.ini' is not a regular file... Aborting.\n", {{"A.INI", OLD}, {"B.INI", ""}},
     {"B.INI"}},
    {"in-place name not a regular file", {}, {{"QX.INI", ""}}, {"y"}, "", 0, 1,
     "QX8240:  'QX.INI' is not a regular file... Aborting.\n", {{"QX.INI", ""}}, {"QX.INI"}},
    // --yes answers both questions "y" without reading: answers that would
    // refuse are never seen, and what --yes cannot answer still aborts.
    {"--yes, same name", {"--yes"}, {{"QX.INI", OLD}}, {"n"}, "", 0, 0, "Begin processing? y\n\n\nDone!\n\n",
     {{"QX.INI", NEW}, {"QX.OLD", OLD}}},
    {"--yes overwrites", {"A.INI", "--yes", "B.INI"}, {{"A.INI", OLD}, {"B.INI", "b"}}, {"n", "n"}, "", 0, 0,
     "Begin processing? y\n\nQX8200:  WARNING!! 'B.INI' already exists.  Overwrite? y\nDone!\n\n",
     {{"A.INI", OLD}, {"B.INI", NEW}}},
    {"--yes, second run", {"--yes"}, {{"QX.INI", "new"}, {"QX.OLD", OLD}}, {}, "", 0, 1,
     "QX8180:  Unable to rename 'QX.INI' to 'QX.OLD'... Aborting.\n", {{"QX.INI", "new"}, {"QX.OLD", OLD}}},
    {"extra names ignored", {"A.INI", "B.INI", "C.INI"}, {{"A.INI", OLD}}, {"y"}, "", 0, 0,
     "Input file :  A.INI\nOutput file:  B.INI\nComments   :  YES\n", {{"A.INI", OLD}, {"B.INI", NEW}}},
};

TEST(Updater, OutOfMemoryLeavesTheFilesAsTheyWere) {
    FakeSystem sys;
    sys.files = {{"QX.INI", OLD}};
    sys.words = {"y"};
    // Every file read now throws std::bad_alloc, so the run fails at its first read of the input.
    sys.no_memory = true;
    EXPECT_EQ(run(sys, {}), 1);
    // The message comes after the blank lines that follow the question, and ends the output.
    EXPECT_TRUE(sys.said.ends_with("\n\nQX8150: Out of memory\n")) << sys.said;
    // The files are exactly as before the run: no QX.OLD is left and QX.INI keeps its old text.
    EXPECT_EQ(sys.files, (Files{{"QX.INI", OLD}}));
}

// Once the names have moved the run is done: a reader of the output that has
// gone away by "Done!" changes nothing of that.
TEST(Updater, ClosedOutputAtDoneIsNoFailure) {
    FakeSystem sys;
    sys.files = {{"QX.INI", OLD}};
    sys.words = {"y"};
    // Standard output seems to close just as the run reports success, after the files have already
    // been moved and written.
    sys.reader_gone_at_done = true;
    // Status 0 even though the last message could not be written.
    EXPECT_EQ(run(sys, {}), 0);
    // The fake drops the whole "Done!" text, so it never shows in `said`.
    EXPECT_EQ(sys.said.find("Done!"), std::string::npos);
    ASSERT_EQ(sys.files.size(), 2u);
    EXPECT_EQ(sys.files["QX.OLD"], OLD);
    EXPECT_EQ(sys.files["QX.INI"].rfind(TITLE, 0), 0u);
}

// Names and the version text reach the terminal with their control characters as "?".
TEST(Updater, MessagesShowNoControlCharacters) {
    FakeSystem sys;
    // The version text holds ESC and "[2J" after the number 9, so the file is refused and the
    // version is shown in the QX8220 message.
    sys.files = {{"A.INI", "OS2Quorvex = 9\x1B[2J"}};
    sys.words = {"y", "y"};
    // An output name holding ESC and BEL bytes. It is echoed on the "Output file:" line before the
    // refusal.
    run(sys, {"A.INI", "B\x1B]52;c;SGVsbG8=\a.INI"});
    // A missing input whose name holds the byte 0x9B, the one-byte CSI of code page 437 and
    // Latin-1 terminals. It reaches the QX8190 message.
    run(sys, {"missing\x9B" "1m.ini", "B.INI"});
    // No raw ESC, BEL or 0x9B byte appears anywhere in the combined output of both runs.
    EXPECT_EQ(sys.said.find_first_of("\x1B\a\x9B"), std::string::npos);
    EXPECT_NE(sys.said.find("Output file:  B?]52;c;SGVsbG8=?.INI\n"), std::string::npos);
    // The refused version is shown with its ESC as "?" and the rest of its text kept.
    EXPECT_NE(sys.said.find("(9?[2J)"), std::string::npos);
    EXPECT_NE(sys.said.find("Unable to open 'missing?1m.ini'"), std::string::npos);
}

TEST(Updater, FileHandling) {
    for (const RunCase& c : RUN_CASES) {
        FakeSystem sys;
        sys.files = c.before;
        // The answers are consumed in order, one for each question asked. A case that asks fewer
        // questions leaves the rest unread.
        sys.words.assign(c.answers.begin(), c.answers.end());
        sys.unwritable = c.unwritable;
        sys.fail_from_write = c.fail_from;
        sys.not_regular = c.not_regular;
        EXPECT_EQ(run(sys, c.args), c.status) << c.name;
        EXPECT_NE(sys.said.find(c.message), std::string::npos) << c.name << "\n" << sys.said;
        // A failed run never reports success, even when its expected message appears.
        if (c.status != 0) {
            EXPECT_EQ(sys.said.find("Done!"), std::string::npos) << c.name;
        }
        // Written files are recognised by their title line and replaced by NEW. Files the run left
        // alone keep their exact text, so a changed backup or an overwritten OUTFILE still shows.
        std::map<std::string, std::string> after = sys.files;
        for (auto& [name, text] : after)
            if (text.rfind(TITLE, 0) == 0) text = NEW;
        EXPECT_EQ(after, c.after) << c.name;
    }
}

TEST(Updater, StripSwitch) {
    // Both "-" and "/" lead a switch, in either case, and letters after the S are accepted. "--S"
    // is refused in CommandLineWithoutUpdate.
    for (const char* sw : {"-s", "/Sx", "-S"}) {
        FakeSystem sys;
        // An empty old file leaves every setting at its default, so the output must match the
        // STRIPPED.INI fixture exactly.
        sys.files = {{"A.INI", ""}};
        sys.words = {"y"};
        // B.INI does not exist yet, so no overwrite question is asked and one answer is enough.
        EXPECT_EQ(run(sys, {"A.INI", sw, "B.INI"}), 0) << sw;
        EXPECT_NE(sys.said.find("Comments   :  NO\n\n"), std::string::npos) << sw;
        EXPECT_EQ(sys.files["B.INI"], fixture("STRIPPED.INI")) << sw;
    }
}

// The whole file written from an empty old file, against files built by hand.
TEST(Updater, DefaultFileByteForByte) {
    for (bool strip : {false, true}) {
        FakeSystem sys;
        sys.files = {{"EMPTY.INI", ""}};
        sys.words = {"y"};
        std::vector<std::string> args = {"EMPTY.INI", "OUT.INI"};
        if (strip) args.push_back("-S");
        ASSERT_EQ(run(sys, args), 0);
        const std::string expected = fixture(strip ? "STRIPPED.INI" : "DEFAULTS.INI");
        // fixture() returns an empty string when it cannot open the file, so this catches a
        // missing fixture before a comparison that would only report a long difference.
        ASSERT_FALSE(expected.empty());
        const std::string& actual = sys.files["OUT.INI"];
        EXPECT_EQ(actual, expected);
        // On a mismatch, finds the first byte that differs and shows up to 80 bytes of the written
        // file around it. A difference at byte 100 shows bytes 60 to 139.
        if (actual != expected) {
            size_t i = 0;
            while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) ++i;
            ADD_FAILURE() << "first difference at byte " << i << ": ..." << actual.substr(i > 40 ? i - 40 : 0, 80);
        }
    }
}

// Stores for the reader and writer tests, filled with the defaults.
struct Fresh {
    FileOpts opts;
    MaskList os2, dos;
    SlashSet slash;
    // Declared after the members it is built from, so those are initialised before st.
    Stores st{opts, os2, dos, slash, {}};
    // Each Fresh starts from the defaults, so a test sees only the changes its own old text makes.
    Fresh() { set_defaults(st); }
    // Reads one setting by its F_ field number, through the same setting() accessor the tests
    // compare against.
    int operator[](int f) const { return setting(opts, f); }
    // Strip is the default so written lines carry no trailing comments and compare equal to
    // line().
    std::string written(Comments c = Comments::Strip) const { return write_new_ini(st, c); }
};

struct DecodeCase {
    std::string old_text;
    std::vector<std::pair<int, int>> expect;  // field, value
};

// 119 letters before "Pause = NO" make one long line whose key is the letters themselves. Pause
// keeps its default of 1 unless a line break comes first.
const std::string X119(119, 'x');

// Keys are case-blind and ";" starts a comment. When a key repeats, the later value wins, as the
// MiscCase and HpfsCase pairs show. Out-of-range values fall back, as "SortType = 5" gives 0.
// Section lines, keys without "=", empty values and lines without a key change nothing, so
// ClsColor stays 15. A NUL byte does not end the text, but 0x1A does, which leaves SortType at its
// default of 1.
const std::vector<DecodeCase> DECODE_CASES = {
    {"ClsColor = 0117", {{F_ClsColor, 0x1F}}},
    {"ClsColor = 1", {{F_ClsColor, 0x01}}},
    {"ClsColor = 10", {{F_ClsColor, 0x10}}},
    {"ClsColor = 7", {{F_ClsColor, 0x00}}},
    {"ClsColor = 1000", {{F_ClsColor, 0x80}}},
    {"ClsColor = 0189", {{F_ClsColor, 0x08}}},
    {"ClsColor=Bright White on Red ; comment", {{F_ClsColor, 0x4F}}},
    {"clscolor = blinking yellow", {{F_ClsColor, 0x86}}},
    {"Description = AUTOMATIC", {{F_Description, COLOR_AUTO_DESC}}},
    {"Description = 0114", {{F_Description, 0x1C}}},
    {"HiddenFiles = auto", {{F_HiddenFiles, COLOR_AUTO_HIDDEN}}},
    {"DirScanBgColor = Bright White on Blue", {{F_DirScanBgColor, 0x1F}}},
    {"Pause = NO\nClearScreen = on", {{F_pause, 0}, {F_clearscreen, 1}}},
    {"SortType = 3", {{F_sorttype, 3}}},
    {"SortType = SIZE", {{F_sorttype, 3}}},
    {"SortType = name", {{F_sorttype, 0}}},
    {"SortType = 5", {{F_sorttype, 0}}},
    {"UseColor = 2", {{F_coloropt, 2}}},
    {"UseColor = STDOUT", {{F_coloropt, 2}}},
    {"UseColor = 0", {{F_coloropt, 0}}},
    {"DirCase = YES\nFileCase = NO", {{F_dircase, 1}, {F_filecase, 0}}},
    {"DirCase = LOWER\nMiscCase = LOWER\nMiscCase = UPPER", {{F_dircase, 0}, {F_misccase, 1}}},
    {"HpfsCase = YES", {{F_hpfscase, 1}}},
    {"HpfsCase = DOS\nHpfsCase = OS2", {{F_hpfscase, 0}}},
    {"AutoSelect = 4", {{F_autoselect, 1}, {F_autoselmin, 1}, {F_autoselmax, 4}}},
    {"AutoSelectMin = 3\nAutoSelect = 0", {{F_autoselect, 0}, {F_autoselmin, 1}, {F_autoselmax, 6}}},
    {"AutoSelectMax = 3\nAutoSelect = NO\nAutoSelect = YES", {{F_autoselect, 1}, {F_autoselmax, 3}}},
    {"FatColumns = 8\nHpfsColumns = 11\nWideColumns = 0", {{F_showcolumns, 8}, {F_hpfs_show, 4}, {F_widecolumns, 6}}},
    {"AutoSelectMin = 11\nAutoSelectMax = 10", {{F_autoselmin, 0}, {F_autoselmax, 10}}},
    {"UseMask = dos", {{F_usemask, 1}}},
    {"UseMask = OS2\nUseMask = OS/2", {{F_usemask, 0}}},
    {"DescribeMax = 12", {{F_describemax, 12}}},
    {"DateChar = '.'\nTimeChar = .", {{F_datechar, '.'}, {F_timechar, ':'}}},
    {"VerticalLine = '\xBA'", {{F_VerticalLine, 0xBA}}},
    {"VerticalLine = '\xE2\x95\x91'", {{F_VerticalLine, 0xBA}}},  // the same character in UTF-8
    {"DateChar = \xE2\x95\x91\nTimeChar = '\x07'", {{F_datechar, 0xBA}, {F_timechar, ':'}}},  // no control character
    {"CenterUp = \"+\"", {{F_CenterUp, '+'}}},
    {"  \tStripField\t= NO\r", {{F_stripfield, 0}}},
    {"; ClsColor = Red\n[ClsColor = Red]\nClsColor\nClsColor =\n= Red", {{F_ClsColor, 15}}},
    // Lines are read whole: a setting never hides in the rest of a long line.
    {X119 + "Pause = NO", {{F_pause, 1}}},
    {X119 + "\nPause = NO", {{F_pause, 0}}},
    {"\xEF\xBB\xBF" "SortType = SIZE", {{F_sorttype, 3}}},
    {std::string("SortType = SIZE\0 x\nAutoSelect = 60", 34), {{F_sorttype, 3}, {F_autoselect, 1}, {F_autoselmax, 60}}},
    // A DOS end-of-file mark ends the text.
    {"UseMask = DOS\x1A\nSortType = SIZE", {{F_usemask, 1}, {F_sorttype, 1}}},
    {"\x1ASortType = SIZE", {{F_sorttype, 1}}},
    // An old AutoSelect carries its number whole, in or out of the range.
    {"AutoSelect = 12", {{F_autoselect, 1}, {F_autoselmin, 1}, {F_autoselmax, 12}}},
};

TEST(Updater, ReadOldValues) {
    for (const DecodeCase& c : DECODE_CASES) {
        // Fresh defaults for every case, so a field no case line names keeps its default.
        Fresh s;
        read_old_ini(c.old_text, s.st);
        // Only the listed fields are checked; the case says nothing of the others.
        for (auto [field, value] : c.expect) EXPECT_EQ(s[field], value) << c.old_text << " (field " << field << ")";
    }
}

TEST(Updater, ReadOldColorTable) {
    // Number forms and word forms go through the same reader. A background alone ("On Blue") gives
    // 0x10, and "Bright" alone gives 0x08.
    const std::pair<const char*, int> cases[] = {
        {"0117", 0x1F}, {"1", 0x01}, {"10", 0x10}, {"7", 0x00}, {"1111", 0x99}, {"01", 0x01},
        {"011", 0x11},  {"1x8z", 0x80}, {"On Blue", 0x10}, {"White On  Red", 0x07}, {"White  Red", 0x04}, {"Bright", 0x08},
    };
    for (auto [text, attr] : cases) EXPECT_EQ(read_old_color(text), attr) << text;
}

TEST(Updater, VersionInSinglePrecision) {
    // These expectations match reading the version as a 32-bit float and comparing it with 2.30:
    // "2.30000005" rounds to the same float and passes, while "2.3000003" rounds above it.
    // "2.30.7" passes, "-3" and "inf" pass, and "1e999" is refused.
    const std::pair<const char*, bool> cases[] = {
        {"", false},     {"2.30", false},     {"2.3", false},  {"2.30.7", false}, {"2.30000005", false},
        {"2.31", true},  {"2.3000003", true}, {"3", true},     {"abc", false},    {"10.0", true},
        {"1.5", false},  {"-3", false},       {"1e999", true}, {"inf", false},
    };
    for (auto [text, refused] : cases) EXPECT_EQ(version_too_new(text), refused) << text;
}

TEST(Updater, NumbersAreWrittenAsUnsigned16Bit) {
    // Numbers wrap to 16 bits: 70000 becomes 70000 − 65536 = 4464, and −1 becomes 65535. Leading
    // digits are read, so "7x" gives 7 and "abc" gives 0.
    const std::pair<const char*, const char*> cases[] = {
        {"DescribeMax = 70000", "4464"}, {"DescribeMax = -1", "65535"}, {"DescribeMax = 7x", "7"},
        {"DescribeMax = abc", "0"},
    };
    for (auto [old_text, text] : cases) {
        Fresh s;
        read_old_ini(old_text, s.st);
        EXPECT_EQ(lines_of(s.written(), "DescribeMax"), std::vector<std::string>{line("DescribeMax", text)})
            << old_text;
    }
    Fresh s;
    // After FatColumns = 8, an old AutoSelect of 9 is written as AutoSelectMax 6, and the column
    // count stays 8.
    read_old_ini("FatColumns = 8\nAutoSelect = 9", s.st);
    const std::string out = s.written();
    EXPECT_EQ(lines_of(out, "FatColumns"), std::vector<std::string>{line("FatColumns", "8")});
    EXPECT_EQ(lines_of(out, "AutoSelectMax"), std::vector<std::string>{line("AutoSelectMax", "6")});
    // A separate store, so the FatColumns of the run above does not carry into it; AutoSelect 12
    // alone keeps 12.
    Fresh twelve;
    read_old_ini("AutoSelect = 12", twelve.st);
    EXPECT_EQ(lines_of(twelve.written(), "AutoSelectMax"), std::vector<std::string>{line("AutoSelectMax", "12")});
}

// Help and Desc texts keep their first 65 and 25 characters, masks their
// first 12 (DOS pairs) or 259 (switches): a UTF-8 character counts once and
// is never split; a text of code page 437 bytes counts its bytes.
TEST(Updater, TextsAreCutBetweenCharacters) {
    // "é" in UTF-8: one character of two bytes, so a cut that counted bytes would show in these
    // cases.
    const std::string e_acute = "\xC3\xA9";  // one character, two bytes
    auto times = [](const std::string& piece, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += piece;
        return out;
    };
    struct Case {
        std::string value;
        std::string help;  // what Slash_E_Help keeps of it
        std::string desc;  // what Slash_E_Desc keeps of it
    } const cases[] = {
        {std::string(64, 'h') + e_acute + e_acute, std::string(64, 'h') + e_acute, std::string(25, 'h')},
        {std::string(24, 'd') + e_acute + "x", std::string(24, 'd') + e_acute + "x", std::string(24, 'd') + e_acute},
        {times(e_acute, 70), times(e_acute, 65), times(e_acute, 25)},
        {std::string(70, '\x82'), std::string(65, '\x82'), std::string(25, '\x82')},  // code page 437
    };
    for (const Case& c : cases) {
        Fresh s;
        // Both keys get the same text, so each case shows the two limits side by side.
        read_old_ini("Slash_E_Help = " + c.value + "\nSlash_E_Desc = " + c.value, s.st);
        // The Slash_E keys are read into list[0].
        EXPECT_EQ(s.slash.list[0].help, c.help) << c.value;
        EXPECT_EQ(s.slash.list[0].desc, c.desc) << c.value;
    }

    Fresh s;
    // Eight two-byte "Ä" and ".TXT": 12 characters in 20 bytes, exactly the DOS limit.
    const std::string dos_mask = times("\xC3\x84", 8) + ".TXT";  // 12 characters, 20 bytes
    const std::string long_mask = times(e_acute, 300);
    // The second mask has one more character, 13, and is too long. Its colour line still completes
    // an entry, so both pairs are counted.
    read_old_ini("DOSFileMask = " + dos_mask + "\nDOSFileMaskColor = Red\nDOSFileMask = " + dos_mask +
                     "X\nDOSFileMaskColor = Red\nSlash_V_List = " + long_mask,
                 s.st);
    ASSERT_EQ(s.dos.count, 2);
    EXPECT_EQ(s.dos.entries[0].pattern, dos_mask);
    EXPECT_EQ(s.dos.entries[1].pattern, "");  // 13 characters: too long
    // Slash_V_List is read into list[3]; its single mask of 300 "é" is kept to 259 characters, 518
    // bytes.
    ASSERT_EQ(s.slash.list[3].num, 1);
    EXPECT_EQ(s.slash.list[3].masks[0], times(e_acute, 259));
}

TEST(Updater, ColorText) {
    // A black background is left unnamed, so 0x86 is "Blinking Yellow" alone. Both halves are
    // named otherwise, even the same colour twice, as in 0x4C.
    const std::pair<int, const char*> cases[] = {
        {0x1F, "Bright White On Blue"}, {0x86, "Blinking Yellow"}, {0x00, "Black"},
        {0x70, "Black On White"},       {0xFF, "Blinking Bright White On White"}, {0x4C, "Bright Red On Red"},
    };
    for (auto [attr, text] : cases) EXPECT_EQ(color_text(attr), text) << attr;
    // Any value other than 0 writes YES, as 2 shows.
    EXPECT_STREQ(yes_no(0), "NO");
    EXPECT_STREQ(yes_no(2), "YES");
}

TEST(Updater, FixedLines) {
    Fresh s;
    // "UseColor=1x" is read by its leading digit as 1, written as COLOR. FileCase is never set, so
    // it keeps UPPER. TimeChar keeps ":" and is written in double quotes.
    read_old_ini("HiddenFiles=Auto\nDescription=Red\nDirCase=LOWER\nHpfsCase=DOS\nUseMask=DOS\nSortType=DATE\n"
                 "UseColor=1x\nDateChar=\"/\"",
                 s.st);
    const std::string out = s.written();
    const std::pair<const char*, const char*> cases[] = {
        {"HiddenFiles", "AUTO"}, {"Description", "Red"}, {"DirCase", "LOWER"}, {"FileCase", "UPPER"},
        {"HpfsCase", "DOS"},     {"UseMask", "DOS"},     {"SortType", "DATE"}, {"UseColor", "COLOR"},
        {"DateChar", "\"/\""},   {"TimeChar", "\":\""},
    };
    for (auto [key, text] : cases) EXPECT_EQ(lines_of(out, key), std::vector<std::string>{line(key, text)}) << key;
}

TEST(Updater, MaskPairsOfBothFamiliesKept) {
    Fresh s;
    // Both families are read whatever UseMask says. Numbered suffixes ("OS2FileMask1") and
    // lower-case keys count as the same keys, and "OS2FileMaskX" is still a mask line.
    read_old_ini("UseMask = DOS\n"
                 "OS2FileMask1 = *.EXE\nos2filemaskcolor1 = 0114\n"
                 "DOSFileMask2 = *.BAT\nDOSFileMaskColor2 = Bright Cyan On Blue\n"
                 "DOSFileMask = LONGERTHAN12.TXT\nDOSFileMaskColor = Red\n"
                 "OS2FileMask = A.LONGER.NAME.THAN.TWELVE\nOS2FileMaskColor = Green\n"
                 "SerialNumber = Red\nSerialNumberText = Red\nOS2FileMaskX = *.Y",
                 s.st);
    ASSERT_EQ(s.os2.count, 2);
    EXPECT_EQ(s.os2.entries[0].pattern, "*.EXE");
    EXPECT_EQ(s.os2.entries[0].color, 0x1C);
    EXPECT_EQ(s.os2.entries[1].pattern, "A.LONGER.NAME.THAN.TWELVE");
    // A mask with no colour line after it stays pending: its pattern is stored but not counted.
    EXPECT_EQ(s.os2.entries[2].pattern, "*.Y");  // pending: no colour line followed
    ASSERT_EQ(s.dos.count, 2);
    EXPECT_EQ(s.dos.entries[0].pattern, "*.BAT");
    // A pattern too long for DOS is dropped, but the colour line that follows still adds an entry
    // with an empty pattern and red (4).
    EXPECT_EQ(s.dos.entries[1].pattern, "");  // too long for DOS: the colour completes an empty entry
    EXPECT_EQ(s.dos.entries[1].color, 4);

    // With comments kept, each family's pairs follow that family's explaining comment.
    // SerialNumber keys are not written in either mode.
    const std::string out = s.written(Comments::Keep);
    EXPECT_EQ(out.find("SerialNumber"), std::string::npos);
    // The OS/2 pairs end at the ";" line before the next comment block. The DOS pairs end at the
    // next section, [Sw....
    const std::string os2 = line("OS2FileMask", "*.EXE") + "\n" + line("OS2FileMaskColor", "Bright Red On Blue") +
                            "\n" + line("OS2FileMask", "A.LONGER.NAME.THAN.TWELVE") + "\n" +
                            line("OS2FileMaskColor", "Green") + "\n;\n; The following codes";
    const std::string dos = line("DOSFileMask", "*.BAT") + "\n" + line("DOSFileMaskColor", "Bright Cyan On Blue") +
                            "\n" + line("DOSFileMask", "") + "\n" + line("DOSFileMaskColor", "Red") + "\n;\n[Sw";
    EXPECT_NE(out.find("if the UseMask option is set to OS2.\n;\n" + os2), std::string::npos) << out;
    EXPECT_NE(out.find("if UseMask is set to DOS.\n;\n" + dos), std::string::npos) << out;
}

TEST(Updater, MaskListsHold250Entries) {
    Fresh s;
    std::string old;
    // 252 pairs, two more than the list holds.
    for (int i = 0; i < 252; ++i) old += "DOSFileMask = M" + std::to_string(i) + "\nDOSFileMaskColor = Red\n";
    read_old_ini(old, s.st);
    // The list stops at 250 and the first 250 are kept: entry 249 is M249, and the last two pairs
    // are dropped.
    EXPECT_EQ(s.dos.count, 250);
    EXPECT_EQ(s.dos.entries[249].pattern, "M249");
}

TEST(Updater, SwitchLists) {
    Fresh kept;
    // Setting another switch's list leaves the S list at its default, written in full.
    read_old_ini("Slash_T_List = *.ME", kept.st);
    EXPECT_EQ(lines_of(kept.written(), "Slash_S_List"),
              std::vector<std::string>{"Slash_S_List        = *.C *.CC *.CPP *.PAS *.BAS *.ASM"});

    Fresh s;
    std::string thirteen = "Slash_S_List = ";
    // 13 masks over two Slash_S_List lines, 8 then 5. The second line adds to the first instead of
    // replacing it.
    for (int i = 1; i <= 13; ++i) thirteen += "*." + std::to_string(i) + (i == 8 ? "\nSlash_S_List = " : " ");
    // Commas separate masks as spaces do. The help is cut to 65 characters and the description to
    // 25, and the lower-case key is written in its usual case.
    read_old_ini("Slash_E_List = *.H,*.HPP\nSlash_E_Help = " + std::string(70, 'h') + "\nSlash_V_Desc = " +
                     std::string(30, 'd') + "\nslash_x_list = *.EXE\n" + thirteen,
                 s.st);
    const std::string out = s.written();
    EXPECT_EQ(lines_of(out, "Slash_E_List"), std::vector<std::string>{"Slash_E_List        = *.H *.HPP"});
    EXPECT_EQ(lines_of(out, "Slash_E_Help"), std::vector<std::string>{line("Slash_E_Help", std::string(65, 'h'))});
    EXPECT_EQ(lines_of(out, "Slash_V_Desc"), std::vector<std::string>{line("Slash_V_Desc", std::string(25, 'd'))});
    EXPECT_EQ(lines_of(out, "Slash_X_List"), std::vector<std::string>{"Slash_X_List        = *.EXE"});
    // Short masks are written six to a line, so 13 masks take three lines.
    EXPECT_EQ(lines_of(out, "Slash_S_List"), (std::vector<std::string>{
                                                 "Slash_S_List        = *.1 *.2 *.3 *.4 *.5 *.6",
                                                 "Slash_S_List        = *.7 *.8 *.9 *.10 *.11 *.12",
                                                 "Slash_S_List        = *.13",
                                             }));
}

// Long masks go on as many List lines as they need, none longer than the
// lister's line of 397 characters, and read back whole; an emptied list stays empty.
TEST(Updater, SwitchListLinesReadBackWhole) {
    Fresh s;
    std::string list = "Slash_X_List =";
    // Each mask is 77 letters and "*.y", 80 characters; 20 of them go into one List line.
    for (int i = 0; i < 20; ++i) list += " " + std::string(77, static_cast<char>('a' + i)) + "*.y";
    // A list of commas alone holds no masks and empties the S list.
    read_old_ini(list + "\nSlash_S_List = ,,,", s.st);
    const std::string out = s.written();
    const std::vector<std::string> x_lines = lines_of(out, "Slash_X_List");
    // A written line is "Slash_X_List        =" (21 characters) and then " " plus a mask for each
    // mask. Four masks make 21 + 4 × 81 = 345, within 397, and a fifth would make 426. So 20 masks
    // need five lines.
    EXPECT_EQ(x_lines.size(), 5u);
    for (const std::string& l : x_lines) EXPECT_LE(l.size(), 397u) << l;
    // An emptied list is written as a lone comma, which reads back as empty instead of falling
    // back to the defaults.
    EXPECT_EQ(lines_of(out, "Slash_S_List"), std::vector<std::string>{"Slash_S_List        = ,"});

    Fresh again;
    // Reading the written file again and writing it gives the same text: the line splits and the
    // comma form read back whole.
    read_old_ini(out, again.st);
    EXPECT_EQ(again.written(), out);
    EXPECT_EQ(again.slash.list[4].num, 20);
    EXPECT_EQ(again.slash.list[4].masks[19], s.slash.list[4].masks[19]);
    EXPECT_EQ(again.slash.list[1].num, 0);

    // Lines are measured in characters: masks of 80 characters, in code page
    // 437 bytes or in UTF-8, go four to a line all the same.
    for (const std::string& letter : {std::string("\x82"), std::string("\xC3\xA9")}) {
        // The letter is 0x82 as one code page 437 byte, or "é" in two UTF-8 bytes. text_chars
        // counts characters, so both give 345.
        Fresh wide;
        std::string masks = "Slash_X_List =";
        for (int i = 0; i < 20; ++i) {
            masks += " ";
            for (int n = 0; n < 77; ++n) masks += letter;
            masks += "*.y";
        }
        read_old_ini(masks, wide.st);
        const std::vector<std::string> found = lines_of(wide.written(), "Slash_X_List");
        ASSERT_EQ(found.size(), 5u) << letter;
        for (const std::string& l : found) EXPECT_EQ(text_chars(l), 21u + 4 * 81) << letter;
    }
}

// An old file in code page 437 with CR LF line ends: its drawing and date
// characters are single bytes, a help text and a mask hold code page bytes,
// another text is UTF-8 already.
const std::string OLD_CP437 =
    "[Color]\r\nClsColor = Bright White On Blue\r\n[Options]\r\nDateChar = '\xF9'\r\nTimeChar = \"\xFF\"\r\n"
    "VerticalLine = '\xBA'   ; comment\r\nHorizontalLine = '\xCD'\r\nDTHalfRight = '\xC0'\r\n"
    "CenterUp = '\xE2\x95\xA9'\r\nOS2FileMask = *.TXT\r\nOS2FileMaskColor = Red\r\n"
    "OS2FileMask = R\x82SUM\x90*.*\r\nOS2FileMaskColor = Green\r\nOS2FileMask = *.\xC3\xA9\r\n"
    "OS2FileMaskColor = Blue\r\nDOSFileMask = \x8E*.TXT\r\nDOSFileMaskColor = Yellow\r\n"
    "Slash_E_List = *.\x81 *.A,*.\xE2\x82\xAC\r\nSlash_E_Help = Caf\x82 cr\x8Ame\r\n"
    "Slash_E_Desc = Caf\xC3\xA9\r\nSlash_S_Help = \xB0\xB1\xB2 " + std::string(70, '\xDB') + "\r\n";

std::string convert_old(const std::string& old_text, bool strip) {
    FakeSystem sys;
    sys.files = {{"OLD.INI", old_text}};
    // The one answer for "Begin processing?". QX.INI does not exist, so no overwrite question
    // follows.
    sys.words = {"y"};
    std::vector<std::string> args = {"OLD.INI", "QX.INI"};
    if (strip) args.push_back("-S");
    EXPECT_EQ(run(sys, args), 0) << sys.said;
    return sys.files["QX.INI"];
}

// The written file is Unix text: LF line ends and UTF-8, the drawing and
// date characters as their Unicode forms, code page 437 texts turned into
// UTF-8 and UTF-8 texts as they stood.
TEST(Updater, WritesUnixTextInUtf8) {
    for (bool strip : {false, true}) {
        // Each mode also feeds its own output back through convert_old and expects it unchanged.
        const std::string out = convert_old(OLD_CP437, strip);
        // No CR survives from the CR LF input.
        EXPECT_EQ(out.find('\r'), std::string::npos);
        EXPECT_TRUE(valid_utf8(out));
        const std::pair<const char*, std::string> cases[] = {
            {"DateChar", "\"\xE2\x88\x99\""},        // U+2219, byte 0xF9
            {"TimeChar", "\"\xC2\xA0\""},             // U+00A0, byte 0xFF
            {"Slash_E_Help", "Caf\xC3\xA9 cr\xC3\xA8me"},
            {"Slash_E_Desc", "Caf\xC3\xA9"},
        };
        for (const auto& [key, text] : cases)
            EXPECT_EQ(lines_of(out, key), std::vector<std::string>{line(key, text)}) << key;
        // In Keep mode the line carries its trailing comment after six spaces. In Strip mode it
        // ends at the quoted character.
        const std::string vertical = line("VerticalLine", "'\xE2\x95\x91'");  // U+2551, byte 0xBA
        EXPECT_EQ(lines_of(out, "VerticalLine"),
                  std::vector<std::string>{strip ? vertical : vertical + "      ; File display vertical drawing char"});
        const std::pair<const char*, std::string> drawing[] = {
            {"HorizontalLine", "'\xE2\x95\x90'"},  // U+2550, byte 0xCD
            {"CenterUp", "'\xE2\x95\xA9'"},        // read as UTF-8, written alike
            {"DTHalfRight", "'\xE2\x94\x94'"},     // U+2514, byte 0xC0
        };
        // These lines may carry trailing comments, so only the part up to the quoted character is
        // compared.
        for (const auto& [key, text] : drawing) {
            const std::vector<std::string> found = lines_of(out, key);
            ASSERT_EQ(found.size(), 1u) << key;
            EXPECT_EQ(found[0].substr(0, line(key, text).size()), line(key, text)) << key;
        }
        // Each mask is judged on its own: "R\x82SUM\x90" is decoded from code page 437, and the
        // mask that is UTF-8 already stays as it was.
        EXPECT_EQ(lines_of(out, "OS2FileMask"),
                  (std::vector<std::string>{line("OS2FileMask", "*.TXT"), line("OS2FileMask", "R\xC3\xA9SUM\xC3\x89*.*"),
                                            line("OS2FileMask", "*.\xC3\xA9")}));
        EXPECT_EQ(lines_of(out, "DOSFileMask"), std::vector<std::string>{line("DOSFileMask", "\xC3\x84*.TXT")});
        // The old list mixes a code page byte and a UTF-8 euro sign. Each mask is converted on its
        // own, and the comma is written as a space.
        EXPECT_EQ(lines_of(out, "Slash_E_List"),
                  std::vector<std::string>{"Slash_E_List        = *.\xC3\xBC *.A *.\xE2\x82\xAC"});
        // The help text is cut at 65 characters, then written in UTF-8.
        std::string blocks = "\xE2\x96\x91\xE2\x96\x92\xE2\x96\x93 ";
        // The old help is 3 shade blocks, a space and 70 full blocks. Cut at 65 characters, it
        // keeps 61 full blocks: 3 + 1 + 61 = 65.
        for (int i = 0; i < 61; ++i) blocks += "\xE2\x96\x88";
        EXPECT_EQ(lines_of(out, "Slash_S_Help"), std::vector<std::string>{line("Slash_S_Help", blocks)});
        // Read again, the new file gives itself back.
        EXPECT_EQ(convert_old(out, strip), out);
    }
}

// A text of the configuration file as the lister shows it and matches it
// against host names: UTF-8 as it stands, code page 437 bytes decoded.
std::string host_form(const std::string& text) { return valid_utf8(text) ? text : cp437_to_utf8(text); }

// A file in its old form: CR LF line ends and code page 437 bytes for the
// characters of that page that `text` holds in UTF-8.
std::string old_form(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        char32_t cp = 0;
        // decode_utf8 gives the length of the character at the front of the text and its code
        // point.
        size_t len = decode_utf8(text, cp);
        // A length of 0 is taken as one byte that is not UTF-8, kept as its own code point.
        if (len == 0) cp = static_cast<unsigned char>(text[0]), len = 1;
        // Every LF becomes CR LF, the old line end.
        if (cp == '\n') out += '\r';
        // Characters with a code page 437 byte become that byte, ASCII included. Others keep their
        // UTF-8 bytes.
        const int byte = unicode_to_cp437(cp);
        if (byte >= 0) out += static_cast<char>(byte);
        else out.append(text.substr(0, len));
        text.remove_prefix(len);
    }
    return out;
}

// Both listers get exactly the same settings from a whole file of the old
// form and from the file written from it.
TEST(Updater, ListerReadsOldAndNewFormAlike) {
    // The default file in its old form, followed by OLD_CP437. Its later keys repeat some earlier
    // ones, so the later values are the ones that count.
    std::string old_text = old_form(fixture("DEFAULTS.INI")) + OLD_CP437;
    // A short text here would mean the DEFAULTS.INI fixture was not found.
    ASSERT_GT(old_text.size(), 8000u);
    // Checks that old_form turned the vertical line into byte 0xB3 and the line end into CR LF.
    ASSERT_NE(old_text.find("VerticalLine        = '\xB3'      ; File display vertical drawing char\r\n"),
              std::string::npos);
    // More keys away from their defaults, in the forms of the current layout.
    old_text += "Pause=NO\r\nSortType=SIZE\r\nFatColumns=3\r\nHpfsColumns=2\r\nDirCase=LOWER\r\nHpfsCase=DOS\r\n"
                "Description=AUTO\r\nHiddenFiles=Bright Red On Blue\r\nDirScanBgColor=Black On White\r\n"
                "AutoSelectMin=2\r\nAutoSelectMax=5\r\nDescribeMax=3\r\nDTCenterRight='\xCC'\r\nCenterDown=\"\xD1\"\r\n"
                "Slash_T_List=*.DOC\r\nSlash_Z_Desc=\x9B\x9C\r\nEaSizeDisplay=NO\r\n";
    for (bool strip : {false, true}) {
        const std::string new_text = convert_old(old_text, strip);
        // Each variant reads the pair of files, so keys scoped to either lister are covered.
        for (Variant v : {Variant::Os2, Variant::Dos}) {
            const test::IniReader old_form(old_text, v);
            const test::IniReader new_form(new_text, v);
            const std::string tag = std::string(v == Variant::Os2 ? "qx_os2" : "qx") + (strip ? " -S" : "");
            // Every numbered field matches, whichever form of the file was read.
            for (int f = 0; f < F_COUNT; ++f) EXPECT_EQ(new_form.field(f), old_form.field(f)) << tag << " field " << f;
            const Settings& was = old_form.c.settings;
            const Settings& now = new_form.c.settings;
            ASSERT_EQ(now.fo.num_masks, was.fo.num_masks) << tag;
            EXPECT_GT(now.fo.num_masks, 0) << tag;
            for (int i = 0; i < now.fo.num_masks; ++i) {
                // The lister turns code page 437 patterns into UTF-8 when it reads them, so the
                // old pattern is compared in that form.
                EXPECT_EQ(now.mask[i].pattern, host_form(was.mask[i].pattern)) << tag << " mask " << i;
                EXPECT_EQ(now.mask[i].color, was.mask[i].color) << tag << " mask " << i;
            }
            // All six switch lists, with their masks, help and description.
            for (size_t s = 0; s < 6; ++s) {
                ASSERT_EQ(now.slash[s].num, was.slash[s].num) << tag << " switch " << s;
                for (int m = 0; m < now.slash[s].num; ++m)
                    EXPECT_EQ(now.slash[s].masks[m], host_form(was.slash[s].masks[m])) << tag << " switch " << s;
                EXPECT_EQ(now.slash[s].help, host_form(was.slash[s].help)) << tag << " switch " << s;
                EXPECT_EQ(now.slash[s].desc, host_form(was.slash[s].desc)) << tag << " switch " << s;
            }
        }
    }
}

// Reads a written file back the way the lister reads its configuration and
// checks that every key the lister knows comes back with the value written.
TEST(Updater, ListerReadsEveryWrittenKeyBack) {
    Fresh s;
    read_old_ini("ClsColor=0117\nHeaderName=Blinking Yellow On Cyan\nDescription=Bright Red\nHiddenFiles=AUTO\n"
                 "DirScanBgColor=0070\nPause=NO\nSortType=4\nReverseSort=YES\nFatColumns=2\nHpfsColumns=5\n"
                 "UseColor=STDOUT\nDirCase=LOWER\nFileCase=LOWER\nMiscCase=NO\nHpfsCase=DOS\nDirsFirst=NO\n"
                 "HorizontalSort=ON\nFilesOnly=TRUE\nAllFiles=NO\nDateChar='.'\nTimeChar='h'\nFileKbDisplay=YES\n"
                 "SumKbDisplay=YES\nUseCommas=NO\nWideColumns=3\nBareDisplay=YES\nAutoSelect=5\nAutoDescribe=NO\n"
                 "UseMask=OS2\nDescribeMax=9\nVerticalLine='|'\nHorizontalLine='-'\nCenterDown='+'\n"
                 "CenterUp='^'\nDTVerticalLine='!'\nDTHorizontalLine='='\nDTCenterRight='>'\nDTHalfRight='L'\n"
                 "StripField=NO\nHiBitFilter=NO\nEaSizeDisplay=NO\nOS2FileMask=*.EXE\nOS2FileMaskColor=Red\n"
                 "OS2FileMask=*.TXT\nOS2FileMaskColor=0103\nSlash_E_List=*.A *.B\nSlash_E_Help=Letters\n"
                 "Slash_E_Desc=Abc\nSlash_Z_List=*.Z",
                 s.st);
    for (Comments comments : {Comments::Keep, Comments::Strip}) {
        const std::string text = s.written(comments);
        std::map<std::string, int> seen;
        std::vector<ColorMask> masks;
        ColorMask pending;
        std::array<SlashList, 6> slash;
        std::array<bool, 6> slash_seen{};
        std::string key, value;
        size_t pos = 0;
        // Walks the written text a line at a time, as the lister reads its configuration.
        for (std::string_view piece; next_line(text, pos, piece);) {
            // Comment lines, section lines and other lines that are not settings are skipped.
            if (!split_setting(piece, key, value)) continue;
            // Only keys the OS/2 lister knows are checked. Keys unknown to it are skipped.
            const KeyDef* def = find_key(key, IN_OS2);
            if (!def) continue;
            ++seen[def->name];
            // Keys without a field, such as masks and switch lists, compare against 0, which their
            // cases below do not use.
            const int want = def->field >= 0 ? s[def->field] : 0;
            switch (def->kind) {
            case KeyKind::Color: EXPECT_EQ(convert_color(value), want) << key; break;
            case KeyKind::ColorAuto:
                if (value == "AUTO") {
                    EXPECT_TRUE(want == COLOR_AUTO_DESC || want == COLOR_AUTO_HIDDEN) << key;
                } else {
                    EXPECT_EQ(convert_color(value), want) << key;
                }
                break;
            // Only the background bits, 0x70, are compared for this kind.
            case KeyKind::BgColor: EXPECT_EQ(convert_color(value) & 0x70, want & 0x70) << key; break;
            case KeyKind::Boolean: EXPECT_EQ(convert_bit_option(value), want != 0) << key; break;
            case KeyKind::SortType: {
                // The written word is indexed by the stored value: SortType=4 is written as DATE.
                const char* words[] = {"NONE", "NAME", "EXTENSION", "SIZE", "DATE"};
                EXPECT_EQ(value, words[want]) << key;
                break;
            }
            case KeyKind::UseColor: EXPECT_EQ(value, want == 2 ? "STDOUT" : want == 1 ? "COLOR" : "NONE"); break;
            // For the case keys, only LOWER against 0 is checked: any other word stands for a
            // value that is not 0.
            case KeyKind::Case: EXPECT_EQ(value.find("LOWER") != std::string::npos, want == 0) << key; break;
            case KeyKind::HpfsCase: EXPECT_EQ(value.find("DOS") != std::string::npos, want == 1) << key; break;
            case KeyKind::UseMask: EXPECT_EQ(value, want == 2 ? "OS2" : want == 1 ? "DOS" : "AUTO"); break;
            case KeyKind::Columns:
            case KeyKind::AutoColumns:
            case KeyKind::Number: EXPECT_EQ(value, std::to_string(want)) << key; break;
            case KeyKind::Char:
                // A quoted one-byte character: the quote, the byte and the quote. This holds
                // because every character key set here is ASCII.
                ASSERT_EQ(value.size(), 3u) << key;
                EXPECT_EQ(static_cast<unsigned char>(value[1]), want) << key;
                break;
            // A mask line only holds its pattern. The colour line after it completes the pair and
            // adds it.
            case KeyKind::FileMask: pending.pattern = value; break;
            case KeyKind::FileMaskColor:
                pending.color = static_cast<uint8_t>(convert_color(value));
                masks.push_back(pending);
                break;
            // The per-switch flag is passed to read_slash_list on each call, so several lines of
            // one list are read into the same SlashList.
            case KeyKind::SlashList_: read_slash_list(slash[def->arg], slash_seen[def->arg], value); break;
            case KeyKind::SlashHelp: slash[def->arg].help = value; break;
            case KeyKind::SlashDesc: slash[def->arg].desc = value; break;
            case KeyKind::Version: break;
            }
        }
        // Every key the OS/2 lister knows must be written at least once, unless it is deliberately
        // absent. The serial number keys, empty lists and empty texts are never written, and the
        // DOS mask keys appear 0 times here, since the old text gave no DOS mask.
        for (const KeyDef& def : key_table()) {
            if (!(def.scope & IN_OS2)) continue;
            // `serial` and the other flags mark the keys that must not appear at all.
            const bool serial = def.field == F_SerialNumber || def.field == F_SerialNumberText;
            const bool empty_list = def.kind == KeyKind::SlashList_ && s.slash.list[def.arg].num == 0;
            const bool empty_text = (def.kind == KeyKind::SlashHelp && s.slash.list[def.arg].help.empty()) ||
                                    (def.kind == KeyKind::SlashDesc && s.slash.list[def.arg].desc.empty());
            const bool dos = (def.kind == KeyKind::FileMask || def.kind == KeyKind::FileMaskColor) && def.arg == 1;
            if (serial || empty_list || empty_text || dos) EXPECT_EQ(seen[def.name], 0) << def.name;
            else EXPECT_GE(seen[def.name], 1) << def.name;
        }
        // Only the two OS/2 pairs come back: Red as 4, and the number 0103 as 0x0B.
        ASSERT_EQ(masks.size(), 2u);
        EXPECT_EQ(masks[0].pattern, "*.EXE");
        EXPECT_EQ(masks[0].color, 4);
        EXPECT_EQ(masks[1].pattern, "*.TXT");
        EXPECT_EQ(masks[1].color, 0x0B);
        // The masks of every switch list come back in order.
        for (int i = 0; i < 6; ++i) {
            const SlashList& want = s.slash.list[i];
            EXPECT_EQ(slash[i].num, want.num) << i;
            for (int m = 0; m < want.num; ++m) EXPECT_EQ(slash[i].masks[m], want.masks[m]) << i;
            // Empty help and description texts are not written, so they are checked only when the
            // store holds text.
            if (!want.help.empty()) {
                EXPECT_EQ(slash[i].help, want.help) << i;
            }
            if (!want.desc.empty()) {
                EXPECT_EQ(slash[i].desc, want.desc) << i;
            }
        }
    }
}

}  // namespace
}  // namespace qx::updater
