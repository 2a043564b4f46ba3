// Command-line switches, the QXCMD presets and the target arguments.
//
// Reading and acting are apart. The command line and QXCMD are read into
// the settings record and a CommandLine record without a word written and
// without a directory looked at: a switch is "/" or "-" and a letter (only
// the characters a switch defines are read), "--" ends the switches, a host
// path or any other word is a target, and the first argument that ends the
// run before any listing (/?, --help, --version, an invalid switch) stops
// the reading. On the command line a switch the lister does not know is
// such an end; in QXCMD it is ignored. The driver then acts on the record:
// the help, the title line or the message, or else the targets.
//
// A target argument names a directory, a directory and a mask, or a file.
// Each target becomes a listing of its own, in the order given, except that
// the files named in one directory (as a shell's wildcard gives them) are
// gathered into one listing that shows exactly them. A target that cannot
// be resolved keeps its message, shown in its turn. The switches /D and
// /E.../Z rewrite the pattern of the target before them (or the starting
// pattern), as a later target replaces the texts they wrote.
#include <algorithm>
#include <optional>
#include <string_view>

#include "lister/lister.h"
#include "platform/path.h"
#include "platform/text.h"

namespace qx {

namespace {


// What became of a switch.
enum class Outcome {
    Done,       // applied
    Help,       // the help screen was shown
    NoSwitch,   // a letter that is no switch
    BadSuffix,  // a suffix or a negation the switch does not define
};

// /D and the user mask switches: the pattern keeps its drive, directory and
// name with every extension; the header shows the name mask, a dot and `tag`.
void rewrite_pattern(Context& c, const std::string& tag) {
    PathParts d = split_path(c.listing.directname);
    c.listing.directname = d.drive + d.dir + d.name + ".*";
    PathParts s = split_path(c.listing.display);
    c.listing.display = s.drive + s.dir + s.name + "." + tag;
}

// The suffix of /F and /-F: which of the two kilobyte settings it names.
bool kb_suffix(std::string_view rest, bool& file, bool& sum) {
    file = sum = false;
    if (rest.empty() || rest == "FS" || rest == "SF") file = sum = true;
    else if (rest == "F") file = true;
    else if (rest == "S") sum = true;
    else return false;
    return true;
}

// The first character after /L (`value` 0) or /-L (`value` 1).
bool case_suffix(FileOpts& o, char ch, int value) {
    switch (ch) {
    case '\0':
    case 'A':
        o.dircase = o.filecase = o.misccase = value;
        o.hpfscase = 1 - value;
        return true;
    case 'D': o.dircase = value; return true;
    case 'F': o.filecase = value; return true;
    case 'H': o.hpfscase = 1 - value; return true;
    case 'M': o.misccase = value; return true;
    default: return false;
    }
}

// /A: hidden and system entries are searched too; the letters that follow
// add attribute bits that an entry must carry, or with "-" must not carry.
void attribute_switch(Settings& s, std::string_view rest) {
    s.searchmask = 0x37;
    s.foi->allfiles = 1;
    bool exclude = false;
    for (char ch : rest) {
        int bit = 0;
        switch (ch) {
        case '-': exclude = true; continue;
        case 'R': bit = ATTR_READONLY; break;
        case 'H': bit = ATTR_HIDDEN; break;
        case 'S': bit = ATTR_SYSTEM; break;
        case 'D': bit = ATTR_DIRECTORY; break;
        case 'A': bit = ATTR_ARCHIVE; break;
        default: continue;
        }
        if (exclude) s.bitsoff |= bit;
        else s.bitson |= bit;
        exclude = false;
    }
}

// /O: sort type, direction and directory grouping.
void order_switch(FileOpts& o, std::string_view rest) {
    if (rest.empty()) o.sorttype = SortType::Name;
    for (char ch : rest) {
        switch (ch) {
        case '-': o.reversesort = 1; break;
        case ':': break;
        case 'D': o.sorttype = SortType::Date; break;
        case 'E': o.sorttype = SortType::Extension; break;
        case 'S': o.sorttype = SortType::Size; break;
        case 'Z': o.sorttype = SortType::None; break;
        case 'G': o.dirsfirst = 1; break;
        case 'H': o.dirsfirst = 0; break;
        default: o.sorttype = SortType::Name; break;
        }
    }
}

// The index of a user mask switch letter in `slash`, or -1.
int user_switch(char letter) {
    for (size_t i = 0; i < SLASH_LETTERS.size(); ++i)
        if (SLASH_LETTERS[i] == letter) return static_cast<int>(i);
    return -1;
}

void set_user_switch(Options& o, int index) {
    int* flags[6] = {&o.slash_e, &o.slash_s, &o.slash_t, &o.slash_v, &o.slash_x, &o.slash_z};
    *flags[index] = 1;
    o.switch_flag = 1;
}

// A switch after "/-".
Outcome negated_switch(Settings& s, const VariantTraits& traits, char letter, std::string_view rest) {
    FileOpts& o = *s.foi;
    bool file = false, sum = false;
    switch (letter) {
    case 'A': o.allfiles = 0; break;
    case 'B': o.bareformat = 0; break;
    case 'C': o.clearscreen = 0; break;
    case 'F':
        if (!kb_suffix(rest, file, sum)) return Outcome::BadSuffix;
        if (file) o.filekbdisp = 0;
        if (sum) o.sumkbdisp = 0;
        break;
    case 'H': o.horizontal = 0; break;
    case 'J':
    case 'K': o.coloropt = ColorOpt::Color; break;
    case 'L':
        if (!case_suffix(o, rest.empty() ? '\0' : rest[0], 1)) return Outcome::BadSuffix;
        break;
    case 'P': o.pause = 0; break;
    case 'R':
        if (traits.os2_switches) s.r_option = s.r_option ? 0 : 1;  // the DOS program accepts it, to no effect
        break;
    case 'W':
        s.columns = o.showcolumns;
        s.hpfs_columns = o.hpfs_show;
        break;
    default: return Outcome::BadSuffix;
    }
    return Outcome::Done;
}

// The switches of descriptions, HPFS columns and the settings dump, which
// the DOS program does not have.
bool os2_only(char letter) { return letter == 'Q' || letter == 'R' || letter == 'Y' || letter == '/' || letter == '\x7F'; }

// One switch, upper-cased, into the settings. The pattern rewrites it asks
// for are added to `rewrites`.
Outcome process_command(Settings& s, const VariantTraits& traits, const std::string& sw, std::vector<int>& rewrites) {
    FileOpts& o = *s.foi;
    const char letter = sw.size() > 1 ? sw[1] : '\0';
    const std::string_view rest = sw.size() > 2 ? std::string_view(sw).substr(2) : std::string_view();
    bool file = false, sum = false;
    if (!traits.os2_switches && os2_only(letter)) return Outcome::NoSwitch;
    switch (letter) {
    case '-': return negated_switch(s, traits, rest.empty() ? '\0' : rest[0], rest.empty() ? rest : rest.substr(1));
    case 'A': attribute_switch(s, rest); break;
    case 'B': o.bareformat = 1; break;
    case 'C': o.clearscreen = 1; break;
    case 'D':
        if (rest.empty()) {
            s.options.slash_d = 1;
            rewrites.push_back(REWRITE_DIRECTORIES);
        } else if (rest == "T") {
            s.options.display_tree = 1;
        } else {
            return Outcome::BadSuffix;
        }
        break;
    case 'E':
    case 'S':
    case 'T':
    case 'V':
    case 'X':
    case 'Z':
        set_user_switch(s.options, user_switch(letter));
        rewrites.push_back(user_switch(letter));
        break;
    case 'F':
        if (!kb_suffix(rest, file, sum)) return Outcome::BadSuffix;
        if (file) o.filekbdisp = 1;
        if (sum) o.sumkbdisp = 1;
        break;
    case 'H': o.horizontal = 1; break;
    case 'J': o.coloropt = ColorOpt::Stdout; break;
    case 'K': o.coloropt = ColorOpt::Mono; break;
    case 'L':
        if (!case_suffix(o, rest.empty() ? '\0' : rest[0], 0)) return Outcome::BadSuffix;
        break;
    case 'O': order_switch(o, rest); break;
    case 'P': o.pause = 1; break;
    case 'Q': o.describemax = 1; break;
    case 'R': s.r_option = s.r_option ? 0 : 1; break;
    case 'W':
        o.autoselect = 0;
        s.columns = s.hpfs_columns = o.widecolumns;
        break;
    case 'Y':
        if (rest.empty() || rest[0] < '1' || rest[0] > '6') return Outcome::BadSuffix;
        s.hpfs_columns = rest[0] - '0';
        break;
    case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
        o.autoselect = 0;
        s.columns = s.hpfs_columns = letter - '0';
        if (traits.ten_columns_six && letter == '1' && !rest.empty() && rest[0] == '0') s.columns = 6;
        break;
    case '?': return Outcome::Help;
    case '/': o.autodesc = 1; break;
    case '\x7F': s.qx_debug = 1; break;
    default: return Outcome::NoSwitch;
    }
    return Outcome::Done;
}

// Whether a command-line argument is a host path: it begins with "/" and
// the text up to the next "/" is, spelled exactly, an entry of the host's
// root directory ("/" alone is the root itself), or a second "/" follows a
// first component, which no switch holds (a path that no longer exists is
// a target that fails, not a switch). "//" stays a switch.
bool is_host_path(System& sys, const std::string& arg) {
    if (arg.empty() || arg[0] != '/') return false;
    if (arg == "/") return true;
    const size_t end = arg.find('/', 1);
    if (end != std::string::npos && end > 1) return true;
    const std::string first = arg.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    return !first.empty() && sys.file_exists("/" + first);
}

// Whether an argument is a long option of the host: "--" and two letters
// or more. "--" and one letter is a negated switch (--W is /-W).
bool is_long_option(const std::string& arg) {
    auto letter = [](char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); };
    return arg.size() >= 4 && arg[0] == '-' && arg[1] == '-' && letter(arg[2]) && letter(arg[3]);
}

// The colour option: --color (always), --color=always, --color=never,
// --color=auto; nothing for any other argument.
std::optional<ColorWhen> color_option(const std::string& arg) {
    if (arg == "--color" || arg == "--color=always") return ColorWhen::Always;
    if (arg == "--color=never") return ColorWhen::Never;
    if (arg == "--color=auto") return ColorWhen::Auto;
    return std::nullopt;
}

// The options of output for scripts; nothing for any other argument.
std::optional<ScriptOut> script_option(const std::string& arg) {
    if (arg == "--json") return ScriptOut::Json;
    if (arg == "--names") return ScriptOut::Names;
    if (arg == "--zero") return ScriptOut::Zero;
    return std::nullopt;
}

// The run ends at `arg` for `stop`.
void stop_at(CommandLine& cl, CommandLine::Stop stop, const std::string& arg) {
    cl.stop = stop;
    cl.stop_arg = arg;
}

// The rewrites that follow the last target read, or the starting pattern.
std::vector<int>& rewrites_now(CommandLine& cl) { return cl.targets.empty() ? cl.start_rewrites : cl.targets.back().rewrites; }

}  // namespace

