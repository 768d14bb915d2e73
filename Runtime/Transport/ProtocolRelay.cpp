// The engine's side of relay servers: the host's registration with its retries, keep-alives and
// deregistration, the relay attempts of a connection made through a relay, and the relay's replies
// and host disconnects. A relay's packet is obeyed only when it comes from that relay: the host
// record's relay address for the host's own registration, the connection's peer address (which is
// the relay's) for a connection.

#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Transport/ProtocolEngine.h"
#include "Runtime/Transport/TransportBuses.h"
#include "Runtime/Transport/TransportConfig.h"
#include "Runtime/Transport/TransportLogging.h"
#include "Runtime/Transport/TransportMessages.h"
#include "Runtime/Transport/WireFormat.h"

using namespace TransportMessages;

namespace RelayDetail
{
const size_t kRelayAddressTextSize = 1100;

int32_t LoadRelayHostState(const RelayHostRecord& record)
{
    return record.m_State.load(std::memory_order_acquire);
}

void StoreRelayHostState(RelayHostRecord& record, int32_t state)
{
    record.m_State.store(state, std::memory_order_release);
}
} // namespace RelayDetail

void ProtocolEngine::SendRelayRequest(const sockaddr_storage& address, int32_t addressLength, uint64_t networkId,
                                      uint64_t sourceId, uint16_t nodeId, uint16_t connectionId)
{
    PacketBuffer* buffer = TakeSendBuffer(kRelayRequestSize);
    if (buffer == nullptr)
        return;
    uint8_t* at = buffer->Data();
    at[0] = 0;
    at[1] = 0;
    at[2] = kRelayRequestPacket;
    at[3] = 0x00;
    at[4] = 0x01;
    at[5] = 0x01;
    at[6] = 0x00;
    WriteLittleEndian64(at + 7, networkId);
    WriteLittleEndian64(at + 15, sourceId);
    WriteBigEndian16(at + 23, nodeId);
    WriteBigEndian16(at + 25, connectionId);
    SendDatagram(at, kRelayRequestSize, address, addressLength);
    ReleasePacketBuffer(buffer, kWorkerSide);
}

void ProtocolEngine::SendRelayShortPacket(uint8_t type, uint16_t nodeId)
{
    PacketBuffer* buffer = TakeSendBuffer(kRelayShortPacketSize);
    if (buffer == nullptr)
        return;
    uint8_t* at = buffer->Data();
    at[0] = 0;
    at[1] = 0;
    at[2] = type;
    WriteBigEndian16(at + 3, nodeId);
    SendDatagram(at, kRelayShortPacketSize, m_RelayHost->m_RelayAddress, m_RelayHost->m_RelayAddressLength);
    ReleasePacketBuffer(buffer, kWorkerSide);
}

void ProtocolEngine::UpdateRelayHost()
{
    if (m_RelayHost == nullptr)
        return;
    RelayHostRecord& relay = *m_RelayHost;
    const uint32_t now = GetTimeMs();
    switch (RelayDetail::LoadRelayHostState(relay))
    {
    case kRelayHostRegistering:
        if (now - relay.m_LastSendTime <= m_RelayResendTimeout)
            return;
        if (relay.m_AttemptsLeft <= 1)
        {
            relay.m_AttemptsLeft = 0;
            RelayDetail::StoreRelayHostState(relay, kRelayHostClosed);
            LogTransportWarning(kCannotConnectToRelayHost, m_MaxConnectionAttempt);
            return;
        }
        --relay.m_AttemptsLeft;
        relay.m_LastSendTime = now;
        SendRelayRequest(relay.m_RelayAddress, relay.m_RelayAddressLength, relay.m_NetworkId, relay.m_SourceId,
                         relay.m_NodeId, 0);
        break;
    case kRelayHostConnectPending:
    case kRelayHostConnected:
        if (now - relay.m_LastSendTime <= m_RelayKeepAliveTimeout || m_Buses->m_SentPackets.IsOverCapacity())
            return;
        relay.m_LastSendTime = now;
        SendRelayShortPacket(kRelayKeepAlivePacket, relay.m_AssignedNodeId);
        break;
    case kRelayHostDisconnectRequested:
        if (relay.m_AssignedNodeId != 0)
            SendRelayShortPacket(kRelayDeregisterPacket, relay.m_AssignedNodeId);
        RelayDetail::StoreRelayHostState(relay, kRelayHostClosed);
        break;
    default:
        break;
    }
}

