// The lister's spine on the simulated PC: defaults, header, summaries and
// output modes.
#include <cstdint>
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

// ---------------------------------------------------------------- defaults

TEST(Spine, DefaultsWithNoConfiguration) {
    Rig r;
    Context& c = r.c;
    // These are changed before init_qx_options runs again. The checks below show that it resets
    // them: pause to 1, VerticalLine to 186, display_tree to 0, and slash[3] to undefined.
    r.setup.foi->pause = 0;
    r.setup.foi->VerticalLine = '|';
    r.setup.options.display_tree = 1;
    r.setup.slash[3].num = 4;
    r.setup.slash[3].desc = "Sources";
    init_qx_options(r.setup, c.sys);

    const FileOpts& f = *c.settings.foi;
    struct Field {
        const char* name;
        int value, expected;
    };
    const Field fields[] = {
        {"ClsColor", f.ClsColor, 7},           {"HeaderName", f.HeaderName, 14},
        {"HeaderVersion", f.HeaderVersion, 14}, {"VolumeText", f.VolumeText, 15},
        {"LabelFileSysType", f.LabelFileSysType, 9}, {"SerialNumberText", f.SerialNumberText, 15},
        {"SerialNumber", f.SerialNumber, 15},  {"DirectoryOf", f.DirectoryOf, 10},
        {"DirectoryText", f.DirectoryText, 11}, {"SeparatorLines", f.SeparatorLines, 3},
        {"FileSize", f.FileSize, 15},          {"FileDIR", f.FileDIR, 15},
        {"FileDate", f.FileDate, 2},           {"FileTime", f.FileTime, 2},
        {"FileAttribs", f.FileAttribs, 11},    {"Description", f.Description, 11},
        {"FooterText", f.FooterText, 14},      {"DiskBytes", f.DiskBytes, 15},
        {"FileBytes", f.FileBytes, 15},        {"TotalFiles", f.TotalFiles, 15},
        {"HiddenFiles", f.HiddenFiles, 4},     {"DirectoryColor", f.DirectoryColor, 13},
        {"DefaultColor", f.DefaultColor, 7},   {"DirScanBgColor", f.DirScanBgColor, 0},
        {"DirScanLineColor", f.DirScanLineColor, 3}, {"PauseColor", f.PauseColor, 14},
        {"KbSizeColor", f.KbSizeColor, 15},    {"KbSizeKColor", f.KbSizeKColor, 14},
        {"MbSizeColor", f.MbSizeColor, 15},    {"MbSizeMColor", f.MbSizeMColor, 12},
        {"ForceKbSizeColor", f.ForceKbSizeColor, 15}, {"ForceKbSizeKColor", f.ForceKbSizeKColor, 14},
        {"ForceMbSizeColor", f.ForceMbSizeColor, 15}, {"ForceMbSizeMColor", f.ForceMbSizeMColor, 12},
        {"EaSizeColor", f.EaSizeColor, 15},
        {"clearscreen", f.clearscreen, 0},     {"pause", f.pause, 1},
        {"sorttype", static_cast<int>(f.sorttype), 1},      {"reversesort", f.reversesort, 0},
        {"showcolumns", f.showcolumns, 4},     {"hpfs_show", f.hpfs_show, 1},
        {"coloropt", static_cast<int>(f.coloropt), 1},      {"dircase", f.dircase, 1},
        {"filecase", f.filecase, 1},           {"misccase", f.misccase, 1},
        {"hpfscase", f.hpfscase, 0},           {"dirsfirst", f.dirsfirst, 1},
        {"horizontal", f.horizontal, 0},       {"filesonly", f.filesonly, 0},
        {"allfiles", f.allfiles, 1},           {"datechar", f.datechar, '-'},
        {"timechar", f.timechar, ':'},         {"filekbdisp", f.filekbdisp, 0},
        {"sumkbdisp", f.sumkbdisp, 0},         {"commas", f.commas, 1},
        {"widecolumns", f.widecolumns, 6},     {"bareformat", f.bareformat, 0},
        {"autoselect", f.autoselect, 1},       {"autoselmin", f.autoselmin, 1},
        {"autoselmax", f.autoselmax, 6},       {"autodesc", f.autodesc, 0},
        {"usemask", f.usemask, 0},             {"describemax", f.describemax, 0},
        {"VerticalLine", f.VerticalLine, 186}, {"HorizontalLine", f.HorizontalLine, 205},
        {"CenterDown", f.CenterDown, 203},     {"CenterUp", f.CenterUp, 202},
        {"DTVerticalLine", f.DTVerticalLine, 179}, {"DTHorizontalLine", f.DTHorizontalLine, 196},
        {"DTCenterRight", f.DTCenterRight, 195}, {"DTHalfRight", f.DTHalfRight, 192},
        {"stripfield", f.stripfield, 0},       {"hibitfilter", f.hibitfilter, 0},
        {"easizedisp", f.easizedisp, 1},       {"num_masks", f.num_masks, 0},
    };
    // Each failure is labelled with its field's name, so one run reports every wrong default.
    for (const Field& k : fields) EXPECT_EQ(k.value, k.expected) << k.name;

    const Options& o = c.settings.options;
    for (int flag : {o.switch_flag, c.desc.is_ndos, c.desc.is_files_bbs, o.slash_d, o.slash_e, o.slash_s, o.slash_t,
                     o.slash_v, o.slash_x, o.slash_z, o.display_tree})
        EXPECT_EQ(flag, 0);
    // Every entry is checked, including slash[3], which was set just before the reset.
    for (const SlashList& s : c.settings.slash) {
        EXPECT_EQ(s.num, 0);
        EXPECT_EQ(s.help, "(Undefined)");
        EXPECT_EQ(s.desc, "Undefined");
    }
}