void process_arg(CommandLine& cl, Settings& s, const VariantTraits& traits, System& sys, const std::string& arg) {
    if (cl.stop != CommandLine::Stop::None) return;
    if (!cl.switches_ended) {
        if (arg == "--") {
            cl.switches_ended = true;
            return;
        }
        if (arg == "--version") return stop_at(cl, CommandLine::Stop::Version, arg);
        if (arg == "--help") return stop_at(cl, CommandLine::Stop::Help, arg);
        if (std::optional<ColorWhen> when = color_option(arg)) {
            // Asked for on the command line, colour wins over a default
            // without it (NO_COLOR, /K before it), as /-K would.
            if (*when == ColorWhen::Always && s.foi->coloropt == ColorOpt::Mono) s.foi->coloropt = ColorOpt::Color;
            cl.color = *when;
            return;
        }
        // The last of --json, --names and --zero given wins.
        if (std::optional<ScriptOut> out = script_option(arg)) {
            s.script = *out;
            return;
        }
        if (arg == "--classify") {
            s.classify = true;
            return;
        }
        // No other long option is known: it is reported, never taken for a
        // slash switch.
        if (is_long_option(arg)) return stop_at(cl, CommandLine::Stop::NoSwitch, arg);
    }
    if (cl.switches_ended || is_host_path(sys, arg)) {
        // After "--", a name the host holds, from the working directory, is
        // that entry even where its name reads as a drive or a PC path.
        const bool literal = cl.switches_ended && !arg.empty() && sys.file_exists(arg);
        cl.targets.push_back({arg, !arg.empty() && arg[0] == '/', {}, literal});
        return;
    }
    if (arg.empty() || (arg[0] != '/' && arg[0] != '-')) {
        cl.targets.push_back({arg, false, {}});
        return;
    }
    switch (process_command(s, traits, ascii_upper_copy(arg), rewrites_now(cl))) {
    case Outcome::Done: return;
    case Outcome::Help: return stop_at(cl, CommandLine::Stop::Help, arg);
    case Outcome::NoSwitch:
        if (cl.report) stop_at(cl, CommandLine::Stop::NoSwitch, arg);
        return;
    case Outcome::BadSuffix:
        if (cl.report) stop_at(cl, CommandLine::Stop::BadSuffix, arg);
        return;
    }
}

