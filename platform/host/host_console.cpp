// The console on a terminal: ANSI sequences out, raw keys in.
//
// Output is gathered in one buffer and written in few calls: before a key is
// read, on flush() and at restore(), or when the buffer is full. Attributes
// are set lazily: set_attr only notes the attribute, and its SGR sequence is
// written before the next text or blanking that needs it, when it differs
// from what the terminal already has. The terminal's own colours stand for
// the PC's attribute 7 (and its own background for black), so a run that
// never leaves attribute 7 writes no colour code at all and fits a light
// theme as well as a dark one.
//
// The cursor starts where the terminal has it (console_keys.cpp asks); a
// terminal that is not asked, or TERM=dumb, is taken to have its cursor in
// column 0 of its last row.
//
// A dumb terminal (TERM=dumb) takes no escape sequence at all: no colours,
// no cursor hiding, no cursor moves. Text and pages are written as on any
// terminal and keys are read as usual; a prompt is erased with what such a
// terminal does understand: a carriage return, blanks to the last but one
// column and another carriage return. Clearing the screen (/C) does nothing
// there.
//
// The size is asked of the terminal again each time it is wanted, so a
// window resized between the start and the listing is paged by its new size.
//
// The keys are read in console_keys.cpp, the terminal is given back on
// signals and at exit by console_guard.cpp. A run in the background (its
// process group is not the terminal's foreground group) asks the terminal
// nothing and never waits for a key: a key wait returns at once, also one
// that was waiting when the run was sent to the background.
//
// Every write to standard output is checked: a closed pipe ends the run
// quietly (OutputClosed), any other failure ends it with WriteError.
#include "platform/host/host_console.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

#include "platform/host/console_guard.h"
#include "platform/host/host.h"
#include "platform/host/io.h"
#include "platform/text.h"

