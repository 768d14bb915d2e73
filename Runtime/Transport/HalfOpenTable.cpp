#include "Runtime/Transport/HalfOpenTable.h"

#include "Runtime/Transport/ConnectionRecord.h"
#include "Runtime/Transport/TransportUtilities.h"

#include <cstring>

void HalfOpenTable::Clear()
{
    for (HalfOpenRequest& entry : m_Entries)
        entry.m_PeerAddressLength = 0;
    m_Count = 0;
}

HalfOpenRequest* HalfOpenTable::FindRequester(const sockaddr_storage& address, int32_t addressLength,
                                              uint16_t peerId, const uint16_t* relaySlots)
{
    if (m_Count == 0)
        return nullptr;
    for (HalfOpenRequest& entry : m_Entries)
    {
        if (entry.m_PeerAddressLength == 0 || entry.m_PeerConnectionId != peerId ||
            entry.m_Relayed != (relaySlots != nullptr))
            continue;
        if (relaySlots != nullptr &&
            (entry.m_RelaySlots[0] != relaySlots[0] || entry.m_RelaySlots[1] != relaySlots[1]))
            continue;
        if (SameSocketAddress(entry.m_PeerAddress, entry.m_PeerAddressLength, address, addressLength))
            return &entry;
    }
    return nullptr;
}

HalfOpenRequest* HalfOpenTable::FindOffer(uint16_t offeredId, const sockaddr_storage& address, int32_t addressLength,
                                          const uint8_t peerSession[2])
{
    if (m_Count == 0)
        return nullptr;
    for (HalfOpenRequest& entry : m_Entries)
    {
        if (entry.m_PeerAddressLength != 0 && entry.m_OfferedConnectionId == offeredId &&
            entry.m_PeerSession[0] == peerSession[0] && entry.m_PeerSession[1] == peerSession[1] &&
            SameSocketAddress(entry.m_PeerAddress, entry.m_PeerAddressLength, address, addressLength))
            return &entry;
    }
    return nullptr;
}

HalfOpenRequest* HalfOpenTable::Take(uint32_t now)
{
    HalfOpenRequest* longestExpired = nullptr;
    for (HalfOpenRequest& entry : m_Entries)
    {
        if (entry.m_PeerAddressLength == 0)
        {
            ++m_Count;
            return &entry;
        }
        if (TimeIsAfter(now, entry.m_Deadline) &&
            (longestExpired == nullptr || TimeIsAfter(longestExpired->m_Deadline, entry.m_Deadline)))
            longestExpired = &entry;
    }
    return longestExpired;
}

void HalfOpenTable::Remove(HalfOpenRequest* entry)
{
    if (entry->m_PeerAddressLength == 0)
        return;
    entry->m_PeerAddressLength = 0;
    --m_Count;
}
