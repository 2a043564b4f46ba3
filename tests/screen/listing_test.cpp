// The listing on the simulated PC: which entries, in which order, in which
// cells, with which texts and colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

#include <cstdlib>

#include "lister/lister.h"
#include "platform/host/host_console.h"
#include "tests/support/sim_pc.h"

namespace qx {
namespace {

using sim::date;
using sim::SimPC;
using sim::time;
using test::DOT;
using test::DOWN;
using test::H;
using test::pad;
using test::repeat;
using test::row_of_cells;
using test::rtrim;
using test::rule;
using test::UP;
using test::V;

// So the top rule sits on row 7 and the first entry on row 8, HEADER_ROWS + 1.
constexpr int HEADER_ROWS = 7;  // two empty lines, title, empty, volume, empty, directory

// The rules of each column count, as the layout table lays them out.
struct RuleShape {
    // Length of the rule in cells.
    int len;
    // Cells that hold a column mark, where the rows below have their vertical lines.
    std::vector<int> marks;
};
// Indexed by column count; entry 0 is never used. For three columns the rule is 80 cells with
// marks at 26 and 53: three cells of 26 and two marks.
const RuleShape RULES[7] = {{0, {}},          {79, {}},
                            {76, {39}},       {80, {26, 53}},
                            {79, {19, 39, 59}}, {76, {15, 31, 47, 63}},
                            {77, {12, 25, 38, 51, 64}}};
// Top rules carry DOWN marks and bottom rules UP marks, over the same lengths and cells.
std::string top_rule(int cols) { return rule(RULES[cols].len, RULES[cols].marks, DOWN); }
std::string bottom_rule(int cols) { return rule(RULES[cols].len, RULES[cols].marks, UP); }

std::string attrs(const std::string& letters) {  // "A" -> "A" and four dots
    std::string out;
    for (char ch : letters) out += ch == '.' ? DOT : std::string(1, ch);
    return out;
}

// The date and time of 1995-03-03 13:07 as the listing writes them, each with a leading blank
// where the month or hour has one digit.
const std::string D95 = " 3-03-95";
const std::string T95 = " 1:07p";

// A drive C: with directory C:\DATA current.
void data_dir(SimPC& pc) {
    // The directory gets the same stamp that add gives the files.
    pc.mkdir("C:\\DATA", ATTR_DIRECTORY, date(1995, 3, 3), time(13, 7));
    pc.set_cwd("C:\\DATA");
}

// Every file gets one stamp, so sorting by date cannot separate them; size 100 and the archive
// attribute unless given, no extended attributes.
void add(SimPC& pc, const std::string& path, uint64_t size = 100, int attrib = ATTR_ARCHIVE, int easize = 0) {
    pc.add_file(path, size, date(1995, 3, 3), time(13, 7), attrib, easize);
}

// The text of a row from character cell `cell` on (the dot is one cell).
std::string from_cell(const std::string& row, int cell) {
    // i walks bytes while n counts cells.
    size_t i = 0;
    for (int n = 0; i < row.size(); ++i) {
        // UTF-8 continuation bytes (10xxxxxx) belong to the cell before them and are not counted.
        if ((static_cast<unsigned char>(row[i]) & 0xC0) == 0x80) continue;
        // Stops on the byte that starts cell `cell`; a row shorter than that leaves i at its end,
        // and the result is empty.
        if (n++ == cell) break;
    }
    return row.substr(i);
}

// The names of a one-column listing on a long-name drive, from `first` on,
// until the bottom rule.
std::vector<std::string> names_from(const SimPC& pc, int first) {
    std::vector<std::string> out;
    // Stops at row 25, the bottom of the 25-row screens these tests use, or at the bottom rule.
    for (int y = first; y < 25; ++y) {
        std::string r = pc.row(y);
        if (r.rfind(H, 0) == 0) break;
        // Cell 41 is where a one-column row puts the name: date 8, blank, time 6, blank, size 10,
        // extended attributes 7, blank, attributes 5 and two blanks.
        out.push_back(from_cell(r, 41));
    }
    return out;
}

// --- grids ------------------------------------------------------------------

TEST(ListingGrid, SevenEntriesInThreeColumns) {
    // One three-column cell: the name in its 8.3 field, the size 100 and the attributes of an
    // archived file; cell() swaps in the first letter.
    const std::string cell_a = "A       .TXT     100 " + attrs("A....");
    auto cell = [&](char n) { std::string s = cell_a; s[0] = n; return s; };
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int width;
        std::vector<std::vector<char>> order;  // entries of each row, ' ' for a blank cell
    };
    // Seven entries in three columns take three rows. Vertical order fills each column top to
    // bottom (A B C, then D E F, then G); horizontal order fills each row left to right.
    const std::vector<Case> cases = {
        {"vertical", {"/3"}, 80, {{'A', 'D', 'G'}, {'B', 'E', ' '}, {'C', 'F', ' '}}},
        {"horizontal", {"/3", "/H"}, 80, {{'A', 'B', 'C'}, {'D', 'E', 'F'}, {'G', ' ', ' '}}},
        {"vertical, wide screen", {"/3"}, 132, {{'A', 'D', 'G'}, {'B', 'E', ' '}, {'C', 'F', ' '}}},
    };
    for (const Case& k : cases) {
        SimPC pc(k.width, 25);
        data_dir(pc);
        // Created from G down to A, so the A-to-G order on screen comes from the listing's sort
        // and not from the order of creation.
        for (char n = 'G'; n >= 'A'; --n) add(pc, std::string("C:\\DATA\\") + n + ".TXT");
        ASSERT_EQ(pc.run(k.args), 0) << k.what;
        std::vector<std::string> expected = {top_rule(3)};
        for (const auto& r : k.order) {
            std::vector<std::string> cells;
            for (char n : r) cells.push_back(n == ' ' ? std::string() : cell(n));
            expected.push_back(row_of_cells(cells, 26, V));
        }
        expected.push_back(bottom_rule(3));
        EXPECT_TRUE(rows_match(pc, HEADER_ROWS, expected)) << k.what;
        // Rows 7 to 11 hold the two rules and three rows, so the summary is on row 12.
        EXPECT_EQ(pc.row(HEADER_ROWS + 5).rfind("700 bytes in 7 files  ", 0), 0u) << k.what << "\n" << pc.dump();
    }
}

TEST(ListingGrid, StandardOutputEndsEveryRowAndTheTopRule) {
    SimPC pc(80, 25);
    data_dir(pc);
    for (char n = 'A'; n <= 'D'; ++n) add(pc, std::string("C:\\DATA\\") + n + ".TXT");
    // Four entries in three columns: two rows, with A B in the first column, C D in the second and
    // the third empty.
    ASSERT_EQ(pc.run({"/3", "/J"}), 0);
    const std::string cell_a = "A       .TXT     100 " + attrs("A....");
    auto cell = [&](char n) { std::string s = cell_a; s[0] = n; return s; };
    const std::string out = pc.stdout_text();
    // Each row ends with a line end after its blank third cell of 26 blanks, with no mark after
    // it; the rules end with one too.
    const std::string expected = top_rule(3) + "\n" + cell('A') + V + cell('C') + V + std::string(26, ' ') + "\n" +
                                 cell('B') + V + cell('D') + V + std::string(26, ' ') + "\n" + bottom_rule(3) + "\n" +
                                 "400 bytes in 4 files  ";
    EXPECT_NE(out.find(expected), std::string::npos) << out;
}

// Counts the columns of a listing written to standard output by its top rule.
int columns_of(const std::string& out) {
    // The first H marks the top rule; a listing without one counts as 0 columns.
    size_t at = out.find(H);
    if (at == std::string::npos) return 0;
    std::string line = out.substr(at, out.find('\n', at) - at);
    int marks = 0;
    // Each DOWN mark separates two columns, so 2 marks mean 3 columns.
    for (size_t p = line.find(DOWN); p != std::string::npos; p = line.find(DOWN, p + 1)) ++marks;
    return marks + 1;
}

TEST(ListingGrid, AutomaticColumnChoice) {
    // A 25-row screen gives a first page of 16 rows.
    struct Case {
        int entries;
        std::vector<std::string> args;
        int columns;
    };
    // The expected counts are the fewest columns whose rows fit those 16: 17 entries need 9 rows
    // in two, 40 need 14 in three, and 100 would need 17 even in six.
    const std::vector<Case> cases = {
        {40, {"/J", "/-P"}, 3},
        {100, {"/J", "/-P"}, 4},   // more than 6 pages of rows: FatColumns stays
        {16, {"/J", "/-P"}, 1},
        {17, {"/J", "/-P"}, 2},
        {40, {"/J", "/-P", "/5"}, 5},  // a column switch turns the choice off
        {3, {"/J", "/-P", "/9"}, 6},   // counts above 6 are lowered to 6
    };
    for (const Case& k : cases) {
        SimPC pc(80, 25);
        data_dir(pc);
        // F1000 upward: names of one length that fit every 8.3 field.
        for (int i = 0; i < k.entries; ++i) add(pc, "C:\\DATA\\F" + std::to_string(1000 + i) + ".DAT");
        ASSERT_EQ(pc.run(k.args), 0);
        EXPECT_EQ(columns_of(pc.stdout_text()), k.columns) << k.entries << " entries";
    }
}

// --- cells of every layout --------------------------------------------------

TEST(ListingCells, SizesAtTheirLimitsInEveryLayout) {
    // Sizes on both sides of a change of form: 999,999 bytes, exactly 1,000,000, and 150,000,000.
    const std::string n1 = "BIG1    .DAT", n2 = "BIG2    .DAT", n3 = "BIG3    .DAT";
    const std::string a = attrs("A....");
    // A one-column row: date, time, the size field, an extended-attribute size of 0, the
    // attributes and the name.
    auto one = [&](const std::string& size, const std::string& name) {
        return D95 + " " + T95 + " " + size + "     0 " + " " + a + "  " + name;
    };
    // A two-column cell: name, size, date and time.
    auto two = [&](const std::string& name, const std::string& size) { return name + size + " " + D95 + " " + T95; };
    struct Case {
        int cols;
        std::vector<std::string> rows;
    };
    // One to three columns keep 999,999 in full; four show it as 977k; five and six show names
    // alone. Two columns take two rows, with BIG1 and BIG3 on the first.
    const std::vector<Case> cases = {
        {1, {one("  999,999 ", n1), one("      977k", n2), one("   150. 0m", n3)}},
        {2, {two(n1, " 999,999") + "   " + V + two(n3, "  150.0m"), two(n2, "    977k") + "   " + V}},
        {3, {row_of_cells({n1 + " 999,999 " + a, n2 + "    977k " + a, n3 + "  150.0m " + a}, 26, V)}},
        {4, {row_of_cells({n1 + "   977k", n2 + "   977k", n3 + " 150.0m", ""}, 19, V)}},
        {5, {row_of_cells({n1, n2, n3, "", ""}, 12, "   " + V)}},
        {6, {row_of_cells({n1, n2, n3, "", "", ""}, 12, V)}},
    };
    for (const Case& k : cases) {
        SimPC pc(80, 25);
        data_dir(pc);
        add(pc, "C:\\DATA\\BIG1.DAT", 999999);
        add(pc, "C:\\DATA\\BIG2.DAT", 1000000);
        add(pc, "C:\\DATA\\BIG3.DAT", 150000000);
        ASSERT_EQ(pc.run({"/" + std::to_string(k.cols)}), 0);
        std::vector<std::string> expected = {top_rule(k.cols)};
        expected.insert(expected.end(), k.rows.begin(), k.rows.end());
        expected.push_back(bottom_rule(k.cols));
        EXPECT_TRUE(rows_match(pc, HEADER_ROWS, expected)) << k.cols << " columns";
    }
}

TEST(ListingCells, LongNamesOnLongNameVolumes) {
    // 13 characters: cut to 11 and "^" everywhere but in one column.
    for (int cols = 1; cols <= 6; ++cols) {
        SimPC pc(80, 25);
        pc.add_drive('D', "HPFS", "WORK");
        pc.mkdir("D:\\W");
        // Thirteen characters, one over a 12-cell field; Twelve.chars fills it exactly and is kept
        // whole.
        pc.add_file("D:\\W\\Abcdefghij.cp", 5, date(1995, 3, 3), time(13, 7));
        pc.add_file("D:\\W\\Twelve.chars", 5, date(1995, 3, 3), time(13, 7));
        pc.set_cwd("D:\\W");
        ASSERT_EQ(pc.run({"/" + std::to_string(cols)}), 0);
        const std::string first = pc.row(HEADER_ROWS + 1), second = pc.row(HEADER_ROWS + 2);
        if (cols == 1) {
            EXPECT_EQ(from_cell(first, 41), "Abcdefghij.cp");
            EXPECT_EQ(from_cell(second, 41), "Twelve.chars");
        } else {
            // The cut keeps 11 characters and ends with "^", twelve cells in all.
            EXPECT_EQ(first.substr(0, 12), "Abcdefghij.^") << cols;
            EXPECT_NE(first.find("Twelve.chars"), std::string::npos) << cols;
        }
    }
}

TEST(ListingCells, FatNamesSplitAtTheLastDot) {
    SimPC pc(80, 25);
    data_dir(pc);
    // One name with a dot and one without.
    add(pc, "C:\\DATA\\READ.ME", 1);
    add(pc, "C:\\DATA\\NOEXT", 1);
    ASSERT_EQ(pc.run({"/6"}), 0);
    // READ.ME splits into an 8-cell base, the dot and a 3-cell extension; NOEXT has no dot and is
    // padded to the full 12 cells.
    EXPECT_EQ(pc.row(HEADER_ROWS + 1), row_of_cells({"NOEXT       ", "READ    .ME ", "", "", "", ""}, 12, V));
}

TEST(ListingCells, DirCaseAndFileCase) {
    SimPC pc(80, 25);
    data_dir(pc);
    pc.mkdir("C:\\DATA\\src");
    add(pc, "C:\\DATA\\MAIN.C", 1);
    // /LF lowers file names only: the directory created as src still shows as SRC on this drive,
    // while the file shows as main    .c.
    ASSERT_EQ(pc.run({"/LF", "/5"}), 0);
    EXPECT_EQ(pc.row(HEADER_ROWS + 1), row_of_cells({"SRC", "main    .c", "", "", ""}, 12, "   " + V));
    // Attribute letters follow MiscCase.
    SimPC pc2(80, 25);
    data_dir(pc2);
    add(pc2, "C:\\DATA\\MAIN.C", 1, ATTR_ARCHIVE | ATTR_READONLY);
    // /LM lowers the attribute letters: a and r in the first two places for an archived read-only
    // file.
    ASSERT_EQ(pc2.run({"/LM", "/3"}), 0);
    EXPECT_EQ(pc2.row(HEADER_ROWS + 1).rfind("MAIN    .C         1 ar" + DOT + DOT + DOT, 0), 0u) << pc2.dump();
}

TEST(ListingCells, LongNameVolumesKeepTheStoredCaseUnlessHpfsCase) {
    for (bool hpfscase : {false, true}) {
        SimPC pc(80, 25);
        pc.add_drive('D', "HPFS");
        pc.mkdir("D:\\W\\Src");
        pc.add_file("D:\\W\\Main.c", 1);
        pc.set_cwd("D:\\W");
        // Without /LH the stored case stays; with it, both names are written in capitals. Names on
        // this drive are not split into base and extension cells.
        ASSERT_EQ(pc.run(hpfscase ? std::vector<std::string>{"/LH", "/6"} : std::vector<std::string>{"/6"}), 0);
        EXPECT_EQ(pc.row(HEADER_ROWS + 1), row_of_cells({hpfscase ? "SRC" : "Src", hpfscase ? "MAIN.C" : "Main.c",
                                                   "", "", "", ""}, 12, V));
    }
}

TEST(ListingCells, DateAndTimeTexts) {
    SimPC pc(80, 25);
    data_dir(pc);
    // 00:05 and 12:30: the hour shows as 12 in both, with a and p telling them apart.
    pc.add_file("C:\\DATA\\A.TXT", 1, date(2003, 7, 14), time(0, 5));
    pc.add_file("C:\\DATA\\B.TXT", 1, date(1999, 12, 31), time(12, 30));
    ASSERT_EQ(pc.run({"/2"}), 0);
    // A month or day with one digit gets a leading blank, and the year shows its last two digits.
    EXPECT_EQ(pc.row(HEADER_ROWS + 1),
              row_of_cells({"A       .TXT       1  7-14-03 12:05a", "B       .TXT       1 12-31-99 12:30p"}, 38, " " + V));
}

TEST(ListingCells, OneColumnShowsExtendedAttributeSizes) {
    SimPC pc(80, 25);
    pc.add_drive('D', "HPFS");
    pc.mkdir("D:\\W");
    // An extended-attribute size of 1234 and the hidden attribute.
    pc.add_file("D:\\W\\a.txt", 12, date(1995, 3, 3), time(13, 7), ATTR_ARCHIVE | ATTR_HIDDEN, 1234);
    pc.set_cwd("D:\\W");
    ASSERT_EQ(pc.run({"/1"}), 0);
    // The extended-attribute size fills the six-cell field before the attributes, and the name
    // keeps its stored case.
    EXPECT_EQ(pc.row(HEADER_ROWS + 1), D95 + " " + T95 + " " + "       12 " + "  1234 " + " " + attrs("A.H..") + "  a.txt");
}

TEST(ListingCells, NamesCannotDriveTheTerminal) {
    SimPC pc(80, 25);
    pc.add_drive('D', "HPFS");
    pc.mkdir("D:\\W");
    // An escape byte in one name, and printf conversions in the other.
    pc.add_file("D:\\W\\a\x1b[31mb", 1, date(1995, 3, 3), time(13, 7));
    pc.add_file("D:\\W\\c%sd%n", 1, date(1995, 3, 3), time(13, 7));
    pc.set_cwd("D:\\W");
    ASSERT_EQ(pc.run({"/1"}), 0);
    // The escape byte becomes "?", and the percent signs show as they stand.
    EXPECT_EQ(names_from(pc, HEADER_ROWS + 1), (std::vector<std::string>{"a?[31mb", "c%sd%n"}));
}

// The character at cell `cell` of a row (the lines and the dot are one each).
std::string char_at(const std::string& row, int cell) {
    const std::string rest = from_cell(row, cell);
    // Widens to the whole UTF-8 sequence, so the result can be compared with V and the other line
    // characters.
    size_t len = 1;
    while (len < rest.size() && (static_cast<unsigned char>(rest[len]) & 0xC0) == 0x80) ++len;
    return rest.substr(0, len);
}

// Every grid row from `first` on, up to the bottom rule, has the vertical
// lines of its layout where the rule has its marks.
::testing::AssertionResult separators_in_place(const SimPC& pc, int first, int cols) {
    int y = first;
    // Walks rows until the bottom rule, which starts with H, or until row 25.
    for (; y < 25 && pc.row(y).rfind(H, 0) != 0; ++y) {
        const std::string row = pc.row(y);
        // The cells come from RULES, so every row must line up under the marks of its top rule;
        // one column has no marks and only needs a row.
        for (int mark : RULES[cols].marks)
            if (char_at(row, mark) != V)
                return ::testing::AssertionFailure() << cols << " columns, row " << y << " at " << mark << "\n"
                                                     << pc.dump();
    }
    // An empty grid fails, so a listing that printed no rows cannot pass.
    if (y == first) return ::testing::AssertionFailure() << "no rows\n" << pc.dump();
    return ::testing::AssertionSuccess();
}

TEST(ListingCells, HugeSizesKeepTheirFieldInEveryLayout) {
    struct File {
        const char* name;
        uint64_t size;
        std::string one, wide, four;  // the size field of 1, 2 or 3, and 4 columns
    };
    // Sizes from 5 GB to 50 TB; each field keeps its width whatever unit it shows.
    const File files[] = {
        {"A.DAT", 5000000000ull, "  5000. 0m", " 5000.0m", "   5.0g"},
        {"B.DAT", 20000000000ull, " 20000. 0m", "   20.0g", "  20.0g"},
        {"C.DAT", 150000000000ull, "   150. 0g", "  150.0g", " 150.0g"},
        {"D.DAT", 2000000000000ull, "  2000. 0g", " 2000.0g", "   2.0t"},
        {"E.DAT", 50000000000000ull, " 50000. 0g", "   50.0t", "  50.0t"},
    };
    for (bool kb : {false, true}) {
        for (int cols = 1; cols <= 6; ++cols) {
            SCOPED_TRACE(std::to_string(cols) + (kb ? " columns, /F" : " columns"));
            SimPC pc(80, 25);
            data_dir(pc);
            for (const File& f : files) add(pc, std::string("C:\\DATA\\") + f.name, f.size);
            std::vector<std::string> args = {"/" + std::to_string(cols)};
            if (kb) args.push_back("/F");
            ASSERT_EQ(pc.run(args), 0);
            EXPECT_TRUE(separators_in_place(pc, HEADER_ROWS + 1, cols));
            for (size_t i = 0; i < std::size(files); ++i) {
                const File& f = files[i];
                // string(f.name, 1) keeps only the first letter, padded to 8 cells before .DAT, as
                // in "A       .DAT".
                const std::string name = pad(std::string(f.name, 1), 8) + ".DAT";
                // One column has one entry per row in name order, so the whole row can be
                // compared.
                if (cols == 1) {
                    EXPECT_EQ(pc.row(HEADER_ROWS + 1 + static_cast<int>(i)),
                              D95 + " " + T95 + " " + f.one + "     0 " + " " + attrs("A....") + "  " + name);
                } else if (cols <= 4) {
                    const std::string& size = cols == 4 ? f.four : f.wide;
                    bool found = false;
                    for (const std::string& row : pc.rows()) found = found || row.find(name + size) != std::string::npos;
                    EXPECT_TRUE(found) << name + size << "\n" << pc.dump();
                }
            }
            // The closing line keeps its commas.
            bool summary = false;
            for (const std::string& row : pc.rows())
                summary = summary || row.find(kb ? "50,952,148,438k in 5 files" : "52,175,000,000,000 bytes in 5 files") !=
                                         std::string::npos;
            EXPECT_TRUE(summary) << pc.dump();
        }
    }
}

// A name that fills its field is never run into by the size after it: the
// figure that would fill the field steps up a unit, in every layout with a
// size, in both programs, on 8.3 and long-name volumes, with /F too.
TEST(ListingCells, ASizeKeepsABlankAfterANameThatFillsItsField) {
    struct File {
        const char* short_name;  // fills the 8.3 field
        const char* long_name;   // longer than any long-name field
        uint64_t size;
        std::string one, wide, four;  // the size field of 1, 2 or 3, and 4 columns
    };
    // Every expected size field begins with a blank, the one kept after a name that fills its
    // field.
    const File files[] = {
        {"TENGIGAB.DAT", "ten-gigabytes-of-data-in-a-file-with-a-long-name.img", 10000000000ull, " 10000. 0m",
         "   10.0g", "  10.0g"},
        {"FIFTYGIG.DAT", "fifty-gigabytes-of-data-in-a-file-with-a-long-name.img", 50000000000ull, " 50000. 0m",
         "   50.0g", "  50.0g"},
        {"TWOTERAB.DAT", "two-terabytes-of-data-in-a-file-with-a-long-name.img", 2000000000000ull, "  2000. 0g",
         " 2000.0g", "   2.0t"},
    };
    struct Case {
        Variant variant;
        bool long_names;
        int width;
    };
    // OS/2 on an 8.3 drive, on a long-name drive at 80 and 132 columns, and the DOS program on an
    // 8.3 drive.
    const Case cases[] = {{Variant::Os2, false, 80},
                          {Variant::Os2, true, 80},
                          {Variant::Os2, true, 132},
                          {Variant::Dos, false, 80}};
    for (const Case& k : cases) {
        for (bool kb : {false, true}) {
            for (int cols = 1; cols <= 4; ++cols) {
                SCOPED_TRACE(std::string(k.variant == Variant::Dos ? "qx" : "qx_os2") + (k.long_names ? " long" : " 8.3") +
                             " at " + std::to_string(k.width) + ", " + std::to_string(cols) +
                             (kb ? " columns, /F" : " columns"));
                SimPC pc(k.width, 25);
                const std::string dir = k.long_names ? "D:\\WORK\\" : "C:\\DATA\\";
                // An EXT4 drive holds the long names.
                if (k.long_names) pc.add_drive('D', "EXT4", "DATA");
                // dir without its closing backslash.
                pc.mkdir(dir.substr(0, dir.size() - 1), ATTR_DIRECTORY, date(1995, 3, 3), time(13, 7));
                pc.set_cwd(dir.substr(0, dir.size() - 1));
                for (const File& f : files) add(pc, dir + (k.long_names ? f.long_name : f.short_name), f.size);
                std::vector<std::string> args = {"/" + std::to_string(cols)};
                if (kb) args.push_back("/F");
                ASSERT_EQ(pc.run(args, k.variant), 0);
                // The name field widens by an equal share of the cells beyond 80 when there is
                // more than one column: at 132 cells, 4 columns give 12 + 52 / 4 = 25 and 3
                // columns give 12 + 17 = 29.
                const int field = 12 + (cols > 1 && k.width > 80 ? (k.width - 80) / cols : 0);
                for (const File& f : files) {
                    const std::string& size = cols == 1 ? f.one : cols == 4 ? f.four : f.wide;
                    // Every expected field starts with a blank, the gap this test demands between
                    // name and size.
                    ASSERT_EQ(size[0], ' ');
                    // The text before the field: the name filling its field, or
                    // in one column the time.
                    const std::string before = cols == 1 ? T95 + " "
                                               : k.long_names ? std::string(f.long_name).substr(0, static_cast<size_t>(field - 1)) + "^"
                                                              : std::string(f.short_name);
                    bool found = false;
                    for (const std::string& row : pc.rows()) found = found || row.find(before + size) != std::string::npos;
                    EXPECT_TRUE(found) << before + size << "\n" << pc.dump();
                }
            }
        }
    }
}

TEST(ListingCells, DatesBeyondThePackedRangeShowTheirOwnYearAndSortByTheFullTime) {
    SimPC pc(80, 25);
    data_dir(pc);
    struct Stamp {
        const char* name;
        int64_t seconds;
        const char* date;
        const char* time;
    };
    // Seconds since 1970: two stamps lie before 1980, two after 2100, and two between.
    const Stamp stamps[] = {
        {"NEW.TXT", 5544925620, " 9-17-45", " 9:07a"},  // 2145-09-17 09:07 UTC
        {"EPOCH.TXT", 0, " 1-01-70", "12:00a"},           // 1970-01-01 00:00 UTC
        {"FAR.TXT", 5682783600, " 1-29-50", "11:00p"},    // 2150-01-29 23:00 UTC
        {"MID.TXT", 794236020, " 3-03-95", " 1:07p"},    // 1995-03-03 13:07 UTC
        {"FIRST.TXT", 315532800, " 1-01-80", "12:00a"},   // 1980-01-01 00:00 UTC
        {"OLD.TXT", 173451600, " 7-01-75", " 1:00p"},     // 1975-07-01 13:00 UTC
    };
    for (const Stamp& st : stamps) {
        add(pc, std::string("C:\\DATA\\") + st.name, 1);
        // The stamp that add gave is replaced by these seconds.
        pc.set_mtime(std::string("C:\\DATA\\") + st.name, st.seconds);
    }
    // /OD sorts earliest first, 1970, 1975, 1980, 1995, 2145 and 2150, though the files are
    // created in another order.
    ASSERT_EQ(pc.run({"/1", "/OD"}), 0);
    const std::vector<std::string> order = {"EPOCH", "OLD", "FIRST", "MID", "NEW", "FAR"};
    for (size_t i = 0; i < order.size(); ++i) {
        const std::string row = pc.row(HEADER_ROWS + 1 + static_cast<int>(i));
        const Stamp* st = nullptr;
        for (const Stamp& k : stamps)
            if (order[i] + ".TXT" == k.name) st = &k;
        ASSERT_NE(st, nullptr);
        // The first 15 cells are the date, a blank and the time; the year shows as its last two
        // digits, 45 for 2145 and 75 for 1975.
        EXPECT_EQ(row.substr(0, 15), std::string(st->date) + " " + st->time) << pc.dump();
        EXPECT_EQ(from_cell(row, 41), pad(order[i], 8) + ".TXT") << pc.dump();
    }
    // The same files again, sorted with /O-D, must come out reversed: FAR on the first row and
    // EPOCH on the sixth.
    SimPC rev(80, 25);
    data_dir(rev);
    for (const Stamp& st : stamps) {
        add(rev, std::string("C:\\DATA\\") + st.name, 1);
        rev.set_mtime(std::string("C:\\DATA\\") + st.name, st.seconds);
    }
    ASSERT_EQ(rev.run({"/1", "/O-D"}), 0);
    EXPECT_EQ(from_cell(rev.row(HEADER_ROWS + 1), 41), "FAR     .TXT");
    EXPECT_EQ(from_cell(rev.row(HEADER_ROWS + 6), 41), "EPOCH   .TXT");
}

TEST(ListingCells, InvisibleCharactersInNamesAreShownInEveryLayout) {
    // A right-to-left override would show "abc" + "exe.txt"; a zero-width
    // joiner would hide. Both are "?", one cell, and no separator moves.
    for (int cols = 1; cols <= 6; ++cols) {
        SCOPED_TRACE(std::to_string(cols) + " columns");
        SimPC pc(80, 25);
        pc.add_drive('D', "HPFS");
        pc.mkdir("D:\\W");
        // Each name holds one multi-byte sequence that must show as a single "?" cell.
        pc.add_file("D:\\W\\abc\xE2\x80\xAEtxt.exe", 5, date(1995, 3, 3), time(13, 7));
        pc.add_file("D:\\W\\b\xE2\x80\x8D" "c", 5, date(1995, 3, 3), time(13, 7));
        pc.add_file("D:\\W\\d\xE2\x81\xA6" "e", 5, date(1995, 3, 3), time(13, 7));
        pc.set_cwd("D:\\W");
        ASSERT_EQ(pc.run({"/" + std::to_string(cols)}), 0);
        // The separators stay under the marks, so each sequence took exactly one cell.
        EXPECT_TRUE(separators_in_place(pc, HEADER_ROWS + 1, cols));
        const std::string screen = pc.dump();
        for (const char* shown : {"abc?txt.exe", "b?c", "d?e"}) EXPECT_NE(screen.find(shown), std::string::npos) << shown;
        // The first two sequences never reach the screen.
        EXPECT_EQ(screen.find("\xE2\x80\xAE"), std::string::npos);
        EXPECT_EQ(screen.find("\xE2\x80\x8D"), std::string::npos);
    }
}

// --- order ---------------------------------------------------------------------

TEST(ListingOrder, SwitchesChooseTheOrder) {
    struct File {
        std::string name;
        uint64_t size;
        int day, hour;
        bool dir;
    };
    // Size, day and hour are chosen so each switch yields a different order; SUB and BIN are
    // directories.
    const std::vector<File> files = {
        {"Z.TX", 5, 2, 1, false}, {"README", 5, 1, 23, false}, {"B.TXT", 3, 3, 1, false},
        {"C.H", 9, 1, 22, false}, {"A.TX", 1, 1, 1, false},     {"B.CPP", 5, 4, 1, false},
        {"A.C", 7, 5, 1, false},  {"SUB", 0, 9, 9, true},       {"BIN", 0, 8, 8, true},
    };
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> order;
    };
    // Directories come first by default. /OS ties at size 5 fall back to name (B.CPP, README,
    // Z.TX); a reversed sort puts directories last; /ODH sorts by date without grouping, so BIN
    // and SUB come last on days 8 and 9; /OZ keeps the order of creation but still puts
    // directories first.
    const std::vector<Case> cases = {
        {{"/1"}, {"BIN", "SUB", "A.C", "A.TX", "B.CPP", "B.TXT", "C.H", "README", "Z.TX"}},
        {{"/1", "/OE"}, {"BIN", "SUB", "README", "A.C", "B.CPP", "C.H", "A.TX", "B.TXT", "Z.TX"}},
        {{"/1", "/OS"}, {"BIN", "SUB", "A.TX", "B.TXT", "B.CPP", "README", "Z.TX", "A.C", "C.H"}},
        {{"/1", "/O-S"}, {"C.H", "A.C", "Z.TX", "README", "B.CPP", "B.TXT", "A.TX", "SUB", "BIN"}},
        {{"/1", "/O-"}, {"Z.TX", "README", "C.H", "B.TXT", "B.CPP", "A.TX", "A.C", "SUB", "BIN"}},
        {{"/1", "/ODH"}, {"A.TX", "C.H", "README", "Z.TX", "B.TXT", "B.CPP", "A.C", "BIN", "SUB"}},
        {{"/1", "/OZ"}, {"SUB", "BIN", "Z.TX", "README", "B.TXT", "C.H", "A.TX", "B.CPP", "A.C"}},
    };
    for (const Case& k : cases) {
        SimPC pc(80, 25);
        pc.add_drive('D', "HPFS");
        pc.mkdir("D:\\W");
        for (const File& f : files) {
            // Directories carry their own day and hour, so a date sort orders them among the
            // files.
            if (f.dir) pc.mkdir("D:\\W\\" + f.name, ATTR_DIRECTORY, date(1995, 1, f.day), time(f.hour, 0));
            else pc.add_file("D:\\W\\" + f.name, f.size, date(1995, 1, f.day), time(f.hour, 0));
        }
        pc.set_cwd("D:\\W");
        ASSERT_EQ(pc.run(k.args), 0);
        // The switch under test is the last argument; names_from reads cell 41 of each one-column
        // row.
        EXPECT_EQ(names_from(pc, HEADER_ROWS + 1), k.order) << k.args.back();
    }
}

