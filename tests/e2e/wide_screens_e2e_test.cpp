// The grid on terminals of 80, 132 and 200 columns on a long-name volume
// (the scratch directory): the cells of 2 to 6 columns grow by
// (width - 80) / columns and the name field takes the growth; the rules,
// their tees and the vertical lines of every row move with the cells, and
// so does the dot-entry row. At 80 columns every cell keeps its 80-column width.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace qx::e2e {
namespace {

using test::DOWN;
using test::H;
using test::UP;
using test::V;

// A layout of 80 columns: the first column's cells, the rule's
// length, where the vertical lines meet the rules.
struct Layout80 {
    int rule;
    std::vector<int> marks;
};
const Layout80 AT_80[7] = {
    {0, {}}, {0, {}}, {76, {39}}, {80, {26, 53}}, {79, {19, 39, 59}}, {76, {15, 31, 47, 63}}, {77, {12, 25, 38, 51, 64}},
};

int growth(int width, int cols) { return width > 80 ? (width - 80) / cols : 0; }

// Where the vertical lines fall at `width`: each moves by the growth of the
// cells before it.
std::vector<int> marks_at(int width, int cols) {
    std::vector<int> out;
    for (size_t i = 0; i < AT_80[cols].marks.size(); ++i)
        out.push_back(AT_80[cols].marks[i] + static_cast<int>(i + 1) * growth(width, cols));
    return out;
}

// Names of 8 to 44 cells.
const std::vector<std::string> NAMES = {
    "plan.txt", "readme.1234", "exactly_twelv", "CMakeLists.txt", "gdk-pixbuf-query-loaders",
    "file000001_with_a_longer_tail.txt", "a_name_that_is_forty_four_cells_long_00.text",
};

// The name field as a cell shows it: the name whole when it fits, else cut
// to one cell less than the field and marked with "^".
std::string field_text(const std::string& name, int field) {
    if (static_cast<int>(name.size()) <= field) return name;
    return name.substr(0, static_cast<size_t>(field - 1)) + "^";
}

// The cells of row `y` from `x` on, `n` of them, as text.
std::string cells(const Terminal& t, int x, int y, int n) {
    std::string out;
    for (int i = x; i < x + n && i < t.cols(); ++i) out += t.cell(i, y).empty() ? " " : t.cell(i, y);
    return out;
}

TEST(WideScreens, CellsGrowWithTheScreenInEveryLayout) {
    ScratchDir dir;
    for (const std::string& name : NAMES) stamp(dir.file(name, "x"));
    for (int width : {80, 132, 200}) {
        for (int cols = 2; cols <= 6; ++cols) {
            SCOPED_TRACE(std::to_string(cols) + " columns on " + std::to_string(width));
            Terminal t(width, 30);
            t.start(on_drive_t("qx_os2", {"/" + std::to_string(cols)}, dir.path()));
            ASSERT_TRUE(t.wait_exit()) << t.dump();
            const int top = grid_row(t);
            ASSERT_GE(top, 0) << t.dump();
            const std::vector<int> marks = marks_at(width, cols);
            const int rule = AT_80[cols].rule + cols * growth(width, cols);
            EXPECT_EQ(t.row(top), test::rule(rule, marks, DOWN)) << t.dump();
            const int rows = (static_cast<int>(NAMES.size()) + cols - 1) / cols;
            EXPECT_EQ(t.row(top + rows + 1), test::rule(rule, marks, UP)) << t.dump();
            for (int y = top + 1; y <= top + rows; ++y)
                for (int x : marks) EXPECT_EQ(t.cell(x, y), V) << "row " << y << "\n" << t.dump();
            // Every name in its grown field, at the start of a cell.
            const int field = 12 + growth(width, cols);
            std::vector<int> starts{0};
            for (int x : marks) starts.push_back(x + 1);
            for (const std::string& name : NAMES) {
                const std::string shown = field_text(name, field);
                bool found = false;
                for (int y = top + 1; y <= top + rows && !found; ++y)
                    for (int x : starts) found = found || cells(t, x, y, field) == test::pad(shown, static_cast<size_t>(field));
                EXPECT_TRUE(found) << shown << "\n" << t.dump();
            }
        }
    }
}

// The dot-entry row of an empty folder: "." and ".." in the first two
// cells, the vertical lines at the grown positions.
TEST(WideScreens, DotEntryRow) {
    ScratchDir dir;
    dir.dir("empty");
    for (int width : {80, 132, 200}) {
        for (int cols = 2; cols <= 6; ++cols) {
            SCOPED_TRACE(std::to_string(cols) + " columns on " + std::to_string(width));
            Terminal t(width, 30);
            t.start(on_drive_t("qx_os2", {"/" + std::to_string(cols), "T:\\empty"}, dir.path()));
            ASSERT_TRUE(t.wait_exit()) << t.dump();
            const int top = grid_row(t);
            ASSERT_GE(top, 0) << t.dump();
            const std::vector<int> marks = marks_at(width, cols);
            const int field = 12 + growth(width, cols);
            EXPECT_EQ(cells(t, 0, top + 1, field), test::pad(".", static_cast<size_t>(field))) << t.dump();
            EXPECT_EQ(cells(t, marks[0] + 1, top + 1, field), test::pad("..", static_cast<size_t>(field))) << t.dump();
            for (int x : marks) EXPECT_EQ(t.cell(x, top + 1), V) << t.dump();
            EXPECT_EQ(t.row(top + 2), test::rule(AT_80[cols].rule + cols * growth(width, cols), marks, UP)) << t.dump();
        }
    }
}

}  // namespace
}  // namespace qx::e2e
