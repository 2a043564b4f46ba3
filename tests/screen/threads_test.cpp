// The listing with its description file read by the run's pool of threads
// against the same listing read by the main thread alone: the screens are
// the same, and a reading that fails on a thread ends as it does without.
#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos/dos_view.h"
#include "platform/workers.h"
#include "tests/support/forwarding_fs.h"
#include "tests/support/sim_pc.h"

namespace qx {
namespace {

using sim::SimPC;

// What a run shows: its status, screen, standard output and error.
struct Shown {
    int status = 0;
    std::string screen, out, err;
    unsigned threads = 0;  // threads the pool started
    int keys_waited = 0;
};

// How a run is made beside its arguments: the program, the keys typed at
// its pauses, and whether standard output is a pipe.
struct RunAs {
    Variant variant = Variant::Os2;
    std::vector<int> keys;
    bool pipe = false;
};

// Runs `args` on C:\W holding the files given, with QXTHREADS=`threads`;
// every fifth file has an EA size, the dates and times go round.
Shown run_with(const std::string& threads, const std::vector<std::pair<std::string, std::string>>& files,
               const std::vector<std::string>& args, std::function<void(const std::string&)> on_read = {},
               const RunAs& as = {}) {
    SimPC pc;
    pc.add_drive('D', "HPFS", "WORK");
    pc.set_env("QXINI", "C:\\NONE\\QX.INI");
    pc.set_env("QXTHREADS", threads);
    pc.mkdir("D:\\W");
    int n = 0;
    for (const auto& [name, content] : files) {
        pc.add_file("D:\\W\\" + name, content.size(), sim::date(1995, 3, 1 + n % 28), sim::time(n % 24, 7), ATTR_ARCHIVE,
                    n % 5 ? 0 : 100 + n, content);
        ++n;
    }
    if (on_read) pc.on_file_read(std::move(on_read));
    pc.set_stdout_tty(!as.pipe);
    pc.set_keys(as.keys);
    Shown s;
    s.status = pc.run(args, as.variant);
    s.screen = sim::screen_text(pc);
    s.out = pc.stdout_text();
    s.err = pc.stderr_text();
    s.threads = pc.threads_started();
    s.keys_waited = pc.keys_waited();
    return s;
}

// A folder of 30 files, most of them described in `list`.
std::vector<std::pair<std::string, std::string>> described(const std::string& list) {
    std::vector<std::pair<std::string, std::string>> files;
    std::string text;
    for (int i = 0; i < 30; ++i) {
        const std::string name = "file" + std::to_string(i) + ".txt";
        files.push_back({name, std::string(static_cast<size_t>(i), 'x')});
        if (i % 3) text += name + " the text of file " + std::to_string(i) + "\r\n";
    }
    files.push_back({list, text});
    return files;
}

TEST(Threads, TheListingIsTheSameWithOneThreadAndWithFour) {
    const struct {
        const char* list;
        std::vector<std::string> args;
    } cases[] = {
        {"DESCRIPT.ION", {"D:\\W", "/1"}},
        {"FILES.BBS", {"D:\\W", "/1", "/ON"}},
        {"DESCRIPT.ION", {"D:\\W\\*.TXT", "/1", "/-P", "/OD"}},
        {"FILES.BBS", {"D:\\W", "/1", "/Q", "/J"}},
    };
    for (const auto& c : cases) {
        const Shown one = run_with("1", described(c.list), c.args);
        const Shown four = run_with("4", described(c.list), c.args);
        const std::string what = std::string(c.list) + " " + c.args[1];
        ASSERT_NE((one.screen + one.out).find("the text of file 2"), std::string::npos) << what << "\n" << one.screen << one.out;
        EXPECT_EQ(one.screen, four.screen) << what;
        EXPECT_EQ(one.out, four.out) << what;
        EXPECT_EQ(one.status, four.status) << what;
        EXPECT_EQ(one.threads, 0u) << what;
        EXPECT_GE(four.threads, 1u) << what;
    }
}

// A long listing, its rows made and its table sorted by the pool (and in qx
// its aliases made there), with descriptions and without: what one thread
// shows, on a pipe and on the screen, and a quit at a page's pause ends
// both alike.
TEST(Threads, ALongListingIsTheSameWithOneThreadAndWithFour) {
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 5000; ++i) {
        const int k = i * 7919 % 5000;  // not in name order
        files.push_back({(k % 3 ? "n" : "Long name ") + std::to_string(k) + (k % 4 ? ".txt" : ".dat"),
                         std::string(static_cast<size_t>(k % 61), 'x')});
    }
    const struct {
        std::vector<std::string> args;
        std::vector<int> keys;  // empty: standard output is a pipe (/J writes there)
    } cases[] = {
        {{"D:\\W", "/1", "/-P", "/J", "/ON"}, {}},
        {{"D:\\W", "/1", "/-P", "/J", "/O-S"}, {}},
        {{"D:\\W", "/1", "/-P", "/J", "/OE"}, {}},
        {{"D:\\W", "/1", "/OD"}, {' ', ' ', 27}},
    };
    // Every seventh file described, at a length that wraps: the pool makes
    // the rows, the main thread writes each description after its row.
    auto described = files;
    std::string list;
    for (int k = 0; k < 5000; k += 7)
        list += (k % 3 ? "n" : "\"Long name ") + std::to_string(k) + (k % 4 ? ".txt" : ".dat") + (k % 3 ? " " : "\" ") +
                "the description of file " + std::to_string(k) + ", long enough to be wrapped on a screen of 80 columns\r\n";
    described.push_back({"DESCRIPT.ION", list});
    for (const Variant v : {Variant::Os2, Variant::Dos}) {
        for (const auto& c : cases) {
            const RunAs as{v, c.keys, c.keys.empty()};
            const auto& folder = v == Variant::Os2 && c.args.back() != "/OE" ? described : files;
            const Shown one = run_with("1", folder, c.args, {}, as), four = run_with("4", folder, c.args, {}, as);
            const std::string what = (v == Variant::Dos ? "qx " : "qx_os2 ") + c.args[2] + " " + c.args.back();
            if (c.keys.empty()) {
                ASSERT_GT(std::count(one.out.begin(), one.out.end(), '\n'), 5000) << what;  // the whole listing
                if (&folder == &described) {
                    ASSERT_NE(one.out.find("the description of file 14,"), std::string::npos) << what;
                }
            } else {
                ASSERT_EQ(one.keys_waited, 3) << what;  // paused for each key, then quit
            }
            EXPECT_EQ(one.screen, four.screen) << what;
            EXPECT_EQ(one.out, four.out) << what;
            EXPECT_EQ(one.keys_waited, four.keys_waited) << what;
            EXPECT_EQ(one.status, four.status) << what;
            EXPECT_GE(four.threads, 1u) << what;
        }
    }
}

// The names a search gives at once, as a test sets them.
class GivenNames : public NameList {
public:
    explicit GivenNames(std::vector<std::string> names) : names_(std::move(names)) {}
    size_t size() const override { return names_.size(); }
    std::string_view name(size_t i) const override { return names_[i]; }

private:
    std::vector<std::string> names_;
};

// The simulated PC's drives with a pool, and for each search the names set.
class EarlyNamesFs : public sim::ForwardingFs {
public:
    using ForwardingFs::ForwardingFs;
    std::shared_ptr<const NameList> search_names(const SearchHandle&) override { return names; }
    Workers* workers() override { return &pool; }
    std::shared_ptr<const NameList> names;
    Workers pool{2};
};

// qx's view makes the aliases from the names the search gives at once while
// the entries are read, and keeps them only when they are the entries'
// names in the entries' order: a list that is not (names swapped, one
// more) gives the same 8.3 names as no list.
TEST(Threads, DosAliasesFromASearchsNamesOnlyWhenTheyAreItsEntries) {
    SimPC pc;
    pc.add_drive('D', "HPFS", "WORK");
    pc.mkdir("D:\\W");
    for (const char* n : {"long file name.txt", "long file number two.txt", "long file c.txt", "short.txt"})
        pc.add_file(std::string("D:\\W\\") + n, 1);
    FileSystem& inner = pc.platform().fs;
    std::vector<std::string> real;
    {
        FindData f;
        SearchHandle h;
        for (int rc = inner.find_first("D:\\W\\*", 0x37, f, h); rc == 0; rc = inner.find_next(h, f)) real.push_back(f.name);
    }
    ASSERT_EQ(real.size(), 6u);  // with "." and ".."
    auto shown = [&](std::shared_ptr<const NameList> names) {
        EarlyNamesFs fs(inner);
        fs.names = std::move(names);
        auto view = dos::make_dos_view(fs);
        std::vector<std::string> out;
        FindData f;
        SearchHandle h;
        for (int rc = view->find_first("D:\\W\\*.*", 0x37, f, h); rc == 0; rc = view->find_next(h, f)) out.push_back(f.name);
        return out;
    };
    const std::vector<std::string> expected = shown(nullptr);
    ASSERT_EQ(expected.size(), 6u);
    std::vector<std::string> swapped = real, more = real;
    const auto a = std::find(swapped.begin(), swapped.end(), "long file name.txt");
    const auto b = std::find(swapped.begin(), swapped.end(), "long file number two.txt");
    std::iter_swap(a, b);
    more.push_back("long file zzz.txt");
    EXPECT_EQ(shown(std::make_shared<GivenNames>(real)), expected);
    EXPECT_EQ(shown(std::make_shared<GivenNames>(swapped)), expected);
    EXPECT_EQ(shown(std::make_shared<GivenNames>(more)), expected);
}

// Out of memory while the pool reads the file: the listing goes on without
// descriptions, as it does when the main thread reads it.
TEST(Threads, AReadingOutOfMemoryOnAThreadListsWithoutDescriptions) {
    const auto fail = [](const std::string& path) {
        if (path.ends_with("FILES.BBS")) throw std::bad_alloc();
    };
    const Shown one = run_with("1", described("FILES.BBS"), {"D:\\W", "/1"}, fail);
    const Shown four = run_with("4", described("FILES.BBS"), {"D:\\W", "/1"}, fail);
    EXPECT_EQ(one.screen.find("the text of file"), std::string::npos) << one.screen;
    EXPECT_NE(one.screen.find("file29.txt"), std::string::npos) << one.screen;
    EXPECT_EQ(one.screen, four.screen);
    EXPECT_EQ(one.status, four.status);
    EXPECT_GE(four.threads, 1u);
}

// A drive error while the pool reads the file reaches the main thread and
// ends the run as the same error read there does.
TEST(Threads, ADriveErrorOnAThreadEndsTheRunAsOnTheMainThread) {
    const auto fail = [](const std::string& path) {
        if (path.ends_with("FILES.BBS")) throw DriveError{'D', 2};
    };
    const Shown one = run_with("1", described("FILES.BBS"), {"D:\\W", "/1"}, fail);
    const Shown four = run_with("4", described("FILES.BBS"), {"D:\\W", "/1"}, fail);
    EXPECT_NE(one.status, 0);
    EXPECT_EQ(one.screen, four.screen);
    EXPECT_EQ(one.err, four.err);
    EXPECT_EQ(one.status, four.status);
    EXPECT_GE(four.threads, 1u);
}

}  // namespace
}  // namespace qx
