// The description cleaners, the 39-cell wrap and the lookup in a
// description file.
#include <memory>
#include <optional>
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
        Settings setup;
        Context c(pc.platform(), Variant::Os2, setup);
        choose_description_file(c, "C:\\WORK\\*.*");
        EXPECT_EQ(c.desc.is_ndos, k.ndos) << k.text;
        EXPECT_EQ(c.desc.is_files_bbs, k.bbs) << k.text;
        EXPECT_EQ(c.desc.desc_path, k.text.empty() ? std::string() : "C:\\WORK\\" + k.text);

        Settings dos_setup;
        Context dos(pc.platform(), Variant::Dos, dos_setup);
        choose_description_file(dos, "C:\\WORK\\*.*");
        EXPECT_EQ(dos.desc.is_ndos + dos.desc.is_files_bbs, 0);
    }
}

// One held entry, "a.txt", in a context listing C:\ with the settings given.
struct OneEntry {
    sim::SimPC pc;
    Settings setup;
    Context c{pc.platform(), Variant::Os2, setup};
    OneEntry(const std::string& file, const std::string& name = "a.txt") {
        pc.add_file("C:\\FILES.BBS", 0, 0, 0, ATTR_ARCHIVE, 0, file);
        auto e = std::make_unique<FileEntry>();
        e->name = name;
        c.listing.show.push_back(std::move(e));
        c.listing.count = 1;
    }
    FileEntry& entry() { return *c.listing.show[0]; }
};

TEST(AttachDescriptions, OnlyWhereTheLayoutShowsThemAndNotWithR) {
    struct Case {
        int columns, autoselect, autodesc, r_option;
        bool shown;
    };
    const Case cases[] = {
        {1, 0, 0, 0, true},  {1, 0, 0, 1, false}, {4, 1, 1, 0, true},
        {4, 1, 1, 1, false}, {4, 1, 0, 0, false}, {2, 0, 1, 1, false},
    };
    for (const Case& k : cases) {
        OneEntry one("A.TXT text\r\n");
        Context& c = one.c;
        c.listing.columns = k.columns;
        one.setup.fo.autoselect = k.autoselect;
        one.setup.fo.autodesc = k.autodesc;
        one.setup.r_option = k.r_option;
        choose_description_file(c, "C:\\*.*");
        attach_descriptions(c);
        EXPECT_EQ(one.entry().desc_index >= 0, k.shown) << k.columns << k.autoselect << k.autodesc << k.r_option;
        EXPECT_EQ(c.desc.is_files_bbs, 1);  // in use whether or not it was read
    }
}

// The matcher on a file given whole and in pieces of every size from one
// byte up: the pieces never change what is found.
std::string find_in(const std::string& file, const std::string& name) {
    std::optional<std::string> whole;
    for (size_t size : {file.size() + 1, size_t{1}, size_t{2}, size_t{3}, size_t{7}}) {
        DescriptionMatcher m({name});
        for (size_t at = 0; at < file.size(); at += size)
            if (!m.feed(std::string_view(file).substr(at, size))) break;
        m.finish();
        if (size == file.size() + 1) whole = m.text(0);
        else EXPECT_EQ(m.text(0), whole) << name << " in pieces of " << size;
    }
    return whole ? *whole : "<none>";
}

TEST(DescriptionMatcher, FindsTheLineThatBeginsWithTheName) {
    const std::string file =
        "FILE.COM The command\r\n"
        "readme.txt  Read me first\r\n"
        "FILE.C C source\r\n"
        "DATA.C data, mentions FILE.H in passing\r\n"
        "FILE.H\r\n"
        "FILE.H a later line is not taken\r\n"
        "LAST.TXT no line end";
    const StripCase cases[] = {
        {"FILE.C", "C source"},          // not FILE.COM's line
        {"FILE.COM", "The command"},
        {"README.TXT", " Read me first"}, // case-blind; the second blank stays
        {"A.C", "<none>"},               // inside DATA.C does not count
        {"FILE.H", "<none>"},            // its line holds the name alone
        {"LAST.TXT", "no line end"},
        {"MISSING", "<none>"},
    };
    for (const auto& k : cases) EXPECT_EQ(find_in(file, k.in), k.out) << k.in;
}

// Long names are matched without regard to case past their first eight
// bytes too, and bytes that only a case-blind hash takes alike ("@" and
// "`", "0" and DLE) are still told apart.
TEST(DescriptionMatcher, CaseBlindOnlyForLetters) {
    const std::string file =
        "long_mixed-case.NAME.TXT the long one\r\n"
        "A`B.TXT grave\r\n"
        "A@B.TXT at\r\n"
        "X\x10.TXT control\r\n";
    const StripCase cases[] = {
        {"Long_Mixed-Case.name.txt", "the long one"},
        {"A@B.TXT", "at"},
        {"a`b.txt", "grave"},
        {"X0.TXT", "<none>"},
    };
    for (const auto& k : cases) EXPECT_EQ(find_in(file, k.in), k.out) << k.in;
}

