// The lister from start to end.
//
// The settings are filled in a fixed order, each source overriding the one
// before: defaults, the configuration file, QXCMD, the command line. The
// command line also names the targets. Then each target in its turn gets
// its message when it failed, or its file system is learned and its header,
// listing and footer (with /DT, its tree) are written. The status tells
// whether every target was listed (0), one failed or matched nothing (1),
// or the output or the memory failed (2).
//
// Once the cursor is hidden, every end of the run, however it is reached,
// passes through `reset_drive`: a routine deep below may end the run by
// throwing RunEnd, the platform may throw DriveError or OutputClosed, memory
// may run out. The steps therefore run inside one function whose every exit
// the driver catches.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "lister/lister.h"
#include "platform/path.h"
#include "platform/text.h"

namespace qx {

namespace {

// How far the run got: what an end must undo.
struct Progress {
    bool cursor_hidden = false;  // from here on every end runs reset_drive
};

// The drive the tree is drawn for: the letter of the first argument, else of
// the second (not in the DOS program), when it is followed by ":"; 0 for the
// current drive.
char tree_drive(const Context& c) {
    const size_t last = c.traits.tree_drive_second_arg ? 2 : 1;
    for (size_t i = 1; i <= last && i < c.run.args.size(); ++i) {
        const std::string& a = c.run.args[i];
        if (a.size() >= 2 && a[1] == ':') {
            char letter = a[0];
            return ascii_upper(letter);
        }
    }
    return 0;
}

// Everything a listing found out about its directory, forgotten before the
// next one: its entries, its description file, its counters.
void reset_listing(Context& c) {
    c.listing.show.clear();
    c.listing.count = 0;
    c.listing.total_bytes = 0;
    c.listing.root = 0;
    c.desc = Descriptions{};
}

// The file system of the current pattern's drive into `fsys` and `fs_type`;
// false after the message when it cannot be learned.
bool learn_fsys(Context& c) {
    if (!c.traits.fs_query) {
        c.listing.fsys = "FAT";
    } else {
        c.listing.fsys = c.fs.get_fsname(c.listing.directname);
        if (c.listing.fsys.empty()) {
            error_message(c, "\nCannot determine File System Type\n");
            return false;
        }
    }
    c.listing.fs_type = fs_class_of(c.listing.fsys);
    return true;
}

// The directory of a target's pattern ("C:\SRC\*.*" gives "C:\SRC").
std::string pattern_dir(const std::string& pattern) {
    PathParts p = split_path(pattern);
    std::string dir = p.drive + p.dir;
    if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
    return dir;
}

// The directory line of a target's listing: one named file shows its own
// name, as a pattern naming it would; the files named in one directory
// share the directory's "*.*".
std::string target_display(const Target& t) {
    const std::string all = "*.*";
    if (t.names.size() != 1 || t.display != t.directname || !t.directname.ends_with(all)) return t.display;
    return t.directname.substr(0, t.directname.size() - all.size()) + t.names.front();
}

// What a failure of target `t` is reported against for scripts: the
// argument as typed, else the host path of its directory.
std::string failure_target(Context& c, const Target& t) {
    if (!t.arg.empty()) return t.arg;
    const std::string dir = pattern_dir(t.directname);
    return c.fs.to_host_path(dir).value_or(dir);
}

// /DT: the tree of every directory named, in turn; with none named (a drive
// alone, or no target), the tree of the drive.
int draw_trees(Context& c) {
    bool drawn = false;
    for (const Target& t : c.run.targets) {
        c.script.target = failure_target(c, t);
        if (!t.message.empty()) {
            error_line(c, t.message);
            c.run.status = 1;
            continue;
        }
        if (!t.directory || t.drive_only) continue;
        drawn = true;
        c.listing.directname = t.directname;
        if (!learn_fsys(c)) {
            c.run.status = 1;
            continue;
        }
        if (dirscan(c, 0, pattern_dir(t.directname)) > 0) c.run.status = 1;
    }
    if (!drawn && c.run.status == 0) {
        if (!learn_fsys(c)) return 1;
        if (dirscan(c, tree_drive(c)) > 0) return 1;
    }
    return c.run.status;
}

// One listing of the current pattern: header, entries, footer.
void list_target(Context& c) {
    c.listing.columns = c.listing.fs_type == FsClass::Hpfs ? c.settings.hpfs_columns : c.settings.columns;

    std::optional<std::string> label = c.fs.get_volume(c.listing.directname);
    c.listing.label.reset();
    if (label && !label->empty()) c.listing.label = c.traits.dos_label ? dos_label(*label) : *label;

    if (script_mode(c)) {
        // JSON has no columns: the entries are read as one column reads
        // them, with their descriptions.
        c.listing.columns = 1;
        c.listing.direct_arg = c.listing.directname;
        if (c.settings.foi->dircase == 0) ascii_lower_in_place(c.listing.display);  // as the header shows it
        script_begin_listing(c);
        print_them(c, c.listing.direct_arg);
        script_end_listing(c);
    } else {
        print_header(c);
        print_them(c, c.listing.direct_arg);
        print_footer(c);
    }
    if (c.listing.count == 0) c.run.status = 1;  // nothing matched
}

// The settings `s` that `c` reads, from the defaults to the command line,
// and the targets of the command line: GoOn, or how the run ends (the help,
// the title line, an invalid switch). The only writer of the settings: the
// listing that follows receives the context alone.
Next set_up(Context& c, Settings& s, Progress& progress) {
    init_qx_options(s, c.sys);

    std::string exepath = c.sys.get_exepath().value_or(c.run.args.empty() ? std::string() : c.run.args[0]);
    read_ini_file(s, c.traits, c.sys, exepath);
    check_environment(c, s);

    // Output for scripts leaves the terminal alone.
    if (!script_requested(c.run.args)) c.con.hide_cursor();
    progress.cursor_hidden = true;

    c.run.startingdirec = c.fs.get_cwd();
    fixdirec(c.run.startingdirec);

    // The settings the listing starts from, before the command line.
    if (s.foi->allfiles) s.searchmask = 0x37;
    s.columns = s.foi->showcolumns;
    s.hpfs_columns = s.foi->hpfs_show;

    c.listing.directname = c.fs.get_cwd();
    fixdirec(c.listing.directname);
    c.listing.directname += c.listing.directname.size() > 3 ? "\\*.*" : "*.*";
    c.listing.display = c.listing.directname;

    // The command line is read, then acted on. It is the last writer of the
    // settings; their masks are then brought into mask form.
    const CommandLine cl = read_command_line(s, c.traits, c.sys, c.run.args);
    make_mask_forms(s);
    return act_on(c, cl);
}

// The run after its setup, reading the settings through `c` alone: the
// tree, or the listing of each target; returns the exit status.
int list_run(Context& c) {
    // The listing starts here. The terminal may have been resized since the
    // start (while the help of a QXCMD /? waited for a key): its size now is
    // the one the listing pages by.
    c.con.screen_size(c.term.screenwidth, c.term.screenheight);

    // Output for scripts: one document (or the names) around every listing
    // or tree, the failures in it.
    const bool script = script_mode(c);
    if (script) script_begin(c);

    if (c.settings.foi->clearscreen && !script) {
        fg(c, c.settings.foi->ClsColor);
        c.con.clear_screen(0, 0, c.term.screenwidth, c.term.screenheight);
        c.con.goto_xy(0, 0);
    }

    if (c.settings.options.display_tree) {
        const int status = draw_trees(c);
        script_end(c);
        return status;
    }

    // Each target in its turn; the pages run on from one listing to the
    // next, and ESC at a pause ends the run after the listing it stopped.
    bool first = true;
    for (const Target& t : c.run.targets) {
        c.script.target = failure_target(c, t);
        if (!t.message.empty()) {
            error_line(c, t.message);
            c.run.status = 1;
            continue;
        }
        c.listing.directname = t.directname;
        c.listing.display = target_display(t);
        c.listing.only_names = t.names;
        if (!learn_fsys(c)) {
            c.run.status = 1;
            continue;
        }
        reset_listing(c);
        // The rows since the last pause are still on the screen, and below
        // them the last listing's bottom rule and footer and this one's
        // header and top rule: on the first page, whose height leaves room
        // for a header, they count as four rows more.
        if (!first) c.pager.pages.lines_displayed = std::max(c.pager.pages.lines_displayed, 0) + (c.settings.foi->bareformat ? 0 : 4);
        if (first && c.settings.qx_debug && !script) display_options(c);
        first = false;
        list_target(c);
        if (c.pager.pages.end_requested || c.pager.pages.quit_after) break;
    }
    script_end(c);
    return c.run.status;
}

// One run from the defaults to the last line of output; returns the exit
// status.
int run_lister(Context& c, Settings& s, Progress& progress) {
    if (const Next next = set_up(c, s, progress); next != Next::GoOn) return static_cast<int>(next);
    return list_run(c);
}

// The access-error message of the DOS program for a drive error.
void access_error(Context& c, const DriveError& e) {
    const std::string text = format_text(c.term.utf8, "Drive %c: access error (%s)", {static_cast<unsigned char>(e.drive), drive_error_text(e.code)});
    error_line(c, text.c_str());
}

// The end of every run after the cursor was hidden. A closed standard output
// met while cleaning up changes nothing more.
void finish(Context& c, const Progress& progress) {
    try {
        if (progress.cursor_hidden) reset_drive(c);
    } catch (const OutputClosed&) {
    } catch (const WriteError&) {
    }
}

// The last of the output out, then the console as it was found. Returns the
// errno of a failed write, else `failed`.
int give_back(Console& con, int failed) {
    try {
        con.flush();
    } catch (const OutputClosed&) {
    } catch (const WriteError& e) {
        if (!failed) failed = e.error;
    }
    con.restore();
    return failed;
}

}  // namespace

Next act_on(Context& c, const CommandLine& cl) {
    c.con.set_color_when(cl.color);
    switch (cl.stop) {
    case CommandLine::Stop::None: break;
    case CommandLine::Stop::Help:
        help(c);
        return Next::Help;
    case CommandLine::Stop::Version:
        c.con.write_stdout(std::string(c.traits.title) + " " + QX_VERSION + "\n");
        return Next::Help;
    case CommandLine::Stop::Describe:
        return describe_file(c, cl.describe_file, cl.describe_text) == 0 ? Next::Help : Next::Error;
    case CommandLine::Stop::DescribeUsage:
        c.con.write_stderr(std::string(c.traits.program) + ": --describe takes a file and a text: --describe FILE TEXT\n");
        return Next::Error;
    case CommandLine::Stop::NoSwitch:
    case CommandLine::Stop::BadSuffix:
        error_message(c, switch_message(cl, c.term.charset));
        return Next::Error;
    }
    resolve_targets(c, cl);
    return Next::GoOn;
}

void fixdirec(std::string& path) {
    for (char& ch : path)
        if (ch == '/') ch = '\\';
}

void reset_drive(Context& c) {
    std::vector<std::unique_ptr<FileEntry>>().swap(c.listing.show);
    if (script_requested(c.run.args)) {
        // The terminal was left alone: only the drive goes back.
        if (!c.run.startingdirec.empty()) c.fs.change_drive_dir(c.run.startingdirec);
        return;
    }
    c.con.set_cursor_shape(c.run.csr_start, c.run.csr_end);
    if (c.traits.closing_steps) {
        // The DOS program gives the screen back in the attribute it found (7
        // on this host): a blank written and stepped back over, the rest of
        // the row cleared.
        c.con.set_attr(7);
        if (c.term.has_screen) {
            int x = 0, y = 0;
            c.con.get_xy(x, y);
            c.con.scr_write(" ");
            c.con.goto_xy(x, y);
        }
        c.con.clear_eol();
    }
    if (!c.run.startingdirec.empty()) c.fs.change_drive_dir(c.run.startingdirec);
}

int qx_main(Platform& plat, Variant variant, const std::vector<std::string>& args) {
    Console& con = plat.con;
    // Output for scripts asks the terminal nothing (its cursor, its colours).
    const bool script = script_requested(args);
    if (!script) con.screen_init();

    const VariantTraits& traits = traits_of(variant);
    // The settings and the context that reads them.
    struct Owned {
        Settings settings;
        Context c;
        Owned(Platform& p, Variant v) : c(p, v, settings) {}
    };
    std::unique_ptr<Owned> owner;
    try {
        owner = std::make_unique<Owned>(plat, variant);
        owner->c.run.args = args;
    } catch (const std::bad_alloc&) {
        // No setting is known yet: the message takes the screen in colour.
        if (traits.startup_message_plain) {
            con.write_stdout(traits.startup_out_of_memory);
        } else {
            con.set_attr(12);
            con.scr_write(traits.startup_out_of_memory);
        }
        give_back(con, 0);
        return 2;
    }
    Context& c = owner->c;
    con.get_cursor_shape(c.run.csr_start, c.run.csr_end);
    con.screen_size(c.term.screenwidth, c.term.screenheight);
    c.term.has_screen = con.has_screen();
    c.term.utf8 = con.utf8();
    c.term.charset = con.charset();
    c.term.kind_colors = kind_colors(c.sys, con);
    c.term.endings = ending_colors(c.sys, con);
    if (script) {
        // No screen: nothing pages, polls the keyboard or shows progress;
        // texts (descriptions in other character sets) are made UTF-8.
        c.term.has_screen = false;
        c.term.utf8 = true;
        c.term.charset = Charset::Unicode;
    }

    Progress progress;
    int status = 0;
    int write_failed = 0;  // errno of a failed write to standard output
    try {
        try {
            status = run_lister(c, owner->settings, progress);
        } catch (const std::bad_alloc&) {
            // Whatever the lister held is gone with the unwinding; the message
            // needs no memory to speak of.
            std::vector<std::unique_ptr<FileEntry>>().swap(c.listing.show);
            error_message(c, c.traits.out_of_memory);
            status = 2;
        }
    } catch (const RunEnd& end) {
        status = end.status;
    } catch (const OutputClosed&) {
        status = 0;
    } catch (const WriteError& e) {
        write_failed = e.error;
    } catch (const DriveError& e) {
        // A host I/O error stands for a critical error of the PC: said in
        // both programs, never a listing cut short in silence.
        status = std::max(c.run.status, 1);
        try {
            access_error(c, e);
        } catch (const OutputClosed&) {
        } catch (const WriteError& w) {
            write_failed = w.error;
        }
    } catch (...) {
        // A fault of the program: leave the machine as found, then let it go on.
        finish(c, progress);
        give_back(con, 0);
        throw;
    }
    finish(c, progress);
    write_failed = give_back(con, write_failed);
    if (write_failed) {
        // The listing was lost: said on standard error, status 2.
        con.write_stderr(std::string(traits.program) + ": write error: " + std::strerror(write_failed) + "\n");
        status = 2;
    }
    return status;
}

}  // namespace qx
