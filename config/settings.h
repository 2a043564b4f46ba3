// The settings record a configuration file fills: `FileOpts`.
//
// The lister keeps one (behind `foi`); the updater keeps one as its
// `ini_settings`. Fields are named by their configuration keys (colours and
// drawing characters) or by the labels of the settings dump (options), and
// `setting(opts, F_x)` reaches a field by its SettingField index, so the key
// table drives every reader and writer.
#pragma once

#include "config/config.h"

namespace qx {

// The order of a listing (`sorttype`), numbered as the settings dump prints
// it and as configuration files before 2.0 wrote it.
enum class SortType : int {
    None = 0,       // the directory's own order
    Name = 1,
    Extension = 2,
    Size = 3,
    Date = 4,
};

// Where the output goes and whether it has colour (`coloropt`), numbered as
// the settings dump prints it and as old configuration files wrote it.
enum class ColorOpt : int {
    Mono = 0,    // the screen without colour (/K)
    Color = 1,   // the screen in colour
    Stdout = 2,  // standard output, no attributes (/J)
};

struct FileOpts {
    // Colours (PC attribute bytes; Description may hold COLOR_AUTO_DESC,
    // HiddenFiles COLOR_AUTO_HIDDEN).
    int ClsColor = 7;            // the screen clear of /C
    int HeaderName = 14;         // program name in header and help
    int HeaderVersion = 14;      // version in header and help
    int VolumeText = 15;         // fixed words of the volume line; help usage lines
    int LabelFileSysType = 9;    // volume label; help notice line
    int SerialNumberText = 15;   // stored only
    int SerialNumber = 15;       // file-system name in the header
    int DirectoryOf = 10;        // "Directory of: "
    int DirectoryText = 11;      // the directory after it
    int SeparatorLines = 3;      // rules and separators; help option lines
    int FileSize = 15;           // sizes in bytes
    int FileDIR = 15;            // "<DIR>"
    int FileDate = 2;            // dates
    int FileTime = 2;            // times
    int FileAttribs = 11;        // attribute letters
    int Description = 11;        // descriptions
    int FooterText = 14;         // words of the summaries
    int DiskBytes = 15;          // disk figures
    int FileBytes = 15;          // byte total of the listed entries
    int TotalFiles = 15;         // entry and directory counts
    int HiddenFiles = 4;         // hidden entries
    int DirectoryColor = 13;     // directory entries
    int DefaultColor = 7;        // entries nothing else colours
    int DirScanBgColor = 0;      // tree background (bits 0x70 only)
    int DirScanLineColor = 3;    // tree lines
    int PauseColor = 14;         // pause prompts
    int KbSizeColor = 15;        // sizes in kilobytes (asked for)
    int KbSizeKColor = 14;       // their "k"
    int MbSizeColor = 15;        // sizes in megabytes (asked for)
    int MbSizeMColor = 12;       // their "m"
    int ForceKbSizeColor = 15;   // sizes too wide for bytes, in kilobytes
    int ForceKbSizeKColor = 14;  // their "k"
    int ForceMbSizeColor = 15;   // sizes too wide for bytes, in megabytes
    int ForceMbSizeMColor = 12;  // their "m"
    int EaSizeColor = 15;        // extended-attribute sizes

    // File options.
    int clearscreen = 0;   // clear the screen before output
    int pause = 1;         // pause after each screenful
    SortType sorttype = SortType::Name;  // the order of the listing
    int reversesort = 0;   // reverse the order
    int showcolumns = 4;   // columns on volumes other than HPFS
    int hpfs_show = 1;     // columns on HPFS volumes
    ColorOpt coloropt = ColorOpt::Color;  // screen with or without colour, or standard output
    int dircase = 1;       // directory names upper-cased (0: lower)
    int filecase = 1;      // file names upper-cased (0: lower)
    int misccase = 1;      // attribute letters upper case (0: lower)
    int hpfscase = 0;      // apply dircase/filecase on HPFS too
    int dirsfirst = 1;     // directories before files
    int horizontal = 0;    // cells run across rows
    int filesonly = 0;     // leave directories out
    int allfiles = 1;      // hidden and system entries too
    int datechar = '-';    // date separator
    int timechar = ':';    // time separator
    int filekbdisp = 0;    // entry sizes in kilobytes
    int sumkbdisp = 0;     // summary figures in kilobytes
    int commas = 1;        // thousands separators
    int widecolumns = 6;   // the count /W selects
    int bareformat = 0;    // no header, no summaries
    int autoselect = 1;    // choose the column count from the entry count
    int autoselmin = 1;    // least automatic count
    int autoselmax = 6;    // greatest automatic count
    int autodesc = 0;      // read description files without being asked
    int usemask = 0;       // mask family: 0 the program's own, 1 DOS, 2 OS/2
    int describemax = 0;   // most description lines per entry, 0 all

    // Drawing characters (code page 437 bytes).
    int VerticalLine = 186;
    int HorizontalLine = 205;
    int CenterDown = 203;
    int CenterUp = 202;
    int DTVerticalLine = 179;
    int DTHorizontalLine = 196;
    int DTCenterRight = 195;
    int DTHalfRight = 192;

    // Last options.
    int stripfield = 0;    // drop a leading [field] of a description
    int hibitfilter = 0;   // keep only 0x20-0x7E in descriptions
    int easizedisp = 1;    // show extended-attribute sizes
    int num_masks = 0;     // ColorMask entries in use
};

// The field of `opts` that SettingField `f` names, read and written as the
// number the configuration file and the settings dump use.
class SettingRef {
public:
    SettingRef(FileOpts& opts, int f) : opts_(opts), f_(f) {}
    operator int() const;
    SettingRef& operator=(int value);
    SettingRef& operator=(const SettingRef& other) { return *this = static_cast<int>(other); }

private:
    FileOpts& opts_;
    int f_;
};
inline SettingRef setting(FileOpts& opts, int f) { return SettingRef(opts, f); }
int setting(const FileOpts& opts, int f);

}  // namespace qx
