// How a connection comes up, stays alive and goes down: connection requests with their attempts,
// the acceptance checks, the ping exchange with its round-trip, clock and drop measures, the
// adaptive send interval, the time-outs, and disconnect packets with their reasons.

#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Transport/ProtocolEngine.h"
#include "Runtime/Transport/TransportBuses.h"
#include "Runtime/Transport/TransportConfig.h"
#include "Runtime/Transport/TransportHost.h"
#include "Runtime/Transport/TransportMessages.h"
#include "Runtime/Transport/WireFormat.h"

#include <cstring>

using namespace TransportMessages;

namespace HandshakeDetail
{
// Text of an address for the console lines.
const size_t kAddressTextSize = 1100;

uint32_t AdaptSendInterval(uint32_t interval, bool dropsAboveThreshold, uint32_t minimum)
{
    if (dropsAboveThreshold)
    {
        uint32_t grown = static_cast<uint32_t>(static_cast<float>(interval) * 1.125f);
        return grown == interval ? interval * 2 : grown;
    }
    uint32_t shrunk = static_cast<uint32_t>(static_cast<float>(interval) * 0.875f);
    return shrunk < minimum ? minimum : shrunk;
}

bool IsClosedState(uint32_t state)
{
    return (state & 3u) != 0;
}
} // namespace HandshakeDetail

void ProtocolEngine::RetryConnect(ConnectionRecord* record)
{
    if (record->m_RelayMode == kRelayRequested)
        SendRelayConnectRequest(record);
    else
        SendConnectRequest(record);
}

void ProtocolEngine::SendConnectRequest(ConnectionRecord* record)
{
    // The last attempt is the one that gives up: N attempts send at most N - 1 requests.
    if (record->m_ConnectAttemptsLeft <= 1)
    {
        record->m_ConnectAttemptsLeft = 0;
        char address[HandshakeDetail::kAddressTextSize];
        ConsolePrintf(kCannotConnectAfterAttempts, record->m_Config->m_MaxConnectionAttempt,
                      AddressText(record, address, sizeof(address)));
        CloseWithError(record, kTransportTimeout);
        return;
    }
    --record->m_ConnectAttemptsLeft;

    uint8_t* packet = nullptr;
    if (PacketBuffer* buffer = BeginSystemPacket(record, kRelayConnectRequestSize, &packet))
    {
        uint8_t* at = buffer->Data();
        const uint32_t offset = static_cast<uint32_t>(packet - at);
        const uint8_t type = record->IsRelayed() ? kRelayConnectRequestPacket : kConnectRequestPacket;
        WriteSystemHeader(packet, type, ++record->m_PacketIdCounter, record->m_OwnSession, record->m_ConnectionId,
                          record->m_PeerConnectionId);
        WriteBigEndian32(packet + kRequestVersionOffset, kTransportProtocolVersion);
        WriteBigEndian32(packet + kRequestCrcOffset, record->m_Config->m_ConfigCrc);
        uint32_t length = offset + kConnectRequestSize;
        if (type == kRelayConnectRequestPacket)
        {
            WriteBigEndian16(packet + kRelayRequestSlotsOffset, record->m_RelaySlots[0]);
            WriteBigEndian16(packet + kRelayRequestSlotsOffset + 2, record->m_RelaySlots[1]);
            WriteLittleEndian64(packet + kRelayRequestNetworkIdOffset, record->m_NetworkId);
            length = offset + kRelayConnectRequestSize;
        }
        if (length > kDataHeaderSize)
            SendDatagram(at, static_cast<int>(length), record->m_PeerAddress, record->m_PeerAddressLength);
        ReleasePacketBuffer(buffer, kWorkerSide);
    }
    m_TimerWheel.AddConnection(record, record->m_Config->m_ConnectTimeout);
}

ConnectionRecord* ProtocolEngine::FindAcceptingConnection(const sockaddr_storage& address, int32_t addressLength,
                                                          uint16_t peerId)
{
    for (uint16_t id = 1; id < m_ConnectionCount; ++id)
    {
        ConnectionRecord& record = m_Connections[id];
        if (record.GetState() == kConnectionAccepting && record.m_PeerConnectionId == peerId &&
            SameSocketAddress(record.m_PeerAddress, record.m_PeerAddressLength, address, addressLength))
            return &record;
    }
    return nullptr;
}

