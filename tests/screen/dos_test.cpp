// The DOS program (qx) on the simulated PC: every drive FAT, every name in
// its 8.3 form through the name view, and what it does differently from
// qx_os2.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "lister/lister.h"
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

// The TreeInDirectoryOrder expectations show how these are used: TEE marks a directory with later
// siblings, LAST marks the final one, and BAR carries a parent's line past its children.
const std::string TEE = "\u251c\u2500\u2500\u2500";   // DTCenterRight and three DTHorizontalLine
const std::string LAST = "\u2514\u2500\u2500\u2500";  // DTHalfRight and three DTHorizontalLine
const std::string BAR = "\u2502";                     // DTVerticalLine

// Rows 0 to 6 hold two blank rows, the title, a blank row, the volume line, a blank row and the
// "Directory of" line.
constexpr int GRID_TOP = 7;  // the top rule's row after the header

// A six-column row of these 12-character cells, trailing blanks removed.
std::string cells(const std::vector<std::string>& names) { return test::row_of_cells(names, 12, V); }

// A PC with C:\WORK current and a configuration file of the test's own.
struct DosPC {
    SimPC pc;

    // QXINI points at a host file that holds `ini`, so each test sets its own colours and options.
    // C:\WORK is created and made current.
    explicit DosPC(const std::string& ini = "", int height = 25) : pc(80, height) {
        pc.set_env("QXINI", "/test/qx.ini");
        pc.add_host_file("/test/qx.ini", ini);
        pc.mkdir("C:\\WORK");
        pc.set_cwd("C:\\WORK");
    }
    // Every file gets the same date and time, so sort orders and cells depend only on name and
    // size.
    void file(const std::string& name, uint64_t size = 10, int attrib = ATTR_ARCHIVE) {
        pc.add_file("C:\\WORK\\" + name, size, date(1995, 3, 3), time(13, 7), attrib);
    }
    int run(const std::vector<std::string>& args) { return pc.run(args, Variant::Dos); }
};

// Entries fill the grid column by column, directory first. A time of 0:05 shows as "12:05a". "3
// files" counts SUB as well, while the 30 bytes come from 20 + 10.
TEST(Dos, HeaderAndTwoColumnCells) {
    DosPC d;
    d.file("A-B.TXT", 20);
    d.file("A.TXT", 10);
    d.pc.mkdir("C:\\WORK\\SUB", ATTR_DIRECTORY, date(2003, 7, 14), time(0, 5));
    ASSERT_EQ(d.run({"/2"}), 0);
    // Two-column cells are 36 wide: the time has no trailing blanks.
    EXPECT_TRUE(sim::rows_match(d.pc, 0,
                                {"", "", "Quorvex 2.30.7", "", "Volume in drive C: has no label", "",
                                 "Directory of: C:\\WORK\\*.*", rule(74, {37}, DOWN),
                                 "SUB           <DIR>   7-14-03 12:05a " + V + "A-B     .TXT      20  3-03-95  1:07p",
                                 "A       .TXT      10  3-03-95  1:07p " + V, rule(74, {37}, UP),
                                 "30 bytes in 3 files  104,857,600 bytes total 52,428,800 bytes free"}));
}

TEST(Dos, OneColumnShowsAttributesAndNoEaSize) {
    DosPC d;
    // The sixth argument, 40, is given to the file, yet the row ends at the name with no extra
    // size column. The attribute field shows the A followed by four dots.
    d.pc.add_file("C:\\WORK\\A.TXT", 10, date(1995, 3, 3), time(13, 7), ATTR_ARCHIVE, 40);
    ASSERT_EQ(d.run({"/1"}), 0);
    EXPECT_EQ(d.pc.row(GRID_TOP + 1), " 3-03-95  1:07p        10  A\u00b7\u00b7\u00b7\u00b7  A       .TXT");
}

