// The grid of a listing: how many columns, which entry in which cell, what a
// cell shows, the separators and the rules.
//
// A layout whose rows are wider than the screen gives way to the widest one
// that fits, down to one column, whose long rows wrap; the rules are cut to
// the screen's width. On screens of 80 cells and more every layout fits.
//
// Every layout is one row of a table (cell width, separator, rule length and
// the rule positions where the vertical lines fall, size-field formats), so
// the printing code is one loop whatever the column count. A cell is
// formatted straight from its entry, in display order, and the entry is
// released once its cell is out.
#include <algorithm>
#include <array>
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
    uint64_t max_mb;           // largest whole figure the megabyte form holds, in any unit
};

constexpr SizeFormats SIZE_ONE = {"   <DIR>  ", "%9lu ", "%9.9s ", "%9lu", "%9.9s", "%6u.%2u", 999999, 99999, 999999};
constexpr SizeFormats SIZE_WIDE = {"  <DIR> ", "%8lu", "%8.8s", "%7lu", "%7.7s", "%5u.%1u", 999999, 99999, 99999};
constexpr SizeFormats SIZE_FOUR = {" <DIR> ", "%7lu", "%7.7s", "%6lu", "%6.6s", "%4u.%1u", 99999, 9999, 9999};

// The units of the megabyte form, in decimal steps of a thousand: a size
// too large for megabytes in its field is shown in gigabytes, then
// terabytes, so that the field never grows. Petabytes and exabytes follow
// only so that even the largest 64-bit size keeps its field.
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

int grid_columns(const Context& c) { return std::clamp(c.settings.columns, 1, 6); }