bool ProtocolEngine::HasHalfOpenConnection() const
{
    for (uint16_t id = 1; id < m_ConnectionCount; ++id)
    {
        if (m_Connections[id].GetState() == kConnectionAccepting)
            return true;
    }
    return false;
}

void ProtocolEngine::ReleaseHalfOpenConnection(ConnectionRecord* record)
{
    *record->m_Error = 0;
    ReleaseConnectionResources(record);
    DrainSendQueue(record);
    record->Reset(GetTimeMs());
    record->SetState(kConnectionFree);
}

void ProtocolEngine::AcceptConnectRequest(const SystemPacketEntry& request)
{
    const uint8_t* bytes = request.bytes;
    const PacketBuffer* buffer = request.buffer;
    const uint8_t type = bytes[kSystemTypeOffset];
    const uint16_t requesterId = ReadBigEndian16(bytes + kSystemSenderIdOffset);

    // A peer repeats its request until it hears from us: a request from a peer whose request we
    // accepted already is answered with that connection's ping again instead of a second slot.
    if (ConnectionRecord* accepting = FindAcceptingConnection(buffer->m_Address, buffer->m_AddressLength, requesterId))
    {
        SendPing(accepting);
        return;
    }

    uint8_t reason = 0;
    uint16_t id = m_Host->ClaimConnectionSlot(0);
    ConnectionRecord* record = id != 0 ? GetConnection(id) : nullptr;
    if (record == nullptr)
    {
        ConsolePrintf("%s", kNoFreeSlotForIncoming);
        // A slot held by a handshake that has not finished is free again within the connect
        // time-out; the requester asks again after its own, so it is not turned away for good
        // because of a request that may never complete.
        if (HasHalfOpenConnection())
            return;
        reason = kTransportNoResources;
    }
    else
    {
        if (!MatchesEitherByteOrder(ReadBigEndian32(bytes + kRequestVersionOffset), kTransportProtocolVersion))
        {
            record->SetState(kConnectionFree);
            reason = kTransportVersionMismatch;
        }
        if (!MatchesEitherByteOrder(ReadBigEndian32(bytes + kRequestCrcOffset), record->m_Config->m_ConfigCrc))
        {
            record->SetState(kConnectionFree);
            reason = kTransportCRCMismatch;
        }
    }

    if (reason != 0)
    {
        uint16_t swapped[2];
        const uint16_t* slots = nullptr;
        if (type == kRelayConnectRequestPacket)
        {
            swapped[0] = ReadBigEndian16(bytes + kRelayRequestSlotsOffset + 2);
            swapped[1] = ReadBigEndian16(bytes + kRelayRequestSlotsOffset);
            slots = swapped;
        }
        SendDisconnect(buffer->m_Address, buffer->m_AddressLength, slots, 0, requesterId, nullptr, reason);
        return;
    }

    DrainSendQueue(record);
    record->m_LastReceiveTime = GetTimeMs();
    record->m_AcceptTime = record->m_LastReceiveTime;
    memcpy(&record->m_PeerAddress, &buffer->m_Address, sizeof(record->m_PeerAddress));
    record->m_PeerAddressLength = buffer->m_AddressLength;
    if (type == kRelayConnectRequestPacket)
    {
        record->m_RelaySlots[0] = ReadBigEndian16(bytes + kRelayRequestSlotsOffset + 2);
        record->m_RelaySlots[1] = ReadBigEndian16(bytes + kRelayRequestSlotsOffset);
        record->m_RelayMode = kRelayRelayed;
        record->m_NetworkId = ReadLittleEndian64(bytes + kRelayRequestNetworkIdOffset);
    }
    record->m_PeerConnectionId = requesterId;
    record->m_PeerSession[0] = bytes[kSystemSessionOffset];
    record->m_PeerSession[1] = bytes[kSystemSessionOffset + 1];
    SendPing(record);
    if (!TimerWheel::IsLinked(&record->m_TimerLinks))
        m_TimerWheel.AddPing(record, record->m_Config->m_MinUpdateTimeout);
    record->SetState(kConnectionAccepting);
}

void ProtocolEngine::ProcessConnectRequests()
{
    for (uint32_t i = 0; i < m_ConnectRequests.count; ++i)
    {
        AcceptConnectRequest(m_ConnectRequests.entries[i]);
        ReleasePacketBuffer(m_ConnectRequests.entries[i].buffer, kWorkerSide);
    }
    m_ConnectRequests.count = 0;
}

