// The end-to-end harness: a pseudo-terminal rendered by libvterm.
#include "tests/e2e/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/text.h"

namespace qx::e2e {

namespace {

using Clock = std::chrono::steady_clock;

int ms_since(Clock::time_point t) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// argv and envp of a command, kept alive until exec.
struct ExecArgs {
    // argv and envp point into these strings, so neither string vector may grow once the pointers
    // are taken: a reallocation would move short strings and leave the pointers dangling.
    std::vector<std::string> strings_argv, strings_env;
    std::vector<char*> argv, envp;

    // Built in the parent before fork, so the child only reads memory that is already prepared
    // before it calls execve.
    explicit ExecArgs(const Command& cmd) {
        strings_argv.push_back(cmd.program);
        for (const auto& a : cmd.args) strings_argv.push_back(a);
        std::map<std::string, std::string> env = cmd.env;
        // A variable named in keep_env is copied from this process's environment only when it is
        // set here and cmd.env does not give it, so an explicit value wins; nothing else is
        // inherited.
        for (const auto& name : cmd.keep_env) {
            if (const char* v = getenv(name.c_str()); v && !env.count(name)) env[name] = v;
        }
        // std::map iterates in name order, so envp is sorted, e.g. LANG before TERM before TZ.
        for (const auto& [k, v] : env) strings_env.push_back(k + "=" + v);
        for (auto& s : strings_argv) argv.push_back(s.data());
        argv.push_back(nullptr);
        for (auto& s : strings_env) envp.push_back(s.data());
        envp.push_back(nullptr);
    }

    // In the child: changes directory and runs the program; never returns.
    [[noreturn]] void exec(const Command& cmd) {
        // The hook runs first, in the child, so its effect (a filter, a limit) reaches the program
        // after execve. If it fails, the child exits with PREPARE_FAILED, which keeps it apart
        // from 126 (no directory) and 127 (no exec).
        if (cmd.prepare && !cmd.prepare()) _exit(PREPARE_FAILED);
        if (!cmd.cwd.empty() && chdir(cmd.cwd.c_str()) != 0) _exit(126);
        // The program starts with every signal in its default state.
        for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        // The signal mask survives execve, so any signal blocked in the forking thread is
        // unblocked here.
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // A program the tests end with SIGQUIT leaves no core file behind.
        rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        execve(cmd.program.c_str(), argv.data(), envp.data());
        // Reached only when execve fails.
        _exit(127);
    }
};

// Follows the shell convention: a normal exit gives its status, and a death by signal gives 128
// plus the signal, e.g. SIGKILL (9) gives 137. Any other status gives -1.
int code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// ANSI index 0-15 of a cell colour, -1 for the default colour, -2 for a
// colour outside the sixteen.
int color_index(VTermState* state, const VTermColor& c, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    // An indexed colour from 16 to 255 gives -2.
    if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx < 16 ? c.indexed.idx : -2;
    // An RGB colour is matched against the current palette's first sixteen entries, so an RGB
    // value equal to entry 4 reports 4.
    for (int i = 0; i < 16; ++i) {
        VTermColor p;
        vterm_state_get_palette_color(state, i, &p);
        if (p.rgb.red == c.rgb.red && p.rgb.green == c.rgb.green && p.rgb.blue == c.rgb.blue) return i;
    }
    return -2;
}

}  // namespace

// These are C trampolines for libvterm; user is the Terminal registered with each callback.
struct Callbacks {
    // libvterm's replies to the program's queries pass through answer, so they can be held back by
    // the answer delay.
    static void reply(const char* s, size_t len, void* user) {
        static_cast<Terminal*>(user)->answer(std::string_view(s, len));
    }
    static void output(const char* s, size_t len, void* user) {
        auto* t = static_cast<Terminal*>(user);
        // Loops until every byte is written to the master, retrying on EINTR; any other error, or
        // a zero-length write, drops the rest.
        while (len > 0) {
            ssize_t n = write(t->master_, s, len);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            s += n;
            len -= static_cast<size_t>(n);
        }
    }
    // Only cursor visibility is recorded, but 1 is returned for every property, marking it as
    // handled.
    static int settermprop(VTermProp prop, VTermValue* val, void* user) {
        if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Terminal*>(user)->cursor_visible_ = val->boolean;
        return 1;
    }
};

std::string bin_path(const std::string& name) {
    return std::string(QX_BIN_DIR) + "/" + name;
}

Terminal::Terminal(int cols, int rows) : cols_(cols), rows_(rows) {
    // libvterm takes rows before columns, the reverse of this constructor's order.
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &Callbacks::reply, this);
    vts_ = vterm_obtain_screen(vt_);
    state_ = vterm_obtain_state(vt_);
    // Static, so it is shared by every Terminal and outlives each screen that keeps a pointer to
    // it; each construction sets the same single field again.
    static VTermScreenCallbacks callbacks{};
    callbacks.settermprop = &Callbacks::settermprop;
    vterm_screen_set_callbacks(vts_, &callbacks, this);
    // A hard reset, so the screen starts blank with the cursor at the origin.
    vterm_screen_reset(vts_, 1);
}