TEST(DescriptionMatcher, LooksOnPastOtherUsesOfTheName) {
    EXPECT_EQ(find_in("OTHER mentions NAME.EXT first\nNAME.EXTRA longer name\nNAME.EXT the right one\n", "NAME.EXT"),
              "the right one");
}

TEST(DescriptionMatcher, HandlesLfAndCrLineEndsAndCtrlZ) {
    const std::string file = "ONE first\nTWO second\rTHREE third\r\nFOUR fourth\x1A" "FIVE after the end\r\n";
    const StripCase cases[] = {
        {"ONE", "first"}, {"TWO", "second"}, {"THREE", "third"}, {"FOUR", "fourth"}, {"FIVE", "<none>"},
    };
    for (const auto& k : cases) EXPECT_EQ(find_in(file, k.in), k.out) << k.in;
}

TEST(DescriptionMatcher, NamesWithBlanksAndLongTexts) {
    std::string longtext(1500, 'q');
    const std::string file = "MY NOTES.TXT old notes\nMY FILE.TXT my file\nBIG " + longtext + "\nNEXT after it\n";
    EXPECT_EQ(find_in(file, "MY FILE.TXT"), "my file");
    EXPECT_EQ(find_in(file, "BIG").size(), 1024u);
    EXPECT_EQ(find_in(file, "NEXT"), "after it");
    // A UTF-8 text is cut on a character boundary.
    std::string accents;
    for (int i = 0; i < 600; ++i) accents += "\xc3\xa9";
    EXPECT_EQ(find_in("X " + accents + "\n", "X").size(), 1024u);
    EXPECT_EQ(find_in("X a" + accents + "\n", "X").size(), 1023u);
}

// "my file" is the first word of "my file.txt" and the start of its line: only
// the blank after the whole name tells the two apart.
TEST(DescriptionMatcher, ANameWithABlankTakesNoLineOfALongerName) {
    const std::string file = "my file.txt the longer name\nMY FILE the shorter one\nmy file.txt a later line\n";
    const StripCase cases[] = {
        {"my file", "the shorter one"},
        {"MY FILE.TXT", "the longer name"},
        {"my fil", "<none>"},
    };
    for (const auto& k : cases) EXPECT_EQ(find_in(file, k.in), k.out) << k.in;
    EXPECT_EQ(find_in("my file.txt the longer name\n", "my file"), "<none>");

    DescriptionMatcher both({"my file", "my file.txt"});
    both.feed(file);
    both.finish();
    EXPECT_EQ(both.text(0), "the shorter one");
    EXPECT_EQ(both.text(1), "the longer name");
}

// A name in double quotes, as names with blanks are written by other
// programs: the quoted text is the name, and the rules after it are those
// of an unquoted name.
TEST(DescriptionMatcher, QuotedNames) {
    const std::string file =
        "\"my file.txt\" quoted text\n"
        "\"MY FILE.TXT.BAK\" a longer name\n"
        "\"plain.txt\"  quoted plain\n"
        "\" lead.txt\" a blank in front\n"
        "\"alone.txt\"\n"
        "\"tight.txt\"x not a name and a blank\n"
        "\"open.txt no closing quote\n"
        "\"empty\" \n";
    const StripCase cases[] = {
        {"my file.txt", "quoted text"},
        {"My File.Txt", "quoted text"},  // case-blind
        {"my file.txt.bak", "a longer name"},
        {"plain.txt", " quoted plain"},
        {" lead.txt", "a blank in front"},
        {"alone.txt", "<none>"},  // the name alone
        {"tight.txt", "<none>"},
        {"open.txt", "<none>"},
        {"\"open.txt", "no closing quote"},  // not quoted: a name with a quote
        {"empty", ""},
        {"my", "<none>"},
    };
    for (const auto& k : cases) EXPECT_EQ(find_in(file, k.in), k.out) << k.in;
    // A long quoted name and a long text, in pieces too.
    const std::string name = std::string(300, 'n') + " x";
    EXPECT_EQ(find_in("\"" + name + "\" " + std::string(1500, 't') + "\n", name).size(), 1024u);
}

TEST(DescriptionMatcher, KeepsOnlyTheLinesOfTheNamesAndStopsWhenAllAreFound) {
    DescriptionMatcher m({"b.txt", "a.txt", "B.TXT"});
    EXPECT_TRUE(m.feed("C.TXT not wanted\nA.TXT first\nB.TXT sec"));
    EXPECT_FALSE(m.feed("ond\nA.TXT a later line\n"));  // every name has its line now
    EXPECT_EQ(m.text(0), "second");
    EXPECT_EQ(m.text(1), "first");
    EXPECT_EQ(m.text(2), "second");  // the same name in another case
}

