// The change --describe makes to a description file's text: one line set,
// replaced or removed, every other byte kept.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "lister/lister.h"

namespace qx {
namespace {

// One call of describe_in: file is the description file's text before the call, name the listed
// file, text the new description (empty means remove), out the whole text expected afterwards, and
// what labels the case in failure messages.
struct EditCase {
    const char* what;
    std::string file;
    std::string name;
    std::string text;
    std::string out;
};

TEST(DescribeIn, SetsReplacesAndRemovesOneLine) {
    const EditCase cases[] = {
        {"added to an empty file", "", "a.txt", "hello", "a.txt hello\n"},
        {"added after LF lines", "b.txt bee\n", "a.txt", "hello", "b.txt bee\na.txt hello\n"},
        {"added after CR LF lines", "b.txt bee\r\n", "a.txt", "hello", "b.txt bee\r\na.txt hello\r\n"},
        {"a last line without its end gets one", "b.txt bee\r\nc.txt", "a.txt", "x", "b.txt bee\r\nc.txt\r\na.txt x\r\n"},
        {"added before the end-of-file mark", "b.txt bee\r\n\x1A junk", "a.txt", "x", "b.txt bee\r\na.txt x\r\n\x1A junk"},
        {"replaced in place, its line end kept", "b.txt bee\r\na.txt old\r\nc.txt sea\n", "a.txt", "new",
         "b.txt bee\r\na.txt new\r\nc.txt sea\n"},
        {"replaced, letter case aside", "A.TXT old\r\n", "a.txt", "new", "a.txt new\r\n"},
        {"a quoted line replaced", "\"my file.txt\" old\nz end\n", "my file.txt", "new", "\"my file.txt\" new\nz end\n"},
        {"an unquoted line of a name with a blank", "my file.txt old\n", "my file.txt", "new", "\"my file.txt\" new\n"},
        {"later lines of the name go", "a.txt one\na.txt two\nb.txt bee\na.txt three", "a.txt", "new",
         "a.txt new\nb.txt bee\n"},
        {"removed", "b.txt bee\r\na.txt old\r\nc.txt sea\r\n", "a.txt", "", "b.txt bee\r\nc.txt sea\r\n"},
        {"removed, every line of it", "a.txt one\nb.txt bee\nA.TXT two\n", "a.txt", "", "b.txt bee\n"},
        {"removing what is not there", "b.txt bee\n", "a.txt", "", "b.txt bee\n"},
        {"a longer name's line is another's", "a.txt.bak x\na.txtx y\n", "a.txt", "", "a.txt.bak x\na.txtx y\n"},
        {"the name alone on its line", "a.txt\r\nb.txt bee\r\n", "a.txt", "new", "a.txt new\r\nb.txt bee\r\n"},
        {"a line end in the text is a blank", "", "a.txt", "one\ntwo\r\x1A", "a.txt one two  \n"},
        {"lines after the end-of-file mark are no lines", "\x1A" "a.txt old\n", "a.txt", "", "\x1A" "a.txt old\n"},
    };
    // The twin predicate here answers false for every spelling, so no other file claims a line and
    // names match without regard to letter case, as the "A.TXT old" line being replaced for
    // "a.txt" shows.
    for (const EditCase& k : cases)
        EXPECT_EQ(describe_in(k.file, k.name, k.text, [](std::string_view) { return false; }), k.out) << k.what;
}

TEST(DescribeIn, ALineOfACaseTwinStaysTwins) {
    // README and readme both exist: the line spelled README is README's.
    const std::string file = "README upper\nreadme lower\n";
    // The fourth argument tells describe_in which spellings belong to another existing file;
    // "README" does, so its line is never taken as readme's.
    auto twin = [](std::string_view s) { return s == "README"; };
    // Only the exactly spelled "readme" line is replaced, while README's line stays ahead of it
    // untouched.
    EXPECT_EQ(describe_in(file, "readme", "new", twin), "README upper\nreadme new\n");
    // Empty text removes readme's own line alone, leaving its twin's line and the rest of the file
    // as they were.
    EXPECT_EQ(describe_in(file, "readme", "", twin), "README upper\n");
}

TEST(DescribeIn, KeepsTheCharacterSetOfTheFile) {
    // The expected outputs treat this file, whose high bytes do not form UTF-8, as code page 437;
    // the appended line follows the file's CR LF ending and, when each character of the text has a
    // byte there, the same encoding.
    const std::string cp437 = "caf\x82.txt caf\x82 cr\x8Ame\r\n";
    // A code page 437 file gets code page 437 text when every character maps.
    EXPECT_EQ(describe_in(cp437, "a.txt", "d\u00e9j\u00e0 \u2502", [](std::string_view) { return false; }),
              cp437 + "a.txt d\x82j\x85 \xB3\r\n");
    // One that has no byte there is written as given.
    EXPECT_EQ(describe_in(cp437, "a.txt", "\u20ac 5", [](std::string_view) { return false; }),
              cp437 + "a.txt \u20ac 5\r\n");
    // A UTF-8 or ASCII file takes the text as given.
    EXPECT_EQ(describe_in("b.txt b\u00e9\n", "a.txt", "d\u00e9j\u00e0", [](std::string_view) { return false; }),
              "b.txt b\u00e9\na.txt d\u00e9j\u00e0\n");
}

}  // namespace
}  // namespace qx