// --- filters and the dot entries --------------------------------------------------

TEST(ListingFilter, AttributeSwitches) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> names;
    };
    // .profile shows in no case, so a name beginning with a dot is left out. By default hidden and
    // system files show; /-A and /A-H drop the hidden one; /AHS lists both hid and sys, so a file
    // need carry only one of the letters.
    const std::vector<Case> cases = {
        {{}, {"SUB", "hid", "plain", "ro", "sys"}},
        {{"/-A"}, {"SUB", "plain", "ro", "sys"}},
        {{"/A-H"}, {"SUB", "plain", "ro", "sys"}},
        {{"/A:-H-S"}, {"SUB", "plain", "ro"}},
        {{"/AHS"}, {"hid", "sys"}},
        {{"/AD"}, {"SUB"}},
        {{"/AR"}, {"ro"}},
        {{"/D"}, {"SUB"}},
    };
    for (const Case& k : cases) {
        SimPC pc(80, 25);
        pc.add_drive('D', "HPFS");
        pc.mkdir("D:\\W\\SUB");
        pc.add_file("D:\\W\\plain", 1);
        // Date and time 0 here.
        pc.add_file("D:\\W\\hid", 1, 0, 0, ATTR_ARCHIVE | ATTR_HIDDEN);
        pc.add_file("D:\\W\\sys", 1, 0, 0, ATTR_ARCHIVE | ATTR_SYSTEM);
        pc.add_file("D:\\W\\ro", 1, 0, 0, ATTR_READONLY);
        pc.add_file("D:\\W\\.profile", 1);
        pc.set_cwd("D:\\W");
        std::vector<std::string> args = k.args;
        // /1 is added last, so the names can be read from cell 41.
        args.push_back("/1");
        ASSERT_EQ(pc.run(args), 0);
        EXPECT_EQ(names_from(pc, HEADER_ROWS + 1), k.names) << (k.args.empty() ? "defaults" : k.args[0]);
    }
}

