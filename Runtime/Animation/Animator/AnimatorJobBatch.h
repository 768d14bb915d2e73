#pragma once
// One batch of jobs over a batch's Animators, cut into chunks that each thread of the pool takes in
// the same order every frame: a thread runs the chunks of its own colour first, then any chunk no
// thread has taken yet, so a late thread's chunks are not left waiting. Chunk k covers the items
// [k * count / chunks, (k + 1) * count / chunks).
//
// A batch may be handed to the pool before its items are known (Start, then Run with the count):
// waking a sleeping worker takes tens of microseconds, which then pass while the caller still
// chooses the items. A job that finds the items unknown waits for them, but not for ever: one that
// waited kLongestWaitForItems leaves, so that a long choice keeps no worker from other work, and
// Run hands its place to a new job.

#include "Runtime/Jobs/JobWorkerPool.h"

#include <atomic>
#include <chrono>
#include <cstdint>

class AnimatorJobBatch
{
public:
    static constexpr uint32_t kMostChunks = 64;
    static constexpr uint32_t kChunksPerThread = 4;
    static constexpr std::chrono::microseconds kLongestWaitForItems{200};

    AnimatorJobBatch() = default;
    AnimatorJobBatch(const AnimatorJobBatch&) = delete;
    AnimatorJobBatch& operator=(const AnimatorJobBatch&) = delete;
    // Its jobs hold its address: a started batch that never ran lets them go and waits for them.
    ~AnimatorJobBatch();

    // Hands the batch to the pool's threads for at most mostItems items, which must be 2 or more;
    // the pool must exist.
    void Start(JobForEachFunction function, void* userData, size_t mostItems,
               std::chrono::nanoseconds longestWait = kLongestWaitForItems);
    bool IsStarted() const { return m_Started; }

    // Runs function(userData, item) for every item below count once: on the pool's threads when
    // count is leastToShare or more (and 2 or more, and a pool exists), else here alone. Returns
    // once every item ran. A batch that was not started starts here; a started one must be run
    // with the function and data it started with. A batch runs once.
    void Run(JobForEachFunction function, void* userData, size_t count, size_t leastToShare);

    // The jobs that stopped waiting for the items before Run gave them; for the tests.
    uint32_t GetJobsThatLeft() const { return m_State.load(std::memory_order_acquire) & ~kItemsKnown; }

private:
    static constexpr uint32_t kItemsKnown = 1u << 31;

    static void Job(void* batchData, unsigned);
    bool WaitForItems();
    // Gives the jobs the items (none: they leave at once) and replaces those that left.
    void Publish(uint32_t itemCount);
    void RunChunkIfFree(uint32_t chunk);
    void PauseUntilFinished() const;
    void Wait();

    JobForEachFunction m_Function = nullptr;
    void* m_UserData = nullptr;
    uint32_t m_Count = 0;
    uint32_t m_Threads = 0;
    uint32_t m_Chunks = 0;
    std::chrono::nanoseconds m_LongestWait{0};
    bool m_Started = false;
    // kItemsKnown once the count and chunks are set; below it, the jobs that left before.
    std::atomic<uint32_t> m_State{0};
    std::atomic<uint64_t> m_Taken{0};
    std::atomic<uint32_t> m_Finished{0};
    JobToken m_Jobs;
    JobToken m_Replacements;
};
