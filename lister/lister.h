// The lister's routines, by the file that holds them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lister/context.h"
#include "lister/output.h"
#include "platform/workers.h"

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
// Sets every default of `s` (options, foi, the six switches); NO_COLOR is
// read through `sys`.
void init_qx_options(Settings& s, System& sys);

// --- fsclass.cpp: file-system classes --------------------------------------
// The class of a file-system name as get_fsname reports it; the pseudo file
// systems (proc, sysfs, ...) are of the HPFS class too.
FsClass fs_class_of(std::string_view fsname);

// --- header.cpp: header and footer ---------------------------------------
void print_header(Context& c);
// The header's seven lines: two empty lines, the title and version, an
// empty line, the volume line, an empty line, the directory line.
std::vector<StyledLine> header_lines(const Context& c);
// The file summary line that ends a listing (bytes in, files).
void print_file_summary(Context& c);
void print_footer(Context& c);
// Decimal text of `value` with "," between groups of three digits.
std::string add_commas(uint64_t value);

// --- listing.cpp: reading and filtering ---------------------------------
void print_them(Context& c, const std::string& path);
FileEntry* print_it(Context& c, const FindData& find);
// An entry's fields from a match of the search.
void fill_entry(FileEntry& e, const FindData& find);
int check_ext(const Context& c, const std::string& name);
// Makes the mask forms of the user switches' masks and of the colours' file
// masks (`forms`), once the settings are complete: the listing only reads
// them, on any thread.
void make_mask_forms(Settings& s);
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
// The column count a listing of `count` entries is drawn in: the automatic
// choice, then the fit to the screen, as those two will make it.
int layout_columns(const Context& c, long count);
// The same for the entries held, their names looked at as the automatic
// choice does.
int listing_columns(const Context& c);
// The mark of an entry's kind that --classify puts after its name ("/",
// "*", "@", "|", "="); empty without --classify or for a plain file.
std::string_view kind_mark(const Context& c, const FileEntry& e);
// Top rule, rows, bottom rule (or the dot-entry row), in the layout that
// fits the screen.
void print_grid(Context& c, bool dot_entries);
// Prints the cell of entry `index` (-1: a blank cell) and releases the entry.
void final(Context& c, int index);
// The drawing of the grid: lines of styled text made from the entries and
// the settings alone, written by the pager. A row of `rows` in the current
// layout (cells, separators, blank cells); the dot-entry row; a rule with
// `mark` where the vertical lines meet it; the one-column line of an entry
// up to its name (`easize`: its EA size, shown when the layout has the
// column; `target`: a link's target, shown after the name when given), made
// in `line`, whose storage it reuses.
StyledLine grid_row(const Context& c, int row, int rows);
StyledLine dot_row(const Context& c);
StyledLine rule_line(const Context& c, int mark);
void one_column_line(StyledLine& line, const Context& c, const FileEntry& e, int easize, const std::string* target = nullptr);
// Whether a description file is in use for this listing, or an entry's own
// attributes gave it a description: the one-column rows then show them.
bool description_file_open(const Context& c);
// Whether the entry has a description text to show.
bool has_text(const Context& c, const FileEntry& e);
// The colour of an entry's description.
int description_color(const Context& c, const FileEntry& e);
// Writes the description `desc_index` in `color` after its row; a quit at
// one of its pauses ends the rows.
void row_description(Context& c, int desc_index, int color);

// --- rows.cpp: one-column rows made by the pool ----------------------------
// Prints every one-column row of a long listing, each with its description,
// the rows made by the run's pool a batch ahead of the pager, which
// releases each entry once its row is made; false, having printed nothing,
// for a listing this does not pay for.
bool print_rows_pooled(Context& c);

// --- colors.cpp: colour of an entry's name --------------------------------
int get_color(const Context& c, const std::string& name);
// The colour of an entry's name.
int name_color(const Context& c, const FileEntry& e);
// The SGR text of each FileKind in an LS_COLORS value (its "ln", "or", "ex",
// "pi", "so", "bd" and "cd" items; "" for none, and for a reset alone); a
// dangling link without "or" takes the link's.
std::array<std::string, FILE_KINDS> ls_colors_kinds(std::string_view ls_colors);
// The colour of each FileKind, resolved at start: from LS_COLORS as console
// attributes that write its SGR text, or the PC colours of the usual
// defaults when it is unset or empty or does not name the kind; -1 for none.
std::array<int, FILE_KINDS> kind_colors(System& sys, Console& con);
// The endings of names in an LS_COLORS value with their SGR texts, in the
// order given ("*.tar.gz=01;31" gives ".tar.gz" and "01;31"; "" for a reset
// alone).
std::vector<std::pair<std::string, std::string>> ls_colors_endings(std::string_view ls_colors);
// The endings of LS_COLORS, read once at start, as console attributes.
EndingColors ending_colors(System& sys, Console& con);
// The colour of the longest ending of `name` (without regard to ASCII case;
// a later item for the same ending wins), -1 for a reset or none.
int ending_color(const EndingColors& endings, std::string_view name);

