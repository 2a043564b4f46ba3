// The pager: the one place where the lister's text meets the screen.
//
// The drawing code (grid, header, tree, descriptions) makes lines of styled
// text and knows their display width; it never asks where the cursor is.
// The pager lays those lines, and every other text of the run, on the
// screen or on standard output: it sets the colours, follows the cursor as
// the terminal moves it (so it knows how many screen lines a row took and
// whether the screen's wrap already ended it), counts the lines of a page,
// writes the pause prompt and erases it again.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qx {

class Console;
struct Settings;
struct Terminal;
struct VariantTraits;

// The attribute of a run written in the colour already in force.
inline constexpr int KEEP_ATTR = -1;

// One line of styled text as the drawing code makes it, without its line
// end, with the display cells it takes: the terminal text of the whole line
// (safe to write) in one string, cut into runs of one attribute each.
struct StyledLine {
    // The text up to `end` (from the end of the run before) in `attr`, a PC
    // attribute or KEEP_ATTR.
    struct Run {
        int attr;
        size_t end;
    };
    std::string chars;      // the text of every run
    std::vector<Run> runs;  // in order (an empty run still sets its colour)
    int width = 0;          // display cells of the whole text

    // Appends `text` of `cells` display cells in `attr`; joins the last run
    // when it has the same attribute.
    void add(int attr, std::string_view text, int cells);
    // The same, measuring the text: UTF-8 when `utf8`, else one cell a byte.
    void add(int attr, std::string_view text, bool utf8);
    // The text appended to `chars` since the last run ended, of `cells`
    // display cells, is in `attr`.
    void took(int attr, int cells);
    // The text without its colours.
    const std::string& text() const { return chars; }
    // Empties the line; its storage serves the next.
    void clear() {
        chars.clear();
        runs.clear();
        width = 0;
    }
};

// What a pause prompt answered: go on, or quit (ESC, or q as Unix pagers have it).
enum class PauseReply {
    GoOn,
    Quit,
};

// Whether a key read at a pause ends the run: ESC, and "q" or "Q" as at the
// pause of every Unix pager.
inline bool quit_key(int key) { return key == 27 || key == 'q' || key == 'Q'; }

// The pause prompt of listings, descriptions and the tree.
inline constexpr const char* PAUSE_PROMPT = "  Press any key to continue ([ESC] to quit) . . .";

// The page counters of a listing. The first page
// holds `height_1` lines of rows (the header takes the rest of the screen),
// later pages `height_2`.
struct ListingPages {
    int lines_displayed = 0;     // lines of rows and description lines since the last pause
    int page = 0;                // pages shown of this listing
    int pagefull = 1;            // 0: a prompt just moved the cursor to a fresh row
    int paused = 0;              // the listing paused at least once
    int quit_suboption = 0;      // ESC in a description: the rows stop after this one
    int height_1 = 16;
    int height_2 = 22;
    int scrnmode = 25;           // screen height the listing pages by
    int header_extra = 0;        // lines the header took beyond its own (wrapped lines)
    bool end_requested = false;  // ESC ended the rows of the listing
    bool quit_after = false;     // ESC at the pause before the footer: no listing follows this one
};

// The page counters of the tree: `dir_count` lines drawn, page `pg`; the
// first page holds `ht_1` lines, later pages `ht_2`.
struct TreePages {
    int dir_count = 1, pg = 0, ht_1 = 21, ht_2 = 22;
};

class Pager {
public:
    Pager(Console& con, const Terminal& term, const Settings& settings, const VariantTraits& traits)
        : con_(con), term_(term), settings_(settings), traits_(traits) {}
    Pager(const Pager&) = delete;
    Pager& operator=(const Pager&) = delete;

    ListingPages pages;  // the listing's pages
    TreePages tree;      // the tree's pages

    // --- writing ----------------------------------------------------------------
    // Makes `attr` the colour of later text when colour is on.
    void fg(int attr);
    // Writes terminal text in the current output mode: standard output with
    // /J, else the screen.
    void put(std::string_view text);
    // Writes a styled line (no line end) and returns the screen lines it took.
    int put_line(const StyledLine& line);
    // Writes text that may break between words (see output.h put_words).
    void put_words(std::string_view text);
    // A line end of a listing row or a message (see output.h line_end).
    void line_end();
    // True when the screen wrapped the line just written at its right edge.
    bool line_filled() const { return line_filled_; }
    // Ends the line unless line_filled.
    void end_line();
    // Line advances so far (line ends and wraps).
    long lines_written() const { return out_lines_; }
    // Whether a prompt may be written and a key awaited.
    bool can_prompt();
    // The buffer formatted text is made in before it is written.
    std::string& buffer() { return buffer_; }

    // --- the listing's pages ----------------------------------------------------
    void start_listing();
    void begin_row() { row_start_ = out_lines_; }
    bool end_row();
    bool description_pause(int desc_color);
    void end_listing();

    // --- the tree's pages -------------------------------------------------------
    PauseReply tree_pause(int lines);

    // Whether text goes to the screen (else to standard output: no screen, or /J).
    bool on_screen() const;

private:
    int screen_width() const;
    bool pausing();
    void track(std::string_view text);
    int row_lines() const;
    void at_line_start();
    bool page_full(int lines) const;
    int prompt(const char* text, int color, bool newline_first, int before_key, int before_erase);

    Console& con_;
    const Terminal& term_;
    const Settings& settings_;
    const VariantTraits& traits_;

    std::string buffer_;
    int out_col_ = 0;            // display column of the next character
    bool wrap_pending_ = false;  // standard output filled a line to the edge: the terminal wraps at the next character
    bool line_filled_ = false;   // the screen wrapped at the edge just now: the cursor already starts a new line
    long out_lines_ = 0;         // line advances so far (line ends and wraps)
    long row_start_ = 0;         // out_lines_ where the current row, or description line, began
};

}  // namespace qx
