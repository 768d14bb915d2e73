#pragma once
// Operations on top of the job system that decide how many jobs to make and gather many small
// groups into one submission: the batcher (a chain of groups handed to the group queue with one
// exchange), the arithmetic that splits a count of items into batches, a packer that spreads item
// lists over fixed-size job blocks, compaction of per-batch results, fence arrays that turn the
// tokens of several groups into one, and a job that combines tokens. All on the main pool; used by
// the culling, rendering, particle and animation code, from the thread that owns the batcher.

#include "Runtime/Jobs/JobTypes.h"

#include <cstdint>

// Start, item count, and the number of batches of the split the range belongs to. Also the record
// of per-batch results that the compaction operations read.
struct JobBatchRange
{
    uint32_t start;
    uint32_t count;
    uint32_t batchCount;
};

class JobBatcher
{
public:
    enum : int
    {
        // Never submits on its own.
        kNoAutomaticSubmit = -1,
        // At Begin: the main pool's worker count (at least 1).
        kMaximumWorkerCount = -2,
    };

    JobBatcher();

    // Empties the batcher. Unless flags has kJobFlagNoRootDependency, jobs without a dependency of
    // their own depend on the main pool's root group.
    void Begin(uint32_t flags, int maximum);
    // Each Add first waits for the group the token still holds, then writes the new group's token
    // into it; the group runs once the chain is submitted (or once someone waits for it).
    void Add(JobToken& token, JobFunction function, void* userData, const JobToken& dependency);
    void AddForEach(JobToken& token, JobForEachFunction function, void* userData, uint32_t count,
                    JobFunction completion, const JobToken& dependency);
    // Appends a group created elsewhere (not yet scheduled) that counts as `count` jobs.
    void AddGroup(JobGroup* group, JobToken& tokenOut, int count);
    // Hands the chain to the group queue and empties the batcher; answers the jobs scheduled.
    uint32_t Submit();
    void Flush() { Submit(); }

    bool IsEmpty() const { return m_FirstGroup == nullptr; }
    int GetCount() const { return m_Count; }
    JobGroup* GetFirstGroup() const { return m_FirstGroup; }
    JobGroup* GetLastGroup() const { return m_LastGroup; }

private:
    void Append(JobGroup* group, JobToken& token, int count);
    void ChooseDependency(const JobToken& dependency, JobGroup*& group, uint32_t& version) const;

    JobGroup* m_FirstGroup;
    JobGroup* m_LastGroup;
    JobGroup* m_DefaultDependency;
    uint32_t m_DefaultDependencyVersion;
    int m_Maximum;
    int m_Count;
};

// Copies one token, or several identical ones, into tokenOut; otherwise adds to the batcher one job
// that waits for all of them (after the first) and writes its token into tokenOut.
void CombineJobTokens(JobToken& tokenOut, JobBatcher& batcher, const JobToken* tokens, uint32_t count);

// min(2 x workers + 2, 16, ceil(count / minimumPerBatch)); 1 without workers. Never below 1; a
// minimum of 0 counts as 1.
uint32_t ComputeJobBatchCount(uint32_t count, uint32_t minimumPerBatch);
uint32_t ComputeJobBatchCount(uint32_t count, uint32_t minimumPerBatch, uint32_t workerCount);
// Fills out[0 .. n - 1] (room for ComputeJobBatchCount entries) and answers n; 0 for no items.
uint32_t ComputeJobBatches(JobBatchRange* out, uint32_t count, uint32_t minimumPerBatch);
// The same split with the batch count given (room for batchCount entries).
uint32_t SplitIntoBatches(JobBatchRange* out, uint32_t count, uint32_t batchCount);

// From the last record backwards, the first non-empty one's start + count; 0 when all are empty.
uint32_t GetCompactedEnd(const JobBatchRange* records, uint32_t recordCount);
// Takes the last item of the last non-empty record after `limit` and answers its index; -1 when
// there is none.
int32_t TakeLastItemAfter(JobBatchRange* records, uint32_t recordCount, uint32_t limit);

// Spreads several item lists over job blocks of a fixed capacity, in order; the owner then runs one
// job per block.
struct JobPackedRange
{
    uint32_t start;
    uint32_t count;
    uint32_t reserved;
};

struct JobRangeBlock
{
    uint32_t firstRange;
    uint32_t rangeCount;
    uint32_t reserved;
};

struct JobRangeListPlacement
{
    uint32_t firstRange;
    uint32_t rangeCount;
};

class JobRangePacker
{
public:
    // A block capacity from ComputeJobBatchCount never makes more blocks than this; past it (an owner
    // that feeds more items than it planned for) the last block takes the rest.
    enum { kMaxBlocks = 16 };

    explicit JobRangePacker(uint32_t blockCapacity) { Reset(blockCapacity); }

    void Reset(uint32_t blockCapacity);

    // Appends the ranges of one list of itemCount items to `ranges` ({start, count, 0} records) and
    // its list index to `listIndices`, in parallel. Any containers with size() and push_back.
    template<class RangeArray, class IndexArray>
    JobRangeListPlacement AddList(uint32_t itemCount, RangeArray& ranges, IndexArray& listIndices)
    {
        JobRangeListPlacement placement = {static_cast<uint32_t>(ranges.size()), 0};
        uint32_t placed = 0;
        while (placed < itemCount)
        {
            if (m_Used >= m_Capacity && m_BlockIndex + 1 < kMaxBlocks)
            {
                ++m_BlockIndex;
                m_Blocks[m_BlockIndex] = JobRangeBlock{static_cast<uint32_t>(ranges.size()), 0, 0};
                m_Used = 0;
            }
            uint32_t room = m_Used < m_Capacity ? m_Capacity - m_Used : itemCount - placed;
            uint32_t take = itemCount - placed < room ? itemCount - placed : room;
            ranges.push_back(JobPackedRange{placed, take, 0});
            listIndices.push_back(m_ListIndex);
            ++m_Blocks[m_BlockIndex].rangeCount;
            ++placement.rangeCount;
            m_Used += take;
            placed += take;
        }
        ++m_ListIndex;
        return placement;
    }

    uint32_t GetBlockCount() const { return static_cast<uint32_t>(m_BlockIndex + 1); }
    const JobRangeBlock& GetBlock(uint32_t index) const { return m_Blocks[index]; }
    uint32_t GetUsedInCurrentBlock() const { return m_Used; }
    uint32_t GetCapacity() const { return m_Capacity; }

private:
    int32_t m_BlockIndex;
    uint32_t m_Used;
    uint32_t m_ListIndex;
    JobRangeBlock m_Blocks[kMaxBlocks];
    uint32_t m_Capacity;
};

// Fence arrays. While collecting, the slot's group word holds the array (never wait on it then);
// once combined it holds an ordinary token.
// Waits for the token the slot holds; with a capacity, puts a new array for that many tokens in it.
void ReserveJobFenceArray(JobToken& slot, uint32_t capacity);
// EnqueueJobForEachAfter into a fresh token appended to the slot's array. A full array waits for
// the new group at once instead of overrunning.
void EnqueueJobForEachIntoFenceArray(JobToken& slot, JobForEachFunction function, void* userData, uint32_t count,
                                     const JobToken& dependency, JobFunction completion, uint32_t flags);
// Replaces the array with the token of one job that waits for every token in it and frees it.
void CombineJobFenceArray(JobToken& slot, uint32_t flags);
