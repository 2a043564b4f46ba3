// The simulated PC the screen tests rely on: its screen must behave as the
// PC text screen and its drives as the host back-end, or every screen test
// built on it proves nothing.
#include "tests/support/sim_pc.h"

#include <gtest/gtest.h>

namespace qx::sim {
namespace {

// --- screen ---------------------------------------------------------------

TEST(SimPC, WritingInTheLastColumnWrapsAtOnce) {
    // Ten characters fill the 10-wide row and send the cursor to the next row at once, with no
    // pending wrap. Next, KL wraps to row 2, \r returns to column 0 so X overwrites K, and \n goes
    // to column 0 of row 3, as Y there shows.
    SimPC pc(10, 4);
    Console& con = pc.platform().con;
    con.scr_write("0123456789");
    EXPECT_EQ(pc.cursor_x(), 0);
    EXPECT_EQ(pc.cursor_y(), 1);
    con.scr_write("abcdefghijKL\rX\nY");
    EXPECT_TRUE(rows_match(pc, 0, {"0123456789", "abcdefghij", "XL", "Y"}));
}

TEST(SimPC, BottomScrollsWithNewRowInCurrentAttribute) {
    SimPC pc(10, 3);
    Console& con = pc.platform().con;
    // Cells start in attribute 7.
    EXPECT_EQ(pc.attr(0, 0), 7);
    con.set_attr(0x1E);
    // Writing d on the third row of a three-row screen scrolls once: row a leaves, and the new
    // bottom row is blanked in the current 0x1E rather than 7.
    con.scr_write("a\nb\nc\nd");
    EXPECT_TRUE(rows_match(pc, 0, {"b", "c", "d"}));
    EXPECT_EQ(pc.cursor_y(), 2);
    EXPECT_EQ(pc.attr(0, 0), 0x1E);
    EXPECT_EQ(pc.attr(5, 2), 0x1E);  // blank of the new row
    // A full last row scrolls too: the cursor waits at the start of a new row.
    con.scr_write("012345678");
    EXPECT_TRUE(rows_match(pc, 0, {"c", "d012345678", ""}));
    // Nine characters after d reach the last column, so the wrap scrolls again and the cursor ends
    // at column 0 of the fresh bottom row.
    EXPECT_EQ(pc.cursor_x(), 0);
    EXPECT_EQ(pc.cursor_y(), 2);
}

TEST(SimPC, ClearEolKeepsCursorAndGotoOutsideIsIgnored) {
    SimPC pc(10, 3);
    Console& con = pc.platform().con;
    // Thirteen characters leave abc on row 1; only row 0 is cleared below.
    con.scr_write("0123456789abc");
    con.goto_xy(4, 0);
    con.set_attr(0x40);
    con.clear_eol();
    // clear_eol blanks columns 4 to 9 in the current 0x40 and keeps columns 0 to 3 in 7; row()
    // trims trailing blanks, hence "0123".
    EXPECT_EQ(pc.row(0), "0123");
    EXPECT_EQ(pc.attr(3, 0), 7);
    EXPECT_EQ(pc.attr(4, 0), 0x40);
    EXPECT_EQ(pc.attr(9, 0), 0x40);
    EXPECT_EQ(pc.cursor_x(), 4);
    EXPECT_EQ(pc.cursor_y(), 0);
    // Each point lies one past an edge or below zero, and none moves the cursor from where
    // clear_eol left it.
    for (auto [x, y] : {std::pair{10, 0}, {0, 3}, {-1, 1}, {2, -1}}) {
        con.goto_xy(x, y);
        EXPECT_EQ(pc.cursor_x(), 4);
        EXPECT_EQ(pc.cursor_y(), 0);
    }
    // The driver clears with right and bottom one past the screen.
    con.clear_screen(0, 0, 10, 3);
    EXPECT_TRUE(rows_match(pc, 0, {"", "", ""}));
    // Cleared cells take the current attribute.
    EXPECT_EQ(pc.attr(9, 2), 0x40);
}

TEST(SimPC, WideCharactersTakeTwoCells) {
    SimPC pc(5, 3);
    Console& con = pc.platform().con;
    con.scr_write("a\xE6\x97\xA5" "b");  // a, one wide character, b
    // The wide character fills columns 1 and 2, its second cell holding an empty string, so b
    // lands in column 3 and the cursor in 4.
    EXPECT_EQ(pc.cell(1, 0).ch, "\xE6\x97\xA5");
    EXPECT_EQ(pc.cell(2, 0).ch, "");
    EXPECT_EQ(pc.cell(3, 0).ch, "b");
    EXPECT_EQ(pc.cursor_x(), 4);
    // No room for both halves in the last column: the character goes to the next row.
    con.scr_write("\xE6\x97\xA5");
    EXPECT_TRUE(rows_match(pc, 0, {"a\xE6\x97\xA5" "b", "\xE6\x97\xA5"}));
    // The character takes columns 0 and 1 of row 1, leaving the cursor at 2.
    EXPECT_EQ(pc.cursor_x(), 2);
    // Writing over one half blanks the other.
    con.goto_xy(1, 1);
    con.scr_write("x");
    // Writing x over the right half at column 1 blanks the left half at column 0.
    EXPECT_EQ(pc.row(1), " x");
    // A combining mark joins the character before it and takes no cell.
    con.scr_write("e\xCC\x81!");
    EXPECT_EQ(pc.row(1), " xe\xCC\x81!");
    // The e and its mark share column 2 and ! takes 3, so the cursor stands at 4.
    EXPECT_EQ(pc.cursor_x(), 4);
}

TEST(SimPC, CursorShapeAndKeysRunningOut) {
    SimPC pc;
    Console& con = pc.platform().con;
    int start, end;
    con.get_cursor_shape(start, end);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 7);
    con.hide_cursor();
    EXPECT_TRUE(pc.cursor_hidden());
    con.set_cursor_shape(start, end);
    EXPECT_FALSE(pc.cursor_hidden());

