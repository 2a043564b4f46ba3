// The QX.INI format, shared by the lister's reader and the updater.
//
// One table holds the key vocabulary: every key with its kind and the
// settings field it fills. The lister's reader, the DOS reader (which skips a
// few keys) and the updater all walk the same table, so the vocabulary is
// written once.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// Special colour values that only the word AUTO produces.
constexpr int COLOR_AUTO_DESC = 32000;   // Description: the colour of the entry's name
constexpr int COLOR_AUTO_HIDDEN = -1;    // HiddenFiles: no colour of its own

// One file mask and its colour.
struct ColorMask {
    std::string pattern;  // the mask as written (at most 255 characters are stored)
    uint8_t color = 0;    // PC text attribute
};

// One user mask switch (/E /S /T /V /X /Z).
struct SlashList {
    static constexpr int MAX_MASKS = 20;
    int num = 0;                                // masks held, 0 to 20
    std::array<std::string, MAX_MASKS> masks;   // in the order read
    std::string help = "(Undefined)";           // help screen line, at most 65 characters
    std::string desc = "Undefined";             // header tag, at most 25 characters
};

// The six user switches, index 0 to 5, in this order.
constexpr std::array<char, 6> SLASH_LETTERS = {'E', 'S', 'T', 'V', 'X', 'Z'};

// The words of SortType and UseColor, each at the number it stands for (the
// numbers of SortType and ColorOpt). Readers take the word found in a value
// (word_number); the updater writes the word of the number.
constexpr std::array<std::string_view, 5> SORT_WORDS = {"NONE", "NAME", "EXTENSION", "SIZE", "DATE"};
constexpr std::array<std::string_view, 3> USE_COLOR_WORDS = {"NONE", "COLOR", "STDOUT"};
// The eight PC colours by number, as the colour words name them; readers
// take them in any letter case, the updater writes them capitalised.
constexpr std::array<std::string_view, 8> COLOR_NAMES = {"BLACK", "BLUE",    "GREEN",  "CYAN",
                                                         "RED",   "MAGENTA", "YELLOW", "WHITE"};

// Kinds of value a key takes.
enum class KeyKind {
    Color,        // colour words
    ColorAuto,    // colour or AUTO (Description, HiddenFiles)
    BgColor,      // colour, background bits kept (DirScanBgColor)
    Boolean,      // YES / TRUE / ON
    SortType,     // NAME EXTENSION SIZE DATE
    UseColor,     // COLOR STDOUT
    Case,         // DirCase FileCase MiscCase: LOWER
    HpfsCase,     // DOS
    UseMask,      // AUTO DOS OS2
    Columns,      // 1 to 6, else unchanged
    AutoColumns,  // 0, then 1 to 6
    Number,       // decimal, unchecked
    Char,         // three characters, the middle one stored
    SlashList_,   // switch mask list
    SlashHelp,    // switch help text, 65 characters
    SlashDesc,    // switch description text, 25 characters
    FileMask,     // OS2FileMask / DOSFileMask
    FileMaskColor,// OS2FileMaskColor / DOSFileMaskColor
    Version,      // OS2Quorvex / DOSQuorvex
};

// Which programs know a key.
enum KeyScope : unsigned {
    IN_OS2 = 1,      // QX_OS2 reads it
    IN_DOS = 2,      // QX reads it (a key QX recognises and skips is not IN_DOS)
    IN_UPDATER = 4,  // QXUPDATE reads and writes it
};

// One key of the vocabulary.
struct KeyDef {
    const char* name;   // as written in the file, mixed case
    KeyKind kind;
    unsigned scope;     // KeyScope bits
    int field;          // index of the settings field the key fills (see SettingField); -1 if none
    int arg;            // switch index for the Slash keys; 1 DOS / 2 OS2 family for mask keys
};

// The two families of file-mask pairs (KeyDef::arg of the mask keys); the
// values are those of `usemask` that select them.
constexpr int MASK_FAMILY_DOS = 1;
constexpr int MASK_FAMILY_OS2 = 2;