// Six files in five columns take two rows, column by column. Each cell is the 12-character name
// plus 3 blanks, and the fifth column stays 15 blanks.
TEST(Dos, FiveColumnCellsEndInTheirBlanks) {
    DosPC d;
    for (const char* n : {"F1.TXT", "F2.TXT", "F3.TXT", "F4.TXT", "F5.TXT", "F6.TXT"}) d.file(n);
    ASSERT_EQ(d.run({"/5"}), 0);
    const std::string gap(3, ' ');
    const std::string blank(15, ' ');
    EXPECT_TRUE(sim::rows_match(
        d.pc, GRID_TOP,
        {rule(76, {15, 31, 47, 63}, DOWN),
         "F1      .TXT" + gap + V + "F3      .TXT" + gap + V + "F5      .TXT" + gap + V + blank + V,
         "F2      .TXT" + gap + V + "F4      .TXT" + gap + V + "F6      .TXT" + gap + V + blank + V,
         rule(76, {15, 31, 47, 63}, UP)}));
}

// An empty directory still lists "." and ".." in the first two cells.
TEST(Dos, DotEntriesInFiveColumns) {
    DosPC d;
    d.pc.mkdir("C:\\WORK\\EMPTY");
    ASSERT_EQ(d.run({"EMPTY", "/5"}), 0);
    const std::string blank(15, ' ');
    EXPECT_EQ(d.pc.row(GRID_TOP + 1), ".              " + V + "..             " + V + blank + V + blank + V);
}

// The screen of the same drive after a command line (and QXCMD), and the keys waited for.
std::vector<std::string> screen_after(const std::vector<std::string>& args, const std::string& qxcmd = "",
                                      int status = 0) {
    // Fourteen files of 0 to 1300 bytes plus SUB. The appended "keys" line makes two screens
    // compare equal only if they also waited for the same number of keys.
    DosPC d;
    for (int i = 0; i < 14; ++i) d.file("F" + std::to_string(i) + ".TXT", 100 * i);
    d.pc.mkdir("C:\\WORK\\SUB");
    if (!qxcmd.empty()) d.pc.set_env("QXCMD", qxcmd);
    EXPECT_EQ(d.run(args), status);
    std::vector<std::string> seen = d.pc.rows();
    seen.push_back("keys " + std::to_string(d.pc.keys_waited()));
    return seen;
}

TEST(Dos, TenColumnsAndSwitchesItDoesNotHave) {
    EXPECT_EQ(screen_after({"/10"}), screen_after({"/6"}));
    // The switches of qx_os2 alone: ignored in QXCMD, reported on the command line.
    for (const char* sw : {"/Q", "/Y1", "/R", "//", "/\x7F"}) {
        // In QXCMD these switches change nothing. On the command line they end the run with status
        // 1 and an "Invalid switch" message on row 1.
        EXPECT_EQ(screen_after({"/2"}, sw), screen_after({"/2"})) << sw;
        std::string shown = sw;  // a control character is shown as "?"
        // The DEL character after the slash is expected as '?' in the message.
        if (shown[1] == '\x7F') shown[1] = '?';
        EXPECT_EQ(screen_after({sw}, "", 1)[1], "Invalid switch -   " + shown) << sw;
    }
    EXPECT_EQ(screen_after({"/-R"}), screen_after({}));
    // /10 is not /1.
    EXPECT_NE(screen_after({"/10"}), screen_after({"/1"}));
}

