// Output for scripts: the listing as one JSON document (--json), or its
// names alone (--names, one a line; --zero, each ended by a NUL byte).
//
// This is an output back-end like the grid and the tree's rows: the
// listing reads, filters and sorts its entries as it always does, and
// hands them here instead of to the grid; the tree's walk hands its
// directories here instead of to its rows. Nothing is written to the
// screen: no header, no footer, no colour, no pause, no terminal query.
//
// The document is written as it is made, in pieces of 64 KB handed to
// standard output: an entry goes out as soon as the listing gives it (as
// it is read when the order allows it, else once sorted), and is released
// by the listing after. The failures of the run (a target that fails, a
// directory the tree cannot read) are gathered as they come and written
// at the end, in "errors", so the document is whole whatever failed.
//
// JSON text is always valid UTF-8: a name is written as its bytes where
// they are valid UTF-8, each byte that is not as U+FFFD; such a name also
// carries its stored bytes whole in "name_bytes" (base64). --names and
// --zero write the stored bytes as they are.
#include <array>
#include <cstdio>

#include "lister/lister.h"
#include "lister/output.h"
#include "platform/text.h"

namespace qx {

namespace {

// Pieces handed to standard output: large, and few calls.
constexpr size_t kPiece = 64 * 1024;

// Hands the text made so far to standard output once it is a piece.
void pass_on(Context& c) {
    if (c.script.out.size() < kPiece) return;
    c.con.write_stdout(c.script.out);
    c.script.out.clear();
}

void put_number(std::string& out, uint64_t n) {
    char buf[24];
    const int len = std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(n));
    out.append(buf, static_cast<size_t>(len));
}

// `"key":` after a comma unless it is the first of its object.
void key(std::string& out, const char* name, bool first = false) {
    if (!first) out += ',';
    out += '"';
    out += name;
    out += "\":";
}

// The file's host name of an entry: the name itself, or in the DOS program
// the long name its 8.3 alias stands for.
std::string stored_name(Context& c, const FileEntry& e) {
    if (!c.traits.name_fields) return e.name;
    const std::optional<std::string> host = c.fs.to_host_path(c.listing.finddir + e.name);
    if (!host) return e.name;
    const size_t cut = host->find_last_of('/');
    return cut == std::string::npos ? *host : host->substr(cut + 1);
}

// The JSON word of an entry's kind.
const char* kind_word(const FileEntry& e) {
    switch (e.kind) {
    case FileKind::Link:
    case FileKind::Orphan: return "symlink";
    case FileKind::Fifo: return "fifo";
    case FileKind::Socket: return "socket";
    case FileKind::BlockDevice: return "block";
    case FileKind::CharDevice: return "char";
    case FileKind::Plain:
    case FileKind::Executable: break;
    }
    return (e.attrib & ATTR_DIRECTORY) ? "directory" : "file";
}

// The host directory of a search pattern ("C:\SRC\*.TXT" gives "/src"),
// or the pattern's directory in PC form when no drive holds it.
std::string host_dir(Context& c, const std::string& pattern) {
    const size_t cut = pattern.find_last_of('\\');
    std::string dir = cut == std::string::npos ? pattern : pattern.substr(0, cut + 1);
    if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
    return c.fs.to_host_path(dir).value_or(dir);
}

// "volume": the label (null when there is none), the file system and the
// figures of the drive (null when they cannot be learned).
void put_volume(Context& c, const std::string& pc_dir) {
    std::string& out = c.script.out;
    key(out, "volume");
    out += '{';
    key(out, "label", true);
    if (c.listing.label) json_string(out, *c.listing.label);
    else out += "null";
    key(out, "filesystem");
    json_string(out, c.listing.fsys);
    DiskInfo d;
    const bool known = c.fs.get_dinfo(pc_dir, d);
    key(out, "total");
    if (known) put_number(out, d.sectors_per_unit * d.total_units * d.bytes_per_sector);
    else out += "null";
    key(out, "free");
    if (known) put_number(out, d.sectors_per_unit * d.free_units * d.bytes_per_sector);
    else out += "null";
    out += '}';
}

// The drive and directory of a pattern: "C:\SRC\*.*" gives "C:\SRC".
std::string pc_dir_of(const std::string& pattern) {
    const size_t cut = pattern.find_last_of('\\');
    if (cut == std::string::npos) return pattern;
    return pattern.substr(0, cut > 2 ? cut : cut + 1);
}

// A listing's head: a comma after the one before, "path", "display",
// "volume".
void listing_head(Context& c, const std::string& host, const std::string& display, const std::string& pc_dir) {
    std::string& out = c.script.out;
    if (!c.script.first_listing) out += ',';
    c.script.first_listing = false;
    out += "\n{";
    key(out, "path", true);
    json_string(out, host);
    key(out, "display");
    json_string(out, display);
    put_volume(c, pc_dir);
}

// A name for --names or --zero, with its end.
void put_name(Context& c, std::string_view name) {
    c.script.out.append(name);
    c.script.out += c.settings.script == ScriptOut::Zero ? '\0' : '\n';
    pass_on(c);
}

}  // namespace

