// Description files: FILES.BBS or DESCRIPT.ION beside the listed entries.
//
// The file is chosen when a listing starts and read only when the layout
// shows descriptions: on a thread of its own while the entries are read,
// where the file system gives the names of the search, else once the
// directory has been read. It is read in pieces and never held whole: a line
// is kept only when its first word begins the name of a listed entry (or of
// a match of the search), so the memory taken is bounded by the names and
// texts of the listing, whatever the file's size. The texts are packed in
// one store. Should even that memory fail, the listing goes on without
// descriptions.
//
// A name's line is the first line that begins with the name followed by a
// blank or by the end of the line; a line may also begin with the name in
// double quotes, as names that hold blanks are written ("my file.txt" text).
// Only line starts count (a name met inside another line or inside a longer
// name never answers), and FILE.C never takes the line of FILE.COM. The text
// begins after the blank that follows the name: a line that holds the name
// alone gives no text (and the search does not run on into the next line),
// while the name and a blank give an empty one. A Ctrl-Z ends the file.
//
// Texts are host text. One that is not valid UTF-8 is code page 437 and is
// converted for a UTF-8 terminal after the byte filters have run; control
// characters are escaped when the text is drawn. The 39-character pieces of
// the drawing count display cells and never split a character.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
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
// found, with `is_file` telling whether it is no directory. The file is not
// opened: whether it can be read is learned where a layout needs it.
bool find_file(Context& c, const std::string& dir, const char* name, std::string& path, bool& is_file) {
    FindData fd;
    SearchHandle h;
    is_file = false;
    if (c.fs.find_first(dir + name, 0x37, fd, h) != 0) return false;
    path = dir + fd.name;
    is_file = !(fd.attrib & ATTR_DIRECTORY);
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

// A hash of `s` that is the same for texts equal without regard to ASCII
// case: each byte is taken with its 0x20 bit cleared, which folds the
// letters (and makes a few other bytes alike), eight bytes at a time.
uint64_t case_blind_hash(std::string_view s) {
    constexpr uint64_t FOLD = ~0x2020202020202020u;
    constexpr uint64_t MUL = 0xFF51AFD7ED558CCDu;
    uint64_t h = s.size() * 0x9E3779B97F4A7C15u;
    for (size_t i = 0; i < s.size(); i += 8) {
        uint64_t w = 0;
        std::memcpy(&w, s.data() + i, std::min<size_t>(8, s.size() - i));
        h = (h ^ (w & FOLD)) * MUL;
        h ^= h >> 32;
    }
    h *= 0xC4CEB9FE1A85EC53u;
    return h ^ (h >> 29);
}

}  // namespace

