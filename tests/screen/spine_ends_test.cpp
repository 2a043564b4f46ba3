// The lister's spine on the simulated PC: the driver's ends, with faults
// injected below it and with the whole lister.
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lister/lister.h"
#include "tests/support/forwarding_fs.h"
#include "tests/support/sim_pc.h"

namespace qx {
namespace {

using sim::SimPC;

// ----------------------------------------------------------- ends of a run

// Forwards to the simulated PC and throws what the test asks for at one
// call, after wandering to another directory as a lister might.
class FaultyFs : public sim::ForwardingFs {
public:
    // Names which overridden call raises the fault. hit is only ever passed the four call points,
    // so with Nowhere the fault never fires and every call just forwards.
    enum class At { Nowhere, FsName, Volume, Dinfo, Find };
    // The fault runs each time the chosen call is reached. A fault that counts its calls can
    // therefore let the early calls pass and throw on a later one.
    FaultyFs(FileSystem& inner, At at, std::function<void()> fault) : ForwardingFs(inner), at_(at), fault_(std::move(fault)) {}

    // The fault comes before forwarding, so if it throws, the inner search is never started.
    int find_first(const std::string& p, int m, FindData& o, SearchHandle& h) override {
        hit(At::Find);
        return in_.find_first(p, m, o, h);
    }
    std::string get_fsname(const std::string& p) override {
        // Moves drive D:'s current directory on every call, whatever the fault point. Each end
        // case thus runs after a directory change below the lister.
        in_.change_drive_dir("D:\\ELSEWHERE");
        hit(At::FsName);
        return in_.get_fsname(p);
    }
    std::optional<std::string> get_volume(const std::string& p) override {
        hit(At::Volume);
        return in_.get_volume(p);
    }
    bool get_dinfo(const std::string& p, DiskInfo& o) override {
        hit(At::Dinfo);
        return in_.get_dinfo(p, o);
    }

private:
    // Every override calls this first, so a fault is thrown before the inner file system is asked
    // anything.
    void hit(At where) {
        if (where == at_) fault_();
    }
    At at_;
    std::function<void()> fault_;
};

// Hides the cursor by giving it another shape too, so that only a restore of
// the shape noted at start brings it back.
class ShapeShiftingConsole : public Console {
public:
    explicit ShapeShiftingConsole(Console& inner) : in_(inner) {}
    void screen_init() override { in_.screen_init(); }
    void screen_size(int& w, int& h) override { in_.screen_size(w, h); }
    void get_cursor_shape(int& s, int& e) override { in_.get_cursor_shape(s, e); }
    // A new shape is set before hiding, so making the cursor visible again still leaves it
    // changed. Only restoring the shape read by get_cursor_shape at start passes the shape checks
    // in expect_restored_after.
    void hide_cursor() override {
        in_.set_cursor_shape(0x20, 0);
        in_.hide_cursor();
    }
    void set_cursor_shape(int s, int e) override { in_.set_cursor_shape(s, e); }
    void set_attr(int a) override { in_.set_attr(a); }
    void scr_write(std::string_view t) override { in_.scr_write(t); }
    void get_xy(int& x, int& y) override { in_.get_xy(x, y); }
    void goto_xy(int x, int y) override { in_.goto_xy(x, y); }
    void clear_eol() override { in_.clear_eol(); }
    void clear_screen(int l, int t, int r, int b) override { in_.clear_screen(l, t, r, b); }
    int read_key() override { return in_.read_key(); }
    bool out_is_tty() override { return in_.out_is_tty(); }
    bool has_screen() override { return in_.has_screen(); }
    bool utf8() override { return in_.utf8(); }
    void write_stdout(std::string_view t) override { in_.write_stdout(t); }
    void write_stderr(std::string_view t) override { in_.write_stderr(t); }
    void flush() override { in_.flush(); }
    void restore() override { in_.restore(); }

private:
    Console& in_;
};

// One way a run can end: which call fails, what it throws, and the status qx_main must return.
struct EndCase {
    const char* name;
    FaultyFs::At at;
    std::function<void()> fault;
    int status;
    const char* message;  // a row the screen must hold, or ""
};

// Starts in C:\WORK, with a FAT drive D: for FaultyFs to wander to. It runs the OS/2 lister
// through both wrappers and checks that cwd, cursor shape, cursor visibility and the console
// restore all come back, whatever the end.
void expect_restored_after(const EndCase& k) {
    SimPC pc;
    pc.add_drive('D', "FAT");
    pc.mkdir("D:\\ELSEWHERE");
    pc.mkdir("C:\\WORK");
    pc.set_cwd("C:\\WORK");
    int start = 0, end = 0;
    // Read before the run, so a shape left behind by ShapeShiftingConsole::hide_cursor shows up as
    // a mismatch.
    pc.cursor_shape(start, end);
    Platform& real = pc.platform();
    FaultyFs fs(real.fs, k.at, k.fault);
    ShapeShiftingConsole con(real.con);
    // Only the file system and the console are wrapped; sys is the simulated PC's own.
    Platform plat{fs, con, real.sys};

    EXPECT_EQ(qx_main(plat, Variant::Os2, {"QX_OS2"}), k.status) << k.name;
    EXPECT_EQ(pc.cwd(), "C:\\WORK") << k.name;
    int s = -1, e = -1;
    pc.cursor_shape(s, e);
    EXPECT_EQ(s, start) << k.name;
    EXPECT_EQ(e, end) << k.name;
    EXPECT_FALSE(pc.cursor_hidden()) << k.name;
    EXPECT_TRUE(pc.restored()) << k.name;
    // With no message expected, the case must instead show no out-of-memory text. This keeps the
    // bad_alloc ends apart from the others.
    if (*k.message) {
        EXPECT_TRUE(screen_holds(pc, k.message)) << k.name << "\n" << pc.dump();
    } else {
        EXPECT_FALSE(screen_holds(pc, "Not Enough Memory")) << k.name;
    }
}

// Statuses expected: RunEnd carries its own (5), a closed output gives 0, a drive error 1, and no
// memory 2 with its message. By the case names, the volume query comes before the listing and the
// disk-info query after it.
TEST(Spine, EveryEndRestoresCursorAndStartingDirectory) {
    const EndCase cases[] = {
        {"normal end", FaultyFs::At::Nowhere, [] {}, 0, "bytes total"},
        {"run ended below", FaultyFs::At::Volume, [] { throw RunEnd{5}; }, 5, ""},
        {"closed output", FaultyFs::At::Dinfo, [] { throw OutputClosed{}; }, 0, ""},
        {"drive error", FaultyFs::At::Volume, [] { throw DriveError{'C', 2}; }, 1, ""},
        {"no memory before the listing", FaultyFs::At::Volume, [] { throw std::bad_alloc(); }, 2,
         "Not Enough Memory"},
        {"no memory after the listing", FaultyFs::At::Dinfo, [] { throw std::bad_alloc(); }, 2,
         "Not Enough Memory"},
    };
    // Each case builds a fresh SimPC, so nothing carries over from one end to the next.
    for (const EndCase& k : cases) expect_restored_after(k);
}

// A broken C: makes the file-system query fail. The run gives status 1, puts the message on row 1
// in attribute 12, writes no header name, and still restores everything.
TEST(Spine, CannotDetermineFileSystemType) {
    SimPC pc;
    pc.mkdir("C:\\WORK");
    pc.set_cwd("C:\\WORK");
    pc.break_drive('C');
    EXPECT_EQ(pc.run({}), 1);
    EXPECT_EQ(pc.row(1), "Cannot determine File System Type");
    EXPECT_EQ(pc.attr(0, 1), 12);
    EXPECT_EQ(pc.cwd(), "C:\\WORK");
    EXPECT_FALSE(pc.cursor_hidden());
    EXPECT_TRUE(pc.restored());
    EXPECT_FALSE(screen_holds(pc, "Quorvex"));
}

// The same broken drive under the DOS variant gives status 0 and no such message.
TEST(Spine, TheDosProgramAsksForNoFileSystem) {
    SimPC pc;
    pc.add_file("C:\\A.TXT");
    pc.break_drive('C');
    EXPECT_EQ(pc.run({}, Variant::Dos), 0);
    EXPECT_FALSE(screen_holds(pc, "Cannot determine"));
}

// ------------------------------------------- ends of a run with the whole lister

// The simulated PC of the end tests: the run starts in C:\WORK.
struct Started {
    SimPC pc;
    int start = 0, end = 0;
    // The cursor shape is noted before any run, as the baseline for expect_restored.
    Started() {
        pc.mkdir("C:\\WORK");
        pc.set_cwd("C:\\WORK");
        pc.cursor_shape(start, end);
    }
    // `what` labels each failure with the case it belongs to.
    void expect_restored(const char* what) {
        EXPECT_EQ(pc.cwd(), "C:\\WORK") << what;
        int s = -1, e = -1;
        pc.cursor_shape(s, e);
        EXPECT_EQ(s, start) << what;
        EXPECT_EQ(e, end) << what;
        EXPECT_FALSE(pc.cursor_hidden()) << what;
        EXPECT_TRUE(pc.restored()) << what;
    }
};

// Each argument ends the run before the volume header: a missing directory, an unknown drive, and
// /? with status 0.
TEST(Spine, AnArgumentThatStopsTheRun) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* row;
    };
    const Case cases[] = {
        {{"NOSUCHDIR\\*.*"}, 1, "Invalid directory"},
        {{"Q:\\"}, 1, "Invalid drive specification"},
        {{"/?"}, 0, ""},
    };
    for (const Case& k : cases) {
        Started s;
        s.pc.add_drive('D', "FAT");
        s.pc.mkdir("D:\\ELSEWHERE");
        EXPECT_EQ(s.pc.run(k.args), k.status) << k.args[0];
        if (*k.row) {
            EXPECT_TRUE(screen_holds(s.pc, k.row)) << k.args[0] << "\n" << s.pc.dump();
        }
        EXPECT_FALSE(screen_holds(s.pc, "Volume in drive")) << k.args[0];
        s.expect_restored(k.args[0].c_str());
    }
}

