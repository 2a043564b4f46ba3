// What each entry is, on a real terminal: links, dangling links,
// executables, FIFOs, sockets and devices take the colour of their kind
// (from LS_COLORS, else the usual defaults) where the directory, hidden
// and mask colours give none, and a file mask still wins; in one column without a
// description a link shows "-> target".
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace qx::e2e {
namespace {

// A folder of one entry of each kind.
struct KindsDir {
    ScratchDir dir;
    int sock = -1;

    KindsDir() {
        stamp(dir.file("plain.txt", "x"));
        const std::string run = dir.file("run.sh", "#!/bin/sh\n");
        chmod(run.c_str(), 0755);
        stamp(run);
        EXPECT_EQ(symlink("plain.txt", dir.at("link").c_str()), 0);
        EXPECT_EQ(symlink("missing.txt", dir.at("dangling").c_str()), 0);
        EXPECT_EQ(mkfifo(dir.at("fifo").c_str(), 0644), 0);
        sock = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string path = dir.at("sock");
        if (path.size() < sizeof addr.sun_path) {
            memcpy(addr.sun_path, path.c_str(), path.size() + 1);
            EXPECT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        }
    }
    ~KindsDir() {
        if (sock >= 0) close(sock);
    }
};

// The cell where byte `at` of a row's UTF-8 text stands (every character
// of these rows is one cell).
int cell_of(const std::string& row, size_t at) {
    int cell = 0;
    for (size_t i = 0; i < at && i < row.size(); ++i)
        if ((static_cast<unsigned char>(row[i]) & 0xC0) != 0x80) ++cell;
    return cell;
}

// The foreground of the first cell of `name` on the screen (ANSI 0-15, -1
// for the terminal's own), or -2 when the name is not shown.
int name_fg(const Terminal& t, const std::string& name) {
    const int y = find_row(t, name);
    if (y < 0) return -2;
    const std::string row = t.row(y);
    return t.fg(cell_of(row, row.find(name)), y);
}

struct Expected {
    const char* name;
    int fg;
};

// Runs qx_os2 with `args` on the folder and checks the colour of each name.
void expect_colours(const KindsDir& k, const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                    const std::vector<Expected>& want, Terminal& t) {
    Command cmd = on_drive_t("qx_os2", args, k.dir.path());
    for (const auto& [name, value] : env) cmd.env[name] = value;
    t.start(cmd);
    ASSERT_TRUE(t.wait_exit()) << t.dump();
    EXPECT_EQ(t.exit_code(), 0);
    for (const Expected& e : want) EXPECT_EQ(name_fg(t, e.name), e.fg) << e.name << "\n" << t.dump();
}

TEST(KindsE2E, DefaultKindColoursWithoutLsColors) {
    KindsDir k;
    Terminal t(100, 25);
    // Bright cyan, bright red, bright green, yellow, bright magenta; a plain
    // file keeps the terminal's own colour.
    expect_colours(k, {"/2"}, {},
                   {{"link", 14}, {"dangling", 9}, {"run.sh", 10}, {"fifo", 3}, {"sock", 13}, {"plain.txt", -1}}, t);
}

TEST(KindsE2E, LsColorsGivesTheKindColours) {
    KindsDir k;
    Terminal t(100, 25);
    expect_colours(k, {"/2"}, {{"LS_COLORS", "di=01;34:ln=31:or=35:ex=34:pi=32:so=36:*.txt=33"}},
                   {{"link", 1}, {"dangling", 5}, {"run.sh", 4}, {"fifo", 2}, {"sock", 6}, {"plain.txt", 3}}, t);
    // The SGR text is written as it stands.
    EXPECT_NE(t.output().find("\x1b[0;31m"), std::string::npos);
}

TEST(KindsE2E, AFileMaskWinsOverTheKind) {
    KindsDir k;
    const std::string ini = k.dir.file("qx.ini", "[FileMasks]\nOS2FileMask = LINK\nOS2FileMaskColor = Blue\n");
    Terminal t(100, 25);
    expect_colours(k, {"/2"}, {{"QXINI", ini}}, {{"link", 4}, {"dangling", 9}}, t);
}

TEST(KindsE2E, DevicesTakeTheirColour) {
    Terminal t(100, 25);
    Command cmd = on_drive_t("qx_os2", {"/1", "/dev/null"}, "/");
    t.start(cmd);
    ASSERT_TRUE(t.wait_exit()) << t.dump();
    const int y = find_row(t, "  null");
    ASSERT_GE(y, 0) << t.dump();
    EXPECT_EQ(t.fg(cell_of(t.row(y), t.row(y).rfind("null")), y), 11) << t.dump();
}

TEST(KindsE2E, OneColumnShowsWhereALinkPoints) {
    KindsDir k;
    Terminal t(100, 25);
    t.start(on_drive_t("qx_os2", {"/1"}, k.dir.path()));
    ASSERT_TRUE(t.wait_exit()) << t.dump();
    EXPECT_GE(find_row(t, "  link -> plain.txt"), 0) << t.dump();
    EXPECT_GE(find_row(t, "  dangling -> missing.txt"), 0) << t.dump();
    EXPECT_LT(find_row(t, "plain.txt ->"), 0) << t.dump();
    // Two columns show names alone.
    Terminal grid(100, 25);
    grid.start(on_drive_t("qx_os2", {"/2"}, k.dir.path()));
    ASSERT_TRUE(grid.wait_exit()) << grid.dump();
    EXPECT_LT(find_row(grid, "->"), 0) << grid.dump();
    // The DOS program names the link by its 8.3 form and shows its target too.
    Terminal dos(100, 25);
    dos.start(on_drive_t("qx", {"/1"}, k.dir.path()));
    ASSERT_TRUE(dos.wait_exit()) << dos.dump();
    EXPECT_GE(find_row(dos, "LINK         -> plain.txt"), 0) << dos.dump();
}

// The endings LS_COLORS names colour regular files no mask matched: the
// longest ending wins; a file mask still wins; an executable keeps the
// executable colour, which LS_COLORS leaves at its usual bright green.
TEST(KindsE2E, LsColorsEndingsColourRegularFiles) {
    ScratchDir dir;
    stamp(dir.file("a.tgz", "x"));
    stamp(dir.file("b.tar.gz", "x"));
    stamp(dir.file("B.TAR.GZ", "x"));
    stamp(dir.file("masked.tgz", "x"));
    stamp(dir.file("other.txt", "x"));
    const std::string run = dir.file("c.tgz", "#!/bin/sh\n");
    chmod(run.c_str(), 0755);
    stamp(run);
    const std::string ini = dir.file("qx.ini", "[FileMasks]\nOS2FileMask = MASKED.TGZ\nOS2FileMaskColor = Blue\n");
    Terminal t(100, 25);
    Command cmd = on_drive_t("qx_os2", {"/2"}, dir.path());
    cmd.env["LS_COLORS"] = "*.tgz=01;31:*.tar.gz=01;35";
    cmd.env["QXINI"] = ini;
    t.start(cmd);
    ASSERT_TRUE(t.wait_exit()) << t.dump();
    for (const Expected& e : std::vector<Expected>{
             {"a.tgz", 1}, {"b.tar.gz", 5}, {"B.TAR.GZ", 5}, {"masked.tgz", 4}, {"c.tgz", 10}, {"other.txt", -1}})
        EXPECT_EQ(name_fg(t, e.name), e.fg) << e.name << "\n" << t.dump();
    EXPECT_NE(t.output().find("\x1b[0;01;35m"), std::string::npos);
    // The DOS program colours its 8.3 names by the same endings.
    Terminal dos(100, 25);
    Command dcmd = on_drive_t("qx", {"/2"}, dir.path());
    dcmd.env["LS_COLORS"] = "*.tgz=01;31";
    dos.start(dcmd);
    ASSERT_TRUE(dos.wait_exit()) << dos.dump();
    EXPECT_EQ(name_fg(dos, "A       .TGZ"), 1) << dos.dump();
}

// --classify: the mark of each kind after its name, in one column, in the
// grid and in /W, on a terminal with and without colour, and into a pipe.
TEST(KindsE2E, ClassifyMarksEveryKind) {
    KindsDir k;
    k.dir.dir("sub");
    const std::vector<std::string> marked = {"sub/", "run.sh*", "link@", "dangling@", "fifo|", "sock="};
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"/1"}, {"/4"}, {"/W"}}) {
        for (bool colour : {true, false}) {
            SCOPED_TRACE(args[0] + (colour ? " in colour" : " without colour"));
            Terminal t(100, 25);
            std::vector<std::string> with = args;
            with.push_back("--classify");
            Command cmd = on_drive_t("qx_os2", with, k.dir.path());
            if (!colour) cmd.env["NO_COLOR"] = "1";
            t.start(cmd);
            ASSERT_TRUE(t.wait_exit()) << t.dump();
            for (const std::string& m : marked) EXPECT_GE(find_row(t, m), 0) << m << "\n" << t.dump();
            EXPECT_LT(find_row(t, "plain.txt*"), 0) << t.dump();
            EXPECT_EQ(name_fg(t, "run.sh*"), colour ? 10 : -1) << t.dump();
            if (args[0] == "/1") {
                EXPECT_GE(find_row(t, "  link@ -> plain.txt"), 0) << t.dump();
            }
        }
    }
    // Without it, no mark.
    Terminal plain(100, 25);
    plain.start(on_drive_t("qx_os2", {"/4"}, k.dir.path()));
    ASSERT_TRUE(plain.wait_exit()) << plain.dump();
    EXPECT_LT(find_row(plain, "run.sh*"), 0) << plain.dump();
    EXPECT_LT(find_row(plain, "sub/"), 0) << plain.dump();
    // Into a pipe: one name a line, each marked, with colour codes only
    // when asked for.
    for (bool colour : {false, true}) {
        std::vector<std::string> args = {"--classify"};
        if (colour) args.push_back("--color");
        const Captured r = run_piped(on_drive_t("qx_os2", args, k.dir.path()));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out.find('\x1b') != std::string::npos, colour) << r.out;
        std::string text;  // the output without its colour codes
        for (size_t i = 0; i < r.out.size(); ++i) {
            if (r.out[i] != '\x1b') text += r.out[i];
            else i = r.out.find('m', i);
        }
        for (const std::string& m : {std::string("  sub/\n"), std::string("  fifo|\n"), std::string("  sock=\n"),
                                     std::string("  run.sh*\n"), std::string("  link@ -> plain.txt\n")})
            EXPECT_NE(text.find(m), std::string::npos) << m << "\n" << text;
    }
}

}  // namespace
}  // namespace qx::e2e
