#pragma once
// The preload manager runs every asynchronous operation in two halves: the loading thread
// "ZanthPreload" runs one operation's `Execute` at a time, highest priority first (ties: earliest
// queued); the main thread integrates and completes operations strictly in the order the thread took
// them, once per frame within the budget of the loading priority, or the whole queue at once when an
// operation must complete by the next frame.
//
// `lock` guards only the two lists and is never held while an operation works, except for
// `NeedsImmediateCompletion` and `GetPriority`; the choice of the next operation also holds the
// operations' priority lock (AsyncOperation::GetPriorityLock), so that it compares the priorities
// of one moment. Every entry point but `QueueOperation` is for the main thread.

#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class AsyncOperation;
class Object;

// Services of the subsystems around the loading, installed by their owners; each may stay null.
struct PreloadManagerHooks
{
    // The graphics device's asynchronous texture uploads, with the current quality level's slice (ms)
    // and buffer size (MB).
    void (*processAsyncTextureUploads)(int32_t timeSliceMs, int32_t bufferSizeMB);
    // The procedural-material system: whether it has work pending, and its update (the flag is
    // StepIntegration's bit 0).
    bool (*proceduralMaterialsPending)();
    void (*updateProceduralMaterials)(bool shuttingDown);
    // The managed runtime: the domain the loading thread attaches to, and its detach at the end.
    void* (*captureManagedDomain)();
    void (*attachManagedDomain)(void* domain);
    void (*detachManagedThread)();
    // The asynchronous texture upload queue, asked on the loading thread for each loaded object:
    // true with the upload's target and fence value when the object uploads its data asynchronously.
    bool (*findAsyncUpload)(Object& object, uint32_t& target, uint32_t& fence);
    // On the main thread: the target's current upload value; equal to the recorded fence while the
    // upload is pending.
    uint32_t (*getAsyncUploadValue)(uint32_t target);
};
void SetPreloadManagerHooks(const PreloadManagerHooks& hooks);
const PreloadManagerHooks& GetPreloadManagerHooks();

class PreloadManager
{
public:
    enum StepFlags
    {
        // Activation forced and the thread never started: shutdown.
        kStepShutdown = 1,
        // Activation forced: synchronous completion.
        kStepForceActivation = 2,
    };
    static constexpr int32_t kUnlimitedBudget = 2147483647;
    static constexpr size_t kLoadingThreadStackSize = 131072;
    static constexpr uint32_t kLoadingThreadTempAllocatorSize = 262144;
    static constexpr int32_t kDefaultLoadingPriority = 1;
    // The priority while everything is completed at once.
    static constexpr int32_t kImmediateLoadingPriority = 4;

    PreloadManager();
    // Stops the thread, drops what is still queued.
    ~PreloadManager();
    PreloadManager(const PreloadManager&) = delete;
    PreloadManager& operator=(const PreloadManager&) = delete;

    // Any thread. Adds the queue's reference; the operation starts when the thread next takes one.
    void QueueOperation(AsyncOperation* operation);
    // Stored always, applied at once while the thread runs.
    void SetLoadingPriority(int32_t priority);
    int32_t GetLoadingPriority() const;
    // An operation is pending, taken or executed but not yet done.
    bool IsLoadingAnything();

    // The player loop's hook; waiting code calls it in a loop as well.
    void UpdateLoading();
    // True when it completed an operation.
    bool StepIntegration(uint32_t flags, int32_t budgetMs);
    // Completes everything now, with activation forced.
    void WaitForAllOperations();
    // Completes what the thread took (activation forced), stops and joins the thread, and drops what
    // was never taken (their cleanup runs, not their callback). Queuing afterwards starts it again.
    void StopLoadingThread();

    bool IsLoadingThreadRunning() const { return m_LoadingThread.IsRunning(); }
    // True while the loading thread runs an operation's Execute (not while it waits for the main
    // thread to complete one); code that reads the object table without its mutex asks it.
    bool IsExecutingOperation() const { return __atomic_load_n(&m_Executing, __ATOMIC_ACQUIRE); }
    // The per-frame integration budget of a loading priority: 2, 4, 10 or 50 ms for 0, 1, 2 or 4; 4 ms
    // for anything else.
    static int32_t GetIntegrationBudgetMs(int32_t loadingPriority);

private:
    static void* LoadingThreadMain(void* self);
    AsyncOperation* TakeNextOperation();
    void RunNextOperation();
    bool AnyNeedsImmediateCompletion();
    bool HasQueuedWork();
    void CompleteEverything();

    Thread m_LoadingThread;
    // Posted once per queued operation and once by StopLoadingThread.
    Semaphore m_WorkSemaphore;
    // Posted once an operation whose ThreadMayContinue is false is complete.
    Semaphore m_IntegratedSemaphore;
    Mutex m_Lock;
    // Queued, not yet taken; one reference each.
    dynamic_array<AsyncOperation*> m_PendingOperations;
    // Taken by the thread, in the order taken; the references moved here with the operations.
    dynamic_array<AsyncOperation*> m_IntegrationQueue;
    // Captured when the thread starts; the thread attaches to it and clears it.
    void* m_ManagedDomain;
    // Set by the loading thread around Execute.
    bool m_Executing = false;
};

// Made on first call and kept until DestroyPreloadManager.
PreloadManager& GetPreloadManager();
PreloadManager* GetPreloadManagerIfExists();
// The quit sequence: stops the thread, nothing when no manager was made.
void ShutdownLoadingThread();
void DestroyPreloadManager();
