// Description files: FILES.BBS or DESCRIPT.ION beside the listed entries.
//
// The file is chosen when a listing starts and read once the directory has
// been read, and only when the layout shows descriptions. It is read in
// pieces and never held whole: a line is kept only when its first word
// begins the name of a listed entry, so the memory taken is bounded by the
// names and texts of the listing, whatever the file's size. Should even that
// memory fail, the listing goes on without descriptions.
//
// A name's line is the first line that begins with the name followed by a
// blank or by the end of the line. Only line starts count (a name met inside
// another line or inside a longer name never answers), and FILE.C never takes
// the line of FILE.COM. A line that holds the name alone gives no text; the
// search does not run on into the next line. A Ctrl-Z ends the file.
//
// Texts are host text. One that is not valid UTF-8 is code page 437 and is
// converted for a UTF-8 terminal after the byte filters have run; control
// characters are escaped when the text is drawn. The 39-character pieces of
// the drawing count display cells and never split a character.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "lister/lister.h"
#include "lister/output.h"
#include "platform/text.h"

namespace qx {

namespace {

constexpr size_t TEXT_MAX = 1024;   // longest text taken from a line
constexpr int PIECE_CELLS = 39;      // width of the description column

// The drive and directory of a listing pattern, ending in "\" (or in ":"
// for a pattern relative to a drive's current directory).
std::string directory_of(const std::string& pattern) {
    size_t cut = pattern.find_last_of('\\');
    if (cut == std::string::npos) cut = pattern.find(':');
    return cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
}

// The file `name` of `dir` when a search with mask 0x37 finds it: true when
// found, with `readable` telling whether it is a file that can be read.
bool find_file(Context& c, const std::string& dir, const char* name, std::string& path, bool& readable) {
    FindData fd;
    SearchHandle h;
    readable = false;
    if (c.fs.find_first(dir + name, 0x37, fd, h) != 0) return false;
    path = dir + fd.name;
    readable = c.fs.read_file_pieces(path, {});
    return true;
}

// A text of at most TEXT_MAX bytes, cut on a character boundary when it is
// UTF-8. `text` may hold a few bytes more than TEXT_MAX, enough to tell.
std::string_view cut_text(std::string_view text) {
    if (text.size() <= TEXT_MAX) return text;
    size_t cut = TEXT_MAX;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    char32_t cp;
    if (valid_utf8(text.substr(0, cut)) && decode_utf8(text.substr(cut), cp) != 0) return text.substr(0, cut);
    return text.substr(0, TEXT_MAX);
}

// Length in bytes and display cells of the character at `pos`.
size_t char_at(std::string_view text, size_t pos, bool utf8, int& cells) {
    cells = 1;
    if (!utf8 || static_cast<unsigned char>(text[pos]) < 0x80) return 1;
    char32_t cp;
    const size_t len = decode_utf8(text.substr(pos), cp);
    if (len == 0) return 1;
    cells = cell_width(cp);
    return len;
}

}  // namespace

namespace {

size_t case_blind_hash(std::string_view s) {
    size_t h = 14695981039346656037u;
    for (char ch : s) h = (h ^ static_cast<unsigned char>(ascii_upper(ch))) * 1099511628211u;
    return h;
}

}  // namespace

DescriptionMatcher::DescriptionMatcher(std::vector<std::string> names)
    : names_(std::move(names)), texts_(names_.size()) {
    size_t slots = 16;
    while (slots < 2 * names_.size()) slots <<= 1;
    slots_.assign(slots, 0);
    wanted_.reserve(names_.size());
    size_t longest = 0;
    for (size_t i = 0; i < names_.size(); ++i) {
        const std::string_view key = names_[i];
        const size_t blank = key.find(' ');
        if (key.empty() || blank == 0) continue;  // no line can begin with it
        longest = std::max(longest, key.size());
        const std::string_view word = key.substr(0, blank);
        uint32_t w = find_word(word);
        if (w == NONE) {
            w = static_cast<uint32_t>(words_.size());
            words_.push_back({word, NONE});
            size_t at = case_blind_hash(word) & (slots_.size() - 1);
            while (slots_[at] != 0) at = (at + 1) & (slots_.size() - 1);
            slots_[at] = w + 1;
        }
        wanted_.push_back({key, static_cast<uint32_t>(i), words_[w].first});
        words_[w].first = static_cast<uint32_t>(wanted_.size() - 1);
        ++pending_;
    }
    // The name, the blank after it and a text, with room to cut it right.
    head_limit_ = longest + 1 + TEXT_MAX + 3;
}

uint32_t DescriptionMatcher::find_word(std::string_view word) const {
    for (size_t at = case_blind_hash(word) & (slots_.size() - 1); slots_[at] != 0; at = (at + 1) & (slots_.size() - 1))
        if (equal_ignoring_case(words_[slots_[at] - 1].word, word)) return slots_[at] - 1;
    return NONE;
}

bool DescriptionMatcher::feed(std::string_view piece) {
    if (ended_ || pending_ == 0) return false;
    const char* p = piece.data();
    const char* const end = p + piece.size();
    const void* eof = std::memchr(p, '\x1A', piece.size());
    const char* const text_end = eof ? static_cast<const char*>(eof) : end;
    // The next CR and LF at or after `p` (text_end when there is none),
    // each searched for again only once it has been passed.
    const char* cr = nullptr;
    const char* lf = nullptr;
    auto next = [&](char ch, const char*& at) {
        if (!at || at < p) {
            const void* hit = std::memchr(p, ch, static_cast<size_t>(text_end - p));
            at = hit ? static_cast<const char*>(hit) : text_end;
        }
        return at;
    };
    while (pending_ > 0) {
        const char* stop = std::min(next('\r', cr), next('\n', lf));
        if (!skipping_) {
            head_.append(p, std::min(head_limit_ - head_.size(), static_cast<size_t>(stop - p)));
            if (head_.size() == head_limit_) {
                // The head holds all that any name can take from this line.
                match_line(false);
                skipping_ = true;
            }
        }
        if (stop == end) return true;  // the line goes on in the next piece
        if (!skipping_) match_line(true);
        head_.clear();
        skipping_ = false;
        if (stop == text_end) {
            ended_ = true;  // a Ctrl-Z ends the file
            return false;
        }
        p = stop + 1;
    }
    return false;
}

void DescriptionMatcher::finish() {
    if (!skipping_ && !ended_ && !head_.empty()) match_line(true);
    head_.clear();
    skipping_ = true;
}

void DescriptionMatcher::match_line(bool line_ended) {
    const size_t blank = head_.find(' ');
    const std::string_view word = std::string_view(head_).substr(0, blank);
    if (word.empty()) return;
    const uint32_t w = find_word(word);
    if (w == NONE) return;
    for (uint32_t* link = &words_[w].first; *link != NONE;) {
        const Wanted& name = wanted_[*link];
        const std::string_view key = name.key;
        const bool begins = starts_with_ignoring_case(head_, key);
        const size_t after = key.size();
        if (!begins || (after < head_.size() && head_[after] != ' ') || (after == head_.size() && !line_ended)) {
            link = &wanted_[*link].next;  // another name, or a longer one
            continue;
        }
        // The first line of a name is its line; the name alone gives no text.
        if (after < head_.size()) texts_[name.index] = std::string(cut_text(std::string_view(head_).substr(after + 1)));
        *link = name.next;
        --pending_;
    }
}

void clean_description(const Context& c, std::string& text) {
    if (c.settings.foi->stripfield) strip_field(text);
    if (c.settings.foi->hibitfilter) strip_ascii(text);
    if (c.term.utf8 && !valid_utf8(text)) text = cp437_to_utf8(text);
}

void choose_description_file(Context& c, const std::string& path) {
    c.settings.options.is_ndos = 0;
    c.settings.options.is_files_bbs = 0;
    c.desc.desc_open = false;
    c.desc.desc_path.clear();
    if (!c.traits.descriptions) return;

    // A file that is found but cannot be read (or is no regular file) counts
    // as absent.
    const std::string dir = directory_of(path);
    std::string found;
    bool readable = false;
    if (find_file(c, dir, "DESCRIPT.ION", found, readable) && readable) {
        c.settings.options.is_ndos = 1;
        c.desc.desc_path = found;
    }
    if (find_file(c, dir, "FILES.BBS", found, readable)) {
        c.settings.options.is_ndos = 0;
        c.settings.options.is_files_bbs = readable ? 1 : 0;
        c.desc.desc_path = readable ? found : std::string();
    }
    c.desc.desc_open = c.settings.options.is_ndos || c.settings.options.is_files_bbs;
}

void attach_descriptions(Context& c) {
    if (!c.desc.desc_open) return;
    // Descriptions are shown in one column, or where AutoDescribe lets the
    // automatic choice make one; /R turns them off. Otherwise the file stays
    // in use for the layout and is not read.
    const bool shown = c.settings.columns == 1 || (c.settings.foi->autoselect && c.settings.foi->autodesc);
    if (!shown || c.settings.r_option != 0 || c.listing.count <= 0) return;
    const size_t held = std::min(static_cast<size_t>(c.listing.count), c.listing.show.size());
    try {
        std::vector<std::string> names;
        names.reserve(held);
        for (size_t i = 0; i < held; ++i) names.push_back(c.listing.show[i] ? c.listing.show[i]->name : std::string());
        DescriptionMatcher matcher(std::move(names));
        if (!c.fs.read_file_pieces(c.desc.desc_path, [&](std::string_view piece) { return matcher.feed(piece); })) return;
        matcher.finish();
        for (size_t i = 0; i < held; ++i) {
            std::optional<std::string>& text = matcher.text(i);
            if (!text || !c.listing.show[i]) continue;
            clean_description(c, *text);
            c.desc.descript.push_back(std::move(*text));
            c.listing.show[i]->desc_index = c.desc.num_descriptions++;
        }
    } catch (const std::bad_alloc&) {
        // No memory for the texts: the listing goes on without descriptions.
        c.settings.options.is_ndos = 0;
        c.settings.options.is_files_bbs = 0;
        c.desc.desc_open = false;
        for (size_t i = 0; i < held; ++i)
            if (c.listing.show[i]) c.listing.show[i]->desc_index = -1;
        std::vector<std::string>().swap(c.desc.descript);
        c.desc.num_descriptions = 0;
    }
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

PauseReply display_description(Context& c, std::string& text, int color) {
    text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
    std::string escaped;
    std::string_view safe = text;
    if (!printable_ascii(text)) safe = escaped = escape_text(text, c.term.utf8);
    const std::vector<std::string_view> pieces = description_pieces(safe, c.settings.foi->describemax, c.term.utf8);
    for (size_t k = 0; k < pieces.size(); ++k) {
        if (k > 0 && page_pause(c, color)) return PauseReply::Quit;
        put_text(c, pieces[k]);
    }
    return PauseReply::GoOn;
}

}  // namespace qx
