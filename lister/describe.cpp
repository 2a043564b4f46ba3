// Writing a description: qx_os2 --describe FILE TEXT.
//
// The description goes into the file the lister reads for FILE's directory
// (FILES.BBS when there is one, else DESCRIPT.ION, made when missing), so
// that the next listing shows it. The file is changed in place of one line:
// the first line that the lister takes for FILE gets the new text (or goes,
// for an empty TEXT), later lines for FILE, which the lister never shows
// but which would come forward once the first went, go too, and every other
// byte stays: the other lines, their line ends, a DOS end-of-file mark and
// whatever follows it. A new line takes the file's own line end (CR LF when
// its first line ends so, else LF) and is put before the end-of-file mark.
//
// Text in a file whose descriptions are code page 437 is written in code
// page 437 when every character of it has a byte there, so that the file
// stays in one character set; otherwise it is written as given (UTF-8 from
// a terminal), which the lister reads as UTF-8 on its own line.
//
// The change is made under a lock on the directory and the file replaced
// whole (System::replace_host_file): several writers in one directory all
// land one after another, and a run killed at any moment leaves the old file
// or the new one, never a part.
#include <string>
#include <string_view>

#include "lister/lister.h"
#include "platform/text.h"

namespace qx {

namespace {

// Where each line of the text before its end-of-file mark begins and ends.
struct Line {
    size_t begin = 0;  // first byte
    size_t head = 0;   // end of its text: its first CR or LF, or the end
    size_t next = 0;   // the next line's first byte (past its LF)
};

std::vector<Line> lines_of(std::string_view file, size_t body_end) {
    std::vector<Line> lines;
    for (size_t pos = 0; pos < body_end;) {
        size_t lf = file.find('\n', pos);
        if (lf == std::string_view::npos || lf >= body_end) lf = body_end;
        size_t head = file.find('\r', pos);
        if (head == std::string_view::npos || head > lf) head = lf;
        lines.push_back({pos, head, lf < body_end ? lf + 1 : body_end});
        pos = lf + 1;
    }
    return lines;
}

// The line end of the file: that of its first line, LF when it has none.
std::string_view line_end_of(std::string_view file) {
    const size_t lf = file.find('\n');
    return lf != std::string_view::npos && lf > 0 && file[lf - 1] == '\r' ? "\r\n" : "\n";
}

// Whether the bytes of a file's lines are code page 437: not UTF-8, with
// bytes above 0x7F.
bool is_cp437_text(std::string_view body) { return !printable_ascii(body) && !valid_utf8(body); }

// `text` in code page 437 when it is UTF-8 and every character has a byte
// there; nullopt otherwise.
std::optional<std::string> to_cp437(std::string_view text) {
    if (!valid_utf8(text)) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const size_t len = decode_utf8(text.substr(i), cp);
        if (len == 0) return std::nullopt;
        const int byte = cp < 0x80 ? static_cast<int>(cp) : unicode_to_cp437(cp);
        if (byte < 0) return std::nullopt;
        out.push_back(static_cast<char>(byte));
        i += len;
    }
    return out;
}

}  // namespace

std::string described_line(std::string_view name, std::string_view text) {
    std::string line;
    const bool quoted = name.find(' ') != std::string_view::npos;
    if (quoted) line += '"';
    line += name;
    if (quoted) line += '"';
    line += ' ';
    // A description is one line: a line end or an end-of-file mark in it
    // would cut the file.
    for (char ch : text) line += (ch == '\r' || ch == '\n' || ch == '\x1A') ? ' ' : ch;
    return line;
}

