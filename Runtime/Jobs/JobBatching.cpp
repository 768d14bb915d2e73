#include "Runtime/Jobs/JobBatching.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/JobGroup.h"
#include "Runtime/Jobs/JobWorkerPool.h"

#include <cstddef>

namespace
{
const uint32_t kMaximumBatchCount = 16;

// The tokens a combining job waits for, in one temporary block.
struct CombinedTokenArray
{
    uint32_t count;
    JobToken tokens[1];
};

size_t CombinedTokenArraySize(uint32_t count)
{
    return offsetof(CombinedTokenArray, tokens) + sizeof(JobToken) * count;
}

void WaitForCombinedTokensJob(void* userData)
{
    CombinedTokenArray* array = static_cast<CombinedTokenArray*>(userData);
    for (uint32_t i = 0; i < array->count; ++i)
        WaitJobToken(array->tokens[i]);
    FreeWithLabel(array, kMemTempJobAlloc);
}

// The block a fence slot holds while it collects tokens.
struct JobFenceArrayBlock
{
    uint32_t capacity;
    uint32_t count;
    uint32_t combined;
    JobToken tokens[1];
};

size_t JobFenceArrayBlockSize(uint32_t capacity)
{
    return offsetof(JobFenceArrayBlock, tokens) + sizeof(JobToken) * capacity;
}

JobFenceArrayBlock* FenceBlockOfSlot(const JobToken& slot)
{
    return reinterpret_cast<JobFenceArrayBlock*>(slot.group);
}

void WaitForFenceArrayJob(void* userData)
{
    JobFenceArrayBlock* block = static_cast<JobFenceArrayBlock*>(userData);
    JobWorkerPool* pool = GetJobWorkerPool();
    for (uint32_t i = 0; i < block->count; ++i)
        pool->WaitForJobGroup(block->tokens[i].group, block->tokens[i].version, false);
    FreeWithLabel(block, kMemTempJobAlloc);
}

uint32_t DivideRoundingUp(uint32_t value, uint32_t divisor)
{
    return value / divisor + (value % divisor != 0 ? 1 : 0);
}
}

// ---------------------------------------------------------------------------------------------
// Batcher

JobBatcher::JobBatcher()
    : m_FirstGroup(nullptr), m_LastGroup(nullptr), m_DefaultDependency(nullptr), m_DefaultDependencyVersion(0),
      m_Maximum(kNoAutomaticSubmit), m_Count(0)
{
}

void JobBatcher::Begin(uint32_t flags, int maximum)
{
    m_FirstGroup = m_LastGroup = nullptr;
    m_Count = 0;
    if (maximum == kMaximumWorkerCount)
    {
        uint32_t workers = HasJobWorkerPool() ? GetJobWorkerCount() : 1;
        maximum = workers > 0 ? static_cast<int>(workers) : 1;
    }
    m_Maximum = maximum;
    if ((flags & kJobFlagNoRootDependency) == 0 && HasJobWorkerPool())
    {
        m_DefaultDependency = GetJobWorkerPool()->GetRootGroup();
        m_DefaultDependencyVersion = GetJobWorkerPool()->GetRootGroupVersion();
    }
    else
    {
        m_DefaultDependency = nullptr;
        m_DefaultDependencyVersion = 0;
    }
}

void JobBatcher::ChooseDependency(const JobToken& dependency, JobGroup*& group, uint32_t& version) const
{
    if (dependency.HasGroup())
    {
        group = dependency.group;
        version = dependency.version;
    }
    else
    {
        group = m_DefaultDependency;
        version = m_DefaultDependencyVersion;
    }
}

void JobBatcher::Add(JobToken& token, JobFunction function, void* userData, const JobToken& dependency)
{
    JobToken dependencyCopy = dependency;
    WaitJobToken(token);
    JobGroup* dependencyGroup;
    uint32_t dependencyVersion;
    ChooseDependency(dependencyCopy, dependencyGroup, dependencyVersion);
    JobGroup* group = GetJobWorkerPool()->CreateJobGroup(1, dependencyGroup, dependencyVersion);
    JobNode* job = group->lastJob;
    job->function.single = function;
    job->userData = userData;
    job->index = 0;
    Append(group, token, 1);
}

