#include "Runtime/Animation/Animator/AnimatorJobBatch.h"

#include "Runtime/Jobs/JobWorkerPool.h"
#include "Tools/Testing/AnswerWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
// Each item counts its runs, notes whether it ran on the test's thread, and, when asked, waits
// (up to the answer time, once) for an item on another thread: a batch that is not shared then
// fails by that note rather than by passing unseen.
struct Items
{
    explicit Items(size_t count) : runs(count), onCaller(count) {}

    std::vector<std::atomic<int>> runs;
    std::vector<std::atomic<bool>> onCaller;
    std::thread::id caller = std::this_thread::get_id();
    bool awaitAnotherThread = false;
    std::atomic<bool> otherThreadRan{false};
    std::atomic<bool> waitedInVain{false};

    static void Run(void* userData, unsigned item)
    {
        Items& items = *static_cast<Items*>(userData);
        items.runs[item].fetch_add(1);
        const bool here = std::this_thread::get_id() == items.caller;
        items.onCaller[item] = here;
        if (!here)
            items.otherThreadRan = true;
        if (!items.awaitAnotherThread || !here || items.waitedInVain)
            return;
        if (!testwait::Until([&] { return items.otherThreadRan.load(); }))
            items.waitedInVain = true;
    }

    size_t RanOnceEach() const
    {
        size_t once = 0;
        for (const std::atomic<int>& r : runs)
            once += r.load() == 1 ? 1 : 0;
        return once;
    }
    size_t RanHere() const
    {
        size_t here = 0;
        for (const std::atomic<bool>& h : onCaller)
            here += h.load() ? 1 : 0;
        return here;
    }
};

class AnimatorJobBatchTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (GetJobWorkerPool() == nullptr)
        {
            CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", 2);
            m_OwnsJobs = true;
        }
    }
    void TearDown() override
    {
        if (m_OwnsJobs)
            DestroyMainJobWorkerPool();
    }

private:
    bool m_OwnsJobs = false;
};

constexpr size_t kLeastToShare = 8;

// Every item runs once, started before its items are known or not: below the sharing count all
// on the calling thread (the started jobs let go), from it on shared with a worker.
TEST_F(AnimatorJobBatchTest, EveryItemRunsOnceOnEitherSideOfTheSharingCount)
{
    for (const bool startedFirst : {false, true})
    {
        for (const size_t count : {size_t(0), size_t(1), kLeastToShare - 1, kLeastToShare, size_t(1000)})
        {
            SCOPED_TRACE(testing::Message() << count << " items" << (startedFirst ? ", started first" : ""));
            Items items(count);
            items.awaitAnotherThread = count >= kLeastToShare;
            AnimatorJobBatch batch;
            if (startedFirst)
                batch.Start(&Items::Run, &items, 1000);
            batch.Run(&Items::Run, &items, count, kLeastToShare);
            EXPECT_EQ(count, items.RanOnceEach());
            if (count < kLeastToShare)
                EXPECT_EQ(count, items.RanHere());
            else
                EXPECT_FALSE(items.waitedInVain) << "no worker took a chunk";
        }
    }
}

// Jobs that stopped waiting for the items are replaced when the items come: the batch is still
// shared, and every item still runs once.
TEST_F(AnimatorJobBatchTest, JobsThatLeftBeforeTheItemsAreReplaced)
{
    Items items(100);
    items.awaitAnotherThread = true;
    AnimatorJobBatch batch;
    batch.Start(&Items::Run, &items, 100, std::chrono::nanoseconds(0));
    const uint32_t jobs = GetJobWorkerPool()->GetThreadCount() + 1;
    ASSERT_TRUE(testwait::Until([&] { return batch.GetJobsThatLeft() >= jobs; }));
    ASSERT_EQ(jobs, batch.GetJobsThatLeft());
    batch.Run(&Items::Run, &items, 100, kLeastToShare);
    EXPECT_EQ(100u, items.RanOnceEach());
    EXPECT_FALSE(items.waitedInVain) << "no worker took a chunk";
}

// A started batch that is never run lets its jobs go however long they would wait.
TEST_F(AnimatorJobBatchTest, AStartedBatchNeverRunLetsItsJobsGo)
{
    Items items(10);
    {
        AnimatorJobBatch batch;
        batch.Start(&Items::Run, &items, 10, std::chrono::hours(1));
    }
    EXPECT_EQ(0u, items.RanOnceEach());
}
} // namespace
