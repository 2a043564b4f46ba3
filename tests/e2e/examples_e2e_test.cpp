// Every example command of the README and the manual pages, run by a shell
// on a small fixture and checked against what its text says it does.
//
// The commands are read from the documents themselves: the lines of the
// README's code blocks and its inline code that run one of the programs (up
// to its benchmark section, whose rows `make bench` runs), and in the manual
// pages the EXAMPLES and every bold command with arguments. A command shown
// there without a row in the table below fails the first test, so a new
// example comes with its check; a row whose command left the documents
// fails it too.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/documents.h"
#include "tests/e2e/harness.h"

namespace qx::e2e {
namespace {

const char* const PROGRAMS[] = {"qx_os2", "qx", "qxupdate"};

// The words of a command line, a "..." quoted part kept within its word.
std::vector<std::string> shell_words(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (char ch : line) {
        if (ch == '"') quoted = !quoted;
        if (!quoted && (ch == ' ' || ch == '\t')) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
            continue;
        }
        word += ch;
        any = true;
    }
    if (any) words.push_back(word);
    return words;
}

// Whether a command line runs one of the programs: its first word after
// the variable assignments names it, and arguments follow unless
// `bare_too` (or an assignment comes first).
bool runs_a_program(const std::string& line, bool bare_too) {
    const std::vector<std::string> words = shell_words(line);
    auto assignment = [](const std::string& w) {
        const size_t eq = w.find('=');
        return eq != std::string::npos && eq > 0 &&
               std::all_of(w.begin(), w.begin() + eq, [](char ch) { return (ch >= 'A' && ch <= 'Z') || ch == '_'; });
    };
    size_t i = 0;
    while (i < words.size() && assignment(words[i])) ++i;
    if (i == words.size() || line.find('[') != std::string::npos) return false;
    if (std::find(std::begin(PROGRAMS), std::end(PROGRAMS), words[i]) == std::end(PROGRAMS)) return false;
    return bare_too || i > 0 || words.size() > i + 1;
}

// Whether a line names one of the programs anywhere as a command word.
bool names_a_program(const std::string& line) {
    std::string spaced = line;
    for (char& ch : spaced)
        if (ch == '|' || ch == '&' || ch == ';') ch = ' ';
    for (const std::string& w : shell_words(spaced))
        if (std::find(std::begin(PROGRAMS), std::end(PROGRAMS), w) != std::end(PROGRAMS)) return true;
    return false;
}

// A code line without its comment (from a blank and "#" on) and trailing blanks.
std::string without_comment(std::string line) {
    for (size_t i = 1; i < line.size(); ++i)
        if (line[i] == '#' && (line[i - 1] == ' ' || line[i - 1] == '\t')) line.erase(i);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    return line;
}

// The examples of one code block (its lines without their comments): every
// line when each runs a program; the block as one script when some line
// names a program and the others prepare for it; else the lines that run a
// program with arguments (a synopsis, whose lines hold "[", among them).
void take_block(const std::vector<std::string>& block, std::vector<std::string>& found) {
    auto all = [&](auto pred) { return std::all_of(block.begin(), block.end(), pred); };
    const bool synopsis = !all([](const std::string& l) { return l.find('[') == std::string::npos; });
    if (all([](const std::string& l) { return runs_a_program(l, true); })) {
        found.insert(found.end(), block.begin(), block.end());
    } else if (!synopsis && std::any_of(block.begin(), block.end(), names_a_program)) {
        std::string joined;
        for (const std::string& l : block) joined += (joined.empty() ? "" : "\n") + l;
        found.push_back(joined);
    } else {
        for (const std::string& l : block)
            if (runs_a_program(l, false)) found.push_back(l);
    }
}

// The example commands of the README: each line of a code block that runs
// a program (a block whose other lines prepare for them is one example, its
// lines joined by "\n"), and each inline code span that runs one. A comment
// after " #" is no part of a command; a line holding "[" is a synopsis.
std::vector<std::string> readme_examples(std::string text) {
    text = text.substr(0, text.find("\n## Performance"));
    std::vector<std::string> found;
    std::string prose;
    std::istringstream in(text);
    bool in_block = false;
    std::vector<std::string> block;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("```", 0) == 0) {
            if (in_block) take_block(block, found);
            block.clear();
            in_block = !in_block;
            continue;
        }
        if (in_block) {
            line = without_comment(line);
            if (!line.empty()) block.push_back(line);
        } else {
            prose += line + "\n";
        }
    }
    for (size_t open = prose.find('`'); open != std::string::npos; open = prose.find('`', open + 1)) {
        const size_t close = prose.find('`', open + 1);
        if (close == std::string::npos) break;
        std::string span = prose.substr(open + 1, close - open - 1);
        std::replace(span.begin(), span.end(), '\n', ' ');
        std::string code;
        for (const std::string& w : shell_words(span)) code += (code.empty() ? "" : " ") + w;
        if (runs_a_program(code, false)) found.push_back(code);
        open = close;
    }
    return found;
}

