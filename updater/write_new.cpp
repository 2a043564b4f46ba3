// Writing the current configuration file.
//
// The file is written in one fixed order, every key present, so that it is
// also the user's reference. The order lives in one table of steps: a
// section line, a comment block, or a setting written by its kind. Comment
// blocks are written only when comments are kept; nothing else changes with
// -S. Key names come from the vocabulary of config/, looked up by field.
//
// The file is a Unix text file: LF line ends, and UTF-8 for every character
// above 0x7F. The stores keep what the old file held: drawing characters as
// code page 437 bytes, texts as they stood (UTF-8, or code page 437 bytes
// when they are not well-formed UTF-8); both become UTF-8 here, and every
// reader takes them back as the same characters.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/text.h"
#include "updater/updater_internal.h"

namespace qx::updater {
namespace {

constexpr size_t KEY_WIDTH = 20;
constexpr const char* EOL = "\n";
constexpr int MASKS_PER_LINE = 6;
// Longest List line in characters, its line end left out, unless one mask
// alone is longer.
constexpr size_t LIST_LINE_CHARS = 397;

// The word of number `n` in a word table; the first word (NONE) for a
// number the table does not hold.
std::string_view word_of(std::span<const std::string_view> words, int n) {
    return words[n >= 1 && static_cast<size_t>(n) < words.size() ? static_cast<size_t>(n) : 0];
}

// A text from the old file as the new file holds it: well-formed UTF-8 as it
// stands, else code page 437 bytes, each as its UTF-8 character.
std::string file_text(std::string_view text) { return valid_utf8(text) ? std::string(text) : cp437_to_utf8(text); }

// A character setting (a code page 437 byte) as the file holds it: ASCII as
// it is, a byte above 0x7F as its UTF-8 character.
void append_char(std::string& text, int byte) { append_utf8(text, cp437_to_unicode(static_cast<unsigned char>(byte))); }

// A colour name as the file spells it: "Black", "Magenta".
void append_color_name(std::string& text, int n) {
    const std::string_view name = COLOR_NAMES[static_cast<size_t>(n)];
    text += name.front();
    text += ascii_lower_copy(name.substr(1));
}

// How one step of the file is written.
enum class Op {
    Line,       // `text` as a whole line, always
    Comment,    // `text` (lines separated by "\n"), only when comments are kept
    Version,    // the key `text` with the current version
    Color,      // colour words of `field`
    ColorAuto,  // "AUTO" when `field` holds `arg`, else its colour words
    Bool,       // YES or NO
    Number,     // the 16-bit field as an unsigned number
    SortType,   // NAME EXTENSION SIZE DATE NONE
    UseColor,   // COLOR STDOUT NONE
    Case,       // UPPER or LOWER
    HpfsCase,   // DOS or OS2
    UseMask,    // AUTO DOS OS2
    Quoted,     // the character between double quotes
    Drawing,    // the character between single quotes, `text` as its trailing comment
    Masks,      // the mask pairs of family `arg` (MASK_FAMILY_DOS or MASK_FAMILY_OS2)
    Switches,   // the List, Help and Desc lines of the six switches
};

struct Step {
    Op op;
    int field = -1;
    const char* text = nullptr;
    int arg = 0;
};

const Step STEPS[] = {
    {Op::Line, -1, "[Quorvex configuration file, for OS/2 and DOS]"},
    {Op::Comment, -1, ";"},
    {Op::Line, -1, "[Version]"},
    {Op::Comment, -1, ";"},
    {Op::Version, -1, "OS2Quorvex"},
    {Op::Version, -1, "DOSQuorvex"},
    {Op::Comment, -1, ";"},
    {Op::Line, -1, "[Color]"},
    {Op::Comment, -1,
     ";\n"
     "; See the help description for extensions to get the codes for color values\n"
     ";"},
    {Op::Color, F_ClsColor},
    {Op::Color, F_HeaderName},
    {Op::Color, F_HeaderVersion},
    {Op::Color, F_VolumeText},
    {Op::Color, F_LabelFileSysType},
    {Op::Color, F_DirectoryOf},
    {Op::Color, F_DirectoryText},
    {Op::Color, F_SeparatorLines},
    {Op::Color, F_FileSize},
    {Op::Color, F_EaSizeColor},
    {Op::Color, F_FileDIR},
    {Op::Color, F_FileDate},
    {Op::Color, F_FileTime},
    {Op::Color, F_FileAttribs},
    {Op::ColorAuto, F_Description, nullptr, COLOR_AUTO_DESC},
    {Op::Color, F_FooterText},
    {Op::Color, F_DiskBytes},
    {Op::Color, F_FileBytes},
    {Op::Color, F_TotalFiles},
    {Op::ColorAuto, F_HiddenFiles, nullptr, COLOR_AUTO_HIDDEN},
    {Op::Color, F_DirectoryColor},
    {Op::Color, F_DefaultColor},
    {Op::Color, F_DirScanBgColor},
    {Op::Color, F_DirScanLineColor},
    {Op::Color, F_PauseColor},
    {Op::Color, F_KbSizeColor},
    {Op::Color, F_KbSizeKColor},
    {Op::Color, F_MbSizeColor},
    {Op::Color, F_MbSizeMColor},
    {Op::Color, F_ForceKbSizeColor},
    {Op::Color, F_ForceKbSizeKColor},
    {Op::Color, F_ForceMbSizeColor},
    {Op::Color, F_ForceMbSizeMColor},
    {Op::Comment, -1, ";\n;"},
    {Op::Line, -1, "[Options]"},
    {Op::Comment, -1,
     ";\n"
     "; Bits are either TRUE/FALSE or ON/OFF or YES/NO\n"
     ";"},
    {Op::Bool, F_clearscreen},
    {Op::Bool, F_pause},
    {Op::Comment, -1,
     ";\n"
     "; Valid options for SortType are:\n"
     ";    NONE        Do Not Sort\n"
     ";    NAME        Sort by File Name             (alphabetical order)\n"
     ";    EXTENSION   Sort by File Extension        (alphabetical order)\n"
     ";    SIZE        Sort by File Size             (smallest to largest)\n"
     ";    DATE        Sort by File Time/Date Stamp  (oldest to newest)\n"
     ";\n"
     ";    Use the ReverseSort option or command line switch to reverse the\n"
     ";    order of the sorting.\n"
     ";"},
    {Op::SortType, F_sorttype},
    {Op::Bool, F_reversesort},
    {Op::Comment, -1,
     ";\n"
     "; Valid options for FatColumns and HpfsColumns is 1 to 6\n"
     ";"},
    {Op::Number, F_showcolumns},
    {Op::Number, F_hpfs_show},
    {Op::Comment, -1,
     ";\n"
     "; Valid options for UseColor are:\n"
     ";    NONE    Black & White\n"
     ";    COLOR   Color\n"
     ";    STDOUT  Use Standard Output (STDOUT) for display (for redirection)\n"
     ";"},
    {Op::UseColor, F_coloropt},
    {Op::Comment, -1,
     ";\n"
     "; Valid values for DirCase, FileCase, and MiscCase are UPPER\n"
     ";   for upper case, and LOWER for lower case.\n"
     ";"},
    {Op::Case, F_dircase},
    {Op::Case, F_filecase},
    {Op::Case, F_misccase},
    {Op::Comment, -1,
     ";\n"
     "; Valid values for HpfsCase are DOS to use DOS case settings\n"
     ";   for OS/2 HPFS volumes, and OS2 to display HPFS volume\n"
     ";   names as found.  Normally you would probably want OS2, since\n"
     ";   HPFS file names are case sensitive (for display, not execution).\n"
     ";"},
    {Op::HpfsCase, F_hpfscase},
    {Op::Bool, F_dirsfirst},
    {Op::Bool, F_horizontal},
    {Op::Bool, F_filesonly},
    {Op::Bool, F_allfiles},
    {Op::Comment, -1,
     ";\n"
     "; Use a single character for date/time separators enclosed by quotes \"\"\n"
     ";"},
    {Op::Quoted, F_datechar},
    {Op::Quoted, F_timechar},
    {Op::Bool, F_filekbdisp},
    {Op::Bool, F_sumkbdisp},
    {Op::Bool, F_commas},
    {Op::Comment, -1,
     ";\n"
     "; Valid value for WideColumns is 1 to 6\n"
     ";"},
    {Op::Number, F_widecolumns},
    {Op::Bool, F_bareformat},
    {Op::Comment, -1,
     ";\n"
     "; AutoSelect decides if QX should try to auto select the columns to display\n"
     "; and if so, the limits.  Set the range of autoselection to allow via the\n"
     "; AutoSelectMin and AutoSelectMax values.\n"
     ";"},
    {Op::Bool, F_autoselect},
    {Op::Number, F_autoselmin},
    {Op::Number, F_autoselmax},
    {Op::Comment, -1,
     ";\n"
     "; AutoDescribe decides if QX should automatically process FILES.BBS or\n"
     "; DESCRIPT.ION if found.  Disabling this will speed up displays by default,\n"
     "; and you can still use the // command line switch to force processing\n"
     "; of the descriptions.\n"
     ";"},
    {Op::Bool, F_autodesc},
    {Op::Comment, -1,
     ";\n"
     "; DescribeMax indicates the maximum number of lines of description that\n"
     "; will be displayed for each file.  A value of 0 indicates to display all\n"
     "; description found (up to the maximum of 1024 characters).\n"
     ";"},
    {Op::Number, F_describemax},
    {Op::Comment, -1,
     ";\n"
     "; UseMask decides whether to use the DOS or OS2 mask/color settings.\n"
     "; If UseMask is set to DOS, then QX for DOS and QX for OS/2 will both load\n"
     "; and use the DOSFileMask/DOSFileMaskColor options only.\n"
     "; If UseMask is set to OS2, then QX for DOS and QX for OS/2 will both load\n"
     "; and use the OS2FileMask/OS2FileMaskColor options only.\n"
     "; If UseMask is set to AUTO, then QX for DOS will use the DOSFileMask/Color\n"
     "; settings, and QX for OS/2 will use the OS2FileMask/Color options.\n"
     "; NOTE that QX for DOS will ignore FileMask settings longer than 12\n"
     "; characters.\n"
     ";"},
    {Op::UseMask, F_usemask},
    {Op::Comment, -1,
     ";\n"
     "; Characters to use for display separators.\n"
     ";"},
    {Op::Drawing, F_VerticalLine, "      ; File display vertical drawing char"},
    {Op::Drawing, F_HorizontalLine, "      ; File display horizontal drawing char"},
    {Op::Drawing, F_CenterDown, "      ; File display horizontal/down drawing char"},
    {Op::Drawing, F_CenterUp, "      ; File display horizontal/up drawing char"},
    {Op::Drawing, F_DTVerticalLine, "      ; Directory Tree vertical drawing char"},
    {Op::Drawing, F_DTHorizontalLine, "      ; Directory Tree horizontal drawing char"},
    {Op::Drawing, F_DTCenterRight, "      ; Directory Tree vertical/right drawing char"},
    {Op::Drawing, F_DTHalfRight, "      ; Directory Tree half right drawing char"},
    {Op::Comment, -1,
     ";\n"
     "; Some FILES.BBS descriptions have an extra field for an indicator, which\n"
     "; is surrounded by square brackets, such as  [0].  In this case, you can\n"
     "; optionally strip this if it is the leading field in the description, i.e.,\n"
     "; the description line might look similar to:\n"
     ";    FILENAME.ZIP [0] This is a test zip file.\n"
     "; Setting the StripField option to YES, TRUE, or ON will cause this field\n"
     "; to be stripped out prior to display.\n"
     ";"},
    {Op::Bool, F_stripfield},
    {Op::Bool, F_hibitfilter},
    {Op::Bool, F_easizedisp},
    {Op::Comment, -1, ";"},
    {Op::Line, -1, "[FileMasks]"},
    {Op::Comment, -1,
     ";\n"
     ";(See the UseMask description above first)\n"
     ";\n"
     ";DOSFileMask can be up to 12 characters for DOS.\n"
     ";   (8 chars for name, 1 for period, 3 for extension = 12)\n"
     ";OS2FileMask can be up to 255 characters long.\n"
     ";   Any valid OS/2 file specification can be used.\n"
     ";   Note that for HPFS systems, case is NOT sensitive for color coding.\n"
     ";Wildcards (? and *) are allowed in both DOS and OS/2 specs.\n"
     ";\n"
     "; NOTE:  Mask Names and Colors are NOT case sensitive, i.e.,\n"
     ";        *.Exe and *.EXE are the same, and Bright Blue and BRIGHT BLUE\n"
     ";        are the same\n"
     ";\n"
     ";FileMaskColor should be in the form of\n"
     ";    [BLINKING] [BRIGHT] [FOREGROUND] [ON BACKGROUND]\n"
     "; where\n"
     ";      BLINKING   is the blink option for the foreground color\n"
     ";                 if omitted, then default is off\n"
     ";      BRIGHT     is the intensity option, 1 is high (bright foreground),\n"
     ";                 0 is low (normal foreground)\n"
     ";                 if omitted, then default is off (low intensity)\n"
     ";      FOREGROUND is the foreground color name (see valid color table)\n"
     ";                 if omitted, then the default will be BLACK\n"
     ";      ON         is the prefix telling the color decoder that the color\n"
     ";                 that follows is the background color\n"
     ";      BACKGROUND is the background color name (see valid color table)\n"
     ";                 if omitted, then the default will be BLACK\n"
     ";\n"
     ";  Valid values for FOREGROUND and BACKGROUND are:\n"
     ";\n"
     ";    Black            Red\n"
     ";    Blue             Magenta\n"
     ";    Green            Yellow\n"
     ";    Cyan             White\n"
     ";\n"
     "; Example:\n"
     "; OS2FileMask       = M*.BAT\n"
     "; OS2FileMaskColor  = Bright White on Red\n"
     ";\n"
     "; In the example, all files (under OS/2, using QX_OS2) that start with M\n"
     ";  and have an extension of BAT will be non-blinking, hi-intensity White on\n"
     ";  a Red background.\n"
     ";\n"
     "; Filemask / FileMaskColor combinations are used as found.\n"
     ";\n"
     "; Be aware that QX will stop scanning for matches after the first one it\n"
     "; finds, so having:\n"
     ";    DOSFileMask      = *.EXE\n"
     ";    DOSFileMaskColor = Bright Cyan on Black\n"
     ";    DOSFileMask      = F*.*\n"
     ";    DOSFileMaskColor = Bright Red\n"
     "; will result in a file such as FSH.EXE being coded as Bright Cyan, NOT\n"
     "; Bright Red.  Reversing the order of the above defined masks, so F*.* is\n"
     "; defined before *.EXE, FSH.EXE would have been colored as Bright Red.\n"
     "; Just make sure you remember that QX stops at the first mask that matches\n"
     "; the filename.\n"
     ";\n"
     "; The following codes will be recognized under OS/2 only, or DOS and OS/2\n"
     "; if the UseMask option is set to OS2.\n"
     ";"},
    {Op::Masks, -1, nullptr, MASK_FAMILY_OS2},
    {Op::Comment, -1,
     ";\n"
     "; The following codes will be recognized under DOS and Windows, or OS/2\n"
     ";   when a DOS window/fullscreen session is opened, or under DOS and OS/2\n"
     ";   if UseMask is set to DOS.\n"
     ";"},
    {Op::Masks, -1, nullptr, MASK_FAMILY_DOS},
    {Op::Comment, -1, ";"},
    {Op::Line, -1, "[Switches]"},
    {Op::Comment, -1, ";"},
    {Op::Switches},
};

// The vocabulary's name of the key that fills `field`.
const char* key_of_field(int field) {
    for (const KeyDef& def : key_table())
        if ((def.scope & IN_UPDATER) && def.field == field) return def.name;
    return "";
}

// The vocabulary's name of a key known by its kind and argument (mask and
// switch keys, which fill no settings field).
const char* key_of_kind(KeyKind kind, int arg) {
    for (const KeyDef& def : key_table())
        if ((def.scope & IN_UPDATER) && def.kind == kind && def.arg == arg) return def.name;
    return "";
}

class Writer {
public:
    Writer(const Stores& st, Comments comments) : st_(st), comments_(comments) {}

