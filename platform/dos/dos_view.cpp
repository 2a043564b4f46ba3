// The 8.3 name view for the DOS program (see dos_view.h).
#include "platform/dos/dos_view.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/dos/alias_dir.h"
#include "platform/dos/dir_table.h"
#include "platform/text.h"
#include "platform/workers.h"

namespace qx::dos {

namespace {

// Whole directories the view keeps at once: a listing and the lookups
// around it. The subdirectory names of every directory read are kept for
// the run, so a path is translated without reading its directories again.
constexpr size_t RECENT_DIRS = 4;

// The path of `name` in the real directory `dir`.
std::string in_dir(const std::string& dir, std::string_view name) {
    std::string path = dir;
    if (!path.empty() && path.back() != '\\' && path.back() != ':') path += '\\';
    path += name;
    return path;
}

// A search holds its directory, so that the view may let it go meanwhile.
// In a directory read whole it goes through the entries kept; in one with
// a long search it has that search of its own, whose entries it renames.
class DosSearch : public SearchState {
public:
    std::shared_ptr<AliasDir> dir;
    std::string fields;  // the wildcard's field form (see fcb_form)
    bool every = false;  // "*.*": no name to compare
    int mask = 0;
    size_t next = 0;     // the kept entry looked at next; with a search, the name its next entry is looked for at
    SearchHandle inner;  // the search of the directory's entries, while one goes on
    std::optional<FindData> first;  // its first entry, not yet looked at
    std::string key;                // the directory (see dir_key), whose subdirectories it learns
    std::vector<uint32_t> dirs;     // the places of the subdirectories it met
};

// The aliases of a directory's subdirectories, from every name it holds.
std::vector<std::string> alias_names(const std::vector<std::string>& all, const std::vector<size_t>& dirs) {
    std::vector<std::string> alias = make_aliases(all);
    std::vector<std::string> out;
    out.reserve(dirs.size());
    for (size_t i : dirs) out.push_back(std::move(alias[i]));
    return out;
}

class DosView : public FileSystem {
public:
    explicit DosView(FileSystem& inner) : in_(inner) {}

    int find_first(const std::string& pattern, int mask, FindData& out, SearchHandle& h) override {
        size_t cut = pattern.find_last_of("\\:");
        std::string dir = cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
        std::string wild = pattern.substr(cut == std::string::npos ? 0 : cut + 1);
        std::string real = to_real(dir);
        int failure = 1;
        auto s = std::make_unique<DosSearch>();
        s->fields = fcb_form(wild);
        s->every = s->fields == std::string(11, '?');
        s->mask = mask;
        // One 8.3 name, without wildcards, names one entry at most.
        const bool one = s->fields.find('?') == std::string::npos && wild != "." && wild != "..";
        s->dir = directory(real, &failure, one ? nullptr : &s->inner, &s->first);
        if (!s->dir) return failure;
        if (s->inner) s->key = dir_key(real);
        if (one && !s->dir->whole()) {
            // Its real name is known from the names: that entry alone is read.
            if (!find_one(real, *s, out)) return 1;
        } else if (!next_match(*s, out)) {
            return 1;
        }
        h = std::move(s);
        return 0;
    }

    int find_next(SearchHandle& h, FindData& out) override {
        auto* s = dynamic_cast<DosSearch*>(h.get());
        if (!s || !next_match(*s, out)) return 1;
        return 0;
    }

    Workers* workers() override { return in_.workers(); }

    std::string get_fsname(const std::string&) override { return "FAT"; }
    std::optional<std::string> get_volume(const std::string& path) override { return in_.get_volume(to_real(path)); }
    bool get_dinfo(const std::string& path, DiskInfo& out) override { return in_.get_dinfo(to_real(path), out); }
    std::string get_cwd() override { return to_alias(in_.get_cwd()); }
    int change_dir(const std::string& path) override { return in_.change_dir(to_real(path)); }
    int change_drive_dir(const std::string& path) override { return in_.change_drive_dir(to_real(path)); }
    bool drive_exists(char letter) override { return in_.drive_exists(letter); }

