// The dispatch queues and one-time initialisation that stand in for the phone's dispatch.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <set>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/batch_scheduling.h"
#include "Platform/dispatch.h"
#include "sdk_fixtures.h"

using zev::platform::Dispatch;
using zev::platform::DispatchQueue;

namespace {

// Waits up to a generous bound so a broken queue fails the test instead of hanging it.
template <typename T>
bool ready(std::future<T>& f) {
    return f.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

}  // namespace

TEST(PlatformDispatch, SerialQueueRunsTasksInOrderOnOneThread) {
    // A width of 1 gives the queue a single worker, which makes it serial.
    DispatchQueue queue("test.serial", 1);
    std::vector<int> order;
    std::set<std::thread::id> threads;
    std::mutex m;
    for (int i = 0; i < 200; ++i) {
        // i is captured by value, so each task records its own index. The mutex keeps the record
        // sound even if a broken queue ran tasks at once; such a fault then shows up as wrong
        // order or a second thread id, not as a data race.
        queue.async([&, i] {
            std::lock_guard<std::mutex> lock(m);
            order.push_back(i);
            threads.insert(std::this_thread::get_id());
        });
    }
    // waitIdle returns only after all 200 tasks have run, so the checks below read finished data.
    queue.waitIdle();
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
    EXPECT_EQ(threads.size(), 1u);
    // The single worker is not the test's thread, so async never ran a task inline.
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

TEST(PlatformDispatch, HighPriorityQueueRunsTwoTasksAtOnce) {
    // Each task waits for the other: this only finishes when two threads run them together.
    std::promise<void> first_in, second_in;
    auto a = first_in.get_future().share();
    auto b = second_in.get_future().share();
    std::promise<bool> done_a, done_b;
    auto fa = done_a.get_future();
    auto fb = done_b.get_future();
    // Each task signals its own entry and then waits for the other's. On a single thread, the
    // first task would block for the full ten seconds and record false.
    Dispatch::highPriority().async([&] {
        first_in.set_value();
        done_a.set_value(b.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
    });
    Dispatch::highPriority().async([&] {
        second_in.set_value();
        done_b.set_value(a.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
    });
    ASSERT_TRUE(ready(fa));
    ASSERT_TRUE(ready(fb));
    EXPECT_TRUE(fa.get());
    EXPECT_TRUE(fb.get());
    // width reports the number of threads: at least two for high priority and exactly one for
    // main.
    EXPECT_GE(Dispatch::highPriority().width(), 2u);
    EXPECT_EQ(Dispatch::main().width(), 1u);
}

TEST(PlatformDispatch, ShutdownFinishesQueuedTasksJoinsThreadsAndAllowsARestart) {
    DispatchQueue queue("test.stop", 3);
    std::atomic<int> ran{0};
    for (int i = 0; i < 50; ++i) {
        queue.async([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            ran.fetch_add(1);
        });
    }
    // The first async calls have already started all three workers.
    EXPECT_EQ(queue.runningThreads(), 3u);
    // shutdown blocks until the 50 queued tasks have finished and the workers have been joined,
    // and then returns true.
    EXPECT_TRUE(queue.shutdown());
    EXPECT_EQ(ran.load(), 50) << "tasks queued before the shutdown still run";
    EXPECT_EQ(queue.runningThreads(), 0u);

    std::promise<void> again;
    auto f = again.get_future();
    // After a shutdown the queue accepts work again and starts a worker anew, and a second
    // shutdown succeeds.
    EXPECT_TRUE(queue.async([&] { again.set_value(); }));
    EXPECT_TRUE(ready(f));
    EXPECT_TRUE(queue.shutdown());
}

TEST(PlatformDispatch, ShutdownFromTheQueuesOwnThreadIsRefused) {
    DispatchQueue queue("test.self", 1);
    std::promise<bool> result;
    auto f = result.get_future();
    // Called from the queue's own worker, shutdown would have to join the thread it runs on. It
    // returns false instead, and the worker stays alive.
    queue.async([&] { result.set_value(queue.shutdown()); });
    ASSERT_TRUE(ready(f));
    EXPECT_FALSE(f.get());
    queue.waitIdle();
    EXPECT_EQ(queue.runningThreads(), 1u);
}

TEST(PlatformDispatch, SyncWaitsForTheTaskAndRunsInlineOnItsOwnQueue) {
    DispatchQueue queue("test.sync", 1);
    bool on_queue = false;
    // From outside the queue, sync runs the task on the queue's thread and returns only after it
    // ends, so on_queue is already set when it is read.
    queue.sync([&] { on_queue = queue.isCurrent(); });
    EXPECT_TRUE(on_queue);
    EXPECT_FALSE(queue.isCurrent());
    int nested = 0;
    // The inner sync is issued from the queue's own thread, so it runs the task inline.
    queue.sync([&] { queue.sync([&] { nested = 7; }); });  // would deadlock if it queued
    EXPECT_EQ(nested, 7);
}

TEST(PlatformDispatch, ARaisingTaskDoesNotStopTheQueue) {
    // The console capture collects what the queue prints about the failed task.
    zev::sdktest::ConsoleCapture console;
    DispatchQueue queue("test.raise", 1);
    // The exception stays inside the worker. It produces one console line that names the queue,
    // and the next task still runs.
    queue.async([] { throw std::runtime_error("boom"); });
    std::atomic<bool> later{false};
    queue.async([&] { later = true; });
    queue.waitIdle();
    EXPECT_TRUE(later.load());
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_NE(console.lines()[0].find("test.raise"), std::string::npos);
}

TEST(PlatformDispatch, GlobalShutdownJoinsBothQueues) {
    std::atomic<int> ran{0};
    Dispatch::main().async([&] { ran++; });
    // This task reaches main only after the high-priority queue has run it. Dispatch::shutdown
    // must still let it run before both queues stop.
    Dispatch::highPriority().async([&] { Dispatch::main().async([&] { ran++; }); });
    Dispatch::shutdown();
    EXPECT_EQ(ran.load(), 2) << "work the high-priority queue hands to main still runs";
    EXPECT_EQ(Dispatch::main().runningThreads(), 0u);
    EXPECT_EQ(Dispatch::highPriority().runningThreads(), 0u);
}

TEST(PlatformDispatch, OnceRunsExactlyOnceUnderConcurrentFirstCalls) {
    zev::platform::OnceFlag flag;
    std::atomic<int> calls{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // Eight threads race to make the first call. Any second run of the function would raise
        // calls to 2 or more.
        threads.emplace_back([&] { zev::platform::once(flag, [&] { calls++; }); });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(calls.load(), 1);
}

TEST(PlatformBatchScheduling, RunsTheThreadAsBatchWorkWhileAliveOnly) {
    // A fresh thread is used, so changing its scheduling policy cannot affect the test runner's
    // thread.
    std::thread([] {
        int policy = -1;
        sched_param param {};
        ASSERT_EQ(pthread_getschedparam(pthread_self(), &policy, &param), 0);
        // The thread starts from the default policy, so the restore check at the end means
        // something.
        ASSERT_EQ(policy, SCHED_OTHER);
        const int nice_before = getpriority(PRIO_PROCESS, 0);
        {
            // While this object lives, the thread runs under SCHED_BATCH at its old nice level.
            // When it is destroyed, SCHED_OTHER comes back.
            zev::platform::ScopedBatchScheduling batch;
            EXPECT_TRUE(batch.active());
            pthread_getschedparam(pthread_self(), &policy, &param);
            EXPECT_EQ(policy, SCHED_BATCH);
            EXPECT_EQ(getpriority(PRIO_PROCESS, 0), nice_before) << "the same nice level";
        }
        pthread_getschedparam(pthread_self(), &policy, &param);
        EXPECT_EQ(policy, SCHED_OTHER) << "restored";
    }).join();
}
