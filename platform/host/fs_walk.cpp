// The walk behind walk_dirtree and read_dirtree (see fs_tree.cpp), and so
// behind the 8.3 view's trees too.
//
// The visits go depth first, each list in the visitor's order, on the
// caller's thread. A directory is read when the visits reach it, unless the
// threads of the pool read it before: they take the directories still to be
// read by their place in drawing order, the first first, and stay at most a
// window of directories ahead of the visits. A directory holds its
// subdirectories from its read until they are all visited, with everything
// below them; then they are let go. So a walk holds the lists along the
// path being visited and the window, however large the tree.
//
// A directory is opened relative to its parent (no link followed, never
// onto another mount: by openat2 with RESOLVE_NO_XDEV, or identified by a
// statx where the kernel has no openat2), read whole with getdents64 and
// closed, unless
// subdirectories of its own remain to be read: then it keeps its
// descriptor, within a share of the descriptor limit. Past the share the
// shallowest directory kept gives its descriptor up (it is wanted last) and
// is opened again when a subdirectory is wanted, from the nearest directory
// above that kept its own, name by name, each step checked against the
// inode its parent's entry gave.
#include "platform/host/fs_walk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/host/fs_dirs.h"
#include "platform/host/io.h"

namespace qx::host::fs {
namespace {

// The window: directories the pool may hold ahead of the visits, those its
// reads have made included.
constexpr size_t kAheadPerThread = 64;
constexpr size_t kAheadLeast = 2048;
constexpr size_t kBatch = 16;  // siblings a thread reads at once where the calls work

struct Dir;
// The directories with subdirectories still to be read, by the place in
// drawing order of the next of them: (place, minus its depth), so that of
// two places no longer told apart the deeper comes first.
using Queue = std::multimap<std::pair<uint64_t, int>, Dir*>;

// One directory of the walk.
struct Dir {
    std::string name;   // in its parent: the walk opens it by this name
    std::string shown;  // the name it is visited by, when a namer gives one
    Dir* parent = nullptr;
    std::vector<Dir> kids;  // its subdirectories in drawing order, once read: never moved
    uint64_t ino = 0;    // as its parent's entry gives it: checked when opened again
    uint64_t place = 0;  // where it comes in drawing order (see place_kids)
    uint64_t span = 0;   // the places its subtree may take
    size_t next = 0;     // the first of `kids` still to be read (they are begun in order)
    int fd = -1;         // kept open while kids remain to be read, within the share
    int users = 0;       // reads opening a kid from `fd` just now
    int error = 0;       // the errno that kept it from being read
    int depth = 0;
    bool entered = true;  // false for a link to a directory: visited, never read
    bool begun = false;   // its read has begun
    bool done = false;    // read, or not to be read: `kids` is final
    bool ahead = false;   // read by a thread of the pool: counted in the window
    bool queued = false;  // in the queue, at `at`
    Queue::iterator at;
};

// What one thread reads a directory with.
struct Scratch {
    struct Sub {
        std::string name;
        uint64_t ino;
        bool link;
        size_t position;  // among the names of `all`
    };
    DirBuffer buf{kReadBuffer};
    std::vector<std::string> all;  // every name, for a namer
    std::vector<Sub> subs;
    std::vector<std::string> names;
    std::vector<uint32_t> order;
    std::vector<size_t> dirs;
    std::vector<Dir*> batch;  // the kids being read
};

class Walker {
public:
    Walker(WalkVisitor& visitor, const DirNamer* namer) : visitor_(visitor), namer_(namer) {}
    ~Walker() { tear_down(); }
    Walker(const Walker&) = delete;
    Walker& operator=(const Walker&) = delete;

    void run(int fd, Workers* pool, const ReadPlan* given);

private:
    WalkVisitor& visitor_;
    const DirNamer* namer_;
    Dir root_;
    DirId root_id_;
    bool no_xdev_ = false;
    bool dedupe_ = false;  // neither openat2 nor mount IDs: directories entered are remembered
    DirEnd end_;           // the end test of the root's file system, as of every directory read
    std::unordered_set<DevIno, DevInoHash> entered_;
    size_t keep_ = kMaxKept;  // descriptors kept at most
    size_t kept_ = 0;
    size_t most_ahead_ = kAheadLeast;
    size_t ahead_ = 0;  // directories the pool has read or made and the visits have not reached
    size_t batch_ = 1;  // kids a thread of the pool takes at once

