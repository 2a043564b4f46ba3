// Output modes and paging.
//
// Everything the lister writes goes through `put_text`: to standard output
// in the standard-output mode (/J), else to the screen at the cursor. `fg`
// changes the attribute only in the colour mode, so /K leaves every text,
// error messages included, in the screen writer's starting attribute.
//
// Paging counts rows, not bytes. `lines_displayed` counts listing rows and
// description lines since the last pause; the first page of a listing holds
// `height_1` of them (the header takes the rest of the screen), later pages
// `height_2`. A row is written without its line end, then `end_listing_row`
// decides: prompt first when the page is full, then the line end unless the
// prompt already moved the cursor to a fresh row (`pagefull` 0) or the row
// ended itself by filling the screen line (3 columns on an 80-cell screen).
//
// A pause needs someone to see it: only while standard output is a
// terminal and the run is in the foreground does anything pause, /J
// included; elsewhere no prompt is written at all. A prompt is erased on the
// screen by going back to its row, which is why the row is noted before the
// key is read.
//
// The run's messages go to the screen in colour 12, or to standard error
// when standard output is not a terminal, so a listing sent to a file or a
// pipe holds the listing alone.
#include <optional>

#include "lister/lister.h"
#include "lister/output.h"

namespace qx {

namespace {

constexpr int ESC = 27;

// Whether the pause rule applies now. It asks the terminal whose the
// foreground is, so callers test it after the cheap page-full test.
bool pausing(Context& c) {
    return c.foi->pause != 0 && can_prompt(c);
}

// A message on standard error: the line ends that place it on a screen are
// left out in front.
void to_stderr(Context& c, std::string_view text) {
    const size_t start = text.find_first_not_of("\r\n");
    c.con.write_stderr(start == std::string_view::npos ? std::string_view() : text.substr(start));
}

// The page-full test of listing rows and description lines.
bool page_full(const Context& c) {
    return c.page == 0 ? c.lines_displayed >= c.height_1 : c.lines_displayed >= c.height_2;
}

// The one prompt sequence: colour, optional line end, prompt text, the row
// noted, one key, the row erased. `before_key` and `before_erase` are the
// colours some pauses set again after the prompt. The DOS program erases the
// prompt by writing blanks over it from the start of its row instead.
int pause_prompt(Context& c, const char* text, int color, bool newline_first,
                 std::optional<int> before_key = std::nullopt, std::optional<int> before_erase = std::nullopt) {
    fg(c, color);
    if (newline_first) line_end(c);
    put_text(c, text);
    if (before_key) fg(c, *before_key);
    int x = 0, y = 0;
    c.con.get_xy(x, y);
    c.con.flush();
    int key = c.con.read_key();
    if (before_erase) fg(c, *before_erase);
    if (c.traits.blank_erase) {
        put_text(c, "\r" + std::string(49, ' ') + "\r");
    } else {
        c.con.goto_xy(0, y);
        c.con.clear_eol();
    }
    return key;
}

// Whether text goes to a screen (not to standard output, and a screen exists).
bool on_screen(const Context& c) { return c.has_screen && c.foi->coloropt != 2; }

}  // namespace

bool can_prompt(Context& c) {
    return c.has_screen && c.con.out_is_tty() && c.con.in_foreground();
}

void fg(Context& c, int attr) {
    if (c.foi->coloropt == 1) c.con.set_attr(attr);
}

void put_text(Context& c, std::string_view text) {
    if (c.foi->coloropt == 2) c.con.write_stdout(text);
    else c.con.scr_write(text);
}

bool rows_wrap(const Context& c) {
    return c.columns == 3 && c.screenwidth <= 80 && c.has_screen && c.foi->coloropt != 2;
}

int prompt_and_wait(Context& c, const char* text, int color, bool newline_first) {
    return pause_prompt(c, text, color, newline_first);
}

void start_listing_paging(Context& c) {
    c.pagefull = 1;
    c.page = 0;
    c.paused = 0;
    c.quit_suboption = 0;
    c.end_requested = false;
    c.scrnmode = c.screenheight;
    c.height_1 = c.foi->bareformat ? c.scrnmode - 3 : c.scrnmode - 9;
    c.height_2 = c.scrnmode - 3;
}

bool end_listing_row(Context& c) {
    if (page_full(c) && pausing(c)) {
        c.paused = 1;
        c.lines_displayed = 0;
        c.page += 1;
        if (pause_prompt(c, PAUSE_PROMPT, c.foi->PauseColor, !rows_wrap(c)) == ESC) c.end_requested = true;
        c.pagefull = 0;
    }
    if (c.pagefull != 0 && !rows_wrap(c)) line_end(c);
    c.pagefull = 1;
    c.lines_displayed += 1;
    if (c.quit_suboption != 0) c.end_requested = true;
    return c.end_requested;
}

bool page_pause(Context& c, int desc_color) {
    if (page_full(c) && pausing(c)) {
        c.paused = 1;
        c.lines_displayed = 0;
        c.page += 1;
        int key = pause_prompt(c, PAUSE_PROMPT, c.foi->PauseColor, true, desc_color);
        if (key == ESC) return true;
        put_text(c, std::string(40, ' '));
        return false;
    }
    put_text(c, "\n");
    put_text(c, std::string(40, ' '));
    c.lines_displayed += 1;
    return false;
}

void end_listing_paging(Context& c) {
    if (c.foi->bareformat) return;
    int margin = c.paused == 1 ? 7 : 10;
    if (c.lines_displayed > c.scrnmode - margin && pausing(c)) {
        c.lines_displayed = -1;
        pause_prompt(c, PAUSE_PROMPT, c.foi->PauseColor, !rows_wrap(c));
    }
    if (!rows_wrap(c) && c.lines_displayed != -1) line_end(c);
}

int check_dir_pause(Context& c) {
    if (c.dir_count != c.ht_1 + c.pg * c.ht_2 || !pausing(c)) return -1;
    c.pg += 1;
    const FileOpts& f = *c.foi;
    // The DOS tree writes its prompt on the tree's background and erases it
    // in the colour of the tree's lines.
    const int key = c.traits.walked_tree
                        ? pause_prompt(c, PAUSE_PROMPT, f.PauseColor | f.DirScanBgColor, false, std::nullopt,
                                       f.DirScanLineColor)
                        : pause_prompt(c, PAUSE_PROMPT, f.PauseColor, false, std::nullopt, f.DirScanBgColor);
    return key == ESC ? 1 : -1;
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
