// The listing's pure pieces: the mask form, date and time texts, the sort
// order and the size fields of every layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "lister/lister.h"
#include "tests/support/sim_pc.h"

namespace qx {
namespace {

// The listing order written plainly, one pair at a time: <0 when `a` comes
// first, >0 when `b` does. The table sort must agree with it.
int file_compare(const Context& c, const FileEntry& a, const FileEntry& b) {
    const FileOpts& o = *c.settings.foi;
    const bool rev = o.reversesort != 0;
    // With grouping on, directories and files are split before any key is read, and the reverse
    // flag flips which group leads: da != rev holds for a directory when ascending and for a file
    // when reversed. Example: rev set, a a file, b a directory: da is false and rev true, so the
    // result is -1 and the file comes first.
    if (o.dirsfirst) {
        bool da = (a.attrib & ATTR_DIRECTORY) != 0;
        bool db = (b.attrib & ATTR_DIRECTORY) != 0;
        if (da != db) return (da != rev) ? -1 : 1;
    }
    // Swapping the pair after the grouping test turns every key below descending without touching
    // the rule for groups.
    const FileEntry& x = rev ? b : a;  // the entry that comes first when ascending
    const FileEntry& y = rev ? a : b;
    switch (o.sorttype) {
    case SortType::Name:
    case SortType::Extension:
        // Both types compare only sort_key, so the extension order depends on how that key is
        // built; ties return 0 and keep their place in a stable sort.
        return x.sort_key.compare(y.sort_key);
    case SortType::Size:
        // Sizes compare as 64-bit values, so 5000000000 sorts above 3000000000; equal sizes fall
        // back to the key, which the swap above also turns descending.
        if (x.size != y.size) return x.size < y.size ? -1 : 1;
        return x.sort_key.compare(y.sort_key);
    case SortType::Date:
        // The full time first: it orders years the packed date cannot hold.
        if (x.mtime != y.mtime) return x.mtime < y.mtime ? -1 : 1;
        // Entries built in these tests never set mtime, so it ties and the packed date, then the
        // packed time, decide; a later day beats an earlier hour, as in the "date before time"
        // case.
        if (x.fdate != y.fdate) return x.fdate < y.fdate ? -1 : 1;
        if (x.ftime != y.ftime) return x.ftime < y.ftime ? -1 : 1;
        return x.sort_key.compare(y.sort_key);
    // Any other type, the unsorted one among them, calls every pair equal, so only the grouping
    // moves entries and a stable sort keeps the directory's order inside each group.
    default:
        return 0;
    }
}


// Packs a date as the entries hold it: years since 1980 from bit 9, month from bit 5, day in the
// low five bits. Example: 1995-03-03 gives (15 << 9) | (3 << 5) | 3 = 7779.
uint32_t pack_date(int y, int m, int d) { return static_cast<uint32_t>(((y - 1980) << 9) | (m << 5) | d); }
// Packs a time with the hour from bit 11, the minute from bit 5 and half the seconds in the low
// bits, so 58 and 59 seconds both store 29. Example: 13:07 gives 26624 + 224 = 26848.
uint32_t pack_time(int h, int m, int s = 0) { return static_cast<uint32_t>((h << 11) | (m << 5) | (s / 2)); }

TEST(Align, MaskForm) {
    struct Case {
        std::string in, out;
    };
    const std::vector<Case> cases = {
        {"*.*", "????????.???"},
        {"*", "????????.   "},
        {"Program.Files.Old", "PROGRAM .FIL"},
        {"readme.txt", "README  .TXT"},
        {"AB*", "AB??????.   "},
        {"*.T*", "????????.T??"},
        {"A?C.X", "A?C     .X  "},
        {"MY FILE.TXT", "MY      .TXT"},
        {"ABCDEFGHIJ.TEXT", "ABCDEFGH.TEX"},
        {".profile", "        .   "},
        {"C:X", "        .   "},
        {"A\\B", "        .   "},
        {"A/B", "        .   "},
        {"A<B", "        .   "},
        {"A>B", "        .   "},
        {"A|B", "        .   "},
        {"", "        .   "},
        {std::string(255, 'n'), "NNNNNNNN.   "},
    };
    for (const Case& k : cases) EXPECT_EQ(align(k.in), k.out) << "input: " << k.in;
}

TEST(MaskCompare, QuestionMarkOnEitherSideMatchesAnything) {
    struct Case {
        std::string name, mask;
        bool match;
    };
    // Both sides pass through align first, so "*" alone has a blank extension and fails against
    // README.TXT, while READ.ME fails README.* because its stem has blanks where the mask has
    // letters.
    const std::vector<Case> cases = {
        {"readme.txt", "*.*", true},
        {"README.TXT", "*", false},
        {"README", "*", true},
        {"README", "*.*", true},
        {"prog.exe", "*.EXE", true},
        {"prog.exe", "*.EX", false},
        {"tools.exe", "T*.E?E", true},
        {"Program.Files.Old", "PROGRAM.FIL", true},
        {"Program.Files.Old", "*.OLD", false},
        {"README.TXT", "README.*", true},
        {"READ.ME", "README.*", false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(mask_compare(align(k.name), align(k.mask)), k.match) << k.name << " vs " << k.mask;
    // "?" counts on either side, and a short text never matches.
    EXPECT_TRUE(mask_compare("A???????.???", "ABCDEFGH.TXT"));
    EXPECT_TRUE(mask_compare("ABCDEFGH.TXT", "A???????.???"));
    // The left side must hold the full 12 characters: a three-character text fails even against an
    // all-"?" mask.
    EXPECT_FALSE(mask_compare("ABC", "????????.???"));
}

TEST(DateTimeText, PackedFieldsBecomeTexts) {
    // gtfdate writes month-day-year, the month padded to two places with a space and the year cut
    // to its last two digits. 2107 is the last year seven bits above 1980 hold (1980 + 127) and
    // shows as 07.
    EXPECT_EQ(gtfdate(pack_date(1995, 3, 3)), " 3-03-95");
    EXPECT_EQ(gtfdate(pack_date(2003, 7, 14)), " 7-14-03");
    EXPECT_EQ(gtfdate(pack_date(1980, 1, 1)), " 1-01-80");
    EXPECT_EQ(gtfdate(pack_date(2000, 12, 31)), "12-31-00");
    EXPECT_EQ(gtfdate(pack_date(2107, 12, 31)), "12-31-07");
    // gtftime uses a 12-hour clock marked a or p, shows hour 0 as 12a and hour 12 as 12p, and
    // drops the seconds.
    EXPECT_EQ(gtftime(pack_time(0, 5)), "12:05a");
    EXPECT_EQ(gtftime(pack_time(11, 59, 58)), "11:59a");
    EXPECT_EQ(gtftime(pack_time(12, 30)), "12:30p");
    EXPECT_EQ(gtftime(pack_time(13, 7)), " 1:07p");
    EXPECT_EQ(gtftime(pack_time(23, 59)), "11:59p");
}

// An entry as the listing holds it.
struct EntryShape {
    std::string name;
    uint64_t size = 0;
    // Defaults to a plain archive file, so a case written as {"A", 10} is a ten-byte file and only
    // a third value of ATTR_DIRECTORY makes a directory.
    int attrib = ATTR_ARCHIVE;
    uint32_t fdate = 0;
    uint32_t ftime = 0;
};

// One ordering case: the options to set, the entries in the directory's order and the names
// expected after sorting.
struct SortCase {
    const char* what;
    SortType sorttype;
    int reversesort, dirsfirst;
    std::vector<EntryShape> in;
    std::vector<std::string> order;
};

TEST(FileCompare, OrderOfTheListing) {
    const int D = ATTR_DIRECTORY;
    using enum SortType;
    // The rows mix case-differing names, an underscore and a digit, sizes past 32 bits and ties on
    // each key, each with and without reverse and grouping.
    const std::vector<SortCase> cases = {
        {"size, unsigned 64-bit", Size, 0, 1,
         {{"A", 10}, {"B", 2}, {"C", 3000000000u}, {"D", 5000000000ull}},
         {"B", "A", "C", "D"}},
        {"size reversed", Size, 1, 1,
         {{"A", 10}, {"B", 2}, {"C", 3000000000u}},
         {"C", "A", "B"}},
        {"equal sizes by name", Size, 0, 1,
         {{"b", 7}, {"C", 7}, {"a", 7}, {"Z", 1}},
         {"Z", "a", "b", "C"}},
        {"equal sizes reversed by name descending", Size, 1, 1,
         {{"b", 7}, {"C", 7}, {"a", 7}},
         {"C", "b", "a"}},
        {"directories first with reverse order", Name, 1, 1,
         {{"A.C"}, {"SRC", 0, D}, {"Z.C"}, {"BIN", 0, D}, {"M.C"}},
         {"Z.C", "M.C", "A.C", "SRC", "BIN"}},
        {"directories first", Name, 0, 1,
         {{"A.C"}, {"SRC", 0, D}, {"Z.C"}, {"BIN", 0, D}},
         {"BIN", "SRC", "A.C", "Z.C"}},
        {"no grouping", Name, 0, 0,
         {{"B.C"}, {"SRC", 0, D}, {"A.C"}},
         {"A.C", "B.C", "SRC"}},
        {"extension order", Extension, 0, 1,
         {{"Z.TX"}, {"README"}, {"B.TXT"}, {"C.H"}, {"A.TX"}, {"B.CPP"}, {"A.C"}},
         {"README", "A.C", "B.CPP", "C.H", "A.TX", "B.TXT", "Z.TX"}},
        {"extension of the last dot", Extension, 0, 1,
         {{"x.tar.gz"}, {"y.gz"}, {"a.tar"}},
         {"x.tar.gz", "y.gz", "a.tar"}},
        {"case-blind names", Name, 0, 1,
         {{"abd"}, {"Abc"}},
         {"Abc", "abd"}},
        {"underscore before letters, digits before both", Name, 0, 1,
         {{"b"}, {"_x"}, {"A"}, {"9"}},
         {"9", "_x", "A", "b"}},
        {"shorter key first", Name, 0, 1,
         {{"AB"}, {"A"}},
         {"A", "AB"}},
        {"date before time", Date, 0, 1,
         {{"LATE", 0, ATTR_ARCHIVE, pack_date(1995, 1, 3), pack_time(1, 0)},
          {"EARLY", 0, ATTR_ARCHIVE, pack_date(1995, 1, 2), pack_time(23, 0)},
          {"TIE2", 0, ATTR_ARCHIVE, pack_date(1995, 1, 2), pack_time(23, 0)}},
         {"EARLY", "TIE2", "LATE"}},
        {"date reversed", Date, 1, 1,
         {{"LATE", 0, ATTR_ARCHIVE, pack_date(1995, 1, 3), pack_time(1, 0)},
          {"EARLY", 0, ATTR_ARCHIVE, pack_date(1995, 1, 2), pack_time(23, 0)}},
         {"LATE", "EARLY"}},
        {"unsorted keeps the directory's order within groups", None, 0, 1,
         {{"Z"}, {"SRC", 0, D}, {"A"}, {"BIN", 0, D}, {"M"}},
         {"SRC", "BIN", "Z", "A", "M"}},
        {"unsorted reversed puts files first", None, 1, 1,
         {{"Z"}, {"SRC", 0, D}, {"A"}},
         {"Z", "A", "SRC"}},
    };
    for (const SortCase& k : cases) {
        sim::SimPC pc;
        Settings setup;
        Context c(pc.platform(), Variant::Os2, setup);
        setup.foi->sorttype = k.sorttype;
        setup.foi->reversesort = k.reversesort;
        setup.foi->dirsfirst = k.dirsfirst;
        for (const EntryShape& s : k.in) {
            // sort_key is left unset, so sort_entries must build the keys itself for these orders
            // to come out.
            auto e = std::make_unique<FileEntry>();
            e->name = s.name;
            e->size = s.size;
            e->attrib = s.attrib;
            e->fdate = s.fdate;
            e->ftime = s.ftime;
            c.listing.show.push_back(std::move(e));
        }
        // count is kept equal to the number of entries pushed.
        c.listing.count = static_cast<int>(c.listing.show.size());
        sort_entries(c);
        std::vector<std::string> got;
        for (const auto& e : c.listing.show) got.push_back(e->name);
        EXPECT_EQ(got, k.order) << k.what;
    }
}

// The table sort must give exactly the order of file_compare, for every
// sort type, direction and grouping, ties included.
TEST(FileCompare, TableSortFollowsTheComparison) {
    // A fixed-seed linear congruential generator, so every run draws the same 300 entries; the low
    // 8 bits of the state are dropped before the modulus.
    uint32_t seed = 12345;
    auto rnd = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    // Stems that differ only by case, sit at and past eight characters, hold one or several dots,
    // or start with an underscore or a digit, so keys collide often.
    const std::vector<std::string> stems = {"a", "A", "ab", "abcdefgh", "abcdefghi", "ABCDEFGHIJ", "_x", "9", "b.c",
                                            "b.cpp", "longer.name.tar.gz", "x.TX", "y.txt", ".c", "README"};
    // Every sort type numbered 0 through 4, ascending and reversed, with and without grouping: 20
    // runs.
    for (int type = 0; type <= 4; ++type) {
        for (int rev = 0; rev <= 1; ++rev) {
            for (int group = 0; group <= 1; ++group) {
                sim::SimPC pc;
                Settings setup;
                Context c(pc.platform(), Variant::Os2, setup);
                setup.foi->sorttype = static_cast<SortType>(type);
                setup.foi->reversesort = rev;
                setup.foi->dirsfirst = group;
                std::vector<std::string> names;
                for (int i = 0; i < 300; ++i) {
                    auto e = std::make_unique<FileEntry>();
                    // About a third of the names get a digit 0 to 3 appended; the rest repeat a
                    // bare stem, which gives many duplicate names.
                    e->name = stems[rnd(static_cast<uint32_t>(stems.size()))] + (rnd(3) ? "" : std::to_string(rnd(4)));
                    // Sizes, dates and times take only a few values each, so ties on every key are
                    // common and the tie breaks are exercised; mtime is never set.
                    e->size = rnd(4) * 1000000000ull;
                    e->fdate = rnd(3);
                    e->ftime = rnd(3);
                    e->attrib = rnd(4) ? ATTR_ARCHIVE : ATTR_DIRECTORY;
                    // desc_index stands for the entry's identity, since equal names cannot tell
                    // entries apart.
                    e->desc_index = i;  // identifies the entry
                    c.listing.show.push_back(std::move(e));
                }
                c.listing.count = static_cast<int>(c.listing.show.size());
                std::vector<FileEntry*> model;
                for (auto& e : c.listing.show) {
                    // Keys are built before the model sort because file_compare reads sort_key;
                    // sort_entries then runs on the same entries.
                    make_sort_key(c, *e);
                    model.push_back(e.get());
                }
                // The model is a stable sort, so equal entries keep their insertion order, and the
                // table sort must match it exactly, ties included.
                std::stable_sort(model.begin(), model.end(),
                                 [&c](const FileEntry* a, const FileEntry* b) { return file_compare(c, *a, *b) < 0; });
                sort_entries(c);
                // ASSERT_EQ leaves the test at the first mismatch instead of reporting every later
                // position.
                for (size_t i = 0; i < model.size(); ++i)
                    ASSERT_EQ(c.listing.show[i]->desc_index, model[i]->desc_index)
                        << "type " << type << " reverse " << rev << " dirsfirst " << group << " at " << i;
            }
        }
    }
}

// The size field of one cell, read back from the screen.
struct SizeCase {
    uint64_t size;
    // The layout, one to four cells per row; filekbdisp and commas are copied into FileOpts before
    // printing.
    int columns;
    int filekbdisp;
    int commas;
    std::string field;   // as shown
    char unit;           // 'k', 'm' or 0: the mark and its colour
    int number_color;    // colour of the figure's last digit
};

TEST(SizeField, EveryLayout) {
    // Distinct colours, so each case shows which of the size colours it took.
    constexpr int SIZE = 0x01, KB = 0x02, KBK = 0x03, MB = 0x04, MBM = 0x05, FKB = 0x06, FKBK = 0x08, FMB = 0x09,
                  FMBM = 0x0A, DIR = 0x0B;
    // Kilobytes are bytes divided by 1024 and rounded up (1 and 1024 give 1k, 1025 gives 2k,
    // 999999 gives 977k); megabytes are millions of bytes cut, not rounded, to one decimal
    // (123456789 gives 123.4m). Without filekbdisp a figure stays in bytes while it fits: up to
    // 999,999 in one to three columns, up to 99,999 in four, where 9999 × 1024 = 10238976 is the
    // last kilobyte figure. Forced units take the Force colours, chosen ones the plain KB and MB
    // colours.
    const std::vector<SizeCase> cases = {
        {999999, 1, 0, 1, "  999,999 ", 0, SIZE},
        {999999, 2, 0, 1, " 999,999", 0, SIZE},
        {999999, 3, 0, 1, " 999,999", 0, SIZE},
        {999999, 4, 0, 1, "   977k", 'k', FKB},
        {999999, 1, 0, 0, "   999999 ", 0, SIZE},
        {1000000, 1, 0, 1, "      977k", 'k', FKB},
        {1000000, 2, 0, 1, "    977k", 'k', FKB},
        {1000000, 3, 0, 1, "    977k", 'k', FKB},
        {1000000, 4, 0, 1, "   977k", 'k', FKB},
        {150000000, 1, 0, 1, "   150. 0m", 'm', FMB},
        {150000000, 2, 0, 1, "  150.0m", 'm', FMB},
        {150000000, 3, 0, 1, "  150.0m", 'm', FMB},
        {150000000, 4, 0, 1, " 150.0m", 'm', FMB},
        {123456789, 1, 0, 1, "   123. 4m", 'm', FMB},
        {99999, 4, 0, 1, " 99,999", 0, SIZE},
        {100000, 4, 0, 1, "    98k", 'k', FKB},
        {10238976, 4, 0, 1, " 9,999k", 'k', FKB},   // 9,999 kilobytes: the last in kilobytes
        {10238977, 4, 0, 1, "  10.2m", 'm', FMB},
        {102399000, 2, 0, 1, "  102.3m", 'm', FMB},   // 100,000 kilobytes do not fit
        {5000000000ull, 2, 0, 1, " 5000.0m", 'm', FMB},
        {1, 2, 1, 1, "      1k", 'k', KB},
        {1024, 2, 1, 1, "      1k", 'k', KB},
        {1025, 2, 1, 0, "      2k", 'k', KB},
        {999999, 1, 1, 1, "      977k", 'k', KB},
        {150000000, 2, 1, 1, "  150.0m", 'm', MB},
        {0, 2, 0, 1, "       0", 0, SIZE},
    };
    for (const SizeCase& k : cases) {
        sim::SimPC pc(132, 25);
        Settings setup;
        Context c(pc.platform(), Variant::Os2, setup);
        c.listing.fs_type = FsClass::Fat;
        c.listing.columns = k.columns;
        c.term.screenwidth = 132;
        FileOpts& o = *setup.foi;
        o.filekbdisp = k.filekbdisp;
        o.commas = k.commas;
        o.easizedisp = 0;
        o.FileSize = SIZE, o.KbSizeColor = KB, o.KbSizeKColor = KBK, o.MbSizeColor = MB, o.MbSizeMColor = MBM;
        o.ForceKbSizeColor = FKB, o.ForceKbSizeKColor = FKBK, o.ForceMbSizeColor = FMB, o.ForceMbSizeMColor = FMBM;
        o.FileDIR = DIR;
        auto e = std::make_unique<FileEntry>();
        e->name = "A.B";
        e->size = k.size;
        e->fdate = (15 << 9) | (1 << 5) | 1;  // " 1-01-95"
        e->ftime = 1 << 11;                   // " 1:00a"
        c.listing.show.push_back(std::move(e));
        c.listing.count = 1;
        // The one entry is printed at index 0, and the test then reads row 0 of the screen.
        final(c, 0);
        // The size field starts at column 16 in the one-column layout and at 12 in the others.
        const int at = k.columns == 1 ? 16 : 12;
        // Screen rows come back without trailing blanks, as the clear_eol test of the simulated PC
        // shows, so 40 spaces are added before cutting the expected width.
        const std::string row = pc.row(0) + std::string(40, ' ');
        const std::string what = std::to_string(k.size) + " in " + std::to_string(k.columns) + " columns";
        EXPECT_EQ(row.substr(at, k.field.size()), k.field) << what;
        // Index of the figure's last character: in one column a size in bytes is followed by one
        // blank, so it steps back one. Example: "  999,999 " at 16 gives 16 + 10 - 1 - 1 = 24.
        const int last = at + static_cast<int>(k.field.size()) - 1 - (k.columns == 1 && !k.unit ? 1 : 0);
        if (k.unit) {
            // The unit mark takes the K or M colour of the figure's family, plain for KB and MB
            // and forced otherwise, and the digit before it takes the figure's colour.
            EXPECT_EQ(pc.attr(last, 0), k.unit == 'k' ? (k.number_color == KB ? KBK : FKBK)
                                                       : (k.number_color == MB ? MBM : FMBM))
                << what;
            EXPECT_EQ(pc.attr(last - 1, 0), k.number_color) << what;
        } else {
            EXPECT_EQ(pc.attr(last, 0), k.number_color) << what;
        }
        EXPECT_EQ(c.listing.show[0], nullptr) << "the entry is released once printed";
    }
}

TEST(SizeField, DirectoryMark) {
    const std::vector<std::pair<int, std::string>> cases = {
        {1, "   <DIR>  "}, {2, "  <DIR> "}, {3, "  <DIR> "}, {4, " <DIR> "}};
    for (const auto& [columns, field] : cases) {
        sim::SimPC pc(132, 25);
        Settings setup;
        Context c(pc.platform(), Variant::Os2, setup);
        c.listing.columns = columns;
        setup.foi->FileDIR = 0x0B;
        setup.foi->easizedisp = 0;
        auto e = std::make_unique<FileEntry>();
        e->name = "SRC";
        e->attrib = ATTR_DIRECTORY;
        e->fdate = (15 << 9) | (1 << 5) | 1;  // " 1-01-95"
        e->ftime = 1 << 11;                   // " 1:00a"
        c.listing.show.push_back(std::move(e));
        c.listing.count = 1;
        final(c, 0);
        const int at = columns == 1 ? 16 : 12;
        // Two spaces stand in for the trailing blanks the row drops.
        EXPECT_EQ((pc.row(0) + "  ").substr(static_cast<size_t>(at), field.size()), field) << columns;
        // The colour is checked on the "<" of the mark, found by its place in the expected field.
        EXPECT_EQ(pc.attr(at + static_cast<int>(field.find('<')), 0), 0x0B);
    }
}

// The class of every kind of file-system name, as get_fsname reports it or
// as the host's mount table spells it.
TEST(FsClassOf, EveryFileSystemName) {
    using enum FsClass;
    // Names match without regard to case; the FAT and CD names map to their own classes, and every
    // other name here, "newfs" included, falls to Hpfs.
    const std::pair<const char*, FsClass> classes[] = {
        {"vfat", Fat}, {"msdos", Fat}, {"FAT", Fat}, {"iso9660", Cdfs}, {"udf", Cdfs}, {"CDFS", Cdfs},
        {"hpfs", Hpfs}, {"HPFS", Hpfs}, {"ext4", Hpfs}, {"EXT2", Hpfs}, {"btrfs", Hpfs}, {"xfs", Hpfs},
        {"zfs", Hpfs}, {"tmpfs", Hpfs}, {"overlay", Hpfs}, {"nfs4", Hpfs}, {"cifs", Hpfs}, {"ntfs3", Hpfs},
        {"exfat", Hpfs}, {"fuseblk", Hpfs}, {"fuse.sshfs", Hpfs}, {"proc", Hpfs}, {"PROC", Hpfs}, {"sysfs", Hpfs},
        {"devpts", Hpfs}, {"cgroup2", Hpfs}, {"fusectl", Hpfs}, {"binfmt_misc", Hpfs}, {"mqueue", Hpfs}, {"newfs", Hpfs},
    };
    for (const auto& [type, cls] : classes) EXPECT_EQ(fs_class_of(type), cls) << type;
}

}  // namespace
}  // namespace qx
