#include "Runtime/SceneManager/BackgroundWorker/BackgroundWorker.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Platform/Linux/SystemInfo.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

namespace
{
const char* const kBackgroundWorkerPoolName = "Background Workers";
const char* const kBackgroundWorkerThreadName = "BackgroundWorker";
const char* const kDrainOffMainThreadMessage = "Background worker callbacks are drained off the main thread.";

constinit BackgroundWorker* g_BackgroundWorker = nullptr;

RuntimeInitCleanupRegistrar g_BackgroundWorkerRegistrar(nullptr, &DestroyBackgroundWorker, 0, &g_BackgroundWorker);

void DebugCheckMainThread()
{
#if !defined(NDEBUG)
    if (MainThreadID() != 0 && !CurrentThreadIsMainThread())
        EmitAssertMessage(kDrainOffMainThreadMessage, __FILE__, __LINE__);
#endif
}
}

BackgroundWorker::BackgroundWorker() : m_Pool(nullptr), m_MainThreadCallbacks(kMemDynamicArray), m_Started(false)
{
}

BackgroundWorker::~BackgroundWorker()
{
    Stop();
}

bool BackgroundWorker::Start()
{
    if (m_Started)
        return false;
    const int processors = GetProcessorCount();
    const uint32_t workers = processors > 0 ? static_cast<uint32_t>(processors) : 1u;
    m_Pool = ZANTH_NEW(JobWorkerPool, kMemJobScheduler)(workers, kWorkerTempAllocatorSize, -1, kPoolFlags,
                                                        kBackgroundWorkerPoolName, kBackgroundWorkerThreadName);
    m_Pool->SetThreadPriority(kWorkerPriority);
    m_Started = true;
    return true;
}

void BackgroundWorker::Stop()
{
    if (!m_Started)
        return;
    m_Pool->StopWorkers(kJobQuitNow);
    m_Pool->Shutdown();
    ZANTH_DELETE(m_Pool, kMemJobScheduler);
    m_Pool = nullptr;
    m_Started = false;
}

void BackgroundWorker::ScheduleJob(JobFunction function, void* userData)
{
    if (!m_Started)
        return;
    m_Pool->CreateSingleJobGroup(function, userData, nullptr, 0, kJobGroupQueued);
}

void BackgroundWorker::QueueMainThreadCallback(MainThreadCallback callback, void* userData)
{
    if (!m_Started)
        return;
    Mutex::AutoLock hold(m_Lock);
    m_MainThreadCallbacks.push_back(MainThreadCallbackEntry{callback, userData});
}

void BackgroundWorker::RunMainThreadCallbacks()
{
    DebugCheckMainThread();
    if (!m_Started)
        return;
    dynamic_array<MainThreadCallbackEntry> taken(kMemJobScheduler);
    {
        Mutex::AutoLock hold(m_Lock);
        if (m_MainThreadCallbacks.empty())
            return;
        // The array itself moves out, buffer, label and all; the queue starts over empty.
        taken.swap(m_MainThreadCallbacks);
    }
    for (const MainThreadCallbackEntry& entry : taken)
        entry.callback(entry.userData);
}

size_t BackgroundWorker::GetQueuedMainThreadCallbackCount()
{
    Mutex::AutoLock hold(m_Lock);
    return m_MainThreadCallbacks.size();
}

BackgroundWorker& GetBackgroundWorker()
{
    if (g_BackgroundWorker == nullptr)
    {
        g_BackgroundWorker = ZANTH_NEW(BackgroundWorker, kMemJobScheduler)();
        g_BackgroundWorker->Start();
    }
    return *g_BackgroundWorker;
}

void DestroyBackgroundWorker(void* userData)
{
    BackgroundWorker** singleton = static_cast<BackgroundWorker**>(userData);
    if (singleton == nullptr || *singleton == nullptr)
        return;
    ZANTH_DELETE(*singleton, kMemJobScheduler);
    *singleton = nullptr;
}
