// The lister's spine on the simulated PC: defaults, the driver's ends,
// output modes, paging, header and footer.
#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lister/lister.h"
#include "tests/support/sim_pc.h"

namespace qx {
namespace {

using sim::rows_match;
using sim::SimPC;

const std::string PROMPT = PAUSE_PROMPT;

// A context on the simulated PC as the driver leaves it before the header:
// defaults, terminal facts, drive C: (FAT, no label) at its root.
struct Rig {
    SimPC pc;
    Context c;

    explicit Rig(int width = 80, int height = 25) : pc(width, height), c(pc.platform(), Variant::Os2) {
        init_qx_options(c);
        c.con.screen_size(c.term.screenwidth, c.term.screenheight);
        c.term.has_screen = c.con.has_screen();
        c.term.utf8 = c.con.utf8();
        c.listing.directname = c.listing.display = "C:\\*.*";
        c.listing.fsys = "FAT";
        c.settings.columns = 1;
    }

    // Writes `n` listing rows "ROW1", "ROW2"... through the paging rule;
    // returns how many were written before the rows were stopped.
    int rows(int n, int first = 1) {
        for (int i = first; i < first + n; ++i) {
            fouts(c, "ROW%d", i);
            if (end_listing_row(c)) return i - first + 1;
        }
        return n;
    }
};

// ---------------------------------------------------------------- defaults

TEST(Spine, DefaultsWithNoConfiguration) {
    Rig r;
    Context& c = r.c;
    c.settings.foi->pause = 0;
    c.settings.foi->VerticalLine = '|';
    c.settings.options.display_tree = 1;
    c.settings.slash[3].num = 4;
    c.settings.slash[3].desc = "Sources";
    init_qx_options(c);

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
    for (const Field& k : fields) EXPECT_EQ(k.value, k.expected) << k.name;

    const Options& o = c.settings.options;
    for (int flag : {o.switch_flag, o.is_ndos, o.is_files_bbs, o.slash_d, o.slash_e, o.slash_s, o.slash_t,
                     o.slash_v, o.slash_x, o.slash_z, o.display_tree})
        EXPECT_EQ(flag, 0);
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
        int label_x = static_cast<int>(std::string(k.volume_row).size()) - 1;
        EXPECT_EQ(pc.attr(label_x, 4), 9);  // LabelFileSysType
    }
}

TEST(Spine, HeaderAtTheRootOfADrive) {
    SimPC pc;
    pc.run({});
    EXPECT_EQ(pc.row(6), "Directory of: C:\\*.*");
}

TEST(Spine, LowerCasedDirectoryLineStillFindsItsDrive) {
    Rig r;
    r.pc.add_drive('D', "FAT", "", 0, 0);
    r.pc.set_dinfo('D', DiskInfo{0, 4, 1000, 250, 512});
    r.pc.mkdir("D:\\SRC");
    r.c.listing.directname = r.c.listing.display = "D:\\SRC\\*.TXT";
    r.c.settings.foi->dircase = 0;
    print_header(r.c);
    EXPECT_EQ(r.pc.row(6), "Directory of: d:\\src\\*.txt");
    EXPECT_EQ(r.c.listing.direct_arg, "D:\\SRC\\*.TXT");
    print_footer(r.c);
    EXPECT_EQ(r.pc.row(7), "2,048,000 bytes total 512,000 bytes free");
}

TEST(Spine, BareFormatShrinksTheFrame) {
    Rig r;
    r.c.settings.foi->bareformat = 1;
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
        Rig r(132);
        if (k.big_disk) r.pc.set_dinfo('C', big);
        r.c.listing.total_bytes = k.total;
        r.c.listing.count = k.count;
        r.c.settings.foi->commas = k.commas;
        r.c.settings.foi->sumkbdisp = k.kb;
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
    print_footer(r.c);
    EXPECT_EQ(r.pc.row(0), "0 bytes total 0 bytes free");
}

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
    r.c.settings.foi->bareformat = 1;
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
        r.c.settings.foi->coloropt = k.coloropt;
        r.c.settings.foi->pause = k.pause;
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
    r.c.settings.foi->bareformat = 1;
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
        r.c.settings.foi->coloropt = k.coloropt;
        r.c.settings.foi->pause = 0;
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
    r.c.settings.columns = 3;
    r.c.settings.foi->coloropt = ColorOpt::Stdout;
    r.c.settings.foi->pause = 0;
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
    r.c.settings.columns = 3;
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
    r.c.settings.foi->coloropt = ColorOpt::Stdout;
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
        r.c.settings.foi->pause = k.pause;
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
    r.c.settings.foi->DirScanBgColor = 0x10;
    r.c.pager.tree.ht_1 = 2;
    r.c.pager.tree.dir_count = 2;
    EXPECT_EQ(check_dir_pause(r.c), PauseReply::Quit);
    EXPECT_EQ(r.c.pager.tree.pg, 1);
    EXPECT_EQ(r.pc.row(0), "");
    EXPECT_EQ(r.pc.attr(0, 0), 0x10);  // the prompt's row is erased in the tree's background
}

