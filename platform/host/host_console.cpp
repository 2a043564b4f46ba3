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
// The cursor starts where the terminal has it: screen_init asks with a
// device status report and waits up to a quarter of a second for the answer
// (local terminals answer at once; the wait covers a remote session). A
// terminal that does not answer, or TERM=dumb, is taken to have its cursor in
// column 0 of its last row, where a shell leaves it after a scrolled command
// line; relative moves from there still land on the right row for every
// prompt the run erases. An answer that comes too late is not taken for a key.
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
// The keyboard is in non-canonical, no-echo mode only while a key is awaited.
// Whatever the end of the run (return, exit, SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, a fatal signal), the terminal gets its mode, colours and cursor
// back; the signal handlers do that with write and tcsetattr alone and then
// let the signal take its former course.
//
// Job control: Ctrl-Z (SIGTSTP) gives the terminal back the same way and
// then stops the process; when it is continued in the foreground it takes
// the terminal again (key-wait mode if a key was awaited, hidden cursor, the
// colour in use). A run in the background (its process group is not the
// terminal's foreground group) asks the terminal nothing and never waits
// for a key: a key wait returns at once, also one that was waiting when the
// run was sent to the background.
//
// Every write to standard output is checked: a closed pipe ends the run
// quietly (OutputClosed), any other failure ends it with WriteError.
#include "platform/host/host_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/host.h"
#include "platform/host/io.h"
#include "platform/text.h"

namespace qx::host {

namespace {

constexpr size_t OUT_BUFFER = 64 * 1024;
constexpr int ESC_WAIT_MS = 50;      // more bytes of an escape sequence come within this
constexpr int REPORT_WAIT_MS = 250;  // how long a terminal may take to report its cursor (a remote one too)
constexpr char RESET_SEQUENCE[] = "\x1b[0m\x1b[?25h";
constexpr int KEY_NONE = 13;         // the key of a run without a keyboard

// PC colour 0-7 (black, blue, green, cyan, red, magenta, yellow, white) to ANSI.
constexpr int ANSI_OF_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// What the signal handlers and the exit hook need, kept where they can read
// it without locks: the console to restore and its terminal state.
struct Guard {
    HostConsole* console = nullptr;     // for the exit hook
    int out_fd = 1;
    int key_fd = -1;
    termios saved{};
    volatile sig_atomic_t dirty = 0;    // attributes set or cursor hidden
    volatile sig_atomic_t raw = 0;      // the keyboard is in key-wait mode
    termios raw_mode{};                 // that mode, taken again after a stop
    volatile sig_atomic_t hidden = 0;   // the cursor is hidden
    char sgr[32] = {};                  // the colour sequence in effect ("" for the terminal's own)
    volatile sig_atomic_t sgr_len = 0;
};
Guard guard;

constexpr int GUARDED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction former_actions[65];

void restore_from_signal(int sig, siginfo_t* info, void*) {
    int saved_errno = errno;
    if (guard.raw) tcsetattr(guard.key_fd, TCSANOW, &guard.saved);
    if (guard.dirty) {
        ssize_t n = write(guard.out_fd, RESET_SEQUENCE, sizeof RESET_SEQUENCE - 1);
        (void)n;
    }
    guard.raw = 0;
    guard.dirty = 0;
    sigaction(sig, &former_actions[sig], nullptr);
    // A fault comes back when the faulting instruction runs again, now to
    // the former handler; any other signal is sent again.
    bool fault = (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL) && info && info->si_code > 0;
    if (!fault) raise(sig);
    errno = saved_errno;
}

// Whether the process group is the foreground group of terminal `fd` (or
// `fd` is no terminal at all).
bool foreground_of(int fd) {
    if (fd < 0) return true;
    pid_t group = tcgetpgrp(fd);
    return group < 0 || group == getpgrp();
}

// Ctrl-Z: the terminal as it was found, the stop, and on continuing in the
// foreground the terminal taken again. Only async-signal-safe calls.
void stop_from_signal(int) {
    int saved_errno = errno;
    const bool was_raw = guard.raw;
    if (was_raw) tcsetattr(guard.key_fd, TCSANOW, &guard.saved);
    if (guard.dirty) {
        ssize_t n = write(guard.out_fd, RESET_SEQUENCE, sizeof RESET_SEQUENCE - 1);
        (void)n;
    }
    struct sigaction dfl {}, mine {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, &mine);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    raise(SIGTSTP);
    // Continued.
    sigprocmask(SIG_BLOCK, &tstp, nullptr);
    sigaction(SIGTSTP, &mine, nullptr);
    const int term = guard.key_fd >= 0 ? guard.key_fd : guard.out_fd;
    if (foreground_of(term)) {
        if (was_raw && guard.raw) tcsetattr(guard.key_fd, TCSANOW, &guard.raw_mode);
        if (guard.hidden) {
            ssize_t n = write(guard.out_fd, "\x1b[?25l", 6);
            (void)n;
        }
        if (guard.sgr_len > 0) {
            ssize_t n = write(guard.out_fd, guard.sgr, static_cast<size_t>(guard.sgr_len));
            (void)n;
        }
    }
    errno = saved_errno;
}

void restore_at_exit() {
    if (guard.console) guard.console->restore();
}

void install_guards() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int sig : GUARDED_SIGNALS) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0) continue;
        // A signal the caller ignores stays ignored.
        if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) continue;
        former_actions[sig] = old;
        struct sigaction sa {};
        sa.sa_sigaction = restore_from_signal;
        sa.sa_flags = SA_SIGINFO;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
    struct sigaction old {};
    if (sigaction(SIGTSTP, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
        struct sigaction sa {};
        sa.sa_handler = stop_from_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGTSTP, &sa, nullptr);
    }
    atexit(restore_at_exit);
}

