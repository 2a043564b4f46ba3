// The walk behind read_dirtree.
//
// Each directory is opened relative to its parent with O_NOFOLLOW (no
// symbolic link is ever followed and no path ever grows long; a link to a
// directory is listed as a leaf) by openat2 with RESOLVE_NO_XDEV, which
// refuses to step onto another mount, read whole with getdents64 (its
// subdirectories become its child list, in directory order) and closed:
// four system calls a directory. A directory on another mount than the
// walk's root, a bind mount of the same file system included, is listed but
// not entered, so the real directory keeps its children and the bind mount
// shows none. Where the kernel has no openat2, each directory opened is
// identified by one statx (device, inode and mount ID) instead.
//
// The walk keeps its own stack of directories, so the depth of a tree costs
// heap, never the machine stack. A level keeps its directory open while
// subdirectories remain, within a share of the descriptor limit, and gives
// it up as soon as its last subdirectory is entered; past that share a
// level gives its descriptor up and opens itself again, when its turn
// comes, from the nearest one kept, name by name, checking at each step
// that it is the directory it was. When the process runs short of
// descriptors the kept ones are given up and the open is tried again, so a
// low descriptor limit never makes a readable directory look unreadable.
//
// Big trees are read by the threads of the run's pool: the top of the tree
// is read first, and the subtrees below it are shared out, each walked by
// one thread into its own nodes. The nodes are the same as a walk by one
// thread would make.
#include "platform/host/fs_tree.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/host/fs_dirs.h"
#include "platform/host/fs_entries.h"
#include "platform/host/fs_mounts.h"
#include "platform/host/io.h"

namespace qx::host::fs {
namespace {

constexpr long kProgressEvery = 1000;
constexpr size_t kTasksPerThread = 4;  // subtrees wanted per thread before they are shared out

// The naming of a tree read with a namer, by one thread: the names of the
// directory being read and the new names of the nodes read so far. The
// nodes are renamed only when the tree is read, since the walk opens
// directories again by their real names.
struct Naming {
    const DirNamer* namer = nullptr;
    std::vector<std::string> all;
    std::vector<size_t> dirs;
    std::vector<DirNode*> nodes;  // the node of each of `dirs`
    std::vector<std::pair<DirNode*, std::string>> renames;
};

// A subdirectory to be entered, with the inode its parent gives it.
struct Kid {
    DirNode* node;
    uint64_t ino;
};

// Reads the subdirectories of the directory open as `fd` into the list
// `head`, links to directories among them as leaves, and notes each one to
// be entered in `kids`; with a namer in `naming`, has their new names made
// from every name read; `ext4` where the directory is on ext4 (its last read
// is known by its last entry). Returns 0, or the errno that stopped the
// reading.
int read_subdirs(int fd, std::unique_ptr<DirNode>& head, std::vector<Kid>& kids, DirBuffer& buf,
                 Naming& naming, bool ext4) {
    std::unique_ptr<DirNode>* tail = &head;
    const bool naming_on = naming.namer != nullptr;
    if (naming_on) {
        naming.all.clear();
        naming.dirs.clear();
        naming.nodes.clear();
    }
    const int err = read_dir_entries(
        fd, buf,
        [&](const dirent64& e) {
            const char* name = e.d_name;
            if (is_dot_or_dotdot(name)) return;
            if (naming_on) naming.all.emplace_back(name);
            const Kind kind = kind_of(fd, e);
            if (kind == Kind::Other) return;
            *tail = std::make_unique<DirNode>();
            (*tail)->name = name;
            (*tail)->link = kind == Kind::DirLink;
            if (!(*tail)->link) kids.push_back({tail->get(), e.d_ino});
            if (naming_on) {
                naming.dirs.push_back(naming.all.size() - 1);
                naming.nodes.push_back(tail->get());
            }
            tail = &(*tail)->next;
        },
        [&](const dirent64& last) { return ext4 && last.d_off == kExt4DirEnd; });
    if (naming_on && !naming.nodes.empty()) {
        std::vector<std::string> names = (*naming.namer)(naming.all, naming.dirs);
        for (size_t k = 0; k < names.size() && k < naming.nodes.size(); ++k)
            naming.renames.emplace_back(naming.nodes[k], std::move(names[k]));
    }
    return err;
}

// What every walk of one tree shares.
struct Shared {
    DirId root;
    bool no_xdev = false;  // directories are opened by openat2, which stays on the root's mount
    bool dedupe = false;   // neither openat2 nor mount IDs: directories entered are remembered
    bool ext4 = false;     // the root's file system is ext4, as every directory read is
    size_t keep = kMaxKept;  // descriptors each walk may keep
    std::atomic<long> dirs{1};
    std::atomic<bool> stop{false};  // the caller has left, or a walk failed: every walk ends at its next directory
    void (*progress)(void* arg, long dirs) = nullptr;  // told every thousand directories, on the caller's thread
    void* arg = nullptr;
    std::thread::id caller = std::this_thread::get_id();
    long told = 0;  // directories the progress was told of
    const DirNamer* namer = nullptr;
    std::mutex m;
    std::vector<std::pair<DirNode*, std::string>> renames;  // of every walk that has ended