// ---------------------------------------------------------- output modes

TEST(Spine, MonochromeKeepsAttribute7) {
    Rig r;
    r.c.settings.foi->coloropt = ColorOpt::Mono;
    r.c.listing.label = "WORK";
    print_header(r.c);
    error_message(r.c, "\nInvalid directory\n");
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 80; ++x) ASSERT_EQ(r.pc.attr(x, y), 7) << x << "," << y << "\n" << r.pc.dump();
    EXPECT_EQ(r.pc.row(8), "Invalid directory");
}

TEST(Spine, ErrorMessagesInBrightRed) {
    Rig r;
    error_message(r.c, "\nInvalid directory\n");
    EXPECT_EQ(r.pc.row(1), "Invalid directory");
    EXPECT_EQ(r.pc.attr(0, 1), 12);
    EXPECT_EQ(r.pc.attr(16, 1), 12);
}

TEST(Spine, StandardOutputModeWritesNoScreen) {
    Rig r;
    r.c.settings.foi->coloropt = ColorOpt::Stdout;
    r.c.listing.label = "WORK";
    print_header(r.c);
    error_message(r.c, "\nPath not found\n");
    EXPECT_EQ(r.pc.stdout_text(),
              "\n\nQuorvex/2 2.30.7\n\nVolume in drive C: (FAT) is WORK\n\nDirectory of: C:\\*.*\n"
              "\nPath not found\n");
    for (const std::string& row : r.pc.rows()) EXPECT_EQ(row, "");
}

TEST(Spine, PercentInTextIsShownAsIs) {
    Rig r;
    r.c.listing.directname = r.c.listing.display = "C:\\100%S\\*.*";
    r.c.listing.label = "50%D";
    print_header(r.c);
    EXPECT_EQ(r.pc.row(4), "Volume in drive C: (FAT) is 50%D");
    EXPECT_EQ(r.pc.row(6), "Directory of: C:\\100%S\\*.*");
}

// ----------------------------------------------------------- ends of a run

// Forwards to the simulated PC and throws what the test asks for at one
// call, after wandering to another directory as a lister might.
class FaultyFs : public FileSystem {
public:
    enum class At { Nowhere, FsName, Volume, Dinfo, Find };
    FaultyFs(FileSystem& inner, At at, std::function<void()> fault) : in_(inner), at_(at), fault_(std::move(fault)) {}

    int find_first(const std::string& p, int m, FindData& o, SearchHandle& h) override {
        hit(At::Find);
        return in_.find_first(p, m, o, h);
    }
    int find_next(SearchHandle& h, FindData& o) override { return in_.find_next(h, o); }
    std::string get_fsname(const std::string& p) override {
        in_.change_drive_dir("D:\\ELSEWHERE");
        hit(At::FsName);
        return in_.get_fsname(p);
    }
    std::optional<std::string> get_volume(const std::string& p) override {
        hit(At::Volume);
        return in_.get_volume(p);
    }
    bool get_dinfo(const std::string& p, DiskInfo& o) override {
        hit(At::Dinfo);
        return in_.get_dinfo(p, o);
    }
    std::string get_cwd() override { return in_.get_cwd(); }
    int change_dir(const std::string& p) override { return in_.change_dir(p); }
    int change_drive_dir(const std::string& p) override { return in_.change_drive_dir(p); }
    std::optional<std::string> full_path(const std::string& p) override { return in_.full_path(p); }
    bool drive_exists(char l) override { return in_.drive_exists(l); }
    std::unique_ptr<DirNode> read_dirtree(const std::string& d, void (*pr)(void*, long), void* a) override {
        return in_.read_dirtree(d, pr, a);
    }
    int get_easize(const std::string& d, const std::string& n) override { return in_.get_easize(d, n); }
    bool read_file(const std::string& p, std::string& o) override { return in_.read_file(p, o); }

private:
    void hit(At where) {
        if (where == at_) fault_();
    }
    FileSystem& in_;
    At at_;
    std::function<void()> fault_;
};

