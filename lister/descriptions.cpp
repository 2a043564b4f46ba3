// Description files: FILES.BBS or DESCRIPT.ION beside the listed entries.
//
// The file is chosen when a listing starts, read at its first entry, and
// indexed once: every line is filed under its first word, upper-cased, and
// lines that share a first word are chained in file order. A lookup is then
// one hash probe and a walk over the few lines of that chain, so a directory
// of many entries with a long description file stays linear.
//
// A name's line is the first line that begins with the name followed by a
// blank or by the end of the line. Only line starts count (a name met inside
// another line or inside a longer name never answers), and FILE.C never takes
// the line of FILE.COM. A line that holds the name alone gives no text; the
// search does not run on into the next line.
//
// Texts are host text. One that is not valid UTF-8 is code page 437 and is
// converted for a UTF-8 terminal after the byte filters have run; control
// characters are escaped when the text is drawn. The 39-character pieces of
// the drawing count display cells and never split a character.
#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lister/lister.h"
#include "lister/output.h"
#include "platform/text.h"

namespace qx {

namespace {

constexpr size_t TEXT_MAX = 1024;   // longest text taken from a line
constexpr int PIECE_CELLS = 39;      // width of the description column
constexpr uint32_t NO_LINE = UINT32_MAX;

// Lines of the description file, filed by their first word.
struct DescIndex {
    struct Chain {
        uint32_t first;  // first line with this first word
        uint32_t last;   // last one, where the next is appended
    };
    std::unordered_map<std::string_view, Chain> words;  // keys point into Context::compare_buffer
    std::vector<size_t> start;                          // offset of each filed line
    std::vector<uint32_t> next;                         // next line with the same first word
};

bool is_line_end(char ch) { return ch == '\r' || ch == '\n'; }

char upper_ascii(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch; }

std::string upper_copy(std::string_view text) {
    std::string out(text);
    for (char& ch : out) ch = upper_ascii(ch);
    return out;
}

// The drive and directory of a listing pattern, ending in "\" (or in ":"
// for a pattern relative to a drive's current directory).
std::string directory_of(const std::string& pattern) {
    size_t cut = pattern.find_last_of('\\');
    if (cut == std::string::npos) cut = pattern.find(':');
    return cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
}

// Reads the file `name` of `dir` when a search with mask 0x37 finds it:
// true when found, with `readable` telling whether its text is in `out`.
bool find_and_read(Context& c, const std::string& dir, const char* name, std::string& out, bool& readable) {
    FindData fd;
    SearchHandle h;
    readable = false;
    if (c.fs.find_first(dir + name, 0x37, fd, h) != 0) return false;
    out.clear();
    readable = c.fs.read_file(dir + fd.name, out);
    if (readable) c.desc_path = dir + fd.name;
    return true;
}

DescIndex* index_of(Context& c) { return static_cast<DescIndex*>(c.desc_lookup.get()); }

void build_index(Context& c) {
    auto idx = std::make_shared<DescIndex>();
    const std::string& b = c.compare_buffer;
    const size_t n = b.size();
    size_t lines = static_cast<size_t>(std::count(b.begin(), b.end(), '\n')) + 1;
    idx->words.reserve(lines);
    idx->start.reserve(lines);
    idx->next.reserve(lines);
    size_t i = 0;
    while (i < n) {
        size_t j = i;
        while (j < n && b[j] != ' ' && !is_line_end(b[j])) ++j;
        if (j > i && idx->start.size() < NO_LINE) {
            uint32_t line = static_cast<uint32_t>(idx->start.size());
            idx->start.push_back(i);
            idx->next.push_back(NO_LINE);
            auto [it, fresh] = idx->words.try_emplace(std::string_view(b).substr(i, j - i), DescIndex::Chain{line, line});
            if (!fresh) {
                idx->next[it->second.last] = line;
                it->second.last = line;
            }
        }
        while (j < n && !is_line_end(b[j])) ++j;
        i = j + 1;
    }
    c.desc_lookup = std::move(idx);
}

// The text of a line from `from` to its end, at most TEXT_MAX bytes, cut on
// a character boundary when the line is UTF-8.
std::string line_text(const std::string& buf, size_t from) {
    size_t end = from;
    while (end < buf.size() && !is_line_end(buf[end])) ++end;
    std::string_view line = std::string_view(buf).substr(from, end - from);
    if (line.size() > TEXT_MAX) {
        size_t cut = TEXT_MAX;
        if (valid_utf8(line)) {
            while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        }
        line = line.substr(0, cut);
    }
    return std::string(line);
}

// Length in bytes and display cells of the character at `pos`.
size_t char_at(std::string_view text, size_t pos, bool utf8, int& cells) {
    cells = 1;
    unsigned char b0 = static_cast<unsigned char>(text[pos]);
    if (!utf8 || b0 < 0x80) return 1;
    size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
    if (len == 1 || pos + len > text.size() || !valid_utf8(text.substr(pos, len))) return 1;
    char32_t cp = len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[pos + k]) & 0x3F);
    cells = cell_width(cp);
    return len;
}

}  // namespace

