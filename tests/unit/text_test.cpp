// Terminal text: code page 437, UTF-8, widths, cuts and escapes.
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <string>

#include "platform/text.h"

namespace qx {
namespace {

TEST(Text, CodePage437Glyphs) {
    struct Case {
        unsigned char byte;
        char32_t cp;
    } cases[] = {
        {0x41, U'A'},     {0x07, 0x07},     {0x7F, 0x7F},     {0x80, U'\u00C7'}, {0x82, U'\u00E9'},
        {0x9E, U'\u20A7'}, {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xBA, U'\u2551'}, {0xC4, U'\u2500'},
        {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xF9, U'\u2219'}, {0xFA, U'\u00B7'}, {0xFE, U'\u25A0'},
        {0xFF, U'\u00A0'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cp437_to_unicode(c.byte), c.cp) << std::hex << int(c.byte);
        EXPECT_EQ(unicode_to_cp437(c.cp), c.byte) << std::hex << int(c.byte);
    }
    // Every byte comes back from its Unicode form.
    for (int b = 0; b < 256; ++b) EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(static_cast<unsigned char>(b))), b);
    EXPECT_EQ(unicode_to_cp437(U'\u00A9'), -1);
    EXPECT_EQ(unicode_to_cp437(U'\u65E5'), -1);
}

TEST(Text, GlyphsAndDecoding) {
    EXPECT_EQ(glyph(0xBA, true), "\xE2\x95\x91");
    EXPECT_EQ(glyph(0xBA, false), "\xBA");
    EXPECT_EQ(glyph(0xFA, true), "\xC2\xB7");
    EXPECT_EQ(cp437_to_utf8("a\x82\xC4z"), "a\xC3\xA9\xE2\x94\x80z");
    std::string s;
    append_utf8(s, U'\U0001F600');
    EXPECT_EQ(s, "\xF0\x9F\x98\x80");
}

TEST(Text, GlyphsInEveryCharacterSet) {
    struct Case {
        unsigned char byte;
        const char* unicode;
        const char* ascii;
    } cases[] = {
        {0xCD, "\xE2\x95\x90", "="}, {0xC4, "\xE2\x94\x80", "-"}, {0xBA, "\xE2\x95\x91", "|"},
        {0xB3, "\xE2\x94\x82", "|"}, {0xCB, "\xE2\x95\xA6", "+"}, {0xCA, "\xE2\x95\xA9", "+"},
        {0xC3, "\xE2\x94\x9C", "+"}, {0xC0, "\xE2\x94\x94", "+"}, {0xFA, "\xC2\xB7", "."},
        {0x82, "\xC3\xA9", "?"},      {0xB1, "\xE2\x96\x92", "?"}, {'x', "x", "x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(glyph(c.byte, Charset::Unicode), c.unicode) << std::hex << int(c.byte);
        EXPECT_EQ(glyph(c.byte, Charset::Cp437), std::string(1, static_cast<char>(c.byte))) << std::hex << int(c.byte);
        EXPECT_EQ(glyph(c.byte, Charset::Ascii), c.ascii) << std::hex << int(c.byte);
    }
}

// Only the ASCII letters fold: the neighbours a bit flip or a locale's
// case table would also fold ("@" and "`", "[" and "{", UTF-8 and code page
// 437 letters) stay apart.
TEST(Text, CaseBlindComparisons) {
    struct Case {
        std::string_view a, b;
        bool equal;
    } cases[] = {
        {"Qx.Ini", "QX.INI", true},
        {"", "", true},
        {"qx.in", "qx.ini", false},
        {"@[\\]^", "`{|}~", false},
        {"\xC3\xA9", "\xC3\x89", false},  // é and É in UTF-8
        {"\x82", "\x90", false},          // é and É in code page 437
    };
    for (const auto& c : cases) {
        EXPECT_EQ(equal_ignoring_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(starts_with_ignoring_case(std::string(c.a) + "-tail", c.b), c.equal) << c.a << " / " << c.b;
    }
    EXPECT_FALSE(starts_with_ignoring_case("AUT", "AUTO"));
    EXPECT_EQ(ascii_upper_copy("dir \xC3\xA9@`z{"), "DIR \xC3\xA9@`Z{");
    EXPECT_EQ(ascii_lower_copy("DIR \xC3\x89@`Z["), "dir \xC3\x89@`z[");
}

// A step covers a character and the continuation bytes after it: a wildcard
// "?" and an alias's "_" stand for one whole UTF-8 character.
TEST(Text, CharacterSteps) {
    struct Case {
        std::string_view text;
        size_t end;
    } cases[] = {
        {"ab", 1},
        {"\xE6\x97\xA5" "b", 3},
        {"\xE9s", 1},          // a Latin-1 letter: its byte alone
        {"\x80\x80s", 2},      // a malformed run steps whole
        {"\xC3", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_char_end(c.text, 0), c.end) << c.text;
}

TEST(Text, ValidUtf8) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"plain", true},
        {"\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80", true},
        {"\xC3", false},              // cut short
        {"\xC0\xAF", false},          // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"\x82", false},              // a lone continuation byte
    };
    for (const auto& c : cases) EXPECT_EQ(valid_utf8(c.text), c.valid) << c.text;
}

