// The updater's stores and steps, shared by its three files and its tests.
//
// The driver (update.cpp) owns the command line, the prompts and the safe
// handling of the two files; the reader (read_old.cpp) fills the stores from
// a file of any earlier version; the writer (write_new.cpp) turns the stores
// into the text of a current file.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "config/config.h"
#include "config/settings.h"
#include "platform/platform.h"

namespace qx::updater {

// The layout version this updater writes and the newest it accepts.
inline constexpr const char* VERSION_TEXT = "2.30";
inline constexpr float VERSION_NUMBER = 2.30f;

// One family of file-mask colours (OS/2 or DOS pairs).
struct MaskList {
    static constexpr int MAX_ENTRIES = 250;
    std::array<ColorMask, MAX_ENTRIES> entries;  // the entry at `count` may hold a pending pattern
    int count = 0;                               // completed entries
};

// The six user switches and the flags telling whether a List line of each
// has been read.
struct SlashSet {
    std::array<SlashList, 6> list;
    std::array<bool, 6> seen{};
};

// Everything a configuration file holds, as the updater keeps it. The four
// parts are allocated separately, each with its own out-of-memory message.
struct Stores {
    FileOpts& ini_settings;   // one field per setting key; 16-bit values
    MaskList& os2_masks;      // patterns of at most 255 characters
    MaskList& dos_masks;      // patterns of at most 12 characters
    SlashSet& slash;          // /E /S /T /V /X /Z
    std::string ini_version;  // the last OS2Quorvex / DOSQuorvex value read
};

// The updater's own defaults, written for every key an old file lacks.
void set_defaults(Stores& st);
// How many masks switch `s` (0 to 5) holds by default.
int default_mask_count(int s);

// Reads the text of an old configuration file into the stores.
void read_old_ini(std::string_view text, Stores& st);
// Colour text to an attribute, accepting the older four-digit numeric form.
int read_old_color(std::string_view value);
// True when the version read is later than the one this updater writes.
bool version_too_new(const std::string& ini_version);

enum class Comments { Keep, Strip };

// The whole text of the current configuration file: LF line ends, UTF-8 for
// every character above 0x7F.
std::string write_new_ini(const Stores& st, Comments comments);
// Attribute to colour words ("Bright White On Blue").
std::string color_text(int attr);
// Flag to "YES" or "NO".
const char* yes_no(int flag);

// The title line, alone on its line.
void show_title(System& sys);
// The banner and usage screen.
void show_usage(System& sys);

}  // namespace qx::updater
