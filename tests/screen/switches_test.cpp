// Command-line switches, QXCMD and target arguments on the simulated PC.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lister/lister.h"
#include "tests/support/sim_pc.h"

namespace qx {
namespace {

using sim::SimPC;

// A context as the driver leaves it before the arguments: defaults, the
// current directory C:\SRC, its pattern.
struct Lister {
    // An 80-by-25 simulated screen; the tests read row 1 for a message and expect it to be empty
    // when none is written.
    SimPC pc{80, 25};
    // The cases change this object through `before` and `expect`. Snapshot then reads it back
    // through the context's settings.
    Settings setup;
    // The context is built in the constructor body, after the drives, files and current directory
    // exist. It is declared last, so it is destroyed before `setup` and `pc`.
    std::unique_ptr<Context> c;

    Lister() {
        // C:\SRC\SUB is the directory that targets such as "SUB", "SUB\*.C" and "C:/SRC/SUB"
        // resolve to.
        pc.mkdir("C:\\SRC\\SUB");
        pc.add_file("C:\\SRC\\A.TXT", 1);
        // Drive D exists so that the "D:" target can resolve to D:\*.*. Drive Q is never added, so
        // Q: is the invalid drive in the other tests.
        pc.add_drive('D', "HPFS");
        pc.set_cwd("C:\\SRC");
        // The context is made after the current directory is set.
        c = std::make_unique<Context>(pc.platform(), Variant::Os2, setup);
        c->con.screen_init();
        // The starting column counts are taken from the configured show columns. A case with no
        // column switch therefore expects them unchanged.
        setup.columns = setup.foi->showcolumns;
        setup.hpfs_columns = setup.foi->hpfs_show;
        // Both names start as the current directory's pattern. A case whose `expect` leaves them
        // alone therefore asserts that no target was resolved.
        c->listing.directname = c->listing.display = "C:\\SRC\\*.TXT";
    }
    // Reads the arguments and acts on them as the driver does, an invalid
    // switch ignored unless `report`; the result of acting.
    Next apply(const std::vector<std::string>& args, bool report = false) {
        // The program name goes first, as argv[0], ahead of the test's arguments.
        std::vector<std::string> line = {"QX_OS2"};
        line.insert(line.end(), args.begin(), args.end());
        // The command line is read first and acted on second. With `report` false, an invalid
        // switch is skipped and the run goes on.
        return act_on(*c, read_command_line(setup, c->traits, c->sys, line, report));
    }
};

// Everything a switch may change.
struct Snapshot {
    // Option blocks and counters are copied by value, so a Snapshot keeps the state as it was when
    // taken.
    FileOpts fo;
    Options options;
    int columns, hpfs_columns, searchmask, bitson, bitsoff, r_option, qx_debug;
    std::string directname, display;