void append_number(std::string& out, int n) {
    char digits[12];
    int len = 0;
    do {
        digits[len++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    while (len) out.push_back(digits[--len]);
}

void append_csi(std::string& out, int n, char final) {
    out += "\x1b[";
    if (n != 1) append_number(out, n);
    out.push_back(final);
}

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

bool same_terminal(int a, int b) {
    struct stat sa, sb;
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) && sa.st_rdev == sb.st_rdev;
}

}  // namespace

int ansi_color(int pc_color) {
    return ANSI_OF_PC[pc_color & 7];
}

std::string sgr_sequence(int attr) {
    std::string s = "\x1b[0;";
    if (attr & 0x80) s += "5;";
    // Light grey on black is the terminal's own colours; black behind any
    // other colour is the terminal's own background.
    if ((attr & 0x7F) == 0x07) s += "39";
    else append_number(s, ((attr & 0x08) ? 90 : 30) + ansi_color(attr));
    s.push_back(';');
    if (((attr >> 4) & 7) == 0) s += "49";
    else append_number(s, 40 + ansi_color(attr >> 4));
    s.push_back('m');
    return s;
}

void append_move(std::string& out, int from_x, int from_y, int to_x, int to_y) {
    if (to_y < from_y) append_csi(out, from_y - to_y, 'A');
    if (to_y > from_y) append_csi(out, to_y - from_y, 'B');
    if (to_x == from_x) return;
    if (to_x == 0) out.push_back('\r');
    else if (to_x > from_x) append_csi(out, to_x - from_x, 'C');
    else append_csi(out, from_x - to_x, 'D');
}

void put_screen_text(std::string& out, ScreenPos& pos, int width, int height, std::string_view text, bool utf8,
                     TextMode mode) {
    const bool screen = mode == TextMode::Screen;
    auto next_row = [&] {
        pos.x = 0;
        if (pos.y < height - 1) ++pos.y;
    };
    size_t i = 0;
    while (i < text.size()) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n') {
            out += screen ? "\r\n" : "\n";
            next_row();
            ++i;
            continue;
        }
        if (byte == '\r') {
            out.push_back('\r');
            pos.x = 0;
            ++i;
            continue;
        }
        char32_t cp = byte;
        size_t len = 1;
        bool bad = false;
        if (utf8) {
            len = decode_utf8(text.substr(i), cp);
            if (len == 0) len = 1, bad = true;
        }
        bool control = utf8 ? hidden_char(cp) : cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
        std::string_view bytes = (bad || control) ? std::string_view("?") : text.substr(i, len);
        int w = (bad || control || !utf8) ? 1 : cell_width(cp);
        i += len;
        if (w > 0 && pos.x + w > width) {
            if (screen) out += "\r\n";
            next_row();
        }
        out.append(bytes);
        pos.x += w;
        if (pos.x >= width) {
            if (screen) out += "\r\n";
            next_row();
        }
    }
}

ScreenPos append_plain_move(std::string& out, ScreenPos from, ScreenPos to) {
    ScreenPos at = from;
    for (; at.y < to.y; ++at.y) {
        out += "\r\n";
        at.x = 0;
    }
    if (to.x < at.x) {
        if (to.x == 0) out.push_back('\r');
        else out.append(static_cast<size_t>(at.x - to.x), '\b');
        at.x = to.x;
    }
    return at;
}