// The example commands of a manual page: the bold text of every line in
// its EXAMPLES, and elsewhere bold commands with arguments.
std::vector<std::string> manual_examples(const std::string& source) {
    std::vector<std::string> found;
    std::istringstream in(source);
    bool examples = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(".SH", 0) == 0) examples = line == ".SH EXAMPLES";
        std::string code;
        if (line.rfind(".B ", 0) == 0) {
            code = line.substr(3);
        } else if (line.rfind(".BR \"", 0) == 0) {  // a quoted command, then the text after it
            code = line.substr(5, line.find('"', 5) - 5);
        } else {
            continue;
        }
        replace_all(code, "\\-", "-");
        replace_all(code, "\\(dq", "\"");
        if (runs_a_program(code, examples)) found.push_back(code);
    }
    return found;
}

std::vector<std::string> documented_examples() {
    const std::string src = QX_SOURCE_DIR;
    std::vector<std::string> all = readme_examples(read_text(src + "/README.md"));
    for (const char* page : {"qx_os2.1", "qx.1", "qxupdate.1"}) {
        std::vector<std::string> more = manual_examples(read_text(src + "/man/" + page));
        all.insert(all.end(), more.begin(), more.end());
    }
    return all;
}

// ------------------------------------------------------------- the fixture

// An old configuration file, as a user of an earlier version has one.
const std::string OLD_INI = "[Color]\nClsColor = 0117\n";

// Sets the modification time of `path` to the given day of 2001.
void date(const std::string& path, int day) {
    const timeval tv[2] = {{978307200 + day * 86400L, 0}, {978307200 + day * 86400L, 0}};
    ::utimes(path.c_str(), tv);
}

// The small world every example runs in: HOME with notes, sources and an
// old configuration file; "data" standing for /mnt/data; the working
// directory with text files that have descriptions, files of other kinds,
// sizes and dates, a dot file, a folder, a folder whose name begins with
// "-", and an old QX.INI with a copy as old.ini.
struct World {
    ScratchDir d;
    std::string home = d.dir("home"), work = d.dir("work");

    World() {
        d.file("home/notes/todo.txt");
        d.file("home/src/app/main.c");
        d.file("home/src/lib/util.c");
        d.file("home/old/QX.INI", OLD_INI);
        d.dir("home/.config/quorvex");
        d.dir("data/x/y");
        date(d.file("work/a.txt", "some text\n"), 1);
        date(d.sized_file("work/b.txt", 300), 3);
        date(d.sized_file("work/c.dat", 5000), 2);
        date(d.sized_file("work/d.c", 10), 4);
        date(d.file("work/.hidden", "x"), 5);
        date(d.file("work/FILES.BBS", "A.TXT First text file\nB.TXT Second text\n"), 6);
        d.file("work/src/main.c");
        d.file("work/-odd-name/inside.txt");
        d.file("work/QX.INI", OLD_INI);
        d.file("work/old.ini", OLD_INI);
    }
    // `n` more files in the working directory.
    void many(int n) {
        for (int i = 0; i < n; ++i) d.file("work/F" + std::to_string(1000 + i) + ".TXT");
    }
};