bool script_requested(const std::vector<std::string>& args) {
    for (size_t i = 1; i < args.size() && args[i] != "--"; ++i)
        if (script_option(args[i])) return true;
    return false;
}

CommandLine read_command_line(Settings& s, const VariantTraits& traits, System& sys, const std::vector<std::string>& args,
                              bool report) {
    CommandLine cl;
    cl.report = report;
    for (size_t i = 1; i < args.size() && cl.stop == CommandLine::Stop::None; ++i) {
        // --describe takes the two arguments after it, whatever they hold,
        // and ends the command line.
        if (traits.descriptions && !cl.switches_ended && args[i] == "--describe") {
            if (args.size() != i + 3) {
                stop_at(cl, CommandLine::Stop::DescribeUsage, args[i]);
                break;
            }
            stop_at(cl, CommandLine::Stop::Describe, args[i]);
            cl.describe_file = args[i + 1];
            cl.describe_text = args[i + 2];
            break;
        }
        process_arg(cl, s, traits, sys, args[i]);
    }
    return cl;
}

bool read_presets(Settings& s, const VariantTraits& traits, std::string_view& rest) {
    std::vector<int> rewrites;  // the starting pattern is made after the presets: their rewrites are lost
    while (!rest.empty()) {
        const size_t blank = rest.find(' ');
        const std::string_view token = rest.substr(0, blank);
        rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
        if (token.size() < 2 || (token[0] != '/' && token[0] != '-')) continue;
        if (process_command(s, traits, ascii_upper_copy(token), rewrites) == Outcome::Help) return true;
    }
    return false;
}

