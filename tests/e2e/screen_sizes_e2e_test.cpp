// The lister on terminals of 40, 70, 80 and 132 columns: layouts that give
// way to what fits, rows that wrap counted as the lines they take, prompts
// erased on every row they took, a deep tree paged by screen lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace qx::e2e {
namespace {

using test::DOWN;  // where the vertical lines meet the top rule
using test::H;     // the rules
using test::UP;    // and the bottom rule
using test::V;     // the vertical line

const std::string PROMPT = "Press any key";

struct Size {
    int cols, rows;
};
const Size SIZES[] = {{40, 20}, {70, 25}, {80, 25}, {132, 43}};

// qx_os2 on drive T:, the scratch directory.
Command qx(const ScratchDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), "T:");
    return on_drive_t("qx_os2", std::move(args), dir.path());
}

// The screen's text with the rows that run to the right edge joined to the
// next: a wrapped line reads as it was written.
std::string joined(const Terminal& t) {
    std::string out;
    for (int y = 0; y < t.rows(); ++y) out += t.row(y) + (t.cell(t.cols() - 1, y).empty() ? "\n" : "");
    return out;
}

// The character at cell `x` of row `y`.
std::string at(const Terminal& t, int x, int y) { return t.cell(x, y); }

// Runs to the end, answering every prompt with a space; `on_page` sees the
// screen at each prompt (its number from 0). Returns the prompts answered.
template <class F>
int page_through(Terminal& t, F on_page) {
    int pages = 0;
    for (; pages < 60; ++pages) {
        // However slowly the program starts or draws, the page is looked
        // at once its prompt is up and nothing more comes.
        if (!t.wait_for_text_or_end(PROMPT)) break;
        if (!t.settle(300)) break;
        on_page(pages);
        // The key is answered before the next screen is looked at.
        const std::string before = t.dump();
        t.send(" ");
        for (int wait = 0; wait < 100 && t.running() && t.dump() == before; ++wait) t.settle(50);
    }
    EXPECT_TRUE(t.wait_exit()) << t.dump();
    EXPECT_EQ(t.exit_code(), 0) << t.dump();
    return pages;
}

// 40 entries choose three columns by themselves on 25 lines; where three
// columns do not fit the listing gives way (one column under 78 cells, two
// on 132 columns of 43 lines, where 40 entries fill two). No row drifts:
// each starts at column 0 with a name or a date, and the vertical lines
// stay where the top rule has them.
TEST(ScreenSizes, AutomaticColumnsNeverDrift) {
    const int expected_cols[] = {1, 1, 3, 2};
    for (size_t s = 0; s < std::size(SIZES); ++s) {
        const Size size = SIZES[s];
        SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
        ScratchDir dir;
        for (int i = 0; i < 40; ++i) stamp(dir.file("F" + std::to_string(1000 + i) + ".TXT", "x"));
        Terminal t(size.cols, size.rows);
        t.start(qx(dir, {"/P"}));
        std::vector<int> marks;
        int rows_seen = 0;
        auto check = [&](int) {
            std::string above;
            for (int y = 0; y < t.rows(); ++y) {
                const std::string row = t.row(y);
                if (row.rfind(H, 0) == 0) {  // a rule: the vertical lines fall on its marks
                    marks.clear();
                    for (int x = 0; x < t.cols(); ++x)
                        if (at(t, x, y) == DOWN || at(t, x, y) == UP) marks.push_back(x);
                }
                const std::string prev = above;
                above = row;
                if (row.find(".TXT") == std::string::npos) continue;
                ++rows_seen;
                // A grid row starts with its first name, a one-column row
                // with its date; a name that wrapped continues the row above.
                const bool wrapped = row.rfind(" F1", 0) == 0 && prev.rfind(" 2-03-01", 0) == 0;
                EXPECT_TRUE(row.rfind("F1", 0) == 0 || row.rfind(" 2-03-01", 0) == 0 || wrapped) << y << "\n" << t.dump();
                for (int x : marks) EXPECT_EQ(at(t, x, y), V) << y << "\n" << t.dump();
            }
        };
        page_through(t, check);
        check(-1);
        EXPECT_EQ(static_cast<int>(marks.size()) + 1, expected_cols[s]) << t.dump();
        EXPECT_GT(rows_seen, 0);
    }
}

