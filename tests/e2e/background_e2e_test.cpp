// Light terminal backgrounds: the lister asks the terminal its background
// colour beside the cursor position and, on a light one, writes the
// foregrounds that would not be read there in colours that are
// (contrast_e2e_test.cpp has every colour); a terminal that does not
// answer is dark; COLORFGBG stands in for an answer, QXBACKGROUND decides;
// an answer that comes late is read before the run ends, so nothing of it
// is left for the shell.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "tests/e2e/harness.h"

namespace qx::e2e {
namespace {

// The first cell of `text` on the screen: its column and row, or -1s.
std::pair<int, int> where(const Terminal& t, const std::string& text) {
    const int y = find_row(t, text);
    if (y < 0) return {-1, -1};
    return {static_cast<int>(t.row(y).find(text)), y};
}

struct Seen {
    int title;       // the title's foreground (bright yellow on a dark background)
    int volume;      // "Volume in drive" (bright white)
    bool volume_bold;
    int directory;   // the directory after "Directory of: " (bright cyan)
};

// Runs qx_os2 on a folder of one file in a terminal set up by `setup`.
Seen run_with(const std::map<std::string, std::string>& env, const std::function<void(Terminal&)>& setup) {
    ScratchDir dir;
    stamp(dir.file("a.txt", "x"));
    Terminal t(80, 25);
    setup(t);
    Command cmd = on_drive_t("qx_os2", {}, dir.path());
    for (const auto& [name, value] : env) cmd.env[name] = value;
    t.start(cmd);
    EXPECT_TRUE(t.wait_exit()) << t.dump();
    EXPECT_EQ(t.exit_code(), 0);
    const auto title = where(t, "Quorvex/2");
    const auto volume = where(t, "Volume in drive");
    const auto directory = where(t, "T:\\");
    EXPECT_GE(title.second, 0) << t.dump();
    EXPECT_GE(volume.second, 0) << t.dump();
    EXPECT_GE(directory.second, 0) << t.dump();
    return {t.fg(title.first, title.second), t.fg(volume.first, volume.second), t.bold(volume.first, volume.second),
            t.fg(directory.first, directory.second)};
}

TEST(BackgroundE2E, AnswersAndFallbacks) {
    struct Case {
        const char* name;
        const char* answer;  // the terminal's OSC 11 answer, "" for none
        std::map<std::string, std::string> env;
        bool light;
    } cases[] = {
        {"white answer", "rgb:ffff/ffff/ffff", {}, true},
        {"light grey answer, two digits", "rgb:f0/f0/f0", {}, true},
        {"black answer", "rgb:0000/0000/0000", {}, false},
        {"dark blue answer", "rgb:0000/0000/8000", {}, false},
        {"only the cursor is answered", "", {}, false},
        {"no answer, COLORFGBG light", "", {{"COLORFGBG", "0;15"}}, true},
        {"no answer, COLORFGBG dark", "", {{"COLORFGBG", "15;default;0"}}, false},
        {"the answer wins over COLORFGBG", "rgb:0000/0000/0000", {{"COLORFGBG", "0;15"}}, false},
        {"QXBACKGROUND=light wins", "rgb:0000/0000/0000", {{"QXBACKGROUND", "light"}}, true},
        {"QXBACKGROUND=dark wins", "rgb:ffff/ffff/ffff", {{"QXBACKGROUND", "dark"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer = c.answer;
        const Seen s = run_with(c.env, [&](Terminal& t) {
            if (!answer.empty()) t.answer_background(answer);
        });
        if (c.light) {
            // In sixteen colours (TERM=xterm): bright yellow as red, bright
            // white as the terminal's own foreground in bold, bright cyan as
            // black.
            EXPECT_EQ(s.title, 1);
            EXPECT_EQ(s.volume, -1);
            EXPECT_TRUE(s.volume_bold);
            EXPECT_EQ(s.directory, 0);
        } else {
            EXPECT_EQ(s.title, 11);
            EXPECT_EQ(s.volume, 15);
            EXPECT_FALSE(s.volume_bold);
            EXPECT_EQ(s.directory, 14);
        }
    }
}

// A terminal slower than the wait: its answers come while the listing is
// written, and are read before the run ends: nothing is left in the
// terminal's input for the shell, and nothing of them is shown.
TEST(BackgroundE2E, ALateAnswerNeverReachesTheShell) {
    ScratchDir dir;
    stamp(dir.file("a.txt", "x"));
    Terminal t(80, 25);
    t.answer_background("rgb:ffff/ffff/ffff");
    t.delay_answers(600);
    t.start(on_drive_t("qx_os2", {}, dir.path()));
    ASSERT_TRUE(t.wait_exit()) << t.dump();
    EXPECT_EQ(t.exit_code(), 0);
    t.settle(800);  // every answer the terminal held is sent by now
    EXPECT_EQ(t.unread_input(), 0);
    // Neither the cursor report ("ESC [ 25 ; 1 R") nor the colour shows.
    for (const std::string& row : t.screen()) {
        for (size_t i = 1; i < row.size(); ++i)
            EXPECT_FALSE(row[i] == 'R' && row[i - 1] >= '0' && row[i - 1] <= '9') << t.dump();
        EXPECT_EQ(row.find("rgb"), std::string::npos) << t.dump();
    }
    EXPECT_GE(find_row(t, "a.txt"), 0) << t.dump();
}

}  // namespace
}  // namespace qx::e2e