TEST(ListingFilter, DotEntries) {
    // The one-column row for ".": <DIR> in the size field, 0 extended attributes and the directory
    // attribute; ".." is the same with one more dot.
    const std::string dots_one_a = D95 + " " + T95 + " " + "   <DIR>  " + "     0 " + " " + attrs("....D") + "  .";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> rows;  // from the row after the header
        const char* summary;
        bool with_file = false;         // the directory also holds the file A.TXT
    };
    // An empty directory still lists . and .., counted as 2 files of 0 bytes. A mask other than
    // all files finds nothing there; /D with *.TXT finds nothing even beside A.TXT, while /D with
    // all files lists only the dot entries.
    const std::vector<Case> cases = {
        {"one column", {"/1"}, {top_rule(1), dots_one_a, dots_one_a + ".", bottom_rule(1)}, "0 bytes in 2 files  "},
        {"four columns", {"/4"},
         {top_rule(4), pad(".", 12) + " <DIR> " + V + pad("..", 12) + " <DIR> " + V + std::string(19, ' ') + V,
          bottom_rule(4)},
         "0 bytes in 2 files  "},
        {"five columns", {"/5"},
         {top_rule(5), ".              " + V + "..             " + V + std::string(15, ' ') + V + std::string(15, ' ') + V,
          bottom_rule(5)},
         "0 bytes in 2 files  "},
        {"six columns", {"/6"},
         {top_rule(6), ".           " + V + "..          " + V + repeat(std::string(12, ' ') + V, 3), bottom_rule(6)},
         "0 bytes in 2 files  "},
        {"three columns", {"/3"},
         {top_rule(3), pad(".", 12) + "  <DIR>  " + attrs("....D") + V + pad("..", 12) + "  <DIR>  " + attrs("....D") + V,
          bottom_rule(3)},
         "0 bytes in 2 files  "},
        {"a mask other than all files", {"*.TXT", "/4"}, {"", " File not found", ""}, "0 bytes in 0 files  "},
        {"directories only among files", {"/D", "*.TXT", "/4"}, {"", " File not found", ""}, "0 bytes in 0 files  ",
         true},
        {"directories only, all files", {"/4", "/D"},
         {top_rule(4), pad(".", 12) + " <DIR> " + V + pad("..", 12) + " <DIR> " + V + std::string(19, ' ') + V,
          bottom_rule(4)},
         "0 bytes in 2 files  ", true},
    };
    for (const Case& k : cases) {
        SimPC pc(80, 25);
        pc.mkdir("C:\\EMPTY", ATTR_DIRECTORY, date(1995, 3, 3), time(13, 7));
        pc.set_cwd("C:\\EMPTY");
        if (k.with_file) add(pc, "C:\\EMPTY\\A.TXT");
        // Cases with " File not found" on their second row expect exit status 1.
        const bool nothing = k.rows.size() > 1 && k.rows[1] == " File not found";
        ASSERT_EQ(pc.run(k.args), nothing ? 1 : 0) << k.what;
        EXPECT_TRUE(rows_match(pc, HEADER_ROWS, k.rows)) << k.what;
        // The summary follows right after the last expected row.
        EXPECT_EQ(pc.row(HEADER_ROWS + static_cast<int>(k.rows.size())).rfind(k.summary, 0), 0u)
            << k.what << "\n" << pc.dump();
    }
}

