// The run's pool of threads: work shared out, failures carried to the
// caller, fallbacks when threads cannot be started, stop requests.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <thread>

#include "platform/workers.h"
#include "tests/support/null_machine.h"

namespace qx {
namespace {

// Starts the first `allowed` threads and fails on every later one, as a
// process at its thread or memory limit does.
ThreadStart failing_after(unsigned allowed, std::atomic<unsigned>& tries) {
    return [allowed, &tries](std::function<void(std::stop_token)> f) {
        if (tries++ >= allowed) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::jthread(std::move(f));
    };
}

// Waits until `n` shares stand here at once: true when they met (they run
// side by side), false after a generous while.
class Meeting {
public:
    explicit Meeting(unsigned n) : n_(n) {}
    bool meet() {
        std::unique_lock<std::mutex> lock(m_);
        if (++here_ == n_) all_.notify_all();
        return all_.wait_for(lock, std::chrono::seconds(20), [&] { return here_ >= n_; });
    }

private:
    unsigned n_, here_ = 0;
    std::mutex m_;
    std::condition_variable all_;
};

TEST(Workers, RunsEveryShareSideBySideAndTheCallerTakesOne) {
    Workers pool(4);
    Meeting meeting(4);
    std::mutex m;
    std::set<std::thread::id> ids;
    std::atomic<int> met{0};
    pool.run([&](std::stop_token) {
        if (meeting.meet()) ++met;
        std::lock_guard<std::mutex> lock(m);
        ids.insert(std::this_thread::get_id());
    });
    EXPECT_EQ(met, 4);
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(ids.count(std::this_thread::get_id()), 1u);
    EXPECT_EQ(pool.started(), 3u);
    // A second job reuses the same threads.
    pool.run([](std::stop_token) {});
    EXPECT_EQ(pool.started(), 3u);
}

TEST(Workers, OneThreadMeansTheCallersOwnOnly) {
    Workers pool(1);
    std::set<std::thread::id> ids;
    pool.run([&](std::stop_token) { ids.insert(std::this_thread::get_id()); });
    Job job = pool.start(3, [&](std::stop_token) { ids.insert(std::this_thread::get_id()); });
    job.wait();
    EXPECT_EQ(ids, std::set<std::thread::id>{std::this_thread::get_id()});
    EXPECT_EQ(pool.started(), 0u);
}

// The failure of one share, whatever it is, reaches the caller and asks the
// other shares to stop; no exception ends the process.
TEST(Workers, TheFirstFailureReachesTheCallerAndStopsTheOthers) {
    struct Case {
        const char* what;
        std::function<void()> fail;
        std::function<bool(std::exception_ptr)> is_it;
    };
    const Case cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); },
         [](std::exception_ptr e) {
             try {
                 std::rethrow_exception(e);
             } catch (const std::bad_alloc&) {
                 return true;
             } catch (...) {
             }
             return false;
         }},
        {"drive error", [] { throw DriveError{'D', 2}; },
         [](std::exception_ptr e) {
             try {
                 std::rethrow_exception(e);
             } catch (const DriveError& d) {
                 return d.drive == 'D' && d.code == 2;
             } catch (...) {
             }
             return false;
         }},
    };
    for (const Case& c : cases) {
        Workers pool(4);
        std::atomic<int> turn{0}, stopped{0};
        std::exception_ptr caught;
        try {
            pool.run([&](std::stop_token stop) {
                if (turn++ == 0) c.fail();
                // The others go on until the failure asks them to stop.
                while (!stop.stop_requested()) std::this_thread::yield();
                ++stopped;
            });
        } catch (...) {
            caught = std::current_exception();
        }
        ASSERT_TRUE(caught) << c.what;
        EXPECT_TRUE(c.is_it(caught)) << c.what;
        EXPECT_EQ(stopped, 3) << c.what;
        // The pool goes on working after a failure.
        std::atomic<int> again{0};
        pool.run([&](std::stop_token) { ++again; });
        EXPECT_EQ(again, 4) << c.what;
    }
}

// Threads that cannot be started leave the work to fewer threads, or to the
// caller alone; every item is still done once.
TEST(Workers, ThreadsThatCannotStartLeaveTheWorkToFewer) {
    for (unsigned allowed : {0u, 1u, 2u}) {
        std::atomic<unsigned> tries{0};
        Workers pool(8, failing_after(allowed, tries));
        std::vector<std::atomic<int>> done(1000);
        std::atomic<size_t> next{0};
        pool.run([&](std::stop_token) {
            for (size_t i; (i = next++) < done.size();) ++done[i];
        });
        for (size_t i = 0; i < done.size(); ++i) ASSERT_EQ(done[i], 1) << "item " << i << ", " << allowed << " threads";
        EXPECT_EQ(pool.started(), allowed);
        // A failed start is not tried again on every job.
        const unsigned after_first = tries;
        pool.run([](std::stop_token) {});
        EXPECT_EQ(tries, after_first);
    }
}

TEST(Workers, ABackgroundJobIsRunByTheCallerWhenNoThreadCanTakeIt) {
    std::atomic<unsigned> tries{0};
    Workers pool(4, failing_after(0, tries));
    std::thread::id ran;
    Job job = pool.start(1, [&](std::stop_token) { ran = std::this_thread::get_id(); });
    EXPECT_FALSE(job.done());
    job.wait();
    EXPECT_EQ(ran, std::this_thread::get_id());
    EXPECT_TRUE(job.done());
}

