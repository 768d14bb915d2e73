#pragma once
// A cluster node: the master, which sends every slave the state that decides how a frame unfolds
// and waits for their acknowledgements, or a slave, which waits for that state, acknowledges it
// and applies it before its frame goes on. The node owns its private transport.
//
// The sync block, in order: the global random generator's four words, the input manager's section,
// the time manager's section and the cluster inputs' values. It has no header and no length: both
// sides must hold the same managers and the same inputs.
//
// Main thread only (the player loop's cluster position calls Sync).
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class ClusterTransport;
class ClusterMasterTransport;
class ClusterSlaveTransport;

// The frame state into block (its size becomes the written length). A manager that does not
// exist writes nothing.
void WriteClusterSyncData(dynamic_array<uint8_t>& block);
// Applies a block written by WriteClusterSyncData; bytes missing at its end read as zeros and
// each section refuses what it cannot read (the random words are then left as they were).
void ReadClusterSyncData(const dynamic_array<uint8_t>& block);

class ClusterNode
{
public:
    virtual ~ClusterNode();
    // Once per frame.
    virtual void Sync() = 0;
    virtual bool IsDisconnected() const = 0;

    bool IsMaster() const { return m_IsMaster; }
    int GetNodeIndex() const { return m_NodeIndex; }
    void SetNodeIndex(int index) { m_NodeIndex = index; }

protected:
    // Takes ownership of transport (label ClusterRenderer).
    ClusterNode(bool isMaster, int nodeIndex, ClusterTransport* transport);

    bool m_IsMaster;
    int m_NodeIndex;
    ClusterTransport* m_Transport;
};

class ClusterMasterNode : public ClusterNode
{
public:
    // The node's index starts at -1.
    ClusterMasterNode(ClusterMasterTransport* transport, int slaveCount, int timeoutMs);
    // The first call waits for every slave (no time-out) and sends the start; each call publishes
    // the frame's block and waits for the acknowledgements.
    void Sync() override;
    // The two copies of the slave count never differ: a master is never disconnected.
    bool IsDisconnected() const override { return m_SlaveCount != m_ExpectedSlaveCount; }

private:
    ClusterMasterTransport& Master();

    bool m_Started;
    int m_SlaveCount;
    int m_ExpectedSlaveCount;
    int m_TimeoutMs;
};

class ClusterSlaveNode : public ClusterNode
{
public:
    ClusterSlaveNode(ClusterSlaveTransport* transport, int nodeIndex, int timeoutMs);
    // The first call connects and waits for the start (no time-out); each call waits for the
    // block, acknowledges and applies it. One missed time-out, or a connection that closes before
    // the start, disconnects the node for good.
    void Sync() override;
    bool IsDisconnected() const override { return m_Disconnected; }

private:
    ClusterSlaveTransport& Slave();

    int m_TimeoutMs;
    bool m_Disconnected;
    bool m_Started;
};
