// QXUPDATE's driver: command line, banner, prompts and the safe handling of
// the two files.
//
// The user is never left without a configuration file. Nothing on disk
// changes until the new file's text is built whole in memory; then
// System::replace_host_file writes it under a temporary name, forces it to
// disk and only then moves the names: the old file gets its ".OLD" backup
// name as a second name and the new file is renamed over OUTFILE. Every
// earlier end (a refusal, a failed write, no memory, a closed output) leaves
// the files as they were; once the names have moved, the run is done and
// says so. Only regular files are replaced: a name that stands for a FIFO,
// a device or a directory (or a link to one) is refused before anything is
// asked. Names are compared and found without regard to letter case; a file
// keeps the spelling it has on disk.
#include <memory>
#include <new>
#include <string>

#include "platform/path.h"
#include "platform/text.h"

#include "updater/updater.h"
#include "updater/updater_internal.h"

namespace qx {
namespace updater {
namespace {

// Exit statuses.
constexpr int EXIT_DONE = 0;    // "Done!" or the usage screen alone
constexpr int EXIT_FAILED = 1;  // "Aborted." or any message with a code

constexpr const char* DEFAULT_NAME = "QX.INI";
constexpr const char* BACKUP_EXT = ".OLD";

bool is_yes(const std::string& word) { return equal_ignoring_case(word, "Y") || equal_ignoring_case(word, "YES"); }

// How a question is answered: from standard input, or, under --yes, "y"
// written after the question as if typed, and nothing read.
enum class Answers { Read, Yes };

// The answer to the question just written: true for "y" or "yes".
bool answered_yes(System& sys, Answers answers) {
    if (answers == Answers::Yes) {
        sys.out("y");
        return true;
    }
    return is_yes(sys.read_word());
}

// What a command line asks for.
enum class Mode {
    Update,   // convert INFILE into OUTFILE
    Usage,    // "?" first, "/?", "-?" or --help: the usage screen alone
    Version,  // --version: the title line alone
    Invalid,  // an unknown switch: reported, nothing asked or written
};

// The file names and the switches of a command line.
struct Request {
    Mode mode = Mode::Update;
    std::string infile;
    std::string outfile;
    bool strip_comments = false;
    bool yes = false;        // --yes: every question answered "y" unread
    std::string bad_switch;  // the first unknown switch
};

// Whether an argument that begins with "/" is a host path: its first
// component is, spelled exactly, an entry of the root directory, or a second
// "/" follows ("/" alone is the root). Every other one is a switch.
bool is_host_path(System& sys, const std::string& arg) {
    if (arg.empty() || arg[0] != '/') return false;
    const size_t slash = arg.find('/', 1);
    if (arg.size() == 1 || slash != std::string::npos) return true;
    return sys.file_exists(arg);
}

Request parse_args(System& sys, const std::vector<std::string>& args) {
    Request req;
    bool help = false, version = false, switches_end = false;
    int names = 0;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A "?" first or second in the first argument asks for the usage screen.
        if (i == 1 && arg.substr(0, 2).find('?') != std::string::npos) help = true;
        const bool is_switch = !switches_end && !arg.empty() && (arg[0] == '-' || arg[0] == '/') &&
                               !is_host_path(sys, arg);
        if (!is_switch) {
            if (i == 1 && help) continue;
            if (names == 0) req.infile = arg;
            else if (names == 1) req.outfile = arg;
            ++names;  // further names are ignored
            continue;
        }
        if (arg == "--") {
            switches_end = true;
        } else if (arg == "--help") {
            help = true;
        } else if (arg == "--version") {
            version = true;
        } else if (arg == "--yes") {
            req.yes = true;
        } else if (arg.size() >= 2 && arg[1] == '?') {
            help = true;
        } else if (arg.size() >= 2 && ascii_upper(arg[1]) == 'S') {
            req.strip_comments = true;
        } else if (req.bad_switch.empty()) {
            req.bad_switch = arg;
        }
    }
    req.mode = !req.bad_switch.empty() ? Mode::Invalid : help ? Mode::Usage : version ? Mode::Version : Mode::Update;
    if (req.infile.empty()) req.infile = DEFAULT_NAME;
    if (req.outfile.empty()) req.outfile = DEFAULT_NAME;
    return req;
}

// The backup name: INFILE's drive, directory and name with the ".OLD"
// extension in place of its own; a name with nothing before its last dot
// (".qxrc") keeps it whole (".qxrc.OLD").
std::string backup_name(const std::string& infile) {
    PathParts parts = split_path(infile);
    if (parts.name.empty()) return parts.drive + parts.dir + parts.ext + BACKUP_EXT;
    return parts.drive + parts.dir + parts.name + BACKUP_EXT;
}

// A name or a text from the file as the messages show it: control
// characters written as "?".
std::string shown(std::string_view text) { return escape_text(text, valid_utf8(text) ? Charset::Unicode : Charset::Cp437); }

class Update {
public:
    Update(System& sys, Stores& st, const Request& req)
        : sys_(sys), st_(st), infile_(req.infile), outfile_(req.outfile),
          comments_(req.strip_comments ? Comments::Strip : Comments::Keep),
          answers_(req.yes ? Answers::Yes : Answers::Read) {}