// One-column rows of long names wrap; the paging counts their lines, so at
// the first prompt the header is still on the screen, and every page ends
// with the prompt on the last row.
TEST(ScreenSizes, WrappedRowsLeaveTheHeaderOnScreen) {
    for (const Size size : SIZES) {
        SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
        ScratchDir dir;
        for (int i = 0; i < 60; ++i)
            stamp(dir.file("a rather long name that wraps on narrow screens " + std::to_string(100 + i), "x"));
        Terminal t(size.cols, size.rows);
        t.start(qx(dir, {"/1", "/P"}));
        std::vector<std::string> names;
        const int pages = page_through(t, [&](int page) {
            if (page == 0) {
                EXPECT_TRUE(screen_holds(t, "Quorvex/2 2.30.7")) << t.dump();
                EXPECT_TRUE(screen_holds(t, "Directory of: T:\\")) << t.dump();
            }
            // The prompt ends on the last row, whatever it wrapped onto.
            EXPECT_NE(t.row(t.rows() - 1).find(". . ."), std::string::npos) << t.dump();
        });
        EXPECT_GE(pages, 1) << t.dump();
        EXPECT_TRUE(screen_holds(t, "files")) << t.dump();
    }
}

// At 40 columns the prompt takes two rows; a key erases both.
TEST(ScreenSizes, PromptErasedOnEveryRowItTook) {
    for (const char* key : {" ", "\x1b"}) {
        ScratchDir dir;
        for (int i = 0; i < 30; ++i) stamp(dir.file("F" + std::to_string(1000 + i) + ".TXT", "x"));
        Terminal t(40, 20);
        t.start(qx(dir, {"/1", "/P"}));
        ASSERT_TRUE(t.wait_for_text(PROMPT)) << t.dump();
        ASSERT_TRUE(t.settle());
        EXPECT_NE(t.row(t.rows() - 1).find("it) . . ."), std::string::npos) << t.dump();
        t.send(key);
        if (*key == ' ') page_through(t, [](int) {});
        ASSERT_TRUE(t.wait_exit()) << t.dump();
        EXPECT_FALSE(screen_holds(t, PROMPT)) << t.dump();
        EXPECT_FALSE(screen_holds(t, "it) . . .")) << t.dump();
        EXPECT_TRUE(screen_holds(t, "bytes free")) << t.dump();
    }
}

// The name of a directory of the deep tree at depth `d`.
std::string level(int d) { return "L" + std::to_string(100 + d).substr(1); }

// A tree whose deep rows wrap is paged by the lines the rows take: at the
// first prompt the banner and the root are still on the screen, and every
// directory row appears on some page.
TEST(ScreenSizes, DeepTreePagedByScreenLines) {
    for (const Size size : SIZES) {
        SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
        ScratchDir dir;
        std::string path;
        for (int d = 1; d <= 40; ++d) path += (d > 1 ? "/" : "") + level(d) + "_of_a_deep_tree";
        dir.dir(path);
        Terminal t(size.cols, size.rows);
        t.start(qx(dir, {"/DT", "/P"}));
        std::vector<bool> seen(41, false);
        auto note = [&] {
            const std::string text = joined(t);
            for (int d = 1; d <= 40; ++d)
                if (text.find(level(d) + "_of") != std::string::npos) seen[static_cast<size_t>(d)] = true;
        };
        const int pages = page_through(t, [&](int page) {
            if (page == 0) {
                EXPECT_TRUE(screen_holds(t, "Quorvex/2 2.30.7")) << t.dump();
                EXPECT_TRUE(screen_holds(t, "T:\\")) << t.dump();
            }
            note();
        });
        note();
        EXPECT_GE(pages, 1) << t.dump();
        for (int d = 1; d <= 40; ++d) EXPECT_TRUE(seen[static_cast<size_t>(d)]) << level(d);
        EXPECT_TRUE(screen_holds(t, "41 Directories found")) << t.dump();
    }
}

}  // namespace
}  // namespace qx::e2e