// --- switches.cpp: command-line switches ---------------------------------
// What the command line leaves the run to do: go on, or end with the exit
// status that is its number.
enum class Next : int {
    GoOn = -1,  // the run goes on
    Help = 0,   // the help screen or the title line was shown: status 0
    Error = 1,  // an invalid switch was reported: status 1
};

// The pattern rewrite of /D in CommandLine; the user mask switches ask for
// theirs by their index (0 to 5, as SLASH_LETTERS).
inline constexpr int REWRITE_DIRECTORIES = -1;

// The command line as read, with not a word written and not a directory
// looked at: the switches went into the settings record it was read into;
// what the driver is left to act on is here.
struct CommandLine {
    // A target argument, with the pattern rewrites (/D, /E.../Z) of the
    // switches that followed it.
    struct Target {
        std::string arg;            // as typed
        bool host = false;          // a path of the host ("/usr/share"), to be mapped to its drive
        std::vector<int> rewrites;  // REWRITE_DIRECTORIES or a user switch's index, in order
        bool literal = false;       // after "--", the name of an existing host entry: that entry, whatever its name holds
    };
    // The argument that ends the run before any listing.
    enum class Stop {
        None,
        Help,       // /? or --help
        Version,    // --version
        NoSwitch,   // a letter that is no switch, or an unknown long option
        BadSuffix,  // a suffix or negation the switch does not define
        Describe,   // --describe FILE TEXT: a description is written, nothing listed
        DescribeUsage,  // --describe without its FILE and TEXT, or with more arguments after them
    };

    bool report = true;               // an invalid switch stops the reading (else it is ignored)
    bool switches_ended = false;      // "--" was read: every later argument is a target
    std::vector<int> start_rewrites;  // rewrites of the starting pattern, before the first target
    std::vector<Target> targets;
    Stop stop = Stop::None;
    std::string stop_arg;             // the argument that stopped the reading, as typed
    ColorWhen color = ColorWhen::Auto;  // --color
    std::string describe_file, describe_text;  // --describe FILE TEXT
};

// Reads one command-line argument into `cl` and the settings; nothing once
// the reading has stopped.
void process_arg(CommandLine& cl, Settings& s, const VariantTraits& traits, System& sys, const std::string& arg);
// Whether the arguments ask for output for scripts (--json, --names,
// --zero before any "--"): known before the console is taken over, so that
// such a run never asks the terminal anything.
bool script_requested(const std::vector<std::string>& args);
// Reads the arguments after args[0] into the settings, left to right, up to
// the first that ends the run. `report`: an invalid switch is such an end
// (else it is ignored).
CommandLine read_command_line(Settings& s, const VariantTraits& traits, System& sys, const std::vector<std::string>& args,
                              bool report = true);
// Reads the QXCMD tokens of `rest` into the settings up to the first /?
// (true, `rest` then what follows it) or the end (false). Other tokens and
// invalid switches are ignored.
bool read_presets(Settings& s, const VariantTraits& traits, std::string_view& rest);
// The message line of the invalid switch that stopped the reading.
std::string switch_message(const CommandLine& cl, Charset cs);
// The targets of the command line, in order, each with the rewrites that
// followed it, made the run's targets (the current pattern alone when there
// are none).
void resolve_targets(Context& c, const CommandLine& cl);
// (driver.cpp) Acts on the command line read: the help, the title line or
// the message of an invalid switch (and the exit status), or else the
// targets resolved (GoOn). The colours are set as --color asked first.
Next act_on(Context& c, const CommandLine& cl);
// A target argument, whatever it begins with: added to `targets` (a file
// joins the listing of the files named before it in its directory), its
// pattern made the current one; a target that cannot be resolved is added
// with its message.
void process_target(Context& c, const std::string& arg);
// Whether the drive of `arg` (letter and colon) can be made current; A and
// B are never probed.
bool drive_usable(Context& c, const std::string& arg);
// Applies QXCMD to the settings `s` (those `c` reads, as the driver sets
// them up), showing the help for each /? among it.
void check_environment(Context& c, Settings& s);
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
// Reads the configuration file of the program at `exepath` (or where QXINI
// or the user's configuration directory names it) into `s`, the keys of
// `traits`' program alone; a missing file leaves `s` as it is.
void read_ini_file(Settings& s, const VariantTraits& traits, System& sys, const std::string& exepath);