std::string switch_message(const CommandLine& cl, Charset cs) {
    const char* fmt = cl.stop == CommandLine::Stop::BadSuffix ? "\nInvalid switch -  %s\n" : "\nInvalid switch -   %s\n";
    return format_text(cs, fmt, {escape_text(cl.stop_arg, cs)});
}

namespace {

// Names of one directory looked up alone before it is read whole.
constexpr int kLookedUpAlone = 16;

// The file of directory pattern `pattern` ("C:\DIR\*.*") that `name`
// stands for: the name itself, else the first file equal to it without
// regard to case; empty when there is none. A search of the name finds the
// files equal to it without regard to case, and costs those alone: the
// first names of a directory are looked up so. Past them the directory is
// read once, so the thousands of names a shell wildcard gives cost one
// reading.
std::string named_file(Context& c, const std::string& pattern, const std::string& name) {
    DirFiles& files = c.run.dir_files[ascii_upper_copy(pattern)];
    if (!files.read && files.looked_up < kLookedUpAlone) {
        ++files.looked_up;
        std::string folded;
        FindData f;
        SearchHandle h;
        const std::string dir = pattern.substr(0, pattern.find_last_of("\\:") + 1);
        for (int rc = c.fs.find_first(dir + name, 0x37, f, h); rc == 0; rc = c.fs.find_next(h, f)) {
            if (f.attrib & ATTR_DIRECTORY) continue;
            if (f.name == name) return f.name;
            if (folded.empty() && equal_ignoring_case(f.name, name)) folded = f.name;
        }
        return folded;
    }
    if (!files.read) {
        files.read = true;
        FindData f;
        SearchHandle h;
        for (int rc = c.fs.find_first(pattern, 0x37, f, h); rc == 0; rc = c.fs.find_next(h, f)) {
            if (f.attrib & ATTR_DIRECTORY) continue;
            files.exact.emplace(f.name, f.name);
            files.folded.emplace(ascii_upper_copy(f.name), f.name);
        }
    }
    if (auto e = files.exact.find(name); e != files.exact.end()) return e->second;
    if (auto u = files.folded.find(ascii_upper_copy(name)); u != files.folded.end()) return u->second;
    return {};
}

}  // namespace

