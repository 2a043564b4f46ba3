// The real qxupdate on a temporary directory, answers piped to its standard
// input: the backup, the refusal of a second run, the files left after a
// failure, and no temporary file left behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/e2e/harness.h"

namespace qx::e2e {
namespace {

using Files = std::map<std::string, std::string>;

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/qxupdate_e2e.XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~TempDir() {
        for (const auto& [name, text] : files()) unlink((path_ + "/" + name).c_str());
        rmdir(path_.c_str());
    }
    const std::string& path() const { return path_; }

    void put(const std::string& name, const std::string& text) const {
        std::ofstream(path_ + "/" + name, std::ios::binary) << text;
    }

    // Every entry of the directory with its contents.
    Files files() const {
        Files found;
        DIR* d = opendir(path_.c_str());
        if (!d) return found;
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            std::ifstream in(path_ + "/" + name, std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            found[name] = ss.str();
        }
        closedir(d);
        return found;
    }

private:
    std::string path_;
};

Captured qxupdate(const TempDir& dir, std::vector<std::string> args, const std::string& answers) {
    return run_piped(Command{bin_path("qxupdate"), std::move(args), {{"LANG", "C.UTF-8"}}, dir.path()}, answers);
}

const std::string OLD = "[Color]\r\nClsColor = 0117\r\nVerticalLine = '\xE2\x95\x91'\r\n";

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(Qxupdate, ConvertsInPlaceKeepingTheBackup) {
    TempDir dir;
    dir.put("QX.INI", OLD);
    Captured run = qxupdate(dir, {}, "y\n");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_TRUE(ends_with(run.out, "Begin processing? \n\n\nDone!\n\n")) << run.out;

    Files files = dir.files();
    ASSERT_EQ(files.size(), 2u);  // no temporary file left behind
    EXPECT_EQ(files["QX.OLD"], OLD);
    const std::string& ini = files["QX.INI"];
    EXPECT_EQ(ini.rfind("[Quorvex configuration file, for OS/2 and DOS]\r\n", 0), 0u);
    EXPECT_NE(ini.find("\r\nClsColor            = Bright White On Blue\r\n"), std::string::npos);
    EXPECT_NE(ini.find("\r\nVerticalLine        = '\xBA'      ; File display vertical drawing char\r\n"),
              std::string::npos);

    // A second run finds the backup in the way and changes nothing.
    Captured again = qxupdate(dir, {}, "yes\n");
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_NE(again.out.find("QX8180:  Unable to rename 'QX.INI' to 'QX.OLD'... Aborting.\n"), std::string::npos)
        << again.out;
    EXPECT_EQ(dir.files(), files);
}

TEST(Qxupdate, FailuresLeaveTheFilesAsTheyWere) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string answers;
        std::string message;
    } const cases[] = {
        {"declined", {}, "n\n", "Aborted.\n"},
        {"no answer", {}, "", "Aborted.\n"},
        {"cannot create", {"QX.INI", "missing/QX.INI"}, "y\n",
         "QX8210:  Unable to create 'missing/QX.INI'... Aborting.\n"},
        {"newer version", {"-s"}, "y\n", "QX8220:  Incorrect version of INI file (2.31)... Aborting.\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.put("QX.INI", c.name == std::string("newer version") ? "DOSQuorvex = 2.31\n" : OLD);
        const Files before = dir.files();
        Captured run = qxupdate(dir, c.args, c.answers);
        ASSERT_TRUE(run.finished) << c.name;
        EXPECT_EQ(run.exit_code, 1) << c.name;
        EXPECT_TRUE(ends_with(run.out, c.message)) << c.name << "\n" << run.out;
        EXPECT_EQ(dir.files(), before) << c.name;
    }
}

TEST(Qxupdate, UsageOnly) {
    TempDir dir;
    Captured run = qxupdate(dir, {"/?"}, "");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out.rfind("\nQXUPDATE.EXE - Update previous versions of QX.INI to v2.30\n\n", 0), 0u) << run.out;
    EXPECT_EQ(run.out.find("Begin processing?"), std::string::npos);
    EXPECT_TRUE(dir.files().empty());
}

}  // namespace
}  // namespace qx::e2e
