// qx_os2: the full lister on this host.
#include <string>
#include <vector>

#include "lister/lister.h"
#include "platform/host/host.h"

// Unlike qx.cpp, no bad_alloc is caught here, and the host file system goes to the lister
// directly, without the 8.3 DOS view.
int main(int argc, char** argv) {
    auto sys = qx::host::make_system();
    auto fs = qx::host::make_filesystem(*sys);
    auto con = qx::host::make_console(*sys);
    qx::Platform plat{*fs, *con, *sys};
    std::vector<std::string> args(argv, argv + argc);
    return qx::qx_main(plat, qx::Variant::Os2, args);
}
