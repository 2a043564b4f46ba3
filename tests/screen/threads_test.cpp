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

// The simulated PC's drives with a pool, and for each search the names set:
// `names` as a test sets them, else the names of the directory searched,
// read by a search of their own; none with `none`. The patterns searched
// are noted.
class EarlyNamesFs : public sim::ForwardingFs {
public:
    using ForwardingFs::ForwardingFs;
    int find_first(const std::string& p, int m, FindData& o, SearchHandle& h) override {
        patterns.push_back(p);
        return in_.find_first(p, m, o, h);
    }
    std::shared_ptr<const NameList> search_names(const SearchHandle&) override {
        if (none) return nullptr;
        if (names || patterns.empty()) return names;
        std::vector<std::string> found;
        FindData f;
        SearchHandle h;
        for (int rc = in_.find_first(patterns.back(), 0x37, f, h); rc == 0; rc = in_.find_next(h, f)) found.push_back(f.name);
        return std::make_shared<GivenNames>(std::move(found));
    }
    Workers* workers() override { return &pool; }
    std::shared_ptr<const NameList> names;
    bool none = false;
    std::vector<std::string> patterns;
    Workers pool{2};
};

// D:\W with long names that take numbered aliases, a short one and a
// subdirectory holding one file.
void add_long_names(SimPC& pc) {
    pc.add_drive('D', "HPFS", "WORK");
    pc.mkdir("D:\\W");
    for (const char* n : {"long file name.txt", "long file number two.txt", "long file c.txt", "short.txt"})
        pc.add_file(std::string("D:\\W\\") + n, 1);
    pc.mkdir("D:\\W\\long directory name");
    pc.add_file("D:\\W\\long directory name\\inner file.txt", 7);
}

// The names a search of `pattern` through `fs` gives.
std::vector<std::string> names_found(FileSystem& fs, const std::string& pattern) {
    std::vector<std::string> out;
    FindData f;
    SearchHandle h;
    for (int rc = fs.find_first(pattern, 0x37, f, h); rc == 0; rc = fs.find_next(h, f)) out.push_back(f.name);
    return out;
}

// qx's view makes the aliases from the names the search gives at once while
// the entries are read. They hang on the set of names alone: a list in
// another order, or with a name more (a file gone since), gives the entries
// the 8.3 names they have without a list. A list without one of the
// entries still gives that entry an 8.3 name of its own.
TEST(Threads, DosAliasesFromTheNamesASearchGivesAtOnce) {
    SimPC pc;
    add_long_names(pc);
    FileSystem& inner = pc.platform().fs;
    const std::vector<std::string> real = names_found(inner, "D:\\W\\*");
    ASSERT_EQ(real.size(), 7u);  // with "." and ".."
    auto shown = [&](std::shared_ptr<const NameList> names) {
        EarlyNamesFs fs(inner);
        fs.none = !names;
        fs.names = std::move(names);
        auto view = dos::make_dos_view(fs);
        return names_found(*view, "D:\\W\\*.*");
    };
    const std::vector<std::string> expected = shown(nullptr);
    ASSERT_EQ(expected.size(), 7u);
    EXPECT_NE(std::find(expected.begin(), expected.end(), "LONGFI~3.TXT"), expected.end());
    std::vector<std::string> swapped = real, more = real, fewer = real;
    std::iter_swap(std::find(swapped.begin(), swapped.end(), "long file name.txt"),
                   std::find(swapped.begin(), swapped.end(), "long file number two.txt"));
    more.push_back("long file zzz.txt");
    fewer.erase(std::find(fewer.begin(), fewer.end(), "long file c.txt"));
    EXPECT_EQ(shown(std::make_shared<GivenNames>(real)), expected);
    EXPECT_EQ(shown(std::make_shared<GivenNames>(swapped)), expected);
    EXPECT_EQ(shown(std::make_shared<GivenNames>(more)), expected);
    std::vector<std::string> without = shown(std::make_shared<GivenNames>(fewer));
    ASSERT_EQ(without.size(), 7u);
    std::sort(without.begin(), without.end());
    EXPECT_EQ(std::adjacent_find(without.begin(), without.end()), without.end());
}

// A directory whose search gives its names at once is not kept: two
// searches of it at once each get every entry, a name without wildcards
// reads that entry alone, and a search read to its end teaches the view
// the subdirectories, whose 8.3 names then lead into them.
TEST(Threads, DosSearchesOfADirectoryReadAsTheyGo) {
    SimPC pc;
    add_long_names(pc);
    EarlyNamesFs fs(pc.platform().fs);
    auto view = dos::make_dos_view(fs);
    const std::vector<std::string> all = names_found(*view, "D:\\W\\*.*");
    ASSERT_EQ(all.size(), 7u);

    FindData a, b;
    SearchHandle ha, hb;
    std::vector<std::string> first, second;
    ASSERT_EQ(view->find_first("D:\\W\\*.*", 0x37, a, ha), 0);
    first.push_back(a.name);
    ASSERT_EQ(view->find_next(ha, a), 0);
    first.push_back(a.name);
    for (int rc = view->find_first("D:\\W\\*.*", 0x37, b, hb); rc == 0; rc = view->find_next(hb, b)) {
        second.push_back(b.name);
        if (view->find_next(ha, a) == 0) first.push_back(a.name);
    }
    while (view->find_next(ha, a) == 0) first.push_back(a.name);
    EXPECT_EQ(first, all);
    EXPECT_EQ(second, all);

    fs.patterns.clear();
    FindData one;
    SearchHandle h;
    ASSERT_EQ(view->find_first("D:\\W\\longfi~2.txt", 0x37, one, h), 0);
    EXPECT_EQ(one.name, "LONGFI~2.TXT");
    EXPECT_EQ(one.size, 1u);
    EXPECT_NE(view->find_next(h, one), 0);
    EXPECT_EQ(fs.patterns, std::vector<std::string>{"D:\\W\\long file name.txt"});
    EXPECT_NE(view->find_first("D:\\W\\NOSUCH~1.TXT", 0x37, one, h), 0);
    ASSERT_EQ(view->find_first("D:\\W\\SHORT.TXT", 0x06, one, h), 0);
    EXPECT_EQ(one.name, "SHORT.TXT");
    EXPECT_NE(view->find_first("D:\\W\\LONGDI~1", 0x06, one, h), 0);  // a directory, left out by the mask

    fs.patterns.clear();
    EXPECT_EQ(names_found(*view, "D:\\W\\LONGDI~1\\*.*"), (std::vector<std::string>{".", "..", "INNERF~1.TXT"}));
    EXPECT_EQ(fs.patterns, std::vector<std::string>{"D:\\W\\long directory name\\*"});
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
