// The lister's pool of threads on a real big folder and its description
// file: with threads that cannot be started, and under an address-space
// limit, the run lists what one thread lists or ends with the out-of-memory
// message, never by a signal.
#include <sys/resource.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/harness.h"

namespace qx::e2e {
namespace {

namespace fs = std::filesystem;

// Each test's folders live in a scratch directory of its own.
class ThreadsE2E : public ::testing::Test {
protected:
    ScratchDir scratch;

    fs::path root() const { return scratch.path(); }

    // `count` files in "big", every third one described in DESCRIPT.ION.
    void fill(int count) {
        fs::create_directory(root() / "big");
        std::string descript;
        for (int i = 0; i < count; ++i) {
            const std::string name = "file" + std::to_string(i) + ".txt";
            std::ofstream(root() / "big" / name) << std::string(static_cast<size_t>(i % 50), 'x');
            if (i % 3 == 0) descript += name + " the text of " + name + "\n";
        }
        std::ofstream(root() / "big" / "DESCRIPT.ION") << descript;
    }

    // qx_os2 listing "big" in one column with its descriptions, with
    // QXTHREADS=`threads`, standard output on a pipe.
    Captured list(const std::string& threads, std::function<bool()> prepare = nullptr) const {
        Command cmd = on_drive_t("qx_os2", {"big", "/1", "/ON"}, root().string());
        cmd.env["QXTHREADS"] = threads;
        cmd.prepare = std::move(prepare);
        return run_piped(cmd, "", 120000);
    }
};

// The listing without the disk's free space, which other processes change
// between two runs.
std::string listed(const Captured& r) {
    std::string out = r.out;
    const size_t at = out.rfind(" bytes free");
    if (at == std::string::npos) return out;
    size_t begin = at;
    while (begin > 0 && (std::isdigit(static_cast<unsigned char>(out[begin - 1])) || out[begin - 1] == ',')) --begin;
    return out.replace(begin, at - begin, "#");
}

// A stack limit far beyond the machine's memory: every thread's stack is
// refused, so no thread of the pool can be started.
bool no_thread_can_start() {
    const rlim_t huge = rlim_t{1} << 42;
    rlimit r{huge, huge};
    return setrlimit(RLIMIT_STACK, &r) == 0;
}

TEST_F(ThreadsE2E, ThreadsThatCannotStartListWhatOneThreadLists) {
    fill(3000);
    const Captured one = list("1");
    ASSERT_TRUE(one.finished);
    ASSERT_EQ(one.exit_code, 0) << one.err;
    ASSERT_NE(one.out.find("the text of file2997.txt"), std::string::npos);
    for (const char* threads : {"2", "8"}) {
        const Captured r = list(threads, no_thread_can_start);
        ASSERT_TRUE(r.finished) << threads;
        EXPECT_EQ(r.exit_code, 0) << threads << " threads: " << r.err;
        EXPECT_TRUE(listed(r) == listed(one)) << threads << " threads: the listing differs";
        const Captured free = list(threads);
        EXPECT_EQ(free.exit_code, 0) << threads << " threads: " << free.err;
        EXPECT_TRUE(listed(free) == listed(one)) << threads << " threads: the listing differs";
    }
}

// The tree walk on the same pool: with threads that cannot start, both
// programs draw what one thread draws.
TEST_F(ThreadsE2E, TreeThreadsThatCannotStartDrawWhatOneThreadDraws) {
    for (int a = 0; a < 12; ++a)
        for (int b = 0; b < 12; ++b) fs::create_directories(root() / "tree" / ("dir" + std::to_string(a)) / ("sub" + std::to_string(b)) / "leaf");
    for (const char* program : {"qx_os2", "qx"}) {
        auto draw = [&](const std::string& threads, std::function<bool()> prepare = nullptr) {
            Command cmd = on_drive_t(program, {"T:", "/DT", "/J"}, (root() / "tree").string());
            cmd.env["QXTHREADS"] = threads;
            cmd.prepare = std::move(prepare);
            return run_piped(cmd, "", 60000);
        };
        const Captured one = draw("1");
        ASSERT_EQ(one.exit_code, 0) << program << ": " << one.err;
        ASSERT_NE(one.out.find("301 Directories found"), std::string::npos) << program << "\n" << one.out;
        for (const char* threads : {"2", "8"}) {
            const Captured r = draw(threads, no_thread_can_start);
            EXPECT_EQ(r.exit_code, 0) << program << ", " << threads << " threads: " << r.err;
            EXPECT_TRUE(listed(r) == listed(one)) << program << ", " << threads << " threads: the tree differs";
        }
    }
}

// Under a ladder of address-space limits, with 2 and 8 threads: each run
// either lists all, as without a limit, or says it is out of memory
// (the listing's "Out of memory", the run's "Not Enough Memory") with
// status 2; the lowest limits must bite.
// qx on a big folder of long names: the pool reads it, the aliases are made
// from the names its search gives at once and the entries renamed as they
// come; the listing, a file named by its 8.3 name, a subdirectory named by
// its own and the later of two case twins are what one thread shows.
TEST_F(ThreadsE2E, DosNamesOfABigFolderAreThoseOfOneThread) {
    fs::create_directory(root() / "big");
    for (int i = 0; i < 2500; ++i) std::ofstream(root() / "big" / ("long file name " + std::to_string(i) + ".txt")) << "x";
    fs::create_directories(root() / "big" / "Sub Directory");
    std::ofstream(root() / "big" / "Sub Directory" / "inner file.txt") << "y";
    fs::create_directories(root() / "big" / "case");
    fs::create_directories(root() / "big" / "CASE");
    auto run = [&](const std::string& threads, const std::vector<std::string>& args) {
        Command cmd = on_drive_t("qx", args, root().string());
        cmd.env["QXTHREADS"] = threads;
        return run_piped(cmd, "", 120000);
    };
    struct Case {
        std::vector<std::string> args;
        const char* shows;  // a text the listing holds
    };
    const Case cases[] = {
        {{"big", "/1", "/ON"}, "LON~1000.TXT"},
        {{"big\\LONGF~42.TXT", "/1"}, "1 file"},
        {{"big\\SUBDIR~1", "/1"}, "INNERF~1.TXT"},
        {{"big\\CASE~1", "/1"}, "Directory of: T:\\BIG\\CASE~1\\*.*"},
    };
    for (const Case& c : cases) {
        const Captured one = run("1", c.args), four = run("4", c.args);
        ASSERT_TRUE(one.finished && four.finished) << c.args[0];
        EXPECT_EQ(one.exit_code, 0) << c.args[0] << ": " << one.err;
        EXPECT_EQ(four.exit_code, 0) << c.args[0] << ": " << four.err;
        EXPECT_NE(one.out.find(c.shows), std::string::npos) << c.args[0] << ":\n" << one.out.substr(0, 2000);
        EXPECT_TRUE(listed(one) == listed(four)) << c.args[0] << ": the listing differs";
    }
}

TEST_F(ThreadsE2E, UnderAnAddressSpaceLimitTheRunListsAllOrSaysOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer ends the process itself on a failed allocation, and reserves its shadow "
                    "in the address space: this runs in builds without it";
#else
    fill(30000);
    const Captured whole = list("1");
    ASSERT_EQ(whole.exit_code, 0) << whole.err;
    for (const char* threads : {"2", "8"}) {
        int bitten = 0;
        for (rlim_t mb : {8, 12, 16, 24, 32, 48, 64, 96, 128}) {
            auto limited = [limit = mb << 20] {
                rlimit r{limit, limit};
                return setrlimit(RLIMIT_AS, &r) == 0;
            };
            const Captured r = list(threads, limited);
            const std::string what = std::string(threads) + " threads, " + std::to_string(mb) + " MB";
            ASSERT_TRUE(r.finished) << what;
            if (r.exit_code == 0) {
                EXPECT_TRUE(listed(r) == listed(whole)) << what << ": the listing differs";
            } else {
                ++bitten;
                EXPECT_EQ(r.exit_code, 2) << what << "\n" << r.err << r.out.substr(0, 2000);
                const std::string said = r.out + r.err;
                EXPECT_TRUE(said.find("Out of memory") != std::string::npos ||
                            said.find("Not Enough Memory") != std::string::npos)
                    << what << "\n" << said.substr(0, 2000);
            }
        }
        EXPECT_GT(bitten, 0) << threads << " threads: no limit was low enough to matter";
    }
#endif
}

}  // namespace
}  // namespace qx::e2e
