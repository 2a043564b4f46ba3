// Several targets on one command line, on the simulated PC: the listings in
// turn, a failing target's message in its place, the pages running on from
// one listing to the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lister/lister.h"
#include "tests/support/forwarding_fs.h"
#include "tests/support/sim_pc.h"

namespace qx {
namespace {

using sim::SimPC;

// Drive C: with C:\ONE and C:\TWO of `files` files each, named ONE00.TXT...
void two_folders(SimPC& pc, int files) {
    for (const char* dir : {"ONE", "TWO"})
        for (int i = 0; i < files; ++i)
            pc.add_file("C:\\" + std::string(dir) + "\\" + dir + (i < 10 ? "0" : "") + std::to_string(i) + ".TXT", 1);
}

TEST(Targets, AFailingTargetHasItsMessageInItsTurn) {
    SimPC pc(80, 50);
    two_folders(pc, 2);
    EXPECT_EQ(pc.run({"/1", "TWO", "NOSUCH\\X", "ONE"}), 1);
    const int two = find_row(pc, "Directory of: C:\\TWO\\*.*");
    const int message = find_row(pc, "Invalid directory");
    const int one = find_row(pc, "Directory of: C:\\ONE\\*.*");
    EXPECT_LT(two, message) << pc.dump();
    EXPECT_LT(message, one) << pc.dump();
    EXPECT_GE(two, 0) << pc.dump();
    EXPECT_EQ(pc.attr(0, message), 12);
}

// The first pause of the second listing comes before any row of the first
// has scrolled off unseen: the rows, the footer and the second header all
// count. Here, with 12 rows before it, right after the second listing's
// first row: the screen then holds the whole first listing from its top
// rule down, the prompt on the last row.
TEST(Targets, PagesRunOnAcrossListings) {
    SimPC pc(80, 25);
    two_folders(pc, 12);  // each listing fits a page of its own
    pc.set_keys({27});
    EXPECT_EQ(pc.run({"/1", "/P", "ONE", "TWO"}), 0);
    EXPECT_EQ(pc.keys_waited(), 1);
    // ESC ended the rows at the pause, and the run after that footer.
    const int header = find_row(pc, "Directory of: C:\\TWO\\*.*");
    ASSERT_GT(header, 0) << pc.dump();
    EXPECT_NE(pc.row(header + 2).find("TWO00"), std::string::npos) << pc.dump();
    EXPECT_EQ(pc.row(header + 4), "104,857,600 bytes total 52,428,800 bytes free") << pc.dump();
    EXPECT_EQ(pc.cursor_y(), header + 5) << pc.dump();
}

// One named file is a listing of its own under its own name; the files
// named in one directory share one listing under the directory's "*.*".
TEST(Targets, ANamedFileKeepsItsNameInTheHeader) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> headers;  // the directory lines, in order
    };
    const Case cases[] = {
        {{"ONE\\ONE01.TXT"}, {"C:\\ONE\\ONE01.TXT"}},
        {{"one\\one01.txt"}, {"C:\\ONE\\ONE01.TXT"}},  // the spelling on disk
        {{"ONE\\ONE01.TXT", "ONE\\ONE00.TXT"}, {"C:\\ONE\\*.*"}},
        {{"ONE\\ONE01.TXT", "TWO", "ONE\\ONE00.TXT"}, {"C:\\ONE\\*.*", "C:\\TWO\\*.*"}},
        {{"ONE\\ONE01.TXT", "TWO\\TWO00.TXT"}, {"C:\\ONE\\ONE01.TXT", "C:\\TWO\\TWO00.TXT"}},
    };
    for (const Case& k : cases) {
        SimPC pc(80, 50);
        two_folders(pc, 2);
        EXPECT_EQ(pc.run(k.args), 0) << pc.dump();
        std::vector<std::string> headers;
        for (const std::string& row : pc.rows())
            if (row.rfind("Directory of: ", 0) == 0) headers.push_back(row.substr(14));
        EXPECT_EQ(headers, k.headers) << k.args[0] << "\n" << pc.dump();
        const std::string text = screen_text(pc);
        // The single file's listing shows it alone.
        if (k.args.size() == 1) {
            EXPECT_NE(text.find(" in 1 file "), std::string::npos) << pc.dump();
        }
    }
}

// Forwards to the simulated PC and counts the entries its searches give.
class EntryCountingFs : public sim::ForwardingFs {
public:
    using ForwardingFs::ForwardingFs;
    int find_first(const std::string& p, int m, FindData& o, SearchHandle& h) override {
        const int rc = in_.find_first(p, m, o, h);
        entries += rc == 0;
        return rc;
    }
    int find_next(SearchHandle& h, FindData& o) override {
        const int rc = in_.find_next(h, o);
        entries += rc == 0;
        return rc;
    }
    int entries = 0;
};

// A file named in a big directory costs the search of its name, not of the
// directory, in the name as typed or in another case; past a few names of
// one directory, the directory is read once for all of them.
TEST(Targets, ANamedFileIsLookedUpByItsName) {
    struct Case {
        std::vector<std::string> args;
        int listed;       // files in the listing
        int most_read;    // entries the searches may give
    };
    std::vector<std::string> twenty;
    for (int i = 0; i < 20; ++i) twenty.push_back("ONE\\ONE" + std::to_string(100 + i) + ".TXT");
    const Case cases[] = {
        {{"ONE\\ONE150.TXT"}, 1, 4},
        {{"one\\one150.txt"}, 1, 4},
        {{"ONE\\ONE150.TXT", "ONE\\ONE151.TXT"}, 2, 310},
        {twenty, 20, 900},
    };
    for (const Case& k : cases) {
        SimPC pc(80, 50);
        two_folders(pc, 300);
        EntryCountingFs fs(pc.platform().fs);
        Platform plat{fs, pc.platform().con, pc.platform().sys};
        std::vector<std::string> args = {"QX_OS2", "/1", "/-P"};
        args.insert(args.end(), k.args.begin(), k.args.end());
        EXPECT_EQ(qx_main(plat, Variant::Os2, args), 0) << pc.dump();
        const std::string text = screen_text(pc);
        const std::string count = std::to_string(k.listed) + (k.listed == 1 ? " file " : " files ");
        EXPECT_NE(text.find(" in " + count), std::string::npos) << k.args[0] << "\n" << pc.dump();
        EXPECT_LE(fs.entries, k.most_read) << k.args[0];
    }
}

}  // namespace
}  // namespace qx
