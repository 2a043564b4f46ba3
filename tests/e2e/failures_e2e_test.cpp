// Every failure is said: the real listers under strace, with one system
// call made to fail (EIO, EACCES) at the first, a middle and the last of its
// calls, on a folder of 3,000 files, a path 300 directories deep and a tree
// of 2,000 directories. Each injection is one row: the output is whole, or
// it carries a message on standard error and the status is not 0. Never a
// listing cut short in silence.
//
// The calls are counted on a clean run of the same command first. The runs
// have one thread (QXTHREADS=1): strace counts a call's injections thread by
// thread, so only then are "first" and "last" the run's own. The extended
// attributes' list is read by listxattrat where the kernel has it, a call
// this strace cannot name: for the listxattr rows the kernel's *xattrat
// calls are refused (ENOSYS, as on an older kernel), so that the programs
// use listxattr.
#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace qx::e2e {
namespace {


// In the child: getxattrat and listxattrat (464, 465 on every
// architecture) fail with ENOSYS, so the path calls are used.
bool without_xattrat_calls() {
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 464, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 465, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog prog{static_cast<unsigned short>(std::size(code)), code};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
}

// The three fixtures, made once for every row.
class Fixtures {
public:
    static Fixtures& get() {
        static Fixtures f;
        return f;
    }
    const ScratchDir& dir() const { return dir_; }
    // The host path of the deepest directory of the path.
    std::string deep() const { return deep_; }

private:
    Fixtures() {
        dir_.dir("folder");
        for (int i = 0; i < 3000; ++i) dir_.file("folder/file" + std::to_string(i) + ".txt", "");
        // Names that are no 8.3 names: the DOS program shows each level by
        // an alias, which it makes from the names of the level above.
        std::string at = "path";
        for (int i = 0; i < 300; ++i) at += "/subfolder";
        dir_.dir(at);
        dir_.file(at + "/leaf.txt", "leaf");
        deep_ = dir_.at(at);
        for (int a = 0; a < 40; ++a)
            for (int b = 0; b < 49; ++b) dir_.dir("tree/a" + std::to_string(a) + "/b" + std::to_string(b));
    }
    ScratchDir dir_;
    std::string deep_;
};

struct Row {
    const char* program;
    const char* fixture;  // "folder", "path", "tree"
    const char* call;     // the system call made to fail
};

// The command of a row under strace with `trace` (strace's own options).
Command traced(const Row& row, std::vector<std::string> trace) {
    const Fixtures& f = Fixtures::get();
    std::vector<std::string> args;
    const std::string fixture = row.fixture;
    if (fixture == "folder") args = {"/J", "/1", f.dir().at("folder")};
    else if (fixture == "path") args = {"/J", "/1", f.deep()};
    else args = {"/DT", "/J", f.dir().at("tree")};
    trace.insert(trace.begin(), "-f");
    trace.push_back("--");
    trace.push_back(bin_path(row.program));
    trace.insert(trace.end(), args.begin(), args.end());
    std::map<std::string, std::string> env = drive_t_env(f.dir().path());
    env["QXTHREADS"] = "1";
    env["ASAN_OPTIONS"] = "detect_leaks=0";  // the leak checker cannot run under a tracer
    Command cmd{strace_path(), trace, env, f.dir().path()};
    if (std::string(row.call) == "listxattr") cmd.prepare = without_xattrat_calls;
    return cmd;
}

// The output without the free space, which other processes change.
std::string steady(const std::string& out) {
    std::istringstream in(out);
    std::string kept;
    for (std::string line; std::getline(in, line);)
        if (line.find("bytes free") == std::string::npos) kept += line + "\n";
    return kept;
}

// The calls of `call` the run's first thread made, in order: for each,
// whether it returned something other than 0 (a read of names that gave
// some).
std::vector<bool> calls_of(const std::string& log_path, const std::string& call) {
    std::ifstream log(log_path);
    std::vector<bool> calls;
    std::string first_pid;
    for (std::string line; std::getline(log, line);) {
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string pid = line.substr(0, space);
        if (first_pid.empty()) first_pid = pid;
        const size_t name = line.find_first_not_of(' ', space);
        if (pid != first_pid || line.compare(name, call.size() + 1, call + "(") != 0) continue;
        const std::string zero = " = 0";
        calls.push_back(!(line.size() >= zero.size() && line.compare(line.size() - zero.size(), zero.size(), zero) == 0));
    }
    return calls;
}

class InjectedFailure : public ::testing::TestWithParam<Row> {};

TEST_P(InjectedFailure, OutputWholeOrTheFailureSaid) {
    if (strace_path().empty()) GTEST_SKIP() << "no strace that may trace here";
    const Row& row = GetParam();
    ScratchDir logs;
    const std::string log = logs.at("trace");
    Captured clean = run_piped(traced(row, {"-o", log, "-e", std::string("trace=") + row.call}), "", 60000);
    ASSERT_TRUE(clean.finished);
    ASSERT_EQ(clean.exit_code, 0) << clean.err;
    const std::vector<bool> calls = calls_of(log, row.call);
    ASSERT_FALSE(calls.empty()) << row.call;
    // The middle is taken among the calls that gave something: for a read
    // of names, one that fails leaves half a directory.
    std::vector<size_t> giving;
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i]) giving.push_back(i + 1);
    const size_t middle = giving.empty() ? (calls.size() + 1) / 2 : giving[giving.size() / 2];
    const std::set<size_t> whens{1, middle, calls.size()};
    const std::string whole = steady(clean.out);
    for (size_t when : whens) {
        for (const char* err : {"EIO", "EACCES"}) {
            const std::string inject =
                std::string("inject=") + row.call + ":error=" + err + ":when=" + std::to_string(when);
            const std::string what = std::string(row.program) + " " + row.fixture + " " + inject + " of " +
                                     std::to_string(calls.size());
            Captured run = run_piped(traced(row, {"-o", "/dev/null", "-e", inject}), "", 60000);
            ASSERT_TRUE(run.finished) << what;
            EXPECT_TRUE(run.exit_code == 0 || run.exit_code == 1 || run.exit_code == 2)
                << what << ": status " << run.exit_code << "\n" << run.err;
            if (steady(run.out) == whole) continue;
            EXPECT_NE(run.exit_code, 0) << what << ": a part of the output, and status 0";
            EXPECT_NE(run.err, "") << what << ": a part of the output, and nothing said";
        }
    }
}

