/*
 * Runs submitted work on a fixed set of jthreads that take items from a bounded deque under
 * mutex_. A compare-and-exchange on each item's Ticket decides whether the worker or the waiter
 * wins: only a Waiting ticket can change, and it changes once, to Running or to Withdrawn.
 */
#include "storequeue.h"

#include <algorithm>

namespace qex::site {

bool StoreQueue::Ticket::withdraw()
{
    State expected = State::Waiting;
    // Also true when a worker has already withdrawn the ticket at its deadline; false only once
    // the work is Running.
    return state_.compare_exchange_strong(expected, State::Withdrawn) || expected == State::Withdrawn;
}

StoreQueue::StoreQueue(unsigned threads, std::size_t capacity) : capacity_(capacity)
{
    for (unsigned i = 0; i < std::max(1u, threads); ++i)
        workers_.emplace_back([this](std::stop_token stop) { serve(stop); });
}

StoreQueue::~StoreQueue()
{
    for (auto &w : workers_)
        w.request_stop();
    wake_.notify_all();
    // Clearing the vector joins each jthread; any items still queued are destroyed without
    // running.
    workers_.clear(); // joins
}

std::shared_ptr<StoreQueue::Ticket> StoreQueue::submit(std::function<void()> work, Clock::time_point deadline)
{
    auto ticket = std::make_shared<Ticket>();
    {
        std::lock_guard lock(mutex_);
        if (queue_.size() >= capacity_)
            return nullptr;
        queue_.push_back({std::move(work), deadline, ticket});
    }
    wake_.notify_one();
    return ticket;
}

std::size_t StoreQueue::waiting() const
{
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void StoreQueue::serve(std::stop_token stop)
{
    for (;;) {
        Item item;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, stop, [this] { return !queue_.empty(); });
            // Stop is checked before the queue, so queued work is not started once shutdown
            // begins.
            if (stop.stop_requested())
                return;
            item = std::move(queue_.front());
            queue_.pop_front();
        }
        using State = Ticket::State;
        State expected = State::Waiting;
        // Too late: the one waiting has answered already, or is about to.
        const State next = Clock::now() > item.deadline ? State::Withdrawn : State::Running;
        // If the waiter withdrew first, the exchange fails and the work is skipped.
        if (item.ticket->state_.compare_exchange_strong(expected, next) && next == State::Running)
            item.work();
    }
}

} // namespace qex::site
