// The directory tree of a drive (/DT).
//
// In a terminal the platform reads every directory below the root at once
// (following no link and staying on the drive's file system), while
// "Scanning..." shows; the tree is then sorted, every sibling list on its
// own, and drawn depth first. With no screen (output to a file or a pipe)
// the platform walks the tree in drawing order instead, sorting each list
// as it reads it, and each row is written as its directory comes: the walk
// holds the lists still to be drawn, never the whole tree. Each row is the
// prefix of vertical lines for the levels that still have directories to
// come, a connector, and the name in the colour of its level.
//
// The level flags are a growing vector, so any depth is drawn whole. The
// rows go to the screen; with /J they go through the output routine like
// the rest of the tree, so redirected output holds the whole tree. The
// paging counts screen lines: a row deeper than the screen is wide counts
// every line it wraps onto.
//
// The DOS program sorts nothing: its tree is drawn in the order each
// directory holds its entries, in 8.3 names, and with its own closing
// lines. Both show "Scanning..." and the count while the tree is read, in
// a terminal only, and ESC typed meanwhile ends the run.
#include <algorithm>
#include <string>
#include <vector>

#include "lister/lister.h"
#include "lister/output.h"
#include "platform/text.h"

namespace qx {

namespace {

// Upper case of a code point through a small national case table: ASCII,
// Latin-1, Latin Extended-A, Greek and Cyrillic.
char32_t fold_upper(char32_t cp) {
    if (cp < 0x80) return cp >= 'a' && cp <= 'z' ? cp - 32 : cp;
    if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return cp - 0x20;
    if (cp == 0xFF) return 0x178;
    if (cp >= 0x100 && cp <= 0x17F) {
        if (cp == 0x130 || cp == 0x131 || cp == 0x138 || cp == 0x149 || cp == 0x17F) return cp;
        if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) return cp % 2 == 0 ? cp - 1 : cp;
        return cp & ~char32_t{1};
    }
    if (cp == 0x3C2) return 0x3A3;
    if (cp >= 0x3B1 && cp <= 0x3C9) return cp - 0x20;
    if (cp >= 0x430 && cp <= 0x44F) return cp - 0x20;
    if (cp >= 0x450 && cp <= 0x45F) return cp - 0x50;
    return cp;
}

// The case-blind order key of a name: its code points upper-cased; a byte
// that is not part of valid UTF-8 sorts after every character.
std::u32string order_key(const std::string& name) {
    std::u32string key;
    key.reserve(name.size());
    size_t i = 0;
    while (i < name.size()) {
        char32_t cp;
        const size_t len = decode_utf8(std::string_view(name).substr(i), cp);
        if (len == 0) {
            key.push_back(0x110000 + static_cast<unsigned char>(name[i]));
            ++i;
            continue;
        }
        key.push_back(fold_upper(cp));
        i += len;
    }
    return key;
}

struct Keyed {
    std::u32string key;
    std::unique_ptr<DirNode> node;
};

// The case-blind name, then the name byte by byte.
bool name_before(const std::u32string& akey, const std::string& a, const std::u32string& bkey, const std::string& b) {
    if (akey != bkey) return akey < bkey;
    return a < b;
}

// Directories first, then the names.
bool tree_before(const Keyed& a, const Keyed& b) {
    const bool ad = a.node->attrib & ATTR_DIRECTORY, bd = b.node->attrib & ATTR_DIRECTORY;
    if (ad != bd) return ad;
    return name_before(a.key, a.node->name, b.key, b.node->name);
}

// Sorts every sibling list of the tree, without recursion.
void sort_tree(std::unique_ptr<DirNode>& head) {
    std::vector<std::unique_ptr<DirNode>*> todo{&head};
    std::vector<Keyed> list;
    while (!todo.empty()) {
        std::unique_ptr<DirNode>* slot = todo.back();
        todo.pop_back();
        list.clear();
        for (std::unique_ptr<DirNode> p = std::move(*slot); p;) {
            std::unique_ptr<DirNode> rest = std::move(p->next);
            std::u32string key = order_key(p->name);
            list.push_back({std::move(key), std::move(p)});
            p = std::move(rest);
        }
        std::sort(list.begin(), list.end(), tree_before);
        std::unique_ptr<DirNode>* tail = slot;
        for (Keyed& k : list) {
            *tail = std::move(k.node);
            tail = &(*tail)->next;
        }
        for (DirNode* n = slot->get(); n; n = n->next.get())
            if (n->child) todo.push_back(&n->child);
    }
}

// Terminal text of a drawing character.
std::string draw_char(const Context& c, int code) {
    const unsigned char byte = static_cast<unsigned char>(code);
    return byte < 0x80 ? std::string(1, static_cast<char>(byte)) : glyph(byte, c.term.charset);
}


// A name as the tree shows it: case folded on volumes without long
// case-preserving names, made safe for the terminal.
std::string tree_name(const Context& c, std::string name, int* cells = nullptr) {
    if (c.listing.fs_type != FsClass::Hpfs && !c.traits.walked_tree) {
        if (c.settings.foi->dircase) ascii_upper_in_place(name);
        else ascii_lower_in_place(name);
    }
    return escape_text(name, c.term.charset, cells);
}

void set_indent(Context& c, int level, bool on) {
    if (level < 0) return;
    if (static_cast<size_t>(level) >= c.tree.indent.size()) {
        if (!on) return;
        c.tree.indent.resize(static_cast<size_t>(level) + 1, false);
    }
    c.tree.indent[static_cast<size_t>(level)] = on;
}

// One directory row: the level prefix, the connector and the name, written
// to standard output with /J, else to the screen; then the count, the pause
// (ESC ends the run) and the level's flag for the rows below.
void draw_dir(Context& c, int depth, bool more, const std::string& name) {
    const int lines = c.pager.put_line(tree_row(c, depth, more, name));
    end_line(c);
    ++c.tree.numdirs;
    c.pager.tree.dir_count += lines;  // a deep row wraps: every screen line counts
    if (check_dir_pause(c, lines) == PauseReply::Quit) throw RunEnd{0};
    set_indent(c, depth - 1, more);
}

std::string child_path(const std::string& dir, const std::string& name) {
    return dir + (!dir.empty() && dir.back() == '\\' ? "" : "\\") + name;
}

// Names the directories the tree could not read, after the totals: the
// run then ends with status 1.
int report_unreadable(Context& c, const std::vector<std::string>& dirs) {
    for (const std::string& d : dirs) {
        if (script_mode(c)) c.script.target = c.fs.to_host_path(d).value_or(d);
        error_message(c, ("\nCannot read directory " + escape_text(d, c.term.charset) + "\n").c_str());
    }
    return dirs.empty() ? 0 : 1;
}

// The paths of the directories of a read tree below `root` that could not
// be read, in drawing order.
std::vector<std::string> unreadable_in(const DirNode* first, const std::string& root) {
    std::vector<std::string> out;
    std::vector<std::pair<const DirNode*, std::string>> todo{{first, root}};
    while (!todo.empty()) {
        auto [n, dir] = todo.back();
        todo.pop_back();
        if (!n) continue;
        const std::string path = child_path(dir, n->name);
        if (n->error) out.push_back(path);
        todo.push_back({n->next.get(), dir});
        todo.push_back({n->child.get(), path});
    }
    return out;
}

// "Scanning..." and, every thousand directories, how many were read; ESC
// typed meanwhile ends the run.
struct ScanProgress {
    Context* c;
    int row;
    long shown;
};

void show_progress(void* arg, long dirs) {
    auto* p = static_cast<ScanProgress*>(arg);
    Context& c = *p->c;
    if (c.con.poll_key() == 27) {
        c.con.goto_xy(0, p->row);
        c.con.clear_eol();
        throw RunEnd{0};
    }
    if (dirs / 1000 == p->shown / 1000) return;
    p->shown = dirs;
    const FileOpts& f = *c.settings.foi;
    c.con.goto_xy(0, p->row);
    fg(c, f.DirScanBgColor | 0x8A);
    fouts(c, "Scanning... %ld", dirs);
    fg(c, 9 | f.DirScanBgColor);
    c.con.flush();
}

// Reads the tree below `rootpath`; in a terminal "Scanning..." and the
// count stand on their own row meanwhile, erased once the tree is read.
std::unique_ptr<DirNode> scan_tree(Context& c, const std::string& rootpath) {
    const FileOpts& f = *c.settings.foi;
    ScanProgress progress{&c, 0, 0};
    if (c.term.has_screen) {
        fg(c, f.DirScanBgColor | 0x8A);
        fouts(c, "Scanning...");
        int x = 0;
        c.con.get_xy(x, progress.row);
        c.con.flush();
    }
    fg(c, 9 | f.DirScanBgColor);
    std::unique_ptr<DirNode> tree = c.fs.read_dirtree(rootpath, c.term.has_screen ? show_progress : nullptr, &progress);
    if (c.term.has_screen) {
        c.con.goto_xy(0, progress.row);
        c.con.clear_eol();
    }
    return tree;
}

// The count of directories drawn, in its colours.
void write_count(Context& c) {
    const FileOpts& f = *c.settings.foi;
    fg(c, f.TotalFiles | f.DirScanBgColor);
    fouts(c, "%d", c.tree.numdirs);
    fg(c, f.FooterText | f.DirScanBgColor);
    fouts(c, c.tree.numdirs == 1 ? " Directory found\n" : " Directories found\n");
}

// The closing lines of the tree: qx_os2's with their pauses; the DOS
// program's none after a root without subdirectories (`drawn` false).
void close_tree(Context& c, bool drawn) {
    if (c.traits.walked_tree) {
        if (!drawn) return;
        fouts(c, "\n");
        write_count(c);
        return;
    }
    fouts(c, "\n");
    check_dir_pause(c);
    write_count(c);
    check_dir_pause(c);
    fouts(c, "\n");
}

// The tree drawn as it is walked: each row as its directory comes, in the
// order of the lists (the case-blind name; in the DOS program the
// directory's own), with the paths of those that could not be read noted.
class TreeDrawer final : public TreeVisitor {
public:
    TreeDrawer(Context& c, const std::string& root) : c_(c), root_(root), sorted_(!c.traits.walked_tree) {}