    std::string run() {
        for (const Step& step : STEPS) write(step);
        return std::move(out_);
    }

private:
    int value(int field) const { return setting(st_.ini_settings, field); }

    void line(std::string_view text) {
        out_ += text;
        out_ += EOL;
    }

    // The key padded to its field, without the "=".
    void key(std::string_view name) {
        out_ += name;
        if (name.size() < KEY_WIDTH) out_.append(KEY_WIDTH - name.size(), ' ');
    }

    void setting_line(std::string_view name, std::string_view text) {
        key(name);
        out_ += "= ";
        line(text);
    }

    void comment(std::string_view block) {
        if (comments_ == Comments::Strip) return;
        size_t start = 0;
        for (size_t nl; (nl = block.find('\n', start)) != std::string_view::npos; start = nl + 1)
            line(block.substr(start, nl - start));
        line(block.substr(start));
    }

    void masks(const MaskList& list, int family) {
        const char* mask_key = key_of_kind(KeyKind::FileMask, family);
        const char* color_key = key_of_kind(KeyKind::FileMaskColor, family);
        for (int i = 0; i < list.count; ++i) {
            setting_line(mask_key, file_text(list.entries[i].pattern));
            setting_line(color_key, color_text(list.entries[i].color));
        }
    }

    // A switch's masks on as many List lines as they need: at most six to a
    // line, and no line longer than LIST_LINE_CHARS characters unless one mask alone
    // makes it so. A list emptied by the old file, where reading an empty
    // line would bring back the updater's default masks, is written as a
    // lone separator.
    void list_lines(int s, const SlashList& sl) {
        const char* list_key = key_of_kind(KeyKind::SlashList_, s);
        // Begins a List line; returns its characters so far.
        auto begin_line = [&] {
            key(list_key);
            out_ += "=";
            return std::max(std::strlen(list_key), KEY_WIDTH) + 1;
        };
        size_t line_chars = begin_line();
        if (sl.num == 0 && default_mask_count(s) > 0) out_ += " ,";
        int on_line = 0;
        for (int m = 0; m < sl.num; ++m) {
            const std::string mask = file_text(sl.masks[m]);
            const size_t mask_chars = text_chars(mask);
            if (on_line == MASKS_PER_LINE || (on_line > 0 && line_chars + 1 + mask_chars > LIST_LINE_CHARS)) {
                out_ += EOL;
                line_chars = begin_line();
                on_line = 0;
            }
            line_chars += 1 + mask_chars;
            out_ += ' ';
            out_ += mask;
            ++on_line;
        }
        out_ += EOL;
    }