    pc.set_keys({27, 'x'});
    EXPECT_EQ(con.read_key(), 27);
    EXPECT_EQ(con.read_key(), 'x');
    // Once the queued keys run out each read returns 13, and keys_waited counts every read, the
    // two past the end included.
    EXPECT_EQ(con.read_key(), 13);
    EXPECT_EQ(con.read_key(), 13);
    EXPECT_EQ(pc.keys_waited(), 4);
}

TEST(SimPC, StandardOutputIsCaptured) {
    SimPC pc;
    pc.platform().con.write_stdout("one ");
    pc.platform().sys.out("two");
    // Console and System output join one captured stream in call order and leave the screen empty.
    EXPECT_EQ(pc.stdout_text(), "one two");
    EXPECT_EQ(pc.row(0), "");
}

// --- drives ---------------------------------------------------------------

// A drive C: with a small tree used by the find and path tests.
class SimPCDrive : public ::testing::Test {
protected:
    void SetUp() override {
        // WORK gets an explicit date and time, which its dot entries report later; HIDE.SYS is
        // hidden and system, and the masks 0x31, 0x21 and 0x23 leave it out while 0x37 finds it.
        pc.mkdir("C:\\WORK", ATTR_DIRECTORY, date(1995, 3, 3), time(13, 7));
        pc.add_file("C:\\WORK\\README", 10);
        pc.add_file("C:\\WORK\\Main.c", 20);
        pc.add_file("C:\\WORK\\notes.TXT", 30);
        pc.add_file("C:\\WORK\\HIDE.SYS", 40, 0, 0, ATTR_HIDDEN | ATTR_SYSTEM);
        pc.mkdir("C:\\WORK\\SRC");
        pc.add_file("C:\\ROOT.TXT", 1);
    }

    // Names found by one search, in order.
    std::vector<std::string> find(const std::string& pattern, int mask) {
        std::vector<std::string> names;
        FindData fd;
        SearchHandle h;
        // A nonzero status from find_first gives an empty list; otherwise names are taken until
        // find_next stops returning 0.
        if (fs.find_first(pattern, mask, fd, h) != 0) return names;
        do names.push_back(fd.name);
        while (fs.find_next(h, fd) == 0);
        return names;
    }

