// The tree walk of both listers on real host directories: deep chains under
// a low descriptor limit, bind mounts, unreadable directories, and the same
// tree with and without threads.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "tests/e2e/harness.h"

namespace qx::e2e {
namespace {

namespace fs = std::filesystem;

int rows_drawn(const std::string& out) {
    int rows = 0;
    for (size_t at = 0; (at = out.find("\u2500\u2500\u2500", at)) != std::string::npos; at += 9) ++rows;
    return rows;
}

class WalkE2E : public ::testing::Test {
protected:
    ScratchDir scratch;
    const fs::path root{scratch.path()};

    std::map<std::string, std::string> env() const { return drive_t_env(root.string()); }
    // `program` (qx_os2 or qx) with its arguments, run by `sh -c` as the
    // last word of `prefix`.
    Command shell(const std::string& prefix, const std::string& program, const std::string& args) const {
        return Command{"/bin/sh", {"-c", prefix + " \"$0\" " + args, bin_path(program)}, env(), root.string()};
    }
    // A chain of `levels` directories named "d" below `top`, made relative
    // to each open level so no path grows long.
    static void make_chain(const fs::path& top, int levels) {
        int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < levels && fd >= 0; ++i) {
            ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
            int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = next;
        }
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
};

// 1,000 levels under a limit of 16 descriptors: every level drawn, status 0.
TEST_F(WalkE2E, DeepChainIsWholeUnderSixteenDescriptors) {
    make_chain(root, 1000);
    fs::create_directory(root / "side");
    for (const char* program : {"qx_os2", "qx"}) {
        Captured r = run_piped(shell("ulimit -n 16 && exec", program, "T: /DT /J"), "", 120000);
        ASSERT_TRUE(r.finished) << program;
        EXPECT_EQ(r.exit_code, 0) << program << "\n" << r.err;
        EXPECT_EQ(rows_drawn(r.out), 1001) << program;
        EXPECT_NE(r.out.find("1002 Directories found"), std::string::npos) << program << r.err;
    }
}

// A bind mount of a directory of the same file system is drawn without
// children; the real directory keeps its own, whichever is read first.
TEST_F(WalkE2E, BindMountIsShownButNotEntered) {
    for (const char* d : {"a_bind", "real/x", "real/y", "z_bind"}) fs::create_directories(root / d);
    const std::string mount = "mount --bind real a_bind && mount --bind real z_bind &&";
    Captured probe = run_piped(Command{"/usr/bin/unshare", {"-m", "/bin/sh", "-c", mount + " true"}, env(), root.string()});
    if (probe.exit_code != 0) GTEST_SKIP() << "no private mount namespace here: " << probe.err;
    for (const char* program : {"qx_os2", "qx"}) {
        Command c = shell(mount + " exec", program, "T: /DT /J");
        c.args.insert(c.args.begin(), {"-m", "/bin/sh"});
        c.program = "/usr/bin/unshare";
        Captured r = run_piped(c);
        ASSERT_EQ(r.exit_code, 0) << program << "\n" << r.out << r.err;
        EXPECT_EQ(rows_drawn(r.out), 5) << program << "\n" << r.out;  // a_bind, real, x, y, z_bind
        EXPECT_NE(r.out.find("6 Directories found"), std::string::npos) << program << "\n" << r.out;
        // The row after "real" is one of its own children, one level deeper.
        const std::string out = ascii_lower_copy(r.out);
        const size_t real = out.find("\u2500real\n");
        ASSERT_NE(real, std::string::npos) << out;
        const std::string after = out.substr(real + 8, out.find('\n', real + 8) - real - 8);
        EXPECT_TRUE(after.ends_with("\u2500x") || after.ends_with("\u2500y")) << program << "\n" << r.out;
    }
}

// A directory the user may not read is drawn without children and named at
// the end; the status is 1. Runs as an unprivileged user, else is skipped.
TEST_F(WalkE2E, UnreadableDirectoryIsReportedWithStatusOne) {
    fs::create_directories(root / "open" / "inner");
    fs::create_directories(root / "shut" / "hidden");
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(root / "shut", fs::perms::none);
    const std::string as_nobody = "exec setpriv --reuid=65534 --regid=65534 --clear-groups";
    Captured probe = run_piped(Command{"/bin/sh", {"-c", as_nobody + " ls " + root.string()}, env(), "/"});
    if (probe.exit_code != 0 || ::access(bin_path("qx").c_str(), X_OK) != 0)
        GTEST_SKIP() << "cannot run as another user here";
    for (const char* program : {"qx_os2", "qx"}) {
        Captured r = run_piped(shell(as_nobody, program, "T: /DT /J"));
        EXPECT_EQ(r.exit_code, 1) << program << "\n" << r.out << r.err;
        EXPECT_EQ(rows_drawn(r.out), 3) << program << "\n" << r.out;  // open, inner, shut
        const std::string all = ascii_lower_copy(r.out + r.err);
        EXPECT_NE(all.find("cannot read directory t:\\shut\n"), std::string::npos) << program << "\n" << all;
        EXPECT_EQ(all.find("cannot read directory t:\\open"), std::string::npos) << program << "\n" << all;
    }
    fs::permissions(root / "shut", fs::perms::owner_all);
}

// Threads read the entries of a big folder and the directories of a tree;
// the output is the same byte for byte as a run without them.
TEST_F(WalkE2E, ThreadsChangeNothingInTheOutput) {
    fs::create_directory(root / "big");
    int big = ::open((root / "big").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(big, 0);
    for (int i = 0; i < 20000; ++i) {
        const std::string name = (i % 7 ? "file" : "File.") + std::to_string(i * 7919 % 20000) + (i % 3 ? ".txt" : "");
        if (i % 50 == 0) {
            ASSERT_EQ(::mkdirat(big, name.c_str(), 0755), 0);
            continue;
        }
        int fd = ::openat(big, name.c_str(), O_WRONLY | O_CREAT, i % 11 ? 0644 : 0444);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, i * 37), 0);
        if (i % 13 == 0) ::fsetxattr(fd, "user.DOSATTRIB", "0x22", 4, 0);  // hidden and archive, where it can be kept
        if (i % 17 == 0) ::fsetxattr(fd, "user.note", "some words", 10, 0);
        struct timespec times[2] = {{1577836800L + i * 3600L, 0}, {1577836800L + i * 3600L, 0}};
        ::futimens(fd, times);
        ::close(fd);
    }
    ::close(big);
    // Descriptions for every other name, in another order, some in another
    // case, some with the name alone, some to be cleaned or wrapped; and
    // lines of names that are not there.
    {
        std::ofstream bbs(root / "big" / "FILES.BBS", std::ios::binary);
        for (int i = 19999; i >= 0; --i) {
            if (i % 2) continue;
            std::string name = (i % 7 ? "file" : "File.") + std::to_string(i * 7919 % 20000) + (i % 3 ? ".txt" : "");
            if (i % 4 == 0) name = ascii_upper_copy(name);
            if (i % 38 == 0) {
                bbs << name << "\r\n";
                continue;
            }
            bbs << name << "  Description number " << i;
            if (i % 10 == 0) bbs << ", long enough to wrap onto a second line of the listing";
            if (i % 26 == 0) bbs << " caf\x82";  // code page 437
            bbs << "\r\n";
            if (i % 100 == 0) bbs << "gone" << i << ".txt not in the folder\r\n";
        }
    }
    for (int a = 0; a < 12; ++a)
        for (int b = 0; b < 12; ++b) fs::create_directories(root / "tree" / ("a" + std::to_string(a)) / ("b" + std::to_string(b)) / "c");
    // Long names beside files that take their short names first: the DOS
    // program's tree names them as its listing does.
    for (int a = 0; a < 12; a += 3) {
        const fs::path in = root / "tree" / ("a" + std::to_string(a));
        fs::create_directories(in / "long directory name" / "another long name");
        std::ofstream(in / "LONGDI~1");
        std::ofstream(in / "long directory file.txt");
    }