    int run() {
        std::string source = infile_;  // the names as found on disk
        std::string target = outfile_;
        std::string backup;
        const bool in_place = equal_ignoring_case(infile_, outfile_);
        if (in_place) {
            backup = backup_name(infile_);
            std::optional<std::string> found = sys_.find_host_file(infile_);
            if (found && sys_.file_kind(*found) != System::FileKind::Regular) return not_regular(infile_);
            if (!found || sys_.find_host_file(backup)) return cannot_back_up(backup);
            source = target = *found;
        }

        std::string old_text;
        if (!sys_.read_host_file(source, old_text)) {
            say("QX8190:  Unable to open '", shown(infile_), "'... Aborting.\n");
            return EXIT_FAILED;
        }

        if (!in_place) {
            if (std::optional<std::string> found = sys_.find_host_file(outfile_)) {
                if (sys_.file_kind(*found) != System::FileKind::Regular) return not_regular(outfile_);
                say("QX8200:  WARNING!! '", shown(outfile_), "' already exists.  ", "Overwrite? ");
                if (!answered_yes(sys_, answers_)) {
                    sys_.out("\n\nAborting...\n");
                    return EXIT_FAILED;
                }
                target = *found;
            } else if (!sys_.can_create_host_file(outfile_)) {
                say("QX8210:  Unable to create '", shown(outfile_), "'... Aborting.\n");
                return EXIT_FAILED;
            }
        }

        read_old_ini(old_text, st_);
        if (version_too_new(st_.ini_version)) {
            say("QX8220:  Incorrect version of INI file (", shown(st_.ini_version), ")... Aborting.\n");
            return EXIT_FAILED;
        }

        switch (sys_.replace_host_file(target, write_new_ini(st_, comments_), backup)) {
        case System::Replaced::Done:
            break;
        case System::Replaced::BackupFailed:
            return cannot_back_up(backup);
        case System::Replaced::WriteFailed:
            say("QX8230:  Unable to write '", shown(outfile_), "'... Aborting.\n");
            return EXIT_FAILED;
        case System::Replaced::NotRegular:
            return not_regular(outfile_);
        }
        // The names have moved: the run is done, whatever becomes of its
        // output (a reader that has gone away misses the word, nothing more).
        try {
            sys_.out("\nDone!\n\n");
        } catch (const OutputClosed&) {
        }
        return EXIT_DONE;
    }

private:
    template <typename... Parts>
    void say(const Parts&... parts) {
        (sys_.out(parts), ...);
    }

    int cannot_back_up(const std::string& backup) {
        say("QX8180:  Unable to rename '", shown(infile_), "' to '", shown(backup), "'... Aborting.\n");
        return EXIT_FAILED;
    }

    // A FIFO, a device, a directory or a link to one is never written.
    int not_regular(const std::string& name) {
        say("QX8240:  '", shown(name), "' is not a regular file... Aborting.\n");
        return EXIT_FAILED;
    }