void append_plain_erase(std::string& out, int x, int width) {
    int blanks = width - 1 - x;
    if (blanks <= 0) return;
    out.append(static_cast<size_t>(blanks), ' ');
    if (x == 0) out.push_back('\r');
    else out.append(static_cast<size_t>(blanks), '\b');
}

bool find_cursor_report(std::string_view buf, size_t& at, size_t& len, int& row, int& col) {
    for (size_t start = buf.find('\x1b'); start != std::string_view::npos; start = buf.find('\x1b', start + 1)) {
        size_t i = start + 1;
        if (i >= buf.size() || buf[i] != '[') continue;
        int nums[2] = {0, 0};
        int k = 0;
        bool digits = false, ok = false;
        for (++i; i < buf.size(); ++i) {
            char ch = buf[i];
            if (ch >= '0' && ch <= '9' && nums[k] < 100000) {
                nums[k] = nums[k] * 10 + (ch - '0');
                digits = true;
            } else if (ch == ';' && k == 0 && digits) {
                k = 1;
                digits = false;
            } else {
                ok = ch == 'R' && k == 1 && digits;
                break;
            }
        }
        if (!ok) continue;
        at = start;
        len = i + 1 - start;
        row = nums[0];
        col = nums[1];
        return true;
    }
    return false;
}

Charset locale_charset(System& sys) {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        auto v = sys.get_env(name);
        if (!v || v->empty()) continue;
        const std::string lower = ascii_lower_copy(*v);
        if (lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos)
            return Charset::Unicode;
        return lower.find("437") != std::string::npos ? Charset::Cp437 : Charset::Ascii;
    }
    return Charset::Ascii;
}

bool locale_is_utf8(System& sys) { return locale_charset(sys) == Charset::Unicode; }

HostConsole::HostConsole(const ConsoleSetup& setup) : setup_(setup), cur_(setup.start) {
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
    buf_.append(bytes);
    if (buf_.size() >= OUT_BUFFER) flush();
}

