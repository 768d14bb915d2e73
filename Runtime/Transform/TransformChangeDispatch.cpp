#include "Runtime/Transform/TransformChangeDispatch.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Jobs/JobBatching.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Transform/Transform.h"

#include <atomic>
#include <cstring>
#include <new>

namespace TransformChangeDispatchDetail
{
TransformChangeDispatch* g_TransformChangeDispatch = nullptr;
}

namespace
{
// Every text the dispatch can log; the typo is kept, since tools match this text.
const char* const kTooManySystemsMessage = "Only up to 32 subystems are supported in TransformChangeDispatch";
const char* const kGatherOffMainThreadMessage = "TransformChangeDispatch gathers on the main thread only";

// The six kinds in the order of kindSystems.
const uint32_t kDispatchKindBits[6] = {kTransformChangePosition, kTransformChangeRotation, kTransformChangeScale,
                               kTransformChangeSlot,     kTransformChangeChildren, kTransformChangeExtra};

int32_t g_DispatchHasChangedSystemIndex = -1;

bool IsValidDispatchSystem(int32_t systemIndex)
{
    return systemIndex >= 0 && systemIndex < kMaxTransformChangeSystems;
}

// The one temporary block of a gather. Each job reads its batch record and writes back only the
// count of the hierarchies it kept, which the main thread reads after waiting for every job. The
// records sit on cache lines of their own: a job that stores its count at the end must not take
// away the line the fields every job reads at its start live on.
struct TransformGatherJobData
{
    int32_t systemIndex;
    TransformHierarchy** queue;
    uint32_t jobCount;
    // The one group that holds every job of the gather; empty when they ran inline.
    JobToken token;
    void* userData;
    TransformChangeBatchCallback callback;
    TransformChangeCompletionCallback completion;
    uint32_t excludedSystems;
    alignas(64) JobBatchRange batches[kMaxTransformChangeGatherJobs];
};

// One batch of the queue: hands over the changed nodes of every hierarchy in the range that has
// the system's bit, and moves the hierarchies that keep changes for other systems to the front of
// the range. Writes stay inside the range, and never overtake the reads.
void TransformGatherJob(void* userData, unsigned jobNumber)
{
    TransformGatherJobData& data = *static_cast<TransformGatherJobData*>(userData);
    // Everything the loop needs is read once into locals; the block is shared by every job.
    const JobBatchRange batch = data.batches[jobNumber];
    const uint32_t systemBit = 1u << data.systemIndex;
    const uint32_t notExcluded = ~data.excludedSystems;
    TransformHierarchy** const queue = data.queue;
    const TransformChangeBatchCallback callback = data.callback;
    void* const callbackData = data.userData;

    TreeSlot buffer[kTransformChangeBatchSize];
    uint32_t buffered = 0;
    uint32_t kept = 0;
    const uint32_t end = batch.start + batch.count;
    for (uint32_t position = batch.start; position < end; ++position)
    {
        TransformHierarchy* hierarchy = queue[position];
        uint32_t changes = hierarchy->combinedSystemChanges & notExcluded;
        if ((changes & systemBit) != 0)
        {
            uint32_t* const systemChanged = hierarchy->systemChanged;
            const int32_t* const nextInOrder = hierarchy->nextInOrder;
            for (int32_t node = 0; node != -1; node = nextInOrder[node])
            {
                const uint32_t nodeChanges = systemChanged[node];
                if ((nodeChanges & systemBit) == 0)
                    continue;
                systemChanged[node] = nodeChanges & ~systemBit;
                buffer[buffered].hierarchy = hierarchy;
                buffer[buffered].index = node;
                if (++buffered == kTransformChangeBatchSize)
                {
                    callback(callbackData, buffer, buffered);
                    buffered = 0;
                }
            }
            changes &= ~systemBit;
            hierarchy->combinedSystemChanges = changes;
        }
        if (changes != 0)
        {
            hierarchy->dispatchQueueIndex = -2;
            queue[batch.start + kept] = hierarchy;
            ++kept;
        }
        else
        {
            hierarchy->dispatchQueueIndex = -1;
        }
    }
    if (buffered != 0)
        callback(callbackData, buffer, buffered);
    data.batches[jobNumber].count = kept;
}

// The array GetChangedTransforms fills; jobs reserve their entries with one atomic add per batch.
struct TransformChangeAppendTarget
{
    TreeSlot* slots;
    // Entries the array holds; a reservation beyond it is dropped instead of overrunning.
    size_t capacity;
    std::atomic<size_t> used;
};

void AppendChangedTransforms(void* userData, const TreeSlot* slots, uint32_t count)
{
    TransformChangeAppendTarget* target = static_cast<TransformChangeAppendTarget*>(userData);
    const size_t first = target->used.fetch_add(count, std::memory_order_relaxed);
    if (first >= target->capacity)
        return;
    const size_t room = target->capacity - first;
    memcpy(target->slots + first, slots, sizeof(TreeSlot) * (count < room ? count : room));
}

void CountChangeBatches(void* userData, const TreeSlot*, uint32_t)
{
    static_cast<std::atomic<uint32_t>*>(userData)->fetch_add(1, std::memory_order_relaxed);
}
}

