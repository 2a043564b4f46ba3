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
//  - the new file is a Unix text file (LF line ends only, well-formed
//    UTF-8), and the backup holds the old text byte for byte;
//  - the lister reading the new file gets every setting the updater took
//    from the old one: each value, every mask of the switches and of the
//    colour pairs, every help and description text (a text the old file
//    held in code page 437 bytes as the same characters in UTF-8);
//  - the updater run on its own output writes the same bytes again, but for
//    an AutoSelectMax outside 1 to 10 (carried whole from an old AutoSelect),
//    which it reads back as 0;
//  - nothing it prints holds a control character.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/text.h"
#include "tests/support/null_machine.h"
#include "updater/updater.h"
#include "updater/updater_internal.h"

namespace {

using namespace qx;
using Files = std::map<std::string, std::string>;

// Stops the run, saying which promise was broken.
void check(bool ok, int line = __builtin_LINE()) {
    if (ok) return;
    std::fprintf(stderr, "old_ini_fuzz.cpp:%d: check failed\n", line);
    std::abort();
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Lines ended by LF alone, the last one too; UTF-8 throughout.
bool unix_text(const std::string& text) {
    return !text.empty() && text.back() == '\n' && text.find('\r') == std::string::npos && valid_utf8(text);
}

// A text of the old file as the new file holds it: UTF-8 as it stands, else
// code page 437 bytes.
std::string in_utf8(const std::string& text) { return valid_utf8(text) ? text : cp437_to_utf8(text); }

// What the updater writes when it reads `written` again: the same text, but
// an AutoSelectMax outside 1 to 10 becomes 0.
std::string rewritten(std::string written) {
    const std::string key = "\nAutoSelectMax       = ";
    const size_t at = written.find(key);
    check(at != std::string::npos);
    const size_t from = at + key.size();
    const size_t end = written.find('\n', from);
    const int n = parse_decimal(std::string_view(written).substr(from, end - from));
    if (n < 1 || n > 10) written.replace(from, end - from, "0");
    return written;
}

// No C0 control but the line end, no DEL, no C1 control (as a code point or
// as a byte outside a UTF-8 sequence).
bool no_control(std::string_view text) {
    while (!text.empty()) {
        char32_t cp = 0;
        size_t len = decode_utf8(text, cp);
        if (len == 0) cp = static_cast<unsigned char>(text[0]), len = 1;
        if ((cp < 0x20 && cp != '\n') || (cp >= 0x7F && cp <= 0x9F)) return false;
        text.remove_prefix(len);
    }
    return true;
}

// What the updater took from `old_text`.
struct Taken {
    std::unique_ptr<FileOpts> settings = std::make_unique<FileOpts>();
    std::unique_ptr<updater::MaskList> os2 = std::make_unique<updater::MaskList>();
    std::unique_ptr<updater::MaskList> dos = std::make_unique<updater::MaskList>();
    std::unique_ptr<updater::SlashSet> slash = std::make_unique<updater::SlashSet>();
    updater::Stores st{*settings, *os2, *dos, *slash, {}};

    explicit Taken(const std::string& old_text) {
        updater::set_defaults(st);
        updater::read_old_ini(old_text, st);
    }
};

// The lister's value of a field whose updater value is `u`, once written and
// read back; `d` is the lister's default.
int expected(const KeyDef& def, int u, int d) {
    switch (def.kind) {
    case KeyKind::Color: return u & 0xFF;
    case KeyKind::ColorAuto: return u == COLOR_AUTO_DESC || u == COLOR_AUTO_HIDDEN ? u : u & 0xFF;
    case KeyKind::BgColor: return u & 0x70;
    case KeyKind::Boolean: return u != 0;
    case KeyKind::SortType: return u >= 1 && u <= 4 ? u : 0;
    case KeyKind::UseColor: return u == 1 || u == 2 ? u : 0;
    case KeyKind::Case: return u != 0 ? d : 0;
    case KeyKind::HpfsCase: return u != 0 ? 1 : d;
    case KeyKind::UseMask: return u == 0 ? 0 : u == 1 ? 1 : 2;
    case KeyKind::Columns: return u >= 1 && u <= 6 ? u : d;
    case KeyKind::AutoColumns: return u >= 1 && u <= 6 ? u : 0;
    case KeyKind::Number: return static_cast<uint16_t>(u);
    default: return u;
    }
}

// The lister reading `written` holds everything the updater took.
void check_lister_reads(const std::string& written, const Taken& taken) {
    const test::IniReader defaults("");
    const test::IniReader view(written);
    const Context& c = view.c;
    for (const KeyDef& def : key_table()) {
        if (def.field < 0 || !(def.scope & IN_UPDATER) || !(def.scope & IN_OS2)) continue;
        int u = setting(*taken.settings, def.field);
        check(setting(c.settings.fo, def.field) == expected(def, u, setting(defaults.c.settings.fo, def.field)));
    }
    for (size_t s = 0; s < 6; ++s) {
        const SlashList& want = taken.slash->list[s];
        const SlashList& got = c.settings.slash[s];
        check(got.num == want.num);
        for (int m = 0; m < want.num; ++m) check(got.masks[m] == in_utf8(want.masks[m]));
        check(got.help == (want.help.empty() ? defaults.c.settings.slash[s].help : in_utf8(want.help)));
        check(got.desc == (want.desc.empty() ? defaults.c.settings.slash[s].desc : in_utf8(want.desc)));
    }
    const updater::MaskList& family = c.settings.fo.usemask == 1 ? *taken.dos : *taken.os2;
    std::vector<ColorMask> want(family.entries.begin(), family.entries.begin() + family.count);
    for (ColorMask& m : want) m.pattern = in_utf8(m.pattern);
    std::stable_sort(want.begin(), want.end(), mask_sort);
    check(c.settings.fo.num_masks == family.count);
    for (int i = 0; i < family.count; ++i) {
        check(c.settings.mask[i].pattern == want[i].pattern);
        check(c.settings.mask[i].color == want[i].color);
    }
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

    test::MemorySystem sys;
    sys.words = {"y", "y"};  // the overwrite question and "Begin processing?"
    sys.files[infile] = old_text;
    if (outfile_there && !in_place) sys.files[outfile] = "previous";
    const Files before = sys.files;

    std::vector<std::string> args{"qxupdate", infile, outfile};
    if (strip) args.push_back("-s");
    const int status = qx::qxupdate_main(sys, args);
    check(no_control(sys.said));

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
    check(unix_text(written));
    check(contains(written, "\nOS2Quorvex          = 2.30\n"));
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
    check_lister_reads(*written, Taken(old_text));
    // The updater's own output comes back unchanged.
    std::optional<std::string> second = convert(*written, how ^ 1);
    check(second && *second == rewritten(*written));
    return 0;
}
