// qx: the DOS lister on this host: every drive FAT, every name 8.3.
#include <new>
#include <string>
#include <vector>

#include "lister/lister.h"
#include "platform/dos/dos_view.h"
#include "platform/host/host.h"

int main(int argc, char** argv) {
    // Memory may run out before the lister has its context (qx_main
    // says so itself from there on): the platform's making, the arguments.
    try {
        auto sys = qx::host::make_system();
        auto host_fs = qx::host::make_filesystem(*sys);
        auto fs = qx::dos::make_dos_view(*host_fs);  // every name in its 8.3 form
        auto con = qx::host::make_console(*sys);
        qx::Platform plat{*fs, *con, *sys};
        std::vector<std::string> args(argv, argv + argc);
        return qx::qx_main(plat, qx::Variant::Dos, args);
    } catch (const std::bad_alloc&) {
        const qx::VariantTraits& traits = qx::traits_of(qx::Variant::Dos);
        qx::host::say_out_of_memory(traits.startup_out_of_memory, traits.startup_message_plain);
        return 2;
    }
}