Terminal::~Terminal() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        reap(true);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
    vterm_free(vt_);
}

void Terminal::start(const Command& cmd) {
    // A Terminal runs one program at most.
    if (pid_ > 0 || master_ >= 0) throw std::logic_error("Terminal::start called twice");
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols_);
    ws.ws_row = static_cast<unsigned short>(rows_);
    // The window size is set when the pty opens, so the program sees cols by rows from its first
    // query.
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty failed");
    // Close-on-exec keeps both pty ends out of the program and out of any later child; the
    // descriptors that login_tty installs as 0, 1 and 2 do not carry it.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    ExecArgs ea(cmd);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        int s = dup(slave_);  // login_tty makes it 0, 1 and 2 (without close-on-exec)
        // Status 125 means the pty could not become the child's controlling terminal.
        if (login_tty(s) != 0) _exit(125);
        ea.exec(cmd);
    }
    pid_ = pid;
}

// Bytes sent here are keyboard input to the program; the call blocks until all of them are
// written.
void Terminal::send(std::string_view bytes) {
    Callbacks::output(bytes.data(), bytes.size(), this);
}

// Bypasses the program: the bytes go straight to the emulator, as if the program had printed them.
void Terminal::feed(std::string_view bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
}

// With a positive delay, each answer is queued with its due time and sent later by pump.
void Terminal::answer(std::string_view bytes) {
    if (answer_delay_ms_ <= 0) {
        Callbacks::output(bytes.data(), bytes.size(), this);
        return;
    }
    held_.emplace_back(Clock::now() + std::chrono::milliseconds(answer_delay_ms_), std::string(bytes));
}

// Sends only the due answers at the front of the queue, in order; an answer that is not yet due
// holds back the ones behind it.
void Terminal::release_answers() {
    while (!held_.empty() && held_.front().first <= Clock::now()) {
        Callbacks::output(held_.front().second.data(), held_.front().second.size(), this);
        held_.erase(held_.begin());
    }
}

// FIONREAD on the slave counts bytes written to the master that the program has not read yet.
// Returns -1 when there is no pty or the ioctl fails.
int Terminal::unread_input() const {
    int n = 0;
    if (slave_ < 0 || ioctl(slave_, FIONREAD, &n) != 0) return -1;
    return n;
}

// One read step. The wait is cut to the first held answer's due time, so delayed answers go out on
// time even when the program prints nothing. Returns true only when bytes were read.
bool Terminal::pump(int timeout_ms) {
    release_answers();
    if (!held_.empty()) {
        const int due = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(held_.front().first - Clock::now()).count());
        // E.g. a timeout of 10 with an answer due in 3 ms polls for 4 ms; an overdue answer polls
        // for 0 ms.
        timeout_ms = std::max(0, std::min(timeout_ms, due + 1));
    }
    pollfd p{master_, POLLIN, 0};
    int r = poll(&p, 1, timeout_ms);
    release_answers();
    if (r <= 0 || !(p.revents & POLLIN)) return false;
    char buf[8192];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    output_.append(buf, static_cast<size_t>(n));
    // The background query, answered before what libvterm answers after it.
    std::string seen = query_tail_ + std::string(buf, static_cast<size_t>(n));
    // Searching the saved tail plus this chunk finds a query split across two reads. Our answer
    // goes out before vterm_input_write, so it comes before libvterm's own reply.
    for (size_t at = seen.find("\x1b]11;?"); at != std::string::npos; at = seen.find("\x1b]11;?", at + 1))
        if (!background_.empty()) answer("\x1b]11;" + background_ + "\x1b\\");
    // Five bytes is one fewer than the six-byte query, so a split query is found once, and a whole
    // query in the tail is never counted twice.
    query_tail_ = seen.substr(seen.size() > 5 ? seen.size() - 5 : 0);  // a query cut in two
    vterm_input_write(vt_, buf, static_cast<size_t>(n));
    return true;
}

