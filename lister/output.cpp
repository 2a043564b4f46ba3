// Output modes and paging.
//
// Everything the lister writes goes through `put_text`: to standard output
// in the standard-output mode (/J), else to the screen at the cursor. `fg`
// changes the attribute only in the colour mode, so /K leaves every text,
// error messages included, in the screen writer's starting attribute.
//
// Paging counts screen lines. `put_text` follows the cursor as the screen
// moves it (`out_col`, `out_lines`): a row, a description line or a tree row
// wider than the screen takes every line it wraps onto, and a header line
// that wraps takes a line from the first page. The screen wraps a line the
// moment it is full, so a row exactly as wide as the screen (three columns
// on 80 cells) has already ended when its last cell is out and gets no line
// end of its own; standard output is left to the terminal, which wraps only
// at the next character, so there every row ends with a line end.
//
// `lines_displayed` counts the lines of listing rows and description lines
// since the last pause; the first page of a listing holds `height_1` of them
// (the header takes the rest of the screen), later pages `height_2`. A row
// is written without its line end, then `end_listing_row` decides: prompt
// first when a further row of the same height would not fit on the page,
// then the line end unless the prompt already moved the cursor to a fresh
// row (`pagefull` 0) or the screen's wrap ended the row. With rows of one
// line each this is a prompt after `height_1` + 1 rows and then after every
// `height_2` rows.
//
// A pause needs someone to see it: only while standard output is a
// terminal and the run is in the foreground does anything pause, /J
// included; elsewhere no prompt is written at all. A prompt is erased on the
// screen by going back to the rows it took, from the row the cursor ends on.
//
// The run's messages go to the screen in colour 12, or to standard error
// when standard output is not a terminal, so a listing sent to a file or a
// pipe holds the listing alone.
#include <algorithm>
#include <optional>

#include "lister/lister.h"
#include "lister/output.h"
#include "platform/text.h"

namespace qx {

namespace {

constexpr int ESC = 27;

// Whether the pause rule applies now. It asks the terminal whose the
// foreground is, so callers test it after the cheap page-full test.
bool pausing(Context& c) {
    return c.settings.foi->pause != 0 && can_prompt(c);
}

// A message on standard error: the line ends that place it on a screen are
// left out in front.
void to_stderr(Context& c, std::string_view text) {
    const size_t start = text.find_first_not_of("\r\n");
    c.con.write_stderr(start == std::string_view::npos ? std::string_view() : text.substr(start));
}

// The page-full test of listing rows and description lines, after a row of
// `lines` lines: another of that height would pass the page's end.
bool page_full(const Context& c, int lines) {
    const int height = c.paging.page == 0 ? c.paging.height_1 : c.paging.height_2;
    return c.paging.lines_displayed + 2 * lines > height + 1;
}

// Whether text goes to a screen (not to standard output, and a screen exists).
bool on_screen(const Context& c) { return c.term.has_screen && c.settings.foi->coloropt != ColorOpt::Stdout; }

// Follows the cursor through `text` as the terminal moves it on a screen of
// `screenwidth` cells: on the screen a full line wraps at once, on standard
// output at the next character. Control and malformed characters count as
// the "?" they are written as.
void track(Context& c, std::string_view text) {
    const int width = c.term.screenwidth > 0 ? c.term.screenwidth : 80;
    const bool eager = on_screen(c);
    auto advance = [&c] {
        ++c.paging.out_lines;
        c.paging.out_col = 0;
        c.paging.wrap_pending = false;
    };
    // A character `cells` wide goes on the next line when this one has no room.
    auto make_room = [&](int cells) {
        if (c.paging.wrap_pending || c.paging.out_col + cells > width) advance();
    };
    // `cells` were written on the line, which they may have filled.
    auto moved = [&](int cells) {
        c.paging.out_col += cells;
        c.paging.line_filled = false;
        if (c.paging.out_col >= width) {
            if (eager) {
                advance();
                c.paging.line_filled = true;
            } else {
                c.paging.wrap_pending = true;
            }
        }
    };
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b == '\n') {
            advance();
            c.paging.line_filled = false;
            ++i;
            continue;
        }
        if (b == '\r') {
            c.paging.out_col = 0;
            c.paging.wrap_pending = false;
            c.paging.line_filled = false;
            ++i;
            continue;
        }
        if (b >= 0x20 && b < 0x7F) {
            // A run of printable ASCII, one cell a character: as much of it
            // at once as the line has room for.
            size_t run = i + 1;
            while (run < text.size() && static_cast<unsigned char>(text[run]) >= 0x20 && static_cast<unsigned char>(text[run]) < 0x7F) ++run;
            while (i < run) {
                make_room(1);
                const size_t k = std::min(run - i, static_cast<size_t>(width - c.paging.out_col));
                i += k;
                moved(static_cast<int>(k));
            }
            continue;
        }
        int w = 1;
        size_t len = 1;
        if (c.term.utf8 && b >= 0x80) {
            char32_t cp = 0;
            len = decode_utf8(text.substr(i), cp);
            if (len == 0) len = 1;
            else if (!hidden_char(cp)) w = cell_width(cp);
        }
        i += len;
        if (w == 0) continue;
        make_room(w);
        moved(w);
    }
}

