/*
 * Maps drive letters A to Z onto host directories and translates paths between the PC form (a
 * drive and its components) and host paths. The constructor gives C the host root, applies
 * QXDRIVES and picks the current drive. Resolution splits a path, starts at the drive's root or
 * working directory, and walks the components, matching each to a host entry without regard to
 * case. Matched names are cached per drive in a tree of Known nodes holding the stored spelling
 * and a parent link, so a known path is walked again without host calls.
 */
#include "platform/host/fs_drives.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/host/io.h"
#include "platform/text.h"

namespace qx::host::fs {
namespace {

bool is_sep(char c) { return c == '\\' || c == '/'; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// 0 when `host` is a directory (links followed), else the host errno.
int dir_status(const std::string& host) {
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

bool is_directory(const std::string& host) { return dir_status(host) == 0; }

// The stored name of directory `name` of host directory `dir`, asked for
// with one stat as it stands and looked for without regard to case only
// when it does not exist so; `err` gets the host errno of a name that is
// there but is no directory or cannot be reached.
std::optional<std::string> find_dir(const std::string& dir, std::string_view name, int& err) {
    err = dir_status(join_host(dir, name));
    // Any result but ENOENT ends the search: 0 for a directory, ENOTDIR for another kind of file,
    // or the error that stopped stat; the name is returned as given.
    if (err != ENOENT) return std::string(name);
    auto found = find_entry(dir, name, &err);
    if (found) err = dir_status(join_host(dir, *found));
    return found;
}

// Canonical host directory for a QXDRIVES entry; empty when it names no
// directory.
std::string canonical_dir(const std::string& dir) {
    char buf[PATH_MAX];
    if (!::realpath(dir.c_str(), buf)) return {};
    std::string out = buf;
    // realpath can succeed on a file, so a non-directory is dropped here and leaves the drive
    // without a root.
    return is_directory(out) ? out : std::string();
}

// Length of `root` when it holds `path` (a component-wise prefix), else -1.
long root_match(const std::string& root, const std::string& path) {
    if (root == "/") return path.empty() || path[0] != '/' ? -1 : 1;
    if (path.compare(0, root.size(), root) != 0) return -1;
    // The prefix must end at a component boundary: root /srv/d holds /srv/d and /srv/d/x (length
    // 6) but not /srv/dx.
    if (path.size() == root.size() || path[root.size()] == '/') return static_cast<long>(root.size());
    return -1;
}

}  // namespace

std::optional<PcPath> DriveTable::holder(const std::string& host) const {
    // The longest root wins, the lowest letter among equals.
    int best = -1;
    long best_len = -1;
    for (int i = 0; i < 26; ++i) {
        if (drives_[i].root.empty() || host.empty()) continue;
        long len = root_match(drives_[i].root, host);
        // The strict comparison keeps the lowest letter among equal lengths; with C=/ and
        // D=/mnt/d, /mnt/d/x goes to D (6 beats 1).
        if (len > best_len) best = i, best_len = len;
    }
    if (best < 0) return std::nullopt;
    PcPath at;
    at.drive = static_cast<char>('A' + best);
    std::string_view below = std::string_view(host).substr(static_cast<size_t>(best_len));
    // Empty components from doubled or trailing slashes are dropped: /mnt/d/x//y under D gives
    // D:\x\y.
    while (!below.empty()) {
        size_t slash = below.find('/');
        std::string_view comp = below.substr(0, slash);
        if (!comp.empty()) at.comps.emplace_back(comp);
        below = slash == std::string_view::npos ? std::string_view() : below.substr(slash + 1);
    }
    return at;
}

std::optional<std::string> DriveTable::pc_form(const std::string& host) const {
    auto at = holder(host);
    if (!at) return std::nullopt;
    std::string pc = show(*at);
    // A trailing separator says the last component is a directory.
    if (host.size() > 1 && host.back() == '/' && pc.back() != '\\') pc += '\\';
    return pc;
}

std::optional<std::string> find_entry(const std::string& dir, std::string_view name, int* err) {
    if (err) *err = 0;
    if (name.empty() || name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) return std::nullopt;
    struct stat st;
    // lstat does not follow links, so an entry of any kind, a dangling link included, matches by
    // its exact spelling.
    if (::lstat(join_host(dir, name).c_str(), &st) == 0) return std::string(name);
    if (errno != ENOENT) {
        if (err) *err = errno;
        return std::nullopt;
    }
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        if (err) *err = errno;
        return std::nullopt;
    }
    std::optional<std::string> found;
    // readdir returns null both at the end and on error; clearing errno first tells the two apart.
    errno = 0;
    while (dirent* e = ::readdir(d)) {
        // When several entries differ only in case, the first in readdir order wins.
        if (equal_ignoring_case(e->d_name, name)) {
            found = e->d_name;
            break;
        }
    }
    if (!found && errno != 0 && err) *err = errno;
    ::closedir(d);
    return found;
}

DriveTable::DriveTable(const std::optional<std::string>& qxdrives, const std::string& cwd) {
    for (int i = 0; i < 26; ++i) drives_[i].cwd.drive = static_cast<char>('A' + i);
    drives_['C' - 'A'].root.assign(1, '/');
    if (qxdrives) {
        std::string_view rest = *qxdrives;
        while (!rest.empty()) {
            size_t semi = rest.find(';');
            std::string_view item = rest.substr(0, semi);
            rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
            // Items are "X=dir" separated by semicolons; others are skipped. A later item for a
            // letter replaces an earlier one, and an empty or non-directory dir removes the drive.
            if (item.size() < 2 || !is_letter(item[0]) || item[1] != '=') continue;
            std::string dir(item.substr(2));
            const int at = ascii_upper(item[0]) - 'A';
            drives_[at].root = dir.empty() ? std::string() : canonical_dir(dir);
            // That root was just found a directory.
            known_[at] = std::make_shared<Known>();
            // The fresh node drops any tree cached for the letter; marking the root seen spares
            // walk its once-a-run stat of it.
            known_[at]->root_seen = !drives_[at].root.empty();
        }
    }

    // The drive whose root holds the working directory is current.
    if (auto at = holder(cwd)) {
        current_ = at->drive;
        drives_[current_ - 'A'].cwd = *at;
        remember(*at);
        return;
    }
    // With no root holding cwd: C if it is still a drive, else the lowest existing letter; with no
    // drives at all current_ stays C.
    current_ = 'C';
    if (exists('C')) return;
    for (char l = 'A'; l <= 'Z'; ++l)
        if (exists(l)) {
            current_ = l;
            break;
        }
}

bool DriveTable::exists(char letter) const {
    letter = ascii_upper(letter);
    return letter >= 'A' && letter <= 'Z' && !drives_[letter - 'A'].root.empty();
}

const std::string& DriveTable::root(char letter) const { return drives_[ascii_upper(letter) - 'A'].root; }

const PcPath& DriveTable::cwd_of(char letter) const { return drives_[ascii_upper(letter) - 'A'].cwd; }

void DriveTable::set_cwd(const PcPath& p) { drives_[ascii_upper(p.drive) - 'A'].cwd = p; }

void DriveTable::set_current(char letter) { current_ = ascii_upper(letter); }

std::string DriveTable::host_path(const PcPath& p) const {
    // Built in place: a deep path costs its length, not its length squared.
    std::string out = root(p.drive);
    size_t len = out.size();
    for (const auto& c : p.comps) len += c.size() + 1;
    out.reserve(len);
    for (const auto& c : p.comps) {
        // Skipping the slash after a root of "/" gives "/a/b" rather than "//a/b"; root /srv/d
        // with {a, b} gives /srv/d/a/b.
        if (out.empty() || out.back() != '/') out += '/';
        out += c;
    }
    return out;
}

std::string DriveTable::show(const PcPath& p) {
    std::string out;
    out += p.drive;
    out += ":\\";
    for (size_t i = 0; i < p.comps.size(); ++i) {
        if (i) out += '\\';
        out += p.comps[i];
    }
    return out;
}

bool DriveTable::split(std::string_view path, char& drive, bool& absolute, std::vector<std::string_view>& comps,
                       bool& trailing_sep) const {
    size_t i = 0;
    drive = current_;
    if (path.size() >= 2 && path[1] == ':') {
        if (!is_letter(path[0])) return false;
        drive = ascii_upper(path[0]);
        i = 2;
    }
    if (!exists(drive)) return false;
    // Example: "d:foo\bar/" gives drive D, relative, components foo and bar, trailing true. The
    // components are views into `path`, which must outlive them.
    absolute = i < path.size() && is_sep(path[i]);
    trailing_sep = i < path.size() && is_sep(path.back());
    comps.clear();
    while (i < path.size()) {
        size_t j = i;
        while (j < path.size() && !is_sep(path[j])) ++j;
        if (j > i) comps.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    return true;
}

DriveTable::Known* DriveTable::known_node(const PcPath& p) const {
    std::shared_ptr<Known>& root = known_[ascii_upper(p.drive) - 'A'];
    // The drive's root node is made on first use; nullptr means some component is not cached.
    if (!root) root = std::make_shared<Known>();
    Known* node = root.get();
    for (const std::string& c : p.comps) {
        auto it = node->kids.find(c);
        if (it == node->kids.end()) return nullptr;
        node = it->second.get();
    }
    return node;
}

void DriveTable::remember(const PcPath& p) const {
    std::shared_ptr<Known>& root = known_[ascii_upper(p.drive) - 'A'];
    if (!root) root = std::make_shared<Known>();
    Known* node = root.get();
    for (const std::string& c : p.comps) {
        std::shared_ptr<Known>& kid = node->kids[c];
        // Each new node keeps its component as the stored spelling and its parent, which ".."
        // follows in walk.
        if (!kid) kid = std::make_shared<Known>(Known{c, node, {}});
        node = kid.get();
    }
}

bool DriveTable::walk(PcPath& at, const std::vector<std::string_view>& comps, size_t count, PathError* err) const {
    // `at` is extended in place; node tracks it through the cache and, once null, stays null, so
    // nothing more is cached for this walk.
    Known* node = known_node(at);
    for (size_t k = 0; k < count; ++k) {
        std::string_view c = comps[k];
        if (c == ".") continue;
        if (c == "..") {
            if (!at.comps.empty()) {
                at.comps.pop_back();
                if (node) node = node->parent;
            }
            continue;
        }
        if (node) {
            auto it = node->kids.find(std::string(c));
            if (it != node->kids.end()) {
                node = it->second.get();
                at.comps.push_back(node->stored);
                continue;
            }
        }
        std::string dir = host_path(at);
        int e = 0;
        auto name = find_dir(dir, c, e);
        if (!name || e != 0) {
            // e is 0 when no entry matches, else the host errno, ENOTDIR for a match that is no
            // directory.
            if (err) *err = PathError{3, e};
            return false;
        }
        if (node) {
            auto kid = std::make_shared<Known>(Known{*name, node, {}});
            node->kids.emplace(*name, kid);
            // Filed under both the stored and the typed spelling so the same typing hits next
            // time; emplace keeps an existing entry.
            node->kids.emplace(std::string(c), kid);
            node = kid.get();
        }
        at.comps.push_back(std::move(*name));
    }
    // A known directory was found a directory already; a root is looked at
    // once a run.
    if (node && (!at.comps.empty() || node->root_seen)) return true;
    // Reached for paths that left the cache and for a drive root not yet seen this run.
    if (int e = dir_status(host_path(at)); e != 0) {
        if (err) *err = PathError{3, e};
        return false;
    }
    if (node && at.comps.empty()) node->root_seen = true;
    return true;
}

std::optional<PcPath> DriveTable::resolve_dir(std::string_view path, PathError* err) const {
    char drive;
    bool absolute, trailing;
    std::vector<std::string_view> comps;
    if (!split(path, drive, absolute, comps, trailing)) {
        if (err) *err = PathError{15, 0};
        return std::nullopt;
    }
    PcPath at = absolute ? PcPath{drive, {}} : cwd_of(drive);
    if (!walk(at, comps, comps.size(), err)) return std::nullopt;
    return at;
}

std::optional<PcPath> DriveTable::resolve_parent(std::string_view path, std::string& last, PathError* err) const {
    char drive;
    bool absolute, trailing;
    std::vector<std::string_view> comps;
    last.clear();
    if (!split(path, drive, absolute, comps, trailing)) {
        if (err) *err = PathError{15, 0};
        return std::nullopt;
    }
    size_t dirs = comps.size();
    // Without a trailing separator the last component is split off: "C:\a\b\f" walks a and b and
    // leaves "f"; "C:\a\b\" walks both and leaves last empty.
    if (!trailing && dirs > 0) last = comps[--dirs];
    PcPath at = absolute ? PcPath{drive, {}} : cwd_of(drive);
    if (!walk(at, comps, dirs, err)) return std::nullopt;
    return at;
}

std::optional<PcPath> DriveTable::resolve_full(std::string_view path, PathError* err) const {
    std::string last;
    auto at = resolve_parent(path, last, err);
    if (!at || last.empty()) return at;
    if (last == ".") return at;
    if (last == "..") {
        if (!at->comps.empty()) at->comps.pop_back();
        return at;
    }
    // The host's spelling is taken when an entry matches without regard to case, else the name as
    // typed, so the path may name an entry not yet made; lookup errors are ignored.
    auto name = find_entry(host_path(*at), last);
    at->comps.push_back(name ? std::move(*name) : last);
    return at;
}

}  // namespace qx::host::fs
