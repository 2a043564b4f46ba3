// qxupdate: brings an older QX.INI up to the current layout.
#include <csignal>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "updater/updater.h"

int main(int argc, char** argv) {
    // A closed output is seen as a failed write, which ends the run quietly.
    std::signal(SIGPIPE, SIG_IGN);
    auto sys = qx::host::make_system();
    std::vector<std::string> args(argv, argv + argc);
    return qx::qxupdate_main(*sys, args);
}
