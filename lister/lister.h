// The lister's routines, by the file that holds them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lister/context.h"
#include "lister/output.h"

namespace qx {

constexpr const char* QX_VERSION = "2.30.7";

// --- driver.cpp: the program from start to end ---------------------------
// Runs one lister from start to end on `plat`; args[0] is the program name.
// Returns the exit status.
int qx_main(Platform& plat, Variant variant, const std::vector<std::string>& args);
// Every "/" of `path` becomes "\".
void fixdirec(std::string& path);
// End-of-run clean-up: entry table freed, cursor shape and starting drive
// and directory restored.
void reset_drive(Context& c);
// Sets every default (options, foi, the six switches).
void init_qx_options(Context& c);

// --- fsclass.cpp: file-system classes --------------------------------------
// The class of a file-system name as get_fsname reports it; the pseudo file
// systems (proc, sysfs, ...) are of the HPFS class too.
FsClass fs_class_of(std::string_view fsname);

// --- header.cpp: header and footer ---------------------------------------
void print_header(Context& c);
// The file summary line that ends a listing (bytes in, files).
void print_file_summary(Context& c);
void print_footer(Context& c);
// Decimal text of `value` with "," between groups of three digits.
std::string add_commas(uint64_t value);

// --- listing.cpp: reading and filtering ---------------------------------
void print_them(Context& c, const std::string& path);
FileEntry* print_it(Context& c, const FindData& find);
int check_ext(Context& c, const std::string& name);
// Brings a name or mask into the 12-character mask form.
std::string align(std::string_view text);
bool mask_compare(std::string_view a, std::string_view b);
// "mm-dd-yy" of a packed date. At the ends of the packed range (1980, 2107)
// the year comes from the entry's full time `mtime` when that lies beyond
// them, so a file of 1970 or 2150 shows its own year's two digits.
std::string gtfdate(uint32_t fdate, std::optional<int64_t> mtime = std::nullopt);
std::string gtftime(uint32_t ftime);

// Size in kilobytes, any part of a kilobyte counted as a whole one.
inline uint64_t kilobytes(uint64_t bytes) { return bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0); }

// --- sort.cpp: sort order -----------------------------------------------
// Builds the entry's sort key for the current sort type (once per entry).
void make_sort_key(const Context& c, FileEntry& e);
// Sorts the first `count` entries of the table.
void sort_entries(Context& c);

// --- grid.cpp: columns, rules, cells --------------------------------------
// The automatic column choice after reading.
void choose_columns(Context& c);
// A column count whose rows are wider than the screen gives way to the
// widest one whose rows fit (one column at least).
void fit_columns(Context& c);
// Top rule, rows, bottom rule (or the dot-entry row), in the layout that
// fits the screen.
void print_grid(Context& c, bool dot_entries);
// Prints the cell of entry `index` (-1: a blank cell).
void final(Context& c, int index);

// --- colors.cpp: colour of an entry's name --------------------------------
int get_color(Context& c, const std::string& name);
int name_color(Context& c, const FileEntry& e);

// --- switches.cpp: command-line switches ---------------------------------
// What a switch leaves the run to do: go on, or end with the exit status
// that is its number.
enum class Next : int {
    GoOn = -1,  // the run goes on
    Help = 0,   // the help screen was shown: status 0
    Error = 1,  // an invalid switch was reported: status 1
};

// A switch, or a target (see process_target).
Next process_arg(Context& c, std::string& arg);
// A target argument, whatever it begins with: added to `targets` (a file
// joins the listing of the files named before it in its directory), its
// pattern made the current one; a target that cannot be resolved is added
// with its message.
void process_target(Context& c, const std::string& arg);
// Whether the drive of `arg` (letter and colon) can be made current; A and
// B are never probed.
bool drive_usable(Context& c, const std::string& arg);
// A switch; an invalid one is reported when `report` is set, else ignored.
Next process_command(Context& c, const std::string& arg, bool report);
void check_environment(Context& c);
int checkdisk(Context& c, const std::string& arg);

