#pragma once
// The pool of network view-id batches one NetworkManager holds. Batch b covers the ids b x size to
// (b + 1) x size - 1, except batch 0, which starts at id 1 (id 0 is the unassigned id). On the
// server it records which player owns each batch it handed out; on a client it keeps the batches
// this peer received. Ids are taken from the available runs front first and never given back.
//
// The batch numbers and sizes come from the server, so from the network: a batch whose ids would
// pass 2^29 (the most the compact form carries) or 32 bits is refused, and a batch size of 0 owns
// nothing.
//
// Main thread only, like the rest of the legacy networking.

#include "Runtime/Networking/NetworkViewID.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class ViewIDBatchPool
{
public:
    static constexpr uint32_t kDefaultBatchSize = 50;
    static constexpr int32_t kDefaultMinimumAvailable = 100;

    ViewIDBatchPool();

    // The initial values: batch size 50, minimum 100, nothing requested, own player -1, server 0.
    void Init();
    // Empties the three arrays, clears the requested batches and stores the four values.
    void Reset(uint32_t batchSize, int32_t minimumAvailable, int32_t serverPlayerID, int32_t ownPlayerID);

    // The next available allocated id, or the unassigned id when none is left (nothing changes).
    NetworkViewID Take();
    // Server: the player owns the next batch; its number, or -1 (nothing recorded) when that
    // batch's ids would pass what the compact form carries.
    int32_t RecordBatchOwner(int32_t playerID);
    // Server: makes the batch's ids available (batch 0 without id 0). False, logged, when refused.
    bool AddServerBatch(uint32_t batch);
    // Client: keeps the batch as its own and makes its ids available. False, logged, when refused.
    bool AddOwnBatch(uint32_t batch);
    // The player whose batch holds the id: the server for scene ids; -1 when the batch has no
    // recorded owner or the batch size is 0.
    int32_t OwnerOf(const NetworkViewID& id) const;
    // Batches still to ask for so that available and requested ids reach the minimum.
    int32_t BatchesToRequest() const;

    uint32_t GetBatchSize() const { return m_BatchSize; }
    int32_t GetMinimumAvailable() const { return m_MinimumAvailable; }
    void SetMinimumAvailable(int32_t minimum) { m_MinimumAvailable = minimum; }
    int32_t GetRequestedBatches() const { return m_RequestedBatches; }
    void SetRequestedBatches(int32_t count) { m_RequestedBatches = count; }
    int32_t GetOwnPlayerID() const { return m_OwnPlayerID; }
    int32_t GetServerPlayerID() const { return m_ServerPlayerID; }
    // Ids not yet handed out.
    uint64_t GetAvailableCount() const;
    const dynamic_array<int32_t>& GetBatchOwners() const { return m_BatchOwners; }
    const dynamic_array<uint32_t>& GetOwnBatches() const { return m_OwnBatches; }

private:
    struct AvailableRun
    {
        uint32_t nextID;
        uint32_t remaining;
    };

    // Whether every id of the batch lies below the compact form's limit; logs when not.
    bool IsBatchCarried(uint32_t batch) const;

    dynamic_array<int32_t> m_BatchOwners;    // server: entry b is the player owning batch b
    dynamic_array<uint32_t> m_OwnBatches;    // client: the batches received
    dynamic_array<AvailableRun> m_Available; // runs not yet handed out, front first
    uint32_t m_BatchSize;
    int32_t m_MinimumAvailable;
    int32_t m_RequestedBatches; // asked for and not yet received
    int32_t m_OwnPlayerID;
    int32_t m_ServerPlayerID;
};