const Layout& layout_of(const Context& c) {
    return (c.traits.dos_cells ? DOS_LAYOUTS : LAYOUTS)[static_cast<size_t>(grid_columns(c))];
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
    const Layout& l = layout_of(c);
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

// Folds the entry's name by DirCase or FileCase, except on long-name volumes
// while HpfsCase is off.
void fold_name(const Context& c, FileEntry& e) {
    if (c.listing.fs_type == FsClass::Hpfs && !c.settings.foi->hpfscase) return;
    bool upper = (e.attrib & ATTR_DIRECTORY) ? c.settings.foi->dircase : c.settings.foi->filecase;
    if (upper) ascii_upper_in_place(e.name);
    else ascii_lower_in_place(e.name);
}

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

// Whether a description file is in use for this listing.
bool description_file_open(const Context& c) { return c.settings.options.is_ndos || c.settings.options.is_files_bbs; }

// The name field: `one_column` adds the blank behind it; `whole` prints a
// long name in full (one column only).
void print_name(Context& c, const FileEntry& e, bool one_column, bool whole) {
    int cells = 0;
    const std::string shown = escape_text(e.name, c.term.utf8, &cells);
    if (c.traits.name_fields) {
        const std::string fields = name_fields(shown);
        fouts(c, one_column ? "%.9s%.3s " : "%.9s%.3s", std::string_view(fields).substr(0, 9),
              std::string_view(fields).substr(9));
        return;
    }
    if (c.listing.fs_type == FsClass::Hpfs) {
        if (one_column && whole) fouts(c, "%s", shown);
        else if (cells > 12) fouts(c, one_column ? "%-11.11s^ " : "%-11.11s^", shown);
        else fouts(c, one_column ? "%-12.12s " : "%-12.12s", shown);
        return;
    }
    if (!shown.empty() && shown[0] == '.') {
        fouts(c, one_column ? "%-12.12s " : "%-12.12s", shown);
        return;
    }
    size_t dot = shown.rfind('.');
    std::string_view all(shown);
    std::string_view base = all.substr(0, dot);
    std::string_view ext = dot == std::string::npos ? std::string_view() : all.substr(dot);
    fouts(c, one_column ? "%-8.8s%-4.4s " : "%-8.8s%-4.4s", base, ext);
}

void print_kb(Context& c, const SizeFormats& f, uint64_t k, int color, int kcolor) {
    fg(c, color);
    if (c.settings.foi->commas) fouts(c, f.kb_commas, add_commas(k));
    else fouts(c, f.kb, k);
    fg(c, kcolor);
    fouts(c, "k");
}

// Megabytes and tenths, or the first larger unit whose figure fits the
// field; every unit takes the megabyte colours.
void print_mb(Context& c, const SizeFormats& f, uint64_t size, int color, int mcolor) {
    const Unit* unit = &LARGE_UNITS.back();
    for (const Unit& u : LARGE_UNITS) {
        if (size / u.bytes <= f.max_mb) {
            unit = &u;
            break;
        }
    }
    fg(c, color);
    fouts(c, f.mb, size / unit->bytes, (size % unit->bytes) / (unit->bytes / 10));
    fg(c, mcolor);
    fouts(c, unit->letter);
}

// The size field: "<DIR>", bytes, or kilobytes or megabytes when asked for
// or when the byte figure does not fit.
void print_size(Context& c, const FileEntry& e, const SizeFormats& f) {
    const FileOpts& o = *c.settings.foi;
    fg(c, o.FileSize);
    if (e.attrib & ATTR_DIRECTORY) {
        fg(c, o.FileDIR);
        fouts(c, "%s", f.dir);
        return;
    }
    const uint64_t s = e.size;
    const uint64_t k = kilobytes(s);
    if (o.filekbdisp) {
        if (k <= f.max_kb) print_kb(c, f, k, o.KbSizeColor, o.KbSizeKColor);
        else print_mb(c, f, s, o.MbSizeColor, o.MbSizeMColor);
    } else if (s <= f.max_bytes) {
        if (o.commas) fouts(c, f.bytes_commas, add_commas(s));
        else fouts(c, f.bytes, s);
    } else if (k <= f.max_kb) {
        print_kb(c, f, k, o.ForceKbSizeColor, o.ForceKbSizeKColor);
    } else {
        print_mb(c, f, s, o.ForceMbSizeColor, o.ForceMbSizeMColor);
    }
}

// The directory of the listing, for the extended-attribute sizes.
std::string listing_dir(const Context& c) {
    size_t slash = c.listing.findpath.find_last_of("\\/:");
    return slash == std::string::npos ? std::string() : c.listing.findpath.substr(0, slash + 1);
}

// The one-column row of an entry.
void one_column_cell(Context& c, FileEntry& e) {
    const FileOpts& o = *c.settings.foi;
    fg(c, o.FileDate);
    fouts(c, "%s ", with_separators(c, gtfdate(e.fdate, e.mtime), {2, 5}, o.datechar));
    fg(c, o.FileTime);
    fouts(c, "%s ", with_separators(c, gtftime(e.ftime), {2}, o.timechar));
    const std::string attr = attribute_text(c, e.attrib);
    print_size(c, e, *LAYOUTS[1].size);
    const bool desc_file = description_file_open(c);
    if (!desc_file) {
        if (o.easizedisp && c.traits.ea_column) {
            fg(c, o.EaSizeColor);
            fouts(c, " %5d ", c.fs.get_easize(listing_dir(c), e.name));
        }
        fg(c, o.FileAttribs);
        fouts(c, " %-5.5s  ", attr);
    } else {
        fouts(c, " ");
    }
    const int color = name_color(c, e);
    fg(c, color);
    c.listing.file_colorout = color;
    fold_name(c, e);
    const bool has_text = e.desc_index >= 0 && static_cast<size_t>(e.desc_index) < c.desc.descript.size();
    print_name(c, e, true, !desc_file || !has_text || c.settings.r_option);
    if (desc_file && has_text) {
        const int dcolor = o.Description == COLOR_AUTO_DESC ? color : o.Description;
        fg(c, dcolor);
        if (display_description(c, c.desc.descript[static_cast<size_t>(e.desc_index)], dcolor) == PauseReply::Quit)
            c.paging.quit_suboption = 1;
    }
}

// The cell of an entry in two to six columns.
void grid_cell(Context& c, FileEntry& e) {
    const FileOpts& o = *c.settings.foi;
    const int cols = grid_columns(c);
    const Layout& l = layout_of(c);
    fg(c, name_color(c, e));
    const std::string attr = attribute_text(c, e.attrib);
    fold_name(c, e);
    print_name(c, e, false, false);
    if (l.size) print_size(c, e, *l.size);
    fg(c, o.DefaultColor);
    if (cols <= 3) fouts(c, " ");
    if (cols == 2) {
        fg(c, o.FileDate);
        fouts(c, "%s", with_separators(c, gtfdate(e.fdate, e.mtime), {2, 5}, o.datechar));
        fg(c, o.FileTime);
        fouts(c, l.time_fmt, with_separators(c, gtftime(e.ftime), {2}, o.timechar));
    } else if (cols == 3) {
        fg(c, o.FileAttribs);
        fouts(c, "%s", attr);
    }
    if (l.blanks_after > 0) fouts(c, "%s", std::string(static_cast<size_t>(l.blanks_after), ' '));
}

// The entry shown in row `row`, column `col`, or -1 for a blank cell.
int cell_index(const Context& c, int row, int col, int rows) {
    const int cols = grid_columns(c);
    long index = c.settings.foi->horizontal ? static_cast<long>(row) * cols + col : row + static_cast<long>(col) * rows;
    return index < c.listing.count ? static_cast<int>(index) : -1;
}

// The two dot entries as one row; blank cells after the second are written
// with the separators, and the last column is left open.
void print_dot_row(Context& c, const std::string& sep) {
    const int cols = grid_columns(c);
    const int first = c.listing.count > 0 ? 0 : -1;
    const int second = c.listing.count > 1 ? 1 : -1;
    if (cols == 1) {
        final(c, first);
        end_line(c);
        final(c, second);
        end_line(c);
        return;
    }
    const std::string blank(static_cast<size_t>(layout_of(c).cell), ' ');
    final(c, first);
    for (int k = 1; k < cols; ++k) {
        fg(c, c.settings.foi->SeparatorLines);
        put_text(c, sep);
        if (k == 1) final(c, second);
        else if (k < cols - 1) put_text(c, blank);
    }
    end_line(c);
}

}  // namespace

