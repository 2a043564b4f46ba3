// Every foreground the lister writes on a white background is read there:
// the terminal answers the background query with white, and each colour
// code of the run (header, listing of every kind of entry, sizes in every
// unit, footer, pause prompt, tree) is read from the bytes written. On a
// terminal of 256 colours every foreground on the terminal's own background
// keeps a contrast ratio of at least 4.5:1 against white (WCAG 2, xterm's
// palette); on one of sixteen each colour takes the choice below. The same
// runs on a dark background give the colours each light one stands for.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace qx::e2e {
namespace {

// ---- The WCAG 2 contrast ratio with xterm's default colours.

struct Color {
    int r, g, b;
};

Color xterm(int index) {
    static const Color SIXTEEN[16] = {
        {0, 0, 0},     {205, 0, 0},   {0, 205, 0},   {205, 205, 0},   {0, 0, 238},     {205, 0, 205},
        {0, 205, 205}, {229, 229, 229}, {127, 127, 127}, {255, 0, 0}, {0, 255, 0},     {255, 255, 0},
        {92, 92, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
    };
    if (index < 16) return SIXTEEN[index];
    if (index < 232) {
        static const int LEVEL[6] = {0, 95, 135, 175, 215, 255};
        const int n = index - 16;
        return {LEVEL[n / 36], LEVEL[n / 6 % 6], LEVEL[n % 6]};
    }
    const int v = 8 + 10 * (index - 232);
    return {v, v, v};
}

double luminance(Color c) {
    auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}

double contrast_with_white(Color c) {
    return 1.05 / (luminance(c) + 0.05);
}

// ---- The colour codes of a run, read from its bytes.

// A foreground: "" for the terminal's own, else "n" for colour n of 256
// (the sixteen as 0-15), or "r,g,b" for a direct colour.
struct Pen {
    std::string fg;
    bool bold = false;
    std::string bg;  // "" for the terminal's own
};

std::string number(int n) { return std::to_string(n); }

// The pen after each SGR sequence of `out`, in order.
std::vector<Pen> pens_of(const std::string& out) {
    std::vector<Pen> pens;
    Pen pen;
    for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 2)) {
        size_t end = at + 2;
        while (end < out.size() && (std::isdigit(static_cast<unsigned char>(out[end])) || out[end] == ';')) ++end;
        if (end >= out.size() || out[end] != 'm') continue;
        std::vector<int> p;
        const std::string params = out.substr(at + 2, end - at - 2);
        size_t from = 0;
        for (;;) {
            const size_t semi = params.find(';', from);
            p.push_back(std::atoi(params.substr(from, semi - from).c_str()));
            if (semi == std::string::npos) break;
            from = semi + 1;
        }
        for (size_t i = 0; i < p.size(); ++i) {
            const int v = p[i];
            if (v == 0) pen = Pen{};
            else if (v == 1) pen.bold = true;
            else if (v == 22) pen.bold = false;
            else if (v >= 30 && v <= 37) pen.fg = number(v - 30);
            else if (v >= 90 && v <= 97) pen.fg = number(v - 90 + 8);
            else if (v == 39) pen.fg = "";
            else if (v >= 40 && v <= 47) pen.bg = number(v - 40);
            else if (v >= 100 && v <= 107) pen.bg = number(v - 100 + 8);
            else if (v == 49) pen.bg = "";
            else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
                (v == 38 ? pen.fg : pen.bg) = number(p[i + 2]);
                i += 2;
            } else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
                (v == 38 ? pen.fg : pen.bg) = number(p[i + 2]) + "," + number(p[i + 3]) + "," + number(p[i + 4]);
                i += 4;
            }
        }
        pens.push_back(pen);
    }
    return pens;
}

Color color_of(const std::string& fg) {
    if (fg.find(',') == std::string::npos) return xterm(std::stoi(fg));
    Color c{};
    std::sscanf(fg.c_str(), "%d,%d,%d", &c.r, &c.g, &c.b);
    return c;
}

// ---- The runs.

// A folder of every kind of entry, sizes in every unit of the four-column
// size field (bytes, k, m, g, t), and a tree below it.
struct Fixture {
    ScratchDir dir;
    int sock = -1;