    // Tells the progress of every thousand directories read so far, when
    // on the caller's thread (the progress may end the run by throwing).
    void tell() {
        if (!progress || std::this_thread::get_id() != caller) return;
        for (long now = dirs.load(std::memory_order_relaxed); told + kProgressEvery <= now;)
            progress(arg, told += kProgressEvery);
    }

    // Takes the new names a walk has made.
    void take(Naming& n) {
        if (n.renames.empty()) return;
        std::lock_guard<std::mutex> lock(m);
        if (renames.empty()) renames = std::move(n.renames);
        else std::move(n.renames.begin(), n.renames.end(), std::back_inserter(renames));
        n.renames.clear();
    }
};

// One directory being walked.
struct Frame {
    std::string name;        // its name in its parent, to open it again
    uint64_t ino = 0;        // its inode, which it must have when opened again
    int fd = -1;             // open directory, or -1 while given up
    std::vector<Kid> kids;   // its subdirectories, in directory order
    size_t next = 0;         // the first of `kids` not yet entered
};

// The depth-first walk of one subtree, by one thread.
class Walk {
public:
    explicit Walk(Shared& shared) : sh_(shared), buf_(kReadBuffer) {
        naming_.namer = shared.namer;
        frames_.reserve(16);  // taking a directory over never needs memory
    }
    ~Walk() {
        for (Frame& f : frames_)
            if (f.fd >= 0) ::close(f.fd);
        try {
            sh_.take(naming_);  // a walk that failed: its names no longer matter
        } catch (...) {
        }
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    // Opens `kid` in the directory open as `parent`, reads it and walks
    // below it. A node on another mount, or seen before, is left unread;
    // one that cannot be read gets the errno in `error`.
    void enter_and_walk(int parent, const Kid& kid) {
        int fd = enter(parent, *kid.node);
        if (fd < 0) return;
        try {
            push(Frame{kid.node->name, kid.ino, fd, {}, 0});
        } catch (...) {
            ::close(fd);
            throw;
        }
        if (int err = read_subdirs(fd, kid.node->child, frames_.back().kids, buf_, naming_, sh_.ext4)) kid.node->error = err;
        count();
        run();
    }

    // Hands the names the walk made to the shared record; memory may run
    // out here, which a destructor must never meet.
    void hand_over() { sh_.take(naming_); }

    // Walks below the directory open as `fd` (taken over), whose
    // subdirectories have been read into `kids` already.
    void walk_below(int fd, uint64_t ino, std::vector<Kid> kids) {
        push(Frame{std::string(), ino, fd, std::move(kids), 0});
        run();
    }

private:
    Shared& sh_;
    DirBuffer buf_;
    std::vector<Frame> frames_;
    size_t kept_ = 0;  // frames whose directory is open
    std::unordered_set<DevIno, DevInoHash> entered_;
    Naming naming_;

    void count() {
        sh_.dirs.fetch_add(1, std::memory_order_relaxed);
        sh_.tell();
    }

    void push(Frame f) {
        kept_ += f.fd >= 0;
        frames_.push_back(std::move(f));
    }

    void give_up(Frame& f) {
        if (f.fd < 0) return;
        ::close(f.fd);
        f.fd = -1;
        --kept_;
    }

    void pop() {
        give_up(frames_.back());
        frames_.pop_back();
    }

    // Gives up every kept descriptor but the bottom frame's and the top's.
    void give_up_kept() {
        for (size_t k = 1; k + 1 < frames_.size(); ++k) give_up(frames_[k]);
    }

    // open_dir, tried again with the kept descriptors given up when the
    // process has run short of them.
    int open_in(int parent, const char* name) {
        int fd = open_dir(parent, name, sh_.no_xdev);
        if (fd < 0 && out_of_descriptors(errno)) {
            give_up_kept();
            fd = open_dir(parent, name, sh_.no_xdev);
        }
        return fd;
    }

    // Opens the directory of `node` in the directory open as `parent`: its
    // descriptor, or -1 when it is not entered (another mount, seen before:
    // quietly; unreadable: its errno in `error`).
    int enter(int parent, DirNode& node) {
        int fd = open_in(parent, node.name.c_str());
        if (fd < 0) {
            if (errno != EXDEV) node.error = errno;  // unreadable, or no longer a directory: listed, not read
            return -1;
        }
        if (sh_.no_xdev) return fd;
        DirId id;
        if (identify(fd, id) && id.key.dev == sh_.root.key.dev && id.mnt == sh_.root.mnt &&
            (!sh_.dedupe || entered_.insert(id.key).second))
            return fd;
        ::close(fd);
        return -1;
    }

    // Opens the top frame again from the nearest frame that kept its directory.
    bool reopen() {
        size_t top = frames_.size() - 1, base = top;
        while (frames_[base].fd < 0) --base;  // the bottom frame always keeps its own
        int cur = frames_[base].fd;
        for (size_t k = base + 1; k <= top; ++k) {
            int fd = open_in(cur, frames_[k].name.c_str());
            if (cur != frames_[base].fd) ::close(cur);
            if (fd < 0) return false;
            struct stat st;
            if (::fstat(fd, &st) != 0 || st.st_ino != frames_[k].ino || st.st_dev != sh_.root.key.dev) {
                ::close(fd);
                return false;
            }
            cur = fd;
        }
        frames_[top].fd = cur;
        ++kept_;
        return true;
    }

    void run() {
        while (!frames_.empty() && !sh_.stop.load(std::memory_order_relaxed)) {
            // Room for one more level first, so a level's push never fails
            // while it holds its directory.
            if (frames_.size() == frames_.capacity()) frames_.reserve(2 * frames_.size());
            const size_t depth = frames_.size() - 1;
            Frame& f = frames_.back();
            if (f.next == f.kids.size()) {
                pop();
                continue;
            }
            const Kid kid = f.kids[f.next++];
            if (f.fd < 0 && !reopen()) {
                f.next = f.kids.size();  // moved or gone meanwhile: its other subdirectories too
                continue;
            }
            int cfd = enter(f.fd, *kid.node);
            if (cfd < 0) continue;
            Frame child{{}, kid.ino, cfd, {}, 0};
            try {
                child.name = kid.node->name;
                if (int err = read_subdirs(cfd, kid.node->child, child.kids, buf_, naming_, sh_.ext4)) kid.node->error = err;
            } catch (...) {
                ::close(cfd);  // memory ran out: the walk ends, holding nothing
                throw;
            }
            count();
            // A level whose last subdirectory is entered needs its directory
            // no more; one with more to come keeps it within the share.
            Frame& parent = frames_.back();
            if (depth > 0 && (parent.next == parent.kids.size() || kept_ >= sh_.keep)) give_up(parent);
            if (child.kids.empty()) {
                ::close(cfd);
                continue;
            }
            push(std::move(child));
        }
    }
};

// A directory kept open for the subtrees below it; closed, when it is
// `own`, once the last of them lets it go.
struct Held {
    int fd;
    bool own;
    ~Held() {
        if (own) ::close(fd);
    }
};

// A subtree to be walked by a thread: its node and the names that lead to
// it from the root, and its parent when that was kept open.
struct Task {
    std::vector<const DirNode*> path;  // ancestors below the root, top first
    Kid kid;
    std::shared_ptr<const Held> parent;
};

// The parent of the task `t`, open: the one kept (taken from the task), or
// the root `rootfd`, or opened from it name by name; null, with errno, when
// a step fails.
std::shared_ptr<const Held> open_parent(int rootfd, Task& t) {
    if (t.parent) return std::move(t.parent);
    int cur = rootfd;
    for (const DirNode* step : t.path) {
        int fd = ::openat(cur, step->name.c_str(), kDirFlags);
        if (cur != rootfd) ::close(cur);
        if (fd < 0) return nullptr;
        cur = fd;
    }
    try {
        return std::make_shared<const Held>(cur, cur != rootfd);
    } catch (...) {
        if (cur != rootfd) ::close(cur);
        throw;
    }
}

// Reads the directory of the task `t`, one of the top levels below the
// root `fd`, and makes its subdirectories tasks in `out`; with `hold`, they
// keep it open. One that cannot be read here is left in `out` for its walk,
// which reports it. Whether it was read.
bool expand(int fd, Shared& sh, Task& t, bool hold, std::vector<Task>& out, DirBuffer& buf, Naming& naming) {
    std::shared_ptr<const Held> parent = open_parent(fd, t);
    DirNode& node = *t.kid.node;
    int cfd = parent ? open_dir(parent->fd, node.name.c_str(), sh.no_xdev) : -1;
    DirId id;
    if (cfd < 0 ||
        (!sh.no_xdev && (!identify(cfd, id) || id.key.dev != sh.root.key.dev || id.mnt != sh.root.mnt))) {
        if (cfd >= 0) ::close(cfd);
        t.parent = std::move(parent);
        out.push_back(std::move(t));
        return false;
    }
    std::shared_ptr<const Held> held;
    std::vector<Kid> below;
    int err = 0;
    try {
        if (hold) held = std::make_shared<const Held>(cfd, true);
        err = read_subdirs(cfd, node.child, below, buf, naming, sh.ext4);
    } catch (...) {
        if (!held) ::close(cfd);
        throw;
    }
    if (!held) ::close(cfd);
    if (err) {
        node.error = err;
        return false;
    }
    sh.dirs.fetch_add(1, std::memory_order_relaxed);
    auto path = t.path;
    path.push_back(&node);
    for (const Kid& b : below) out.push_back({path, b, held});
    return true;
}

// Reads the tree below `fd` (taken over and closed), by one walk or by a
// few threads.
std::unique_ptr<DirNode> read_walked(int fd, Shared& sh, Workers* workers, const ReadPlan& plan) {
    Held root{fd, true};  // closed however the reading ends, unless a walk took it over
    Naming naming;
    naming.namer = sh.namer;
    std::unique_ptr<DirNode> top;
    std::vector<Kid> kids;
    DirBuffer buf(kReadBuffer);
    read_subdirs(fd, top, kids, buf, naming, sh.ext4);

    const unsigned threads = sh.dedupe || !workers ? 1 : walk_threads(plan.threads);
    sh.keep = keep_share(threads, 0);
    if (threads == 1 || kids.empty()) {
        sh.take(naming);
        Walk w(sh);
        root.own = false;
        w.walk_below(fd, sh.root.key.ino, std::move(kids));
        w.hand_over();
        return top;
    }

    // The top levels are read until there are subtrees enough to share:
    // here, or where the calls wait, by the threads, each directory kept
    // open for the subtrees below it while the limit leaves room.
    std::vector<Task> tasks;
    for (const Kid& k : kids) tasks.push_back({{}, k, nullptr});
    for (int level = 0; level < 2 && tasks.size() < threads * kTasksPerThread; ++level) {
        const bool hold = plan.waits && tasks.size() <= keep_share(1, 0) / 4;
        std::vector<std::vector<Task>> deeper(tasks.size());
        std::atomic<size_t> next{0};
        std::atomic<bool> any{false};
        auto share = [&](std::stop_token stop) {
            DirBuffer own(kReadBuffer);
            Naming names;
            names.namer = sh.namer;
            for (size_t i; !stop.stop_requested() && (i = next.fetch_add(1)) < tasks.size();)
                if (expand(fd, sh, tasks[i], hold, deeper[i], own, names)) any = true;
            sh.take(names);
        };
        if (plan.waits) workers->start(threads, share).wait();
        else share({});
        tasks.clear();
        for (auto& d : deeper) std::move(d.begin(), d.end(), std::back_inserter(tasks));
        if (!any) break;
    }
    size_t held = 0;  // directories kept open for the tasks
    for (size_t i = 0; i < tasks.size(); ++i) held += tasks[i].parent && (i == 0 || tasks[i].parent != tasks[i - 1].parent);
    sh.keep = keep_share(threads, held);

    // Each share of the walk, on a thread of the pool or on the caller's,
    // takes subtrees until none is left; the caller tells the progress
    // between them. The first failure a walk meets (memory, a drive error,
    // the progress ending the run) stops every walk and is thrown to the
    // caller once all have ended.
    std::atomic<size_t> next{0};
    auto walk_tasks = [&](std::stop_token stop) {
        std::stop_callback halt(stop, [&sh] { sh.stop = true; });
        Walk w(sh);
        for (size_t i; !sh.stop.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < tasks.size();) {
            Task& t = tasks[i];
            if (std::shared_ptr<const Held> parent = open_parent(fd, t)) w.enter_and_walk(parent->fd, t.kid);
            else t.kid.node->error = errno;
        }
        w.hand_over();
    };
    // Dropped before what the shares refer to, so none outlives it.
    Job job = workers->start(threads, walk_tasks);
    try {
        while (!job.done()) {
            if (!job.help()) job.wait_for(std::chrono::milliseconds(50));
            sh.tell();
        }
    } catch (...) {
        sh.stop = true;  // the progress ended the run: the walks stop before it goes on
        throw;
    }
    job.wait();
    sh.tell();
    sh.take(naming);
    return top;
}

}  // namespace

std::unique_ptr<DirNode> read_tree(int fd, void (*progress)(void* arg, long dirs), void* arg, const DirNamer* namer,
                                   Workers* pool, const ReadPlan* given) {
    Shared sh;
    WalkStart start;
    if (!start_walk(fd, pool, given, start)) {
        ::close(fd);
        return nullptr;
    }
    sh.root = start.root;
    sh.no_xdev = start.no_xdev;
    sh.dedupe = start.dedupe;
    sh.ext4 = start.ext4;
    sh.namer = namer;
    sh.progress = progress;
    sh.arg = arg;
    std::unique_ptr<DirNode> top = read_walked(fd, sh, pool, start.plan);
    for (auto& [node, name] : sh.renames) node->name = std::move(name);
    return top;
}

}  // namespace qx::host::fs
