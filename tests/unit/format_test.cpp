// The formatter behind fouts.
#include <gtest/gtest.h>

#include "lister/output.h"
#include "platform/text.h"

namespace qx {
namespace {


TEST(FormatText, NumbersAndTexts) {
    EXPECT_EQ(format_text(true, "%9lu ", {999999u}), "   999999 ");
    EXPECT_EQ(format_text(true, "%2u-%02u-%02u", {3u, 3u, 95u}), " 3-03-95");
    EXPECT_EQ(format_text(true, "%-8.8s%-4.4s", {"READ", ".ME"}), "READ    .ME ");
    EXPECT_EQ(format_text(true, "%-11.11s^", {"LONGERNAME.TEXT"}), "LONGERNAME.^");
    EXPECT_EQ(format_text(true, "%d%%", {-5}), "-5%");
    EXPECT_EQ(format_text(true, "%6u.%2u", {12u, 3u}), "    12. 3");
    EXPECT_EQ(format_text(true, " %5d ", {0}), "     0 ");
}

TEST(FormatText, TextIsNeverAFormatAgain) {
    EXPECT_EQ(format_text(true, "%s", {"100%s done %d"}), "100%s done %d");
}

TEST(FormatText, WidthsCountDisplayCells) {
    // Two wide characters take four cells; the field pads to twelve cells.
    EXPECT_EQ(format_text(true, "%-12.12s|", {"\xE6\x97\xA5\xE6\x9C\xAC"}), "\xE6\x97\xA5\xE6\x9C\xAC        |");
    // A cut never splits a character: five cells hold two wide ones.
    EXPECT_EQ(format_text(true, "%.5s|", {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"}), "\xE6\x97\xA5\xE6\x9C\xAC|");
    EXPECT_EQ(format_text(true, "%-4s|", {"\xC3\xA9t\xC3\xA9"}), "\xC3\xA9t\xC3\xA9 |");
}

// A plain char would reach %d as a character kind and print nothing useful:
// it has to be given as its code.
static_assert(!std::is_constructible_v<FmtArg, char>);
static_assert(std::is_constructible_v<FmtArg, unsigned char>);

TEST(FormatText, PcCharactersTakeTheirTerminalForm) {
    EXPECT_EQ(format_text(true, "%c%c", {186, static_cast<unsigned char>('x')}), "\xE2\x95\x91x");
    EXPECT_EQ(format_text(false, "%c", {186}), "\xBA");
}

// format_append keeps what the string held and counts the cells it adds as
// the text measures: a row's width is taken from it, not measured again.
TEST(FormatText, AppendCountsTheCellsItAdds) {
    auto check = [](bool utf8, const char* fmt, std::initializer_list<FmtArg> args) {
        const Charset cs = utf8 ? Charset::Unicode : Charset::Cp437;
        std::string out = "ab";
        const int cells = format_append(out, cs, fmt, args);
        ASSERT_EQ(out.substr(0, 2), "ab") << fmt;
        const std::string added = out.substr(2);
        EXPECT_EQ(added, format_text(cs, fmt, args)) << fmt;
        EXPECT_EQ(cells, display_width(added, utf8)) << fmt << " made \"" << added << "\"";
    };
    check(true, "%-12.12s|", {"\xE6\x97\xA5\xE6\x9C\xAC"});       // wide characters, padded
    check(true, "%.5s|", {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"});  // cut between wide ones
    check(true, "%-4s|", {"e\xCC\x81t"});                        // a zero-width mark
    check(true, "%s", {"a\x01b"});                                // a control character
    check(true, "\xC3\xA9 %s", {"x"});                             // a format beyond ASCII
    check(true, "%c%3c|", {186, 250});                            // PC characters, one padded
    check(false, "%c%3c|", {186, 250});
    check(false, "%-6s|", {"\xE9t\xE9"});                          // bytes, one cell each
    check(true, "%05d %-4u %d%%", {-42, 7u, 100});
    check(true, "%9lu ", {999999u});
    check(true, "", {});
}

}  // namespace
}  // namespace qx
