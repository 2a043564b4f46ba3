// Fuzz target: QXUPDATE over an arbitrary old file, on a machine of
// in-memory files.
//
// The first byte chooses the run: bit 0 converts the file in place (INFILE
// and OUTFILE one name, so the ".OLD" backup is made), bit 1 adds -S, bit 2
// puts an OUTFILE there beforehand (the overwrite question is answered
// "y"). The rest is the old file.
//
// Besides the sanitizers' findings, the target stops when the run breaks one
// of the updater's promises:
//  - it ends with "Done!" and status 0, or, for a file of a later version,
//    with QX8220 and every file as it was before the run;
//  - the new file has CR LF line ends only, and the backup holds the old
//    text byte for byte;
//  - from its second run on, the updater run on its own output writes the
//    same file again. (The first rerun may still change a file: a help text
//    cut at its 65 characters may end in a blank that the next reading
//    trims, and an old AutoSelect digit gives an AutoSelectMax the next
//    reading finds out of range.) The updater reads lines in pieces of 119
//    characters, so a written line longer than that (a switch's six long
//    masks) is not read back whole; such files are left out of this check.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "updater/updater.h"

namespace {

using Files = std::map<std::string, std::string>;

constexpr size_t READ_PIECE = 119;  // the updater's reading piece, line end left out

// A machine of in-memory files whose keyboard answers "y".
struct MemorySystem : qx::System {
    Files files;
    std::string said;

    std::optional<std::string> get_env(const std::string&) override { return std::nullopt; }
    std::optional<std::string> get_exepath() override { return std::nullopt; }
    bool read_host_file(const std::string& path, std::string& out) override {
        auto it = files.find(path);
        if (it == files.end()) return false;
        out = it->second;
        return true;
    }
    bool write_host_file(const std::string& path, std::string_view data) override {
        files[path] = std::string(data);
        return true;
    }
    int rename_file(const std::string& from, const std::string& to) override {
        if (!files.count(from) || files.count(to)) return -1;
        files[to] = files[from];
        files.erase(from);
        return 0;
    }
    bool file_exists(const std::string& path) override { return files.count(path) != 0; }
    int remove_file(const std::string& path) override { return files.erase(path) ? 0 : -1; }
    std::string read_word() override { return "y"; }
    void out(std::string_view text) override { said += text; }
};

// Stops the run, saying which promise was broken.
void check(bool ok, int line = __builtin_LINE()) {
    if (ok) return;
    std::fprintf(stderr, "old_ini_fuzz.cpp:%d: check failed\n", line);
    std::abort();
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Every line ends with CR LF, and no CR or LF stands alone.
bool crlf_only(const std::string& text) {
    size_t lf = 0, cr = 0;
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at, ++lf)
        if (at == 0 || text[at - 1] != '\r') return false;
    for (size_t at = 0; (at = text.find('\r', at)) != std::string::npos; ++at) ++cr;
    return lf == cr && text.size() >= 2 && text.back() == '\n';
}

// The longest line of the text, its line end left out.
size_t longest_line(const std::string& text) {
    size_t longest = 0, start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        longest = std::max(longest, end - start);
    return longest;
}

// One run over `old_text`; returns the new file, or nothing when the run
// refused the file for its version.
std::optional<std::string> convert(const std::string& old_text, uint8_t how) {
    const bool in_place = how & 1;
    const bool strip = how & 2;
    const bool outfile_there = how & 4;
    const std::string infile = in_place ? "QX.INI" : "OLD.INI";
    const std::string outfile = "QX.INI";
    const std::string backup = "QX.OLD";

    MemorySystem sys;
    sys.files[infile] = old_text;
    if (outfile_there && !in_place) sys.files[outfile] = "previous";
    const Files before = sys.files;

    std::vector<std::string> args{"qxupdate", infile, outfile};
    if (strip) args.push_back("-s");
    const int status = qx::qxupdate_main(sys, args);

    if (status != 0) {
        check(contains(sys.said, "QX8220:  Incorrect version of INI file ("));
        check(sys.files == before);
        return std::nullopt;
    }
    check(contains(sys.said, "\nDone!\n\n"));
    check(sys.files.count(outfile) == 1);
    if (in_place) {
        check(sys.files.size() == 2 && sys.files[backup] == old_text);
    } else {
        check(sys.files.size() == 2 && sys.files[infile] == old_text);
    }
    const std::string& written = sys.files[outfile];
    check(crlf_only(written));
    check(contains(written, "\r\nOS2Quorvex          = 2.30\r\n"));
    check(contains(sys.said, strip ? "Comments   :  NO\n" : "Comments   :  YES\n"));
    return written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string old_text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const uint8_t how = data[0];
    std::optional<std::string> written = convert(old_text, how);
    if (!written) return 0;
    // The updater's own output settles after one more run.
    std::optional<std::string> second = convert(*written, how ^ 1);
    check(second.has_value());
    if (*second == *written || longest_line(*second) > READ_PIECE) return 0;
    std::optional<std::string> third = convert(*second, how);
    check(third && *third == *second);
    return 0;
}
