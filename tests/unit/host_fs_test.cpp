// The host file-system back-end on real directories under /tmp: reading
// files by their PC paths.
#include <sys/stat.h>

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/unit/host_fs_fixture.h"

namespace qx::host {
namespace {

using namespace test;

// --- files -------------------------------------------------------------------------

TEST_F(HostFs, ReadFileByPcPath) {
    mkdir("lib");
    file("lib/Files.bbs", "main.c  The program\n");
    // A named pipe resolves like a file but holds no regular content, so the reader must refuse it
    // rather than block on opening it.
    ASSERT_EQ(::mkfifo(at("lib/fifo").c_str(), 0644), 0);
    auto fs = make_fs();
    std::string text = "unchanged";
    EXPECT_TRUE(fs->read_file("T:\\LIB\\FILES.BBS", text));
    EXPECT_EQ(text, "main.c  The program\n");
    // Reset so the failing reads below can be shown to leave the output string as it was.
    text = "unchanged";
    EXPECT_FALSE(fs->read_file("T:\\LIB\\MISSING", text));
    EXPECT_FALSE(fs->read_file("T:\\LIB", text));
    EXPECT_FALSE(fs->read_file("T:\\LIB\\FIFO", text));  // and does not wait for a writer
    EXPECT_FALSE(fs->read_file("Q:\\X", text));
    EXPECT_EQ(text, "unchanged");
}

TEST_F(HostFs, ReadFileInPieces) {
    std::string content;
    // 1,088,890 bytes in all, enough that the reader hands them over in more than one piece.
    for (int i = 0; i < 100000; ++i) content += "line " + std::to_string(i) + "\n";
    file("big.txt", content);
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0644), 0);
    auto fs = make_fs();
    std::string got;
    int pieces = 0;
    EXPECT_TRUE(fs->read_file_pieces("T:\\BIG.TXT", [&](std::string_view piece) {
        got.append(piece);
        // Always true, so every piece is asked for and arrives.
        return ++pieces > 0;
    }));
    EXPECT_EQ(got, content);
    EXPECT_GT(pieces, 1);
    pieces = 0;
    // The first call makes pieces 1 and returns false, so reading stops after one piece, yet the
    // call still succeeds.
    EXPECT_TRUE(fs->read_file_pieces("T:\\BIG.TXT", [&](std::string_view) { return ++pieces < 1; }));
    EXPECT_EQ(pieces, 1);  // the reader stopped it
    // An empty callback is accepted here, so the failures below come from the paths alone.
    EXPECT_TRUE(fs->read_file_pieces("T:\\BIG.TXT", {}));
    EXPECT_FALSE(fs->read_file_pieces("T:\\FIFO", {}));
    EXPECT_FALSE(fs->read_file_pieces("T:\\", {}));
    EXPECT_FALSE(fs->read_file_pieces("T:\\MISSING", {}));
}

}  // namespace
}  // namespace qx::host