// ------------------------------------------------------------------ header

TEST(Spine, HeaderRows) {
    struct Case {
        char drive;
        const char* fsname;
        const char* label;
        const char* volume_row;
    };
    const Case cases[] = {
        {'C', "FAT", "", "Volume in drive C: (FAT) has no label"},
        {'D', "FAT", "WORK", "Volume in drive D: (FAT) is WORK"},
        {'E', "HPFS", "DATA", "Volume in drive E: (HPFS) is DATA"},
    };
    for (const Case& k : cases) {
        SimPC pc;
        pc.add_drive(k.drive, k.fsname, k.label);
        std::string root = std::string(1, k.drive) + ":\\";
        pc.mkdir(root + "SRC");
        pc.set_cwd(root + "SRC");
        EXPECT_EQ(pc.run({}), 0);
        // The expected rows are two blanks, the name, a blank, the volume row, a blank, and the
        // directory line.
        EXPECT_TRUE(rows_match(pc, 0,
                               {"", "", "Quorvex/2 2.30.7", "", k.volume_row, "",
                                "Directory of: " + root + "SRC\\*.*"}))
            << k.volume_row;
        EXPECT_EQ(pc.attr(0, 2), 14);   // HeaderName
        EXPECT_EQ(pc.attr(10, 2), 14);  // HeaderVersion
        EXPECT_EQ(pc.attr(0, 4), 15);   // VolumeText
        EXPECT_EQ(pc.attr(20, 4), 15);  // SerialNumber
        EXPECT_EQ(pc.attr(0, 6), 10);   // DirectoryOf
        EXPECT_EQ(pc.attr(14, 6), 11);  // DirectoryText
        // The last cell of the volume row holds either the label or the "no label" text, and must
        // carry LabelFileSysType.
        int label_x = static_cast<int>(std::string(k.volume_row).size()) - 1;
        EXPECT_EQ(pc.attr(label_x, 4), 9);  // LabelFileSysType
    }
}

// A fresh SimPC starts at C:\, so the directory line shows the root with *.*.
TEST(Spine, HeaderAtTheRootOfADrive) {
    SimPC pc;
    pc.run({});
    EXPECT_EQ(pc.row(6), "Directory of: C:\\*.*");
}