// Returns true when there is no child or it has just been reaped. A non-blocking call returns
// false while the child runs.
bool Terminal::reap(bool block) {
    if (pid_ <= 0) return true;
    int status;
    pid_t r = waitpid(pid_, &status, block ? 0 : WNOHANG);
    if (r == pid_) {
        status_ = status;
        ended_ = true;
        pid_ = -1;
        return true;
    }
    return false;
}

// Returns true once quiet_ms pass with no output, and false if output keeps coming until
// timeout_ms. E.g. with quiet_ms 100 and timeout_ms 1000, a program that prints every 50 ms yields
// false.
bool Terminal::settle(int quiet_ms, int timeout_ms) {
    auto begin = Clock::now();
    auto last = Clock::now();
    while (ms_since(begin) < timeout_ms) {
        if (pump(10)) last = Clock::now();
        else if (ms_since(last) >= quiet_ms) return true;
    }
    return false;
}

// The screen is checked before the first pump, so text already shown returns true even with a
// timeout of 0.
bool Terminal::wait_for_text(std::string_view text, int timeout_ms) {
    auto begin = Clock::now();
    for (;;) {
        for (const auto& line : screen()) {
            if (line.find(text) != std::string::npos) return true;
        }
        if (ms_since(begin) >= timeout_ms) return false;
        pump(10);
    }
}

bool Terminal::wait_for_text_or_end(std::string_view text, int timeout_ms) {
    auto begin = Clock::now();
    auto shows = [&] {
        for (const auto& line : screen())
            if (line.find(text) != std::string::npos) return true;
        return false;
    };
    for (;;) {
        if (shows()) return true;
        // Once the program has ended, its remaining output is drained until 50 ms pass quietly,
        // and the screen is checked one last time, so text written just before exit still counts.
        if (reap(false)) {
            while (pump(50)) {
            }
            return shows();
        }
        if (ms_since(begin) >= timeout_ms) return false;
        pump(10);
    }
}

bool Terminal::wait_exit(int timeout_ms) {
    auto begin = Clock::now();
    while (pid_ > 0) {
        // Pumping before each reap keeps the pty drained, so a program blocked on a full pty can
        // go on and exit.
        pump(10);
        if (reap(false)) break;
        if (ms_since(begin) >= timeout_ms) {
            // On timeout the child is killed and reaped, and what it wrote is rendered for up to a
            // second; false tells the caller it did not end by itself.
            kill(pid_, SIGKILL);
            reap(true);
            settle(50, 1000);
            return false;
        }
    }
    // What the program wrote last is still in the terminal.
    while (pump(50)) {
    }
    return true;
}

void Terminal::signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
}

// The emulator and the pty window are resized together; TIOCSWINSZ on the master makes the kernel
// signal SIGWINCH to the program's foreground group.
void Terminal::resize(int cols, int rows) {
    cols_ = cols;
    rows_ = rows;
    vterm_set_size(vt_, rows, cols);
    if (master_ >= 0) {
        winsize ws{};
        ws.ws_col = static_cast<unsigned short>(cols);
        ws.ws_row = static_cast<unsigned short>(rows);
        ioctl(master_, TIOCSWINSZ, &ws);
    }
}

int Terminal::exit_code() const {
    // Gives -1 while the program runs or when none was started.
    return ended_ ? code_of(status_) : -1;
}

int Terminal::term_signal() const {
    // Gives 0 until the program ends, and for a normal exit.
    return ended_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
}