void ProtocolEngine::UpdateDropRates(ConnectionRecord* record)
{
    if (record->m_ReceivedMessageBytes == 0)
    {
        record->m_OverflowDropPercent = 0;
        return;
    }
    record->m_OverflowDropPercent = static_cast<uint8_t>(static_cast<float>(record->m_OverflowDroppedBytes) /
                                                         static_cast<float>(record->m_ReceivedMessageBytes) * 100.0f);
    record->m_ReceivedMessageBytes = 0;
    record->m_OverflowDroppedBytes = 0;
    if (record->m_PacketsExpected > 100)
    {
        record->m_NetworkLossPercent = static_cast<uint8_t>(static_cast<float>(record->m_PacketsLost) /
                                                            static_cast<float>(record->m_PacketsExpected) * 100.0f);
        record->m_PacketsLost = 0;
        record->m_PacketsExpected = 0;
    }
}

void ProtocolEngine::SendPing(ConnectionRecord* record)
{
    uint8_t* packet = nullptr;
    PacketBuffer* buffer = BeginSystemPacket(record, kPingSize, &packet);
    if (buffer == nullptr)
        return;
    uint8_t* at = buffer->Data();
    const uint32_t offset = static_cast<uint32_t>(packet - at);
    WriteSystemHeader(packet, kPingPacket, ++record->m_PacketIdCounter, record->m_OwnSession, record->m_ConnectionId,
                      record->m_PeerConnectionId);
    WriteBigEndian32(packet + kPingEchoOffset, record->m_PeerPingSendTime);
    UpdateDropRates(record);
    packet[kPingOverflowOffset] = record->m_OverflowDropPercent;
    packet[kPingLossOffset] = record->m_NetworkLossPercent;
    // The peer's session goes back with its two bytes the other way round.
    packet[kPingEchoSessionOffset] = record->m_PeerSession[1];
    packet[kPingEchoSessionOffset + 1] = record->m_PeerSession[0];
    record->m_PacketsReceivedLastInterval = record->m_PacketsReceivedThisInterval;
    record->m_PacketsReceivedThisInterval = 0;
    record->m_PacketsSentLastInterval = record->m_PacketsSentThisInterval;
    record->m_PacketsSentThisInterval = 0;
    uint32_t now = GetTimeMs();
    WriteBigEndian32(packet + kPingSendTimeOffset, now);
    WriteBigEndian32(packet + kPingHoldOffset, now - record->m_PeerPingReceiveTime);
    uint32_t length = offset + kPingSize;
    if (length > kDataHeaderSize)
        SendDatagram(at, static_cast<int>(length), record->m_PeerAddress, record->m_PeerAddressLength);
    ReleasePacketBuffer(buffer, kWorkerSide);
}

void ProtocolEngine::QueuePing(ConnectionRecord* record, PacketBuffer* buffer, uint8_t* bytes)
{
    uint32_t lost = 0;
    if (record->m_PacketWindow.TestAndRecord(ReadBigEndian16(bytes + kSystemPacketIdOffset), &lost))
    {
        ConsolePrintf(kPacketAlreadyReceived, record->m_ConnectionId);
        return;
    }
    record->m_PacketsLost += lost;
    record->m_PacketsExpected += lost + 1;
    uint32_t now = GetTimeMs();
    record->m_LastReceiveTime = now;
    if (buffer->m_Length != kPingSize)
    {
        ConsolePrintf("%s", kMalformedPing);
        return;
    }
    buffer->m_ReceiveTime = now;
    if (m_Pings.count >= kPingQueueSize)
        return;
    RetainPacketBuffer(buffer);
    m_Pings.entries[m_Pings.count++] = SystemPacketEntry{record, buffer, bytes};
}

