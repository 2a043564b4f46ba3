// Colour words to a PC text attribute, the boolean words, and the words of
// SortType and UseColor.
//
// Decoding goes by words found anywhere in the value, not by position:
// BLINK and BRIGHT anywhere set their bits, the text after the first "ON"
// and one separator must be exactly a colour name to give the background,
// and the first colour name (in table order) before that "ON" gives the
// foreground.
#include <array>
#include <string>

#include "config/config.h"
#include "platform/text.h"

namespace qx {

int convert_color(std::string_view text) {
    std::string copy = ascii_upper_copy(text);
    int attr = 0;
    if (copy.find("BLINK") != std::string::npos) attr |= 0x80;
    if (copy.find("BRIGHT") != std::string::npos) attr |= 0x08;

    size_t on = copy.find("ON");
    if (on != std::string::npos) {
        // "ON" and one separator character are passed over.
        if (copy.size() - on >= 3) {
            std::string_view background = std::string_view(copy).substr(on + 3);
            for (size_t n = 1; n < COLOR_NAMES.size(); ++n) {
                if (background == COLOR_NAMES[n]) {
                    attr |= static_cast<int>(n) << 4;
                    break;
                }
            }
        }
        copy.resize(on);
    }

    for (size_t n = 0; n < COLOR_NAMES.size(); ++n) {
        if (copy.find(COLOR_NAMES[n]) != std::string::npos) {
            attr |= static_cast<int>(n);
            break;
        }
    }
    return attr;
}

int word_number(std::string_view text, std::span<const std::string_view> words) {
    for (size_t n = 1; n < words.size(); ++n)
        if (text.find(words[n]) != std::string_view::npos) return static_cast<int>(n);
    return 0;
}

int convert_bit_option(std::string_view text) {
    return (equal_ignoring_case(text, "YES") || equal_ignoring_case(text, "TRUE") || equal_ignoring_case(text, "ON")) ? 1 : 0;
}

}  // namespace qx