// The settings fields of a configuration file, in the order of the lister's
// FileOpts record: 35 colours, the file options, the eight drawing
// characters, the last options. Both the lister and the updater keep an
// array of int indexed by these values.
enum SettingField : int {
    F_ClsColor, F_HeaderName, F_HeaderVersion, F_VolumeText, F_LabelFileSysType,
    F_SerialNumberText, F_SerialNumber, F_DirectoryOf, F_DirectoryText, F_SeparatorLines,
    F_FileSize, F_FileDIR, F_FileDate, F_FileTime, F_FileAttribs, F_Description,
    F_FooterText, F_DiskBytes, F_FileBytes, F_TotalFiles, F_HiddenFiles, F_DirectoryColor,
    F_DefaultColor, F_DirScanBgColor, F_DirScanLineColor, F_PauseColor, F_KbSizeColor,
    F_KbSizeKColor, F_MbSizeColor, F_MbSizeMColor, F_ForceKbSizeColor, F_ForceKbSizeKColor,
    F_ForceMbSizeColor, F_ForceMbSizeMColor, F_EaSizeColor,
    F_clearscreen, F_pause, F_sorttype, F_reversesort, F_showcolumns, F_hpfs_show,
    F_coloropt, F_dircase, F_filecase, F_misccase, F_hpfscase, F_dirsfirst, F_horizontal,
    F_filesonly, F_allfiles, F_datechar, F_timechar, F_filekbdisp, F_sumkbdisp, F_commas,
    F_widecolumns, F_bareformat, F_autoselect, F_autoselmin, F_autoselmax, F_autodesc,
    F_usemask, F_describemax,
    F_VerticalLine, F_HorizontalLine, F_CenterDown, F_CenterUp,
    F_DTVerticalLine, F_DTHorizontalLine, F_DTCenterRight, F_DTHalfRight,
    F_stripfield, F_hibitfilter, F_easizedisp,
    F_COUNT
};

// The whole vocabulary: 98 keys, the union of the three programs' tables, in
// the order of the sections of a written file. The OS/2 lister knows 96 of
// them (not OS2Quorvex and DOSQuorvex), the DOS lister 90 (nor
// SerialNumberText, SerialNumber, HpfsColumns, HpfsCase, EaSizeColor,
// EaSizeDisplay), the updater 96 (not SerialNumberText and SerialNumber).
const std::vector<KeyDef>& key_table();

// Finds a key, exactly but without regard to letter case, among the keys of
// `scope`; nullptr when it is not there.
const KeyDef* find_key(std::string_view key, unsigned scope);

// One setting line split as every reader splits it: leading blanks and tabs
// stripped, comments and section lines skipped, key before the first "="
// (trailing "=", tab and blank removed), value after it cut at its first
// ";" and trimmed. False when the piece holds no setting.
bool split_setting(std::string_view piece, std::string& key, std::string& value);

// Colour words to a PC attribute byte (BLINK, BRIGHT, a foreground name,
// ON and a background name).
int convert_color(std::string_view text);
// 1 when the whole text is YES, TRUE or ON in any letter case, else 0.
int convert_bit_option(std::string_view text);
// The number of the first of `words`, the first one (NONE) left out, that
// `text` holds anywhere, spelled as in the table; 0 when it holds none.
int word_number(std::string_view text, std::span<const std::string_view> words);
// Adds the masks of one List value to a switch: the first List line of a
// switch (`seen` clear) starts it afresh. Masks are cut to `max_len`
// characters (first_chars).
void read_slash_list(SlashList& list, bool& seen, std::string_view value, size_t max_len = 259);
// Descending byte order of the patterns: true when `a` goes before `b`.
bool mask_sort(const ColorMask& a, const ColorMask& b);

// The value of the leading decimal number of `text` (an optional sign, then
// digits, as atoi reads it); 0 when there is none. Numbers beyond the range
// of int give INT_MAX or INT_MIN.
int parse_decimal(std::string_view text);

// Takes the next line of a configuration file's text from `pos` on, whole,
// whatever its length. A UTF-8 byte-order mark at the start of the text is
// passed over; a line ends at LF, CR LF or a lone CR; its text ends at its
// first NUL byte, and the whole text at its first DOS end-of-file mark
// (Ctrl-Z, 0x1A). `line` gets the text without its line end; false when the
// text is used up. Both the lister and the updater read by this one rule.
bool next_line(std::string_view text, size_t& pos, std::string_view& line);

// The length of a text from the file in characters: its code points when
// it is well-formed UTF-8, else its bytes (code page 437 characters).
size_t text_chars(std::string_view text);
// The first `max_chars` characters of a text, as text_chars counts them: a
// cut never splits a UTF-8 character.
std::string_view first_chars(std::string_view text, size_t max_chars);

// The first `max_len` characters of a text value (first_chars), with the
// blanks and tabs that the cut leaves at its end removed (a reader would
// trim them anyway when the value is written and read again).
std::string cut_text(std::string_view value, size_t max_len);

// The code page 437 byte of a single-character value, or -1 when the value
// gives none: exactly three bytes give the middle one; one UTF-8 character
// of the code page's repertoire gives its byte, alone or between quotes. A
// control character (0x00-0x1F, 0x7F) is never a value.
int single_char_value(std::string_view value);

}  // namespace qx