void ProtocolEngine::ProcessPings()
{
    for (uint32_t i = 0; i < m_Pings.count; ++i)
    {
        ConnectionRecord* record = m_Pings.entries[i].record;
        PacketBuffer* buffer = m_Pings.entries[i].buffer;
        const uint8_t* bytes = m_Pings.entries[i].bytes;
        uint32_t state = record->GetState();
        // A connection closed earlier in this step (by a disconnect, or another ping) has a new
        // session and takes no more pings; the echo test would refuse it as well.
        bool echoMatches = bytes[kPingEchoSessionOffset] == record->m_OwnSession[1] &&
                           bytes[kPingEchoSessionOffset + 1] == record->m_OwnSession[0];
        if (!HandshakeDetail::IsClosedState(state) && echoMatches)
        {
            const uint32_t peerSendTime = ReadBigEndian32(bytes + kPingSendTimeOffset);
            const uint32_t echo = ReadBigEndian32(bytes + kPingEchoOffset);
            const uint32_t hold = ReadBigEndian32(bytes + kPingHoldOffset);
            const uint32_t receiveTime = buffer->m_ReceiveTime;

            if (state == kConnectionAccepting || state == kConnectionConnecting)
            {
                TimerWheel::Unlink(&record->m_TimerLinks);
                if (record->m_PeerConnectionId == 0)
                {
                    record->m_PeerConnectionId = ReadBigEndian16(bytes + kSystemSenderIdOffset);
                    record->m_PeerSession[0] = bytes[kSystemSessionOffset];
                    record->m_PeerSession[1] = bytes[kSystemSessionOffset + 1];
                }
                SendPing(record);
                m_TimerWheel.AddPing(record, record->m_Config->m_ReducedPingTimeout);
                ConfirmConnection(record, ReadBigEndian16(bytes + kSystemPacketIdOffset));
            }

            record->m_PeerPingSendTime = peerSendTime;
            record->m_PeerPingReceiveTime = receiveTime;

            if (echo != 0)
            {
                uint32_t sinceEcho = receiveTime - echo;
                if (sinceEcho > hold)
                {
                    uint32_t sample = sinceEcho - hold;
                    record->m_RoundTripTime = static_cast<uint32_t>(static_cast<float>(record->m_RoundTripTime) * 0.875f +
                                                                    static_cast<float>(sample) * 0.125f);
                    // The first sample sets the minimum: a minimum of 0 means none was measured yet.
                    if (record->m_MinRoundTripTime == 0 || sample <= record->m_MinRoundTripTime)
                    {
                        record->m_MinRoundTripTime = sample;
                        record->m_ClockOffset = receiveTime - peerSendTime - sample / 2;
                    }
                }
                else
                {
                    record->m_RoundTripTime =
                        static_cast<uint32_t>(static_cast<float>(record->m_RoundTripTime) * 0.875f);
                    record->m_MinRoundTripTime = 0;
                    record->m_ClockOffset = receiveTime - peerSendTime;
                }
            }

            record->m_PeerOverflowDropPercent = bytes[kPingOverflowOffset];
            record->m_PeerNetworkLossPercent = bytes[kPingLossOffset];
            const RuntimeConnectionConfig& config = *record->m_Config;
            bool drops = record->m_PeerOverflowDropPercent > config.m_OverflowDropThreshold ||
                         record->m_PeerNetworkLossPercent > config.m_NetworkDropThreshold;
            record->m_SendInterval =
                HandshakeDetail::AdaptSendInterval(record->m_SendInterval, drops, config.m_MinUpdateTimeout);
            if (record->m_SendInterval > config.m_DisconnectTimeout)
                CloseWithError(record, kTransportTimeout);
        }
        ReleasePacketBuffer(buffer, kWorkerSide);
    }
    m_Pings.count = 0;
}

void ProtocolEngine::ConfirmConnection(ConnectionRecord* record, uint16_t packetId)
{
    if (record->IsRelayed())
    {
        record->m_HeaderSize = static_cast<uint16_t>(record->m_HeaderSize + kRelayPrefixSize);
        record->m_HeaderOffset = kRelayPrefixSize;
    }
    record->m_PacketWindow.Start(packetId);
    record->SetState(kConnectionConnectPending);
    PostSystemEvent(record);
}

void ProtocolEngine::HandlePingTimer(ConnectionRecord* record, uint32_t now)
{
    uint32_t state = record->GetState();
    if ((state & (kConnectionConnecting | kConnectionConnectPending)) == 0)
        return;
    const RuntimeConnectionConfig& config = *record->m_Config;
    const bool silent = TimeIsAfter(now, record->m_LastReceiveTime + config.m_DisconnectTimeout) ||
                        record->m_RoundTripTime > config.m_DisconnectTimeout;
    // A request that was never followed by the peer's ping or data holds its slot only as long as
    // a connection attempt waits for an answer, not as long as a silent connection is kept.
    const bool halfOpenTooLong =
        state == kConnectionAccepting && TimeIsAfter(now, record->m_AcceptTime + config.m_ConnectTimeout);
    if (silent || halfOpenTooLong)
    {
        char address[HandshakeDetail::kAddressTextSize];
        ConsolePrintf(kDisconnectedByTimeout, record->m_ConnectionId, AddressText(record, address, sizeof(address)));
        if (state == kConnectionAccepting)
            ReleaseHalfOpenConnection(record);
        else
            CloseWithError(record, kTransportTimeout);
        return;
    }
    SendPing(record);
    if (state == kConnectionAccepting)
    {
        m_TimerWheel.AddPing(record, config.m_ReducedPingTimeout);
    }
    else if (record->m_ReducedPingsLeft > 0)
    {
        --record->m_ReducedPingsLeft;
        m_TimerWheel.AddPing(record, config.m_ReducedPingTimeout);
    }
    else
    {
        m_TimerWheel.AddPing(record, config.m_PingTimeout);
    }
}

