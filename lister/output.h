// All text the lister writes: `format_text` makes it, `fg` chooses the
// colour and `fouts` formats and writes, through the run's pager.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "lister/context.h"

namespace qx {

// One argument of a format: a number or a text. A character goes to %c as
// its code (an unsigned char or an int); a plain `char` does not compile, so
// that it can never reach %d by mistake.
struct FmtArg {
    enum class Kind { Int, Uint, Str } kind;
    int64_t i = 0;
    uint64_t u = 0;
    std::string_view s;

    FmtArg(int v) : kind(Kind::Int), i(v) {}
    FmtArg(long v) : kind(Kind::Int), i(v) {}
    FmtArg(long long v) : kind(Kind::Int), i(v) {}
    FmtArg(unsigned v) : kind(Kind::Uint), u(v) {}
    FmtArg(unsigned long v) : kind(Kind::Uint), u(v) {}
    FmtArg(unsigned long long v) : kind(Kind::Uint), u(v) {}
    FmtArg(char) = delete;
    FmtArg(signed char) = delete;
    FmtArg(const char* v) : kind(Kind::Str), s(v) {}
    FmtArg(const std::string& v) : kind(Kind::Str), s(v) {}
    FmtArg(std::string_view v) : kind(Kind::Str), s(v) {}
};

// Formats like printf for the conversions the lister uses: %s %c %d %u %ld
// %lu %%, with the "-" and "0" flags, a width and a precision. Widths and
// precisions of %s count display cells (never splitting a character); %c
// takes a PC character code and writes its terminal form (platform/text.h).
// Numbers are taken as given (%u of a negative int shows its unsigned form).
// Text is measured as UTF-8 when `cs` is Unicode, else byte by byte.
std::string format_text(Charset cs, std::string_view fmt, std::initializer_list<FmtArg> args);
// The same, replacing the contents of `out` (whose storage is reused).
void format_into(std::string& out, Charset cs, std::string_view fmt, std::initializer_list<FmtArg> args);
// The same, appending to `out`; returns the display cells appended.
int format_append(std::string& out, Charset cs, std::string_view fmt, std::initializer_list<FmtArg> args);
// The same where only UTF-8 or not matters: %c writes code page 437 bytes
// without `utf8`.
std::string format_text(bool utf8, std::string_view fmt, std::initializer_list<FmtArg> args);

// The pager's writing and paging, reached from the run's context (see
// lister/pager.h).

// Makes `attr` the colour of all later screen output when colour is on.
inline void fg(Context& c, int attr) { c.pager.fg(attr); }

// Writes already formatted terminal text in the current output mode:
// standard output with /J, else the screen. The text is never taken as a
// format.
inline void put_text(Context& c, std::string_view text) { c.pager.put(text); }

// Formats and writes.
template <class... A>
void fouts(Context& c, const char* fmt, const A&... a) {
    format_into(c.pager.buffer(), c.term.charset, fmt, {FmtArg(a)...});
    c.pager.put(c.pager.buffer());
}

// True when the screen wrapped the line just written at its right edge (a
// row exactly as wide as the screen): the cursor already starts the next
// line, and a line end would leave an empty one. Never without a screen or
// in standard-output mode: the terminal wraps there only at the next
// character.
inline bool line_filled(const Context& c) { return c.pager.line_filled(); }
// Ends the line unless line_filled.
inline void end_line(Context& c) { c.pager.end_line(); }
// Writes text that may break between words: on a screen, a word that would
// run past the right edge starts a new line instead, and the blanks before
// it are dropped; so are blanks that end the text and reach the edge. "\n"
// ends the line. Without a screen, the text as it is.
inline void put_words(Context& c, std::string_view text) { c.pager.put_words(text); }

// Paging state at the start of a listing.
inline void start_listing_paging(Context& c) { c.pager.start_listing(); }
// Marks the start of the first listing row (after the top rule); each row
// after it starts where end_listing_row leaves off.
inline void begin_listing_row(Context& c) { c.pager.begin_row(); }
// After a listing row has been written without its line end: the page-full
// test and prompt, the line end, the count. Returns true when the rows must
// stop (ESC at the prompt, or quit_suboption set).
inline bool end_listing_row(Context& c) { return c.pager.end_row(); }
// Before each continuation line of a description: starts the new line (or
// pauses). `desc_color` is set again after the prompt. Returns true after ESC.
inline bool page_pause(Context& c, int desc_color) { return c.pager.description_pause(desc_color); }
// After the last row and the bottom rule: the end-of-listing pause and line end.
inline void end_listing_paging(Context& c) { c.pager.end_listing(); }
// The tree's pause, after a row of `lines` screen lines (dir_count already
// advanced by them): pauses when a further row of that height would pass
// the page.
inline PauseReply check_dir_pause(Context& c, int lines = 1) { return c.pager.tree_pause(lines); }
// Whether a prompt may be written and a key awaited: standard output is a
// terminal (the screen) and the run is in the terminal's foreground.
inline bool can_prompt(Context& c) { return c.pager.can_prompt(); }

// Writes an error message in colour 12; without a terminal on standard
// output, to standard error (the line ends in front left out).
void error_message(Context& c, std::string_view text);

// A line end of a listing row or a message. The DOS program clears the rest
// of the row in the current colour first and ends the line with CR LF on the
// screen; elsewhere, and on standard output, it is "\n".
inline void line_end(Context& c) { c.pager.line_end(); }
// A message that ends the run ("Invalid directory"), in colour 12 on a line
// of its own: "\n" before and after it, or in the DOS program CR LF before
// it and a line end as `line_end` writes it after it. Without a terminal on
// standard output, the text and a line end go to standard error.
void error_line(Context& c, std::string_view text);

}  // namespace qx