std::string describe_in(std::string_view file, std::string_view name, std::string_view text,
                        const std::function<bool(std::string_view)>& other_entry) {
    const size_t eof = file.find('\x1A');
    const size_t body_end = eof == std::string_view::npos ? file.size() : eof;
    const std::string_view body = file.substr(0, body_end);

    // A line is the name's as the lister takes it: the name in double
    // quotes, or at the start of the line, followed by a blank or the end of
    // the line. Letter case aside, unless another entry is spelled so.
    auto same = [&](std::string_view s) {
        return s == name || (equal_ignoring_case(s, name) && !other_entry(s));
    };
    auto is_names = [&](std::string_view head) {
        if (!head.empty() && head[0] == '"') {
            const size_t close = head.find('"', 1);
            if (close != std::string_view::npos && (close + 1 == head.size() || head[close + 1] == ' '))
                return same(head.substr(1, close - 1));
        }
        if (head.size() < name.size() || (head.size() > name.size() && head[name.size()] != ' ')) return false;
        return same(head.substr(0, name.size()));
    };

    std::string new_text(text);
    if (!text.empty() && is_cp437_text(body))
        if (std::optional<std::string> cp = to_cp437(text)) new_text = std::move(*cp);
    const std::string line = described_line(name, new_text);

    std::string out;
    out.reserve(file.size() + line.size() + 2);
    bool placed = false;
    for (const Line& l : lines_of(file, body_end)) {
        if (!is_names(file.substr(l.begin, l.head - l.begin))) {
            out.append(file.substr(l.begin, l.next - l.begin));
            continue;
        }
        if (!placed && !text.empty()) {
            // The first line takes the new text and keeps its own line end.
            out += line;
            out.append(file.substr(l.head, l.next - l.head));
        }
        placed = true;  // a later line of the name goes
    }
    if (!placed && !text.empty()) {
        const std::string_view eol = line_end_of(file);
        if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += eol;
        out += line;
        out += eol;
    }
    out.append(file.substr(body_end));
    return out;
}

namespace {

// Says why nothing was changed, on standard error: status 1.
int describe_failed(Context& c, const std::string& what) {
    c.con.write_stderr(std::string(c.traits.program) + ": --describe: " + what + "; nothing changed\n");
    return 1;
}

}  // namespace

int describe_file(Context& c, const std::string& file, const std::string& text) {
    // FILE is a host path, as the shell gives it, relative to the working
    // directory or absolute.
    std::string path = file;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty() || base == "." || base == "..")
        return describe_failed(c, "\"" + file + "\" names no entry of a directory");
    const std::optional<std::string> found = c.sys.find_host_file(path);
    if (!found) return describe_failed(c, file + ": No such file or directory");
    const std::string name = found->substr(found->rfind('/') + 1);
    if (name.find('"') != std::string::npos && name.find(' ') != std::string::npos)
        return describe_failed(c, file + ": a name with both a blank and a double quote cannot be written in a description file");

    const auto in_dir = [&](std::string_view n) { return (dir == "/" ? "/" : dir + "/") + std::string(n); };
    // One writer at a time in a directory: each reads the file as the one
    // before left it.
    const std::unique_ptr<System::HostLock> lock = c.sys.lock_host_dir(dir);
    if (!lock) return describe_failed(c, dir + ": the directory cannot be opened and locked");

    // The file the lister reads: FILES.BBS when there is one, else
    // DESCRIPT.ION, else a new DESCRIPT.ION.
    std::string target;
    bool existed = false;
    for (const char* n : {"FILES.BBS", "DESCRIPT.ION"}) {
        if (std::optional<std::string> f = c.sys.find_host_file(in_dir(n))) {
            target = *f;
            existed = true;
            break;
        }
    }
    if (!existed) target = in_dir("DESCRIPT.ION");
    if (existed && c.sys.file_kind(target) != System::FileKind::Regular)
        return describe_failed(c, target + " is not a regular file");
    std::string old;
    if (existed && !c.sys.read_host_file(target, old)) return describe_failed(c, target + " cannot be read");
    const std::string now = describe_in(old, name, text, [&](std::string_view s) {
        return s != name && c.sys.file_exists(in_dir(s));
    });
    if (now == old) return 0;  // already so: nothing to write
    if (!c.sys.can_create_host_file(target)) return describe_failed(c, dir + ": Permission denied (the directory cannot be written)");
    switch (c.sys.replace_host_file(target, now, "")) {
        case System::Replaced::Done: return 0;
        case System::Replaced::NotRegular: return describe_failed(c, target + " is not a regular file");
        case System::Replaced::BackupFailed:
        case System::Replaced::WriteFailed: break;
    }
    return describe_failed(c, target + " could not be written");
}

}  // namespace qx
