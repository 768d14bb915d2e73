#pragma once
// AsyncOperation: the base of every piece of loading work the preload manager runs (scene loads and
// unloads, resource loads, unused-asset unloads, bundle work). Its work is split in three: `Execute`
// on the loading thread, `IntegrateSlice` on the main thread in time slices, and `Complete` on the
// main thread once. Reference-counted: the creator holds the first reference, the preload manager's
// queue another until the operation is done.
//
// `state` goes 0 (queued or taken) -> 1 (executed, stored by the loading thread) -> 2 (done, stored by
// the main thread); each store is preceded by a full fence. Everything but `Execute` runs on the main
// thread, but for the priority, which the loading thread compares when it takes the next operation
// and which a download's own thread may hand on (GetPriorityLock), and `progress`, which `Execute`
// moves.

#include "Runtime/Allocator/MemoryLabels.h"

#include <atomic>
#include <cstdint>
#include <string>

class Mutex;
class Object;

// What a waiting coroutine leaves on an operation: when the operation is done, `callback` runs with
// the object of `instanceID` (when it still resolves) and `userData`, then `cleanup` with `userData`.
struct AsyncCompletionCallback
{
    void (*callback)(Object* object, void* userData);
    void (*cleanup)(void* userData);
    void* userData;
    int32_t instanceID;
};

class AsyncOperation
{
public:
    enum State
    {
        kStateQueued = 0,
        kStateExecuted = 1,
        kStateDone = 2,
    };

    // The label is the one the operation was allocated in (ZANTH_NEW); the last Release frees it there.
    explicit AsyncOperation(MemoryLabel label);
    virtual ~AsyncOperation();
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    // The virtual operations, in slot order after the destructors.
    virtual bool IsDone() const { return GetState() == kStateDone; }
    virtual float GetProgress() const { return m_Progress.load(std::memory_order_relaxed); }
    // Any thread, under the priority lock.
    virtual int32_t GetPriority() const;
    virtual void SetPriority(int32_t priority);
    virtual bool GetAllowSceneActivation() const { return true; }
    virtual void SetAllowSceneActivation(bool allow) { (void)allow; }
    // Atomic; the last reference destroys and frees the operation.
    virtual void Release();
    virtual void ReportTimings(float executeMs, float completeMs, float sliceMs, float totalMs)
    {
        (void)executeMs, (void)completeMs, (void)sliceMs, (void)totalMs;
    }
    // Loading thread.
    virtual void Execute() = 0;
    // True when the main thread's share is done; false asks for another slice.
    virtual bool IntegrateSlice(int32_t budgetMs)
    {
        (void)budgetMs;
        return true;
    }
    virtual void Complete() {}
    // True makes the next UpdateLoading complete the whole queue in that frame.
    virtual bool NeedsImmediateCompletion() const { return false; }
    // False keeps the loading thread waiting after this Execute until Complete ran.
    virtual bool ThreadMayContinue() const { return true; }
    virtual std::string GetDescription() const { return std::string(); }

    void Retain() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    int32_t GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_acquire); }

    int32_t GetState() const { return m_State.load(std::memory_order_acquire); }
    // Full fence, then the store: what the operation wrote before is visible to whoever sees the state.
    void SetState(int32_t state);
    void SetProgress(float progress) { m_Progress.store(progress, std::memory_order_relaxed); }
    // Written by the loading thread during Execute, read by scripts on the main thread.
    std::atomic<float>* GetProgressTarget() { return &m_Progress; }

    // Guards every operation's priority. The loading thread holds it across its whole choice of the
    // next operation, so that the choice sees the queued priorities as they stood at one moment: a
    // game that raises one operation and then another below it never sees the second taken first
    // because the choice read the first before its change and the second after. Innermost: nothing
    // is locked while it is held.
    static Mutex& GetPriorityLock();

    AsyncCompletionCallback& GetCompletionCallback() { return m_CompletionCallback; }
    void SetCompletionCallback(const AsyncCompletionCallback& callback) { m_CompletionCallback = callback; }
    // Runs the callback (object resolved, loaded when absent; skipped for id 0 or a dead object), then
    // the cleanup, and clears both.
    void InvokeCompletionCallback();
    // Only the cleanup: for operations dropped at shutdown.
    void CleanupCompletionCallback();

    // Timings the preload manager keeps, in nanoseconds.
    int64_t startTimeNs;
    int64_t sliceIntegrationTimeNs;
    int64_t executeTimeNs;

protected:
    MemoryLabel GetMemoryLabel() const { return m_Label; }

private:
    std::atomic<int32_t> m_ReferenceCount;
    AsyncCompletionCallback m_CompletionCallback;
    std::atomic<int32_t> m_State;
    // Under GetPriorityLock.
    int32_t m_Priority;
    std::atomic<float> m_Progress;
    MemoryLabel m_Label;
};

// Nanoseconds of a monotonic clock, the one every loading timing is taken with.
int64_t LoadingClockNanoseconds();
