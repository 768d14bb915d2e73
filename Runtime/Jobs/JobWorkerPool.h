#pragma once
// The job system. Work is cut into jobs (a function and a pointer, or a function called once per
// index) created in groups; a group completes when all its jobs and its optional completion
// function have run, and callers know it only through a `JobToken`. A group may depend on another,
// and its jobs then start only after that one completes.
//
// A pool's workers take jobs from a lock-free stack of ready jobs and groups from a lock-free
// first-in-first-out queue; a thread that waits for a token helps by running ready jobs, and the
// thread that releases a group runs its first job itself. No mutex is taken anywhere: every group
// changes through its versioned word and atomic adds on its pending count. A third queue holds the
// groups that must run on the main thread; the player loop runs one of them per frame
// (`RunOneMainThreadJobGroup`), and the main thread runs them while it waits for them.
//
// One pool, the main pool ("Zanth Job System"), serves the engine; other subsystems create further
// pools of the same class ("Background Workers", "ZanthWebRequestJobs", "CloudJobScheduler"), all
// sharing the process-wide free lists, which live and die with the main pool.

#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Threads/Primitives/AtomicOps.h"

#include <atomic>
#include <cstdint>

class LockFreeQueue;
class LockFreeStack;
class Semaphore;
class Thread;
struct JobNode;

class JobWorkerPool
{
public:
    // The free lists must exist (the main pool creates them; a pool made first creates them too).
    // firstProcessor -1 lets every worker run anywhere; otherwise worker i asks for processor
    // firstProcessor + i.
    JobWorkerPool(uint32_t threadCount, uint32_t tempAllocatorSize, int firstProcessor, uint32_t flags,
                  const char* poolName, const char* threadName);
    // Shuts the pool down when its owner has not.
    ~JobWorkerPool();
    JobWorkerPool(const JobWorkerPool&) = delete;
    JobWorkerPool& operator=(const JobWorkerPool&) = delete;

    void SetThreadPriority(int priority);
    // Once: later calls do nothing. Joins every worker, runs what is left in the main-thread queue on
    // the calling thread, then tears the queues down. Mode kJobQuitNow abandons what is left.
    void StopWorkers(JobQuitMode mode);
    // StopWorkers(kJobQuitNow) unless already stopped, then destroys the wake semaphore.
    void Shutdown();

    // Creates a group of jobCount jobs (their functions still to be set) that depends on the given
    // group; from the free lists, allocating only when they are empty.
    JobGroup* CreateJobGroup(uint32_t jobCount, JobGroup* dependency, uint32_t dependencyVersion);
    // CreateJobGroup with job i set to call function(userData, i), in the same pass over the nodes.
    JobGroup* CreateForEachJobGroup(uint32_t jobCount, JobForEachFunction function, void* userData,
                                    JobGroup* dependency, uint32_t dependencyVersion);
    // Schedules a created group: kind 0 through the group queue, 1 straight to the ready stack, 4 on
    // the main thread. A group without jobs gives an empty token and goes back to the free list.
    JobToken ScheduleJobGroup(JobGroup* group, uint32_t kind);
    // Schedules groups linked first .. last through their queue nodes (their queued bits already
    // set) with one exchange of the queue's tail; answers the number of jobs scheduled.
    uint32_t ScheduleJobGroupChain(JobGroup* first, JobGroup* last, uint32_t kind);
    JobToken CreateSingleJobGroup(JobFunction function, void* userData, JobGroup* dependency,
                                  uint32_t dependencyVersion, uint32_t kind);

    // Blocks until the group of the token {group, version} is done, running ready jobs meanwhile.
    void WaitForJobGroup(JobGroup* group, uint32_t version, bool helpMainQueue);
    // Arranges a Signal of the semaphore when the group completes and answers true; answers false
    // when the group is already done, after signalling at once when signalIfDone.
    bool SignalSemaphoreWhenJobGroupDone(JobGroup* group, uint32_t version, Semaphore* semaphore, bool signalIfDone);