// Lower-case "src" must find SRC, and the later /-b undoes /b. The full header therefore puts the
// directory line on row 6, as in the header tests.
TEST(Spine, ArgumentsAreUpperCasedAndAppliedInOrder) {
    Started s;
    s.pc.mkdir("C:\\WORK\\SRC");
    EXPECT_EQ(s.pc.run({"src", "/b", "/-b"}), 0);
    EXPECT_EQ(s.pc.row(6), "Directory of: C:\\WORK\\SRC\\*.*");
}

// Thirty directories, D100 to D129, overflow a page. With no key queued the tree reaches D129; ESC
// at the first prompt stops it before D129. Both ends return 0 and restore.
TEST(Spine, TheTreeEndsThroughTheCleanUp) {
    struct Case {
        std::vector<int> keys;
        const char* what;
    };
    const Case cases[] = {{{}, "whole tree"}, {{27}, "ESC at the tree's prompt"}};
    for (const Case& k : cases) {
        Started s;
        s.pc.add_drive('D', "FAT");
        for (int i = 0; i < 30; ++i) s.pc.mkdir("D:\\D" + std::to_string(100 + i));
        s.pc.set_keys(k.keys);
        EXPECT_EQ(s.pc.run({"/DT", "D:"}), 0) << k.what;
        // D129 must appear exactly when no ESC was queued.
        EXPECT_TRUE(screen_holds(s.pc, "D129") != (k.keys.size() == 1)) << k.what << "\n" << s.pc.dump();
        s.expect_restored(k.what);
    }
}

