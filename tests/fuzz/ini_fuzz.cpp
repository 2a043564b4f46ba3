// Fuzz target: the lister's QX.INI reader over arbitrary bytes.
//
// The first byte chooses the lister (qx_os2 or qx), the rest is the file.
// Besides the sanitizers' findings, the target stops on any result outside
// the reader's limits: more than 250 colour masks or 20 masks a switch, a
// mask or text longer than its entry holds, an unsorted mask list, a drawing
// character that is not a byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/config.h"
#include "config/settings.h"
#include "lister/lister.h"

namespace {

using namespace qx;

// A machine with one host file and an empty environment.
struct MiniMachine : FileSystem, Console, System {
    std::string ini;

    std::optional<std::string> get_env(const std::string&) override { return std::nullopt; }
    std::optional<std::string> get_exepath() override { return std::nullopt; }
    bool read_host_file(const std::string& path, std::string& out) override {
        if (path != "C:\\QX\\QX.INI") return false;
        out = ini;
        return true;
    }
    bool write_host_file(const std::string&, std::string_view) override { return false; }
    int rename_file(const std::string&, const std::string&) override { return -1; }
    bool file_exists(const std::string&) override { return false; }
    int remove_file(const std::string&) override { return -1; }
    std::string read_word() override { return ""; }
    void out(std::string_view) override {}

    int find_first(const std::string&, int, FindData&, SearchHandle&) override { return 1; }
    int find_next(SearchHandle&, FindData&) override { return 1; }
    std::string get_fsname(const std::string&) override { return ""; }
    std::optional<std::string> get_volume(const std::string&) override { return std::nullopt; }
    bool get_dinfo(const std::string&, DiskInfo&) override { return false; }
    std::string get_cwd() override { return "C:\\"; }
    int change_dir(const std::string&) override { return 1; }
    int change_drive_dir(const std::string&) override { return 1; }
    std::optional<std::string> full_path(const std::string&) override { return std::nullopt; }
    bool drive_exists(char) override { return false; }
    std::unique_ptr<DirNode> read_dirtree(const std::string&, void (*)(void*, long), void*) override {
        return nullptr;
    }
    int get_easize(const std::string&, const std::string&) override { return 0; }
    bool read_file(const std::string&, std::string&) override { return false; }

    void screen_init() override {}
    void screen_size(int& w, int& h) override { w = 80, h = 25; }
    void get_cursor_shape(int& s, int& e) override { s = 6, e = 7; }
    void hide_cursor() override {}
    void set_cursor_shape(int, int) override {}
    void set_attr(int) override {}
    void scr_write(std::string_view) override {}
    void get_xy(int& x, int& y) override { x = y = 0; }
    void goto_xy(int, int) override {}
    void clear_eol() override {}
    void clear_screen(int, int, int, int) override {}
    int read_key() override { return 13; }
    bool out_is_tty() override { return false; }
    bool has_screen() override { return false; }
    bool utf8() override { return true; }
    void write_stdout(std::string_view) override {}
    void flush() override {}
    void restore() override {}
};

void check(bool ok) {
    if (!ok) std::abort();
}

void check_limits(const Context& c) {
    const bool dos = c.variant == Variant::Dos;
    check(c.fo.num_masks >= 0 && c.fo.num_masks <= 250);
    for (int i = 0; i < c.fo.num_masks; ++i) {
        const ColorMask& m = c.mask[static_cast<size_t>(i)];
        check(m.pattern.size() <= (dos ? 12u : 255u));
        check(i == 0 || !mask_sort(m, c.mask[static_cast<size_t>(i - 1)]));
    }
    for (const SlashList& s : c.slash) {
        check(s.num >= 0 && s.num <= 20);
        for (int i = 0; i < s.num; ++i) check(s.masks[static_cast<size_t>(i)].size() <= (dos ? 14u : 259u));
        check(s.help.size() <= 65 && s.desc.size() <= 25);
    }
    for (int f = F_VerticalLine; f <= F_DTHalfRight; ++f) check(setting(c.fo, f) >= 0 && setting(c.fo, f) <= 255);
    check(setting(c.fo, F_datechar) >= 0 && setting(c.fo, F_datechar) <= 255);
    check(setting(c.fo, F_timechar) >= 0 && setting(c.fo, F_timechar) <= 255);
    check(c.fo.showcolumns >= 1 && c.fo.showcolumns <= 6);
    check(c.fo.autoselmax >= 0 && c.fo.autoselmax <= 6);
    check((c.fo.DirScanBgColor & ~0x70) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    MiniMachine m;
    m.ini.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    Platform plat{m, m, m};
    Context c(plat, (data[0] & 1) ? Variant::Dos : Variant::Os2);
    read_ini_file(c, "C:\\QX\\QX_OS2.EXE");
    check_limits(c);
    return 0;
}
