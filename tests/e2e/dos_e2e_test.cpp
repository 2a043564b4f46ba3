// The real qx and qx_os2 on the same host directory of long names: qx shows
// every name in its 8.3 form and its own header and cells, qx_os2 the names
// as stored; qx's tree walks the directory without following links.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace qx::e2e {
namespace {

namespace fs = std::filesystem;

const std::string V = "\u2551";  // the vertical line


// A directory under /tmp holding long, spaced and dotted names, every entry
// dated 3 February 2001, 04:05 UTC; removed at the end.
class LongNames : public ::testing::Test {
protected:
    fs::path root;

    void SetUp() override {
        char tmpl[] = "/tmp/qx-e2e-dos-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        fs::create_directories(root / "Long Directory" / "Inner Folder");
        file("Long File Name.txt", 1234);
        file("my file.txt", 5);
        file("readme.txt", 7);
        for (const char* n : {"Long Directory", "Long File Name.txt", "my file.txt", "readme.txt"}) stamp(root / n);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    void file(const std::string& name, off_t size) {
        int fd = open((root / name).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, size), 0);
        close(fd);
    }
    static void stamp(const fs::path& p) {
        struct tm t = {};
        t.tm_year = 101, t.tm_mon = 1, t.tm_mday = 3, t.tm_hour = 4, t.tm_min = 5;
        timespec ts[2];
        ts[0].tv_sec = ts[1].tv_sec = timegm(&t);
        ts[0].tv_nsec = ts[1].tv_nsec = 0;
        utimensat(AT_FDCWD, p.c_str(), ts, 0);
    }
    // One of the two listers with the drive T: on the test's directory.
    Command lister(const std::string& program, std::vector<std::string> args) const {
        return Command{bin_path(program),
                       std::move(args),
                       {{"LANG", "C.UTF-8"},
                        {"TZ", "UTC"},
                        {"TERM", "xterm"},
                        {"QXINI", (root / "none.ini").string()},
                        {"QXDRIVES", "T=" + root.string()}},
                       root.string()};
    }
};

// The row of the terminal that begins the grid (the top rule).
int grid_row(const Terminal& term) {
    for (int y = 0; y < term.rows(); ++y)
        if (term.row(y).rfind("\u2550", 0) == 0) return y;
    return -1;
}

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

TEST_F(LongNames, TheWalkedTreeFollowsNoLink) {
    fs::create_directories(root / "zeta");
    fs::create_directory_symlink("../..", root / "Long Directory" / "Inner Folder" / "up");  // back to the root
    fs::create_directory_symlink(root / "zeta", root / "to zeta");
    Captured r = run_piped(lister("qx", {"T:", "/DT", "/K"}));
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const std::string tee = "\u251c\u2500\u2500\u2500", last = "\u2514\u2500\u2500\u2500", bar = "\u2502";
    // The directory's own order is the host's: the two first-level rows may
    // come either way round.
    const std::string long_first = tee + "LONGDI~1\n" + bar + "   " + last + "INNERF~1\n" + last + "ZETA\n";
    const std::string zeta_first = tee + "ZETA\n" + last + "LONGDI~1\n    " + last + "INNERF~1\n";
    EXPECT_TRUE(r.out.find("T:\\\n" + long_first) != std::string::npos ||
                r.out.find("T:\\\n" + zeta_first) != std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\n4 Directories found\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Scanning"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace qx::e2e