// "D:" picks drive D: for the tree only when it is among the first two arguments. In the /P case
// it comes third and the tree stays on C:; lower-case "d:" also counts.
TEST(Spine, TheTreeDriveComesFromTheFirstTwoArguments) {
    struct Case {
        std::vector<std::string> args;
        bool drive_d;
    };
    const Case cases[] = {
        {{"/DT", "D:"}, true}, {{"D:", "/DT"}, true}, {{"/DT", "/P", "D:"}, false}, {{"/DT"}, false},
        {{"/DT", "d:"}, true},
    };
    for (const Case& k : cases) {
        Started s;
        s.pc.add_drive('D', "FAT");
        s.pc.mkdir("D:\\ONLYHERE");
        EXPECT_EQ(s.pc.run(k.args), 0);
        // ONLYHERE exists only on D:, so seeing it shows that the tree read drive D:.
        EXPECT_EQ(screen_holds(s.pc, "ONLYHERE"), k.drive_d) << k.args.size() << "\n" << s.pc.dump();
        s.expect_restored("tree");
    }
}

// The drive fails while the listing is under way. The run gives status 1 and no footer.
TEST(Spine, ADriveErrorDuringTheListingEndsTheRun) {
    Started s;
    s.pc.add_file("C:\\WORK\\A.TXT", 10);
    s.pc.break_drive('C', true);
    EXPECT_EQ(s.pc.run({}), 1);
    EXPECT_FALSE(screen_holds(s.pc, "bytes free"));
    s.expect_restored("drive error");
}