    // Everything is read from the context, so the comparison also covers state the context keeps
    // apart from `setup`.
    explicit Snapshot(const Context& c)
        : fo(c.settings.fo), options(c.settings.options), columns(c.settings.columns), hpfs_columns(c.settings.hpfs_columns), searchmask(c.settings.searchmask),
          bitson(c.settings.bitson), bitsoff(c.settings.bitsoff), r_option(c.settings.r_option), qx_debug(c.settings.qx_debug),
          directname(c.listing.directname), display(c.listing.display) {}
    bool operator==(const Snapshot& o) const {
        // FileOpts and Options are compared byte for byte, which makes every byte of both
        // structures count without an equality operator.
        return std::memcmp(&fo, &o.fo, sizeof fo) == 0 && std::memcmp(&options, &o.options, sizeof options) == 0 &&
               columns == o.columns && hpfs_columns == o.hpfs_columns && searchmask == o.searchmask &&
               bitson == o.bitson && bitsoff == o.bitsoff && r_option == o.r_option && qx_debug == o.qx_debug &&
               directname == o.directname && display == o.display;
    }
};

// One row of the switch table: the arguments, an optional configuration step applied to both run
// and model, and the model's expected changes.
struct Case {
    std::vector<std::string> args;
    std::function<void(Settings&, Context&)> before;  // settings from the configuration, if any
    std::function<void(Settings&, Context&)> expect;  // changes the switches must make
};

// Each case: the expected context is the starting one changed by `expect`.
TEST(Switches, EverySwitchAndItsNegation) {
    // The last switch read wins. "/W /-W" ends with the column counts unchanged, while "/-W /W"
    // ends with 6, and 5 when widecolumns was set to 5 first. In the attribute letters, H is 0x02,
    // S 0x04, R 0x01, A 0x20 and D 0x10, so "/A:-H-S" gives bitsoff 0x06. "/12" gives 1 column.
    // Invalid switches such as /G, /0 and /Y9 leave everything unchanged, because `apply` is
    // called with `report` false.
    const std::vector<Case> cases = {
        {{"/W", "/-W"}, {}, [](Settings& s, Context&) { s.foi->autoselect = 0; }},
        {{"/-W", "/W"}, {}, [](Settings& s, Context&) { s.foi->autoselect = 0; s.columns = s.hpfs_columns = 6; }},
        {{"/W"}, [](Settings& s, Context&) { s.foi->widecolumns = 5; },
         [](Settings& s, Context&) { s.foi->autoselect = 0; s.columns = s.hpfs_columns = 5; }},
        {{"/3", "/-W"}, {}, [](Settings& s, Context&) { s.foi->autoselect = 0; }},
        {{"/R", "/R"}, {}, [](Settings&, Context&) {}},
        {{"/R"}, {}, [](Settings& s, Context&) { s.r_option = 1; }},
        {{"/-R"}, {}, [](Settings& s, Context&) { s.r_option = 1; }},
        {{"/A"}, {}, [](Settings& s, Context&) { s.searchmask = 0x37; }},
        {{"/A:-H-S"}, {}, [](Settings& s, Context&) { s.searchmask = 0x37; s.bitsoff = 0x06; }},
        {{"/AD"}, {}, [](Settings& s, Context&) { s.searchmask = 0x37; s.bitson = 0x10; }},
        {{"/AHS"}, {}, [](Settings& s, Context&) { s.searchmask = 0x37; s.bitson = 0x06; }},
        {{"/AR", "/A-A"}, {}, [](Settings& s, Context&) { s.searchmask = 0x37; s.bitson = 0x01; s.bitsoff = 0x20; }},
        {{"/A-XH"}, {}, [](Settings& s, Context&) { s.searchmask = 0x37; s.bitsoff = 0x02; }},
        {{"/-A"}, {}, [](Settings& s, Context&) { s.foi->allfiles = 0; }},
        {{"/-A", "/A"}, {}, [](Settings& s, Context&) { s.searchmask = 0x37; }},
        {{"/O-S"}, {}, [](Settings& s, Context&) { s.foi->sorttype = SortType::Size; s.foi->reversesort = 1; }},
        {{"/O-"}, [](Settings& s, Context&) { s.foi->sorttype = SortType::Extension; }, [](Settings& s, Context&) { s.foi->reversesort = 1; }},
        {{"/ON"}, [](Settings& s, Context&) { s.foi->sorttype = SortType::Size; }, [](Settings& s, Context&) { s.foi->sorttype = SortType::Name; }},
        {{"/OX"}, [](Settings& s, Context&) { s.foi->sorttype = SortType::Size; }, [](Settings& s, Context&) { s.foi->sorttype = SortType::Name; }},
        {{"/O"}, [](Settings& s, Context&) { s.foi->sorttype = SortType::Size; }, [](Settings& s, Context&) { s.foi->sorttype = SortType::Name; }},
        {{"/O:D"}, {}, [](Settings& s, Context&) { s.foi->sorttype = SortType::Date; }},
        {{"/OE"}, {}, [](Settings& s, Context&) { s.foi->sorttype = SortType::Extension; }},
        {{"/OZ"}, {}, [](Settings& s, Context&) { s.foi->sorttype = SortType::None; }},
        {{"/OGS"}, [](Settings& s, Context&) { s.foi->dirsfirst = 0; }, [](Settings& s, Context&) { s.foi->dirsfirst = 1; s.foi->sorttype = SortType::Size; }},
        {{"/OH"}, [](Settings& s, Context&) { s.foi->sorttype = SortType::Date; }, [](Settings& s, Context&) { s.foi->dirsfirst = 0; }},
        {{"/L"}, {}, [](Settings& s, Context&) { s.foi->dircase = s.foi->filecase = s.foi->misccase = 0; s.foi->hpfscase = 1; }},
        {{"/LA"}, {}, [](Settings& s, Context&) { s.foi->dircase = s.foi->filecase = s.foi->misccase = 0; s.foi->hpfscase = 1; }},
        {{"/LX"}, {}, [](Settings&, Context&) {}},
        {{"/LDF"}, {}, [](Settings& s, Context&) { s.foi->dircase = 0; }},
        {{"/LF"}, {}, [](Settings& s, Context&) { s.foi->filecase = 0; }},
        {{"/LM"}, {}, [](Settings& s, Context&) { s.foi->misccase = 0; }},
        {{"/LH"}, {}, [](Settings& s, Context&) { s.foi->hpfscase = 1; }},
        {{"/L", "/-L"}, {}, [](Settings&, Context&) {}},
        {{"/L", "/-LD"}, {}, [](Settings& s, Context&) { s.foi->filecase = s.foi->misccase = 0; s.foi->hpfscase = 1; }},
        {{"/L", "/-LH"}, {}, [](Settings& s, Context&) { s.foi->dircase = s.foi->filecase = s.foi->misccase = 0; }},
        {{"/Y9"}, {}, [](Settings&, Context&) {}},
        {{"/Y0"}, {}, [](Settings&, Context&) {}},
        {{"/Y3"}, {}, [](Settings& s, Context&) { s.hpfs_columns = 3; }},
        {{"/9"}, {}, [](Settings& s, Context&) { s.foi->autoselect = 0; s.columns = s.hpfs_columns = 9; }},
        {{"/12"}, {}, [](Settings& s, Context&) { s.foi->autoselect = 0; s.columns = s.hpfs_columns = 1; }},
        {{"/-E"}, {}, [](Settings&, Context&) {}},
        {{"/G"}, {}, [](Settings&, Context&) {}},
        {{"/DX"}, {}, [](Settings&, Context&) {}},
        {{"/DTX"}, {}, [](Settings&, Context&) {}},
        {{"/-D"}, {}, [](Settings&, Context&) {}},
        {{"/-Q"}, {}, [](Settings&, Context&) {}},
        {{"/-Y3"}, {}, [](Settings&, Context&) {}},
        {{"/-1"}, {}, [](Settings&, Context&) {}},
        {{"/-"}, {}, [](Settings&, Context&) {}},
        {{"/"}, {}, [](Settings&, Context& c) { c.listing.directname = c.listing.display = "C:\\*.*"; }},  // the host's root
        {{"/0"}, {}, [](Settings&, Context&) {}},
        {{"/F"}, {}, [](Settings& s, Context&) { s.foi->filekbdisp = s.foi->sumkbdisp = 1; }},
        {{"/FSF"}, {}, [](Settings& s, Context&) { s.foi->filekbdisp = s.foi->sumkbdisp = 1; }},
        {{"/FFS"}, {}, [](Settings& s, Context&) { s.foi->filekbdisp = s.foi->sumkbdisp = 1; }},
        {{"/FF"}, {}, [](Settings& s, Context&) { s.foi->filekbdisp = 1; }},
        {{"/FS"}, {}, [](Settings& s, Context&) { s.foi->sumkbdisp = 1; }},
        {{"/FX"}, {}, [](Settings&, Context&) {}},
        {{"/FSS"}, {}, [](Settings&, Context&) {}},
        {{"/F", "/-F"}, {}, [](Settings&, Context&) {}},
        {{"/F", "/-FS"}, {}, [](Settings& s, Context&) { s.foi->filekbdisp = 1; }},
        {{"/F", "/-FF"}, {}, [](Settings& s, Context&) { s.foi->sumkbdisp = 1; }},
        {{"/F", "/-FX"}, {}, [](Settings& s, Context&) { s.foi->filekbdisp = s.foi->sumkbdisp = 1; }},
        {{"/J"}, {}, [](Settings& s, Context&) { s.foi->coloropt = ColorOpt::Stdout; }},
        {{"/K"}, {}, [](Settings& s, Context&) { s.foi->coloropt = ColorOpt::Mono; }},
        {{"/J", "/-K"}, {}, [](Settings&, Context&) {}},
        {{"/K", "/-J"}, {}, [](Settings&, Context&) {}},
        {{"/B"}, {}, [](Settings& s, Context&) { s.foi->bareformat = 1; }},
        {{"/BX"}, {}, [](Settings& s, Context&) { s.foi->bareformat = 1; }},
        {{"/B", "/-BX"}, {}, [](Settings&, Context&) {}},
        {{"/C"}, {}, [](Settings& s, Context&) { s.foi->clearscreen = 1; }},
        {{"/C", "/-C"}, {}, [](Settings&, Context&) {}},
        {{"/H"}, {}, [](Settings& s, Context&) { s.foi->horizontal = 1; }},
        {{"/H", "/-H"}, {}, [](Settings&, Context&) {}},
        {{"/-P"}, {}, [](Settings& s, Context&) { s.foi->pause = 0; }},
        {{"/-P", "/P"}, {}, [](Settings&, Context&) {}},
        {{"/Q"}, {}, [](Settings& s, Context&) { s.foi->describemax = 1; }},
        {{"//"}, {}, [](Settings& s, Context&) { s.foi->autodesc = 1; }},
        {{"-/"}, {}, [](Settings& s, Context&) { s.foi->autodesc = 1; }},
        {{"/\x7F"}, {}, [](Settings& s, Context&) { s.qx_debug = 1; }},
        {{"-W"}, {}, [](Settings& s, Context&) { s.foi->autoselect = 0; s.columns = s.hpfs_columns = 6; }},
        {{"--H"}, [](Settings& s, Context&) { s.foi->horizontal = 1; }, [](Settings& s, Context&) { s.foi->horizontal = 0; }},
        {{"/DT"}, {}, [](Settings& s, Context&) { s.options.display_tree = 1; }},
        {{"/D"}, {},
         [](Settings& s, Context& c) {
             // /D with no target lists every name in the current directory. The display shows
             // "(Directories)" in place of the extension.
             s.options.slash_d = 1;
             c.listing.directname = "C:\\SRC\\*.*";
             c.listing.display = "C:\\SRC\\*.(Directories)";
         }},
        {{"/E"}, {},
         [](Settings& s, Context& c) {
             // /E sets switch_flag as well as its own flag. Its display carries "(Undefined)".
             s.options.slash_e = s.options.switch_flag = 1;
             c.listing.directname = "C:\\SRC\\*.*";
             c.listing.display = "C:\\SRC\\*.(Undefined)";
         }},
        {{"/X"}, [](Settings& s, Context&) { s.slash[4].desc = "Sources"; },
         [](Settings& s, Context& c) {
             // The bracketed name comes from slash[4].desc, which `before` sets to "Sources", so
             // /X uses that slash entry.
             s.options.slash_x = s.options.switch_flag = 1;
             c.listing.directname = "C:\\SRC\\*.*";
             c.listing.display = "C:\\SRC\\*.(Sources)";
         }},
        {{"/S", "/T", "/V", "/Z"}, {},
         [](Settings& s, Context& c) {
             // Four such switches together still give one directory name and one "(Undefined)"
             // display.
             s.options.slash_s = s.options.slash_t = s.options.slash_v = s.options.slash_z = 1;
             s.options.switch_flag = 1;
             c.listing.directname = "C:\\SRC\\*.*";
             c.listing.display = "C:\\SRC\\*.(Undefined)";
         }},
        {{"/E", "SUB"}, {},
         [](Settings& s, Context& c) {
             // When a target follows /E, the flags are set but the display is the target's plain
             // path, with no bracketed name.
             s.options.slash_e = s.options.switch_flag = 1;
             c.listing.directname = c.listing.display = "C:\\SRC\\SUB\\*.*";
         }},
        {{"SUB"}, {}, [](Settings&, Context& c) { c.listing.directname = c.listing.display = "C:\\SRC\\SUB\\*.*"; }},
        {{"FOO"}, {}, [](Settings&, Context& c) { c.listing.directname = c.listing.display = "C:\\SRC\\FOO.*"; }},
        {{".TXT"}, {}, [](Settings&, Context& c) { c.listing.directname = c.listing.display = "C:\\SRC\\*.TXT"; }},
        {{"SUB\\*.C"}, {}, [](Settings&, Context& c) { c.listing.directname = c.listing.display = "C:\\SRC\\SUB\\*.C"; }},
        {{"C:\\"}, {}, [](Settings&, Context& c) { c.listing.directname = c.listing.display = "C:\\*.*"; }},
        {{".."}, {}, [](Settings&, Context& c) { c.listing.directname = c.listing.display = "C:\\*.*"; }},
        {{"C:/SRC/SUB"}, {}, [](Settings&, Context& c) { c.listing.directname = c.listing.display = "C:\\SRC\\SUB\\*.*"; }},
        {{"D:"}, {}, [](Settings&, Context& c) { c.listing.directname = c.listing.display = "D:\\*.*"; }},
    };
    // Each case gets a fresh Lister, so no state leaks from one case into the next.
    for (const Case& k : cases) {
        std::string what;
        // The joined arguments label each failure, for example "/AR /A-A ".
        for (const std::string& a : k.args) what += a + " ";
        Lister run;
        if (k.before) k.before(run.setup, *run.c);
        EXPECT_EQ(run.apply(k.args), Next::GoOn) << what;
        // The expected state: the start changed as the case says.
        Lister model;
        if (k.before) k.before(model.setup, *model.c);
        k.expect(model.setup, *model.c);
        EXPECT_TRUE(Snapshot(*run.c) == Snapshot(*model.c)) << what;
        // Resolving targets such as "..", "D:" or "SUB" must leave the current directory as it
        // was.
        EXPECT_EQ(run.pc.cwd(), "C:\\SRC") << what << ": the current directory is restored";
        EXPECT_EQ(run.pc.row(1), "") << what << ": no message";
    }
}

TEST(Switches, QxcmdPresets) {
    Lister run;
    // Lowercase switches are accepted here. The tab does not split tokens, so "/k\t/x" acts as /K.
    // C:\FOO, "/" and "-" change nothing: the model keeps the starting directory name.
    run.pc.set_env("QXCMD", "/p  /k\t/x C:\\FOO -w / -");
    check_environment(*run.c, run.setup);
    Lister model;
    // "/k\t/x" is one token: a /K with a suffix it ignores.
    model.setup.foi->coloropt = ColorOpt::Mono;
    // "-w" acts as /W, so autoselect is off and both counts become 6.
    model.setup.foi->autoselect = 0;
    model.setup.columns = model.setup.hpfs_columns = 6;
    EXPECT_TRUE(Snapshot(*run.c) == Snapshot(*model.c));

    // With QXCMD unset, check_environment leaves the state equal to a freshly built context.
    Lister unset;
    check_environment(*unset.c, unset.setup);
    EXPECT_TRUE(Snapshot(*unset.c) == Snapshot(*Lister().c));
}

TEST(Switches, CommandLineOverridesQxcmd) {
    SimPC pc(80, 25);
    pc.mkdir("C:\\W");
    // Sixty files, F100.DAT to F159.DAT, are more than a 25-row page can hold, so /P from QXCMD
    // would have paused.
    for (int i = 0; i < 60; ++i) pc.add_file("C:\\W\\F" + std::to_string(100 + i) + ".DAT", 1);
    pc.set_cwd("C:\\W");
    pc.set_env("QXCMD", "/P /K");
    // The command line's /-P and /-K undo QXCMD's /P and /K. /1 lists one file per row.
    ASSERT_EQ(pc.run({"/-P", "/-K", "/1"}), 0);
    // No key was awaited, which shows that /-P won over the preset.
    EXPECT_EQ(pc.keys_waited(), 0);
    int y = 0;
    while (y < 25 && pc.row(y).find("F15") == std::string::npos) ++y;
    ASSERT_LT(y, 25);
    // Attribute 2 at column 0 shows that colour is in use, which means /-K cleared QXCMD's /K.
    EXPECT_EQ(pc.attr(0, y), 2) << "dates in their colour";
}

struct MessageCase {
    std::vector<std::string> args;
    std::string message;
};

TEST(Switches, TargetMessages) {
    // Each bad target ends the run with status 1. In "/2 Q: /3", the switch after the bad drive
    // does not prevent the message.
    const std::vector<MessageCase> cases = {
        {{"NOSUCHDIR\\*.*"}, "Invalid directory"},
        {{"Q:\\"}, "Invalid drive specification"},
        {{"A:\\"}, "Invalid directory"},      // drives A and B are never probed
        {{"D:\\NOSUCH\\*.*"}, "Invalid directory"},
        {{"/2", "Q:", "/3"}, "Invalid drive specification"},
    };
    for (const MessageCase& k : cases) {
        SimPC pc(80, 25);
        pc.add_drive('D', "HPFS");
        pc.mkdir("C:\\SRC");
        pc.set_cwd("C:\\SRC");
        // The message takes rows 0 to 2, with blank lines around it; row 1 has attribute 12.
        EXPECT_EQ(pc.run(k.args), 1) << k.args[0];
        EXPECT_TRUE(rows_match(pc, 0, {"", k.message, ""})) << k.args[0];
        EXPECT_EQ(pc.attr(0, 1), 12) << k.args[0];
        // A failing target still restores the current directory.
        EXPECT_EQ(pc.cwd(), "C:\\SRC") << k.args[0];
    }
}

TEST(Switches, ReportedInvalidSwitches) {
    // The spacing before the switch differs from one switch to another, and each message is
    // compared exactly.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/G", "Invalid switch -   /G"},
        {"/0", "Invalid switch -   /0"},
        {"/DX", "Invalid switch -  /DX"},
        {"/-E", "Invalid switch -  /-E"},
        {"/LX", "Invalid switch -  /LX"},
        {"/Y9", "Invalid switch -  /Y9"},
        {"/F%S", "Invalid switch -  /F%S"},
    };
    for (const auto& [sw, message] : cases) {
        Lister run;
        // The reading stops at the invalid switch: /K after it is never read.
        EXPECT_EQ(run.apply({sw, "/K"}, true), Next::Error) << sw;
        EXPECT_TRUE(rows_match(run.pc, 0, {"", message, ""})) << sw;
        EXPECT_EQ(run.pc.attr(0, 1), 12);
        // /K was never reached, so the colour option keeps its starting value.
        EXPECT_EQ(run.c->settings.foi->coloropt, ColorOpt::Color) << sw;
    }
    Lister run;
    // A valid switch followed by a valid target writes no message even when reporting is on.
    EXPECT_EQ(run.apply({"/P", "SUB"}, true), Next::GoOn);
    EXPECT_EQ(run.pc.row(1), "");
}

// The command line is read without a word written or a directory looked
// at; what ends the run is found before any target is resolved.
TEST(Switches, ReadingWritesNothing) {
    // Each case gives the reason the reading stopped and how many targets it collected.
    struct Case {
        std::vector<std::string> args;
        CommandLine::Stop stop;
        size_t targets;
    };
    // Targets are only collected at this stage: "NOSUCH" and "Q:\" count as targets without any
    // error. After "--", "/G" and "--version" are both taken as targets. "--W" is accepted before
    // "--help", while "--all" is an invalid switch.
    const Case cases[] = {
        {{"NOSUCH", "/2", "SUB", "/?", "/K"}, CommandLine::Stop::Help, 2},
        {{"Q:\\", "/G"}, CommandLine::Stop::NoSwitch, 1},
        {{"--", "/G", "--version"}, CommandLine::Stop::None, 2},
        {{"--all"}, CommandLine::Stop::NoSwitch, 0},
        {{"--W", "--help"}, CommandLine::Stop::Help, 0},
        {{"/D", "SUB", "/E", "/X"}, CommandLine::Stop::None, 1},
    };
    for (const Case& k : cases) {
        Lister run;
        std::vector<std::string> line = {"QX_OS2"};
        line.insert(line.end(), k.args.begin(), k.args.end());
        // The line is read without act_on, so no target is resolved and nothing is shown.
        const CommandLine cl = read_command_line(run.setup, run.c->traits, run.c->sys, line);
        EXPECT_EQ(cl.stop, k.stop) << k.args[0];
        EXPECT_EQ(cl.targets.size(), k.targets) << k.args[0];
        EXPECT_EQ(run.pc.row(0), "") << k.args[0];
        EXPECT_EQ(run.pc.row(1), "") << k.args[0];
        EXPECT_EQ(run.pc.keys_waited(), 0) << k.args[0];
        // Reading fills only the returned CommandLine, never the context's list of targets.
        EXPECT_TRUE(run.c->run.targets.empty()) << k.args[0];
    }
    // The rewrites belong to the target before them.
    Lister run;
    // /D comes before any target, so it belongs to the start. /E and /X follow SUB, so they go to
    // that target in their order.
    const CommandLine cl = read_command_line(run.setup, run.c->traits, run.c->sys, {"QX_OS2", "/D", "SUB", "/E", "/X"});
    EXPECT_EQ(cl.start_rewrites, std::vector<int>{REWRITE_DIRECTORIES});
    ASSERT_EQ(cl.targets.size(), 1u);
    // /X is index 4, the slash entry whose desc the /X case shows.
    EXPECT_EQ(cl.targets[0].rewrites, (std::vector<int>{0, 4}));
}

TEST(Switches, Checkdisk) {
    Lister run;
    // A: and B: give 0 without being probed, in any case and with a path after them.
    EXPECT_EQ(checkdisk(*run.c, "A:"), 0);
    EXPECT_EQ(checkdisk(*run.c, "b:\\x"), 0);
    EXPECT_EQ(checkdisk(*run.c, "D:"), 0);
    // An existing drive, or a path on one, also gives 0, and the current directory is left
    // unchanged.
    EXPECT_EQ(checkdisk(*run.c, "C:\\SRC\\SUB"), 0);
    EXPECT_EQ(run.pc.cwd(), "C:\\SRC");
    EXPECT_EQ(run.pc.row(1), "");
    // Only the absent drive Q gives 1, and it writes the drive message in rows 0 to 2.
    EXPECT_EQ(checkdisk(*run.c, "Q:"), 1);
    EXPECT_TRUE(rows_match(run.pc, 0, {"", "Invalid drive specification", ""}));
    EXPECT_EQ(run.pc.cwd(), "C:\\SRC");
}

TEST(Switches, HelpEndsTheRunWithStatusZero) {
    SimPC pc(80, 50);
    // /? ends the run with status 0 whatever follows it on the command line.
    EXPECT_EQ(pc.run({"/?", "/NOT-REACHED"}), 0);
}

}  // namespace
}  // namespace qx