void ProtocolEngine::SendRelayConnectRequest(ConnectionRecord* record)
{
    if (record->m_RelayAttemptsLeft <= 1)
    {
        record->m_RelayAttemptsLeft = 0;
        char address[RelayDetail::kRelayAddressTextSize];
        ConsolePrintf(kCannotConnectToRelay, record->m_Config->m_MaxConnectionAttempt,
                      AddressText(record, address, sizeof(address)));
        CloseWithError(record, kTransportTimeout);
        return;
    }
    --record->m_RelayAttemptsLeft;
    SendRelayRequest(record->m_PeerAddress, record->m_PeerAddressLength, record->m_NetworkId, record->m_SourceId,
                     record->m_NodeId, record->m_ConnectionId);
    m_TimerWheel.AddConnection(record, m_RelayResendTimeout);
}

void ProtocolEngine::HandleRelayReply(PacketBuffer* buffer)
{
    const uint8_t* bytes = buffer->Data();
    const uint8_t errorCode = bytes[3];
    const uint16_t connectionId = ReadBigEndian16(bytes + 4);
    const uint16_t slotA = ReadBigEndian16(bytes + 6);
    const uint16_t slotB = ReadBigEndian16(bytes + 8);

    if (connectionId != 0)
    {
        if (connectionId >= m_ConnectionCount)
        {
            // No record names the sender to compare: anyone may send this.
            TellStrangerLine(kLineRelayReplyOutOfRange);
            return;
        }
        ConnectionRecord* record = &m_Connections[connectionId];
        if (!SameSocketAddress(record->m_PeerAddress, record->m_PeerAddressLength, buffer->m_Address,
                               buffer->m_AddressLength))
            return;
        if (errorCode != 0)
        {
            ConsolePrintf(kRelayConnectionFailed, connectionId, errorCode);
            CloseConnection(record);
            return;
        }
        if (record->m_RelayMode == kRelayRequested)
        {
            record->m_RelaySlots[0] = slotB;
            if (record->m_RelaySlots[1] == 0)
                record->m_RelaySlots[1] = slotA;
            record->m_RelayMode = kRelayRelayed;
        }
        else if (record->m_RelayMode != kRelayRelayed)
        {
            ConsolePrintf(kRelayReplyWrongState, connectionId, static_cast<int>(record->m_RelayMode));
        }
        return;
    }

    if (m_RelayHost == nullptr)
        return;
    RelayHostRecord& relay = *m_RelayHost;
    if (RelayDetail::LoadRelayHostState(relay) != kRelayHostRegistering ||
        !SameSocketAddress(relay.m_RelayAddress, relay.m_RelayAddressLength, buffer->m_Address,
                           buffer->m_AddressLength))
        return;
    if (errorCode != 0)
    {
        ConsolePrintf(kHostRelayRequestFailed, errorCode);
        RelayDetail::StoreRelayHostState(relay, kRelayHostClosed);
        return;
    }
    if (slotA != slotB)
    {
        ConsolePrintf("%s", kHostRelayNodeIdMismatch);
        RelayDetail::StoreRelayHostState(relay, kRelayHostClosed);
        return;
    }
    relay.m_AssignedNodeId = slotA;
    RelayDetail::StoreRelayHostState(relay, kRelayHostConnectPending);
}

void ProtocolEngine::HandleRelayHostDisconnect(PacketBuffer* buffer)
{
    if (m_RelayHost == nullptr)
        return;
    RelayHostRecord& relay = *m_RelayHost;
    if (!SameSocketAddress(relay.m_RelayAddress, relay.m_RelayAddressLength, buffer->m_Address, buffer->m_AddressLength))
        return;
    int32_t state = RelayDetail::LoadRelayHostState(relay);
    if ((state & 8) == 0)
    {
        ConsolePrintf("%s", kHostAlreadyDisconnected);
        return;
    }
    uint64_t networkId = ReadLittleEndian64(buffer->Data() + 3);
    if (networkId != relay.m_NetworkId)
    {
        ConsolePrintf(kRelayNetworkMismatch, static_cast<unsigned long long>(networkId),
                      static_cast<unsigned long long>(relay.m_NetworkId));
        return;
    }
    RelayDetail::StoreRelayHostState(relay, kRelayHostClosed);
}

bool ProtocolEngine::ComesFromOwnRelay(const sockaddr_storage& address, int32_t addressLength) const
{
    if (m_RelayHost == nullptr)
        return false;
    // The user side writes the relay's address only while the record is idle, before its state
    // becomes 4; from then until the engine closes it the address stands.
    const int32_t state = RelayDetail::LoadRelayHostState(*m_RelayHost);
    if (state != kRelayHostRegistering && state != kRelayHostConnectPending && state != kRelayHostConnected)
        return false;
    return SameSocketAddress(m_RelayHost->m_RelayAddress, m_RelayHost->m_RelayAddressLength, address, addressLength);
}
