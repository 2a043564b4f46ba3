// qx_screenshot: pictures of real listings for the README.
//
//   qx_screenshot DEMO OUT.svg WIDE.svg LIGHT.svg
//
// Runs `qx_os2 /FS` in the end-to-end harness's terminal (80x25) on the demo
// folder that scripts/make-demo-dir made (drive D: is DEMO/disk, the
// configuration file DEMO/QX.INI), and `qx_os2 /4 /FS src` in a terminal of
// 160x16, where the cells have grown for the long names of the sources
// folder. The screen libvterm rendered is written as
// an SVG picture: one <rect> per run of a background colour, one <tspan> per
// run of a foreground colour, each run placed at its cell, on a dark
// background. LIGHT.svg is the first listing again in a terminal of 256
// colours whose background is white (it answers the background query so),
// drawn in xterm's colours on white.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

using qx::e2e::Command;
using qx::e2e::Terminal;

constexpr int CELL_W = 9;    // pixels per cell
constexpr int CELL_H = 18;
constexpr int FONT_SIZE = 15;
constexpr int MARGIN = 12;

// The sixteen colours of the PC text screen, by ANSI index.
const char* const PALETTE[16] = {
    "#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
    "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff",
};

// xterm's default colours: the sixteen, the 6x6x6 cube and the grey ramp.
std::string xterm_color(int index) {
    static const char* const SIXTEEN[16] = {
        "#000000", "#cd0000", "#00cd00", "#cdcd00", "#0000ee", "#cd00cd", "#00cdcd", "#e5e5e5",
        "#7f7f7f", "#ff0000", "#00ff00", "#ffff00", "#5c5cff", "#ff00ff", "#00ffff", "#ffffff",
    };
    if (index < 16) return SIXTEEN[index];
    int r, g, b;
    if (index < 232) {
        static const int LEVEL[6] = {0, 95, 135, 175, 215, 255};
        r = LEVEL[(index - 16) / 36], g = LEVEL[(index - 16) / 6 % 6], b = LEVEL[(index - 16) % 6];
    } else {
        r = g = b = 8 + 10 * (index - 232);
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", r, g, b);
    return hex;
}

// The look of a picture: a dark terminal in the PC's colours, or a light
// one in xterm's.
struct Theme {
    bool light;
    const char* foreground;  // the terminal's own colours
    const char* background;
};
constexpr Theme DARK{false, "#aaaaaa", "#000000"};
constexpr Theme LIGHT{true, "#000000", "#ffffff"};

// The colour of a cell's foreground or background.
std::string color_of(const Terminal& t, const Theme& theme, int x, int y, bool foreground) {
    const int index = foreground ? (theme.light ? t.fg256(x, y) : t.fg(x, y)) : t.bg(x, y);
    if (index >= 0 && index < (theme.light ? 256 : 16)) return theme.light ? xterm_color(index) : PALETTE[index];
    return foreground ? theme.foreground : theme.background;
}

void append_escaped(std::string& out, const std::string& text) {
    for (char ch : text) {
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out.push_back(ch);
        }
    }
}