TEST(ListingFilter, NothingFoundInARootDirectory) {
    SimPC pc(80, 25);
    // A root directory has no dot entries, so its one hidden file, dropped by /-A, leaves nothing
    // to list.
    pc.add_drive('E', "FAT");
    pc.add_file("E:\\HIDDEN.SYS", 10, 0, 0, ATTR_HIDDEN);
    pc.set_cwd("E:\\");
    ASSERT_EQ(pc.run({"/-A"}), 1);
    EXPECT_TRUE(rows_match(pc, HEADER_ROWS, {"", " File not found", ""}));
    // The message is checked as attribute 12 at its first character.
    EXPECT_EQ(pc.attr(1, HEADER_ROWS + 1), 12);
    EXPECT_EQ(pc.row(HEADER_ROWS + 3).rfind("0 bytes in 0 files  ", 0), 0u);
}

// --- a listing run directly on a prepared context --------------------------------

// A context as the driver leaves it before the listing, on drive D:.
struct Prepared {
    // Built first, since the context made later takes its platform.
    SimPC pc{80, 25};
    Settings setup;
    // Held by pointer so context() can build it after a test has set up files and settings; each
    // call replaces the one before.
    std::unique_ptr<Context> c;

    // The file system name decides how names on D: are shown; D:\W is made current.
    explicit Prepared(const std::string& fsname = "HPFS") {
        pc.add_drive('D', fsname);
        pc.mkdir("D:\\W");
        pc.set_cwd("D:\\W");
    }
    // Does what the listing needs before it runs: initialise the screen, take its size and
    // capabilities from the console, and classify drive D: by the name of its file system.
    Context& context(int columns) {
        c = std::make_unique<Context>(pc.platform(), Variant::Os2, setup);
        c->con.screen_init();
        c->con.screen_size(c->term.screenwidth, c->term.screenheight);
        c->term.has_screen = c->con.has_screen();
        c->term.utf8 = c->con.utf8();
        c->listing.fsys = c->fs.get_fsname("D:");
        c->listing.fs_type = fs_class_of(c->listing.fsys);
        setup.searchmask = 0x37;
        c->listing.columns = columns;
        setup.foi->autoselect = 0;
        return *c;
    }
    // print_them writes no header, so the top rule is row 0 and names start on row 1.
    std::vector<std::string> names() { return names_from(pc, 1); }
};