    std::optional<std::string> full_path(const std::string& path) override {
        auto real = in_.full_path(to_real(path));
        if (!real) return std::nullopt;
        return to_alias(*real);
    }

    // The tree in 8.3 names: each directory's aliases are made once, from
    // the names the read of its parent found.
    std::unique_ptr<DirNode> read_dirtree(const std::string& dir, void (*progress)(void*, long), void* arg) override {
        return in_.read_dirtree_named(to_real(dir), alias_names, progress, arg);
    }

    // The caller names the directories from the 8.3 names of theirs.
    std::unique_ptr<DirNode> read_dirtree_named(const std::string& dir, const DirNamer& namer,
                                                void (*progress)(void*, long), void* arg) override {
        return in_.read_dirtree_named(
            to_real(dir),
            [&namer](const std::vector<std::string>& all, const std::vector<size_t>& dirs) {
                return namer(make_aliases(all), dirs);
            },
            progress, arg);
    }

    void walk_dirtree(const std::string& dir, TreeVisitor& visitor) override {
        in_.walk_dirtree_named(to_real(dir), alias_names, visitor);
    }

    int get_easize(const std::string&, const std::string&) override { return 0; }

    // The link named by its 8.3 form: its real name's target.
    std::optional<std::string> link_target(const std::string& dir, const std::string& name) override {
        const std::string real = to_real(dir + name);
        const size_t cut = real.find_last_of('\\');
        if (cut == std::string::npos) return std::nullopt;
        return in_.link_target(real.substr(0, cut + 1), real.substr(cut + 1));
    }

    std::optional<std::string> from_host_path(const std::string& host) override { return in_.from_host_path(host); }
    std::optional<std::string> to_host_path(const std::string& pc) override { return in_.to_host_path(to_real(pc)); }

    bool read_file(const std::string& path, std::string& out) override { return in_.read_file(to_real(path), out); }

private:
    // Whether the entry `f`, under its 8.3 name, matches the search `s`.
    static bool matches(const DosSearch& s, const FindData& f) {
        if ((f.attrib & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY) & ~s.mask) != 0) return false;
        return s.every || fields_match(s.fields, f.name);
    }

    // The next entry of the search `s` that matches its wildcard and mask.
    bool next_match(DosSearch& s, FindData& out) {
        AliasDir& d = *s.dir;
        if (!s.inner) {
            while (s.next < d.entries.size()) {
                const FindData& f = d.entries[s.next++];
                if (!matches(s, f)) continue;
                out = f;
                return true;
            }
            return false;
        }
        for (;;) {
            FindData f;
            if (s.first) {
                f = std::move(*s.first);
                s.first.reset();
            } else if (in_.find_next(s.inner, f) != 0) {
                learn_streamed(s);
                return false;
            }
            d.ready();
            const size_t at = d.place_of(f.name, &s.next);
            if (f.attrib & ATTR_DIRECTORY) s.dirs.push_back(static_cast<uint32_t>(at));
            f.name = d.alias_at(at);
            if (!matches(s, f)) continue;
            out = std::move(f);
            return true;
        }
    }

    // The entry of the real directory `real_dir` whose 8.3 name is the one
    // the search `s` names, read by its real name.
    bool find_one(const std::string& real_dir, DosSearch& s, FindData& out) {
        std::string shown = s.fields.substr(0, s.fields.find_last_not_of(' ', 7) + 1);
        if (const size_t end = s.fields.find_last_not_of(' '); end >= 8 && end != std::string::npos)
            shown += '.' + s.fields.substr(8, end - 7);
        const std::optional<std::string> name = s.dir->real_of(shown);
        if (!name) return false;
        const std::string path = in_dir(real_dir, *name);
        FindData f;
        SearchHandle h;
        // A real name may hold wildcards: the entry is the one of that name.
        for (int rc = in_.find_first(path, 0x37, f, h); rc == 0; rc = in_.find_next(h, f)) {
            if (f.name != *name) continue;
            f.name = shown;
            if (!matches(s, f)) return false;
            out = std::move(f);
            return true;
        }
        return false;
    }

