// The automatic column choice by the names on a long-name volume, and the
// marks of --classify, on the simulated PC at 80x25, 120x40 and 200x50.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/sim_pc.h"

namespace qx {
namespace {

using sim::date;
using sim::SimPC;
using sim::time;
using sim::screen_holds;
using test::UP;

struct Size {
    int cols, rows;
};
const Size SIZES[] = {{80, 25}, {120, 40}, {200, 50}};

// Forty names of 39 characters that share their first 30.
std::vector<std::string> alike_names() {
    std::vector<std::string> out;
    for (int i = 10; i < 50; ++i) out.push_back("Screenshot from 2026-05-01 10-15-" + std::to_string(i) + ".png");
    return out;
}

std::vector<std::string> short_names(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back("f" + std::to_string(1000 + i) + ".txt");
    return out;
}

// A run of the lister on an HPFS drive holding `names`, with `args`; the
// screen at the end.
struct Listed {
    Listed(Size size, const std::vector<std::string>& names, std::vector<std::string> args, Variant v = Variant::Os2)
        : pc(size.cols, size.rows) {
        pc.add_drive('D', "HPFS", "WORK");
        pc.mkdir("D:\\W");
        for (const std::string& n : names) pc.add_file("D:\\W\\" + n, 5, date(2026, 5, 1), time(10, 15));
        pc.set_cwd("D:\\W");
        args.push_back("/-P");
        status = pc.run(args, v);
    }
    // The column count, read from the vertical lines on the bottom rule.
    int columns() const {
        for (const std::string& row : pc.rows()) {
            if (row.rfind(test::H, 0) != 0) continue;
            int marks = 0;
            for (size_t at = row.find(UP); at != std::string::npos; at = row.find(UP, at + 1)) ++marks;
            if (row.find(test::H + test::H + test::H) != std::string::npos && row.find("bytes") == std::string::npos)
                last_rule_marks = marks;
        }
        return last_rule_marks + 1;
    }
    SimPC pc;
    int status = -1;
    mutable int last_rule_marks = 0;
};

TEST(ColumnChoice, NamesThatReadAlikeAreShownWhole) {
    const std::vector<std::string> names = alike_names();
    for (Size size : SIZES) {
        SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
        const int by_count = Listed(size, short_names(40), {}).columns();
        Listed run(size, names, {});
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.columns(), 1) << run.pc.dump();
        // The last names are on the screen, whole; none is cut.
        EXPECT_TRUE(screen_holds(run.pc, names.back())) << run.pc.dump();
        EXPECT_TRUE(screen_holds(run.pc, names[names.size() - 10])) << run.pc.dump();
        EXPECT_FALSE(screen_holds(run.pc, "^")) << run.pc.dump();

        // /3 keeps its own cells and their cut.
        Listed three(size, names, {"/3"});
        EXPECT_EQ(three.columns(), 3) << three.pc.dump();
        const int field = 12 + (size.cols > 80 ? (size.cols - 80) / 3 : 0);
        const std::string last = names.back();
        const std::string shown = static_cast<int>(last.size()) <= field ? last : last.substr(0, static_cast<size_t>(field - 1)) + "^";
        EXPECT_TRUE(screen_holds(three.pc, shown)) << shown << "\n" << three.pc.dump();

        // The DOS program's 8.3 names keep the count by the number of entries.
        Listed dos(size, names, {}, Variant::Dos);
        EXPECT_EQ(dos.columns(), by_count) << dos.pc.dump();
        if (size.cols == 80) {
            EXPECT_EQ(by_count, 3);
        }
    }
}

TEST(ColumnChoice, ShortNamesAndOneLongNameKeepTheDesignedCount) {
    for (Size size : SIZES) {
        SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
        std::vector<std::string> names = short_names(200);
        const int by_count = Listed(size, short_names(201), {}).columns();
        names.push_back(std::string(56, 'L') + ".txt");
        EXPECT_EQ(Listed(size, names, {}).columns(), by_count);
        if (size.cols == 200) {
            EXPECT_GT(by_count, 1);  // the count of entries chose several columns
        }
        // Forty short names: the count of the entries.
        EXPECT_EQ(Listed(size, short_names(40), {}).columns(), size.cols == 80 ? 3 : size.cols == 120 ? 2 : 1);
    }
}

// Three cut names in forty are too many; two are not, while they read
// apart; two that read alike are.
TEST(ColumnChoice, CutNamesCountedAndCompared) {
    const Size size{80, 25};
    std::vector<std::string> names = short_names(38);
    names.push_back("a_long_name_number_1.txt");
    names.push_back("another_long_name.txt");
    EXPECT_EQ(Listed(size, names, {}).columns(), 3);
    names.push_back("yet_another_long_name.txt");
    EXPECT_EQ(Listed(size, names, {}).columns(), 1);
    names = short_names(38);
    names.push_back("a_long_name_number_1.txt");
    names.push_back("a_long_name_number_2.txt");
    EXPECT_EQ(Listed(size, names, {}).columns(), 1);
}

// --classify: the kind's mark after the name, inside the name field, in the
// grid and in one column.
TEST(ColumnChoice, ClassifyMarksTakeACellOfTheField) {
    SimPC pc(80, 25);
    pc.add_drive('D', "HPFS", "WORK");
    pc.mkdir("D:\\W\\src");
    pc.mkdir("D:\\W\\exactly12chr");
    pc.add_file("D:\\W\\plain.txt", 5, date(2026, 5, 1), time(10, 15));
    pc.set_cwd("D:\\W");
    ASSERT_EQ(pc.run({"/4", "--classify"}), 0);
    const std::string row = pc.row(8);
    EXPECT_EQ(row.rfind("exactly12c^/", 0), 0u) << pc.dump();
    EXPECT_TRUE(screen_holds(pc, "plain.txt   ")) << pc.dump();
    EXPECT_TRUE(screen_holds(pc, "src/        ")) << pc.dump();
    SimPC one(80, 25);
    one.add_drive('D', "HPFS", "WORK");
    one.mkdir("D:\\W\\src");
    one.set_cwd("D:\\W");
    ASSERT_EQ(one.run({"/1", "--classify"}), 0);
    EXPECT_TRUE(screen_holds(one, "  src/")) << one.dump();
}

}  // namespace
}  // namespace qx
