// The grid on screens wider than 80 columns: on a long-name volume every
// cell of 2 to 6 columns grows by (width - 80) / columns and the name field
// takes the growth; 8.3 names keep their 80-column cells on any screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/sim_pc.h"

namespace qx {
namespace {

using sim::date;
using sim::SimPC;
using sim::time;
using test::DOWN;
using test::rule;
using test::UP;
using test::V;

constexpr int HEADER_ROWS = 7;

// The rules at 80 columns: length and where the vertical lines meet them.
struct RuleShape {
    int len;
    std::vector<int> marks;
};
const RuleShape RULES[7] = {{0, {}}, {79, {}}, {76, {39}}, {80, {26, 53}}, {79, {19, 39, 59}}, {76, {15, 31, 47, 63}},
                            {77, {12, 25, 38, 51, 64}}};

// The cells of each column count at 80 columns.
const int CELLS[7] = {0, 0, 38, 26, 19, 12, 12};

int growth(int width, int cols) { return width > 80 ? (width - 80) / cols : 0; }

// The rule of `cols` columns at `width`: longer by the growth of every
// cell, each vertical line moved by the growth of the cells before it.
std::string grown_rule(int width, int cols, const std::string& mark) {
    std::vector<int> marks = RULES[cols].marks;
    for (size_t i = 0; i < marks.size(); ++i) marks[i] += static_cast<int>(i + 1) * growth(width, cols);
    return rule(RULES[cols].len + cols * growth(width, cols), marks, mark);
}

// Drive D: with long names, current directory D:\WORK.
void long_name_drive(SimPC& pc, const std::vector<std::string>& names) {
    pc.add_drive('D', "EXT4", "DATA");
    pc.mkdir("D:\\WORK", ATTR_DIRECTORY, date(1995, 3, 3), time(13, 7));
    for (const std::string& n : names) pc.add_file("D:\\WORK\\" + n, 100, date(1995, 3, 3), time(13, 7));
    pc.set_cwd("D:\\WORK");
}

// Two columns on 132 cells: the cells are 26 cells wider, a 38-cell name
// field; a name that still does not fit is cut with "^".
TEST(WideScreen, TwoColumnsOn132) {
    SimPC pc(132, 25);
    long_name_drive(pc, {"CMakeLists.txt", "gdk-pixbuf-query-loaders-of-the-system.conf"});
    ASSERT_EQ(pc.run({"/2"}), 0);
    const std::string date_time = "     100  3-03-95  1:07p";
    EXPECT_TRUE(sim::rows_match(
        pc, HEADER_ROWS,
        {grown_rule(132, 2, DOWN),
         test::pad("CMakeLists.txt", 38) + date_time + "  " + " " + V + "gdk-pixbuf-query-loaders-of-the-syste^" + date_time,
         grown_rule(132, 2, UP)}))
        << pc.dump();
}

// Every layout at 80, 132 and 200 cells: the rules and the vertical lines
// of every row where the grown cells put them, each name in its field.
TEST(WideScreen, EveryLayoutGrowsItsCells) {
    const std::vector<std::string> names = {"plan.txt", "CMakeLists.txt", "file000001_with_a_tail.txt",
                                            "a_name_that_is_forty_four_cells_long_00.text", "x"};
    for (int width : {80, 132, 200}) {
        for (int cols = 2; cols <= 6; ++cols) {
            const std::string what = std::to_string(cols) + " columns on " + std::to_string(width);
            SimPC pc(width, 25);
            long_name_drive(pc, names);
            ASSERT_EQ(pc.run({"/" + std::to_string(cols)}), 0) << what;
            const int rows = (static_cast<int>(names.size()) + cols - 1) / cols;
            EXPECT_EQ(pc.row(HEADER_ROWS), grown_rule(width, cols, DOWN)) << what << "\n" << pc.dump();
            EXPECT_EQ(pc.row(HEADER_ROWS + rows + 1), grown_rule(width, cols, UP)) << what << "\n" << pc.dump();
            // Each cell of the first row starts with a name in its field, or
            // is blank.
            const int field = 12 + growth(width, cols);
            std::vector<std::string> shown{std::string(static_cast<size_t>(field), ' ')};
            for (const std::string& name : names)
                shown.push_back(static_cast<int>(name.size()) <= field ? test::pad(name, static_cast<size_t>(field))
                                                                      : name.substr(0, static_cast<size_t>(field - 1)) + "^");
            int x = 0;
            for (size_t i = 0; i <= RULES[cols].marks.size(); ++i) {
                std::string cells;
                for (int k = 0; k < field; ++k) cells += pc.cell(x + k, HEADER_ROWS + 1).ch;
                EXPECT_NE(std::find(shown.begin(), shown.end(), cells), shown.end()) << what << ": " << cells << "\n" << pc.dump();
                if (i == RULES[cols].marks.size()) break;
                const int mark = RULES[cols].marks[i] + static_cast<int>(i + 1) * growth(width, cols);
                for (int y = HEADER_ROWS + 1; y <= HEADER_ROWS + rows; ++y) EXPECT_EQ(pc.cell(mark, y).ch, V) << what;
                x = mark + 1;
            }
        }
    }
}

// 8.3 names (a FAT drive in qx_os2, and the DOS program) and the one-column
// layout keep their 80-column rows on a wide screen.
TEST(WideScreen, EightyColumnRowsWhereNamesAreShort) {
    struct Case {
        std::vector<std::string> args;
        Variant variant;
    };
    const Case cases[] = {{{"/2"}, Variant::Os2}, {{"/5"}, Variant::Os2}, {{"/2"}, Variant::Dos},
                          {{"/5"}, Variant::Dos}, {{"/6"}, Variant::Dos}, {{"/1"}, Variant::Os2}};
    for (const Case& k : cases) {
        std::vector<std::vector<std::string>> grids;
        for (int width : {80, 200}) {
            SimPC pc(width, 25);
            pc.mkdir("C:\\DATA", ATTR_DIRECTORY, date(1995, 3, 3), time(13, 7));
            for (const char* n : {"README.TXT", "MAIN.C", "MAKEFILE"}) pc.add_file(std::string("C:\\DATA\\") + n, 100);
            pc.set_cwd("C:\\DATA");
            ASSERT_EQ(pc.run(k.args, k.variant), 0);
            std::vector<std::string> rows = pc.rows();
            grids.push_back(std::vector<std::string>(rows.begin() + HEADER_ROWS, rows.begin() + HEADER_ROWS + 4));
        }
        EXPECT_EQ(grids[0], grids[1]) << k.args[0] << (k.variant == Variant::Dos ? " qx" : " qx_os2");
    }
}

// The dot-entry row of an empty folder: "." and ".." in the grown cells,
// the vertical lines where the rules have them.
TEST(WideScreen, DotEntryRow) {
    for (int cols = 2; cols <= 6; ++cols) {
        SimPC pc(200, 25);
        long_name_drive(pc, {});
        ASSERT_EQ(pc.run({"/" + std::to_string(cols)}), 0);
        const int cell = CELLS[cols] + growth(200, cols);
        const int y = HEADER_ROWS + 1;
        std::string first, second;
        const int second_at = RULES[cols].marks[0] + growth(200, cols) + 1;
        for (int k = 0; k < 12; ++k) {
            first += pc.cell(k, y).ch;
            second += pc.cell(second_at + k, y).ch;
        }
        EXPECT_EQ(first, test::pad(".", 12)) << cols << "\n" << pc.dump();
        EXPECT_EQ(second, test::pad("..", 12)) << cols << "\n" << pc.dump();
        // The vertical lines where the rules have them, and blank cells
        // after the second.
        for (size_t i = 0; i < RULES[cols].marks.size(); ++i)
            EXPECT_EQ(pc.cell(RULES[cols].marks[i] + static_cast<int>(i + 1) * growth(200, cols), y).ch, V) << cols;
        if (cols >= 4) {
            const int third_at = RULES[cols].marks[1] + 2 * growth(200, cols) + 1;
            for (int k = 0; k < cell; ++k) EXPECT_EQ(pc.cell(third_at + k, y).ch, " ") << cols;
        }
        EXPECT_EQ(pc.row(HEADER_ROWS + 2), grown_rule(200, cols, UP)) << cols << "\n" << pc.dump();
    }
}

// The paging is the same on a wide screen: the rows are one line each.
TEST(WideScreen, PagesAsOn80Columns) {
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i) names.push_back("a_long_name_number_" + std::to_string(1000 + i) + ".txt");
    std::vector<int> waits;
    for (int width : {80, 132, 200}) {
        SimPC pc(width, 25);
        long_name_drive(pc, names);
        ASSERT_EQ(pc.run({"/4", "/P"}), 0);
        waits.push_back(pc.keys_waited());
        EXPECT_NE(pc.row(pc.cursor_y() - 1).find("bytes free"), std::string::npos) << width << "\n" << pc.dump();
    }
    EXPECT_EQ(waits, (std::vector<int>{2, 2, 2}));
}

}  // namespace
}  // namespace qx
