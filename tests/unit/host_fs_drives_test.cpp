// The host file-system back-end on real directories under /tmp: drive
// letters over host directories and the paths on them.
#include <unistd.h>

#include <climits>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "tests/unit/host_fs_fixture.h"

namespace qx::host {
namespace {

using namespace test;

// --- drives ----------------------------------------------------------------

TEST_F(HostFs, DrivesComeFromQxdrives) {
    mkdir("sub");
    // make_fs puts T= first, so each part here starts with ";": u is a lower-case letter, V names
    // a directory that does not exist, W maps to nothing, X has no "=", and Y is the host root.
    auto fs = make_fs(";u=" + at("sub") + ";V=" + at("missing") + ";W=;X" + ";Y=/");
    EXPECT_TRUE(fs->drive_exists('C'));
    EXPECT_TRUE(fs->drive_exists('T'));
    EXPECT_TRUE(fs->drive_exists('U'));   // the letter is taken in either case
    EXPECT_FALSE(fs->drive_exists('V'));  // maps to nothing that exists
    EXPECT_FALSE(fs->drive_exists('W'));  // maps to nothing at all
    EXPECT_FALSE(fs->drive_exists('X'));  // malformed
    EXPECT_TRUE(fs->drive_exists('Y'));
    EXPECT_FALSE(fs->drive_exists('Q'));
    EXPECT_EQ(fs->full_path("U:\\"), "U:\\");
    EXPECT_EQ(fs->full_path("Q:\\"), std::nullopt);
    EXPECT_EQ(fs->full_path("1:\\"), std::nullopt);

    // Setting QXDRIVES directly drops T: and the default C:, which the later from_host_path checks
    // show sits on the host root, so only the letters listed here exist; C= now maps C: onto the
    // sub directory.
    sys.env["QXDRIVES"] = "C=" + at("sub") + ";D=" + root;
    auto replaced = make_filesystem(sys);
    EXPECT_EQ(replaced->full_path("D:\\SUB"), "D:\\sub");
    EXPECT_EQ(replaced->full_path("C:\\SUB"), "C:\\SUB");  // C: is the sub directory now: no sub below it
    // An empty value after C= takes C: away altogether instead of leaving it at its default.
    sys.env["QXDRIVES"] = "C=;D=" + root;
    EXPECT_FALSE(make_filesystem(sys)->drive_exists('C'));
}

TEST_F(HostFs, WorkingDirectoryPicksTheDriveWithTheLongestRoot) {
    mkdir("sub");
    mkdir("sub/Deep");
    ASSERT_EQ(::chdir(at("sub/Deep").c_str()), 0);
    // The process sits in sub/Deep, which T: holds through the scratch root and C: through /, but
    // U: over sub has the longest matching root, so the current directory becomes U:\Deep with the
    // host's own spelling.
    auto fs = make_fs(";U=" + at("sub"));
    EXPECT_EQ(fs->get_cwd(), "U:\\Deep");
    EXPECT_EQ(fs->full_path("T:"), "T:\\");  // other drives start at their root
    EXPECT_EQ(fs->full_path("C:"), "C:\\");
    ASSERT_EQ(::chdir(root.c_str()), 0);
    EXPECT_EQ(make_fs()->get_cwd(), "T:\\");
}

TEST_F(HostFs, HostPathsTakeTheDriveWithTheLongestRoot) {
    mkdir("sub");
    auto fs = make_fs(";U=" + at("sub"));
    // The x directory does not exist, yet the host path is still mapped by its prefix, and each
    // part keeps its spelling.
    EXPECT_EQ(fs->from_host_path(at("sub/x/Y.txt")), "U:\\x\\Y.txt");
    EXPECT_EQ(fs->from_host_path(at("other/")), "T:\\other\\");  // a final "/" says: a directory
    EXPECT_EQ(fs->from_host_path("/usr/share"), "C:\\usr\\share");
    EXPECT_EQ(fs->from_host_path("/"), "C:\\");
    sys.env["QXDRIVES"] = "C=;D=" + root;
    EXPECT_EQ(make_filesystem(sys)->from_host_path("/usr"), std::nullopt);  // no drive holds it
}

TEST_F(HostFs, EachDriveKeepsItsOwnCurrentDirectory) {
    mkdir("sub");
    mkdir("sub/deep");
    file("plain.txt");
    auto fs = make_fs();
    std::string before = fs->get_cwd();

    // change_dir with another drive's path only moves that drive's own current directory, so "T:"
    // and "T:DEEP" then resolve against T:\sub.
    EXPECT_EQ(fs->change_dir("T:\\SUB"), 0);
    EXPECT_EQ(fs->get_cwd(), before);  // the current drive stays
    EXPECT_EQ(fs->full_path("T:"), "T:\\sub");
    EXPECT_EQ(fs->full_path("T:DEEP"), "T:\\sub\\deep");

    // change_drive_dir switches the current drive; given no path, or ".", it lands on the
    // directory T: already keeps.
    EXPECT_EQ(fs->change_drive_dir("T:"), 0);  // keeps T's current directory
    EXPECT_EQ(fs->get_cwd(), "T:\\sub");
    EXPECT_EQ(fs->change_drive_dir("T:."), 0);
    EXPECT_EQ(fs->get_cwd(), "T:\\sub");
    EXPECT_EQ(fs->change_dir("DEEP"), 0);
    EXPECT_EQ(fs->get_cwd(), "T:\\sub\\deep");
    EXPECT_EQ(fs->change_dir("..\\.."), 0);
    EXPECT_EQ(fs->get_cwd(), "T:\\");

    EXPECT_NE(fs->change_dir("PLAIN.TXT"), 0);  // not a directory
    EXPECT_NE(fs->change_dir("T:\\NOPE"), 0);
    EXPECT_NE(fs->change_drive_dir("Q:"), 0);
    EXPECT_NE(fs->change_drive_dir("C:\\NO\\SUCH\\DIRECTORY\\HERE"), 0);
    EXPECT_EQ(fs->get_cwd(), "T:\\");  // failures change nothing

    EXPECT_EQ(fs->change_drive_dir("C:\\"), 0);
    EXPECT_EQ(fs->get_cwd(), "C:\\");
    EXPECT_EQ(fs->full_path("T:"), "T:\\");

    // Every change above lives only inside the back-end: the host process's working directory is
    // still the one the fixture saved in SetUp.
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(cwd, old_cwd);  // the process itself never moved
}

// --- paths -------------------------------------------------------------------

TEST_F(HostFs, LookupIgnoresCaseButPrefersTheSpellingGiven) {
    mkdir("src");
    mkdir("SRC");
    mkdir("lib");
    file("lib/main.c");
    auto fs = make_fs();
    // With both src and SRC on disk, an exact spelling picks that entry; a spelling that matches
    // neither exactly may give either one.
    EXPECT_EQ(fs->full_path("T:\\SRC"), "T:\\SRC");
    EXPECT_EQ(fs->full_path("T:\\src"), "T:\\src");
    auto either = fs->full_path("T:\\Src");
    ASSERT_TRUE(either);
    EXPECT_TRUE(*either == "T:\\src" || *either == "T:\\SRC") << *either;
    EXPECT_EQ(fs->full_path("T:\\LIB\\MAIN.C"), "T:\\lib\\main.c");
    EXPECT_EQ(fs->full_path("T:\\LIB\\NEW.TXT"), "T:\\lib\\NEW.TXT");  // a missing last part is kept as given
}

TEST_F(HostFs, FullPathForms) {
    mkdir("src");
    mkdir("lib");
    file("lib/main.c");
    auto fs = make_fs();
    ASSERT_EQ(fs->change_drive_dir("T:\\LIB"), 0);
    // Each case resolves against T:\lib: ".." stops at the root however often it repeats,
    // wildcards and a missing last part pass through, doubled and trailing separators fall away,
    // and a missing or non-directory part before the last gives nullopt, even when a later ".."
    // would cancel it.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {".", "T:\\lib"},
        {"..", "T:\\"},
        {"MAIN.C", "T:\\lib\\main.c"},
        {"*.*", "T:\\lib\\*.*"},
        {"T:", "T:\\lib"},
        {"t:main.c", "T:\\lib\\main.c"},
        {"\\SRC", "T:\\src"},
        {"T:\\LIB\\..\\SRC\\.\\", "T:\\src"},
        {"T:/lib/main.c", "T:\\lib\\main.c"},
        {"..\\..\\..", "T:\\"},
        {"T:\\\\LIB\\\\", "T:\\lib"},
        {"\\NOPE\\X", std::nullopt},
        {"NOPE\\..\\MAIN.C", std::nullopt},
        {"MAIN.C\\X", std::nullopt},
        {"Q:\\X", std::nullopt},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(fs->full_path(in), want) << in;
}

}  // namespace
}  // namespace qx::host
