// The bytes a terminal takes: colour codes, relative cursor moves, screen
// text with the cursor followed, and the answers a terminal sends back.
//
// The PC screen is a grid of cells the program writes anywhere; a terminal
// is a stream with a cursor. The console therefore keeps its own idea of the
// cursor, moves it only by relative sequences from there, and wraps and
// scrolls exactly where the terminal does, so that the row noted before a
// prompt is still the prompt's row when it is erased, wherever on the screen
// the run began. The pure functions below hold that logic.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/host/contrast.h"
#include "platform/platform.h"

namespace qx::host {

// ANSI colour number (0-7) of a PC colour number (0-7).
int ansi_color(int pc_color);

// The SGR sequence that sets a PC attribute byte from a reset: foreground
// 30+n (bright: 90+n), background 40+n, blink 5; a black background is the
// terminal's own (49), and light grey on black its own colours (39;49).
// With `light` (a light terminal background), a foreground on the
// terminal's own background is written as that table gives it (contrast.h);
// on a painted background every colour keeps its usual code.
std::string sgr_sequence(int attr, const LightForegrounds* light = nullptr);

// The terminal's background, as its answer or the environment tells it.
enum class Background { Unknown, Dark, Light };

// Finds an answer to the background-colour query (OSC 11: "ESC ] 11 ;
// rgb:R/G/B", 1 to 4 hex digits a component, ended by BEL or ESC \) in
// `buf`: its offset and length, and the background it gives: Light when the
// colour is light (is_light), Unknown for a colour in another form. The
// colour itself goes to `color` when it is known.
bool find_background_report(std::string_view buf, size_t& at, size_t& len, Background& bg, Rgb* color = nullptr);

// The background COLORFGBG gives ("15;0", "0;default;15"): by its last
// field, colour 7 or 9 to 15 is Light, 0 to 6 and 8 Dark, anything else
// Unknown.
Background colorfgbg_background(std::string_view value);

// Appends the relative sequences (CUU/CUD, then CR, CUF or CUB) that move the
// cursor from (from_x, from_y) to (to_x, to_y); nothing when they are equal.
void append_move(std::string& out, int from_x, int from_y, int to_x, int to_y);

// A cell position, 0-based.
struct ScreenPos {
    int x = 0;
    int y = 0;
};

// How screen text reaches standard output.
enum class TextMode {
    Screen,  // a terminal: line ends as CR LF, wraps made explicit
    Plain,   // no screen: the text alone
};

// Appends the terminal bytes of screen text to `out` and moves `pos` as the
// cursor moves on a `width` x `height` screen: "\n" goes to column 0 of the
// next row, a character that reaches the right edge sends the cursor to the
// next row (a wide one that does not fit goes there first), the bottom row
// scrolls. In Screen mode each such move is written as CR LF, so the
// terminal's cursor never waits in the last column. Control characters and,
// in UTF-8, invisible format characters and malformed bytes are written as
// "?": no text can drive the terminal or hide in it. In a character set that
// is neither UTF-8 nor code page 437 (Charset::Ascii) every byte above 0x7F
// is "?" as well, one cell: the terminal's own reading of such a byte is
// unknown, so it could neither be shown nor counted.
void put_screen_text(std::string& out, ScreenPos& pos, int width, int height, std::string_view text, Charset cs,
                     TextMode mode);

// The moves a terminal without escape sequences (TERM=dumb) can make:
// down by CR LF, left by CR (to column 0) or backspaces. Appends them for a
// move from `from` to `to` and returns where the cursor then is; a move up
// or to the right is not made.
ScreenPos append_plain_move(std::string& out, ScreenPos from, ScreenPos to);

// Blanks from column `x` to the last but one column of a `width`-cell row,
// then back to column `x`: the end of a row erased without an escape
// sequence, the last column left alone so that the terminal cannot wrap.
void append_plain_erase(std::string& out, int x, int width);

// Finds a cursor position report ("ESC [ row ; col R") in `buf`: its offset
// and length, and the 1-based row and column it gives.
bool find_cursor_report(std::string_view buf, size_t& at, size_t& len, int& row, int& col);

// The character set of the locale of the environment: the first of LC_ALL,
// LC_CTYPE and LANG that is set and not empty names UTF-8 when it contains
// "UTF-8" or "utf8", code page 437 when it contains "437" ("en_US.CP437",
// "IBM437"), without regard to case; anything else, or no locale at all, is
// a character set whose drawing characters are unknown: ASCII look-alikes.
Charset locale_charset(System& sys);
// Whether locale_charset is UTF-8.
bool locale_is_utf8(System& sys);

// Appends the decimal digits of `n` (0 or more).
void append_number(std::string& out, int n);

// Appends the control sequence ESC [ n final, the number left out when it
// is 1 (the default of the cursor moves).
void append_csi(std::string& out, int n, char final);

}  // namespace qx::host