int32_t GetHasChangedSystemIndex()
{
    return g_DispatchHasChangedSystemIndex;
}

void SetHasChangedSystemIndex(int32_t systemIndex)
{
    g_DispatchHasChangedSystemIndex = systemIndex;
}

// ---------------------------------------------------------------------------------------------
// Lifetime and registration

TransformChangeDispatch::TransformChangeDispatch()
    : queue(kMemDynamicArray), kindSystems{0, 0, 0, 0, 0, 0}, registeredSystems(0), excludedSystems(0)
{
}

void TransformChangeDispatch::Create()
{
    if (TransformChangeDispatchDetail::g_TransformChangeDispatch != nullptr)
        return;
    void* storage = NewWithLabel(sizeof(TransformChangeDispatch), kMemDefault, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return;
    TransformChangeDispatchDetail::g_TransformChangeDispatch = new (storage) TransformChangeDispatch();
}

void TransformChangeDispatch::Destroy()
{
    TransformChangeDispatch* dispatch = TransformChangeDispatchDetail::g_TransformChangeDispatch;
    if (dispatch == nullptr)
        return;
    ZANTH_DELETE(dispatch, kMemDefault);
    TransformChangeDispatchDetail::g_TransformChangeDispatch = nullptr;
}

int32_t TransformChangeDispatch::RegisterSystem(uint32_t kinds)
{
    if (registeredSystems == ~0u)
    {
        EmitLogMessage(kTooManySystemsMessage, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
        return -1;
    }
    const int32_t systemIndex = __builtin_ctz(~registeredSystems);
    const uint32_t systemBit = 1u << systemIndex;
    registeredSystems |= systemBit;
    for (int kind = 0; kind < 6; ++kind)
    {
        if ((kinds & kDispatchKindBits[kind]) != 0)
            kindSystems[kind] |= systemBit;
    }
    return systemIndex;
}

void TransformChangeDispatch::UnregisterSystem(int32_t& systemIndex)
{
    if (!IsValidDispatchSystem(systemIndex))
        return;
    const uint32_t keep = ~(1u << systemIndex);
    registeredSystems &= keep;
    for (uint32_t& systems : kindSystems)
        systems &= keep;
    systemIndex = -1;
}

uint32_t TransformChangeDispatch::GetSystemsForKinds(uint32_t kinds) const
{
    uint32_t systems = 0;
    for (int kind = 0; kind < 6; ++kind)
    {
        if ((kinds & kDispatchKindBits[kind]) != 0)
            systems |= kindSystems[kind];
    }
    return systems;
}

void TransformChangeDispatch::RefreshHierarchyMasks(TransformHierarchy& hierarchy) const
{
    hierarchy.positionSystems = kindSystems[0];
    hierarchy.rotationSystems = kindSystems[1];
    hierarchy.scaleSystems = kindSystems[2];
    hierarchy.extraSystems = kindSystems[5];
}

// ---------------------------------------------------------------------------------------------
// Queue and node interest

void TransformChangeDispatch::QueueHierarchy(TransformHierarchy& hierarchy)
{
    if (hierarchy.dispatchQueueIndex != -1)
        return;
    if ((hierarchy.combinedSystemChanges & ~excludedSystems) == 0)
        return;
    const size_t position = queue.size();
    queue.push_back(&hierarchy);
    // The queue could not grow (already reported): the hierarchy stays out rather than claim a
    // position it does not have.
    if (queue.size() == position)
        return;
    hierarchy.dispatchQueueIndex = static_cast<int32_t>(position);
}

void TransformChangeDispatch::RemoveHierarchy(TransformHierarchy& hierarchy)
{
    const int32_t position = hierarchy.dispatchQueueIndex;
    if (position < 0 || static_cast<size_t>(position) >= queue.size() || queue[position] != &hierarchy)
        return;
    TransformHierarchy* last = queue.back();
    queue[position] = last;
    last->dispatchQueueIndex = position;
    queue.pop_back();
    hierarchy.dispatchQueueIndex = -1;
}

bool TransformChangeDispatch::IsNodeInterested(TreeSlot slot, int32_t systemIndex)
{
    if (slot.hierarchy == nullptr || !IsValidDispatchSystem(systemIndex))
        return false;
    return (slot.hierarchy->systemInterest[slot.index] >> systemIndex) & 1u;
}

void TransformChangeDispatch::SetNodeInterest(TreeSlot slot, int32_t systemIndex, bool interested)
{
    if (slot.hierarchy == nullptr || !IsValidDispatchSystem(systemIndex))
        return;
    TransformHierarchy& hierarchy = *slot.hierarchy;
    RefreshHierarchyMasks(hierarchy);
    const uint32_t systemBit = 1u << systemIndex;
    if (interested)
    {
        hierarchy.systemInterest[slot.index] |= systemBit;
    }
    else
    {
        hierarchy.systemInterest[slot.index] &= ~systemBit;
        hierarchy.systemChanged[slot.index] &= ~systemBit;
    }
}

void TransformChangeDispatch::ClearUnregisteredSystemBits()
{
    dynamic_array<Object*> transforms(kMemTempAlloc);
    CollectObjectsOfType(&g_TransformClassRecord, transforms, false);
    const uint32_t registered = GetSystemsForKinds(kTransformChangeAllKinds);
    for (Object* object : transforms)
    {
        const TreeSlot slot = static_cast<Transform*>(object)->GetTreeSlot();
        if (slot.hierarchy == nullptr)
            continue;
        TransformHierarchy& hierarchy = *slot.hierarchy;
        RefreshHierarchyMasks(hierarchy);
        hierarchy.systemChanged[slot.index] &= registered;
        hierarchy.systemInterest[slot.index] &= registered;
        hierarchy.combinedSystemChanges &= registered;
    }
}

// ---------------------------------------------------------------------------------------------
// Gathering

void TransformChangeDispatch::GatherChanges(int32_t systemIndex, TransformChangeBatchCallback callback, void* userData)
{
    Gather(systemIndex, callback, userData, nullptr);
}

void TransformChangeDispatch::GatherChangesWithCompletion(int32_t systemIndex, TransformChangeBatchCallback callback,
                                                          void* userData, TransformChangeCompletionCallback completion)
{
    Gather(systemIndex, callback, userData, completion);
}

void TransformChangeDispatch::Gather(int32_t systemIndex, TransformChangeBatchCallback callback, void* userData,
                                     TransformChangeCompletionCallback completion)
{
#ifndef NDEBUG
    // The jobs own the queue while they run; a second thread gathering would race them.
    if (!CurrentThreadIsMainThread())
        EmitAssertMessage(kGatherOffMainThreadMessage, __FILE__, __LINE__);
#endif
    const uint32_t count = static_cast<uint32_t>(queue.size());
    // An index of -1 (a failed registration) is no bit; there is nothing to gather for it.
    if (count == 0 || !IsValidDispatchSystem(systemIndex) || callback == nullptr)
    {
        if (completion != nullptr)
            completion(userData);
        return;
    }

    TransformGatherJobData* data = static_cast<TransformGatherJobData*>(MallocWithLabel(
        sizeof(TransformGatherJobData), alignof(TransformGatherJobData), kMemTempJobAlloc, 0, __FILE__, __LINE__));
    if (data == nullptr)
    {
        if (completion != nullptr)
            completion(userData);
        return;
    }
    data->systemIndex = systemIndex;
    data->queue = queue.data();
    data->jobCount = ComputeJobBatches(data->batches, count, 1);
    data->userData = userData;
    data->callback = callback;
    data->completion = completion;
    data->excludedSystems = excludedSystems;
    data->token.Clear();

    if (HasJobWorkerPool())
    {
        JobBatcher batcher;
        batcher.Begin(0, JobBatcher::kNoAutomaticSubmit);
        const JobToken noDependency;
        // One group of one job per batch: its jobs go to the ready stack, from which the main thread
        // helps while it waits, which it would not do for separately queued groups.
        batcher.AddForEach(data->token, &TransformGatherJob, data, data->jobCount, nullptr, noDependency);
        batcher.Submit();
    }
    else
    {
        for (uint32_t job = 0; job < data->jobCount; ++job)
            TransformGatherJob(data, job);
    }
    FinishGather(data);
}

void TransformChangeDispatch::FinishGather(void* jobData)
{
    TransformGatherJobData* data = static_cast<TransformGatherJobData*>(jobData);
    // Waiting runs ready jobs on this thread as well.
    if (data->token.HasGroup())
        WaitJobToken(data->token);

    // Every batch keeps its hierarchies at the front of its own range; fill each gap from the back
    // of the last batch that still keeps any, so the kept ones end up at the front of the queue.
    JobBatchRange* batches = data->batches;
    const uint32_t jobCount = data->jobCount;
    for (uint32_t batch = 0; batch + 1 < jobCount; ++batch)
    {
        bool laterKeptRemain = true;
        while (batches[batch].start + batches[batch].count < batches[batch + 1].start)
        {
            const int32_t from = TakeLastItemAfter(batches, jobCount, batch);
            if (from < 0)
            {
                laterKeptRemain = false;
                break;
            }
            queue[batches[batch].start + batches[batch].count] = queue[from];
            ++batches[batch].count;
        }
        if (!laterKeptRemain)
            break;
    }
    const uint32_t keptCount = GetCompactedEnd(batches, jobCount);
    for (uint32_t position = 0; position < keptCount; ++position)
        queue[position]->dispatchQueueIndex = static_cast<int32_t>(position);
    queue.resize_uninitialized(keptCount);

    if (data->completion != nullptr)
        data->completion(data->userData);
    FreeWithLabel(data, kMemTempJobAlloc);
}

size_t TransformChangeDispatch::GetChangedTransforms(int32_t systemIndex, dynamic_array<TreeSlot>& changed)
{
    size_t total = 0;
    if (IsValidDispatchSystem(systemIndex))
    {
        const uint32_t systemBit = 1u << systemIndex;
        for (const TransformHierarchy* hierarchy : queue)
        {
            if ((hierarchy->combinedSystemChanges & systemBit) != 0)
                total += hierarchy->subtreeSize[0];
        }
    }
    changed.resize_uninitialized(total);

    TransformChangeAppendTarget target;
    target.slots = changed.data();
    target.capacity = changed.size();
    target.used.store(0, std::memory_order_relaxed);
    GatherChanges(systemIndex, &AppendChangedTransforms, &target);

    const size_t used = target.used.load(std::memory_order_relaxed);
    changed.resize_uninitialized(used < target.capacity ? used : target.capacity);
    return changed.size();
}

bool TransformChangeDispatch::ConsumeChanges(int32_t systemIndex)
{
    std::atomic<uint32_t> batches(0);
    GatherChanges(systemIndex, &CountChangeBatches, &batches);
    return batches.load(std::memory_order_relaxed) != 0;
}
