#pragma once
// The background worker: a process-wide pool of low-priority threads for slow work that must hold
// up neither the main thread nor the main job system (asset-bundle loading and decompression,
// bundle cache writes, analytics files), and a queue of callbacks that other threads hand back to
// the main thread, which the player loop drains once per frame (position 12).
//
// Threads: GetBackgroundWorker, Start and Stop on the main thread, before any other thread uses
// the worker (start-up and shutdown); ScheduleJob and QueueMainThreadCallback from any thread;
// RunMainThreadCallbacks on the main thread.

#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class JobWorkerPool;

class BackgroundWorker
{
public:
    typedef void (*MainThreadCallback)(void* userData);

    // The pool's fixed parameters: one worker per online processor (at least one).
    static constexpr uint32_t kWorkerTempAllocatorSize = 0x8000;
    static constexpr uint32_t kPoolFlags = 2;
    static constexpr int kWorkerPriority = 0;

    BackgroundWorker();
    // Stops the pool when it still runs.
    ~BackgroundWorker();
    BackgroundWorker(const BackgroundWorker&) = delete;
    BackgroundWorker& operator=(const BackgroundWorker&) = delete;

    // False when already started; otherwise creates the pool at the lowest thread priority.
    bool Start();
    // Quits, wakes and joins the workers and frees the pool. Queued callbacks stay queued.
    void Stop();
    bool IsStarted() const { return m_Started; }

    // Runs function(userData) once on one worker; nobody can wait for it. Dropped while stopped.
    void ScheduleJob(JobFunction function, void* userData);
    // Queues the callback for the next drain on the main thread. Dropped while stopped.
    void QueueMainThreadCallback(MainThreadCallback callback, void* userData);
    // Calls every callback queued before the call, in queue order, outside the lock; callbacks
    // queued meanwhile (also by those callbacks) wait for the next drain. Nothing while stopped.
    void RunMainThreadCallbacks();

    // Null while stopped.
    JobWorkerPool* GetPool() const { return m_Pool; }
    size_t GetQueuedMainThreadCallbackCount();

private:
    struct MainThreadCallbackEntry
    {
        MainThreadCallback callback;
        void* userData;
    };

    JobWorkerPool* m_Pool;
    // Guarded by m_Lock; a drain swaps it out for a fresh array.
    dynamic_array<MainThreadCallbackEntry> m_MainThreadCallbacks;
    Mutex m_Lock;
    bool m_Started;
};

// Made and started on the first call (label JobScheduler); the first call comes from the main
// thread before any other thread uses the worker.
BackgroundWorker& GetBackgroundWorker();
// The runtime cleanup of the worker (user data: the address of the singleton pointer); the next
// GetBackgroundWorker makes a new one.
void DestroyBackgroundWorker(void* userData);