std::string Terminal::row(int y) const {
    std::string out;
    // An empty cell becomes a space, and a wide character advances x by its width, so its right
    // half is not emitted again. Trailing spaces are trimmed, so a blank row is "".
    for (int x = 0; x < cols_;) {
        VTermScreenCell cell;
        vterm_screen_get_cell(vts_, VTermPos{y, x}, &cell);
        if (cell.chars[0] == 0) {
            out.push_back(' ');
        } else {
            for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) append_utf8(out, cell.chars[i]);
        }
        x += cell.width > 0 ? cell.width : 1;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::vector<std::string> Terminal::screen() const {
    std::vector<std::string> rows;
    for (int y = 0; y < rows_; ++y) rows.push_back(row(y));
    return rows;
}

std::string Terminal::dump() const {
    std::string out;
    for (int y = 0; y < rows_; ++y) {
        // Row numbers are padded to two columns, e.g. " 3|" and "12|".
        out += (y < 10 ? " " : "") + std::to_string(y) + "|" + row(y) + "\n";
    }
    return out;
}

std::string Terminal::cell(int x, int y) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(vts_, VTermPos{y, x}, &cell);
    std::string out;
    // An empty cell also gives "", since its first char is 0.
    if (cell.chars[0] == static_cast<uint32_t>(-1)) return out;  // right half of a wide character
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; ++i) append_utf8(out, cell.chars[i]);
    return out;
}

int Terminal::cell_width(int x, int y) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(vts_, VTermPos{y, x}, &cell);
    // The right half of a wide character gives 0; otherwise libvterm's width, 2 for a wide
    // character.
    if (cell.chars[0] == static_cast<uint32_t>(-1)) return 0;
    return cell.width;
}

int Terminal::fg(int x, int y) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(vts_, VTermPos{y, x}, &cell);
    return color_index(state_, cell.fg, true);
}

// Unlike fg, an indexed colour from 0 to 255 is returned as it is; an RGB colour that matches none
// of the sixteen gives -2.
int Terminal::fg256(int x, int y) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(vts_, VTermPos{y, x}, &cell);
    if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&cell.fg)) return cell.fg.indexed.idx;
    const int sixteen = color_index(state_, cell.fg, true);
    return sixteen >= 0 ? sixteen : -2;
}

int Terminal::bg(int x, int y) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(vts_, VTermPos{y, x}, &cell);
    return color_index(state_, cell.bg, false);
}

bool Terminal::bold(int x, int y) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(vts_, VTermPos{y, x}, &cell);
    return cell.attrs.bold;
}

bool Terminal::blink(int x, int y) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(vts_, VTermPos{y, x}, &cell);
    return cell.attrs.blink;
}

int Terminal::cursor_x() const {
    VTermPos pos;
    vterm_state_get_cursorpos(state_, &pos);
    return pos.col;
}

int Terminal::cursor_y() const {
    VTermPos pos;
    vterm_state_get_cursorpos(state_, &pos);
    return pos.row;
}

// True only with default colours and no blink, bold or reverse; other attributes are not looked
// at.
bool Terminal::pen_is_default() const {
    VTermValue v;
    vterm_state_get_penattr(state_, VTERM_ATTR_FOREGROUND, &v);
    if (!VTERM_COLOR_IS_DEFAULT_FG(&v.color)) return false;
    vterm_state_get_penattr(state_, VTERM_ATTR_BACKGROUND, &v);
    if (!VTERM_COLOR_IS_DEFAULT_BG(&v.color)) return false;
    for (VTermAttr a : {VTERM_ATTR_BLINK, VTERM_ATTR_BOLD, VTERM_ATTR_REVERSE}) {
        vterm_state_get_penattr(state_, a, &v);
        if (v.boolean) return false;
    }
    return true;
}

termios Terminal::tty_mode() const {
    termios t{};
    // The slave's settings show what the program set with tcsetattr; the struct stays zeroed if
    // tcgetattr fails.
    tcgetattr(slave_, &t);
    return t;
}

