// The description cleaners, the 39-cell wrap and the lookup in a
// description file.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lister/lister.h"
#include "tests/support/sim_pc.h"

namespace qx {
namespace {

struct StripCase {
    const char* in;
    const char* out;
};

TEST(StripField, RemovesALeadingBracketedField) {
    const StripCase cases[] = {
        {"  [ 12]  A sentence", "A sentence"},
        {"[3]text", "text"},
        {"         [9] nine blanks before", "nine blanks before"},
        {"          [9] ten blanks before", "          [9] ten blanks before"},
        {"  [ no closing bracket", ""},
        {"word [12] text", "word [12] text"},
        {"[12]", ""},
        {"no field at all", "no field at all"},
        {"", ""},
        {"   ", "   "},
    };
    for (const auto& k : cases) {
        std::string t = k.in;
        strip_field(t);
        EXPECT_EQ(t, k.out) << "from '" << k.in << "'";
    }
}

TEST(StripAscii, KeepsOnlyPrintableAscii) {
    const StripCase cases[] = {
        {"a\tb", "ab"},
        {"caf\xc3\xa9 \x82t\xe9", "caf t"},
        {"\x7f" "del\x1f", "del"},
        {"plain ~ text", "plain ~ text"},
    };
    for (const auto& k : cases) {
        std::string t = k.in;
        strip_ascii(t);
        EXPECT_EQ(t, k.out) << "from '" << k.in << "'";
    }
}

struct WrapCase {
    std::string text;
    int describemax;
    std::vector<std::string> pieces;
};

TEST(DescriptionPieces, WrapsAt39CellsOnBlanks) {
    const std::string w39(39, 'x'), w50(50, 'y'), y39(39, 'y');
    const std::string four = "aaaa bbbb cccc dddd eeee ffff gggg hhhhh iiii";  // 45 characters
    const WrapCase cases[] = {
        {"", 0, {}},
        {w39, 0, {w39}},
        {w50, 0, {y39, std::string(11, 'y')}},
        // The piece ends at its last blank, which it keeps.
        {four, 0, {"aaaa bbbb cccc dddd eeee ffff gggg ", "hhhhh iiii"}},
        // A blank right after 39 characters: no shortening, the blank is dropped.
        {w39 + " next", 0, {w39, "next"}},
        // Only the first character is a blank: cut hard.
        {" " + std::string(45, 'z'), 0, {std::string(38, 'z'), std::string(7, 'z')}},
        // /Q: only the first piece.
        {four, 1, {"aaaa bbbb cccc dddd eeee ffff gggg "}},
        {w50 + " " + w50, 2, {y39, std::string(11, 'y') + " "}},
    };
    for (const auto& k : cases) {
        std::vector<std::string> got;
        for (auto p : description_pieces(k.text, k.describemax, true)) got.emplace_back(p);
        EXPECT_EQ(got, k.pieces) << "text '" << k.text << "' max " << k.describemax;
    }
}

TEST(DescriptionPieces, CountsCellsAndNeverSplitsACharacter) {
    // 20 wide characters (40 cells): 19 fit in 39 cells.
    std::string wide;
    for (int i = 0; i < 20; ++i) wide += "\xe4\xb8\xad";  // U+4E2D
    auto p = description_pieces(wide, 0, true);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].size(), 19u * 3);
    EXPECT_EQ(p[1], "\xe4\xb8\xad");

    // 45 two-byte letters: 39 characters in the first piece, not 39 bytes.
    std::string accented;
    for (int i = 0; i < 45; ++i) accented += "\xc3\xa9";
    p = description_pieces(accented, 0, true);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].size(), 39u * 2);

    // On a byte terminal every byte is a character.
    p = description_pieces(accented, 0, false);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].size(), 39u);
}

// Which file a directory's listing takes its descriptions from.
TEST(ChooseDescriptionFile, FilesBbsWinsAndUnreadableFilesCountAsAbsent) {
    struct Case {
        std::vector<std::string> files;  // names created in C:\\WORK
        std::string dir;                 // a directory created there, or ""
        int ndos, bbs;
        std::string text;
    };
    const Case cases[] = {
        {{}, "", 0, 0, ""},
        {{"descript.ion"}, "", 1, 0, "descript.ion"},
        {{"FILES.BBS"}, "", 0, 1, "FILES.BBS"},
        {{"DESCRIPT.ION", "files.bbs"}, "", 0, 1, "files.bbs"},
        {{}, "FILES.BBS", 0, 0, ""},
        // FILES.BBS wins even when it cannot be read: then there is none.
        {{"DESCRIPT.ION"}, "FILES.BBS", 0, 0, ""},
    };
    for (const Case& k : cases) {
        sim::SimPC pc;
        pc.mkdir("C:\\WORK");
        for (const std::string& f : k.files) pc.add_file("C:\\WORK\\" + f, 3, 0, 0, ATTR_HIDDEN, 0, f);
        if (!k.dir.empty()) pc.mkdir("C:\\WORK\\" + k.dir);
        Context c(pc.platform(), Variant::Os2);
        choose_description_file(c, "C:\\WORK\\*.*");
        EXPECT_EQ(c.options.is_ndos, k.ndos) << k.text;
        EXPECT_EQ(c.options.is_files_bbs, k.bbs) << k.text;
        EXPECT_EQ(c.desc_buffer, k.text);

        Context dos(pc.platform(), Variant::Dos);
        choose_description_file(dos, "C:\\WORK\\*.*");
        EXPECT_EQ(dos.options.is_ndos + dos.options.is_files_bbs, 0);
    }
}