    System& sys_;
    Stores& st_;
    std::string infile_;
    std::string outfile_;
    Comments comments_;
    Answers answers_;
};

// The updater's defaults for the six switches.
struct SwitchDefault {
    std::initializer_list<const char*> masks;
    const char* help;
    const char* desc;
};

const SwitchDefault SWITCH_DEFAULTS[6] = {
    {{}, "", ""},
    {{"*.C", "*.CC", "*.CPP", "*.PAS", "*.BAS", "*.ASM"}, "Display source code files.", "Source Code"},
    {{"README*.*", "*.TXT", "*.DOC"}, "Display text files.", "Text Files"},
    {{}, "", ""},
    {{"*.EXE", "*.COM", "*.BAT", "*.CMD"}, "Display executable files.", "Executable"},
    {{"*.ZIP", "*.LZH", "*.LHA", "*.ARJ", "*.ZOO", "*.PAK", "*.ARC"}, "Display archived files.", "Archives"},
};

// The updater's defaults for the settings fields, in the groups they share.
struct FieldDefault {
    std::initializer_list<int> fields;
    int value;
};

const FieldDefault FIELD_DEFAULTS[] = {
    {{F_ClsColor, F_VolumeText, F_FileSize, F_EaSizeColor, F_DiskBytes, F_FileBytes, F_TotalFiles,
      F_KbSizeColor, F_MbSizeColor, F_ForceKbSizeColor, F_ForceMbSizeColor},
     15},
    {{F_HeaderName, F_HeaderVersion, F_FooterText, F_PauseColor, F_KbSizeKColor, F_ForceKbSizeKColor}, 14},
    {{F_LabelFileSysType}, 9},
    {{F_DirectoryOf}, 10},
    {{F_DirectoryText, F_FileDIR, F_FileAttribs}, 11},
    {{F_SeparatorLines}, 3},
    {{F_FileDate, F_FileTime}, 2},
    {{F_Description}, COLOR_AUTO_DESC},
    {{F_HiddenFiles}, 4},
    {{F_DirectoryColor}, 13},
    {{F_DefaultColor, F_DirScanLineColor}, 7},
    {{F_DirScanBgColor}, 0},
    {{F_MbSizeMColor, F_ForceMbSizeMColor}, 12},
    {{F_clearscreen, F_reversesort, F_horizontal, F_filesonly, F_filekbdisp, F_sumkbdisp, F_bareformat}, 0},
    {{F_pause, F_dirsfirst, F_allfiles, F_commas, F_autoselect, F_autodesc, F_stripfield, F_hibitfilter,
      F_easizedisp},
     1},
    {{F_sorttype}, 1},
    {{F_showcolumns, F_hpfs_show}, 4},
    {{F_widecolumns, F_autoselmax}, 6},
    {{F_autoselmin}, 1},
    {{F_coloropt}, 1},
    {{F_dircase, F_filecase, F_misccase}, 1},
    {{F_hpfscase}, 0},
    {{F_usemask}, 0},
    {{F_describemax}, 0},
    {{F_datechar}, '-'},
    {{F_timechar}, ':'},
    {{F_VerticalLine, F_DTVerticalLine}, 0xB3},
    {{F_HorizontalLine, F_DTHorizontalLine}, 0xC4},
    {{F_CenterDown}, 0xC2},
    {{F_CenterUp}, 0xC1},
    {{F_DTCenterRight}, 0xC3},
    {{F_DTHalfRight}, 0xC0},
};

}  // namespace

int default_mask_count(int s) { return static_cast<int>(SWITCH_DEFAULTS[s].masks.size()); }

void set_defaults(Stores& st) {
    for (const FieldDefault& d : FIELD_DEFAULTS)
        for (int f : d.fields) setting(st.ini_settings, f) = d.value;
    st.os2_masks.count = 0;
    st.dos_masks.count = 0;
    for (int s = 0; s < 6; ++s) {
        SlashList& sl = st.slash.list[s];
        sl.num = 0;
        for (const char* mask : SWITCH_DEFAULTS[s].masks) sl.masks[sl.num++] = mask;
        sl.help = SWITCH_DEFAULTS[s].help;
        sl.desc = SWITCH_DEFAULTS[s].desc;
        st.slash.seen[s] = false;
    }
}

void show_title(System& sys) {
    sys.out("qxupdate - Update previous versions of QX.INI to v");
    sys.out(VERSION_TEXT);
    sys.out("\n");
}

void show_usage(System& sys) {
    sys.out("\n");
    show_title(sys);
    sys.out("\n");
    sys.out("Part of Quorvex, the coloured directory lister for Linux terminals.\n\n");
    sys.out("Usage:  qxupdate [INFILE] [OUTFILE] [-S] [--yes]\n\n");
    sys.out("  INFILE  Defaults to QX.INI, this is the old file to process.\n");
    sys.out("  OUTFILE Defaults to QX.INI, this is the new file to create.\n");
    sys.out("          If INFILE and OUTFILE are the same name, INFILE will\n");
    sys.out("          be renamed with an extension of .OLD before processing.");
    sys.out("\n\n");
    sys.out("  -S      Strip out, or don't add, comments to the output file.\n\n");
    sys.out("  INFILE and OUTFILE are host paths, absolute or relative (/home/me/QX.INI,\n"
            "  ../QX.INI); the last name is found without regard to letter case.\n"
            "  --yes      Answer y to every question without reading it (for scripts).\n"
            "  --help     Show this screen.      --version  Show the title line.\n"
            "  --         Every later argument is a file name.\n"
            "  Exit status: 0 done (or this screen), 1 aborted, refused or failed.\n\n");
}

}  // namespace updater

