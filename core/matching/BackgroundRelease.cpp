/*
 * Destroys handed-over objects on a single worker thread that starts with the first non-null
 * object. hand() queues under the mutex, run() takes from the front and frees, and the static
 * Releaser's destructor lets the queue drain before it joins.
 */
#include "BackgroundRelease.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace Marlovex {

namespace {

// One thread that destroys what it is handed, in order; it finishes the queue before the process
// ends.
class Releaser
{
public:
    ~Releaser()
    {
        {
            const std::lock_guard<std::mutex> guard(lock);
            stopping = true;
        }
        ready.notify_one();
        if (worker.joinable())
            worker.join();
    }

    // Takes held by reference so that, when no thread starts, the pointer stays in the caller's
    // parameter and is let go on the calling thread; the next call tries to start one again.
    bool hand(std::shared_ptr<void>& held)
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (!started && !start())
            return false;
        queue.push_back(std::move(held));
        ready.notify_one();
        return true;
    }

private:
    bool start()
    {
        try {
            worker = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            return false;
        }
        started = true;
        return true;
    }

    void run()
    {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            ready.wait(guard, [this] { return stopping || !queue.empty(); });
            if (queue.empty())
                return;
            std::shared_ptr<void> next = std::move(queue.front());
            queue.pop_front();
            // Unlocked while freeing, so that hand() does not wait for a slow destructor.
            guard.unlock();
            next.reset();
            guard.lock();
        }
    }

    std::mutex lock;
    std::condition_variable ready;
    std::deque<std::shared_ptr<void>> queue;
    bool started = false;
    bool stopping = false;
    std::thread worker;
};

} // namespace

void BackgroundRelease::hand(std::shared_ptr<void> held)
{
    if (!held)
        return;
    static Releaser releaser;
    releaser.hand(held);
}

} // namespace Marlovex
