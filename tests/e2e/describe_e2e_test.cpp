// Descriptions on the host: taken from the description file, then from the
// entries' own extended attributes (and those read only where one column
// shows them), and written by qx_os2 --describe, whole or not at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/harness.h"

extern char** environ;

namespace qx::e2e {
namespace {

using Files = std::map<std::string, std::string>;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The description column (from cell 40 on) of the row of the listing
// `out` whose name field holds `name`.
std::string desc_of(const std::string& out, const std::string& name) {
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 27 || line.compare(27, name.size(), name) != 0) continue;
        if (line.size() > 27 + name.size() && line[27 + name.size()] != ' ') continue;
        return line.size() > 40 ? line.substr(40) : "";
    }
    return "<no row>";
}

Captured qx_os2(const ScratchDir& dir, const std::vector<std::string>& args) {
    return run_piped(Command{bin_path("qx_os2"), args, {{"LANG", "C.UTF-8"}, {"QXINI", ""}}, dir.path()});
}


// A folder of descriptions from both sources: a DESCRIPT.ION with CR LF line
// ends, code page 437 text and a quoted name, and files with attributes.
struct DescribedDir {
    ScratchDir dir;
    bool attrs = true;  // the file system holds user attributes

    DescribedDir() {
        dir.file("DESCRIPT.ION", "readme.txt Read me first\r\n\"my notes.txt\" caf\x82 cr\x8Ame\r\nboth.txt From the file\r\n");
        for (const char* n : {"readme.txt", "my notes.txt", "both.txt", "noted.txt", "dl.iso", "plain.txt"})
            dir.file(n, "x");
        attrs = set("both.txt", "user.xdg.comment", "From the attribute") &&
                set("noted.txt", "user.xdg.comment", "A comment") &&
                set("noted.txt", "user.xdg.origin.url", "https://example.com/not-this") &&
                set("dl.iso", "user.xdg.origin.url", "https://example.com/dl.iso");
    }
    bool set(const std::string& name, const char* attr, const std::string& value) {
        return setxattr(dir.at(name).c_str(), attr, value.data(), value.size(), 0) == 0;
    }
};

