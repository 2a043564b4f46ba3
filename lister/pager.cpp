// The pager.
//
// Paging counts screen lines. Every text written moves the pager's cursor
// model as the terminal moves its cursor: a row, a description line or a
// tree row wider than the screen takes every line it wraps onto, and a
// header line that wraps takes a line from the first page. The screen wraps
// a line the moment it is full, so a row exactly as wide as the screen
// (three columns on 80 cells) has already ended when its last cell is out
// and gets no line end of its own; standard output is left to the terminal,
// which wraps only at the next character, so there every row ends with a
// line end.
//
// `lines_displayed` counts the lines of listing rows and description lines
// since the last pause; the first page of a listing holds `height_1` of them
// (the header takes the rest of the screen), later pages `height_2`. A row
// is written without its line end, then `end_row` decides: prompt first
// when a further row of the same height would not fit on the page, then the
// line end unless the prompt already moved the cursor to a fresh row
// (`pagefull` 0) or the screen's wrap ended the row. With rows of one line
// each this is a prompt after `height_1` + 1 rows and then after every
// `height_2` rows.
//
// A pause needs someone to see it: only while standard output is a
// terminal and the run is in the foreground does anything pause, /J
// included; elsewhere no prompt is written at all. A prompt is erased on the
// screen by going back to the rows it took, from the row the cursor ends on.
#include "lister/pager.h"

#include <algorithm>

#include "lister/context.h"
#include "platform/text.h"

