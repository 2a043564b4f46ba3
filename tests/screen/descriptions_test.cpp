// Descriptions drawn on the simulated PC: the wrap into the column that
// starts at 40, the pause inside a description, and whole one-column
// listings with FILES.BBS and DESCRIPT.ION.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lister/lister.h"
#include "tests/support/sim_pc.h"

namespace qx {
namespace {

using sim::SimPC;

const std::string COL(40, ' ');  // the cells before the description column

// --- the drawing step on its own ---------------------------------------------

struct DrawCase {
    std::string text;
    int describemax;
    std::vector<std::string> rows;  // rows 0.. after the text is drawn at column 40
};

TEST(DisplayDescription, WrapsIntoTheDescriptionColumn) {
    const std::string x39(39, 'x'), y50(50, 'y');
    const DrawCase cases[] = {
        {x39, 0, {COL + x39, ""}},
        {y50, 0, {COL + std::string(39, 'y'), COL + std::string(11, 'y'), ""}},
        {"  Two blanks before the text", 0, {COL + "Two blanks before the text", ""}},
        {"A first piece that is long enough to wrap around once", 1, {COL + "A first piece that is long enough to", ""}},
        {"A first piece that is long enough to wrap around once", 0,
         {COL + "A first piece that is long enough to", COL + "wrap around once", ""}},
        {"tab\there \x1b[31mred", 0, {COL + "tab?here ?[31mred", ""}},
    };
    for (const DrawCase& k : cases) {
        SimPC pc;
        Context c(pc.platform(), Variant::Os2);
        c.fo.describemax = k.describemax;
        put_text(c, COL);
        std::string text = k.text;
        EXPECT_EQ(display_description(c, text, 11), -1);
        EXPECT_TRUE(sim::rows_match(pc, 0, k.rows)) << "text '" << k.text << "'";
    }
}

TEST(DisplayDescription, PauseInsideADescription) {
    for (int key : {27, 120}) {
        SimPC pc;
        pc.set_keys({key});
        Context c(pc.platform(), Variant::Os2);
        c.lines_displayed = c.height_1;  // the page is full
        put_text(c, COL);
        fg(c, 11);
        std::string text = std::string(39, 'a') + " second piece";
        EXPECT_EQ(display_description(c, text, 11), key == 27 ? 1 : -1);
        EXPECT_EQ(pc.keys_waited(), 1);
        if (key == 27) {
            EXPECT_TRUE(sim::rows_match(pc, 0, {COL + std::string(39, 'a'), ""})) << pc.dump();
        } else {
            // The text goes on in the description column of the prompt's row.
            EXPECT_TRUE(sim::rows_match(pc, 0, {COL + std::string(39, 'a'), COL + "second piece", ""})) << pc.dump();
            EXPECT_EQ(pc.attr(40, 1), 11);
        }
    }
}

}  // namespace
}  // namespace qx
