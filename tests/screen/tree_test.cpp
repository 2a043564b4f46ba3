// The directory tree (/DT) on the simulated PC.
#include <pthread.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lister/lister.h"
#include "tests/support/sim_pc.h"

namespace qx {
namespace {

using sim::SimPC;
using test::lines_of;

class Tree : public ::testing::Test {
protected:
    SimPC pc;
    void SetUp() override { pc.set_env("QXINI", "C:\\NONE\\QX.INI"); }
};

TEST_F(Tree, EscWhileScanningEndsTheRunBeforeAnyRow) {
    for (int i = 0; i < 20; ++i) pc.mkdir("C:\\D" + std::to_string(100 + i));
    for (Variant v : {Variant::Os2, Variant::Dos}) {
        pc.set_typed_keys({'x', 27});  // a key other than ESC goes unheeded
        EXPECT_EQ(pc.run({"/DT"}, v), 0);
        const std::string screen = sim::screen_text(pc);
        EXPECT_EQ(screen.find("D100"), std::string::npos) << pc.dump();
        EXPECT_EQ(screen.find("found"), std::string::npos) << pc.dump();
        EXPECT_EQ(screen.find("Scanning"), std::string::npos) << pc.dump();
    }
}

TEST_F(Tree, DriveWithoutSubdirectories) {
    pc.add_file("C:\\README.TXT", 10);
    EXPECT_EQ(pc.run({"/DT"}), 0);
    EXPECT_TRUE(sim::rows_match(pc, 0, {"", "", "Quorvex/2 2.30.7", "", "C:\\", "", "1 Directory found", ""}));
}

TEST_F(Tree, ConnectorsLinesAndLevelColours) {
    // Created out of order: every sibling list is sorted.
    pc.mkdir("C:\\b\\b1");
    pc.mkdir("C:\\a\\a2\\x");
    pc.mkdir("C:\\a\\A1");
    pc.add_file("C:\\a\\FILE.TXT");
    EXPECT_EQ(pc.run({"/DT"}), 0);
    EXPECT_TRUE(sim::rows_match(pc, 4,
                                {"C:\\",
                                 "\u251c\u2500\u2500\u2500A",
                                 "\u2502   \u251c\u2500\u2500\u2500A1",
                                 "\u2502   \u2514\u2500\u2500\u2500A2",
                                 "\u2502       \u2514\u2500\u2500\u2500X",
                                 "\u2514\u2500\u2500\u2500B",
                                 "    \u2514\u2500\u2500\u2500B1",
                                 "",
                                 "7 Directories found"}));
    EXPECT_EQ(pc.attr(0, 4), 9);    // root line
    EXPECT_EQ(pc.attr(0, 5), 3);    // DirScanLineColor
    EXPECT_EQ(pc.attr(4, 5), 10);   // level 1
    EXPECT_EQ(pc.attr(8, 6), 11);   // level 2
    EXPECT_EQ(pc.attr(12, 8), 12);  // level 3
    EXPECT_EQ(pc.attr(0, 12), 15);  // TotalFiles
    EXPECT_EQ(pc.attr(2, 12), 14);  // FooterText
}

TEST_F(Tree, HiddenAndSystemDirectoriesAppear) {
    pc.mkdir("C:\\HID", ATTR_DIRECTORY | ATTR_HIDDEN);
    pc.mkdir("C:\\SYS", ATTR_DIRECTORY | ATTR_SYSTEM);
    pc.run({"/DT"});
    EXPECT_TRUE(sim::rows_match(pc, 5, {"\u251c\u2500\u2500\u2500HID", "\u2514\u2500\u2500\u2500SYS", "", "3 Directories found"}));
}

TEST_F(Tree, CaseFollowsDirCaseExceptOnHpfs) {
    struct Case {
        const char* fs;
        const char* sw;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"FAT", "/-L", {"D:\\", "\u251c\u2500\u2500\u2500ALPHA", "\u251c\u2500\u2500\u2500BETA", "\u2514\u2500\u2500\u2500GAMMA"}},
        {"FAT", "/LD", {"d:\\", "\u251c\u2500\u2500\u2500alpha", "\u251c\u2500\u2500\u2500beta", "\u2514\u2500\u2500\u2500gamma"}},
        // Long-name volumes keep the stored case; the order stays case-blind.
        {"HPFS", "/-L", {"D:\\", "\u251c\u2500\u2500\u2500alpha", "\u251c\u2500\u2500\u2500Beta", "\u2514\u2500\u2500\u2500GAMMA"}},
        {"EXT4", "/LD", {"D:\\", "\u251c\u2500\u2500\u2500alpha", "\u251c\u2500\u2500\u2500Beta", "\u2514\u2500\u2500\u2500GAMMA"}},
    };
    for (const Case& k : cases) {
        SimPC p;
        p.set_env("QXINI", "C:\\NONE\\QX.INI");
        p.add_drive('D', k.fs);
        p.mkdir("D:\\GAMMA");
        p.mkdir("D:\\Beta");
        p.mkdir("D:\\alpha");
        p.run({"D:", "/DT", k.sw});
        EXPECT_TRUE(sim::rows_match(p, 4, k.rows)) << k.fs << " " << k.sw;
    }
}

// 30 directories on a 25-row screen: the first prompt follows the 20th row.
TEST_F(Tree, PausesAfterHeightMinusFiveRowsAndEscEndsTheRun) {
    for (int i = 0; i < 30; ++i) pc.mkdir("C:\\D" + std::to_string(100 + i));
    pc.set_keys({27});
    EXPECT_EQ(pc.run({"/DT", "/P"}), 0);
    EXPECT_EQ(pc.keys_waited(), 1);
    const std::string screen = screen_text(pc);
    EXPECT_NE(screen.find("D119"), std::string::npos) << pc.dump();
    EXPECT_EQ(screen.find("D120"), std::string::npos) << pc.dump();
    EXPECT_EQ(screen.find("found"), std::string::npos) << pc.dump();
    EXPECT_EQ(screen.find("Press any key"), std::string::npos) << pc.dump();  // the prompt was erased

    SimPC again;
    again.set_env("QXINI", "C:\\NONE\\QX.INI");
    for (int i = 0; i < 50; ++i) again.mkdir("C:\\D" + std::to_string(100 + i));
    again.set_keys({13, 13});
    EXPECT_EQ(again.run({"/DT", "/P"}), 0);
    EXPECT_EQ(again.keys_waited(), 2);  // after rows 20 and 42
    EXPECT_NE(screen_text(again).find("D149\n\n51 Directories found\n"), std::string::npos) << again.dump();
}

// Standard output that is not a terminal: no pause in any mode, and with /J
// the whole tree, rows included, is on standard output.
TEST_F(Tree, RedirectedOutputNeverPausesAndHoldsTheWholeTree) {
    for (const char* sw : {"/K", "/J"}) {
        SimPC p;
        p.set_env("QXINI", "C:\\NONE\\QX.INI");
        for (int i = 0; i < 40; ++i) p.mkdir("C:\\D" + std::to_string(100 + i) + "\\SUB");
        p.set_stdout_tty(false);
        EXPECT_EQ(p.run({"/DT", "/P", sw}), 0);
        EXPECT_EQ(p.keys_waited(), 0) << sw;
        const std::string text = std::string(sw) == "/J" ? p.stdout_text() : screen_text(p);
        EXPECT_NE(text.find("    \u2514\u2500\u2500\u2500SUB\n\n81 Directories found\n"), std::string::npos) << sw << "\n" << text;
    }
    SimPC p;
    p.set_env("QXINI", "C:\\NONE\\QX.INI");
    for (int i = 0; i < 40; ++i) p.mkdir("C:\\D" + std::to_string(100 + i) + "\\SUB");
    p.set_stdout_tty(false);
    p.run({"/DT", "/J"});
    std::vector<std::string> out = lines_of(p.stdout_text());
    ASSERT_GE(out.size(), 88u);
    EXPECT_EQ(out[2], "Quorvex/2 2.30.7");
    EXPECT_EQ(out[5], "\u251c\u2500\u2500\u2500D100");
    EXPECT_EQ(out[6], "\u2502   \u2514\u2500\u2500\u2500SUB");
    EXPECT_EQ(out[84], "    \u2514\u2500\u2500\u2500SUB");
    EXPECT_EQ(out[86], "81 Directories found");
}

// Deeper than any fixed table of level flags: every level is drawn.
TEST_F(Tree, TwentyFiveLevelsDeep) {
    std::string path = "C:";
    std::vector<std::string> names;
    for (int d = 1; d <= 25; ++d) {
        names.push_back("L" + std::to_string(d));
        path += "\\" + names.back();
        if (d == 21) pc.mkdir(path.substr(0, path.rfind('\\')) + "\\Z21");
    }
    pc.mkdir(path);
    pc.set_stdout_tty(false);
    pc.run({"/DT", "/J"});
    std::vector<std::string> out = lines_of(pc.stdout_text());
    ASSERT_GE(out.size(), 32u);
    auto row = [](int depth, bool last, bool line_at_20, const std::string& name) {
        std::string r;
        for (int i = 0; i + 1 < depth; ++i) r += (i == 20 && line_at_20) ? "\u2502   " : "    ";
        return r + (last ? "\u2514" : "\u251c") + "\u2500\u2500\u2500" + name;
    };
    for (int d = 1; d <= 25; ++d) {
        EXPECT_EQ(out[4 + d], row(d, d != 21, d > 21, names[static_cast<size_t>(d - 1)])) << "depth " << d;
    }
    EXPECT_EQ(out[30], row(21, true, false, "Z21"));
    EXPECT_EQ(out[32], "27 Directories found");
}

// Runs `work` on a thread with a 256 KB stack: far too little for one frame
// per level of the chains below.
void on_small_stack(const std::function<void()>& work) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
    pthread_t t;
    auto run = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&t, &attr, run, const_cast<std::function<void()>*>(&work)), 0);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
}

