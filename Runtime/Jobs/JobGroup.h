#pragma once
// The pooled records of the job system. Nodes and groups are allocated once (label `Thread`,
// alignment 16) and kept on the process-wide free lists until the main pool is destroyed, so the
// lock-free containers may read a node that another thread has just recycled.
//
// A group's whole state is its versioned word: {job list, version}. Created with an even version V
// (the list holds its own jobs), released at V + 1 (the list then collects waiters), completed at
// V + 2. A token carries V + 2: the group's current version v tells "pending" (token = v + 2),
// "running" (token = v + 1) or, for anything else, "done".

#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Threads/LockFreeQueue.h"

#include <atomic>
#include <cstdint>

enum : uint32_t
{
    // In a group's pending count: the group sits in a queue.
    kJobGroupQueuedBit = 0x80000000u,
    // In a job's index: a for-each job, called with the index without this bit.
    kJobForEachBit = 0x80000000u,
};

struct alignas(16) JobNode : LockFreeNode
{
    union
    {
        JobFunction single;
        JobForEachFunction forEach;
    } function;
    void* userData;
    uint32_t index;
    // How many jobs a thread that finds this one on top of the ready stack takes with it, this one
    // included, and the last of them: later jobs of the same group, set when the group is made. On
    // the free-job list the first node of each chain records the chain the same way. Many nodes
    // then leave a stack with one compare-and-swap, without a walk along their links while other
    // threads contend for the head. Read through atomics by threads that may hold a stale view of
    // the stack, while the node's new owner writes them.
    uint32_t takeCount;
    // None for a semaphore-signal node in a waiter list.
    JobGroup* group;
    JobNode* takeLast;

    JobNode* GetNextJob() const { return static_cast<JobNode*>(GetNext()); }
    uint32_t PeekTakeCount() const { return __atomic_load_n(&takeCount, __ATOMIC_RELAXED); }
    JobNode* PeekTakeLast() const { return __atomic_load_n(&takeLast, __ATOMIC_RELAXED); }
    void SetTaken(JobNode* last, uint32_t count)
    {
        __atomic_store_n(&takeLast, last, __ATOMIC_RELAXED);
        __atomic_store_n(&takeCount, count, __ATOMIC_RELAXED);
    }
};

// The element by which a group travels through the queues, a batch chain and the free-group list.
// Its first payload word is the group; the queue copies all three along.
struct JobQueueNode : LockFreeQueueNode
{
    JobGroup* GetGroup() const { return reinterpret_cast<JobGroup*>(GetPayload(0)); }
    void SetGroup(JobGroup* group) { SetPayload(0, reinterpret_cast<uintptr_t>(group)); }
    JobQueueNode* GetNextInChain() const { return static_cast<JobQueueNode*>(GetNext()); }
};

struct alignas(16) JobGroup
{
    // {job list, version}: the group's own jobs until released, its waiters afterwards.
    VersionedWord word;
    // Jobs not yet finished, plus 1 for a completion function; bit 31 while in a queue.
    std::atomic<uint32_t> pending;
    JobNode* lastJob;
    JobFunction completionFunction;
    void* completionUserData;
    JobQueueNode* queueNode;
    // None or the pool's root group: no dependency.
    JobGroup* dependency;
    uint32_t dependencyVersion;
    // Read by waiters that may hold a stale token, hence atomic.
    std::atomic<uint32_t> kind;

    uint32_t GetVersion() const { return ReadWordVersion(&word); }
    JobNode* GetFirstJob() const { return static_cast<JobNode*>(WordList(ReadWord(&word))); }
    JobGroupKind GetKind() const { return static_cast<JobGroupKind>(kind.load(std::memory_order_relaxed)); }
};

// The version rule: done unless the token reads pending or running.
inline bool IsJobGroupVersionDone(uint32_t tokenVersion, uint32_t groupVersion)
{
    return tokenVersion != groupVersion + 2 && tokenVersion != groupVersion + 1;
}

// Small group queries and set-up, for a group not yet scheduled unless said otherwise.
// Jobs of the group: pending without the queued bit, less one for a completion function.
uint32_t GetJobGroupJobCount(const JobGroup* group);
// Counts the completion function in the pending jobs the first time one is set.
void SetJobGroupCompletion(JobGroup* group, JobFunction completion, void* userData);

// One give-back of a group's pending count, as its giver saw it: the amount, what it left, and the
// completion read before it (after it the group may belong to a new owner).
struct JobPendingGivenBack
{
    uint32_t decrement;
    uint32_t left;
    JobFunction completion;
    void* completionUserData;
};

// For tests only, null otherwise: called with the group right after every give-back of its pending
// count (finishing jobs, a completion, the queued bit). From that moment another thread may complete
// the group and a new owner may reuse it; a test reuses it from here, as a thread delayed at this
// point would find it.
using JobPendingGivenBackHook = void (*)(JobGroup* group, const JobPendingGivenBack& given);
void SetJobPendingGivenBackHookForTests(JobPendingGivenBackHook hook);