void json_string(std::string& out, std::string_view text) {
    static constexpr char HEX[] = "0123456789abcdef";
    out += '"';
    size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\') {
            // A run of plain ASCII at once.
            size_t j = i + 1;
            while (j < text.size()) {
                const auto b = static_cast<unsigned char>(text[j]);
                if (b < 0x20 || b >= 0x80 || b == '"' || b == '\\') break;
                ++j;
            }
            out.append(text.substr(i, j - i));
            i = j;
            continue;
        }
        if (byte < 0x80) {
            out += '\\';
            switch (byte) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '\n': out += 'n'; break;
            case '\t': out += 't'; break;
            case '\r': out += 'r'; break;
            case '\b': out += 'b'; break;
            case '\f': out += 'f'; break;
            default:
                out += "u00";
                out += HEX[byte >> 4];
                out += HEX[byte & 15];
            }
            ++i;
            continue;
        }
        char32_t cp;
        const size_t len = decode_utf8(text.substr(i), cp);
        if (len == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD for a byte that begins no character
            ++i;
        } else {
            out.append(text.substr(i, len));
            i += len;
        }
    }
    out += '"';
}

std::string base64(std::string_view bytes) {
    static constexpr char DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                           static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out += DIGITS[(v >> s) & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (rest == 2) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out += DIGITS[(v >> 18) & 63];
        out += DIGITS[(v >> 12) & 63];
        out += rest == 2 ? DIGITS[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string rfc3339(int64_t when, int offset) {
    const int64_t local = when + offset;
    const int64_t days = local / 86400 - (local % 86400 < 0 ? 1 : 0);
    const int64_t secs = local - days * 86400;
    const CivilDate date = civil_date(days);
    const int64_t year = date.year;
    const int month = date.month, day = date.day;
    char buf[48];
    int len;
    // RFC 3339 holds four-digit years; a time beyond them is held to their ends.
    if (year < 0 || year > 9999) {
        len = std::snprintf(buf, sizeof buf, "%s", year < 0 ? "0000-01-01T00:00:00Z" : "9999-12-31T23:59:59Z");
    } else {
        len = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", static_cast<int>(year), static_cast<int>(month),
                            static_cast<int>(day), static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                            static_cast<int>(secs % 60));
        if (offset == 0) {
            len += std::snprintf(buf + len, sizeof buf - static_cast<size_t>(len), "Z");
        } else {
            const int a = offset < 0 ? -offset : offset;
            len += std::snprintf(buf + len, sizeof buf - static_cast<size_t>(len), "%c%02d:%02d", offset < 0 ? '-' : '+',
                                 a / 3600 % 100, a / 60 % 60);
        }
    }
    return std::string(buf, static_cast<size_t>(len));
}

bool script_mode(const Context& c) { return c.settings.script != ScriptOut::None; }

bool script_json(const Context& c) { return c.settings.script == ScriptOut::Json; }

bool script_streams(const Context& c) {
    return script_mode(c) && c.settings.foi->sorttype == SortType::None && !c.settings.foi->dirsfirst &&
           !description_file_open(c);
}

void script_begin(Context& c) {
    c.script.begun = true;
    if (!script_json(c)) return;
    std::string& out = c.script.out;
    out += "{\"schema\":\"quorvex/1\",\"program\":";
    json_string(out, std::string(c.traits.program) + " " + QX_VERSION);
    out += ",\"listings\":[";
}

void script_end(Context& c) {
    if (!c.script.begun) return;
    std::string& out = c.script.out;
    if (script_json(c)) {
        out += "\n],\"errors\":[";
        bool first = true;
        for (const ScriptState::Failure& f : c.script.errors) {
            out += first ? "\n{" : ",\n{";
            first = false;
            key(out, "target", true);
            json_string(out, f.target);
            key(out, "message");
            json_string(out, f.message);
            out += '}';
        }
        out += "\n]}\n";
    }
    c.script.begun = false;
    c.con.write_stdout(out);
    out.clear();
}

void script_failure(Context& c, std::string_view message) {
    if (!c.script.begun) return;
    const size_t start = message.find_first_not_of("\r\n ");
    const size_t end = message.find_last_not_of("\r\n ");
    if (start == std::string_view::npos) return;
    c.script.errors.push_back({c.script.target, std::string(message.substr(start, end - start + 1))});
}

void script_begin_listing(Context& c) {
    c.script.files = 0;
    c.script.bytes = 0;
    c.script.first_entry = true;
    if (!script_json(c)) return;
    listing_head(c, host_dir(c, c.listing.directname), c.listing.display, pc_dir_of(c.listing.directname));
    key(c.script.out, "entries");
    c.script.out += '[';
    c.script.listing_open = true;
}

void script_end_listing(Context& c) {
    if (!script_json(c) || !c.script.listing_open) return;
    std::string& out = c.script.out;
    out += "\n],\"totals\":{\"files\":";
    put_number(out, c.script.files);
    out += ",\"bytes\":";
    put_number(out, c.script.bytes);
    out += "}}";
    c.script.listing_open = false;
    pass_on(c);
}

void script_entry(Context& c, const FileEntry& e) {
    ++c.script.files;
    c.script.bytes += e.size;
    if (!script_json(c)) {
        put_name(c, e.name);
        return;
    }
    std::string& out = c.script.out;
    out += c.script.first_entry ? "\n{" : ",\n{";
    c.script.first_entry = false;
    const std::string stored = stored_name(c, e);
    key(out, "name", true);
    json_string(out, stored);
    if (!valid_utf8(stored)) {
        key(out, "name_bytes");
        out += '"';
        out += base64(stored);
        out += '"';
    }
    if (c.traits.name_fields) {
        key(out, "short_name");
        json_string(out, e.name);
    }
    key(out, "kind");
    out += '"';
    out += kind_word(e);
    out += '"';
    key(out, "size");
    put_number(out, e.size);
    key(out, "ea_size");
    put_number(out, static_cast<uint64_t>(std::max(c.fs.get_easize(c.listing.finddir, e.name), 0)));
    key(out, "modified");
    out += '"';
    out += rfc3339(e.mtime, c.sys.utc_offset(e.mtime));
    out += '"';
    key(out, "attributes");
    static constexpr std::array<std::pair<const char*, int>, 5> BITS = {{{"readonly", ATTR_READONLY},
                                                                         {"hidden", ATTR_HIDDEN},
                                                                         {"system", ATTR_SYSTEM},
                                                                         {"archive", ATTR_ARCHIVE},
                                                                         {"directory", ATTR_DIRECTORY}}};
    bool first = true;
    for (auto [word, bit] : BITS) {
        out += first ? '{' : ',';
        first = false;
        out += '"';
        out += word;
        out += (e.attrib & bit) ? "\":true" : "\":false";
    }
    out += '}';
    key(out, "description");
    if (has_text(c, e)) json_string(out, c.desc.descript[static_cast<size_t>(e.desc_index)]);
    else out += "null";
    if (e.kind == FileKind::Link || e.kind == FileKind::Orphan) {
        if (std::optional<std::string> target = c.fs.link_target(c.listing.finddir, e.name)) {
            key(out, "target");
            json_string(out, *target);
        }
    }
    out += '}';
    pass_on(c);
}

void script_begin_tree(Context& c, const std::string& rootpath) {
    c.script.tree_root = c.fs.to_host_path(rootpath).value_or(rootpath);
    c.script.tree_root_pc = rootpath;
    c.script.tree_names.clear();
    c.script.tree_open = 0;
    c.script.tree_first = true;
    if (!script_json(c)) {
        put_name(c, c.traits.name_fields ? rootpath : c.script.tree_root);
        return;
    }
    std::optional<std::string> label = c.fs.get_volume(rootpath);
    c.listing.label.reset();
    if (label && !label->empty()) c.listing.label = c.traits.dos_label ? dos_label(*label) : *label;
    listing_head(c, c.script.tree_root, rootpath, rootpath);
    std::string& out = c.script.out;
    key(out, "tree");
    // The root's name: the last component of its path (8.3 in the DOS
    // program), or the whole path of a drive's root.
    const std::string& shown = c.traits.name_fields ? rootpath : c.script.tree_root;
    const size_t cut = shown.find_last_of(c.traits.name_fields ? '\\' : '/');
    std::string name = cut == std::string::npos ? shown : shown.substr(cut + 1);
    if (name.empty()) name = shown;
    out += '{';
    key(out, "name", true);
    json_string(out, name);
    key(out, "path");
    json_string(out, c.script.tree_root);
    key(out, "children");
    out += '[';
}

void script_tree_node(Context& c, int depth, const std::string& name, bool link) {
    ScriptState& s = c.script;
    s.tree_names.resize(static_cast<size_t>(depth) - 1);
    s.tree_names.push_back(name);
    // The node's path: the root's and the names below it; in the DOS
    // program, whose names are 8.3 aliases, asked of the file system.
    std::string path;
    if (c.traits.name_fields) {
        std::string pc = s.tree_root_pc;
        for (const std::string& n : s.tree_names) pc += (pc.back() == '\\' ? "" : "\\") + n;
        if (!script_json(c)) {
            put_name(c, pc);
            return;
        }
        path = c.fs.to_host_path(pc).value_or(pc);
    } else {
        path = s.tree_root;
        for (const std::string& n : s.tree_names) {
            if (path.empty() || path.back() != '/') path += '/';
            path += n;
        }
        if (!script_json(c)) {
            put_name(c, path);
            return;
        }
    }
    std::string& out = s.out;
    for (; s.tree_open > depth - 1; --s.tree_open) {
        out += "]}";
        s.tree_first = false;
    }
    out += s.tree_first ? "\n{" : ",\n{";
    key(out, "name", true);
    json_string(out, name);
    key(out, "path");
    json_string(out, path);
    if (link) {
        key(out, "target");
        std::string pc = s.tree_root_pc;
        for (size_t i = 0; i + 1 < s.tree_names.size(); ++i) pc += (pc.back() == '\\' ? "" : "\\") + s.tree_names[i];
        if (pc.back() != '\\') pc += '\\';
        const std::optional<std::string> target = c.fs.link_target(pc, name);
        if (target) json_string(out, *target);
        else out += "null";
        out += '}';
        s.tree_first = false;
    } else {
        key(out, "children");
        out += '[';
        s.tree_open = depth;
        s.tree_first = true;
    }
    pass_on(c);
}

void script_end_tree(Context& c, int directories) {
    if (!script_json(c)) return;
    ScriptState& s = c.script;
    std::string& out = s.out;
    for (; s.tree_open > 0; --s.tree_open) out += "]}";
    out += "]},\"totals\":{\"directories\":";
    put_number(out, static_cast<uint64_t>(std::max(directories, 0)));
    out += "}}";
    pass_on(c);
}

}  // namespace qx
