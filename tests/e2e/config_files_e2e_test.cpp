// Which configuration file the real lister reads: the user's own, else the
// system's under $XDG_CONFIG_DIRS, else the one beside the program. Told
// apart by a text each file gives a user mask switch, as the settings dump
// shows it.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/harness.h"

namespace qx::e2e {
namespace {

// The description of user mask switch E that qx_os2's settings dump shows
// with the given HOME and XDG_CONFIG_DIRS (and no QXINI).
std::string e_desc(const ScratchDir& home, const std::string& config_dirs) {
    Captured dump = run_piped(Command{bin_path("qx_os2"),
                                      {"/\x7f"},
                                      {{"LANG", "C.UTF-8"}, {"HOME", home.path()}, {"XDG_CONFIG_DIRS", config_dirs}},
                                      home.path()});
    const std::string key = "e_desc     : ";
    const size_t at = dump.out.find(key);
    if (at == std::string::npos) return "<no e_desc in the dump>";
    const size_t end = dump.out.find('\n', at);
    return dump.out.substr(at + key.size(), end - at - key.size());
}

TEST(ConfigFiles, SystemFileReadWhenTheUserHasNone) {
    ScratchDir home, first, second;
    // The first directory of the list holds none; the second holds one,
    // its name in lower case; a relative directory is passed over.
    second.file("quorvex/qx.ini", "Slash_E_Desc = System\r\n");
    home.file("relative/quorvex/QX.INI", "Slash_E_Desc = Relative\n");
    const std::string dirs = "relative:" + first.path() + ":" + second.path();
    EXPECT_EQ(e_desc(home, dirs), "System");

    // The first directory that holds one wins.
    first.file("quorvex/QX.INI", "Slash_E_Desc = First\n");
    EXPECT_EQ(e_desc(home, dirs), "First");

    // The user's own file, once there, is read instead of the system's.
    home.file(".config/quorvex/QX.INI", "Slash_E_Desc = Mine\n");
    EXPECT_EQ(e_desc(home, dirs), "Mine");
}

}  // namespace
}  // namespace qx::e2e
