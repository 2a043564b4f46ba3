// The formatter behind fouts: a small printf for the conversions the lister
// uses. Text arguments are measured in display cells so that name fields of
// wide or multi-byte names keep their columns; %c writes a PC character in
// its terminal form. The result is text, never a format again.
#include <algorithm>
#include <cstring>

#include "lister/output.h"
#include "platform/text.h"

namespace qx {

namespace {

// Appends n copies of ch. A zero or negative n appends nothing, which happens when the body is
// already as wide as its field or wider.
void pad(std::string& out, int n, char ch) {
    if (n > 0) out.append(static_cast<size_t>(n), ch);
}

// Places `body` (of `cells` display cells) in a field of `width`; returns
// the cells of the field.
int place(std::string& out, std::string_view body, int cells, int width, bool left, char fill = ' ') {
    // Left alignment pads after the body and always with blanks; `fill` is used only for padding
    // placed before the body.
    if (left) {
        out.append(body);
        pad(out, width - cells, ' ');
    } else {
        pad(out, width - cells, fill);
        out.append(body);
    }
    // The field counts as `width` cells unless the body overflows it: 14 cells in a width of 12
    // count as 14.
    return std::max(cells, width);
}

}  // namespace

// Formats into a new string and drops the cell count that format_append returns.
std::string format_text(Charset cs, std::string_view fmt, std::initializer_list<FmtArg> args) {
    std::string out;
    format_into(out, cs, fmt, args);
    return out;
}

// Picks the character set from the terminal's UTF-8 flag: true gives Unicode, false gives Cp437.
std::string format_text(bool utf8, std::string_view fmt, std::initializer_list<FmtArg> args) {
    return format_text(utf8 ? Charset::Unicode : Charset::Cp437, fmt, args);
}

// Unlike format_append, this clears `out` first, so the result replaces any earlier text.
void format_into(std::string& out, Charset cs, std::string_view fmt, std::initializer_list<FmtArg> args) {
    out.clear();
    format_append(out, cs, fmt, args);
}

// Walks the format once. Plain bytes are copied, "%%" writes a percent sign, and each conversion
// reads its flags, width, precision and any l or h letters (which are ignored), then takes the
// next argument. A conversion letter other than s, c, d, i or u uses up an argument and writes
// nothing.
int format_append(std::string& out, Charset cs, std::string_view fmt, std::initializer_list<FmtArg> args) {
    const bool utf8 = cs == Charset::Unicode;
    const size_t start = out.size();
    int total = 0;       // display cells appended, while `counted`
    bool counted = true;  // false once the format itself holds a byte beyond ASCII
    auto arg = args.begin();
    for (size_t i = 0; i < fmt.size(); ++i) {
        char ch = fmt[i];
        if (ch != '%') {
            out.push_back(ch);
            if (static_cast<unsigned char>(ch) < 0x80) ++total;
            else counted = false;
            continue;
        }
        // A lone "%" at the end of the format ends formatting, and nothing is written for it.
        if (++i >= fmt.size()) break;
        if (fmt[i] == '%') {
            out.push_back('%');
            ++total;
            continue;
        }
        bool left = false, zero = false;
        for (; i < fmt.size() && (fmt[i] == '-' || fmt[i] == '0'); ++i) {
            if (fmt[i] == '-') left = true;
            else zero = true;
        }
        int width = 0;
        for (; i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9'; ++i) width = width * 10 + (fmt[i] - '0');
        int prec = -1;
        if (i < fmt.size() && fmt[i] == '.') {
            prec = 0;
            for (++i; i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9'; ++i) prec = prec * 10 + (fmt[i] - '0');
        }
        while (i < fmt.size() && (fmt[i] == 'l' || fmt[i] == 'h')) ++i;
        if (i >= fmt.size()) break;
        char conv = fmt[i];
        // When the arguments run out, formatting stops at that conversion and the rest of the
        // format is dropped.
        if (arg == args.end()) break;
        const FmtArg& a = *arg++;
        switch (conv) {
        case 's': {
            // An argument that is not a string prints as empty text, which is still padded to the
            // width.
            std::string_view s = a.kind == FmtArg::Kind::Str ? a.s : std::string_view();
            int cells = 0;
            // The precision counts display cells, not bytes, and cut_to_width reports how many
            // cells it kept so that the padding is right.
            if (prec >= 0) s = cut_to_width(s, prec, utf8, &cells);
            else cells = display_width(s, utf8);
            total += place(out, s, cells, width, left);
            break;
        }
        case 'c': {
            // Only the low eight bits of the value are kept: 0x1C4 gives 0xC4.
            unsigned char byte = static_cast<unsigned char>(a.kind == FmtArg::Kind::Uint ? a.u : a.i);
            std::string g = byte < 0x80 ? std::string(1, static_cast<char>(byte)) : glyph(byte, cs);
            // The glyph is placed as one cell for its padding, but the total counts its measured
            // width plus that padding.
            place(out, g, 1, width, left);
            total += display_width(g, utf8) + std::max(width - 1, 0);
            break;
        }
        case 'd':
        case 'i':
        case 'u': {
            bool neg = false;
            uint64_t mag;
            // For %u, a negative int is shown as a 32-bit unsigned value: -1 gives 4294967295.
            if (conv == 'u') {
                if (a.kind != FmtArg::Kind::Int) mag = a.u;
                else if (a.i < 0) mag = static_cast<uint32_t>(a.i);
                else mag = static_cast<uint64_t>(a.i);
            } else if (a.kind == FmtArg::Kind::Int) {
                neg = a.i < 0;
                // Negating in unsigned 64-bit arithmetic gives the magnitude even of the most
                // negative value, where negating it as an int would overflow.
                mag = neg ? 0 - static_cast<uint64_t>(a.i) : static_cast<uint64_t>(a.i);
            } else {
                mag = a.u;
            }
            // The digits are produced least significant first, and 24 places hold all 20 digits of
            // the largest 64-bit value. The do loop writes a single 0 for a value of zero.
            char digits[24];
            int n = 0;
            do {
                digits[n++] = static_cast<char>('0' + mag % 10);
                mag /= 10;
            } while (mag);
            std::string body;
            if (neg) body.push_back('-');
            // A precision sets the least number of digits: "%.3d" of 7 gives "007".
            for (int k = n; k < prec; ++k) body.push_back('0');
            while (n) body.push_back(digits[--n]);
            // Zero padding applies only when the field is right-aligned and has no precision, and
            // the zeros go after the minus sign: "%05d" of -42 gives "-0042".
            if (zero && !left && prec < 0 && static_cast<int>(body.size()) < width) {
                std::string z(static_cast<size_t>(width) - body.size(), '0');
                body.insert(neg ? 1 : 0, z);
            }
            total += place(out, body, static_cast<int>(body.size()), width, left);
            break;
        }
        default:
            break;
        }
    }
    // Bytes beyond ASCII in the format have unknown widths, so in that case the whole appended
    // text is measured instead of using the running count.
    return counted ? total : display_width(std::string_view(out).substr(start), utf8);
}

}  // namespace qx
