// The terminal console of the host: the pieces of make_console that tests
// reach directly.
//
// The PC screen is a grid of cells the program writes anywhere; a terminal
// is a stream with a cursor. The console therefore keeps its own idea of the
// cursor, moves it only by relative sequences from there, and wraps and
// scrolls exactly where the terminal does, so that the row noted before a
// prompt is still the prompt's row when it is erased, wherever on the screen
// the run began. The pure functions below hold that logic.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace qx::host {

// ANSI colour number (0-7) of a PC colour number (0-7).
int ansi_color(int pc_color);

// The SGR sequence that sets a PC attribute byte from a reset: foreground
// 30+n (bright: 90+n), background 40+n, blink 5; a black background is the
// terminal's own (49), and light grey on black its own colours (39;49).
std::string sgr_sequence(int attr);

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
// with `utf8`, invisible format characters and malformed bytes are written
// as "?": no text can drive the terminal or hide in it.
void put_screen_text(std::string& out, ScreenPos& pos, int width, int height, std::string_view text, bool utf8,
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

// Everything a HostConsole needs to know of its terminal. make_console fills
// it from the process; tests build one by hand.
struct ConsoleSetup {
    int out_fd = 1;           // standard output
    bool out_tty = false;     // out_fd is a terminal: there is a screen
    int width = 80;           // screen size in cells
    int height = 25;
    bool utf8 = true;         // output character set
    bool cp437 = true;        // without utf8: the terminal shows code page 437 (else ASCII look-alikes)
    ScreenPos start{0, 24};   // cursor assumed at screen_init when the terminal is not asked
    bool ask_cursor = false;  // ask the terminal where its cursor is at screen_init
    int key_fd = -1;          // terminal to read keys from; -1 to open it at first need
    bool find_keys = false;   // with key_fd -1: look for a keyboard (stdin, else /dev/tty)
    bool escapes = true;      // the terminal takes escape sequences (not TERM=dumb)
};

// The console on a terminal (or on plain standard output).
class HostConsole final : public Console {
public:
    explicit HostConsole(const ConsoleSetup& setup);
    ~HostConsole() override;
    HostConsole(const HostConsole&) = delete;
    HostConsole& operator=(const HostConsole&) = delete;

    void screen_init() override;
    // The size the terminal has now (asked again on every call, so a resized
    // window is followed); the size at start when it cannot be asked.
    void screen_size(int& width, int& height) override;
    void get_cursor_shape(int& start, int& end) override;
    void hide_cursor() override;
    void set_cursor_shape(int start, int end) override;
    void set_attr(int attr) override;
    void scr_write(std::string_view text) override;
    void get_xy(int& x, int& y) override;
    void goto_xy(int x, int y) override;
    void clear_eol() override;
    void clear_screen(int left, int top, int right, int bottom) override;
    int read_key() override;
    bool out_is_tty() override;
    bool has_screen() override;
    bool utf8() override;
    Charset charset() override;
    void write_stdout(std::string_view text) override;
    void write_stderr(std::string_view text) override;
    bool in_foreground() override;
    void flush() override;
    void restore() override;

    // Makes this console the one that signals and exit restore.
    void guard_process();

private:
    void emit(std::string_view bytes);
    void sync_attr();
    bool open_keyboard();
    void save_keyboard_mode();
    void enter_raw();
    void leave_raw();
    int key_byte(int timeout_ms);
    int read_one_key();
    void ask_cursor_position();
    void mark_dirty();

    ConsoleSetup setup_;
    std::string buf_;             // output not yet written
    ScreenPos cur_;               // where the terminal's cursor is
    int attr_ = 7;                // attribute of later writes
    int emitted_attr_ = 7;        // attribute the terminal has; 7: its own colours
    bool colored_ = false;        // a colour code was written since the start or the last restore
    bool cursor_hidden_ = false;  // hidden by this console
    bool out_closed_ = false;     // standard output went away: output is dropped
    bool guarded_ = false;        // signals and exit restore this console
    int key_fd_ = -1;             // the keyboard, -1 when there is none
    bool own_key_fd_ = false;     // key_fd_ was opened here
    bool keyboard_looked_ = false;// the search for a keyboard was made
    termios saved_{};             // the keyboard's mode as found
    bool have_saved_ = false;     // saved_ holds it (the keyboard is a terminal)
    bool raw_ = false;            // the keyboard is in key-wait mode now
    std::string pending_;         // key bytes read ahead
    bool keys_ended_ = false;     // the keyboard reached its end
    bool report_late_ = false;    // a cursor report was asked for and has not come
};

}  // namespace qx::host