    void order(const std::vector<std::string>& names, std::vector<uint32_t>& order) const override {
        if (!sorted_) return;
        std::vector<std::u32string> keys;
        keys.reserve(names.size());
        for (const std::string& n : names) keys.push_back(order_key(n));
        std::sort(order.begin(), order.end(),
                  [&](uint32_t a, uint32_t b) { return name_before(keys[a], names[a], keys[b], names[b]); });
    }

    void visit_entry(int depth, bool more, const std::string& name, int error, bool link) override {
        link_ = link;
        visit(depth, more, name, error);
        link_ = false;
    }

    void visit(int depth, bool more, const std::string& name, int error) override {
        names_.resize(static_cast<size_t>(depth) - 1);
        names_.push_back(name);
        if (error) {
            std::string path = root_;
            for (const std::string& n : names_) path = child_path(path, n);
            unreadable_.push_back(std::move(path));
        }
        drawn_ = true;
        if (script_mode(c_)) {
            // For scripts: the node, no row.
            ++c_.tree.numdirs;
            script_tree_node(c_, depth, name, link_);
            return;
        }
        c_.tree.display_dir_color = 10 + (depth - 1) % 6;
        draw_dir(c_, depth, more, name);
    }

    bool drawn() const { return drawn_; }
    const std::vector<std::string>& unreadable() const { return unreadable_; }

private:
    Context& c_;
    std::string root_;
    bool sorted_;
    bool drawn_ = false;
    bool link_ = false;  // the directory visited is a symbolic link to one
    std::vector<std::string> names_;  // of the directories above the row, from the root down
    std::vector<std::string> unreadable_;
};

// With no screen there is no "Scanning..." to show while the tree is read:
// the tree is drawn as it is walked, and the walk holds only the lists
// still to be drawn. The rows are those of the tree read whole.
int draw_while_walking(Context& c, const std::string& rootpath, const std::string& saved) {
    const FileOpts& f = *c.settings.foi;
    fg(c, 9 | f.DirScanBgColor);
    fouts(c, "%s\n", c.traits.walked_tree ? escape_text(rootpath, c.term.charset) : tree_name(c, rootpath));
    c.tree.numdirs = 1;
    TreeDrawer drawer(c, rootpath);
    c.fs.walk_dirtree(rootpath, drawer);
    if (drawer.drawn()) c.tree.display_dir_color = 15;  // the last level closed
    c.fs.change_drive_dir(saved);
    close_tree(c, drawer.drawn());
    return report_unreadable(c, drawer.unreadable());
}

// The tree for scripts, written as it is walked: its nodes in the order
// of the rows, the links among them leaves.
int script_tree(Context& c, const std::string& rootpath, const std::string& saved) {
    script_begin_tree(c, rootpath);
    c.tree.numdirs = 1;
    TreeDrawer drawer(c, rootpath);
    c.fs.walk_dirtree(rootpath, drawer);
    c.fs.change_drive_dir(saved);
    script_end_tree(c, c.tree.numdirs);
    return report_unreadable(c, drawer.unreadable());
}

// The DOS program's tree in a terminal, from the root line on; `saved` is
// the directory to return to.
int walked_tree(Context& c, const std::string& rootpath, const std::string& saved) {
    std::unique_ptr<DirNode> tree = scan_tree(c, rootpath);
    fouts(c, "%s\n", escape_text(rootpath, c.term.charset));
    c.tree.numdirs = 1;
    if (tree) display_dirtree(c, tree.get(), 1);
    c.fs.change_drive_dir(saved);
    close_tree(c, tree != nullptr);  // a root without subdirectories: no totals
    return report_unreadable(c, unreadable_in(tree.get(), rootpath));
}

}  // namespace

