// The services the lister and the updater need from the machine they run on.
//
// Nothing above this layer calls the operating system: the lister reaches
// directories, the console, the environment and files only through the three
// interfaces below. The host back-end (platform/host) provides them from
// Linux; the simulated PC of the tests (tests/support) provides them from
// memory; the DOS name view (platform/dos) wraps a FileSystem to show 8.3
// names. Paths at this boundary are PC paths: a drive letter, a colon and
// "\"-separated components ("C:\WORK\*.TXT"), unless a function says it takes
// a host path.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace qx {

class Workers;

// Attribute bits of an entry, as the PC find services report them.
enum : int {
    ATTR_READONLY = 0x01,
    ATTR_HIDDEN = 0x02,
    ATTR_SYSTEM = 0x04,
    ATTR_VOLUME = 0x08,
    ATTR_DIRECTORY = 0x10,
    ATTR_ARCHIVE = 0x20,
};

// The PC error code of a search in a directory the user may not read.
inline constexpr int ERROR_ACCESS_DENIED = 5;

// What a host entry is beyond a file or a directory: the kinds a terminal's
// users tell apart by colour. Plain for files and directories alike.
enum class FileKind : uint8_t {
    Plain,
    Link,         // a symbolic link whose target exists
    Orphan,       // a symbolic link whose target does not (a dangling link)
    Executable,   // a regular file with an execute permission bit
    Fifo,
    Socket,
    BlockDevice,
    CharDevice,
};
inline constexpr int FILE_KINDS = 8;

// The extended attributes that hold an entry's description, in the order
// they are taken: a comment (file managers write it), else the address a
// download came from (browsers, wget and curl write it).
enum : uint8_t {
    DESC_ATTR_COMMENT = 0x01,  // user.xdg.comment
    DESC_ATTR_ORIGIN = 0x02,   // user.xdg.origin.url
};
inline constexpr const char* DESC_ATTR_NAMES[] = {"user.xdg.comment", "user.xdg.origin.url"};

// One entry found by a directory search.
struct FindData {
    std::string name;    // the name as the file system holds it (8.3 in the DOS view)
    int attrib = 0;      // ATTR_* bits
    uint16_t fdate = 0;  // packed local date: day bits 0-4, month bits 5-8, year-1980 bits 9-15 (held to 1980-2107)
    uint16_t ftime = 0;  // packed local time: seconds/2 bits 0-4, minutes bits 5-10, hours bits 11-15
    uint64_t size = 0;   // size in bytes; 0 for directories and dangling links
    bool is_link = false;   // a symbolic link (the fields above describe its target): a walk never enters it
    bool other_fs = false;  // on another mounted file system than the directory searched: a walk stops there
    int64_t mtime = 0;      // the host's full last-write time, seconds since 1970-01-01 UTC (any year)
    FileKind kind = FileKind::Plain;  // the host's kind of entry, for its colour
    uint8_t desc_attrs = 0;  // DESC_ATTR_* bits: the description attributes its attribute list names (both when the list was too long to tell)
};

// One directory of a tree read by read_dirtree.
// A big tree holds one node a directory: the fields are ordered and sized so
// that a node takes 56 bytes.
struct DirNode {
    std::string name;
    std::unique_ptr<DirNode> child;  // first directory below this one
    std::unique_ptr<DirNode> next;   // next sibling
    int error = 0;                   // errno when the directory could not be read (then no children)
    uint16_t attrib = ATTR_DIRECTORY;
    bool link = false;               // a symbolic link to a directory: shown, never entered

    // Frees the nodes below and after this one without recursion, so that
    // neither a deep tree nor a long list can exhaust the stack.
    ~DirNode();

    // Nodes come from slabs of their own, each thread cutting its nodes
    // from its current slab and reusing those it freed: no allocator header
    // a node. The slabs stay for the run.
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size) noexcept;
};
static_assert(sizeof(DirNode) <= sizeof(std::string) + 24, "a tree node stays small");


// Gives the directories of a tree read the names they are shown by, from
// every name of the directory that holds them: `all` is the name of each of
// its entries ("." and ".." left out), `dirs` the positions of its
// subdirectories in `all`, both in directory order; the result holds one
// name for each position of `dirs`. A tree read by several threads calls it
// from each of them, for different directories.
using DirNamer =
    std::function<std::vector<std::string>(const std::vector<std::string>& all, const std::vector<size_t>& dirs)>;