TEST(Dos, VolumeLabels) {
    struct Case {
        std::string label, row;
        int label_x;  // where the label begins
    };
    // The label's part after a dot starts at the ninth cell, so "WORK.1" shows as "WORK    1".
    // Further dots are dropped, as "A.B.C" gives "A       BC". "Volume in drive C: " is 19 cells,
    // and with "is " added it is 22, which is where the label or "has no label" begins.
    const Case cases[] = {
        {"", "Volume in drive C: has no label", 19},
        {"WORK", "Volume in drive C: is WORK", 22},
        {"WORK.1", "Volume in drive C: is WORK    1", 22},
        {"DATADISK.123", "Volume in drive C: is DATADISK123", 22},
        {"A.B.C", "Volume in drive C: is A       BC", 22},
    };
    for (const Case& k : cases) {
        DosPC d("VolumeText=Bright White\nLabelFileSysType=Bright Blue\n");
        // The C drive is replaced by a FAT drive with the case's label, so C:\WORK is created and
        // made current again.
        d.pc.add_drive('C', "FAT", k.label);
        d.pc.mkdir("C:\\WORK");
        d.pc.set_cwd("C:\\WORK");
        d.file("A.TXT");
        ASSERT_EQ(d.run({}), 0) << k.label;
        EXPECT_EQ(d.pc.row(4), k.row) << k.label;
        EXPECT_EQ(d.pc.attr(0, 4), 15) << k.label;
        EXPECT_EQ(d.pc.attr(k.label_x - 1, 4), 15) << k.label;
        EXPECT_EQ(d.pc.attr(k.label_x, 4), 9) << k.label;
    }
}

TEST(Dos, TotalLeftOutWhenTheClusterCountReadsFFFF) {
    DosPC d;
    d.file("A.TXT", 10);
    d.pc.set_dinfo('C', DiskInfo{0, 8, 0xFFFF, 100, 512});
    ASSERT_EQ(d.run({}), 0);
    // 409,600 is 100 × 8 × 512, and with the FFFF value in the third field no total is printed.
    EXPECT_TRUE(screen_holds(d.pc, "10 bytes in 1 file  409,600 bytes free")) << d.pc.dump();
    d.pc.set_dinfo('C', DiskInfo{0, 8, 0xFFFE, 100, 512});
    ASSERT_EQ(d.run({"/FS"}), 0);
    // With FFFE the total is printed under /FS: 65,534 × 8 × 512 bytes is 262,136k, and 409,600
    // bytes is 400k.
    EXPECT_TRUE(screen_holds(d.pc, "1k in 1 file  262,136k total 400k free")) << d.pc.dump();
}

TEST(Dos, NameColours) {
    struct Case {
        const char* ini;
        int dir, hidden_file;  // colours of the directory TOOLS.EXE and the hidden PROG.EXE
    };
    const std::string common = "DefaultColor=White\nDOSFileMask=*.EXE\nDOSFileMaskColor=Bright Green\n";
    // Every directory and file name here matches the *.EXE mask and its Bright Green colour; the
    // expected attributes show which of them keeps its own colour.
    const Case cases[] = {
        // A directory keeps its colour even when it equals the default one.
        {"DirectoryColor=White\nHiddenFiles=AUTO\n", 7, 10},
        // A hidden file keeps its colour even when it equals the default one.
        {"DirectoryColor=Bright Magenta\nHiddenFiles=White\n", 13, 7},
        {"DirectoryColor=Bright Magenta\nHiddenFiles=Red\n", 13, 4},
    };
    for (const Case& k : cases) {
        DosPC d(common + k.ini);
        d.pc.mkdir("C:\\WORK\\TOOLS.EXE");
        d.file("PROG.EXE", 10, ATTR_HIDDEN);
        ASSERT_EQ(d.run({"/2", "/A"}), 0);
        ASSERT_EQ(d.pc.row(GRID_TOP + 1).substr(0, 12), "TOOLS   .EXE") << d.pc.dump();
        EXPECT_EQ(d.pc.attr(0, GRID_TOP + 1), k.dir) << k.ini;
        // In the two-column grid the first cell plus its bar takes cells 0 to 37, so the second
        // cell, PROG.EXE, starts at column 38.
        EXPECT_EQ(d.pc.attr(38, GRID_TOP + 1), k.hidden_file) << k.ini;
    }
}

