// The signal handlers and the exit hook that give the terminal back.
//
// Whatever the end of the run (return, exit, SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, a fatal signal), the terminal gets its mode, colours and cursor
// back; the handlers do that with write and tcsetattr alone and then let the
// signal take its former course. Ctrl-Z (SIGTSTP) gives the terminal back
// the same way and then stops the process; when it is continued in the
// foreground it takes the terminal again (key-wait mode if a key was
// awaited, hidden cursor, the colour in use).
#include "platform/host/console_guard.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/host/host_console.h"

namespace qx::host {

Guard guard;

namespace {

constexpr char RESET_SEQUENCE[] = "\x1b[0m\x1b[?25h";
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

}  // namespace

bool foreground_of(int fd) {
    if (fd < 0) return true;
    pid_t group = tcgetpgrp(fd);
    return group < 0 || group == getpgrp();
}

namespace {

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

}  // namespace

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

}  // namespace qx::host