// What an example did, and where.
struct Run {
    std::string home, work, data;  // $HOME, the working directory, what stands for /mnt/data
    std::string out, err;          // standard output and error; in a terminal, the screen
    int status = -1;
    const Terminal* term = nullptr;  // the terminal of a terminal run
};

// The PC form of a host path: drive C: and "\" for "/".
std::string pc(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return "C:" + path;
}

bool holds(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Whether every text of `items` appears in `text`, in that order.
bool in_order(const std::string& text, const std::vector<std::string>& items) {
    size_t from = 0;
    for (const std::string& item : items) {
        from = text.find(item, from);
        if (from == std::string::npos) return false;
        from += item.size();
    }
    return true;
}

// The lines of a grid: those between its first and last rule, a rule being
// a line of drawing characters only.
std::vector<std::string> grid_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::vector<std::string> all;
    for (std::string line; std::getline(in, line);) all.push_back(line);
    auto is_rule = [](const std::string& l) { return l.rfind("═", 0) == 0 || l.rfind("─", 0) == 0; };
    auto first = std::find_if(all.begin(), all.end(), is_rule);
    auto last = std::find_if(all.rbegin(), all.rend(), is_rule).base();
    if (first == all.end() || last <= first) return lines;
    return std::vector<std::string>(first + 1, last - 1);
}

// The cells of a grid, column after column as the eye reads a vertical
// sort; `columns` gets the largest number of cells of a row.
std::string column_major(const std::string& text, size_t& columns) {
    std::vector<std::vector<std::string>> cols;
    for (const std::string& line : grid_lines(text)) {
        std::vector<std::string> cells;
        std::string rest = line;
        for (size_t bar; (bar = std::min(rest.find("║"), rest.find("│"))) != std::string::npos;) {
            cells.push_back(rest.substr(0, bar));
            rest = rest.substr(bar + 3);
        }
        cells.push_back(rest);
        if (cols.size() < cells.size()) cols.resize(cells.size());
        for (size_t i = 0; i < cells.size(); ++i) cols[i].push_back(cells[i]);
    }
    columns = cols.size();
    std::string out;
    for (const auto& col : cols)
        for (const std::string& cell : col) out += cell + "\n";
    return out;
}

// ---------------------------------------------------------------- the rows

enum class Place { World, Demo };

struct Example {
    const char* command;                    // as the documents show it
    std::function<void(const Run&)> check;  // what its text says it does
    std::string input = "";                 // standard input of a run on pipes
    int cols = 0, rows = 0;                 // a terminal of that size; 0: pipes
    Place place = Place::World;             // the world, or the README's demo folder
    int more_files = 0;                     // files added to the working directory
    std::map<std::string, std::string> env = {};  // more environment
};

// The checks of the examples that several documents show alike.
void help_screen(const Run& r) {
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(in_order(r.out, {"/A ", "/W ", "QXCMD"})) << r.out;
}

void title_line(const Run& r, const std::string& title) {
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, title);
}

void two_columns_largest_first(const Run& r, const std::vector<std::string>& by_size) {
    size_t columns = 0;
    const std::string cells = column_major(r.out, columns);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(columns, 2u) << r.out;
    EXPECT_TRUE(in_order(cells, by_size)) << cells;
}

void directories_only(const Run& r, const std::string& header) {
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(holds(r.out, header)) << r.out;
    const std::vector<std::string> lines = grid_lines(r.out);
    EXPECT_GT(lines.size(), 1u) << r.out;
    for (const std::string& line : lines) EXPECT_TRUE(holds(line, "<DIR>")) << line;
}