    std::mutex m_;
    std::condition_variable work_;   // the pool's threads wait here for directories to read
    std::condition_variable ready_;  // the caller waits here for the directory it visits
    Queue queue_;
    const Dir* awaited_ = nullptr;
    bool finished_ = false;
    std::exception_ptr failure_;  // the first a thread of the pool met
    Scratch scratch_;             // the caller's

    void read_into(Dir& d, int fd, Scratch& s);
    void place_kids(Dir& d);
    void take(Dir& p, size_t n, bool ahead, std::vector<Dir*>& batch);
    void requeue(Dir& p);
    void release(Dir& d);
    bool keep(Dir& d, int fd);
    void shed();
    int hold(Dir& p, std::unique_lock<std::mutex>& lock, Dir*& owner, int& err);
    int open_kid(int pfd, Dir& k);
    void read_kids(Dir& p, const std::vector<Dir*>& batch, std::unique_lock<std::mutex>& lock, Scratch& s);
    void done(Dir& k, int fd);
    void await(Dir& p, Dir& k);
    void share(std::stop_token stop);
    void visit_all();
    void tear_down();
};

// Reads the subdirectories of `d`, open as `fd`, into its kids, in the
// visitor's order; links to directories among them are leaves. Runs on one
// thread with the lock free: `d` is this thread's until it is done.
void Walker::read_into(Dir& d, int fd, Scratch& s) {
    s.all.clear();
    s.subs.clear();
    const int err = read_dir_entries(
        fd, s.buf,
        [&](const dirent64& e) {
            if (is_dot_or_dotdot(e.d_name)) return;
            if (namer_) s.all.emplace_back(e.d_name);
            const Kind kind = kind_of(fd, e);
            if (kind == Kind::Other) return;
            s.subs.push_back({e.d_name, e.d_ino, kind == Kind::DirLink, namer_ ? s.all.size() - 1 : 0});
        },
        end_);
    if (err) d.error = err;
    if (s.subs.empty()) return;
    s.names.clear();
    if (namer_) {
        s.dirs.clear();
        for (const Scratch::Sub& sub : s.subs) s.dirs.push_back(sub.position);
        s.names = (*namer_)(s.all, s.dirs);
    }
    // The names shown: the namer's, else the names themselves, moved.
    const size_t given = s.names.size();
    s.names.resize(s.subs.size());
    for (size_t k = given; k < s.subs.size(); ++k) {
        if (namer_) s.names[k] = s.subs[k].name;
        else s.names[k] = std::move(s.subs[k].name);
    }
    s.order.resize(s.subs.size());
    std::iota(s.order.begin(), s.order.end(), 0u);
    visitor_.order(s.names, s.order);
    d.kids.reserve(s.subs.size());  // one block for the list
    for (uint32_t k : s.order) {
        Dir& kid = d.kids.emplace_back();
        if (namer_) {
            kid.name = std::move(s.subs[k].name);
            kid.shown = std::move(s.names[k]);
        } else {
            kid.name = std::move(s.names[k]);
        }
        kid.parent = &d;
        kid.ino = s.subs[k].ino;
        kid.depth = d.depth + 1;
        kid.entered = !s.subs[k].link;
        kid.done = !kid.entered;
    }
    place_kids(d);
}

// Shares the places of `d`'s subtree out among its kids in their order:
// each kid comes after `d` and before its next sibling. Deep down, the
// places run out and kids share theirs.
void Walker::place_kids(Dir& d) {
    const uint64_t width = d.span > 1 ? (d.span - 1) / d.kids.size() : 0;
    for (size_t i = 0; i < d.kids.size(); ++i) {
        d.kids[i].place = d.place + (width ? 1 + i * width : 0);
        d.kids[i].span = width;
    }
    d.next = 0;
    while (d.next < d.kids.size() && !d.kids[d.next].entered) ++d.next;
}

// Puts `p` in the queue by its next kid to read, or takes it out when none
// is left.
void Walker::requeue(Dir& p) {
    const bool wanted = p.next < p.kids.size();
    const std::pair<uint64_t, int> key = wanted ? std::make_pair(p.kids[p.next].place, -p.kids[p.next].depth)
                                                : std::make_pair(uint64_t{0}, 0);
    if (p.queued && wanted) {  // moved within the queue, with no allocation
        auto node = queue_.extract(p.at);
        node.key() = key;
        p.at = queue_.insert(std::move(node));
        return;
    }
    if (p.queued) queue_.erase(p.at);
    p.queued = wanted;
    if (wanted) p.at = queue_.emplace(key, &p);
}

// The next kids of `p` to read, `n` at most, marked begun, into `batch`;
// read `ahead` by the pool, they count in the window, which they fill no
// further than its end. `p` moves on to the kid after them.
void Walker::take(Dir& p, size_t n, bool ahead, std::vector<Dir*>& batch) {
    batch.clear();
    do {
        Dir& k = p.kids[p.next++];
        k.begun = true;
        k.ahead = ahead;
        ahead_ += ahead;
        batch.push_back(&k);
        while (p.next < p.kids.size() && !p.kids[p.next].entered) ++p.next;
    } while (batch.size() < n && p.next < p.kids.size() && ahead_ < most_ahead_);
    requeue(p);
}

// A read has opened its kid from `d`: `d` closes once nothing is left to
// open from it (the top keeps its descriptor to the end).
void Walker::release(Dir& d) {
    --d.users;
    if (d.fd >= 0 && d.users == 0 && d.next >= d.kids.size() && &d != &root_) {
        ::close(d.fd);
        d.fd = -1;
        --kept_;
    }
}

// Gives up every kept descriptor that no read uses, but the top's: the
// process has run short of them.
void Walker::shed() {
    for (auto& [key, d] : queue_)
        if (d != &root_ && d->fd >= 0 && d->users == 0) {
            ::close(d->fd);
            d->fd = -1;
            --kept_;
        }
}

// Keeps `fd` open as the descriptor of `d`, for the kids it has still to
// read. Past the share, the shallowest directory kept that no read uses
// gives its own up first, since it is wanted last; false when none can.
// Lock held.
bool Walker::keep(Dir& d, int fd) {
    if (kept_ >= keep_) {
        Dir* out = nullptr;
        for (auto& [key, q] : queue_)
            if (q != &root_ && q->fd >= 0 && q->users == 0 && q->depth < d.depth && (!out || q->depth < out->depth))
                out = q;
        if (!out) return false;
        ::close(out->fd);
        out->fd = -1;
        --kept_;
    }
    d.fd = fd;
    ++kept_;
    return true;
}

// A descriptor of `p` to open a kid from, with the lock held: its own
// (`owner` is `p`, to release), or one opened again from the nearest
// directory above that kept its own, kept by `p` when it may (else `owner`
// is null and the caller closes it); -1 when `p` is no longer the
// directory it was, or with `err` set when the process is out of
// descriptors. The directories opened on the way keep theirs too where
// they still have kids to read. The lock is let go while opening.
int Walker::hold(Dir& p, std::unique_lock<std::mutex>& lock, Dir*& owner, int& err) {
    owner = nullptr;
    err = 0;
    if (p.fd >= 0) {
        ++p.users;
        owner = &p;
        return p.fd;
    }
    Dir* base = p.parent;  // the top keeps its descriptor, so one is found
    while (base->fd < 0) base = base->parent;
    ++base->users;
    std::vector<Dir*> steps;  // from `p` up, `base` left out
    for (Dir* d = &p; d != base; d = d->parent) steps.push_back(d);
    std::vector<int> fds(steps.size(), -1);
    // The steps nearest `p` that may keep their descriptors: a few, so that
    // every thread opening again stays within its share of the limit.
    const size_t room = std::clamp<size_t>(keep_ > kept_ ? keep_ - kept_ : 0, 1, kMaxKept);
    lock.unlock();
    bool ok = true;
    for (size_t i = steps.size(); i-- > 0 && ok;) {
        const int from = i + 1 < steps.size() ? fds[i + 1] : base->fd;
        fds[i] = open_dir(from, steps[i]->name.c_str(), no_xdev_);
        if (fds[i] < 0 && out_of_descriptors(errno)) {
            lock.lock();
            shed();
            lock.unlock();
            fds[i] = open_dir(from, steps[i]->name.c_str(), no_xdev_);
            if (fds[i] < 0 && out_of_descriptors(errno)) err = errno;
        }
        if (i + 1 < steps.size() && i + 1 >= room) {  // too far above `p` to be kept
            ::close(fds[i + 1]);
            fds[i + 1] = -1;
        }
        struct stat st;
        ok = fds[i] >= 0 && ::fstat(fds[i], &st) == 0 && st.st_ino == steps[i]->ino && st.st_dev == root_id_.key.dev;
    }
    lock.lock();
    release(*base);
    for (size_t i = 0; i < steps.size(); ++i) {
        Dir& d = *steps[i];
        if (fds[i] < 0) continue;
        if (ok && d.fd < 0 && d.next < d.kids.size() && keep(d, fds[i])) {
            if (i == 0) {
                ++p.users;
                owner = &p;
            }
        } else if (i > 0 || !ok) {
            ::close(fds[i]);
        }
    }
    return ok ? fds[0] : -1;
}

// Opens the kid `k` in the directory open as `pfd`, with the lock free:
// its descriptor, or -1 when it is not entered (another mount, seen
// before: quietly; unreadable: its errno in `error`).
int Walker::open_kid(int pfd, Dir& k) {
    int fd = open_dir(pfd, k.name.c_str(), no_xdev_);
    int err = errno;
    if (fd < 0 && out_of_descriptors(err)) {
        {
            std::lock_guard<std::mutex> lock(m_);
            shed();
        }
        fd = open_dir(pfd, k.name.c_str(), no_xdev_);
        err = errno;
    }
    if (fd < 0) {
        if (err != EXDEV) k.error = err;  // unreadable, or no longer a directory: visited, not read
        return -1;
    }
    if (no_xdev_) return fd;
    DirId id;
    bool ours = identify(fd, id) && id.key.dev == root_id_.key.dev && id.mnt == root_id_.mnt;
    if (ours && dedupe_) {
        std::lock_guard<std::mutex> lock(m_);
        ours = entered_.insert(id.key).second;
    }
    if (ours) return fd;
    ::close(fd);
    return -1;
}

// Reads the kids `batch` of `p`, begun by this thread, one after another
// from one descriptor of `p`, each made done as soon as it is read. Called
// and returns with the lock held.
void Walker::read_kids(Dir& p, const std::vector<Dir*>& batch, std::unique_lock<std::mutex>& lock, Scratch& s) {
    Dir* owner = nullptr;
    int err = 0;
    const int pfd = hold(p, lock, owner, err);
    if (pfd < 0) {
        for (Dir* k : batch) {
            k->error = err;  // 0 when `p` moved meanwhile: its kids are not entered
            done(*k, -1);
        }
        return;
    }
    // Gives up the descriptor of `p` that this read holds.
    auto let_go = [&] {
        if (owner) release(*owner);
        else ::close(pfd);
    };
    for (Dir* k : batch) {
        lock.unlock();
        int fd = -1;
        try {
            fd = open_kid(pfd, *k);
            if (fd >= 0) read_into(*k, fd, s);
        } catch (...) {
            if (fd >= 0) ::close(fd);
            lock.lock();
            let_go();
            throw;  // memory ran out: the walk ends
        }
        if (fd >= 0 && k->next >= k->kids.size()) {  // nothing to open from it: closed before the lock
            ::close(fd);
            fd = -1;
        }
        lock.lock();
        done(*k, fd);
    }
    let_go();
}

// Makes the kid `k` done, read into its kids; `fd` is its descriptor when
// it has kids to read, else -1. Lock held.
void Walker::done(Dir& k, int fd) {
    if (fd >= 0 && !keep(k, fd)) ::close(fd);
    if (k.ahead) ahead_ += k.kids.size();
    const bool idle = queue_.empty();
    requeue(k);
    if (idle && k.queued) work_.notify_all();
    k.done = true;
    if (awaited_ == &k) ready_.notify_one();
}

// Waits until the kid `k` of `p`, about to be visited, is read: reads it
// here when no thread has begun it. The first failure of a thread of the
// pool is thrown here.
void Walker::await(Dir& p, Dir& k) {
    std::unique_lock<std::mutex> lock(m_);
    if (failure_) std::rethrow_exception(failure_);
    if (!k.begun) {
        take(p, 1, false, scratch_.batch);  // `k` is the next of `p`: the kids before it have all been visited
        read_kids(p, scratch_.batch, lock, scratch_);
        return;
    }
    // Begun by a thread of the pool: meanwhile the caller reads the next
    // directories to read, as the pool does, and sleeps only when none may
    // be read.
    while (!k.done && !failure_) {
        if (!queue_.empty() && ahead_ < most_ahead_) {
            Dir& q = *queue_.begin()->second;
            take(q, 1, true, scratch_.batch);
            read_kids(q, scratch_.batch, lock, scratch_);
            continue;
        }
        awaited_ = &k;
        ready_.wait(lock);
        awaited_ = nullptr;
    }
    if (failure_) std::rethrow_exception(failure_);
    if (k.ahead) {
        const bool full = ahead_ >= most_ahead_;
        ahead_ -= 1 + k.kids.size();
        if (full && ahead_ < most_ahead_) work_.notify_all();
    }
}

// A thread of the pool: reads the first directory to read in drawing
// order while the window has room, until the walk is over.
void Walker::share(std::stop_token stop) {
    Scratch s;
    std::stop_callback halt(stop, [this] {
        std::lock_guard<std::mutex> lock(m_);
        finished_ = true;
        work_.notify_all();
    });
    std::unique_lock<std::mutex> lock(m_);
    while (!finished_) {
        if (queue_.empty() || ahead_ >= most_ahead_) {
            work_.wait(lock);
            continue;
        }
        Dir& p = *queue_.begin()->second;
        take(p, batch_, true, s.batch);
        try {
            read_kids(p, s.batch, lock, s);
        } catch (...) {
            if (!lock.owns_lock()) lock.lock();
            if (!failure_) failure_ = std::current_exception();
            finished_ = true;
            ready_.notify_all();
            work_.notify_all();
        }
    }
}

// The visits, depth first; each directory's kids are let go once they have
// all been visited.
void Walker::visit_all() {
    std::vector<std::pair<Dir*, size_t>> path{{&root_, 0}};
    while (!path.empty()) {
        auto& [d, i] = path.back();
        if (i == d->kids.size()) {
            Dir* over = d;
            path.pop_back();
            std::lock_guard<std::mutex> lock(m_);  // nothing refers to them any more
            std::vector<Dir>().swap(over->kids);
            continue;
        }
        Dir* p = d;
        Dir& k = p->kids[i++];
        if (k.entered) await(*p, k);
        visitor_.visit(k.depth, i < p->kids.size(), namer_ ? k.shown : k.name, k.error, !k.entered);
        if (!k.kids.empty()) path.push_back({&k, 0});
    }
}

// Closes what the walk holds and frees its directories, without recursion:
// after a failure, parts of the tree are still held.
void Walker::tear_down() {
    if (root_.fd >= 0) ::close(root_.fd);
    root_.fd = -1;
    std::vector<std::vector<Dir>> todo;
    todo.push_back(std::move(root_.kids));
    while (!todo.empty()) {
        std::vector<Dir> list = std::move(todo.back());
        todo.pop_back();
        for (Dir& d : list) {
            if (d.fd >= 0) ::close(d.fd);
            if (!d.kids.empty()) todo.push_back(std::move(d.kids));
        }
    }
}

void Walker::run(int fd, Workers* pool, const ReadPlan* given) {
    root_.fd = fd;
    root_.span = ~uint64_t{0};
    root_.begun = root_.done = true;
    WalkStart start;
    if (!start_walk(fd, pool, given, start)) throw RootUnreadable{errno};
    root_id_ = start.root;
    no_xdev_ = start.no_xdev;
    dedupe_ = start.dedupe;
    end_ = start.end;
    const ReadPlan& plan = start.plan;
    // Bind mounts make the order of the first entry count: one thread then.
    const unsigned threads = dedupe_ || !pool ? 1 : walk_threads(plan.threads);
    // Each thread holds a few descriptors of its own: the kid it reads,
    // its parent's opened again, and the steps to it.
    keep_ = keep_share(1, threads * (kMaxKept + 2));
    most_ahead_ = std::max(kAheadLeast, kAheadPerThread * threads);
    // Where the calls work, a thread reads a few siblings from one
    // descriptor, which the threads then share less; where they wait, each
    // read is a call in flight of its own.
    batch_ = plan.waits ? 1 : kBatch;
    ++kept_;

    read_into(root_, fd, scratch_);
    if (root_.error) throw RootUnreadable{root_.error};
    requeue(root_);
    if (threads == 1) {
        visit_all();
        return;
    }
    Job job = pool->start(threads - 1, [this](std::stop_token stop) { share(stop); });
    try {
        visit_all();
    } catch (...) {
        {
            std::lock_guard<std::mutex> lock(m_);
            finished_ = true;
            work_.notify_all();
        }
        throw;  // the job, dropped, waits for its threads
    }
    {
        std::lock_guard<std::mutex> lock(m_);
        finished_ = true;
        work_.notify_all();
    }
    job.wait();
}

}  // namespace

void walk_tree(int fd, WalkVisitor& visitor, const DirNamer* namer, Workers* pool, const ReadPlan* plan) {
    Walker walker(visitor, namer);
    walker.run(fd, pool, plan);
}

void walk_tree(int fd, TreeVisitor& visitor, const DirNamer* namer, Workers* pool, const ReadPlan* plan) {
    struct Passed final : WalkVisitor {
        TreeVisitor& to;
        explicit Passed(TreeVisitor& v) : to(v) {}
        void order(const std::vector<std::string>& names, std::vector<uint32_t>& order) const override {
            to.order(names, order);
        }
        void visit(int depth, bool more, const std::string& name, int error, bool link) override {
            to.visit_entry(depth, more, name, error, link);
        }
    } passed(visitor);
    walk_tree(fd, passed, namer, pool, plan);
}

}  // namespace qx::host::fs
