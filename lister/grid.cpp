// The grid of a listing: how many columns, which entry in which cell, what a
// cell shows, the separators and the rules.
//
// A layout whose rows are wider than the screen gives way to the widest one
// that fits, down to one column, whose long rows wrap; the rules are cut to
// the screen's width. On screens of 80 cells and more every layout fits.
// On a wider screen the cells of 2 to 6 columns on a long-name volume grow
// by the spare width shared by the columns, and the name field takes it all:
// the rule positions move with the cells, and the size, date and attribute
// fields stay where they end. 8.3 names keep the 80-column cells.
//
// The automatic choice looks at the names too: on a long-name volume it
// takes fewer columns while their name fields would cut two names into the
// same text, or cut more than one name in twenty.
//
// Every layout is one row of a table (cell width, separator, rule length and
// the rule positions where the vertical lines fall, size-field formats), so
// the printing code is one loop whatever the column count. A row is made
// as a styled line straight from its entries, in display order, and the
// pager writes it; the entries are released once their row is out.
#include <algorithm>
#include <array>
#include <unordered_set>
#include <utility>

#include "lister/lister.h"
#include "platform/text.h"

namespace qx {

namespace {

// Formats of the size field of one layout.
struct SizeFormats {
    const char* dir;           // the whole field of a directory
    const char* bytes;         // the figure in bytes
    const char* bytes_commas;  // the same figure as add_commas text
    const char* kb;            // kilobytes, followed by "k"
    const char* kb_commas;
    const char* mb;            // megabytes and tenths, followed by "m" (also gigabytes, terabytes...)
    uint64_t max_bytes;        // largest figure shown in bytes
    uint64_t max_kb;           // largest figure shown in kilobytes
    uint64_t max_mb;           // largest whole figure the megabyte form shows, in any unit
};

// The whole figure of the megabyte form stops one digit short of its
// width: a field always begins with a blank, so that a size never runs
// into the name a cell shows before it.
constexpr SizeFormats SIZE_ONE = {"   <DIR>  ", "%9lu ", "%9.9s ", "%9lu", "%9.9s", "%6u.%2u", 999999, 99999, 99999};
constexpr SizeFormats SIZE_WIDE = {"  <DIR> ", "%8lu", "%8.8s", "%7lu", "%7.7s", "%5u.%1u", 999999, 99999, 9999};
constexpr SizeFormats SIZE_FOUR = {" <DIR> ", "%7lu", "%7.7s", "%6lu", "%6.6s", "%4u.%1u", 99999, 9999, 999};

// The units of the megabyte form, in decimal steps of a thousand: a size
// whose figure would fill its field in megabytes is shown in gigabytes,
// then terabytes, so that the field never grows and keeps its leading
// blank. Petabytes and exabytes follow only so that even the largest
// 64-bit size keeps its field.
struct Unit {
    uint64_t bytes;
    const char* letter;
};
constexpr std::array<Unit, 5> LARGE_UNITS = {{
    {1000000ull, "m"},
    {1000000000ull, "g"},
    {1000000000000ull, "t"},
    {1000000000000000ull, "p"},
    {1000000000000000000ull, "e"},
}};

// One layout, by column count.
struct Layout {
    int cell;                   // width of a cell (and of a blank cell); 0: the name ends the row
    int blanks_before_line;     // blanks of the separator before the vertical line
    int rule;                   // length of the top and bottom rules
    std::array<int, 5> marks;   // rule positions of CenterDown / CenterUp; -1 ends the list
    const SizeFormats* size;    // the size field, or none
    const char* time_fmt;       // the time field of the two-column cell
    int blanks_after = 0;       // blanks that end every cell (counted in `cell`)
};

constexpr std::array<Layout, 7> LAYOUTS = {{
    {0, 0, 0, {-1, -1, -1, -1, -1}, nullptr, nullptr},
    {0, 0, 79, {-1, -1, -1, -1, -1}, &SIZE_ONE, nullptr},
    {38, 1, 76, {39, -1, -1, -1, -1}, &SIZE_WIDE, " %s  "},
    {26, 0, 80, {26, 53, -1, -1, -1}, &SIZE_WIDE, nullptr},
    {19, 0, 79, {19, 39, 59, -1, -1}, &SIZE_FOUR, nullptr},
    {12, 3, 76, {15, 31, 47, 63, -1}, nullptr, nullptr},
    {12, 0, 77, {12, 25, 38, 51, 64}, nullptr, nullptr},
}};

// The DOS program's cells: the two-column time has no trailing blanks, and
// the five-column blanks end each cell instead of preceding the line.
constexpr std::array<Layout, 7> DOS_LAYOUTS = {{
    LAYOUTS[0],
    LAYOUTS[1],
    {36, 1, 74, {37, -1, -1, -1, -1}, &SIZE_WIDE, " %s"},
    LAYOUTS[3],
    LAYOUTS[4],
    {15, 0, 76, {15, 31, 47, 63, -1}, nullptr, nullptr, 3},
    LAYOUTS[6],
}};

int grid_columns(const Context& c) { return std::clamp(c.listing.columns, 1, 6); }

// The cells every cell of the grid grows by on a screen wider than 80
// columns: the spare width shared by the columns, on a long-name volume
// only (8.3 names fill their 80-column fields).
int growth_of(const Context& c, int cols) {
    if (cols < 2 || c.term.screenwidth <= 80 || c.listing.fs_type != FsClass::Hpfs || c.traits.name_fields) return 0;
    return (c.term.screenwidth - 80) / cols;
}
int cell_growth(const Context& c) { return growth_of(c, grid_columns(c)); }

// The layout of the listing: its table row, with every cell, the rule and
// the rule positions grown on a wide screen.
Layout layout_of(const Context& c) {
    const int cols = grid_columns(c);
    Layout l = (c.traits.dos_cells ? DOS_LAYOUTS : LAYOUTS)[static_cast<size_t>(cols)];
    const int grow = cell_growth(c);
    if (grow == 0) return l;
    l.cell += grow;
    l.rule += cols * grow;
    for (size_t i = 0; i < l.marks.size(); ++i)
        if (l.marks[i] >= 0) l.marks[i] += static_cast<int>(i + 1) * grow;
    return l;
}

// The terminal text of one PC character.
std::string pc_char(const Context& c, int byte) { return format_text(c.term.charset, "%c", {FmtArg(byte)}); }

// Cells of a row of `cols` columns in layout table `t` (the name ends a
// one-column row: 0).
int row_width(const std::array<Layout, 7>& t, int cols) {
    const Layout& l = t[static_cast<size_t>(cols)];
    return cols == 1 ? 0 : cols * l.cell + (cols - 1) * (l.blanks_before_line + 1);
}

// A rule of the current layout with `mark` where the vertical lines fall,
// cut to the screen's width.
std::string rule_text(const Context& c, int mark) {
    const Layout l = layout_of(c);
    const std::string line = pc_char(c, c.settings.foi->HorizontalLine);
    const std::string cross = pc_char(c, mark);
    const int length = c.term.screenwidth > 0 ? std::min(l.rule, c.term.screenwidth) : l.rule;
    std::string out;
    out.reserve(static_cast<size_t>(length) * line.size());
    size_t m = 0;
    for (int i = 0; i < length; ++i) {
        if (m < l.marks.size() && l.marks[m] == i) {
            out += cross;
            ++m;
        } else {
            out += line;
        }
    }
    return out;
}

// The separator written before the second and later cells of a row.
std::string separator_text(const Context& c) {
    return std::string(static_cast<size_t>(layout_of(c).blanks_before_line), ' ') + pc_char(c, c.settings.foi->VerticalLine);
}

// The entry's name as shown: folded by DirCase or FileCase, except on
// long-name volumes while HpfsCase is off.
std::string folded_name(const Context& c, const FileEntry& e) {
    std::string name = e.name;
    if (c.listing.fs_type == FsClass::Hpfs && !c.settings.foi->hpfscase) return name;
    bool upper = (e.attrib & ATTR_DIRECTORY) ? c.settings.foi->dircase : c.settings.foi->filecase;
    if (upper) ascii_upper_in_place(name);
    else ascii_lower_in_place(name);
    return name;
}

// A line in the making: text is added in the attribute last chosen, as the
// screen writes it in the colour last set (KEEP_ATTR: the colour in force
// where the line is written).
struct LineMaker {
    // The line is made in `reuse`'s storage.
    explicit LineMaker(const Context& context, StyledLine reuse = {}) : c(context), line(std::move(reuse)) {
        line.clear();
        // Room for a row of the usual kinds at once.
        line.chars.reserve(160);
        line.runs.reserve(12);
    }

