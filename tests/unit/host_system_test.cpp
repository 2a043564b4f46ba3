// The host system services on a scratch directory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "tests/support/scratch_dir.h"

namespace qx::host {
namespace {

// Each test gets its own scratch directory and a fresh System from make_system; path gives a
// name's full path there, and names lists what the directory holds, so a test can check that no
// temporary or stray entry is left.
class HostSystem : public ::testing::Test {
protected:
    void SetUp() override { sys_ = make_system(); }
    std::string path(const std::string& name) const { return scratch_.at(name); }
    void put(const std::string& name, const std::string& text) { scratch_.file(name, text); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& [name, text] : scratch_.contents()) out.push_back(name);
        return out;
    }

    test::ScratchDir scratch_;
    // Set from scratch_, so it must stay declared after scratch_: members are built in declaration
    // order, and the directory has to exist first.
    const std::string dir_ = scratch_.path();
    std::unique_ptr<System> sys_;
};

TEST_F(HostSystem, ReadsTheLastComponentWithoutRegardToCase) {
    put("qx.ini", "lower");
    std::string text;
    EXPECT_TRUE(sys_->read_host_file(path("qx.ini"), text));
    EXPECT_EQ(text, "lower");
    text.clear();
    // Only the case differs from the stored "qx.ini", yet the read finds it.
    EXPECT_TRUE(sys_->read_host_file(path("QX.INI"), text));
    EXPECT_EQ(text, "lower");
    // Once both spellings exist, the exact one is read, not "qx.ini".
    put("QX.INI", "upper");  // the exact spelling wins
    EXPECT_TRUE(sys_->read_host_file(path("QX.INI"), text));
    EXPECT_EQ(text, "upper");
    EXPECT_FALSE(sys_->read_host_file(path("none.ini"), text));
    EXPECT_FALSE(sys_->read_host_file(dir_, text));  // a directory
}

TEST_F(HostSystem, WritesWholeFilesInPlaceOfTheOld) {
    put("QX.INI", "old");
    chmod(path("QX.INI").c_str(), 0640);
    std::string big(300000, 'x');
    // The mode set to 0640 above must outlast the rewrite, and no second entry may remain beside
    // the file.
    ASSERT_TRUE(sys_->write_host_file(path("QX.INI"), big));
    std::string text;
    ASSERT_TRUE(sys_->read_host_file(path("QX.INI"), text));
    EXPECT_EQ(text, big);
    struct stat st;
    ASSERT_EQ(stat(path("QX.INI").c_str(), &st), 0);
    // Masking with 07777 drops the file-type bits and keeps permissions plus setuid, setgid and
    // sticky.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(names(), std::vector<std::string>{"QX.INI"});  // no temporary left

    ASSERT_TRUE(sys_->write_host_file(path("NEW.INI"), "new\r\n"));
    ASSERT_TRUE(sys_->read_host_file(path("NEW.INI"), text));
    EXPECT_EQ(text, "new\r\n");
}

// Only regular files are read: a FIFO would block, a device never end.
TEST_F(HostSystem, ReadsRegularFilesOnly) {
    ASSERT_EQ(mkfifo(path("FIFO.INI").c_str(), 0600), 0);
    std::string text = "kept";
    // A FIFO with no writer would block an open for reading or a read, so a false return here
    // shows it is turned away first.
    EXPECT_FALSE(sys_->read_host_file(path("FIFO.INI"), text));
    EXPECT_FALSE(sys_->read_host_file("/dev/zero", text));
    // A refused read leaves the caller's string as it was.
    EXPECT_EQ(text, "kept");
}

TEST_F(HostSystem, ReplacesKeepingTheBackupAsASecondName) {
    put("QX.INI", "old");
    chmod(path("QX.INI").c_str(), 0600);
    // The old text goes to the backup name, the new text to the file, and the file's 0600 mode is
    // kept.
    EXPECT_EQ(sys_->replace_host_file(path("QX.INI"), "new", path("QX.OLD")), System::Replaced::Done);
    std::string text;
    ASSERT_TRUE(sys_->read_host_file(path("QX.OLD"), text));
    EXPECT_EQ(text, "old");
    ASSERT_TRUE(sys_->read_host_file(path("QX.INI"), text));
    EXPECT_EQ(text, "new");
    struct stat st;
    ASSERT_EQ(stat(path("QX.INI").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // A backup name that is taken stops the replacement before anything moves.
    EXPECT_EQ(sys_->replace_host_file(path("QX.INI"), "newer", path("QX.OLD")), System::Replaced::BackupFailed);
    ASSERT_TRUE(sys_->read_host_file(path("QX.INI"), text));
    EXPECT_EQ(text, "new");
    EXPECT_EQ(names(), (std::vector<std::string>{"QX.INI", "QX.OLD"}));
    // The parent directory does not exist, so the write fails; the empty backup name is passed as
    // well.
    EXPECT_EQ(sys_->replace_host_file(path("MISSING/QX.INI"), "x", ""), System::Replaced::WriteFailed);
}

TEST_F(HostSystem, FindsNamesWithoutRegardToCase) {
    put("qx.ini", "x");
    EXPECT_EQ(sys_->find_host_file(path("QX.INI")), path("qx.ini"));
    EXPECT_EQ(sys_->find_host_file(path("none")), std::nullopt);
    // Only asks whether the file could be made: the name check below shows that nothing is
    // created.
    EXPECT_TRUE(sys_->can_create_host_file(path("NEW.INI")));
    EXPECT_FALSE(sys_->can_create_host_file(path("MISSING/NEW.INI")));
    EXPECT_EQ(names(), std::vector<std::string>{"qx.ini"});
}

TEST_F(HostSystem, FailedWriteLeavesNothingBehind) {
    ASSERT_EQ(mkdir(path("SUB").c_str(), 0755), 0);
    // A directory standing at the name cannot be overwritten, and the failure leaves it alone with
    // no temporary beside it.
    EXPECT_FALSE(sys_->write_host_file(path("SUB"), "text"));  // a directory cannot be replaced
    EXPECT_FALSE(sys_->write_host_file(path("MISSING/QX.INI"), "text"));
    EXPECT_EQ(names(), std::vector<std::string>{"SUB"});
}

TEST_F(HostSystem, WritesThroughALink) {
    put("REAL.INI", "old");
    // The relative target "REAL.INI" resolves against the link's own directory.
    ASSERT_EQ(symlink("REAL.INI", path("QX.INI").c_str()), 0);
    ASSERT_TRUE(sys_->write_host_file(path("QX.INI"), "new"));
    struct stat st;
    ASSERT_EQ(lstat(path("QX.INI").c_str(), &st), 0);
    // lstat shows the link is still a link, so the new text went to its target instead of
    // replacing it.
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    std::string text;
    ASSERT_TRUE(sys_->read_host_file(path("REAL.INI"), text));
    EXPECT_EQ(text, "new");
}

TEST_F(HostSystem, RenameNeverReplaces) {
    put("QX.INI", "ini");
    put("QX.OLD", "old");
    // The target name is taken, so the rename fails and both files keep their text.
    EXPECT_NE(sys_->rename_file(path("QX.INI"), path("QX.OLD")), 0);
    std::string text;
    ASSERT_TRUE(sys_->read_host_file(path("QX.OLD"), text));
    EXPECT_EQ(text, "old");
    EXPECT_TRUE(sys_->file_exists(path("QX.INI")));

    EXPECT_EQ(sys_->remove_file(path("QX.OLD")), 0);
    EXPECT_FALSE(sys_->file_exists(path("QX.OLD")));
    // A second removal of the same name fails.
    EXPECT_NE(sys_->remove_file(path("QX.OLD")), 0);
    EXPECT_EQ(sys_->rename_file(path("QX.INI"), path("QX.OLD")), 0);
    EXPECT_FALSE(sys_->file_exists(path("QX.INI")));
    ASSERT_TRUE(sys_->read_host_file(path("QX.OLD"), text));
    EXPECT_EQ(text, "ini");
    EXPECT_NE(sys_->rename_file(path("NONE"), path("OTHER")), 0);
}

TEST_F(HostSystem, ExistsForEveryKindOfEntry) {
    // A link to nothing still counts, so the entry itself is checked, not what it points to.
    ASSERT_EQ(symlink("nowhere", path("DANGLING").c_str()), 0);
    EXPECT_TRUE(sys_->file_exists(path("DANGLING")));
    EXPECT_TRUE(sys_->file_exists(dir_));
    EXPECT_FALSE(sys_->file_exists(path("NONE")));
}

TEST_F(HostSystem, ReadsWordsFromStandardInput) {
    // open takes the lowest free descriptor, so with 0 closed the test gets a standard input that
    // dup can save and dup2 can restore.
    if (fcntl(0, F_GETFD) < 0) open("/dev/null", O_RDONLY);  // a run with standard input closed
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Words are split on spaces, tabs and "\r\n"; the last has no line end, and a fourth read at
    // end of input should give "".
    std::string input = "  yes\n\tn  \r\nlast";
    ASSERT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(fds[1]);
    int saved = dup(0);
    dup2(fds[0], 0);
    close(fds[0]);
    std::vector<std::string> words;
    for (int i = 0; i < 4; ++i) words.push_back(sys_->read_word());
    dup2(saved, 0);
    close(saved);
    EXPECT_EQ(words, (std::vector<std::string>{"yes", "n", "last", ""}));
}

TEST_F(HostSystem, ClosedStandardOutput) {
    // With SIGPIPE ignored, a write to a pipe that has no reader fails with EPIPE instead of
    // ending the process.
    signal(SIGPIPE, SIG_IGN);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    // Flushed first, so text already buffered reaches the real standard output, not the pipe.
    fflush(stdout);
    int saved = dup(1);
    dup2(fds[1], 1);
    close(fds[1]);
    bool thrown = false;
    try {
        // The pipe's reading end is closed, so this write should end in OutputClosed.
        sys_->out("text");
    } catch (const OutputClosed&) {
        thrown = true;
    }
    dup2(saved, 1);
    close(saved);
    EXPECT_TRUE(thrown);
}

TEST_F(HostSystem, EnvironmentAndProgramPath) {
    setenv("QX_TEST_VALUE", "42", 1);
    EXPECT_EQ(sys_->get_env("QX_TEST_VALUE"), "42");
    unsetenv("QX_TEST_VALUE");
    EXPECT_EQ(sys_->get_env("QX_TEST_VALUE"), std::nullopt);
    auto exe = sys_->get_exepath();
    ASSERT_TRUE(exe);
    // The last path component must be the name of the test binary itself.
    EXPECT_EQ(exe->substr(exe->rfind('/') + 1), "qx_tests");
}

}  // namespace
}  // namespace qx::host
