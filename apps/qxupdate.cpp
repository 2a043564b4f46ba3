// qxupdate: brings an older QX.INI up to the current layout.
#include <csignal>
#include <new>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "updater/updater.h"

int main(int argc, char** argv) {
    // A closed output is seen as a failed write, which ends the run quietly.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        auto sys = qx::host::make_system();
        std::vector<std::string> args(argv, argv + argc);
        return qx::qxupdate_main(*sys, args);
    } catch (const std::bad_alloc&) {
        // Before the updater could say it itself.
        qx::host::say_out_of_memory("QX8150: Out of memory\n", true);
        return 1;
    }
}
