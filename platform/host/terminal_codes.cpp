// Terminal codes: SGR colours, relative moves, screen text as the terminal
// lays it out, cursor reports and the locale's character set.
#include "platform/host/terminal_codes.h"

#include "platform/text.h"

namespace qx::host {

namespace {

// PC colour 0-7 (black, blue, green, cyan, red, magenta, yellow, white) to ANSI.
constexpr int ANSI_OF_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

// Digits come out least significant first and are pushed in reverse: for 407 the buffer holds
// 7,0,4 and out gets "407"; the do-while writes "0" for 0.
void append_number(std::string& out, int n) {
    char digits[12];
    int len = 0;
    do {
        digits[len++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    while (len) out.push_back(digits[--len]);
}

void append_csi(std::string& out, int n, char final) {
    out += "\x1b[";
    if (n != 1) append_number(out, n);
    out.push_back(final);
}

int ansi_color(int pc_color) {
    // Masking drops the bright and blink bits: 0x1C gives PC colour 4 and ANSI 1.
    return ANSI_OF_PC[pc_color & 7];
}

std::string sgr_sequence(int attr, const LightForegrounds* light) {
    std::string s = "\x1b[0;";
    if (attr & 0x80) s += "5;";
    // Light grey on black is the terminal's own colours; black behind any
    // other colour is the terminal's own background.
    const bool own_background = ((attr >> 4) & 7) == 0;
    // With `light` on the terminal's own background the table index is the ANSI number plus 8 when
    // bright; otherwise bright takes 90+n and dim 30+n, so 0x0E gives index 11 or code 93.
    if ((attr & 0x7F) == 0x07) s += "39";
    else if (light && own_background) s += (*light)[static_cast<size_t>(ansi_color(attr) + (attr & 0x08))];
    else append_number(s, ((attr & 0x08) ? 90 : 30) + ansi_color(attr));
    s.push_back(';');
    if (own_background) s += "49";
    else append_number(s, 40 + ansi_color(attr >> 4));
    s.push_back('m');
    // Attribute 0x1F gives "\x1b[0;97;44m": bright white (ANSI 7) on blue (PC 1, ANSI 4).
    return s;
}

void append_move(std::string& out, int from_x, int from_y, int to_x, int to_y) {
    // Rows are moved first; column 0 is reached by a bare CR, shorter than a CUB.
    if (to_y < from_y) append_csi(out, from_y - to_y, 'A');
    if (to_y > from_y) append_csi(out, to_y - from_y, 'B');
    if (to_x == from_x) return;
    if (to_x == 0) out.push_back('\r');
    else if (to_x > from_x) append_csi(out, to_x - from_x, 'C');
    else append_csi(out, from_x - to_x, 'D');
}

void put_screen_text(std::string& out, ScreenPos& pos, int width, int height, std::string_view text, Charset cs,
                     TextMode mode) {
    const bool screen = mode == TextMode::Screen;
    const bool utf8 = cs == Charset::Unicode;
    const bool ascii = cs == Charset::Ascii;
    // On the bottom row y stays put, as the terminal scrolls there instead.
    auto next_row = [&] {
        pos.x = 0;
        if (pos.y < height - 1) ++pos.y;
    };
    size_t i = 0;
    while (i < text.size()) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n') {
            out += screen ? "\r\n" : "\n";
            next_row();
            ++i;
            continue;
        }
        if (byte == '\r') {
            out.push_back('\r');
            pos.x = 0;
            ++i;
            continue;
        }
        char32_t cp = byte;
        size_t len = 1;
        bool bad = false;
        if (utf8) {
            len = decode_utf8(text.substr(i), cp);
            // A malformed sequence uses up one byte, shown as "?".
            if (len == 0) len = 1, bad = true;
        }
        // Outside UTF-8, C0 bytes and DEL are always control; 0x80 to 0x9F are too in code page
        // 437, and every byte from 0x7F in Ascii, so 0xB0 passes only in code page 437.
        bool control = utf8 ? hidden_char(cp) : cp < 0x20 || (cp >= 0x7F && (ascii || cp <= 0x9F));
        std::string_view bytes = (bad || control) ? std::string_view("?") : text.substr(i, len);
        int w = (bad || control || !utf8) ? 1 : cell_width(cp);
        i += len;
        // A character that does not fit moves first: at x 79 of 80, a width-2 one wraps before it
        // is written. Zero-width characters never wrap.
        if (w > 0 && pos.x + w > width) {
            if (screen) out += "\r\n";
            next_row();
        }
        out.append(bytes);
        pos.x += w;
        // Reaching the edge wraps at once, so pos never rests at x == width.
        if (pos.x >= width) {
            if (screen) out += "\r\n";
            next_row();
        }
    }
}

ScreenPos append_plain_move(std::string& out, ScreenPos from, ScreenPos to) {
    ScreenPos at = from;
    for (; at.y < to.y; ++at.y) {
        out += "\r\n";
        at.x = 0;
    }
    if (to.x < at.x) {
        if (to.x == 0) out.push_back('\r');
        else out.append(static_cast<size_t>(at.x - to.x), '\b');
        at.x = to.x;
    }
    return at;
}

void append_plain_erase(std::string& out, int x, int width) {
    // For width 80 and x 70 this writes 9 blanks over columns 70 to 78, then 9 backspaces back.
    int blanks = width - 1 - x;
    if (blanks <= 0) return;
    out.append(static_cast<size_t>(blanks), ' ');
    if (x == 0) out.push_back('\r');
    else out.append(static_cast<size_t>(blanks), '\b');
}

bool find_cursor_report(std::string_view buf, size_t& at, size_t& len, int& row, int& col) {
    // Each ESC is tried in turn, so a stray ESC before a report does not hide it.
    for (size_t start = buf.find('\x1b'); start != std::string_view::npos; start = buf.find('\x1b', start + 1)) {
        size_t i = start + 1;
        if (i >= buf.size() || buf[i] != '[') continue;
        int nums[2] = {0, 0};
        int k = 0;
        bool digits = false, ok = false;
        for (++i; i < buf.size(); ++i) {
            char ch = buf[i];
            // Past 100000 a further digit falls to the else branch and rejects the candidate.
            if (ch >= '0' && ch <= '9' && nums[k] < 100000) {
                nums[k] = nums[k] * 10 + (ch - '0');
                digits = true;
            } else if (ch == ';' && k == 0 && digits) {
                k = 1;
                digits = false;
            } else {
                // "\x1b[12;40R" gives row 12, column 40 and length 8.
                ok = ch == 'R' && k == 1 && digits;
                break;
            }
        }
        if (!ok) continue;
        at = start;
        len = i + 1 - start;
        row = nums[0];
        col = nums[1];
        return true;
    }
    return false;
}

namespace {

// The value from 0 to 255 of a colour component of 1 to 4 hex digits, or -1.
int hex_component(std::string_view digits) {
    if (digits.empty() || digits.size() > 4) return -1;
    unsigned value = 0;
    for (char ch : digits) {
        const int d = ch >= '0' && ch <= '9'   ? ch - '0'
                      : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                      : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                               : -1;
        if (d < 0) return -1;
        value = value * 16 + static_cast<unsigned>(d);
    }
    const unsigned top = (1u << (4 * digits.size())) - 1;
    // Scales 0..top to 0..255 with rounding: "8" gives (2040+7)/15 = 136, "8000" gives 128, "ff"
    // and "ffff" give 255.
    return static_cast<int>((value * 255 + top / 2) / top);
}

// The colour of "rgb:R/G/B" ("rgba:R/G/B/A" too), if it is one.
bool color_of(std::string_view text, Rgb& color) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view form = text.substr(0, colon);
    if (form != "rgb" && form != "rgba") return false;
    std::string_view rest = text.substr(colon + 1);
    int c[3];
    for (int& component : c) {
        const size_t slash = rest.find('/');
        component = hex_component(rest.substr(0, slash));
        if (component < 0) return false;
        // A missing slash leaves nothing for the next component, which then fails; a fourth,
        // alpha, is never read.
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    color = {c[0], c[1], c[2]};
    return true;
}

}  // namespace

bool find_background_report(std::string_view buf, size_t& at, size_t& len, Background& bg, Rgb* color) {
    constexpr std::string_view OPEN = "\x1b]11;";
    for (size_t start = buf.find(OPEN); start != std::string_view::npos; start = buf.find(OPEN, start + 1)) {
        const size_t body = start + OPEN.size();
        size_t end = body;
        while (end < buf.size() && buf[end] != '\x07' && buf[end] != '\x1b') ++end;
        if (end >= buf.size()) continue;
        size_t stop = end + 1;
        if (buf[end] == '\x1b') {
            if (end + 1 >= buf.size() || buf[end + 1] != '\\') continue;
            stop = end + 2;
        }
        at = start;
        len = stop - start;
        Rgb rgb;
        // An answer in another form is still reported with its offset and length, so the caller
        // can remove it.
        if (!color_of(buf.substr(body, end - body), rgb)) {
            bg = Background::Unknown;
            return true;
        }
        bg = is_light(rgb) ? Background::Light : Background::Dark;
        if (color) *color = rgb;
        return true;
    }
    return false;
}

Background colorfgbg_background(std::string_view value) {
    const size_t semi = value.rfind(';');
    if (semi == std::string_view::npos) return Background::Unknown;
    const std::string_view last = value.substr(semi + 1);
    // Only 1 or 2 digits count: a last field "default" is Unknown.
    if (last.empty() || last.size() > 2 || last.find_first_not_of("0123456789") != std::string_view::npos)
        return Background::Unknown;
    const int n = last.size() == 1 ? last[0] - '0' : (last[0] - '0') * 10 + (last[1] - '0');
    // "15;0" gives Dark and "0;15" Light; 16 to 99 are Unknown.
    if (n == 7 || (n >= 9 && n <= 15)) return Background::Light;
    return n <= 8 ? Background::Dark : Background::Unknown;
}

Charset locale_charset(System& sys) {
    // The first non-empty variable decides, even when it names neither UTF-8 nor 437.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        auto v = sys.get_env(name);
        if (!v || v->empty()) continue;
        const std::string lower = ascii_lower_copy(*v);
        // The value is lowercased first, so "UTF-8" and "utf8" both match.
        if (lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos)
            return Charset::Unicode;
        return lower.find("437") != std::string::npos ? Charset::Cp437 : Charset::Ascii;
    }
    return Charset::Ascii;
}

bool locale_is_utf8(System& sys) { return locale_charset(sys) == Charset::Unicode; }

}  // namespace qx::host