TEST(Dos, AliasesOfLongSpacedDottedAndCollidingNames) {
    DosPC d;
    for (const char* n : {"Long File Name.txt", "LONGFI~1.TXT", "my file.txt", "v1.2.3", "Report 2022.doc",
                          "Report 2021.doc", "readme.txt", "archive.tar.gz"})
        d.file(n);
    // An existing LONGFI~1.TXT pushes "Long File Name.txt" to LONGFI~2.TXT. Blanks and extra dots
    // are dropped, so "v1.2.3" becomes V12~1 with extension 3. README.TXT keeps its own form.
    ASSERT_EQ(d.run({"/6", "/H"}), 0);
    // Valid short names keep their form; a long name takes the next free number.
    EXPECT_TRUE(sim::rows_match(d.pc, GRID_TOP + 1,
                                {cells({"ARCHIV~1.GZ", "LONGFI~1.TXT", "LONGFI~2.TXT", "MYFILE~1.TXT", "README  .TXT",
                                        "REPORT~1.DOC"}),
                                 cells({"REPORT~2.DOC", "V12~1   .3", "", "", "", ""})}));
}

TEST(Dos, AliasesInPathsAndMasks) {
    DosPC d;
    d.pc.mkdir("C:\\WORK\\Long Directory");
    d.pc.add_file("C:\\WORK\\Long Directory\\Quarterly Report.doc", 5);
    d.pc.add_file("C:\\WORK\\Long Directory\\notes.txt", 7);
    // A directory alias works inside a mask, and only the .DOC file is listed.
    ASSERT_EQ(d.run({"LONGDI~1\\*.DOC", "/1", "/B"}), 0);
    EXPECT_TRUE(screen_holds(d.pc, "QUARTE~1.DOC")) << d.pc.dump();
    EXPECT_FALSE(screen_holds(d.pc, "NOTES"));
    ASSERT_EQ(d.run({"LONGDI~1"}), 0);
    EXPECT_TRUE(screen_holds(d.pc, "Directory of: C:\\WORK\\LONGDI~1\\*.*")) << d.pc.dump();
    // Listing a subdirectory leaves the current directory unchanged.
    EXPECT_EQ(d.pc.cwd(), "C:\\WORK");
}

TEST(Dos, FileTargetsByLongNameOrAliasAreListedByTheirShortNames) {
    struct Case {
        std::string arg;
        std::set<std::string> listed;
    };
    // Aliases: "Program Files" PROGRA~1, "Program Files.txt" PROGRA~1.TXT,
    // "ProgramFilesX.txt" PROGRA~2.TXT, "a.b.c.d" ABC~1.D.
    const std::vector<std::string> shown = {"PROGRA~1", "PROGRA~1.TXT", "PROGRA~2.TXT", "ABC~1.D", "OTHER.TXT"};
    // Long names match without regard to case and give their aliases. A bare alias with no
    // extension matches PROGRA~1 and PROGRA~1.TXT alike.
    const Case cases[] = {
        {"ProgramFilesX.txt", {"PROGRA~2.TXT"}},
        {"programfilesx.TXT", {"PROGRA~2.TXT"}},
        {"PROGRA~2.TXT", {"PROGRA~2.TXT"}},
        {"C:\\WORK\\progra~2.txt", {"PROGRA~2.TXT"}},
        {"Program Files.txt", {"PROGRA~1.TXT"}},
        {"a.b.c.d", {"ABC~1.D"}},
        {"ABC~1.D", {"ABC~1.D"}},
        {"PROGRA~1", {"PROGRA~1", "PROGRA~1.TXT"}},  // a name without extension: every extension
        {"PROGRA~2.*", {"PROGRA~2.TXT"}},
    };
    for (const Case& k : cases) {
        DosPC d;
        for (const char* n : {"Program Files", "Program Files.txt", "ProgramFilesX.txt", "a.b.c.d", "other.txt"})
            d.file(n);
        // /J sends the listing to standard output, where each name's fields are searched for.
        ASSERT_EQ(d.run({k.arg, "/1", "/J"}), 0) << k.arg << "\n" << d.pc.stdout_text() << d.pc.stderr_text();
        const std::string out = d.pc.stdout_text();
        for (const std::string& n : shown)
            EXPECT_EQ(out.find(name_fields(n)) != std::string::npos, k.listed.count(n) == 1) << k.arg << ": " << n << "\n"
                                                                                            << out;
    }
}

