#include "Runtime/Jobs/JobWorkerPool.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/JobGroup.h"
#include "Runtime/Platform/Linux/SystemInfo.h"
#include "Runtime/Threads/LockFreeQueue.h"
#include "Runtime/Threads/LockFreeStack.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

#include <climits>
#include <ctime>
#include <new>

namespace
{
// The free lists shared by every pool: recycled job nodes, and recycled groups by their queue node.
LockFreeStack* g_FreeJobNodes = nullptr;
LockFreeStack* g_FreeGroupNodes = nullptr;
JobWorkerPool* g_MainJobWorkerPool = nullptr;
// Set only by tests, while no worker runs jobs; read by every finishing job.
std::atomic<JobPendingGivenBackHook> g_PendingGivenBackHook{nullptr};
// Each waiting thread's own semaphore, created on first use and never destroyed: a signal node may
// post it after its waiter has stopped looking.
thread_local Semaphore* t_JobWaitSemaphore = nullptr;

// Every give-back of a group's pending count goes through here, and the completion its giver acts
// on comes only from here: read while the giver still holds the group, before the give-back, since
// afterwards another job may complete the group and a new owner give it a completion of its own.
// The test hook runs at once after the give-back, so that nothing of the giver can read the group
// between the two: whatever a caller reads after this call, a reusing owner may have written.
JobPendingGivenBack GivePendingBack(JobGroup* group, uint32_t decrement)
{
    JobPendingGivenBack given{decrement, 0, group->completionFunction, group->completionUserData};
    given.left = group->pending.fetch_sub(decrement) - decrement;
    if (JobPendingGivenBackHook hook = g_PendingGivenBackHook.load(std::memory_order_relaxed))
        hook(group, given);
    return given;
}

const uint32_t kDecrementFromQueue = kJobGroupQueuedBit | 1u;
const uint32_t kMainPoolTempAllocatorSize = 262144;
const int kMaxMainPoolWorkers = 128;
const uint32_t kPoolFlagSetByEveryPool = 2;
// At most this many ready jobs of one group leave the ready stack with one compare-and-swap.
const uint32_t kMaxJobsTakenAtOnce = 32;
// Free chains that a new group walks side by side (see GatherFreeJobNodes), and the most nodes it
// gathers at a time.
const uint32_t kFreeChainsWalkedTogether = 8;
const uint32_t kMaxFreeNodesGathered = kFreeChainsWalkedTogether * kMaxJobsTakenAtOnce;
// How long an idle worker, or the main thread before it blocks on its semaphore, watches for work:
// new work or the group's end often comes within a few microseconds, and a wake-up through the
// platform semaphore costs more than that; past it, the watching costs more than the wake-up it
// would save. Measured by the clock, since what one pause lasts differs tenfold between processors.
const uint64_t kIdleSpinNanoseconds = 20000;
// Pauses between two readings of the clock (a reading costs about as much as a pause).
const uint32_t kPausesPerClockReading = 8;
// Idle workers that watch for work at once; the others sleep at once. One watcher already catches
// work that comes soon after, and a wake-up reaches the sleepers when more comes: with every idle
// worker spinning, each frame's wake-ups cost a core's worth of pauses per worker for nothing.
const int32_t kMaxSpinningWorkers = 1;
// Wake posts that a woken worker makes for the other sleepers of the same signal: two wake
// fourteen workers in four rounds, while each woken worker starts its own work a few microseconds
// later.
const uint32_t kWakePostsPassedOn = 2;

uint64_t MonotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

// Pauses until found() answers true or kIdleSpinNanoseconds have passed; answers found()'s last
// answer.
template<class Found>
bool SpinBriefly(Found found)
{
    uint64_t deadline = MonotonicNanoseconds() + kIdleSpinNanoseconds;
    for (;;)
    {
        for (uint32_t i = 0; i < kPausesPerClockReading; ++i)
        {
            CpuPause();
            if (found())
                return true;
        }
        if (MonotonicNanoseconds() >= deadline)
            return false;
    }
}

// Ready jobs that a thread took together and has not started yet. While one of them runs, a call
// on the same thread that helps (a wait for a token, RunOneJobIfAny) starts the next of them before
// anything else: a job may be waiting for a flag that only its siblings set, and they must not be
// hidden from the one thread that holds them.
struct TakenJobs
{
    JobWorkerPool* pool;
    JobNode* next;
    JobNode* last;
};
thread_local TakenJobs* t_TakenJobs = nullptr;

void SignalSemaphoreJob(void* semaphore)
{
    static_cast<Semaphore*>(semaphore)->Signal();
}

bool IsSignalNode(const JobNode* node)
{
    return node->group == nullptr && node->function.single == &SignalSemaphoreJob;
}

// The chain that a job on top of the ready stack heads, as its group recorded it.
LockFreeNode* ChooseTakenJobs(LockFreeNode* top, uint32_t& count)
{
    JobNode* job = static_cast<JobNode*>(top);
    count = job->PeekTakeCount();
    return job->PeekTakeLast();
}

// The index of the last job taken together with job `index` of a group of jobCount: half a fair
// share of what remains from it (shareDivisor counts two per thread that runs jobs), within 1 ..
// kMaxJobsTakenAtOnce. The chains shrink to single jobs as the group runs out, so that no thread
// holds back the last jobs while others idle. Never decreases from one job to the next.
uint32_t LastJobTakenWith(uint32_t index, uint32_t jobCount, uint32_t shareDivisor)
{
    uint32_t remaining = jobCount - index;
    uint32_t taken = remaining >= kMaxJobsTakenAtOnce * shareDivisor ? kMaxJobsTakenAtOnce : remaining / shareDivisor;
    return index + (taken > 0 ? taken : 1) - 1;
}

void CallJobFunction(JobNode* job)
{
    if (job->index & kJobForEachBit)
        job->function.forEach(job->userData, job->index & ~kJobForEachBit);
    else
        job->function.single(job->userData);
}

uint32_t MinimumOf(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

void EnsureJobFreeLists()
{
    if (g_FreeJobNodes == nullptr)
        g_FreeJobNodes = LockFreeStack::Create();
    if (g_FreeGroupNodes == nullptr)
        g_FreeGroupNodes = LockFreeStack::Create();
}

// The free-job list holds whole chains: each goes on as one piece whose first node records its
// last node and length (the record a group's jobs carry for the ready stack, see JobNode), and
// leaves it whole. The top of the list therefore always heads a recorded chain, and a new group
// takes many nodes with one compare-and-swap and no walk along links that other threads are
// changing: a walk inside the compare-and-swap's window is repeated every time a finished job
// lands on the list meanwhile.
void RecycleJobNodes(JobNode* first, JobNode* last, uint32_t count)
{
    // The record is usually right already: a chain taken from the ready stack returns as it came.
    if (first->PeekTakeLast() != last || first->PeekTakeCount() != count)
        first->SetTaken(last, count);
    g_FreeJobNodes->PushChain(first, last);
}

void RecycleJobNode(JobNode* node)
{
    RecycleJobNodes(node, node, 1);
}

// Up to maxCount (at least 1) linked free nodes, null when the list is empty; count says how many.
// What the top chain holds beyond maxCount goes back as a chain of its own.
JobNode* TakeFreeJobNodes(uint32_t maxCount, uint32_t& count)
{
    LockFreeNode* last;
    JobNode* first = static_cast<JobNode*>(g_FreeJobNodes->PopChain(&ChooseTakenJobs, last, count));
    if (first == nullptr || count <= maxCount)
        return first;
    JobNode* keptLast = first;
    for (uint32_t i = 1; i < maxCount; ++i)
        keptLast = keptLast->GetNextJob();
    RecycleJobNodes(keptLast->GetNextJob(), static_cast<JobNode*>(last), count - maxCount);
    count = maxCount;
    return first;
}

JobNode* NewJobNode()
{
    return new (MallocWithLabel(sizeof(JobNode), alignof(JobNode), kMemThread, kAllocateOptionNone, __FILE__, __LINE__))
        JobNode();
}

JobNode* AllocateJobNode()
{
    uint32_t count;
    JobNode* node = TakeFreeJobNodes(1, count);
    return node != nullptr ? node : NewJobNode();
}

// Nodes for up to maxCount jobs into `nodes` (room for kMaxFreeNodesGathered); answers how many.
// Recycled nodes have left the cache of the thread that makes a group, and reaching each needs its
// predecessor's link: one chain walked alone costs a full miss per node. Several chains walked side
// by side have their misses in flight together. New nodes are allocated only when the free list is
// empty.
uint32_t GatherFreeJobNodes(uint32_t maxCount, JobNode** nodes)
{
    JobNode* cursors[kFreeChainsWalkedTogether];
    uint32_t lengths[kFreeChainsWalkedTogether];
    uint32_t starts[kFreeChainsWalkedTogether];
    uint32_t chains = 0;
    uint32_t total = 0;
    uint32_t longest = 0;
    while (chains < kFreeChainsWalkedTogether && total < maxCount)
    {
        uint32_t count;
        JobNode* first = TakeFreeJobNodes(MinimumOf(maxCount - total, kMaxJobsTakenAtOnce), count);
        if (first == nullptr)
            break;
        cursors[chains] = first;
        lengths[chains] = count;
        starts[chains] = total;
        total += count;
        longest = count > longest ? count : longest;
        ++chains;
    }
    if (chains == 0)
    {
        total = MinimumOf(maxCount, kMaxFreeNodesGathered);
        for (uint32_t i = 0; i < total; ++i)
            nodes[i] = NewJobNode();
        return total;
    }
    for (uint32_t step = 0; step < longest; ++step)
        for (uint32_t chain = 0; chain < chains; ++chain)
        {
            if (step >= lengths[chain])
                continue;
            nodes[starts[chain] + step] = cursors[chain];
            // Asked for with the intent to write: every node is written next.
            __builtin_prefetch(cursors[chain], 1);
            if (step + 1 < lengths[chain])
                cursors[chain] = cursors[chain]->GetNextJob();
        }
    return total;
}

void RecycleGroup(JobGroup* group)
{
    g_FreeGroupNodes->Push(group->queueNode);
}

JobNode* MakeSignalNode(Semaphore* semaphore)
{
    JobNode* node = AllocateJobNode();
    node->function.single = &SignalSemaphoreJob;
    node->userData = semaphore;
    node->index = 0;
    node->group = nullptr;
    node->SetNext(nullptr);
    return node;
}

Semaphore* GetThreadWaitSemaphore()
{
    if (t_JobWaitSemaphore == nullptr)
        t_JobWaitSemaphore = ZANTH_NEW(Semaphore, kMemThread)();
    return t_JobWaitSemaphore;
}

void FreeGroupRecords(JobQueueNode* queueNode)
{
    JobGroup* group = queueNode->GetGroup();
    if (group != nullptr)
    {
        group->~JobGroup();
        FreeLockFreeNode(group);
    }
    FreeLockFreeNode(queueNode);
}

void FreeAllPooledRecords()
{
    for (LockFreeNode* node = g_FreeGroupNodes->PopAll(); node != nullptr;)
    {
        LockFreeNode* next = node->GetNext();
        FreeGroupRecords(static_cast<JobQueueNode*>(node));
        node = next;
    }
    for (LockFreeNode* node = g_FreeJobNodes->PopAll(); node != nullptr;)
    {
        LockFreeNode* next = node->GetNext();
        FreeLockFreeNode(node);
        node = next;
    }
}

JobWorkerPool& MainPool()
{
    return *g_MainJobWorkerPool;
}

// The dependency an enqueue operation gets: the token's group when it has one, else the root group
// unless the flags suppress it.
void ChooseDependency(const JobToken* dependency, uint32_t flags, JobGroup*& group, uint32_t& version)
{
    if (dependency != nullptr && dependency->HasGroup())
    {
        group = dependency->group;
        version = dependency->version;
    }
    else if ((flags & kJobFlagNoRootDependency) == 0)
    {
        group = MainPool().GetRootGroup();
        version = MainPool().GetRootGroupVersion();
    }
    else
    {
        group = nullptr;
        version = 0;
    }
}

uint32_t KindFromFlags(uint32_t flags)
{
    return flags & ~kJobFlagNoRootDependency;
}

void EnqueueJobArrayWithDependency(JobToken& token, const JobDescription* jobs, uint32_t count,
                                   const JobToken* dependency, uint32_t flags)
{
    if (count == 0)
        return;
    WaitJobToken(token);
    JobGroup* dependencyGroup;
    uint32_t dependencyVersion;
    ChooseDependency(dependency, flags, dependencyGroup, dependencyVersion);
    JobGroup* group = MainPool().CreateJobGroup(count, dependencyGroup, dependencyVersion);
    JobNode* node = group->GetFirstJob();
    for (uint32_t i = 0; i < count; ++i, node = node->GetNextJob())
    {
        node->function.single = jobs[i].function;
        node->userData = jobs[i].userData;
        node->index = 0;
    }
    token = MainPool().ScheduleJobGroup(group, KindFromFlags(flags));
}

void EnqueueJobForEachWithDependency(JobToken& token, JobForEachFunction function, void* userData, uint32_t count,
                                     const JobToken* dependency, JobFunction completion, uint32_t flags)
{
    WaitJobToken(token);
    JobGroup* dependencyGroup;
    uint32_t dependencyVersion;
    ChooseDependency(dependency, flags, dependencyGroup, dependencyVersion);
    JobGroup* group = MainPool().CreateForEachJobGroup(count, function, userData, dependencyGroup, dependencyVersion);
    if (completion != nullptr)
        SetJobGroupCompletion(group, completion, userData);
    token = MainPool().ScheduleJobGroup(group, KindFromFlags(flags));
}
}

// ---------------------------------------------------------------------------------------------
// Pools

JobWorkerPool::JobWorkerPool(uint32_t threadCount, uint32_t tempAllocatorSize, int firstProcessor, uint32_t flags,
                             const char* poolName, const char* threadName)
    : m_ReadyStack(nullptr), m_GroupQueue(nullptr), m_MainThreadQueue(nullptr), m_RootGroup(nullptr),
      m_RootGroupVersion(0), m_ThreadCount(threadCount), m_Threads(nullptr), m_WakeCount(0),
      m_WakeLimit(static_cast<int32_t>(threadCount)), m_WakeSemaphore(nullptr), m_OwedWakePosts(0), m_ReadyCount(0),
      m_ActiveWorkers(0),
      m_SpinningWorkers(0),
      m_QuitMode(kJobQuitNone), m_PoolName(poolName), m_ThreadName(threadName),
      m_ConstructionFlag((flags & kPoolFlagSetByEveryPool) != 0), m_Stopped(false)
{
    EnsureJobFreeLists();
    m_ReadyStack = LockFreeStack::Create();
    m_GroupQueue = LockFreeQueue::Create();
    m_MainThreadQueue = LockFreeQueue::Create();
    m_WakeSemaphore = ZANTH_NEW(Semaphore, kMemThread)();

    m_RootGroup = CreateJobGroup(0, nullptr, 0);
    m_RootGroupVersion = m_RootGroup->GetVersion() + 2;

    if (threadCount != 0)
    {
        m_Threads = static_cast<Thread*>(MallocWithLabel(sizeof(Thread) * threadCount, alignof(Thread), kMemThread,
                                                         kAllocateOptionNone, __FILE__, __LINE__));
        for (uint32_t i = 0; i < threadCount; ++i)
        {
            Thread* thread = new (&m_Threads[i]) Thread();
            thread->SetName(threadName);
            thread->SetTempAllocatorSize(tempAllocatorSize);
        }
        for (uint32_t i = 0; i < threadCount; ++i)
            m_Threads[i].Start(&JobWorkerPool::WorkerThreadEntry, this, 0,
                               ProcessorMaskForWorker(firstProcessor, static_cast<int>(i)));
    }
}

JobWorkerPool::~JobWorkerPool()
{
    Shutdown();
}

Thread* JobWorkerPool::GetWorkerThread(uint32_t index) const
{
    if (m_Threads == nullptr || index >= m_ThreadCount)
        return nullptr;
    return &m_Threads[index];
}

void JobWorkerPool::SetThreadPriority(int priority)
{
    for (uint32_t i = 0; m_Threads != nullptr && i < m_ThreadCount; ++i)
        m_Threads[i].SetPriority(priority);
}

void JobWorkerPool::StopWorkers(JobQuitMode mode)
{
    uint32_t expected = kJobQuitNone;
    if (mode == kJobQuitNone || !m_QuitMode.compare_exchange_strong(expected, mode))
        return;

    for (uint32_t i = 0; i < m_ThreadCount; ++i)
        SignalWake(1);
    if (m_Threads != nullptr)
    {
        for (uint32_t i = 0; i < m_ThreadCount; ++i)
            m_Threads[i].StopAndJoin(true);
        for (uint32_t i = 0; i < m_ThreadCount; ++i)
            m_Threads[i].~Thread();
        FreeWithLabel(m_Threads, kMemThread);
        m_Threads = nullptr;
    }

    while (RunMainThreadGroupHere())
    {
    }
    // Groups that waiters ran while they sat in the queue are done and only wait to be taken out;
    // a group still holding its jobs is abandoned with them.
    while (LockFreeQueueNode* node = m_GroupQueue->Dequeue())
    {
        JobQueueNode* queueNode = static_cast<JobQueueNode*>(node);
        JobGroup* group = queueNode->GetGroup();
        group->queueNode = queueNode;
        TaggedWord word = ReadWord(&group->word);
        if (word.value == 0 || (TaggedWordTag(word) & 1u) != 0)
            ClearQueuedBit(group);
    }

    RecycleGroup(m_RootGroup);
    m_RootGroup = nullptr;
    // The free lists are shared by every pool: only the main pool, the last to go, may give their
    // records back while no other pool can touch them any more.
    if (this == g_MainJobWorkerPool)
        FreeAllPooledRecords();
    LockFreeQueue::Destroy(m_GroupQueue);
    LockFreeQueue::Destroy(m_MainThreadQueue);
    FreeLockFreeNode(m_ReadyStack);
    m_GroupQueue = m_MainThreadQueue = nullptr;
    m_ReadyStack = nullptr;
    m_Stopped = true;
}

void JobWorkerPool::Shutdown()
{
    if (m_QuitMode.load() == kJobQuitNone)
        StopWorkers(kJobQuitNow);
    ZANTH_DELETE(m_WakeSemaphore, kMemThread);
    m_WakeSemaphore = nullptr;
}

void* JobWorkerPool::WorkerThreadEntry(void* pool)
{
    static_cast<JobWorkerPool*>(pool)->WorkerLoop();
    return nullptr;
}

void JobWorkerPool::WorkerLoop()
{
    m_ActiveWorkers.fetch_add(1);
    // Only a worker that has just run jobs watches for more: one that woke and found nothing was
    // woken for work that others took (a signal wakes every sleeper), and a spin by each of them
    // after every signal would cost more CPU than the jobs themselves.
    bool ranJobs = false;
    for (;;)
    {
        if (m_QuitMode.load() == kJobQuitNow)
            break;
        if (RunReadyJobs() || TakeQueuedJobGroup())
        {
            ranJobs = true;
            continue;
        }
        if (m_QuitMode.load() == kJobQuitWhenIdle)
            break;
        if (ranJobs)
        {
            ranJobs = false;
            if (SpinForWork())
                continue;
        }
        // Sleep only when fewer jobs wait than workers are awake to take them.
        if (m_ReadyCount.load() < m_ActiveWorkers.load())
        {
            m_ActiveWorkers.fetch_sub(1);
            WaitForWake();
            m_ActiveWorkers.fetch_add(1);
        }
        else
        {
            ThreadSleep(0);
        }
    }
    m_ActiveWorkers.fetch_sub(1);
}

bool JobWorkerPool::SpinForWork()
{
    if (m_SpinningWorkers.fetch_add(1) >= kMaxSpinningWorkers)
    {
        m_SpinningWorkers.fetch_sub(1);
        return false;
    }
    bool found = SpinBriefly([this] {
        return !m_ReadyStack->IsEmpty() || !m_GroupQueue->IsEmpty() ||
               m_QuitMode.load(std::memory_order_relaxed) != kJobQuitNone;
    });
    m_SpinningWorkers.fetch_sub(1);
    return found;
}

// Answers true as soon as the group is no longer running or there is work to help with, false
// when the spin ran out.
bool JobWorkerPool::SpinWhileGroupRuns(JobGroup* group, uint32_t version)
{
    return SpinBriefly([&] {
        return group->GetVersion() + 1 != version || !m_ReadyStack->IsEmpty() || !m_MainThreadQueue->IsEmpty();
    });
}

void JobWorkerPool::WakeWorkers(uint32_t count)
{
    SignalWake(count);
}

void JobWorkerPool::SignalWake(uint32_t count)
{
    int32_t old = m_WakeCount.load();
    int32_t next;
    do
    {
        next = RaiseWakeCount(old, count, m_WakeLimit);
        if (next == old)
            return;
    } while (!m_WakeCount.compare_exchange_weak(old, next));
    if (old >= 0)
        return;
    // One post for every sleeper, but only the first is made here. A post that wakes a thread costs
    // the poster several microseconds in the kernel, and a signal while workers sleep wakes all of
    // them: made by the signalling thread (most often the main thread, for each group it hands
    // off), the posts cost it more than the jobs they are for. The woken workers make the rest
    // between them, each a few, so the wake-ups spread out as a tree.
    int32_t posts = (next < 0 ? next : 0) - old;
    if (posts <= 0)
        return;
    if (posts > 1)
        m_OwedWakePosts.fetch_add(posts - 1);
    m_WakeSemaphore->Signal();
}

void JobWorkerPool::PassOnWakePosts()
{
    for (uint32_t passed = 0; passed < kWakePostsPassedOn; ++passed)
    {
        int32_t owed = m_OwedWakePosts.load();
        do
        {
            if (owed <= 0)
                return;
        } while (!m_OwedWakePosts.compare_exchange_weak(owed, owed - 1));
        m_WakeSemaphore->Signal();
    }
}

int32_t JobWorkerPool::RaiseWakeCount(int32_t old, uint32_t count, int32_t limit)
{
    // Compared unsigned on purpose: a signal while workers sleep (old < 0) wakes them all and leaves
    // the counter at its limit; the woken workers then pass that many waits without blocking.
    uint32_t raised = static_cast<uint32_t>(old) + count;
    uint32_t unsignedLimit = static_cast<uint32_t>(limit);
    return static_cast<int32_t>(raised < unsignedLimit ? raised : unsignedLimit);
}

void JobWorkerPool::WaitForWake()
{
    int32_t old = m_WakeCount.load();
    do
    {
        if (old == INT32_MIN + 1)
            return;
    } while (!m_WakeCount.compare_exchange_weak(old, old - 1));
    if (old - 1 < 0)
    {
        m_WakeSemaphore->WaitForSignal();
        PassOnWakePosts();
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

// ---------------------------------------------------------------------------------------------
// Groups

JobGroup* JobWorkerPool::CreateJobGroup(uint32_t jobCount, JobGroup* dependency, uint32_t dependencyVersion)
{
    return CreateJobGroupOf(jobCount, dependency, dependencyVersion, nullptr, nullptr);
}

JobGroup* JobWorkerPool::CreateForEachJobGroup(uint32_t jobCount, JobForEachFunction function, void* userData,
                                               JobGroup* dependency, uint32_t dependencyVersion)
{
    return CreateJobGroupOf(jobCount, dependency, dependencyVersion, function, userData);
}

// Without a for-each function the jobs' functions are left for the caller to set.
JobGroup* JobWorkerPool::CreateJobGroupOf(uint32_t jobCount, JobGroup* dependency, uint32_t dependencyVersion,
                                          JobForEachFunction forEach, void* userData)
{
    JobQueueNode* queueNode = static_cast<JobQueueNode*>(g_FreeGroupNodes->Pop());
    JobGroup* group;
    if (queueNode != nullptr)
    {
        // A recycled group keeps its version, so that old tokens of it read as done.
        group = queueNode->GetGroup();
    }
    else
    {
        queueNode = new (MallocWithLabel(sizeof(JobQueueNode), alignof(JobQueueNode), kMemThread, kAllocateOptionNone,
                                         __FILE__, __LINE__)) JobQueueNode();
        // A line of its own: the groups that run at the same time each have a hot word and count.
        group = new (MallocWithLabel(sizeof(JobGroup), kCacheLineSize, kMemThread, kAllocateOptionNone, __FILE__,
                                     __LINE__)) JobGroup();
        for (int i = 0; i < LockFreeQueueNode::kPayloadWords; ++i)
            queueNode->SetPayload(i, 0);
        queueNode->SetGroup(group);
        group->queueNode = queueNode;
        ClearWord(&group->word);
    }
    queueNode->SetNext(nullptr);
    group->kind.store(kJobGroupQueued, std::memory_order_relaxed);
    group->completionFunction = nullptr;
    group->completionUserData = nullptr;
    group->dependency = dependency;
    group->dependencyVersion = dependencyVersion;
    group->lastJob = nullptr;
    group->pending.store(0, std::memory_order_relaxed);
    if (jobCount == 0)
        return group;

    JobNode* first = nullptr;
    JobNode* previous = nullptr;
    // The first job whose take chain (see JobNode) is not known yet: it ends at a later job.
    JobNode* trail = nullptr;
    uint32_t trailIndex = 0;
    uint32_t shareDivisor = 2 * (m_ThreadCount + 1);
    uint32_t index = 0;
    JobNode* gathered[kMaxFreeNodesGathered];
    while (index < jobCount)
    {
        uint32_t gatheredCount = GatherFreeJobNodes(jobCount - index, gathered);
        for (uint32_t i = 0; i < gatheredCount; ++i, ++index)
        {
            JobNode* node = gathered[i];
            if (forEach != nullptr)
            {
                node->function.forEach = forEach;
                node->userData = userData;
                node->index = index | kJobForEachBit;
            }
            else
            {
                node->function.single = nullptr;
                node->userData = nullptr;
                node->index = 0;
            }
            node->group = group;
            if (previous != nullptr)
                previous->SetNext(node);
            else
                first = node;
            previous = node;
            if (trail == nullptr)
                trail = node;
            while (trail != nullptr && LastJobTakenWith(trailIndex, jobCount, shareDivisor) == index)
            {
                trail->SetTaken(node, index - trailIndex + 1);
                trail = trail == node ? nullptr : trail->GetNextJob();
                ++trailIndex;
            }
        }
    }
    previous->SetNext(nullptr);
    group->pending.store(jobCount, std::memory_order_relaxed);
    group->lastJob = previous;
    StoreWord(&group->word, first, group->GetVersion());
    return group;
}

JobToken JobWorkerPool::ScheduleJobGroup(JobGroup* group, uint32_t kind)
{
    JobToken token;
    if (group->lastJob == nullptr)
    {
        // Nothing will ever complete a group without jobs: it goes straight back to the free list
        // instead of being lost to it.
        RecycleGroup(group);
        return token;
    }
    uint32_t version = group->GetVersion();
    token.group = group;
    token.version = version + 2;
    group->kind.store(kind, std::memory_order_relaxed);

    if (kind == kJobGroupMainThread)
    {
        group->pending.fetch_or(kJobGroupQueuedBit);
        m_MainThreadQueue->Enqueue(group->queueNode);
        return token;
    }

    uint32_t jobs = GetJobGroupJobCount(group);
    m_ReadyCount.fetch_add(static_cast<int32_t>(jobs));
    if (kind == kJobGroupImmediate)
    {
        JobNode* head = group->GetFirstJob();
        StoreWord(&group->word, nullptr, version + 1);
        if (IsNoDependency(group->dependency))
            PushReady(head, group->lastJob);
        else
            ChainAfterDependency(group, head, group->lastJob);
    }
    else
    {
        group->pending.fetch_or(kJobGroupQueuedBit);
        m_GroupQueue->Enqueue(group->queueNode);
    }
    SignalWake(MinimumOf(jobs, m_ThreadCount));
    return token;
}

uint32_t JobWorkerPool::ScheduleJobGroupChain(JobGroup* first, JobGroup* last, uint32_t kind)
{
    if (first == nullptr || last == nullptr)
        return 0;
    uint32_t total = 0;
    for (JobGroup* group = first;; group = group->queueNode->GetNextInChain()->GetGroup())
    {
        if (kind == kJobGroupMainThread)
            group->kind.store(kJobGroupMainThread, std::memory_order_relaxed);
        total += GetJobGroupJobCount(group);
        if (group == last)
            break;
    }
    if (kind == kJobGroupMainThread)
    {
        m_MainThreadQueue->EnqueueChain(first->queueNode, last->queueNode);
        return total;
    }
    m_ReadyCount.fetch_add(static_cast<int32_t>(total));
    m_GroupQueue->EnqueueChain(first->queueNode, last->queueNode);
    SignalWake(MinimumOf(total, m_ThreadCount));
    return total;
}

JobToken JobWorkerPool::CreateSingleJobGroup(JobFunction function, void* userData, JobGroup* dependency,
                                             uint32_t dependencyVersion, uint32_t kind)
{
    JobGroup* group = CreateJobGroup(1, dependency, dependencyVersion);
    JobNode* job = group->lastJob;
    job->function.single = function;
    job->userData = userData;
    job->index = 0;
    return ScheduleJobGroup(group, kind);
}

void JobWorkerPool::PushReady(JobNode* first, JobNode* last)
{
    m_ReadyStack->PushChain(first, last);
}

int JobWorkerPool::ReleaseJobGroup(JobGroup* group, JobNode* head, uint32_t version, uint32_t decrement, bool runFirst)
{
    if (TryReleaseWord(&group->word, head, version) != nullptr)
    {
        JobNode* last = group->lastJob;
        if (!IsNoDependency(group->dependency))
        {
            ChainAfterDependency(group, head, last);
        }
        else if (runFirst)
        {
            // The releasing thread runs the first job itself: no wake-up latency for it.
            JobNode* rest = head->GetNextJob();
            if (head != last && rest != nullptr)
                PushReady(rest, last);
            return ExecuteJob(head, version + 2, decrement) ? 1 : -1;
        }
        else
        {
            PushReady(head, last);
            return -1;
        }
    }
    if (decrement & kJobGroupQueuedBit)
        ClearQueuedBit(group);
    return 0;
}

void JobWorkerPool::ClearQueuedBit(JobGroup* group)
{
    // Taking the bit away wraps like adding it.
    if (GivePendingBack(group, kJobGroupQueuedBit).left != 0)
        return;
    // Every job finished while the group sat in the queue: wait until the completing thread has
    // published the final version before the group may serve again.
    while (group->GetVersion() & 1u)
        CpuPause();
    RecycleGroup(group);
}

void JobWorkerPool::ChainAfterDependency(JobGroup* group, JobNode* head, JobNode* last)
{
    JobGroup* dependency = group->dependency;
    uint32_t tokenVersion = group->dependencyVersion;
    for (;;)
    {
        // A main-thread group's word holds its job until the main thread runs it, so nothing can
        // wait on it there: the jobs become ready and wait for it when they run.
        if (IsNoDependency(dependency) || dependency->GetKind() == kJobGroupMainThread)
        {
            PushReady(head, last);
            return;
        }
        TaggedWord word = ReadWord(&dependency->word);
        uint32_t version = TaggedWordTag(word);
        JobNode* dependencyJobs = static_cast<JobNode*>(WordList(word));
        if (tokenVersion == version + 2)
        {
            if (TryReleaseWord(&dependency->word, dependencyJobs, version) != nullptr)
            {
                // The dependency's jobs are in our hands, so it cannot complete before the append.
                AppendIfVersion(&dependency->word, head, last, version + 1);
                head = dependencyJobs;
                last = dependency->lastJob;
                tokenVersion = dependency->dependencyVersion;
                dependency = dependency->dependency;
                continue;
            }
            if (!AppendIfVersion(&dependency->word, head, last, version + 1))
                PushReady(head, last);
            return;
        }
        if (tokenVersion == version + 1)
        {
            if (!AppendIfVersion(&dependency->word, head, last, version))
                PushReady(head, last);
            return;
        }
        PushReady(head, last);
        return;
    }
}

bool JobWorkerPool::ExecuteJob(JobNode* job, uint32_t finalVersion, uint32_t decrement)
{
    if (job->group->GetKind() != kJobGroupMainThread)
        m_ReadyCount.fetch_sub(1);
    return RunStartedJob(job, finalVersion, decrement);
}

// ExecuteJob after the ready count: for a job counted out of it already.
bool JobWorkerPool::RunStartedJob(JobNode* job, uint32_t finalVersion, uint32_t decrement)
{
    JobGroup* group = job->group;
    if (!IsNoDependency(group->dependency))
        WaitForDependency(group);
    CallJobFunction(job);
    return FinishJobs(group, job, job, 1, decrement, finalVersion);
}

// Jobs first .. last of one group, taken from the ready stack together, run here in order; their
// group's counts change once for all of them.
void JobWorkerPool::RunTakenJobs(JobNode* first, JobNode* last, uint32_t count)
{
    JobGroup* group = first->group;
    uint32_t finalVersion = group->GetVersion() + 1;
    if (group->GetKind() != kJobGroupMainThread)
        m_ReadyCount.fetch_sub(static_cast<int32_t>(count));
    // The jobs share their group's dependency: one wait covers them all. It comes before they are
    // published below, so that no helping call starts one of them before it ends.
    if (!IsNoDependency(group->dependency))
        WaitForDependency(group);

    TakenJobs taken = {this, first == last ? nullptr : first->GetNextJob(), last};
    TakenJobs* outer = t_TakenJobs;
    t_TakenJobs = &taken;
    // A group never records more than kMaxJobsTakenAtOnce jobs to take together.
    JobNode* ranHere[kMaxJobsTakenAtOnce];
    uint32_t ran = 0;
    for (JobNode* job = first; job != nullptr;)
    {
        ranHere[ran++] = job;
        CallJobFunction(job);
        job = taken.next;
        if (job != nullptr)
            taken.next = job == last ? nullptr : job->GetNextJob();
    }
    t_TakenJobs = outer;
    // The jobs go to the free list still linked as they came, so that no thread but the one that
    // made them writes to their cache lines; only when a helping call ran some of them (and
    // recycled those) are the others relinked.
    if (ran != count)
    {
        for (uint32_t i = 0; i + 1 < ran; ++i)
            ranHere[i]->SetNext(ranHere[i + 1]);
        first = ranHere[0];
        last = ranHere[ran - 1];
    }
    FinishJobs(group, first, last, ran, ran, finalVersion);
}

// Gives back `decrement` of the group's pending count for the nodeCount finished jobs first .. last
// (linked) and completes the group when they were its last; answers whether they were.
bool JobWorkerPool::FinishJobs(JobGroup* group, JobNode* first, JobNode* last, uint32_t nodeCount,
                               uint32_t decrement, uint32_t finalVersion)
{
    const JobPendingGivenBack given = GivePendingBack(group, decrement);
    uint32_t left = given.left;
    uint32_t jobsLeft = left & ~kJobGroupQueuedBit;
    if (jobsLeft == 1 && given.completion != nullptr)
    {
        given.completion(given.completionUserData);
        left = GivePendingBack(group, 1).left;
    }
    else if (jobsLeft != 0)
    {
        RecycleJobNodes(first, last, nodeCount);
        return false;
    }
    CompleteJobGroup(group, finalVersion);
    // Still in a queue: the thread that takes it out recycles it.
    if (left == 0)
        RecycleGroup(group);
    RecycleJobNodes(first, last, nodeCount);
    return true;
}

void JobWorkerPool::CompleteJobGroup(JobGroup* group, uint32_t finalVersion)
{
    TaggedWord waiters = ExchangeWord(&group->word, finalVersion);
    JobNode* readyFirst = nullptr;
    JobNode* readyLast = nullptr;
    uint32_t readyCount = 0;
    JobNode* signalFirst = nullptr;
    JobNode* signalLast = nullptr;
    uint32_t signalCount = 0;
    for (JobNode* node = static_cast<JobNode*>(WordList(waiters)); node != nullptr;)
    {
        JobNode* next = node->GetNextJob();
        if (IsSignalNode(node))
        {
            node->function.single(node->userData);
            node->SetNext(signalFirst);
            signalFirst = node;
            ++signalCount;
            if (signalLast == nullptr)
                signalLast = node;
        }
        else
        {
            if (readyLast != nullptr)
                readyLast->SetNext(node);
            else
                readyFirst = node;
            readyLast = node;
            ++readyCount;
        }
        node = next;
    }
    if (readyFirst != nullptr)
    {
        readyLast->SetNext(nullptr);
        PushReady(readyFirst, readyLast);
        SignalWake(MinimumOf(readyCount, m_ThreadCount));
    }
    if (signalFirst != nullptr)
        RecycleJobNodes(signalFirst, signalLast, signalCount);
}

void JobWorkerPool::WaitForDependency(JobGroup* group)
{
    JobGroup* dependency = group->dependency;
    uint32_t tokenVersion = group->dependencyVersion;
    // The usual case, and the only one for every job of a group but its first: done already. The
    // version alone says so, without the locked read of the whole word.
    if (IsJobGroupVersionDone(tokenVersion, dependency->GetVersion()))
        return;
    if (dependency->GetKind() == kJobGroupMainThread)
    {
        WaitForMainThreadGroup(dependency, tokenVersion);
        return;
    }
    TaggedWord word = ReadWord(&dependency->word);
    uint32_t version = TaggedWordTag(word);
    if (tokenVersion == version + 2)
    {
        if (ReleaseJobGroup(dependency, static_cast<JobNode*>(WordList(word)), version, 1, true) == 1)
            return;
    }
    while (dependency->GetVersion() + 1 == tokenVersion)
    {
        if (!RunReadyJobs())
            CpuPause();
    }
}

bool JobWorkerPool::RunReadyJobs()
{
    TakenJobs* taken = t_TakenJobs;
    if (taken != nullptr && taken->pool == this && taken->next != nullptr)
    {
        JobNode* job = taken->next;
        taken->next = job == taken->last ? nullptr : job->GetNextJob();
        RunStartedJob(job, job->group->GetVersion() + 1, 1);
        return true;
    }
    LockFreeNode* last;
    uint32_t count;
    JobNode* first = static_cast<JobNode*>(m_ReadyStack->PopChain(&ChooseTakenJobs, last, count));
    if (first == nullptr)
        return false;
    // A ready job's group is released (odd version) until this job or another completes it.
    if (count == 1)
        ExecuteJob(first, first->group->GetVersion() + 1, 1);
    else
        RunTakenJobs(first, static_cast<JobNode*>(last), count);
    return true;
}

void JobWorkerPool::WaitForMainThreadGroup(JobGroup* group, uint32_t version)
{
    bool onMainThread = CurrentThreadIsMainThread();
    while (!IsJobGroupVersionDone(version, group->GetVersion()))
    {
        if (onMainThread)
        {
            if (!RunMainThreadGroupHere())
                CpuPause();
        }
        else if (!RunReadyJobs())
        {
            CpuPause();
        }
    }
}

bool JobWorkerPool::TakeQueuedJobGroup()
{
    JobQueueNode* queueNode = static_cast<JobQueueNode*>(m_GroupQueue->Dequeue());
    if (queueNode == nullptr)
        return false;
    // The queue hands out the former dummy carrying the group: it is the group's node from now on.
    JobGroup* group = queueNode->GetGroup();
    group->queueNode = queueNode;
    TaggedWord word = ReadWord(&group->word);
    uint32_t version = TaggedWordTag(word);
    if (word.value != 0 && (version & 1u) == 0)
        ReleaseJobGroup(group, static_cast<JobNode*>(WordList(word)), version, kDecrementFromQueue, true);
    else
        ClearQueuedBit(group);
    return true;
}

bool JobWorkerPool::RunOneJobIfAny()
{
    if (RunReadyJobs())
        return true;
    return TakeQueuedJobGroup();
}

bool JobWorkerPool::RunOneMainThreadJobGroup()
{
    if (!CurrentThreadIsMainThread())
        return false;
    return RunMainThreadGroupHere();
}

bool JobWorkerPool::RunMainThreadGroupHere()
{
    if (m_MainThreadQueue == nullptr)
        return false;
    JobQueueNode* queueNode = static_cast<JobQueueNode*>(m_MainThreadQueue->Dequeue());
    if (queueNode == nullptr)
        return false;
    JobGroup* group = queueNode->GetGroup();
    group->queueNode = queueNode;
    // The word keeps its version: the token reads pending until the job completes the group.
    TaggedWord word = ReadWord(&group->word);
    while (!AtomicCompareExchangeTagged(&group->word, word, MakeTaggedWord(nullptr, TaggedWordTag(word))))
    {
    }
    uint32_t version = TaggedWordTag(word);
    JobNode* job = static_cast<JobNode*>(WordList(word));
    if (job == nullptr)
    {
        ClearQueuedBit(group);
        return true;
    }
    // Every job of the group runs here in order; the first also clears the queued bit. The group
    // may be recycled by the last one, so nothing of it is read afterwards.
    JobNode* last = group->lastJob;
    uint32_t decrement = kDecrementFromQueue;
    for (;;)
    {
        JobNode* next = job->GetNextJob();
        bool wasLast = job == last;
        ExecuteJob(job, version + 2, decrement);
        decrement = 1;
        if (wasLast || next == nullptr)
            break;
        job = next;
    }
    return true;
}

void JobWorkerPool::WaitForJobGroup(JobGroup* group, uint32_t version, bool helpMainQueue)
{
    if (group == nullptr || IsJobGroupVersionDone(version, group->GetVersion()))
        return;
    if (group->GetKind() == kJobGroupMainThread)
    {
        WaitForMainThreadGroup(group, version);
        return;
    }
    bool onMainThread = CurrentThreadIsMainThread();
    TaggedWord word = ReadWord(&group->word);
    uint32_t current = TaggedWordTag(word);
    if (version == current + 2)
    {
        if (ReleaseJobGroup(group, static_cast<JobNode*>(WordList(word)), current, 1, true) == 1)
            return;
    }
    while (group->GetVersion() + 1 == version)
    {
        if (onMainThread && helpMainQueue && RunMainThreadGroupHere())
            continue;
        if (RunReadyJobs())
            continue;
        if (!onMainThread)
        {
            CpuPause();
            continue;
        }
        // Before sleeping, the main thread runs its own queue: a job of this group may be waiting on
        // a main-thread job, which nobody else may run.
        if (onMainThread && RunMainThreadGroupHere())
            continue;
        if (SpinWhileGroupRuns(group, version))
            continue;
        // Nothing left to help with: the main thread sleeps until the group's completion runs the
        // signal node it leaves in the waiter list.
        Semaphore* semaphore = GetThreadWaitSemaphore();
        JobNode* signal = MakeSignalNode(semaphore);
        if (AppendIfVersion(&group->word, signal, signal, version - 1))
            semaphore->WaitForSignal();
        else
            RecycleJobNode(signal);
    }
}

bool JobWorkerPool::SignalSemaphoreWhenJobGroupDone(JobGroup* group, uint32_t version, Semaphore* semaphore,
                                                    bool signalIfDone)
{
    if (group != nullptr && !IsJobGroupVersionDone(version, group->GetVersion()))
    {
        if (group->GetKind() == kJobGroupMainThread)
        {
            // The group's word is not free to hold a signal node before the main thread runs it; a
            // job that waits for it does the signalling instead.
            CreateSingleJobGroup(&SignalSemaphoreJob, semaphore, group, version, kJobGroupImmediate);
            return true;
        }
        TaggedWord word = ReadWord(&group->word);
        uint32_t current = TaggedWordTag(word);
        if (version == current + 2)
            ReleaseJobGroup(group, static_cast<JobNode*>(WordList(word)), current, 1, false);
        if (group->GetVersion() + 1 == version)
        {
            JobNode* signal = MakeSignalNode(semaphore);
            if (AppendIfVersion(&group->word, signal, signal, version - 1))
                return true;
            RecycleJobNode(signal);
        }
    }
    if (signalIfDone)
        semaphore->Signal();
    return false;
}

// ---------------------------------------------------------------------------------------------
// Group queries

uint32_t GetJobGroupJobCount(const JobGroup* group)
{
    uint32_t pending = group->pending.load(std::memory_order_relaxed) & ~kJobGroupQueuedBit;
    if (group->completionFunction != nullptr && pending > 0)
        --pending;
    return pending;
}

void SetJobGroupCompletion(JobGroup* group, JobFunction completion, void* userData)
{
    if (group->completionFunction == nullptr && completion != nullptr)
        group->pending.fetch_add(1, std::memory_order_relaxed);
    else if (group->completionFunction != nullptr && completion == nullptr)
        group->pending.fetch_sub(1, std::memory_order_relaxed);
    group->completionFunction = completion;
    group->completionUserData = userData;
}

void SetJobPendingGivenBackHookForTests(JobPendingGivenBackHook hook)
{
    g_PendingGivenBackHook.store(hook, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------
// The main pool and the free-function forms

int ComputeMainJobWorkerCount(int requestedCount, int processorCount)
{
    int count = requestedCount == -1 ? processorCount - 1 : requestedCount;
    if (count <= 0)
        return 1;
    if (count > kMaxMainPoolWorkers)
        return kMaxMainPoolWorkers;
    return count;
}

JobWorkerPool* CreateMainJobWorkerPool(const char* poolName, const char* threadName, int workerCount)
{
    if (g_MainJobWorkerPool != nullptr)
        return g_MainJobWorkerPool;
    EnsureJobFreeLists();
    uint32_t count = static_cast<uint32_t>(ComputeMainJobWorkerCount(workerCount, GetProcessorCount()));
    g_MainJobWorkerPool = ZANTH_NEW(JobWorkerPool, kMemThread)(count, kMainPoolTempAllocatorSize, -1,
                                                               kPoolFlagSetByEveryPool, poolName, threadName);
    return g_MainJobWorkerPool;
}

void DestroyMainJobWorkerPool()
{
    if (g_MainJobWorkerPool == nullptr)
        return;
    g_MainJobWorkerPool->Shutdown();
    ZANTH_DELETE(g_MainJobWorkerPool, kMemThread);
    g_MainJobWorkerPool = nullptr;
    FreeLockFreeNode(g_FreeJobNodes);
    FreeLockFreeNode(g_FreeGroupNodes);
    g_FreeJobNodes = nullptr;
    g_FreeGroupNodes = nullptr;
}

JobWorkerPool* GetJobWorkerPool()
{
    return g_MainJobWorkerPool;
}

bool HasJobWorkerPool()
{
    return g_MainJobWorkerPool != nullptr;
}

uint32_t GetJobWorkerCount()
{
    return g_MainJobWorkerPool->GetThreadCount();
}

JobGroup* CreateJobGroup(JobWorkerPool* pool, uint32_t jobCount, JobGroup* dependency, uint32_t dependencyVersion)
{
    return pool->CreateJobGroup(jobCount, dependency, dependencyVersion);
}

JobToken ScheduleJobGroup(JobWorkerPool* pool, JobGroup* group, uint32_t kind)
{
    return pool->ScheduleJobGroup(group, kind);
}

JobToken CreateSingleJobGroup(JobWorkerPool* pool, JobFunction function, void* userData, JobGroup* dependency,
                              uint32_t dependencyVersion, uint32_t kind)
{
    return pool->CreateSingleJobGroup(function, userData, dependency, dependencyVersion, kind);
}

bool TakeQueuedJobGroup(JobWorkerPool* pool)
{
    return pool->TakeQueuedJobGroup();
}

void EnqueueJob(JobToken& token, JobFunction function, void* userData, uint32_t flags)
{
    WaitJobToken(token);
    JobGroup* dependencyGroup;
    uint32_t dependencyVersion;
    ChooseDependency(nullptr, flags, dependencyGroup, dependencyVersion);
    token = MainPool().CreateSingleJobGroup(function, userData, dependencyGroup, dependencyVersion, KindFromFlags(flags));
}

void EnqueueJobAfter(JobToken& token, JobFunction function, void* userData, const JobToken& dependency, uint32_t flags)
{
    JobToken dependencyCopy = dependency;
    WaitJobToken(token);
    JobGroup* dependencyGroup;
    uint32_t dependencyVersion;
    ChooseDependency(&dependencyCopy, flags, dependencyGroup, dependencyVersion);
    token = MainPool().CreateSingleJobGroup(function, userData, dependencyGroup, dependencyVersion, KindFromFlags(flags));
}

void EnqueueJobArray(JobToken& token, const JobDescription* jobs, uint32_t count, uint32_t flags)
{
    EnqueueJobArrayWithDependency(token, jobs, count, nullptr, flags);
}

void EnqueueJobArrayAfter(JobToken& token, const JobDescription* jobs, uint32_t count, const JobToken& dependency,
                          uint32_t flags)
{
    JobToken dependencyCopy = dependency;
    EnqueueJobArrayWithDependency(token, jobs, count, &dependencyCopy, flags);
}

void EnqueueJobForEach(JobToken& token, JobForEachFunction function, void* userData, uint32_t count,
                       JobFunction completion, uint32_t flags)
{
    EnqueueJobForEachWithDependency(token, function, userData, count, nullptr, completion, flags);
}

void EnqueueJobForEachAfter(JobToken& token, JobForEachFunction function, void* userData, uint32_t count,
                            const JobToken& dependency, JobFunction completion, uint32_t flags)
{
    JobToken dependencyCopy = dependency;
    EnqueueJobForEachWithDependency(token, function, userData, count, &dependencyCopy, completion, flags);
}

JobToken EnqueueMainThreadJob(JobFunction function, void* userData, JobGroup* dependencyGroup, uint32_t dependencyVersion)
{
    return MainPool().CreateSingleJobGroup(function, userData, dependencyGroup, dependencyVersion, kJobGroupMainThread);
}

void WaitJobToken(JobToken& token)
{
    if (!token.HasGroup())
        return;
    MainPool().WaitForJobGroup(token.group, token.version, false);
    token.Clear();
}

void WaitJobTokenKeep(const JobToken& token)
{
    if (token.HasGroup())
        MainPool().WaitForJobGroup(token.group, token.version, false);
}

bool IsJobTokenDone(const JobToken& token)
{
    return !token.HasGroup() || IsJobGroupVersionDone(token.version, token.group->GetVersion());
}

bool SignalSemaphoreWhenJobGroupDone(JobGroup* group, uint32_t version, Semaphore* semaphore, bool signalIfDone)
{
    return MainPool().SignalSemaphoreWhenJobGroupDone(group, version, semaphore, signalIfDone);
}

bool RunOneJobIfAny()
{
    if (g_MainJobWorkerPool == nullptr)
        return false;
    return g_MainJobWorkerPool->RunOneJobIfAny();
}

bool RunOneMainThreadJobGroup()
{
    if (g_MainJobWorkerPool == nullptr)
        return false;
    return g_MainJobWorkerPool->RunOneMainThreadJobGroup();
}