TEST(Text, CellWidths) {
    struct Case {
        char32_t cp;
        int width;
    } cases[] = {
        {U'A', 1},          {U'\u00E9', 1},     {U'\u2551', 1},     {U'\u0301', 0},  // combining acute
        {U'\u20DD', 0},     {U'\u200B', 0},     {U'\u200D', 0},     {U'\uFE0F', 0},  // enclosing circle, ZWSP, ZWJ, VS16
        {U'\u65E5', 2},     {U'\uAC00', 2},     {U'\uFF21', 2},     {U'\u3000', 2},  // CJK, Hangul, full-width A, ideographic space
        {U'\U0001F600', 2}, {U'\U0001F37A', 2}, {U'\U0001F9C0', 2}, {U'\U00020000', 2},
        {U'\uFF61', 1},     {U'\u0410', 1},  // half-width katakana punctuation, Cyrillic
    };
    for (const auto& c : cases) EXPECT_EQ(cell_width(c.cp), c.width) << std::hex << uint32_t(c.cp);
}

// The program's own width tables give what the C library's wcwidth gives in
// a UTF-8 locale, for every character that reaches the terminal as itself
// (controls and invisible format characters are written as "?"; wcwidth
// has no width for unassigned characters).
TEST(Text, WidthsAgreeWithTheCLibrary) {
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
    int differ = 0;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if ((cp >= 0xD800 && cp <= 0xDFFF) || hidden_char(cp)) continue;
        const int libc = wcwidth(static_cast<wchar_t>(cp));
        if (libc < 0 || libc == cell_width(cp)) continue;
        if (++differ <= 10) ADD_FAILURE() << "U+" << std::hex << uint32_t(cp) << ": wcwidth " << libc << ", ours " << cell_width(cp);
    }
    std::setlocale(LC_CTYPE, before.c_str());
    EXPECT_EQ(differ, 0);
}

TEST(Text, DisplayWidth) {
    EXPECT_EQ(display_width("abc", true), 3);
    EXPECT_EQ(display_width("\xC3\xA9t\xC3\xA9", true), 3);
    EXPECT_EQ(display_width("\xC3\xA9t\xC3\xA9", false), 5);
    EXPECT_EQ(display_width("e\xCC\x81", true), 1);                      // e + combining acute
    EXPECT_EQ(display_width("\xE6\x97\xA5\xE6\x9C\xAC", true), 4);
    EXPECT_EQ(display_width("a\xFF" "b", true), 3);                       // a malformed byte counts 1
    EXPECT_EQ(display_width("\xF0\x9F\x98\x80", true), 2);
    EXPECT_EQ(display_width("a\x01" "b\xC3\xA9\x7F" "cd", true), 7);  // a control character counts 1
}

// The printable ASCII a text begins with ends at the first byte that is not:
// whichever byte of an eight-byte word it is, and whatever it is.
TEST(Text, PrintableAsciiPrefix) {
    for (size_t len = 0; len <= 20; ++len) {
        const std::string good(len, len % 2 ? '\x20' : '\x7E');
        EXPECT_EQ(printable_ascii_prefix(good), len);
        EXPECT_TRUE(printable_ascii(good));
        for (unsigned char bad : {0x00, 0x09, 0x1F, 0x7F, 0x80, 0xC3, 0xFF}) {
            for (size_t at = 0; at < len; ++at) {
                std::string text = good;
                text[at] = static_cast<char>(bad);
                EXPECT_EQ(printable_ascii_prefix(text), at) << "byte " << int(bad) << " at " << at << " of " << len;
                EXPECT_FALSE(printable_ascii(text));
            }
        }
    }
}