std::string svg_of(const Terminal& t, const Theme& theme) {
    const int COLS = t.cols(), ROWS = t.rows();
    const int width = COLS * CELL_W + 2 * MARGIN, height = ROWS * CELL_H + 2 * MARGIN;
    std::string svg;
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) +
           "\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" rx=\"6\" fill=\"" + std::string(theme.background) + "\"/>\n";

    // Backgrounds other than the terminal's own, in runs.
    for (int y = 0; y < ROWS; ++y) {
        for (int x = 0; x < COLS;) {
            const std::string bg = color_of(t, theme, x, y, false);
            int end = x + 1;
            while (end < COLS && color_of(t, theme, end, y, false) == bg) ++end;
            if (bg != theme.background) {
                svg += "<rect x=\"" + std::to_string(MARGIN + x * CELL_W) + "\" y=\"" +
                       std::to_string(MARGIN + y * CELL_H) + "\" width=\"" + std::to_string((end - x) * CELL_W) +
                       "\" height=\"" + std::to_string(CELL_H) + "\" fill=\"" + bg + "\"/>\n";
            }
            x = end;
        }
    }

    // The text, a <text> per row and a <tspan> per run of one colour.
    svg += "<g font-family=\"'DejaVu Sans Mono', 'Liberation Mono', Menlo, Consolas, monospace\" font-size=\"" +
           std::to_string(FONT_SIZE) + "\" xml:space=\"preserve\">\n";
    for (int y = 0; y < ROWS; ++y) {
        std::string row;
        int x = 0;
        while (x < COLS) {
            // Blank cells need no text; a run starts at the next character.
            if (t.cell(x, y).empty() || t.cell(x, y) == " ") {
                ++x;
                continue;
            }
            const std::string fg = color_of(t, theme, x, y, true);
            const bool bold = t.bold(x, y);
            std::string text;
            int start = x;
            int blanks = 0;  // blanks held back: they end the run when nothing follows
            while (x < COLS && color_of(t, theme, x, y, true) == fg && t.bold(x, y) == bold) {
                std::string ch = t.cell(x, y);
                if (t.cell_width(x, y) == 0) {
                    ++x;
                    continue;
                }
                if (ch.empty() || ch == " ") {
                    ++blanks;
                } else {
                    text.append(static_cast<size_t>(blanks), ' ');
                    blanks = 0;
                    append_escaped(text, ch);
                }
                ++x;
            }
            x -= blanks;
            row += "<tspan x=\"" + std::to_string(MARGIN + start * CELL_W) + "\" fill=\"" + fg + "\"" +
                   (bold ? " font-weight=\"bold\"" : "") + ">" + text + "</tspan>";
        }
        if (row.empty()) continue;
        svg += "<text y=\"" + std::to_string(MARGIN + y * CELL_H + FONT_SIZE - 2) + "\">" + row + "</text>\n";
    }
    svg += "</g>\n</svg>\n";
    return svg;
}

// Runs qx_os2 with `args` in a terminal of `cols` by `rows` in the demo's
// `cwd` (under DEMO/disk) and writes the picture to `out`; the screen goes
// to standard output. False, with the reason on standard error, when the
// run or the writing fails.
bool shoot(const std::string& demo, int cols, int rows, const std::vector<std::string>& args, const std::string& cwd,
           const char* out_path, const Theme& theme = DARK) {
    Terminal t(cols, rows);
    // The command line the picture shows, as a shell would have echoed it.
    std::string shown = "qx_os2";
    for (const std::string& a : args) shown += " " + a;
    const std::string shell_prompt = theme.light ? "\x1b[34m~/disk\x1b[0m$ " : "\x1b[32m~/disk\x1b[0m$ ";
    t.feed(shell_prompt + shown + "\r\n");
    Command cmd{qx::e2e::bin_path("qx_os2"),
                args,
                {{"LANG", "C.UTF-8"},
                 {"TERM", theme.light ? "xterm-256color" : "xterm"},
                 {"QXINI", demo + "/QX.INI"},
                 {"QXDRIVES", "D=" + demo + "/disk"}},
                cwd};
    if (theme.light) t.answer_background("rgb:ffff/ffff/ffff");
    t.start(cmd);
    if (!t.wait_exit()) {
        std::fprintf(stderr, "qx_os2 did not end:\n%s", t.dump().c_str());
        return false;
    }
    t.feed(shell_prompt);
    if (t.exit_code() != 0) {
        std::fprintf(stderr, "qx_os2 ended with status %d:\n%s", t.exit_code(), t.dump().c_str());
        return false;
    }
    FILE* out = std::fopen(out_path, "w");
    if (!out) {
        std::perror(out_path);
        return false;
    }
    const std::string svg = svg_of(t, theme);
    bool ok = std::fwrite(svg.data(), 1, svg.size(), out) == svg.size();
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        std::perror(out_path);
        return false;
    }
    std::printf("%s", t.dump().c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: qx_screenshot DEMO OUT.svg WIDE.svg LIGHT.svg\n");
        return 2;
    }
    const std::string demo = argv[1];
    // /FS: the summary in kilobytes, so that the closing line of a large
    // disk fits the 80 columns.
    if (!shoot(demo, 80, 25, {"/FS"}, demo + "/disk", argv[2])) return 1;
    if (!shoot(demo, 160, 16, {"/4", "/FS", "src"}, demo + "/disk", argv[3])) return 1;
    if (!shoot(demo, 80, 25, {"/FS"}, demo + "/disk", argv[4], LIGHT)) return 1;
    return 0;
}
