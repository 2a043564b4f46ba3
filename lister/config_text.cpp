// Texts from the configuration file on their way to the terminal: the help,
// the settings dump and the header's directory line show them.
#include <string>

#include "lister/lister.h"
#include "platform/text.h"

namespace qx {

std::string config_host_text(const Context& c, std::string_view text) {
    if (c.term.utf8 && !valid_utf8(text)) return cp437_to_utf8(text);
    return std::string(text);
}

std::string config_text(const Context& c, std::string_view text) {
    return escape_text(config_host_text(c, text), c.term.charset);
}

}  // namespace qx