void choose_columns(Context& c) {
    FileOpts& o = *c.settings.foi;
    if (!o.autoselect) return;
    const long page = c.paging.height_1;
    int n = 0;
    for (int k = 1; k <= 6; ++k) {
        if (c.listing.count <= k * page) {
            n = k;
            break;
        }
    }
    if (n == 0 || n > o.autoselmax) return;
    c.settings.columns = n >= o.autoselmin ? n : o.autoselmin;
    o.showcolumns = c.settings.columns;
    o.hpfs_show = c.settings.columns;
}

void fit_columns(Context& c) {
    const auto& table = c.traits.dos_cells ? DOS_LAYOUTS : LAYOUTS;
    int cols = grid_columns(c);
    while (cols > 1 && row_width(table, cols) > c.term.screenwidth) --cols;
    if (cols != grid_columns(c)) c.settings.columns = cols;
}

void print_grid(Context& c, bool dot_entries) {
    const FileOpts& o = *c.settings.foi;
    fit_columns(c);
    const int cols = grid_columns(c);
    fg(c, o.SeparatorLines);
    put_text(c, rule_text(c, o.CenterDown));
    // The top rule ends its line as the rows do: by the screen's wrap when it
    // is as wide as the screen (three columns on 80 cells), else by a line
    // end (always without a screen and on standard output).
    end_line(c);
    begin_listing_row(c);

    const std::string sep = separator_text(c);
    if (dot_entries) {
        print_dot_row(c, sep);
    } else {
        const int rows = (c.listing.count + cols - 1) / cols;
        for (int r = 0; r < rows; ++r) {
            final(c, cell_index(c, r, 0, rows));
            for (int k = 1; k < cols; ++k) {
                fg(c, o.SeparatorLines);
                put_text(c, sep);
                final(c, cell_index(c, r, k, rows));
            }
            if (end_listing_row(c)) break;
        }
    }

    fg(c, o.SeparatorLines);
    put_text(c, rule_text(c, o.CenterUp));
}

void final(Context& c, int index) {
    if (index < 0 || static_cast<size_t>(index) >= c.listing.show.size() || !c.listing.show[static_cast<size_t>(index)]) {
        const int width = layout_of(c).cell;
        if (width > 0) fouts(c, "%s", std::string(static_cast<size_t>(width), ' '));
        return;
    }
    std::unique_ptr<FileEntry>& slot = c.listing.show[static_cast<size_t>(index)];
    if (grid_columns(c) == 1) one_column_cell(c, *slot);
    else grid_cell(c, *slot);
    slot.reset();
}

}  // namespace qx
