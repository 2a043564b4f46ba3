// Output modes and the run's messages.
//
// Everything the lister writes goes through the pager (lister/pager.h): to
// standard output in the standard-output mode (/J), else to the screen at
// the cursor. `fg` changes the attribute only in the colour mode, so /K
// leaves every text, error messages included, in the screen writer's
// starting attribute.
//
// The run's messages go to the screen in colour 12, or to standard error
// when standard output is not a terminal, so a listing sent to a file or a
// pipe holds the listing alone.
#include "lister/lister.h"
#include "lister/output.h"

namespace qx {

namespace {

// A message on standard error: the line ends that place it on a screen are
// left out in front.
void to_stderr(Context& c, std::string_view text) {
    const size_t start = text.find_first_not_of("\r\n");
    c.con.write_stderr(start == std::string_view::npos ? std::string_view() : text.substr(start));
}

// Whether text goes to a screen (not to standard output, and a screen exists).
bool on_screen(const Context& c) { return c.term.has_screen && c.settings.foi->coloropt != ColorOpt::Stdout; }

}  // namespace

void error_message(Context& c, std::string_view text) {
    // Output for scripts names the failure in its document too; standard
    // output holds nothing else.
    if (script_mode(c)) script_failure(c, text);
    if (!c.con.out_is_tty() || script_mode(c)) {
        to_stderr(c, text);
        return;
    }
    fg(c, 12);
    put_text(c, text);
}

void error_line(Context& c, std::string_view text) {
    if (script_mode(c)) script_failure(c, text);
    if (!c.con.out_is_tty() || script_mode(c)) {
        to_stderr(c, std::string(text) + "\n");
        return;
    }
    fg(c, 12);
    put_text(c, c.traits.crlf_line_ends && on_screen(c) ? "\r\n" : "\n");
    put_text(c, text);
    line_end(c);
}

}  // namespace qx
