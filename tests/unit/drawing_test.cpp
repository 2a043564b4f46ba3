// The drawing code's lines: the cells they take, measured from the text the
// terminal gets, at each layout's 80-column row width and one cell less.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lister/lister.h"
#include "platform/text.h"
#include "tests/support/sim_pc.h"

namespace qx {
namespace {

// A listing of `count` entries with names longer than any name field, one
// of them a directory.
void fill(Context& c, int count) {
    c.listing.show.clear();
    for (int i = 0; i < count; ++i) {
        auto e = std::make_unique<FileEntry>();
        e->name = "a_rather_long_file_name_" + std::to_string(i) + ".text";
        e->size = 1234567u * static_cast<unsigned>(i + 1);
        e->attrib = i == 1 ? ATTR_DIRECTORY : ATTR_ARCHIVE;
        e->fdate = (15 << 9) | (1 << 5) | 1;
        e->ftime = 13 << 11;
        c.listing.show.push_back(std::move(e));
    }
    c.listing.count = count;
}

// The cells a line takes on the terminal, from its text.
int cells_of(const Context& c, const StyledLine& line) { return display_width(line.text(), c.term.utf8); }

struct Layout80 {
    Variant variant;
    int columns;
    int width;  // cells of a row at 80 columns
};

const Layout80 AT_80[] = {
    {Variant::Os2, 2, 78}, {Variant::Os2, 3, 80}, {Variant::Os2, 4, 79}, {Variant::Os2, 5, 76}, {Variant::Os2, 6, 77},
    {Variant::Dos, 2, 74}, {Variant::Dos, 3, 80}, {Variant::Dos, 4, 79}, {Variant::Dos, 5, 79}, {Variant::Dos, 6, 77},
};

// At the 80-column width the layout stays and every row, a row with blank
// cells too, takes the whole width; one cell less, the layout gives way to
// one whose rows fit.
TEST(GridDrawing, RowsAtTheEightyColumnWidthAndOneLess) {
    for (const Layout80& d : AT_80) {
        for (int screen : {d.width, d.width - 1}) {
            sim::SimPC pc(screen, 25);
            Settings setup;
            Context c(pc.platform(), d.variant, setup);
            c.term.screenwidth = screen;
            c.listing.fs_type = d.variant == Variant::Dos ? FsClass::Fat : FsClass::Hpfs;
            c.listing.columns = d.columns;
            fill(c, 2 * d.columns - 1);
            fit_columns(c);
            const std::string what = std::to_string(d.columns) + " columns on " + std::to_string(screen) +
                                     (d.variant == Variant::Dos ? " (qx)" : " (qx_os2)");
            if (screen == d.width) EXPECT_EQ(c.listing.columns, d.columns) << what;
            else EXPECT_LT(c.listing.columns, d.columns) << what;
            const int cols = c.listing.columns;
            const int rows = (c.listing.count + cols - 1) / cols;
            for (int r = 0; r < rows; ++r) {
                const StyledLine line = grid_row(c, r, rows);
                EXPECT_EQ(line.width, cells_of(c, line)) << what << ", row " << r;
                if (cols == d.columns) {
                    EXPECT_EQ(line.width, d.width) << what << ", row " << r;
                } else if (cols > 1) {
                    EXPECT_LE(line.width, screen) << what << ", row " << r;
                }
            }
            const StyledLine rule = rule_line(c, c.settings.foi->CenterDown);
            EXPECT_EQ(rule.width, cells_of(c, rule)) << what;
            EXPECT_LE(rule.width, screen) << what;
            const StyledLine dots = dot_row(c);
            EXPECT_EQ(dots.width, cells_of(c, dots)) << what;
            if (cols == d.columns) {
                EXPECT_LE(dots.width, d.width) << what;
            }
        }
    }
}

// On a wider screen the rows of a long-name volume grow by the growth of
// every cell, (width - 80) / columns, and never pass the screen; 8.3 names
// keep their 80-column rows.
TEST(GridDrawing, RowsOnWideScreens) {
    for (const Layout80& d : AT_80) {
        for (int screen : {81, 132, 200, 299}) {
            for (FsClass fs : {FsClass::Hpfs, FsClass::Fat}) {
                sim::SimPC pc(screen, 25);
                Settings setup;
                Context c(pc.platform(), d.variant, setup);
                c.term.screenwidth = screen;
                c.listing.fs_type = fs;
                c.listing.columns = d.columns;
                fill(c, 2 * d.columns - 1);
                fit_columns(c);
                const bool grows = fs == FsClass::Hpfs && d.variant == Variant::Os2;
                const int width = d.width + (grows ? d.columns * ((screen - 80) / d.columns) : 0);
                const std::string what = std::to_string(d.columns) + " columns on " + std::to_string(screen);
                ASSERT_EQ(c.listing.columns, d.columns) << what;
                for (int r = 0; r < 2; ++r) {
                    const StyledLine line = grid_row(c, r, 2);
                    EXPECT_EQ(line.width, cells_of(c, line)) << what;
                    EXPECT_EQ(line.width, width) << what;
                    EXPECT_LE(line.width, screen) << what;
                }
                const StyledLine rule = rule_line(c, c.settings.foi->CenterDown);
                EXPECT_LE(rule.width, screen) << what;
            }
        }
    }
}

// The one-column line: the fixed fields, then the name whole on a
// long-name volume, cut to its field in 8.3 names.
TEST(GridDrawing, OneColumnLine) {
    struct Case {
        Variant variant;
        FsClass fs;
        int ea;  // EA column shown
        int width;
    };
    const std::string name = "a_rather_long_file_name_0.text";
    const Case cases[] = {
        {Variant::Os2, FsClass::Hpfs, 0, 34 + static_cast<int>(name.size())},
        {Variant::Os2, FsClass::Hpfs, 1, 41 + static_cast<int>(name.size())},
        {Variant::Os2, FsClass::Fat, 0, 34 + 13},
        {Variant::Dos, FsClass::Fat, 0, 34 + 13},
    };
    for (const Case& k : cases) {
        sim::SimPC pc;
        Settings setup;
        Context c(pc.platform(), k.variant, setup);
        c.listing.fs_type = k.fs;
        setup.foi->easizedisp = k.ea;
        fill(c, 1);
        StyledLine line;
        one_column_line(line, c, *c.listing.show[0], 12);
        EXPECT_EQ(line.width, cells_of(c, line)) << line.text();
        EXPECT_EQ(line.width, k.width) << line.text();
    }
}

// A tree row takes four cells a level and its name's cells.
TEST(TreeDrawing, RowWidths) {
    sim::SimPC pc;
    Settings setup;
    Context c(pc.platform(), Variant::Os2, setup);
    c.listing.fs_type = FsClass::Hpfs;
    c.tree.indent = {true, false, true};
    struct Case {
        int depth;
        std::string name;
        int width;
    };
    const Case cases[] = {{1, "src", 7}, {3, "src", 15}, {5, "\u65e5\u672c", 24}, {2, "a\tb", 11}};
    for (const Case& k : cases) {
        const StyledLine row = tree_row(c, k.depth, true, k.name);
        EXPECT_EQ(row.width, k.width) << row.text();
        EXPECT_EQ(row.width, cells_of(c, row)) << row.text();
    }
}

// The header's lines and the widths of the two that hold text.
TEST(HeaderDrawing, Lines) {
    sim::SimPC pc;
    Settings setup;
    Context c(pc.platform(), Variant::Os2, setup);
    c.listing.directname = "C:\\*.*";
    c.listing.display = "C:\\WORK";
    c.listing.fsys = "EXT4";
    c.listing.label = "DATA";
    const std::vector<StyledLine> lines = header_lines(c);
    ASSERT_EQ(lines.size(), 7u);
    const std::string volume = "Volume in drive C: (EXT4) is DATA";
    EXPECT_EQ(lines[4].text(), volume);
    EXPECT_EQ(lines[4].width, static_cast<int>(volume.size()));
    EXPECT_EQ(lines[6].text(), "Directory of: C:\\WORK");
    EXPECT_EQ(lines[6].width, 21);
    for (size_t i : {0u, 1u, 3u, 5u}) EXPECT_EQ(lines[i].width, 0) << i;
}

// The pager counts the screen lines a line takes: one as wide as the
// screen is ended by the screen's wrap, one cell more takes two lines.
TEST(Pager, ScreenLinesOfALine) {
    for (int width : {79, 80, 81, 160, 161}) {
        sim::SimPC pc(80, 25);
        Settings setup;
        Context c(pc.platform(), Variant::Os2, setup);
        StyledLine line;
        line.add(7, std::string(static_cast<size_t>(width), 'x'), 1 * width);
        const long before = c.pager.lines_written();
        EXPECT_EQ(c.pager.put_line(line), (width + 79) / 80) << width;
        EXPECT_EQ(c.pager.line_filled(), width % 80 == 0) << width;
        EXPECT_EQ(c.pager.lines_written() - before, width / 80) << width;
    }
}

}  // namespace
}  // namespace qx