    const std::vector<std::vector<std::string>> runs = {{"qx_os2", "T:\\big", "/J", "/1", "/-P", "/A"},
                                                        {"qx_os2", "T:\\big", "/J", "/4", "/-P", "/ON"},
                                                        {"qx_os2", "T:\\big\\file1*", "/J", "/1", "/-P"},
                                                        {"qx_os2", "T:", "/DT", "/J"},
                                                        {"qx", "T:", "/DT", "/J"}};
    for (const auto& run : runs) {
        const std::vector<std::string> args(run.begin() + 1, run.end());
        // One thread, four, and the machine's own count.
        std::string outputs[3];
        for (int k = 0; k < 3; ++k) {
            Command c{bin_path(run[0]), args, env(), root.string()};
            if (k < 2) c.env["QXTHREADS"] = k ? "4" : "1";
            Captured r = run_piped(c, "", 60000);
            ASSERT_EQ(r.exit_code, 0) << args[1] << r.err;
            outputs[k] = r.out;
            // The free space is the machine's, which other writers change meanwhile.
            size_t free = outputs[k].rfind(" bytes free");
            if (free != std::string::npos) {
                size_t from = outputs[k].find_last_not_of("0123456789,", free - 1) + 1;
                outputs[k].erase(from, free - from);
            }
        }
        EXPECT_GT(outputs[0].size(), 1000u);
        for (int k = 1; k < 3; ++k)
            EXPECT_TRUE(outputs[0] == outputs[k]) << "with " << (k == 1 ? "four threads" : "the default threads")
                                                  << " the output of " << run[0] << " " << args[0] << " " << args[1]
                                                  << " differs";
        if (args[2] == "/1") {
            EXPECT_NE(outputs[0].find("  Description number "), std::string::npos) << args[0];
        }
        if (run[0] == "qx") {
            EXPECT_NE(outputs[0].find("LONGDI~2"), std::string::npos) << outputs[0].substr(0, 2000);
            EXPECT_NE(outputs[0].find("ANOTHE~1"), std::string::npos);
        }
    }
}

// Memory running out while the threads read a tree ends the run with the
// program's own message and status 2, never with an abort: with 2 and 8
// threads, at limits 15% apart from where the run fits down to where it
// cannot.
TEST_F(WalkE2E, OutOfMemoryWhileThreadsReadTheTree) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer cannot start under a memory limit";
#endif
    // 20,000 directories of long names: megabytes of names read.
    const std::string pad(180, 'x');
    for (int a = 0; a < 20; ++a) {
        const fs::path top = root / ("a" + std::to_string(a) + pad);
        for (int b = 0; b < 1000; ++b) fs::create_directories(top / (std::to_string(b) + pad));
    }
    const struct {
        const char* program;
        const char* message;
    } programs[] = {{"qx_os2", "Not Enough Memory"}, {"qx", "Out of memory"}};
    for (const auto& p : programs) {
        for (const char* threads : {"2", "8"}) {
            bool ran_out = false;
            for (int kb = 100000; kb >= 10000 && !ran_out; kb = kb * 85 / 100) {
                Captured r = run_piped(
                    shell("ulimit -v " + std::to_string(kb) + "; QXTHREADS=" + threads + " exec", p.program, "T: /DT /J"),
                    "", 60000);
                ASSERT_TRUE(r.finished) << p.program << " " << threads << " " << kb;
                ASSERT_TRUE(r.exit_code == 0 || r.exit_code == 2)
                    << p.program << " with " << threads << " threads under " << kb << " KB: status " << r.exit_code << "\n"
                    << r.err;
                if (r.exit_code == 2) {
                    ran_out = true;
                    EXPECT_NE((r.out + r.err).find(p.message), std::string::npos) << p.program << " " << kb << "\n" << r.err;
                }
            }
            EXPECT_TRUE(ran_out) << p.program << " " << threads;
        }
    }
}

}  // namespace
}  // namespace qx::e2e