TEST(DecideDescriptions, ReadsInOneColumnOrWithAutoDescribeAndRToggles) {
    struct Case {
        int columns, autoselect, autodesc, r_option;
        bool read, looked_up;
    };
    const Case cases[] = {
        {1, 0, 0, 0, true, true},   {1, 0, 0, 1, false, false}, {4, 1, 1, 0, true, true},
        {4, 1, 1, 1, false, false}, {4, 1, 0, 0, false, false}, {2, 0, 1, 1, true, false},
    };
    for (const Case& k : cases) {
        sim::SimPC pc;
        pc.add_file("C:\\FILES.BBS", 0, 0, 0, ATTR_ARCHIVE, 0, "A.TXT text\r\n");
        Context c(pc.platform(), Variant::Os2);
        c.columns = k.columns;
        c.fo.autoselect = k.autoselect;
        c.fo.autodesc = k.autodesc;
        c.r_option = k.r_option;
        choose_description_file(c, "C:\\*.*");
        decide_descriptions(c);
        FileEntry e;
        e.name = "a.txt";
        keep_description(c, e);
        EXPECT_EQ(c.desc_read, k.read) << k.columns << k.autoselect << k.autodesc << k.r_option;
        EXPECT_EQ(e.desc_index >= 0, k.looked_up) << k.columns << k.autoselect << k.autodesc << k.r_option;
        EXPECT_EQ(c.options.is_files_bbs, 1);  // in use whether or not it was read
    }
}

// The lookup, on a context whose description file is given directly.
class Lookup : public ::testing::Test {
protected:
    sim::SimPC pc;
    Context c{pc.platform(), Variant::Os2};

    void use(const std::string& file) {
        c.columns = 1;
        c.options.is_files_bbs = 1;
        c.desc_open = true;
        c.desc_buffer = file;
        ASSERT_TRUE(read_descriptions(c));
    }
    std::string find(const std::string& name) {
        std::string out;
        return grab_description(c, name, out) ? out : "<none>";
    }
};

TEST_F(Lookup, FindsTheLineThatBeginsWithTheName) {
    use("FILE.COM The command\r\n"
        "readme.txt  Read me first\r\n"
        "FILE.C C source\r\n"
        "DATA.C data, mentions FILE.H in passing\r\n"
        "FILE.H\r\n"
        "FILE.H a later line is not taken\r\n"
        "LAST.TXT no line end");
    const StripCase cases[] = {
        {"FILE.C", "C source"},          // not FILE.COM's line
        {"FILE.COM", "The command"},
        {"README.TXT", " Read me first"}, // case-blind; the second blank stays
        {"A.C", "<none>"},               // inside DATA.C does not count
        {"FILE.H", "<none>"},            // its line holds the name alone
        {"LAST.TXT", "no line end"},
        {"MISSING", "<none>"},
    };
    for (const auto& k : cases) EXPECT_EQ(find(k.in), k.out) << k.in;
}

TEST_F(Lookup, LooksOnPastOtherUsesOfTheName) {
    use("OTHER mentions NAME.EXT first\nNAME.EXTRA longer name\nNAME.EXT the right one\n");
    EXPECT_EQ(find("NAME.EXT"), "the right one");
}

TEST_F(Lookup, HandlesLfAndCrLineEndsAndCtrlZ) {
    use("ONE first\nTWO second\rTHREE third\r\nFOUR fourth\x1A" "FIVE after the end\r\n");
    EXPECT_EQ(find("ONE"), "first");
    EXPECT_EQ(find("TWO"), "second");
    EXPECT_EQ(find("THREE"), "third");
    EXPECT_EQ(find("FOUR"), "fourth");
    EXPECT_EQ(find("FIVE"), "<none>");
}

TEST_F(Lookup, NamesWithBlanksAndLongTexts) {
    std::string longtext(1500, 'q');
    use("MY NOTES.TXT old notes\nMY FILE.TXT my file\nBIG " + longtext + "\n");
    EXPECT_EQ(find("MY FILE.TXT"), "my file");
    EXPECT_EQ(find("BIG").size(), 1024u);
}

TEST_F(Lookup, CleansAndConvertsTheText) {
    c.fo.stripfield = 1;
    c.fo.hibitfilter = 1;
    use("A.ZIP   [ 12]  Archive\t\x82t\xe9\n");
    EXPECT_EQ(find("A.ZIP"), "Archivet");

    Context d{pc.platform(), Variant::Os2};
    d.utf8 = true;
    d.desc_open = true;
    d.options.is_ndos = 1;
    d.desc_buffer = "CAFE.TXT caf\x82 \xc9t\xe9\nUTF.TXT caf\xc3\xa9\n";
    ASSERT_TRUE(read_descriptions(d));
    std::string out;
    ASSERT_TRUE(grab_description(d, "CAFE.TXT", out));
    EXPECT_EQ(out, "caf\xc3\xa9 \xe2\x95\x94t\xce\x98");  // code page 437 read as such
    ASSERT_TRUE(grab_description(d, "UTF.TXT", out));
    EXPECT_EQ(out, "caf\xc3\xa9");  // UTF-8 kept
}

TEST_F(Lookup, KeepsEveryDescription) {
    std::string file;
    for (int i = 0; i < 2500; ++i) file += "F" + std::to_string(i) + " text " + std::to_string(i) + "\n";
    use(file);
    for (int i = 0; i < 2500; ++i) {
        FileEntry e;
        e.name = "f" + std::to_string(i);
        keep_description(c, e);
        ASSERT_EQ(e.desc_index, i);
    }
    EXPECT_EQ(c.num_descriptions, 2500);
    EXPECT_EQ(c.descript[2499], "text 2499");
}

}  // namespace
}  // namespace qx
