// The tree of a real host directory drawn by the real qx_os2: on a pipe, and
// in a terminal where it pauses.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/harness.h"

namespace qx::e2e {
namespace {

namespace fs = std::filesystem;

using test::lines_of;

class TreeE2E : public ::testing::Test {
protected:
    ScratchDir scratch;
    const fs::path root{scratch.path()};

    // qx_os2 with the drive T: on the test's directory.
    Command qx(std::vector<std::string> args) const {
        return on_drive_t("qx_os2", std::move(args), root.string());
    }
};

TEST_F(TreeE2E, SymbolicLinksToDirectoriesAreLeaves) {
    fs::create_directories(root / "a" / "b");
    fs::create_directories(root / "c" / "d");
    fs::create_directory_symlink("../..", root / "a" / "b" / "up");  // a loop back to the root
    fs::create_directory_symlink(root / "c", root / "a" / "toc");
    fs::create_symlink("nowhere", root / "a" / "dangling");
    std::ofstream(root / "a" / "file");
    fs::create_symlink("file", root / "a" / "tofile");
    for (const char* sw : {"/J", "/K"}) {
        Captured r = run_piped(qx({"T:", "/DT", "/P", sw}));
        ASSERT_TRUE(r.finished) << sw;
        ASSERT_EQ(r.exit_code, 0) << sw << "\n" << r.out << r.err;
        // Each link to a directory is drawn by its name, without children;
        // links to anything else are no directories.
        const std::string bar = "\u2502", tee = "\u251c\u2500\u2500\u2500", last = "\u2514\u2500\u2500\u2500";
        EXPECT_NE(r.out.find("T:\\\n" + tee + "a\n" + bar + "   " + tee + "b\n" + bar + "   " + bar + "   " + last +
                             "up\n" + bar + "   " + last + "toc\n" + last + "c\n    " + last + "d\n\n7 Directories found\n"),
                  std::string::npos)
            << sw << "\n" << r.out;
    }
}

TEST_F(TreeE2E, TwentyFiveLevelsDeepAreDrawnWhole) {
    fs::path p = root;
    for (int d = 1; d <= 25; ++d) {
        if (d == 21) fs::create_directories(p / "Z21");
        p /= "L" + std::to_string(d);
    }
    fs::create_directories(p);
    for (const char* sw : {"/J", "/K"}) {
        Captured r = run_piped(qx({"T:", "/DT", sw}));
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        const std::vector<std::string> out = lines_of(r.out);
        ASSERT_GE(out.size(), 33u) << r.out;
        EXPECT_EQ(out[2], "Quorvex/2 2.30.7");
        EXPECT_EQ(out[4], "T:\\");
        auto row = [](int depth, bool last, bool line_at_20, const std::string& name) {
            std::string r;
            for (int i = 0; i + 1 < depth; ++i) r += (i == 20 && line_at_20) ? "\u2502   " : "    ";
            return r + (last ? "\u2514" : "\u251c") + "\u2500\u2500\u2500" + name;
        };
        for (int d = 1; d <= 25; ++d)
            EXPECT_EQ(out[static_cast<size_t>(4 + d)], row(d, d != 21, d > 21, "L" + std::to_string(d))) << sw << " depth " << d;
        EXPECT_EQ(out[30], row(21, true, false, "Z21")) << sw;
        EXPECT_EQ(out[32], "27 Directories found") << sw;
    }
}

// In a terminal of 25 rows the first prompt follows the 20th directory row;
// ESC there ends the run at once, with status 0 and the terminal given back.
TEST_F(TreeE2E, PausesInATerminalAndEscEndsTheRun) {
    for (int i = 0; i < 30; ++i) fs::create_directory(root / ("D" + std::to_string(100 + i)));
    Terminal t(80, 25);
    t.start(qx({"T:", "/DT", "/P"}));
    ASSERT_TRUE(t.wait_for_text("Press any key")) << t.dump();
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(t.row(23), "\u251c\u2500\u2500\u2500D119") << t.dump();
    EXPECT_NE(t.row(24).find("Press any key to continue ([ESC] to quit) . . ."), std::string::npos) << t.dump();
    t.send("\x1b");
    ASSERT_TRUE(t.wait_exit());
    EXPECT_EQ(t.exit_code(), 0);
    const std::string screen = screen_text(t);
    EXPECT_EQ(screen.find("D120"), std::string::npos) << t.dump();
    EXPECT_EQ(screen.find("found"), std::string::npos) << t.dump();
    EXPECT_EQ(screen.find("Press any key"), std::string::npos) << t.dump();
    EXPECT_TRUE(t.cursor_visible());
}

// Both listers count the directories read on a row of their own while they
// read, in a terminal; ESC typed meanwhile ends the run before any row.
TEST_F(TreeE2E, ScanningCountAndEscWhileReading) {
    for (int i = 0; i < 1200; ++i) fs::create_directory(root / ("D" + std::to_string(1000 + i)));
    for (const char* program : {"qx_os2", "qx"}) {
        Command cmd = on_drive_t(program, {"T:", "/DT", "/-P"}, root.string());
        cmd.env["QXTHREADS"] = "1";
        Terminal t(80, 25);
        t.start(cmd);
        ASSERT_TRUE(t.wait_exit(30000)) << program << t.dump();
        EXPECT_EQ(t.exit_code(), 0) << program;
        EXPECT_NE(t.output().find("Scanning... 1000"), std::string::npos) << program;
        EXPECT_NE(screen_text(t).find("1201 Directories found"), std::string::npos) << program << t.dump();
        EXPECT_EQ(screen_text(t).find("Scanning"), std::string::npos) << program << t.dump();

        Terminal esc(80, 25);
        esc.start(cmd);
        esc.send("\x1b");  // typed ahead: read at the first count
        ASSERT_TRUE(esc.wait_exit(30000)) << program << esc.dump();
        EXPECT_EQ(esc.exit_code(), 0) << program;
        EXPECT_EQ(esc.output().find("\u2500\u2500\u2500"), std::string::npos) << program << esc.dump();
        EXPECT_EQ(screen_text(esc).find("Scanning"), std::string::npos) << program << esc.dump();
        EXPECT_TRUE(esc.cursor_visible()) << program;
    }
}

}  // namespace
}  // namespace qx::e2e