void texts_then_notes(const Run& r, const std::string& notes_header, const std::string& todo, const std::string& a,
                      const std::string& c) {
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count_of(r.out, "Directory of: "), 2u) << r.out;
    const size_t second = r.out.find(notes_header);
    ASSERT_NE(second, std::string::npos) << r.out;
    EXPECT_TRUE(holds(r.out.substr(0, second), a)) << r.out;
    EXPECT_FALSE(holds(r.out, c)) << r.out;
    EXPECT_TRUE(holds(r.out.substr(second), todo)) << r.out;
}

// More output than a pipe holds, of which head reads ten lines.
void reader_goes_away(const Run& r) {
    EXPECT_EQ(r.status, 0);  // with pipefail: the lister's status, not head's
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(count_of(r.out, "\n"), 10u);
}

void tree_of_mnt_data(const Run& r, const char* x, const char* y) {
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(in_order(r.out, {"D:\\\n", x, y, "3 Directories found"})) << r.out;
}

void converted(const std::string& text, bool comments) {
    EXPECT_TRUE(holds(text, "ClsColor            = Bright White On Blue")) << text;
    EXPECT_TRUE(holds(text, "HpfsCase")) << text;
    EXPECT_EQ(holds(text, ";"), comments);
}

const Example EXAMPLES[] = {
    // ----------------------------------------------------------- the lister
    {"qx_os2 --help", help_screen},
    {"qx_os2 --version", [](const Run& r) { title_line(r, "Quorvex/2 2.30.7\n"); }},
    {"qx_os2 /?",
     [](const Run& r) {
         EXPECT_EQ(r.status, 0);
         EXPECT_TRUE(in_order(r.out, {"/A ", "/B ", "/C ", "/W ", "/#"})) << r.out;
     }},
    {"qx_os2 /O-S /2", [](const Run& r) { two_columns_largest_first(r, {"c.dat", "b.txt", "FILES.BBS", "a.txt"}); }},
    {"qx_os2 *.txt /1",
     [](const Run& r) {
         EXPECT_EQ(r.status, 0);
         EXPECT_EQ(count_of(r.out, "Directory of: "), 1u) << r.out;
         EXPECT_TRUE(in_order(r.out, {"a.txt", "First text file\n", "b.txt", "Second text\n"})) << r.out;
         EXPECT_FALSE(holds(r.out, "c.dat")) << r.out;
     }},
    {"qx_os2 src ~/notes /usr/lib",
     [](const Run& r) {
         EXPECT_EQ(r.status, 0);
         EXPECT_EQ(count_of(r.out, "Directory of: "), 3u) << r.out;
         EXPECT_TRUE(in_order(r.out, {"Directory of: " + pc(r.work) + "\\src\\*.*", "main.c",
                                      "Directory of: " + pc(r.home) + "\\notes\\*.*", "todo.txt",
                                      "Directory of: C:\\usr\\lib\\*.*"}))
             << r.out;
     }},
    {"qx_os2 /DT ~/src",
     [](const Run& r) {
         EXPECT_EQ(r.status, 0);
         EXPECT_TRUE(in_order(r.out, {pc(r.home) + "\\src\n", "app", "lib", "3 Directories found"})) << r.out;
     }},
    {"qx_os2 /DT .",
     [](const Run& r) {
         EXPECT_EQ(r.status, 0);
         EXPECT_TRUE(in_order(r.out, {pc(r.work) + "\n", "-odd-name", "src", "3 Directories found"})) << r.out;
     }},
    {"qx_os2 /A:-H /OD /J > l.txt",
     [](const Run& r) {
         const std::string list = read_text(r.work + "/l.txt");
         EXPECT_EQ(r.status, 0);
         EXPECT_EQ(r.out, "");
         EXPECT_TRUE(in_order(list, {"a.txt", "c.dat", "b.txt", "d.c", "FILES.BBS"})) << list;
         EXPECT_FALSE(holds(list, ".hidden")) << list;
     }},
    {"qx_os2 --describe a.txt \"First draft of the report\"",
     [](const Run& r) {
         EXPECT_EQ(r.status, 0) << r.err;
         EXPECT_EQ(r.out, "");
         EXPECT_EQ(read_text(r.work + "/FILES.BBS"), "a.txt First draft of the report\nB.TXT Second text\n");
     }},
    {"qx_os2 --describe a.txt \"\"",
     [](const Run& r) {
         EXPECT_EQ(r.status, 0) << r.err;
         EXPECT_EQ(read_text(r.work + "/FILES.BBS"), "B.TXT Second text\n");
     }},
    {"qx_os2 -- -odd-name",
     [](const Run& r) {
         EXPECT_EQ(r.status, 0);
         EXPECT_TRUE(in_order(r.out, {"Directory of: " + pc(r.work) + "\\-odd-name\\*.*", "inside.txt"})) << r.out;
     }},
    {"QXCMD=\"/P /OE\" qx_os2",
     [](const Run& r) {
         EXPECT_EQ(r.status, 0);
         EXPECT_TRUE(in_order(r.out, {"FILES.BBS", "d.c", "c.dat", "QX.INI", "a.txt"})) << r.out;
     }},
    {"qx_os2 &",
     [](const Run& r) {
         // Pausing is on: in the foreground the listing would wait at the first page.
         EXPECT_FALSE(holds(r.term->output(), "\x1b[6n"));
         EXPECT_FALSE(holds(r.term->output(), "Press any key"));
         EXPECT_TRUE(holds(r.term->output(), "F1059.TXT"));
     },
     "", 80, 25, Place::World, 60, {{"QXCMD", "/P /1"}}},
    {"qx_os2 /J | head", reader_goes_away, "", 0, 0, Place::World, 3000},
    {"qx_os2 /usr/lib /D", [](const Run& r) { directories_only(r, "Directory of: C:\\usr\\lib\\*.(Directories)"); }},
    {"qx_os2 *.txt ~/notes",
     [](const Run& r) {
         texts_then_notes(r, "Directory of: " + pc(r.home) + "\\notes\\*.*", "todo.txt", "a.txt", "c.dat");
     }},
    {"qx_os2 *.TXT /1 /J > list.txt",
     [](const Run& r) {
         const std::string list = read_text(r.work + "/list.txt");
         EXPECT_EQ(r.status, 0);
         EXPECT_EQ(r.out, "");
         EXPECT_TRUE(in_order(list, {"a.txt", "First text file\n", "b.txt", "Second text\n"})) << list;
         EXPECT_FALSE(holds(list, "c.dat")) << list;
     }},
    {"QXDRIVES=\"D=/mnt/data\" qx_os2 D: /DT", [](const Run& r) { tree_of_mnt_data(r, "x", "y"); }},
    // The README's table from ls and tree habits.
    {"qx_os2 /1",
     [](const Run& r) {
         EXPECT_EQ(r.status, 0);
         EXPECT_TRUE(in_order(r.out, {"<DIR>", "-odd-name", " 10 ", "a.txt", "First text file\n", "5,000", "c.dat"}))
             << r.out;
     }},
    {"qx_os2 /A:-H",
     [](const Run& r) {
         EXPECT_EQ(r.status, 0);
         EXPECT_TRUE(holds(r.out, "a.txt")) << r.out;
         EXPECT_FALSE(holds(r.out, ".hidden")) << r.out;
     }},
    {"qx_os2 /O-S",
     [](const Run& r) {
         EXPECT_EQ(r.status, 0);
         EXPECT_TRUE(in_order(r.out, {"c.dat", "b.txt", "FILES.BBS", "a.txt", "<DIR>"})) << r.out;
     }},
    {"qx_os2 /O-D",
     [](const Run& r) {
         EXPECT_EQ(r.status, 0);
         EXPECT_TRUE(in_order(r.out, {"FILES.BBS", ".hidden", "d.c", "b.txt", "c.dat", "a.txt"})) << r.out;
     }},
    {"qx_os2 /O-N",
     [](const Run& r) {
         EXPECT_EQ(r.status, 0);
         EXPECT_TRUE(in_order(r.out, {"d.c", "c.dat", "b.txt", "a.txt"})) << r.out;
     }},
    {"qx_os2 /OE",
     [](const Run& r) {
         EXPECT_EQ(r.status, 0);
         EXPECT_TRUE(in_order(r.out, {"FILES.BBS", "d.c", "c.dat", "QX.INI", "a.txt"})) << r.out;
     }},
    {"qx_os2 /OZ",
     [](const Run& r) {
         EXPECT_EQ(r.status, 0);
         for (const char* name : {"a.txt", "b.txt", "c.dat", "d.c", "src"}) EXPECT_TRUE(holds(r.out, name)) << r.out;
     }},
    {"qx_os2 /D",
     [](const Run& r) { directories_only(r, "Directory of: " + pc(r.work) + "\\*.(Directories)"); }},
    {"qx_os2 /W",
     [](const Run& r) {
         EXPECT_EQ(r.status, 0);
         EXPECT_TRUE(in_order(r.out, {"-odd-name", "src", "a.txt"})) << r.out;
         EXPECT_FALSE(holds(r.out, " 5,000 ")) << r.out;
     }},
    {"qx_os2 /FF",
     [](const Run& r) {
         EXPECT_EQ(r.status, 0);
         EXPECT_TRUE(in_order(r.out, {"5k", "c.dat"})) << r.out;
         EXPECT_FALSE(holds(r.out, " 5,000 ")) << r.out;
     }},
    {"qx_os2 *.txt",
     [](const Run& r) {
         EXPECT_EQ(r.status, 0);
         EXPECT_TRUE(in_order(r.out, {"a.txt", "b.txt"})) << r.out;
         EXPECT_FALSE(holds(r.out, "c.dat")) << r.out;
     }},
    {"qx_os2 /K",
     [](const Run& r) {
         EXPECT_TRUE(holds(r.term->output(), "c.dat"));
         EXPECT_FALSE(holds(r.term->output(), "\x1b[0;"));
     },
     "", 80, 25},
    {"qx_os2 --color",
     [](const Run& r) {
         EXPECT_EQ(r.status, 0);
         EXPECT_TRUE(in_order(r.out, {"\x1b[0;", "c.dat"})) << r.out;
     }},
    {"qx_os2 $'/\\x7f'",
     [](const Run& r) {
         EXPECT_EQ(r.status, 0);
         EXPECT_TRUE(in_order(r.out, {"hpfs_show  : 1\n", "allfiles   : True\n", "autodesc   : False\n"})) << r.out;
     }},
    // The README's pictures, on the demo folder in the harness's terminals.
    {"qx_os2 /FS",
     [](const Run& r) {
         const int row = find_row(*r.term, "README.TXT");
         ASSERT_GE(row, 0) << r.out;
         EXPECT_TRUE(holds(r.term->row(row), "Read this first")) << r.out;
         EXPECT_EQ(r.term->fg(static_cast<int>(r.term->row(row).find("README.TXT")), row), 11) << r.out;
         const int zip = find_row(*r.term, "quorvex.zip");
         EXPECT_EQ(r.term->fg(static_cast<int>(r.term->row(zip).find("quorvex.zip")), zip), 13) << r.out;
         EXPECT_TRUE(holds(r.out, "k in 13 files")) << r.out;
     },
     "", 80, 25, Place::Demo},
    {"qx_os2 /4 /FS src",
     [](const Run& r) {
         for (const char* name : {"keyboard_escape_sequences.cpp", "terminal_conventions_test.cpp",
                                  "screenshot_of_a_listing.cpp"})
             EXPECT_TRUE(holds(r.out, name)) << name << "\n" << r.out;
         size_t columns = 0;
         column_major(r.out, columns);
         EXPECT_EQ(columns, 4u) << r.out;
     },
     "", 160, 16, Place::Demo},

    // ------------------------------------------------------ the DOS variant
    {"qx --help", help_screen},
    {"qx --version", [](const Run& r) { title_line(r, "Quorvex 2.30.7\n"); }},
    {"qx /O-S /2",
     [](const Run& r) {
         two_columns_largest_first(r, {"C       .DAT", "B       .TXT", "FILES   .BBS", "A       .TXT"});
     }},
    {"qx /J | head", reader_goes_away, "", 0, 0, Place::World, 3000},
    {"qx /usr/lib /D", [](const Run& r) { directories_only(r, "Directory of: C:\\USR\\LIB\\*.(Directories)"); }},
    {"qx *.txt ~/notes",
     [](const Run& r) {
         texts_then_notes(r, "\\HOME\\NOTES\\*.*", "TODO    .TXT", "A       .TXT", "C       .DAT");
     }},
    {"qx *.TXT /1 /J > list.txt",
     [](const Run& r) {
         const std::string list = read_text(r.work + "/list.txt");
         EXPECT_EQ(r.status, 0);
         EXPECT_EQ(r.out, "");
         EXPECT_TRUE(in_order(list, {"A       .TXT \n", "B       .TXT \n"})) << list;
         EXPECT_FALSE(holds(list, "First text")) << list;
     }},
    {"QXDRIVES=\"D=/mnt/data\" qx D: /DT", [](const Run& r) { tree_of_mnt_data(r, "X", "Y"); }},

    // ------------------------------------------------------------ the updater
    {"qxupdate",
     [](const Run& r) {
         EXPECT_EQ(r.status, 0);
         EXPECT_TRUE(holds(r.out, "Done!")) << r.out;
         EXPECT_EQ(read_text(r.work + "/QX.OLD"), OLD_INI);
         converted(read_text(r.work + "/QX.INI"), true);
     },
     "y\n"},
    {"qxupdate old.ini QX.INI -S",
     [](const Run& r) {
         EXPECT_EQ(r.status, 0);
         EXPECT_EQ(read_text(r.work + "/old.ini"), OLD_INI);
         converted(read_text(r.work + "/QX.INI"), false);
     },
     "y\ny\n"},
    {"mkdir -p ~/.config/quorvex && cd ~/.config/quorvex\n"
     ": > EMPTY.INI && qxupdate --yes EMPTY.INI QX.INI && rm EMPTY.INI",
     [](const Run& r) {
         EXPECT_EQ(r.status, 0);
         const std::string made = read_text(r.home + "/.config/quorvex/QX.INI");
         EXPECT_TRUE(holds(made, "ClsColor            = Bright White\n")) << made;
         EXPECT_TRUE(holds(made, "HpfsCase")) << made;
         struct stat st {};
         EXPECT_NE(::stat((r.home + "/.config/quorvex/EMPTY.INI").c_str(), &st), 0);
     }},
    {"qxupdate ~/old/QX.INI ~/.config/quorvex/QX.INI",
     [](const Run& r) {
         EXPECT_EQ(r.status, 0);
         converted(read_text(r.home + "/.config/quorvex/QX.INI"), true);
         EXPECT_EQ(read_text(r.home + "/old/QX.INI"), OLD_INI);
         EXPECT_EQ(read_text(r.work + "/QX.INI"), OLD_INI);
         struct stat st {};
         EXPECT_NE(::stat((r.home + "/old/QX.OLD").c_str(), &st), 0);
     },
     "y\n"},
    {"qxupdate --help",
     [](const Run& r) {
         EXPECT_EQ(r.status, 0);
         EXPECT_TRUE(holds(r.out, "Usage:")) << r.out;
         EXPECT_FALSE(holds(r.out, "Begin processing?")) << r.out;
         EXPECT_EQ(read_text(r.work + "/QX.INI"), OLD_INI);
     },
     "y\n"},
    {"qxupdate --version",
     [](const Run& r) {
         EXPECT_EQ(r.status, 0);
         EXPECT_EQ(r.out.rfind("qxupdate - ", 0), 0u) << r.out;
         EXPECT_EQ(count_of(r.out, "\n"), 1u) << r.out;
         EXPECT_EQ(read_text(r.work + "/QX.INI"), OLD_INI);
     },
     "y\n"},
};