void ProtocolEngine::SendDisconnect(const sockaddr_storage& address, int32_t addressLength, const uint16_t* relaySlots,
                                    uint16_t ownId, uint16_t peerId, const uint8_t* session, uint8_t reason)
{
    PacketBuffer* buffer = TakeSendBuffer(kDisconnectSize + kRelayPrefixSize);
    if (buffer == nullptr)
        return;
    uint8_t* at = buffer->Data();
    uint32_t offset = 0;
    if (relaySlots != nullptr)
    {
        WriteBigEndian16(at, relaySlots[0]);
        WriteBigEndian16(at + 2, relaySlots[1]);
        offset = kRelayPrefixSize;
    }
    uint8_t* packet = at + offset;
    WriteSystemHeader(packet, kDisconnectPacket, 0, session, ownId, peerId);
    // The version with its bytes the other way round; receivers do not read it.
    packet[kRequestVersionOffset] = 0x01;
    packet[kRequestVersionOffset + 1] = 0x00;
    packet[kRequestVersionOffset + 2] = 0x01;
    packet[kRequestVersionOffset + 3] = 0x00;
    packet[kDisconnectReasonOffset] = reason;
    uint32_t length = offset + kDisconnectSize;
    if (length > kDataHeaderSize)
        SendDatagram(at, static_cast<int>(length), address, addressLength);
    ReleasePacketBuffer(buffer, kWorkerSide);
}

void ProtocolEngine::SendDisconnectIfConnected(ConnectionRecord* record)
{
    uint32_t state = record->GetState();
    if (state != kConnectionDisconnectRequested)
    {
        ConsolePrintf(kDisconnectNotInProperState, record->m_ConnectionId, static_cast<int>(state));
        return;
    }
    SendDisconnect(record->m_PeerAddress, record->m_PeerAddressLength, record->IsRelayed() ? record->m_RelaySlots : nullptr,
                   record->m_ConnectionId, record->m_PeerConnectionId, record->m_OwnSession, 0);
}

void ProtocolEngine::ProcessDisconnects()
{
    for (uint32_t i = 0; i < m_Disconnects.count; ++i)
    {
        ConnectionRecord* record = m_Disconnects.entries[i].record;
        PacketBuffer* buffer = m_Disconnects.entries[i].buffer;
        const uint8_t reason = m_Disconnects.entries[i].bytes[kDisconnectReasonOffset];
        if (record != nullptr && !HandshakeDetail::IsClosedState(record->GetState()))
        {
            switch (reason)
            {
            case 0:
                break;
            case kTransportNoResources:
                ConsolePrintf("%s", kPeerWithoutFreeResources);
                *record->m_Error = kTransportNoResources;
                break;
            case kTransportVersionMismatch:
                ConsolePrintf("%s", kLibraryVersionMismatch);
                *record->m_Error = kTransportVersionMismatch;
                break;
            case kTransportCRCMismatch:
                ConsolePrintf("%s", kChannelConfigurationMismatch);
                *record->m_Error = kTransportCRCMismatch;
                break;
            default:
                ConsolePrintf("%s", kHackAttackInDisconnect);
                *record->m_Error = kTransportBadMessage;
                break;
            }
            ReleasePacketBuffer(buffer, kWorkerSide);
            buffer = nullptr;
            // A peer that takes its own request back before the handshake ends leaves as quietly as
            // one that never answers.
            if (record->GetState() == kConnectionAccepting)
                ReleaseHalfOpenConnection(record);
            else
                CloseConnection(record);
        }
        ReleasePacketBuffer(buffer, kWorkerSide);
    }
    m_Disconnects.count = 0;
}
