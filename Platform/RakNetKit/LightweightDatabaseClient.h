#pragma once
// The lightweight database client plug-in: queries a table of a database server, updates or adds a
// row, removes a row (the requests' wire forms are in LightweightDatabase.h). Each request goes over
// the connection to the server, reliable and ordered; the replies come back as ordinary packets
// from the server (ID_DATABASE_QUERY_REPLY with the serialized table, ID_DATABASE_UNKNOWN_TABLE,
// ID_DATABASE_INCORRECT_PASSWORD), which the plug-in lets through to the peer's user, who reads the
// table with DatabaseTable::Deserialize.
//
// Threads: the thread that owns the peer.

#include "Platform/RakNetKit/LightweightDatabase.h"
#include "Platform/RakNetKit/PluginInterface.h"

namespace RakNetKit
{
class LightweightDatabaseClient final : public PluginInterface
{
public:
    LightweightDatabaseClient() : m_Peer(nullptr) {}

    // Each is false when the plug-in is not attached or the peer refuses the send. `prefix` is the
    // 3 bytes that follow the identifier; a null password sends none.
    bool QueryTable(const uint8_t* prefix, const char* table, const char* password, const SystemAddress& target);
    // Mode 1 updates the row `rowID` when hasRowID is set and the server has it, else adds a row.
    bool UpdateRow(const uint8_t* prefix, const char* table, const char* password, uint8_t mode, bool hasRowID,
                   uint32_t rowID, const DatabaseCellUpdate* cells, uint32_t cellCount, const SystemAddress& target);
    bool RemoveRow(const char* table, const char* password, uint32_t rowID, const SystemAddress& target);

    bool IsAttached() const { return m_Peer != nullptr; }
    RakPeerInterface* GetPeer() const { return m_Peer; }

    void OnAttach(RakPeerInterface* peer) override { m_Peer = peer; }
    void OnDetach(RakPeerInterface* peer) override
    {
        (void)peer;
        m_Peer = nullptr;
    }

private:
    bool SendRequest(const BitStream& request, const SystemAddress& target);

    RakPeerInterface* m_Peer;
};
} // namespace RakNetKit
