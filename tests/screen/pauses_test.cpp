// "q" and "Q" at a pause, on the simulated PC: at every pause of the run
// (a listing's rows, the last pause before a footer, a description, the
// tree, the help, the settings dump) they end the run as a Unix pager's
// pause does, and any other key goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lister/lister.h"
#include "tests/support/sim_pc.h"

namespace qx {
namespace {

using sim::SimPC;

const int QUIT_KEYS[] = {27, 'q', 'Q'};

// A PC without a configuration file, 80x25, with `keys` for its pauses.
struct Machine {
    explicit Machine(int key) {
        pc.set_env("QXINI", "C:\\NONE\\QX.INI");
        pc.set_keys({key});
    }
    SimPC pc;
};

// What a run leaves on the screen after its first pause was answered.
struct Case {
    const char* what;
    std::vector<std::string> args;
    void (*fill)(SimPC&);
    const char* before;  // written before the pause
    const char* after;   // written only when the run goes on after it
};

void files(SimPC& pc) {
    for (int i = 0; i < 40; ++i) pc.add_file("C:\\F" + std::to_string(100 + i) + ".TXT", 1);
}

void dirs(SimPC& pc) {
    for (int i = 0; i < 30; ++i) pc.mkdir("C:\\D" + std::to_string(100 + i));
}

void nothing(SimPC&) {}

const Case CASES[] = {
    {"listing", {"/1", "/P"}, files, "F116", "bytes in 40 files"},
    {"tree", {"/DT", "/P"}, dirs, "D119", "Directories found"},
    {"help", {"/?"}, nothing, "Reverse sort order", "QXCMD environment variable"},
    {"dump", {"/\x7F", "/B"}, files, "display_tree", "F139"},
};

TEST(Pauses, QuitKeysEndTheRunAndOtherKeysGoOn) {
    for (const Case& k : CASES) {
        const bool dump = k.args[0] == "/\x7F";
        for (int key : {27, int{'q'}, int{'Q'}, int{'x'}}) {
            Machine m(key);
            k.fill(m.pc);
            EXPECT_EQ(m.pc.run(k.args), 0) << k.what << " " << key;
            const std::string screen = screen_text(m.pc);
            // ESC goes on at the help's and the dump's pauses; only q ends them.
            const bool goes_on = key == 'x' || (key == 27 && (dump || k.args[0] == "/?"));
            EXPECT_EQ(screen.find(k.after) != std::string::npos, goes_on) << k.what << " " << key << "\n" << m.pc.dump();
            if (goes_on) continue;
            EXPECT_EQ(m.pc.keys_waited(), 1) << k.what << " " << key;
            EXPECT_NE(screen.find(k.before), std::string::npos) << k.what << " " << key << "\n" << m.pc.dump();
            // The prompt was erased (the dump's pause erases the row above it).
            if (!dump) {
                EXPECT_EQ(screen.find("Press any key"), std::string::npos) << k.what << " " << key;
            }
        }
    }
}

// The pause before the footer of one of several listings: the footer is
// written and no listing follows.
TEST(Pauses, QuitBeforeAFooterEndsTheRunAfterIt) {
    for (int key : QUIT_KEYS) {
        Machine m(key);
        for (const char* dir : {"ONE", "TWO"})
            for (int i = 0; i < 16; ++i) m.pc.add_file("C:\\" + std::string(dir) + "\\" + dir + std::to_string(10 + i), 1);
        EXPECT_EQ(m.pc.run({"/1", "/P", "ONE", "TWO"}), 0);
        EXPECT_EQ(m.pc.keys_waited(), 1) << key;
        const std::string screen = screen_text(m.pc);
        EXPECT_NE(screen.find("16 bytes in 16 files"), std::string::npos) << key << "\n" << m.pc.dump();
        EXPECT_NE(screen.find("bytes free"), std::string::npos) << key << "\n" << m.pc.dump();
        EXPECT_EQ(screen.find("TWO"), std::string::npos) << key << "\n" << m.pc.dump();
    }
}

// A pause inside a description.
TEST(Pauses, QuitInsideADescription) {
    for (int key : QUIT_KEYS) {
        SimPC pc;
        pc.set_keys({key});
        Settings setup;
        Context c(pc.platform(), Variant::Os2, setup);
        c.pager.pages.lines_displayed = c.pager.pages.height_1;  // the page is full
        fouts(c, std::string(40, ' ').c_str());
        const std::string text = std::string(39, 'a') + " second piece";
        EXPECT_EQ(display_description(c, text, 11), PauseReply::Quit) << key;
        EXPECT_EQ(screen_text(pc).find("second"), std::string::npos) << key;
    }
}

}  // namespace
}  // namespace qx
