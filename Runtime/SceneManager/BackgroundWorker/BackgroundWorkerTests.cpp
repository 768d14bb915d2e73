#include "Runtime/SceneManager/BackgroundWorker/BackgroundWorker.h"

#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Platform/Linux/SystemInfo.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
// What the main-thread callbacks of one test did, in order.
struct CallbackTrace
{
    BackgroundWorker* worker = nullptr;
    std::vector<std::string> calls;
};

void RecordFirst(void* userData)
{
    static_cast<CallbackTrace*>(userData)->calls.push_back("first");
}

void RecordSecond(void* userData)
{
    static_cast<CallbackTrace*>(userData)->calls.push_back("second");
}

void RecordLater(void* userData)
{
    static_cast<CallbackTrace*>(userData)->calls.push_back("later");
}

// Queues another callback while the drain runs.
void RecordAndQueueLater(void* userData)
{
    CallbackTrace* trace = static_cast<CallbackTrace*>(userData);
    trace->calls.push_back("queues later");
    trace->worker->QueueMainThreadCallback(&RecordLater, trace);
}

// A job that tells the test which thread ran it.
struct JobReport
{
    std::promise<ThreadID> ranOn;
};

void ReportThread(void* userData)
{
    static_cast<JobReport*>(userData)->ranOn.set_value(CurrentThreadID());
}

TEST(BackgroundWorker, StartMakesOnePoolOfLowPriorityWorkersAndASecondStartNone)
{
    BackgroundWorker worker;
    EXPECT_FALSE(worker.IsStarted());
    EXPECT_EQ(nullptr, worker.GetPool());
    ASSERT_TRUE(worker.Start());
    JobWorkerPool* pool = worker.GetPool();
    ASSERT_NE(nullptr, pool);
    EXPECT_FALSE(worker.Start());
    EXPECT_EQ(pool, worker.GetPool());

    const uint32_t processors = static_cast<uint32_t>(GetProcessorCount());
    EXPECT_EQ(processors, pool->GetThreadCount());
    EXPECT_STREQ("Background Workers", pool->GetPoolName());
    EXPECT_STREQ("BackgroundWorker", pool->GetThreadName());
    for (uint32_t i = 0; i < pool->GetThreadCount(); ++i)
    {
        const Thread* thread = pool->GetWorkerThread(i);
        ASSERT_NE(nullptr, thread);
        EXPECT_EQ(kLowPriority, thread->GetPriority());
        EXPECT_EQ(0x8000u, thread->GetTempAllocatorSize());
        EXPECT_STREQ("BackgroundWorker", thread->GetName());
    }
    worker.Stop();
    EXPECT_FALSE(worker.IsStarted());
    EXPECT_EQ(nullptr, worker.GetPool());
    // A stopped worker starts again.
    EXPECT_TRUE(worker.Start());
}

TEST(BackgroundWorker, AScheduledJobRunsOnceOnAWorkerThread)
{
    BackgroundWorker worker;
    ASSERT_TRUE(worker.Start());
    JobReport report;
    std::future<ThreadID> ranOn = report.ranOn.get_future();
    worker.ScheduleJob(&ReportThread, &report);
    const ThreadID thread = ranOn.get();
    EXPECT_FALSE(thread == CurrentThreadID());
}

TEST(BackgroundWorker, ACallbackQueuedDuringADrainRunsAtTheNextDrain)
{
    BackgroundWorker worker;
    ASSERT_TRUE(worker.Start());
    CallbackTrace trace;
    trace.worker = &worker;
    worker.QueueMainThreadCallback(&RecordFirst, &trace);
    worker.QueueMainThreadCallback(&RecordAndQueueLater, &trace);
    worker.QueueMainThreadCallback(&RecordSecond, &trace);

    worker.RunMainThreadCallbacks();
    EXPECT_EQ((std::vector<std::string>{"first", "queues later", "second"}), trace.calls);
    EXPECT_EQ(1u, worker.GetQueuedMainThreadCallbackCount());

    worker.RunMainThreadCallbacks();
    EXPECT_EQ((std::vector<std::string>{"first", "queues later", "second", "later"}), trace.calls);
    worker.RunMainThreadCallbacks();
    EXPECT_EQ(4u, trace.calls.size());
}

