// The walk behind read_dirtree.
//
// Each directory is opened relative to its parent with O_NOFOLLOW (no
// symbolic link is ever followed and no path ever grows long; a link to a
// directory is listed as a leaf), identified by
// one statx (device, inode and mount ID), read whole with getdents64 (its
// subdirectories become its child list, in directory order) and closed: five
// system calls a directory. A directory on another mount than the walk's
// root, a bind mount of the same file system included, is listed but not
// entered, so the real directory keeps its children and the bind mount shows
// none.
//
// The walk keeps its own stack of directories, so the depth of a tree costs
// heap, never the machine stack, and it holds few descriptors: a level gives
// its directory up as soon as its last subdirectory is entered, only a few
// levels keep theirs open while subdirectories remain, and a level that gave
// its descriptor up opens itself again from the nearest one kept, name by
// name, checking its identity at each step. When the process runs short of
// descriptors the kept ones are given up and the open is tried again, so a
// low descriptor limit never makes a readable directory look unreadable.
//
// Big trees are read by a few threads: the top of the tree is read first,
// and the subtrees below it are shared out, each walked by one thread into
// its own nodes. The nodes are the same as a walk by one thread would make.
#include "platform/host/fs_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/host/fs_entries.h"
#include "platform/host/io.h"

namespace qx::host::fs {
namespace {

constexpr size_t kKeptLevels = 4;     // levels above this may keep their directory open
constexpr size_t kAnchorStride = 16;  // below, every level that is a multiple of this may
constexpr size_t kMaxKept = 8;        // descriptors one walk keeps at most
constexpr long kProgressEvery = 1000;
constexpr size_t kReadBuffer = 32768;
constexpr size_t kTasksPerThread = 4;  // subtrees wanted per thread before they are shared out
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct DevIno {
    uint64_t dev;
    uint64_t ino;
    bool operator==(const DevIno& o) const { return dev == o.dev && ino == o.ino; }
};
struct DevInoHash {
    size_t operator()(const DevIno& k) const { return std::hash<uint64_t>()(k.ino * 0x9E3779B97F4A7C15u ^ k.dev); }
};

// Device, inode and mount ID of an open directory; the mount ID is 0 when
// the kernel gives none.
struct DirId {
    DevIno key{};
    uint64_t mnt = 0;
};

bool identify(int fd, DirId& id) {
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_INO | STATX_MNT_ID, &sx) != 0) return false;
    id.key = {::makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino};
    id.mnt = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
    return true;
}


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

// What an entry of a directory is to the walk.
enum class Kind { Other, Dir, DirLink };

