// A real directory listed by qx_os2 in a pseudo-terminal: the grid as the
// terminal renders it, the colours of a directory and a file, and names that
// must not reach the terminal as they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace qx::e2e {
namespace {

using test::DOT;
using test::H;
using test::pad;
using test::rtrim;
using test::V;

// A directory with a subdirectory and three files, every entry dated by
// stamp().
struct ListedDir : ScratchDir {
    ListedDir() {
        dir("sub");
        sized_file("a.txt", 1234);
        sized_file("100%s.txt", 0);
        sized_file("x\x1b[31my", 5);
        for (const char* n : {"sub", "a.txt", "100%s.txt", "x\x1b[31my"}) stamp(at(n));
    }
};

// Runs qx_os2 in the directory and waits for its end.
void list(Terminal& term, const ListedDir& dir, const std::vector<std::string>& args) {
    term.start({bin_path("qx_os2"), args, {{"LANG", "C.UTF-8"}, {"TZ", "UTC"}, {"QXINI", dir.path() + "/none.ini"}},
                dir.path()});
    ASSERT_TRUE(term.wait_exit()) << term.dump();
    ASSERT_EQ(term.exit_code(), 0) << term.dump();
}

TEST(ListingE2E, TwoColumns) {
    ListedDir dir;
    Terminal term(80, 25);
    list(term, dir, {"/2"});
    const int y = grid_row(term);
    ASSERT_GE(y, 0) << term.dump();
    const std::string tail = "  2-03-01  4:05a";
    EXPECT_EQ(term.row(y + 1), pad("sub", 12) + "  <DIR> " + tail + "   " + V + pad("a.txt", 12) + "   1,234" + tail)
        << term.dump();
    EXPECT_EQ(term.row(y + 2), pad("100%s.txt", 12) + "       0" + tail + "   " + V + pad("x?[31my", 12) + "       5" + tail)
        << term.dump();
    // The directory's name in DirectoryColor (bright magenta), its mark in
    // FileDIR (bright white), dates in FileDate (green); a file's name in the
    // default colour (white). PC colours reach the terminal as ANSI indexes.
    EXPECT_EQ(term.fg(0, y + 1), 13);
    EXPECT_EQ(term.fg(14, y + 1), 15);
    EXPECT_EQ(term.fg(22, y + 1), 2);
    EXPECT_EQ(term.fg(39, y + 1), 6);  // the separator in SeparatorLines (cyan: ANSI 6)
    const int file = term.fg(40, y + 1);
    EXPECT_TRUE(file == 7 || file == -1) << file;
    // Nothing of the escape sequence in the name reached the terminal.
    EXPECT_EQ(term.output().find("\x1b[31my"), std::string::npos);
}

TEST(ListingE2E, ThreeColumnsFillTheLines) {
    ListedDir dir;
    Terminal term(80, 25);
    list(term, dir, {"/3"});
    const int y = grid_row(term);
    ASSERT_GE(y, 0) << term.dump();
    const std::string none = DOT + DOT + DOT + DOT + DOT;
    EXPECT_EQ(term.row(y + 1), rtrim(pad("sub", 12) + "  <DIR>  " + DOT + DOT + DOT + DOT + "D" + V + pad("a.txt", 12) +
                                     "   1,234 " + none + V))
        << term.dump();
    EXPECT_EQ(term.row(y + 2),
              rtrim(pad("100%s.txt", 12) + "       0 " + none + V + pad("x?[31my", 12) + "       5 " + none + V))
        << term.dump();
    EXPECT_EQ(term.row(y + 3).rfind(H, 0), 0u) << "the bottom rule follows at once\n" << term.dump();
    EXPECT_EQ(term.fg(0, y + 1), 13);
    EXPECT_EQ(term.fg(22, y + 1), 14);  // attributes in FileAttribs (bright cyan: ANSI 14)
}

TEST(ListingE2E, PipedOutputEndsEveryRow) {
    ListedDir dir;
    Captured run = run_piped({bin_path("qx_os2"), {"/3"}, {{"LANG", "C.UTF-8"}, {"TZ", "UTC"},
                              {"QXINI", dir.path() + "/none.ini"}}, dir.path()});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.out.find("x?[31my"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "no escape sequence without a screen";
    // Each grid row stands on a line of its own.
    const std::string row1 = pad("sub", 12) + "  <DIR>  " + DOT + DOT + DOT + DOT + "D" + V;
    size_t at = run.out.find(row1);
    ASSERT_NE(at, std::string::npos) << run.out;
    EXPECT_EQ(run.out[at - 1], '\n') << run.out;
    size_t end = run.out.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(run.out.compare(end + 1, 9, "100%s.txt"), 0) << run.out;
}

TEST(ListingE2E, OnlyHiddenNamesShowTheTwoDotEntries) {
    ScratchDir d;
    for (int i = 0; i < 12; ++i) d.file(".h" + std::to_string(i));
    // Dot files are hidden entries: without them nothing but the dot entries is left.
    Captured run = run_piped({bin_path("qx_os2"), {"/6", "/A-H"}, {{"LANG", "C.UTF-8"}, {"QXINI", d.at("none.ini")}}, d.path()});
    ASSERT_TRUE(run.finished);
    const std::string blank(12, ' ');
    EXPECT_NE(run.out.find("\n" + pad(".", 12) + V + pad("..", 12) + V + blank + V + blank + V + blank + V + "\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find(".h"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("0 bytes in 2 files"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace qx::e2e