// Hides the cursor by giving it another shape too, so that only a restore of
// the shape noted at start brings it back.
class ShapeShiftingConsole : public Console {
public:
    explicit ShapeShiftingConsole(Console& inner) : in_(inner) {}
    void screen_init() override { in_.screen_init(); }
    void screen_size(int& w, int& h) override { in_.screen_size(w, h); }
    void get_cursor_shape(int& s, int& e) override { in_.get_cursor_shape(s, e); }
    void hide_cursor() override {
        in_.set_cursor_shape(0x20, 0);
        in_.hide_cursor();
    }
    void set_cursor_shape(int s, int e) override { in_.set_cursor_shape(s, e); }
    void set_attr(int a) override { in_.set_attr(a); }
    void scr_write(std::string_view t) override { in_.scr_write(t); }
    void get_xy(int& x, int& y) override { in_.get_xy(x, y); }
    void goto_xy(int x, int y) override { in_.goto_xy(x, y); }
    void clear_eol() override { in_.clear_eol(); }
    void clear_screen(int l, int t, int r, int b) override { in_.clear_screen(l, t, r, b); }
    int read_key() override { return in_.read_key(); }
    bool out_is_tty() override { return in_.out_is_tty(); }
    bool has_screen() override { return in_.has_screen(); }
    bool utf8() override { return in_.utf8(); }
    void write_stdout(std::string_view t) override { in_.write_stdout(t); }
    void write_stderr(std::string_view t) override { in_.write_stderr(t); }
    void flush() override { in_.flush(); }
    void restore() override { in_.restore(); }

private:
    Console& in_;
};

struct EndCase {
    const char* name;
    FaultyFs::At at;
    std::function<void()> fault;
    int status;
    const char* message;  // a row the screen must hold, or ""
};

void expect_restored_after(const EndCase& k) {
    SimPC pc;
    pc.add_drive('D', "FAT");
    pc.mkdir("D:\\ELSEWHERE");
    pc.mkdir("C:\\WORK");
    pc.set_cwd("C:\\WORK");
    int start = 0, end = 0;
    pc.cursor_shape(start, end);
    Platform& real = pc.platform();
    FaultyFs fs(real.fs, k.at, k.fault);
    ShapeShiftingConsole con(real.con);
    Platform plat{fs, con, real.sys};

    EXPECT_EQ(qx_main(plat, Variant::Os2, {"QX_OS2"}), k.status) << k.name;
    EXPECT_EQ(pc.cwd(), "C:\\WORK") << k.name;
    int s = -1, e = -1;
    pc.cursor_shape(s, e);
    EXPECT_EQ(s, start) << k.name;
    EXPECT_EQ(e, end) << k.name;
    EXPECT_FALSE(pc.cursor_hidden()) << k.name;
    EXPECT_TRUE(pc.restored()) << k.name;
    if (*k.message) {
        EXPECT_TRUE(screen_holds(pc, k.message)) << k.name << "\n" << pc.dump();
    } else {
        EXPECT_FALSE(screen_holds(pc, "Not Enough Memory")) << k.name;
    }
}

TEST(Spine, EveryEndRestoresCursorAndStartingDirectory) {
    const EndCase cases[] = {
        {"normal end", FaultyFs::At::Nowhere, [] {}, 0, "bytes total"},
        {"run ended below", FaultyFs::At::Volume, [] { throw RunEnd{5}; }, 5, ""},
        {"closed output", FaultyFs::At::Dinfo, [] { throw OutputClosed{}; }, 0, ""},
        {"drive error", FaultyFs::At::Volume, [] { throw DriveError{'C', 2}; }, 1, ""},
        {"no memory before the listing", FaultyFs::At::Volume, [] { throw std::bad_alloc(); }, 2,
         "Not Enough Memory"},
        {"no memory after the listing", FaultyFs::At::Dinfo, [] { throw std::bad_alloc(); }, 2,
         "Not Enough Memory"},
    };
    for (const EndCase& k : cases) expect_restored_after(k);
}

