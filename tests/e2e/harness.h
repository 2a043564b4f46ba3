// The end-to-end harness: real programs in a pseudo-terminal whose output is
// rendered by libvterm, or with standard output on a pipe.
//
//   Terminal term(80, 25);
//   term.start({bin_path("qx_os2"), {"/W"}, {{"LANG", "C.UTF-8"}, {"QXINI", ""}}, dir});
//   term.settle();                       // output has stopped: a prompt waits
//   term.send("\x1b");                   // ESC
//   ASSERT_TRUE(term.wait_exit());
//   EXPECT_EQ(term.exit_code(), 0);
//   EXPECT_EQ(term.row(3), "Volume in drive C: ...");
//   EXPECT_EQ(term.fg(0, 3), 11);        // ANSI index 0-15 of the cell's foreground
//
// The terminal answers the program's queries (cursor position reports) the
// way a real one does: libvterm's replies are sent back to the program. It
// answers the background-colour query (OSC 11) only when told a colour, and
// may hold its answers back as a slow remote terminal does.
#pragma once

#include <termios.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/screen_text.h"

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace qx::e2e {

// Full path of a program built beside the tests.
std::string bin_path(const std::string& name);

// A program to run.
struct Command {
    std::string program;                      // path of the executable
    std::vector<std::string> args;            // arguments after the program name
    std::map<std::string, std::string> env;   // the environment, in place of the test's own
    std::string cwd;                          // working directory; empty: the test's
    std::vector<std::string> keep_env = {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};
                                              // names copied from the test's environment when set
    std::function<bool()> prepare = nullptr;  // run in the child before the program (another user, a
                                              // memory limit, a mount namespace); false: the child
                                              // ends with PREPARE_FAILED instead
};

// Exit status of a child whose `prepare` failed.
inline constexpr int PREPARE_FAILED = 125;

// A pseudo-terminal of a fixed size with one program running in it.
class Terminal {
public:
    explicit Terminal(int cols = 80, int rows = 25);
    ~Terminal();  // kills a program still running
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Starts the program with the terminal as its controlling terminal and
    // its standard input, output and error.
    void start(const Command& cmd);
    // Sends bytes as if typed.
    void send(std::string_view bytes);
    // Answers the background-colour query (OSC 11) with `color`
    // ("rgb:ffff/ffff/ffff"); by default the query is not answered.
    void answer_background(std::string color) { background_ = std::move(color); }
    // Holds every answer to the program's queries `ms` milliseconds.
    void delay_answers(int ms) { answer_delay_ms_ = ms; }
    // Bytes sent to the terminal's input that no program has read (what
    // the shell would read next).
    int unread_input() const;
    // Puts bytes on the screen as if a program had written them (a shell
    // prompt before the program's own output, say).
    void feed(std::string_view bytes);
    // Reads output until none has come for `quiet_ms`; false when output
    // still flowed after `timeout_ms`.
    bool settle(int quiet_ms = 200, int timeout_ms = 10000);
    // Reads output until the screen shows `text` somewhere; false on timeout.
    bool wait_for_text(std::string_view text, int timeout_ms = 10000);
    // Reads output until the screen shows `text` somewhere (true) or the
    // program has ended (false, its last output read); false on timeout.
    bool wait_for_text_or_end(std::string_view text, int timeout_ms = 10000);
    // Reads output until the program ends; on timeout kills it and returns false.
    bool wait_exit(int timeout_ms = 10000);
    // Sends a signal to the program.
    void signal(int sig);
    // Resizes the terminal, as a user dragging the window would: the screen
    // keeps its rows from the top and the program's terminal is told the
    // new size.
    void resize(int cols, int rows);

    bool running() const { return pid_ > 0; }
    int exit_code() const;    // exit status; 128 + signal when killed
    int term_signal() const;  // the signal that ended it, 0 when it exited

    // The screen.
    int cols() const { return cols_; }
    int rows() const { return rows_; }
    std::string row(int y) const;             // UTF-8, trailing blanks removed
    std::vector<std::string> screen() const;  // every row
    std::string dump() const;                 // rows numbered, for failure messages
    // The character of one cell, UTF-8; "" for a blank cell and for the
    // right half of a double-width character.
    std::string cell(int x, int y) const;
    // Width of the character in the cell: 1, 2 (double width), 0 (right half).
    int cell_width(int x, int y) const;
    int fg(int x, int y) const;               // ANSI colour index 0-15; -1 default
    int bg(int x, int y) const;
    // The cell's foreground as a colour number 0-255 (-1 default, -2 a
    // direct colour), as SGR 30-37, 90-97 and 38;5;n give it.
    int fg256(int x, int y) const;
    bool blink(int x, int y) const;
    bool bold(int x, int y) const;
    int cursor_x() const;
    int cursor_y() const;
    bool cursor_visible() const { return cursor_visible_; }
    // Whether the pen (the attributes of the next character) is the
    // terminal's default: default colours, no blink, bold or reverse.
    bool pen_is_default() const;
    // The terminal's mode now (after the run: what the program left).
    termios tty_mode() const;
    // Every byte the program wrote.
    const std::string& output() const { return output_; }

private:
    bool pump(int timeout_ms);
    void answer(std::string_view bytes);  // a reply of the terminal, held when asked to
    void release_answers();               // sends the held replies that are due
    bool reap(bool block);
    friend struct Callbacks;  // libvterm's callbacks

    int cols_, rows_;
    int master_ = -1;
    int slave_ = -1;  // kept open so that the terminal's mode outlives the program
    pid_t pid_ = -1;
    int status_ = 0;
    bool ended_ = false;
    VTerm* vt_ = nullptr;
    VTermScreen* vts_ = nullptr;
    VTermState* state_ = nullptr;
    bool cursor_visible_ = true;
    std::string output_;
    std::string background_;  // the answer to OSC 11; empty: none
    int answer_delay_ms_ = 0;
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> held_;  // replies not yet sent
    std::string query_tail_;  // the end of the output, where a query may have begun
};

// What a program wrote with standard output on a pipe.
struct Captured {
    std::string out;
    std::string err;
    int exit_code = -1;   // 128 + signal when killed
    bool finished = false; // ended before the timeout
};

// Runs a program with no terminal at all (a new session, standard output and
// error on pipes), `input` on its standard input. With `close_after`, stops
// reading standard output and closes the pipe after that many bytes.
Captured run_piped(const Command& cmd, std::string_view input = "", int timeout_ms = 10000,
                   size_t close_after = static_cast<size_t>(-1));

// The scratch directories, files of a size and the common date of the
// fixtures.
using test::ScratchDir;
using test::stamp;

// The first row of the terminal holding `text`, or -1; whether there is
// one; the rows, each ended by "\n".
inline int find_row(const Terminal& t, const std::string& text) { return test::find_row(t.screen(), text); }
inline bool screen_holds(const Terminal& t, const std::string& text) { return test::screen_holds(t.screen(), text); }
inline std::string screen_text(const Terminal& t) { return test::screen_text(t.screen()); }

// The row that begins a listing's grid (its top rule), or -1.
int grid_row(const Terminal& t);

// The environment of a lister run on a scratch directory: drive T: on `dir`,
// a UTF-8 locale, an xterm, UTC and no configuration file.
std::map<std::string, std::string> drive_t_env(const std::string& dir);
// One of the listers ("qx_os2", "qx") in that environment, working in `dir`.
Command on_drive_t(const std::string& program, std::vector<std::string> args, const std::string& dir);

// The path of strace when it is installed and this process may trace with
// it; empty otherwise (the tests that count or fail system calls skip).
const std::string& strace_path();

}  // namespace qx::e2e