    SimPC pc;
    // Declared after pc, so it binds to the simulated PC's file system once pc is built.
    FileSystem& fs = pc.platform().fs;
};

TEST_F(SimPCDrive, WildcardsOverTheWholeNameWithoutCase) {
    using V = std::vector<std::string>;
    struct Case {
        const char* pattern;
        V names;
    } cases[] = {
        {"C:\\WORK\\*.*", {".", "..", "README", "Main.c", "notes.TXT", "SRC"}},
        {"C:\\WORK\\*", {".", "..", "README", "Main.c", "notes.TXT", "SRC"}},
        {"C:\\WORK\\*.txt", {"notes.TXT"}},
        {"C:\\WORK\\MAIN.?", {"Main.c"}},
        {"C:\\WORK\\MAIN?", {}},
        {"C:\\WORK\\*E*", {"README", "notes.TXT"}},
        {"C:\\WORK\\readme", {"README"}},
        {"C:\\WORK\\????.*", {"Main.c"}},
        {"C:\\WORK\\READ??.*", {"README"}},
        {"C:\\WORK\\NOPE\\*.*", {}},
    };
    // The rows show that a pattern covers the whole name ("MAIN?" is one character short of
    // Main.c), that "*.*" and "*" find the same names, and that case is ignored both ways; under
    // this mask the dot entries and SRC are listed but HIDE.SYS is not.
    for (auto& c : cases) EXPECT_EQ(find(c.pattern, 0x31), c.names) << c.pattern;
}

TEST_F(SimPCDrive, AttributeMaskAndDotEntries) {
    using V = std::vector<std::string>;
    // Under this mask the dot entries and SRC disappear, and 0x23 lists the same three files.
    EXPECT_EQ(find("C:\\WORK\\*.*", 0x21), (V{"README", "Main.c", "notes.TXT"}));
    EXPECT_EQ(find("C:\\WORK\\*.*", 0x23), (V{"README", "Main.c", "notes.TXT"}));
    EXPECT_EQ(find("C:\\WORK\\*.*", 0x37), (V{".", "..", "README", "Main.c", "notes.TXT", "HIDE.SYS", "SRC"}));
    // The root has no dot entries.
    EXPECT_EQ(find("C:\\*.*", 0x37), (V{"WORK", "ROOT.TXT"}));

    FindData fd;
    SearchHandle h;
    // The ".." entry in WORK reports WORK's own date and time from SetUp, with size 0.
    ASSERT_EQ(fs.find_first("C:\\WORK\\..", 0x10, fd, h), 0);
    EXPECT_EQ(fd.attrib, ATTR_DIRECTORY);
    EXPECT_EQ(fd.fdate, date(1995, 3, 3));
    EXPECT_EQ(fd.ftime, time(13, 7));
    EXPECT_EQ(fd.size, 0u);
    // A single name is found without regard to case and reports its stored size.
    ASSERT_EQ(fs.find_first("C:\\WORK\\NOTES.TXT", 0x31, fd, h), 0);
    EXPECT_EQ(fd.size, 30u);
}

TEST_F(SimPCDrive, PathFormsResolveAgainstPerDriveDirectories) {
    // Changing to a directory on D: records it as D:'s directory but keeps C: current, so the
    // relative path after it resolves from C:\.
    pc.add_drive('D', "HPFS", "DATA");
    pc.mkdir("D:\\Long Dir\\Inner");
    ASSERT_EQ(fs.change_dir("d:\\long dir"), 0);
    EXPECT_EQ(pc.cwd(), "C:\\");  // drive kept
    ASSERT_EQ(fs.change_dir("work\\src"), 0);
    EXPECT_EQ(pc.cwd(), "C:\\WORK\\SRC");

    struct Case {
        const char* path;
        std::optional<std::string> full;
    } cases[] = {
        {"", "C:\\WORK\\SRC"},
        {".", "C:\\WORK\\SRC"},
        {"..", "C:\\WORK"},
        {"..\\main.C", "C:\\WORK\\Main.c"},
        {"..\\..\\..", "C:\\"},
        {"c:", "C:\\WORK\\SRC"},
        {"C:NEW.TXT", "C:\\WORK\\SRC\\NEW.TXT"},
        {"\\work\\*.*", "C:\\WORK\\*.*"},
        {"C:/WORK/readme", "C:\\WORK\\README"},
        {"D:", "D:\\Long Dir"},
        {"D:INNER\\", "D:\\Long Dir\\Inner"},
        {"D:\\", "D:\\"},
        {"C:\\NOPE\\X", std::nullopt},
        {"C:\\ROOT.TXT\\X", std::nullopt},
        {"E:\\", std::nullopt},
    };
    // The rows show that "" and "." give the current directory, ".." stops at the root, a drive
    // alone gives that drive's own directory, the stored spelling replaces the typed one, slashes
    // become backslashes, a trailing backslash goes, wildcards and a missing last part are kept,
    // and a missing directory, a file used as a directory or an unknown drive give nullopt.
    for (auto& c : cases) EXPECT_EQ(fs.full_path(c.path), c.full) << c.path;

    // Failed changes leave the current directory as it was; change_drive_dir then moves to D: and
    // the directory D: remembered.
    EXPECT_NE(fs.change_dir("C:\\ROOT.TXT"), 0);
    EXPECT_NE(fs.change_drive_dir("E:"), 0);
    EXPECT_NE(fs.change_drive_dir("D:\\NOPE"), 0);
    EXPECT_EQ(pc.cwd(), "C:\\WORK\\SRC");
    ASSERT_EQ(fs.change_drive_dir("D:"), 0);
    EXPECT_EQ(pc.cwd(), "D:\\Long Dir");
    EXPECT_TRUE(fs.drive_exists('C'));
    EXPECT_FALSE(fs.drive_exists('E'));
}

TEST_F(SimPCDrive, ExactSpellingIsFoundBeforeOtherCase) {
    pc.add_file("C:\\WORK\\readme", 99);
    // A name stored in exactly the typed spelling wins; the third spelling resolves to README.
    EXPECT_EQ(fs.full_path("C:\\WORK\\readme"), "C:\\WORK\\readme");
    EXPECT_EQ(fs.full_path("C:\\WORK\\README"), "C:\\WORK\\README");
    EXPECT_EQ(fs.full_path("C:\\WORK\\Readme"), "C:\\WORK\\README");
}

TEST_F(SimPCDrive, TreeEaSizesFilesAndVolumes) {
    pc.mkdir("C:\\WORK\\SRC\\DEEP", ATTR_DIRECTORY | ATTR_HIDDEN);
    pc.mkdir("C:\\ALPHA");
    // read_dirtree returns the first subdirectory of the path, with its own subdirectories under
    // child and its siblings under next; WORK comes before ALPHA, the order they were made here,
    // and a directory with none gives null.
    auto tree = fs.read_dirtree("C:\\");
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->name, "WORK");
    ASSERT_TRUE(tree->child);
    EXPECT_EQ(tree->child->name, "SRC");
    ASSERT_TRUE(tree->child->child);
    // The hidden DEEP keeps its attributes in the tree.
    EXPECT_EQ(tree->child->child->attrib, ATTR_DIRECTORY | ATTR_HIDDEN);
    ASSERT_TRUE(tree->next);
    EXPECT_EQ(tree->next->name, "ALPHA");
    EXPECT_FALSE(tree->next->next);
    EXPECT_FALSE(fs.read_dirtree("C:\\ALPHA"));

