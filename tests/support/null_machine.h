// Machines with next to nothing behind them, for tests and fuzz targets that
// need a Platform but no simulated PC. Header only, without GoogleTest, so
// that the fuzz targets can use it too.
//
//   IniReader r("ClsColor=Red");          // the lister has read it as its QX.INI
//   EXPECT_EQ(r.c.settings.fo.ClsColor, 4);
//
//   MemorySystem sys;                     // files in memory, for qxupdate
//   sys.files["OLD.INI"] = text;
//   sys.words = {"y"};
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "lister/lister.h"

namespace qx::test {

// An environment and host files to read, from maps; every other service
// fails or answers nothing.
struct NullSystem : System {
    std::map<std::string, std::string> env;
    std::map<std::string, std::string> files;  // exact, case-sensitive names
    std::vector<std::string> reads;            // the paths read_host_file was asked for

    std::optional<std::string> get_env(const std::string& name) override {
        auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    }
    std::optional<std::string> get_exepath() override { return std::nullopt; }
    bool read_host_file(const std::string& path, std::string& out) override {
        reads.push_back(path);
        auto it = files.find(path);
        if (it == files.end()) return false;
        out = it->second;
        return true;
    }
    bool write_host_file(const std::string&, std::string_view) override { return false; }
    int rename_file(const std::string&, const std::string&) override { return -1; }
    bool file_exists(const std::string& path) override { return files.count(path) != 0; }
    int remove_file(const std::string&) override { return -1; }
    std::string read_word() override { return ""; }
    void out(std::string_view) override {}
};

// A NullSystem whose files can also be written, renamed and removed, whose
// keyboard gives `words` in turn (then ""), and whose output is kept.
struct MemorySystem : NullSystem {
    std::deque<std::string> words;
    std::string said;   // everything written with out()
    int words_read = 0;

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
    int remove_file(const std::string& path) override { return files.erase(path) ? 0 : -1; }
    std::string read_word() override {
        ++words_read;
        if (words.empty()) return "";
        std::string w = std::move(words.front());
        words.pop_front();
        return w;
    }
    void out(std::string_view text) override { said += text; }
};

// No drive, no screen, no keyboard.
struct NullFileSystem : FileSystem {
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
};

struct NullConsole : Console {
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

struct NullMachine : NullSystem, NullFileSystem, NullConsole {};

// The program path the lister's reader is given, and the QX.INI beside it.
inline constexpr const char* INI_EXE = "C:\\QX\\QX_OS2.EXE";
inline constexpr const char* INI_BESIDE = "C:\\QX\\QX.INI";

// A lister's context on a NullMachine, having read `ini` as the QX.INI
// beside the program.
struct IniReader {
    NullMachine m;
    Platform plat{m, m, m};
    Settings setup;
    Context c;

    explicit IniReader(Variant v = Variant::Os2) : c(plat, v, setup) {}
    explicit IniReader(const std::string& ini, Variant v = Variant::Os2) : c(plat, v, setup) { read(ini); }
    IniReader(const IniReader&) = delete;
    IniReader& operator=(const IniReader&) = delete;

    void read(const std::string& ini) {
        m.files[INI_BESIDE] = ini;
        read_ini_file(setup, c.traits, c.sys, INI_EXE);
    }
    int field(int f) const { return setting(c.settings.fo, f); }
};

// The first of the reader's limits that `c` breaks, "" when it keeps them
// all: at most 250 colour masks, sorted, and 20 masks a switch, no mask or
// text longer than its entry holds, every drawing character a byte, the
// column counts and the scan colour in their ranges.
inline std::string broken_reader_limit(const Context& c) {
    const bool dos = c.variant == Variant::Dos;
    const Settings& st = c.settings;
    if (st.fo.num_masks < 0 || st.fo.num_masks > 250) return "number of colour masks";
    for (int i = 0; i < st.fo.num_masks; ++i) {
        const ColorMask& m = st.mask[static_cast<size_t>(i)];
        if (m.pattern.size() > (dos ? 12u : 255u)) return "colour mask " + std::to_string(i) + " too long";
        if (i > 0 && mask_sort(m, st.mask[static_cast<size_t>(i - 1)]))
            return "colour mask " + std::to_string(i) + " out of order";
    }
    for (const SlashList& s : st.slash) {
        if (s.num < 0 || s.num > 20) return "number of masks of a switch";
        for (int i = 0; i < s.num; ++i)
            if (s.masks[static_cast<size_t>(i)].size() > (dos ? 14u : 259u)) return "switch mask too long";
        if (s.help.size() > 65 || s.desc.size() > 25) return "switch text too long";
    }
    auto byte = [&](int f) { return setting(st.fo, f) >= 0 && setting(st.fo, f) <= 255; };
    for (int f = F_VerticalLine; f <= F_DTHalfRight; ++f)
        if (!byte(f)) return "drawing character " + std::to_string(f);
    if (!byte(F_datechar) || !byte(F_timechar)) return "date or time character";
    if (st.fo.showcolumns < 1 || st.fo.showcolumns > 6) return "FatColumns";
    if (st.fo.autoselmax < 0 || st.fo.autoselmax > 6) return "AutoSelectMax";
    if ((st.fo.DirScanBgColor & ~0x70) != 0) return "DirScanBgColor";
    return "";
}

}  // namespace qx::test
