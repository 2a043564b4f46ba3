// The formatter behind fouts.
#include <gtest/gtest.h>

#include "lister/output.h"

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

}  // namespace
}  // namespace qx