    // The search `s` has met every entry of its directory: the
    // subdirectories it met are the directory's.
    void learn_streamed(DosSearch& s) {
        s.inner.reset();
        auto [subs, fresh] = dirs_.learnt(dirs_.id(s.key));
        if (!fresh) return;
        for (uint32_t at : s.dirs) subs->add(std::string(s.dir->real_name(at)), s.dir->alias_at(at));
    }

    // The real directory `real_dir` as the view knows it; null, with the
    // search's error code in `*failure`, when it cannot be read. With
    // `search`, the caller wants its entries: where they come from a long
    // search of their own, that search is left in `*search`, its first
    // entry in `*first`.
    std::shared_ptr<AliasDir> directory(const std::string& real_dir, int* failure = nullptr,
                                        SearchHandle* search = nullptr, std::optional<FindData>* first = nullptr) {
        std::string key = dir_key(real_dir);
        std::shared_ptr<AliasDir> known;
        for (auto& [k, d] : recent_)
            if (k == key) known = d;
        if (known && (known->whole() || !search)) return known;
        FindData f;
        SearchHandle h;
        const std::string pat = in_dir(real_dir, "*");
        auto d = std::make_shared<AliasDir>();
        if (int rc = in_.find_first(pat, 0x37, f, h); rc != 0) {
            if (rc == ERROR_ACCESS_DENIED) {
                if (failure) *failure = rc;
                return nullptr;
            }
            // An empty directory is still a directory.
            if (!in_.full_path(real_dir.empty() ? std::string(".") : real_dir)) return nullptr;
        } else if (std::shared_ptr<const NameList> names = in_.search_names(h)) {
            // The aliases hang on the names alone: a thread of the pool makes
            // them first thing while the others read the entries. A search of
            // the same names again keeps them.
            if (search) {
                *search = std::move(h);
                *first = std::move(f);
            }
            if (known && same_names(*known, *names)) return known;
            d->names = std::move(names);
            d->made = false;
            if (Workers* pool = in_.workers())
                d->making = pool->start(1, [at = d.get()](std::stop_token) { at->alias = make_aliases(*at->names); }, true);
            remember(std::move(key), d);
            return d;
        } else {
            // The real name moves to `real`; the entry gets its alias below.
            do {
                d->real.push_back(std::move(f.name));
                d->entries.push_back(std::move(f));
            } while (in_.find_next(h, f) == 0);
        }
        std::vector<std::string> alias = make_aliases(d->real);
        auto [subs, fresh] = dirs_.learnt(dirs_.id(key));
        for (size_t i = 0; i < alias.size(); ++i) {
            if (fresh && (d->entries[i].attrib & ATTR_DIRECTORY)) subs->add(d->real[i], alias[i]);
            d->entries[i].name = std::move(alias[i]);
        }
        remember(std::move(key), d);
        return d;
    }

    // Keeps `d` among the directories met last, in place of one of the same key.
    void remember(std::string key, std::shared_ptr<AliasDir> d) {
        std::erase_if(recent_, [&](const auto& r) { return r.first == key; });
        if (recent_.size() >= RECENT_DIRS) recent_.erase(recent_.begin());
        recent_.emplace_back(std::move(key), std::move(d));
    }

    // The subdirectories of the real directory `real_dir`, numbered `id`,
    // read once a run: from the names alone, unless the directory has been
    // read whole.
    SubDirs* subdirs(uint32_t id, std::string_view real_dir) {
        if (SubDirs* known = dirs_.known(id)) return known;
        auto entries = in_.read_names(std::string(real_dir));
        if (!entries) return nullptr;
        return &learn(id, *entries);
    }

    // The subdirectories of the directory `id` from its entries.
    SubDirs& learn(uint32_t id, std::vector<NameEntry>& entries) {
        SubDirs& subs = *dirs_.learnt(id).first;
        subs.add_names(std::move(entries));
        return subs;
    }