void choose_description_file(Context& c, const std::string& path) {
    c.options.is_ndos = 0;
    c.options.is_files_bbs = 0;
    c.desc_open = false;
    c.desc_path.clear();
    c.desc_buffer.clear();
    if (c.variant == Variant::Dos) return;  // the DOS program has no descriptions

    // A file that is found but cannot be read counts as absent; reading it
    // here is how this host opens it.
    const std::string dir = directory_of(path);
    bool readable = false;
    if (find_and_read(c, dir, "DESCRIPT.ION", c.desc_buffer, readable)) c.options.is_ndos = readable ? 1 : 0;
    std::string bbs;
    if (find_and_read(c, dir, "FILES.BBS", bbs, readable)) {
        c.options.is_ndos = 0;
        c.options.is_files_bbs = readable ? 1 : 0;
        c.desc_buffer = std::move(bbs);
    }
    c.desc_open = c.options.is_ndos || c.options.is_files_bbs;
    if (!c.desc_open) {
        c.desc_buffer.clear();
        c.desc_path.clear();
    }
}

void decide_descriptions(Context& c) {
    if (!c.desc_open || c.desc_read) return;
    const bool wanted = c.columns == 1 || (c.foi->autoselect && c.foi->autodesc);
    const bool read = wanted ? c.r_option == 0 : c.r_option == 1;
    if (read) {
        read_descriptions(c);
    } else {
        // Left unread: the file stays in use for the layout, its text is not needed.
        std::string().swap(c.desc_buffer);
    }
}

bool read_descriptions(Context& c) {
    if (c.desc_read) return true;
    if (!c.desc_open) return false;
    try {
        // Read in text mode: a Ctrl-Z ends the text.
        size_t eof = c.desc_buffer.find('\x1A');
        if (eof != std::string::npos) c.desc_buffer.resize(eof);
        c.compare_buffer = upper_copy(c.desc_buffer);
        build_index(c);
    } catch (const std::bad_alloc&) {
        c.options.is_ndos = 0;
        c.options.is_files_bbs = 0;
        c.desc_open = false;
        std::string().swap(c.desc_buffer);
        std::string().swap(c.compare_buffer);
        c.desc_lookup.reset();
        return false;
    }
    c.desc_read = true;
    return true;
}

bool grab_description(Context& c, const std::string& name, std::string& out) {
    const DescIndex* idx = index_of(c);
    if (!c.desc_read || !idx || name.empty()) return false;
    const std::string key = upper_copy(name);
    const std::string_view word = std::string_view(key).substr(0, key.find(' '));
    auto it = idx->words.find(word);
    if (it == idx->words.end()) return false;

    const std::string& b = c.compare_buffer;
    for (uint32_t line = it->second.first; line != NO_LINE; line = idx->next[line]) {
        const size_t pos = idx->start[line];
        if (b.compare(pos, key.size(), key) != 0) continue;
        const size_t after = pos + key.size();
        if (after >= b.size() || is_line_end(b[after])) return false;  // the name alone: no text
        if (b[after] != ' ') continue;                                  // a longer name
        out = line_text(c.desc_buffer, after + 1);
        if (c.foi->stripfield) strip_field(out);
        if (c.foi->hibitfilter) strip_ascii(out);
        if (c.utf8 && !valid_utf8(out)) out = cp437_to_utf8(out);
        return true;
    }
    return false;
}

void strip_field(std::string& text) {
    size_t i = 0;
    while (i < text.size() && i <= 9 && text[i] == ' ') ++i;
    if (i > 9 || i >= text.size() || text[i] != '[') return;
    const size_t close = text.find(']', i);
    if (close == std::string::npos) {
        text.clear();
        return;
    }
    size_t k = close + 1;
    while (k < text.size() && text[k] == ' ') ++k;
    text.erase(0, k);
}

void strip_ascii(std::string& text) {
    std::erase_if(text, [](char ch) {
        const unsigned char b = static_cast<unsigned char>(ch);
        return b < 0x20 || b > 0x7E;
    });
}

void keep_description(Context& c, FileEntry& e) {
    if (!c.options.is_ndos && !c.options.is_files_bbs) return;
    if (c.columns != 1 && !(c.foi->autoselect && c.foi->autodesc)) return;
    std::string text;
    if (!grab_description(c, e.name, text)) return;
    try {
        c.descript.push_back(std::move(text));
    } catch (const std::bad_alloc&) {
        return;  // this entry goes without its description
    }
    e.desc_index = c.num_descriptions++;
}

std::vector<std::string_view> description_pieces(std::string_view text, int describemax, bool utf8) {
    std::vector<std::string_view> pieces;
    size_t s = 0;
    const size_t n = text.size();
    while (s < n) {
        size_t e = s;
        int used = 0, cells = 0;
        while (e < n) {
            const size_t len = char_at(text, e, utf8, cells);
            if (used + cells > PIECE_CELLS) break;
            used += cells;
            e += len;
        }
        if (e == s) e = s + char_at(text, s, utf8, cells);
        // A full piece that would end inside a word ends at its last blank,
        // unless its only blank is its first character: then it is cut hard.
        if (e < n && text[e] != ' ') {
            const size_t first_len = char_at(text, s, utf8, cells);
            const size_t blank = text.substr(0, e).find_last_of(' ');
            if (blank != std::string_view::npos && blank >= s + first_len) e = blank + 1;
        }
        std::string_view piece = text.substr(s, e - s);
        piece.remove_prefix(std::min(piece.find_first_not_of(' '), piece.size()));
        pieces.push_back(piece);
        if (describemax > 0 && static_cast<int>(pieces.size()) >= describemax) break;
        s = e;
    }
    return pieces;
}

int display_description(Context& c, std::string& text, int color) {
    text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
    const std::string safe = escape_text(text, c.utf8);
    const std::vector<std::string_view> pieces = description_pieces(safe, c.foi->describemax, c.utf8);
    for (size_t k = 0; k < pieces.size(); ++k) {
        if (k > 0 && page_pause(c, color)) return 1;
        put_text(c, pieces[k]);
    }
    return -1;
}

}  // namespace qx
