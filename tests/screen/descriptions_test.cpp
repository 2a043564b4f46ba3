// Descriptions drawn on the simulated PC: the wrap into the column that
// starts at 40, the pause inside a description, whole one-column listings
// with FILES.BBS and DESCRIPT.ION, and which layouts open the file at all.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "lister/lister.h"
#include "tests/support/forwarding_fs.h"
#include "tests/support/sim_pc.h"

namespace qx {
namespace {

using sim::SimPC;

// Forty blanks written first put the cursor at column 40, so each expected row starts with COL and
// every wrapped piece must start again at that column.
const std::string COL(40, ' ');  // the cells before the description column

// --- the drawing step on its own ---------------------------------------------

struct DrawCase {
    std::string text;
    // The cases show that 0 draws every piece of the text, while 1 stops after the first row.
    int describemax;
    std::vector<std::string> rows;  // rows 0.. after the text is drawn at column 40
};

// Each row of the description column holds 39 cells, from column 40 to 78. Thirty-nine x's fit one
// row exactly, and fifty y's split 39 and 11. The wrap breaks at a blank: "A first piece that is
// long enough to" is 36 cells, and adding " wrap" would need 41. Leading blanks are dropped, and
// the tab and ESC bytes are shown as '?'.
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
    // Each case gets a fresh simulated PC and Context, so no cursor, page count or setting carries
    // over from the case before.
    for (const DrawCase& k : cases) {
        SimPC pc;
        Settings setup;
        Context c(pc.platform(), Variant::Os2, setup);
        setup.fo.describemax = k.describemax;
        put_text(c, COL);
        std::string text = k.text;
        // The 11 passed here is the attribute that PauseInsideADescription expects on text drawn
        // after a pause. GoOn is the only reply here, because no page fills.
        EXPECT_EQ(display_description(c, text, 11), PauseReply::GoOn);
        EXPECT_TRUE(sim::rows_match(pc, 0, k.rows)) << "text '" << k.text << "'";
    }
}

// 27 is ESC and 120 is 'x'. Both wait for exactly one key; only ESC turns the pause into Quit.
TEST(DisplayDescription, PauseInsideADescription) {
    for (int key : {27, 120}) {
        SimPC pc;
        pc.set_keys({key});
        Settings setup;
        Context c(pc.platform(), Variant::Os2, setup);
        // The count already equals height_1 before anything is drawn, so the first row break
        // inside the description waits for a key before the second piece.
        c.pager.pages.lines_displayed = c.pager.pages.height_1;  // the page is full
        put_text(c, COL);
        fg(c, 11);
        std::string text = std::string(39, 'a') + " second piece";
        EXPECT_EQ(display_description(c, text, 11), key == 27 ? PauseReply::Quit : PauseReply::GoOn);
        EXPECT_EQ(pc.keys_waited(), 1);
        if (key == 27) {
            // After ESC only the first piece stays, and the prompt's row is left empty.
            EXPECT_TRUE(sim::rows_match(pc, 0, {COL + std::string(39, 'a'), ""})) << pc.dump();
        } else {
            // The text goes on in the description column of the prompt's row.
            EXPECT_TRUE(sim::rows_match(pc, 0, {COL + std::string(39, 'a'), COL + "second piece", ""})) << pc.dump();
            // The second piece is drawn in attribute 11, the value given to display_description,
            // whatever colour the prompt used on that row.
            EXPECT_EQ(pc.attr(40, 1), 11);
        }
    }
}

// --- whole one-column listings ------------------------------------------------

// What the row of `field` shows from the description column on.
std::string desc_of(const SimPC& pc, const std::string& field) {
    // "<no row>" differs from any real description, so a missing entry fails visibly instead of
    // comparing equal to an empty text.
    int y = find_row(pc, field);
    if (y < 0) return "<no row>";
    std::string r = pc.row(y);
    // Rows shorter than 41 cells mean nothing was drawn in the description column, and they give
    // "".
    return r.size() > 40 ? r.substr(40) : "";
}

// A PC whose directory C:\W holds the files given (name and content).
void fill(SimPC& pc, const std::vector<std::pair<std::string, std::string>>& files) {
    // QXINI points at a path that fill never creates, so no configuration file made here changes
    // the layout.
    pc.set_env("QXINI", "C:\\NONE\\QX.INI");
    // Every file gets its content's size and the date and time that the listing shows as " 3-03-95
    // 1:07p".
    pc.mkdir("C:\\W");
    for (const auto& [name, content] : files)
        pc.add_file("C:\\W\\" + name, content.size(), sim::date(1995, 3, 3), sim::time(13, 7), ATTR_ARCHIVE, 0, content);
}

// The same name is described in both files, and only the FILES.BBS text is shown. The two blanks
// after the name in that line are skipped, and the first 40 cells of the row hold exactly the
// date, time, size and name field.
TEST(DescListing, FilesBbsWinsAndTheTextStartsInItsColumn) {
    SimPC pc;
    fill(pc, {{"README.TXT", ""},
              {"DESCRIPT.ION", "README.TXT from descript.ion\r\n"},
              {"FILES.BBS", "README.TXT  Read me first\r\n"}});
    ASSERT_EQ(pc.run({"C:\\W", "/1"}), 0);
    EXPECT_EQ(desc_of(pc, "README  .TXT"), "Read me first") << pc.dump();
    EXPECT_EQ(pc.row(find_row(pc, "README  .TXT")).substr(0, 40), " 3-03-95  1:07p         0  README  .TXT ");
}

// The same FILES.BBS is read with CR LF and with bare LF line ends, and both must give identical
// descriptions. The bytes after "caf" and "cr" must come out as the accented letters that the
// expectations spell.
TEST(DescListing, LineEndsNamesAndCodePage437) {
    struct Case {
        const char* what;
        std::string bbs;
    };
    const Case cases[] = {
        {"CR LF", "FILE.COM The command\r\nFILE.C  C source\r\nCAFE.TXT caf\x82 cr\x8Ame\r\n"},
        {"LF", "FILE.COM The command\nFILE.C  C source\nCAFE.TXT caf\x82 cr\x8Ame\n"},
    };
    for (const Case& k : cases) {
        SimPC pc;
        fill(pc, {{"FILE.C", ""}, {"FILE.COM", ""}, {"CAFE.TXT", ""}, {"FILES.BBS", k.bbs}});
        pc.run({"C:\\W", "/1"});
        // The blank after ".C" keeps find_row from matching the FILE.COM row, whose field begins
        // with the same characters.
        EXPECT_EQ(desc_of(pc, "FILE    .C "), "C source") << k.what << "\n" << pc.dump();
        EXPECT_EQ(desc_of(pc, "FILE    .COM"), "The command") << k.what;
        EXPECT_EQ(desc_of(pc, "CAFE    .TXT"), "caf\u00e9 cr\u00e8me") << k.what;
    }
}

// With /Q only the first 36-cell piece is drawn. B's row follows A's directly, so no second
// description row was added.
TEST(DescListing, QShowsOnlyTheFirstPiece) {
    SimPC pc;
    fill(pc, {{"A.TXT", ""}, {"B.TXT", ""}, {"FILES.BBS", "A.TXT A first piece that is long enough to wrap around once\r\n"}});
    pc.run({"C:\\W", "/1", "/Q"});
    int y = find_row(pc, "A       .TXT");
    ASSERT_GE(y, 0) << pc.dump();
    EXPECT_EQ(desc_of(pc, "A       .TXT"), "A first piece that is long enough to");
    EXPECT_NE(pc.row(y + 1).find("B       .TXT"), std::string::npos) << pc.dump();
}

// Each /R flips whether descriptions are drawn: one /R hides them, and a second shows them again.
// "//" on its own shows them for this single entry, while /2 with /R shows none.
TEST(DescListing, ROptionAgainstColumnsAndAutoDescribe) {
    struct Case {
        std::vector<std::string> sw;
        bool shown;
    };
    const Case cases[] = {
        {{"/1"}, true},         {{"/1", "/R"}, false}, {{"/1", "/R", "/R"}, true},
        {{"//"}, true},         {{"//", "/R"}, false}, {{"/2", "/R"}, false},
    };
    for (const Case& k : cases) {
        SimPC pc;
        fill(pc, {{"README.TXT", ""}, {"FILES.BBS", "README.TXT Read me first\r\n"}});
        std::vector<std::string> args = {"C:\\W"};
        args.insert(args.end(), k.sw.begin(), k.sw.end());
        pc.run(args);
        // The last switch of each case names it in the failure message.
        EXPECT_EQ(screen_text(pc).find("Read me first") != std::string::npos, k.shown) << k.sw.back() << "\n" << pc.dump();
    }
}

// Entries of two description lines each fill the first page; ESC at the
// pause inside a description ends the listing after that entry.
TEST(DescListing, EscAtADescriptionPauseEndsTheListing) {
    std::vector<std::pair<std::string, std::string>> files;
    std::string bbs;
    // The twenty entries A10 to A29 each get a FILES.BBS line long enough to need two description
    // rows, so the first page fills partway through the list.
    for (int i = 10; i < 30; ++i) {
        const std::string n = "A" + std::to_string(i);
        files.push_back({n + ".TXT", ""});
        bbs += n + ".TXT first piece of entry " + n + " and more text, second piece " + n + "\r\n";
    }
    files.push_back({"FILES.BBS", bbs});
    SimPC pc;
    fill(pc, files);
    pc.set_keys({27});
    pc.run({"C:\\W", "/1", "/P"});
    // Exactly one pause happens, and its ESC ends the run.
    EXPECT_EQ(pc.keys_waited(), 1);
    const std::string text = screen_text(pc);
    int last = -1;
    for (int i = 10; i < 30; ++i)
        if (text.find("A" + std::to_string(i) + "     .TXT") != std::string::npos) last = i;
    // The last entry on screen must lie strictly between the first and the last, so the listing
    // stopped partway.
    ASSERT_GT(last, 10) << pc.dump();
    ASSERT_LT(last, 29) << pc.dump();
    const std::string n = "A" + std::to_string(last);
    // The last entry shown has its first piece but not its second, while the entry before it has
    // both: the pause came inside the last entry's description.
    EXPECT_NE(text.find("first piece of entry " + n), std::string::npos) << pc.dump();
    EXPECT_EQ(text.find("second piece " + n), std::string::npos) << pc.dump();
    EXPECT_NE(text.find("second piece A" + std::to_string(last - 1)), std::string::npos) << pc.dump();
    // The bottom rule takes the erased prompt's row, right below the entry.
    const int y = find_row(pc, n + "     .TXT");
    // The row under the last entry is not empty, and "bytes free" sits two rows below the entry.
    EXPECT_NE(pc.row(y + 1), "") << pc.dump();
    EXPECT_EQ(find_row(pc, "bytes free"), y + 2) << pc.dump();
    // The "bytes in" total is left out after ESC, while the free-space line is still drawn.
    EXPECT_EQ(text.find("bytes in"), std::string::npos) << pc.dump();
    EXPECT_NE(text.find("bytes free"), std::string::npos) << pc.dump();
}

// --- when the file is opened ---------------------------------------------------

// Forwards to the simulated PC and counts the openings of files named
// FILES.BBS: those that read the text and those that only try the file.
class CountingFs : public sim::ForwardingFs {
public:
    explicit CountingFs(FileSystem& inner) : ForwardingFs(inner) {}
    int reads = 0, tries = 0;

