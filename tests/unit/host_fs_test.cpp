// The host file-system back-end, on real directories under /tmp.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos/dos_view.h"
#include "platform/host/fs_drives.h"
#include "platform/host/fs_entries.h"
#include "platform/host/fs_mounts.h"
#include "platform/host/host.h"
#include "tests/support/null_machine.h"
#include "tests/support/scratch_dir.h"

namespace qx::host {
namespace {

// A directory under /tmp, removed with everything in it at the end; local
// time is UTC meanwhile, so that packed dates are fixed.
class HostFs : public ::testing::Test {
protected:
    void SetUp() override {
        char real[PATH_MAX];
        ASSERT_NE(::realpath(scratch.path().c_str(), real), nullptr);
        root = real;
        if (const char* tz = ::getenv("TZ")) old_tz = tz;
        ::setenv("TZ", "UTC0", 1);
        ::tzset();
        char cwd[PATH_MAX];
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        old_cwd = cwd;
    }
    void TearDown() override {
        for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
        EXPECT_EQ(::chdir(old_cwd.c_str()), 0);
        if (old_tz) ::setenv("TZ", old_tz->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

    std::string at(const std::string& rel) const { return rel.empty() ? root : root + "/" + rel; }
    void mkdir(const std::string& rel) { ASSERT_EQ(::mkdir(at(rel).c_str(), 0755), 0) << rel; }
    void file(const std::string& rel, const std::string& content = "") { scratch.file(rel, content); }
    void symlink(const std::string& target, const std::string& rel) {
        ASSERT_EQ(::symlink(target.c_str(), at(rel).c_str()), 0) << rel;
    }
    void set_time(const std::string& rel, time_t when) {
        struct timespec ts[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, at(rel).c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << rel;
    }
    // Sets an extended attribute; false when the file system refuses them.
    bool set_xattr(const std::string& rel, const char* name, std::string_view value) {
        return ::setxattr(at(rel).c_str(), name, value.data(), value.size(), 0) == 0;
    }
    // Mounts a file system in the tree; false when this machine does not allow it.
    bool mount(const char* source, const std::string& rel, const char* type, unsigned long flags) {
        if (::mount(source, at(rel).c_str(), type, flags, nullptr) != 0) return false;
        mounts.push_back(at(rel));
        return true;
    }

    // The file system with drive T: on the test directory and `more` added.
    std::unique_ptr<FileSystem> make_fs(const std::string& more = "") {
        sys.env["QXDRIVES"] = "T=" + root + more;
        return make_filesystem(sys);
    }

    // Every match of a search, in the order found.
    static std::vector<FindData> find_all(FileSystem& fs, const std::string& pattern, int mask) {
        std::vector<FindData> out;
        FindData fd;
        SearchHandle h;
        for (int rc = fs.find_first(pattern, mask, fd, h); rc == 0; rc = fs.find_next(h, fd)) out.push_back(fd);
        return out;
    }
    static std::vector<std::string> names(const std::vector<FindData>& found) {
        std::vector<std::string> out;
        for (const auto& f : found) out.push_back(f.name);
        return out;
    }
    // The names of a host directory in the order it holds them.
    std::vector<std::string> host_order(const std::string& rel, bool dots) const {
        std::vector<std::string> out;
        DIR* d = ::opendir(at(rel).c_str());
        while (dirent* e = d ? ::readdir(d) : nullptr) {
            std::string n = e->d_name;
            if (dots || (n != "." && n != "..")) out.push_back(n);
        }
        if (d) ::closedir(d);
        return out;
    }

    test::NullSystem sys;  // only its environment is used
    test::ScratchDir scratch;
    std::string root;  // the scratch directory's real path
    std::string old_cwd;
    std::optional<std::string> old_tz;
    std::vector<std::string> mounts;
};

time_t utc(int y, int mo, int d, int h, int mi, int s) {
    std::tm t{};
    t.tm_year = y - 1900, t.tm_mon = mo - 1, t.tm_mday = d, t.tm_hour = h, t.tm_min = mi, t.tm_sec = s;
    return ::timegm(&t);
}

uint16_t dos_date(int y, int mo, int d) { return static_cast<uint16_t>(((y - 1980) << 9) | (mo << 5) | d); }
uint16_t dos_time(int h, int mi, int s) { return static_cast<uint16_t>((h << 11) | (mi << 5) | (s / 2)); }

// The tree as text, each list in the order it has: "a(b c) d".
std::string shape(const DirNode* n) {
    std::string out;
    for (; n; n = n->next.get()) {
        if (!out.empty()) out += ' ';
        out += n->name;
        if (n->child) out += "(" + shape(n->child.get()) + ")";
    }
    return out;
}

// --- drives ----------------------------------------------------------------

TEST_F(HostFs, DrivesComeFromQxdrives) {
    mkdir("sub");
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

    sys.env["QXDRIVES"] = "C=" + at("sub") + ";D=" + root;
    auto replaced = make_filesystem(sys);
    EXPECT_EQ(replaced->full_path("D:\\SUB"), "D:\\sub");
    EXPECT_EQ(replaced->full_path("C:\\SUB"), "C:\\SUB");  // C: is the sub directory now: no sub below it
    sys.env["QXDRIVES"] = "C=;D=" + root;
    EXPECT_FALSE(make_filesystem(sys)->drive_exists('C'));
}

TEST_F(HostFs, WorkingDirectoryPicksTheDriveWithTheLongestRoot) {
    mkdir("sub");
    mkdir("sub/Deep");
    ASSERT_EQ(::chdir(at("sub/Deep").c_str()), 0);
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

    EXPECT_EQ(fs->change_dir("T:\\SUB"), 0);
    EXPECT_EQ(fs->get_cwd(), before);  // the current drive stays
    EXPECT_EQ(fs->full_path("T:"), "T:\\sub");
    EXPECT_EQ(fs->full_path("T:DEEP"), "T:\\sub\\deep");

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

// --- finding entries -----------------------------------------------------------

TEST(HostFsWildcards, MatchTable) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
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
    set_time("data.bin", utc(2003, 7, 14, 13, 7, 42));
    set_time("Sub", utc(1995, 3, 3, 0, 5, 0));
    set_time("dang", utc(2010, 1, 2, 3, 4, 6));
    set_time("old.txt", utc(1975, 6, 1, 12, 0, 0));
    auto fs = make_fs();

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
    EXPECT_EQ(sorted(names(find_all(*fs, "T:\\LIB\\MAIN.*", 0x37))), (std::vector<std::string>{"Main.cpp", "main.c"}));
    EXPECT_EQ(names(find_all(*fs, "T:\\LIB\\*.C", 0x37)), (std::vector<std::string>{"main.c"}));
    EXPECT_EQ(names(find_all(*fs, "T:\\LIB\\README.*", 0x37)), (std::vector<std::string>{"README"}));
    EXPECT_EQ(names(find_all(*fs, "T:\\LIB\\????.C", 0x37)), (std::vector<std::string>{"main.c"}));

    FindData fd;
    SearchHandle h;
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
    if (!set_xattr("hidden", "user.DOSATTRIB", "0x2")) GTEST_SKIP() << "no user extended attributes on /tmp";
    ASSERT_TRUE(set_xattr("system", "user.DOSATTRIB", "0x24"));
    ASSERT_TRUE(set_xattr("hiddir", "user.DOSATTRIB", "0x12"));
    auto fs = make_fs();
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
    const int rc = fs->find_first("T:\\LOCKED\\*.*", 0x37, fd, h);
    ::chmod(at("locked").c_str(), 0755);
    if (rc == 0) GTEST_SKIP() << "this user reads every directory";
    EXPECT_EQ(rc, ERROR_ACCESS_DENIED);
}

// --- attributes ----------------------------------------------------------------

TEST(HostFsAttrs, DosAttribDecoderTable) {
    using namespace std::string_literals;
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
        uint16_t fdate = 1, ftime = 1;
        fs::pack_dos_time(t, fdate, ftime);
        EXPECT_EQ(fdate, c.fdate) << c.y;
        EXPECT_EQ(ftime, c.ftime) << c.y;
    }
}

TEST(HostFsAttrs, DriveErrorCodes) {
    const std::pair<int, int> cases[] = {{EIO, 12},    {ENOMEDIUM, 2}, {ENXIO, 2},  {EBADMSG, 4},
                                         {EUCLEAN, 12}, {ENOENT, 0},    {EACCES, 0}, {0, 0}};
    for (const auto& [e, code] : cases) EXPECT_EQ(fs::drive_error_code(e), code) << e;
}

// --- extended-attribute sizes ------------------------------------------------------

TEST(HostFsEa, FigureTable) {
    using Attrs = std::vector<std::pair<std::string, size_t>>;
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
    symlink("Notes.txt", "Dir/link");
    auto fs = make_fs();
    EXPECT_EQ(fs->get_easize("T:\\DIR", "NOTES.TXT"), 16);
    EXPECT_EQ(fs->get_easize("T:\\DIR\\", "link"), 16);  // the link's target
    EXPECT_EQ(fs->get_easize("T:\\DIR", ".hidden"), 0);
    EXPECT_EQ(fs->get_easize("T:\\DIR", "missing"), 0);
    EXPECT_EQ(fs->get_easize("T:\\DIR", ""), 0);
    EXPECT_EQ(fs->get_easize("T:\\", "Dir/Notes.txt"), 0);  // a name, never a path
    if (::llistxattr(at("Dir/plain.txt").c_str(), nullptr, 0) == 0) {  // no attribute of the system's own
        EXPECT_EQ(fs->get_easize("T:\\DIR", "plain.txt"), 0);
    }
}

// --- file systems, labels, disks -----------------------------------------------------

TEST(HostFsMounts, NameTable) {
    const std::pair<const char*, const char*> names[] = {
        {"vfat", "FAT"}, {"msdos", "FAT"}, {"iso9660", "CDFS"}, {"udf", "CDFS"}, {"hpfs", "HPFS"},
        {"ext4", "EXT4"}, {"overlay", "OVERLAY"}, {"tmpfs", "TMPFS"}, {"fuse.sshfs", "FUSE.SSHFS"},
    };
    for (const auto& [type, shown] : names) EXPECT_EQ(fs::fs_display_name(type), shown) << type;
}

TEST(HostFsMounts, MountinfoLinesAndTheMountOfADirectory) {
    auto m = fs::parse_mountinfo_line("36 35 98:0 /mnt1 /mnt/My\\040Disk rw,noatime master:1 - ext3 /dev/root rw");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->major, 98u);
    EXPECT_EQ(m->minor, 0u);
    EXPECT_EQ(m->mount_point, "/mnt/My Disk");
    EXPECT_EQ(m->fstype, "ext3");
    EXPECT_EQ(m->source, "/dev/root");
    EXPECT_FALSE(fs::parse_mountinfo_line("36 35 98:0 / /mnt rw"));
    EXPECT_FALSE(fs::parse_mountinfo_line(""));

    const std::string info =
        "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "2 1 0:30 / /tmp rw - tmpfs tmpfs rw\n"
        "3 1 8:2 / /data rw - xfs /dev/sda2 rw\n"
        "4 1 8:2 /sub /srv rw shared:7 - xfs /dev/sda2 rw\n"
        "5 1 0:40 / /mnt/btr rw - btrfs /dev/sdb rw\n";
    const struct {
        dev_t dev;
        const char* real;
        const char* mount_point;
    } cases[] = {
        {makedev(8, 1), "/home/me", "/"},
        {makedev(0, 30), "/tmp/x", "/tmp"},
        {makedev(8, 2), "/srv/www", "/srv"},      // the mount of the device that holds the path
        {makedev(8, 2), "/data/a", "/data"},
        {makedev(8, 2), "/elsewhere", "/srv"},    // none holds it: the latest
        {makedev(0, 77), "/mnt/btr/sub", "/mnt/btr"},  // no mount of that device: by path
    };
    for (const auto& c : cases) {
        auto found = fs::find_mount(info, c.dev, c.real);
        ASSERT_TRUE(found) << c.real;
        EXPECT_EQ(found->mount_point, c.mount_point) << c.real;
    }
}

TEST_F(HostFs, LabelsFromByLabelLinks) {
    EXPECT_EQ(fs::decode_label_name("MY\\x20DISK"), "MY DISK");
    EXPECT_EQ(fs::decode_label_name("A\\x2fB\\x5c"), "A/B\\");
    EXPECT_EQ(fs::decode_label_name("odd\\x2"), "odd\\x2");
    EXPECT_EQ(fs::decode_label_name("plain"), "plain");

    mkdir("by-label");
    if (::mknod(at("blk").c_str(), S_IFBLK | 0600, makedev(7, 123)) != 0) GTEST_SKIP() << "cannot make a device node";
    ASSERT_EQ(::mknod(at("other").c_str(), S_IFBLK | 0600, makedev(7, 124)), 0);
    symlink("../other", "by-label/OTHER");
    symlink("../blk", "by-label/MY\\x20DISK");
    EXPECT_EQ(fs::label_by_links(at("by-label"), makedev(7, 123)), "MY DISK");
    EXPECT_EQ(fs::label_by_links(at("by-label"), makedev(7, 125)), std::nullopt);
}

TEST_F(HostFs, MountedFileSystemsAreNamedAndNotEntered) {
    mkdir("mnt");
    mkdir("a");
    mkdir("a/b");
    if (!mount("none", "mnt", "tmpfs", 0)) GTEST_SKIP() << "cannot mount here";
    mkdir("mnt/inner");
    mkdir("a/loop");
    ASSERT_TRUE(mount(root.c_str(), "a/loop", nullptr, MS_BIND)) << "bind mount";
    auto fs = make_fs();

    EXPECT_EQ(fs->get_fsname("T:\\MNT\\*.*"), "TMPFS");
    auto own = fs::mount_of(root);
    ASSERT_TRUE(own);
    EXPECT_EQ(fs->get_fsname("T:\\*.*"), fs::fs_display_name(own->fstype));
    ASSERT_EQ(fs->change_dir("T:\\MNT"), 0);
    EXPECT_EQ(fs->get_fsname("T:"), "TMPFS");  // the drive's current directory
    EXPECT_EQ(fs->get_fsname("Q:"), "");
    EXPECT_EQ(fs->get_volume("T:\\MNT\\*.*"), "");  // a tmpfs has no label
    EXPECT_EQ(fs->get_volume("T:\\NOPE\\*.*"), std::nullopt);
    // A directory named whole is measured itself, a mount point as the
    // file system mounted there.
    struct statvfs sv;
    ASSERT_EQ(::statvfs(at("mnt").c_str(), &sv), 0);
    DiskInfo info;
    ASSERT_TRUE(fs->get_dinfo("T:\\MNT", info));
    EXPECT_EQ(info.total_units, sv.f_blocks);
    EXPECT_EQ(info.fs_id, sv.f_fsid);
    EXPECT_EQ(fs->get_fsname("T:\\MNT"), "TMPFS");
    EXPECT_EQ(fs->get_fsname("T:\\mnt\\INNER"), "TMPFS");
    EXPECT_EQ(fs->get_fsname("T:\\A"), fs::fs_display_name(own->fstype));

    // The mount point and the bind mount of the root are listed, never read.
    auto tree = fs->read_dirtree("T:\\");
    std::map<std::string, const DirNode*> top;
    for (const DirNode* n = tree.get(); n; n = n->next.get()) top[n->name] = n;
    ASSERT_EQ(top.size(), 2u) << shape(tree.get());
    ASSERT_TRUE(top.count("mnt"));
    EXPECT_EQ(top["mnt"]->child, nullptr);
    ASSERT_TRUE(top.count("a"));
    std::map<std::string, const DirNode*> below_a;
    for (const DirNode* n = top["a"]->child.get(); n; n = n->next.get()) below_a[n->name] = n;
    ASSERT_EQ(below_a.size(), 2u);
    EXPECT_EQ(below_a["loop"]->child, nullptr);
    EXPECT_EQ(below_a["b"]->child, nullptr);
}

TEST_F(HostFs, LabelOfALabelledFileSystem) {
    mkdir("disk");
    std::string image = at("disk.img");
    std::string make = "truncate -s 4M '" + image + "' && mkfs.ext4 -q -L 'MY DISK' '" + image + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "no mkfs.ext4";
    std::string attach = "mount -o loop '" + image + "' '" + at("disk") + "' >/dev/null 2>&1";
    if (std::system(attach.c_str()) != 0) GTEST_SKIP() << "cannot mount an image here";
    mounts.push_back(at("disk"));
    auto fs = make_fs();
    EXPECT_EQ(fs->get_fsname("T:\\DISK\\*.*"), "EXT4");
    EXPECT_EQ(fs->get_volume("T:\\DISK\\*.*"), "MY DISK");
}

TEST_F(HostFs, DiskFiguresAreStatvfsIn64Bits) {
    auto fs = make_fs();
    DiskInfo info;
    // Other programs may write meanwhile: the free figure must lie between
    // the readings taken before and after.
    struct statvfs before, sv;
    ASSERT_EQ(::statvfs(root.c_str(), &before), 0);
    ASSERT_TRUE(fs->get_dinfo("T:\\*.*", info));
    ASSERT_EQ(::statvfs(root.c_str(), &sv), 0);
    EXPECT_EQ(info.sectors_per_unit, 1u);
    EXPECT_EQ(info.bytes_per_sector, sv.f_frsize);
    EXPECT_EQ(info.total_units, sv.f_blocks);
    EXPECT_GE(info.free_units, std::min(before.f_bavail, sv.f_bavail));
    EXPECT_LE(info.free_units, std::max(before.f_bavail, sv.f_bavail));
    EXPECT_FALSE(fs->get_dinfo("Q:", info));
    ASSERT_TRUE(fs->get_dinfo("C:", info));
    ASSERT_EQ(::statvfs("/", &sv), 0);
    uint64_t total = info.total_units * info.sectors_per_unit * info.bytes_per_sector;
    EXPECT_EQ(total, uint64_t{sv.f_blocks} * sv.f_frsize);
    if (total <= (uint64_t{1} << 32)) GTEST_SKIP() << "the root file system is not above 4 GB here";
    EXPECT_GT(total, uint64_t{1} << 32);
}

// --- the tree ---------------------------------------------------------------------

TEST_F(HostFs, TreeFollowsNoLinkAndKeepsDirectoryOrder) {
    for (const char* d : {"a", "a/b", "a/b/c", "a/Zeta", "x", "x/y", ".hid"}) mkdir(d);
    file("a/file");
    symlink("..", "a/b/up");       // a loop through a link
    symlink(at("x"), "a/tox");     // a link to a directory
    symlink("nowhere", "a/dangling");
    auto fs = make_fs();

    auto tree = fs->read_dirtree("T:\\");
    ASSERT_TRUE(tree);
    std::vector<std::string> top;
    for (const DirNode* n = tree.get(); n; n = n->next.get()) top.push_back(n->name);
    EXPECT_EQ(top, host_order("", false));
    std::string text = shape(tree.get());
    std::vector<std::string> a_order;
    for (const auto& n : host_order("a", false))
        if (n == "b" || n == "Zeta") a_order.push_back(n == "b" ? "b(c)" : "Zeta");
    for (const std::string& part : std::vector<std::string>{".hid", "a(" + a_order[0] + " " + a_order[1] + ")", "x(y)"})
        EXPECT_NE(text.find(part), std::string::npos) << text << " lacks " << part;
    EXPECT_EQ(text.find("up"), std::string::npos) << text;
    EXPECT_EQ(text.find("tox"), std::string::npos) << text;
    EXPECT_EQ(text.find("file"), std::string::npos) << text;

    EXPECT_EQ(shape(fs->read_dirtree("T:\\A\\B").get()), "c");
    EXPECT_EQ(fs->read_dirtree("T:\\A\\B\\C"), nullptr);
    EXPECT_EQ(fs->read_dirtree("T:\\NOPE"), nullptr);
}

TEST_F(HostFs, NamesOfADirectoryWithoutTheirFacts) {
    for (const char* d : {"sub", "sub/inner"}) mkdir(d);
    file("sub/plain.txt");
    symlink("inner", "sub/to_inner");
    symlink("plain.txt", "sub/to_plain");
    symlink("nowhere", "sub/dangling");
    auto fs = make_fs();
    auto flags = [](const std::vector<NameEntry>& v) {
        std::map<std::string, bool> out;
        for (const NameEntry& e : v) out[e.name] = e.dir;
        return out;
    };
    auto sub = fs->read_names("T:\\SUB");  // the path found without regard to case, as searches find it
    ASSERT_TRUE(sub);
    std::vector<std::string> order;
    for (const NameEntry& e : *sub) order.push_back(e.name);
    EXPECT_EQ(order, host_order("sub", true));  // below the root "." and ".." as a search finds them
    EXPECT_EQ(flags(*sub), (std::map<std::string, bool>{{".", true}, {"..", true}, {"inner", true}, {"plain.txt", false},
                                                       {"to_inner", true}, {"to_plain", false}, {"dangling", false}}));
    auto top = fs->read_names("T:\\");
    ASSERT_TRUE(top);
    EXPECT_EQ(flags(*top), (std::map<std::string, bool>{{"sub", true}}));
    EXPECT_FALSE(fs->read_names("T:\\NOPE"));
    EXPECT_FALSE(fs->read_names("T:\\SUB\\PLAIN.TXT"));
}

TEST_F(HostFs, ShortNameTreeShowsTheAliasesOfTheListing) {
    // A directory's alias depends on the files beside it: "LONGDI~1" and
    // "README" are taken by files, so the directories get the next ones.
    for (const char* d : {"longdirectory", "readme", "Program Files", "Program Files/sub dir one", "Program Files/sub dir two",
                          "Program Files/SUBDIR~1", "x"})
        mkdir(d);
    for (const char* f : {"LONGDI~1", "README", "Program Files/subdir~2.txt"}) file(f);
    auto host = make_fs();
    auto view = dos::make_dos_view(*host);

    // The subdirectories of `dir` as the view's search shows them.
    auto listed = [&](const std::string& dir) {
        std::vector<std::string> out;
        FindData f;
        SearchHandle h;
        for (int rc = view->find_first(dir + "\\*.*", 0x37, f, h); rc == 0; rc = view->find_next(h, f))
            if ((f.attrib & ATTR_DIRECTORY) && f.name != "." && f.name != "..") out.push_back(f.name);
        return out;
    };
    auto names = [](const DirNode* n) {
        std::vector<std::string> out;
        for (; n; n = n->next.get()) out.push_back(n->name);
        return out;
    };
    auto tree = view->read_dirtree("T:\\");
    ASSERT_TRUE(tree);
    const std::vector<std::string> top = names(tree.get());
    EXPECT_EQ(top, listed("T:"));
    EXPECT_NE(std::find(top.begin(), top.end(), "LONGDI~2"), top.end()) << shape(tree.get());
    EXPECT_NE(std::find(top.begin(), top.end(), "README~1"), top.end()) << shape(tree.get());
    const DirNode* program = tree.get();
    while (program && program->name != "PROGRA~1") program = program->next.get();
    ASSERT_TRUE(program) << shape(tree.get());
    EXPECT_EQ(names(program->child.get()), listed("T:\\PROGRA~1"));
    EXPECT_EQ(shape(view->read_dirtree("T:\\PROGRA~1").get()), shape(program->child.get()));

    // A namer given to the view names the directories from their 8.3 names.
    auto marked = view->read_dirtree_named("T:\\", [](const std::vector<std::string>& all, const std::vector<size_t>& dirs) {
        std::vector<std::string> out;
        for (size_t i : dirs) out.push_back("<" + all[i] + ">");
        return out;
    });
    std::vector<std::string> expected;
    for (const std::string& n : top) expected.push_back("<" + n + ">");
    EXPECT_EQ(names(marked.get()), expected);
}

TEST_F(HostFs, TreeReportsProgress) {
    for (int i = 0; i < 2000; ++i) mkdir("d" + std::to_string(i));
    auto fs = make_fs();
    std::vector<long> calls;
    auto note = [](void* arg, long dirs) { static_cast<std::vector<long>*>(arg)->push_back(dirs); };
    auto tree = fs->read_dirtree("T:\\", note, &calls);
    long count = 0;
    for (const DirNode* n = tree.get(); n; n = n->next.get()) ++count;
    EXPECT_EQ(count, 2000);
    EXPECT_EQ(calls, (std::vector<long>{1000, 2000}));
}

TEST_F(HostFs, DeepTreeWithFewDescriptors) {
    // Each level holds "d", which goes on, and "e", which holds "f"; 1000 levels.
    constexpr int kDepth = 1000;
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < kDepth; ++i) {
        ASSERT_EQ(::mkdirat(fd, "e", 0755), 0);
        ASSERT_EQ(::mkdirat(fd, "e/f", 0755), 0);
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
        int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    ::close(fd);
    auto fs = make_fs();

    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    struct rlimit low = old;
    low.rlim_cur = std::min<rlim_t>(old.rlim_cur, 128);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    auto tree = fs->read_dirtree("T:\\");
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);

