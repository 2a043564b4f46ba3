// The lister's process-wide state, held in one context object.
//
// Every routine of the lister receives the Context of its run: the platform
// it reaches the machine through, the traits of its program, and the state
// in named parts, each written by the routines its comment names: the
// settings (`options`, `foi`, the mask list, the six user switches), which
// it only reads (`settings`, const); the command line and its targets, the
// terminal's facts, the listing with its entry table, the descriptions and
// the tree; all text leaves through the run's pager.
// The driver (`qx_main`) owns it and the settings beside it: it fills the
// settings before the first listing, handing them to their writers (the
// defaults, the configuration reader, QXCMD and the command line), and no
// routine that receives the context can write them. Nothing in the lister
// keeps state anywhere else, so a test can run the lister many times in one
// process.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "config/config.h"
#include "config/settings.h"
#include "lister/pager.h"
#include "lister/variant.h"
#include "platform/platform.h"

namespace qx {

// The two listers built from one set of sources.
enum class Variant {
    Os2,  // qx_os2: long names, descriptions, EA sizes, file-system detection
    Dos,  // qx: every drive FAT, 8.3 names, the DOS differences
};

// The classes of file systems (`fs_type`): what the listing of a drive
// makes of its names.
enum class FsClass : int {
    Fat = 0,   // 8.3 names
    Hpfs = 1,  // HPFS and every host file system with long, case-preserving names
    Cdfs = 2,  // CD file systems
};

// The run-describing flags.
struct Options {
    int switch_flag = 0;   // a user mask switch is active
    int slash_d = 0;       // directories only
    int slash_e = 0;       // user mask switches active
    int slash_s = 0;
    int slash_t = 0;
    int slash_v = 0;
    int slash_x = 0;
    int slash_z = 0;
    int display_tree = 0;  // draw the tree instead of a listing
};

// What a run writes for scripts instead of the screen's text (--json,
// --names, --zero).
enum class ScriptOut {
    None,   // the listing on the screen
    Json,   // one JSON document
    Names,  // the names, one a line
    Zero,   // the names, each ended by a NUL byte
};

// One listed entry.
struct FileEntry {
    std::string name;        // as the file system returns it (folded when printed)
    std::string sort_key;    // key text built once for the sort
    uint64_t size = 0;       // bytes
    int64_t mtime = 0;       // the host's full time: the date order and years beyond the packed range
    uint32_t fdate = 0;      // packed date (its text made when printed, by gtfdate)
    uint32_t ftime = 0;      // packed time (its text made when printed, by gtftime)
    int attrib = 0;          // ATTR_* bits
    int desc_index = -1;     // index into Descriptions::descript, -1 for none
    FileKind kind = FileKind::Plain;  // link, executable, FIFO... (the colour of its kind)
    uint8_t desc_attrs = 0;  // DESC_ATTR_* bits: the description attributes its attribute list names
};

// One target of the command line, listed in its turn.
struct Target {
    std::string arg;                 // the argument as typed (empty: the current directory)
    std::string directname;          // search pattern
    std::string display;             // directory text of the header
    std::vector<std::string> names;  // named files: exactly these are listed (sorted); empty: every match
    std::string message;             // the target failed: its message, shown in its turn
    bool directory = false;          // it names a directory (the tree draws it)
    bool drive_only = false;         // a drive letter and colon alone
};

// The files of one directory named on the command line: the first few
// looked up alone, then the directory read once for the rest, by name and
// by upper-cased name (the first in directory order).
struct DirFiles {
    int looked_up = 0;  // names looked up alone so far
    bool read = false;  // the maps below hold the directory's files
    std::map<std::string, std::string> exact;
    std::map<std::string, std::string> folded;
};

// Ends the run from anywhere below the driver with an exit status; the
// driver catches it and runs the end-of-run clean-up.
struct RunEnd {
    int status;
};

// The masks of the settings in mask form, made once the settings are
// complete (make_mask_forms), so that the listing's threads only read them;
// the settings keep the masks as written.
struct MaskForms {
    std::array<std::vector<std::string>, 6> slash;  // the masks of each user switch
    std::vector<std::string> colors;                // the file masks of the colours, num_masks of them
};

// The settings of the run: defaults, then QX.INI, QXCMD and the command
// line, each overriding the one before (options.cpp, inifile.cpp,
// switches.cpp, driver.cpp), and the mask forms made from them, all before
// the first listing; the driver owns them and is the only one to hand them
// out for writing. The context reads them (its `settings`, const).
// Holds a pointer into itself, so it is never copied.
struct Settings {
    Settings() = default;
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    Options options;
    FileOpts fo;
    // The file options in force, reached as they always were (`foi->pause`),
    // and read-only where the settings are: whoever holds them const (the
    // pager, everything after the command line) cannot write through it.
    struct FileOptsRef {
        FileOpts* p;
        FileOpts* operator->() { return p; }
        const FileOpts* operator->() const { return p; }
        FileOpts& operator*() { return *p; }
        const FileOpts& operator*() const { return *p; }
    } foi{&fo};
    std::vector<ColorMask> mask = std::vector<ColorMask>(250);  // file-mask colours, num_masks in use
    std::array<SlashList, 6> slash;           // /E /S /T /V /X /Z
    std::array<bool, 6> slash_seen{};         // a List line of that switch was read
    int searchmask = 0x31;   // attribute mask of the directory search
    int bitson = 0;          // /A: at least one of these bits
    int bitsoff = 0;         // /A-: none of these bits
    int r_option = 0;        // /R toggles description reading
    int qx_debug = 0;        // settings dump before the listing
    int columns = 4;         // column count wanted (the start of each listing's own, `Listing::columns`)
    int hpfs_columns = 1;    // column count wanted on HPFS volumes
    ScriptOut script = ScriptOut::None;  // --json, --names, --zero: output for scripts
    bool classify = false;   // --classify: the mark of each entry's kind after its name
    MaskForms forms;         // the masks above in mask form (make_mask_forms)
};

// Settings held const are read-only all through, the file options too.
static_assert(std::is_const_v<std::remove_reference_t<decltype(*std::declval<const Settings&>().foi)>>);

// The command line and what became of it (driver.cpp, switches.cpp).
struct Run {
    std::vector<std::string> args;  // command-line arguments, args[0] the program
    std::vector<Target> targets;    // the targets given before the current one, in order
    bool have_target = false;       // directname and display hold a target of the command line
    int status = 0;                 // 1 once a target failed or matched nothing
    std::map<std::string, DirFiles> dir_files;  // by upper-cased pattern "C:\DIR\*.*"
    std::string startingdirec;      // drive and directory current at start
    int csr_start = 0, csr_end = 0; // cursor shape at start
};

// The colours LS_COLORS gives the endings of names ("*.tar.gz=01;31"), as
// a tree of the endings read from their last character back, ASCII letters
// in lower case: the longest ending of a name is found in one walk from its
// end. Node 0 is the root.
struct EndingColors {
    struct Node {
        int attr = -2;  // the colour of the ending that ends here; -1: a reset; -2: no ending ends here
        std::vector<std::pair<unsigned char, int>> next;  // by the character before, the node it leads to
    };
    std::vector<Node> nodes;  // empty: LS_COLORS gives no ending
};

// Terminal facts resolved once at start (the size again when the listing
// starts).
struct Terminal {
    int screenwidth = 80;       // console size
    int screenheight = 25;
    bool has_screen = true;     // a screen exists (else plain standard output)
    bool utf8 = true;           // output character set
    Charset charset = Charset::Unicode;  // how the program's own PC characters are written
    std::array<int, FILE_KINDS> kind_colors{-1, -1, -1, -1, -1, -1, -1, -1};  // the colour of each FileKind where the directory, hidden and mask colours give none; -1: none
    EndingColors endings;       // the colours of the endings of regular files' names, from LS_COLORS
};

// The listing of one target: its pattern and drive, its entries and their
// totals (driver.cpp, header.cpp, listing.cpp, sort.cpp, grid.cpp).
struct Listing {
    std::string directname;     // search pattern of the listing
    std::string display;        // directory text of the header
    std::string direct_arg;     // pattern handed to the listing
    std::string findpath;       // copy of the search pattern
    std::string finddir;        // its directory, with the separator that ends it (none: the current one); EA sizes, links and a named file are asked there
    StyledLine row;             // the one-column row in the making: its storage serves row after row
    std::vector<std::string> only_names;  // named files: the listing shows exactly these (sorted)
    std::optional<std::string> label;  // volume label; none when the disk has none
    std::string fsys;           // file-system name
    FsClass fs_type = FsClass::Fat;  // class of the listed drive's file system
    int columns = 4;            // column count of this listing: the one wanted, then the automatic choice and the screen's width
    DiskInfo disk_info;         // allocation figures of the footer's drive; zeros until a query succeeds
    int root = 0;               // the listed directory is a root
    std::vector<std::unique_ptr<FileEntry>> show;  // the entry table; grows as the listing reads
    int count = 0;              // entries held
    uint64_t total_bytes = 0;   // sum of their sizes
};

// The description file of the listed directory and the texts it gave
// (descriptions.cpp).
// Texts kept for a listing, packed in blocks that never move: a view of a
// kept text stays valid while the store lives, moved or not.
class TextStore {
public:
    // Keeps a copy of `text`; its view never has a null data pointer.
    std::string_view add(std::string_view text);
    void clear();

private:
    static constexpr size_t BLOCK = 64 * 1024;
    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t used_ = 0;      // bytes used of the last block
    size_t capacity_ = 0;  // bytes of the last block
};

struct Descriptions {
    int is_ndos = 0;            // descriptions come from DESCRIPT.ION
    int is_files_bbs = 0;       // descriptions come from FILES.BBS
    bool desc_open = false;     // a description file is in use
    std::string desc_path;      // its path
    bool from_attrs = false;    // an entry took its description from its extended attributes
    TextStore store;            // the kept texts
    std::vector<std::string_view> descript;  // views into store, FileEntry::desc_index into them
    int num_descriptions = 0;
};

// The directory tree of /DT (tree.cpp); its pages are the pager's.
struct TreeState {
    int display_dir_color = 9;
    int numdirs = 0;
    std::vector<bool> indent;   // one flag per level, grows with depth
};

// The document of --json, or the names of --names and --zero, as it is
// written (script.cpp): the text not yet handed to standard output, where
// the document stands, and the failures it will name at its end.
struct ScriptState {
    struct Failure {
        std::string target;   // host path or argument as typed
        std::string message;  // the run's message, without its line ends
    };
    std::string out;                // written in large pieces
    bool begun = false;             // the document's head is written
    bool first_listing = true;      // no listing written yet
    bool first_entry = true;        // the open listing has no entry yet
    bool listing_open = false;      // a listing's "entries" array is open
    std::string target;             // what a failure now is reported against
    std::vector<Failure> errors;
    uint64_t files = 0, bytes = 0;  // of the entries written in the open listing
    int tree_open = 0;              // tree nodes below the root whose "children" are open
    bool tree_first = true;         // the innermost open "children" has no node yet
    std::string tree_root;          // host path of the tree's root
    std::string tree_root_pc;       // the same in PC form
    std::vector<std::string> tree_names;  // names of the nodes above the one visited, from the root down
};

// One run of the lister, reading the settings `s`, which outlive it. Its
// parts hold pointers into themselves and the platform's references: a
// context is never copied or moved.
struct Context {
    Context(Platform& p, Variant v, const Settings& s)
        : plat(p), fs(p.fs), con(p.con), sys(p.sys), variant(v), traits(traits_of(v)), settings(s),
          pager(con, term, settings, traits) {}
    Context(Platform& p, Variant v, const Settings&& s) = delete;  // the settings must outlive the context
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    Platform& plat;
    FileSystem& fs;
    Console& con;
    System& sys;
    Variant variant;
    const VariantTraits& traits;  // what this variant does differently

    // The settings, read-only: every routine of the listing, the tree, the
    // help, the dump and the pager reads them here, and none can write them.
    // They are written before the first listing, by the driver, which owns
    // them and hands them to the defaults (init_qx_options), the
    // configuration reader (read_ini_file), QXCMD (check_environment) and
    // the command line (read_command_line), sets the starting column counts
    // and search mask itself and makes the mask forms (make_mask_forms).
    const Settings& settings;
    Run run;
    Terminal term;
    Listing listing;
    Descriptions desc;
    TreeState tree;
    ScriptState script;  // --json, --names, --zero
    Pager pager;  // all text goes out through it; it holds the cursor model and the page counters
};

// Through any context, `settings` is read-only, the file options too.
static_assert(std::is_const_v<std::remove_reference_t<decltype(std::declval<Context&>().settings)>>);
static_assert(std::is_const_v<std::remove_reference_t<decltype(*std::declval<Context&>().settings.foi)>>);

}  // namespace qx
