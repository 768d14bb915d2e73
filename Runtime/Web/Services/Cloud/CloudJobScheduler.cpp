#include "Runtime/Web/Services/Cloud/CloudJobScheduler.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/JobWorkerPool.h"

namespace CloudJobSchedulerDetail
{
const char* const kPoolName = "CloudJobScheduler";
const char* const kThreadName = "Worker Thread";
// The creation values the engine's other worker pools use.
constexpr uint32_t kTempAllocatorSize = 0x8000;
constexpr int kNoAffinity = -1;
constexpr uint32_t kPoolFlags = 2;
// Between the pool's lowest priority and normal.
constexpr int kWorkerPriority = 1;
} // namespace CloudJobSchedulerDetail

CloudJobScheduler::~CloudJobScheduler()
{
    Stop();
}

int32_t CloudJobScheduler::Start()
{
    using namespace CloudJobSchedulerDetail;
    if (m_Started)
        return 0;
    m_Pool = ZANTH_NEW(JobWorkerPool, kMemCloudService)(1, kTempAllocatorSize, kNoAffinity, kPoolFlags, kPoolName,
                                                         kThreadName);
    m_Pool->SetThreadPriority(kWorkerPriority);
    m_Started = 1;
    return 1;
}

int32_t CloudJobScheduler::Stop()
{
    if (!m_Started)
        return 0;
    JobWorkerPool* pool = m_Pool;
    m_Pool = nullptr;
    // Jobs still queued run to their end: each checks its owner's state first and leaves at once
    // once the handler has moved its queue and dispatcher to their uninitialised state.
    pool->StopWorkers(kJobQuitWhenIdle);
    pool->Shutdown();
    ZANTH_DELETE(pool, kMemCloudService);
    m_Started = 0;
    return 1;
}

int32_t CloudJobScheduler::PostJob(JobFunction function, void* userData)
{
    if (m_Pool != nullptr)
        m_Pool->CreateSingleJobGroup(function, userData, nullptr, 0, kJobGroupQueued);
    return 1;
}
