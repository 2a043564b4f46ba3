// Both listers on host directories whose facts only the host has: two names
// that differ in case alone, dot files, a directory the user may not read, a
// mounted file system, a huge description file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace qx::e2e {
namespace {

namespace fs = std::filesystem;

// A directory under /tmp that every user may enter.
class HostDirs : public ::testing::Test {
protected:
    ScratchDir scratch;
    const fs::path root{scratch.path()};

    void SetUp() override { ASSERT_EQ(chmod(root.c_str(), 0755), 0); }
    void file(const std::string& rel, const std::string& content = "x") { scratch.file(rel, content); }
    // One of the two listers on drive T: (the test's directory, also the
    // working directory), standard output on a pipe.
    Captured run(const std::string& program, std::vector<std::string> args, std::function<bool()> prepare = nullptr,
                 const std::string& ini = "") const {
        Command cmd = on_drive_t(program, std::move(args), root.string());
        if (!ini.empty()) cmd.env["QXINI"] = ini;
        cmd.prepare = std::move(prepare);
        return run_piped(cmd, "", 60000);
    }
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(HostDirs, TheTypedSpellingIsLookedUpFirst) {
    file("src/lower.txt");
    file("SRC/upper.txt");
    struct Case {
        const char* program;
        const char* arg;
        const char* listed;
        const char* not_listed;
    };
    const Case cases[] = {
        {"qx_os2", "src", "lower.txt", "upper.txt"},
        {"qx_os2", "SRC", "upper.txt", "lower.txt"},
        {"qx_os2", "src/*.TXT", "lower.txt", "upper.txt"},
        {"qx_os2", "T:\\SRC\\*.*", "upper.txt", "lower.txt"},
        {"qx_os2", "Src", "", ""},  // either one, whole
        // qx names them by their aliases, SRC and SRC~1, in any case.
        {"qx", "src", "UPPER", "LOWER"},
        {"qx", "src~1", "LOWER", "UPPER"},
    };
    for (const Case& k : cases) {
        Captured r = run(k.program, {k.arg, "/1"});
        ASSERT_TRUE(r.finished) << k.arg;
        EXPECT_EQ(r.exit_code, 0) << k.program << " " << k.arg << "\n" << r.out << r.err;
        if (*k.listed) {
            EXPECT_TRUE(has(r.out, k.listed)) << k.program << " " << k.arg << "\n" << r.out;
            EXPECT_FALSE(has(r.out, k.not_listed)) << k.program << " " << k.arg << "\n" << r.out;
        } else {
            EXPECT_NE(has(r.out, "lower.txt"), has(r.out, "upper.txt")) << k.arg << "\n" << r.out;
        }
    }
}

TEST_F(HostDirs, DotFilesAreHiddenEntriesInBothPrograms) {
    file("d/.bashrc");
    file("d/plain.txt");
    file("allfiles-off.ini", "AllFiles = NO\n");
    const std::string off = (root / "allfiles-off.ini").string();
    struct Case {
        std::vector<std::string> args;
        bool ini_off;  // AllFiles = NO
        bool dot, plain;
    };
    const Case cases[] = {
        {{}, false, true, true},          // AllFiles is on by default
        {{"/A:H"}, false, true, false},
        {{"/AH"}, false, true, false},
        {{"/A-H"}, false, false, true},
        {{}, true, false, true},
        {{"/A"}, true, true, true},
    };
    for (const char* program : {"qx_os2", "qx"}) {
        const bool dos = std::string(program) == "qx";
        for (const Case& k : cases) {
            std::vector<std::string> args = {"d", "/1"};
            args.insert(args.end(), k.args.begin(), k.args.end());
            Captured r = run(program, args, nullptr, k.ini_off ? off : "");
            const std::string what = std::string(program) + (k.args.empty() ? "" : " " + k.args[0]) +
                                     (k.ini_off ? " AllFiles=NO" : "") + "\n" + r.out;
            ASSERT_EQ(r.exit_code, 0) << what;
            EXPECT_EQ(has(r.out, dos ? "BASHRC~1" : ".bashrc"), k.dot) << what;
            EXPECT_EQ(has(r.out, dos ? "PLAIN" : "plain.txt"), k.plain) << what;
            EXPECT_FALSE(has(r.out, dos ? ".bashrc" : "BASHRC")) << what;
        }
    }

    // A dot file takes the hidden colour (red) on the screen.
    for (const char* program : {"qx_os2", "qx"}) {
        const std::string name = std::string(program) == "qx" ? "BASHRC~1" : ".bashrc";
        Terminal term(80, 25);
        term.start(on_drive_t(program, {"d", "/1"}, root.string()));
        ASSERT_TRUE(term.wait_exit()) << term.dump();
        bool seen = false;
        for (int y = 0; y < term.rows(); ++y) {
            const size_t x = term.row(y).find(name);
            if (x == std::string::npos || term.row(y).rfind("Directory", 0) == 0) continue;
            seen = true;
            EXPECT_EQ(term.fg(static_cast<int>(x), y), 1) << program << "\n" << term.dump();
        }
        EXPECT_TRUE(seen) << term.dump();
    }
}

// A directory that may not be read, one that may be read but not searched
// (its names but nothing of its entries), and a path through one that may
// not be searched: each is "Access denied", never a missing file or
// directory.
TEST_F(HostDirs, AnUnreadableDirectoryIsAccessDenied) {
    file("locked/inside.txt");
    file("unsearchable/inside.txt");
    file("gate/inner/inside.txt");
    const bool root_user = geteuid() == 0;
    // The owner's bits: root owns these and is held to the others' bits as
    // "nobody"; any other user owns them and is held to its own.
    const mode_t who = root_user ? 07 : 0700;
    ASSERT_EQ(chmod((root / "locked").c_str(), 0), 0);
    ASSERT_EQ(chmod((root / "unsearchable").c_str(), 0444 & who), 0);
    ASSERT_EQ(chmod((root / "gate").c_str(), 0444 & who), 0);
    // Root reads every directory: the listers run as "nobody" then.
    auto as_nobody = [root_user, bin = bin_path("qx_os2")]() {
        if (!root_user) return true;
        return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0 && access(bin.c_str(), X_OK) == 0;
    };
    for (const char* program : {"qx_os2", "qx"}) {
        for (const char* arg : {"locked", "locked\\*.txt", "unsearchable", "unsearchable/*.txt", "gate/inner",
                                "gate/inner/*.txt", "gate\\inner\\inside.txt"}) {
            Captured r = run(program, {arg}, as_nobody);
            if (r.exit_code == PREPARE_FAILED) GTEST_SKIP() << "cannot run as another user here";
            ASSERT_TRUE(r.finished);
            if (r.exit_code == 0 && (has(r.out, "INSIDE") || has(r.out, "inside"))) GTEST_SKIP() << "this user reads every directory";
            EXPECT_EQ(r.exit_code, 1) << program << " " << arg << "\n" << r.out << r.err;
            EXPECT_TRUE(has(r.out + r.err, "Access denied")) << program << " " << arg << "\n" << r.out << r.err;
            EXPECT_FALSE(has(r.out + r.err, "File not found")) << program << " " << arg << "\n" << r.out << r.err;
            EXPECT_FALSE(has(r.out + r.err, "Invalid directory")) << program << " " << arg << "\n" << r.out << r.err;
        }
    }
}

TEST_F(HostDirs, AMountPointShowsItsOwnFileSystem) {
    fs::create_directories(root / "mnt");
    const std::string mnt = (root / "mnt").string();
    // A small tmpfs in a mount namespace of the child's own.
    auto mounted = [mnt]() {
        return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               mount("qxtest", mnt.c_str(), "tmpfs", 0, "size=4m") == 0;
    };
    for (const char* program : {"qx_os2", "qx"}) {
        for (const char* arg : {"mnt", "T:\\MNT\\*.*"}) {
            Captured r = run(program, {arg}, mounted);
            if (r.exit_code == PREPARE_FAILED) GTEST_SKIP() << "cannot mount here";
            ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
            EXPECT_TRUE(has(r.out, "4,194,304 bytes total 4,194,304 bytes free")) << program << " " << arg << "\n" << r.out;
            if (std::string(program) == "qx_os2") {
                EXPECT_TRUE(has(r.out, "(TMPFS) has no label")) << r.out;
            }
        }
    }
}

// The virtual memory this process has now, in bytes (sanitizers reserve a
// lot of it up front; the listers under test carry the same runtime).
rlim_t own_address_space() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0) return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
    return 0;
}

TEST_F(HostDirs, AHugeSparseDescriptionFileUnderAMemoryLimit) {
    file("big/a.txt");
    file("big/b.txt");
    // 2 GB of a hole between the line of a.txt and the line of b.txt.
    const std::string bbs = (root / "big" / "FILES.BBS").string();
    file("big/FILES.BBS", "a.txt First of all\r\n");
    {
        int fd = open(bbs.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const std::string tail = "\r\nb.txt Last of all\r\n";
        ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), off_t{2} << 30), static_cast<ssize_t>(tail.size()));
        close(fd);
    }
    const rlim_t base = own_address_space();
    ASSERT_GT(base, 0u);
    // Room for the program, far less than the file.
    auto limited = [limit = base + (rlim_t{1} << 30)]() {
        rlimit r{limit, limit};
        return setrlimit(RLIMIT_AS, &r) == 0;
    };
    Captured r = run("qx_os2", {"big", "/1"}, limited);
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "a.txt")) << r.out;
    EXPECT_TRUE(has(r.out, "First of all")) << r.out;
    EXPECT_TRUE(has(r.out, "Last of all")) << r.out;
    EXPECT_FALSE(has(r.out, "Not Enough Memory")) << r.out;
}

}  // namespace
}  // namespace qx::e2e