TEST(Dos, SortByPaddedFields) {
    struct Case {
        std::string order;
        std::string row;
    };
    // Names and extensions are compared as blank-padded fields, so "A" comes before "A-B" and "C"
    // before "TX" before "TXT". All sizes and dates are equal, so /OS and /OD fall back to name
    // order.
    const Case cases[] = {
        // A name sorts before a longer name it begins.
        {"/ON", cells({"A       .TXT", "A-B     .TXT", "B       .C", "Z       .TX", "", ""})},
        {"/O-N", cells({"Z       .TX", "B       .C", "A-B     .TXT", "A       .TXT", "", ""})},
        // The extension field first, padded: "C  " before "TX " before "TXT".
        {"/OE", cells({"B       .C", "Z       .TX", "A       .TXT", "A-B     .TXT", "", ""})},
        // Equal sizes and dates fall back to the name order.
        {"/OS", cells({"A       .TXT", "A-B     .TXT", "B       .C", "Z       .TX", "", ""})},
        {"/OD", cells({"A       .TXT", "A-B     .TXT", "B       .C", "Z       .TX", "", ""})},
    };
    for (const Case& k : cases) {
        DosPC d;
        for (const char* n : {"Z.TX", "A-B.TXT", "B.C", "A.TXT"}) d.file(n, 10);
        ASSERT_EQ(d.run({"/6", "/H", k.order}), 0);
        EXPECT_EQ(d.pc.row(GRID_TOP + 1), k.row) << k.order;
    }
}

TEST(Dos, LineEndsClearTheRestOfTheRowInTheCurrentColour) {
    DosPC d("FileTime=White on Blue\n");
    d.file("A.TXT");
    d.file("B.TXT");
    ASSERT_EQ(d.run({"/2"}), 0);
    // The row ends in the time's colour; without the clearing it would be blank in 7.
    EXPECT_EQ(d.pc.attr(79, GRID_TOP + 1), 0x17);
}

TEST(Dos, ListingPauseIsErasedWithBlanks) {
    DosPC d;
    for (int i = 0; i < 30; ++i) d.file("F" + std::to_string(i) + ".TXT");
    ASSERT_EQ(d.run({"/1", "/P", "/J"}), 0);
    const std::string prompt = PAUSE_PROMPT;
    // On standard output the prompt is followed by CR, 49 blanks and CR, so the next line
    // overwrites it.
    const std::string erase = "\r" + std::string(49, ' ') + "\r";
    const std::string out = d.pc.stdout_text();
    size_t at = out.find(prompt);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.substr(at + prompt.size(), erase.size()), erase);
    EXPECT_EQ(d.pc.keys_waited(), 1);

    DosPC s;
    for (int i = 0; i < 30; ++i) s.file("F" + std::to_string(i) + ".TXT");
    // Without /J the pause still waits once, and the prompt leaves no trace on the screen.
    ASSERT_EQ(s.run({"/1", "/P"}), 0);
    EXPECT_EQ(s.pc.keys_waited(), 1);
    EXPECT_FALSE(screen_holds(s.pc, "Press any key")) << s.pc.dump();
}