// --- describe.cpp ----------------------------------------------------------
// The line that describes the entry `name` with `text`: the name, in double
// quotes when it holds a blank, a blank and the text, whose line ends and
// end-of-file marks become blanks.
std::string described_line(std::string_view name, std::string_view text);
// The description file `file` with the description of the entry `name` set
// to `text`, or removed when `text` is empty; every other byte kept.
// `other_entry(s)` tells whether the directory holds an entry spelled `s`
// other than `name` (a line of such a spelling is that entry's).
std::string describe_in(std::string_view file, std::string_view name, std::string_view text,
                        const std::function<bool(std::string_view)>& other_entry);
// qx_os2 --describe: sets the description of the host entry `file` in its
// directory's description file. 0 when done; 1, with a message on standard
// error and nothing changed, when it cannot be.
int describe_file(Context& c, const std::string& file, const std::string& text);

// --- descriptions.cpp ------------------------------------------------------
// Chooses the description file of the listing's directory (DESCRIPT.ION, or
// FILES.BBS when there is one); a file that cannot be read counts as absent.
void choose_description_file(Context& c, const std::string& path);
// How a description's text is stored: StripField and HiBitFilter as set,
// and text that is not UTF-8 read as code page 437 on a UTF-8 terminal.
struct DescriptionCleaning {
    explicit DescriptionCleaning(const Context& c);
    // True when apply() leaves `text` as it is.
    bool leaves(std::string_view text) const;
    void apply(std::string& text) const;

    bool stripfield = false;
    bool hibitfilter = false;
    bool utf8 = false;
};

class DescriptionReading;
// When the layout shows descriptions and the file system gives the names of
// the listing's search `h`: starts reading the chosen file for those names
// on a thread of its own, while the entries are read. nullptr otherwise.
std::unique_ptr<DescriptionReading> start_descriptions(Context& c, const SearchHandle& h);
// After the directory is read: when the layout shows descriptions, gives
// the held entries their texts, from `early` when it was started, else
// from a reading of the file now.
void attach_descriptions(Context& c, std::unique_ptr<DescriptionReading> early = nullptr);

// Finds the lines of a description file for a set of names while the file
// is read piece by piece, keeping only what those names need. The names are
// views that must outlive the matcher; the texts found are kept in its store.
class DescriptionMatcher {
public:
    explicit DescriptionMatcher(std::vector<std::string_view> names);
    // Takes the next piece of the file; false once nothing more is needed
    // (every name has its line, or a Ctrl-Z ended the file).
    bool feed(std::string_view piece);
    // The file has ended: its last line, when it has no line end, counts.
    void finish();
    // The raw text of the line of names[i]; none when that name has no line
    // or its line holds the name alone.
    std::optional<std::string_view> text(size_t i) const {
        if (!texts_[i].data()) return std::nullopt;
        return texts_[i];
    }
    size_t size() const { return names_.size(); }
    std::string_view name(size_t i) const { return names_[i]; }
    // The texts by the names' places, as text() gives them (none: no data).
    std::vector<std::string_view>& texts() { return texts_; }
    // Where the texts are kept.
    TextStore& store() { return store_; }
    // Cleans the texts found, as `how` says.
    void clean(const DescriptionCleaning& how);
    // The names that hold the reading open are those of `listed` (a list of
    // names in the order of the matcher's own, each met in turn): once each
    // of them has its line, feed asks for no more. Names not listed are
    // still matched while the file is read.
    void await_only(const std::vector<std::string_view>& listed);

private:
    static constexpr uint32_t NONE = UINT32_MAX;
    // The first of the names still without a line whose first word is
    // `word` (of case-blind hash `hash`), without regard to ASCII case: a
    // link that match_line moves on; nullptr when no name begins with the
    // word.
    uint32_t* find_word(std::string_view word, uint64_t hash);
    // The line that begins with `head` is a name's line when it begins with
    // the name and a blank, or is the name alone (`line_ended`).
    void match_line(std::string_view head, bool line_ended);

    const std::vector<std::string_view> names_;
    std::vector<std::string_view> texts_;  // found texts, in store_; no data: none
    std::vector<uint32_t> next_;           // the next name with the same first word still without a line
    std::vector<uint32_t> first_;          // of a name that brought its first word: the first name of it still without a line
    // A first word in the open-addressed table, by its case-blind hash:
    // the name that brought it + 1 (0: a free slot) and the hash's high
    // half, which spares comparing the words of most other hashes.
    struct Slot {
        uint32_t owner = 0;
        uint32_t check = 0;
    };
    std::vector<Slot> slots_;
    TextStore store_;
    size_t pending_ = 0;      // awaited names still without a line
    std::vector<char> awaited_;  // by the names' places: still without a line and awaited
    size_t head_limit_ = 0;   // bytes of a line start that any name can need
    std::string head_;        // the start of a line that runs on into the next piece
    bool skipping_ = false;   // the rest of the current line is of no use
    bool ended_ = false;      // a Ctrl-Z was met
};