void HostConsole::sync_attr() {
    if (!setup_.out_tty || !setup_.escapes || emitted_attr_ == attr_) return;
    mark_dirty();
    emitted_attr_ = attr_;
    colored_ = true;
    const std::string seq = sgr_sequence(attr_);
    if (guarded_ && seq.size() < sizeof guard.sgr) {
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
    attr_ = attr & 0xFF;
}

void HostConsole::scr_write(std::string_view text) {
    if (text.empty()) return;
    std::string out;
    out.reserve(text.size() + 16);
    if (setup_.out_tty) {
        sync_attr();
        put_screen_text(out, cur_, setup_.width, setup_.height, text, setup_.utf8, TextMode::Screen);
    } else {
        put_screen_text(out, cur_, setup_.width, setup_.height, text, setup_.utf8, TextMode::Plain);
    }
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

bool HostConsole::open_keyboard() {
    if (keyboard_looked_) return key_fd_ >= 0;
    keyboard_looked_ = true;
    if (!setup_.find_keys) return false;
    if (isatty(0)) {
        key_fd_ = 0;
    } else {
        key_fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        own_key_fd_ = key_fd_ >= 0;
    }
    if (key_fd_ < 0) return false;
    save_keyboard_mode();
    return true;
}

void HostConsole::save_keyboard_mode() {
    have_saved_ = tcgetattr(key_fd_, &saved_) == 0;
    if (have_saved_ && guarded_) {
        guard.saved = saved_;
        guard.key_fd = key_fd_;
    }
}

void HostConsole::enter_raw() {
    if (!have_saved_ || raw_) return;
    termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (guarded_) {
        guard.raw_mode = raw;
        guard.raw = 1;
    }
    raw_ = true;
    tcsetattr(key_fd_, TCSANOW, &raw);
}

void HostConsole::leave_raw() {
    if (!raw_) return;
    // Sent to the background meanwhile, the run was stopped first, and the
    // stop gave the mode back; setting it from there would stop it again.
    if (foreground_of(key_fd_)) tcsetattr(key_fd_, TCSANOW, &saved_);
    raw_ = false;
    if (guarded_) guard.raw = 0;
}

int HostConsole::key_byte(int timeout_ms) {
    if (!pending_.empty()) {
        unsigned char b = static_cast<unsigned char>(pending_.front());
        pending_.erase(0, 1);
        return b;
    }
    if (keys_ended_) return -2;
    for (;;) {
        pollfd p{key_fd_, POLLIN, 0};
        int r = poll(&p, 1, timeout_ms);
        if (r < 0 && errno == EINTR) {
            // Sent to the background meanwhile: no key is waited for there.
            if (!foreground_of(key_fd_)) return -2;
            continue;
        }
        if (r == 0) return -1;
        if (r < 0) break;
        char chunk[64];
        ssize_t n = read(key_fd_, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        pending_.append(chunk, static_cast<size_t>(n));
        return key_byte(0);
    }
    keys_ended_ = true;
    return -2;
}

int HostConsole::read_one_key() {
    for (;;) {
        int b = key_byte(-1);
        if (b < 0) return KEY_NONE;
        if (b != 0x1b) {
            if (!setup_.utf8 || b < 0xC0) return b;
            // One character of UTF-8 input: its PC code, else a key without one.
            std::string seq(1, static_cast<char>(b));
            size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            while (seq.size() < need) {
                int c = key_byte(ESC_WAIT_MS);
                if (c < 0) break;
                if ((c & 0xC0) != 0x80) {
                    pending_.insert(0, 1, static_cast<char>(c));
                    break;
                }
                seq.push_back(static_cast<char>(c));
            }
            char32_t cp;
            if (decode_utf8(seq, cp) != seq.size()) return 0;
            int pc = unicode_to_cp437(cp);
            return pc < 0 ? 0 : pc;
        }
        int n = key_byte(ESC_WAIT_MS);
        if (n < 0) return 27;  // ESC alone
        if (n == 0x1b) {
            pending_.insert(0, 1, '\x1b');
            return 27;
        }
        if (n == 'O') {
            key_byte(ESC_WAIT_MS);
            return 0;
        }
        if (n != '[') return 0;  // ESC and a key: one key without a code
        // A control sequence: parameter and intermediate bytes, then the final byte.
        std::string seq = "\x1b[";
        for (;;) {
            int c = key_byte(ESC_WAIT_MS);
            if (c < 0) break;
            seq.push_back(static_cast<char>(c));
            if (c >= 0x40 && c <= 0x7E) break;
            if (c < 0x20 || c > 0x3F) break;
        }
        size_t at, len;
        int row, col;
        if (report_late_ && find_cursor_report(seq, at, len, row, col) && at == 0 && len == seq.size()) {
            report_late_ = false;  // the late answer to screen_init's question, not a key
            continue;
        }
        return 0;
    }
}

int HostConsole::read_key() {
    if (!open_keyboard() || (keys_ended_ && pending_.empty()) || !foreground_of(key_fd_)) {
        flush();
        return KEY_NONE;
    }
    // The keyboard is raw before the prompt shows: no key is ever echoed.
    enter_raw();
    try {
        flush();
    } catch (const OutputClosed&) {
        leave_raw();
        throw;
    }
    int key = read_one_key();
    leave_raw();
    return key;
}

void HostConsole::ask_cursor_position() {
    flush();
    if (!open_keyboard() || !have_saved_ || !same_terminal(key_fd_, setup_.out_fd)) return;
    enter_raw();
    std::string got;
    bool answered = false;
    if (write_all(setup_.out_fd, "\x1b[6n") == 0) {
        // Bytes typed ahead of the answer are kept as keys.
        int row = 0, col = 0;
        size_t at = 0, len = 0;
        for (;;) {
            int b = key_byte(REPORT_WAIT_MS);
            if (b < 0) break;
            got.push_back(static_cast<char>(b));
            if (b == 'R' && find_cursor_report(got, at, len, row, col)) {
                got.erase(at, len);
                answered = true;
                break;
            }
        }
        if (answered) {
            cur_.x = col < 1 ? 0 : col > setup_.width ? setup_.width - 1 : col - 1;
            cur_.y = row < 1 ? 0 : row > setup_.height ? setup_.height - 1 : row - 1;
        }
    }
    leave_raw();
    report_late_ = !answered;
    pending_.insert(0, got);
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

bool HostConsole::in_foreground() {
    if (setup_.out_tty) return foreground_of(setup_.out_fd);
    return !open_keyboard() || foreground_of(key_fd_);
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
        put_screen_text(moved, cur_, setup_.width, setup_.height, text, setup_.utf8, TextMode::Plain);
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
    if (setup_.out_tty) {
        if (colored_) {
            emit("\x1b[0m");
            emitted_attr_ = 7;
            colored_ = false;
        }
        if (cursor_hidden_) {
            emit("\x1b[?25h");
            cursor_hidden_ = false;
        }
    }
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
    setup.find_keys = true;
    auto con = std::make_unique<HostConsole>(setup);
    con->guard_process();
    return con;
}

}  // namespace qx::host