TEST(Spine, LowerCasedDirectoryLineStillFindsItsDrive) {
    Rig r;
    r.pc.add_drive('D', "FAT", "", 0, 0);
    // Worked figures: 4 × 1000 × 512 = 2,048,000 bytes total, and 4 × 250 × 512 = 512,000 bytes
    // free, as checked below.
    r.pc.set_dinfo('D', DiskInfo{0, 4, 1000, 250, 512});
    r.pc.mkdir("D:\\SRC");
    r.c.listing.directname = r.c.listing.display = "D:\\SRC\\*.TXT";
    // With dircase 0 the directory line is shown in lower case. direct_arg keeps the upper-case
    // path, and the footer must still report D:'s figures rather than C:'s.
    r.setup.foi->dircase = 0;
    print_header(r.c);
    EXPECT_EQ(r.pc.row(6), "Directory of: d:\\src\\*.txt");
    EXPECT_EQ(r.c.listing.direct_arg, "D:\\SRC\\*.TXT");
    print_footer(r.c);
    EXPECT_EQ(r.pc.row(7), "2,048,000 bytes total 512,000 bytes free");
}

// In bare format the header, summary and footer leave every row empty. Only direct_arg is set, and
// the cursor moves down two rows.
TEST(Spine, BareFormatShrinksTheFrame) {
    Rig r;
    r.setup.foi->bareformat = 1;
    r.c.listing.directname = r.c.listing.display = "C:\\X\\*.*";
    r.c.listing.count = 3;
    r.c.listing.total_bytes = 10;
    print_header(r.c);
    print_file_summary(r.c);
    print_footer(r.c);
    EXPECT_EQ(r.c.listing.direct_arg, "C:\\X\\*.*");
    EXPECT_EQ(r.pc.cursor_y(), 2);
    for (const std::string& row : r.pc.rows()) EXPECT_EQ(row, "");
}

// ---------------------------------------------------------------- summaries

TEST(Spine, SummaryAndFooterFigures) {
    const DiskInfo big{0, 8, 2000000, 1500000, 512};  // 8,192,000,000 bytes, 6,144,000,000 free
    struct Case {
        uint64_t total;
        int count;
        int commas, kb;
        bool big_disk;
        const char* line;
    };
    // Kilobytes round up: 1024 gives 1k, 1025 gives 2k. 4,294,967,295 / 1024 = 4,194,303.99… gives
    // 4,194,304k, and 5,000,000,000 / 1024 = 4,882,812.5 gives 4882813k. One file is singular, and
    // totals past 32 bits print whole.
    const Case cases[] = {
        {0, 0, 1, 0, false, "0 bytes in 0 files  104,857,600 bytes total 52,428,800 bytes free"},
        {1, 1, 1, 0, false, "1 bytes in 1 file  104,857,600 bytes total 52,428,800 bytes free"},
        {0, 0, 1, 1, false, "0k in 0 files  102,400k total 51,200k free"},
        {1, 1, 1, 1, false, "1k in 1 file  102,400k total 51,200k free"},
        {1024, 2, 1, 1, false, "1k in 2 files  102,400k total 51,200k free"},
        {1025, 2, 1, 1, false, "2k in 2 files  102,400k total 51,200k free"},
        {4294967295u, 1234, 1, 0, false, "4,294,967,295 bytes in 1,234 files  104,857,600 bytes total 52,428,800 bytes free"},
        {4294967295u, 1234, 0, 0, false, "4294967295 bytes in 1234 files  104857600 bytes total 52428800 bytes free"},
        {4294967295u, 1234, 1, 1, false, "4,194,304k in 1,234 files  102,400k total 51,200k free"},
        {5000000000u, 7, 1, 0, true, "5,000,000,000 bytes in 7 files  8,192,000,000 bytes total 6,144,000,000 bytes free"},
        {5000000000u, 7, 0, 1, true, "4882813k in 7 files  8000000k total 6000000k free"},
    };
    for (const Case& k : cases) {
        // The screen is 132 cells wide, so the longest line fits on one row. A cursor on row 1
        // shows that the summary and footer together make exactly one row.
        Rig r(132);
        if (k.big_disk) r.pc.set_dinfo('C', big);
        r.c.listing.total_bytes = k.total;
        r.c.listing.count = k.count;
        r.setup.foi->commas = k.commas;
        r.setup.foi->sumkbdisp = k.kb;
        print_file_summary(r.c);
        print_footer(r.c);
        EXPECT_EQ(r.pc.row(0), k.line);
        EXPECT_EQ(r.pc.cursor_y(), 1) << k.line;
    }
}