TEST(ListingMasks, UserSwitchesMatchTheMaskForm) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::vector<std::string>>> lists;  // switch index and its masks
        std::vector<std::string> names;
    };
    // Masks match the 8.3 projection of a name, its extension cut to three characters, so *.OLD
    // cannot match Program.Files.Old. With two switches, the names either one matches are listed.
    const std::vector<Case> cases = {
        {"a mask without a dot matches names without an extension", {{0, {"*"}}}, {"SUBDIR", "Makefile", "README"}},
        {"a long name is tested by its 8.3 projection", {{0, {"PROGRAM.FIL"}}}, {"Program.Files.Old"}},
        {"the extension is cut to three characters", {{0, {"*.OLD"}}}, {}},
        {"the union of two switches", {{0, {"*.TXT"}}, {3, {"MAKE*"}}}, {"Makefile", "README.TXT"}},
        {"case-blind", {{5, {"readme.txt"}}}, {"README.TXT"}},
    };
    for (const Case& k : cases) {
        Prepared p;
        for (const char* n : {"README", "README.TXT", "Makefile", "Program.Files.Old"}) add(p.pc, std::string("D:\\W\\") + n, 1);
        p.pc.mkdir("D:\\W\\SUBDIR");
        Context& c = p.context(1);
        // The index in each pair picks a switch in this order: E, S, T, V, X, Z, so index 3 is /V
        // and 5 is /Z.
        int* flags[6] = {&p.setup.options.slash_e, &p.setup.options.slash_s, &p.setup.options.slash_t,
                         &p.setup.options.slash_v, &p.setup.options.slash_x, &p.setup.options.slash_z};
        for (const auto& [index, masks] : k.lists) {
            *flags[index] = 1;
            // With a switch on, only names its masks match are listed.
            p.setup.options.switch_flag = 1;
            p.setup.slash[static_cast<size_t>(index)].num = static_cast<int>(masks.size());
            for (size_t i = 0; i < masks.size(); ++i) p.setup.slash[static_cast<size_t>(index)].masks[i] = masks[i];
        }
        // Builds the mask forms from the masks set above; it runs after them and before
        // print_them.
        make_mask_forms(p.setup);
        print_them(c, "D:\\W\\*.*");
        // An empty list means nothing matched, and the message stands on row 1 under an empty row
        // 0.
        if (k.names.empty()) {
            EXPECT_TRUE(rows_match(p.pc, 0, {"", " File not found"})) << k.what;
        } else {
            EXPECT_EQ(p.names(), k.names) << k.what;
        }
    }
}