    void switches() {
        for (int s = 0; s < 6; ++s) {
            const SlashList& sl = st_.slash.list[s];
            list_lines(s, sl);
            setting_line(key_of_kind(KeyKind::SlashHelp, s), file_text(sl.help));
            setting_line(key_of_kind(KeyKind::SlashDesc, s), file_text(sl.desc));
        }
    }

    void write(const Step& step) {
        const int f = step.field;
        switch (step.op) {
        case Op::Line:
            return line(step.text);
        case Op::Comment:
            return comment(step.text);
        case Op::Version:
            return setting_line(step.text, VERSION_TEXT);
        case Op::Color:
            return setting_line(key_of_field(f), color_text(value(f)));
        case Op::ColorAuto:
            return setting_line(key_of_field(f), value(f) == step.arg ? "AUTO" : color_text(value(f)));
        case Op::Bool:
            return setting_line(key_of_field(f), yes_no(value(f)));
        case Op::Number:
            return setting_line(key_of_field(f), std::to_string(static_cast<uint16_t>(value(f))));
        case Op::SortType:
            return setting_line(key_of_field(f), word_of(SORT_WORDS, value(f)));
        case Op::UseColor:
            return setting_line(key_of_field(f), word_of(USE_COLOR_WORDS, value(f)));
        case Op::Case:
            return setting_line(key_of_field(f), value(f) != 0 ? "UPPER" : "LOWER");
        case Op::HpfsCase:
            return setting_line(key_of_field(f), value(f) != 0 ? "DOS" : "OS2");
        case Op::UseMask: {
            int v = value(f);
            return setting_line(key_of_field(f), v == 0 ? "AUTO" : v == 1 ? "DOS" : "OS2");
        }
        case Op::Quoted: {
            std::string text = "\"";
            append_char(text, value(f));
            text += '"';
            return setting_line(key_of_field(f), text);
        }
        case Op::Drawing:
            key(key_of_field(f));
            out_ += "= '";
            append_char(out_, value(f));
            out_ += '\'';
            if (comments_ == Comments::Keep) out_ += step.text;
            out_ += EOL;
            return;
        case Op::Masks:
            return masks(step.arg == MASK_FAMILY_DOS ? st_.dos_masks : st_.os2_masks, step.arg);
        case Op::Switches:
            return switches();
        }
    }

    const Stores& st_;
    Comments comments_;
    std::string out_;
};

}  // namespace

std::string color_text(int attr) {
    std::string text;
    if (attr & 0x80) text += "Blinking ";
    if (attr & 0x08) text += "Bright ";
    append_color_name(text, attr & 0x07);
    if (int bg = (attr >> 4) & 0x07; bg != 0) {
        text += " On ";
        append_color_name(text, bg);
    }
    return text;
}

const char* yes_no(int flag) { return flag != 0 ? "YES" : "NO"; }

std::string write_new_ini(const Stores& st, Comments comments) { return Writer(st, comments).run(); }

}  // namespace qx::updater
