// qx_os2 from start to end on a real directory: the header and the footer in
// a terminal and on a pipe, and the terminal given back as it was found.
#include <gtest/gtest.h>

#include <sys/statvfs.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "tests/e2e/harness.h"

namespace qx::e2e {
namespace {

// A fresh directory under /tmp holding one file.
struct TempDir : ScratchDir {
    TempDir() { file("README.TXT", "hello\n"); }
    // The directory as the lister names it: drive C: is the host's root.
    std::string pc_path() const {
        std::string out = "C:" + path();
        for (char& ch : out)
            if (ch == '/') ch = '\\';
        return out;
    }
};

std::string with_commas(uint64_t value) {
    std::string digits = std::to_string(value), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

Command lister(const TempDir& dir) {
    return Command{bin_path("qx_os2"),
                   {},
                   {{"LANG", "C.UTF-8"}, {"TERM", "xterm"}, {"QXINI", dir.at("NONE.INI")}},
                   dir.path()};
}

TEST(SpineE2E, HeaderAndFooterOfARealDirectoryInATerminal) {
    TempDir dir;
    struct statvfs sv {};
    ASSERT_EQ(statvfs(dir.path().c_str(), &sv), 0);
    uint64_t total = static_cast<uint64_t>(sv.f_blocks) * (sv.f_frsize ? sv.f_frsize : sv.f_bsize);

    Terminal t(100, 25);
    t.start(lister(dir));
    ASSERT_TRUE(t.wait_exit()) << t.dump();
    EXPECT_EQ(t.exit_code(), 0) << t.dump();

    int title = find_row(t, "Quorvex/2 2.30.7");
    ASSERT_GE(title, 0) << t.dump();
    EXPECT_EQ(t.row(title), "Quorvex/2 2.30.7");
    EXPECT_EQ(t.fg(0, title), 11);  // bright yellow
    EXPECT_EQ(t.row(title + 2).rfind("Volume in drive C: (", 0), 0u) << t.dump();
    EXPECT_EQ(t.row(title + 4), "Directory of: " + dir.pc_path() + "\\*.*") << t.dump();

    int footer = find_row(t, " bytes total ");
    ASSERT_GT(footer, title) << t.dump();
    std::string row = t.row(footer);
    EXPECT_NE(row.find(with_commas(total) + " bytes total "), std::string::npos) << row;
    EXPECT_EQ(row.substr(row.size() - 11), " bytes free") << row;

    // The terminal as found: cursor shown, default colours, lines edited and echoed.
    EXPECT_TRUE(t.cursor_visible());
    EXPECT_TRUE(t.pen_is_default());
    termios mode = t.tty_mode();
    EXPECT_TRUE((mode.c_lflag & ICANON) && (mode.c_lflag & ECHO));
}

TEST(SpineE2E, WithoutATerminalTheFrameIsPlainText) {
    TempDir dir;
    Captured cap = run_piped(lister(dir));
    ASSERT_TRUE(cap.finished);
    EXPECT_EQ(cap.exit_code, 0);
    EXPECT_EQ(cap.out.rfind("\n\nQuorvex/2 2.30.7\n\nVolume in drive C: (", 0), 0u) << cap.out;
    EXPECT_NE(cap.out.find("\n\nDirectory of: " + dir.pc_path() + "\\*.*\n"), std::string::npos) << cap.out;
    EXPECT_NE(cap.out.find(" bytes free\n"), std::string::npos) << cap.out;
    EXPECT_EQ(cap.out.find('\x1b'), std::string::npos) << cap.out;
    EXPECT_EQ(cap.err, "");
}

}  // namespace
}  // namespace qx::e2e