namespace qx {

namespace {

constexpr int ESC = 27;
constexpr int NO_COLOR_CHANGE = -1;

}  // namespace

void StyledLine::add(int attr, std::string_view text, int cells) {
    chars.append(text);
    took(attr, cells);
}

void StyledLine::add(int attr, std::string_view text, bool utf8) { add(attr, text, display_width(text, utf8)); }

void StyledLine::took(int attr, int cells) {
    if (!runs.empty() && runs.back().attr == attr) runs.back().end = chars.size();
    else runs.push_back({attr, chars.size()});
    width += cells;
}

bool Pager::on_screen() const { return term_.has_screen && settings_.foi->coloropt != ColorOpt::Stdout; }

int Pager::screen_width() const { return term_.screenwidth > 0 ? term_.screenwidth : 80; }

bool Pager::can_prompt() { return term_.has_screen && con_.out_is_tty() && con_.in_foreground(); }

// Whether the pause rule applies now. It asks the terminal whose the
// foreground is, so callers test it after the cheap page-full test.
bool Pager::pausing() { return settings_.foi->pause != 0 && can_prompt(); }

void Pager::fg(int attr) {
    if (settings_.foi->coloropt == ColorOpt::Color) con_.set_attr(attr);
}

void Pager::put(std::string_view text) {
    track(text);
    if (settings_.foi->coloropt == ColorOpt::Stdout) con_.write_stdout(text);
    else con_.scr_write(text);
}

int Pager::put_line(const StyledLine& line) {
    const long first = out_lines_;
    if (settings_.foi->coloropt == ColorOpt::Color) {
        size_t from = 0;
        for (const StyledLine::Run& r : line.runs) {
            if (r.attr != KEEP_ATTR) fg(r.attr);
            put(std::string_view(line.chars).substr(from, r.end - from));
            from = r.end;
        }
    } else {
        // Without colours the runs are one text.
        put(line.chars);
    }
    const long lines = out_lines_ - first + ((out_col_ > 0 || wrap_pending_) ? 1 : 0);
    return lines < 1 ? 1 : static_cast<int>(lines);
}

// Follows the cursor through `text` as the terminal moves it: on the screen
// a full line wraps at once, on standard output at the next character.
// Control and malformed characters count as the "?" they are written as.
void Pager::track(std::string_view text) {
    const int width = screen_width();
    const bool eager = on_screen();
    auto advance = [this] {
        ++out_lines_;
        out_col_ = 0;
        wrap_pending_ = false;
    };
    // A character `cells` wide goes on the next line when this one has no room.
    auto make_room = [&](int cells) {
        if (wrap_pending_ || out_col_ + cells > width) advance();
    };
    // `cells` were written on the line, which they may have filled.
    auto moved = [&](int cells) {
        out_col_ += cells;
        line_filled_ = false;
        if (out_col_ >= width) {
            if (eager) {
                advance();
                line_filled_ = true;
            } else {
                wrap_pending_ = true;
            }
        }
    };
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b == '\n') {
            advance();
            line_filled_ = false;
            ++i;
            continue;
        }
        if (b == '\r') {
            at_line_start();
            ++i;
            continue;
        }
        if (b >= 0x20 && b < 0x7F) {
            // A run of printable ASCII, one cell a character: as much of it
            // at once as the line has room for.
            const size_t run = i + printable_ascii_prefix(text.substr(i));
            while (i < run) {
                make_room(1);
                const size_t k = std::min(run - i, static_cast<size_t>(width - out_col_));
                i += k;
                moved(static_cast<int>(k));
            }
            continue;
        }
        int w = 1;
        size_t len = 1;
        if (term_.utf8 && b >= 0x80) {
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
int Pager::row_lines() const {
    const long lines = out_lines_ - row_start_ + ((out_col_ > 0 || wrap_pending_) ? 1 : 0);
    return lines < 1 ? 1 : static_cast<int>(lines);
}

// After the cursor was moved by hand to the start of a line.
void Pager::at_line_start() {
    out_col_ = 0;
    wrap_pending_ = false;
    line_filled_ = false;
}

// The page-full test of listing rows and description lines, after a row of
// `lines` lines: another of that height would pass the page's end.
bool Pager::page_full(int lines) const {
    const int height = pages.page == 0 ? pages.height_1 : pages.height_2;
    return pages.lines_displayed + 2 * lines > height + 1;
}

// The one prompt sequence: colour, optional line end, prompt text, one key,
// the rows the prompt took erased, the cursor at the start of the first.
// `before_key` and `before_erase` are the colours some pauses set again
// after the prompt (NO_COLOR_CHANGE: none). The DOS program erases a
// one-line prompt by writing blanks over it from the start of its row
// instead.
int Pager::prompt(const char* text, int color, bool newline_first, int before_key, int before_erase) {
    fg(color);
    if (newline_first) line_end();
    int x0 = 0, y0 = 0;
    con_.get_xy(x0, y0);
    put(text);
    if (before_key != NO_COLOR_CHANGE) fg(before_key);
    int x = 0, y = 0;
    con_.get_xy(x, y);
    con_.flush();
    int key = con_.read_key();
    if (quit_key(key)) key = ESC;
    if (before_erase != NO_COLOR_CHANGE) fg(before_erase);
    // The console wraps at the right edge: the prompt took this many more rows.
    const int more_rows = (x0 + display_width(text, term_.utf8)) / screen_width();
    if (traits_.blank_erase && more_rows == 0) {
        put("\r" + std::string(49, ' ') + "\r");
    } else {
        for (int row = y; row >= y - more_rows && row >= 0; --row) {
            con_.goto_xy(0, row);
            con_.clear_eol();
        }
    }
    at_line_start();
    return key;
}

void Pager::end_line() {
    if (!line_filled_) line_end();
}

void Pager::line_end() {
    if (traits_.crlf_line_ends && on_screen()) {
        con_.clear_eol();
        put("\r\n");
    } else {
        put("\n");
    }
}

void Pager::put_words(std::string_view text) {
    if (!term_.has_screen) {
        put(text);
        return;
    }
    const int width = screen_width();
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\n') {
            if (!line_filled_) put("\n");
            ++i;
            continue;
        }
        const size_t word_at = std::min(text.find_first_not_of(' ', i), text.size());
        const int blanks = static_cast<int>(word_at - i);
        size_t end = std::min(text.find_first_of(" \n", word_at), text.size());
        const std::string_view word = text.substr(word_at, end - word_at);
        // Blanks at the end need room for the word that follows them.
        const int need = word.empty() ? 1 : display_width(word, term_.utf8);
        if (out_col_ > 0 && out_col_ + blanks + need > width) put("\n");
        else if (out_col_ > 0 && blanks > 0) put(std::string(static_cast<size_t>(blanks), ' '));
        put(word);
        i = end;
    }
}