    Fixture() {
        stamp(dir.file("plain.txt", "x"));
        stamp(dir.file(".hidden", "x"));
        stamp(dir.file("notes.ini", "x"));  // takes the mask colour of the configuration file
        const std::string run = dir.file("run.sh", "#!/bin/sh\n");
        chmod(run.c_str(), 0755);
        stamp(run);
        EXPECT_EQ(symlink("plain.txt", dir.at("link").c_str()), 0);
        EXPECT_EQ(symlink("missing.txt", dir.at("dangling").c_str()), 0);
        EXPECT_EQ(symlink("/dev/null", dir.at("null-link").c_str()), 0);
        EXPECT_EQ(mkfifo(dir.at("fifo").c_str(), 0644), 0);
        sock = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string path = dir.at("sock");
        if (path.size() < sizeof addr.sun_path) {
            memcpy(addr.sun_path, path.c_str(), path.size() + 1);
            EXPECT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        }
        stamp(dir.sized_file("bytes.dat", 500));
        stamp(dir.sized_file("kilo.dat", 200000));
        stamp(dir.sized_file("mega.dat", 50000000));
        stamp(dir.sized_file("giga.dat", 5000000000LL));
        stamp(dir.sized_file("tera.dat", 2000000000000LL));
        for (const char* d : {"docs", "src", "src/lib", "src/lib/deep"}) dir.dir(d);
        std::string descript;
        for (int i = 0; i < 90; ++i) {
            const std::string name = "file" + std::to_string(100 + i) + ".txt";
            stamp(dir.file(name, std::string(static_cast<size_t>(i), 'x')));
            if (i % 10 == 0) descript += name + " described\n";
        }
        stamp(dir.file("DESCRIPT.ION", descript));
        dir.file("qx.ini", "[FileMasks]\nOS2FileMask = *.INI\nOS2FileMaskColor = Bright Yellow\n");
    }
    ~Fixture() {
        if (sock >= 0) close(sock);
    }
};

struct Run {
    std::vector<std::string> args;
    std::string cwd;  // "" for the fixture
};

// The pens of qx_os2 run with `args` on the fixture in an 80x25 terminal
// whose background is `answer` ("" for a terminal that does not say), a
// key sent at every pause.
std::vector<Pen> pens_of_run(const Fixture& f, const Run& run, const std::string& term, const std::string& answer) {
    Terminal t(80, 25);
    if (!answer.empty()) t.answer_background(answer);
    Command cmd = on_drive_t("qx_os2", run.args, run.cwd.empty() ? f.dir.path() : run.cwd);
    cmd.env["TERM"] = term;
    cmd.env["QXINI"] = f.dir.at("qx.ini");
    t.start(cmd);
    int pauses = 0;
    while (t.wait_for_text_or_end("Press any key")) {
        t.settle(100);
        t.send(" ");
        ++pauses;
        EXPECT_LT(pauses, 20) << t.dump();
        if (pauses >= 20) break;
        t.settle(100);
    }
    EXPECT_TRUE(t.wait_exit()) << t.dump();
    EXPECT_EQ(t.exit_code(), 0) << t.dump();
    return pens_of(t.output());
}

// Header, sizes in every unit, the kinds, footer and a pause; dates and
// times; descriptions and link targets; the wide layout; a device; the tree.
const std::vector<Run> RUNS = {
    {{"/4", "/P"}, ""}, {{"/2", "/P"}, ""}, {{"/1", "/P"}, ""},
    {{"/W"}, ""},       {{"/1", "/dev/null"}, "/"}, {{"T:", "/DT", "/P"}, ""},
};

