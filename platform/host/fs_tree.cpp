// The walk behind read_dirtree.
//
// The walk keeps its own stack of directories, so the depth of a tree costs
// heap, never the machine stack. Each directory is read whole when it is
// entered (its subdirectories become its child list, in directory order) and
// its subdirectories are then opened one by one relative to it with
// O_NOFOLLOW, so no symbolic link is ever followed and no path ever grows
// long. Holding every level's directory open would spend a descriptor per
// level: the top levels and every 32nd one below keep theirs, and a level
// that gave its descriptor up opens itself again from the nearest one kept,
// name by name, checking device and inode at each step.
#include "platform/host/fs_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace qx::host::fs {
namespace {

constexpr size_t kKeptLevels = 32;    // levels above this keep their directory open
constexpr size_t kAnchorStride = 32;  // below, every level that is a multiple of this does
constexpr long kProgressEvery = 1000;
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct DevIno {
    dev_t dev;
    ino_t ino;
    bool operator==(const DevIno& o) const { return dev == o.dev && ino == o.ino; }
};
struct DevInoHash {
    size_t operator()(const DevIno& k) const {
        return std::hash<uint64_t>()(uint64_t(k.ino) * 0x9E3779B97F4A7C15u ^ k.dev);
    }
};

// One directory being walked.
struct Frame {
    std::string name;            // its name in its parent, to open it again
    DevIno id;                   // what it must be when opened again
    int fd = -1;                 // open directory, or -1 while given up
    std::vector<DirNode*> kids;  // its subdirectories, in directory order
    size_t next = 0;             // the first of `kids` not yet entered
};

bool keeps_fd(size_t depth) { return depth < kKeptLevels || depth % kAnchorStride == 0; }

// Reads the subdirectories of the directory open as `fd` into the list
// `head` (links and other entries left out) and notes each in `kids`.
void read_subdirs(int fd, std::unique_ptr<DirNode>& head, std::vector<DirNode*>& kids) {
    int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return;
    DIR* d = ::fdopendir(copy);
    if (!d) {
        ::close(copy);
        return;
    }
    std::unique_ptr<DirNode>* tail = &head;
    while (dirent* e = ::readdir(d)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
        bool dir = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            dir = ::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        if (!dir) continue;
        *tail = std::make_unique<DirNode>();
        (*tail)->name = n;
        kids.push_back(tail->get());
        tail = &(*tail)->next;
    }
    ::closedir(d);
}

// Opens the top frame again from the nearest frame that kept its directory.
bool reopen(std::vector<Frame>& frames) {
    size_t top = frames.size() - 1, base = top;
    while (frames[base].fd < 0) --base;  // the root frame always keeps its own
    int cur = frames[base].fd;
    for (size_t k = base + 1; k <= top; ++k) {
        int fd = ::openat(cur, frames[k].name.c_str(), kDirFlags);
        if (cur != frames[base].fd) ::close(cur);
        if (fd < 0) return false;
        struct stat st;
        if (::fstat(fd, &st) != 0 || !(DevIno{st.st_dev, st.st_ino} == frames[k].id)) {
            ::close(fd);
            return false;
        }
        cur = fd;
    }
    frames[top].fd = cur;
    return true;
}

}  // namespace

std::unique_ptr<DirNode> read_tree(int fd, void (*progress)(void* arg, long dirs), void* arg) {
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return nullptr;
    }
    const dev_t root_dev = st.st_dev;
    std::unordered_set<DevIno, DevInoHash> entered{{st.st_dev, st.st_ino}};
    std::unique_ptr<DirNode> top;
    std::vector<Frame> frames;
    frames.push_back(Frame{std::string(), {st.st_dev, st.st_ino}, fd, {}, 0});
    read_subdirs(fd, top, frames[0].kids);
    long dirs = 1;

    while (!frames.empty()) {
        size_t depth = frames.size() - 1;
        Frame& f = frames.back();
        if (f.next == f.kids.size()) {
            if (f.fd >= 0) ::close(f.fd);
            frames.pop_back();
            continue;
        }
        DirNode* kid = f.kids[f.next++];
        if (f.fd < 0 && !reopen(frames)) {
            f.next = f.kids.size();  // moved or gone meanwhile: its other subdirectories too
            continue;
        }
        int cfd = ::openat(f.fd, kid->name.c_str(), kDirFlags);
        if (cfd < 0) continue;  // unreadable, or no longer a directory: listed, not read
        struct stat cst;
        if (::fstat(cfd, &cst) != 0 || cst.st_dev != root_dev || !entered.insert({cst.st_dev, cst.st_ino}).second) {
            ::close(cfd);  // a mount point, or a directory entered before
            continue;
        }
        Frame child{kid->name, {cst.st_dev, cst.st_ino}, cfd, {}, 0};
        read_subdirs(cfd, kid->child, child.kids);
        if (++dirs % kProgressEvery == 0 && progress) progress(arg, dirs);
        if (child.kids.empty()) {
            ::close(cfd);
            continue;
        }
        if (!keeps_fd(depth)) {
            ::close(f.fd);
            f.fd = -1;
        }
        frames.push_back(std::move(child));
    }
    return top;
}

}  // namespace qx::host::fs
