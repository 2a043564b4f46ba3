// The lister's spine on the simulated PC: paging of listings, descriptions
// and the tree.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lister/lister.h"
#include "tests/screen/spine_rig.h"
#include "tests/support/sim_pc.h"

namespace qx {
namespace {

using sim::rows_match;
using sim::SimPC;
using test::Rig;

const std::string PROMPT = PAUSE_PROMPT;

// ------------------------------------------------------------------ paging

TEST(Spine, ListingPagesAfter17RowsThenEvery22) {
    Rig r;
    start_listing_paging(r.c);
    EXPECT_EQ(r.c.pager.pages.height_1, 16);
    EXPECT_EQ(r.c.pager.pages.height_2, 22);
    std::vector<int> waits_after;
    for (int i = 1; i <= 70; ++i) {
        int before = r.pc.keys_waited();
        ASSERT_EQ(r.rows(1, i), 1);
        if (r.pc.keys_waited() != before) waits_after.push_back(i);
    }
    EXPECT_EQ(waits_after, (std::vector<int>{17, 39, 61}));
    EXPECT_FALSE(screen_holds(r.pc, "Press any key"));
    // The row after a prompt takes the prompt's row: no row is lost or doubled.
    EXPECT_EQ(r.pc.row(r.pc.cursor_y() - 1), "ROW70");
    EXPECT_EQ(r.pc.row(r.pc.cursor_y() - 10), "ROW61");
    EXPECT_EQ(r.pc.row(r.pc.cursor_y() - 11), "ROW60");
}

TEST(Spine, BareListingPagesAfter23Rows) {
    Rig r;
    r.setup.foi->bareformat = 1;
    start_listing_paging(r.c);
    r.rows(23);
    EXPECT_EQ(r.pc.keys_waited(), 1);
}

TEST(Spine, WhenTheListingPauses) {
    struct Case {
        bool has_screen;
        ColorOpt coloropt;
        int pause;
        int waits;
    };
    using enum ColorOpt;
    const Case cases[] = {
        {true, Color, 1, 3},  {true, Mono, 1, 3},  {true, Stdout, 1, 3},  {true, Color, 0, 0},
        {false, Color, 1, 0}, {false, Mono, 1, 0}, {false, Stdout, 1, 0}, {false, Stdout, 0, 0},
    };
    for (const Case& k : cases) {
        Rig r;
        r.c.term.has_screen = k.has_screen;
        r.setup.foi->coloropt = k.coloropt;
        r.setup.foi->pause = k.pause;
        start_listing_paging(r.c);
        r.rows(70);
        EXPECT_EQ(r.pc.keys_waited(), k.waits) << k.has_screen << " " << static_cast<int>(k.coloropt) << " " << k.pause;
    }
}

TEST(Spine, EscAtAListingPromptStopsTheRows) {
    Rig r;
    r.pc.set_keys({27});
    start_listing_paging(r.c);
    EXPECT_EQ(r.rows(40), 17);
    EXPECT_TRUE(r.c.pager.pages.end_requested);
    fouts(r.c, "RULE");
    end_listing_paging(r.c);
    print_file_summary(r.c);
    print_footer(r.c);
    int y = r.pc.cursor_y();
    EXPECT_EQ(r.pc.row(y - 2), "RULE");
    EXPECT_EQ(r.pc.row(y - 1), "104,857,600 bytes total 52,428,800 bytes free");
    EXPECT_FALSE(screen_holds(r.pc, "bytes in"));
}

TEST(Spine, QuitInADescriptionEndsTheRows) {
    Rig r;
    start_listing_paging(r.c);
    r.rows(3);
    r.c.pager.pages.quit_suboption = 1;
    EXPECT_EQ(r.rows(5, 4), 1);
    EXPECT_TRUE(r.c.pager.pages.end_requested);
}

TEST(Spine, EndOfListingPause) {
    struct Case {
        int rows;
        int waits_after_rows, waits_at_end;
    };
    // First page: the end pauses once more than 15 rows are out; after a
    // pause, once more than 18 rows are on the page.
    const Case cases[] = {{15, 0, 0}, {16, 0, 1}, {34, 1, 1}, {35, 1, 2}};
    for (const Case& k : cases) {
        Rig r;
        // ESC at the end-of-listing prompt changes nothing.
        std::vector<int> keys(static_cast<size_t>(k.waits_after_rows), 32);
        keys.push_back(27);
        r.pc.set_keys(keys);
        start_listing_paging(r.c);
        r.rows(k.rows);
        EXPECT_EQ(r.pc.keys_waited(), k.waits_after_rows) << k.rows;
        fouts(r.c, "RULE");  // the bottom rule, written without its line end
        end_listing_paging(r.c);
        EXPECT_EQ(r.pc.keys_waited(), k.waits_at_end) << k.rows;
        print_file_summary(r.c);
        EXPECT_TRUE(screen_holds(r.pc, "0 bytes in 0 files")) << k.rows;
        EXPECT_FALSE(screen_holds(r.pc, "Press any key")) << k.rows;
        // The summary starts the row right below the bottom rule.
        EXPECT_EQ(r.pc.row(r.pc.cursor_y()), "0 bytes in 0 files") << k.rows;
        EXPECT_EQ(r.pc.row(r.pc.cursor_y() - 1), "RULE") << k.rows;
        EXPECT_EQ(r.pc.row(r.pc.cursor_y() - 2), "ROW" + std::to_string(k.rows)) << k.rows;
    }
}

TEST(Spine, NoEndOfListingPauseInBareFormat) {
    Rig r;
    r.setup.foi->bareformat = 1;
    start_listing_paging(r.c);
    r.rows(20);
    int y = r.pc.cursor_y();
    end_listing_paging(r.c);
    EXPECT_EQ(r.pc.keys_waited(), 0);
    EXPECT_EQ(r.pc.cursor_y(), y);
}

// A row exactly as wide as the screen (or as a whole number of its lines)
// ends where the screen wraps it: the next row starts on the line below,
// with no empty line between. Every other row is ended by a line end, and so
// is every row written as a stream: without a screen (the simulated screen
// then shows the line end as an empty line) and in standard-output mode.
TEST(Spine, RowsExactlyAsWideAsTheScreenEndThemselvesOnlyOnAScreen) {
    struct Case {
        int row, width;
        bool has_screen;
        ColorOpt coloropt;
        int next_row;  // the screen row of the next listing row; -1: standard output
    };
    using enum ColorOpt;
    const Case cases[] = {
        {80, 80, true, Color, 1},  {80, 80, true, Mono, 1},   {80, 40, true, Color, 2},  {76, 76, true, Color, 1},
        {80, 132, true, Color, 1}, {79, 80, true, Color, 1},  {81, 80, true, Color, 2},
        {80, 80, false, Color, 2}, {80, 80, true, Stdout, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.row << " on " << k.width << " screen " << k.has_screen
                                          << " UseColor " << static_cast<int>(k.coloropt));
        Rig r(k.width);
        r.c.term.has_screen = k.has_screen;
        r.setup.foi->coloropt = k.coloropt;
        r.setup.foi->pause = 0;
        start_listing_paging(r.c);
        const std::string row(static_cast<size_t>(k.row), 'x');
        fouts(r.c, "%s", row);
        end_listing_row(r.c);
        fouts(r.c, "NEXT");
        end_listing_row(r.c);
        if (k.next_row < 0) {
            EXPECT_EQ(r.pc.stdout_text(), row + "\nNEXT\n");
        } else {
            EXPECT_EQ(find_row(r.pc, "NEXT"), k.next_row) << r.pc.dump();
        }
    }
}

TEST(Spine, ThreeColumnRowsInStandardOutputModeEndWithALineEnd) {
    Rig r;
    r.c.listing.columns = 3;
    r.setup.foi->coloropt = ColorOpt::Stdout;
    r.setup.foi->pause = 0;
    start_listing_paging(r.c);
    const std::string row(80, 'x');
    for (int i = 0; i < 3; ++i) {
        fouts(r.c, "%s", row);
        end_listing_row(r.c);
    }
    end_listing_paging(r.c);
    EXPECT_EQ(r.pc.stdout_text(), row + "\n" + row + "\n" + row + "\n\n");
}

TEST(Spine, ThreeColumnRowsOnAn80CellScreenUseTheWrap) {
    Rig r;
    r.c.listing.columns = 3;
    start_listing_paging(r.c);
    for (int i = 0; i < 3; ++i) {
        fouts(r.c, "%s", std::string(80, static_cast<char>('a' + i)));
        end_listing_row(r.c);
    }
    EXPECT_TRUE(rows_match(r.pc, 0, {std::string(80, 'a'), std::string(80, 'b'), std::string(80, 'c'), ""}));
    EXPECT_EQ(r.pc.cursor_y(), 3);
}

TEST(Spine, JWithPPromptsOnStandardOutputAndErasesOnTheScreen) {
    Rig r;
    r.setup.foi->coloropt = ColorOpt::Stdout;
    r.c.con.scr_write("XXXX");
    start_listing_paging(r.c);
    r.rows(18);
    EXPECT_EQ(r.pc.keys_waited(), 1);
    EXPECT_NE(r.pc.stdout_text().find("ROW16\nROW17\n" + PROMPT + "ROW18\n"), std::string::npos)
        << r.pc.stdout_text();
    EXPECT_EQ(r.pc.row(0), "");
    EXPECT_EQ(r.pc.cursor_x(), 0);
    EXPECT_EQ(r.pc.cursor_y(), 0);
}

TEST(Spine, DescriptionLinePause) {
    Rig r;
    r.pc.set_keys({32, 27});
    start_listing_paging(r.c);
    r.rows(15);
    // Not full yet: a continuation line is a new line 40 cells in.
    EXPECT_FALSE(page_pause(r.c, 11));
    EXPECT_EQ(r.c.pager.pages.lines_displayed, 16);
    EXPECT_EQ(r.pc.cursor_x(), 40);
    fouts(r.c, "more");
    // Full: the prompt, the description colour again, 40 cells on the prompt's row.
    int y = r.pc.cursor_y();
    EXPECT_FALSE(page_pause(r.c, 11));
    EXPECT_EQ(r.pc.keys_waited(), 1);
    EXPECT_EQ(r.c.pager.pages.lines_displayed, 0);
    EXPECT_EQ(r.pc.cursor_y(), y + 1);
    EXPECT_EQ(r.pc.cursor_x(), 40);
    EXPECT_EQ(r.pc.row(y + 1), "");
    fouts(r.c, "tail");
    EXPECT_EQ(r.pc.attr(40, y + 1), 11);
    // ESC at a later one ends the description.
    r.c.pager.pages.lines_displayed = 22;
    EXPECT_TRUE(page_pause(r.c, 11));
    EXPECT_FALSE(screen_holds(r.pc, "Press any key"));
}

TEST(Spine, TreePausesOnlyOnATerminal) {
    struct Case {
        bool tty;
        int pause;
        std::vector<int> waits_after;
    };
    const Case cases[] = {
        {true, 1, {20, 42, 64}},
        {false, 1, {}},
        {true, 0, {}},
    };
    for (const Case& k : cases) {
        Rig r;
        r.pc.set_stdout_tty(k.tty);
        r.setup.foi->pause = k.pause;
        r.c.pager.tree.ht_1 = r.c.term.screenheight - 4;
        r.c.pager.tree.ht_2 = r.c.term.screenheight - 3;
        r.c.pager.tree.pg = 0;
        r.c.pager.tree.dir_count = 1;
        std::vector<int> waits_after;
        for (int line = 1; line <= 70; ++line) {
            r.c.con.scr_write("DIR" + std::to_string(line) + "\n");
            r.c.pager.tree.dir_count += 1;
            int before = r.pc.keys_waited();
            EXPECT_EQ(check_dir_pause(r.c), PauseReply::GoOn);
            if (r.pc.keys_waited() != before) waits_after.push_back(line);
        }
        EXPECT_EQ(waits_after, k.waits_after) << k.tty << " " << k.pause;
    }
}

TEST(Spine, EscAtATreePrompt) {
    Rig r;
    r.pc.set_keys({27});
    r.setup.foi->DirScanBgColor = 0x10;
    r.c.pager.tree.ht_1 = 2;
    r.c.pager.tree.dir_count = 2;
    EXPECT_EQ(check_dir_pause(r.c), PauseReply::Quit);
    EXPECT_EQ(r.c.pager.tree.pg, 1);
    EXPECT_EQ(r.pc.row(0), "");
    EXPECT_EQ(r.pc.attr(0, 0), 0x10);  // the prompt's row is erased in the tree's background
}

}  // namespace
}  // namespace qx
