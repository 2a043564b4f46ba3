// The lister's routines, by the file that holds them.
#pragma once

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

// --- sort.cpp: sort order -----------------------------------------------
// Builds the entry's sort key for the current sort type (once per entry).
void make_sort_key(const Context& c, FileEntry& e);
// <0 when `a` comes first, >0 when `b` does, 0 when equal for this order.
int file_compare(const Context& c, const FileEntry& a, const FileEntry& b);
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
// A switch, or a target (see process_target). -1 to go on; 0 after the
// help; 1 after a reported invalid switch.
int process_arg(Context& c, std::string& arg);
// A target argument, whatever it begins with: added to `targets` (a file
// joins the listing of the files named before it in its directory), its
// pattern made the current one; a target that cannot be resolved is added
// with its message.
void process_target(Context& c, const std::string& arg);
// Whether the drive of `arg` (letter and colon) can be made current; A and
// B are never probed.
bool drive_usable(Context& c, const std::string& arg);
int process_command(Context& c, const std::string& arg, bool report);
void check_environment(Context& c);
int checkdisk(Context& c, const std::string& arg);

// --- help.cpp, dump.cpp ---------------------------------------------------
void help(Context& c);
// Terminal text of a text from the configuration file (a switch's help,
// description or mask): UTF-8 text stays, any other is read as code page
// 437, and control characters become "?", so no file can drive the terminal.
std::string config_text(const Context& c, std::string_view text);
void display_options(Context& c);
void debug_pause(Context& c);

// --- inifile.cpp: the lister's configuration reader ------------------------
void read_ini_file(Context& c, const std::string& exepath);

// --- descriptions.cpp ------------------------------------------------------
// Chooses and opens the description file of the listing's directory.
void choose_description_file(Context& c, const std::string& path);
// The reading decision of the first entry, and the reading.
void decide_descriptions(Context& c);
bool read_descriptions(Context& c);
// The cleaned text of `name` (upper-cased), or false when it has none.
bool grab_description(Context& c, const std::string& name, std::string& out);
void strip_field(std::string& text);
void strip_ascii(std::string& text);
// Looks up and keeps the description of a new entry.
void keep_description(Context& c, FileEntry& e);
// Draws a stored text at the cursor; 1 when the user quit at a pause, else -1.
int display_description(Context& c, std::string& text, int color);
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