void JobBatcher::AddForEach(JobToken& token, JobForEachFunction function, void* userData, uint32_t count,
                            JobFunction completion, const JobToken& dependency)
{
    JobToken dependencyCopy = dependency;
    WaitJobToken(token);
    if (count == 0)
        return;
    JobGroup* dependencyGroup;
    uint32_t dependencyVersion;
    ChooseDependency(dependencyCopy, dependencyGroup, dependencyVersion);
    JobGroup* group = GetJobWorkerPool()->CreateForEachJobGroup(count, function, userData, dependencyGroup, dependencyVersion);
    if (completion != nullptr)
        SetJobGroupCompletion(group, completion, userData);
    Append(group, token, static_cast<int>(count));
}

void JobBatcher::AddGroup(JobGroup* group, JobToken& tokenOut, int count)
{
    Append(group, tokenOut, count);
}

void JobBatcher::Append(JobGroup* group, JobToken& token, int count)
{
    if (m_LastGroup != nullptr)
        m_LastGroup->queueNode->SetNext(group->queueNode);
    group->queueNode->SetNext(nullptr);
    // Queued from now on, so that a waiter that releases it before the chain is submitted leaves
    // the recycling to the worker that later takes it from the queue.
    group->pending.fetch_or(kJobGroupQueuedBit);
    m_LastGroup = group;
    if (m_FirstGroup == nullptr)
        m_FirstGroup = group;
    token.group = group;
    token.version = group->GetVersion() + 2;
    m_Count += count;
    if (m_Maximum != kNoAutomaticSubmit && m_Count >= m_Maximum && m_FirstGroup != nullptr && m_Count > 0)
        Submit();
}

uint32_t JobBatcher::Submit()
{
    uint32_t scheduled = 0;
    if (m_FirstGroup != nullptr && m_Count > 0)
        scheduled = GetJobWorkerPool()->ScheduleJobGroupChain(m_FirstGroup, m_LastGroup, kJobGroupQueued);
    m_FirstGroup = m_LastGroup = nullptr;
    m_Count = 0;
    return scheduled;
}

void CombineJobTokens(JobToken& tokenOut, JobBatcher& batcher, const JobToken* tokens, uint32_t count)
{
    if (count == 0)
        return;
    bool allSame = true;
    for (uint32_t i = 1; i < count && allSame; ++i)
        allSame = tokens[i] == tokens[0];
    if (allSame)
    {
        tokenOut = tokens[0];
        return;
    }
    uint32_t rest = count - 1;
    CombinedTokenArray* array = static_cast<CombinedTokenArray*>(
        MallocWithLabel(CombinedTokenArraySize(rest), alignof(CombinedTokenArray), kMemTempJobAlloc, kAllocateOptionNone,
                        __FILE__, __LINE__));
    array->count = rest;
    for (uint32_t i = 0; i < rest; ++i)
        array->tokens[i] = tokens[i + 1];
    JobToken first = tokens[0];
    WaitJobToken(tokenOut);
    batcher.Add(tokenOut, &WaitForCombinedTokensJob, array, first);
}

// ---------------------------------------------------------------------------------------------
// Batch arithmetic

uint32_t ComputeJobBatchCount(uint32_t count, uint32_t minimumPerBatch)
{
    return ComputeJobBatchCount(count, minimumPerBatch, HasJobWorkerPool() ? GetJobWorkerCount() : 0);
}

uint32_t ComputeJobBatchCount(uint32_t count, uint32_t minimumPerBatch, uint32_t workerCount)
{
    if (workerCount == 0)
        return 1;
    uint32_t byMinimum = DivideRoundingUp(count, minimumPerBatch > 0 ? minimumPerBatch : 1);
    uint32_t byWorkers = 2 * workerCount + 2;
    uint32_t batches = byMinimum < kMaximumBatchCount ? byMinimum : kMaximumBatchCount;
    if (byWorkers < batches)
        batches = byWorkers;
    return batches > 0 ? batches : 1;
}

