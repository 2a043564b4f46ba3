// The fuzz targets' machine for the lister's reader: one host file, the
// QX.INI beside C:\QX\QX_OS2.EXE, and an empty environment.
#pragma once

#include <string>

#include "lister/lister.h"

namespace qx::fuzz {

// One object fills the file system, console and system roles for the lister; apart from the INI
// text, every query gets a fixed value, a failure or nothing, so a run depends only on `ini`.
struct MiniMachine : FileSystem, Console, System {
    // The bytes returned as C:\QX\QX.INI; ListerView sets them before the reader first asks.
    std::string ini;

    std::optional<std::string> get_env(const std::string&) override { return std::nullopt; }
    std::optional<std::string> get_exepath() override { return std::nullopt; }
    bool read_host_file(const std::string& path, std::string& out) override {
        // Only this exact path yields text; any other path returns false with `out` untouched, as
        // if the file were missing.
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
    // A fixed 80 by 25 screen, so nothing read depends on the host terminal.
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

// The settings the lister reads from `ini`.
struct ListerView {
    MiniMachine m;
    // The one machine serves all three roles; `m` is declared before `plat` and `plat` before `c`,
    // so each is built before the next one uses it.
    Platform plat{m, m, m};
    Context c;
    explicit ListerView(std::string ini, Variant v = Variant::Os2) : c(plat, v) {
        // The text must be in place before read_ini_file runs, and the executable path it is given
        // puts QX.INI in C:\QX, the one path read_host_file answers.
        m.ini = std::move(ini);
        read_ini_file(c, "C:\\QX\\QX_OS2.EXE");
    }
};

}  // namespace qx::fuzz
