// The rig of the spine's screen tests: a context on the simulated PC as the
// driver leaves it before the header, and rows written through the paging
// rule.
#pragma once

#include <string>

#include "lister/lister.h"
#include "tests/support/sim_pc.h"

namespace qx::test {

// A context on the simulated PC as the driver leaves it before the header:
// defaults, terminal facts, drive C: (FAT, no label) at its root.
struct Rig {
    sim::SimPC pc;
    Settings setup;
    Context c;

    explicit Rig(int width = 80, int height = 25) : pc(width, height), c(pc.platform(), Variant::Os2, setup) {
        init_qx_options(setup, c.sys);
        c.con.screen_size(c.term.screenwidth, c.term.screenheight);
        c.term.has_screen = c.con.has_screen();
        c.term.utf8 = c.con.utf8();
        c.listing.directname = c.listing.display = "C:\\*.*";
        c.listing.fsys = "FAT";
        c.listing.columns = 1;
    }

    // Writes `n` listing rows "ROW1", "ROW2"... through the paging rule;
    // returns how many were written before the rows were stopped.
    int rows(int n, int first = 1) {
        for (int i = first; i < first + n; ++i) {
            fouts(c, "ROW%d", i);
            if (end_listing_row(c)) return i - first + 1;
        }
        return n;
    }
};

}  // namespace qx::test
