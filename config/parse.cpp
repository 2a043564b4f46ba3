// The line rules every QX.INI reader shares: pieces of lines, setting lines
// split into key and value, switch mask lists, the order of the mask list,
// and the split of the program path the file is looked for beside.
#include <algorithm>
#include <climits>

#include "config/config.h"
#include "platform/text.h"

namespace qx {

namespace {

bool is_blank(char ch) { return ch == ' ' || ch == '\t'; }

// Separators of the masks of a switch List value.
bool is_mask_separator(char ch) {
    switch (ch) {
        case ' ': case '\t': case ',': case ';': case '/': case '\\': case '|': case ':':
            return true;
        default:
            return false;
    }
}

}  // namespace

bool next_line(std::string_view text, size_t& pos, std::string_view& line) {
    if (pos == 0 && text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;  // UTF-8 byte-order mark
    if (pos >= text.size()) return false;
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    line = text.substr(pos, end - pos);
    pos = end;
    if (pos < text.size()) pos += (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
    // A DOS end-of-file mark ends the text: nothing after it is read.
    size_t eof = line.find('\x1A');
    if (eof != std::string_view::npos) {
        line = line.substr(0, eof);
        pos = text.size();
    }
    size_t nul = line.find('\0');
    if (nul != std::string_view::npos) line = line.substr(0, nul);
    return true;
}

size_t text_chars(std::string_view text) {
    if (!valid_utf8(text)) return text.size();
    size_t n = 0;
    for (unsigned char ch : text) n += (ch & 0xC0) != 0x80;
    return n;
}

std::string_view first_chars(std::string_view text, size_t max_chars) {
    if (text.size() <= max_chars) return text;
    if (!valid_utf8(text)) return text.substr(0, max_chars);
    size_t end = 0;
    for (size_t n = 0; n < max_chars && end < text.size(); ++n) end = utf8_char_end(text, end);
    return text.substr(0, end);
}

std::string cut_text(std::string_view value, size_t max_len) {
    value = first_chars(value, max_len);
    while (!value.empty() && is_blank(value.back())) value.remove_suffix(1);
    return std::string(value);
}

int single_char_value(std::string_view value) {
    auto is_quote = [](char ch) { return ch == '\'' || ch == '"'; };
    // One whole UTF-8 character, alone or between quotes.
    std::string_view inner = value;
    if (value.size() >= 4 && is_quote(value.front()) && is_quote(value.back()))
        inner = value.substr(1, value.size() - 2);
    int byte = -1;
    char32_t cp = 0;
    if (inner.size() >= 2 && decode_utf8(inner, cp) == inner.size()) {
        byte = unicode_to_cp437(cp);
    } else if (value.size() == 3) {
        byte = static_cast<unsigned char>(value[1]);
    }
    if (byte < 0x20 || byte == 0x7F) return -1;
    return byte;
}

bool split_setting(std::string_view piece, std::string& key, std::string& value) {
    size_t i = 0;
    while (i < piece.size() && is_blank(piece[i])) ++i;
    if (i == piece.size() || piece[i] == ';' || piece[i] == '[') return false;

    // Leading "=" characters are passed over; the key runs to the next "=".
    while (i < piece.size() && piece[i] == '=') ++i;
    size_t eq = piece.find('=', i);
    if (eq == std::string_view::npos) return false;
    std::string_view k = piece.substr(i, eq - i);
    while (!k.empty() && (k.back() == '=' || is_blank(k.back()))) k.remove_suffix(1);
    if (k.empty()) return false;

    // The value ends at its first ";"; blanks, tabs and line-end characters
    // around it are trimmed.
    std::string_view v = piece.substr(eq + 1);
    size_t semi = v.find(';');
    if (semi != std::string_view::npos) v = v.substr(0, semi);
    while (!v.empty() && (is_blank(v.back()) || v.back() == '\n' || v.back() == '\r')) v.remove_suffix(1);
    while (!v.empty() && is_blank(v.front())) v.remove_prefix(1);
    if (v.empty()) return false;

    key.assign(k);
    value.assign(v);
    return true;
}

void read_slash_list(SlashList& list, bool& seen, std::string_view value, size_t max_len) {
    if (!seen) {
        list.num = 0;
        seen = true;
    }
    size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && is_mask_separator(value[i])) ++i;
        if (i == value.size()) break;
        size_t end = i;
        while (end < value.size() && !is_mask_separator(value[end])) ++end;
        if (list.num >= SlashList::MAX_MASKS) break;
        list.masks[static_cast<size_t>(list.num)].assign(first_chars(value.substr(i, end - i), max_len));
        ++list.num;
        i = end;
    }
}

bool mask_sort(const ColorMask& a, const ColorMask& b) {
    // std::string compares its bytes as unsigned characters.
    return b.pattern.compare(a.pattern) < 0;
}

int parse_decimal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) return static_cast<int>(-v);
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

}  // namespace qx