// A job started ahead is taken before the jobs already waiting.
TEST(Workers, AJobStartedAheadIsTakenFirst) {
    Workers pool(2);  // one thread besides the caller's
    std::atomic<bool> release{false};
    std::mutex m;
    std::vector<char> order;
    auto note = [&](char name) {
        return [&, name](std::stop_token) {
            std::lock_guard<std::mutex> lock(m);
            order.push_back(name);
        };
    };
    Job busy = pool.start(1, [&](std::stop_token) {
        while (!release) std::this_thread::yield();
    });
    Job waiting = pool.start(1, note('w'));
    Job ahead = pool.start(1, note('a'), true);
    release = true;
    // wait_for runs nothing here: the pool's one thread takes both, in order.
    EXPECT_TRUE(ahead.wait_for(std::chrono::seconds(10)));
    EXPECT_TRUE(waiting.wait_for(std::chrono::seconds(10)));
    EXPECT_EQ(order, (std::vector<char>{'a', 'w'}));
}

TEST(Workers, ADroppedJobIsAskedToStopAndItsWaitingSharesNeverRun) {
    Workers pool(2);
    std::atomic<bool> began{false}, saw_stop{false};
    std::atomic<int> later{0};
    {
        Job job = pool.start(1, [&](std::stop_token stop) {
            began = true;
            while (!stop.stop_requested()) std::this_thread::yield();
            saw_stop = true;
        });
        while (!began) std::this_thread::yield();
        // The pool's one thread is busy: this job's share waits, and goes
        // with its job.
        Job waiting = pool.start(1, [&](std::stop_token) { ++later; });
    }
    EXPECT_TRUE(saw_stop);
    pool.run([](std::stop_token) {});
    EXPECT_EQ(later, 0);
}

TEST(Workers, TheThreadCountComesFromTheEnvironmentElseTheProcessorsAtMostSix) {
    struct Machine : test::NullSystem {
        unsigned n = 1;
        unsigned cpus() override { return n; }
    };
    // For calls that wait the count is 32 whatever the processors, unless
    // QXTHREADS sets it.
    const struct {
        const char* env;  // nullptr: unset
        unsigned cpus;
        unsigned want, waiting;
    } cases[] = {
        {nullptr, 1, 1, 32}, {nullptr, 2, 2, 32}, {nullptr, 64, 6, 32}, {nullptr, 5, 5, 32}, {"1", 8, 1, 1},   {"8", 2, 8, 8},
        {"64", 2, 64, 64},   {"65", 2, 2, 32},    {"0", 3, 3, 32},      {"4x", 2, 2, 32}, {"", 8, 6, 32},
    };
    for (const auto& c : cases) {
        Machine m;
        m.n = c.cpus;
        if (c.env) m.env["QXTHREADS"] = c.env;
        EXPECT_EQ(work_threads(m), c.want) << (c.env ? c.env : "unset") << " with " << c.cpus << " processors";
        EXPECT_EQ(waiting_threads(m), c.waiting) << (c.env ? c.env : "unset") << " with " << c.cpus << " processors";
    }
}

// A pool made for 2 threads and 8 for waiting calls runs a job of 8 shares
// on 8 threads side by side, the caller's among them, and a job of 2 on 2.
TEST(Workers, CallsThatWaitTakeThePoolsWaitingCount) {
    Workers pool(2, {}, 8);
    EXPECT_EQ(pool.threads(), 2u);
    EXPECT_EQ(pool.waiting(), 8u);
    Meeting meeting(8);
    std::atomic<int> met{0};
    Job job = pool.start(8, [&](std::stop_token) {
        if (meeting.meet()) ++met;
    });
    job.wait();
    EXPECT_EQ(met, 8);
    EXPECT_EQ(pool.started(), 7u);
    std::mutex m;
    std::set<std::thread::id> ids;
    pool.run([&](std::stop_token) {
        std::lock_guard<std::mutex> lock(m);
        ids.insert(std::this_thread::get_id());
    });
    EXPECT_LE(ids.size(), 2u);
    EXPECT_EQ(Workers(3).waiting(), 3u);
}

// The pooled sort gives what std::sort gives, for every thread count and
// for sizes about where it parts; ties broken by the first place make it
// the stable order.
TEST(Workers, PooledSortIsTheSort) {
    for (unsigned threads : {1u, 2u, 3u, 4u, 7u}) {
        Workers pool(threads);
        for (size_t n : {size_t{0}, size_t{1}, size_t{99}, size_t{100}, size_t{101}, size_t{5003}}) {
            std::vector<std::pair<int, size_t>> v;  // key, first place
            for (size_t i = 0; i < n; ++i) v.push_back({static_cast<int>(i * 7919 % 37), i});
            auto expected = v;
            std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            sort_pooled(&pool, v, [](const auto& a, const auto& b) { return a < b; }, 100);
            EXPECT_EQ(v, expected) << threads << " threads, " << n;
        }
    }
}

}  // namespace
}  // namespace qx
