// Runs the lister from start to end.
#include "lister/lister.h"

namespace qx {

int qx_main(Platform& plat, Variant variant, const std::vector<std::string>& args) {
    Context c(plat, variant);
    c.args = args;
    c.con.screen_init();
    c.con.get_cursor_shape(c.csr_start, c.csr_end);
    c.con.hide_cursor();
    c.con.set_cursor_shape(c.csr_start, c.csr_end);
    c.con.flush();
    c.con.restore();
    return 0;
}

}  // namespace qx
