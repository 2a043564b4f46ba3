// The manual pages against the programs: every switch the built-in help
// names is described in the lister's manual page, and groff formats the
// pages without a warning.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/documents.h"
#include "tests/e2e/harness.h"

namespace qx::e2e {
namespace {

std::string man_path(const std::string& page) {
    return std::string(QX_SOURCE_DIR) + "/man/" + page;
}

// The arguments of a request line: blank-separated words, "..." quoted.
std::vector<std::string> request_args(const std::string& rest) {
    std::vector<std::string> args;
    size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && rest[i] == ' ') ++i;
        if (i == rest.size()) break;
        std::string arg;
        if (rest[i] == '"') {
            for (++i; i < rest.size() && rest[i] != '"'; ++i) arg.push_back(rest[i]);
            ++i;
        } else {
            for (; i < rest.size() && rest[i] != ' '; ++i) arg.push_back(rest[i]);
        }
        args.push_back(arg);
    }
    return args;
}

// The words of a manual page's source as a reader sees them: the font
// requests joined the way troff joins them (.BR /F [ FS ] reads "/F[FS]"),
// the common escapes resolved, other requests left out. Enough for finding
// switch names; no layout.
std::string page_words(const std::string& source) {
    static const std::vector<std::string> joined = {"BR", "BI", "IB", "IR", "RB", "RI"};
    static const std::vector<std::string> spaced = {"B", "I", "SH", "SS"};
    std::string text;
    std::istringstream in(source);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line.rfind(".\\\"", 0) == 0) continue;
        if (line[0] == '.') {
            size_t end = line.find(' ');
            std::string request = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
            std::vector<std::string> args = request_args(end == std::string::npos ? "" : line.substr(end));
            bool join = std::find(joined.begin(), joined.end(), request) != joined.end();
            bool space = std::find(spaced.begin(), spaced.end(), request) != spaced.end();
            if (!join && !space) continue;
            for (size_t i = 0; i < args.size(); ++i) text += (space && i > 0 ? " " : "") + args[i];
        } else {
            text += line;
        }
        text += "\n";
    }
    for (const char* font : {"\\fB", "\\fI", "\\fR", "\\fP"}) replace_all(text, font, "");
    replace_all(text, "\\-", "-");
    replace_all(text, "\\(dq", "\"");
    replace_all(text, "\\&", "");
    replace_all(text, "\\%", "");
    replace_all(text, "\\e", "\\");
    return text;
}

bool name_char(char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '#';
}

// Whether `text` holds the switch `name` as a word of its own: "/D" is not
// found in "/DT", nor "/F" in "x/F".
bool names_switch(const std::string& text, const std::string& name) {
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        bool starts = at == 0 || !(name_char(text[at - 1]) || text[at - 1] == '/');
        size_t end = at + name.size();
        bool ends = end == text.size() || !name_char(text[end]);
        if (starts && ends) return true;
    }
    return false;
}

// The switch names of a help screen: the first word of each line that
// begins with " /".
std::vector<std::string> help_switches(const std::string& help) {
    std::vector<std::string> names;
    std::istringstream in(help);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(" /", 0) != 0) continue;
        size_t end = line.find(' ', 1);
        names.push_back(line.substr(1, end == std::string::npos ? std::string::npos : end - 1));
    }
    return names;
}

// The full path of a program found on PATH, empty when there is none.
std::string find_on_path(const std::string& name) {
    const char* path = getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        std::string full = (dir.empty() ? "." : dir) + "/" + name;
        if (access(full.c_str(), X_OK) == 0) return full;
    }
    return "";
}

TEST(ManPage, PageWordsJoinFontRequests) {
    EXPECT_EQ(page_words(".BR /F [ FS ]\n.BI / #\n.B /\\-A\ntext \\fB/Q\\fP\n.PP\n.BR \"A \\(dqB\" , C\n"),
              "/F[FS]\n/#\n/-A\ntext /Q\nA \"B,C\n");
    EXPECT_TRUE(names_switch("x /E, /S\n", "/S"));
    EXPECT_FALSE(names_switch("/DT\n", "/D"));
    EXPECT_FALSE(names_switch("/Y#\n", "/Y"));
    EXPECT_FALSE(names_switch("a/F\n", "/F"));
}

// Each lister's help, as it is built in (no configuration file), against
// its page.
TEST(ManPage, EverySwitchOfTheHelpIsInThePage) {
    for (const char* program : {"qx_os2", "qx"}) {
        Captured run = run_piped({bin_path(program), {"/?"}, {{"LANG", "C.UTF-8"}, {"QXINI", "/nonexistent/QX.INI"}}, ""});
        ASSERT_TRUE(run.finished) << program;
        ASSERT_EQ(run.exit_code, 0) << program << "\n" << run.err;
        std::vector<std::string> names = help_switches(run.out);
        ASSERT_GE(names.size(), 15u) << program << " help:\n" << run.out;
        const std::string page = std::string(program) + ".1";
        const std::string words = page_words(read_text(man_path(page)));
        ASSERT_FALSE(words.empty()) << page;
        for (const std::string& name : names) EXPECT_TRUE(names_switch(words, name)) << name << " is not in " << page;
    }
}

TEST(ManPage, GroffFormatsThePagesWithoutWarnings) {
    const std::string groff = find_on_path("groff");
    if (groff.empty()) GTEST_SKIP() << "groff is not installed";
    for (const char* page : {"qx_os2.1", "qx.1", "qxupdate.1"}) {
        Captured run = run_piped({groff, {"-ww", "-man", "-Tutf8", "-P-cbou", man_path(page)}, {{"LANG", "C.UTF-8"}}, ""});
        ASSERT_TRUE(run.finished) << page;
        EXPECT_EQ(run.exit_code, 0) << page;
        EXPECT_EQ(run.err, "") << page;
        EXPECT_NE(run.out.find("SYNOPSIS"), std::string::npos) << page;
    }
}

}  // namespace
}  // namespace qx::e2e
