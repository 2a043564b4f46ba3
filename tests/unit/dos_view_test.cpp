// The 8.3 names of the DOS program.
#include <gtest/gtest.h>

#include "platform/dos/dos_view.h"

namespace qx::dos {
namespace {

// valid_83 accepts a base of one to eight characters with an optional extension of at most three
// after one dot. Lower case passes. A space, '+', a leading or trailing dot, a second dot and any
// byte above 0x7F fail. "{X}~1.$$$" passes, so braces, tilde and dollar are allowed.
TEST(DosNames, ValidShortNames) {
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {
        {"README.TXT", true}, {"main.c", true}, {"A", true},          {"ABCDEFGH.IJK", true},
        {"ABCDEFGHI", false}, {"A.TEXT", false}, {"A.B.C", false},    {"MY FILE", false},
        {".profile", false},  {"NAME.", false},  {"A+B.C", false},    {"{X}~1.$$$", true},
        {".", false},         {"", false},       {"caf\xC3\xA9", false},
    };
    for (const Case& c : cases) EXPECT_EQ(valid_83(c.name), c.valid) << c.name;
}

// Names that are already 8.3 are only upper-cased. Any other name gets its first six usable
// characters, then "~N", then the first three characters after its last dot; spaces and inner dots
// are dropped and '+' and '=' become '_', so "a+b=c.tar.gz" gives "A_B_CT~1.GZ".
TEST(DosNames, AliasesAreUniqueAndStable) {
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> expected;
    } cases[] = {
        {{"main.c", "Makefile"}, {"MAIN.C", "MAKEFILE"}},
        {{"Program Files", "My Documents.old.txt"}, {"PROGRA~1", "MYDOCU~1.TXT"}},
        {{"longfilename1.text", "longfilename2.text"}, {"LONGFI~1.TEX", "LONGFI~2.TEX"}},
        // The byte order of the real names decides the numbers, not the directory order.
        {{"longfilename2.text", "longfilename1.text"}, {"LONGFI~2.TEX", "LONGFI~1.TEX"}},
        // Two spellings of one short name: the second gets an alias.
        {{"readme.txt", "README.TXT"}, {"README~1.TXT", "README.TXT"}},
        {{".bashrc", "a+b=c.tar.gz"}, {"BASHRC~1", "A_B_CT~1.GZ"}},
        {{".", ".."}, {".", ".."}},
    };
    for (const Case& c : cases) EXPECT_EQ(make_aliases(c.names), c.expected);
}

// From ~10 on the number takes two digits, so the base is cut to five letters to keep eight
// characters: the tenth name is "DOCUM~10".
TEST(DosNames, ManyCollisionsShortenTheBase) {
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) names.push_back("documentation" + std::to_string(100 + i) + ".html");
    std::vector<std::string> a = make_aliases(names);
    EXPECT_EQ(a[0], "DOCUME~1.HTM");
    EXPECT_EQ(a[9], "DOCUM~10.HTM");
    EXPECT_EQ(a[11], "DOCUM~12.HTM");
}

// Each family fills ~1 to ~9 of its own six-letter base and sends its tenth name to the shared
// "DOCUM~" base. Family e takes ~10 and f takes ~11; g skips ~12, which the real name holds, and
// takes ~13.
TEST(DosNames, FamiliesShareTheirShorterBases) {
    // Three six-letter families use up their one-digit numbers and meet in
    // the five-letter one, where a real short name has taken a number.
    std::vector<std::string> names{"docum~12"};
    for (char family : {'e', 'f', 'g'})
        for (int i = 0; i < 10; ++i) names.push_back(std::string("docum") + family + "xx" + std::to_string(i));
    const std::vector<std::string> a = make_aliases(names);
    EXPECT_EQ(a[0], "DOCUM~12");
    EXPECT_EQ(a[1], "DOCUME~1");
    EXPECT_EQ(a[9], "DOCUME~9");
    EXPECT_EQ(a[10], "DOCUM~10");
    EXPECT_EQ(a[11], "DOCUMF~1");
    EXPECT_EQ(a[20], "DOCUM~11");
    EXPECT_EQ(a[30], "DOCUM~13");
}

TEST(DosNames, PatternsMatchTheDosWay) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "README", true},      {"*.*", "A.TXT", true},      {"*", "README", true},
        {"*", "A.TXT", false},        {"*.TXT", "a.txt", true},    {"A?.C", "AB.C", true},
        {"A?.C", "ABC.C", false},     {"R*.T*", "README.TXT", true}, {"*.", "MAKEFILE", true},
        {"PROGRA~1", "PROGRA~1", true},
    };
    // "*" alone and "*." match only names without an extension, "*.*" matches every name, and case
    // is ignored.
    for (const Case& c : cases) EXPECT_EQ(dos_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

}  // namespace
}  // namespace qx::dos