// Screen lines the current row (or description line) took so far.
int row_lines(const Context& c) {
    const long lines = c.paging.out_lines - c.paging.row_start + ((c.paging.out_col > 0 || c.paging.wrap_pending) ? 1 : 0);
    return lines < 1 ? 1 : static_cast<int>(lines);
}

// After the cursor was moved by hand to the start of a line.
void at_line_start(Context& c) {
    c.paging.out_col = 0;
    c.paging.wrap_pending = false;
    c.paging.line_filled = false;
}

// The one prompt sequence: colour, optional line end, prompt text, one key,
// the rows the prompt took erased, the cursor at the start of the first.
// `before_key` and `before_erase` are the colours some pauses set again
// after the prompt. The DOS program erases a one-line prompt by writing
// blanks over it from the start of its row instead.
int pause_prompt(Context& c, const char* text, int color, bool newline_first,
                 std::optional<int> before_key = std::nullopt, std::optional<int> before_erase = std::nullopt) {
    fg(c, color);
    if (newline_first) line_end(c);
    int x0 = 0, y0 = 0;
    c.con.get_xy(x0, y0);
    put_text(c, text);
    if (before_key) fg(c, *before_key);
    int x = 0, y = 0;
    c.con.get_xy(x, y);
    c.con.flush();
    int key = c.con.read_key();
    if (before_erase) fg(c, *before_erase);
    // The console wraps at the right edge: the prompt took this many more rows.
    const int width = c.term.screenwidth > 0 ? c.term.screenwidth : 80;
    const int more_rows = (x0 + display_width(text, c.term.utf8)) / width;
    if (c.traits.blank_erase && more_rows == 0) {
        put_text(c, "\r" + std::string(49, ' ') + "\r");
    } else {
        for (int row = y; row >= y - more_rows && row >= 0; --row) {
            c.con.goto_xy(0, row);
            c.con.clear_eol();
        }
    }
    at_line_start(c);
    return key;
}

}  // namespace

bool can_prompt(Context& c) {
    return c.term.has_screen && c.con.out_is_tty() && c.con.in_foreground();
}

void fg(Context& c, int attr) {
    if (c.settings.foi->coloropt == ColorOpt::Color) c.con.set_attr(attr);
}

void put_text(Context& c, std::string_view text) {
    track(c, text);
    if (c.settings.foi->coloropt == ColorOpt::Stdout) c.con.write_stdout(text);
    else c.con.scr_write(text);
}

bool line_filled(const Context& c) { return c.paging.line_filled; }

void end_line(Context& c) {
    if (!c.paging.line_filled) line_end(c);
}

void put_words(Context& c, std::string_view text) {
    if (!c.term.has_screen) {
        put_text(c, text);
        return;
    }
    const int width = c.term.screenwidth > 0 ? c.term.screenwidth : 80;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\n') {
            if (!c.paging.line_filled) put_text(c, "\n");
            ++i;
            continue;
        }
        const size_t word_at = std::min(text.find_first_not_of(' ', i), text.size());
        const int blanks = static_cast<int>(word_at - i);
        size_t end = std::min(text.find_first_of(" \n", word_at), text.size());
        const std::string_view word = text.substr(word_at, end - word_at);
        // Blanks at the end need room for the word that follows them.
        const int need = word.empty() ? 1 : display_width(word, c.term.utf8);
        if (c.paging.out_col > 0 && c.paging.out_col + blanks + need > width) put_text(c, "\n");
        else if (c.paging.out_col > 0 && blanks > 0) put_text(c, std::string(static_cast<size_t>(blanks), ' '));
        put_text(c, word);
        i = end;
    }
}