TEST(Spine, SummaryColours) {
    Rig r;
    r.c.listing.total_bytes = 5;
    r.c.listing.count = 2;
    print_file_summary(r.c);
    print_footer(r.c);
    // "5 bytes in 2 files  104,857,600 bytes total 52,428,800 bytes free"
    EXPECT_EQ(r.pc.attr(0, 0), 15);   // FileBytes
    EXPECT_EQ(r.pc.attr(2, 0), 14);   // FooterText
    EXPECT_EQ(r.pc.attr(11, 0), 15);  // TotalFiles
    EXPECT_EQ(r.pc.attr(13, 0), 14);  // FooterText
    EXPECT_EQ(r.pc.attr(20, 0), 15);  // DiskBytes
    EXPECT_EQ(r.pc.attr(32, 0), 14);  // FooterText
}

TEST(Spine, FailedDiskQueryGivesZeros) {
    Rig r;
    r.pc.break_drive('C');
    // The disk query on the broken drive fails, and the footer prints zeros instead.
    print_footer(r.c);
    EXPECT_EQ(r.pc.row(0), "0 bytes total 0 bytes free");
}

// ---------------------------------------------------------- output modes

TEST(Spine, MonochromeKeepsAttribute7) {
    Rig r;
    r.setup.foi->coloropt = ColorOpt::Mono;
    r.c.listing.label = "WORK";
    print_header(r.c);
    // The header fills rows 0 to 6, so the leading line end puts the message on row 8. Monochrome
    // must keep even this text at 7, though it is 12 in colour.
    error_message(r.c, "\nInvalid directory\n");
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 80; ++x) ASSERT_EQ(r.pc.attr(x, y), 7) << x << "," << y << "\n" << r.pc.dump();
    EXPECT_EQ(r.pc.row(8), "Invalid directory");
}

TEST(Spine, ErrorMessagesInBrightRed) {
    Rig r;
    error_message(r.c, "\nInvalid directory\n");
    EXPECT_EQ(r.pc.row(1), "Invalid directory");
    // Cells 0 and 16 are the first and last letters of the message.
    EXPECT_EQ(r.pc.attr(0, 1), 12);
    EXPECT_EQ(r.pc.attr(16, 1), 12);
}

TEST(Spine, StandardOutputModeWritesNoScreen) {
    Rig r;
    r.setup.foi->coloropt = ColorOpt::Stdout;
    r.c.listing.label = "WORK";
    print_header(r.c);
    error_message(r.c, "\nPath not found\n");
    // Header and error go to standard output in order, while every screen row stays empty.
    EXPECT_EQ(r.pc.stdout_text(),
              "\n\nQuorvex/2 2.30.7\n\nVolume in drive C: (FAT) is WORK\n\nDirectory of: C:\\*.*\n"
              "\nPath not found\n");
    for (const std::string& row : r.pc.rows()) EXPECT_EQ(row, "");
}

TEST(Spine, PercentInTextIsShownAsIs) {
    Rig r;
    // '%' in a path and in a label must come out unchanged.
    r.c.listing.directname = r.c.listing.display = "C:\\100%S\\*.*";
    r.c.listing.label = "50%D";
    print_header(r.c);
    EXPECT_EQ(r.pc.row(4), "Volume in drive C: (FAT) is 50%D");
    EXPECT_EQ(r.pc.row(6), "Directory of: C:\\100%S\\*.*");
}

}  // namespace
}  // namespace qx