// What walk_dirtree hands the directories of a tree to, one at a time, in
// drawing order.
class TreeVisitor {
public:
    virtual ~TreeVisitor() = default;
    // Puts one sibling list in drawing order: `order` comes holding 0 to
    // n-1 and leaves holding the positions in `names` (the names shown)
    // first to last. Called on any thread of the walk, for one list at a
    // time each. By default the lists keep directory order.
    virtual void order(const std::vector<std::string>& /*names*/, std::vector<uint32_t>& /*order*/) const {}
    // One directory: its depth (1 for those of the top directory), whether
    // another directory follows it in its list, the name it is shown by, and
    // the errno that kept it from being read (0 when read, or when it is
    // not entered: a link, another mount).
    virtual void visit(int depth, bool more, const std::string& name, int error) = 0;
    // The same, told whether the directory is a symbolic link to one (a
    // leaf, never entered). The walks call this one; by default it is
    // `visit`.
    virtual void visit_entry(int depth, bool more, const std::string& name, int error, bool /*link*/) {
        visit(depth, more, name, error);
    }
};

// One entry of a directory as read_names gives it.
struct NameEntry {
    std::string name;
    bool dir = false;  // a directory, or a link to one
};

// Allocation figures of a drive, in the order the PC services give them;
// carried in 64 bits because today's disks overflow 32-bit products.
struct DiskInfo {
    uint64_t fs_id = 0;
    uint64_t sectors_per_unit = 0;
    uint64_t total_units = 0;
    uint64_t free_units = 0;
    uint64_t bytes_per_sector = 0;
};

// The state of one directory search between find_first and find_next.
class SearchState {
public:
    virtual ~SearchState() = default;
};
using SearchHandle = std::unique_ptr<SearchState>;

// Names of entries, readable from any thread.
class NameList {
public:
    virtual ~NameList() = default;
    virtual size_t size() const = 0;
    virtual std::string_view name(size_t i) const = 0;
};

// A host I/O error (EIO, ENOMEDIUM, ...) met while a drive is read; it stands
// for the critical errors of the PC. Back-ends throw it; the lister decides.
struct DriveError {
    char drive = 'C';
    int code = 12;  // PC critical-error code: 2 not ready, 4 bad CRC, 8 sector not found, 12 general failure
};