// Runs one example: bash in the working directory of a fresh world (or
// the demo folder), the built programs first on PATH, HOME in the world,
// no configuration file but the world's own; with pipefail, so that a
// pipeline's status is the lister's.
void run(const Example& k) {
    World w;
    w.many(k.more_files);
    Run r;
    r.home = w.home, r.work = w.work, r.data = w.d.at("data");
    std::map<std::string, std::string> env = {{"HOME", w.home},
                                              {"PATH", std::string(QX_BIN_DIR) + ":/usr/bin:/bin"},
                                              {"LANG", "C.UTF-8"},
                                              {"TERM", "xterm"},
                                              {"TZ", "UTC"}};
    env.insert(k.env.begin(), k.env.end());
    std::string cwd = w.work;
    if (k.place == Place::Demo) {
        const std::string demo = w.d.at("demo");
        Captured made = run_piped(Command{std::string(QX_SOURCE_DIR) + "/scripts/make-demo-dir", {demo}, {}, ""});
        EXPECT_EQ(made.exit_code, 0) << made.err;
        env["QXINI"] = demo + "/QX.INI";
        cwd = demo + "/disk";
    }
    std::string script = k.command;
    replace_all(script, "/mnt/data", r.data);
    const std::vector<std::string> keep = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};
    if (k.cols == 0) {
        Captured c = run_piped(Command{"/bin/bash", {"-o", "pipefail", "-c", script}, env, cwd, keep}, k.input);
        EXPECT_TRUE(c.finished) << k.command;
        r.out = c.out, r.err = c.err, r.status = c.exit_code;
        k.check(r);
        return;
    }
    // In a terminal, under job control, as typed at a prompt.
    Terminal t(k.cols, k.rows);
    t.start(Command{"/bin/bash", {"-m", "-c", script + "\nwait"}, env, cwd, keep});
    EXPECT_TRUE(t.wait_exit()) << k.command << "\n" << t.dump();
    r.out = screen_text(t), r.status = t.exit_code(), r.term = &t;
    k.check(r);
}

