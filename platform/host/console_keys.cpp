// The host console's keyboard: raw keys from the terminal, and the
// terminal's answer to the cursor-position query read among them.
//
// The keyboard is in non-canonical, no-echo mode only while a key is
// awaited. A whole escape sequence (an arrow or function key) is one key
// with code 0, ESC alone is 27, and a UTF-8 character is its PC code. With no
// terminal to read, or at the end of input, a key read returns at once.
//
// The cursor starts where the terminal has it: screen_init asks with a
// device status report and waits up to a quarter of a second for the answer
// (local terminals answer at once; the wait covers a remote session). A
// terminal that does not answer is taken to have its cursor in column 0 of
// its last row, where a shell leaves it after a scrolled command line;
// relative moves from there still land on the right row for every prompt
// the run erases. The background colour is asked in the same write (OSC 11,
// before the cursor query) and read in the same wait: its answer, when one
// comes, gives the colour the light-background foregrounds keep their
// contrast against. An answer that comes too late is not taken for a key,
// and is read and dropped before the run ends.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/console_guard.h"
#include "platform/host/host_console.h"
#include "platform/host/io.h"
#include "platform/text.h"

namespace qx::host {

namespace {

constexpr int ESC_WAIT_MS = 50;      // more bytes of an escape sequence come within this
constexpr int REPORT_WAIT_MS = 250;  // how long a terminal may take to report its cursor (a remote one too)
constexpr int KEY_NONE = 13;         // the key of a run without a keyboard
constexpr int LATE_WAIT_MS = 1000;   // how long after the query a late answer is still waited for at the end

bool same_terminal(int a, int b) {
    struct stat sa, sb;
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) && sa.st_rdev == sb.st_rdev;
}

}  // namespace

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
    // While an answer is still to come the keyboard stays without echo, so
    // that the answer is neither shown nor left for the shell.
    if (!raw_ || report_late_) return;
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
        if (n == ']') {
            // An operating-system command is a terminal's answer (the
            // background colour, late), never a key: it is read to its end.
            for (int k = 0; k < 256; ++k) {
                int c = key_byte(ESC_WAIT_MS);
                if (c < 0 || c == 0x07) break;
                if (c == 0x1b) {
                    key_byte(ESC_WAIT_MS);
                    break;
                }
            }
            continue;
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

int HostConsole::poll_key() {
    if (!open_keyboard() || (keys_ended_ && pending_.empty()) || !foreground_of(key_fd_)) return -1;
    enter_raw();
    const int b = key_byte(0);
    if (b < 0) return -1;
    pending_.insert(0, 1, static_cast<char>(b));
    return read_one_key();
}

void HostConsole::ask_cursor_position() {
    flush();
    if (!open_keyboard() || !have_saved_ || !same_terminal(key_fd_, setup_.out_fd)) return;
    enter_raw();
    std::string got;
    bool asked = false, answered = false;
    // The background query goes first: a terminal answers in order, so once
    // the cursor report is in, the colour's answer has come or never will.
    const std::string_view query = setup_.ask_background ? "\x1b]11;?\x07\x1b[6n" : "\x1b[6n";
    asked_at_ = std::chrono::steady_clock::now();
    if (write_all(setup_.out_fd, query) == 0) {
        asked = true;
        // Bytes typed ahead of the answers are kept as keys.
        int row = 0, col = 0;
        size_t at = 0, len = 0;
        for (;;) {
            int b = key_byte(REPORT_WAIT_MS);
            if (b < 0) break;
            got.push_back(static_cast<char>(b));
            Background bg = Background::Unknown;
            Rgb color = background_;
            if ((b == 0x07 || b == '\\') && find_background_report(got, at, len, bg, &color)) {
                got.erase(at, len);
                if (bg != Background::Unknown) {
                    light_ = bg == Background::Light;
                    background_ = color;
                    light_fg_.reset();
                }
            }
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
    report_late_ = asked && !answered;
    leave_raw();
    pending_.insert(0, got);
}

void HostConsole::drain_late_answer() {
    if (!report_late_) return;
    // The answers still to come are read and dropped before the terminal
    // goes back to the shell, for as long as a slow terminal may take.
    if (key_fd_ >= 0 && foreground_of(key_fd_)) {
        std::string got;
        size_t at = 0, len = 0;
        int row = 0, col = 0;
        for (;;) {
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - asked_at_)
                                    .count();
            if (waited >= LATE_WAIT_MS) break;
            const int b = key_byte(static_cast<int>(LATE_WAIT_MS - waited));
            if (b < 0) break;
            got.push_back(static_cast<char>(b));
            if (b == 'R' && find_cursor_report(got, at, len, row, col)) break;
        }
    }
    report_late_ = false;
}

bool HostConsole::in_foreground() {
    if (setup_.out_tty) return foreground_of(setup_.out_fd);
    return !open_keyboard() || foreground_of(key_fd_);
}


}  // namespace qx::host
