// The frame of a listing: the header above it, the file summary and the disk
// summary below it. Figures are carried in 64 bits: disks of more than 4 GB
// and directories holding more than 4 GB are common on this host. Today's
// figures make the closing line longer than 80 cells; on a screen it breaks
// between words, never inside a figure.
#include <algorithm>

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

void print_header(Context& c) {
    const FileOpts& f = *c.settings.foi;
    const long first_line = c.paging.out_lines;
    if (f.bareformat) {
        c.listing.direct_arg = c.listing.directname;
        put_text(c, "\n");
        c.paging.header_extra = std::max(0, static_cast<int>(c.paging.out_lines - first_line) - 1);
        return;
    }
    fg(c, f.HeaderName);
    fouts(c, "\n\n%s ", c.traits.title);
    fg(c, f.HeaderVersion);
    fouts(c, "%s\n\n", QX_VERSION);
    fg(c, f.VolumeText);
    const unsigned char drive = c.listing.directname.empty() ? ' ' : static_cast<unsigned char>(c.listing.directname[0]);
    if (c.traits.volume_fsname) {
        fouts(c, "Volume in drive %c: (", drive);
        fg(c, f.SerialNumber);
        fouts(c, "%s", escape_text(c.listing.fsys, c.term.utf8));
        fg(c, f.VolumeText);
        fouts(c, c.listing.label ? ") is " : ") ");
    } else {
        fouts(c, c.listing.label ? "Volume in drive %c: is " : "Volume in drive %c: ", drive);
    }
    fg(c, f.LabelFileSysType);
    fouts(c, "%s\n", escape_text(c.listing.label.value_or("has no label"), c.term.utf8));
    fg(c, f.DirectoryOf);
    fouts(c, "\nDirectory of: ");
    if (f.dircase == 0) ascii_lower_in_place(c.listing.display);
    fg(c, f.DirectoryText);
    fouts(c, "%s\n", escape_text(c.listing.display, c.term.utf8));
    c.listing.direct_arg = c.listing.directname;
    c.paging.header_extra = std::max(0, static_cast<int>(c.paging.out_lines - first_line) - 7);  // the lines that wrapped
}

void print_file_summary(Context& c) {
    const FileOpts& f = *c.settings.foi;
    if (f.bareformat || c.paging.end_requested) return;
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