// Runs the program with pipes for standard input, output and error, and no terminal; stdout and
// stderr are collected separately.
Captured run_piped(const Command& cmd, std::string_view input, int timeout_ms, size_t close_after) {
    int out[2], err[2], in[2];
    // Close-on-exec keeps the parent's pipe ends out of the program; dup2 onto 0, 1 and 2 clears
    // the flag on the child's copies.
    if (pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC) || pipe2(in, O_CLOEXEC)) throw std::runtime_error("pipe failed");
    ExecArgs ea(cmd);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        setsid();  // no controlling terminal: /dev/tty cannot be opened
        // A pipe end may already have the number it needs (when the tests
        // run with a standard stream closed): it must then survive exec.
        auto move_fd = [](int from, int to) {
            // dup2 onto itself would leave close-on-exec set, so the flag is cleared by hand.
            if (from == to) fcntl(to, F_SETFD, 0);
            else dup2(from, to);
        };
        move_fd(in[0], 0);
        move_fd(out[1], 1);
        move_fd(err[1], 2);
        ea.exec(cmd);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // The input is small; a program that does not read it gets EOF or EPIPE.
    signal(SIGPIPE, SIG_IGN);
    if (!input.empty()) {
        // A single write; a short write is not retried.
        ssize_t n = write(in[1], input.data(), input.size());
        (void)n;
    }
    // Closing the write end gives the program EOF on its standard input.
    close(in[1]);

    Captured cap;
    auto begin = Clock::now();
    int status = 0;
    bool reaped = false;
    int fds[2] = {out[0], err[0]};
    // Both pipes are read until EOF, in polls of 20 ms, under the one overall deadline.
    while (fds[0] >= 0 || fds[1] >= 0) {
        if (ms_since(begin) >= timeout_ms) break;
        pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        if (poll(p, 2, 20) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i] < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[8192];
            ssize_t n = read(fds[i], buf, sizeof buf);
            if (n <= 0) {
                close(fds[i]);
                fds[i] = -1;
                continue;
            }
            (i == 0 ? cap.out : cap.err).append(buf, static_cast<size_t>(n));
            // Once stdout holds close_after bytes, its read end is closed, so the program's next
            // writes meet a closed pipe. The capture can exceed close_after by up to one read.
            if (i == 0 && cap.out.size() >= close_after) {
                close(fds[0]);
                fds[0] = -1;
            }
        }
    }
    for (int fd : fds) {
        if (fd >= 0) close(fd);
    }
    // The deadline for reaping is the one the reads used, so a program that closes its pipes and
    // then hangs is killed. Then finished is false and exit_code reflects the kill, e.g. 137.
    while (!reaped && ms_since(begin) < timeout_ms) {
        if (waitpid(pid, &status, WNOHANG) == pid) reaped = true;
        else usleep(5000);
    }
    if (!reaped) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    cap.finished = reaped;
    cap.exit_code = code_of(status);
    return cap;
}

int grid_row(const Terminal& t) {
    for (int y = 0; y < t.rows(); ++y)
        if (t.row(y).rfind(test::H, 0) == 0) return y;
    return -1;
}

// A fixed environment: QXINI names a path that does not exist, and QXDRIVES is given as T=
// followed by dir.
std::map<std::string, std::string> drive_t_env(const std::string& dir) {
    return {{"LANG", "C.UTF-8"}, {"TERM", "xterm"}, {"TZ", "UTC"}, {"QXINI", "/nonexistent/QX.INI"},
            {"QXDRIVES", "T=" + dir}};
}

Command on_drive_t(const std::string& program, std::vector<std::string> args, const std::string& dir) {
    // The working directory is dir as well.
    return Command{bin_path(program), std::move(args), drive_t_env(dir), dir};
}

const std::string& strace_path() {
    // Computed once. It is empty when /usr/bin/strace is missing or not executable, or when a
    // trial trace of /bin/true does not exit 0; callers skip on empty.
    static const std::string path = [] {
        const std::string p = "/usr/bin/strace";
        if (access(p.c_str(), X_OK) != 0) return std::string();
        Captured probe = run_piped(Command{p, {"-o", "/dev/null", "/bin/true"}, {}, ""});
        return probe.exit_code == 0 ? p : std::string();
    }();
    return path;
}

}  // namespace qx::e2e
