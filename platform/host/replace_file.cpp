// Replacing a host file whole or not at all.
//
// The new text is written under a temporary name in the directory of the
// file it replaces, given the old file's permissions, owner and group, and
// forced to disk; only then, with the ending signals held off, is the old
// file linked to its backup name and the new one renamed over it, and the
// directories of both names are synced. A full disk, a crash or a signal
// before the move leaves the old file and no temporary one (a signal that
// ends the process removes it); once the names have moved, the caller may
// keep the signals held until the process ends, so that the run which moved
// them also reports it. Only a regular file, or a link that leads to one, is
// ever replaced: a FIFO, a device or a directory under the name stays as it
// is, and so does what a link to one of them names.
#include "platform/host/replace_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/host/io.h"

namespace qx::host {

namespace {

// The temporary file of a replacement under way, removed by a signal that
// ends the process.
char pending_temp[PATH_MAX];
volatile sig_atomic_t pending_temp_set = 0;

constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

void remove_pending_temp(int sig) {
    if (pending_temp_set) unlink(pending_temp);
    pending_temp_set = 0;
    signal(sig, SIG_DFL);
    raise(sig);  // delivered, with the default action, when the handler returns
}

// While it lives: the temporary file `temp` is removed by an ending signal,
// and a file too large for the process's limit is a failed write (EFBIG),
// not the end of the process.
class TempGuard {
public:
    explicit TempGuard(const std::string& temp) {
        std::memcpy(pending_temp, temp.c_str(), temp.size() + 1);
        pending_temp_set = 1;
        struct sigaction sa {};
        sa.sa_handler = remove_pending_temp;
        sigemptyset(&sa.sa_mask);
        for (int sig : ENDING_SIGNALS) sigaddset(&sa.sa_mask, sig);
        for (size_t i = 0; i < std::size(ENDING_SIGNALS); ++i) sigaction(ENDING_SIGNALS[i], &sa, &old_[i]);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &old_xfsz_);
    }
    ~TempGuard() {
        pending_temp_set = 0;
        for (size_t i = 0; i < std::size(ENDING_SIGNALS); ++i) sigaction(ENDING_SIGNALS[i], &old_[i], nullptr);
        sigaction(SIGXFSZ, &old_xfsz_, nullptr);
    }
    TempGuard(const TempGuard&) = delete;
    TempGuard& operator=(const TempGuard&) = delete;

    // The file has been renamed or removed: nothing is left to remove.
    void forget() { pending_temp_set = 0; }

private:
    struct sigaction old_[std::size(ENDING_SIGNALS)];
    struct sigaction old_xfsz_;
};

// Which signals a hold keeps off.
enum class Held {
    Ending,            // INT, TERM and HUP
    EndingAndFileSize  // those and XFSZ: while a temporary file is made and not yet recorded
};

// Holds the ending signals off while it lives, or, once kept, until the
// process ends.
class SignalHold {
public:
    explicit SignalHold(Held which = Held::Ending) {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : ENDING_SIGNALS) sigaddset(&set, sig);
        if (which == Held::EndingAndFileSize) sigaddset(&set, SIGXFSZ);
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalHold() {
        if (!kept_) sigprocmask(SIG_SETMASK, &old_, nullptr);
    }
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