namespace qx::host {

namespace {

constexpr size_t OUT_BUFFER = 64 * 1024;

int env_number(System& sys, const char* name) {
    auto v = sys.get_env(name);
    if (!v || v->empty() || v->size() > 4) return 0;
    int n = 0;
    for (char ch : *v) {
        if (ch < '0' || ch > '9') return 0;
        n = n * 10 + (ch - '0');
    }
    return n;
}

}  // namespace

HostConsole::HostConsole(const ConsoleSetup& setup)
    : setup_(setup), cur_(setup.start), light_(setup.light), background_(setup.background) {
    if (setup_.width < 1) setup_.width = 1;
    if (setup_.height < 1) setup_.height = 1;
    buf_.reserve(OUT_BUFFER);
    if (setup_.key_fd >= 0) {
        key_fd_ = setup_.key_fd;
        keyboard_looked_ = true;
        save_keyboard_mode();
    }
}

HostConsole::~HostConsole() {
    restore();
    if (guarded_) {
        guard.console = nullptr;
        guard.key_fd = -1;
    }
    if (own_key_fd_) close(key_fd_);
}

void HostConsole::guard_process() {
    guarded_ = true;
    guard.console = this;
    guard.out_fd = setup_.out_fd;
    if (have_saved_) {
        guard.saved = saved_;
        guard.key_fd = key_fd_;
    }
    install_guards();
}

void HostConsole::mark_dirty() {
    if (guarded_) guard.dirty = 1;
}

void HostConsole::emit(std::string_view bytes) {
    if (out_closed_) return;
    // What would pass the buffer's size goes after what the buffer holds,
    // so that the buffer never grows beyond the size it was given.
    if (buf_.size() + bytes.size() > OUT_BUFFER) flush();
    buf_.append(bytes);
    if (buf_.size() >= OUT_BUFFER) flush();
}

// Whether colour codes go out: to a terminal that takes escape sequences,
// unless told always or never.
bool HostConsole::colors_written() const {
    switch (color_when_) {
    case ColorWhen::Always: return true;
    case ColorWhen::Never: return false;
    case ColorWhen::Auto: break;
    }
    return setup_.out_tty && setup_.escapes;
}

void HostConsole::set_color_when(ColorWhen when) { color_when_ = when; }

void HostConsole::sync_attr() {
    if (!colors_written() || emitted_attr_ == attr_) return;
    // Only a terminal needs its colours given back after a signal.
    if (setup_.out_tty) mark_dirty();
    emitted_attr_ = attr_;
    colored_ = true;
    if (light_ && !light_fg_) light_fg_ = light_foregrounds(background_, setup_.depth);
    const std::string seq = attr_ > 0xFF ? "\x1b[0;" + custom_[static_cast<size_t>(attr_ - 0x100)] + "m"
                                         : sgr_sequence(attr_, light_ ? &*light_fg_ : nullptr);
    if (guarded_ && setup_.out_tty && seq.size() < sizeof guard.sgr) {
        guard.sgr_len = 0;
        memcpy(guard.sgr, seq.data(), seq.size());
        guard.sgr_len = static_cast<sig_atomic_t>(seq.size());
    }
    emit(seq);
}

void HostConsole::screen_init() {
    cur_ = setup_.start;
    if (setup_.out_tty && setup_.ask_cursor && in_foreground()) ask_cursor_position();
}

void HostConsole::screen_size(int& width, int& height) {
    winsize ws{};
    if (setup_.out_tty && ioctl(setup_.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        setup_.width = ws.ws_col;
        setup_.height = ws.ws_row;
        if (cur_.x >= setup_.width) cur_.x = setup_.width - 1;
        if (cur_.y >= setup_.height) cur_.y = setup_.height - 1;
    }
    width = setup_.width;
    height = setup_.height;
}

void HostConsole::get_cursor_shape(int& start, int& end) {
    start = 6;
    end = 7;
}

void HostConsole::hide_cursor() {
    if (!setup_.out_tty || !setup_.escapes) return;
    mark_dirty();
    cursor_hidden_ = true;
    if (guarded_) guard.hidden = 1;
    emit("\x1b[?25l");
}

void HostConsole::set_cursor_shape(int start, int) {
    // As on the PC, bit 5 of the start line hides the cursor.
    if (start & 0x20) {
        hide_cursor();
        return;
    }
    if (!setup_.out_tty || !setup_.escapes) return;
    cursor_hidden_ = false;
    if (guarded_) guard.hidden = 0;
    emit("\x1b[?25h");
}

void HostConsole::set_attr(int attr) {
    attr_ = attr > 0xFF && static_cast<size_t>(attr - 0x100) < custom_.size() ? attr : attr & 0xFF;
}

int HostConsole::custom_attr(std::string_view params) {
    // Parameters alone: digits and separators, never a sequence of their own.
    if (params.empty() || params.size() > 64 || params.find_first_not_of("0123456789;") != std::string_view::npos)
        return -1;
    for (size_t i = 0; i < custom_.size(); ++i)
        if (custom_[i] == params) return 0x100 + static_cast<int>(i);
    custom_.emplace_back(params);
    return 0x100 + static_cast<int>(custom_.size() - 1);
}

void HostConsole::scr_write(std::string_view text) {
    if (text.empty()) return;
    std::string out;
    out.reserve(text.size() + 16);
    sync_attr();
    put_screen_text(out, cur_, setup_.width, setup_.height, text, charset(),
                    setup_.out_tty ? TextMode::Screen : TextMode::Plain);
    emit(out);
}

void HostConsole::get_xy(int& x, int& y) {
    x = cur_.x;
    y = cur_.y;
}

void HostConsole::goto_xy(int x, int y) {
    if (x < 0 || y < 0 || x >= setup_.width || y >= setup_.height) return;
    if (!setup_.out_tty) {
        cur_ = {x, y};
        return;
    }
    std::string out;
    if (setup_.escapes) {
        append_move(out, cur_.x, cur_.y, x, y);
        cur_ = {x, y};
    } else {
        cur_ = append_plain_move(out, cur_, {x, y});
    }
    emit(out);
}

void HostConsole::clear_eol() {
    if (!setup_.out_tty) return;
    if (!setup_.escapes) {
        std::string out;
        append_plain_erase(out, cur_.x, setup_.width);
        emit(out);
        return;
    }
    sync_attr();
    emit("\x1b[K");
}

void HostConsole::clear_screen(int left, int top, int right, int bottom) {
    if (!setup_.out_tty || !setup_.escapes) return;
    left = left < 0 ? 0 : left;
    top = top < 0 ? 0 : top;
    right = right >= setup_.width ? setup_.width - 1 : right;
    bottom = bottom >= setup_.height ? setup_.height - 1 : bottom;
    if (left > right || top > bottom) return;
    sync_attr();
    std::string out;
    if (left == 0 && top == 0 && right == setup_.width - 1 && bottom == setup_.height - 1) {
        // Erase and home: from there the cursor's place is known for certain.
        out = "\x1b[2J\x1b[H";
        append_move(out, 0, 0, cur_.x, cur_.y);
    } else {
        ScreenPos at = cur_;
        for (int y = top; y <= bottom; ++y) {
            append_move(out, at.x, at.y, left, y);
            at = {left, y};
            if (right == setup_.width - 1) {
                out += "\x1b[K";
            } else {
                out += "\x1b[";
                append_number(out, right - left + 1);
                out.push_back('X');
            }
        }
        append_move(out, at.x, at.y, cur_.x, cur_.y);
    }
    emit(out);
}

bool HostConsole::out_is_tty() {
    return setup_.out_tty;
}

bool HostConsole::has_screen() {
    return setup_.out_tty;
}

bool HostConsole::utf8() {
    return setup_.utf8;
}

void HostConsole::write_stderr(std::string_view text) {
    flush();
    write_all(2, text);
}

Charset HostConsole::charset() {
    return setup_.utf8 ? Charset::Unicode : setup_.cp437 ? Charset::Cp437 : Charset::Ascii;
}

void HostConsole::write_stdout(std::string_view text) {
    // On a terminal the text moves the cursor as screen text would.
    if (setup_.out_tty) {
        std::string moved;
        put_screen_text(moved, cur_, setup_.width, setup_.height, text, charset(), TextMode::Plain);
    }
    emit(text);
}

void HostConsole::flush() {
    if (buf_.empty() || out_closed_) return;
    int err = write_all(setup_.out_fd, buf_);
    buf_.clear();
    if (err == 0) return;
    // Nothing more is written: the output is lost either way.
    out_closed_ = true;
    if (err == EPIPE) throw OutputClosed{};
    throw WriteError{err};
}

void HostConsole::restore() {
    if (colored_) {
        emit("\x1b[0m");
        emitted_attr_ = 7;
        colored_ = false;
    }
    if (setup_.out_tty) {
        if (cursor_hidden_) {
            emit("\x1b[?25h");
            cursor_hidden_ = false;
        }
    }
    try {
        flush();
    } catch (const OutputClosed&) {
        // The output is shown before a late answer is waited for; a failed
        // write is reported by the caller's own flush.
    } catch (const WriteError&) {
    }
    drain_late_answer();
    leave_raw();
    try {
        flush();
    } catch (const OutputClosed&) {
        // Nobody is reading any more; the end of the run is quiet.
    } catch (const WriteError&) {
        // The caller flushes before it restores and reports a failure
        // there; restoring itself never throws.
    }
    if (guarded_) {
        guard.dirty = 0;
        guard.hidden = 0;
        guard.sgr_len = 0;
    }
}

std::unique_ptr<Console> make_console(System& sys) {
    // A reader that goes away ends the run through OutputClosed, not a signal.
    signal(SIGPIPE, SIG_IGN);
    ConsoleSetup setup;
    setup.out_fd = 1;
    setup.out_tty = isatty(1);
    winsize ws{};
    if (setup.out_tty && ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        setup.width = ws.ws_col;
        setup.height = ws.ws_row;
    } else {
        if (int cols = env_number(sys, "COLUMNS"); cols > 0) setup.width = cols;
        if (int lines = env_number(sys, "LINES"); lines > 0) setup.height = lines;
    }
    const Charset cs = locale_charset(sys);
    setup.utf8 = cs == Charset::Unicode;
    setup.cp437 = cs == Charset::Cp437;
    setup.start = {0, setup.height - 1};
    // A dumb terminal takes no escape sequence, so it is not asked either.
    auto term = sys.get_env("TERM");
    setup.escapes = !(term && *term == "dumb");
    setup.ask_cursor = setup.out_tty && setup.escapes;
    // The background: QXBACKGROUND=light or dark decides; else the
    // terminal's answer, COLORFGBG until it comes, dark without either. The
    // Linux console would print the query's text, and its background is
    // black: it is not asked. A light background is taken as white until
    // the terminal's answer gives its colour.
    auto forced = sys.get_env("QXBACKGROUND");
    if (forced && (ascii_lower_copy(*forced) == "light" || ascii_lower_copy(*forced) == "dark")) {
        setup.light = ascii_lower_copy(*forced) == "light";
    } else {
        auto fgbg = sys.get_env("COLORFGBG");
        setup.light = fgbg && colorfgbg_background(*fgbg) == Background::Light;
        setup.ask_background = setup.ask_cursor && !(term && *term == "linux");
    }
    // Colours beyond the sixteen: a 256-colour terminal type, or a terminal
    // that says it shows any colour.
    auto colorterm = sys.get_env("COLORTERM");
    const bool many = (term && term->size() >= 8 && term->compare(term->size() - 8, 8, "256color") == 0) ||
                      (colorterm && (*colorterm == "truecolor" || *colorterm == "24bit"));
    setup.depth = many ? ColorDepth::Many : ColorDepth::Sixteen;
    setup.find_keys = true;
    auto con = std::make_unique<HostConsole>(setup);
    con->guard_process();
    return con;
}

}  // namespace qx::host

