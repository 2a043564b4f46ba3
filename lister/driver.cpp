// The lister from start to end.
//
// The settings are filled in a fixed order, each source overriding the one
// before: defaults, the configuration file, QXCMD, the command line. Then
// the target's file system is learned and either the tree or the header,
// listing and footer are written.
//
// Once the cursor is hidden, every end of the run, however it is reached,
// passes through `reset_drive`: a routine deep below may end the run by
// throwing RunEnd, the platform may throw DriveError or OutputClosed, memory
// may run out. The steps therefore run inside one function whose every exit
// the driver catches.
#include <memory>
#include <new>
#include <optional>

#include "lister/lister.h"

namespace qx {

namespace {

constexpr const char* NOT_ENOUGH_MEMORY = "\nNot Enough Memory\n";

// How far the run got; decides what an end must undo and what status an
// exhausted memory gives.
struct Progress {
    bool cursor_hidden = false;  // from here on every end runs reset_drive
    bool listing = false;        // the listing reads entries: no memory means status 2
};

void to_upper_ascii(std::string& text) {
    for (char& ch : text)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
}

// The drive the tree is drawn for: the letter of the first argument, else of
// the second (not in the DOS program), when it is followed by ":"; 0 for the
// current drive.
char tree_drive(const Context& c) {
    const size_t last = c.traits.tree_drive_second_arg ? 2 : 1;
    for (size_t i = 1; i <= last && i < c.args.size(); ++i) {
        const std::string& a = c.args[i];
        if (a.size() >= 2 && a[1] == ':') {
            char letter = a[0];
            if (letter > 'Z') letter = static_cast<char>(letter - 32);
            return letter;
        }
    }
    return 0;
}

// Steps 3 to 19 of a run; returns the exit status.
int run_lister(Context& c, Progress& progress) {
    init_qx_options(c);

    std::string exepath = c.sys.get_exepath().value_or(c.args.empty() ? std::string() : c.args[0]);
    read_ini_file(c, exepath);
    check_environment(c);

    c.con.hide_cursor();
    progress.cursor_hidden = true;

    c.startingdirec = c.fs.get_cwd();
    fixdirec(c.startingdirec);

    if (c.foi->allfiles) c.searchmask = 0x37;
    c.columns = c.foi->showcolumns;
    c.hpfs_columns = c.foi->hpfs_show;

    c.directname = c.fs.get_cwd();
    fixdirec(c.directname);
    c.directname += c.directname.size() > 3 ? "\\*.*" : "*.*";
    c.display = c.directname;

    for (size_t i = 1; i < c.args.size(); ++i) {
        to_upper_ascii(c.args[i]);
        int result = process_arg(c, c.args[i]);
        if (result != -1) return result;
    }

    // The listing starts here. The terminal may have been resized since the
    // start (while the help of a QXCMD /? waited for a key): its size now is
    // the one the listing pages by.
    c.con.screen_size(c.screenwidth, c.screenheight);

    if (c.foi->clearscreen) {
        fg(c, c.foi->ClsColor);
        c.con.clear_screen(0, 0, c.screenwidth, c.screenheight);
        c.con.goto_xy(0, 0);
    }

    if (!c.traits.fs_query) {
        c.fsys = "FAT";
    } else {
        c.fsys = c.fs.get_fsname(c.directname);
        if (c.fsys.empty()) {
            error_message(c, "\nCannot determine File System Type\n");
            return 1;
        }
    }
    c.fs_type = fs_class_of(c.fsys);

    if (c.options.display_tree) {
        int result = dirscan(c, tree_drive(c));
        return result < 0 ? 0 : result;
    }

    // The entry table grows with the listing; it starts empty.
    c.show.clear();
    c.count = 0;
    c.total_bytes = 0;

    if (c.fs_type == 1) c.columns = c.hpfs_columns;

    std::optional<std::string> label = c.fs.get_volume(c.directname);
    c.label = label && !label->empty() ? *label : "has no label";
    if (c.traits.dos_label && label && !label->empty()) c.label = dos_label(*label);

    if (c.qx_debug) display_options(c);

    print_header(c);
    progress.listing = true;
    print_them(c, c.direct_arg);
    progress.listing = false;
    print_footer(c);
    return 0;
}

// The access-error message of the DOS program for a drive error.
void access_error(Context& c, const DriveError& e) {
    const std::string text = format_text(c.utf8, "Drive %c: access error (%s)", {e.drive, drive_error_text(e.code)});
    error_line(c, text.c_str());
}

// The end of every run after the cursor was hidden. A closed standard output
// met while cleaning up changes nothing more.
void finish(Context& c, const Progress& progress) {
    try {
        if (progress.cursor_hidden) reset_drive(c);
    } catch (const OutputClosed&) {
    }
}

}  // namespace

void fixdirec(std::string& path) {
    for (char& ch : path)
        if (ch == '/') ch = '\\';
}

void reset_drive(Context& c) {
    std::vector<std::unique_ptr<FileEntry>>().swap(c.show);
    c.con.set_cursor_shape(c.csr_start, c.csr_end);
    if (c.traits.closing_steps) {
        // The DOS program gives the screen back in the attribute it found (7
        // on this host): a blank written and stepped back over, the rest of
        // the row cleared.
        c.con.set_attr(7);
        if (c.has_screen) {
            int x = 0, y = 0;
            c.con.get_xy(x, y);
            c.con.scr_write(" ");
            c.con.goto_xy(x, y);
        }
        c.con.clear_eol();
    }
    if (!c.startingdirec.empty()) c.fs.change_drive_dir(c.startingdirec);
}

int qx_main(Platform& plat, Variant variant, const std::vector<std::string>& args) {
    Console& con = plat.con;
    con.screen_init();

    std::unique_ptr<Context> owner;
    try {
        owner = std::make_unique<Context>(plat, variant);
        owner->args = args;
    } catch (const std::bad_alloc&) {
        // No setting is known yet: the message takes the screen in colour.
        if (variant == Variant::Dos) {
            con.write_stdout("Out of memory\n");
        } else {
            con.set_attr(12);
            con.scr_write(NOT_ENOUGH_MEMORY);
        }
        con.restore();
        con.flush();
        return 1;
    }
    Context& c = *owner;
    con.get_cursor_shape(c.csr_start, c.csr_end);
    con.screen_size(c.screenwidth, c.screenheight);
    c.has_screen = con.has_screen();
    c.utf8 = con.utf8();

    Progress progress;
    int status = 0;
    try {
        try {
            status = run_lister(c, progress);
        } catch (const std::bad_alloc&) {
            // Whatever the lister held is gone with the unwinding; the message
            // needs no memory to speak of.
            std::vector<std::unique_ptr<FileEntry>>().swap(c.show);
            error_message(c, c.traits.out_of_memory);
            status = progress.listing ? 2 : 1;
        }
    } catch (const RunEnd& end) {
        status = end.status;
    } catch (const OutputClosed&) {
        status = 0;
    } catch (const DriveError& e) {
        // A host I/O error stands for a critical error of the PC.
        status = 1;
        if (c.traits.drive_error_message) {
            try {
                access_error(c, e);
            } catch (const OutputClosed&) {
            }
        }
    } catch (...) {
        // A fault of the program: leave the machine as found, then let it go on.
        finish(c, progress);
        try {
            con.restore();
            con.flush();
        } catch (const OutputClosed&) {
        }
        throw;
    }
    finish(c, progress);
    try {
        con.restore();
        con.flush();
    } catch (const OutputClosed&) {
    }
    return status;
}

}  // namespace qx