    // The subdirectories of every directory above the last component of the
    // absolute real path `real`, read in one pass down the path when the
    // view does not know them yet.
    void learn_path(const std::string& real) {
        const size_t cut = real.find_last_of('\\');
        if (real.size() < 3 || real[1] != ':' || cut == std::string::npos || cut <= 2) return;
        std::vector<uint32_t> ids{dirs_.id(std::string_view(real).substr(0, 3))};
        for (size_t i = 3; i < cut;) {
            const size_t end = std::min(real.find('\\', i), cut);
            if (end > i) ids.push_back(dirs_.child(ids.back(), std::string_view(real).substr(i, end - i)));
            i = end + 1;
        }
        // A path translated before needs nothing: its parent is known.
        if (dirs_.known(ids.back())) return;
        in_.read_names_along(real.substr(0, cut), [&](size_t depth, std::vector<NameEntry>& names) {
            if (depth < ids.size() && !dirs_.known(ids[depth])) learn(ids[depth], names);
        });
    }

    // Learns, in one pass down, the directories the components of `rest`
    // from `i` on go through from the real directory `dir` (numbered `at`)
    // where the view does not know them yet: each is read once, opened from
    // the one above, as the working directory's path is (see learn_path),
    // instead of each by its whole path. A component is taken as to_real
    // takes it; the pass stops where one names no directory as written, and
    // to_real reads on from there.
    void learn_down(std::string dir, uint32_t at, const std::string& rest, size_t i) {
        std::vector<std::string> comps;
        while (i <= rest.size()) {
            const size_t j = std::min(rest.find_first_of("\\/", i), rest.size());
            if (j > i) comps.push_back(rest.substr(i, j - i));
            i = j + 1;
        }
        // Where `comp` leads from the directory `at`: its real name in `real`.
        std::string real;
        auto step = [&](const std::string& comp) {
            const std::string* name = dirs_.known(at)->real_of(ascii_upper_copy(comp));
            real = name ? *name : comp;
            at = dirs_.child(at, real);
        };
        auto plain = [](const std::string& comp) {
            return comp != "." && comp != ".." && comp.find_first_of("*?") == std::string::npos;
        };
        // The last component is what the path names: the directories read
        // are those before it. The part the view knows costs no read.
        size_t k = 0;
        for (; k + 1 < comps.size() && dirs_.known(at); ++k) {
            if (!plain(comps[k])) return;
            step(comps[k]);
            dir = in_dir(dir, real);
        }
        if (k + 1 >= comps.size()) return;  // one directory at most left to read: to_real reads it
        in_.read_names_down(dir, [&](size_t depth, std::vector<NameEntry>& names) -> const std::string* {
            if (!dirs_.known(at)) learn(at, names);
            const size_t c = k + depth;
            if (c + 1 >= comps.size() || !plain(comps[c])) return nullptr;
            step(comps[c]);
            return &real;
        });
    }

    // A path whose components may be aliases, in real names. Components
    // that name no entry are passed on as written.
    std::string to_real(const std::string& path) {
        std::string drive, rest = path;
        if (path.size() >= 2 && path[1] == ':') {
            drive = path.substr(0, 2);
            rest = path.substr(2);
        }
        std::string base;  // the real directory the components are relative to
        if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) {
            base = (drive.empty() ? in_.get_cwd().substr(0, 2) : drive) + "\\";
        } else {
            auto cwd = in_.full_path(drive.empty() ? std::string(".") : drive);
            if (!cwd) return path;
            base = *cwd;
        }
        std::string out = base;
        uint32_t at = 0;  // the directory `out` names
        size_t i = 0;
        if (!skip_shown(base, rest, out, at, i)) at = dirs_.id(dir_key(base));
        learn_down(out, at, rest, i);
        while (i <= rest.size()) {
            size_t j = rest.find_first_of("\\/", i);
            if (j == std::string::npos) j = rest.size();
            std::string comp = rest.substr(i, j - i);
            i = j + 1;
            if (comp.empty()) continue;
            if (out.back() != '\\') out += '\\';
            if (comp == "." || comp == ".." || comp.find_first_of("*?") != std::string::npos) {
                out += comp;
                at = dirs_.child(at, comp);
                continue;
            }
            std::string real = comp;
            const std::string_view parent = std::string_view(out).substr(0, std::max<size_t>(out.size() - 1, 3));
            const std::string alias = ascii_upper_copy(comp);
            if (SubDirs* subs = subdirs(at, parent)) {
                if (const std::string* name = subs->real_of(alias)) {
                    real = *name;
                } else if (i > rest.size()) {
                    // The last component may name a file of the directory.
                    if (std::shared_ptr<AliasDir> d = directory(std::string(parent)))
                        if (auto name = d->real_of(alias)) real = std::move(*name);
                }
            }
            out += real;
            if (i <= rest.size()) at = dirs_.child(at, real);  // not for the last, often a file's name
        }
        // Keep a trailing separator the caller gave.
        if (!rest.empty() && (rest.back() == '\\' || rest.back() == '/') && out.back() != '\\') out += '\\';
        return out;
    }

