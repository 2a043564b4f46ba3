// Output for scripts, end to end: --json parsed strictly and checked
// against docs/quorvex.schema.json, every name taken back to its stored
// bytes and every field compared with what /1 shows; the tree's nodes
// counted against the directories on disk; --zero handed to xargs -0
// stat; the failures inside the document; a closed pipe and a full disk.
#include <gtest/gtest.h>

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "tests/e2e/harness.h"

namespace qx::e2e {
namespace {

using nlohmann::json;

// --- a validator of the JSON Schema keywords docs/quorvex.schema.json uses

// Where `value` breaks `schema` (the whole schema document is `root`, for
// its "$ref"s), as a list of messages; empty when it holds.
void validate(const json& root, const json& schema, const json& value, const std::string& at,
              std::vector<std::string>& faults) {
    // Each message is prefixed with the JSON path being checked, such as
    // "$.listings[0].entries[3]", so a failure points at the offending value.
    auto fault = [&](const std::string& what) { faults.push_back(at + ": " + what); };
    if (schema.contains("$ref")) {
        const std::string ref = schema["$ref"];
        // Only local references of the form "#/$defs/NAME" are supported; substr(8) drops that
        // eight-character prefix. The ASSERT returns from validate at once for any other form. The
        // other keywords beside the $ref are still checked below.
        ASSERT_EQ(ref.rfind("#/$defs/", 0), 0u) << ref;
        validate(root, root["$defs"][ref.substr(8)], value, at, faults);
    }
    if (schema.contains("type")) {
        auto is = [&](const std::string& t) {
            if (t == "object") return value.is_object();
            if (t == "array") return value.is_array();
            if (t == "string") return value.is_string();
            if (t == "integer") return value.is_number_integer();
            if (t == "boolean") return value.is_boolean();
            if (t == "null") return value.is_null();
            ADD_FAILURE() << "type " << t << " unknown to the validator";
            return false;
        };
        bool ok = false;
        // A list of types is met when any one of them matches.
        if (schema["type"].is_array()) {
            for (const json& t : schema["type"]) ok = ok || is(t);
        } else {
            ok = is(schema["type"]);
        }
        // A value of the wrong type is not checked against the other keywords, so one mismatch
        // gives one message rather than a cascade of property or item faults.
        if (!ok) return fault("not of type " + schema["type"].dump());
    }
    if (schema.contains("const") && value != schema["const"]) fault("not " + schema["const"].dump());
    if (schema.contains("enum")) {
        bool found = false;
        for (const json& v : schema["enum"]) found = found || v == value;
        if (!found) fault(value.dump() + " not in " + schema["enum"].dump());
    }
    // Both sides are compared as doubles, so an integer minimum also bounds an integer value.
    if (schema.contains("minimum") && value.is_number() && value.get<double>() < schema["minimum"].get<double>())
        fault("below the minimum");
    if (value.is_object()) {
        if (schema.contains("required"))
            for (const json& k : schema["required"])
                if (!value.contains(k.get<std::string>())) fault("lacks " + k.dump());
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (schema.contains("properties") && schema["properties"].contains(it.key())) {
                validate(root, schema["properties"][it.key()], it.value(), at + "." + it.key(), faults);
            } else if (schema.contains("additionalProperties") && schema["additionalProperties"] == false) {
                fault("holds " + it.key() + ", which the schema does not name");
            }
        }
    }
    if (value.is_array() && schema.contains("items")) {
        size_t i = 0;
        for (const json& v : value) validate(root, schema["items"], v, at + "[" + std::to_string(i++) + "]", faults);
    }
    // Each branch is checked into its own throwaway list, so a branch that fails adds nothing to
    // `faults`. The value must pass exactly one branch: zero or two both give a fault.
    if (schema.contains("oneOf")) {
        int held = 0;
        for (const json& s : schema["oneOf"]) {
            std::vector<std::string> mine;
            validate(root, s, value, at, mine);
            if (mine.empty()) ++held;
        }
        if (held != 1) fault("holds " + std::to_string(held) + " of oneOf");
    }
    for (const char* ignored : {"$schema", "$id", "title", "description", "format", "contentEncoding", "$defs"})
        (void)ignored;
}

// QX_SOURCE_DIR must be defined at build time. The schema is read again on every call, and
// json::parse throws if the file is missing or malformed.
json schema() {
    std::ifstream in(std::string(QX_SOURCE_DIR) + "/docs/quorvex.schema.json");
    return json::parse(in);
}

// The document a run wrote, parsed strictly (no comments, nothing after
// it) and checked against the schema; a failed check is a test failure.
json document(const Captured& run) {
    // The last two arguments turn off exceptions and comments, so a parse error gives a discarded
    // value instead of throwing. nlohmann's strict mode also rejects anything after the document.
    json doc = json::parse(run.out, nullptr, false, false);
    EXPECT_FALSE(doc.is_discarded()) << run.out;
    if (doc.is_discarded()) return doc;
    const json s = schema();
    std::vector<std::string> faults;
    validate(s, s, doc, "$", faults);
    // gtest evaluates the streamed message only when the check fails, so front() is reached only
    // when faults is nonempty.
    EXPECT_TRUE(faults.empty()) << faults.front();
    return doc;
}

// Standard base64 is read six bits per digit and stops at the first '='. For example, "QQ==" gives
// Q=16, then bits 16*64+16 = 1040 with 12 bits held; 1040>>4 = 65, so one byte 'A' comes out.
std::string base64_decode(const std::string& text) {
    static const std::string DIGITS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t bits = 0;
    int held = 0;
    for (char ch : text) {
        if (ch == '=') break;
        const size_t v = DIGITS.find(ch);
        EXPECT_NE(v, std::string::npos) << text;
        // Fewer than 8 bits are ever held before a digit is added, so at most 13 meaningful low
        // bits exist. The higher bits that shift out of the uint32 never reach the output.
        bits = (bits << 6) | static_cast<uint32_t>(v);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out += static_cast<char>((bits >> held) & 0xFF);
        }
    }
    return out;
}

