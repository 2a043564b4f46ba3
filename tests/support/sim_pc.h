// The simulated PC the screen tests run the lister on: in-memory drives, a
// cell screen with an attribute per cell, scripted keys, captured standard
// output, and an environment set by the test.
//
//   SimPC pc;                                   // drive C: (FAT, no label), 80x25
//   pc.add_drive('D', "HPFS", "WORK");
//   pc.mkdir("D:\\SRC");
//   pc.add_file("D:\\SRC\\MAIN.C", 1234, date(1995, 3, 3), time(13, 7));
//   pc.set_cwd("D:\\SRC");
//   int status = pc.run({"/2"});                // qx_os2 in-process
//   EXPECT_EQ(pc.row(3), "Volume in drive D: (HPFS) is WORK");
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lister/context.h"
#include "platform/platform.h"
#include "tests/support/screen_text.h"

namespace qx::sim {

// Packed date and time as the PC keeps them.
uint16_t date(int year, int month, int day);
uint16_t time(int hour, int minute, int second = 0);

// One cell of the screen.
struct Cell {
    std::string ch = " ";  // one character, UTF-8
    int attr = 7;
};

class SimPC {
public:
    // A PC with drive C: ("FAT", no label, 100 MB disk, 50 MB free), the
    // current directory C:\, an 80x25 screen whose cursor is at row 0.
    explicit SimPC(int width = 80, int height = 25);
    ~SimPC();

    // --- drives and files -------------------------------------------------
    // Adds (or replaces) a drive. An empty label means none.
    void add_drive(char letter, const std::string& fsname, const std::string& label = "",
                   uint64_t total_bytes = 100ull * 1024 * 1024, uint64_t free_bytes = 50ull * 1024 * 1024);
    // Breaks the drive. Without `io_error` its file-system queries fail
    // (get_fsname empty, get_volume nullopt, get_dinfo false) while its
    // directories stay reachable; with `io_error` the directory searches
    // (find_first, find_next, read_dirtree) throw DriveError{letter, 2} and
    // read_file fails.
    void break_drive(char letter, bool io_error = false);
    // Disk figures as raw allocation units.
    void set_dinfo(char letter, const DiskInfo& info);
    // Creates a directory (parents too).
    void mkdir(const std::string& path, int attrib = ATTR_DIRECTORY, uint16_t fdate = 0, uint16_t ftime = 0);
    // Creates (or replaces) a file, parent directories too. Entries keep the
    // order of creation within a directory. A size of 0 with content takes
    // the content's size. The content is what read_file (and read_host_file
    // given a drive path) returns.
    void add_file(const std::string& path, uint64_t size = 0, uint16_t fdate = 0, uint16_t ftime = 0,
                  int attrib = ATTR_ARCHIVE, int easize = 0, const std::string& content = "");
    // Gives an existing entry the host's full time (seconds since 1970 UTC,
    // any year) and the packed date and time the host would pack from it in
    // UTC. Entries without one report their packed date and time as UTC.
    void set_mtime(const std::string& path, int64_t seconds);
    // Gives an existing entry a description attribute (DESC_ATTR_COMMENT or
    // DESC_ATTR_ORIGIN) holding `value`; searches report it in desc_attrs.
    void set_description_attr(const std::string& path, uint8_t attr, const std::string& value);
    // How many times get_description_attr was asked.
    int description_attr_reads() const;
    void set_cwd(const std::string& path);     // current drive and directory
    std::string cwd();                          // current drive and directory now

    // Calls `hook` with the path at the start of every reading of a file's
    // contents piece by piece (the description files; on the thread that
    // reads), where a test makes it fail.
    void on_file_read(std::function<void(const std::string& path)> hook);

    // --- program environment ------------------------------------------------
    void set_env(const std::string& name, const std::string& value);
    void set_exepath(const std::optional<std::string>& path);   // default "C:\QX\QX_OS2.EXE"
    // Host files the configuration readers see: a host path is a plain key.
    // read_host_file finds the last component without regard to case and
    // serves a path with a drive letter and colon from the drives.
    void add_host_file(const std::string& path, const std::string& content);
    std::string host_file(const std::string& path);        // by exact key, "" when missing
    bool has_host_file(const std::string& path) const;     // by exact key
    void fail_host_writes(bool fail);                      // write_host_file fails, changing nothing
    void set_stdin_words(const std::vector<std::string>& words);  // read_word returns them, then ""

    // --- console --------------------------------------------------------------
    // read_key returns them in order, then 13 at once for every further call.
    void set_keys(const std::vector<int>& keys);
    // poll_key finds them waiting, in order, then none.
    void set_typed_keys(const std::vector<int>& keys);
    int keys_waited() const;                       // how many read_key calls were made
    void set_stdout_tty(bool tty);                 // out_is_tty (default true)
    std::string stdout_text() const;               // everything written to standard output
    std::string stderr_text() const;               // everything written to standard error

    std::string row(int y) const;                  // screen row y, trailing blanks removed
    std::vector<std::string> rows() const;         // every row
    int attr(int x, int y) const;                  // attribute of a cell
    const Cell& cell(int x, int y) const;
    int cursor_x() const;
    int cursor_y() const;
    bool cursor_hidden() const;
    void cursor_shape(int& start, int& end) const;  // 6, 7 until set_cursor_shape
    bool restored() const;                          // Console::restore was called

    // --- running --------------------------------------------------------------
    // Threads the last run's pool started (QXTHREADS sets the pool's count;
    // unset, one thread).
    unsigned threads_started() const;
    Platform& platform();
    // Runs the lister in-process with these arguments (the program name is
    // added in front). The DOS program sees the drives through the 8.3 name
    // view. Returns its exit status.
    int run(const std::vector<std::string>& args, Variant v = Variant::Os2);

    // Prints the screen, for failing tests.
    std::string dump() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The first screen row holding `text`, or -1; whether there is one; the
// rows, each ended by "\n".
inline int find_row(const SimPC& pc, const std::string& text) { return test::find_row(pc.rows(), text); }
inline bool screen_holds(const SimPC& pc, const std::string& text) { return test::screen_holds(pc.rows(), text); }
inline std::string screen_text(const SimPC& pc) { return test::screen_text(pc.rows()); }

// Compares expected rows with the screen from row `first` on and, when they
// differ, describes both one above the other.
::testing::AssertionResult rows_match(const SimPC& pc, int first, const std::vector<std::string>& expected);

}  // namespace qx::sim
