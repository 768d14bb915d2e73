#include "Runtime/Networking/ViewIDBatchPool.h"

#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Networking/NetworkMessages.h"

#include <cstdio>

namespace
{
constexpr uint64_t kAllocatedIDLimit = 1ull << 29;
}

ViewIDBatchPool::ViewIDBatchPool()
    : m_BatchOwners(kMemNetwork), m_OwnBatches(kMemNetwork), m_Available(kMemNetwork), m_BatchSize(kDefaultBatchSize),
      m_MinimumAvailable(kDefaultMinimumAvailable), m_RequestedBatches(0), m_OwnPlayerID(-1), m_ServerPlayerID(0)
{
}

void ViewIDBatchPool::Init()
{
    Reset(kDefaultBatchSize, kDefaultMinimumAvailable, 0, -1);
}

void ViewIDBatchPool::Reset(uint32_t batchSize, int32_t minimumAvailable, int32_t serverPlayerID, int32_t ownPlayerID)
{
    m_BatchOwners.clear();
    m_OwnBatches.clear();
    m_Available.clear();
    m_RequestedBatches = 0;
    m_BatchSize = batchSize;
    m_MinimumAvailable = minimumAvailable;
    m_ServerPlayerID = serverPlayerID;
    m_OwnPlayerID = ownPlayerID;
}

NetworkViewID ViewIDBatchPool::Take()
{
    NetworkViewID id;
    if (m_Available.empty())
        return id;
    AvailableRun& run = m_Available[0];
    id.SetAllocatedID(run.nextID);
    ++run.nextID;
    --run.remaining;
    if (run.remaining == 0)
        m_Available.erase(m_Available.begin());
    return id;
}

bool ViewIDBatchPool::IsBatchCarried(uint32_t batch) const
{
    // The batch's last id is (batch + 1) x size - 1, which must stay below 2^29.
    const uint64_t end = (static_cast<uint64_t>(batch) + 1) * m_BatchSize;
    if (m_BatchSize != 0 && end <= kAllocatedIDLimit)
        return true;
    char text[192];
    snprintf(text, sizeof(text), NetworkMessages::kBatchOutOfRangeFormat, batch, m_BatchSize);
    EmitLogMessage(text, 0, "", 0, kLogModeError, 0, 0, 0);
    return false;
}

int32_t ViewIDBatchPool::RecordBatchOwner(int32_t playerID)
{
    const uint32_t batch = static_cast<uint32_t>(m_BatchOwners.size());
    if (!IsBatchCarried(batch))
        return -1;
    m_BatchOwners.push_back(playerID);
    return static_cast<int32_t>(batch);
}

bool ViewIDBatchPool::AddServerBatch(uint32_t batch)
{
    if (!IsBatchCarried(batch))
        return false;
    if (batch == 0)
    {
        if (m_BatchSize > 1)
            m_Available.push_back({1, m_BatchSize - 1});
        return true;
    }
    m_Available.push_back({batch * m_BatchSize, m_BatchSize});
    return true;
}

bool ViewIDBatchPool::AddOwnBatch(uint32_t batch)
{
    if (!IsBatchCarried(batch))
        return false;
    m_OwnBatches.push_back(batch);
    m_Available.push_back({batch * m_BatchSize, m_BatchSize});
    return true;
}

int32_t ViewIDBatchPool::OwnerOf(const NetworkViewID& id) const
{
    if (id.m_Type == kSceneID)
        return m_ServerPlayerID;
    if (m_BatchSize == 0)
        return -1;
    const uint32_t batch = id.m_ID / m_BatchSize;
    if (m_OwnBatches.empty())
        return batch < m_BatchOwners.size() ? m_BatchOwners[batch] : -1;
    for (uint32_t own : m_OwnBatches)
    {
        if (own == batch)
            return m_OwnPlayerID;
    }
    return m_ServerPlayerID;
}

uint64_t ViewIDBatchPool::GetAvailableCount() const
{
    uint64_t count = 0;
    for (const AvailableRun& run : m_Available)
        count += run.remaining;
    return count;
}

int32_t ViewIDBatchPool::BatchesToRequest() const
{
    if (m_BatchSize == 0)
        return 0;
    const int64_t available =
        static_cast<int64_t>(GetAvailableCount()) + static_cast<int64_t>(m_RequestedBatches) * m_BatchSize;
    if (available >= m_MinimumAvailable)
        return 0;
    return static_cast<int32_t>((m_MinimumAvailable - available - 1) / m_BatchSize + 1);
}