void Pager::start_listing() {
    pages.pagefull = 1;
    pages.page = 0;
    pages.paused = 0;
    pages.quit_suboption = 0;
    pages.end_requested = false;
    pages.quit_after = false;
    pages.scrnmode = term_.screenheight;
    // A header line that wrapped takes its extra lines from the first page.
    pages.height_1 = (settings_.foi->bareformat ? pages.scrnmode - 3 : pages.scrnmode - 9) - pages.header_extra;
    pages.height_2 = pages.scrnmode - 3;
    row_start_ = out_lines_;
}

bool Pager::end_row() {
    const int lines = row_lines();
    if (page_full(lines) && pausing()) {
        pages.paused = 1;
        pages.lines_displayed = 0;
        pages.page += 1;
        if (prompt(PAUSE_PROMPT, settings_.foi->PauseColor, !line_filled_, NO_COLOR_CHANGE, NO_COLOR_CHANGE) == ESC)
            pages.end_requested = true;
        pages.pagefull = 0;
    }
    // The row that filled a page counts one line on the next, as the
    // prompt's row it is followed on.
    if (pages.pagefull != 0) end_line();
    pages.lines_displayed += pages.pagefull != 0 ? lines : 1;
    pages.pagefull = 1;
    row_start_ = out_lines_;
    if (pages.quit_suboption != 0) pages.end_requested = true;
    return pages.end_requested;
}

bool Pager::description_pause(int desc_color) {
    const int lines = row_lines();
    if (page_full(lines) && pausing()) {
        pages.paused = 1;
        pages.lines_displayed = 0;
        pages.page += 1;
        const int key = prompt(PAUSE_PROMPT, settings_.foi->PauseColor, !line_filled_, desc_color, NO_COLOR_CHANGE);
        row_start_ = out_lines_;
        if (key == ESC) {
            // The cursor stands at the start of the erased prompt's row,
            // where the listing ends: the row gets no line end of its own.
            pages.pagefull = 0;
            return true;
        }
        put(std::string(40, ' '));
        return false;
    }
    if (!line_filled_) put("\n");
    pages.lines_displayed += lines;
    row_start_ = out_lines_;
    put(std::string(40, ' '));
    return false;
}

void Pager::end_listing() {
    if (settings_.foi->bareformat) return;
    const int margin = pages.paused == 1 ? 7 : 10;
    if (pages.lines_displayed > pages.scrnmode - margin && pausing()) {
        pages.lines_displayed = -1;
        // The summary and footer still follow; a quit ends the run after them.
        if (prompt(PAUSE_PROMPT, settings_.foi->PauseColor, !line_filled_, NO_COLOR_CHANGE, NO_COLOR_CHANGE) == ESC)
            pages.quit_after = true;
    }
    if (pages.lines_displayed != -1) end_line();
}

PauseReply Pager::tree_pause(int lines) {
    // The page ends where a further row of `lines` lines would pass it.
    const int target = tree.ht_1 + tree.pg * tree.ht_2;
    if (tree.dir_count + lines <= target || !pausing()) return PauseReply::GoOn;
    tree.pg += 1;
    tree.dir_count = target;
    const FileOpts& f = *settings_.foi;
    // The DOS tree writes its prompt on the tree's background and erases it
    // in the colour of the tree's lines.
    const int key = traits_.walked_tree
                        ? prompt(PAUSE_PROMPT, f.PauseColor | f.DirScanBgColor, false, NO_COLOR_CHANGE, f.DirScanLineColor)
                        : prompt(PAUSE_PROMPT, f.PauseColor, false, NO_COLOR_CHANGE, f.DirScanBgColor);
    return key == ESC ? PauseReply::Quit : PauseReply::GoOn;
}

}  // namespace qx
