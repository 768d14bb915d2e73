#include "Runtime/Jobs/JobBatching.h"
#include "Runtime/Jobs/JobGroup.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Jobs/Testing/JobGroupCounts.h"
#include "Tools/Testing/AnswerWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

class JobBatching : public testing::Test
{
protected:
    void SetUp() override { CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", 3); }
    void TearDown() override { DestroyMainJobWorkerPool(); }
};

namespace
{
void BatchIncrementJob(void* userData)
{
    static_cast<std::atomic<int>*>(userData)->fetch_add(1);
}

void BatchIncrementForEachJob(void* userData, unsigned)
{
    static_cast<std::atomic<int>*>(userData)->fetch_add(1);
}

std::vector<uint32_t> Counts(const JobBatchRange* ranges, uint32_t n)
{
    std::vector<uint32_t> counts;
    for (uint32_t i = 0; i < n; ++i)
        counts.push_back(ranges[i].count);
    return counts;
}
}

TEST(JobBatchArithmetic, BatchCountsFollowWorkersMinimumAndTheCapOfSixteen)
{
    struct Case
    {
        uint32_t count, minimum, workers, expected;
    };
    const Case cases[] = {
        {1000, 100, 3, 8},  // min(2 x 3 + 2, 16, 10)
        {10, 4, 3, 3},      // ceil(10 / 4)
        {7, 1, 0, 1},       // no workers
        {100000, 1, 7, 16}, // capped
        {100000, 1, 3, 8},
        {1, 256, 7, 1},
        {0, 256, 7, 1},     // never below one
        {50, 0, 7, 16},     // a minimum of 0 counts as 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeJobBatchCount(c.count, c.minimum, c.workers), c.expected)
            << c.count << " items, minimum " << c.minimum << ", " << c.workers << " workers";
}

TEST(JobBatchArithmetic, SplitsGiveEqualBatchesAndARemainderLast)
{
    JobBatchRange out[16];
    // 1000 items in 8 batches: 125 each.
    ASSERT_EQ(SplitIntoBatches(out, 1000, 8), 8u);
    for (uint32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(out[i].start, i * 125);
        EXPECT_EQ(out[i].count, 125u);
        EXPECT_EQ(out[i].batchCount, 8u);
    }
    ASSERT_EQ(SplitIntoBatches(out, 10, 3), 3u);
    EXPECT_EQ(Counts(out, 3), (std::vector<uint32_t>{4, 4, 2}));
    EXPECT_EQ(out[2].start, 8u);
    ASSERT_EQ(SplitIntoBatches(out, 7, 1), 1u);
    EXPECT_EQ(out[0].start, 0u);
    EXPECT_EQ(out[0].count, 7u);
    // 17 items over 16 batches: size 2, so only 9 batches.
    ASSERT_EQ(SplitIntoBatches(out, 17, 16), 9u);
    EXPECT_EQ(Counts(out, 9), (std::vector<uint32_t>{2, 2, 2, 2, 2, 2, 2, 2, 1}));
    EXPECT_EQ(out[8].start, 16u);
    EXPECT_EQ(out[8].batchCount, 9u);
    EXPECT_EQ(SplitIntoBatches(out, 0, 4), 0u);
}

TEST_F(JobBatching, ComputeJobBatchesUsesTheMainPoolsWorkers)
{
    JobBatchRange out[16];
    ASSERT_EQ(ComputeJobBatches(out, 1000, 100), 8u);
    EXPECT_EQ(out[7].start, 875u);
    EXPECT_EQ(out[7].count, 125u);
    ASSERT_EQ(ComputeJobBatches(out, 10, 4), 3u);
    EXPECT_EQ(Counts(out, 3), (std::vector<uint32_t>{4, 4, 2}));
}

TEST(JobRangePacker, ListsFillBlocksInOrderAcrossListBoundaries)
{
    JobRangePacker packer(256);
    std::vector<JobPackedRange> ranges;
    std::vector<uint32_t> lists;
    JobRangeListPlacement first = packer.AddList(300, ranges, lists);
    EXPECT_EQ(first.firstRange, 0u);
    EXPECT_EQ(first.rangeCount, 2u);
    JobRangeListPlacement second = packer.AddList(100, ranges, lists);
    EXPECT_EQ(second.firstRange, 2u);
    EXPECT_EQ(second.rangeCount, 1u);

    ASSERT_EQ(ranges.size(), 3u);
    const uint32_t expected[3][2] = {{0, 256}, {256, 44}, {0, 100}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(ranges[i].start, expected[i][0]) << i;
        EXPECT_EQ(ranges[i].count, expected[i][1]) << i;
        EXPECT_EQ(ranges[i].reserved, 0u);
    }
    EXPECT_EQ(lists, (std::vector<uint32_t>{0, 0, 1}));
    ASSERT_EQ(packer.GetBlockCount(), 2u);
    EXPECT_EQ(packer.GetBlock(0).firstRange, 0u);
    EXPECT_EQ(packer.GetBlock(0).rangeCount, 1u);
    EXPECT_EQ(packer.GetBlock(1).firstRange, 1u);
    EXPECT_EQ(packer.GetBlock(1).rangeCount, 2u);
    EXPECT_EQ(packer.GetUsedInCurrentBlock(), 144u);

    // An empty list adds nothing but still takes a list index.
    JobRangeListPlacement empty = packer.AddList(0, ranges, lists);
    EXPECT_EQ(empty.rangeCount, 0u);
    packer.AddList(1, ranges, lists);
    EXPECT_EQ(lists.back(), 3u);
}

TEST(JobRangePacker, FeedingMoreThanPlannedNeverOverrunsTheBlocks)
{
    JobRangePacker packer(1);
    std::vector<JobPackedRange> ranges;
    std::vector<uint32_t> lists;
    packer.AddList(40, ranges, lists);
    EXPECT_EQ(packer.GetBlockCount(), static_cast<uint32_t>(JobRangePacker::kMaxBlocks));
    uint32_t placed = 0;
    for (const JobPackedRange& range : ranges)
        placed += range.count;
    EXPECT_EQ(placed, 40u);
}

TEST(JobBatchCompaction, EndAndLastItemComeFromTheLastNonEmptyBatch)
{
    JobBatchRange records[4] = {{0, 3, 4}, {10, 0, 4}, {20, 2, 4}, {30, 0, 4}};
    EXPECT_EQ(GetCompactedEnd(records, 4), 22u);
    EXPECT_EQ(TakeLastItemAfter(records, 4, 0), 21);
    EXPECT_EQ(records[2].count, 1u);
    EXPECT_EQ(TakeLastItemAfter(records, 4, 0), 20);
    // Record 0 is the limit itself: never taken from.
    EXPECT_EQ(TakeLastItemAfter(records, 4, 0), -1);
    EXPECT_EQ(records[0].count, 3u);
    EXPECT_EQ(GetCompactedEnd(records, 4), 3u);
    JobBatchRange empty[2] = {{0, 0, 2}, {5, 0, 2}};
    EXPECT_EQ(GetCompactedEnd(empty, 2), 0u);
}

TEST_F(JobBatching, BatcherSubmitsAutomaticallyWhenItReachesItsMaximum)
{
    std::atomic<int> counter{0};
    JobBatcher batcher;
    batcher.Begin(0, 4);
    JobToken tokens[5];
    JobToken none;
    for (int i = 0; i < 3; ++i)
        batcher.Add(tokens[i], &BatchIncrementJob, &counter, none);
    EXPECT_EQ(batcher.GetCount(), 3);
    EXPECT_EQ(CountJobGroupsInChain(batcher.GetFirstGroup(), batcher.GetLastGroup()), 3u);
    batcher.Add(tokens[3], &BatchIncrementJob, &counter, none);
    EXPECT_TRUE(batcher.IsEmpty());
    EXPECT_EQ(batcher.GetCount(), 0);
    batcher.Add(tokens[4], &BatchIncrementJob, &counter, none);
    EXPECT_EQ(batcher.GetCount(), 1);
    EXPECT_EQ(batcher.GetFirstGroup(), tokens[4].group);
    EXPECT_EQ(batcher.Submit(), 1u);
    for (JobToken& token : tokens)
        WaitJobToken(token);
    EXPECT_EQ(counter.load(), 5);
}

TEST_F(JobBatching, BatcherWithoutMaximumSubmitsOnlyWhenAsked)
{
    std::atomic<int> counter{0};
    JobBatcher batcher;
    batcher.Begin(0, JobBatcher::kNoAutomaticSubmit);
    EXPECT_EQ(batcher.Submit(), 0u);
    JobToken tokens[20];
    JobToken none;
    for (JobToken& token : tokens)
        batcher.Add(token, &BatchIncrementJob, &counter, none);
    JobToken forEach;
    batcher.AddForEach(forEach, &BatchIncrementForEachJob, &counter, 30, nullptr, none);
    EXPECT_EQ(batcher.GetCount(), 50);
    // The workers have all gone back to sleep with nothing of the batch handed to them.
    ASSERT_TRUE(testwait::Until([] { return GetJobWorkerPool()->GetAwakeWorkerCount() == 0; }));
    EXPECT_EQ(counter.load(), 0);
    EXPECT_EQ(batcher.Submit(), 50u);
    EXPECT_TRUE(batcher.IsEmpty());
    WaitJobToken(forEach);
    for (JobToken& token : tokens)
        WaitJobToken(token);
    EXPECT_EQ(counter.load(), 50);
}

TEST_F(JobBatching, TokensOfAnUnsubmittedChainCanBeWaitedFor)
{
    std::atomic<int> counter{0};
    JobBatcher batcher;
    batcher.Begin(0, JobBatcher::kNoAutomaticSubmit);
    JobToken tokens[3];
    JobToken none;
    for (JobToken& token : tokens)
        batcher.Add(token, &BatchIncrementJob, &counter, none);
    // The waiter runs the group itself; the worker that later takes it from the queue recycles it.
    WaitJobToken(tokens[1]);
    EXPECT_EQ(counter.load(), 1);
    batcher.Flush();
    WaitJobToken(tokens[0]);
    WaitJobToken(tokens[2]);
    EXPECT_EQ(counter.load(), 3);
}

TEST_F(JobBatching, CombiningCopiesOfOneTokenMakesNoJob)
{
    std::atomic<int> counter{0};
    JobToken token;
    EnqueueJob(token, &BatchIncrementJob, &counter);
    JobToken copies[3] = {token, token, token};
    JobBatcher batcher;
    batcher.Begin(0, JobBatcher::kNoAutomaticSubmit);
    JobToken combined;
    CombineJobTokens(combined, batcher, copies, 3);
    EXPECT_EQ(combined, token);
    EXPECT_TRUE(batcher.IsEmpty());
    JobToken untouched;
    CombineJobTokens(untouched, batcher, copies, 0);
    EXPECT_FALSE(untouched.HasGroup());
    WaitJobToken(token);
}

TEST_F(JobBatching, CombinedTokenIsDoneOnlyAfterEveryToken)
{
    for (int round = 0; round < 50; ++round)
    {
        std::atomic<int> counter{0};
        JobToken tokens[4];
        for (JobToken& token : tokens)
            EnqueueJobForEach(token, &BatchIncrementForEachJob, &counter, 25);
        JobBatcher batcher;
        batcher.Begin(0, JobBatcher::kNoAutomaticSubmit);
        JobToken combined;
        CombineJobTokens(combined, batcher, tokens, 4);
        EXPECT_FALSE(batcher.IsEmpty());
        batcher.Submit();
        WaitJobToken(combined);
        ASSERT_EQ(counter.load(), 100) << round;
        for (JobToken& token : tokens)
            WaitJobToken(token);
    }
}

TEST_F(JobBatching, FenceArrayBecomesOneTokenForAllItsGroups)
{
    for (int round = 0; round < 50; ++round)
    {
        std::atomic<int> counter{0};
        JobToken slot;
        ReserveJobFenceArray(slot, 3);
        JobToken none;
        for (int i = 0; i < 3; ++i)
            EnqueueJobForEachIntoFenceArray(slot, &BatchIncrementForEachJob, &counter, 40, none, nullptr, i % 2);
        CombineJobFenceArray(slot, 0);
        ASSERT_TRUE(slot.HasGroup());
        WaitJobToken(slot);
        ASSERT_EQ(counter.load(), 120) << round;
    }
    // Capacity 0 reserves nothing; combining an empty slot does nothing.
    JobToken slot;
    ReserveJobFenceArray(slot, 0);
    EXPECT_FALSE(slot.HasGroup());
    CombineJobFenceArray(slot, 0);
    EXPECT_FALSE(slot.HasGroup());
}
