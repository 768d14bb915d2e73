#include "Platform/RakNetKit/LightweightDatabaseClient.h"

#include "Platform/RakNetKit/BitStream.h"
#include "Platform/RakNetKit/RakPeerInterface.h"

namespace RakNetKit
{
bool LightweightDatabaseClient::SendRequest(const BitStream& request, const SystemAddress& target)
{
    return m_Peer != nullptr && m_Peer->Send(request, HIGH_PRIORITY, RELIABLE_ORDERED, 0, target, false);
}

bool LightweightDatabaseClient::QueryTable(const uint8_t* prefix, const char* table, const char* password,
                                           const SystemAddress& target)
{
    BitStream request;
    WriteDatabaseQuery(request, prefix, table, password);
    return SendRequest(request, target);
}

bool LightweightDatabaseClient::UpdateRow(const uint8_t* prefix, const char* table, const char* password, uint8_t mode,
                                          bool hasRowID, uint32_t rowID, const DatabaseCellUpdate* cells,
                                          uint32_t cellCount, const SystemAddress& target)
{
    BitStream request;
    WriteDatabaseUpdate(request, prefix, table, password, mode, hasRowID, rowID, cells, cellCount);
    return SendRequest(request, target);
}

bool LightweightDatabaseClient::RemoveRow(const char* table, const char* password, uint32_t rowID,
                                          const SystemAddress& target)
{
    BitStream request;
    WriteDatabaseRemove(request, table, password, rowID);
    return SendRequest(request, target);
}
} // namespace RakNetKit