// The kind of the entry `e` of the directory open as `fd`: a link is asked
// where it leads, and a file system that gives no types is asked for all.
Kind kind_of(int fd, const dirent64& e) {
    if (e.d_type == DT_DIR) return Kind::Dir;
    if (e.d_type != DT_LNK && e.d_type != DT_UNKNOWN) return Kind::Other;
    struct stat st;
    if (e.d_type == DT_UNKNOWN) {
        if (::fstatat(fd, e.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::Other;
        if (S_ISDIR(st.st_mode)) return Kind::Dir;
        if (!S_ISLNK(st.st_mode)) return Kind::Other;
    }
    return ::fstatat(fd, e.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode) ? Kind::DirLink : Kind::Other;
}

// Reads the subdirectories of the directory open as `fd` into the list
// `head`, links to directories among them as leaves, and notes each one to
// be entered in `kids`; with a namer in `naming`, has their new names made
// from every name read. Returns 0, or the errno that stopped the reading.
int read_subdirs(int fd, std::unique_ptr<DirNode>& head, std::vector<DirNode*>& kids, std::vector<char>& buf,
                 Naming& naming) {
    std::unique_ptr<DirNode>* tail = &head;
    const bool naming_on = naming.namer != nullptr;
    if (naming_on) {
        naming.all.clear();
        naming.dirs.clear();
        naming.nodes.clear();
    }
    const int err = read_dir_entries(fd, buf, [&](const dirent64& e) {
        const char* name = e.d_name;
        if (is_dot_or_dotdot(name)) return;
        if (naming_on) naming.all.emplace_back(name);
        const Kind kind = kind_of(fd, e);
        if (kind == Kind::Other) return;
        *tail = std::make_unique<DirNode>();
        (*tail)->name = name;
        (*tail)->link = kind == Kind::DirLink;
        if (!(*tail)->link) kids.push_back(tail->get());
        if (naming_on) {
            naming.dirs.push_back(naming.all.size() - 1);
            naming.nodes.push_back(tail->get());
        }
        tail = &(*tail)->next;
    });
    if (naming_on && !naming.nodes.empty()) {
        std::vector<std::string> names = (*naming.namer)(naming.all, naming.dirs);
        for (size_t k = 0; k < names.size() && k < naming.nodes.size(); ++k)
            naming.renames.emplace_back(naming.nodes[k], std::move(names[k]));
    }
    return err;
}

bool out_of_descriptors(int err) { return err == EMFILE || err == ENFILE; }

// What every walk of one tree shares.
struct Shared {
    DirId root;
    bool dedupe = false;  // the kernel gives no mount IDs: directories entered are remembered
    std::atomic<long> dirs{1};
    std::atomic<bool> stop{false};  // the caller has left: every walk ends at its next directory
    void (*progress)(void* arg, long dirs) = nullptr;  // told every thousand directories, by a lone walk
    void* arg = nullptr;
    const DirNamer* namer = nullptr;
    std::mutex m;
    std::vector<std::pair<DirNode*, std::string>> renames;  // of every walk that has ended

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
    std::string name;            // its name in its parent, to open it again
    DevIno id;                   // what it must be when opened again
    int fd = -1;                 // open directory, or -1 while given up
    std::vector<DirNode*> kids;  // its subdirectories, in directory order
    size_t next = 0;             // the first of `kids` not yet entered
};

// The depth-first walk of one subtree, by one thread.
class Walk {
public:
    explicit Walk(Shared& shared) : sh_(shared), buf_(kReadBuffer) { naming_.namer = shared.namer; }
    ~Walk() {
        for (Frame& f : frames_)
            if (f.fd >= 0) ::close(f.fd);
        sh_.take(naming_);
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    // Opens `node` (named `name` in the directory open as `parent`), reads
    // it and walks below it. A node on another mount, or seen before, is
    // left unread; one that cannot be read gets the errno in `error`.
    void enter_and_walk(int parent, DirNode& node) {
        int fd = open_in(parent, node.name.c_str());
        if (fd < 0) {
            node.error = errno;
            return;
        }
        DirId id;
        if (!admit(fd, id)) return;
        frames_.push_back(Frame{node.name, id.key, fd, {}, 0});
        if (int err = read_subdirs(fd, node.child, frames_.back().kids, buf_, naming_)) node.error = err;
        count();
        run();
    }

    // Walks below the directory open as `fd` (taken over), whose
    // subdirectories have been read into `kids` already.
    void walk_below(int fd, const DevIno& id, std::vector<DirNode*> kids) {
        frames_.push_back(Frame{std::string(), id, fd, std::move(kids), 0});
        run();
    }

private:
    Shared& sh_;
    std::vector<char> buf_;
    std::vector<Frame> frames_;
    std::unordered_set<DevIno, DevInoHash> entered_;
    Naming naming_;

    void count() {
        long n = sh_.dirs.fetch_add(1, std::memory_order_relaxed) + 1;
        if (sh_.progress && n % kProgressEvery == 0) sh_.progress(sh_.arg, n);
    }

    // True when the directory open as `fd` is to be entered; else closes it.
    bool admit(int fd, DirId& id) {
        bool ok = identify(fd, id) && id.key.dev == sh_.root.key.dev && id.mnt == sh_.root.mnt &&
                  (!sh_.dedupe || entered_.insert(id.key).second);
        if (!ok) ::close(fd);
        return ok;
    }

    size_t kept() const {
        size_t n = 0;
        for (const Frame& f : frames_) n += f.fd >= 0;
        return n;
    }

    // Gives up every kept descriptor but the bottom frame's and the top's.
    void give_up_kept() {
        for (size_t k = 1; k + 1 < frames_.size(); ++k)
            if (frames_[k].fd >= 0) {
                ::close(frames_[k].fd);
                frames_[k].fd = -1;
            }
    }

    // openat, tried again with the kept descriptors given up when the
    // process has run short of them.
    int open_in(int parent, const char* name) {
        int fd = ::openat(parent, name, kDirFlags);
        if (fd < 0 && out_of_descriptors(errno)) {
            give_up_kept();
            fd = ::openat(parent, name, kDirFlags);
        }
        return fd;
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
            DirId id;
            if (!identify(fd, id) || !(id.key == frames_[k].id)) {
                ::close(fd);
                return false;
            }
            cur = fd;
        }
        frames_[top].fd = cur;
        return true;
    }

    void pop() {
        if (frames_.back().fd >= 0) ::close(frames_.back().fd);
        frames_.pop_back();
    }

    void run() {
        while (!frames_.empty() && !sh_.stop.load(std::memory_order_relaxed)) {
            const size_t depth = frames_.size() - 1;
            Frame& f = frames_.back();
            if (f.next == f.kids.size()) {
                pop();
                continue;
            }
            DirNode* kid = f.kids[f.next++];
            if (f.fd < 0 && !reopen()) {
                f.next = f.kids.size();  // moved or gone meanwhile: its other subdirectories too
                continue;
            }
            int cfd = open_in(f.fd, kid->name.c_str());
            if (cfd < 0) {
                kid->error = errno;  // unreadable, or no longer a directory: listed, not read
                continue;
            }
            DirId cid;
            if (!admit(cfd, cid)) continue;  // a mount point, or a directory entered before
            Frame child{kid->name, cid.key, cfd, {}, 0};
            if (int err = read_subdirs(cfd, kid->child, child.kids, buf_, naming_)) kid->error = err;
            count();
            // A level whose last subdirectory is entered needs its directory
            // no more; one with more to come keeps it only at a few levels.
            Frame& parent = frames_.back();
            if (parent.fd >= 0 && depth > 0 &&
                (parent.next == parent.kids.size() ||
                 !(depth < kKeptLevels || depth % kAnchorStride == 0) || kept() >= kMaxKept)) {
                ::close(parent.fd);
                parent.fd = -1;
            }
            if (child.kids.empty()) {
                ::close(cfd);
                continue;
            }
            frames_.push_back(std::move(child));
        }
    }
};

// Threads for a walk: the pool's count, fewer when the descriptor limit is
// low.
unsigned walk_threads(const Workers* pool) {
    unsigned n = pool ? pool->threads() : 1;
    struct rlimit rl;
    if (::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
        const rlim_t per = kMaxKept + 4;
        n = std::min<unsigned>(n, rl.rlim_cur > 32 ? static_cast<unsigned>((rl.rlim_cur - 32) / per) : 1);
    }
    return std::max(1u, n);
}

// A subtree to be walked by a thread: its node and the names that lead to
// it from the root.
struct Task {
    std::vector<const DirNode*> path;  // ancestors below the root, top first
    DirNode* node;
};

// Opens the directory of `path` below the root `rootfd`, name by name; -1
// when a step fails.
int open_path(int rootfd, const std::vector<const DirNode*>& path) {
    int cur = rootfd;
    for (const DirNode* step : path) {
        int fd = ::openat(cur, step->name.c_str(), kDirFlags);
        if (cur != rootfd) ::close(cur);
        if (fd < 0) return -1;
        cur = fd;
    }
    return cur;
}

// Reads the tree below `fd` (taken over and closed), by one walk or by a
// few threads.
std::unique_ptr<DirNode> read_walked(int fd, Shared& sh, void (*progress)(void* arg, long dirs), void* arg,
                                     const Workers* workers) {
    Naming naming;
    naming.namer = sh.namer;
    std::unique_ptr<DirNode> top;
    std::vector<DirNode*> kids;
    std::vector<char> buf(kReadBuffer);
    read_subdirs(fd, top, kids, buf, naming);

    const unsigned threads = sh.dedupe ? 1 : walk_threads(workers);
    if (threads == 1 || kids.empty()) {
        sh.progress = progress;
        sh.arg = arg;
        sh.take(naming);
        Walk w(sh);
        w.walk_below(fd, sh.root.key, std::move(kids));
        return top;
    }

    // The top levels are read here until there are subtrees enough to share.
    std::vector<Task> tasks;
    for (DirNode* k : kids) tasks.push_back({{}, k});
    for (int level = 0; level < 2 && tasks.size() < threads * kTasksPerThread; ++level) {
        std::vector<Task> deeper;
        bool any = false;
        for (Task& t : tasks) {
            int pfd = open_path(fd, t.path);
            if (pfd < 0) {
                deeper.push_back(std::move(t));  // left to its thread, which reports it
                continue;
            }
            int cfd = ::openat(pfd, t.node->name.c_str(), kDirFlags);
            if (pfd != fd) ::close(pfd);
            DirId id;
            if (cfd < 0 || !identify(cfd, id) || id.key.dev != sh.root.key.dev || id.mnt != sh.root.mnt) {
                if (cfd >= 0) ::close(cfd);
                deeper.push_back(std::move(t));
                continue;
            }
            std::vector<DirNode*> below;
            int err = read_subdirs(cfd, t.node->child, below, buf, naming);
            ::close(cfd);
            if (err) {
                t.node->error = err;
                continue;
            }
            any = true;
            sh.dirs.fetch_add(1, std::memory_order_relaxed);
            auto path = t.path;
            path.push_back(t.node);
            for (DirNode* b : below) deeper.push_back({path, b});
        }
        tasks = std::move(deeper);
        if (!any) break;
    }

    std::atomic<size_t> next{0};
    std::atomic<unsigned> running{threads};
    std::mutex m;
    std::condition_variable done;
    auto worker = [&] {
        Walk w(sh);
        for (size_t i; !sh.stop.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < tasks.size();) {
            Task& t = tasks[i];
            if (t.node->child || t.node->error) continue;
            int pfd = open_path(fd, t.path);
            if (pfd < 0) {
                t.node->error = errno;
                continue;
            }
            w.enter_and_walk(pfd, *t.node);
            if (pfd != fd) ::close(pfd);
        }
        std::lock_guard<std::mutex> lock(m);
        if (--running == 0) done.notify_all();
    };
    std::vector<std::thread> pool;
    try {
        for (unsigned i = 0; i < threads; ++i) pool.emplace_back(worker);
    } catch (const std::system_error&) {
        running -= threads - static_cast<unsigned>(pool.size());  // the threads that started do the work
        if (pool.empty()) {
            running = 1;
            worker();
        }
    }
    // Progress is told here, for every thousand directories the threads have read.
    long told = 0;
    auto tell = [&] {
        for (long now = sh.dirs.load(std::memory_order_relaxed); progress && told + kProgressEvery <= now;)
            progress(arg, told += kProgressEvery);
    };
    auto finish = [&] {
        {
            std::unique_lock<std::mutex> lock(m);
            done.wait(lock, [&] { return running == 0; });
        }
        for (std::thread& t : pool) t.join();
    };
    try {
        std::unique_lock<std::mutex> lock(m);
        while (!done.wait_for(lock, std::chrono::milliseconds(50), [&] { return running == 0; })) {
            lock.unlock();
            tell();
            lock.lock();
        }
    } catch (...) {
        // The progress ended the run: the walks stop before it goes on.
        sh.stop = true;
        finish();
        ::close(fd);
        throw;
    }
    finish();
    tell();
    ::close(fd);
    sh.take(naming);
    return top;
}

}  // namespace

std::unique_ptr<DirNode> read_tree(int fd, void (*progress)(void* arg, long dirs), void* arg, const DirNamer* namer,
                                   Workers* pool) {
    Shared sh;
    if (!identify(fd, sh.root)) {
        ::close(fd);
        return nullptr;
    }
    sh.dedupe = sh.root.mnt == 0;
    sh.namer = namer;
    std::unique_ptr<DirNode> top = read_walked(fd, sh, progress, arg, pool);
    for (auto& [node, name] : sh.renames) node->name = std::move(name);
    return top;
}

}  // namespace qx::host::fs
