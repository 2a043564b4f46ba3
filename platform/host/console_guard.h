// What the signal handlers and the exit hook of the host console need.
//
// A signal may arrive at any moment of the run, also while the console is
// half-way through a write; the handlers must then give the terminal back
// with async-signal-safe calls alone. The console therefore keeps a copy of
// the terminal's state here, in plain fields the handlers read without
// locks: the mode to restore, whether colours were set or the cursor hidden,
// and the colour sequence to take again after a stop.
#pragma once

#include <signal.h>
#include <termios.h>

namespace qx::host {

class HostConsole;

// The terminal state the handlers restore and take again.
struct Guard {
    HostConsole* console = nullptr;     // restored by the exit hook
    int out_fd = 1;                     // the terminal written to
    int key_fd = -1;                    // the keyboard whose mode is saved, -1 for none
    termios saved{};                    // the keyboard's mode as found
    volatile sig_atomic_t dirty = 0;    // attributes set or cursor hidden
    volatile sig_atomic_t raw = 0;      // the keyboard is in key-wait mode
    termios raw_mode{};                 // that mode, taken again after a stop
    volatile sig_atomic_t hidden = 0;   // the cursor is hidden
    char sgr[32] = {};                  // the colour sequence in effect ("" for the terminal's own)
    volatile sig_atomic_t sgr_len = 0;  // its length
};

// The one guard of the process.
extern Guard guard;

// Installs the handlers of the fatal and ending signals, of SIGTSTP, and the
// exit hook, once per process. A signal the process ignores stays ignored.
void install_guards();

// Whether the process group is the foreground group of terminal `fd` (or
// `fd` is no terminal at all).
bool foreground_of(int fd);

}  // namespace qx::host