    // Dequeues one queued group and releases it (running its first job here); false when none.
    bool TakeQueuedJobGroup();
    // Runs one ready job (or a few of one group taken together) or else takes one queued group;
    // false when there was nothing.
    bool RunOneJobIfAny();
    // Takes one group from the main-thread queue and runs its jobs on the calling thread, which must
    // be the main thread; false when there was none (or off the main thread).
    bool RunOneMainThreadJobGroup();
    void WakeWorkers(uint32_t count);

    uint32_t GetThreadCount() const { return m_ThreadCount; }
    // Workers inside their loop and not blocked on the wake semaphore: 0 once every worker sleeps.
    // A hint, read without ordering; programs that time threads of their own against the pool's
    // wait for it, since spinning workers take the processors from them.
    int32_t GetAwakeWorkerCount() const { return m_ActiveWorkers.load(std::memory_order_relaxed); }
    JobGroup* GetRootGroup() const { return m_RootGroup; }
    uint32_t GetRootGroupVersion() const { return m_RootGroupVersion; }
    const char* GetPoolName() const { return m_PoolName; }
    const char* GetThreadName() const { return m_ThreadName; }
    Thread* GetWorkerThread(uint32_t index) const;
    // True when the group is none or the root group.
    bool IsNoDependency(const JobGroup* group) const { return group == nullptr || group == m_RootGroup; }
    // The light-weight semaphore's counter after a signal for `count` jobs, from `old` (below 0:
    // minus the number of sleeping workers) and within `limit`, the worker count.
    static int32_t RaiseWakeCount(int32_t old, uint32_t count, int32_t limit);

private:
    static void* WorkerThreadEntry(void* pool);
    JobGroup* CreateJobGroupOf(uint32_t jobCount, JobGroup* dependency, uint32_t dependencyVersion,
                               JobForEachFunction forEach, void* userData);
    void WorkerLoop();
    bool SpinForWork();
    bool SpinWhileGroupRuns(JobGroup* group, uint32_t version);
    bool ExecuteJob(JobNode* job, uint32_t finalVersion, uint32_t decrement);
    bool RunStartedJob(JobNode* job, uint32_t finalVersion, uint32_t decrement);
    void RunTakenJobs(JobNode* first, JobNode* last, uint32_t count);
    bool FinishJobs(JobGroup* group, JobNode* first, JobNode* last, uint32_t nodeCount, uint32_t decrement,
                    uint32_t finalVersion);
    void CompleteJobGroup(JobGroup* group, uint32_t finalVersion);
    int ReleaseJobGroup(JobGroup* group, JobNode* head, uint32_t version, uint32_t decrement, bool runFirst);
    void ClearQueuedBit(JobGroup* group);
    void ChainAfterDependency(JobGroup* group, JobNode* head, JobNode* last);
    void WaitForDependency(JobGroup* group);
    void WaitForMainThreadGroup(JobGroup* group, uint32_t version);
    bool RunMainThreadGroupHere();
    void PushReady(JobNode* first, JobNode* last);
    bool RunReadyJobs();
    void SignalWake(uint32_t count);
    void WaitForWake();
    void PassOnWakePosts();

    LockFreeStack* m_ReadyStack;
    LockFreeQueue* m_GroupQueue;
    LockFreeQueue* m_MainThreadQueue;
    // Never released or run: every dependency test treats it as no dependency.
    JobGroup* m_RootGroup;
    uint32_t m_RootGroupVersion;
    uint32_t m_ThreadCount;
    Thread* m_Threads;

    // The light-weight semaphore: a wake counter below 0 counts sleeping workers; the platform
    // semaphore is posted only for those. Each group of counters that changes often has a cache
    // line to itself.
    alignas(kCacheLineSize) std::atomic<int32_t> m_WakeCount;
    int32_t m_WakeLimit;
    Semaphore* m_WakeSemaphore;
    // Posts of the wake semaphore that a signal owes its sleepers beyond the one it made itself:
    // each woken worker makes a few of them before it looks for work (see SignalWake).
    std::atomic<int32_t> m_OwedWakePosts;

