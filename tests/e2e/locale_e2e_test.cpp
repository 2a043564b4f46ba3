// Host text in a locale that is neither UTF-8 nor code page 437 (LANG=C,
// common in an ssh session into a UTF-8 terminal): every byte above 0x7F of
// a name is "?", one cell, so no raw byte reaches the terminal and the
// grid's vertical lines stay where the cells put them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace qx::e2e {
namespace {

// Names of non-ASCII text, and how they are shown: each byte above 0x7F one "?".
struct Name {
    std::string host;
    std::string shown;
};
const std::vector<Name> NAMES = {
    {"caf\xC3\xA9.txt", "caf??.txt"},
    {"\xE6\x97\xA5\xE6\x9C\xAC.md", "??????.md"},
    {"smile_\xF0\x9F\x98\x80", "smile_????"},
    {"plain.txt", "plain.txt"},
    {"latin1_\xE9t\xE9", "latin1_?t?"},
};

// Where the vertical lines of each layout meet the rows at 80 columns.
const std::vector<int> MARKS[5] = {{}, {}, {39}, {26, 53}, {19, 39, 59}};

TEST(LocaleE2E, BytesAboveAsciiAreQuestionMarksAndTheGridStaysAligned) {
    ScratchDir dir;
    for (const Name& n : NAMES) stamp(dir.file(n.host, "x"));
    for (int cols = 1; cols <= 4; ++cols) {
        SCOPED_TRACE(std::to_string(cols) + " columns");
        Terminal t(80, 25);
        Command cmd = on_drive_t("qx_os2", {"/" + std::to_string(cols)}, dir.path());
        cmd.env["LANG"] = "C";
        t.start(cmd);
        ASSERT_TRUE(t.wait_exit()) << t.dump();
        EXPECT_EQ(t.exit_code(), 0);
        for (unsigned char byte : t.output()) ASSERT_LT(byte, 0x80) << t.dump();
        const int top = find_row(t, "=====");  // the top rule in ASCII look-alikes
        ASSERT_GE(top, 0) << t.dump();
        const int rows = (static_cast<int>(NAMES.size()) + cols - 1) / cols;
        for (int y = top + 1; y <= top + rows; ++y)
            for (int x : MARKS[cols]) EXPECT_EQ(t.cell(x, y), "|") << "row " << y << "\n" << t.dump();
        for (const Name& n : NAMES) EXPECT_TRUE(screen_holds(t, n.shown)) << n.shown << "\n" << t.dump();
    }
}

// Without a screen too, in every layout, in the tree, in the header and in
// the messages on standard error, of both programs: no byte above 0x7F is
// written, and a name's bytes are one "?" each.
TEST(LocaleE2E, NoByteAboveAsciiInAnyLayoutOrStream) {
    ScratchDir dir;
    const std::string sub = "sub\xC3\xA9";  // "sube" with an accent, a directory
    dir.dir(sub);
    stamp(dir.file(sub + "/bad\xFF\xFEutf8", "x"));
    stamp(dir.file(sub + "/bom\xEF\xBB\xBFx", "x"));
    stamp(dir.file(sub + "/caf\xC3\xA9.txt", "x"));
    dir.dir(sub + "/d\xE9j\xE0");
    dir.file(sub + "/FILES.BBS", "caf\xC3\xA9.txt  cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e\n");
    const std::vector<std::vector<std::string>> runs = {
        {"/1"}, {"/2"}, {"/3"}, {"/4"}, {"/5"}, {"/6"}, {"/B"}, {"/DT"}, {"/\xFF"}};
    for (const char* program : {"qx_os2", "qx"}) {
        for (std::vector<std::string> args : runs) {
            args.push_back(dir.at(sub));
            Command cmd = on_drive_t(program, args, dir.path());
            for (const char* lang : {"LANG", "LC_ALL"}) {
                cmd.env["LANG"] = "C.UTF-8";
                cmd.env[lang] = "C";
                Captured run = run_piped(cmd);
                const std::string what = std::string(program) + " " + args.front() + " " + lang + "=C";
                ASSERT_TRUE(run.finished) << what;
                for (unsigned char byte : run.out) ASSERT_LT(byte, 0x80) << what << "\n" << run.out;
                for (unsigned char byte : run.err) ASSERT_LT(byte, 0x80) << what << "\n" << run.err;
                if (std::string(program) == "qx_os2" && args.front() == "/1") {
                    EXPECT_NE(run.out.find("bad??utf8"), std::string::npos) << what << "\n" << run.out;
                    EXPECT_NE(run.out.find("bom???x"), std::string::npos) << what << "\n" << run.out;
                    EXPECT_NE(run.out.find("cr??me br??l??e"), std::string::npos) << what << "\n" << run.out;
                    EXPECT_NE(run.out.find("sub??"), std::string::npos) << what << "\n" << run.out;
                }
                if (std::string(program) == "qx_os2" && args.front() == "/DT") {
                    EXPECT_NE(run.out.find("d?j?"), std::string::npos) << what << "\n" << run.out;
                }
                if (args.front() == "/\xFF") {
                    EXPECT_NE(run.err.find("Invalid switch"), std::string::npos) << what;
                }
            }
        }
    }
}

}  // namespace
}  // namespace qx::e2e
