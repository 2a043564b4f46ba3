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
                   {{"link", 1}, {"dangling", 5}, {"run.sh", 4}, {"fifo", 2}, {"sock", 6}, {"plain.txt", -1}}, t);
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

}  // namespace
}  // namespace qx::e2e