    // Jobs scheduled to this pool (main-thread jobs aside) and not yet started.
    alignas(kCacheLineSize) std::atomic<int32_t> m_ReadyCount;
    // Workers inside their loop and not blocked.
    std::atomic<int32_t> m_ActiveWorkers;
    // Idle workers inside SpinForWork; at most one at a time, so the rest sleep instead of spinning.
    std::atomic<int32_t> m_SpinningWorkers;
    // Read by every turn of every worker, hence away from the counters above.
    alignas(kCacheLineSize) std::atomic<uint32_t> m_QuitMode;

    const char* m_PoolName;
    const char* m_ThreadName;
    // Set by every pool from its construction flags; nothing reads it.
    [[maybe_unused]] bool m_ConstructionFlag;
    bool m_Stopped;
};

// The main pool. workerCount -1 asks for one worker per online processor minus one; the count is
// then kept within 1 .. 128. Creates the process-wide free lists first.
JobWorkerPool* CreateMainJobWorkerPool(const char* poolName, const char* threadName, int workerCount);
void DestroyMainJobWorkerPool();
JobWorkerPool* GetJobWorkerPool();
bool HasJobWorkerPool();
// The main pool's worker count; the pool must exist.
uint32_t GetJobWorkerCount();
// The main pool's worker count for a requested count (-1: processors - 1), within 1 .. 128.
int ComputeMainJobWorkerCount(int requestedCount, int processorCount);

// Free-function forms of the pool operations, as the other subsystems call them.
JobGroup* CreateJobGroup(JobWorkerPool* pool, uint32_t jobCount, JobGroup* dependency, uint32_t dependencyVersion);
JobToken ScheduleJobGroup(JobWorkerPool* pool, JobGroup* group, uint32_t kind);
JobToken CreateSingleJobGroup(JobWorkerPool* pool, JobFunction function, void* userData, JobGroup* dependency,
                              uint32_t dependencyVersion, uint32_t kind);
bool TakeQueuedJobGroup(JobWorkerPool* pool);

// Scheduling on the main pool. Each first waits for the group the token still holds and writes
// the new group's token into it. flags: kJobFlagNoRootDependency, the rest the kind (0 or 1).
void EnqueueJob(JobToken& token, JobFunction function, void* userData, uint32_t flags = 0);
void EnqueueJobAfter(JobToken& token, JobFunction function, void* userData, const JobToken& dependency,
                     uint32_t flags = 0);
// Count 0 does nothing at all, not even the wait.
void EnqueueJobArray(JobToken& token, const JobDescription* jobs, uint32_t count, uint32_t flags = 0);
void EnqueueJobArrayAfter(JobToken& token, const JobDescription* jobs, uint32_t count, const JobToken& dependency,
                          uint32_t flags = 0);
// function(userData, i) for i in 0 .. count - 1, then completion(userData) once after the last.
void EnqueueJobForEach(JobToken& token, JobForEachFunction function, void* userData, uint32_t count,
                       JobFunction completion = nullptr, uint32_t flags = 0);
void EnqueueJobForEachAfter(JobToken& token, JobForEachFunction function, void* userData, uint32_t count,
                            const JobToken& dependency, JobFunction completion = nullptr, uint32_t flags = 0);
// One job that runs on the main thread after the given group.
JobToken EnqueueMainThreadJob(JobFunction function, void* userData, JobGroup* dependencyGroup = nullptr,
                              uint32_t dependencyVersion = 0);

// Waits until the token's group is done, then empties the token.
void WaitJobToken(JobToken& token);
// Waits without emptying the token.
void WaitJobTokenKeep(const JobToken& token);
bool IsJobTokenDone(const JobToken& token);
bool SignalSemaphoreWhenJobGroupDone(JobGroup* group, uint32_t version, Semaphore* semaphore, bool signalIfDone);

// On the main pool when it exists.
bool RunOneJobIfAny();
// Player-loop position 80 calls this once per frame.
bool RunOneMainThreadJobGroup();