TEST(Dos, MessagesStandOnARowOfTheirOwn) {
    struct Case {
        std::vector<std::string> args;
        std::string text;
    };
    const Case cases[] = {
        {{"NOSUCH\\*.*"}, "Invalid directory"},
        {{"Q:\\"}, "Invalid drive specification"},
    };
    for (const Case& k : cases) {
        DosPC d("ClsColor=White on Blue\n");
        d.pc.set_cwd("C:\\");
        // Each message ends the run with status 1. It fills its own row in attribute 12 up to
        // column 79, and the cursor then sits on the next row.
        EXPECT_EQ(d.run(k.args), 1) << k.text;
        const int y = find_row(d.pc, k.text);
        ASSERT_GE(y, 1) << d.pc.dump();
        EXPECT_EQ(d.pc.row(y), k.text);
        EXPECT_EQ(d.pc.attr(0, y), 12);
        EXPECT_EQ(d.pc.attr(79, y), 12);  // the rest of the row cleared in the message's colour
        EXPECT_EQ(d.pc.cursor_y(), y + 1);
        EXPECT_EQ(d.pc.cwd(), "C:\\");
    }
    // Standard output holds plain line ends.
    DosPC j;
    EXPECT_EQ(j.run({"/J", "NOSUCH\\*.*"}), 1);
    // With /J the message is a plain line on standard output, with a newline before and after.
    EXPECT_EQ(j.pc.stdout_text(), "\nInvalid directory\n");
}

TEST(Dos, ClosingStepsGiveTheRowBackInTheStartAttribute) {
    DosPC d("ClsColor=White on Blue\nFooterText=White on Blue\n");
    d.file("A.TXT");
    // After /C the cursor row goes back to attribute 7 from column 0 to 79, while the row below
    // keeps the ClsColor. The cursor is shown again, and restored() holds.
    ASSERT_EQ(d.run({"/C"}), 0);
    const int y = d.pc.cursor_y();
    EXPECT_EQ(d.pc.cursor_x(), 0);
    EXPECT_EQ(d.pc.attr(0, y), 7);
    EXPECT_EQ(d.pc.attr(79, y), 7);
    EXPECT_EQ(d.pc.attr(0, y + 1), 0x17);  // the rest of the screen as /C left it
    EXPECT_FALSE(d.pc.cursor_hidden());
    EXPECT_TRUE(d.pc.restored());
}

TEST(Dos, NotReadyDriveEndsTheRunWithEverythingRestored) {
    DosPC d;
    d.pc.add_drive('D', "FAT", "DATA");
    d.pc.add_file("D:\\REPORT.TXT", 10);
    d.pc.break_drive('D', true);
    // The access error ends the run with status 1 before any summary, and the current directory
    // and cursor are given back.
    EXPECT_EQ(d.run({"D:\\", "/2"}), 1);
    const int y = find_row(d.pc, "Drive D: access error (Not Ready)");
    ASSERT_GE(y, 0) << d.pc.dump();
    EXPECT_EQ(d.pc.row(y), "Drive D: access error (Not Ready)");
    EXPECT_EQ(d.pc.attr(0, y), 12);
    EXPECT_EQ(d.pc.attr(79, y), 12);
    EXPECT_EQ(d.pc.cursor_y(), y + 1);
    EXPECT_EQ(d.pc.cwd(), "C:\\WORK");
    EXPECT_FALSE(d.pc.cursor_hidden());
    EXPECT_TRUE(d.pc.restored());
    EXPECT_FALSE(screen_holds(d.pc, "bytes free"));
}

TEST(Dos, CriticalErrorTexts) {
    EXPECT_STREQ(drive_error_text(2), "Not Ready");
    EXPECT_STREQ(drive_error_text(4), "Bad CRC");
    EXPECT_STREQ(drive_error_text(8), "Sector Not Found");
    EXPECT_STREQ(drive_error_text(12), "General Failure");
    // Each value shown gets its fixed text, and 21 gives the "Unknown" text.
    EXPECT_STREQ(drive_error_text(21), "(Unknown/Unrecoverable)");
}