TEST(Spine, CannotDetermineFileSystemType) {
    SimPC pc;
    pc.mkdir("C:\\WORK");
    pc.set_cwd("C:\\WORK");
    pc.break_drive('C');
    EXPECT_EQ(pc.run({}), 1);
    EXPECT_EQ(pc.row(1), "Cannot determine File System Type");
    EXPECT_EQ(pc.attr(0, 1), 12);
    EXPECT_EQ(pc.cwd(), "C:\\WORK");
    EXPECT_FALSE(pc.cursor_hidden());
    EXPECT_TRUE(pc.restored());
    EXPECT_FALSE(screen_holds(pc, "Quorvex"));
}

TEST(Spine, TheDosProgramAsksForNoFileSystem) {
    SimPC pc;
    pc.add_file("C:\\A.TXT");
    pc.break_drive('C');
    EXPECT_EQ(pc.run({}, Variant::Dos), 0);
    EXPECT_FALSE(screen_holds(pc, "Cannot determine"));
}

// ------------------------------------------- ends of a run with the whole lister

// The simulated PC of the end tests: the run starts in C:\WORK.
struct Started {
    SimPC pc;
    int start = 0, end = 0;
    Started() {
        pc.mkdir("C:\\WORK");
        pc.set_cwd("C:\\WORK");
        pc.cursor_shape(start, end);
    }
    void expect_restored(const char* what) {
        EXPECT_EQ(pc.cwd(), "C:\\WORK") << what;
        int s = -1, e = -1;
        pc.cursor_shape(s, e);
        EXPECT_EQ(s, start) << what;
        EXPECT_EQ(e, end) << what;
        EXPECT_FALSE(pc.cursor_hidden()) << what;
        EXPECT_TRUE(pc.restored()) << what;
    }
};

TEST(Spine, AnArgumentThatStopsTheRun) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* row;
    };
    const Case cases[] = {
        {{"NOSUCHDIR\\*.*"}, 1, "Invalid directory"},
        {{"Q:\\"}, 1, "Invalid drive specification"},
        {{"/?"}, 0, ""},
    };
    for (const Case& k : cases) {
        Started s;
        s.pc.add_drive('D', "FAT");
        s.pc.mkdir("D:\\ELSEWHERE");
        EXPECT_EQ(s.pc.run(k.args), k.status) << k.args[0];
        if (*k.row) {
            EXPECT_TRUE(screen_holds(s.pc, k.row)) << k.args[0] << "\n" << s.pc.dump();
        }
        EXPECT_FALSE(screen_holds(s.pc, "Volume in drive")) << k.args[0];
        s.expect_restored(k.args[0].c_str());
    }
}

TEST(Spine, ArgumentsAreUpperCasedAndAppliedInOrder) {
    Started s;
    s.pc.mkdir("C:\\WORK\\SRC");
    EXPECT_EQ(s.pc.run({"src", "/b", "/-b"}), 0);
    EXPECT_EQ(s.pc.row(6), "Directory of: C:\\WORK\\SRC\\*.*");
}

TEST(Spine, TheTreeEndsThroughTheCleanUp) {
    struct Case {
        std::vector<int> keys;
        const char* what;
    };
    const Case cases[] = {{{}, "whole tree"}, {{27}, "ESC at the tree's prompt"}};
    for (const Case& k : cases) {
        Started s;
        s.pc.add_drive('D', "FAT");
        for (int i = 0; i < 30; ++i) s.pc.mkdir("D:\\D" + std::to_string(100 + i));
        s.pc.set_keys(k.keys);
        EXPECT_EQ(s.pc.run({"/DT", "D:"}), 0) << k.what;
        EXPECT_TRUE(screen_holds(s.pc, "D129") != (k.keys.size() == 1)) << k.what << "\n" << s.pc.dump();
        s.expect_restored(k.what);
    }
}

