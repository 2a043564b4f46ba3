// Fuzz target: the lister's QX.INI reader over arbitrary bytes.
//
// The first byte chooses the lister (qx_os2 or qx), the rest is the file.
// Besides the sanitizers' findings, the target stops on any result outside
// the reader's limits: more than 250 colour masks or 20 masks a switch, a
// mask or text longer than its entry holds, an unsorted mask list, a drawing
// character that is not a byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/config.h"
#include "config/settings.h"
#include "lister/lister.h"
#include "tests/fuzz/mini_machine.h"

namespace {

using namespace qx;
using fuzz::ListerView;

void check(bool ok) {
    if (!ok) std::abort();
}

void check_limits(const Context& c) {
    const bool dos = c.variant == Variant::Dos;
    check(c.settings.fo.num_masks >= 0 && c.settings.fo.num_masks <= 250);
    for (int i = 0; i < c.settings.fo.num_masks; ++i) {
        const ColorMask& m = c.settings.mask[static_cast<size_t>(i)];
        check(m.pattern.size() <= (dos ? 12u : 255u));
        check(i == 0 || !mask_sort(m, c.settings.mask[static_cast<size_t>(i - 1)]));
    }
    for (const SlashList& s : c.settings.slash) {
        check(s.num >= 0 && s.num <= 20);
        for (int i = 0; i < s.num; ++i) check(s.masks[static_cast<size_t>(i)].size() <= (dos ? 14u : 259u));
        check(s.help.size() <= 65 && s.desc.size() <= 25);
    }
    for (int f = F_VerticalLine; f <= F_DTHalfRight; ++f) check(setting(c.settings.fo, f) >= 0 && setting(c.settings.fo, f) <= 255);
    check(setting(c.settings.fo, F_datechar) >= 0 && setting(c.settings.fo, F_datechar) <= 255);
    check(setting(c.settings.fo, F_timechar) >= 0 && setting(c.settings.fo, F_timechar) <= 255);
    check(c.settings.fo.showcolumns >= 1 && c.settings.fo.showcolumns <= 6);
    check(c.settings.fo.autoselmax >= 0 && c.settings.fo.autoselmax <= 6);
    check((c.settings.fo.DirScanBgColor & ~0x70) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    ListerView view(std::string(reinterpret_cast<const char*>(data) + 1, size - 1),
                    (data[0] & 1) ? Variant::Dos : Variant::Os2);
    check_limits(view.c);
    return 0;
}
