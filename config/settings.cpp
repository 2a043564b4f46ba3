// Reaching a field of the settings record by its SettingField index.
#include "config/settings.h"

namespace qx {

namespace {

// The fields in SettingField order; the two of enumerated types are reached
// by name instead.
constexpr int FileOpts::*FIELDS[] = {
    &FileOpts::ClsColor, &FileOpts::HeaderName, &FileOpts::HeaderVersion, &FileOpts::VolumeText,
    &FileOpts::LabelFileSysType, &FileOpts::SerialNumberText, &FileOpts::SerialNumber,
    &FileOpts::DirectoryOf, &FileOpts::DirectoryText, &FileOpts::SeparatorLines, &FileOpts::FileSize,
    &FileOpts::FileDIR, &FileOpts::FileDate, &FileOpts::FileTime, &FileOpts::FileAttribs,
    &FileOpts::Description, &FileOpts::FooterText, &FileOpts::DiskBytes, &FileOpts::FileBytes,
    &FileOpts::TotalFiles, &FileOpts::HiddenFiles, &FileOpts::DirectoryColor, &FileOpts::DefaultColor,
    &FileOpts::DirScanBgColor, &FileOpts::DirScanLineColor, &FileOpts::PauseColor, &FileOpts::KbSizeColor,
    &FileOpts::KbSizeKColor, &FileOpts::MbSizeColor, &FileOpts::MbSizeMColor, &FileOpts::ForceKbSizeColor,
    &FileOpts::ForceKbSizeKColor, &FileOpts::ForceMbSizeColor, &FileOpts::ForceMbSizeMColor,
    &FileOpts::EaSizeColor,
    &FileOpts::clearscreen, &FileOpts::pause, nullptr /* sorttype */, &FileOpts::reversesort,
    &FileOpts::showcolumns, &FileOpts::hpfs_show, nullptr /* coloropt */, &FileOpts::dircase,
    &FileOpts::filecase, &FileOpts::misccase, &FileOpts::hpfscase, &FileOpts::dirsfirst,
    &FileOpts::horizontal, &FileOpts::filesonly, &FileOpts::allfiles, &FileOpts::datechar,
    &FileOpts::timechar, &FileOpts::filekbdisp, &FileOpts::sumkbdisp, &FileOpts::commas,
    &FileOpts::widecolumns, &FileOpts::bareformat, &FileOpts::autoselect, &FileOpts::autoselmin,
    &FileOpts::autoselmax, &FileOpts::autodesc, &FileOpts::usemask, &FileOpts::describemax,
    &FileOpts::VerticalLine, &FileOpts::HorizontalLine, &FileOpts::CenterDown, &FileOpts::CenterUp,
    &FileOpts::DTVerticalLine, &FileOpts::DTHorizontalLine, &FileOpts::DTCenterRight,
    &FileOpts::DTHalfRight,
    &FileOpts::stripfield, &FileOpts::hibitfilter, &FileOpts::easizedisp,
};
// A table whose length differs from F_COUNT fails to compile, so adding a SettingField without its
// member pointer (or the reverse) is caught at build time.
static_assert(sizeof(FIELDS) / sizeof(FIELDS[0]) == F_COUNT, "one field per SettingField");

}  // namespace

// Reads field `f` of `opts` as a number; `f` must be a valid SettingField index below F_COUNT,
// because FIELDS is indexed directly.
int setting(const FileOpts& opts, int f) {
    switch (f) {
        // The enumerated fields come back as their numbers, e.g. SortType::Name reads as 1.
        case F_sorttype: return static_cast<int>(opts.sorttype);
        case F_coloropt: return static_cast<int>(opts.coloropt);
        // The two nullptr entries, for sorttype and coloropt, are never reached here because the
        // cases above take those indices first.
        default: return opts.*FIELDS[f];
    }
}

// The cast to const picks the const overload of `setting`, which returns an int; the non-const one
// would build another SettingRef instead.
SettingRef::operator int() const { return setting(static_cast<const FileOpts&>(opts_), f_); }

// Writes `value` into the field `f_` names, using the same numbering that reading gives, so 4
// stores SortType::Date into sorttype.
SettingRef& SettingRef::operator=(int value) {
    switch (f_) {
        case F_sorttype: opts_.sorttype = static_cast<SortType>(value); break;
        case F_coloropt: opts_.coloropt = static_cast<ColorOpt>(value); break;
        default: opts_.*FIELDS[f_] = value; break;
    }
    // Returning the reference lets the header's copy assignment, which assigns through this
    // operator, return it in turn.
    return *this;
}

}  // namespace qx
