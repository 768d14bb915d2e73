#include "Runtime/Cluster/ClusterNode.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Cluster/ClusterInputManager.h"
#include "Runtime/Cluster/ClusterTransport.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"

namespace
{
constexpr uint32_t kRandomStateBytes = 4 * sizeof(uint32_t);
} // namespace

void WriteClusterSyncData(dynamic_array<uint8_t>& block)
{
    MemoryCacheWriter cache(block);
    StreamedBinaryWriter writer(0);
    CachedWriter& cached = writer.GetCachedWriter();
    cached.InitWrite(cache);
    uint32_t state[4];
    GetGlobalRandom().GetState(state);
    cached.Write(state, kRandomStateBytes);
    if (InputManager* input = GetInputManagerOrNull())
        input->WriteSyncState(writer);
    if (TimeManager* time = GetTimeManager())
        time->WriteClusterState(cached);
    if (ClusterInputManager* inputs = GetClusterInputManagerOrNull())
        inputs->WriteValues(cached);
    cached.CompleteWriting();
}

void ReadClusterSyncData(const dynamic_array<uint8_t>& block)
{
    MemoryCacheReader cache(block);
    StreamedBinaryReader reader(0, kMemTempAlloc);
    CachedReader& cached = reader.GetCachedReader();
    cached.InitRead(cache, 0, static_cast<uint32_t>(block.size()));
    // A block too short for the random words is no frame state at all: the generator keeps going.
    if (cached.RequireBytes(kRandomStateBytes))
    {
        uint32_t state[4];
        cached.Read(state, kRandomStateBytes);
        GetGlobalRandom().SetState(state);
    }
    if (InputManager* input = GetInputManagerOrNull())
        input->ReadSyncState(reader);
    if (TimeManager* time = GetTimeManager())
        time->ReadClusterState(cached);
    if (ClusterInputManager* inputs = GetClusterInputManagerOrNull())
        inputs->ReadValues(cached);
    cached.End();
}

// --- Nodes ---

ClusterNode::ClusterNode(bool isMaster, int nodeIndex, ClusterTransport* transport)
    : m_IsMaster(isMaster), m_NodeIndex(nodeIndex), m_Transport(transport)
{
}

ClusterNode::~ClusterNode()
{
    if (m_Transport != nullptr)
    {
        DeleteWithLabel(m_Transport, kMemClusterRenderer);
    }
    m_Transport = nullptr;
}

ClusterMasterNode::ClusterMasterNode(ClusterMasterTransport* transport, int slaveCount, int timeoutMs)
    : ClusterNode(true, -1, transport), m_Started(false), m_SlaveCount(slaveCount), m_ExpectedSlaveCount(slaveCount),
      m_TimeoutMs(timeoutMs)
{
}

ClusterMasterTransport& ClusterMasterNode::Master()
{
    return *static_cast<ClusterMasterTransport*>(m_Transport);
}

void ClusterMasterNode::Sync()
{
    if (!m_Started)
    {
        Master().WaitForSubscribers(m_ExpectedSlaveCount);
        Master().SendStart();
        m_Started = true;
    }
    dynamic_array<uint8_t> block(kMemTempAlloc);
    WriteClusterSyncData(block);
    Master().Publish(block);
    Master().WaitForAcks(m_TimeoutMs);
}

ClusterSlaveNode::ClusterSlaveNode(ClusterSlaveTransport* transport, int nodeIndex, int timeoutMs)
    : ClusterNode(false, nodeIndex, transport), m_TimeoutMs(timeoutMs),
      m_Disconnected(false), m_Started(false)
{
}

ClusterSlaveTransport& ClusterSlaveNode::Slave()
{
    return *static_cast<ClusterSlaveTransport*>(m_Transport);
}

void ClusterSlaveNode::Sync()
{
    if (m_Disconnected)
        return;
    if (!m_Started)
    {
        Slave().Subscribe();
        m_Started = true;
        // A start that can no longer come ends the node as a missed sync does.
        if (!Slave().ListenForStart())
        {
            m_Disconnected = true;
            return;
        }
    }
    dynamic_array<uint8_t> block(kMemTempAlloc);
    if (!Slave().ReceiveSyncData(block, m_TimeoutMs))
    {
        m_Disconnected = true;
        return;
    }
    Slave().SendAck();
    ReadClusterSyncData(block);
}