// Directories appear in the order they were made, WORK first, not sorted. Names are upper-cased,
// the long name shows as its alias, the hidden directory is included and FILE.TXT is not. Seven
// names are listed, yet the count reads 8.
TEST(Dos, TreeInDirectoryOrder) {
    DosPC d("DirScanLineColor=Cyan\n");
    d.pc.mkdir("C:\\ZETA\\B2");
    d.pc.mkdir("C:\\ZETA\\a1");
    d.pc.mkdir("C:\\ALPHA");
    d.pc.add_file("C:\\FILE.TXT");
    d.pc.mkdir("C:\\Long Name Dir");
    d.pc.mkdir("C:\\HID", ATTR_DIRECTORY | ATTR_HIDDEN);
    ASSERT_EQ(d.run({"/DT"}), 0);
    EXPECT_TRUE(sim::rows_match(d.pc, 0,
                                {"", "", "Quorvex 2.30.7", "", "C:\\",
                                 TEE + "WORK",
                                 TEE + "ZETA",
                                 BAR + "   " + TEE + "B2",
                                 BAR + "   " + LAST + "A1",
                                 TEE + "ALPHA",
                                 TEE + "LONGNA~1",
                                 LAST + "HID",
                                 "",
                                 "8 Directories found",
                                 ""}));
    // Each expected attribute is checked at a fixed cell: the root line, the connecting lines at
    // column 0, first-level names from column 4 and second-level names from column 8.
    EXPECT_EQ(d.pc.attr(0, 4), 9);    // the root line
    EXPECT_EQ(d.pc.attr(0, 6), 3);    // the lines
    EXPECT_EQ(d.pc.attr(4, 6), 10);   // a name of the first level
    EXPECT_EQ(d.pc.attr(8, 7), 11);   // a name of the second level
    EXPECT_EQ(d.pc.cwd(), "C:\\WORK");
}

TEST(Dos, TreeOfMoreDirectoriesThanTheViewKeeps) {
    SimPC pc;
    pc.set_env("QXINI", "/none/qx.ini");
    for (int i = 1; i <= 300; ++i) pc.mkdir("C:\\Long Folder " + std::to_string(i) + "\\Inner Folder");
    ASSERT_EQ(pc.run({"/DT", "/J", "/-P"}, Variant::Dos), 0);
    // Every folder keeps an alias of its own and shows its inner folder.
    std::vector<std::string> lines;
    const std::string out = pc.stdout_text();
    // The output is split at each newline, and a last piece without a newline is kept too.
    for (size_t i = 0, e; i < out.size(); i = e + 1) {
        e = out.find('\n', i);
        if (e == std::string::npos) e = out.size();
        lines.push_back(out.substr(i, e - i));
    }
    std::set<std::string> folders;
    // The loop stops one line early, so lines[i + 1] always exists. TEE and LAST have the same
    // byte length, so one substr strips either prefix.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].rfind(TEE + "LONG", 0) != 0 && lines[i].rfind(LAST + "LONG", 0) != 0) continue;
        folders.insert(lines[i].substr(TEE.size()));
        EXPECT_EQ(lines[i + 1].substr(lines[i + 1].size() - 8), "INNERF~1") << lines[i];
    }
    // 300 distinct aliases prove that no two folders share one, and 300 folders plus 300 inner
    // folders give the 601 count, like the 8 of the tree above.
    EXPECT_EQ(folders.size(), 300u);
    EXPECT_NE(out.find("\n601 Directories found\n"), std::string::npos);
}

TEST(Dos, TreeOfARootWithoutSubdirectories) {
    SimPC pc;
    pc.set_env("QXINI", "/none/qx.ini");
    pc.add_file("C:\\README.TXT");
    // With no subdirectory only the root line is drawn, with no count and no "Scanning" line.
    ASSERT_EQ(pc.run({"/DT"}, Variant::Dos), 0);
    EXPECT_TRUE(sim::rows_match(pc, 0, {"", "", "Quorvex 2.30.7", "", "C:\\", "", ""}));
    EXPECT_FALSE(screen_holds(pc, "found"));
    EXPECT_FALSE(screen_holds(pc, "Scanning"));
}

