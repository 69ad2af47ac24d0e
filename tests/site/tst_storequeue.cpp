// The store's work queue: work runs on a worker, never on the thread that hands it in; the
// queue is bounded; work that has not begun by its deadline, or was withdrawn, never runs, so
// the one who answers "try again" knows that nothing was done; work that began runs to its end.
#include "storequeue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace qex::site;
using namespace std::chrono_literals;

namespace {

// Holds a worker inside a piece of work until opened: a database that does not answer.
struct Gate {
    std::promise<void> entered, open;
    std::shared_future<void> opened = open.get_future().share();
    std::function<void()> work()
    {
        return [this] {
            entered.set_value();
            opened.wait();
        };
    }
};

// Work that records that it ran and lets the test wait for it.
struct Probe {
    std::atomic<bool> ran{false};
    std::promise<void> done;
    std::function<void()> work()
    {
        return [this] {
            ran = true;
            done.set_value();
        };
    }
    bool finishes() { return done.get_future().wait_for(5s) == std::future_status::ready; }
};

StoreQueue::Clock::time_point later() { return StoreQueue::Clock::now() + 10s; }

TEST(StoreQueue, WorkRunsOnAWorkerNotOnTheThreadThatHandsItIn)
{
    std::promise<std::thread::id> where;
    StoreQueue queue(2, 8);
    ASSERT_TRUE(queue.submit([&] { where.set_value(std::this_thread::get_id()); }, later()));
    auto id = where.get_future();
    ASSERT_EQ(id.wait_for(5s), std::future_status::ready);
    EXPECT_NE(id.get(), std::this_thread::get_id());
}

TEST(StoreQueue, AFullQueueRefusesWorkAtOnceAndRunsWhatItTook)
{
    // What the work refers to outlives the queue, which joins its workers when it goes.
    Gate stuck;
    Probe a, b, c;
    StoreQueue queue(1, 2);
    ASSERT_TRUE(queue.submit(stuck.work(), later()));
    stuck.entered.get_future().wait();
    EXPECT_TRUE(queue.submit(a.work(), later()));
    EXPECT_TRUE(queue.submit(b.work(), later()));
    EXPECT_EQ(queue.waiting(), 2u);
    EXPECT_FALSE(queue.submit(c.work(), later())) << "a third would wait beyond the bound";
    stuck.open.set_value();
    EXPECT_TRUE(a.finishes());
    EXPECT_TRUE(b.finishes());
    EXPECT_FALSE(c.ran);
}

TEST(StoreQueue, WorkThatHasNotBegunNeverRunsOnceWithdrawnOrPastItsDeadline)
{
    struct Case {
        const char *name;
        bool withdraw;
        std::chrono::milliseconds deadline;
    };
    const Case cases[] = {
        {"withdrawn while waiting", true, 10'000ms},
        {"deadline passed while waiting", false, 50ms},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Gate stuck;
        Probe late, after;
        StoreQueue queue(1, 8);
        ASSERT_TRUE(queue.submit(stuck.work(), later()));
        stuck.entered.get_future().wait();
        const auto ticket = queue.submit(late.work(), StoreQueue::Clock::now() + c.deadline);
        ASSERT_TRUE(ticket);
        if (c.withdraw)
            EXPECT_TRUE(ticket->withdraw());
        else
            std::this_thread::sleep_for(c.deadline + 100ms);
        ASSERT_TRUE(queue.submit(after.work(), later()));
        stuck.open.set_value();
        EXPECT_TRUE(after.finishes()) << "the worker went past the work";
        EXPECT_FALSE(late.ran);
        EXPECT_TRUE(ticket->withdraw()) << "whoever waits may answer: the work will never run";
    }
}

TEST(StoreQueue, WorkThatHasBegunCannotBeWithdrawnAndRunsToItsEnd)
{
    Gate stuck;
    std::atomic<bool> finished{false};
    Probe after;
    StoreQueue queue(1, 8);
    const auto ticket = queue.submit(
        [&] {
            stuck.work()();
            finished = true;
        },
        later());
    ASSERT_TRUE(ticket);
    stuck.entered.get_future().wait();
    EXPECT_FALSE(ticket->withdraw()) << "the answer is on its way; the waiter must not answer too";
    stuck.open.set_value();
    ASSERT_TRUE(queue.submit(after.work(), later()));
    EXPECT_TRUE(after.finishes());
    EXPECT_TRUE(finished);
}

TEST(StoreQueue, StuckWorkersLeaveTheOthersWorking)
{
    Gate stuck;
    Probe next;
    StoreQueue queue(2, 8);
    ASSERT_TRUE(queue.submit(stuck.work(), later()));
    stuck.entered.get_future().wait();
    ASSERT_TRUE(queue.submit(next.work(), later()));
    EXPECT_TRUE(next.finishes()) << "one stuck worker held up the other";
    stuck.open.set_value();
}

TEST(StoreQueue, WorkStillWaitingWhenTheQueueGoesNeverRuns)
{
    Gate stuck;
    Probe waiting;
    std::thread opener;
    {
        StoreQueue queue(1, 8);
        ASSERT_TRUE(queue.submit(stuck.work(), later()));
        stuck.entered.get_future().wait();
        ASSERT_TRUE(queue.submit(waiting.work(), later()));
        // The worker is released only once the queue is being taken down.
        opener = std::thread([&] {
            std::this_thread::sleep_for(100ms);
            stuck.open.set_value();
        });
    }
    opener.join();
    EXPECT_FALSE(waiting.ran);
}

} // namespace
