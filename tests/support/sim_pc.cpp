// The simulated PC: drives, screen, keyboard and environment in memory.
//
// Paths follow the rules of the host back-end: a drive letter and a colon,
// "\"-separated components ("/" accepted too), a current directory per
// drive, names looked up as spelled first and then without regard to ASCII
// case, and the stored spelling in every path handed back. The screen is a
// grid of cells written the way a PC text screen is: a character written in
// the last column moves the cursor to the start of the next row at once, and
// a row written below the last one scrolls the screen up.
#include "tests/support/sim_pc.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <stdexcept>

#include "lister/lister.h"
#include "platform/dos/dos_view.h"
#include "platform/host/fs_entries.h"
#include "platform/text.h"
#include "platform/workers.h"

namespace qx::sim {

namespace {

// Seconds since 1970 of a packed date and time taken as UTC.
int64_t packed_seconds(uint16_t fdate, uint16_t ftime) {
    // The packed date holds years since 1980 in bits 9 to 15, the month in bits 5 to 8 and the day
    // in bits 0 to 4; the packed time holds the hour in bits 11 to 15, the minute in bits 5 to 10
    // and the seconds halved in bits 0 to 4. tm_year counts from 1900, so 80 plus 21 gives 101,
    // the year 2001, and timegm reads the fields as UTC.
    std::tm t{};
    t.tm_year = 80 + (fdate >> 9);
    t.tm_mon = ((fdate >> 5) & 0x0F) - 1;
    t.tm_mday = fdate & 0x1F;
    t.tm_hour = ftime >> 11;
    t.tm_min = (ftime >> 5) & 0x3F;
    t.tm_sec = (ftime & 0x1F) * 2;
    return ::timegm(&t);
}

}  // namespace

// Packs a date the way packed_seconds unpacks it, for example date(2001, 2, 3) = (21 << 9) | (2 <<
// 5) | 3 = 10752 + 64 + 3 = 10819. Nothing is checked, so callers keep the year in 1980 to 2107,
// the month in 1 to 12 and the day in 1 to 31 for the fields to stay apart.
uint16_t date(int year, int month, int day) {
    return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

// Seconds are stored halved and rounded down, so time(4, 5, 59) stores 29 and reads back as 58
// seconds; time(4, 5, 0) = (4 << 11) | (5 << 5) = 8192 + 160 = 8352.
uint16_t time(int hour, int minute, int second) {
    return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

namespace {

// PC error codes the find services return.
constexpr int ERROR_FILE_NOT_FOUND = 2;
constexpr int ERROR_PATH_NOT_FOUND = 3;
constexpr int ERROR_NO_MORE_FILES = 18;

// Both separators are accepted everywhere a path is split, so "C:/QX" and "C:\QX" walk the same
// way.
bool is_sep(char ch) { return ch == '\\' || ch == '/'; }

// The size test comes first so that one-character paths are never indexed past their end; "C:"
// alone counts as having a drive.
bool has_drive(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// Decodes one UTF-8 character at `pos`; a malformed byte decodes as itself
// with `len` 1 and `ok` false.
char32_t decode(std::string_view s, size_t pos, size_t& len, bool& ok) {
    char32_t cp = 0;
    // decode_utf8 gets the rest of the string from `pos` and gives back the sequence length, with
    // 0 meaning the bytes there do not decode.
    len = decode_utf8(s.substr(pos), cp);
    ok = len != 0;
    // The raw byte becomes the code point and the length is 1, so callers still move forward and
    // never loop on a bad byte.
    if (!ok) cp = static_cast<unsigned char>(s[pos]), len = 1;
    return cp;
}

// Only ASCII a to z are upper-cased, so glob ignores case for ASCII letters alone; other letters
// must match exactly.
std::vector<char32_t> code_points(std::string_view s) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        size_t len;
        bool ok;
        char32_t cp = decode(s, i, len, ok);
        out.push_back(cp >= 'a' && cp <= 'z' ? cp - 32 : cp);
        i += len;
    }
    return out;
}

// `*` any run, `?` one character, both over the whole name, case-blind.
bool glob(const std::vector<char32_t>& p, const std::vector<char32_t>& n) {
    // `star` remembers the pattern index of the last '*' met and `mark` the name index that star
    // began absorbing. On a mismatch the star takes one more name character and matching starts
    // again after it. Trace "A*C" against "ABBC": A matches; the star sets star=1, mark=1; C fails
    // against B twice, moving mark to 2 and then 3; C then matches the last character, and the
    // pattern ends too, so the result is true.
    size_t pi = 0, ni = 0, star = std::string::npos, mark = 0;
    while (ni < n.size()) {
        // '?' matches any single character, a dot included, and plain characters compare after the
        // upper-casing in code_points.
        if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ni;
        } else if (star != std::string::npos) {
            pi = star + 1;
            ni = ++mark;
        } else {
            // A mismatch with no earlier '*' to fall back on fails at once.
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

// Long-name volume rules: a pattern that ends in ".*" also matches the names
// its part before the dot matches, so "*.*" matches names without a dot.
bool wild_match(std::string_view pattern, std::string_view name) {
    auto p = code_points(pattern);
    auto n = code_points(name);
    if (glob(p, n)) return true;
    // Only after a plain failure is the ".*" dropped: "*.*" against "README" fails, then "*"
    // matches; "A.*" against "A" becomes "A" and matches.
    if (p.size() >= 2 && p[p.size() - 2] == '.' && p.back() == '*') {
        p.resize(p.size() - 2);
        return glob(p, n);
    }
    return false;
}

// One entry of a simulated drive, file or directory. The default attribute makes a bare Node a
// directory, which is what make_dirs relies on when it creates missing parents.
struct Node {
    std::string name;
    int attrib = ATTR_DIRECTORY;
    uint64_t size = 0;
    uint16_t fdate = 0;
    uint16_t ftime = 0;
    // find_first uses this when it is set, else packed_seconds of fdate and ftime.
    std::optional<int64_t> mtime;  // full time; by default the packed date and time taken as UTC
    int easize = 0;
    // Slot 0 is set for DESC_ATTR_COMMENT and slot 1 for any other attribute by
    // set_description_attr; find_first and get_description_attr read them back in that order.
    std::array<std::optional<std::string>, 2> desc_attrs;  // user.xdg.comment, user.xdg.origin.url
    std::string content;
    // find_first reports entries in this order, after "." and "..".
    std::vector<std::unique_ptr<Node>> children;  // in creation order

    bool is_dir() const { return (attrib & ATTR_DIRECTORY) != 0; }

    // The entry of that name: as spelled first, else without regard to case.
    Node* child(std::string_view n) const {
        // The exact pass comes first, so when "a" and "A" both exist, each spelling finds its own
        // entry.
        for (auto& c : children)
            if (c->name == n) return c.get();
        for (auto& c : children)
            if (equal_ignoring_case(c->name, n)) return c.get();
        return nullptr;
    }
};

// `broken` makes the name, label and disk-info queries fail; `io_error` makes searches and
// read_dirtree throw a DriveError and read_file return false. break_drive sets one or the other,
// and neither is ever cleared.
struct Drive {
    std::string fsname;
    std::string label;
    DiskInfo dinfo;
    Node root;
    // An empty list means the root; names are the stored spellings, so get_cwd prints them as
    // stored.
    std::vector<std::string> cwd;  // stored names from the root down
    bool broken = false;
    bool io_error = false;
};

// Where a path leads: the existing directories from the root down and, when
// the last component does not exist, that component as typed.
struct Walk {
    char letter = 'C';
    Drive* drive = nullptr;
    // chain holds one more element than names, since the root has no name; ".." pops both
    // together.
    std::vector<Node*> chain;        // root first; back() is the node the path names when `tail` is empty
    std::vector<std::string> names;  // stored names of chain[1..]
    std::string tail;                // missing last component, else empty

    // Null when the last component is missing, so callers that need an existing entry test this
    // and not chain.
    Node* node() const { return tail.empty() ? chain.back() : nullptr; }
    Node* dir() const {
        Node* n = node();
        return n && n->is_dir() ? n : nullptr;
    }
    // For drive C, names {"QX", "SUB"} and tail "new" this gives "C:\QX\SUB\new"; with no names
    // and no tail it gives "C:\".
    std::string text() const {
        std::string out{letter, ':', '\\'};
        for (size_t i = 0; i < names.size(); ++i) {
            if (i) out += '\\';
            out += names[i];
        }
        if (!tail.empty()) {
            if (!names.empty()) out += '\\';
            out += tail;
        }
        return out;
    }
};

// find_first collects every match at once; find_next only hands them out by `next`. `letter` lets
// find_next check the drive's io_error again on each call.
class SimSearch : public SearchState {
public:
    char letter = 'C';
    std::vector<FindData> found;
    size_t next = 0;
};

// Everything the simulated PC holds; the three services work on it.
struct Machine {
    Machine(int w, int h);

    // The run's pool, made from the environment when a run starts; with
    // more than one thread, every search gives its names, so that the
    // description file is read by the pool while the entries are read.
    std::unique_ptr<Workers> pool;
    // Called with the path at the start of every reading of a file's
    // contents piece by piece (not of a test that it can be read).
    std::function<void(const std::string&)> on_read;
    // Counts every call, failed ones included, and SimPC::description_attr_reads reports it.
    int description_attr_reads = 0;  // get_description_attr calls

    // --- state -------------------------------------------------------------
    std::map<char, Drive> drives;
    char current = 'C';

    int width;
    int height;
    // Row-major, width times height cells; a wide character takes its cell plus a right-hand cell
    // whose ch is empty.
    std::vector<Cell> cells;
    int cx = 0, cy = 0;
    int cur_attr = 7;
    int csr_start = 6, csr_end = 7;
    bool csr_hidden = false;
    bool tty = true;
    bool restored = false;
    std::string out_text;
    std::string err_text;
    // read_key hands these out in turn; once they run out it returns 13 on every call.
    std::vector<int> keys;
    size_t key_pos = 0;
    // poll_key hands these out in turn and returns -1 once they run out; they are separate from
    // `keys`.
    std::vector<int> typed;  // keys poll_key finds waiting
    size_t typed_pos = 0;
    // Counts every read_key call, including those made after `keys` ran out.
    int keys_waited = 0;

    std::map<std::string, std::string> env;
    std::optional<std::string> exepath = std::string("C:\\QX\\QX_OS2.EXE");
    // Files outside the drives, keyed by the path as it was given; only host_key and reads fall
    // back to ignoring case.
    std::map<std::string, std::string> host_files;
    bool host_writes_fail = false;
    // read_word hands these out in turn and returns "" once they run out.
    std::vector<std::string> words;
    size_t word_pos = 0;

    // --- drives ------------------------------------------------------------
    Drive* drive(char letter) {
        // The letter is upper-cased, so 'c' finds the drive added as 'C'.
        auto it = drives.find(ascii_upper(letter));
        return it == drives.end() ? nullptr : &it->second;
    }

    // A path without a leading separator starts from its drive's cwd; one with it starts from the
    // root. "." is skipped, and ".." climbs but never above the root. Only the last component may
    // be missing, and it is kept as typed in `tail`. A missing middle component, a file met in the
    // middle, or an unknown drive gives nullopt. With cwd {"QX"}, "sub\..\new.txt" gives chain
    // root and QX, and tail "new.txt".
    std::optional<Walk> walk(std::string_view path) {
        Walk w;
        w.letter = current;
        if (has_drive(path)) {
            w.letter = ascii_upper(path[0]);
            path.remove_prefix(2);
        }
        w.drive = drive(w.letter);
        if (!w.drive) return std::nullopt;
        std::vector<std::string> comps;
        // "C:" alone and "C:name" are relative to drive C's own cwd, not to the current drive's.
        if (path.empty() || !is_sep(path[0])) comps = w.drive->cwd;
        size_t i = 0;
        // Runs of separators collapse and empty components are dropped, so "\\QX\\\\SUB\\" splits
        // into QX and SUB.
        while (i < path.size()) {
            while (i < path.size() && is_sep(path[i])) ++i;
            size_t j = i;
            while (j < path.size() && !is_sep(path[j])) ++j;
            if (j > i) comps.emplace_back(path.substr(i, j - i));
            i = j;
        }
        w.chain.push_back(&w.drive->root);
        for (size_t k = 0; k < comps.size(); ++k) {
            const std::string& c = comps[k];
            bool last = k + 1 == comps.size();
            Node* here = w.chain.back();
            // A file followed by more components ends the walk; the test runs before "." and "..",
            // so "FILE\.." fails too.
            if (!here->is_dir()) return std::nullopt;
            if (c == ".") continue;
            if (c == "..") {
                if (w.chain.size() > 1) {
                    w.chain.pop_back();
                    w.names.pop_back();
                }
                continue;
            }
            Node* n = here->child(c);
            if (!n) {
                if (!last) return std::nullopt;
                w.tail = c;
                break;
            }
            w.chain.push_back(n);
            w.names.push_back(n->name);
        }
        return w;
    }

    // The directory `path` names, created with its parents when missing.
    Node* make_dirs(const std::string& path, std::string* last = nullptr) {
        std::string_view p = path;
        char letter = current;
        if (has_drive(p)) {
            letter = ascii_upper(p[0]);
            p.remove_prefix(2);
        }
        Drive* d = drive(letter);
        if (!d) throw std::invalid_argument("no drive " + std::string(1, letter) + ": for " + path);
        Node* n = &d->root;
        // Relative paths are resolved from the drive's cwd before any component is created.
        if (p.empty() || !is_sep(p[0]))
            for (auto& c : d->cwd) n = n->child(c);
        std::vector<std::string> comps;
        size_t i = 0;
        while (i < p.size()) {
            while (i < p.size() && is_sep(p[i])) ++i;
            size_t j = i;
            while (j < p.size() && !is_sep(p[j])) ++j;
            if (j > i) comps.emplace_back(p.substr(i, j - i));
            i = j;
        }
        if (last) {
            if (comps.empty()) throw std::invalid_argument("no name in " + path);
            *last = comps.back();
            comps.pop_back();
        }
        for (auto& c : comps) {
            Node* next = n->child(c);
            // Lookup is exact first and then ignores case, so "qx" reuses an existing "QX" rather
            // than creating a twin.
            if (!next) {
                n->children.push_back(std::make_unique<Node>());
                next = n->children.back().get();
                next->name = c;
            } else if (!next->is_dir()) {
                throw std::invalid_argument(c + " is a file in " + path);
            }
            n = next;
        }
        return n;
    }

    // --- screen -------------------------------------------------------------
    Cell& at(int x, int y) { return cells[static_cast<size_t>(y) * width + x]; }

    // Only the row moves; the column is left to the caller. On the bottom row the rows shift up
    // one by moving cells back by one width, and the freed row is filled with blanks in the
    // current attribute.
    void line_feed() {
        if (++cy < height) return;
        cy = height - 1;
        std::move(cells.begin() + width, cells.end(), cells.begin());
        for (int x = 0; x < width; ++x) at(x, cy) = Cell{" ", cur_attr};
    }

    // Puts a character into the cell at the cursor; a wide character it
    // partly overwrites loses its other half.
    void put(const std::string& ch, int attr) {
        // On the right half of a wide character, the left half at cx - 1 is blanked. If the next
        // cell is a right half, it belonged to the character being replaced, so it is blanked too.
        // Both blanks keep the old cell's attribute.
        Cell& c = at(cx, cy);
        if (c.ch.empty() && cx > 0) at(cx - 1, cy) = Cell{" ", c.attr};
        if (cx + 1 < width && at(cx + 1, cy).ch.empty()) at(cx + 1, cy) = Cell{" ", c.attr};
        c = Cell{ch, attr};
    }

    // '\r' goes to column 0; '\n' goes to column 0 and then down, so a lone "\n" acts as a
    // carriage return plus a line feed.
    void write(std::string_view text) {
        for (size_t i = 0; i < text.size();) {
            char ch = text[i];
            if (ch == '\n' || ch == '\r') {
                cx = 0;
                if (ch == '\n') line_feed();
                ++i;
                continue;
            }
            size_t len;
            bool ok;
            char32_t cp = decode(text, i, len, ok);
            std::string glyph(text.substr(i, len));
            i += len;
            // An undecodable byte takes one cell and is stored as that raw byte.
            int w = ok ? cell_width(cp) : 1;
            if (w == 0) {
                // A combining mark joins the character before the cursor.
                int prev = cy * width + cx - 1;
                // A right half has an empty ch, so the mark moves to the wide character's left
                // half.
                if (prev >= 0 && cells[prev].ch.empty()) --prev;
                if (prev >= 0) cells[prev].ch += glyph;
                continue;
            }
            // On a one-column screen a wide character is drawn as narrow, so it still fits.
            if (w > width) w = 1;
            // A wide character cannot start in the last column; the cursor wraps first and that
            // last cell keeps whatever it held.
            if (w == 2 && cx == width - 1) {
                cx = 0;
                line_feed();
            }
            put(glyph, cur_attr);
            if (w == 2) {
                ++cx;
                put("", cur_attr);
            }
            // Wrapping happens right after a write to the last column: on an 80-column screen, 80
            // characters written from column 0 leave the cursor at column 0 of the next row,
            // scrolling if that was the bottom row.
            if (++cx >= width) {
                cx = 0;
                line_feed();
            }
        }
    }

    // The edges are clamped to the screen; when left is above right or top below bottom, nothing
    // is blanked. The cursor does not move.
    void blank(int left, int top, int right, int bottom) {
        left = std::max(left, 0);
        top = std::max(top, 0);
        right = std::min(right, width - 1);
        bottom = std::min(bottom, height - 1);
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) at(x, y) = Cell{" ", cur_attr};
    }

    // Right halves add nothing, so a wide character appears once; trailing blanks are dropped like
    // a screen row reads.
    std::string row(int y) const {
        std::string out;
        for (int x = 0; x < width; ++x) out += cells[static_cast<size_t>(y) * width + x].ch;
        while (!out.empty() && out.back() == ' ') out.pop_back();
        return out;
    }

    // --- host files -----------------------------------------------------------
    // The key of a host file: as spelled, else one in the same directory whose
    // last component equals it without regard to case.
    const std::string* host_key(const std::string& path) const {
        // An exact key wins. Otherwise the directory part, separator included, must match exactly
        // and only the last component ignores case: "/etc/qx.ini" finds "/etc/QX.INI" but not
        // "/ETC/QX.INI". Among several case variants, the first in map order is found.
        if (host_files.count(path)) return &host_files.find(path)->first;
        size_t cut = path.find_last_of("/\\");
        std::string_view dir = cut == std::string::npos ? std::string_view() : std::string_view(path).substr(0, cut + 1);
        std::string_view base = std::string_view(path).substr(dir.size());
        for (auto& [k, v] : host_files) {
            size_t kc = k.find_last_of("/\\");
            std::string_view kdir = kc == std::string::npos ? std::string_view() : std::string_view(k).substr(0, kc + 1);
            if (kdir == dir && equal_ignoring_case(std::string_view(k).substr(kdir.size()), base)) return &k;
        }
        return nullptr;
    }

    // --- the three services ----------------------------------------------------
    std::unique_ptr<FileSystem> fs;
    std::unique_ptr<Console> con;
    std::unique_ptr<System> sys;
    std::unique_ptr<Platform> plat;
};

DriveError io_error(char letter) { return DriveError{letter, 2}; }

// Builds a sibling list of subdirectories only, in creation order, each with its own subtree in
// `child`. Files are skipped, and a directory with no subdirectories gives null. `count` rises
// before each descent, so with A holding A1, then B, progress sees 1 for A, 2 for A1 and 3 for B.
std::unique_ptr<DirNode> dir_tree(const Node& dir, long& count, void (*progress)(void*, long), void* arg) {
    std::unique_ptr<DirNode> first;
    DirNode* tail = nullptr;
    for (auto& c : dir.children) {
        if (!c->is_dir()) continue;
        auto n = std::make_unique<DirNode>();
        n->name = c->name;
        n->attrib = c->attrib;
        ++count;
        if (progress) progress(arg, count);
        n->child = dir_tree(*c, count, progress, arg);
        DirNode* raw = n.get();
        if (tail)
            tail->next = std::move(n);
        else
            first = std::move(n);
        // `n` has already been moved into the list, so the raw pointer taken before the move is
        // what later siblings attach to.
        tail = raw;
    }
    return first;
}

class SimFileSystem : public FileSystem {
public:
    explicit SimFileSystem(Machine& pc) : pc_(pc) {}

    // The pattern splits at its last separator into a directory to walk and a name to match:
    // "C:\*.*" gives "C:\" and "*.*", "C:*.TXT" gives "C:" and "*.TXT", and a bare "*.TXT" walks
    // "", which is the current drive's cwd.
    int find_first(const std::string& pattern, int mask, FindData& out, SearchHandle& h) override {
        std::string dir, name;
        size_t cut = pattern.find_last_of("/\\");
        if (cut != std::string::npos) {
            dir = pattern.substr(0, cut);
            // Without the added separator, "C:\X" and "\X" would leave "C:" or "", which walk to
            // the cwd instead of the root.
            if (dir.empty() || (dir.size() == 2 && has_drive(dir))) dir += '\\';
            name = pattern.substr(cut + 1);
        } else if (has_drive(pattern)) {
            dir = pattern.substr(0, 2);
            name = pattern.substr(2);
        } else {
            name = pattern;
        }
        auto w = pc_.walk(dir);
        if (!w) return ERROR_PATH_NOT_FOUND;
        // The I/O failure is raised only once the path resolves, so a bad path on such a drive
        // still returns ERROR_PATH_NOT_FOUND.
        if (w->drive->io_error) throw io_error(w->letter);
        Node* d = w->dir();
        if (!d) return ERROR_PATH_NOT_FOUND;
        auto s = std::make_unique<SimSearch>();
        s->letter = w->letter;
        // Hidden, system and directory entries are left out unless their bit is in the mask; other
        // attributes never filter. A mask of ATTR_DIRECTORY leaves out only hidden and system
        // entries.
        int ignored = ~mask & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY);
        auto consider = [&](const std::string& n, int attrib, uint64_t size, const Node& at) {
            if ((attrib & ignored) || !wild_match(name, n)) return;
            FindData f{n, attrib, at.fdate, at.ftime, size};
            f.mtime = at.mtime ? *at.mtime : packed_seconds(at.fdate, at.ftime);
            // "." and ".." are passed the searched directory itself, so they carry its dates but
            // never description flags.
            if (&at != d) {
                if (at.desc_attrs[0]) f.desc_attrs |= DESC_ATTR_COMMENT;
                if (at.desc_attrs[1]) f.desc_attrs |= DESC_ATTR_ORIGIN;
            }
            s->found.push_back(std::move(f));
        };
        // The root has no "." or ".." entries, as on a PC drive.
        if (w->chain.size() > 1) {
            consider(".", ATTR_DIRECTORY, 0, *d);
            consider("..", ATTR_DIRECTORY, 0, *d);
        }
        for (auto& c : d->children) consider(c->name, c->attrib, c->is_dir() ? 0 : c->size, *c);
        // Nothing matched: no handle is stored and `out` is untouched.
        if (s->found.empty()) return ERROR_FILE_NOT_FOUND;
        // The first match is returned here and `next` becomes 1, so find_next starts from the
        // second.
        out = s->found[s->next++];
        h = std::move(s);
        return 0;
    }

    std::shared_ptr<const NameList> search_names(const SearchHandle& h) override {
        auto* s = dynamic_cast<const SimSearch*>(h.get());
        // Names are given only when the pool has at least two threads, and only for handles made
        // by find_first here; otherwise callers get null.
        if (!s || !pc_.pool || pc_.pool->threads() < 2) return nullptr;
        struct Names final : NameList {
            std::vector<std::string> names;
            size_t size() const override { return names.size(); }
            std::string_view name(size_t i) const override { return names[i]; }
        };
        auto list = std::make_shared<Names>();
        // The names follow the search order, "." and ".." included.
        for (const FindData& f : s->found) list->names.push_back(f.name);
        return list;
    }

    Workers* workers() override { return pc_.pool.get(); }

    int find_next(SearchHandle& h, FindData& out) override {
        auto* s = dynamic_cast<SimSearch*>(h.get());
        if (!s) return ERROR_NO_MORE_FILES;
        Drive* d = pc_.drive(s->letter);
        // Checked on every call, so breaking a drive after find_first makes the next find_next
        // throw.
        if (d && d->io_error) throw io_error(s->letter);
        if (s->next >= s->found.size()) return ERROR_NO_MORE_FILES;
        out = s->found[s->next++];
        return 0;
    }

    std::string get_fsname(const std::string& path) override {
        Drive* d = drive_of(path);
        // A drive letter in the path picks the drive, else the current one; an unknown or broken
        // drive gives "".
        return d && !d->broken ? d->fsname : std::string();
    }

    std::optional<std::string> get_volume(const std::string& path) override {
        Drive* d = drive_of(path);
        if (!d || d->broken) return std::nullopt;
        return d->label;
    }

    bool get_dinfo(const std::string& path, DiskInfo& out) override {
        Drive* d = drive_of(path);
        if (!d || d->broken) return false;
        out = d->dinfo;
        return true;
    }

    // Reuses Walk::text with no tail, so drive C with cwd {"QX"} gives "C:\QX". The current drive
    // must exist.
    std::string get_cwd() override {
        Walk w;
        w.letter = pc_.current;
        w.names = pc_.drive(pc_.current)->cwd;
        return w.text();
    }

    int change_dir(const std::string& path) override {
        auto w = pc_.walk(path);
        // Only an existing directory is accepted; a missing last component or a file fails.
        if (!w || !w->dir()) return ERROR_PATH_NOT_FOUND;
        // The cwd of the path's own drive changes, which need not be the current one.
        w->drive->cwd = w->names;
        return 0;
    }

    int change_drive_dir(const std::string& path) override {
        // "D:" alone only switches drives; "D:\X" changes D's directory first and switches only
        // when that works.
        if (!has_drive(path)) return change_dir(path);
        if (!pc_.drive(path[0])) return 15;  // invalid drive
        if (path.size() > 2 && change_dir(path) != 0) return ERROR_PATH_NOT_FOUND;
        pc_.current = ascii_upper(path[0]);
        return 0;
    }

    std::optional<std::string> full_path(const std::string& path) override {
        // A missing last component still yields a full path, in the spelling typed; a missing
        // drive or middle component gives nullopt.
        auto w = pc_.walk(path);
        if (!w) return std::nullopt;
        return w->text();
    }

    bool drive_exists(char letter) override { return pc_.drive(letter) != nullptr; }

    std::unique_ptr<DirNode> read_dirtree(const std::string& dir, void (*progress)(void* arg, long dirs),
                                          void* arg) override {
        auto w = pc_.walk(dir);
        if (!w || !w->dir()) return nullptr;
        if (w->drive->io_error) throw io_error(w->letter);
        long count = 0;
        return dir_tree(*w->dir(), count, progress, arg);
    }

    int get_easize(const std::string& dir, const std::string& name) override {
        // "." and "..", and any other name starting with a dot, report 0 without a lookup.
        if (name.empty() || name[0] == '.') return 0;
        auto w = pc_.walk(dir);
        if (!w || !w->dir()) return 0;
        Node* n = w->dir()->child(name);
        return n ? n->easize : 0;
    }

    std::optional<std::string> get_description_attr(const std::string& dir, const std::string& name,
                                                    uint8_t which) override {
        ++pc_.description_attr_reads;
        auto w = pc_.walk(dir);
        if (!w || !w->dir()) return std::nullopt;
        Node* n = w->dir()->child(name);
        if (!n) return std::nullopt;
        // When both are asked for and both are set, the comment wins.
        if ((which & DESC_ATTR_COMMENT) && n->desc_attrs[0]) return n->desc_attrs[0];
        if ((which & DESC_ATTR_ORIGIN) && n->desc_attrs[1]) return n->desc_attrs[1];
        return std::nullopt;
    }

    bool read_file_pieces(const std::string& path, const std::function<bool(std::string_view)>& take) override {
        // The hook fires only for real piece-by-piece reads, those given a `take`; the work itself
        // is left to the base class.
        if (take && pc_.on_read) pc_.on_read(path);
        return FileSystem::read_file_pieces(path, take);
    }

    bool read_file(const std::string& path, std::string& out) override {
        auto w = pc_.walk(path);
        if (!w || w->drive->io_error) return false;
        Node* n = w->node();
        if (!n || n->is_dir()) return false;
        // The contents stand apart from Node::size, which add_file may set to another value.
        out = n->content;
        return true;
    }

private:
    Drive* drive_of(const std::string& path) { return pc_.drive(has_drive(path) ? path[0] : pc_.current); }

    Machine& pc_;
};

class SimConsole : public Console {
public:
    explicit SimConsole(Machine& pc) : pc_(pc) {}

    void screen_init() override {}
    void screen_size(int& width, int& height) override {
        width = pc_.width;
        height = pc_.height;
    }
    void get_cursor_shape(int& start, int& end) override {
        start = pc_.csr_start;
        end = pc_.csr_end;
    }
    void hide_cursor() override { pc_.csr_hidden = true; }
    void set_cursor_shape(int start, int end) override {
        pc_.csr_start = start;
        pc_.csr_end = end;
        pc_.csr_hidden = false;
    }
    void set_attr(int attr) override { pc_.cur_attr = attr; }
    void scr_write(std::string_view text) override { pc_.write(text); }
    void get_xy(int& x, int& y) override {
        x = pc_.cx;
        y = pc_.cy;
    }
    // A position off the screen is ignored, leaving the cursor where it was.
    void goto_xy(int x, int y) override {
        if (x < 0 || y < 0 || x >= pc_.width || y >= pc_.height) return;
        pc_.cx = x;
        pc_.cy = y;
    }
    // Blanks from the cursor to the row's end in the current attribute; the cursor stays.
    void clear_eol() override { pc_.blank(pc_.cx, pc_.cy, pc_.width - 1, pc_.cy); }
    void clear_screen(int left, int top, int right, int bottom) override { pc_.blank(left, top, right, bottom); }
    int read_key() override {
        ++pc_.keys_waited;
        // Once the keys run out, each call returns 13, so a program waiting for a key goes on
        // instead of waiting forever.
        return pc_.key_pos < pc_.keys.size() ? pc_.keys[pc_.key_pos++] : 13;
    }
    int poll_key() override { return pc_.typed_pos < pc_.typed.size() ? pc_.typed[pc_.typed_pos++] : -1; }
    bool out_is_tty() override { return pc_.tty; }
    bool has_screen() override { return true; }
    bool utf8() override { return true; }
    // write_stdout and System::out both append to out_text, so a test reads them together.
    void write_stdout(std::string_view text) override { pc_.out_text += text; }
    void write_stderr(std::string_view text) override { pc_.err_text += text; }
    void flush() override {}
    void restore() override { pc_.restored = true; }

private:
    Machine& pc_;
};

class SimSystem : public System {
public:
    explicit SimSystem(Machine& pc) : pc_(pc) {}

    std::optional<std::string> get_env(const std::string& name) override {
        auto it = pc_.env.find(name);
        if (it == pc_.env.end()) return std::nullopt;
        return it->second;
    }
    std::optional<std::string> get_exepath() override { return pc_.exepath; }
    bool read_host_file(const std::string& path, std::string& out) override {
        // A drive-letter path is read from the simulated drives; other paths come from host_files,
        // with host_key's case fallback.
        if (has_drive(path)) return pc_.fs->read_file(path, out);
        const std::string* key = pc_.host_key(path);
        if (!key) return false;
        out = pc_.host_files[*key];
        return true;
    }
    bool write_host_file(const std::string& path, std::string_view data) override {
        if (pc_.host_writes_fail) return false;
        // Writes use the exact path as key, so writing "qx.ini" next to "QX.INI" adds a second
        // entry.
        pc_.host_files[path] = std::string(data);
        return true;
    }
    int rename_file(const std::string& from, const std::string& to) override {
        auto it = pc_.host_files.find(from);
        // Exact keys only; a missing source or an existing target returns 1 and changes nothing.
        if (it == pc_.host_files.end() || pc_.host_files.count(to)) return 1;
        std::string data = std::move(it->second);
        pc_.host_files.erase(it);
        pc_.host_files[to] = std::move(data);
        return 0;
    }
    bool file_exists(const std::string& path) override { return pc_.host_files.count(path) != 0; }
    int remove_file(const std::string& path) override { return pc_.host_files.erase(path) ? 0 : 1; }
    std::string read_word() override {
        return pc_.word_pos < pc_.words.size() ? pc_.words[pc_.word_pos++] : std::string();
    }
    void out(std::string_view text) override { pc_.out_text += text; }

private:
    Machine& pc_;
};

// Width and height are at least 1, so cells, row and line_feed always have a row and a column to
// work on.
Machine::Machine(int w, int h)
    : width(std::max(w, 1)),
      height(std::max(h, 1)),
      cells(static_cast<size_t>(width) * height),
      fs(std::make_unique<SimFileSystem>(*this)),
      con(std::make_unique<SimConsole>(*this)),
      sys(std::make_unique<SimSystem>(*this)),
      plat(std::make_unique<Platform>(Platform{*fs, *con, *sys})) {}

}  // namespace

struct SimPC::Impl : Machine {
    using Machine::Machine;
};

// Every simulated PC starts with drive C as "FAT" and the current drive is C.
SimPC::SimPC(int width, int height) : impl_(std::make_unique<Impl>(width, height)) { add_drive('C', "FAT"); }

SimPC::~SimPC() = default;

void SimPC::add_drive(char letter, const std::string& fsname, const std::string& label, uint64_t total_bytes,
                      uint64_t free_bytes) {
    // Adding an existing letter replaces that drive whole, its files and cwd included.
    Drive& d = impl_->drives[ascii_upper(letter)];
    d = Drive{};
    d.fsname = fsname;
    d.label = label;
    // Byte counts are divided by 4096 and rounded down, so 10,000,000 bytes give 2441.
    d.dinfo = DiskInfo{0, 8, total_bytes / 4096, free_bytes / 4096, 512};
}

// The flag chosen stays set for the life of the SimPC.
void SimPC::break_drive(char letter, bool io_error) {
    Drive* d = impl_->drive(letter);
    if (!d) throw std::invalid_argument("no drive " + std::string(1, letter));
    (io_error ? d->io_error : d->broken) = true;
}

void SimPC::set_dinfo(char letter, const DiskInfo& info) {
    Drive* d = impl_->drive(letter);
    if (!d) throw std::invalid_argument("no drive " + std::string(1, letter));
    d->dinfo = info;
}

void SimPC::mkdir(const std::string& path, int attrib, uint16_t fdate, uint16_t ftime) {
    Node* n = impl_->make_dirs(path);
    // The directory bit is forced on whatever `attrib` holds, and missing parents are created with
    // zero dates.
    n->attrib = attrib | ATTR_DIRECTORY;
    n->fdate = fdate;
    n->ftime = ftime;
}

// An entry of the same exact spelling is reused, a directory included, which becomes a file and
// loses its children. A size of 0 takes the content's length, so content "hello" gives 5.
void SimPC::add_file(const std::string& path, uint64_t size, uint16_t fdate, uint16_t ftime, int attrib,
                     int easize, const std::string& content) {
    std::string name;
    Node* dir = impl_->make_dirs(path, &name);
    Node* n = nullptr;
    for (auto& c : dir->children)
        if (c->name == name) n = c.get();
    if (!n) {
        dir->children.push_back(std::make_unique<Node>());
        n = dir->children.back().get();
        n->name = name;
    }
    n->attrib = attrib & ~ATTR_DIRECTORY;
    n->size = size == 0 ? content.size() : size;
    n->fdate = fdate;
    n->ftime = ftime;
    n->easize = easize;
    n->content = content;
    n->children.clear();
}

// Uses make_dirs, so missing parent directories are created before the entry itself must exist.
// The UTC time is also packed into fdate and ftime, so the packed date agrees with mtime.
void SimPC::set_mtime(const std::string& path, int64_t seconds) {
    std::string name;
    Node* dir = impl_->make_dirs(path, &name);
    Node* n = dir->child(name);
    if (!n) throw std::invalid_argument("no entry " + path);
    n->mtime = seconds;
    std::tm t{};
    const time_t when = static_cast<time_t>(seconds);
    ::gmtime_r(&when, &t);
    host::fs::pack_dos_time(t, n->fdate, n->ftime);
}

void SimPC::set_description_attr(const std::string& path, uint8_t attr, const std::string& value) {
    std::string name;
    Node* dir = impl_->make_dirs(path, &name);
    Node* n = dir->child(name);
    if (!n) throw std::invalid_argument("no entry " + path);
    // Any attribute other than DESC_ATTR_COMMENT goes into the origin slot.
    n->desc_attrs[attr == DESC_ATTR_COMMENT ? 0 : 1] = value;
}

int SimPC::description_attr_reads() const { return impl_->description_attr_reads; }

void SimPC::set_cwd(const std::string& path) {
    // Goes through change_drive_dir, so a drive-letter path also switches the current drive.
    if (impl_->fs->change_drive_dir(path) != 0) throw std::invalid_argument("no directory " + path);
}

std::string SimPC::cwd() { return impl_->fs->get_cwd(); }

void SimPC::set_env(const std::string& name, const std::string& value) { impl_->env[name] = value; }
void SimPC::set_exepath(const std::optional<std::string>& path) { impl_->exepath = path; }
void SimPC::add_host_file(const std::string& path, const std::string& content) { impl_->host_files[path] = content; }

std::string SimPC::host_file(const std::string& path) {
    auto it = impl_->host_files.find(path);
    return it == impl_->host_files.end() ? std::string() : it->second;
}

bool SimPC::has_host_file(const std::string& path) const { return impl_->host_files.count(path) != 0; }
void SimPC::fail_host_writes(bool fail) { impl_->host_writes_fail = fail; }

void SimPC::set_stdin_words(const std::vector<std::string>& words) {
    impl_->words = words;
    impl_->word_pos = 0;
}

void SimPC::set_keys(const std::vector<int>& keys) {
    impl_->keys = keys;
    impl_->key_pos = 0;
}

void SimPC::set_typed_keys(const std::vector<int>& keys) {
    impl_->typed = keys;
    impl_->typed_pos = 0;
}

int SimPC::keys_waited() const { return impl_->keys_waited; }
void SimPC::set_stdout_tty(bool tty) { impl_->tty = tty; }
std::string SimPC::stdout_text() const { return impl_->out_text; }
std::string SimPC::stderr_text() const { return impl_->err_text; }

// Rows off the screen read as "", unlike cell(), which throws.
std::string SimPC::row(int y) const { return y >= 0 && y < impl_->height ? impl_->row(y) : std::string(); }

std::vector<std::string> SimPC::rows() const {
    std::vector<std::string> out;
    for (int y = 0; y < impl_->height; ++y) out.push_back(impl_->row(y));
    return out;
}

int SimPC::attr(int x, int y) const { return cell(x, y).attr; }

const Cell& SimPC::cell(int x, int y) const {
    if (x < 0 || y < 0 || x >= impl_->width || y >= impl_->height) throw std::out_of_range("cell outside the screen");
    return impl_->cells[static_cast<size_t>(y) * impl_->width + x];
}

int SimPC::cursor_x() const { return impl_->cx; }
int SimPC::cursor_y() const { return impl_->cy; }
bool SimPC::cursor_hidden() const { return impl_->csr_hidden; }

void SimPC::cursor_shape(int& start, int& end) const {
    start = impl_->csr_start;
    end = impl_->csr_end;
}

bool SimPC::restored() const { return impl_->restored; }

Platform& SimPC::platform() { return *impl_->plat; }

void SimPC::on_file_read(std::function<void(const std::string&)> hook) { impl_->on_read = std::move(hook); }

// 0 before the first run, since the pool is made only by run().
unsigned SimPC::threads_started() const { return impl_->pool ? impl_->pool->started() : 0; }

int SimPC::run(const std::vector<std::string>& args, Variant v) {
    // Each run makes a new pool sized by work_threads from the simulated environment, replacing
    // the one before.
    impl_->pool = std::make_unique<Workers>(work_threads(*impl_->sys));
    // argv[0] is "QX_OS2" for the OS/2 variant and "QX" for the others; the test's arguments
    // follow.
    std::vector<std::string> argv{v == Variant::Os2 ? "QX_OS2" : "QX"};
    argv.insert(argv.end(), args.begin(), args.end());
    if (v == Variant::Dos) {
        // The DOS program sees the drives through its 8.3 name view, as on the host.
        std::unique_ptr<FileSystem> view = dos::make_dos_view(*impl_->fs);
        // This Platform lives only for the call, while the view wraps the same drives, console and
        // system as the default one.
        Platform dos_plat{*view, *impl_->con, *impl_->sys};
        return qx_main(dos_plat, v, argv);
    }
    return qx_main(*impl_->plat, v, argv);
}

std::string SimPC::dump() const {
    std::string out;
    for (int y = 0; y < impl_->height; ++y) {
        char num[16];
        // "%2d|" numbers each row, so row 3 starts " 3|" and row 12 starts "12|".
        snprintf(num, sizeof num, "%2d|", y);
        out += num + impl_->row(y) + "\n";
    }
    return out;
}

::testing::AssertionResult rows_match(const SimPC& pc, int first, const std::vector<std::string>& expected) {
    // Rows past the bottom read as "", so expecting "" there passes.
    bool same = true;
    for (size_t i = 0; i < expected.size(); ++i)
        if (pc.row(first + static_cast<int>(i)) != expected[i]) same = false;
    if (same) return ::testing::AssertionSuccess();
    auto r = ::testing::AssertionFailure();
    r << "screen rows differ from row " << first << ":\n";
    for (size_t i = 0; i < expected.size(); ++i) {
        int y = first + static_cast<int>(i);
        std::string actual = pc.row(y);
        char num[16];
        snprintf(num, sizeof num, "%2d", y);
        // Matching rows are shown once; differing rows show the expected and the actual text
        // between bars, so trailing content is easy to see, and the whole numbered screen follows.
        if (actual == expected[i]) {
            r << "  " << num << "         |" << actual << "|\n";
        } else {
            r << "  " << num << " expected|" << expected[i] << "|\n";
            r << "     actual|" << actual << "|\n";
        }
    }
    r << "whole screen:\n" << pc.dump();
    return r;
}

}  // namespace qx::sim
