// The program's one text toolkit: ASCII letter case and case-blind
// comparison, UTF-8, code page 437, and text as the terminal sees it.
//
// The program's own characters are PC code page 437 bytes (the drawing
// characters, the 0xFA dot). Host text (file names, labels, descriptions) is
// UTF-8 on the host. Everything the lister writes is "terminal text": in a
// UTF-8 locale, UTF-8, with the program's own PC characters turned into their
// Unicode forms; otherwise single bytes, written as they are. Widths count
// display cells, never bytes, and cuts never split a character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qx {

// ASCII letter case: only the letters A-Z and a-z change; every other byte,
// UTF-8 and code page 437 bytes included, stays as it is.
constexpr char ascii_upper(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }
constexpr char ascii_lower(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }
// The same for a whole text, in place or as a copy.
void ascii_upper_in_place(std::string& text);
void ascii_lower_in_place(std::string& text);
std::string ascii_upper_copy(std::string_view text);
std::string ascii_lower_copy(std::string_view text);
// True when `a` equals `b` without regard to ASCII letter case.
bool equal_ignoring_case(std::string_view a, std::string_view b);
// True when `text` begins with `prefix` without regard to ASCII letter case.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix);
// The first eight bytes of `text` as one number, big-endian, zero-padded:
// two texts whose numbers differ compare, byte by byte, as the numbers do.
constexpr uint64_t leading_bytes(std::string_view text) {
    uint64_t n = 0;
    for (size_t k = 0; k < 8; ++k) n = (n << 8) | (k < text.size() ? static_cast<unsigned char>(text[k]) : 0u);
    return n;
}

// How the program's own PC characters (the drawing characters, the 0xFA
// dot) reach the terminal: as Unicode in a UTF-8 locale, as the bytes
// themselves in a code page 437 locale, and as ASCII look-alikes ("=", "-",
// "|", "+", ".") in any other.
enum class Charset { Unicode, Cp437, Ascii };

// Unicode code point of a code page 437 byte (0x00-0x1F as the PC glyphs are
// never needed here: they map to themselves).
char32_t cp437_to_unicode(unsigned char byte);
// The code page 437 byte of a code point, or -1 when the page has none.
int unicode_to_cp437(char32_t cp);

// Appends the UTF-8 form of `cp` to `out`.
void append_utf8(std::string& out, char32_t cp);

// Terminal text of one program character (a PC byte): its UTF-8 form when
// `utf8`, else the byte itself.
std::string glyph(unsigned char byte, bool utf8);
// The same in any character set; with Ascii, a drawing character becomes
// its look-alike and any other byte above 0x7F "?".
std::string glyph(unsigned char byte, Charset cs);
// The ASCII look-alike of a PC byte: the double and single horizontal lines
// "=" and "-", the vertical lines "|", every other line drawing character
// "+", the dots "."; other bytes above 0x7F "?", ASCII itself.
char ascii_lookalike(unsigned char byte);

// Length of the well-formed UTF-8 sequence that begins `text`, its code
// point in `cp`; 0 when `text` is empty or its first byte begins no
// well-formed sequence (overlong forms, surrogates and values past U+10FFFF
// are malformed).
size_t decode_utf8(std::string_view text, char32_t& cp);

// Index just past the character that begins at `pos`: the byte there and
// every continuation byte (0x80-0xBF) right after it. Nothing is decoded: a
// malformed run steps as one character, a lone lead byte alone.
size_t utf8_char_end(std::string_view text, size_t pos);

// True when `text` is well-formed UTF-8.
bool valid_utf8(std::string_view text);

// Decodes code page 437 text into UTF-8.
std::string cp437_to_utf8(std::string_view text);

// Display cells of one code point as the C library's wcwidth counts them in
// a UTF-8 locale (from tables of this program, not the locale): 0 for
// combining marks, 2 for wide (East Asian wide and full-width) characters
// and emoji, 1 otherwise.
int cell_width(char32_t cp);

// True for the characters no host text may put on the terminal: control
// characters (C0, DEL, C1) and the invisible format characters (category
// Cf: bidirectional controls, zero-width joiners and marks, tags...). They
// are written as "?".
bool hidden_char(char32_t cp);

// Display cells of terminal text. With `utf8`, well-formed sequences count
// by cell_width and every malformed byte counts 1; else every byte counts 1.
int display_width(std::string_view text, bool utf8);

// The longest prefix of `text` that fits in `cells` display cells without
// splitting a character; its width goes to `*width` when given.
std::string_view cut_to_width(std::string_view text, int cells, bool utf8, int* width = nullptr);

// True when every byte of `text` is printable ASCII (0x20-0x7E): one cell
// a byte, nothing for escape_text to change.
bool printable_ascii(std::string_view text);
// The length of the printable ASCII text `text` begins with.
size_t printable_ascii_prefix(std::string_view text);

// Host text made safe for the terminal of character set `cs`: every
// control character (C0, DEL and C1) becomes "?". In UTF-8 (Unicode) the
// text is read as UTF-8: every other hidden_char and every malformed byte
// becomes "?" too. In code page 437 it is read byte by byte, bytes
// 0x80-0x9F counting as C1. In any other character set (Ascii: LANG=C)
// every byte above 0x7F is "?", one cell each. Returns the display width
// in `*width` when given.
std::string escape_text(std::string_view text, Charset cs, int* width = nullptr);

}  // namespace qx