TEST(ListingMasks, UserSwitchWithoutMatchTriesNoDotEntriesUnlessDirectoriesOnly) {
    for (bool slash_d : {false, true}) {
        Prepared p("FAT");
        Context& c = p.context(6);
        add(p.pc, "D:\\W\\A.TXT");
        p.setup.options.slash_e = p.setup.options.switch_flag = 1;
        // /D is the only difference between the two runs.
        p.setup.options.slash_d = slash_d;
        p.setup.slash[0].num = 1;
        // A mask no file matches.
        p.setup.slash[0].masks[0] = "*.ZZZ";
        make_mask_forms(p.setup);
        print_them(c, "D:\\W\\*.*");
        // With /D the dot entries are listed though the mask matches none of them; without it,
        // nothing is.
        if (slash_d) EXPECT_TRUE(rows_match(p.pc, 0, {top_rule(6), ".           " + V + "..          " + V + repeat(std::string(12, ' ') + V, 3), bottom_rule(6)}));
        else EXPECT_TRUE(rows_match(p.pc, 0, {"", " File not found"}));
    }
}

TEST(ListingColors, NameColours) {
    struct File {
        std::string name;
        int attrib;
    };
    struct Case {
        const char* what;
        int hidden_color, dir_color;
        std::vector<std::pair<std::string, int>> colors;  // name and expected colour
    };
    // Hidden colour 4 wins over both a mask and the directory colour; with COLOR_AUTO_HIDDEN the
    // hidden file takes its mask colour and the hidden directory the default 7; a directory colour
    // equal to the default lets masks colour directories.
    const std::vector<Case> cases = {
        {"masks colour plain files", 4, 13, {{"PROG.EXE", 10}, {"README", 7}, {"TOOLS.EXE", 13}, {"HIDE.EXE", 4}, {"HDIR", 4}}},
        {"AUTO hidden files fall back to the masks", COLOR_AUTO_HIDDEN, 13,
         {{"PROG.EXE", 10}, {"HIDE.EXE", 10}, {"HDIR", 7}, {"TOOLS.EXE", 13}}},
        {"directories take masks when their colour is the default", 4, 7, {{"TOOLS.EXE", 10}, {"README", 7}}},
    };
    const std::vector<File> files = {{"PROG.EXE", ATTR_ARCHIVE}, {"README", ATTR_ARCHIVE}, {"HIDE.EXE", ATTR_HIDDEN}};
    for (const Case& k : cases) {
        Prepared p;
        for (const File& f : files) add(p.pc, "D:\\W\\" + f.name, 1, f.attrib);
        // A directory whose name matches *.EXE.
        p.pc.mkdir("D:\\W\\TOOLS.EXE");
        p.pc.mkdir("D:\\W\\HDIR", ATTR_DIRECTORY | ATTR_HIDDEN);
        Context& c = p.context(1);
        p.setup.foi->DefaultColor = 7;
        p.setup.foi->DirectoryColor = k.dir_color;
        p.setup.foi->HiddenFiles = k.hidden_color;
        // Masks paired with colours, *.TXT 11 and *.EXE 10; num_masks says how many of them count.
        p.setup.mask[0] = {"*.TXT", 11};
        p.setup.mask[1] = {"*.EXE", 10};
        p.setup.foi->num_masks = 2;
        make_mask_forms(p.setup);
        print_them(c, "D:\\W\\*.*");
        for (const auto& [name, color] : k.colors) {
            // Finds the row holding the name, then reads the colour of cell 41, where one-column
            // rows start the name.
            int y = 1;
            while (y < 25 && p.pc.row(y).find(name) == std::string::npos) ++y;
            ASSERT_LT(y, 25) << name;
            EXPECT_EQ(p.pc.attr(41, y), color) << k.what << ": " << name;
        }
    }
}

