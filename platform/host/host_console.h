// The terminal console of the host: the console class that make_console
// builds, with the setup tests build by hand.
#pragma once

#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/terminal_codes.h"
#include "platform/platform.h"

namespace qx::host {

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
    bool ask_background = false;  // with ask_cursor: ask its background colour too (OSC 11)
    bool light = false;       // the background is light (until the terminal's answer says otherwise)
    Rgb background{255, 255, 255};  // a light background's colour, until the terminal tells it
    ColorDepth depth = ColorDepth::Sixteen;  // the colours the terminal shows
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
    int custom_attr(std::string_view params) override;
    void scr_write(std::string_view text) override;
    void get_xy(int& x, int& y) override;
    void goto_xy(int x, int y) override;
    void clear_eol() override;
    void clear_screen(int left, int top, int right, int bottom) override;
    int read_key() override;
    int poll_key() override;
    bool out_is_tty() override;
    bool has_screen() override;
    bool utf8() override;
    Charset charset() override;
    void write_stdout(std::string_view text) override;
    void write_stderr(std::string_view text) override;
    bool in_foreground() override;
    void set_color_when(ColorWhen when) override;
    void flush() override;
    void restore() override;

    // Makes this console the one that signals and exit restore.
    void guard_process();

private:
    void emit(std::string_view bytes);
    bool colors_written() const;
    void sync_attr();
    bool open_keyboard();
    void save_keyboard_mode();
    void enter_raw();
    void leave_raw();
    int key_byte(int timeout_ms);
    int read_one_key();
    void ask_cursor_position();
    void drain_late_answer();
    void mark_dirty();

    ConsoleSetup setup_;
    std::string buf_;             // output not yet written
    ScreenPos cur_;               // where the terminal's cursor is
    int attr_ = 7;                // attribute of later writes
    int emitted_attr_ = 7;        // attribute the terminal has; 7: its own colours
    std::vector<std::string> custom_;  // SGR parameters of the attributes from 0x100 on
    bool colored_ = false;        // a colour code was written since the start or the last restore
    ColorWhen color_when_ = ColorWhen::Auto;  // where colour codes are written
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
    std::chrono::steady_clock::time_point asked_at_{};  // when it was asked
    bool light_ = false;          // the foregrounds take the light-background mapping
    Rgb background_;              // the background they keep their contrast against
    std::optional<LightForegrounds> light_fg_;  // their codes, made at the first colour written
};

}  // namespace qx::host