StyledLine tree_row(const Context& c, int depth, bool more, const std::string& name) {
    const FileOpts& f = *c.settings.foi;
    const std::string vertical = draw_char(c, f.DTVerticalLine);
    std::string prefix;
    for (int i = 0; i + 1 < depth; ++i) {
        const bool line = static_cast<size_t>(i) < c.tree.indent.size() && c.tree.indent[static_cast<size_t>(i)];
        prefix += line ? vertical : std::string(" ");
        prefix += "   ";
    }
    prefix += draw_char(c, more ? f.DTCenterRight : f.DTHalfRight);
    const std::string horizontal = draw_char(c, f.DTHorizontalLine);
    for (int k = 0; k < 3; ++k) prefix += horizontal;
    StyledLine row;
    row.add(f.DirScanLineColor, prefix, 4 * std::max(depth, 1));
    int cells = 0;
    const std::string shown = tree_name(c, name, &cells);
    row.add(c.tree.display_dir_color | f.DirScanBgColor, shown, cells);
    return row;
}

int dirscan(Context& c, char drive, const std::string& top) {
    const FileOpts& f = *c.settings.foi;
    if (drive) {
        const std::string d = std::string(1, drive) + ":.";
        if (checkdisk(c, d) == 1) return 1;
        c.fs.change_drive_dir(d);
    }
    c.tree.indent.clear();
    c.pager.tree.ht_1 = c.term.screenheight - 4;
    c.pager.tree.ht_2 = c.term.screenheight - 3;
    c.pager.tree.pg = 0;
    c.pager.tree.dir_count = 1;

    const std::string saved = c.fs.get_cwd();
    // The tree starts at the drive's root, or at the directory named.
    if (top.empty()) c.fs.change_dir(saved.substr(0, 2) + "\\");
    else c.fs.change_drive_dir(top);

    if (script_mode(c)) return script_tree(c, c.fs.get_cwd(), saved);
    fg(c, f.HeaderName);
    fouts(c, "\n\n%s ", c.traits.title);
    fg(c, f.HeaderVersion);
    fouts(c, "%s\n\n", QX_VERSION);
    c.tree.display_dir_color = 9;
    const std::string rootpath = c.fs.get_cwd();
    if (!c.term.has_screen) return draw_while_walking(c, rootpath, saved);
    if (c.traits.walked_tree) return walked_tree(c, rootpath, saved);

    std::unique_ptr<DirNode> tree = scan_tree(c, rootpath);
    c.tree.numdirs = 1;

    fouts(c, "%s\n", tree_name(c, rootpath));
    if (tree) {
        sort_tree(tree);
        display_dirtree(c, tree.get(), 1);
    }
    c.fs.change_drive_dir(saved);
    close_tree(c, tree != nullptr);
    return report_unreadable(c, unreadable_in(tree.get(), rootpath));
}

void display_dirtree(Context& c, DirNode* nodes, int depth) {
    // Depth first without recursion: `resume` holds, for each level entered,
    // the sibling to go on with once the level below is done.
    std::vector<DirNode*> resume;
    DirNode* n = nodes;
    if (++c.tree.display_dir_color == 16) c.tree.display_dir_color = 10;
    for (;;) {
        while (n) {
            DirNode* here = n;
            n = n->next.get();
            if (!(here->attrib & ATTR_DIRECTORY)) continue;
            const bool more = here->next && (here->next->attrib & ATTR_DIRECTORY);
            draw_dir(c, depth, more, here->name);
            if (here->child) {
                resume.push_back(n);
                n = here->child.get();
                ++depth;
                if (++c.tree.display_dir_color == 16) c.tree.display_dir_color = 10;
            }
        }
        if (--c.tree.display_dir_color == 9) c.tree.display_dir_color = 15;
        set_indent(c, depth - 1, false);
        if (resume.empty()) break;
        n = resume.back();
        resume.pop_back();
        --depth;
    }
}

}  // namespace qx