TEST(ListingColors, FixedPieces) {
    // On FAT, SUB sorts first into the first cell of row 1, and A.TXT follows in the second cell
    // from cell 27.
    Prepared p("FAT");
    add(p.pc, "D:\\W\\A.TXT", 5);
    p.pc.mkdir("D:\\W\\SUB");
    Context& c = p.context(3);
    p.setup.foi->SeparatorLines = 0x13;
    p.setup.foi->FileSize = 0x14;
    p.setup.foi->FileDIR = 0x15;
    p.setup.foi->FileAttribs = 0x16;
    p.setup.foi->DefaultColor = 0x17;
    print_them(c, "D:\\W\\*.*");
    EXPECT_EQ(p.pc.attr(0, 0), 0x13);    // top rule
    EXPECT_EQ(p.pc.attr(26, 1), 0x13);   // separator
    // In the first cell the name takes 12 cells and "  <DIR>  " the next 9, with "<" at 14; the
    // attributes fill 21 to 25.
    EXPECT_EQ(p.pc.attr(14, 1), 0x15);   // <DIR>
    EXPECT_EQ(p.pc.attr(20, 1), 0x17);   // blank before the attributes
    EXPECT_EQ(p.pc.attr(25, 1), 0x16);   // attributes
    // The second cell starts at 27, and its size field ends at its own cell 19, the 5 of A.TXT.
    EXPECT_EQ(p.pc.attr(27 + 19, 1), 0x14);  // size
}

