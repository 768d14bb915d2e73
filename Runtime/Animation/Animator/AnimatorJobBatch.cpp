#include "Runtime/Animation/Animator/AnimatorJobBatch.h"

#include "Runtime/Threads/Primitives/AtomicOps.h"

#include <algorithm>

namespace
{
// A thread's colour, the same for as long as it lives.
uint32_t ThreadColour()
{
    static constinit std::atomic<uint32_t> s_NextColour{0};
    static constinit thread_local uint32_t t_Colour = UINT32_MAX;
    if (t_Colour == UINT32_MAX)
        t_Colour = s_NextColour.fetch_add(1, std::memory_order_relaxed);
    return t_Colour;
}
} // namespace

void AnimatorJobBatch::Start(JobForEachFunction function, void* userData, size_t mostItems,
                             std::chrono::nanoseconds longestWait)
{
    m_Function = function;
    m_UserData = userData;
    m_LongestWait = longestWait;
    m_Threads = uint32_t(std::min<size_t>({GetJobWorkerPool()->GetThreadCount() + 1, kMostChunks, mostItems}));
    m_Started = true;
    EnqueueJobForEach(m_Jobs, &Job, this, m_Threads);
}

void AnimatorJobBatch::Run(JobForEachFunction function, void* userData, size_t count, size_t leastToShare)
{
    if (count < leastToShare || count < 2 || !HasJobWorkerPool())
    {
        if (m_Started)
            Publish(0);
        for (size_t item = 0; item < count; ++item)
            function(userData, unsigned(item));
        Wait();
        return;
    }
    if (!m_Started)
        Start(function, userData, count);
    Publish(uint32_t(count));
    // The calling thread takes whatever chunks are left, then waits for those the workers
    // still run by pausing rather than sleeping: each is one chunk long and already running,
    // where waking a waiter that slept took some 90 us on a loaded machine, past the last
    // chunk. A chunk that runs longer than such a wake-up (a worker the system took away)
    // is waited for asleep, since the pausing would then cost more than it saves.
    Job(this, 0);
    PauseUntilFinished();
    Wait();
}

AnimatorJobBatch::~AnimatorJobBatch()
{
    if (m_Started && (m_State.load(std::memory_order_relaxed) & kItemsKnown) == 0)
        Publish(0);
    Wait();
}

void AnimatorJobBatch::Publish(uint32_t itemCount)
{
    m_Count = itemCount;
    m_Chunks = std::min({itemCount, m_Threads * kChunksPerThread, kMostChunks});
    const uint32_t left = m_State.fetch_or(kItemsKnown, std::memory_order_acq_rel) & ~kItemsKnown;
    if (left != 0 && m_Chunks != 0)
        EnqueueJobForEach(m_Replacements, &Job, this, left);
}

void AnimatorJobBatch::Job(void* batchData, unsigned)
{
    AnimatorJobBatch& batch = *static_cast<AnimatorJobBatch*>(batchData);
    if ((batch.m_State.load(std::memory_order_acquire) & kItemsKnown) == 0 && !batch.WaitForItems())
        return;
    for (uint32_t chunk = ThreadColour() % batch.m_Threads; chunk < batch.m_Chunks; chunk += batch.m_Threads)
        batch.RunChunkIfFree(chunk);
    for (uint32_t chunk = 0; chunk < batch.m_Chunks; ++chunk)
        batch.RunChunkIfFree(chunk);
}

bool AnimatorJobBatch::WaitForItems()
{
    constexpr uint32_t kPausesPerClockReading = 64;
    const auto deadline = std::chrono::steady_clock::now() + m_LongestWait;
    for (;;)
    {
        for (uint32_t i = 0; i < kPausesPerClockReading; ++i)
        {
            if ((m_State.load(std::memory_order_acquire) & kItemsKnown) != 0)
                return true;
            CpuPause();
        }
        if (std::chrono::steady_clock::now() >= deadline)
        {
            // Counted as gone unless the items came in the meantime, in which case it stays.
            return (m_State.fetch_add(1, std::memory_order_acq_rel) & kItemsKnown) != 0;
        }
    }
}

void AnimatorJobBatch::RunChunkIfFree(uint32_t chunk)
{
    const uint64_t bit = uint64_t(1) << chunk;
    if ((m_Taken.fetch_or(bit, std::memory_order_acq_rel) & bit) != 0)
        return;
    const uint32_t end = uint32_t(uint64_t(m_Count) * (chunk + 1) / m_Chunks);
    for (uint32_t item = uint32_t(uint64_t(m_Count) * chunk / m_Chunks); item < end; ++item)
        m_Function(m_UserData, item);
    m_Finished.fetch_add(1, std::memory_order_release);
}

void AnimatorJobBatch::PauseUntilFinished() const
{
    constexpr auto kLongestPause = std::chrono::microseconds(100);
    constexpr uint32_t kPausesPerClockReading = 64;
    const auto deadline = std::chrono::steady_clock::now() + kLongestPause;
    while (m_Finished.load(std::memory_order_acquire) < m_Chunks)
    {
        for (uint32_t i = 0; i < kPausesPerClockReading && m_Finished.load(std::memory_order_relaxed) < m_Chunks; ++i)
            CpuPause();
        if (std::chrono::steady_clock::now() >= deadline)
            return;
    }
}

void AnimatorJobBatch::Wait()
{
    WaitJobToken(m_Jobs);
    WaitJobToken(m_Replacements);
}