std::vector<Row> rows() {
    std::vector<Row> out;
    for (const char* program : {"qx_os2", "qx"})
        for (const char* fixture : {"folder", "path", "tree"})
            for (const char* call : {"getdents64", "statx", "openat", "listxattr"})
                // The tree reads no attributes; its directories below the
                // root are opened by openat2.
                out.push_back({program, fixture, std::string(fixture) == "tree" && std::string(call) == "listxattr" ? "openat2" : call});
    return out;
}

std::string row_name(const ::testing::TestParamInfo<Row>& info) {
    std::string name = std::string(info.param.program) + "_" + info.param.fixture + "_" + info.param.call;
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, InjectedFailure, ::testing::ValuesIn(rows()), row_name);

// However early memory runs out (an address-space limit from little more
// than the program's own mapping up), the run ends with its message and
// status, never an abort: "Not Enough Memory" (qx_os2, on standard error
// without a screen), "Out of memory" (qx), QX8150 (qxupdate).
TEST(OutOfMemory, SaidHoweverEarly) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer cannot start under a memory limit";
#endif
    ScratchDir dir;
    struct Program {
        const char* name;
        std::vector<std::string> args;
        const char* message;
        int status;
    } const programs[] = {
        {"qx_os2", {"/J"}, "Not Enough Memory", 2},
        {"qx", {"/J"}, "Out of memory", 2},
        {"qxupdate", {"--yes"}, "QX8150: Out of memory", 1},
    };
    for (const Program& p : programs) {
        int said = 0;
        for (rlim_t kb = 1600; kb <= 8000; kb += 100) {
            dir.file("QX.INI", "[Color]\r\nClsColor = 0117\r\n");  // an old file for the updater, each time
            unlink(dir.at("QX.OLD").c_str());
            Command cmd = on_drive_t(p.name, p.args, dir.path());
            cmd.prepare = [kb] {
                const rlimit limit{kb * 1024, kb * 1024};
                return setrlimit(RLIMIT_AS, &limit) == 0;
            };
            Captured run = run_piped(cmd);
            const std::string what = std::string(p.name) + " under " + std::to_string(kb) + " KB";
            ASSERT_TRUE(run.finished) << what;
            EXPECT_NE(run.exit_code, 128 + SIGABRT) << what << "\n" << run.out << run.err;
            // Below some limit not even the loader can map the program: it
            // dies before any of its code runs.
            if (run.exit_code > 128 && run.out.empty() && run.err.empty()) continue;
            if (run.exit_code == p.status && (run.out + run.err).find(p.message) != std::string::npos) ++said;
            else EXPECT_EQ(run.exit_code, 0) << what << "\n" << run.out << run.err;
        }
        EXPECT_GT(said, 0) << p.name;
    }
}

}  // namespace
}  // namespace qx::e2e
