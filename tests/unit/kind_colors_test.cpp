// What a host entry is and the colours of the kinds: LS_COLORS read for the
// kinds alone, the kind of a mode, and the console attributes that write an
// SGR text as it stands.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "lister/lister.h"
#include "platform/host/fs_kinds.h"
#include "platform/host/host_console.h"
#include "tests/support/pipe.h"

namespace qx {
namespace {

TEST(KindColors, LsColorsItemsOfTheKinds) {
    using Kinds = std::array<std::string, FILE_KINDS>;
    struct Case {
        const char* ls_colors;
        Kinds want;  // Plain, Link, Orphan, Executable, Fifo, Socket, BlockDevice, CharDevice
    } cases[] = {
        {"rs=0:di=01;34:ln=01;36:mh=00:pi=40;33:so=01;35:do=01;35:bd=40;33;01:cd=40;33;01:or=40;31;01:ex=01;32:*.tar=01;31",
         {"", "01;36", "40;31;01", "01;32", "40;33", "01;35", "40;33;01", "40;33;01"}},
        // A dangling link without "or" of its own is coloured as a link.
        {"ln=35", {"", "35", "35", "", "", "", "", ""}},
        // A reset alone, "target" and an empty value give no colour.
        {"ln=target:or=00:ex=0;0:pi=", {"", "", "", "", "", "", "", ""}},
        // Malformed items and other keys are passed over; the last item wins.
        {"bogus:=:*.ex=31:ex=32:ex=33:exx=34", {"", "", "", "33", "", "", "", ""}},
        {"", {"", "", "", "", "", "", "", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(ls_colors_kinds(c.ls_colors), c.want) << c.ls_colors;
}

TEST(KindColors, KindOfAMode) {
    using host::fs::kind_of;
    struct Case {
        unsigned mode;
        bool link, dangling;
        FileKind want;
    } cases[] = {
        {S_IFREG | 0644, false, false, FileKind::Plain},
        {S_IFREG | 0744, false, false, FileKind::Executable},
        {S_IFREG | 0641, false, false, FileKind::Executable},
        {S_IFDIR | 0755, false, false, FileKind::Plain},
        {S_IFREG | 0755, true, false, FileKind::Link},
        {S_IFDIR | 0755, true, false, FileKind::Link},
        {S_IFLNK | 0777, true, true, FileKind::Orphan},
        {S_IFIFO | 0644, false, false, FileKind::Fifo},
        {S_IFSOCK | 0755, false, false, FileKind::Socket},
        {S_IFBLK | 0660, false, false, FileKind::BlockDevice},
        {S_IFCHR | 0666, false, false, FileKind::CharDevice},
    };
    for (const auto& c : cases) EXPECT_EQ(kind_of(c.mode, c.link, c.dangling), c.want) << std::oct << c.mode;
}

TEST(KindColors, LsColorsEndings) {
    using Endings = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(ls_colors_endings("di=01;34:*.tar.gz=01;31:*~=00;90:*.JPG=0:bogus:*=31:*.x=:ex=32"),
              (Endings{{".tar.gz", "01;31"}, {"~", "00;90"}, {".JPG", ""}, {".x", ""}}));
    EXPECT_EQ(ls_colors_endings(""), Endings{});
}

// A System that gives one environment variable.
struct OneVariable : System {
    std::string name, value;
    OneVariable(std::string n, std::string v) : name(std::move(n)), value(std::move(v)) {}
    std::optional<std::string> get_env(const std::string& n) override {
        return n == name ? std::optional<std::string>(value) : std::nullopt;
    }
    std::optional<std::string> get_exepath() override { return std::nullopt; }
    bool read_host_file(const std::string&, std::string&) override { return false; }
    bool write_host_file(const std::string&, std::string_view) override { return false; }
    int rename_file(const std::string&, const std::string&) override { return -1; }
    bool file_exists(const std::string&) override { return false; }
    int remove_file(const std::string&) override { return -1; }
    std::string read_word() override { return {}; }
    void out(std::string_view) override {}
};

// The longest ending wins, without regard to case; a later item for the
// same ending replaces the earlier; a reset as the longest ending gives no
// colour even where a shorter one would.
TEST(KindColors, TheLongestEndingWins) {
    test::Pipe p;
    host::ConsoleSetup setup;
    setup.out_fd = p.wr;
    setup.out_tty = true;
    host::HostConsole con(setup);
    OneVariable sys("LS_COLORS", "di=01;34:*.gz=01;31:*.tar.gz=01;35:*.TGZ=32:*.tgz=33:*.old.gz=0:*README=36");
    const EndingColors endings = ending_colors(sys, con);
    const int red = con.custom_attr("01;31"), magenta = con.custom_attr("01;35"), yellow = con.custom_attr("33"),
              cyan = con.custom_attr("36");
    struct Case {
        const char* name;
        int want;
    } cases[] = {
        {"a.gz", red}, {"b.tar.gz", magenta}, {"B.TAR.GZ", magenta}, {"c.TgZ", yellow}, {"x.tar.old.gz", -1},
        {"gz", -1},    {".gz", red},          {"notes.txt", -1},     {"README", cyan}, {"MY_readme", cyan},
        {"", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(ending_color(endings, c.name), c.want) << c.name;
    OneVariable none("LS_COLORS", "di=01;34");
    EXPECT_TRUE(ending_colors(none, con).nodes.empty());
    EXPECT_EQ(ending_color(ending_colors(none, con), "a.gz"), -1);
}

TEST(KindColors, ConsoleWritesTheSgrTextAsItStands) {
    test::Pipe p;
    host::ConsoleSetup setup;
    setup.out_fd = p.wr;
    setup.out_tty = true;
    host::HostConsole con(setup);
    const int a = con.custom_attr("38;5;208");
    EXPECT_GT(a, 0xFF);
    EXPECT_EQ(con.custom_attr("38;5;208"), a);
    // Only parameters: nothing that could end the sequence or start another.
    EXPECT_EQ(con.custom_attr("31m\x1b[2J"), -1);
    EXPECT_EQ(con.custom_attr(""), -1);
    con.set_attr(a);
    con.scr_write("x");
    con.set_attr(7);
    con.scr_write("y");
    con.flush();
    EXPECT_EQ(p.drain(), "\x1b[0;38;5;208mx\x1b[0;39;49my");
}

}  // namespace
}  // namespace qx
