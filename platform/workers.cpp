#include "platform/workers.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <system_error>
#include <utility>

#include "platform/platform.h"

namespace qx {

namespace {

// The count QXTHREADS sets: a number from 1 to 64, else none.
unsigned threads_set(System& sys) {
    if (std::optional<std::string> v = sys.get_env("QXTHREADS")) {
        char* end = nullptr;
        const long want = std::strtol(v->c_str(), &end, 10);
        if (end != v->c_str() && *end == '\0' && want >= 1 && want <= 64) return static_cast<unsigned>(want);
    }
    return 0;
}

}  // namespace

unsigned work_threads(System& sys) {
    if (unsigned set = threads_set(sys)) return set;
    return std::clamp(sys.cpus(), 1u, 6u);
}

unsigned waiting_threads(System& sys) {
    if (unsigned set = threads_set(sys)) return set;
    return 32;
}

// A job's shares: how many are still to begin and under way, and the first
// exception one of them threw.
struct Job::State {
    std::function<void(std::stop_token)> body;
    std::stop_source stop;
    mutable std::mutex m;
    std::condition_variable ended;
    unsigned waiting = 0;  // shares not yet begun
    unsigned running = 0;  // shares under way
    std::exception_ptr error;

    // Takes a share to run: false when none is left to begin.
    bool claim() {
        std::lock_guard<std::mutex> lock(m);
        if (waiting == 0) return false;
        --waiting;
        ++running;
        return true;
    }

    // Runs a claimed share; what it throws is kept, never let out.
    void run_share() {
        std::exception_ptr caught;
        try {
            body(stop.get_token());
        } catch (...) {
            caught = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(m);
        if (caught) {
            if (!error) error = std::move(caught);
            stop.request_stop();
        }
        if (--running == 0 && waiting == 0) ended.notify_all();
    }
};

Job& Job::operator=(Job&& other) noexcept {
    if (this != &other) {
        drop();
        s_ = std::move(other.s_);
    }
    return *this;
}

Job::~Job() { drop(); }

void Job::drop() {
    if (!s_) return;
    s_->stop.request_stop();
    std::unique_lock<std::mutex> lock(s_->m);
    s_->waiting = 0;
    s_->ended.wait(lock, [&] { return s_->running == 0; });
    lock.unlock();
    s_.reset();
}

bool Job::help() {
    if (!s_ || !s_->claim()) return false;
    s_->run_share();
    return true;
}

void Job::wait() {
    if (!s_) return;
    while (help()) {
    }
    std::unique_lock<std::mutex> lock(s_->m);
    s_->ended.wait(lock, [&] { return s_->running == 0 && s_->waiting == 0; });
    if (std::exception_ptr e = std::exchange(s_->error, nullptr)) {
        lock.unlock();
        std::rethrow_exception(e);
    }
}

bool Job::wait_for(std::chrono::milliseconds most) {
    if (!s_) return true;
    std::unique_lock<std::mutex> lock(s_->m);
    return s_->ended.wait_for(lock, most, [&] { return s_->running == 0 && s_->waiting == 0; });
}

void Job::request_stop() {
    if (s_) s_->stop.request_stop();
}

bool Job::done() const {
    if (!s_) return true;
    std::lock_guard<std::mutex> lock(s_->m);
    return s_->running == 0 && s_->waiting == 0;
}

// The pool's threads and the shares waiting for one of them.
struct Workers::Pool {
    std::mutex m;
    std::condition_variable_any more;
    std::deque<std::shared_ptr<Job::State>> queue;  // one entry per share handed out
    std::vector<std::jthread> threads;               // declared last: joined before the rest goes
    bool failed = false;                             // a thread could not be started: no more tries

    // A pool thread: takes the shares handed out, one at a time, until the
    // pool asks it to stop.
    void serve(std::stop_token stop) {
        for (;;) {
            std::shared_ptr<Job::State> job;
            {
                std::unique_lock<std::mutex> lock(m);
                if (!more.wait(lock, stop, [&] { return !queue.empty(); })) return;
                job = std::move(queue.front());
                queue.pop_front();
            }
            if (job->claim()) job->run_share();
        }
    }
};

Workers::Workers(unsigned threads, ThreadStart start, unsigned waiting)
    : threads_(threads < 1 ? 1 : threads),
      waiting_(waiting < 1 ? threads_ : waiting),
      start_(std::move(start)),
      pool_(std::make_unique<Pool>()) {
    if (!start_) start_ = [](std::function<void(std::stop_token)> f) { return std::jthread(std::move(f)); };
}

Workers::~Workers() {
    // The threads are asked to stop and joined before the queue goes.
    std::vector<std::jthread> threads;
    {
        std::lock_guard<std::mutex> lock(pool_->m);
        threads.swap(pool_->threads);
    }
    threads.clear();
}

unsigned Workers::started() const {
    std::lock_guard<std::mutex> lock(pool_->m);
    return static_cast<unsigned>(pool_->threads.size());
}

void Workers::grow(unsigned want) {
    Pool& p = *pool_;
    std::lock_guard<std::mutex> lock(p.m);
    while (!p.failed && p.threads.size() < want) {
        try {
            p.threads.reserve(want);
            p.threads.push_back(start_([&p](std::stop_token stop) { p.serve(stop); }));
        } catch (const std::system_error&) {
            p.failed = true;  // the threads that started do the work, or the caller
        } catch (const std::bad_alloc&) {
            p.failed = true;
        }
    }
}

Job Workers::start(unsigned shares, std::function<void(std::stop_token)> body, bool ahead) {
    auto s = std::make_shared<Job::State>();
    s->body = std::move(body);
    s->waiting = shares;
    Job job(s);
    if (shares == 0) return job;
    // Threads enough for these shares beside the caller's, within the counts.
    grow(std::min(std::max(threads_, waiting_) - 1, shares));
    std::lock_guard<std::mutex> lock(pool_->m);
    const size_t hands = pool_->threads.size();
    try {
        for (size_t i = 0; i < shares && i < hands; ++i) {
            if (ahead) pool_->queue.push_front(s);
            else pool_->queue.push_back(s);
        }
    } catch (const std::bad_alloc&) {
        // the shares not handed out are run by the caller when it waits
    }
    pool_->more.notify_all();
    return job;
}

void Workers::run(std::function<void(std::stop_token)> body) {
    Job job = start(threads_, std::move(body));
    job.wait();
}

}  // namespace qx