void start_listing_paging(Context& c) {
    c.paging.pagefull = 1;
    c.paging.page = 0;
    c.paging.paused = 0;
    c.paging.quit_suboption = 0;
    c.paging.end_requested = false;
    c.paging.scrnmode = c.term.screenheight;
    // A header line that wrapped takes its extra lines from the first page.
    c.paging.height_1 = (c.settings.foi->bareformat ? c.paging.scrnmode - 3 : c.paging.scrnmode - 9) - c.paging.header_extra;
    c.paging.height_2 = c.paging.scrnmode - 3;
    c.paging.row_start = c.paging.out_lines;
}

void begin_listing_row(Context& c) { c.paging.row_start = c.paging.out_lines; }

bool end_listing_row(Context& c) {
    const int lines = row_lines(c);
    if (page_full(c, lines) && pausing(c)) {
        c.paging.paused = 1;
        c.paging.lines_displayed = 0;
        c.paging.page += 1;
        if (pause_prompt(c, PAUSE_PROMPT, c.settings.foi->PauseColor, !line_filled(c)) == ESC) c.paging.end_requested = true;
        c.paging.pagefull = 0;
    }
    // The row that filled a page counts one line on the next, as the
    // prompt's row it is followed on.
    if (c.paging.pagefull != 0) end_line(c);
    c.paging.lines_displayed += c.paging.pagefull != 0 ? lines : 1;
    c.paging.pagefull = 1;
    c.paging.row_start = c.paging.out_lines;
    if (c.paging.quit_suboption != 0) c.paging.end_requested = true;
    return c.paging.end_requested;
}

bool page_pause(Context& c, int desc_color) {
    const int lines = row_lines(c);
    if (page_full(c, lines) && pausing(c)) {
        c.paging.paused = 1;
        c.paging.lines_displayed = 0;
        c.paging.page += 1;
        int key = pause_prompt(c, PAUSE_PROMPT, c.settings.foi->PauseColor, !line_filled(c), desc_color);
        c.paging.row_start = c.paging.out_lines;
        if (key == ESC) return true;
        put_text(c, std::string(40, ' '));
        return false;
    }
    if (!line_filled(c)) put_text(c, "\n");
    c.paging.lines_displayed += lines;
    c.paging.row_start = c.paging.out_lines;
    put_text(c, std::string(40, ' '));
    return false;
}

void end_listing_paging(Context& c) {
    if (c.settings.foi->bareformat) return;
    int margin = c.paging.paused == 1 ? 7 : 10;
    if (c.paging.lines_displayed > c.paging.scrnmode - margin && pausing(c)) {
        c.paging.lines_displayed = -1;
        pause_prompt(c, PAUSE_PROMPT, c.settings.foi->PauseColor, !line_filled(c));
    }
    if (c.paging.lines_displayed != -1) end_line(c);
}

PauseReply check_dir_pause(Context& c, int lines) {
    // The page ends where a further row of `lines` lines would pass it.
    const int target = c.tree.ht_1 + c.tree.pg * c.tree.ht_2;
    if (c.tree.dir_count + lines <= target || !pausing(c)) return PauseReply::GoOn;
    c.tree.pg += 1;
    c.tree.dir_count = target;
    const FileOpts& f = *c.settings.foi;
    // The DOS tree writes its prompt on the tree's background and erases it
    // in the colour of the tree's lines.
    const int key = c.traits.walked_tree
                        ? pause_prompt(c, PAUSE_PROMPT, f.PauseColor | f.DirScanBgColor, false, std::nullopt,
                                       f.DirScanLineColor)
                        : pause_prompt(c, PAUSE_PROMPT, f.PauseColor, false, std::nullopt, f.DirScanBgColor);
    return key == ESC ? PauseReply::Quit : PauseReply::GoOn;
}

void error_message(Context& c, std::string_view text) {
    if (!c.con.out_is_tty()) {
        to_stderr(c, text);
        return;
    }
    fg(c, 12);
    put_text(c, text);
}

void line_end(Context& c) {
    if (c.traits.crlf_line_ends && on_screen(c)) {
        c.con.clear_eol();
        put_text(c, "\r\n");
    } else {
        put_text(c, "\n");
    }
}

void error_line(Context& c, std::string_view text) {
    if (!c.con.out_is_tty()) {
        to_stderr(c, std::string(text) + "\n");
        return;
    }
    fg(c, 12);
    put_text(c, c.traits.crlf_line_ends && on_screen(c) ? "\r\n" : "\n");
    put_text(c, text);
    line_end(c);
}

}  // namespace qx