// A chain of `depth` directories, each the only one below the last.
std::unique_ptr<DirNode> chain(int depth) {
    auto root = std::make_unique<DirNode>();
    DirNode* n = root.get();
    n->name = "D1";
    for (int d = 2; d <= depth; ++d) {
        n->child = std::make_unique<DirNode>();
        n = n->child.get();
        n->name = "D" + std::to_string(d);
    }
    return root;
}

TEST(DeepTree, AHundredThousandLevelsAreFreedWithoutRecursion) {
    std::unique_ptr<DirNode> tree = chain(100000);
    tree->next = chain(3);  // a sibling with levels of its own
    on_small_stack([&tree] { tree.reset(); });
    EXPECT_EQ(tree, nullptr);
}

// The display of a chain: its rows grow with the depth, so the chain is
// kept to a few thousand levels, still far more frames than the stack holds.
TEST(DeepTree, DisplayWalksLevelsWithoutRecursion) {
    const int depth = 4000;
    std::unique_ptr<DirNode> tree = chain(depth);
    tree->next = std::make_unique<DirNode>();
    tree->next->name = "LAST";
    SimPC pc;
    pc.set_stdout_tty(false);
    Settings setup;
    Context c(pc.platform(), Variant::Os2, setup);
    setup.foi->coloropt = ColorOpt::Stdout;  // standard output, as with /J
    c.tree.numdirs = 1;
    on_small_stack([&] { display_dirtree(c, tree.get(), 1); });
    EXPECT_EQ(c.tree.numdirs, depth + 2);
    std::vector<std::string> out = lines_of(pc.stdout_text());
    ASSERT_GE(out.size(), static_cast<size_t>(depth + 1));
    EXPECT_EQ(out[static_cast<size_t>(depth)], "\u2514\u2500\u2500\u2500LAST");
    EXPECT_NE(out[static_cast<size_t>(depth - 1)].find("D4000"), std::string::npos);
    on_small_stack([&tree] { tree.reset(); });
}

}  // namespace
}  // namespace qx
