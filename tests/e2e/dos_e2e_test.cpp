// The real qx and qx_os2 on the same host directory of long names: qx shows
// every name in its 8.3 form and its own header and cells, qx_os2 the names
// as stored; qx's tree walks the directory without following links.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace qx::e2e {
namespace {

namespace fs = std::filesystem;

using test::V;

// A directory holding long, spaced and dotted names, every entry dated by
// stamp().
class LongNames : public ::testing::Test {
protected:
    ScratchDir scratch;
    const fs::path root{scratch.path()};

    void SetUp() override {
        scratch.dir("Long Directory/Inner Folder");
        scratch.sized_file("Long File Name.txt", 1234);
        scratch.sized_file("my file.txt", 5);
        scratch.sized_file("readme.txt", 7);
        for (const char* n : {"Long Directory", "Long File Name.txt", "my file.txt", "readme.txt"}) stamp(scratch.at(n));
    }

    // One of the two listers with the drive T: on the test's directory.
    Command lister(const std::string& program, std::vector<std::string> args) const {
        return on_drive_t(program, std::move(args), root.string());
    }
};

TEST_F(LongNames, EachListerAsItsVariantSays) {
    struct Case {
        const char* program;
        const char* title;
        std::vector<std::string> rows;  // the grid's two rows
    };
    const std::string when = "  2-03-01  4:05a";
    const Case cases[] = {
        {"qx",
         "Quorvex 2.30.7",
         {"LONGDI~1      <DIR> " + when + " " + V + "MYFILE~1.TXT       5" + when,
          "LONGFI~1.TXT   1,234" + when + " " + V + "README  .TXT       7" + when}},
        {"qx_os2",
         "Quorvex/2 2.30.7",
         {"Long Direct^  <DIR> " + when + "   " + V + "my file.txt        5" + when,
          "Long File N^   1,234" + when + "   " + V + "readme.txt         7" + when}},
    };
    for (const Case& k : cases) {
        Terminal term(80, 25);
        term.start(lister(k.program, {"T:", "/2"}));
        ASSERT_TRUE(term.wait_exit()) << term.dump();
        ASSERT_EQ(term.exit_code(), 0) << term.dump();
        const int y = grid_row(term);
        ASSERT_GE(y, 5) << term.dump();
        EXPECT_EQ(term.row(y - 5), k.title) << term.dump();
        const std::string volume = term.row(y - 3);
        const bool named = volume.find('(') != std::string::npos;
        EXPECT_EQ(volume.rfind("Volume in drive T: ", 0), 0u) << volume;
        EXPECT_EQ(named, std::string(k.program) == "qx_os2") << volume;
        EXPECT_EQ(term.row(y - 1), "Directory of: T:\\*.*");
        EXPECT_EQ(term.row(y + 1), k.rows[0]) << term.dump();
        EXPECT_EQ(term.row(y + 2), k.rows[1]) << term.dump();
        EXPECT_NE(term.row(y + 4).find("1,246 bytes in 4 files"), std::string::npos) << term.dump();
        EXPECT_TRUE(term.cursor_visible()) << k.program;
        EXPECT_TRUE(term.pen_is_default()) << k.program;
    }
}

TEST_F(LongNames, AliasesAreAcceptedAsArguments) {
    Terminal term(80, 25);
    term.start(lister("qx", {"T:\\LONGDI~1", "/1"}));
    ASSERT_TRUE(term.wait_exit()) << term.dump();
    ASSERT_EQ(term.exit_code(), 0) << term.dump();
    const int y = grid_row(term);
    ASSERT_GE(y, 0) << term.dump();
    EXPECT_EQ(term.row(y - 1), "Directory of: T:\\LONGDI~1\\*.*");
    EXPECT_NE(term.row(y + 1).find("INNERF~1"), std::string::npos) << term.dump();
}

TEST_F(LongNames, ThreeColumnRowsStandOnTheirOwnLinesOnAWideTerminal) {
    Terminal term(132, 25);
    term.start(lister("qx", {"T:", "/3"}));
    ASSERT_TRUE(term.wait_exit()) << term.dump();
    const int y = grid_row(term);
    ASSERT_GE(y, 0) << term.dump();
    EXPECT_EQ(term.row(y + 1).rfind("LONGDI~1", 0), 0u) << term.dump();
    EXPECT_EQ(term.row(y + 2).rfind("LONGFI~1.TXT", 0), 0u) << term.dump();
}

TEST_F(LongNames, TheWalkedTreeDrawsLinksAsLeaves) {
    fs::create_directories(root / "zeta");
    fs::create_directory_symlink("../..", root / "Long Directory" / "Inner Folder" / "up");  // back to the root
    fs::create_directory_symlink(root / "zeta", root / "to zeta");
    Captured r = run_piped(lister("qx", {"T:", "/DT", "/K"}));
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    // The directory's own order is the host's: each row is known by its
    // name and level, and the links bring nothing below them.
    std::multiset<std::string> rows;
    for (const std::string& l : test::lines_of(r.out)) {
        const size_t at = l.rfind("\u2500");
        if (at == std::string::npos) continue;
        const std::string prefix = l.substr(0, at + 3);
        const auto cells = std::count_if(prefix.begin(), prefix.end(), [](char ch) { return (ch & 0xC0) != 0x80; });
        rows.insert(std::to_string(cells / 4 - 1) + " " + l.substr(at + 3));
    }
    EXPECT_EQ(rows, (std::multiset<std::string>{"0 LONGDI~1", "0 TOZETA~1", "0 ZETA", "1 INNERF~1", "2 UP"})) << r.out;
    EXPECT_NE(r.out.find("\n6 Directories found\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Scanning"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace qx::e2e
