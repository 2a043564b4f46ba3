// Reaching a field of the settings record by its SettingField index.
#include "config/settings.h"

namespace qx {

namespace {

// The fields in SettingField order.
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
    &FileOpts::clearscreen, &FileOpts::pause, &FileOpts::sorttype, &FileOpts::reversesort,
    &FileOpts::showcolumns, &FileOpts::hpfs_show, &FileOpts::coloropt, &FileOpts::dircase,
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
static_assert(sizeof(FIELDS) / sizeof(FIELDS[0]) == F_COUNT, "one field per SettingField");

}  // namespace

int& setting(FileOpts& opts, int f) { return opts.*FIELDS[f]; }

int setting(const FileOpts& opts, int f) { return opts.*FIELDS[f]; }

}  // namespace qx