void process_target(Context& c, const std::string& arg) {
    // The texts the switches since the last target wrote belong to it.
    if (c.run.have_target && !c.run.targets.empty()) {
        c.run.targets.back().directname = c.listing.directname;
        c.run.targets.back().display = c.listing.display;
    }
    c.run.have_target = true;
    Target t;
    t.drive_only = arg.size() == 2 && arg[1] == ':';

    const std::string saved = c.fs.get_cwd();
    std::optional<std::string> full = c.fs.full_path(arg);
    if (!full) {
        // The drive alone is probed: a missing directory on a good drive is
        // an invalid directory, not an invalid drive. The walk along the
        // path tells a directory that may not be searched from a missing one.
        const bool bad_drive = arg.size() >= 2 && arg[1] == ':' && !drive_usable(c, arg.substr(0, 2));
        const int walked = bad_drive ? 0 : c.fs.change_dir(arg);
        if (walked == 0 && !bad_drive) c.fs.change_dir(saved);
        t.message = bad_drive ? "Invalid drive specification" : walked == ERROR_ACCESS_DENIED ? "Access denied" : "Invalid directory";
        c.run.targets.push_back(std::move(t));
        return;
    }
    std::string path = *full;
    fixdirec(path);

    std::string named;  // the file the argument names, as found
    if (c.fs.change_dir(path) == 0) {
        t.directory = true;
        path += (!path.empty() && path.back() == '\\') ? "*.*" : "\\*.*";
        c.fs.change_dir(saved);
    } else {
        PathParts p = split_path(path);
        std::string dir = p.drive + p.dir;
        if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
        if (const int rc = c.fs.change_dir(dir); rc != 0) {
            t.message = rc == ERROR_ACCESS_DENIED ? "Access denied" : "Path not found";
            c.run.targets.push_back(std::move(t));
            return;
        }
        c.fs.change_dir(saved);
        // A name without wildcards that is a file: one of the named files.
        // The DOS program's FOO stays the mask FOO.*, which FOO.TXT matches too.
        const std::string name = p.name + p.ext;
        const bool mask = name.find_first_of("*?") != std::string::npos || (c.traits.bare_name_mask && p.ext.empty());
        if (!mask) named = named_file(c, p.drive + p.dir + "*.*", name);
    }

    PathParts p = split_path(path);
    // A mask is the lister's own text, shown upper-cased; a name that is
    // no mask keeps the spelling that was found or typed.
    if (p.name.find_first_of("*?") != std::string::npos || p.ext.find_first_of("*?") != std::string::npos) {
        ascii_upper_in_place(p.name);
        ascii_upper_in_place(p.ext);
    }
    if (!named.empty()) {
        const std::string pattern = p.drive + p.dir + "*.*";
        const std::string key = ascii_upper_copy(pattern);
        for (Target& g : c.run.targets) {
            if (g.names.empty() || ascii_upper_copy(g.directname) != key) continue;
            g.names.push_back(named);  // put in order once every target is read (see resolve_targets)
            return;                    // the current pattern stays that of the last target
        }
        t.names.push_back(named);
        c.listing.directname = c.listing.display = pattern;
    } else {
        c.listing.directname = p.drive;
        c.listing.directname += p.dir;
        c.listing.directname += p.name.empty() ? std::string_view("*") : std::string_view(p.name);
        c.listing.directname += p.ext.empty() ? std::string_view(".*") : std::string_view(p.ext);
        c.listing.display = c.listing.directname;
    }
    t.directname = c.listing.directname;
    t.display = c.listing.display;
    c.run.targets.push_back(std::move(t));
}

void check_environment(Context& c, Settings& s) {
    std::optional<std::string> value = c.sys.get_env("QXCMD");
    if (!value) return;
    // A preset /? shows the help in the settings read so far, and the run goes on.
    std::string_view rest(*value);
    while (read_presets(s, c.traits, rest)) help(c);
}