// File-system services.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Starts a search for `pattern` (drive, directory and a wildcard name) and
    // returns 0 with the first match in `out`, else non-zero. An entry matches
    // when its name matches the wildcard and its hidden, system and directory
    // bits are all in `mask`. Names beginning with "." are found too.
    // ERROR_ACCESS_DENIED when the directory may not be read.
    virtual int find_first(const std::string& pattern, int mask, FindData& out, SearchHandle& h) = 0;
    // The next match of the search, 0 when found, non-zero when none is left.
    virtual int find_next(SearchHandle& h, FindData& out) = 0;
    // The names of the matches of the search `h`, its first included, in
    // the order find_first and find_next return them; the list may hold
    // more (names the mask leaves out). Given where something is worth doing
    // beside a long search: the list may be read on another thread, and so
    // may read_file_pieces run while find_next goes on. nullptr elsewhere
    // (this one).
    virtual std::shared_ptr<const NameList> search_names(const SearchHandle&) { return nullptr; }
    // The run's pool of threads, for work beside a search whose names
    // search_names gave and for the listing's own (its sort, its rows);
    // nullptr where there is none (this one).
    virtual Workers* workers() { return nullptr; }

    // Name of the file system that holds `path` (a drive and colon, or a
    // drive and directory): "FAT", "HPFS", "CDFS" or any other upper-cased
    // name. Empty result means failure.
    virtual std::string get_fsname(const std::string& path) = 0;
    // Volume label of the file system that holds `path`; empty when it has
    // none, nullopt when it cannot be read.
    virtual std::optional<std::string> get_volume(const std::string& path) = 0;
    // Allocation figures of the file system that holds `path`; false on failure.
    virtual bool get_dinfo(const std::string& path, DiskInfo& out) = 0;

    // Current drive and directory: "C:\" or "C:\WORK\SRC".
    virtual std::string get_cwd() = 0;
    // Makes `path` the current directory of its drive (the current drive when
    // it names none) without changing the current drive. 0 on success;
    // ERROR_ACCESS_DENIED when a directory on the way may not be searched.
    virtual int change_dir(const std::string& path) = 0;
    // Makes the drive of `path` current and, when `path` names a directory
    // after the drive, that directory too. 0 on success.
    virtual int change_drive_dir(const std::string& path) = 0;
    // Absolute form of `path` (relative to the current drive and directory,
    // "." and ".." resolved); nullopt for a bad drive or a missing directory
    // part. The last component need not exist.
    virtual std::optional<std::string> full_path(const std::string& path) = 0;
    // True when `letter` (upper case) names a drive.
    virtual bool drive_exists(char letter) = 0;

    // Every directory below `dir`, recursively, hidden and system ones too,
    // "." and ".." left out, in the order the directory holds them. Follows
    // no link and stays on the file system of `dir`. `progress`, when given,
    // is called with the number of directories read so far, now and then.
    virtual std::unique_ptr<DirNode> read_dirtree(const std::string& dir,
                                                  void (*progress)(void* arg, long dirs) = nullptr,
                                                  void* arg = nullptr) = 0;
    // read_dirtree, each directory named by `namer` (see DirNamer) instead
    // of by its own name; the names every directory holds are read with the
    // tree. This one searches each directory read once more for its names.
    virtual std::unique_ptr<DirNode> read_dirtree_named(const std::string& dir, const DirNamer& namer,
                                                        void (*progress)(void* arg, long dirs) = nullptr,
                                                        void* arg = nullptr);
    // Every directory below `dir` as read_dirtree finds them, handed to
    // `visitor` depth first: a directory, then those below it, each list
    // in the visitor's order. The directories are read as the visits come,
    // a bounded number ahead, and each is let go once visited with all
    // below it: the memory a walk holds follows the lists still to be
    // visited, not the tree. This one reads the whole tree first.
    virtual void walk_dirtree(const std::string& dir, TreeVisitor& visitor);
    // walk_dirtree, each directory named by `namer` (see DirNamer).
    virtual void walk_dirtree_named(const std::string& dir, const DirNamer& namer, TreeVisitor& visitor);
    // The entries of the directory `dir` (a PC path) with nothing but their
    // names and whether each is a directory, in directory order, "." and
    // ".." as a search finds them; nullopt when it cannot be read. This one
    // takes them from a search.
    virtual std::optional<std::vector<NameEntry>> read_names(const std::string& dir);
    // The read_names of every directory along the absolute path `dir`, its
    // drive's root first and `dir` itself last: `take` gets the number of
    // components of each directory's path and its entries. It stops, quietly,
    // at the first directory that cannot be read. This one asks read_names
    // for each.
    virtual void read_names_along(const std::string& dir,
                                  const std::function<void(size_t depth, std::vector<NameEntry>& names)>& take);
    // The read_names of the directory `dir` (a PC path) and of directories
    // below it, in one pass down: `take` gets the number of steps below
    // `dir` and the entries of each directory, and returns the name of the
    // entry to read next (a subdirectory among them, as the directory holds
    // it), or null to stop. It stops, quietly, at the first directory that
    // cannot be read. This one asks read_names for each.
    virtual void read_names_down(const std::string& dir,
                                 const std::function<const std::string*(size_t depth, std::vector<NameEntry>& names)>& take);
    // Extended-attribute size figure of the entry `name` in directory `dir`.
    virtual int get_easize(const std::string& dir, const std::string& name) = 0;
    // The description the entry `name` of directory `dir` holds in its own
    // extended attributes: the first of the DESC_ATTR_* attributes in
    // `which` that it has (a search's FindData::desc_attrs tells which to
    // ask for), its value as stored; nullopt when it has none.
    virtual std::optional<std::string> get_description_attr(const std::string& /*dir*/, const std::string& /*name*/,
                                                            uint8_t /*which*/) {
        return std::nullopt;
    }
    // The target text of the symbolic link `name` in directory `dir`, as the
    // link holds it; nullopt when it is no link or cannot be read.
    virtual std::optional<std::string> link_target(const std::string&, const std::string&) { return std::nullopt; }

    // Whole contents of a file given by a PC path; false when it cannot be
    // read (missing, a directory, unreadable).
    virtual bool read_file(const std::string& path, std::string& out) = 0;
    // Reads a regular file given by a PC path piece by piece, in order, each
    // piece handed to `take`, which returns false to stop the reading. With
    // no `take`, only tells whether the file could be read. False when it is
    // no regular file (which is never opened) or cannot be read.
    virtual bool read_file_pieces(const std::string& path, const std::function<bool(std::string_view)>& take) {
        std::string all;
        if (!read_file(path, all)) return false;
        if (take) take(all);
        return true;
    }

    // The host path of a PC path ("C:\\usr\\share" is "/usr/share"), 8.3
    // aliases taken back to the names they stand for; nullopt when no drive
    // holds it. This one takes drive C as the host's root.
    virtual std::optional<std::string> to_host_path(const std::string& pc) {
        if (pc.size() < 2 || pc[1] != ':' || (pc[0] != 'C' && pc[0] != 'c')) return std::nullopt;
        std::string host(1, '/');
        size_t i = 2;
        if (i < pc.size() && (pc[i] == '\\' || pc[i] == '/')) ++i;
        for (; i < pc.size(); ++i) host.push_back(pc[i] == '\\' ? '/' : pc[i]);
        return host;
    }

    // The PC form of an absolute host path ("/usr/share" is "C:\usr\share"):
    // on the drive whose root holds it, the longest root winning. The
    // components are kept as written; nullopt when no drive holds the path.
    virtual std::optional<std::string> from_host_path(const std::string& host) {
        std::string pc = "C:" + host;
        for (char& ch : pc)
            if (ch == '/') ch = '\\';
        return pc;
    }
};