TEST(DescriptionMatcher, StopsOnceTheAwaitedNamesHaveTheirLines) {
    // The description file itself is listed but awaited by nobody: the
    // reading ends with the others' lines, and its own line counts when it
    // came in what was read.
    DescriptionMatcher m({"a.txt", "FILES.BBS", "b.txt"});
    m.await_only({"a.txt", "b.txt"});
    EXPECT_TRUE(m.feed("a.txt first\nFILES.BBS the list\nb.t"));
    EXPECT_FALSE(m.feed("xt second\nc.txt more\n"));
    EXPECT_EQ(m.text(0), "first");
    EXPECT_EQ(m.text(1), "the list");
    EXPECT_EQ(m.text(2), "second");
    // A line cut where the reading ends is no line.
    DescriptionMatcher cut({"a.txt", "FILES.BBS"});
    cut.await_only({"a.txt"});
    EXPECT_FALSE(cut.feed("a.txt first\nFILES.BBS the li"));
    cut.finish();
    EXPECT_EQ(cut.text(1), std::nullopt);
}

// A line that holds the name alone gives the entry no description: no
// blank follows the name, so no text begins; a name and a blank give an
// empty one, which keeps the description column (the name is cut to its
// field, as beside any text).
TEST(AttachDescriptions, ANameAloneGivesNoneAndANameAndABlankAnEmptyOne) {
    const StripCase cases[] = {
        {"A.TXT\r\n", "<none>"},
        {"A.TXT", "<none>"},
        {"\"a.txt\"\r\n", "<none>"},
        {"A.TXT \r\n", ""},
        {"\"a.txt\" \r\n", ""},
        {"A.TXT\r\nA.TXT text on a later line\r\n", "<none>"},
    };
    for (const auto& k : cases) {
        OneEntry one(k.in);
        Context& c = one.c;
        c.listing.columns = 1;
        choose_description_file(c, "C:\\*.*");
        attach_descriptions(c);
        const int at = one.entry().desc_index;
        EXPECT_EQ(at >= 0 ? std::string(c.desc.descript[static_cast<size_t>(at)]) : "<none>", k.out) << k.in;
        EXPECT_EQ(c.desc.num_descriptions, at >= 0 ? 1 : 0) << k.in;
    }
}

TEST(CleanDescription, StripsAndConvertsTheText) {
    sim::SimPC pc;
    Settings setup;
    Context c{pc.platform(), Variant::Os2, setup};
    setup.fo.stripfield = 1;
    setup.fo.hibitfilter = 1;
    std::string text = "  [ 12]  Archive\t\x82t\xe9";
    clean_description(c, text);
    EXPECT_EQ(text, "Archivet");

    Settings d_setup;
    Context d{pc.platform(), Variant::Os2, d_setup};
    d.term.utf8 = true;
    text = "caf\x82 \xc9t\xe9";
    clean_description(d, text);
    EXPECT_EQ(text, "caf\xc3\xa9 \xe2\x95\x94t\xce\x98");  // code page 437 read as such
    text = "caf\xc3\xa9";
    clean_description(d, text);
    EXPECT_EQ(text, "caf\xc3\xa9");  // UTF-8 kept
}

// The texts are copied for cleaning only when it changes them.
TEST(CleanDescription, LeavesTellsWhenTheCleaningChangesNothing) {
    sim::SimPC pc;
    Settings setup;
    Context c{pc.platform(), Variant::Os2, setup};
    const char* texts[] = {"plain words", "  [12] field", "          [not a field]", "[open", "tab\there",
                           "caf\xc3\xa9", "caf\x82", "", " ", "\x7f"};
    for (int flags = 0; flags < 8; ++flags) {
        DescriptionCleaning how(c);
        how.stripfield = flags & 1;
        how.hibitfilter = flags & 2;
        how.utf8 = flags & 4;
        for (const char* t : texts) {
            std::string cleaned = t;
            how.apply(cleaned);
            EXPECT_EQ(how.leaves(t), cleaned == t) << flags << " " << t;
        }
    }
}

TEST(AttachDescriptions, KeepsEveryDescription) {
    std::string file;
    for (int i = 0; i < 2500; ++i) file += "F" + std::to_string(i) + " text " + std::to_string(i) + "\n";
    OneEntry one(file);
    Context& c = one.c;
    c.listing.columns = 1;
    c.listing.show.clear();
    for (int i = 0; i < 2500; ++i) {
        auto e = std::make_unique<FileEntry>();
        e->name = "f" + std::to_string(i);
        c.listing.show.push_back(std::move(e));
    }
    c.listing.count = 2500;
    choose_description_file(c, "C:\\*.*");
    attach_descriptions(c);
    for (int i = 0; i < 2500; ++i) ASSERT_EQ(c.desc.descript[static_cast<size_t>(c.listing.show[i]->desc_index)], "text " + std::to_string(i)) << i;
    EXPECT_EQ(c.desc.num_descriptions, 2500);
}

}  // namespace
}  // namespace qx