TEST(Examples, EveryDocumentedCommandHasItsRow) {
    const std::vector<std::string> documented = documented_examples();
    std::set<std::string> rows;
    for (const Example& k : EXAMPLES) rows.insert(k.command);
    for (const std::string& cmd : documented)
        EXPECT_TRUE(rows.count(cmd)) << "no row for: " << cmd
                                     << "\n(add one to EXAMPLES in this file, checking what the text says it does)";
    for (const std::string& row : rows)
        EXPECT_NE(std::find(documented.begin(), documented.end(), row), documented.end())
            << "not in the documents: " << row;
}

// One test an example, named after its command (every other character
// than a letter or a digit an "_"), so that they run side by side.
class Documented : public ::testing::TestWithParam<const Example*> {};

TEST_P(Documented, DoesWhatItsTextSays) {
    SCOPED_TRACE(GetParam()->command);
    run(*GetParam());
}

std::vector<const Example*> every_example() {
    std::vector<const Example*> all;
    for (const Example& k : EXAMPLES) all.push_back(&k);
    return all;
}

INSTANTIATE_TEST_SUITE_P(Examples, Documented, ::testing::ValuesIn(every_example()),
                         [](const ::testing::TestParamInfo<const Example*>& info) {
                             std::string name = info.param->command;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace
}  // namespace qx::e2e