namespace {

// The rewrite of the current pattern that a switch asked for (see CommandLine).
void rewrite_for(Context& c, int which) {
    if (which == REWRITE_DIRECTORIES) {
        rewrite_pattern(c, "(Directories)");
        return;
    }
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on "(" + text + ")".
    std::string tag = "(";
    tag += config_host_text(c, c.settings.slash[static_cast<size_t>(which)].desc);
    tag += ')';
    rewrite_pattern(c, tag);
}

// Whether a host name cannot stand in a PC path as it is: a "\" or ":"
// would part it, a "*" or "?" make it a mask.
bool beyond_pc_paths(std::string_view name) { return name.find_first_of("\\:*?") != std::string_view::npos; }

void add_target(Context& c, const CommandLine::Target& t);

// An existing host entry whose name no PC path can hold: listed as a file
// named in its directory, whose search filters the names exactly. Right
// after other such names of the same directory, it joins their listing.
void add_literal_name(Context& c, const std::string& dir, const std::string& name) {
    add_target(c, {dir, !dir.empty() && dir[0] == '/', {}});
    Target& t = c.run.targets.back();
    if (!t.message.empty()) return;
    t.directory = false;
    t.names = {name};
    if (c.run.targets.size() < 2) return;
    Target& before = c.run.targets[c.run.targets.size() - 2];
    if (before.names.empty() || !before.message.empty() || !equal_ignoring_case(before.directname, t.directname)) return;
    const auto at = std::lower_bound(before.names.begin(), before.names.end(), name);
    if (at == before.names.end() || *at != name) before.names.insert(at, name);
    c.run.targets.pop_back();
}

// A target of the command line in the lister's terms: a host path in its PC
// form, spelled as typed.
void add_mapped_target(Context& c, const CommandLine::Target& t) {
    if (t.literal) {
        const size_t slash = t.arg.find_last_of('/');
        const std::string name = slash == std::string::npos ? t.arg : t.arg.substr(slash + 1);
        const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : t.arg.substr(0, slash);
        if (!name.empty() && beyond_pc_paths(name) && !beyond_pc_paths(dir)) {
            add_literal_name(c, dir, name);
            return;
        }
    }
    if (!t.host) {
        process_target(c, t.arg);
        return;
    }
    std::optional<std::string> mapped = c.fs.from_host_path(t.arg);
    if (!mapped) {
        // No drive holds it.
        process_target(c, "");
        c.run.targets.back().message = "Invalid directory";
        return;
    }
    process_target(c, *mapped);
}

// The same, the target remembering the argument as typed.
void add_target(Context& c, const CommandLine::Target& t) {
    const size_t before = c.run.targets.size();
    add_mapped_target(c, t);
    // A file that joined the files named before it in its directory adds
    // no target of its own.
    if (c.run.targets.size() > before) c.run.targets.back().arg = t.arg;
}

}  // namespace

void resolve_targets(Context& c, const CommandLine& cl) {
    for (int which : cl.start_rewrites) rewrite_for(c, which);
    for (const CommandLine::Target& t : cl.targets) {
        add_target(c, t);
        for (int which : t.rewrites) rewrite_for(c, which);
    }
    // The files each target names, in order and each once: sorted once
    // here, since a shell's "*.txt" may give thousands.
    for (Target& g : c.run.targets) {
        std::sort(g.names.begin(), g.names.end());
        g.names.erase(std::unique(g.names.begin(), g.names.end()), g.names.end());
    }
    if (c.run.have_target) {
        c.run.targets.back().directname = c.listing.directname;
        c.run.targets.back().display = c.listing.display;
    } else {
        Target here;
        here.directname = c.listing.directname;
        here.display = c.listing.display;
        c.run.targets.push_back(std::move(here));
    }
}

bool drive_usable(Context& c, const std::string& arg) {
    const std::string drive = ascii_upper_copy(arg);
    if (!drive.empty() && (drive[0] == 'A' || drive[0] == 'B')) return true;
    const std::string saved = c.fs.get_cwd();
    const int rc = c.fs.change_drive_dir(drive);
    c.fs.change_drive_dir(saved);
    return rc == 0;
}

int checkdisk(Context& c, const std::string& arg) {
    if (drive_usable(c, arg)) return 0;
    error_line(c, "Invalid drive specification");
    return 1;
}

}  // namespace qx
