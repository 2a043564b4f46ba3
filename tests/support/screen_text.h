// Texts the tests expect on a screen, and searches of a screen's rows: for
// the simulated PC (`pc.rows()`) and the end-to-end terminal (`t.screen()`)
// alike. Header only, on the standard library alone.
#pragma once

#include <string>
#include <vector>

namespace qx::test {

// The default drawing characters and the attribute dot, as a UTF-8 terminal
// shows them.
inline const std::string H = "\u2550";     // HorizontalLine, code page 205
inline const std::string V = "\u2551";     // VerticalLine, 186
inline const std::string DOWN = "\u2566";  // CenterDown, 203
inline const std::string UP = "\u2569";    // CenterUp, 202
inline const std::string DOT = "\u00B7";   // an absent attribute, 0xFA

// `s` followed by blanks up to `n` bytes.
inline std::string pad(const std::string& s, size_t n) { return s + std::string(n > s.size() ? n - s.size() : 0, ' '); }

// `s` without its trailing blanks, as a screen row reads.
inline std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// `s` `n` times.
inline std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A rule of `len` H characters with `mark` at the positions given (rising).
inline std::string rule(int len, const std::vector<int>& marks, const std::string& mark) {
    std::string out;
    size_t m = 0;
    for (int i = 0; i < len; ++i) {
        if (m < marks.size() && marks[m] == i) {
            out += mark;
            ++m;
        } else {
            out += H;
        }
    }
    return out;
}

// Cells padded to `width` (counted in characters: a drawing character or
// the dot is one) and joined by `sep`, trailing blanks removed: a grid row.
inline std::string row_of_cells(const std::vector<std::string>& cells, int width, const std::string& sep) {
    std::string out;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i) out += sep;
        out += cells[i];
        int shown = 0;
        for (unsigned char ch : cells[i]) shown += (ch & 0xC0) != 0x80;
        if (shown < width) out += std::string(static_cast<size_t>(width - shown), ' ');
    }
    return rtrim(out);
}

// Text split at its line ends; the piece after the last one (often "") too.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i <= text.size()) {
        size_t e = text.find('\n', i);
        if (e == std::string::npos) e = text.size();
        out.push_back(text.substr(i, e - i));
        i = e + 1;
    }
    return out;
}

// The index of the first row holding `text`, or -1.
inline int find_row(const std::vector<std::string>& rows, const std::string& text) {
    for (size_t y = 0; y < rows.size(); ++y)
        if (rows[y].find(text) != std::string::npos) return static_cast<int>(y);
    return -1;
}

inline bool screen_holds(const std::vector<std::string>& rows, const std::string& text) {
    return find_row(rows, text) >= 0;
}

// The rows, each ended by "\n".
inline std::string screen_text(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& r : rows) text += r + "\n";
    return text;
}

}  // namespace qx::test