namespace {

int update(System& sys, const std::vector<std::string>& args) {
    using namespace updater;

    // The four stores, each with its own message when memory runs out.
    std::unique_ptr<FileOpts> ini_settings(new (std::nothrow) FileOpts);
    if (!ini_settings) {
        sys.out("QX8150: Out of memory\n");
        return EXIT_FAILED;
    }
    std::unique_ptr<MaskList> os2_masks(new (std::nothrow) MaskList);
    if (!os2_masks) {
        sys.out("QX8160: Out of memory\n");
        return EXIT_FAILED;
    }
    std::unique_ptr<MaskList> dos_masks(new (std::nothrow) MaskList);
    if (!dos_masks) {
        sys.out("QX8170: Out of memory\n");
        return EXIT_FAILED;
    }
    std::unique_ptr<SlashSet> slash(new (std::nothrow) SlashSet);
    if (!slash) {
        sys.out("QX8300: Out of memory\n");
        return EXIT_FAILED;
    }
    for (int f = 0; f < F_COUNT; ++f) setting(*ini_settings, f) = 0;

    const Request req = parse_args(sys, args);
    switch (req.mode) {
    case Mode::Usage:
        show_usage(sys);
        return EXIT_DONE;
    case Mode::Version:
        show_title(sys);
        return EXIT_DONE;
    case Mode::Invalid:
        sys.out("Invalid switch - ");
        sys.out(shown(req.bad_switch));
        sys.out("\nTry 'qxupdate --help'.\n");
        return EXIT_FAILED;
    case Mode::Update:
        break;
    }
    show_usage(sys);
    sys.out("Input file :  ");
    sys.out(shown(req.infile));
    sys.out("\nOutput file:  ");
    sys.out(shown(req.outfile));
    sys.out("\nComments   :  ");
    sys.out(req.strip_comments ? "NO" : "YES");
    sys.out("\n\n");

    sys.out("Begin processing? ");
    const bool go_on = answered_yes(sys, req.yes ? Answers::Yes : Answers::Read);
    sys.out("\n\n");
    if (!go_on) {
        sys.out("Aborted.\n");
        return EXIT_FAILED;
    }

    Stores st{*ini_settings, *os2_masks, *dos_masks, *slash, {}};
    set_defaults(st);
    return Update(sys, st, req).run();
}

}  // namespace

int qxupdate_main(System& sys, const std::vector<std::string>& args) {
    // Both ends leave the files as they were: nothing moves before the new
    // file is complete, and nothing is said after it is in place.
    try {
        return update(sys, args);
    } catch (const std::bad_alloc&) {
        try {
            sys.out("QX8150: Out of memory\n");
        } catch (const OutputClosed&) {
        }
    } catch (const OutputClosed&) {
    }
    return updater::EXIT_FAILED;
}

}  // namespace qx