TEST(Dos, TreeDriveFromTheFirstArgumentOnly) {
    DosPC d;
    d.pc.add_drive('D', "FAT");
    d.pc.mkdir("D:\\DDIR");
    // The drive comes only from the first argument. With "/DT D:" the tree is C's, where WORK is
    // the only and so the last entry.
    ASSERT_EQ(d.run({"D:", "/DT"}), 0);
    EXPECT_TRUE(screen_holds(d.pc, "DDIR"));
    ASSERT_EQ(d.run({"/DT", "D:"}), 0);
    EXPECT_EQ(d.pc.row(find_row(d.pc, "WORK")), LAST + "WORK") << d.pc.dump();
    EXPECT_EQ(d.pc.cwd(), "C:\\WORK");
}

TEST(Dos, TreePauseAndEscape) {
    DosPC d("PauseColor=Yellow\nDirScanBgColor=on Blue\nDirScanLineColor=Cyan\n");
    for (int i = 0; i < 50; ++i) d.pc.mkdir("C:\\D" + std::to_string(100 + i));
    // 'x' continues at the first pause, and ESC at the second ends the tree before its count line.
    // Neither the count nor the prompt stays on the screen.
    d.pc.set_keys({'x', 27});
    EXPECT_EQ(d.run({"/DT", "/P"}), 0);
    EXPECT_EQ(d.pc.keys_waited(), 2);
    EXPECT_FALSE(screen_holds(d.pc, "found"));
    EXPECT_FALSE(screen_holds(d.pc, "Press any key"));
    EXPECT_EQ(d.pc.cwd(), "C:\\WORK");
    EXPECT_FALSE(d.pc.cursor_hidden());

    // On standard output the prompt is erased with blanks.
    d.pc.set_keys({27});
    // With /J the prompt is erased on standard output with CR, 49 blanks and CR, as in the listing
    // pause.
    EXPECT_EQ(d.run({"/DT", "/P", "/J"}), 0);
    const std::string out = d.pc.stdout_text();
    EXPECT_NE(out.find(std::string(PAUSE_PROMPT) + "\r" + std::string(49, ' ') + "\r"), std::string::npos) << out;
    EXPECT_EQ(out.find("found"), std::string::npos);
}

TEST(Dos, HelpOnTwentyFiveRows) {
    DosPC d;
    // Twenty-five rows hold less than the whole help, so it waits for one key. The prompt row was
    // then erased and written over by the next lines.
    EXPECT_EQ(d.run({"/?"}), 0);
    EXPECT_EQ(d.pc.keys_waited(), 1);
    // The prompt after the sort lines was erased and written over.
    EXPECT_TRUE(sim::rows_match(d.pc, 3,
                                {"          Z Do Not Sort                  - Reverse sort order",
                                 " /P       Pauses after each screenful of information.",
                                 " /S       (Undefined)", " /T       (Undefined)", " /V       (Undefined)",
                                 " /W       Uses wide list format.", " /X       (Undefined)", " /Z       (Undefined)",
                                 " /#       Where # is 1 to 6, number of columns to display.", "",
                                 "Switches may be preset in the QXCMD environment variable.  Override",
                                 "preset switches by prefixing any switch with - (hyphen)--for example, /-W.", "",
                                 "In a Unix shell: qx [switches] [target ...] [--] [target ...]"}));
    // The DOS help leaves out the /Q and /Y# lines.
    EXPECT_FALSE(screen_holds(d.pc, " /Q "));
    EXPECT_FALSE(screen_holds(d.pc, " /Y#"));
    EXPECT_FALSE(screen_holds(d.pc, "Press any key"));
}

}  // namespace
}  // namespace qx