// When colour codes are written (--color): where there is a screen (Auto,
// the default), also into a pipe or a file (Always), or nowhere (Never).
enum class ColorWhen { Auto, Always, Never };

// Console services: a text screen of cells, a keyboard, standard output.
class Console {
public:
    virtual ~Console() = default;

    // Takes over the console: size and cursor are learned; writing starts at the cursor.
    virtual void screen_init() = 0;
    // Width and height in character cells.
    virtual void screen_size(int& width, int& height) = 0;
    virtual void get_cursor_shape(int& start, int& end) = 0;
    virtual void hide_cursor() = 0;
    virtual void set_cursor_shape(int start, int end) = 0;
    // Attribute of every later write and blanking (PC attribute byte).
    virtual void set_attr(int attr) = 0;
    // Writes terminal text at the cursor: "\n" goes to column 0 of the next
    // row, the right edge wraps, the bottom scrolls. The text is already in
    // the output character set (see platform/text.h).
    virtual void scr_write(std::string_view text) = 0;
    virtual void get_xy(int& x, int& y) = 0;
    virtual void goto_xy(int x, int y) = 0;
    // Blanks from the cursor to the end of its row; the cursor stays.
    virtual void clear_eol() = 0;
    virtual void clear_screen(int left, int top, int right, int bottom) = 0;
    // Waits for one key: its code, 27 for ESC, 0 for a key without one. With
    // no keyboard, returns at once with a code other than 27.
    virtual int read_key() = 0;
    // A key typed while the program works, without waiting: its code as
    // read_key gives it, or -1 when none is waiting (always with no
    // keyboard). From the first call on the keyboard takes keys at once and
    // echoes none, until the next read_key or the end of the run.
    virtual int poll_key() { return -1; }
    // Whether standard output is a terminal.
    virtual bool out_is_tty() = 0;
    // Whether there is a screen at all. Without one, screen text goes to
    // standard output as plain text and nothing pages.
    virtual bool has_screen() = 0;
    // Whether the output character set is UTF-8 (else single PC bytes).
    virtual bool utf8() = 0;
    // How the program's own PC characters are written (platform/text.h).
    virtual Charset charset() { return utf8() ? Charset::Unicode : Charset::Cp437; }
    // An attribute beyond the PC's (a value above 0xFF) that set_attr takes
    // to write the SGR parameters `params` ("01;36", "38;5;208") as they
    // stand; -1 when this console writes PC attributes only.
    virtual int custom_attr(std::string_view /*params*/) { return -1; }
    // Writes text to standard output, unchanged.
    virtual void write_stdout(std::string_view text) = 0;
    // Writes text to standard error at once, unchanged; a console without
    // a standard error of its own writes it with its standard output.
    virtual void write_stderr(std::string_view text) { write_stdout(text); }
    // Whether the run may ask the terminal and wait for a key: false in the
    // background (not the terminal's foreground process group).
    virtual bool in_foreground() { return true; }
    // Says when colour codes are written; Auto until told. A console of
    // cells keeps its attributes whatever it is told.
    virtual void set_color_when(ColorWhen) {}
    // Pushes buffered output out.
    virtual void flush() = 0;
    // Gives the console back as it was found (cursor, attributes, mode).
    virtual void restore() = 0;
};