    // The sixth argument is the size get_easize reports and the last is the file's contents.
    pc.add_file("C:\\WORK\\FILES.BBS", 0, 0, 0, ATTR_ARCHIVE, 12, "MAIN.C  the main file\r\n");
    std::string text;
    // read_file ignores case in the path and fails on a directory.
    ASSERT_TRUE(fs.read_file("c:\\work\\files.bbs", text));
    EXPECT_EQ(text, "MAIN.C  the main file\r\n");
    EXPECT_FALSE(fs.read_file("C:\\WORK", text));
    EXPECT_EQ(fs.get_easize("C:\\WORK", "files.bbs"), 12);
    EXPECT_EQ(find("C:\\WORK\\FILES.BBS", 0x31).size(), 1u);

    // D: gets 1000 × 4096 bytes in all and 10 × 4096 free; the product of the three unit fields
    // must give the total, and the free space comes back as 10 units.
    pc.add_drive('D', "HPFS", "DATA", 1000ull * 4096, 10ull * 4096);
    pc.add_drive('E', "CDFS");
    EXPECT_EQ(fs.get_fsname("D:"), "HPFS");
    EXPECT_EQ(fs.get_volume("D:"), "DATA");
    // A drive with no label gives an empty volume name, unlike the broken drive below, which gives
    // nullopt.
    EXPECT_EQ(fs.get_volume("E:"), "");
    DiskInfo di;
    ASSERT_TRUE(fs.get_dinfo("D:", di));
    EXPECT_EQ(di.total_units * di.sectors_per_unit * di.bytes_per_sector, 1000ull * 4096);
    EXPECT_EQ(di.free_units, 10u);
}

