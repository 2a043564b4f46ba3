// The threads of a run: one pool, made once, that runs jobs.
//
// This is the one place where threads are started. A job is a body run as a
// few shares at once, each share on a thread of the pool or on the caller's
// own thread: a share no pool thread has taken yet is run by the caller when
// it waits (or helps), so a pool that could start fewer threads than wanted,
// or none, still gets every job done, only with fewer hands. The first
// exception a share throws (std::bad_alloc, a DriveError) asks the other
// shares to stop and is thrown again to the caller when it waits; no
// exception ever leaves a thread. A job dropped before it ended asks its
// shares to stop, runs none of those not yet begun, and waits for those
// under way, so nothing outlives what the body refers to.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace qx {

class System;

// The threads work is spread over in a run, the main thread counted: the
// environment's QXTHREADS when it is a number from 1 (no threads) to 64,
// else the processors the process may run on, at most six.
unsigned work_threads(System& sys);
// The threads for calls that mostly wait (a file server's round trips),
// where more calls in flight than processors pay: QXTHREADS when it is set
// as above, else 32.
unsigned waiting_threads(System& sys);

// Starts a thread running its argument (given the thread's stop token). The
// pool's default makes a std::jthread; a test gives one that fails.
using ThreadStart = std::function<std::jthread(std::function<void(std::stop_token)>)>;

// A job handed to a pool: wait for it, help with it, or drop it.
class Job {
public:
    Job() = default;
    Job(Job&&) noexcept = default;
    Job& operator=(Job&& other) noexcept;
    // Asks the shares to stop and waits for those under way; an exception
    // one threw is dropped.
    ~Job();

    // Runs one share not yet taken on the caller's thread: false when
    // every share had been taken already.
    bool help();
    // Runs the shares not yet taken here, waits until every share has
    // ended, and throws the first exception one of them threw.
    void wait();
    // Waits at most `most` for every share to end, running none itself:
    // whether they all have. An exception one threw waits for wait().
    bool wait_for(std::chrono::milliseconds most);
    // Asks the shares to stop (their stop token says so).
    void request_stop();
    // Whether no share is left to begin or under way.
    bool done() const;

    struct State;

private:
    friend class Workers;
    explicit Job(std::shared_ptr<State> s) : s_(std::move(s)) {}
    void drop();
    std::shared_ptr<State> s_;
};

// The pool. Its threads are started when a job first needs them and wait
// for work until the pool ends (a stop request, then a join).
class Workers {
public:
    // A pool for work spread over `threads` threads in all, the caller's
    // own counted (1 runs every job on the caller's thread), and for calls
    // that mostly wait over `waiting` threads (0: as many).
    explicit Workers(unsigned threads, ThreadStart start = {}, unsigned waiting = 0);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // The number of threads work is spread over, the caller's included.
    unsigned threads() const { return threads_; }
    // The number of threads calls that mostly wait are spread over.
    unsigned waiting() const { return waiting_; }
    // Threads the pool has running now (without the caller's).
    unsigned started() const;

    // Starts `body` as `shares` shares, taken by the pool's threads as they
    // come free (the pool grows to the larger of its two counts at most,
    // the caller's thread counted); the caller's thread runs those still
    // waiting when it waits or helps. Shares started `ahead` are taken
    // before those of other jobs waiting already.
    Job start(unsigned shares, std::function<void(std::stop_token)> body, bool ahead = false);
    // Runs `body` as threads() shares, one of them on the caller's thread,
    // and waits for all: the first exception one threw is thrown here.
    void run(std::function<void(std::stop_token)> body);

private:
    struct Pool;
    unsigned threads_;
    unsigned waiting_;
    ThreadStart start_;
    std::unique_ptr<Pool> pool_;

    // Starts threads until the pool has `want` of them or one cannot start.
    void grow(unsigned want);
};

// Sorts `v` by `less`, which must tell any two elements apart (a tie broken
// by their first places does): in as many parts as the pool has threads,
// each sorted on one of them, then merged on the caller's thread through
// one buffer of the caller's (as large as the longest first piece).
// Without a pool, or below `from` elements, it is std::sort itself.
template <class T, class Less>
void sort_pooled(Workers* pool, std::vector<T>& v, Less less, size_t from = 4096) {
    const size_t n = v.size();
    const size_t parts = pool ? pool->threads() : 1;
    if (parts < 2 || n < from) {
        std::sort(v.begin(), v.end(), less);
        return;
    }
    auto bound = [&](size_t k) { return v.begin() + static_cast<std::ptrdiff_t>(n * std::min(k, parts) / parts); };
    std::atomic<size_t> next{0};
    pool->run([&](std::stop_token stop) {
        for (size_t k; !stop.stop_requested() && (k = next.fetch_add(1)) < parts;)
            std::sort(bound(k), bound(k + 1), less);
    });
    // One buffer for every merge, made once: it takes the first piece of a
    // merge, which is then written back in order from the front.
    size_t most = 0;
    for (size_t width = 1; width < parts; width *= 2)
        for (size_t k = 0; k + width < parts; k += 2 * width)
            most = std::max(most, static_cast<size_t>(bound(k + width) - bound(k)));
    std::vector<T> first;
    first.reserve(most);
    for (size_t width = 1; width < parts; width *= 2) {
        for (size_t k = 0; k + width < parts; k += 2 * width) {
            first.assign(std::make_move_iterator(bound(k)), std::make_move_iterator(bound(k + width)));
            std::merge(std::make_move_iterator(first.begin()), std::make_move_iterator(first.end()),
                       std::make_move_iterator(bound(k + width)), std::make_move_iterator(bound(k + 2 * width)),
                       bound(k), less);
        }
    }
}

}  // namespace qx