    int depth = 0;
    for (const DirNode* level = tree.get(); level; ++depth) {
        const DirNode* d = nullptr;
        const DirNode* e = nullptr;
        int count = 0;
        for (const DirNode* n = level; n; n = n->next.get(), ++count) (n->name == "d" ? d : e) = n;
        ASSERT_EQ(count, 2) << "level " << depth;
        ASSERT_TRUE(d && e) << "level " << depth;
        ASSERT_TRUE(e->child && e->child->name == "f" && !e->child->next) << "level " << depth;
        level = d->child.get();
    }
    EXPECT_EQ(depth, kDepth);
}

// --- files -------------------------------------------------------------------------

TEST_F(HostFs, ReadFileByPcPath) {
    mkdir("lib");
    file("lib/Files.bbs", "main.c  The program\n");
    ASSERT_EQ(::mkfifo(at("lib/fifo").c_str(), 0644), 0);
    auto fs = make_fs();
    std::string text = "unchanged";
    EXPECT_TRUE(fs->read_file("T:\\LIB\\FILES.BBS", text));
    EXPECT_EQ(text, "main.c  The program\n");
    text = "unchanged";
    EXPECT_FALSE(fs->read_file("T:\\LIB\\MISSING", text));
    EXPECT_FALSE(fs->read_file("T:\\LIB", text));
    EXPECT_FALSE(fs->read_file("T:\\LIB\\FIFO", text));  // and does not wait for a writer
    EXPECT_FALSE(fs->read_file("Q:\\X", text));
    EXPECT_EQ(text, "unchanged");
}

TEST_F(HostFs, ReadFileInPieces) {
    std::string content;
    for (int i = 0; i < 100000; ++i) content += "line " + std::to_string(i) + "\n";
    file("big.txt", content);
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0644), 0);
    auto fs = make_fs();
    std::string got;
    int pieces = 0;
    EXPECT_TRUE(fs->read_file_pieces("T:\\BIG.TXT", [&](std::string_view piece) {
        got.append(piece);
        return ++pieces > 0;
    }));
    EXPECT_EQ(got, content);
    EXPECT_GT(pieces, 1);
    pieces = 0;
    EXPECT_TRUE(fs->read_file_pieces("T:\\BIG.TXT", [&](std::string_view) { return ++pieces < 1; }));
    EXPECT_EQ(pieces, 1);  // the reader stopped it
    EXPECT_TRUE(fs->read_file_pieces("T:\\BIG.TXT", {}));
    EXPECT_FALSE(fs->read_file_pieces("T:\\FIFO", {}));
    EXPECT_FALSE(fs->read_file_pieces("T:\\", {}));
    EXPECT_FALSE(fs->read_file_pieces("T:\\MISSING", {}));
}

}  // namespace
}  // namespace qx::host
