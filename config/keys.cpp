// The key vocabulary of QX.INI: one row per key with its kind, the programs
// that know it, the settings field it fills and its argument (switch index,
// or mask family).
//
// The rows follow the sections of a written file: [Version], [Color],
// [Options], [FileMasks], [Switches]. The OS/2 lister knows 96 of the 98
// keys (not the two version keys), the DOS lister 90 of those, the updater
// 96 (not SerialNumberText and SerialNumber).
#include "config/config.h"
#include "platform/text.h"

namespace qx {

namespace {

// A key every program reads: all three scope bits. find_key takes a row when the caller's scope
// shares any bit with the row's scope, so each program passes only its own bit and still finds
// these rows.
constexpr unsigned ALL = IN_OS2 | IN_DOS | IN_UPDATER;
// The four rows that use this set are EaSizeColor, HpfsColumns, HpfsCase and EaSizeDisplay. With
// the two IN_OS2-only serial-number rows and the two IN_UPDATER-only version rows, that leaves 98
// - 8 = 90 rows for the DOS lister.
constexpr unsigned OS2_UPD = IN_OS2 | IN_UPDATER;  // not in the DOS lister

// `field` is a SettingField index into the int arrays that the lister and updater keep. It is -1
// for the version, mask and switch rows, which keep their target in `arg` instead. For the Slash
// rows, `arg` is the index into SLASH_LETTERS: Slash_V_List has arg 3, and SLASH_LETTERS[3] is
// 'V'. For the mask rows, `arg` is MASK_FAMILY_DOS (1) or MASK_FAMILY_OS2 (2), matched against the
// `usemask` value.
std::vector<KeyDef> build_table() {
    using K = KeyKind;
    // Each name must differ from every other ignoring letter case. find_key returns the first row
    // that matches in table order, so a later row with the same name in an overlapping scope would
    // never be found.
    return {
        // [Version]
        {"OS2Quorvex", K::Version, IN_UPDATER, -1, 0},
        {"DOSQuorvex", K::Version, IN_UPDATER, -1, 0},
        // [Color]
        {"ClsColor", K::Color, ALL, F_ClsColor, 0},
        {"HeaderName", K::Color, ALL, F_HeaderName, 0},
        {"HeaderVersion", K::Color, ALL, F_HeaderVersion, 0},
        {"VolumeText", K::Color, ALL, F_VolumeText, 0},
        {"LabelFileSysType", K::Color, ALL, F_LabelFileSysType, 0},
        {"SerialNumberText", K::Color, IN_OS2, F_SerialNumberText, 0},
        {"SerialNumber", K::Color, IN_OS2, F_SerialNumber, 0},
        {"DirectoryOf", K::Color, ALL, F_DirectoryOf, 0},
        {"DirectoryText", K::Color, ALL, F_DirectoryText, 0},
        {"SeparatorLines", K::Color, ALL, F_SeparatorLines, 0},
        {"FileSize", K::Color, ALL, F_FileSize, 0},
        {"FileDIR", K::Color, ALL, F_FileDIR, 0},
        {"FileDate", K::Color, ALL, F_FileDate, 0},
        {"FileTime", K::Color, ALL, F_FileTime, 0},
        {"FileAttribs", K::Color, ALL, F_FileAttribs, 0},
        {"Description", K::ColorAuto, ALL, F_Description, 0},
        {"FooterText", K::Color, ALL, F_FooterText, 0},
        {"DiskBytes", K::Color, ALL, F_DiskBytes, 0},
        {"FileBytes", K::Color, ALL, F_FileBytes, 0},
        {"TotalFiles", K::Color, ALL, F_TotalFiles, 0},
        {"HiddenFiles", K::ColorAuto, ALL, F_HiddenFiles, 0},
        {"DirectoryColor", K::Color, ALL, F_DirectoryColor, 0},
        {"DefaultColor", K::Color, ALL, F_DefaultColor, 0},
        {"DirScanBgColor", K::BgColor, ALL, F_DirScanBgColor, 0},
        {"DirScanLineColor", K::Color, ALL, F_DirScanLineColor, 0},
        {"PauseColor", K::Color, ALL, F_PauseColor, 0},
        {"KbSizeColor", K::Color, ALL, F_KbSizeColor, 0},
        {"KbSizeKColor", K::Color, ALL, F_KbSizeKColor, 0},
        {"MbSizeColor", K::Color, ALL, F_MbSizeColor, 0},
        {"MbSizeMColor", K::Color, ALL, F_MbSizeMColor, 0},
        {"ForceKbSizeColor", K::Color, ALL, F_ForceKbSizeColor, 0},
        {"ForceKbSizeKColor", K::Color, ALL, F_ForceKbSizeKColor, 0},
        {"ForceMbSizeColor", K::Color, ALL, F_ForceMbSizeColor, 0},
        {"ForceMbSizeMColor", K::Color, ALL, F_ForceMbSizeMColor, 0},
        {"EaSizeColor", K::Color, OS2_UPD, F_EaSizeColor, 0},
        // [Options]
        {"ClearScreen", K::Boolean, ALL, F_clearscreen, 0},
        {"Pause", K::Boolean, ALL, F_pause, 0},
        {"SortType", K::SortType, ALL, F_sorttype, 0},
        {"ReverseSort", K::Boolean, ALL, F_reversesort, 0},
        {"FatColumns", K::Columns, ALL, F_showcolumns, 0},
        {"HpfsColumns", K::Columns, OS2_UPD, F_hpfs_show, 0},
        {"UseColor", K::UseColor, ALL, F_coloropt, 0},
        {"DirCase", K::Case, ALL, F_dircase, 0},
        {"FileCase", K::Case, ALL, F_filecase, 0},
        {"MiscCase", K::Case, ALL, F_misccase, 0},
        {"HpfsCase", K::HpfsCase, OS2_UPD, F_hpfscase, 0},
        {"DirsFirst", K::Boolean, ALL, F_dirsfirst, 0},
        {"HorizontalSort", K::Boolean, ALL, F_horizontal, 0},
        {"FilesOnly", K::Boolean, ALL, F_filesonly, 0},
        {"AllFiles", K::Boolean, ALL, F_allfiles, 0},
        {"DateChar", K::Char, ALL, F_datechar, 0},
        {"TimeChar", K::Char, ALL, F_timechar, 0},
        {"FileKbDisplay", K::Boolean, ALL, F_filekbdisp, 0},
        {"SumKbDisplay", K::Boolean, ALL, F_sumkbdisp, 0},
        {"UseCommas", K::Boolean, ALL, F_commas, 0},
        {"WideColumns", K::Columns, ALL, F_widecolumns, 0},
        {"BareDisplay", K::Boolean, ALL, F_bareformat, 0},
        {"AutoSelect", K::Boolean, ALL, F_autoselect, 0},
        {"AutoSelectMin", K::AutoColumns, ALL, F_autoselmin, 0},
        {"AutoSelectMax", K::AutoColumns, ALL, F_autoselmax, 0},
        {"AutoDescribe", K::Boolean, ALL, F_autodesc, 0},
        {"UseMask", K::UseMask, ALL, F_usemask, 0},
        {"DescribeMax", K::Number, ALL, F_describemax, 0},
        {"VerticalLine", K::Char, ALL, F_VerticalLine, 0},
        {"HorizontalLine", K::Char, ALL, F_HorizontalLine, 0},
        {"CenterDown", K::Char, ALL, F_CenterDown, 0},
        {"CenterUp", K::Char, ALL, F_CenterUp, 0},
        {"DTVerticalLine", K::Char, ALL, F_DTVerticalLine, 0},
        {"DTHorizontalLine", K::Char, ALL, F_DTHorizontalLine, 0},
        {"DTCenterRight", K::Char, ALL, F_DTCenterRight, 0},
        {"DTHalfRight", K::Char, ALL, F_DTHalfRight, 0},
        {"StripField", K::Boolean, ALL, F_stripfield, 0},
        {"HiBitFilter", K::Boolean, ALL, F_hibitfilter, 0},
        {"EaSizeDisplay", K::Boolean, OS2_UPD, F_easizedisp, 0},
        // [FileMasks]
        {"OS2FileMask", K::FileMask, ALL, -1, MASK_FAMILY_OS2},
        {"OS2FileMaskColor", K::FileMaskColor, ALL, -1, MASK_FAMILY_OS2},
        {"DOSFileMask", K::FileMask, ALL, -1, MASK_FAMILY_DOS},
        {"DOSFileMaskColor", K::FileMaskColor, ALL, -1, MASK_FAMILY_DOS},
        // [Switches]
        {"Slash_E_List", K::SlashList_, ALL, -1, 0},
        {"Slash_E_Help", K::SlashHelp, ALL, -1, 0},
        {"Slash_E_Desc", K::SlashDesc, ALL, -1, 0},
        {"Slash_S_List", K::SlashList_, ALL, -1, 1},
        {"Slash_S_Help", K::SlashHelp, ALL, -1, 1},
        {"Slash_S_Desc", K::SlashDesc, ALL, -1, 1},
        {"Slash_T_List", K::SlashList_, ALL, -1, 2},
        {"Slash_T_Help", K::SlashHelp, ALL, -1, 2},
        {"Slash_T_Desc", K::SlashDesc, ALL, -1, 2},
        {"Slash_V_List", K::SlashList_, ALL, -1, 3},
        {"Slash_V_Help", K::SlashHelp, ALL, -1, 3},
        {"Slash_V_Desc", K::SlashDesc, ALL, -1, 3},
        {"Slash_X_List", K::SlashList_, ALL, -1, 4},
        {"Slash_X_Help", K::SlashHelp, ALL, -1, 4},
        {"Slash_X_Desc", K::SlashDesc, ALL, -1, 4},
        {"Slash_Z_List", K::SlashList_, ALL, -1, 5},
        {"Slash_Z_Help", K::SlashHelp, ALL, -1, 5},
        {"Slash_Z_Desc", K::SlashDesc, ALL, -1, 5},
    };
}

}  // namespace

// The table is built on the first call and never changed afterwards. The reference returned here,
// and the row pointers that find_key hands out, stay valid for the rest of the run.
const std::vector<KeyDef>& key_table() {
    static const std::vector<KeyDef> table = build_table();
    return table;
}

// A linear scan over the 98 rows. A caller can pass several scope bits at once: IN_OS2 |
// IN_UPDATER reaches every row, because the OS/2 bit covers 96 rows and the updater bit adds the
// two version keys.
const KeyDef* find_key(std::string_view key, unsigned scope) {
    for (const KeyDef& def : key_table()) {
        // Example: looking up "hpfscase" with IN_DOS reaches the HpfsCase row, whose scope is
        // OS2_UPD (1 | 4 = 5). Since 5 & 2 is 0, that row is skipped, and the lookup ends with
        // nullptr.
        if ((def.scope & scope) != 0 && equal_ignoring_case(key, def.name)) return &def;
    }
    // nullptr means either an unknown name or a known key outside the given scope; the caller
    // cannot tell these two cases apart.
    return nullptr;
}

}  // namespace qx
