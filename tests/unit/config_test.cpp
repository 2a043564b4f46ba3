// The QX.INI format: key table, decoders, line rules and the lister's reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "config/config.h"
#include "config/settings.h"
#include "lister/lister.h"
#include "platform/path.h"
#include "tests/support/null_machine.h"

namespace qx {
namespace {

using Reader = test::IniReader;  // a context that has read its QX.INI
// Program path handed to read_ini_file and the file the search cases treat as lying beside it; in
// those cases INI is the one read whenever no earlier candidate exists.
constexpr const char* EXE = test::INI_EXE;
constexpr const char* INI = test::INI_BESIDE;

// Renders bytes for failure messages: each byte outside 0x20..0x7E becomes an uppercase \xHH
// escape, so "a\tb" prints as "a\x09b" and NUL or UTF-8 bytes stay visible.
std::string printable(std::string_view s) {
    std::string out;
    for (unsigned char ch : s) {
        if (ch >= 0x20 && ch < 0x7F) out.push_back(static_cast<char>(ch));
        else {
            // "\xHH" plus its terminator takes five bytes, which fits in eight.
            char buf[8];
            snprintf(buf, sizeof buf, "\\x%02X", ch);
            out += buf;
        }
    }
    return out;
}

// --- key table -----------------------------------------------------------------

std::set<std::string> names_in(unsigned scope) {
    // Collects the names of keys whose scope bitmask shares any bit with `scope`. Being a set, it
    // yields distinct names, and passing IN_OS2 | IN_DOS gives the union.
    std::set<std::string> out;
    for (const KeyDef& k : key_table())
        if (k.scope & scope) out.insert(k.name);
    return out;
}

// The first figure counts table entries, while the other three count distinct names through
// names_in. Adding a key changes all four, and a key kept out of IN_DOS must also join os2_only
// below.
TEST(Config, KeyTableCountsPerProgram) {
    EXPECT_EQ(key_table().size(), 98u);
    EXPECT_EQ(names_in(IN_OS2).size(), 96u);
    EXPECT_EQ(names_in(IN_DOS).size(), 90u);
    EXPECT_EQ(names_in(IN_UPDATER).size(), 96u);

    // Names the OS/2 lister knows but the DOS one does not; exactly six are expected.
    std::set<std::string> os2_only;
    for (const std::string& n : names_in(IN_OS2))
        if (!names_in(IN_DOS).count(n)) os2_only.insert(n);
    EXPECT_EQ(os2_only, (std::set<std::string>{"SerialNumberText", "SerialNumber", "HpfsColumns", "HpfsCase",
                                               "EaSizeColor", "EaSizeDisplay"}));
    // The updater's vocabulary, as it lists it.
    const std::set<std::string> updater = {
        "ClsColor", "HeaderName", "HeaderVersion", "VolumeText", "LabelFileSysType", "DirectoryOf",
        "DirectoryText", "SeparatorLines", "FileSize", "FileDIR", "FileDate", "FileTime", "FileAttribs",
        "Description", "FooterText", "DiskBytes", "FileBytes", "TotalFiles", "HiddenFiles", "DirectoryColor",
        "DefaultColor", "DirScanBgColor", "DirScanLineColor", "PauseColor", "KbSizeColor", "KbSizeKColor",
        "MbSizeColor", "MbSizeMColor", "ForceKbSizeColor", "ForceKbSizeKColor", "ForceMbSizeColor",
        "ForceMbSizeMColor", "ClearScreen", "Pause", "SortType", "ReverseSort", "FatColumns", "UseColor",
        "DirCase", "FileCase", "MiscCase", "DirsFirst", "HorizontalSort", "FilesOnly", "AllFiles", "DateChar",
        "TimeChar", "FileKbDisplay", "SumKbDisplay", "UseCommas", "WideColumns", "BareDisplay", "AutoSelect",
        "AutoSelectMin", "AutoSelectMax", "AutoDescribe", "UseMask", "DOSFileMask", "DOSFileMaskColor",
        "OS2FileMask", "OS2FileMaskColor", "DescribeMax", "VerticalLine", "HorizontalLine", "CenterDown",
        "CenterUp", "DTVerticalLine", "DTHorizontalLine", "DTCenterRight", "DTHalfRight", "StripField",
        "HiBitFilter", "OS2Quorvex", "DOSQuorvex", "HpfsCase", "HpfsColumns", "Slash_E_List", "Slash_E_Help",
        "Slash_E_Desc", "Slash_S_List", "Slash_S_Help", "Slash_S_Desc", "Slash_T_List", "Slash_T_Help",
        "Slash_T_Desc", "Slash_V_List", "Slash_V_Help", "Slash_V_Desc", "Slash_X_List", "Slash_X_Help",
        "Slash_X_Desc", "Slash_Z_List", "Slash_Z_Help", "Slash_Z_Desc", "EaSizeDisplay", "EaSizeColor"};
    // Exact comparison: a key added to or dropped from the updater's scope fails here until this
    // list changes.
    EXPECT_EQ(names_in(IN_UPDATER), updater);
}

// Keys with a negative field are skipped. Each remaining field number may be claimed once, and the
// final count check then requires F_COUNT distinct claims.
TEST(Config, EveryFieldHasOneKeyAndSwitchKeysNameTheirSwitch) {
    std::set<int> fields;
    for (const KeyDef& k : key_table()) {
        if (k.field >= 0) {
            EXPECT_TRUE(fields.insert(k.field).second) << k.name;
        }
        std::string n = k.name;
        // rfind at position 0 is a prefix test. n[6] is the letter after "Slash_", so
        // "Slash_Z_Desc" must carry an arg whose SLASH_LETTERS entry is 'Z'.
        if (n.rfind("Slash_", 0) == 0) {
            EXPECT_EQ(SLASH_LETTERS[static_cast<size_t>(k.arg)], n[6]) << n;
        }
        // Both the mask key and its colour key match "FileMask". A leading 'D' selects the DOS
        // family, anything else the OS/2 family.
        if (n.find("FileMask") != std::string::npos) {
            EXPECT_EQ(k.arg, n[0] == 'D' ? MASK_FAMILY_DOS : MASK_FAMILY_OS2) << n;
        }
    }
    EXPECT_EQ(fields.size(), static_cast<size_t>(F_COUNT));
}

// The cases pin three rules. Matching ignores case, so "DTHALFRIGHT" is found. A prefix or a
// longer name is not a match ("ClsColo", "ClsColorX"). A key outside the scope is not found:
// SerialNumber is absent from DOS and the updater, and OS2Quorvex is found only in the updater's
// scope.
TEST(Config, FindKeyIsExactCaseBlindAndScoped) {
    struct Case {
        const char* name;
        unsigned scope;
        const char* found;  // the key's own name; nullptr: none
    } const cases[] = {
        {"slash_z_desc", IN_OS2, "Slash_Z_Desc"}, {"DTHALFRIGHT", IN_DOS, "DTHalfRight"},
        {"ClsColo", IN_OS2, nullptr},             {"ClsColorX", IN_OS2, nullptr},
        {"SerialNumber", IN_DOS, nullptr},        {"SerialNumber", IN_UPDATER, nullptr},
        {"OS2Quorvex", IN_OS2, nullptr},          {"os2quorvex", IN_UPDATER, "OS2Quorvex"},
    };
    for (const Case& k : cases) {
        // Adds the name and scope to every failure reported inside this iteration.
        SCOPED_TRACE(::testing::Message() << k.name << " in scope " << k.scope);
        const KeyDef* def = find_key(k.name, k.scope);
        if (!k.found) {
            EXPECT_EQ(def, nullptr);
        } else {
            // ASSERT stops the test here, so def->name below is never read through a null pointer.
            ASSERT_NE(def, nullptr);
            EXPECT_STREQ(def->name, k.found);
        }
    }
}

// Each field gets 1000 plus its own number, so a field that setting() routes to the wrong member
// shows up as a wrong value.
TEST(Config, SettingFollowsTheRecordOrder) {
    FileOpts fo;
    for (int f = 0; f < F_COUNT; ++f) setting(fo, f) = 1000 + f;
    EXPECT_EQ(fo.ClsColor, 1000 + F_ClsColor);
    EXPECT_EQ(fo.EaSizeColor, 1000 + F_EaSizeColor);
    EXPECT_EQ(static_cast<int>(fo.sorttype), 1000 + F_sorttype);
    EXPECT_EQ(static_cast<int>(fo.coloropt), 1000 + F_coloropt);
    EXPECT_EQ(fo.describemax, 1000 + F_describemax);
    EXPECT_EQ(fo.easizedisp, 1000 + F_easizedisp);
    // The record declares its int-sized fields in SettingField order (then
    // num_masks): field f is the f-th int of the record.
    static_assert(sizeof(FileOpts) == (F_COUNT + 1) * sizeof(int));
    // By the static_assert, F_COUNT + 1 ints are exactly sizeof(FileOpts), so the copy covers the
    // whole record and nothing past it.
    int fields[F_COUNT + 1];
    std::memcpy(fields, &fo, sizeof fields);
    for (int f = 0; f < F_COUNT; ++f) EXPECT_EQ(fields[f], 1000 + f) << f;
    // Reading through a const reference after a direct write checks that the const overload of
    // setting reaches the same member.
    const FileOpts& cfo = fo;
    fo.hpfs_show = 5;
    EXPECT_EQ(setting(cfo, F_hpfs_show), 5);
}

// --- decoders ------------------------------------------------------------------

TEST(Config, ConvertColor) {
    // Attributes pack the foreground in the low three bits, bright as 0x08, the background in bits
    // 4..6 and blinking as 0x80. "Bright White on Red" is 0x40 | 0x08 | 0x07 = 0x4F. The cases
    // also pin quirks: a bare number reads as 0, a doubled space or a trailing "on" drops the
    // background, and in "White Red" the later word wins (0x04).
    struct Case {
        const char* text;
        int attr;
    } cases[] = {
        {"Bright White on Red", 0x4F}, {"Blinking Yellow", 0x86}, {"On Blue", 0x10},
        {"7", 0}, {"", 0}, {"White on  Red", 0x07}, {"White on", 0x07}, {"White on ", 0x07},
        {"bright blue ON magenta", 0x59}, {"Black on White", 0x70}, {"Red on Black", 0x04},
        {"White Red", 0x04}, {"on red blink", 0x80}, {"Blue on Redder", 0x01},
        {"Blinking Bright Cyan on Green", 0x80 | 0x08 | 0x20 | 0x03}, {"Blueish", 0x01},
        {"Cyan on_Red", 0x43},
    };
    for (const Case& t : cases) EXPECT_EQ(convert_color(t.text), t.attr) << t.text;
}

TEST(Config, ConvertBitOption) {
    // Only a whole, case-blind YES, TRUE or ON gives 1. "1", "Y" and "yes please" all give 0.
    for (const char* yes : {"YES", "yes", "True", "on", "oN"}) EXPECT_EQ(convert_bit_option(yes), 1) << yes;
    for (const char* no : {"NO", "1", "yes please", "", "ONE", "Y"}) EXPECT_EQ(convert_bit_option(no), 0) << no;
}

// Takes an optional sign and leading digits, stopping at the first other character ("5x" is 5). No
// digits gives 0, and a value beyond int range clamps to INT_MAX or INT_MIN.
TEST(Config, ParseDecimal) {
    struct Case {
        const char* text;
        int value;
    } const cases[] = {
        {"42", 42}, {"5x", 5}, {"-3", -3}, {"+6", 6}, {"x5", 0}, {"", 0},
        {"99999999999999999999", INT_MAX}, {"-99999999999999999999", INT_MIN},
    };
    for (const Case& k : cases) EXPECT_EQ(parse_decimal(k.text), k.value) << k.text;
}

// Leading '=' characters before the key are skipped. The key ends at the next '=', so "Pause==YES"
// keeps "=YES" as its value. The value ends at ';' and loses surrounding blanks. A line fails when
// it starts with ';' or '[', has no '=', or leaves an empty key or value.
TEST(Config, SplitSetting) {
    struct Case {
        const char* piece;
        bool ok;
        const char* key;
        const char* value;
    } cases[] = {
        {"ClsColor = Bright White on Red ; the screen", true, "ClsColor", "Bright White on Red"},
        {" \t Pause\t= \tYES\t\r\n", true, "Pause", "YES"},
        {"==Pause=YES", true, "Pause", "YES"},
        {"Pause==YES", true, "Pause", "=YES"},
        {"Slash_E_List= *.A, *.B;*.C", true, "Slash_E_List", "*.A, *.B"},
        {"; Pause=YES", false, "", ""},
        {"  [Options] Pause=YES", false, "", ""},
        {"Pause YES", false, "", ""},
        {"Pause=", false, "", ""},
        {"Pause=  ;YES", false, "", ""},
        {"===", false, "", ""},
        {"", false, "", ""},
        {" = YES", false, "", ""},  // the key "YES" has no "=" after it
    };
    for (const Case& t : cases) {
        // These placeholders are compared only when both the call and the case report success, so
        // what a failing call leaves in key and value goes unchecked.
        std::string key = "?", value = "?";
        bool ok = split_setting(t.piece, key, value);
        EXPECT_EQ(ok, t.ok) << t.piece;
        if (ok && t.ok) {
            EXPECT_EQ(key, t.key) << t.piece;
            EXPECT_EQ(value, t.value) << t.piece;
        }
    }
}

// The dir part ends with the last separator of either kind and keeps it. The extension starts at
// the last dot, so "qx.v2.exe" splits into "qx.v2" and ".exe", and "D:QX" has a drive with no
// directory.
TEST(Config, SplitPath) {
    struct Case {
        const char* path;
        const char* drive;
        const char* dir;
        const char* name;
        const char* ext;
    } const cases[] = {
        {"C:\\QX\\BIN\\QX_OS2.EXE", "C:", "\\QX\\BIN\\", "QX_OS2", ".EXE"},
        {"/usr/local/bin/qx_os2", "", "/usr/local/bin/", "qx_os2", ""},
        {"qx.v2.exe", "", "", "qx.v2", ".exe"},
        {"D:QX", "D:", "", "QX", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        const PathParts p = split_path(k.path);
        EXPECT_EQ(p.drive, k.drive);
        EXPECT_EQ(p.dir, k.dir);
        EXPECT_EQ(p.name, k.name);
        EXPECT_EQ(p.ext, k.ext);
    }
}

// Collects every line next_line yields while advancing pos. Each view is copied into a string,
// because the views point into `text`.
std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> out;
    size_t pos = 0;
    std::string_view line;
    while (next_line(text, pos, line)) out.emplace_back(line);
    return out;
}

// Lines are never cut, even at 100000 characters. "\r\n", "\r" and "\n" each end a line. A final
// terminator adds no empty line, but an empty line between two others is kept.
TEST(Config, NextLine) {
    using V = std::vector<std::string>;
    const std::string long_line(100000, 'x');
    EXPECT_EQ(lines(long_line + "\nb"), (V{long_line, "b"}));
    EXPECT_EQ(lines("a\r\nb\rc\n\nd"), (V{"a", "b", "c", "", "d"}));
    EXPECT_EQ(lines("a\r\n"), (V{"a"}));
    // A byte-order mark only at the very start; a line's text ends at a NUL.
    EXPECT_EQ(lines("\xEF\xBB\xBF" "a\n\xEF\xBB\xBF"), (V{"a", "\xEF\xBB\xBF"}));
    // The length argument keeps the embedded NUL; the text after it up to the newline ("c=d") is
    // dropped, and "e" still follows.
    EXPECT_EQ(lines(std::string("a=b\0c=d\ne", 10)), (V{"a=b", "e"}));
    EXPECT_EQ(lines(""), V{});
}

// A value must be one character, quoted with ' or " or left unquoted, and it is mapped to its code
// page byte; anything else gives -1. An unquoted single ASCII byte such as "x" is refused, while
// one unquoted multi-byte UTF-8 character is accepted.
TEST(Config, SingleCharValue) {
    struct Case {
        const char* value;
        int byte;
    } const cases[] = {
        {"'.'", '.'},
        {"\"-\"", '-'},
        {"x", -1},
        {"'\xC4'", 0xC4},                  // a code page byte between quotes
        {"\xE2\x94\x80", 0xC4},             // U+2500 alone: three bytes, one character
        {"'\xE2\x95\x91'", 0xBA},           // U+2551 between quotes
        {"\xC3\xA9", 0x82},                 // e acute
        {"'\xE2\x82\xAC'", -1},             // the euro sign is not in the code page
        {"'\x1B'", -1},                     // control characters are never values
        {"'\x7F'", -1},
        {"'\t'", -1},
        {"\xC2\x9B", -1},                   // U+009B, a C1 control
    };
    // printable() keeps the high and control bytes of the value readable in the message.
    for (const Case& c : cases) EXPECT_EQ(single_char_value(c.value), c.byte) << printable(c.value);
}

// The first call, with `seen` false, replaces the two masks already held and sets `seen`; later
// calls append. Blank, comma, slash, backslash, bar, colon and tab all separate masks, which gives
// eight. The last argument cuts each mask, so at 14 the ninth appended entry, index 9, keeps
// "ABCDEFGHIJKLMN".
TEST(Config, ReadSlashListStartsAfreshThenAppends) {
    SlashList s;
    s.num = 2;
    s.masks[0] = "*.OLD";
    bool seen = false;
    read_slash_list(s, seen, "*.A *.B,*.C/*.D\\*.E|*.F:*.G\t*.H", 259);
    ASSERT_EQ(s.num, 8);
    EXPECT_EQ(s.masks[0], "*.A");
    EXPECT_EQ(s.masks[7], "*.H");
    read_slash_list(s, seen, "  *.I  ", 259);
    EXPECT_EQ(s.num, 9);
    EXPECT_EQ(s.masks[8], "*.I");
    read_slash_list(s, seen, "ABCDEFGHIJKLMNOP", 14);
    EXPECT_EQ(s.masks[9], "ABCDEFGHIJKLMN");
}

// --- the reader ------------------------------------------------------------------

// One setting line and the field it must leave at a value, in each lister.
struct FieldCase {
    // The whole QX.INI text, which may span several lines.
    std::string ini;
    // SettingField number read back through Reader::field.
    int field;
    int os2;  // expected in qx_os2
    int dos;  // expected in qx
};

// Built by concatenation into several cases below, both quoted and unquoted.
std::string utf8_box_double_horizontal() { return "\xE2\x95\x90"; }  // U+2550, code page byte 205

// Cases that read as nothing show the defaults left in place: 7 for ClsColor, '-' for DateChar and
// 202 for CenterUp. A key outside qx's scope keeps qx's default, so SerialNumber=Red gives 4 in
// qx_os2 but 15 in qx. Enumeration words must match their case exactly ("SortType=size" gives 0),
// and an out-of-range FatColumns falls back to 4.
TEST(Config, ReaderFieldTable) {
    // The DateChar default, which a rejected value leaves in place.
    const int LF_DASH = '-';
    const std::vector<FieldCase> cases = {
        // colours
        {"ClsColor=Bright White on Red ; comment", F_ClsColor, 0x4F, 0x4F},
        {"ClsColor=White on  Red", F_ClsColor, 0x07, 0x07},
        {"ClsColor=White on", F_ClsColor, 0x07, 0x07},
        {"ClsColor=Blinking Yellow", F_ClsColor, 0x86, 0x86},
        {"ClsColor=Bright Green", F_ClsColor, 0x0A, 0x0A},
        {"ClsColor=On Blue", F_ClsColor, 0x10, 0x10},
        {"ClsColor=7", F_ClsColor, 0, 0},
        {"ClsColor=", F_ClsColor, 7, 7},
        {"ClsColor = ; nothing", F_ClsColor, 7, 7},
        {"Description=AUTOMATIC", F_Description, COLOR_AUTO_DESC, COLOR_AUTO_DESC},
        {"Description=auto", F_Description, COLOR_AUTO_DESC, COLOR_AUTO_DESC},
        {"Description=Red", F_Description, 4, 4},
        {"HiddenFiles=Auto", F_HiddenFiles, COLOR_AUTO_HIDDEN, COLOR_AUTO_HIDDEN},
        {"HiddenFiles=AUT", F_HiddenFiles, 0, 0},
        {"DirScanBgColor=Bright White on Blue", F_DirScanBgColor, 0x10, 0x10},
        {"SerialNumber=Red", F_SerialNumber, 4, 15},
        {"EaSizeColor=Red", F_EaSizeColor, 4, 15},
        // booleans
        {"Pause=yes", F_pause, 1, 1},
        {"Pause=1", F_pause, 0, 0},
        {"Pause=NO", F_pause, 0, 0},
        {"ClearScreen=True", F_clearscreen, 1, 1},
        {"ReverseSort=on", F_reversesort, 1, 1},
        {"EaSizeDisplay=NO", F_easizedisp, 0, 1},
        // enumerations
        {"SortType=SIZE", F_sorttype, 3, 3},
        {"SortType=size", F_sorttype, 0, 0},
        {"SortType=NAME and SIZE", F_sorttype, 1, 1},
        {"SortType=BY DATE", F_sorttype, 4, 4},
        {"SortType=EXTENSION", F_sorttype, 2, 2},
        {"SortType=NONE", F_sorttype, 0, 0},
        {"UseColor=STDOUT", F_coloropt, 2, 2},
        {"UseColor=stdout", F_coloropt, 0, 0},
        {"UseColor=COLOR", F_coloropt, 1, 1},
        {"UseColor=NONE", F_coloropt, 0, 0},
        {"DirCase=LOWER", F_dircase, 0, 0},
        {"DirCase=lower", F_dircase, 1, 1},
        {"MiscCase=UPPER", F_misccase, 1, 1},
        {"HpfsCase=DOS", F_hpfscase, 1, 0},
        {"UseMask=os2", F_usemask, 2, 2},
        {"UseMask=Dos", F_usemask, 1, 1},
        {"UseMask=DOS2", F_usemask, 0, 0},
        // counts and numbers
        {"FatColumns=7", F_showcolumns, 4, 4},
        {"FatColumns=0", F_showcolumns, 4, 4},
        {"FatColumns=3", F_showcolumns, 3, 3},
        {"FatColumns=6 columns", F_showcolumns, 6, 6},
        {"HpfsColumns=2", F_hpfs_show, 2, 1},
        {"WideColumns=5", F_widecolumns, 5, 5},
        {"AutoSelectMax=7", F_autoselmax, 0, 0},
        {"AutoSelectMax=5", F_autoselmax, 5, 5},
        {"AutoSelectMin=x", F_autoselmin, 0, 0},
        {"DescribeMax=12", F_describemax, 12, 12},
        {"DescribeMax=-4", F_describemax, -4, -4},
        // single characters
        {"DateChar=.", F_datechar, LF_DASH, LF_DASH},
        {"DateChar='.'", F_datechar, '.', '.'},
        {"DateChar=\".\"", F_datechar, '.', '.'},
        {"DateChar='..'", F_datechar, LF_DASH, LF_DASH},
        {"TimeChar=x.x", F_timechar, '.', '.'},
        {"VerticalLine='\xB3'", F_VerticalLine, 0xB3, 0xB3},
        {"HorizontalLine='" + utf8_box_double_horizontal() + "'", F_HorizontalLine, 205, 205},
        {"DTHalfRight=\"\xE2\x94\x94\"", F_DTHalfRight, 192, 192},
        {"CenterUp='\xC3\xA9'", F_CenterUp, 0x82, 0x82},         // U+00E9
        {"CenterUp='\xE2\x82\xAC'", F_CenterUp, 202, 202},       // U+20AC: not in the code page
        {"CenterUp=" + utf8_box_double_horizontal(), F_CenterUp, 205, 205},  // one UTF-8 character unquoted
        {"CenterUp='\xE2\x95'", F_CenterUp, 202, 202},           // a broken sequence
        {"DateChar='" + utf8_box_double_horizontal() + "'", F_datechar, 205, 205},
        {"DateChar='\x1B'", F_datechar, LF_DASH, LF_DASH},  // a control character: the default stays
        // where and how the key is written
        {"[Switches]\nClsColor=Red", F_ClsColor, 4, 4},
        {"clscolor=red", F_ClsColor, 4, 4},
        {"CLSCOLOR\t = RED", F_ClsColor, 4, 4},
        {"ClsColour=Red", F_ClsColor, 7, 7},
        {"ClsColor Red", F_ClsColor, 7, 7},
        {";ClsColor=Red", F_ClsColor, 7, 7},
        {"  [ClsColor=Red]", F_ClsColor, 7, 7},
        {"=ClsColor=Red", F_ClsColor, 4, 4},
        {"ClsColor=Red\nClsColor=Blue\nClsColor=", F_ClsColor, 1, 1},
        {"OS2Quorvex=2.30\nDOSQuorvex=2.30", F_ClsColor, 7, 7},
        // line ends, byte-order mark, NUL bytes
        {"Pause=NO\r\nClsColor=Red\r\n", F_ClsColor, 4, 4},
        {"Pause=NO\rClsColor=Red\r", F_ClsColor, 4, 4},
        {"Pause=YES\rClsColor=Red\r", F_pause, 1, 1},
        {"\xEF\xBB\xBF" "ClsColor=Red", F_ClsColor, 4, 4},
        {std::string("ClsColor=Red\0Blue\nPause=NO", 26), F_ClsColor, 4, 4},
        {std::string("ClsColor=Red\0Blue\nPause=NO", 26), F_pause, 0, 0},
        {std::string("Cls\0Color=Red", 13), F_ClsColor, 7, 7},
        {std::string("\0\0\0\nClsColor=Red", 16), F_ClsColor, 4, 4},
    };
    // A fresh Reader per case and per variant means no setting carries over from one case to the
    // next.
    for (const FieldCase& t : cases) {
        Reader os2(t.ini, Variant::Os2);
        EXPECT_EQ(os2.field(t.field), t.os2) << "qx_os2: " << printable(t.ini);
        Reader dos(t.ini, Variant::Dos);
        EXPECT_EQ(dos.field(t.field), t.dos) << "qx: " << printable(t.ini);
    }
}

// 1 + 398 + 12 characters form one comment line, so the whole line is read and its ClsColor is
// ignored. A setting on the following line still applies, which gives 1 (Blue).
TEST(Config, ReaderReadsLongLinesWhole) {
    // A setting after a long comment on the same line is part of the comment.
    const std::string comment = ";" + std::string(398, 'x') + "ClsColor=Red";
    for (Variant v : {Variant::Os2, Variant::Dos}) {
        EXPECT_EQ(Reader(comment, v).c.settings.fo.ClsColor, 7);
        EXPECT_EQ(Reader(comment + "\nClsColor=Blue", v).c.settings.fo.ClsColor, 1);
    }
    // Twenty masks of 30 characters on one 600-character line, all kept.
    std::string list = "Slash_S_List=";
    // Each mask is 26 copies of a letter, one digit and ".xy", 30 characters in all. The twentieth
    // uses 't' ('a' + 19) and the digit 9.
    for (int i = 0; i < 20; ++i) list += " " + std::string(26, static_cast<char>('a' + i)) + static_cast<char>('0' + i % 10) + ".xy";
    // The description is 390 characters long, but only its first 25 are kept.
    Reader r(list + "\nSlash_S_Desc=" + std::string(386, 'd') + "TAIL");
    ASSERT_EQ(r.c.settings.slash[1].num, 20);
    EXPECT_EQ(r.c.settings.slash[1].masks[19], std::string(26, 't') + "9.xy");
    EXPECT_EQ(r.c.settings.slash[1].desc, std::string(25, 'd'));
}

// A help text keeps 65 characters and a description 25, after which trailing blanks are stripped.
// 64 'v', a tab and "1" cut to 64 'v' plus the tab, which then goes. A switch that was never set
// keeps "(Undefined)" as its help and "Undefined" as its description.
TEST(Config, ReaderHelpAndDescAreCut) {
    std::string help70(60, 'h');
    help70 += "0123456789";
    Reader r("Slash_E_Help=" + help70 + "\nSlash_Z_Desc=" + std::string(25, 'd') + "12345\nSlash_S_Desc=Src\n" +
             "Slash_X_Desc=" + std::string(23, 't') + "  x\nSlash_V_Help=" + std::string(64, 'v') + "\t1");
    // slash[0] is E; the cases below use V at 3, X at 4, Z at 5 and S at 1.
    EXPECT_EQ(r.c.settings.slash[0].help, help70.substr(0, 65));
    // A cut that ends in blanks loses them, as reading the text again would.
    EXPECT_EQ(r.c.settings.slash[4].desc, std::string(23, 't'));
    EXPECT_EQ(r.c.settings.slash[3].help, std::string(64, 'v'));
    EXPECT_EQ(r.c.settings.slash[5].desc, std::string(25, 'd'));
    EXPECT_EQ(r.c.settings.slash[1].desc, "Src");
    EXPECT_EQ(r.c.settings.slash[1].help, "(Undefined)");
    EXPECT_EQ(r.c.settings.slash[2].desc, "Undefined");
}

// Builds "key= M<from>.* M<from+1>.* ..." with n masks, so overflow can be traced by number.
std::string masks_line(const char* key, int from, int n) {
    std::string s = std::string(key) + "=";
    for (int i = from; i < from + n; ++i) s += " M" + std::to_string(i) + ".*";
    return s;
}

TEST(Config, ReaderSwitchLists) {
    // A switch holds 20 masks, and the five extra are dropped: M0..M19 stay.
    Reader one(masks_line("Slash_X_List", 0, 25));
    EXPECT_EQ(one.c.settings.slash[4].num, 20);
    EXPECT_EQ(one.c.settings.slash[4].masks[19], "M19.*");

    // The second line appends, but only 5 of its 15 fit, giving M100..M104 after M0..M14.
    Reader two(masks_line("Slash_S_List", 0, 15) + "\n" + masks_line("Slash_S_List", 100, 15));
    ASSERT_EQ(two.c.settings.slash[1].num, 20);
    EXPECT_EQ(two.c.settings.slash[1].masks[14], "M14.*");
    EXPECT_EQ(two.c.settings.slash[1].masks[15], "M100.*");
    EXPECT_EQ(two.c.settings.slash[1].masks[19], "M104.*");

    // The first List line of a switch replaces what the switch held.
    Reader fresh;
    // The preset count proves that the first List line, not the reader's start, clears the switch.
    // The second key, written in lower case, still appends.
    fresh.setup.slash[2].num = 3;
    fresh.read("Slash_T_List=*.TXT\nslash_t_list=*.DOC");
    ASSERT_EQ(fresh.c.settings.slash[2].num, 2);
    EXPECT_EQ(fresh.c.settings.slash[2].masks[0], "*.TXT");
    EXPECT_EQ(fresh.c.settings.slash[2].masks[1], "*.DOC");

    // Masks longer than an entry holds are cut: 259 characters, 14 in qx.
    std::string longmask(300, 'A');
    // Cut at 259 characters in qx_os2; below, qx cuts at 14 and still takes the next mask, "B", as
    // the second entry.
    EXPECT_EQ(Reader("Slash_E_List=" + longmask + " B").c.settings.slash[0].masks[0], std::string(259, 'A'));
    Reader dos("Slash_E_List=" + longmask.substr(0, 100) + " B", Variant::Dos);
    EXPECT_EQ(dos.c.settings.slash[0].masks[0], std::string(14, 'A'));
    EXPECT_EQ(dos.c.settings.slash[0].masks[1], "B");
}

// Builds n mask/colour line pairs for one family. %03d keeps names such as P007.* in numeric order
// for byte sorting.
std::string pairs(const char* family, int n, int from = 0) {
    std::string s;
    for (int i = from; i < from + n; ++i) {
        char name[32];
        snprintf(name, sizeof name, "P%03d.*", i);
        s += std::string(family) + "FileMask=" + name + "\n" + family + "FileMaskColor=Red\n";
    }
    return s;
}

std::vector<std::string> patterns(const Context& c) {
    // Only the first num_masks entries count; a slot past them may still hold a pending pattern.
    std::vector<std::string> out;
    for (int i = 0; i < c.settings.fo.num_masks; ++i) out.push_back(c.settings.mask[static_cast<size_t>(i)].pattern);
    return out;
}

// With no UseMask line, qx_os2 takes the OS2 pairs and qx the DOS ones. An explicit UseMask
// applies to both listers, and the other family's lines are ignored.
TEST(Config, ReaderMaskPairsFollowUseMask) {
    using V = std::vector<std::string>;
    const std::string both = "OS2FileMask=*.OS2\nOS2FileMaskColor=Red\nDOSFileMask=*.DOS\nDOSFileMaskColor=Blue\n";
    struct Case {
        const char* usemask;  // the line before the pairs
        Variant v;
        const char* taken;
    } const cases[] = {
        {"", Variant::Os2, "*.OS2"},          {"", Variant::Dos, "*.DOS"},
        {"UseMask=DOS\n", Variant::Os2, "*.DOS"}, {"UseMask=DOS\n", Variant::Dos, "*.DOS"},
        {"UseMask=OS2\n", Variant::Os2, "*.OS2"}, {"UseMask=OS2\n", Variant::Dos, "*.OS2"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(patterns(Reader(k.usemask + both, k.v).c), V{k.taken}) << k.usemask << static_cast<int>(k.v);

    // A UseMask line after the pairs comes too late for them.
    Reader late(both + "UseMask=DOS\n" + "DOSFileMask=*.LATE\nDOSFileMaskColor=Green\n");
    EXPECT_EQ(patterns(late.c), (V{"*.OS2", "*.LATE"}));
    EXPECT_EQ(late.c.settings.mask[1].color, 2);

    // The colour of the chosen family is taken, and the pair of the other
    // family leaves no pending text behind.
    Reader colour(both);
    EXPECT_EQ(colour.c.settings.mask[0].color, 4);
    EXPECT_EQ(colour.c.settings.mask[1].pattern, "");
}

TEST(Config, ReaderMaskPairEdges) {
    using V = std::vector<std::string>;
    // Two mask lines before one colour line give one entry, for the second.
    Reader two("OS2FileMask=*.ONE\nOS2FileMask=*.TWO\nOS2FileMaskColor=Cyan");
    EXPECT_EQ(patterns(two.c), V{"*.TWO"});
    EXPECT_EQ(two.c.settings.mask[0].color, 3);
    // A colour line alone completes an entry with an empty pattern.
    EXPECT_EQ(patterns(Reader("OS2FileMaskColor=Cyan").c), V{""});
    // A mask line without its colour line completes nothing.
    Reader pending("OS2FileMask=*.X");
    EXPECT_EQ(pending.c.settings.fo.num_masks, 0);
    EXPECT_EQ(pending.c.settings.mask[0].pattern, "*.X");
    // 255 characters are taken, 256 are not (the colour line still counts).
    std::string m255(255, 'A'), m256(256, 'B');
    EXPECT_EQ(patterns(Reader("OS2FileMask=" + m255 + "\nOS2FileMaskColor=Red").c), V{m255});
    // An over-long pattern is dropped, but its colour line still completes an entry, with an empty
    // pattern.
    EXPECT_EQ(patterns(Reader("OS2FileMask=" + m256 + "\nOS2FileMaskColor=Red").c), V{""});
    // qx takes at most 12 characters.
    EXPECT_EQ(patterns(Reader("DOSFileMask=ABCDEFGH.TXT\nDOSFileMaskColor=Red", Variant::Dos).c),
              V{"ABCDEFGH.TXT"});
    // qx takes 12 characters, the length of a full 8.3 name: "ABCDEFGH.TXT" fits and a
    // nine-character base does not.
    EXPECT_EQ(patterns(Reader("DOSFileMask=ABCDEFGHI.TXT\nDOSFileMaskColor=Red", Variant::Dos).c), V{""});
}

TEST(Config, ReaderKeepsAtMost250Pairs) {
    for (Variant v : {Variant::Os2, Variant::Dos}) {
        // 251 pairs: the 251st, P250.*, is dropped. The descending sort puts P249.* first and
        // P000.* last.
        Reader r(pairs(v == Variant::Os2 ? "OS2" : "DOS", 251), v);
        ASSERT_EQ(r.c.settings.fo.num_masks, 250);
        std::vector<std::string> p = patterns(r.c);
        EXPECT_EQ(p.front(), "P249.*");
        EXPECT_EQ(p.back(), "P000.*");
        EXPECT_TRUE(std::find(p.begin(), p.end(), "P250.*") == p.end());
    }
}

TEST(Config, ReaderSortsMasksInDescendingByteOrder) {
    // The sort compares raw bytes, so byte 0xE9 ranks above 'R', 'R' above 'F', and 'F' above '*'.
    // Each colour moves with its pattern: Blue 1, Green 2, Red 4.
    Reader r("OS2FileMask=*.EXE\nOS2FileMaskColor=Red\n"
             "OS2FileMask=F*.*\nOS2FileMaskColor=Green\n"
             "OS2FileMask=README*.*\nOS2FileMaskColor=Blue\n"
             "OS2FileMask=\xE9*.*\nOS2FileMaskColor=White\n");
    EXPECT_EQ(patterns(r.c), (std::vector<std::string>{"\xE9*.*", "README*.*", "F*.*", "*.EXE"}));
    EXPECT_EQ(r.c.settings.mask[1].color, 1);
    EXPECT_EQ(r.c.settings.mask[2].color, 2);
    EXPECT_EQ(r.c.settings.mask[3].color, 4);
}

TEST(Config, ReaderFindsItsFile) {
    // Beside the program, by the program's own separators.
    Reader beside;
    // The name is joined with '/' because the program path uses '/'; `reads` records every file
    // actually read.
    beside.m.files["/opt/qx/QX.INI"] = "ClsColor=Red";
    read_ini_file(beside.setup, beside.c.traits, beside.c.sys, "/opt/qx/qx_os2");
    EXPECT_EQ(beside.c.settings.fo.ClsColor, 4);
    EXPECT_EQ(beside.m.reads, std::vector<std::string>{"/opt/qx/QX.INI"});

    // QXINI names the file itself.
    Reader env;
    // QXINI takes precedence even though a file exists beside the program.
    env.m.env["QXINI"] = "/etc/my.ini";
    env.m.files["/etc/my.ini"] = "ClsColor=Blue";
    env.m.files[INI] = "ClsColor=Red";
    read_ini_file(env.setup, env.c.traits, env.c.sys, EXE);
    EXPECT_EQ(env.c.settings.fo.ClsColor, 1);

    // QXINI pointing nowhere: the defaults stay and the file beside the
    // program is not tried.
    Reader nowhere;
    nowhere.m.env["QXINI"] = "/nonexistent/QX.INI";
    nowhere.m.files[INI] = "ClsColor=Red\nOS2FileMaskColor=Red";
    // A preset mask count that survives shows that nothing else was read after the QXINI path
    // failed.
    nowhere.setup.fo.num_masks = 3;
    read_ini_file(nowhere.setup, nowhere.c.traits, nowhere.c.sys, EXE);
    EXPECT_EQ(nowhere.c.settings.fo.ClsColor, 7);
    EXPECT_EQ(nowhere.c.settings.fo.num_masks, 3);
    EXPECT_EQ(nowhere.m.reads, std::vector<std::string>{"/nonexistent/QX.INI"});

    // Without QXINI: the user's own file when it exists, under XDG_CONFIG_HOME
    // or else under ~/.config; then the system's, in the first directory of
    // XDG_CONFIG_DIRS that holds one (/etc/xdg when unset or empty; relative
    // directories passed over); then the file beside the program.
    struct Case {
        // Environment for the case, which replaces the simulated environment wholesale.
        std::map<std::string, std::string> env;
        // Files that exist in the case, each holding a ClsColor line.
        std::vector<std::string> files;
        // The one path that must be read; candidates that do not exist must not appear in `reads`.
        std::string read;
    } const cases[] = {
        {{{"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}, {"/x/quorvex/QX.INI", "/h/.config/quorvex/QX.INI", INI},
         "/x/quorvex/QX.INI"},
        {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/h"}}, {"/h/.config/quorvex/QX.INI", INI}, "/h/.config/quorvex/QX.INI"},
        {{{"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}, {"/h/.config/quorvex/QX.INI", INI}, INI},
        {{{"HOME", "/h"}}, {INI}, INI},
        {{}, {INI}, INI},
        {{{"HOME", "/h"}}, {"/etc/xdg/quorvex/QX.INI", INI}, "/etc/xdg/quorvex/QX.INI"},
        {{{"HOME", "/h"}, {"XDG_CONFIG_DIRS", ""}}, {"/etc/xdg/quorvex/QX.INI", INI}, "/etc/xdg/quorvex/QX.INI"},
        {{{"HOME", "/h"}}, {"/h/.config/quorvex/QX.INI", "/etc/xdg/quorvex/QX.INI", INI},
         "/h/.config/quorvex/QX.INI"},
        {{{"XDG_CONFIG_DIRS", "/a:/b:/c"}}, {"/b/quorvex/QX.INI", "/c/quorvex/QX.INI", INI}, "/b/quorvex/QX.INI"},
        {{{"XDG_CONFIG_DIRS", "/a:/b"}}, {"/etc/xdg/quorvex/QX.INI", INI}, INI},
        {{{"XDG_CONFIG_DIRS", "rel::/b"}}, {"rel/quorvex/QX.INI", "/b/quorvex/QX.INI"}, "/b/quorvex/QX.INI"},
    };
    for (const Case& t : cases) {
        Reader r;
        r.m.env = t.env;
        for (const std::string& f : t.files) r.m.files[f] = "ClsColor=Red";
        // Each case gets a fresh Reader, so `reads` holds only this search.
        read_ini_file(r.setup, r.c.traits, r.c.sys, EXE);
        EXPECT_EQ(r.m.reads, std::vector<std::string>{t.read}) << t.read;
    }
}

TEST(Config, ReaderOnlyCommentsAndSectionsChangesNothing) {
    // Comments, section headers, blank lines and a CR line end must leave every field at the
    // FileOpts default and every switch empty with its default help.
    Reader r("[Quorvex configuration file, for OS/2 and DOS]\n;\n[Color]\n\n  ; ClsColor=Red\n\t\n[Options]\r\n");
    FileOpts defaults;
    for (int f = 0; f < F_COUNT; ++f) EXPECT_EQ(r.field(f), setting(defaults, f)) << f;
    for (const SlashList& s : r.c.settings.slash) {
        EXPECT_EQ(s.num, 0);
        EXPECT_EQ(s.help, "(Undefined)");
    }
}

// Every seed of the fuzzer and every input that once failed is read again,
// by both listers.
TEST(Config, ReaderReplaysFuzzInputs) {
    namespace fs = std::filesystem;
    int files = 0;
    for (const char* dir : {"tests/fuzz/corpus", "tests/fuzz/regressions"}) {
        // QX_SOURCE_DIR anchors the corpus, so the test does not depend on the working directory.
        // A missing directory is skipped here, and the count check below catches the case where
        // both are missing.
        fs::path p = fs::path(QX_SOURCE_DIR) / dir;
        if (!fs::is_directory(p)) continue;
        for (const fs::directory_entry& e : fs::directory_iterator(p)) {
            if (!e.is_regular_file()) continue;
            // Binary mode keeps CR, NUL and high bytes exactly as stored; the same text is then
            // read by both variants.
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            for (Variant v : {Variant::Os2, Variant::Dos}) {
                Reader r(ss.str(), v);
                EXPECT_EQ(test::broken_reader_limit(r.c), "") << e.path().string();
            }
            ++files;
        }
    }
    // Fails when no inputs were found, which would otherwise let the replay pass without reading
    // anything.
    EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace qx
