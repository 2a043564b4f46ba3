// The frame of a listing: the header above it, the file summary and the disk
// summary below it. Figures are carried in 64 bits: disks of more than 4 GB
// and directories holding more than 4 GB are common on this host. Today's
// figures make the closing line longer than 80 cells; on a screen it breaks
// between words, never inside a figure.
#include <algorithm>
#include <vector>

#include "lister/lister.h"
#include "platform/text.h"

namespace qx {

namespace {

// One summary figure: kilobytes when `in_kb`, with or without commas.
void put_figure(Context& c, uint64_t value, bool in_kb) {
    if (in_kb) value = kilobytes(value);
    put_words(c, c.settings.foi->commas ? add_commas(value) : std::to_string(value));
}

// The path whose disk the footer describes: the drive letter of `display`
// (which may have been lower-cased) with the directory of `directname`.
std::string footer_path(const Context& c) {
    const std::string& from = c.listing.display.empty() ? c.listing.directname : c.listing.display;
    char letter = from.empty() ? 'C' : from[0];
    std::string path{ascii_upper(letter), ':'};
    const std::string& name = c.listing.directname;
    size_t start = name.size() >= 2 && name[1] == ':' ? 2 : 0;
    size_t last = name.find_last_of('\\');
    std::string dir = last == std::string::npos || last < start ? std::string() : name.substr(start, last - start + 1);
    if (dir.size() > 1) dir.pop_back();
    path += dir.empty() ? "\\" : dir;
    return path;
}

}  // namespace

std::string add_commas(uint64_t value) {
    std::string digits = std::to_string(value);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    size_t lead = digits.size() % 3;
    if (lead == 0) lead = 3;
    out.append(digits, 0, lead);
    for (size_t i = lead; i < digits.size(); i += 3) {
        out.push_back(',');
        out.append(digits, i, 3);
    }
    return out;
}

std::vector<StyledLine> header_lines(const Context& c) {
    const FileOpts& f = *c.settings.foi;
    const bool utf8 = c.term.utf8;
    std::vector<StyledLine> lines(7);
    lines[2].add(f.HeaderName, std::string(c.traits.title) + " ", utf8);
    lines[2].add(f.HeaderVersion, QX_VERSION, utf8);
    StyledLine& volume = lines[4];
    const unsigned char drive = c.listing.directname.empty() ? ' ' : static_cast<unsigned char>(c.listing.directname[0]);
    if (c.traits.volume_fsname) {
        volume.add(f.VolumeText, format_text(c.term.charset, "Volume in drive %c: (", {drive}), utf8);
        volume.add(f.SerialNumber, escape_text(c.listing.fsys, c.term.charset), utf8);
        volume.add(f.VolumeText, c.listing.label ? ") is " : ") ", utf8);
    } else {
        volume.add(f.VolumeText, format_text(c.term.charset, c.listing.label ? "Volume in drive %c: is " : "Volume in drive %c: ", {drive}), utf8);
    }
    volume.add(f.LabelFileSysType, escape_text(c.listing.label.value_or("has no label"), c.term.charset), utf8);
    lines[6].add(f.DirectoryOf, "Directory of: ", utf8);
    lines[6].add(f.DirectoryText, escape_text(c.listing.display, c.term.charset), utf8);
    return lines;
}

void print_header(Context& c) {
    const FileOpts& f = *c.settings.foi;
    const long first_line = c.pager.lines_written();
    c.listing.direct_arg = c.listing.directname;
    if (f.bareformat) {
        put_text(c, "\n");
        c.pager.pages.header_extra = std::max(0, static_cast<int>(c.pager.lines_written() - first_line) - 1);
        return;
    }
    if (f.dircase == 0) ascii_lower_in_place(c.listing.display);
    // Each line ends with "\n", also one the screen's wrap ended: a header
    // line as wide as the screen leaves an empty line below it.
    fg(c, f.HeaderName);
    for (const StyledLine& line : header_lines(c)) {
        c.pager.put_line(line);
        put_text(c, "\n");
    }
    c.pager.pages.header_extra = std::max(0, static_cast<int>(c.pager.lines_written() - first_line) - 7);  // the lines that wrapped
}

void print_file_summary(Context& c) {
    const FileOpts& f = *c.settings.foi;
    if (f.bareformat || c.pager.pages.end_requested) return;
    fg(c, f.FileBytes);
    put_figure(c, c.listing.total_bytes, f.sumkbdisp != 0);
    fg(c, f.FooterText);
    put_words(c, f.sumkbdisp ? "k in " : " bytes in ");
    fg(c, f.TotalFiles);
    const uint64_t count = static_cast<uint64_t>(std::max(c.listing.count, 0));
    put_words(c, f.commas ? add_commas(count) : std::to_string(count));
    fg(c, f.FooterText);
    put_words(c, c.listing.count == 1 ? " file  " : " files  ");
}

void print_footer(Context& c) {
    const FileOpts& f = *c.settings.foi;
    if (f.bareformat) {
        put_text(c, "\n");
        return;
    }
    DiskInfo got;
    if (c.fs.get_dinfo(footer_path(c), got)) c.listing.disk_info = got;
    const DiskInfo& b = c.listing.disk_info;
    bool kb = f.sumkbdisp != 0;
    // A total allocation-unit count of 0xFFFF is no figure to the DOS
    // program: it leaves the total and its words out.
    if (!(c.traits.total_ffff_rule && b.total_units == 0xFFFF)) {
        fg(c, f.DiskBytes);
        put_figure(c, b.sectors_per_unit * b.total_units * b.bytes_per_sector, kb);
        fg(c, f.FooterText);
        put_words(c, kb ? "k total " : " bytes total ");
    }
    fg(c, f.DiskBytes);
    put_figure(c, b.sectors_per_unit * b.free_units * b.bytes_per_sector, kb);
    fg(c, f.FooterText);
    put_words(c, kb ? "k free\n" : " bytes free\n");
}

}  // namespace qx
