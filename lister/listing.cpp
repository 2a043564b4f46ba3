// Reading a directory into the entry table, and the name tests behind it.
//
// `print_them` reads every match of the search pattern before it prints
// anything: the column choice and the sort need all entries. Each accepted
// match becomes one heap `FileEntry` referenced from `show`, so the sort
// moves pointers only; the table grows with the directory.
//
// The mask form: user switch masks and colour masks are compared in a fixed
// 12-character 8.3 shape ("BASE    .EXT", upper case, "?" wherever a "*"
// reached). Names are brought into the same shape, so a long name is tested
// by its 8.3 projection: 'Program.Files.Old' is tested as 'PROGRAM .FIL'.
#include <algorithm>
#include <new>
#include <optional>

#include "lister/lister.h"
#include "platform/path.h"
#include "platform/text.h"

namespace qx {

namespace {


// What the start of a listing learns from its search pattern.
struct PatternFacts {
    bool all_files = false;  // name "*" and extension ".*"
    bool root = false;       // the directory part is a root
};

PatternFacts pattern_facts(const std::string& path) {
    PathParts p = split_path(path);
    return {p.name == "*" && p.ext == ".*", p.dir.size() < 2};
}

// The filter of a match read from the directory; true when it is listed.
bool accepted(Context& c, const FindData& f) {
    // "." and ".." are left to the dot-entry fallback; any other name that
    // begins with "." is listed only as the hidden entry the host makes it.
    if (!f.name.empty() && f.name[0] == '.' && (!(f.attrib & ATTR_HIDDEN) || f.name == "." || f.name == ".."))
        return false;
    if (!c.listing.only_names.empty() && !std::binary_search(c.listing.only_names.begin(), c.listing.only_names.end(), f.name)) return false;
    if (c.settings.options.switch_flag && !check_ext(c, f.name)) return false;
    if (c.settings.options.slash_d && !(f.attrib & ATTR_DIRECTORY)) return false;
    if (c.settings.foi->filesonly && (f.attrib & ATTR_DIRECTORY)) return false;
    if (!c.settings.foi->allfiles && (f.attrib & ATTR_HIDDEN)) return false;
    if (c.settings.bitson && !(f.attrib & c.settings.bitson)) return false;
    if (c.settings.bitsoff && (f.attrib & c.settings.bitsoff)) return false;
    return true;
}

// The dot-entry fallback: the directory is shown holding its "." and ".."
// entries, in that order. Other names beginning with "." are the host's
// hidden files and stay out, and a host directory need not return the two
// first. Returns the number held.
int read_dot_entries(Context& c, const std::string& path) {
    c.listing.show.clear();
    c.listing.count = 0;
    std::optional<FindData> dots[2];
    FindData f;
    SearchHandle h;
    for (int rc = c.fs.find_first(path, 0x37, f, h); rc == 0 && !(dots[0] && dots[1]); rc = c.fs.find_next(h, f)) {
        if (f.name == ".") dots[0] = f;
        else if (f.name == "..") dots[1] = f;
    }
    for (const auto& d : dots) {
        if (!d) continue;
        ++c.listing.count;
        print_it(c, *d);
    }
    return c.listing.count;
}

// What the first of two digits shows for a leading zero.
enum class LeadingZero { Blank, Zero };

// Two digits of `v` (0 to 99) at `out`.
void put2(char* out, unsigned v, LeadingZero zero) {
    out[0] = (zero == LeadingZero::Blank && v < 10) ? ' ' : static_cast<char>('0' + v / 10 % 10);
    out[1] = static_cast<char>('0' + v % 10);
}

// The year of the local date whose month is `local_month`, of the time
// `seconds` after 1970-01-01 UTC: the UTC year, one less when the UTC date
// is already in January of the next year, one more the other way round (a
// time zone moves a date by less than a day). Pure arithmetic, for any year.
int64_t local_year(int64_t seconds, unsigned local_month) {
    const int64_t days = seconds / 86400 - (seconds % 86400 < 0 ? 1 : 0);
    const CivilDate utc = civil_date(days);
    if (local_month == 12 && utc.month == 1) return utc.year - 1;
    if (local_month == 1 && utc.month == 12) return utc.year + 1;
    return utc.year;
}

}  // namespace

CivilDate civil_date(int64_t days) {
    // After Howard Hinnant's days-to-civil algorithm: eras of 400 years
    // from 0000-03-01, each year starting in March.
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

void print_them(Context& c, const std::string& path) {
    const bool script = script_mode(c);
    c.listing.count = 0;
    c.listing.root = 0;
    start_listing_paging(c);
    if (c.listing.columns > 6) c.listing.columns = 6;
    c.listing.findpath = path;
    const size_t slash = path.find_last_of("\\/:");
    c.listing.finddir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    PatternFacts facts = pattern_facts(path);
    c.listing.root = facts.root ? 1 : 0;

    bool message_shown = false;
    FindData f;
    SearchHandle h;
    // One named file is searched by its name: the search costs the files
    // equal to it without regard to case, not the whole directory. A host
    // name that no PC path holds ("a\\b", "c:notes") is found in the search
    // of the whole directory.
    const bool by_name = c.listing.only_names.size() == 1 &&
                         c.listing.only_names[0].find_first_of("\\:*?") == std::string::npos;
    const std::string search = by_name ? c.listing.finddir + c.listing.only_names[0] : path;
    const int found = c.fs.find_first(search, c.settings.searchmask, f, h);
    if (found == ERROR_ACCESS_DENIED) {
        // The listing ends as an empty one, and the run with status 1.
        error_line(c, "Access denied");
        message_shown = true;
        c.run.status = 1;
    } else if (found != 0) {
        error_message(c, "\n File not found\n");
        message_shown = true;
    } else {
        fg(c, c.settings.foi->SeparatorLines);
        // The names alone for scripts show no description.
        if (!script || script_json(c)) choose_description_file(c, path);
        // The description file is read beside the entries where it can be.
        std::unique_ptr<DescriptionReading> early = start_descriptions(c, h);

        // Output for scripts in the directory's own order goes out as it is
        // read, each entry made in the one record and never held.
        const bool stream = script_streams(c);
        FileEntry passing;
        // The first search goes on: its first match is read only once.
        for (int rc = found; rc == 0; rc = c.fs.find_next(h, f)) {
            if (!accepted(c, f)) continue;
            ++c.listing.count;
            c.listing.total_bytes += f.size;
            if (stream) {
                fill_entry(passing, f);
                script_entry(c, passing);
                continue;
            }
            print_it(c, f);
        }
        h.reset();
        attach_descriptions(c, std::move(early));

        choose_columns(c);
        if (c.listing.count != 0 && !stream) sort_entries(c);
        if (c.settings.options.switch_flag && !c.settings.options.slash_d) facts.all_files = false;
        if (!c.listing.only_names.empty()) facts.all_files = false;  // named files: no dot entries

        bool dot_entries = false;
        if (c.listing.count == 0 && !c.listing.root && !c.settings.foi->filesonly && facts.all_files) {
            message_shown = true;
            dot_entries = true;
            read_dot_entries(c, path);
        }
        if (script) {
            // For scripts an empty directory has no entries: "." and ".."
            // are no names a script could use.
            if (!dot_entries && !stream) {
                for (std::unique_ptr<FileEntry>& e : c.listing.show) {
                    if (!e) continue;
                    script_entry(c, *e);
                    e.reset();
                }
            }
        } else if (c.listing.count != 0 || dot_entries) {
            print_grid(c, dot_entries);
        }
    }

    if (c.listing.count == 0 && !message_shown) error_message(c, "\n File not found\n");

    if (!c.settings.foi->bareformat && !script) {
        end_listing_paging(c);
        if (!c.pager.pages.end_requested) print_file_summary(c);
    }
    c.listing.show.clear();
}

void fill_entry(FileEntry& e, const FindData& find) {
    e.ftime = find.ftime;
    e.fdate = find.fdate;
    e.mtime = find.mtime;
    e.name = find.name;
    e.size = find.size;
    e.attrib = find.attrib;
    e.kind = find.kind;
    e.desc_attrs = find.desc_attrs;
}

FileEntry* print_it(Context& c, const FindData& find) {
    FileEntry* e = nullptr;
    try {
        auto entry = std::make_unique<FileEntry>();
        fill_entry(*entry, find);
        if (c.listing.show.size() < static_cast<size_t>(c.listing.count)) c.listing.show.resize(static_cast<size_t>(c.listing.count));
        e = entry.get();
        c.listing.show[static_cast<size_t>(c.listing.count) - 1] = std::move(entry);
    } catch (const std::bad_alloc&) {
        error_message(c, "\nOut of memory\n");
        throw RunEnd{2};
    }
    return e;
}

int check_ext(const Context& c, const std::string& name) {
    const Options& o = c.settings.options;
    const int active[6] = {o.slash_e, o.slash_s, o.slash_t, o.slash_v, o.slash_x, o.slash_z};
    bool any = false;
    for (int a : active) any = any || a;
    if (!any) return 0;
    std::string form = align(name);
    for (size_t s = 0; s < 6; ++s) {
        if (!active[s]) continue;
        for (const std::string& mask : c.settings.forms.slash[s])
            if (mask_compare(form, mask)) return 1;
    }
    return 0;
}

void make_mask_forms(Settings& s) {
    for (size_t k = 0; k < s.slash.size(); ++k) {
        const SlashList& list = s.slash[k];
        std::vector<std::string>& forms = s.forms.slash[k];
        forms.clear();
        for (int i = 0; i < list.num && i < SlashList::MAX_MASKS; ++i) forms.push_back(align(list.masks[i]));
    }
    const int n = std::clamp(s.foi->num_masks, 0, static_cast<int>(s.mask.size()));
    s.forms.colors.clear();
    for (int i = 0; i < n; ++i) s.forms.colors.push_back(align(s.mask[static_cast<size_t>(i)].pattern));
}

std::string align(std::string_view text) {
    if ((!text.empty() && text[0] == '.') || text.find_first_of("\\/:<>|") != std::string_view::npos)
        return "        .   ";

    size_t dot = text.find('.');
    std::string_view base = text.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1, 3);

    std::string out(12, ' ');
    bool star = false, blank = false;
    for (size_t i = 0; i < 8; ++i) {
        char ch = i < base.size() ? base[i] : ' ';
        if (ch == '*') star = true;
        if (ch == ' ') blank = true;
        out[i] = star ? '?' : blank ? ' ' : ascii_upper(ch);
    }
    out[8] = '.';
    star = false;
    for (size_t i = 0; i < 3; ++i) {
        char ch = i < ext.size() ? ext[i] : ' ';
        if (ch == '*') star = true;
        out[9 + i] = star ? '?' : ascii_upper(ch);
    }
    return out;
}

bool mask_compare(std::string_view a, std::string_view b) {
    if (a.size() < 12 || b.size() < 12) return false;
    for (size_t i = 0; i < 12; ++i)
        if (a[i] != b[i] && a[i] != '?' && b[i] != '?') return false;
    return true;
}

std::string gtfdate(uint32_t fdate, std::optional<int64_t> mtime) {
    const unsigned day = fdate & 0x1F;
    const unsigned month = (fdate >> 5) & 0x0F;
    const unsigned packed = (fdate >> 9) & 0x7F;
    int64_t year = 1980 + packed;
    if (mtime && (packed == 0 || packed == 127)) {
        const int64_t full = local_year(*mtime, month);
        if ((packed == 0 && full < 1980) || (packed == 127 && full > 2107)) year = full;
    }
    char buf[8];  // "%2u-%02u-%02u"
    put2(buf, month, LeadingZero::Blank);
    buf[2] = '-';
    put2(buf + 3, day, LeadingZero::Zero);
    buf[5] = '-';
    put2(buf + 6, static_cast<unsigned>((year % 100 + 100) % 100), LeadingZero::Zero);
    return std::string(buf, sizeof buf);
}

std::string gtftime(uint32_t ftime) {
    unsigned hour = (ftime >> 11) & 0x1F;
    const unsigned minute = (ftime >> 5) & 0x3F;
    const char suffix = hour > 11 ? 'p' : 'a';
    if (hour > 12) hour -= 12;
    if (hour == 0) hour = 12;
    char buf[6];  // "%2u:%02u%c"
    put2(buf, hour, LeadingZero::Blank);
    buf[2] = ':';
    put2(buf + 3, minute, LeadingZero::Zero);
    buf[5] = suffix;
    return std::string(buf, sizeof buf);
}

}  // namespace qx