// The stored bytes of an entry's name: "name_bytes" when it is there.
std::string stored(const json& e) {
    // The key always holds the raw on-disk bytes, including for names whose "name" text had to be
    // altered to be valid UTF-8.
    return e.contains("name_bytes") ? base64_decode(e["name_bytes"]) : e["name"].get<std::string>();
}

// Every name in a directory, as stored.
std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> out;
    DIR* d = opendir(dir.c_str());
    // If opendir fails, d is null, the loop never runs, and the result is an empty set.
    while (dirent* e = d ? readdir(d) : nullptr) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") out.insert(n);
    }
    if (d) closedir(d);
    return out;
}

// Splits the text on `end` and keeps empty lines in the middle. A final piece without a terminator
// is kept, and no empty line is added after a trailing terminator: "a\n\nb" gives {"a","","b"},
// while "a\n" gives {"a"}.
std::vector<std::string> lines_of(const std::string& text, char end = '\n') {
    std::vector<std::string> out;
    std::string line;
    for (char ch : text) {
        if (ch == end) {
            out.push_back(line);
            line.clear();
        } else {
            line += ch;
        }
    }
    // Without this, the last line of output that lacks a newline would be lost.
    if (!line.empty()) out.push_back(line);
    return out;
}

// The time of 1975-06-01 12:00 UTC.
constexpr time_t k1975 = 170856000;

// The folder of every kind of name and entry.
struct Fixture {
    ScratchDir dir;
    // Set false when the filesystem refuses either user extended attribute; the attribute and
    // EA-size checks are then skipped.
    bool xattrs = true;