std::string_view TextStore::add(std::string_view text) {
    if (capacity_ - used_ < text.size() || blocks_.empty()) {
        const size_t size = std::max(BLOCK, text.size());
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        capacity_ = size;
        used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    used_ += text.size();
    return {at, text.size()};
}

void TextStore::clear() {
    blocks_.clear();
    used_ = capacity_ = 0;
}

DescriptionMatcher::DescriptionMatcher(std::vector<std::string_view> names)
    : names_(std::move(names)),
      texts_(names_.size()),
      next_(names_.size(), NONE),
      first_(names_.size(), NONE),
      awaited_(names_.size(), 0) {
    size_t slots = 16;
    while (slots < 2 * names_.size()) slots <<= 1;
    slots_.assign(slots, Slot{});
    size_t longest = 0;
    for (size_t i = 0; i < names_.size(); ++i) {
        const std::string_view key = names_[i];
        if (key.empty()) continue;  // no line can begin with it
        const size_t blank = key.find(' ');
        longest = std::max(longest, key.size());
        const std::string_view word = key.substr(0, blank);
        const uint64_t hash = case_blind_hash(word);
        uint32_t* first = find_word(word, hash);
        if (!first) {
            size_t at = hash & (slots_.size() - 1);
            while (slots_[at].owner != 0) at = (at + 1) & (slots_.size() - 1);
            slots_[at] = {static_cast<uint32_t>(i + 1), static_cast<uint32_t>(hash >> 32)};
            first = &first_[i];
        }
        next_[i] = *first;
        *first = static_cast<uint32_t>(i);
        awaited_[i] = 1;
        ++pending_;
    }
    // The name in its quotes, the blank after it and a text, with room to
    // cut it right.
    head_limit_ = longest + 2 + 1 + TEXT_MAX + 3;
}

uint32_t* DescriptionMatcher::find_word(std::string_view word, uint64_t hash) {
    const auto check = static_cast<uint32_t>(hash >> 32);
    for (size_t at = hash & (slots_.size() - 1); slots_[at].owner != 0; at = (at + 1) & (slots_.size() - 1)) {
        if (slots_[at].check != check) continue;
        const uint32_t owner = slots_[at].owner - 1;
        const std::string_view name = names_[owner];
        // The owner's first word is `word` when the name begins with it and
        // goes on, if at all, with a blank.
        if (name.size() >= word.size() && (name.size() == word.size() || name[word.size()] == ' ') &&
            equal_ignoring_case(name.substr(0, word.size()), word))
            return &first_[owner];
    }
    return nullptr;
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
    // The piece is gone through whole, so that the names not awaited find
    // their lines in all that was read, wherever the last awaited one was.
    for (;;) {
        const char* stop = std::min(next('\r', cr), next('\n', lf));
        if (!skipping_) {
            const size_t length = static_cast<size_t>(stop - p);
            if (head_.empty() && stop != end) {
                // A whole line of this piece: matched where it stands.
                if (length >= head_limit_) match_line({p, head_limit_}, false);
                else match_line({p, length}, true);
            } else {
                head_.append(p, std::min(head_limit_ - head_.size(), length));
                if (head_.size() == head_limit_) {
                    // The head holds all that any name can take from this line.
                    match_line(head_, false);
                    skipping_ = true;
                } else if (stop != end) {
                    match_line(head_, true);
                }
            }
        }
        if (stop == end) {
            if (pending_ > 0) return true;  // the line goes on in the next piece
            // Nothing more is read: a line cut here is no line.
            head_.clear();
            skipping_ = true;
            return false;
        }
        head_.clear();
        skipping_ = false;
        if (stop == text_end) {
            ended_ = true;  // a Ctrl-Z ends the file
            return false;
        }
        p = stop + 1;
    }
}

void DescriptionMatcher::await_only(const std::vector<std::string_view>& listed) {
    size_t k = 0;
    for (size_t i = 0; i < names_.size(); ++i) {
        const bool is_listed = k < listed.size() && names_[i] == listed[k];
        if (is_listed) ++k;
        if (!is_listed && awaited_[i]) {
            awaited_[i] = 0;
            --pending_;
        }
    }
}

void DescriptionMatcher::finish() {
    if (!skipping_ && !ended_ && !head_.empty()) match_line(head_, true);
    head_.clear();
    skipping_ = true;
}

void DescriptionMatcher::clean(const DescriptionCleaning& how) {
    std::string cleaned;
    for (std::string_view& text : texts_) {
        if (!text.data() || how.leaves(text)) continue;
        cleaned.assign(text);
        how.apply(cleaned);
        text = store_.add(cleaned);
    }
}

void DescriptionMatcher::match_line(std::string_view head, bool line_ended) {
    // A line that begins with a name in double quotes, followed by a blank
    // or by the end of the line: the quoted text is the whole name. Any
    // other line begins with the name itself.
    std::string_view quoted;
    bool is_quoted = false;
    if (!head.empty() && head[0] == '"') {
        const size_t close = head.find('"', 1);
        if (close != std::string_view::npos && (close + 1 < head.size() ? head[close + 1] == ' ' : line_ended)) {
            quoted = head.substr(1, close - 1);
            is_quoted = true;
        }
    }
    const std::string_view words = is_quoted ? quoted : head;
    const std::string_view word = words.substr(0, words.find(' '));
    if (word.empty() && !is_quoted) return;
    for (uint32_t* link = find_word(word, case_blind_hash(word)); link && *link != NONE;) {
        const uint32_t i = *link;
        const std::string_view key = names_[i];
        // Where the line goes on after the name.
        size_t after = key.size();
        bool match = false;
        if (is_quoted) {
            match = key.size() == quoted.size() && equal_ignoring_case(key, quoted);
            after = key.size() + 2;
        } else {
            match = starts_with_ignoring_case(head, key) && (after < head.size() ? head[after] == ' ' : line_ended);
        }
        if (!match) {
            link = &next_[i];  // another name, or a longer one
            continue;
        }
        // The first line of a name is its line; the name alone gives no text.
        if (after < head.size()) texts_[i] = store_.add(cut_text(head.substr(after + 1)));
        *link = next_[i];
        if (awaited_[i]) {
            awaited_[i] = 0;
            --pending_;
        }
    }
}

DescriptionCleaning::DescriptionCleaning(const Context& c)
    : stripfield(c.settings.foi->stripfield != 0), hibitfilter(c.settings.foi->hibitfilter != 0), utf8(c.term.utf8) {}

bool DescriptionCleaning::leaves(std::string_view text) const {
    if (stripfield) {
        // strip_field acts on a "[" after at most nine blanks.
        const size_t at = text.substr(0, 10).find_first_not_of(' ');
        if (at != std::string_view::npos && text[at] == '[') return false;
    }
    if (printable_ascii(text)) return true;
    return !hibitfilter && !(utf8 && !valid_utf8(text));
}

void DescriptionCleaning::apply(std::string& text) const {
    if (stripfield) strip_field(text);
    if (hibitfilter) strip_ascii(text);
    if (utf8 && !valid_utf8(text)) text = cp437_to_utf8(text);
}

void clean_description(const Context& c, std::string& text) { DescriptionCleaning(c).apply(text); }

void choose_description_file(Context& c, const std::string& path) {
    c.desc.is_ndos = 0;
    c.desc.is_files_bbs = 0;
    c.desc.desc_open = false;
    c.desc.desc_path.clear();
    c.desc.from_attrs = false;
    if (!c.traits.descriptions) return;

    // A directory under the name counts as absent; so does a file that
    // cannot be read (or is no regular file), once that is tried.
    const std::string dir = directory_of(path);
    std::string found;
    bool is_file = false;
    if (find_file(c, dir, "DESCRIPT.ION", found, is_file) && is_file) {
        c.desc.is_ndos = 1;
        c.desc.desc_path = found;
    }
    if (find_file(c, dir, "FILES.BBS", found, is_file)) {
        c.desc.is_ndos = 0;
        c.desc.is_files_bbs = is_file ? 1 : 0;
        c.desc.desc_path = is_file ? found : std::string();
    }
    c.desc.desc_open = c.desc.is_ndos || c.desc.is_files_bbs;
}

namespace {

// Whether the listing looks its entries up: with one column requested, or
// where AutoDescribe lets the automatic choice make one; /R turns it off.
// Decided with the count of columns asked for, before the automatic choice.
bool descriptions_wanted(const Context& c) {
    return (c.listing.columns == 1 || (c.settings.foi->autoselect && c.settings.foi->autodesc)) && c.settings.r_option == 0;
}

// The description file is no longer in use: absent, or found unreadable.
void drop_file(Context& c) {
    c.desc.is_ndos = 0;
    c.desc.is_files_bbs = 0;
    c.desc.desc_open = false;
}

// Gives the held entries the texts `m` found, which become the listing's
// texts. The matcher's names hold the name of every held entry in the order
// the entries were read, and maybe more names between them.
void keep_texts(Context& c, DescriptionMatcher& m, size_t held) {
    std::vector<std::string_view>& texts = m.texts();
    size_t k = 0;
    for (size_t i = 0; i < held; ++i) {
        FileEntry* e = c.listing.show[i].get();
        if (!e) continue;
        while (k < m.size() && m.name(k) != e->name) ++k;
        if (k == m.size()) break;
        if (texts[k].data()) {
            e->desc_index = static_cast<int>(k);
            ++c.desc.num_descriptions;
        }
        ++k;
    }
    c.desc.descript = std::move(texts);
    c.desc.store = std::move(m.store());
}

}  // namespace

DescriptionReading::DescriptionReading(Workers& pool, FileSystem& fs, const std::string& path,
                                       std::shared_ptr<const NameList> names, DescriptionCleaning how)
    : names_(std::move(names)) {
    // Started ahead of the entries' shares: the listing waits for the texts
    // once its entries are read, and behind those shares the file would be
    // read only after them.
    job_ = pool.start(1, [this, &fs, path, how](std::stop_token stop) {
        std::vector<std::string_view> names;
        names.reserve(names_->size());
        for (size_t i = 0; i < names_->size(); ++i) names.push_back(names_->name(i));
        DescriptionMatcher& m = matcher_.emplace(std::move(names));
        bool narrowed = false;
        read_ = fs.read_file_pieces(path, [&](std::string_view piece) {
            // Once the entries are read, only the listed ones are waited for.
            if (!narrowed && settled_.load(std::memory_order_acquire)) {
                std::lock_guard<std::mutex> lock(settle_mutex_);
                m.await_only(listed_);
                narrowed = true;
            }
            return !stop.stop_requested() && m.feed(piece);
        });
        if (read_ && !stop.stop_requested()) {
            m.finish();
            m.clean(how);
        }
    }, true);
}

void DescriptionReading::settle(std::vector<std::string_view> listed) {
    {
        std::lock_guard<std::mutex> lock(settle_mutex_);
        listed_ = std::move(listed);
    }
    settled_.store(true, std::memory_order_release);
}

DescriptionMatcher* DescriptionReading::finish() {
    job_.wait();
    return read_ ? &*matcher_ : nullptr;
}

std::unique_ptr<DescriptionReading> start_descriptions(Context& c, const SearchHandle& h) {
    if (!c.desc.desc_open || !descriptions_wanted(c)) return nullptr;
    // Only a search that gives its names is worth a thread: the pool, which
    // such a search has started, is asked for after it, so that a small
    // directory never starts the threads for its description file alone.
    std::shared_ptr<const NameList> names = c.fs.search_names(h);
    if (!names) return nullptr;
    Workers* pool = c.fs.workers();
    if (!pool || pool->threads() < 2) return nullptr;
    // The layout must be one column whatever number of these names the
    // filters keep: so when the columns are fixed, when there is no screen,
    // or when even all of them fill no more than a page, where every count
    // gives the same choice. Otherwise the count decides, and the file waits
    // for it.
    const long most = static_cast<long>(names->size());
    if (c.settings.foi->autoselect && c.term.has_screen && most > c.pager.pages.height_1) return nullptr;
    if (layout_columns(c, most) != 1) return nullptr;
    try {
        return std::make_unique<DescriptionReading>(*pool, c.fs, c.desc.desc_path, std::move(names),
                                                    DescriptionCleaning(c));
    } catch (const std::bad_alloc&) {
        return nullptr;  // the file is read after the entries
    }
}

namespace {

// The names of the held entries that hold a reading of the description
// file open, in the entries' order: every listed entry but the description
// file itself, which does not keep the reading going (its line counts when
// it comes before the end of what is read).
std::vector<std::string_view> awaited_names(const Context& c, size_t held) {
    const std::string& path = c.desc.desc_path;
    const std::string_view own = std::string_view(path).substr(path.find_last_of("\\:") + 1);
    std::vector<std::string_view> names;
    names.reserve(held);
    for (size_t i = 0; i < held; ++i) {
        const FileEntry* e = c.listing.show[i].get();
        if (e && e->name != own) names.push_back(e->name);
    }
    return names;
}

// Gives the description file's texts to the held entries.
void attach_file_texts(Context& c, std::unique_ptr<DescriptionReading> early, size_t held) {
    if (early) {
        early->settle(awaited_names(c, held));
        if (DescriptionMatcher* m = early->finish()) keep_texts(c, *m, held);
        else drop_file(c);
        return;
    }
    std::vector<std::string_view> names;
    names.reserve(held);
    for (size_t i = 0; i < held; ++i) names.push_back(c.listing.show[i] ? std::string_view(c.listing.show[i]->name) : std::string_view());
    DescriptionMatcher matcher(std::move(names));
    matcher.await_only(awaited_names(c, held));
    if (!c.fs.read_file_pieces(c.desc.desc_path, [&](std::string_view piece) { return matcher.feed(piece); })) {
        drop_file(c);
        return;
    }
    matcher.finish();
    matcher.clean(DescriptionCleaning(c));
    keep_texts(c, matcher, held);
}

// The stored form of an attribute's value: its first line, as a line of
// the description file gives it (a value ends at a NUL, as C strings do),
// cut and cleaned alike.
std::string attribute_text(const Context& c, std::string_view value) {
    value = value.substr(0, value.find('\0'));
    value = value.substr(0, value.find_first_of("\r\n"));
    std::string text(cut_text(value));
    clean_description(c, text);
    return text;
}

// Gives the held entries that the description file left without a text
// the one their own extended attributes hold. Only the entries whose
// attribute list, read by the search, names a description attribute are
// asked.
void attach_attribute_texts(Context& c, size_t held) {
    for (size_t i = 0; i < held; ++i) {
        FileEntry* e = c.listing.show[i].get();
        if (!e || !e->desc_attrs || has_text(c, *e)) continue;
        const std::optional<std::string> value = c.fs.get_description_attr(c.listing.finddir, e->name, e->desc_attrs);
        if (!value) continue;
        const std::string text = attribute_text(c, *value);
        c.desc.descript.push_back(c.desc.store.add(text));
        e->desc_index = static_cast<int>(c.desc.descript.size() - 1);
        ++c.desc.num_descriptions;
        c.desc.from_attrs = true;
    }
}

}  // namespace

void attach_descriptions(Context& c, std::unique_ptr<DescriptionReading> early) {
    if (!c.traits.descriptions) return;
    // Several columns show no description and have no use for the file:
    // it is never opened, however large it is; nor are the attributes read.
    if (listing_columns(c) != 1) return;
    if (!descriptions_wanted(c) || c.listing.count <= 0) {
        // The file stays in use for the layout and is not read.
        if (c.desc.desc_open && !c.fs.read_file_pieces(c.desc.desc_path, {})) drop_file(c);
        return;
    }
    const size_t held = std::min(static_cast<size_t>(c.listing.count), c.listing.show.size());
    std::vector<std::string_view>().swap(c.desc.descript);
    c.desc.store.clear();
    c.desc.num_descriptions = 0;
    try {
        if (c.desc.desc_open) attach_file_texts(c, std::move(early), held);
        attach_attribute_texts(c, held);
    } catch (const std::bad_alloc&) {
        // No memory for the texts: the listing goes on without descriptions.
        drop_file(c);
        c.desc.from_attrs = false;
        for (size_t i = 0; i < held; ++i)
            if (c.listing.show[i]) c.listing.show[i]->desc_index = -1;
        std::vector<std::string_view>().swap(c.desc.descript);
        c.desc.store.clear();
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
        // Printable ASCII first, a cell a byte, at once.
        const size_t plain = printable_ascii_prefix(text.substr(s, PIECE_CELLS));
        size_t e = s + plain;
        int used = static_cast<int>(plain), cells = 0;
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

PauseReply display_description(Context& c, std::string_view text, int color) {
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    std::string escaped;
    std::string_view safe = text;
    if (!printable_ascii(text)) safe = escaped = escape_text(text, c.term.charset);
    const std::vector<std::string_view> pieces = description_pieces(safe, c.settings.foi->describemax, c.term.utf8);
    for (size_t k = 0; k < pieces.size(); ++k) {
        if (k > 0 && page_pause(c, color)) return PauseReply::Quit;
        put_text(c, pieces[k]);
    }
    return PauseReply::GoOn;
}

}  // namespace qx
