#pragma once
// The connect requests a host has answered with its ping while their requesters have not answered
// yet: half-open connections, kept apart from the connection slots so that a request that is never
// followed up costs the host no slot. Each entry names the slot the host's pings offer; that slot
// is taken only when the requester answers (its ping echoes the host's session, or its data
// follows), so that only a peer that hears the host becomes a connection.
//
// The table is bounded. An entry is kept for its requester's connect time-out from its latest
// request and no request, however many arrive from however many addresses, pushes it out before
// then: a full table answers no newcomer, whose requester asks again after its own time-out. Past
// its time-out an entry stays until its place is wanted, since a requester that heard the host
// but answers late is still admitted.
//
// Worker thread only (the protocol engine's).

#include <cstdint>
#include <sys/socket.h>

struct HalfOpenRequest
{
    sockaddr_storage m_PeerAddress;
    int32_t m_PeerAddressLength; // 0: the entry is empty
    // The requester's connect time-out from its latest request: until then the entry is kept.
    uint32_t m_Deadline;
    uint32_t m_NextPingTime;
    // The slot the host's pings name as the host's connection id.
    uint16_t m_OfferedConnectionId;
    uint16_t m_PeerConnectionId;
    uint8_t m_PeerSession[2]; // as received
    uint8_t m_OwnSession[2];  // network order, the session the connection keeps when admitted
    uint16_t m_PacketIdCounter;
    // A request through a relay: the relay slots towards the requester and its network id.
    bool m_Relayed;
    uint16_t m_RelaySlots[2];
    uint64_t m_NetworkId;
};

class HalfOpenTable
{
public:
    static constexpr uint32_t kCapacity = 256;

    void Clear();

    // The entry of a requester that asked before: the same address, own connection id and relay
    // slots (null: a direct request). Null when there is none.
    HalfOpenRequest* FindRequester(const sockaddr_storage& address, int32_t addressLength, uint16_t peerId,
                                   const uint16_t* relaySlots);
    // The entry whose offer an answer takes up: the offered slot, the requester's address and its
    // session. Null when there is none.
    HalfOpenRequest* FindOffer(uint16_t offeredId, const sockaddr_storage& address, int32_t addressLength,
                               const uint8_t peerSession[2]);
    // An entry for a new requester: an empty one, else the one longest past its time-out. Null when
    // every entry is within its time-out. The entry's fields are the caller's to fill.
    HalfOpenRequest* Take(uint32_t now);
    void Remove(HalfOpenRequest* entry);

    uint32_t GetCount() const { return m_Count; }
    HalfOpenRequest* begin() { return m_Entries; }
    HalfOpenRequest* end() { return m_Entries + kCapacity; }

private:
    HalfOpenRequest m_Entries[kCapacity];
    uint32_t m_Count = 0;
};