    std::shared_ptr<const NameList> search_names(const SearchHandle& h) override { return in_.search_names(h); }
    bool read_file(const std::string& p, std::string& o) override {
        count(p, true);
        return in_.read_file(p, o);
    }
    bool read_file_pieces(const std::string& p, const std::function<bool(std::string_view)>& take) override {
        // A call without a take function counts as a try, and one with a function counts as a
        // read.
        count(p, static_cast<bool>(take));
        return in_.read_file_pieces(p, take);
    }

private:
    void count(const std::string& path, bool read) {
        // Paths shorter than nine characters return first, because compare with a start position
        // past the end would throw. The match is case-sensitive, so only names ending in
        // upper-case "FILES.BBS" are counted.
        if (path.size() < 9 || path.compare(path.size() - 9, 9, "FILES.BBS") != 0) return;
        ++(read ? reads : tries);
    }
};

// On a long-name volume the configured count is one column and the
// automatic choice makes it more where the entries fill more than a page:
// the file is opened only where one column is the outcome.
TEST(DescListing, TheFileIsOpenedOnlyWhereTheLayoutShowsDescriptions) {
    struct Case {
        int files;
        std::vector<std::string> sw;
        bool opened;  // tried or read
        bool shown;
    };
    // Forty entries with no switch, with "//" or with /4 never open the file, because several
    // columns result. Three entries, or /1, open and show it. /1 with /R only tries the file
    // without reading its text.
    const Case cases[] = {
        {40, {}, false, false},       {3, {}, true, true},          {40, {"/1"}, true, true},
        {40, {"//"}, false, false},   {3, {"//"}, true, true},      {40, {"/4"}, false, false},
        {3, {"/1", "/R"}, true, false}, {40, {"/4", "/R"}, false, false},
    };
    for (const Case& k : cases) {
        SimPC pc;
        pc.set_env("QXINI", "C:\\NONE\\QX.INI");
        pc.add_drive('D', "HPFS");
        // Names are padded to two digits, file00 to file39, and FILES.BBS describes only the last
        // one.
        auto name = [](int i) { return "file" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt"; };
        // The last file's row stays on the screen.
        pc.add_file("D:\\W\\FILES.BBS", 0, 0, 0, ATTR_ARCHIVE, 0, name(k.files - 1) + " Described here\r\n");
        for (int i = 0; i < k.files; ++i) pc.add_file("D:\\W\\" + name(i), 1);
        // The Platform takes the counting file system together with the simulated console and
        // system, so every file access by qx_main passes through the counters.
        CountingFs fs(pc.platform().fs);
        Platform plat{fs, pc.platform().con, pc.platform().sys};
        std::vector<std::string> args = {"QX_OS2", "D:\\W"};
        args.insert(args.end(), k.sw.begin(), k.sw.end());
        EXPECT_EQ(qx_main(plat, Variant::Os2, args), 0);
        const std::string what = std::to_string(k.files) + (k.sw.empty() ? "" : " " + k.sw[0]);
        EXPECT_EQ(fs.reads + fs.tries > 0, k.opened) << what << "\n" << pc.dump();
        EXPECT_EQ(fs.reads > 0, k.shown) << what;
        EXPECT_EQ(screen_holds(pc, "Described here"), k.shown) << what << "\n" << pc.dump();
    }
}

// --- descriptions from the entries' own attributes ---------------------------

TEST(DescListing, AttributesDescribeWhatTheFileDoesNot) {
    struct Case {
        const char* what;
        std::string descript;  // the DESCRIPT.ION, none when empty
        std::vector<std::string> sw;
        Variant variant;
        std::vector<std::pair<std::string, std::string>> shown;  // name field, description column
        bool attrs_read;
    };
    // In the first case, a's text comes from DESCRIPT.ION, b's comment wins over its origin, c
    // shows its origin alone, and d shows nothing. e keeps only its first line, with the control
    // byte shown as '?'.
    const Case cases[] = {
        {"file first, then the comment, then the address", "a.txt From the file\r\n", {"/1"}, Variant::Os2,
         {{"a.txt", "From the file"}, {"b.txt", "A comment"}, {"c.txt", "https://example.com/c"}, {"d.txt", ""},
          {"e.txt", "first line ?bell"}},
         true},
        {"no file: the attributes alone", "", {"/1"}, Variant::Os2,
         {{"a.txt", "Comment of a"}, {"b.txt", "A comment"}, {"c.txt", "https://example.com/c"}}, true},
        {"several columns read none", "", {"/4"}, Variant::Os2, {}, false},
        {"nor does /R", "", {"/1", "/R"}, Variant::Os2, {}, false},
        {"nor the DOS program", "", {"/1"}, Variant::Dos, {}, false},
    };
    for (const Case& k : cases) {
        SimPC pc;
        pc.set_env("QXINI", "C:\\NONE\\QX.INI");
        pc.add_drive('D', "HPFS");
        for (const char* n : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) pc.add_file(std::string("D:\\W\\") + n, 1);
        if (!k.descript.empty()) pc.add_file("D:\\W\\DESCRIPT.ION", 0, 0, 0, ATTR_ARCHIVE, 0, k.descript);
        pc.set_description_attr("D:\\W\\a.txt", DESC_ATTR_COMMENT, "Comment of a");
        pc.set_description_attr("D:\\W\\b.txt", DESC_ATTR_COMMENT, "A comment");
        pc.set_description_attr("D:\\W\\b.txt", DESC_ATTR_ORIGIN, "https://example.com/b");
        pc.set_description_attr("D:\\W\\c.txt", DESC_ATTR_ORIGIN, "https://example.com/c");
        // The comment holds a BEL byte, a newline and a trailing NUL. Only "first line ?bell" is
        // expected, so the text is cut at the newline.
        pc.set_description_attr("D:\\W\\e.txt", DESC_ATTR_COMMENT, std::string("first line \x07" "bell\nsecond line") + '\0');
        std::vector<std::string> args = {"QX", "D:\\W"};
        args.insert(args.end(), k.sw.begin(), k.sw.end());
        EXPECT_EQ(qx_main(pc.platform(), k.variant, args), 0) << k.what;
        for (const auto& [field, desc] : k.shown) EXPECT_EQ(desc_of(pc, field), desc) << k.what << "\n" << pc.dump();
        // Attributes are read only in one-column Os2 runs without /R; /4, /R and the DOS program
        // read none.
        EXPECT_EQ(pc.description_attr_reads() > 0, k.attrs_read) << k.what;
        if (!k.attrs_read) {
            // When no attribute is read, no attribute comment may appear anywhere on the screen.
            EXPECT_FALSE(screen_holds(pc, "A comment")) << k.what << "\n" << pc.dump();
        }
    }
}

}  // namespace
}  // namespace qx