    // The files below are named to cover invalid bytes, control characters, blanks and non-ASCII
    // text, plus links, a FIFO and a directory.
    Fixture() {
        for (const char* n : {"bad\xff" "byte", "new\nline", "tab\tname", "esc\x1b[31mred", "bidi\xe2\x80\xae" "txt.exe",
                              "emoji \xf0\x9f\x98\x80", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt"})
            stamp(dir.file(n, "abc"));
        stamp(dir.file("a b.txt", "quoted"));
        // 50 GB exactly, 50000000000 bytes. This size is checked in the JSON and shown as
        // "50000.0m" in /1 rows.
        stamp(dir.sized_file("big.img", 50LL * 1000 * 1000 * 1000));
        const std::string old = dir.file("old.txt", "1975");
        // Access and modification times are both set to k1975. old.txt is never passed to stamp,
        // so these times stay as set here.
        const timespec when[2] = {{k1975, 0}, {k1975, 0}};
        utimensat(AT_FDCWD, old.c_str(), when, 0);
        stamp(dir.dir("folder"));
        EXPECT_EQ(symlink("big.img", dir.at("link").c_str()), 0);
        EXPECT_EQ(symlink("missing", dir.at("dangling").c_str()), 0);
        EXPECT_EQ(symlink("folder", dir.at("dirlink").c_str()), 0);
        EXPECT_EQ(mkfifo(dir.at("fifo").c_str(), 0644), 0);
        const std::string attr = dir.file("attr.dat", "s");
        stamp(attr);
        // The lengths 4 and 5 are the value lengths, with no terminating NUL. The && stops at the
        // first failure, so the second attribute is not tried if the first one fails.
        xattrs = setxattr(attr.c_str(), "user.DOSATTRIB", "0x24", 4, 0) == 0 &&
                 setxattr(dir.at("big.img").c_str(), "user.note", "fifty", 5, 0) == 0;
        // The name with a blank is quoted and the lines end in CR LF. These two lines are the
        // source of the descriptions expected for "a b.txt" and "old.txt".
        stamp(dir.file("DESCRIPT.ION", "\"a b.txt\" a file whose name holds a blank\r\nold.txt older than DOS\r\n"));
    }
};

Command run_in(const Fixture& f, const std::string& program, std::vector<std::string> args) {
    Command cmd = on_drive_t(program, std::move(args), f.dir.path());
    // In POSIX TZ syntax the sign is inverted, so -5:30 means 5h30 ahead of UTC. With no daylight
    // part, 12:00 UTC always reads as 17:30+05:30.
    cmd.env["TZ"] = "XST-5:30";  // a zone of its own: the offset is +05:30 all year
    return cmd;
}

// The words of a text.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The /1 row of `name` as shown (its text made safe), or "": the name
// follows the fields (date, time, a size of one or two words, and without
// a description file the EA size and the attributes).
std::string row_of(const std::vector<std::string>& rows, const std::string& shown, bool described, const std::string& after = "") {
    // The search starts at column 20 so a name cannot match inside the date, time and size fields.
    // The field count then rejects a hit that landed in the wrong place: described rows hold date,
    // time and a one- or two-word size (3-4 words); plain rows add the EA size and the attributes
    // (5-6 words).
    for (const std::string& r : rows) {
        const size_t at = r.find(" " + shown, 20);
        if (at == std::string::npos) continue;
        const size_t fields = words(r.substr(0, at)).size();
        if (fields < (described ? 3u : 5u) || fields > (described ? 4u : 6u)) continue;
        const std::string rest = r.substr(at + 1 + shown.size());
        // With no `after`, only blanks may follow the name. This stops a match on a row where the
        // name is followed by a description or a link target. Otherwise the rest of the row must
        // contain `after`.
        if (after.empty() ? rest.empty() || rest.find_first_not_of(' ') == std::string::npos : rest.find(after) != std::string::npos)
            return r;
    }
    return {};
}

// The words of a row before the name.
std::vector<std::string> words_before(const std::string& row, const std::string& shown) {
    // Uses the same search from column 20 as row_of, so the words split here are the ones row_of
    // counted.
    return words(row.substr(0, row.find(" " + shown, 20)));
}

// "mm-dd-yy" and "hh:mma" of an RFC 3339 local time, as the rows show them.
std::pair<std::string, std::string> shown_date(const std::string& rfc) {
    // The fixed offsets follow the RFC 3339 layout "YYYY-MM-DDThh:mm". For
    // "1975-06-01T17:30:00+05:30" the result is "6-01-75" and "5:30p"; the month has no leading
    // zero.
    const int year = std::stoi(rfc.substr(0, 4)), month = std::stoi(rfc.substr(5, 2)), day = std::stoi(rfc.substr(8, 2));
    int hour = std::stoi(rfc.substr(11, 2));
    const int minute = std::stoi(rfc.substr(14, 2));
    char date[16], time[16];
    snprintf(date, sizeof date, "%d-%02d-%02d", month, day, year % 100);
    // The suffix is fixed before the hour is reduced. Hours 0 to 11 are 'a' and hour 0 reads as
    // 12, so midnight is "12:00a", noon "12:00p" and 13:00 "1:00p".
    const char suffix = hour > 11 ? 'p' : 'a';
    if (hour > 12) hour -= 12;
    if (hour == 0) hour = 12;
    snprintf(time, sizeof time, "%d:%02d%c", hour, minute, suffix);
    return {date, time};
}

// The size field as the one-column row shows it (words joined).
std::string shown_size(const json& e) {
    // Directories, including a link whose attributes say directory, show "<DIR>" rather than a
    // size.
    if (e["attributes"]["directory"]) return "<DIR>";
    const uint64_t s = e["size"];
    if (s <= 999999) return std::to_string(s);
    // Sizes over 999999 are shown in millions with one truncated decimal: 1234567 gives "1.2m",
    // and 50000000000 gives 50000 and 0, so "50000.0m".
    return std::to_string(s / 1000000) + "." + std::to_string(s % 1000000 / 100000) + "m";
}

TEST(ScriptOutput, JsonIsValidCarriesEveryNameAndAgreesWithTheOneColumnListing) {
    Fixture f;
    const Captured run = run_piped(run_in(f, "qx_os2", {"--json"}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const json doc = document(run);
    ASSERT_TRUE(doc.is_object());
    EXPECT_EQ(doc["program"], "qx_os2 2.30.7");
    ASSERT_EQ(doc["listings"].size(), 1u);
    EXPECT_TRUE(doc["errors"].empty());
    const json& l = doc["listings"][0];
    EXPECT_EQ(l["path"], f.dir.path());
    EXPECT_EQ(l["display"], "T:\\*.*");

    // Every name, to its stored bytes; no other.
    std::set<std::string> listed;
    // Comparing the raw bytes catches names that are dropped, added or listed only in their
    // altered text form.
    for (const json& e : l["entries"]) listed.insert(stored(e));
    EXPECT_EQ(listed, names_in(f.dir.path()));
    uint64_t bytes = 0;
    for (const json& e : l["entries"]) bytes += e["size"].get<uint64_t>();
    // The "files" total counts every entry, including the folder, the links and the FIFO. The
    // "bytes" total is the sum over all entries.
    EXPECT_EQ(l["totals"]["files"], l["entries"].size());
    EXPECT_EQ(l["totals"]["bytes"], bytes);

    std::map<std::string, json> by;
    for (const json& e : l["entries"]) by[stored(e)] = e;
    // The "name" text differs from the stored bytes here, while the map still keys the entry by
    // its raw bytes through stored().
    EXPECT_EQ(by["bad\xff" "byte"]["name"], "bad\xef\xbf\xbd" "byte");
    EXPECT_FALSE(by["emoji \xf0\x9f\x98\x80"].contains("name_bytes"));
    EXPECT_EQ(by["big.img"]["size"], 50000000000ull);
    // This is k1975 (12:00 UTC) shifted by the +05:30 zone set in run_in.
    EXPECT_EQ(by["old.txt"]["modified"], "1975-06-01T17:30:00+05:30");
    EXPECT_EQ(by["link"]["kind"], "symlink");
    EXPECT_EQ(by["link"]["target"], "big.img");
    EXPECT_EQ(by["dangling"]["target"], "missing");
    // The link's own kind is not checked here; its attributes report the folder it points at.
    EXPECT_EQ(by["dirlink"]["attributes"]["directory"], true);
    EXPECT_EQ(by["fifo"]["kind"], "fifo");
    EXPECT_EQ(by["folder"]["kind"], "directory");
    EXPECT_EQ(by["a b.txt"]["description"], "a file whose name holds a blank");
    EXPECT_EQ(by["old.txt"]["description"], "older than DOS");
    if (f.xattrs) {
        EXPECT_EQ(by["attr.dat"]["attributes"]["system"], true);
        EXPECT_EQ(by["attr.dat"]["attributes"]["archive"], true);
        EXPECT_EQ(by["attr.dat"]["attributes"]["hidden"], false);
        EXPECT_GT(by["big.img"]["ea_size"], 0);
    }

    // Field by field against /1 with the description file: date, time,
    // size, name and description.
    auto compare = [&](const json& listing, bool described) {
        // /1 is run again on each call, so the rows reflect the directory as it is at that moment,
        // with or without DESCRIPT.ION.
        const Captured screen = run_piped(run_in(f, "qx_os2", {"/1"}));
        const std::vector<std::string> rows = lines_of(screen.out);
        for (const json& e : listing["entries"]) {
            const std::string name = stored(e);
            const std::string shown = escape_text(name, Charset::Unicode);
            std::string after;
            // With descriptions, a described entry is located by its description. Otherwise a
            // link's row is expected to carry "-> " and its escaped target after the name.
            if (described && e["description"].is_string()) after = e["description"];
            else if (e.contains("target")) after = "-> " + escape_text(e["target"].get<std::string>(), Charset::Unicode);
            const std::string row = row_of(rows, shown, described, after);
            ASSERT_NE(row, "") << shown << "\n" << screen.out;
            const std::vector<std::string> w = words_before(row, shown);
            ASSERT_GE(w.size(), 3u) << row;
            const auto [date, time] = shown_date(e["modified"]);
            EXPECT_EQ(w[0], date) << row;
            EXPECT_EQ(w[1], time) << row;
            // The words before the name are the date and time, then the size, then in plain rows
            // the EA size and the attributes. For example, plain words [date, time, "1234", ea,
            // attrs] leave one size word.
            const size_t size_words = described ? w.size() - 2 : w.size() - 4;
            std::string size;
            for (size_t i = 2; i < 2 + size_words; ++i) size += w[i];
            EXPECT_EQ(size, shown_size(e)) << row;
            if (!described) {
                // The EA size is the second-to-last word; the attributes are the last word.
                EXPECT_EQ(w[w.size() - 2], std::to_string(e["ea_size"].get<int>())) << row;
                std::string attrs;
                const json& a = e["attributes"];
                // Five positions in the order A, R, H, S, D; a cleared attribute is shown by the
                // same placeholder sequence.
                attrs += a["archive"] ? "A" : "\xc2\xb7";
                attrs += a["readonly"] ? "R" : "\xc2\xb7";
                attrs += a["hidden"] ? "H" : "\xc2\xb7";
                attrs += a["system"] ? "S" : "\xc2\xb7";
                attrs += a["directory"] ? "D" : "\xc2\xb7";
                EXPECT_EQ(w.back(), attrs) << row;
            }
        }
    };
    compare(l, true);
    // Without the description file the rows show the EA sizes and the
    // attributes: those too.
    ASSERT_EQ(unlink(f.dir.at("DESCRIPT.ION").c_str()), 0);
    const json plain = document(run_piped(run_in(f, "qx_os2", {"--json"})));
    ASSERT_TRUE(plain.is_object());
    compare(plain["listings"][0], false);
}

TEST(ScriptOutput, DosProgramGivesLongNamesWithTheirShortOnes) {
    Fixture f;
    const json doc = document(run_piped(run_in(f, "qx", {"--json"})));
    ASSERT_TRUE(doc.is_object());
    EXPECT_EQ(doc["program"], "qx 2.30.7");
    std::set<std::string> listed;
    for (const json& e : doc["listings"][0]["entries"]) {
        listed.insert(stored(e));
        // Each short name must fit 8.3 form, at most twelve characters including the dot, and be
        // already uppercase in ASCII.
        ASSERT_TRUE(e.contains("short_name"));
        const std::string s = e["short_name"];
        EXPECT_LE(s.size(), 12u) << s;
        EXPECT_EQ(s, ascii_upper_copy(s));
    }
    EXPECT_EQ(listed, names_in(f.dir.path()));
    // --names writes the 8.3 names.
    const Captured names = run_piped(run_in(f, "qx", {"--names"}));
    for (const std::string& n : lines_of(names.out)) EXPECT_LE(n.size(), 12u) << n;
}

TEST(ScriptOutput, ZeroReachesEveryFileThroughXargs) {
    Fixture f;
    // The lister writes each name ended by NUL, xargs -0 passes the names unsplit to stat, and
    // stat echoes each one NUL-terminated. Names holding newlines or tabs therefore come back
    // intact only if --zero wrote their exact bytes.
    Command cmd = run_in(f, "/bin/sh", {"-c", "\"$QX\" --zero | xargs -0 stat --printf '%n\\0' --"});
    cmd.program = "/bin/sh";
    cmd.env["QX"] = bin_path("qx_os2");
    const Captured run = run_piped(cmd);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // Splitting on NUL rather than newline keeps names that contain line breaks whole.
    const std::vector<std::string> got = lines_of(run.out, '\0');
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), names_in(f.dir.path()));
    // The count check catches duplicates that the set comparison above would hide.
    EXPECT_EQ(got.size(), names_in(f.dir.path()).size());
}

TEST(ScriptOutput, NamesFollowTheDesignedOrderAndFilters) {
    ScratchDir d;
    stamp(d.file("ccc.txt", std::string(300, 'c')));
    stamp(d.file("a.txt", std::string(20, 'a')));
    stamp(d.file("bb.dat", std::string(5, 'b')));
    stamp(d.file("d.txt", std::string(4000, 'd')));
    auto names = [&](std::vector<std::string> args) { return run_piped(on_drive_t("qx_os2", std::move(args), d.path())).out; };
    // The sizes are 300, 20, 5 and 4000, so ascending size order is bb.dat, a.txt, ccc.txt, d.txt,
    // and /O-S reverses it.
    EXPECT_EQ(names({"--names", "/OS"}), "bb.dat\na.txt\nccc.txt\nd.txt\n");
    EXPECT_EQ(names({"--names", "/O-S"}), "d.txt\nccc.txt\na.txt\nbb.dat\n");
    // The pattern in capitals still matches the lowercase ".txt" names, and the .dat file is left
    // out.
    EXPECT_EQ(names({"--names", "*.TXT"}), "a.txt\nccc.txt\nd.txt\n");
    // The explicit length 20 keeps the embedded NULs, which a plain C string would cut at the
    // first one: 6 + 8 + 6 bytes.
    EXPECT_EQ(names({"--zero", "/OS", "*.txt"}), std::string("a.txt\0ccc.txt\0d.txt\0", 20));
    // Unsorted and ungrouped, the entries go out as they are read: the
    // same entries, in the directory's order.
    const std::vector<std::string> streamed = lines_of(names({"--names", "/OZH"}));
    EXPECT_EQ(std::set<std::string>(streamed.begin(), streamed.end()), names_in(d.path()));
    EXPECT_EQ(streamed.size(), 4u);
    const json doc = document(run_piped(on_drive_t("qx_os2", {"--json", "/OZH"}, d.path())));
    ASSERT_TRUE(doc.is_object());
    const json& l = doc["listings"][0];
    ASSERT_EQ(l["entries"].size(), 4u);
    // The JSON must give the same unsorted order as the --names run of the same directory.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(l["entries"][i]["name"], streamed[i]);
    // The total is 300 + 20 + 5 + 4000 = 4325.
    EXPECT_EQ(l["totals"]["bytes"], 4325);
}

// A failing target is an error of the document; the others are listed.
TEST(ScriptOutput, FailuresAreInTheDocument) {
    ScratchDir d;
    stamp(d.file("one/a.txt", "a"));
    stamp(d.file("two/b.txt", "b"));
    // The four targets are two good directories, one missing path and one pattern that matches
    // nothing. The listings keep target order; only the missing path gets no listing.
    const Captured run = run_piped(on_drive_t("qx_os2", {"--json", "one", "nowhere/deeper", "two", "one/*.zzz"}, d.path()));
    EXPECT_EQ(run.exit_code, 1);
    const json doc = document(run);
    ASSERT_TRUE(doc.is_object());
    ASSERT_EQ(doc["listings"].size(), 3u);
    EXPECT_EQ(doc["listings"][0]["entries"][0]["name"], "a.txt");
    EXPECT_EQ(doc["listings"][1]["entries"][0]["name"], "b.txt");
    // A pattern that matches nothing yields both an empty listing and an error entry.
    EXPECT_TRUE(doc["listings"][2]["entries"].empty());
    ASSERT_EQ(doc["errors"].size(), 2u);
    EXPECT_EQ(doc["errors"][0]["target"], "nowhere/deeper");
    EXPECT_EQ(doc["errors"][0]["message"], "Invalid directory");
    EXPECT_EQ(doc["errors"][1]["target"], "one/*.zzz");
    EXPECT_EQ(doc["errors"][1]["message"], "File not found");
}

// Counts the nodes of a tree and checks their names.
void count_nodes(const json& node, size_t& nodes, size_t& links, bool dos) {
    // Every node is counted, and a node carrying a link "target" is also counted as a link.
    ++nodes;
    if (node.contains("target")) ++links;
    if (dos) {
        const std::string n = node["name"];
        EXPECT_EQ(n, ascii_upper_copy(n));
        // In DOS mode the part before the first dot, or the whole name if there is none, may hold
        // at most 8 characters.
        const size_t dot = n.find('.');
        EXPECT_LE(dot == std::string::npos ? n.size() : dot, 8u) << n;
    }
    if (node.contains("children"))
        for (const json& k : node["children"]) count_nodes(k, nodes, links, dos);
}

// nftw takes a plain function pointer, so its callback lambda cannot capture and counts into this
// global instead; it is reset before each walk.
size_t g_dirs = 0;

TEST(ScriptOutput, TreeNodesAreTheDirectoriesAndTheLinkLeaves) {
    ScratchDir d;
    // There are 20 top directories with 99 leaves each, so 1980 leaves plus 20 tops plus the root
    // make 2001 directories.
    for (int t = 0; t < 20; ++t)
        for (int k = 0; k < 99; ++k) d.dir("Top directory " + std::to_string(t) + "/leaf" + std::to_string(k));
    ASSERT_EQ(symlink("..", d.at("Top directory 0/leaf0/loop").c_str()), 0);
    ASSERT_EQ(symlink("Top directory 1", d.at("shortcut").c_str()), 0);
    g_dirs = 0;
    // FTW_PHYS reports the symlinks themselves, so "loop" and "shortcut" are not counted as
    // directories and the cycle through ".." is never entered. The 32 is nftw's limit on open
    // descriptors.
    nftw(d.path().c_str(), [](const char*, const struct stat* st, int, FTW*) { g_dirs += S_ISDIR(st->st_mode); return 0; }, 32,
         FTW_PHYS);
    // 20*99 + 20 + 1 = 2001.
    ASSERT_EQ(g_dirs, 2001u);
    for (const char* program : {"qx_os2", "qx"}) {
        const Captured run = run_piped(on_drive_t(program, {"/DT", "--json", "T:\\"}, d.path()));
        EXPECT_EQ(run.exit_code, 0) << run.err;
        const json doc = document(run);
        ASSERT_TRUE(doc.is_object());
        const json& l = doc["listings"][0];
        size_t nodes = 0, links = 0;
        count_nodes(l["tree"], nodes, links, std::string(program) == "qx");
        EXPECT_EQ(links, 2u) << program;
        // Both links must appear as leaves. A lister that followed "loop" or "shortcut" would add
        // nodes beyond 2001 + 2.
        EXPECT_EQ(nodes, g_dirs + links) << program;
        EXPECT_EQ(l["totals"]["directories"], nodes) << program;
    }
}

TEST(ScriptOutput, ClosedPipeIsQuietAndFullDiskIsAnError) {
    ScratchDir d;
    // 3000 files give output long enough to still be writing when the reader stops.
    for (int i = 0; i < 3000; ++i) d.file("file" + std::to_string(i) + ".txt");
    const Captured cut = run_piped(on_drive_t("qx_os2", {"--json"}, d.path()), "", 10000, 100);
    // A reader that stops early must not turn into a failing status or a message on stderr.
    EXPECT_EQ(cut.exit_code, 0);
    EXPECT_EQ(cut.err, "");
    // Every write to /dev/full fails with ENOSPC, so the shell redirect makes the lister's output
    // fail on its first flush.
    Command full = on_drive_t("/bin/sh", {"-c", "\"$QX\" --names >/dev/full"}, d.path());
    full.program = "/bin/sh";
    full.env["QX"] = bin_path("qx_os2");
    const Captured run = run_piped(full);
    // A failed write gives status 2, apart from the status 1 used for failed targets.
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.err.find("write error"), std::string::npos) << run.err;
}

// In a terminal the output is the document alone: no query, no colour, no
// cursor sequence.
TEST(ScriptOutput, TerminalGetsTheDocumentAlone) {
    ScratchDir d;
    stamp(d.file("a.txt", "a"));
    Terminal t(80, 25);
    t.start(on_drive_t("qx_os2", {"--json"}, d.path()));
    ASSERT_TRUE(t.wait_exit()) << t.dump();
    EXPECT_EQ(t.exit_code(), 0);
    // No escape byte at all may appear, which rules out queries, colours and cursor moves alike.
    EXPECT_EQ(t.output().find('\x1b'), std::string::npos) << t.output();
    std::string text = t.output();
    std::string plain;
    // The carriage returns that the terminal's output translation adds before each LF are removed,
    // so the text parses as the document alone.
    for (char ch : text)
        if (ch != '\r') plain += ch;
    const json doc = json::parse(plain, nullptr, false, false);
    ASSERT_FALSE(doc.is_discarded()) << plain;
    EXPECT_EQ(doc["listings"][0]["entries"][0]["name"], "a.txt");
}

}  // namespace
}  // namespace qx::e2e
