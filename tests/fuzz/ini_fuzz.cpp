// Fuzz target: the lister's QX.INI reader over arbitrary bytes.
//
// The first byte chooses the lister (qx_os2 or qx), the rest is the file.
// Besides the sanitizers' findings, the target stops on any result outside
// the reader's limits: more than 250 colour masks or 20 masks a switch, a
// mask or text longer than its entry holds, an unsorted mask list, a drawing
// character that is not a byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/null_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qx;
    if (size == 0) return 0;
    const test::IniReader reader(std::string(reinterpret_cast<const char*>(data) + 1, size - 1),
                                 (data[0] & 1) ? Variant::Dos : Variant::Os2);
    const std::string broken = test::broken_reader_limit(reader.c);
    if (!broken.empty()) {
        std::fprintf(stderr, "ini_fuzz: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