    void keep() { kept_ = true; }

private:
    sigset_t old_;
    bool kept_ = false;
};

// The name of a new file's temporary in `dir`, for mkostemp: ".QX.INI.new-"
// and six characters say what a file that a killed run left behind is.
std::string temp_template(const std::string& dir, const std::string& name) {
    return (dir == "/" ? "" : dir) + "/." + name + ".new-XXXXXX";
}

// Makes `backup` a second name of the file `target` (a copy where the file
// system has no links); false, with nothing made, when the name is taken or
// the copy fails.
bool keep_backup(const std::string& target, const std::string& backup, mode_t mode) {
    if (link(target.c_str(), backup.c_str()) == 0) return true;
    if (errno == EEXIST) return false;
    int in = open(target.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    int out = open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (out < 0) {
        close(in);
        return false;
    }
    char chunk[16384];
    int write_err = 0;
    bool ok = read_pieces(in, chunk, sizeof chunk, [&](std::string_view piece) {
        write_err = write_all(out, piece);
        return write_err == 0;
    }) == 0 && write_err == 0;
    ok = fsync(out) == 0 && ok;
    ok = close(out) == 0 && ok;
    close(in);
    if (!ok) unlink(backup.c_str());
    return ok;
}

// Forces a directory's entries to disk.
void sync_dir(const std::string& dir) {
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
}

// Whether two directories are one (the same device and inode).
bool same_dir(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Whether the name holds nothing or a regular file, not following a link.
bool missing_or_regular(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode);
}

// Gives the new file the old one's owner and group, as far as this user
// may: the group alone when the owner cannot be given.
void keep_owner(int fd, const struct stat& old) {
    if (fchown(fd, old.st_uid, old.st_gid) != 0) (void)!fchown(fd, static_cast<uid_t>(-1), old.st_gid);
}

}  // namespace

System::FileKind file_kind(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return S_ISREG(st.st_mode) ? System::FileKind::Regular : System::FileKind::Other;
    if (lstat(path.c_str(), &st) == 0) return System::FileKind::Other;  // a dangling link, a loop
    return System::FileKind::Missing;
}

bool can_create_beside(const std::string& path) {
    std::string dir, name;
    split_host_path(path, dir, name);
    if (name.empty()) return false;
    std::string temp = temp_template(dir, name);
    // A signal that comes while the trial file stands waits until it is
    // gone.
    SignalHold hold(Held::EndingAndFileSize);
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    unlink(temp.c_str());
    return true;
}

int lock_dir(const std::string& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    int r;
    while ((r = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (r != 0) {
        const int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

System::Replaced replace_file(const std::string& path, std::string_view data, const std::string& backup,
                              AfterMove after) {
    using Replaced = System::Replaced;
    if (file_kind(path) == System::FileKind::Other) return Replaced::NotRegular;
    // A link is followed, so that the file it leads to is replaced, not the link.
    std::string target = path;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* real = realpath(path.c_str(), nullptr);
        if (!real) return Replaced::NotRegular;
        target = real;
        free(real);
    }
    std::string dir, name;
    split_host_path(target, dir, name);
    if (name.empty()) return Replaced::WriteFailed;
    std::string temp = temp_template(dir, name);
    if (temp.size() >= PATH_MAX) return Replaced::WriteFailed;

    // The new file keeps the old one's permissions, owner and group; a new
    // name gets the usual permissions.
    const bool had_old = stat(target.c_str(), &st) == 0;
    mode_t mode;
    if (had_old) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }

    // The file is made with the signals held off, and they come only once
    // its name is recorded for removal: none finds it unrecorded.
    std::optional<SignalHold> making(Held::EndingAndFileSize);
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return Replaced::WriteFailed;
    TempGuard guard(temp);
    making.reset();
    if (had_old) keep_owner(fd, st);  // before the mode: a change of owner clears the set-id bits
    bool ok = fchmod(fd, mode) == 0 && write_all(fd, data) == 0 && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    if (!ok) {
        unlink(temp.c_str());
        return Replaced::WriteFailed;
    }

    SignalHold hold;
    // The name may have changed hands while the file was written.
    if (!missing_or_regular(target)) {
        unlink(temp.c_str());
        return Replaced::NotRegular;
    }
    if (!backup.empty() && !(had_old && keep_backup(target, backup, mode))) {
        unlink(temp.c_str());
        return Replaced::BackupFailed;
    }
    if (rename(temp.c_str(), target.c_str()) != 0) {
        if (!backup.empty()) unlink(backup.c_str());
        unlink(temp.c_str());
        return Replaced::WriteFailed;
    }
    guard.forget();
    if (after == AfterMove::HoldUntilExit) hold.keep();
    sync_dir(dir);
    if (!backup.empty()) {
        std::string backup_dir, backup_name;
        split_host_path(backup, backup_dir, backup_name);
        if (!same_dir(backup_dir, dir)) sync_dir(backup_dir);
    }
    return Replaced::Done;
}

}  // namespace qx::host