TEST(Spine, TheTreeDriveComesFromTheFirstTwoArguments) {
    struct Case {
        std::vector<std::string> args;
        bool drive_d;
    };
    const Case cases[] = {
        {{"/DT", "D:"}, true}, {{"D:", "/DT"}, true}, {{"/DT", "/P", "D:"}, false}, {{"/DT"}, false},
        {{"/DT", "d:"}, true},
    };
    for (const Case& k : cases) {
        Started s;
        s.pc.add_drive('D', "FAT");
        s.pc.mkdir("D:\\ONLYHERE");
        EXPECT_EQ(s.pc.run(k.args), 0);
        EXPECT_EQ(screen_holds(s.pc, "ONLYHERE"), k.drive_d) << k.args.size() << "\n" << s.pc.dump();
        s.expect_restored("tree");
    }
}

TEST(Spine, ADriveErrorDuringTheListingEndsTheRun) {
    Started s;
    s.pc.add_file("C:\\WORK\\A.TXT", 10);
    s.pc.break_drive('C', true);
    EXPECT_EQ(s.pc.run({}), 1);
    EXPECT_FALSE(screen_holds(s.pc, "bytes free"));
    s.expect_restored("drive error");
}

TEST(Spine, NoMemoryWhileTheListingReadsGivesStatus2) {
    Started s;
    s.pc.add_file("C:\\WORK\\A.TXT", 10);
    Platform& real = s.pc.platform();
    int finds = 0;
    FaultyFs fs(real.fs, FaultyFs::At::Find, [&] {
        if (++finds > 1) throw std::bad_alloc();
    });
    Platform plat{fs, real.con, real.sys};
    EXPECT_EQ(qx_main(plat, Variant::Os2, {"QX_OS2"}), 2);
    EXPECT_TRUE(screen_holds(s.pc, "Not Enough Memory")) << s.pc.dump();
    s.expect_restored("no memory");
}

TEST(Spine, EscAtAListingPromptOfAWholeRun) {
    Started s;
    for (int i = 0; i < 40; ++i) s.pc.add_file("C:\\WORK\\F" + std::to_string(100 + i) + ".TXT", 10);
    s.pc.set_keys({27});
    EXPECT_EQ(s.pc.run({"/1"}), 0);
    EXPECT_EQ(s.pc.keys_waited(), 1);
    EXPECT_FALSE(screen_holds(s.pc, "bytes in"));
    EXPECT_FALSE(screen_holds(s.pc, "F139"));
    // The bottom rule and the disk summary below it.
    int y = s.pc.cursor_y();
    EXPECT_EQ(s.pc.row(y - 1), "104,857,600 bytes total 52,428,800 bytes free") << s.pc.dump();
    std::string rule;
    for (int i = 0; i < 79; ++i) rule += "\u2550";
    EXPECT_EQ(s.pc.row(y - 2), rule);
    s.expect_restored("ESC");
}

TEST(Spine, ClearScreenBeforeTheListing) {
    Started s;
    s.pc.platform().con.scr_write("OLD OUTPUT\nMORE\n");
    EXPECT_EQ(s.pc.run({"/C"}), 0);
    EXPECT_EQ(s.pc.row(2), "Quorvex/2 2.30.7");
    EXPECT_FALSE(screen_holds(s.pc, "OLD OUTPUT"));
}

TEST(Spine, DefaultListingWithNoConfiguration) {
    // Hidden and system entries are listed, directories first, by name.
    Started s;
    s.pc.add_file("C:\\WORK\\B.TXT", 1);
    s.pc.add_file("C:\\WORK\\A.TXT", 2, 0, 0, ATTR_HIDDEN | ATTR_SYSTEM);
    s.pc.mkdir("C:\\WORK\\ZDIR");
    EXPECT_EQ(s.pc.run({}), 0);
    int dir = find_row(s.pc, "ZDIR"), a = find_row(s.pc, "A       .TXT"), b = find_row(s.pc, "B       .TXT");
    EXPECT_TRUE(dir > 0 && dir < a && a < b) << s.pc.dump();
    EXPECT_TRUE(screen_holds(s.pc, "3 bytes in 3 files  104,857,600 bytes total 52,428,800 bytes free"));
}

}  // namespace
}  // namespace qx