TEST(BackgroundWorker, AStoppedWorkerDropsWorkAndKeepsWhatWasQueuedUndrained)
{
    BackgroundWorker worker;
    CallbackTrace trace;
    // Before the first start nothing is taken either.
    worker.QueueMainThreadCallback(&RecordFirst, &trace);
    EXPECT_EQ(0u, worker.GetQueuedMainThreadCallbackCount());

    ASSERT_TRUE(worker.Start());
    worker.QueueMainThreadCallback(&RecordFirst, &trace);
    worker.Stop();

    std::atomic<int> jobRuns{0};
    worker.ScheduleJob([](void* runs) { ++*static_cast<std::atomic<int>*>(runs); }, &jobRuns);
    worker.QueueMainThreadCallback(&RecordSecond, &trace);
    worker.RunMainThreadCallbacks();
    EXPECT_TRUE(trace.calls.empty());
    EXPECT_EQ(1u, worker.GetQueuedMainThreadCallbackCount());
    EXPECT_EQ(0, jobRuns.load());
}

TEST(BackgroundWorker, CallbacksQueuedFromManyThreadsAllRunOnceOnTheMainThread)
{
    BackgroundWorker worker;
    ASSERT_TRUE(worker.Start());
    enum { kThreads = 4, kPerThread = 500 };
    struct Tally
    {
        std::mutex lock;
        std::multiset<uintptr_t> seen;
        bool offMainThread = false;
    } tally;
    static Tally* s_Tally;
    s_Tally = &tally;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&worker, t] {
            for (uintptr_t i = 0; i < kPerThread; ++i)
                worker.QueueMainThreadCallback(
                    [](void* value) {
                        std::lock_guard<std::mutex> hold(s_Tally->lock);
                        s_Tally->seen.insert(reinterpret_cast<uintptr_t>(value));
                        s_Tally->offMainThread |= !CurrentThreadIsMainThread();
                    },
                    reinterpret_cast<void*>(t * kPerThread + i + 1));
        });
    for (std::thread& thread : threads)
        thread.join();
    worker.RunMainThreadCallbacks();
    ASSERT_EQ(size_t(kThreads * kPerThread), tally.seen.size());
    for (uintptr_t value = 1; value <= kThreads * kPerThread; ++value)
        EXPECT_EQ(1u, tally.seen.count(value)) << value;
    EXPECT_FALSE(tally.offMainThread);
}

TEST(BackgroundWorker, TheSingletonIsMadeStartedOnFirstUseAndItsRuntimeCleanupDestroysIt)
{
    const RuntimeInitCleanupTable& table = GetRuntimeInitCleanupTable();
    const RuntimeInitCleanupEntry* cleanup = nullptr;
    for (int32_t i = 0; i < table.count; ++i)
        if (table.entries[i].cleanup == &DestroyBackgroundWorker)
            cleanup = &table.entries[i];
    ASSERT_NE(nullptr, cleanup);
    EXPECT_EQ(nullptr, cleanup->init);

    BackgroundWorker& first = GetBackgroundWorker();
    EXPECT_TRUE(first.IsStarted());
    EXPECT_EQ(&first, &GetBackgroundWorker());
    CallbackTrace trace;
    first.QueueMainThreadCallback(&RecordFirst, &trace);
    cleanup->cleanup(cleanup->userData);

    // The next use makes a new worker: the callback queued on the old one is gone, never run.
    BackgroundWorker& second = GetBackgroundWorker();
    EXPECT_TRUE(second.IsStarted());
    EXPECT_EQ(0u, second.GetQueuedMainThreadCallbackCount());
    second.RunMainThreadCallbacks();
    EXPECT_TRUE(trace.calls.empty());

    // A cleanup given no record, or a record whose worker is already gone, does nothing.
    DestroyBackgroundWorker(nullptr);
    BackgroundWorker* gone = nullptr;
    DestroyBackgroundWorker(&gone);
    EXPECT_EQ(nullptr, gone);
    EXPECT_EQ(&second, &GetBackgroundWorker());
    EXPECT_TRUE(second.IsStarted());
}
}