    // Where the absolute path `base` + `rest` begins with a directory that
    // to_alias showed (the lister hands its 8.3 path back): that real
    // directory in `out`, its number in `at`, and in `i` the place in
    // `rest` after it.
    bool skip_shown(const std::string& base, const std::string& rest, std::string& out, uint32_t& at, size_t& i) const {
        if (base.size() != 3 || rest.empty() || (rest[0] != '\\' && rest[0] != '/')) return false;
        for (const Shown& s : shown_) {
            const size_t n = s.alias.size() - 2;  // the part after the drive
            if (rest.size() < n || (rest.size() > n && rest[n] != '\\' && rest[n] != '/')) continue;
            if (!equal_ignoring_case(std::string_view(s.alias).substr(0, 2), std::string_view(base).substr(0, 2))) continue;
            if (!equal_ignoring_case(std::string_view(s.alias).substr(2), std::string_view(rest).substr(0, n))) continue;
            out = s.real;
            at = s.id;
            i = n;
            return true;
        }
        return false;
    }

    // An absolute real path in 8.3 names.
    std::string to_alias(const std::string& real) {
        if (real.size() < 3 || real[1] != ':') return ascii_upper_copy(real);
        // A directory shown before is shown the same: the subdirectories
        // its path went through are read once a run.
        const std::string key = dir_key(real);
        for (const Shown& s : shown_)
            if (s.real == key) return s.alias;
        learn_path(real);
        std::string out = ascii_upper_copy(real.substr(0, 3));
        std::string parent = real.substr(0, 3);
        uint32_t at = dirs_.id(parent);  // the directory `parent` names
        bool every = true;  // every component is a subdirectory the view knows
        size_t i = 3;
        while (i < real.size()) {
            size_t j = real.find('\\', i);
            if (j == std::string::npos) j = real.size();
            std::string comp = real.substr(i, j - i);
            i = j + 1;
            if (comp.empty()) continue;
            std::string shown = ascii_upper_copy(comp);
            SubDirs* subs = subdirs(at, parent);
            const std::optional<std::string> known = subs ? subs->alias_of(comp) : std::nullopt;
            every = every && known;
            if (subs) {
                if (known) {
                    shown = *known;
                } else if (i > real.size() && comp.find_first_of("*?") == std::string::npos) {
                    // The last component may name a file: its 8.3 name.
                    if (std::shared_ptr<AliasDir> d = directory(parent))
                        if (const std::string* alias = d->alias_of(comp)) shown = *alias;
                }
            }
            if (out.back() != '\\') out += '\\';
            out += shown;
            if (parent.back() != '\\') parent += '\\';
            parent += comp;
            if (i <= real.size() || known) at = dirs_.child(at, comp);  // a file's name takes no number
        }
        // The way back, for to_real: kept where every component was found
        // as a subdirectory, so that the 8.3 path names this directory alone.
        if (every && out.size() > 3) {
            if (shown_.size() >= RECENT_DIRS) shown_.erase(shown_.begin());
            shown_.push_back({out, key, at});
        }
        return out;
    }

    // A directory to_alias showed: its 8.3 path, its real path, its number.
    struct Shown {
        std::string alias, real;
        uint32_t id;
    };

    FileSystem& in_;
    std::vector<std::pair<std::string, std::shared_ptr<AliasDir>>> recent_;  // oldest first
    DirTable dirs_;
    std::vector<Shown> shown_;  // oldest first
};

}  // namespace

std::unique_ptr<FileSystem> make_dos_view(FileSystem& inner) { return std::make_unique<DosView>(inner); }

}  // namespace qx::dos
