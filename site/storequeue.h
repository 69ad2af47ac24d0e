#pragma once

// Work for the store, kept apart from the threads that read and write connections: a few
// worker threads take it from a bounded queue. Work that has not begun by its deadline never
// runs, so whoever waits for it can answer "try again" knowing that nothing was done.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace qex::site {

class StoreQueue {
public:
    using Clock = std::chrono::steady_clock;

    // The fate of one piece of work, shared by the queue and whoever waits for it.
    class Ticket {
    public:
        // True when the work will never run (withdrawn now, or dropped at its deadline);
        // false when it has begun, in which case it runs to its end.
        bool withdraw();

    private:
        friend class StoreQueue;
        enum class State { Waiting, Running, Withdrawn };
        std::atomic<State> state_{State::Waiting};
    };

    // `threads` workers (at least one); at most `capacity` pieces of work waiting.
    StoreQueue(unsigned threads, std::size_t capacity);
    // Lets work that has begun end; work still waiting never runs.
    ~StoreQueue();
    StoreQueue(const StoreQueue &) = delete;
    StoreQueue &operator=(const StoreQueue &) = delete;

    // Queues work to begin before `deadline`; nullptr (and the work is not kept) when the
    // queue is full. The work must not throw.
    std::shared_ptr<Ticket> submit(std::function<void()> work, Clock::time_point deadline);

    std::size_t waiting() const;

private:
    struct Item {
        std::function<void()> work;
        Clock::time_point deadline;
        std::shared_ptr<Ticket> ticket;
    };
    void serve(std::stop_token stop);

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Item> queue_;
    std::vector<std::jthread> workers_;
};

} // namespace qex::site