TEST(Text, CutsNeverSplitACharacter) {
    struct Case {
        const char* text;
        int cells;
        bool utf8;
        const char* cut;
        int width;
    } cases[] = {
        {"abcdef", 3, true, "abc", 3},
        {"abc", 10, true, "abc", 3},
        {"abc", 0, true, "", 0},
        {"abc", -2, true, "", 0},
        {"\xE6\x97\xA5\xE6\x9C\xAC", 3, true, "\xE6\x97\xA5", 2},           // the second wide one is left out
        {"\xE6\x97\xA5\xE6\x9C\xAC", 1, true, "", 0},
        {"\xC3\xA9t\xC3\xA9", 2, true, "\xC3\xA9t", 2},
        {"\xC3\xA9t\xC3\xA9", 2, false, "\xC3\xA9", 2},                     // bytes in byte mode
        {"e\xCC\x81x", 1, true, "e\xCC\x81", 1},                            // the mark stays with its letter
        {"a\xFF" "bc", 2, true, "a\xFF", 2},
    };
    for (const auto& c : cases) {
        int width = -1;
        EXPECT_EQ(cut_to_width(c.text, c.cells, c.utf8, &width), c.cut) << c.text << " " << c.cells;
        EXPECT_EQ(width, c.width) << c.text << " " << c.cells;
    }
}

TEST(Text, EscapesControlsFormatCharactersAndMalformedBytes) {
    struct Case {
        const char* text;
        Charset cs;
        const char* escaped;
        int width;
    } cases[] = {
        {"a\x1b[31mb", Charset::Unicode, "a?[31mb", 7},            // ESC
        {"bell\x07", Charset::Unicode, "bell?", 5},                // BEL
        {"del\x7f", Charset::Unicode, "del?", 4},                  // DEL
        {"c1\xC2\x9B" "2J", Charset::Unicode, "c1?2J", 5},         // U+009B, the one-byte CSI
        {"bad\xFFname", Charset::Unicode, "bad?name", 8},          // malformed byte
        {"\xE6\x97\xA5%s", Charset::Unicode, "\xE6\x97\xA5%s", 4}, // "%" stays
        {"tab\there\n", Charset::Unicode, "tab?here?", 9},
        {"x\x9B" "y\xE9", Charset::Cp437, "x?y\xE9", 4},        // byte mode: 0x80-0x9F are C1, 0xE9 passes
        {"ok\xC3\xA9", Charset::Cp437, "ok\xC3\xA9", 4},
        {"abc\xE2\x80\xAEtxt.exe", Charset::Unicode, "abc?txt.exe", 11},  // U+202E, right-to-left override
        {"\xE2\x81\xA6x\xE2\x81\xA9", Charset::Unicode, "?x?", 3},      // U+2066 and U+2069, isolates
        {"b\xE2\x80\x8D" "c\xEF\xBB\xBF", Charset::Unicode, "b?c?", 4},   // zero-width joiner, byte-order mark
        {"soft\xC2\xADhy", Charset::Unicode, "soft?hy", 7},                // U+00AD, soft hyphen
        {"tag\xF3\xA0\x81\xA1", Charset::Unicode, "tag?", 4},              // U+E0061, a tag letter
        {"x\xAD", Charset::Cp437, "x\xAD", 2},                          // byte mode: a Latin-1 soft hyphen passes
        {"\xE6\x97\xA5\xCC\x81", Charset::Unicode, "\xE6\x97\xA5\xCC\x81", 2},  // a combining mark is no format character
        // Neither UTF-8 nor code page 437 (LANG=C): every byte above 0x7F is one "?".
        {"bad\xFF\xFEutf8", Charset::Ascii, "bad??utf8", 9},
        {"\xEF\xBB\xBF" "bom", Charset::Ascii, "???bom", 6},          // U+FEFF whole
        {"caf\xC3\xA9\x1b", Charset::Ascii, "caf???", 6},
        {"x\x9By\xE9", Charset::Ascii, "x?y?", 4},
    };
    for (const auto& c : cases) {
        int width = -1;
        EXPECT_EQ(escape_text(c.text, c.cs, &width), c.escaped) << c.text;
        EXPECT_EQ(width, c.width) << c.text;
    }
}

}  // namespace
}  // namespace qx