TEST(DescribeE2E, TheFileFirstThenTheAttributes) {
    DescribedDir d;
    if (!d.attrs) GTEST_SKIP() << "no user extended attributes here";
    Captured r = qx_os2(d.dir, {"/1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::map<std::string, std::string> want = {
        {"readme.txt", "Read me first"},
        {"my notes.txt", "caf\u00e9 cr\u00e8me"},
        {"both.txt", "From the file"},
        {"noted.txt", "A comment"},
        {"dl.iso", "https://example.com/dl.iso"},
        {"plain.txt", ""},
    };
    for (const auto& [name, desc] : want) EXPECT_EQ(desc_of(r.out, name), desc) << name << "\n" << r.out;
}

// The attribute values are read only where one column shows them: counted
// by strace, none in four columns, one for each entry that names one and
// that the file leaves undescribed in one.
TEST(DescribeE2E, AttributesAreReadOnlyWhereDescriptionsShow) {
    if (strace_path().empty()) GTEST_SKIP() << "no strace that may trace here";
    DescribedDir d;
    if (!d.attrs) GTEST_SKIP() << "no user extended attributes here";
    ScratchDir log;
    auto reads = [&](const std::string& layout) {
        Captured r = run_piped(Command{strace_path(),
                                       {"-f", "-o", log.at("trace"), "--", bin_path("qx_os2"), layout, d.dir.path()},
                                       {{"LANG", "C.UTF-8"}, {"QXINI", ""}, {"ASAN_OPTIONS", "detect_leaks=0"}},
                                       d.dir.path()},
                               "", 30000);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::ifstream in(log.at("trace"));
        int count = 0;
        // Every read of a value: no entry here has user.DOSATTRIB, so each
        // is a description's. getxattrat (0x1d0) is one this strace may
        // not know by name.
        for (std::string line; std::getline(in, line);)
            count += has(line, "getxattr(") || has(line, "getxattrat(") || has(line, "syscall_0x1d0(");
        return count;
    };
    EXPECT_EQ(reads("/4"), 0);
    // both.txt is described by the file: only noted.txt and dl.iso.
    EXPECT_EQ(reads("/1"), 2);
}

// One --describe run in `dir`.
Captured describe(const ScratchDir& dir, const std::string& file, const std::string& text,
                  std::function<bool()> prepare = nullptr) {
    Command cmd{bin_path("qx_os2"), {"--describe", file, text}, {{"LANG", "C.UTF-8"}, {"QXINI", ""}}, dir.path()};
    cmd.prepare = std::move(prepare);
    return run_piped(cmd);
}

TEST(DescribeE2E, SetsReplacesAndRemovesALine) {
    const std::string others = "first.txt  One\r\n\"sp ace.txt\" caf\x82\r\nlast.txt Last\r\n";
    struct Case {
        const char* what;
        std::string file_name;  // the description file there before (none: empty)
        std::string before;
        std::string target, text;
        Files after;  // every entry's contents but the described files'
    };
    const Case cases[] = {
        {"added to DESCRIPT.ION", "DESCRIPT.ION", others, "new.txt", "Brand new",
         {{"DESCRIPT.ION", others + "new.txt Brand new\r\n"}}},
        {"replaced in DESCRIPT.ION", "DESCRIPT.ION", others, "first.txt", "Replaced",
         {{"DESCRIPT.ION", "first.txt Replaced\r\n\"sp ace.txt\" caf\x82\r\nlast.txt Last\r\n"}}},
        {"removed from DESCRIPT.ION", "DESCRIPT.ION", others, "first.txt", "",
         {{"DESCRIPT.ION", "\"sp ace.txt\" caf\x82\r\nlast.txt Last\r\n"}}},
        {"added to FILES.BBS", "FILES.BBS", "a.txt x\n", "new.txt", "New", {{"FILES.BBS", "a.txt x\nnew.txt New\n"}}},
        {"replaced in FILES.BBS", "FILES.BBS", "a.txt x\nb.txt y\n", "a.txt", "z", {{"FILES.BBS", "a.txt z\nb.txt y\n"}}},
        {"removed from FILES.BBS", "FILES.BBS", "a.txt x\nb.txt y\n", "b.txt", "", {{"FILES.BBS", "a.txt x\n"}}},
        {"a name with a blank, quoted", "DESCRIPT.ION", others, "sp ace.txt", "d\u00e9j\u00e0",
         {{"DESCRIPT.ION", "first.txt  One\r\n\"sp ace.txt\" d\x82j\x85\r\nlast.txt Last\r\n"}}},
        {"a new DESCRIPT.ION where there is none", "", "", "new.txt", "Made", {{"DESCRIPT.ION", "new.txt Made\n"}}},
        {"removing from no file makes none", "", "", "new.txt", "", {}},
    };
    for (const Case& k : cases) {
        ScratchDir dir;
        if (!k.file_name.empty()) {
            dir.file(k.file_name, k.before);
            ASSERT_EQ(chmod(dir.at(k.file_name).c_str(), 0640), 0);
            if (geteuid() == 0) {
                ASSERT_EQ(chown(dir.at(k.file_name).c_str(), 1, 2), 0);
            }
        }
        for (const char* n : {"first.txt", "sp ace.txt", "last.txt", "new.txt", "a.txt", "b.txt"}) dir.file(n, "");
        struct stat before {};
        if (!k.file_name.empty()) stat(dir.at(k.file_name).c_str(), &before);
        Captured r = describe(dir, k.target, k.text);
        EXPECT_EQ(r.exit_code, 0) << k.what << "\n" << r.err;
        EXPECT_EQ(r.out, "") << k.what;
        Files files = dir.contents();
        for (const char* n : {"first.txt", "sp ace.txt", "last.txt", "new.txt", "a.txt", "b.txt"}) files.erase(n);
        EXPECT_EQ(files, k.after) << k.what;
        if (!k.file_name.empty()) {
            struct stat after {};
            ASSERT_EQ(stat(dir.at(k.file_name).c_str(), &after), 0) << k.what;
            EXPECT_EQ(after.st_mode, before.st_mode) << k.what;
            EXPECT_EQ(after.st_uid, before.st_uid) << k.what;
            EXPECT_EQ(after.st_gid, before.st_gid) << k.what;
        }
    }
}

TEST(DescribeE2E, RefusedWithNothingChanged) {
    ScratchDir dir;
    dir.file("a.txt", "x");
    // A FIFO under the name: never opened, never replaced.
    ASSERT_EQ(mkfifo(dir.at("DESCRIPT.ION").c_str(), 0644), 0);
    Captured r = describe(dir, "a.txt", "text");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(has(r.err, "not a regular file")) << r.err;
    struct stat st {};
    ASSERT_EQ(lstat(dir.at("DESCRIPT.ION").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // Nothing made beside it (the directory is listed, not read: a FIFO's
    // open would wait).
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.path().filename() != "";
    EXPECT_EQ(entries, 2u);

    // A file that does not exist.
    ScratchDir other;
    other.file("DESCRIPT.ION", "a.txt old\n");
    r = describe(other, "missing.txt", "text");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(has(r.err, "missing.txt: No such file or directory")) << r.err;
    EXPECT_EQ(other.contents(), (Files{{"DESCRIPT.ION", "a.txt old\n"}}));

    // A directory this user may not write: root runs it as "nobody".
    other.file("a.txt", "x");
    ASSERT_EQ(chmod(other.path().c_str(), geteuid() == 0 ? 0755 : 0555), 0);
    const bool root_user = geteuid() == 0;
    r = describe(other, "a.txt", "new", [root_user, bin = bin_path("qx_os2")] {
        if (!root_user) return true;
        return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0 && access(bin.c_str(), X_OK) == 0;
    });
    chmod(other.path().c_str(), 0755);
    if (r.exit_code == PREPARE_FAILED) GTEST_SKIP() << "cannot run as another user here";
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(has(r.err, "Permission denied")) << r.err;
    EXPECT_EQ(other.contents(), (Files{{"DESCRIPT.ION", "a.txt old\n"}, {"a.txt", "x"}}));
}

// Writers at once in one directory, each describing its own file: the lock
// lets each read what the one before wrote, so every line lands.
TEST(DescribeE2E, ConcurrentWritersAllLand) {
    ScratchDir dir;
    constexpr int N = 32;
    for (int i = 0; i < N; ++i) dir.file("f" + std::to_string(i) + ".txt", "");
    std::vector<std::thread> writers;
    std::vector<int> codes(N, -1);
    for (int i = 0; i < N; ++i)
        writers.emplace_back([&, i] {
            codes[i] = describe(dir, "f" + std::to_string(i) + ".txt", "writer " + std::to_string(i)).exit_code;
        });
    for (std::thread& t : writers) t.join();
    for (int i = 0; i < N; ++i) EXPECT_EQ(codes[i], 0) << i;
    const std::string text = dir.contents()["DESCRIPT.ION"];
    int lines = 0;
    for (char ch : text) lines += ch == '\n';
    EXPECT_EQ(lines, N) << text;
    for (int i = 0; i < N; ++i)
        EXPECT_TRUE(has(text, "f" + std::to_string(i) + ".txt writer " + std::to_string(i) + "\n")) << i;
}

// Killed outright at any moment, a run leaves the old file whole or the new
// one, never a part of one and never none: 200 runs, each killed at a
// random moment of the time a whole run takes, ten directories at a time
// (each run waits for the disk most of its time).
TEST(DescribeE2E, KilledAnywhereLeavesTheOldOrTheNewFile) {
    std::string filler;
    for (int i = 0; i < 4000; ++i) filler += "filler" + std::to_string(i) + ".txt Some description text\r\n";
    auto with = [&](int version) { return filler + "a.txt version " + std::to_string(version) + "\r\n"; };
    const std::string bin = bin_path("qx_os2");
    // The leak checker of a sanitized build, killed while it looks, only
    // says so: it is left out.
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("ASAN_OPTIONS=", 0) != 0) env_text.push_back(*e);
    env_text.push_back("ASAN_OPTIONS=detect_leaks=0");
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    auto start = [&](const ScratchDir& dir, int version) {
        std::vector<std::string> args = {bin, "--describe", "a.txt", "version " + std::to_string(version)};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addchdir_np(&fa, dir.path().c_str());
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv.data(), env.data()), 0);
        posix_spawn_file_actions_destroy(&fa);
        return pid;
    };

    constexpr int WRITERS = 10, RUNS = 20;
    std::vector<std::unique_ptr<ScratchDir>> dirs;
    for (int w = 0; w < WRITERS; ++w) {
        dirs.push_back(std::make_unique<ScratchDir>());
        dirs.back()->file("a.txt", "x");
        dirs.back()->file("DESCRIPT.ION", with(0));
    }
    // How long a whole run takes, for the moments to kill at.
    const auto t0 = std::chrono::steady_clock::now();
    int status = 0;
    waitpid(start(*dirs[0], 1), &status, 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    ASSERT_EQ(dirs[0]->contents()["DESCRIPT.ION"], with(1));

    std::vector<int> killed(WRITERS, 0), versions(WRITERS, 0), bad(WRITERS, 0);
    versions[0] = 1;
    std::vector<std::thread> writers;
    for (int w = 0; w < WRITERS; ++w)
        writers.emplace_back([&, w] {
            std::mt19937 rng(40 + w);
            std::uniform_int_distribution<long> when(0, whole.count() * 12 / 10);
            const ScratchDir& dir = *dirs[w];
            int& version = versions[w];
            for (int run = 0; run < RUNS; ++run) {
                const pid_t pid = start(dir, version + 1);
                std::this_thread::sleep_for(std::chrono::microseconds(when(rng)));
                kill(pid, SIGKILL);
                int st = 0;
                waitpid(pid, &st, 0);
                killed[w] += WIFSIGNALED(st);
                const std::string now = dir.contents()["DESCRIPT.ION"];
                if (now == with(version + 1)) ++version;
                else if (now != with(version)) ++bad[w];
                // What a killed run left under its temporary name goes.
                for (const auto& [name, text] : dir.contents())
                    if (name.rfind(".DESCRIPT.ION.new-", 0) == 0) unlink(dir.at(name).c_str());
            }
        });
    for (std::thread& t : writers) t.join();
    int all_killed = 0, completed = 0;
    for (int w = 0; w < WRITERS; ++w) {
        EXPECT_EQ(bad[w], 0) << "directory " << w << ": runs that left neither the old nor the new file";
        all_killed += killed[w];
        completed += versions[w];
    }
    // The moments spread over the run: some runs were killed, some completed.
    EXPECT_GT(all_killed, 0);
    EXPECT_GT(completed, 1);
}

}  // namespace
}  // namespace qx::e2e
