// The host file-system back-end on real directories under /tmp: finding
// entries, their attributes and extended-attribute sizes.
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/fs_entries.h"
#include "tests/unit/host_fs_fixture.h"

namespace qx::host {
namespace {

using namespace test;

// --- finding entries -----------------------------------------------------------

TEST(HostFsWildcards, MatchTable) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // Matching ignores case and covers the whole name: "*.*" also takes names with no dot or a
    // leading one, "README.*" takes readme itself, a trailing "~" or ".bak" defeats "*.TXT", and
    // several stars each take any run, as with banana against *A*A*.
    const Case cases[] = {
        {"*", "README", true}, {"*", "a.b.c", true}, {"*.*", "README", true},
        {"*.*", "notes.txt", true}, {"*.*", ".profile", true}, {"*.TXT", "notes.txt", true},
        {"*.TXT", "notes.txt.bak", false}, {"*.TXT", "notes.txt~", false}, {"README.*", "readme", true},
        {"README.*", "ReadMe.md", true}, {"README.*", "readmes", false}, {"?", "a", true},
        {"?", "ab", false}, {"??", "a", false}, {"A?C", "abc", true},
        {"?.C", "\xC3\xA9.c", true}, {"*.C", "main.cpp", false}, {"M*N.C", "main.c", true},
        {"*A*A*", "banana", true}, {"*A*A*", "band", false}, {"FOO", "foobar", false},
        {"main.c", "MAIN.C", true}, {"*.tar.gz", "x.TAR.GZ", true}, {"a*b*c", "aXbYbZc", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fs::match_wildcard(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(HostFs, FindReportsSizeDateAndKindInDirectoryOrder) {
    file("data.bin", std::string(5000, 'x'));
    mkdir("Sub");
    file("ro.txt", "r");
    ASSERT_EQ(::chmod(at("ro.txt").c_str(), 0444), 0);
    symlink("data.bin", "ln");
    symlink("nowhere", "dang");
    file("old.txt");
    // Times are set without following links, so dang carries its own stamp while ln, never
    // stamped, shows data.bin's through the link.
    set_time("data.bin", utc(2003, 7, 14, 13, 7, 42));
    set_time("Sub", utc(1995, 3, 3, 0, 5, 0));
    set_time("dang", utc(2010, 1, 2, 3, 4, 6));
    set_time("old.txt", utc(1975, 6, 1, 12, 0, 0));
    auto fs = make_fs();

    // Mask 0x37 admits hidden, system, directory, read-only and archive entries, so every entry
    // returns, in the host directory's own order as readdir lists it without the dot entries.
    auto found = find_all(*fs, "T:\\*.*", 0x37);
    EXPECT_EQ(names(found), host_order("", false));  // a drive's root has no dot entries
    std::map<std::string, FindData> by;
    for (const auto& f : found) by[f.name] = f;
    EXPECT_EQ(by["data.bin"].size, 5000u);
    EXPECT_EQ(by["data.bin"].attrib, 0);
    EXPECT_EQ(by["data.bin"].fdate, dos_date(2003, 7, 14));
    EXPECT_EQ(by["data.bin"].ftime, dos_time(13, 7, 42));
    EXPECT_EQ(by["Sub"].attrib, ATTR_DIRECTORY);
    EXPECT_EQ(by["Sub"].size, 0u);
    EXPECT_EQ(by["Sub"].fdate, dos_date(1995, 3, 3));
    EXPECT_EQ(by["Sub"].ftime, dos_time(0, 5, 0));
    EXPECT_EQ(by["ro.txt"].attrib, ATTR_READONLY);
    EXPECT_EQ(by["ln"].size, 5000u);  // links are followed for size and date
    EXPECT_EQ(by["ln"].fdate, dos_date(2003, 7, 14));
    EXPECT_EQ(by["dang"].size, 0u);  // a dangling link is a file of size 0
    EXPECT_EQ(by["dang"].attrib, 0);
    EXPECT_EQ(by["dang"].fdate, dos_date(2010, 1, 2));
    // A year before 1980 packs as 1980 with its own day and time; the full
    // time stamp keeps the real one.
    EXPECT_EQ(by["old.txt"].fdate, dos_date(1980, 6, 1));
    EXPECT_EQ(by["old.txt"].ftime, dos_time(12, 0, 0));
    EXPECT_EQ(by["old.txt"].mtime, utc(1975, 6, 1, 12, 0, 0));
    EXPECT_EQ(by["data.bin"].mtime, utc(2003, 7, 14, 13, 7, 42));

    // A subdirectory that holds nothing yields just its two dot entries, which the drive's root
    // leaves out.
    auto in_sub = names(find_all(*fs, "T:\\SUB\\*.*", 0x37));
    EXPECT_EQ(in_sub, (std::vector<std::string>{".", ".."}));
}

TEST_F(HostFs, FindMatchesNamesAndDirectoriesWithoutRegardToCase) {
    mkdir("lib");
    file("lib/main.c");
    file("lib/Main.cpp");
    file("lib/README");
    auto fs = make_fs();
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    // MAIN.* matches both main.c and Main.cpp; the list is sorted because the order they come in
    // is the host directory's.
    EXPECT_EQ(sorted(names(find_all(*fs, "T:\\LIB\\MAIN.*", 0x37))), (std::vector<std::string>{"Main.cpp", "main.c"}));
    EXPECT_EQ(names(find_all(*fs, "T:\\LIB\\*.C", 0x37)), (std::vector<std::string>{"main.c"}));
    EXPECT_EQ(names(find_all(*fs, "T:\\LIB\\README.*", 0x37)), (std::vector<std::string>{"README"}));
    EXPECT_EQ(names(find_all(*fs, "T:\\LIB\\????.C", 0x37)), (std::vector<std::string>{"main.c"}));

    FindData fd;
    SearchHandle h;
    // A search fails alike on no match, a missing directory and an unknown drive; h is then left
    // with nothing to continue, so find_next fails too.
    EXPECT_NE(fs->find_first("T:\\LIB\\*.H", 0x37, fd, h), 0);
    EXPECT_NE(fs->find_first("T:\\NOPE\\*.*", 0x37, fd, h), 0);
    EXPECT_NE(fs->find_first("Q:\\*.*", 0x37, fd, h), 0);
    EXPECT_NE(fs->find_next(h, fd), 0);  // a failed search leaves nothing to continue
}

TEST_F(HostFs, MaskKeepsEntriesWhoseHiddenSystemAndDirectoryBitsItHolds) {
    file("plain");
    file("hidden");
    file("system");
    mkdir("dir");
    mkdir("hiddir");
    // The first write probes whether /tmp takes user extended attributes at all; the later ones
    // must then succeed. The values mark hidden, system with archive, and directory with hidden.
    if (!set_xattr("hidden", "user.DOSATTRIB", "0x2")) GTEST_SKIP() << "no user extended attributes on /tmp";
    ASSERT_TRUE(set_xattr("system", "user.DOSATTRIB", "0x24"));
    ASSERT_TRUE(set_xattr("hiddir", "user.DOSATTRIB", "0x12"));
    auto fs = make_fs();
    // An entry is kept only when every hidden, system and directory bit it carries is in the mask;
    // read-only and archive bits in the mask, as in 0x21 and 0x31, change nothing, and plain
    // appears under every mask.
    const std::pair<int, std::vector<std::string>> cases[] = {
        {0x00, {"plain"}},
        {0x21, {"plain"}},
        {0x02, {"hidden", "plain"}},
        {0x04, {"plain", "system"}},
        {0x10, {"dir", "plain"}},
        {0x31, {"dir", "plain"}},
        {0x12, {"dir", "hidden", "hiddir", "plain"}},
        {0x37, {"dir", "hidden", "hiddir", "plain", "system"}},
    };
    for (const auto& [mask, want] : cases) {
        auto got = names(find_all(*fs, "T:\\*.*", mask));
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << "mask " << mask;
    }
}

TEST_F(HostFs, DotNamesAreHiddenEntries) {
    mkdir("sub");
    mkdir("sub/.git");
    file("sub/.bashrc");
    file("sub/plain");
    symlink("nowhere", "sub/.dangling");
    auto fs = make_fs();
    std::map<std::string, int> attrib;
    // A name starting with a dot counts as hidden, whether a directory, a file or a dangling link,
    // but "." and ".." stay plain directories and so still pass a mask without the hidden bit.
    for (const auto& f : find_all(*fs, "T:\\SUB\\*.*", 0x37)) attrib[f.name] = f.attrib;
    const std::map<std::string, int> want = {
        {".", ATTR_DIRECTORY}, {"..", ATTR_DIRECTORY}, {".git", ATTR_DIRECTORY | ATTR_HIDDEN},
        {".bashrc", ATTR_HIDDEN}, {".dangling", ATTR_HIDDEN}, {"plain", 0},
    };
    EXPECT_EQ(attrib, want);
    // A search without the hidden bit leaves them out.
    auto plain = names(find_all(*fs, "T:\\SUB\\*.*", 0x31));
    std::sort(plain.begin(), plain.end());
    EXPECT_EQ(plain, (std::vector<std::string>{".", "..", "plain"}));
}

TEST_F(HostFs, UnreadableDirectoryIsAccessDenied) {
    mkdir("locked");
    file("locked/inside");
    ASSERT_EQ(::chmod(at("locked").c_str(), 0), 0);
    auto fs = make_fs();
    FindData fd;
    SearchHandle h;
    // The mode is put back before any check, so the fixture can still remove the tree if an
    // assertion fails; a user who reads every directory anyway gets success here, and the test
    // then skips.
    const int rc = fs->find_first("T:\\LOCKED\\*.*", 0x37, fd, h);
    ::chmod(at("locked").c_str(), 0755);
    if (rc == 0) GTEST_SKIP() << "this user reads every directory";
    EXPECT_EQ(rc, ERROR_ACCESS_DENIED);
}

// --- attributes ----------------------------------------------------------------

TEST(HostFsAttrs, DosAttribDecoderTable) {
    using namespace std::string_literals;
    // Text values are read as hex after 0x or 0X, must fit in 32 bits and may end in a NUL; when
    // text comes first it alone counts, whatever bytes follow. Other values take the binary path,
    // where a short, empty or malformed one gives nullopt.
    const std::pair<std::string, std::optional<uint32_t>> cases[] = {
        {"0x20", 0x20},
        {"0x22\0"s, 0x22},
        {"0X2", 0x2},
        {"0xffffffff", 0xFFFFFFFFu},
        {"0x", std::nullopt},
        {"0xZZ", std::nullopt},
        {"0x100000000", std::nullopt},
        {"0x20\0\3\0\3\0\1\0\0\0\6\0\0\0"s, 0x20},  // the text in front wins
        {"\1\0\1\0\x22\0\0\0"s, 0x22},
        {"\1\0\1\0\x22\0"s, std::nullopt},
        {"\2\0\2\0\xff\0\0\0\x04\0\0\0"s, 0x04},
        {"\3\0\3\0\x0f\0\0\0\x26\0\0\0\0\0\0\0"s, 0x26},
        {"\4\0\4\0\x01\0\0\0\x21\x01\0\0"s, 0x121},
        {"\5\0\5\0\x01\0\0\0\x02\0\0\0"s, 0x02},
        {"\5\0\5\0\x01\0\0\0"s, std::nullopt},
        {"\6\0\6\0\x01\0\0\0\x02\0\0\0"s, std::nullopt},
        {"\3\0\4\0\x01\0\0\0\x02\0\0\0"s, std::nullopt},
        {"\1\0"s, std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [value, want] : cases)
        EXPECT_EQ(fs::decode_dosattrib(value), want) << testing::PrintToString(value);
}

TEST_F(HostFs, DosAttribFromExtendedAttributes) {
    using namespace std::string_literals;
    file("text");
    file("binary");
    file("garbage");
    symlink("text", "link");
    if (!set_xattr("text", "user.DOSATTRIB", "0x23")) GTEST_SKIP() << "no user extended attributes on /tmp";
    ASSERT_TRUE(set_xattr("binary", "user.DOSATTRIB", "\3\0\3\0\x0f\0\0\0\x24\0\0\0"s));
    ASSERT_TRUE(set_xattr("garbage", "user.DOSATTRIB", "hidden"));
    // The read-only bit of binary comes from this mode, while garbage, neither hex text nor a
    // valid binary form, gets no bits at all.
    ASSERT_EQ(::chmod(at("binary").c_str(), 0444), 0);
    auto fs = make_fs();
    std::map<std::string, int> attrib;
    for (const auto& f : find_all(*fs, "T:\\*", 0x37)) attrib[f.name] = f.attrib;
    EXPECT_EQ(attrib["text"], ATTR_HIDDEN | ATTR_ARCHIVE);  // the read-only bit comes from the mode only
    EXPECT_EQ(attrib["binary"], ATTR_SYSTEM | ATTR_ARCHIVE | ATTR_READONLY);
    EXPECT_EQ(attrib["garbage"], 0);
    EXPECT_EQ(attrib["link"], ATTR_HIDDEN | ATTR_ARCHIVE);  // the target's
}

TEST(HostFsAttrs, PackedDatesAndTheirLimits) {
    struct Case {
        int y, mo, d, h, mi, s;
        uint16_t fdate, ftime;
    };
    // Seconds are stored halved and rounded down, 11 to 10 and 59 to 58; 1980-01-01 00:00:00 packs
    // as date 0x21, month 1 shifted by 5 plus day 1; years before 1980 clamp to 1980 and years
    // after 2107 to 2107, each keeping its own month, day and time.
    const Case cases[] = {
        {1995, 3, 3, 13, 7, 11, dos_date(1995, 3, 3), dos_time(13, 7, 10)},
        {1980, 1, 1, 0, 0, 0, 0x21, 0},
        {1979, 12, 31, 23, 59, 59, dos_date(1980, 12, 31), dos_time(23, 59, 58)},
        {1900, 6, 6, 6, 6, 6, dos_date(1980, 6, 6), dos_time(6, 6, 6)},
        {2107, 12, 31, 23, 59, 59, dos_date(2107, 12, 31), dos_time(23, 59, 58)},
        {2108, 1, 1, 0, 0, 0, dos_date(2107, 1, 1), 0},
        {2003, 7, 14, 23, 59, 59, dos_date(2003, 7, 14), dos_time(23, 59, 58)},
    };
    for (const auto& c : cases) {
        std::tm t{};
        t.tm_year = c.y - 1900, t.tm_mon = c.mo - 1, t.tm_mday = c.d, t.tm_hour = c.h, t.tm_min = c.mi,
        t.tm_sec = c.s;
        // Both outputs start at 1 so that a field pack_dos_time left unwritten would show.
        uint16_t fdate = 1, ftime = 1;
        fs::pack_dos_time(t, fdate, ftime);
        EXPECT_EQ(fdate, c.fdate) << c.y;
        EXPECT_EQ(ftime, c.ftime) << c.y;
    }
}

TEST(HostFsAttrs, DriveErrorCodes) {
    // EIO, ENOMEDIUM, ENXIO, EBADMSG and EUCLEAN each map to a nonzero code, while ENOENT, EACCES
    // and no error at all give 0.
    const std::pair<int, int> cases[] = {{EIO, 12},    {ENOMEDIUM, 2}, {ENXIO, 2},  {EBADMSG, 4},
                                         {EUCLEAN, 12}, {ENOENT, 0},    {EACCES, 0}, {0, 0}};
    for (const auto& [e, code] : cases) EXPECT_EQ(fs::drive_error_code(e), code) << e;
}

// --- extended-attribute sizes ------------------------------------------------------

TEST(HostFsEa, FigureTable) {
    using Attrs = std::vector<std::pair<std::string, size_t>>;
    // Each attribute except user.DOSATTRIB takes 8 bytes plus its name, one terminating byte and
    // its value, rounded up to a multiple of 4; that sum plus 4 is halved, and no counted
    // attribute gives 0. For user.comment with 5 bytes: 8+12+1+5 = 26, rounded to 28, then
    // (4+28)/2 = 16.
    const std::pair<Attrs, int> cases[] = {
        {{}, 0},
        {{{"user.DOSATTRIB", 24}}, 0},
        {{{"user.a", 5}}, 12},                                  // 4 + (8+6+1+5 = 20)
        {{{"user.comment", 5}}, 16},                            // 4 + (8+12+1+5 = 26 -> 28)
        {{{"user.comment", 5}, {"user.DOSATTRIB", 24}}, 16},
        {{{"user.a", 5}, {"user.bb", 0}}, 20},                  // 4 + 20 + (8+7+1 = 16)
        {{{"user.x", 65000}}, (4 + 65016) / 2},                 // 8+6+1+65000 = 65015 -> 65016
    };
    for (const auto& [attrs, want] : cases) EXPECT_EQ(fs::easize_figure(attrs), want) << attrs.size();
}

TEST_F(HostFs, EaSizeOfRealEntries) {
    mkdir("Dir");
    file("Dir/Notes.txt");
    file("Dir/plain.txt");
    file("Dir/.hidden");
    if (!set_xattr("Dir/Notes.txt", "user.comment", "hello")) GTEST_SKIP() << "no user extended attributes on /tmp";
    ASSERT_TRUE(set_xattr("Dir/Notes.txt", "user.DOSATTRIB", "0x20"));
    ASSERT_TRUE(set_xattr("Dir/.hidden", "user.comment", "hello"));
    ASSERT_TRUE(set_xattr("Dir", "user.comment", "hello"));
    symlink("Notes.txt", "Dir/link");
    auto fs = make_fs();
    // The 5-byte user.comment gives 16, as in the table; the user.DOSATTRIB beside it is not
    // counted.
    EXPECT_EQ(fs->get_easize("T:\\DIR", "Notes.txt"), 16);
    EXPECT_EQ(fs->get_easize("T:\\DIR\\", "link"), 16);  // the link's target
    EXPECT_EQ(fs->get_easize("T:\\DIR", ".hidden"), 16);  // a dot file has its own
    // The dot entries give 0 even though Dir itself carries a user.comment.
    EXPECT_EQ(fs->get_easize("T:\\DIR", "."), 0);
    EXPECT_EQ(fs->get_easize("T:\\DIR", ".."), 0);
    EXPECT_EQ(fs->get_easize("T:\\DIR", "missing"), 0);
    EXPECT_EQ(fs->get_easize("T:\\DIR", ""), 0);
    EXPECT_EQ(fs->get_easize("T:\\", "Dir/Notes.txt"), 0);  // a name, never a path
    // plain.txt is checked only when the host lists no attribute on it at all.
    if (::llistxattr(at("Dir/plain.txt").c_str(), nullptr, 0) == 0) {  // no attribute of the system's own
        EXPECT_EQ(fs->get_easize("T:\\DIR", "plain.txt"), 0);
    }
}

}  // namespace
}  // namespace qx::host