// The bytes a run writes to a terminal, with the simulated PC's drives and
// environment: the terminal console of the host, writing to a file.
std::string terminal_bytes(SimPC& pc, const std::vector<std::string>& args) {
    // mkstemp replaces the X's and opens the file; unlinking it at once leaves only the
    // descriptor, so the file goes when it is closed.
    char name[] = "/tmp/qx-sgr-XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    unlink(name);
    host::ConsoleSetup setup;
    setup.out_fd = fd;
    // The host console writes its terminal output to the file as if it were a terminal.
    setup.out_tty = true;
    {
        // Scoped so the console is destroyed before the file is read; anything it writes as it
        // goes is among the bytes.
        host::HostConsole con(setup);
        Platform plat{pc.platform().fs, con, pc.platform().sys};
        std::vector<std::string> argv{"QX_OS2"};
        argv.insert(argv.end(), args.begin(), args.end());
        EXPECT_EQ(qx_main(plat, Variant::Os2, argv), 0);
    }
    std::string out;
    char buf[4096];
    // The console wrote through the same descriptor, leaving its offset at the end; rewind before
    // reading.
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    close(fd);
    return out;
}

// The parameters of every SGR sequence ("ESC [ ... m") in `out`.
std::vector<std::string> sgr_params(const std::string& out) {
    std::vector<std::string> all;
    for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 2)) {
        // Parameters are digits and semicolons, and a sequence counts only if they end at m, so
        // ESC [?25l and cursor moves are skipped.
        size_t end = out.find_first_not_of("0123456789;", at + 2);
        if (end != std::string::npos && out[end] == 'm') {
            std::string params = out.substr(at + 2, end - at - 2);
            // Splits on semicolons; an empty list yields one empty string, so ESC [m counts as one
            // parameter.
            for (size_t from = 0;;) {
                size_t semi = params.find(';', from);
                all.push_back(params.substr(from, semi - from));
                if (semi == std::string::npos) break;
                from = semi + 1;
            }
        }
    }
    return all;
}

TEST(ListingColors, ColourCodesFitTheTerminalsTheme) {
    struct Case {
        std::vector<std::string> args;
        const char* no_color;  // NO_COLOR, when set
        const char* ini;       // QX.INI text
        bool colours;
    };
    // Colour is on by default on a terminal; /K, NO_COLOR set, and UseColor = NO each turn it off.
    const Case cases[] = {
        {{"/2"}, nullptr, "", true},
        {{"/2", "/K"}, nullptr, "", false},
        {{"/2"}, "1", "", false},
        {{"/2"}, nullptr, "UseColor = NO\n", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.no_color ? "NO_COLOR " : "") + k.ini + (k.args.size() > 1 ? k.args[1] : ""));
        SimPC pc(80, 25);
        data_dir(pc);
        add(pc, "C:\\DATA\\A.TXT", 5);
        pc.mkdir("C:\\DATA\\SUB");
        pc.set_env("QXINI", "/cfg/qx.ini");
        pc.add_host_file("/cfg/qx.ini", k.ini);
        if (k.no_color) pc.set_env("NO_COLOR", k.no_color);
        const std::string out = terminal_bytes(pc, k.args);
        // The listing must be there whatever the colours.
        ASSERT_NE(out.find("A       .TXT"), std::string::npos) << out;
        const std::vector<std::string> params = sgr_params(out);
        if (!k.colours) {
            // No colour code at all; the cursor is still hidden and shown.
            EXPECT_TRUE(params.empty()) << out;
            EXPECT_NE(out.find("\x1b[?25l"), std::string::npos);
            continue;
        }
        // More than ten parameters show the listing changed colour several times.
        EXPECT_GT(params.size(), 10u) << out;
        for (const std::string& p : params) EXPECT_NE(p, "40") << "a black background painted: " << out;
        EXPECT_NE(out.find("\x1b[0;39;49m"), std::string::npos) << out;  // attribute 7: the terminal's own colours
        EXPECT_NE(out.find("\x1b[0m"), std::string::npos);               // given back at the end
    }
}

TEST(ListingColors, DateAndTimeSeparators) {
    Prepared p("FAT");
    add(p.pc, "D:\\W\\A.TXT", 5);
    Context& c = p.context(2);
    // Separators set directly in the settings, after the context was made.
    p.setup.foi->datechar = '/';
    p.setup.foi->timechar = '.';
    print_them(c, "D:\\W\\*.*");
    // Two columns and one entry: 3/03/95 and 1.07p use the chosen separators, on row 1 since
    // print_them writes no header.
    EXPECT_EQ(p.pc.row(1), "A       .TXT       5  3/03/95  1.07p   " + V);
}

TEST(ListingTable, GrowsWithTheDirectory) {
    Prepared p;
    // 4,500 two-byte files; the count and total check that none are dropped as the table grows.
    for (int i = 0; i < 4500; ++i) add(p.pc, "D:\\W\\F" + std::to_string(10000 + i), 2);
    Context& c = p.context(6);
    // No pausing, and output to standard output, so the run waits for no key.
    p.setup.foi->pause = 0;
    p.setup.foi->coloropt = ColorOpt::Stdout;
    print_them(c, "D:\\W\\*.*");
    EXPECT_EQ(c.listing.count, 4500);
    EXPECT_EQ(c.listing.total_bytes, 9000u);
    // The summary groups both figures with commas.
    EXPECT_NE(p.pc.stdout_text().find("9,000 bytes in 4,500 files  "), std::string::npos);
}

}  // namespace
}  // namespace qx