// A reading of the description file by a thread of the pool, for the names
// of a search (by the caller's thread when finished, should the pool have
// no thread free); dropped before it ends, it is asked to stop and waited
// for.
class DescriptionReading {
public:
    DescriptionReading(Workers& pool, FileSystem& fs, const std::string& path, std::shared_ptr<const NameList> names,
                       DescriptionCleaning how);
    DescriptionReading(const DescriptionReading&) = delete;
    DescriptionReading& operator=(const DescriptionReading&) = delete;
    // Waits for the end of the reading: its matcher, or nullptr when the
    // file could not be read. Throws what the reading threw (std::bad_alloc
    // when memory ran out, a DriveError).
    DescriptionMatcher* finish();
    // The entries are read: `listed` (in the search's order) are those
    // listed, whose lines are all the reading still waits for. The views
    // must live until finish returns.
    void settle(std::vector<std::string_view> listed);

private:
    std::shared_ptr<const NameList> names_;
    std::optional<DescriptionMatcher> matcher_;
    bool read_ = false;
    std::mutex settle_mutex_;
    std::vector<std::string_view> listed_;  // given by settle, taken by the reading thread
    std::atomic<bool> settled_{false};
    Job job_;  // declared last: ended before the rest goes
};

// The stored form of a description's text: StripField and HiBitFilter as
// set, and text that is not UTF-8 read as code page 437 on a UTF-8 terminal.
void clean_description(const Context& c, std::string& text);
void strip_field(std::string& text);
void strip_ascii(std::string& text);
// Draws a stored text at the cursor, pausing at page ends; Quit when the
// user quit at a pause.
PauseReply display_description(Context& c, std::string_view text, int color);
// The pieces a description is drawn in: at most 39 display cells each, broken
// after a blank where a word would be cut, leading blanks dropped; at most
// `describemax` of them when it is not 0.
std::vector<std::string_view> description_pieces(std::string_view text, int describemax, bool utf8);

// --- script.cpp: output for scripts (--json, --names, --zero) -------------
// Whether the run writes for scripts (any of the three), and JSON.
bool script_mode(const Context& c);
bool script_json(const Context& c);
// Whether the listing's entries may go out as they are read: nothing
// reorders them (the directory's own order, directories not grouped) and
// no description is waited for.
bool script_streams(const Context& c);
// The document's head (--json); the run's failures named from here on.
void script_begin(Context& c);
// The failures gathered and the end of the document, all handed to
// standard output.
void script_end(Context& c);
// A failure of the current target (`c.script.target`), from the run's
// message; nothing before the document has begun.
void script_failure(Context& c, std::string_view message);
// A listing's head (path, display, volume) and the start of its entries.
void script_begin_listing(Context& c);
// The end of its entries and its totals.
void script_end_listing(Context& c);
// One entry of the listing, in the current listing's directory.
void script_entry(Context& c, const FileEntry& e);
// The tree of `rootpath` (PC form): its listing's head and its root node.
void script_begin_tree(Context& c, const std::string& rootpath);
// A directory of the tree as the walk visits it (`link`: a symbolic link
// to one, a leaf).
void script_tree_node(Context& c, int depth, const std::string& name, bool link);
// The end of the tree and its count of directories.
void script_end_tree(Context& c, int directories);
// JSON string of `text`, appended to `out`: valid UTF-8 kept, each byte
// that is not written as U+FFFD, control characters escaped.
void json_string(std::string& out, std::string_view text);
// Base64 (RFC 4648, padded) of `bytes`.
std::string base64(std::string_view bytes);
// RFC 3339 text of the time `when` (seconds since 1970 UTC) in the zone
// `offset` seconds east of UTC, to the second.
std::string rfc3339(int64_t when, int offset);
// A date of the proleptic Gregorian calendar.
struct CivilDate {
    int64_t year;
    int month;  // 1 to 12
    int day;    // 1 to 31
};
// The date of the day `days` after 1970-01-01 (before it when negative):
// pure arithmetic, for any year (listing.cpp).
CivilDate civil_date(int64_t days);

// --- tree.cpp: the directory tree -----------------------------------------
// The tree of `drive` (0: the current one) from its root, or, when `top`
// names a directory, from that directory.
int dirscan(Context& c, char drive, const std::string& top = std::string());
void display_dirtree(Context& c, DirNode* nodes, int depth);
// The row of a directory at `depth` (1 below the root): the prefix of
// vertical lines for the levels that still have directories to come
// (`c.tree.indent`), the connector (`more`: a directory follows in its
// list) and the name, 4 cells a level and the name's cells wide.
StyledLine tree_row(const Context& c, int depth, bool more, const std::string& name);

}  // namespace qx