// The foregrounds on the terminal's own background, dark (key) to light
// (value), of every run; painted backgrounds are the same in both.
std::map<std::string, std::set<std::string>> light_of_dark(const Fixture& f, const std::string& term) {
    std::map<std::string, std::set<std::string>> seen;
    for (const Run& run : RUNS) {
        std::string shown;
        for (const std::string& a : run.args) shown += a + " ";
        SCOPED_TRACE(shown + term);
        const std::vector<Pen> dark = pens_of_run(f, run, term, "");
        const std::vector<Pen> light = pens_of_run(f, run, term, "rgb:ffff/ffff/ffff");
        EXPECT_FALSE(dark.empty());
        EXPECT_EQ(dark.size(), light.size());
        for (size_t i = 0; i < std::min(dark.size(), light.size()); ++i) {
            EXPECT_EQ(dark[i].bg, light[i].bg) << i;
            if (!light[i].bg.empty()) {
                // Text on a painted background keeps its colours as they are.
                EXPECT_EQ(dark[i].fg, light[i].fg) << i;
                continue;
            }
            seen[dark[i].fg + (dark[i].bold ? "b" : "")].insert(light[i].fg + (light[i].bold ? "b" : ""));
        }
    }
    return seen;
}

// The colours the lister uses on the terminal's own background are all met:
// bright yellow (title, footer, prompt, devices), yellow (FIFOs), bright
// white, bright cyan (links), bright green (executables), green (dates),
// cyan (the directory), bright red (dangling links), bright magenta
// (sockets), bright blue (directories).
void expect_the_usual_colours(const std::map<std::string, std::set<std::string>>& seen) {
    for (const char* fg : {"11", "3", "15", "14", "10", "2", "6", "9", "13"}) EXPECT_TRUE(seen.count(fg)) << fg;
}

TEST(ContrastE2E, EveryForegroundReadOnWhiteIn256Colours) {
    Fixture f;
    const auto seen = light_of_dark(f, "xterm-256color");
    expect_the_usual_colours(seen);
    for (const auto& [dark, lights] : seen) {
        for (const std::string& light : lights) {
            SCOPED_TRACE("dark " + dark + " light " + light);
            if (light.empty() || light == "b") continue;  // the terminal's own foreground
            const std::string fg = light.back() == 'b' ? light.substr(0, light.size() - 1) : light;
            // Bold would make xterm show colours 0-7 as 8-15.
            EXPECT_NE(light.back(), 'b');
            EXPECT_GE(contrast_with_white(color_of(fg)), 4.5);
        }
    }
}

// Sixteen colours: of those that reach 4.5:1 on white (black, red, blue,
// magenta, bright blue), the one nearest to the colour; white and bright
// white the terminal's own foreground, bright white in bold.
TEST(ContrastE2E, SixteenColoursTakeTheNearestReadableOne) {
    Fixture f;
    const auto seen = light_of_dark(f, "xterm");
    expect_the_usual_colours(seen);
    const std::map<std::string, std::string> CHOICE = {
        {"0", "0"},   {"1", "1"},  {"2", "0"},  {"3", "1"},   {"4", "4"},   {"5", "5"},
        {"6", "0"},   {"7", ""},   {"8", "0"},  {"9", "1"},   {"10", "0"},  {"11", "1"},
        {"12", "12"}, {"13", "5"}, {"14", "0"}, {"15", "b"},  {"", ""},
    };
    for (const auto& [dark, lights] : seen) {
        SCOPED_TRACE("dark " + dark);
        ASSERT_TRUE(CHOICE.count(dark));
        EXPECT_EQ(lights, std::set<std::string>{CHOICE.at(dark)});
        for (const std::string& light : lights) {
            if (!light.empty() && light != "b") {
                EXPECT_GE(contrast_with_white(color_of(light)), 4.5);
            }
        }
    }
}

// An LS_COLORS entry is the user's own text: written as it stands.
TEST(ContrastE2E, LsColorsEntriesAreWrittenAsTheyStand) {
    Fixture f;
    Terminal t(80, 25);
    t.answer_background("rgb:ffff/ffff/ffff");
    Command cmd = on_drive_t("qx_os2", {"/4", "/-P"}, f.dir.path());
    cmd.env["TERM"] = "xterm-256color";
    cmd.env["LS_COLORS"] = "ln=01;93:ex=92";
    t.start(cmd);
    ASSERT_TRUE(t.wait_exit()) << t.dump();
    EXPECT_NE(t.output().find("\x1b[0;01;93m"), std::string::npos);
    EXPECT_NE(t.output().find("\x1b[0;92m"), std::string::npos);
}

}  // namespace
}  // namespace qx::e2e