    const Context& c;
    StyledLine line;
    int attr = KEEP_ATTR;

    void fg(int a) { attr = a; }
    // Formats like fouts and adds the text.
    template <class... A>
    void out(const char* fmt, const A&... a) {
        line.took(attr, format_append(line.chars, c.term.charset, fmt, {FmtArg(a)...}));
    }
    void put(std::string_view text) { line.add(attr, text, c.term.utf8); }
};

// Archive, read-only, hidden, system, directory: the letter when set, the
// 0xFA dot when not; lower case unless MiscCase.
std::string attribute_text(const Context& c, int attrib) {
    static constexpr std::array<std::pair<int, char>, 5> LETTERS = {
        {{ATTR_ARCHIVE, 'A'}, {ATTR_READONLY, 'R'}, {ATTR_HIDDEN, 'H'}, {ATTR_SYSTEM, 'S'}, {ATTR_DIRECTORY, 'D'}}};
    const std::string dot = glyph(0xFA, c.term.charset);
    std::string out;
    for (auto [bit, letter] : LETTERS) {
        if (attrib & bit) out.push_back(c.settings.foi->misccase != 0 ? letter : ascii_lower(letter));
        else out += dot;
    }
    return out;
}

// A packed-date or packed-time text with the separator character `sep` at
// the given positions.
std::string with_separators(const Context& c, const std::string& text, std::initializer_list<size_t> at, int sep) {
    if (sep < 0x80) {
        std::string out = text;
        for (size_t pos : at)
            if (pos < out.size()) out[pos] = static_cast<char>(sep);
        return out;
    }
    const std::string s = pc_char(c, sep);
    std::string out;
    size_t from = 0;
    for (size_t pos : at) {
        if (pos >= text.size()) break;
        out.append(text, from, pos - from);
        out += s;
        from = pos + 1;
    }
    if (from < text.size()) out.append(text, from, std::string::npos);
    return out;
}

}  // namespace

bool description_file_open(const Context& c) { return c.desc.is_ndos || c.desc.is_files_bbs || c.desc.from_attrs; }

std::string_view kind_mark(const Context& c, const FileEntry& e) {
    if (!c.settings.classify) return {};
    switch (e.kind) {
    case FileKind::Link:
    case FileKind::Orphan: return "@";
    case FileKind::Fifo: return "|";
    case FileKind::Socket: return "=";
    default: break;
    }
    if (e.attrib & ATTR_DIRECTORY) return "/";
    return e.kind == FileKind::Executable ? "*" : "";
}

namespace {

// The name field of a long name, `field` cells: the name padded with
// blanks, or cut to one cell less and marked with "^". A kind's mark
// (--classify) follows the name inside the field, and a cut name leaves
// it its cell.
void print_long_name(LineMaker& m, std::string_view shown, int cells, int field, std::string_view mark) {
    if (mark.empty()) {
        if (field == 12) {
            if (cells > 12) m.out("%-11.11s^", shown);
            else m.out("%-12.12s", shown);
            return;
        }
        const std::string n = std::to_string(cells > field ? field - 1 : field);
        m.out(("%-" + n + "." + n + (cells > field ? "s^" : "s")).c_str(), shown);
        return;
    }
    const int room = field - 1;
    if (cells <= room) {
        m.out("%s%s", shown, mark);
        if (room > cells) m.put(std::string(static_cast<size_t>(room - cells), ' '));
        return;
    }
    const std::string n = std::to_string(std::max(room - 1, 0));
    m.out(("%-" + n + "." + n + "s^%s").c_str(), shown, mark);
}

// A fixed 12-cell field of an 8.3 name with a kind's mark: the mark takes
// the blank after the name's last character, or the field's last cell when
// the name fills it.
void mark_fixed_field(std::string& field, std::string_view mark) {
    if (mark.empty()) return;
    const size_t used = field.find_last_not_of(' ');
    if (used == std::string::npos) {
        field.replace(0, 1, mark);
    } else if (used + 1 < field.size()) {
        field.replace(used + 1, 1, mark);
    } else {
        size_t last = 0;
        for (size_t at = 0; at < field.size(); at = utf8_char_end(field, at)) last = at;
        field.replace(last, std::string::npos, mark);
    }
}

// Where a name is printed: in a cell of the grid, or in a one-column row,
// where a blank follows its field.
enum class NameIn { Cell, Row };
// How a long name is shown in a one-column row: whole, or cut to its field
// as in a cell.
enum class LongName { Cut, Whole };

// The name field of a cell or a row. A long name's field in the grid is
// `field` cells. `mark`: the mark of the entry's kind (--classify), or none.
void print_name(LineMaker& m, const std::string& name, NameIn in, LongName long_name, int field = 12,
                std::string_view mark = {}) {
    const bool one_column = in == NameIn::Row;
    const bool whole = long_name == LongName::Whole;
    const Context& c = m.c;
    // Most names are safe as they stand and need no copy.
    std::string escaped;
    std::string_view shown = name;
    int cells = static_cast<int>(name.size());
    if (!printable_ascii(name)) {
        escaped = escape_text(name, c.term.charset, &cells);
        shown = escaped;
    }
    if (c.listing.fs_type == FsClass::Hpfs && !c.traits.name_fields) {
        if (one_column && whole) {
            m.out("%s", shown);
            if (!mark.empty()) m.put(mark);
        } else {
            print_long_name(m, shown, cells, field, mark);
            if (one_column) m.put(" ");
        }
        return;
    }
    std::string fixed;
    if (c.traits.name_fields) {
        const std::string fields = name_fields(shown);
        fixed = format_text(c.term.utf8, "%.9s%.3s", {std::string_view(fields).substr(0, 9), std::string_view(fields).substr(9)});
    } else if (!shown.empty() && shown[0] == '.') {
        fixed = format_text(c.term.utf8, "%-12.12s", {shown});
    } else {
        size_t dot = shown.rfind('.');
        std::string_view all(shown);
        std::string_view base = all.substr(0, dot);
        std::string_view ext = dot == std::string::npos ? std::string_view() : all.substr(dot);
        fixed = format_text(c.term.utf8, "%-8.8s%-4.4s", {base, ext});
    }
    mark_fixed_field(fixed, mark);
    m.out(one_column ? "%s " : "%s", fixed);
}

void print_kb(LineMaker& m, const SizeFormats& f, uint64_t k, int color, int kcolor) {
    m.fg(color);
    if (m.c.settings.foi->commas) m.out(f.kb_commas, add_commas(k));
    else m.out(f.kb, k);
    m.fg(kcolor);
    m.put("k");
}

// Megabytes and tenths, or the first larger unit whose figure fits the
// field; every unit takes the megabyte colours.
void print_mb(LineMaker& m, const SizeFormats& f, uint64_t size, int color, int mcolor) {
    const Unit* unit = &LARGE_UNITS.back();
    for (const Unit& u : LARGE_UNITS) {
        if (size / u.bytes <= f.max_mb) {
            unit = &u;
            break;
        }
    }
    m.fg(color);
    m.out(f.mb, size / unit->bytes, (size % unit->bytes) / (unit->bytes / 10));
    m.fg(mcolor);
    m.put(unit->letter);
}

// The size field: "<DIR>", bytes, or kilobytes or megabytes when asked for
// or when the byte figure does not fit.
void print_size(LineMaker& m, const FileEntry& e, const SizeFormats& f) {
    const FileOpts& o = *m.c.settings.foi;
    m.fg(o.FileSize);
    if (e.attrib & ATTR_DIRECTORY) {
        m.fg(o.FileDIR);
        m.put(f.dir);
        return;
    }
    const uint64_t s = e.size;
    const uint64_t k = kilobytes(s);
    if (o.filekbdisp) {
        if (k <= f.max_kb) print_kb(m, f, k, o.KbSizeColor, o.KbSizeKColor);
        else print_mb(m, f, s, o.MbSizeColor, o.MbSizeMColor);
    } else if (s <= f.max_bytes) {
        if (o.commas) m.out(f.bytes_commas, add_commas(s));
        else m.out(f.bytes, s);
    } else if (k <= f.max_kb) {
        print_kb(m, f, k, o.ForceKbSizeColor, o.ForceKbSizeKColor);
    } else {
        print_mb(m, f, s, o.ForceMbSizeColor, o.ForceMbSizeMColor);
    }
}

}  // namespace

bool has_text(const Context& c, const FileEntry& e) {
    return e.desc_index >= 0 && static_cast<size_t>(e.desc_index) < c.desc.descript.size();
}

int description_color(const Context& c, const FileEntry& e) {
    const int d = c.settings.foi->Description;
    return d == COLOR_AUTO_DESC ? name_color(c, e) : d;
}

void row_description(Context& c, int desc_index, int color) {
    fg(c, color);
    if (display_description(c, c.desc.descript[static_cast<size_t>(desc_index)], color) == PauseReply::Quit)
        c.pager.pages.quit_suboption = 1;
}

namespace {

// The cell of an entry in two to six columns, added to `m`.
void grid_cell(const Context& c, LineMaker& m, const FileEntry& e) {
    const FileOpts& o = *c.settings.foi;
    const int cols = grid_columns(c);
    const Layout l = layout_of(c);
    m.fg(name_color(c, e));
    const std::string attr = attribute_text(c, e.attrib);
    print_name(m, folded_name(c, e), NameIn::Cell, LongName::Cut, 12 + cell_growth(c), kind_mark(c, e));
    if (l.size) print_size(m, e, *l.size);
    m.fg(o.DefaultColor);
    if (cols <= 3) m.put(" ");
    if (cols == 2) {
        m.fg(o.FileDate);
        m.put(with_separators(c, gtfdate(e.fdate, e.mtime), {2, 5}, o.datechar));
        m.fg(o.FileTime);
        m.out(l.time_fmt, with_separators(c, gtftime(e.ftime), {2}, o.timechar));
    } else if (cols == 3) {
        m.fg(o.FileAttribs);
        m.put(attr);
    }
    if (l.blanks_after > 0) m.put(std::string(static_cast<size_t>(l.blanks_after), ' '));
}

// The cell of entry `index` of the table, or a blank cell (-1, or an entry
// already released), added to `m`.
void add_cell(const Context& c, LineMaker& m, int index) {
    if (index < 0 || static_cast<size_t>(index) >= c.listing.show.size() || !c.listing.show[static_cast<size_t>(index)]) {
        const int width = layout_of(c).cell;
        if (width > 0) m.put(std::string(static_cast<size_t>(width), ' '));
        return;
    }
    grid_cell(c, m, *c.listing.show[static_cast<size_t>(index)]);
}

// Releases the entry once its cell is out.
void release(Context& c, int index) {
    if (index >= 0 && static_cast<size_t>(index) < c.listing.show.size()) c.listing.show[static_cast<size_t>(index)].reset();
}

// The entry shown in row `row`, column `col`, or -1 for a blank cell.
int cell_index(const Context& c, int row, int col, int rows) {
    const int cols = grid_columns(c);
    long index = c.settings.foi->horizontal ? static_cast<long>(row) * cols + col : row + static_cast<long>(col) * rows;
    return index < c.listing.count ? static_cast<int>(index) : -1;
}

// The one-column row of entry `index`, its description drawn after it.
void one_column_row(Context& c, int index) {
    if (index < 0 || static_cast<size_t>(index) >= c.listing.show.size() || !c.listing.show[static_cast<size_t>(index)]) return;
    const FileEntry& e = *c.listing.show[static_cast<size_t>(index)];
    const FileOpts& o = *c.settings.foi;
    const bool ea_shown = !description_file_open(c) && o.easizedisp && c.traits.ea_column;
    const int easize = ea_shown ? c.fs.get_easize(c.listing.finddir, e.name) : 0;
    const bool described = description_file_open(c) && has_text(c, e);
    std::optional<std::string> target;
    if (!described && (e.kind == FileKind::Link || e.kind == FileKind::Orphan))
        target = c.fs.link_target(c.listing.finddir, e.name);
    one_column_line(c.listing.row, c, e, easize, target ? &*target : nullptr);
    c.pager.put_line(c.listing.row);
    if (described) row_description(c, e.desc_index, description_color(c, e));
}

}  // namespace

void one_column_line(StyledLine& line, const Context& c, const FileEntry& e, int easize, const std::string* target) {
    const FileOpts& o = *c.settings.foi;
    LineMaker m{c, std::move(line)};
    m.fg(o.FileDate);
    m.out("%s ", with_separators(c, gtfdate(e.fdate, e.mtime), {2, 5}, o.datechar));
    m.fg(o.FileTime);
    m.out("%s ", with_separators(c, gtftime(e.ftime), {2}, o.timechar));
    const std::string attr = attribute_text(c, e.attrib);
    print_size(m, e, *LAYOUTS[1].size);
    const bool desc_file = description_file_open(c);
    if (!desc_file) {
        if (o.easizedisp && c.traits.ea_column) {
            m.fg(o.EaSizeColor);
            m.out(" %5d ", easize);
        }
        m.fg(o.FileAttribs);
        m.out(" %-5.5s  ", attr);
    } else {
        m.put(" ");
    }
    m.fg(name_color(c, e));
    // A name is shown whole unless a description follows it on its row.
    const bool described = desc_file && has_text(c, e) && !c.settings.r_option;
    print_name(m, folded_name(c, e), NameIn::Row, described ? LongName::Cut : LongName::Whole, 12, kind_mark(c, e));
    if (target) {
        // A link's target after its name, as the host holds it; an 8.3 name
        // field already ends in its blank.
        m.fg(o.DefaultColor);
        const bool blank_before = !m.line.chars.empty() && m.line.chars.back() == ' ';
        m.put(blank_before ? "-> " : " -> ");
        m.put(escape_text(*target, c.term.charset));
    }
    line = std::move(m.line);
}

StyledLine grid_row(const Context& c, int row, int rows) {
    const int cols = grid_columns(c);
    const std::string sep = separator_text(c);
    LineMaker m{c};
    add_cell(c, m, cell_index(c, row, 0, rows));
    for (int k = 1; k < cols; ++k) {
        m.fg(c.settings.foi->SeparatorLines);
        m.put(sep);
        add_cell(c, m, cell_index(c, row, k, rows));
    }
    return std::move(m.line);
}

StyledLine dot_row(const Context& c) {
    const int cols = grid_columns(c);
    const std::string sep = separator_text(c);
    LineMaker m{c};
    add_cell(c, m, c.listing.count > 0 ? 0 : -1);
    for (int k = 1; k < cols; ++k) {
        m.fg(c.settings.foi->SeparatorLines);
        m.put(sep);
        if (k == 1) add_cell(c, m, c.listing.count > 1 ? 1 : -1);
        else if (k < cols - 1) add_cell(c, m, -1);
    }
    return std::move(m.line);
}

StyledLine rule_line(const Context& c, int mark) {
    StyledLine line;
    const std::string text = rule_text(c, mark);
    line.add(c.settings.foi->SeparatorLines, text, c.term.utf8);
    return line;
}

namespace {

// The column count the automatic choice gives `count` entries, or 0 when it
// leaves the count as it is.
int auto_columns(const Context& c, long count) {
    const FileOpts& o = *c.settings.foi;
    if (!o.autoselect) return 0;
    // Without a screen the rows go to a pipe or a file: one entry a row,
    // whole names, the same layout however many entries there are.
    if (!c.term.has_screen) return 1;
    const long page = c.pager.pages.height_1;
    int n = 0;
    for (int k = 1; k <= 6; ++k) {
        if (count <= k * page) {
            n = k;
            break;
        }
    }
    if (n == 0 || n > o.autoselmax) return 0;
    return n >= o.autoselmin ? n : o.autoselmin;
}

// The widest count from `cols` down whose rows fit the screen.
int fitted_columns(const Context& c, int cols) {
    const auto& table = c.traits.dos_cells ? DOS_LAYOUTS : LAYOUTS;
    while (cols > 1 && row_width(table, cols) > c.term.screenwidth) --cols;
    return cols;
}

// Whether name fields of `field` cells would show two of the entries held
// as the same text, or cut more than one name in twenty. A name is looked
// at by its length first (never fewer bytes than cells): only a name
// longer than the field is measured, and only the few cut ones are
// compared, by the text their cells show.
bool names_suffer(const Context& c, int field) {
    const long count = std::min(static_cast<long>(c.listing.count), static_cast<long>(c.listing.show.size()));
    long cut = 0;
    std::vector<std::pair<const FileEntry*, bool>> looked;  // entries whose shown text may meet another's; true: cut
    for (long i = 0; i < count; ++i) {
        const FileEntry* e = c.listing.show[static_cast<size_t>(i)].get();
        if (!e) continue;
        const int extra = static_cast<int>(kind_mark(c, *e).size());
        if (static_cast<int>(e->name.size()) + extra < field) continue;
        int cells = static_cast<int>(e->name.size());
        if (!printable_ascii(e->name)) escape_text(e->name, c.term.charset, &cells);
        if (cells + extra > field) {
            if (++cut * 20 > count) return true;
            looked.emplace_back(e, true);
        } else if (cells + extra == field && e->name.back() == '^') {
            // A whole name that ends in the cut's own mark.
            looked.emplace_back(e, false);
        }
    }
    if (cut == 0) return false;
    std::unordered_set<std::string> seen;
    seen.reserve(looked.size());
    for (const auto& [e, is_cut] : looked) {
        const std::string_view mark = kind_mark(c, *e);
        std::string text = escape_text(folded_name(c, *e), c.term.charset);
        if (is_cut) text = std::string(cut_to_width(text, field - 1 - static_cast<int>(mark.size()), c.term.utf8)) + "^";
        text += mark;
        if (!seen.insert(std::move(text)).second) return true;
    }
    return false;
}

// The column count of the entries held: the count of columns `cols`, or,
// when the automatic choice looks at the names (a screen, a long-name
// volume, long names shown as they are), fewer while their cut makes
// names read alike or cuts too many.
int columns_for_names(const Context& c, int cols) {
    if (!c.settings.foi->autoselect || !c.term.has_screen || c.listing.fs_type != FsClass::Hpfs ||
        c.traits.name_fields)
        return cols;
    int k = fitted_columns(c, cols);
    if (k <= 1 || !names_suffer(c, 12 + growth_of(c, k))) return cols;
    do --k;
    while (k > 1 && names_suffer(c, 12 + growth_of(c, k)));
    return k;
}

// The column count the automatic choice gives the entries held.
int chosen_columns(const Context& c) {
    const int n = auto_columns(c, c.listing.count);
    return columns_for_names(c, n != 0 ? n : std::clamp(c.listing.columns, 1, 6));
}

}  // namespace

void choose_columns(Context& c) {
    const int n = chosen_columns(c);
    if (n != grid_columns(c)) c.listing.columns = n;
}

int listing_columns(const Context& c) { return fitted_columns(c, chosen_columns(c)); }

void fit_columns(Context& c) {
    const int cols = fitted_columns(c, grid_columns(c));
    if (cols != grid_columns(c)) c.listing.columns = cols;
}

int layout_columns(const Context& c, long count) {
    const int n = auto_columns(c, count);
    return fitted_columns(c, std::clamp(n != 0 ? n : c.listing.columns, 1, 6));
}

void print_grid(Context& c, bool dot_entries) {
    const FileOpts& o = *c.settings.foi;
    fit_columns(c);
    const int cols = grid_columns(c);
    c.pager.put_line(rule_line(c, o.CenterDown));
    // The top rule ends its line as the rows do: by the screen's wrap when it
    // is as wide as the screen (three columns on 80 cells), else by a line
    // end (always without a screen and on standard output).
    end_line(c);
    begin_listing_row(c);

    if (dot_entries && cols == 1) {
        // The two dot entries, one a line.
        for (int index : {0, 1}) {
            if (index < c.listing.count) one_column_row(c, index);
            end_line(c);
        }
    } else if (dot_entries) {
        // The two dot entries as one row; blank cells after the second are
        // written with the separators, and the last column is left open.
        c.pager.put_line(dot_row(c));
        end_line(c);
    } else {
        const int rows = cols == 1 && print_rows_pooled(c) ? 0 : (c.listing.count + cols - 1) / cols;
        for (int r = 0; r < rows; ++r) {
            if (cols == 1) {
                one_column_row(c, r);
                release(c, r);
            } else {
                c.pager.put_line(grid_row(c, r, rows));
                for (int k = 0; k < cols; ++k) release(c, cell_index(c, r, k, rows));
            }
            if (end_listing_row(c)) break;
        }
    }

    c.pager.put_line(rule_line(c, o.CenterUp));
}

void final(Context& c, int index) {
    if (grid_columns(c) == 1) {
        one_column_row(c, index);
    } else {
        LineMaker m{c};
        add_cell(c, m, index);
        c.pager.put_line(m.line);
    }
    release(c, index);
}

}  // namespace qx