// The first find_first passes and every later one throws bad_alloc. The listing has therefore
// started when memory runs out.
TEST(Spine, NoMemoryWhileTheListingReadsGivesStatus2) {
    Started s;
    s.pc.add_file("C:\\WORK\\A.TXT", 10);
    Platform& real = s.pc.platform();
    int finds = 0;
    FaultyFs fs(real.fs, FaultyFs::At::Find, [&] {
        if (++finds > 1) throw std::bad_alloc();
    });
    Platform plat{fs, real.con, real.sys};
    EXPECT_EQ(qx_main(plat, Variant::Os2, {"QX_OS2"}), 2);
    EXPECT_TRUE(screen_holds(s.pc, "Not Enough Memory")) << s.pc.dump();
    s.expect_restored("no memory");
}

// Forty files under /1 fill more than a page. ESC at the first prompt stops the rows before F139
// and drops the file summary, but the bottom rule and the disk summary still print.
TEST(Spine, EscAtAListingPromptOfAWholeRun) {
    Started s;
    for (int i = 0; i < 40; ++i) s.pc.add_file("C:\\WORK\\F" + std::to_string(100 + i) + ".TXT", 10);
    s.pc.set_keys({27});
    EXPECT_EQ(s.pc.run({"/1"}), 0);
    EXPECT_EQ(s.pc.keys_waited(), 1);
    EXPECT_FALSE(screen_holds(s.pc, "bytes in"));
    EXPECT_FALSE(screen_holds(s.pc, "F139"));
    // The bottom rule and the disk summary below it.
    int y = s.pc.cursor_y();
    EXPECT_EQ(s.pc.row(y - 1), "104,857,600 bytes total 52,428,800 bytes free") << s.pc.dump();
    std::string rule;
    // The bottom rule is 79 cells of the double horizontal line.
    for (int i = 0; i < 79; ++i) rule += "\u2550";
    EXPECT_EQ(s.pc.row(y - 2), rule);
    s.expect_restored("ESC");
}

// With /C, text written before the run is gone, and the header name lands on row 2 as in the
// header tests.
TEST(Spine, ClearScreenBeforeTheListing) {
    Started s;
    s.pc.platform().con.scr_write("OLD OUTPUT\nMORE\n");
    EXPECT_EQ(s.pc.run({"/C"}), 0);
    EXPECT_EQ(s.pc.row(2), "Quorvex/2 2.30.7");
    EXPECT_FALSE(screen_holds(s.pc, "OLD OUTPUT"));
}

TEST(Spine, DefaultListingWithNoConfiguration) {
    // Hidden and system entries are listed, directories first, by name.
    Started s;
    s.pc.add_file("C:\\WORK\\B.TXT", 1);
    // A.TXT is hidden and system, yet the default listing must still show it.
    s.pc.add_file("C:\\WORK\\A.TXT", 2, 0, 0, ATTR_HIDDEN | ATTR_SYSTEM);
    s.pc.mkdir("C:\\WORK\\ZDIR");
    EXPECT_EQ(s.pc.run({}), 0);
    // Names are padded to eight cells before the extension.
    int dir = find_row(s.pc, "ZDIR"), a = find_row(s.pc, "A       .TXT"), b = find_row(s.pc, "B       .TXT");
    EXPECT_TRUE(dir > 0 && dir < a && a < b) << s.pc.dump();
    // 1 + 2 gives 3 bytes. The count of 3 includes ZDIR.
    EXPECT_TRUE(screen_holds(s.pc, "3 bytes in 3 files  104,857,600 bytes total 52,428,800 bytes free"));
}

}  // namespace
}  // namespace qx