// --- config_text.cpp: configuration texts on the terminal ------------------
// Terminal text of a text from the configuration file (a switch's help,
// description or mask): UTF-8 text stays, any other is read as code page
// 437, and control characters become "?", so no file can drive the terminal.
std::string config_text(const Context& c, std::string_view text);
// The same text decoded but not yet escaped, for texts that join host text
// (a switch's description in the header's directory line).
std::string config_host_text(const Context& c, std::string_view text);

// --- help.cpp, dump.cpp ---------------------------------------------------
void help(Context& c);
void display_options(Context& c);
void debug_pause(Context& c);

// --- inifile.cpp: the lister's configuration reader ------------------------
void read_ini_file(Context& c, const std::string& exepath);

// --- descriptions.cpp ------------------------------------------------------
// Chooses the description file of the listing's directory (DESCRIPT.ION, or
// FILES.BBS when there is one); a file that cannot be read counts as absent.
void choose_description_file(Context& c, const std::string& path);
// After the directory is read: when the layout shows descriptions, reads the
// chosen file and gives the held entries their texts.
void attach_descriptions(Context& c);

// Finds the lines of a description file for a set of names while the file
// is read piece by piece, keeping only what those names need.
class DescriptionMatcher {
public:
    explicit DescriptionMatcher(std::vector<std::string> names);
    // Takes the next piece of the file; false once nothing more is needed
    // (every name has its line, or a Ctrl-Z ended the file).
    bool feed(std::string_view piece);
    // The file has ended: its last line, when it has no line end, counts.
    void finish();
    // The raw text of the line of names[i]; none when that name has no line
    // or its line holds the name alone.
    std::optional<std::string>& text(size_t i) { return texts_[i]; }

private:
    static constexpr uint32_t NONE = UINT32_MAX;
    struct Wanted {
        std::string_view key;  // the name, in names_
        uint32_t index;        // its place in the names given
        uint32_t next;         // the next name with the same first word still without a line
    };
    struct Word {
        std::string_view word;  // a first word, as the first name that has it spells it
        uint32_t first;         // the first of its names still without a line
    };
    // The word that `word` is without regard to ASCII case; NONE when no
    // name begins with it.
    uint32_t find_word(std::string_view word) const;
    // The line whose start is in `head_` is a name's line when it begins
    // with the name and a blank, or is the name alone (`line_ended`).
    void match_line(bool line_ended);

    const std::vector<std::string> names_;
    std::vector<std::optional<std::string>> texts_;
    std::vector<Wanted> wanted_;
    std::vector<Word> words_;
    std::vector<uint32_t> slots_;  // open addressing by case-blind hash of a word: its place in words_ + 1, or 0
    size_t pending_ = 0;      // names still without a line
    size_t head_limit_ = 0;   // bytes of a line start that any name can need
    std::string head_;        // the start of the current line
    bool skipping_ = false;   // the rest of the current line is of no use
    bool ended_ = false;      // a Ctrl-Z was met
};

// The stored form of a description's text: StripField and HiBitFilter as
// set, and text that is not UTF-8 read as code page 437 on a UTF-8 terminal.
void clean_description(const Context& c, std::string& text);
void strip_field(std::string& text);
void strip_ascii(std::string& text);
// Draws a stored text at the cursor, pausing at page ends; Quit when the
// user quit at a pause.
PauseReply display_description(Context& c, std::string& text, int color);
// The pieces a description is drawn in: at most 39 display cells each, broken
// after a blank where a word would be cut, leading blanks dropped; at most
// `describemax` of them when it is not 0.
std::vector<std::string_view> description_pieces(std::string_view text, int describemax, bool utf8);

// --- tree.cpp: the directory tree -----------------------------------------
// The tree of `drive` (0: the current one) from its root, or, when `top`
// names a directory, from that directory.
int dirscan(Context& c, char drive, const std::string& top = std::string());
void display_dirtree(Context& c, DirNode* nodes, int depth);

}  // namespace qx