TEST_F(SimPCDrive, BrokenDrives) {
    pc.add_drive('A', "FAT");
    // A broken drive reports no file-system name, no volume and no disk information.
    pc.break_drive('A');
    EXPECT_EQ(fs.get_fsname("A:"), "");
    EXPECT_EQ(fs.get_volume("A:"), std::nullopt);
    DiskInfo di;
    EXPECT_FALSE(fs.get_dinfo("A:", di));

    // With the second argument true the drive still names its file system, but a search or a tree
    // read throws DriveError carrying the drive letter and code 2.
    pc.break_drive('C', true);
    EXPECT_EQ(fs.get_fsname("C:"), "FAT");
    FindData fd;
    SearchHandle h;
    try {
        fs.find_first("C:\\*.*", 0x37, fd, h);
        FAIL() << "no DriveError";
    } catch (const DriveError& e) {
        EXPECT_EQ(e.drive, 'C');
        EXPECT_EQ(e.code, 2);
    }
    EXPECT_THROW(fs.read_dirtree("C:\\"), DriveError);
}

TEST(SimPCSystem, HostFilesAndDrivePaths) {
    SimPC pc;
    System& sys = pc.platform().sys;
    // QXINI is not set in the simulated environment.
    EXPECT_EQ(sys.get_env("QXINI"), std::nullopt);
    EXPECT_EQ(sys.get_exepath(), "C:\\QX\\QX_OS2.EXE");
    pc.add_file("C:\\QX\\QX.INI", 0, 0, 0, ATTR_ARCHIVE, 0, "[x]\n");
    std::string text;
    // A drive path reaches the simulated drive, matched without case.
    ASSERT_TRUE(sys.read_host_file("C:\\QX\\qx.ini", text));
    EXPECT_EQ(text, "[x]\n");

    // Host files are kept apart from the drives and are case-blind only in the last component;
    // renaming a file onto its own name fails.
    pc.add_host_file("/etc/qx/QX.INI", "old");
    ASSERT_TRUE(sys.read_host_file("/etc/qx/qx.ini", text));
    EXPECT_EQ(text, "old");
    EXPECT_FALSE(sys.read_host_file("/etc/QX/qx.ini", text));  // only the last component is case-blind
    EXPECT_NE(sys.rename_file("/etc/qx/QX.INI", "/etc/qx/QX.INI"), 0);
    ASSERT_EQ(sys.rename_file("/etc/qx/QX.INI", "/etc/qx/QX.OLD"), 0);
    EXPECT_FALSE(sys.file_exists("/etc/qx/QX.INI"));
    EXPECT_EQ(pc.host_file("/etc/qx/QX.OLD"), "old");
    pc.fail_host_writes(true);
    // With host writes failing, write_host_file returns false and creates nothing.
    EXPECT_FALSE(sys.write_host_file("/etc/qx/QX.INI", "new"));
    EXPECT_FALSE(pc.has_host_file("/etc/qx/QX.INI"));

    pc.set_stdin_words({"Y", "N"});
    EXPECT_EQ(sys.read_word(), "Y");
    EXPECT_EQ(sys.read_word(), "N");
    // When the words run out, read_word returns an empty string.
    EXPECT_EQ(sys.read_word(), "");
}

TEST(SimPCSystem, RowsMatchShowsBothRows) {
    SimPC pc(20, 3);
    pc.platform().con.scr_write("hello\nworld");
    EXPECT_TRUE(rows_match(pc, 0, {"hello", "world"}));
    // A mismatch gives a failed result whose message prints the expected and the actual row
    // between bars, aligned.
    auto r = rows_match(pc, 1, {"word"});
    ASSERT_FALSE(r);
    EXPECT_NE(std::string(r.message()).find("expected|word|\n     actual|world|"), std::string::npos) << r.message();
}

}  // namespace
}  // namespace qx::sim