uint32_t ComputeJobBatches(JobBatchRange* out, uint32_t count, uint32_t minimumPerBatch)
{
    return SplitIntoBatches(out, count, ComputeJobBatchCount(count, minimumPerBatch));
}

uint32_t SplitIntoBatches(JobBatchRange* out, uint32_t count, uint32_t batchCount)
{
    if (count == 0)
        return 0;
    uint32_t batchSize = DivideRoundingUp(count, batchCount > 0 ? batchCount : 1);
    uint32_t batches = DivideRoundingUp(count, batchSize);
    for (uint32_t i = 0; i + 1 < batches; ++i)
        out[i] = JobBatchRange{i * batchSize, batchSize, batches};
    uint32_t lastStart = (batches - 1) * batchSize;
    out[batches - 1] = JobBatchRange{lastStart, count - lastStart, batches};
    return batches;
}

uint32_t GetCompactedEnd(const JobBatchRange* records, uint32_t recordCount)
{
    for (uint32_t i = recordCount; i > 0; --i)
    {
        if (records[i - 1].count != 0)
            return records[i - 1].start + records[i - 1].count;
    }
    return 0;
}

int32_t TakeLastItemAfter(JobBatchRange* records, uint32_t recordCount, uint32_t limit)
{
    for (uint32_t i = recordCount; i > limit + 1; --i)
    {
        JobBatchRange& record = records[i - 1];
        if (record.count != 0)
        {
            --record.count;
            return static_cast<int32_t>(record.start + record.count);
        }
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Range packer

void JobRangePacker::Reset(uint32_t blockCapacity)
{
    m_BlockIndex = -1;
    // "Full", so that the first range opens block 0.
    m_Used = ~0u;
    m_ListIndex = 0;
    for (int i = 0; i < kMaxBlocks; ++i)
        m_Blocks[i] = JobRangeBlock{0, 0, 0};
    // A capacity of 0 would never place an item.
    m_Capacity = blockCapacity > 0 ? blockCapacity : 1;
}

// ---------------------------------------------------------------------------------------------
// Fence arrays

void ReserveJobFenceArray(JobToken& slot, uint32_t capacity)
{
    WaitJobToken(slot);
    if (capacity == 0)
        return;
    JobFenceArrayBlock* block = static_cast<JobFenceArrayBlock*>(
        MallocWithLabel(JobFenceArrayBlockSize(capacity), alignof(JobFenceArrayBlock), kMemTempJobAlloc,
                        kAllocateOptionNone, __FILE__, __LINE__));
    block->capacity = capacity;
    block->count = 0;
    block->combined = 0;
    slot.group = reinterpret_cast<JobGroup*>(block);
    slot.version = 0;
}

void EnqueueJobForEachIntoFenceArray(JobToken& slot, JobForEachFunction function, void* userData, uint32_t count,
                                     const JobToken& dependency, JobFunction completion, uint32_t flags)
{
    JobToken token;
    EnqueueJobForEachAfter(token, function, userData, count, dependency, completion, flags);
    JobFenceArrayBlock* block = FenceBlockOfSlot(slot);
    if (block == nullptr || block->count >= block->capacity)
    {
        WaitJobToken(token);
        return;
    }
    block->tokens[block->count++] = token;
}

void CombineJobFenceArray(JobToken& slot, uint32_t flags)
{
    JobFenceArrayBlock* block = FenceBlockOfSlot(slot);
    if (block == nullptr)
        return;
    slot.Clear();
    block->combined = 1;
    if (block->count == 0)
    {
        FreeWithLabel(block, kMemTempJobAlloc);
        return;
    }
    JobToken first = block->tokens[0];
    EnqueueJobAfter(slot, &WaitForFenceArrayJob, block, first, flags);
}