// Environment, program path, host files and standard streams.
class System {
public:
    virtual ~System() = default;
    virtual std::optional<std::string> get_env(const std::string& name) = 0;
    // Full host path of the running program, when it can be known.
    virtual std::optional<std::string> get_exepath() = 0;
    // How many processors the process may run on (at least 1).
    virtual unsigned cpus() { return 1; }
    // Whole contents of a host file, the last component found without regard
    // to case; false when it cannot be read.
    virtual bool read_host_file(const std::string& path, std::string& out) = 0;
    // Writes a host file completely under a temporary name in the same
    // directory and renames it over `path`; false, with nothing left behind,
    // when any step fails.
    virtual bool write_host_file(const std::string& path, std::string_view data) = 0;
    // Renames a host file; fails when `to` exists. 0 on success.
    virtual int rename_file(const std::string& from, const std::string& to) = 0;
    // True when an entry of that name exists (any kind).
    virtual bool file_exists(const std::string& path) = 0;
    virtual int remove_file(const std::string& path) = 0;
    // The name on disk of the entry `path` names: the last component as
    // spelled when it exists, else the entry equal to it without regard to
    // case; nothing when there is none.
    virtual std::optional<std::string> find_host_file(const std::string& path);
    // Whether a new file could be made beside `path` now.
    virtual bool can_create_host_file(const std::string& path);
    // What a name stands for, a symbolic link followed to its end.
    enum class FileKind {
        Missing,  // no entry of that name
        Regular,  // a regular file, or a link that leads to one
        Other,    // a directory, FIFO, device or socket, a link to one, or a dangling link
    };
    virtual FileKind file_kind(const std::string& path);
    // How replace_host_file ended.
    enum class Replaced { Done, BackupFailed, WriteFailed, NotRegular };
    // Replaces `path` by a file holding `data`, and, when `backup` is not
    // empty, keeps the old file under that new name (failing when the name
    // is taken). At every moment a complete file, old or new, stands under
    // `path`; on failure the old file stays as it was and nothing is left
    // behind. A link is followed to the regular file it leads to, which is
    // the one replaced; a name that is neither missing nor a regular file
    // (FileKind::Other) is never written (NotRegular). The new file keeps
    // the old one's permissions, owner and group. Once the names have moved
    // (Done), the signals that would end the process wait until it ends.
    virtual Replaced replace_host_file(const std::string& path, std::string_view data, const std::string& backup);
    // An exclusive lock on a host directory, held while it lives: the
    // holders of one directory's lock, in this process or any other, follow
    // one another.
    class HostLock {
    public:
        virtual ~HostLock() = default;
    };
    // Waits for the lock of the host directory `dir`; nullptr when the
    // directory cannot be opened or locked. This one locks nothing.
    virtual std::unique_ptr<HostLock> lock_host_dir(const std::string& /*dir*/) { return std::make_unique<HostLock>(); }
    // Reads one blank-separated word from standard input; empty at its end.
    virtual std::string read_word() = 0;
    // Writes text to standard output.
    virtual void out(std::string_view text) = 0;
    // Seconds east of UTC of the local time at `when` (seconds since
    // 1970-01-01 UTC), as the host's time zone has it then. This one: 0.
    virtual int utc_offset(int64_t /*when*/) { return 0; }
};

// Standard output was closed under the program (a reader of a pipe went
// away): the run ends quietly.
struct OutputClosed {};

// A write to standard output failed otherwise (a full disk, an I/O error):
// `error` is the errno. The run ends with a message and status 2.
struct WriteError {
    int error = 0;
};

// What a program is given to reach the machine.
struct Platform {
    FileSystem& fs;
    Console& con;
    System& sys;
};

}  // namespace qx
