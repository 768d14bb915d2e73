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

// What a ping carries, from a connection or from a half-open request.
struct PingFields
{
    uint16_t packetId;
    const uint8_t* ownSession;
    uint16_t ownId;
    uint16_t peerId;
    uint32_t echo;
    uint8_t overflowPercent;
    uint8_t lossPercent;
    const uint8_t* peerSession;
    uint32_t sendTime;
    uint32_t hold;
};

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

void ProtocolEngine::ReleaseHalfOpenConnection(ConnectionRecord* record)
{
    *record->m_Error = 0;
    ReleaseConnectionResources(record);
    DrainSendQueue(record);
    record->Reset(GetTimeMs());
    record->SetState(kConnectionFree);
}

uint16_t ProtocolEngine::OfferConnectionSlot()
{
    uint16_t chosen = 0;
    for (uint32_t id = m_Host->GetTopology().m_SpecialCount + 1u; id < m_ConnectionCount; ++id)
    {
        const ConnectionRecord& record = m_Connections[id];
        if (record.GetState() != kConnectionFree)
            continue;
        if (!record.m_Offered)
            return static_cast<uint16_t>(id);
        if (chosen == 0 || SequenceNewer32(m_Connections[chosen].m_LastOffer, record.m_LastOffer))
            chosen = static_cast<uint16_t>(id);
    }
    return chosen;
}

void ProtocolEngine::AcceptConnectRequest(const SystemPacketEntry& request)
{
    const uint8_t* bytes = request.bytes;
    const PacketBuffer* buffer = request.buffer;
    const uint8_t type = bytes[kSystemTypeOffset];
    const uint16_t requesterId = ReadBigEndian16(bytes + kSystemSenderIdOffset);
    const uint32_t now = GetTimeMs();
    // Towards the requester the relay slots go the other way round.
    uint16_t swapped[2] = {0, 0};
    const uint16_t* relaySlots = nullptr;
    if (type == kRelayConnectRequestPacket)
    {
        swapped[0] = ReadBigEndian16(bytes + kRelayRequestSlotsOffset + 2);
        swapped[1] = ReadBigEndian16(bytes + kRelayRequestSlotsOffset);
        relaySlots = swapped;
    }

    uint8_t reason = 0;
    const uint16_t offered = OfferConnectionSlot();
    ConnectionRecord* record = offered != 0 ? GetConnection(offered) : nullptr;
    if (record == nullptr)
    {
        TellStrangerLine(kLineNoFreeSlot);
        reason = kTransportNoResources;
    }
    else
    {
        if (!MatchesEitherByteOrder(ReadBigEndian32(bytes + kRequestVersionOffset), kTransportProtocolVersion))
            reason = kTransportVersionMismatch;
        if (!MatchesEitherByteOrder(ReadBigEndian32(bytes + kRequestCrcOffset), record->m_Config->m_ConfigCrc))
            reason = kTransportCRCMismatch;
    }
    if (reason != 0)
    {
        SendDisconnect(buffer->m_Address, buffer->m_AddressLength, relaySlots, 0, requesterId, nullptr, reason);
        return;
    }

    // Nothing of a direct request is kept: a repeated request is answered afresh, and the same offer
    // comes again within the period. Of a relayed one, what its answer no longer carries is kept
    // under what it does, beside every other relayed request's.
    OfferedRequest offer{&buffer->m_Address, buffer->m_AddressLength, requesterId,
                         {bytes[kSystemSessionOffset], bytes[kSystemSessionOffset + 1]}, relaySlots, offered};
    if (relaySlots != nullptr)
    {
        RelayedOfferBook::Fields fields{{swapped[0], swapped[1]}, ReadLittleEndian64(bytes + kRelayRequestNetworkIdOffset)};
        offer.networkId = fields.networkId;
        if (!m_RelayedOffers.Keep(m_Offers.AnswererTag(offer), m_Offers.SenderTag(offer),
                                  ComesFromOwnRelay(buffer->m_Address, buffer->m_AddressLength), fields, now,
                                  RelayedOfferLifetime()))
        {
            SendDisconnect(buffer->m_Address, buffer->m_AddressLength, relaySlots, 0, requesterId, nullptr,
                           kTransportNoResources);
            return;
        }
    }
    const ConnectOffer made = m_Offers.Make(offer, now);
    record->m_Offered = true;
    record->m_LastOffer = ++m_OfferCount;
    m_OfferLedger.Offered();
    // Nothing has been measured yet: no echo, no drops, and no ping of the requester's was held.
    PingFields ping;
    ping.packetId = made.packetId;
    ping.ownSession = made.session;
    ping.ownId = offered;
    ping.peerId = requesterId;
    ping.echo = 0;
    ping.overflowPercent = 0;
    ping.lossPercent = 0;
    ping.peerSession = offer.requesterSession;
    ping.sendTime = made.token;
    ping.hold = 0;
    SendPingDatagram(ping, buffer->m_Address, buffer->m_AddressLength, relaySlots);
}

void ProtocolEngine::ReportUnansweredOffers(uint32_t now)
{
    uint32_t notTakenUp = 0;
    uint32_t unproven = 0;
    if (m_OfferLedger.Report(now, &notTakenUp, &unproven))
        ConsolePrintf(kUnansweredConnectOffers, notTakenUp, unproven);
}

OfferedRequest ProtocolEngine::DescribeAnswerer(const ConnectionRecord* record, const PacketBuffer* buffer,
                                                const RelayedOfferBook::Fields* relayed) const
{
    const uint8_t* bytes = buffer->Data();
    return OfferedRequest{&buffer->m_Address,
                          buffer->m_AddressLength,
                          ReadBigEndian16(bytes + kSystemSenderIdOffset),
                          {bytes[kSystemSessionOffset], bytes[kSystemSessionOffset + 1]},
                          relayed != nullptr ? relayed->relaySlots : nullptr,
                          record->m_ConnectionId,
                          relayed != nullptr ? relayed->networkId : 0};
}

bool ProtocolEngine::FindAnsweredOffer(const ConnectionRecord* record, const PacketBuffer* buffer, uint32_t now,
                                       ConnectOffer* offer, RelayedOfferBook::Fields* relayed, bool* wasRelayed) const
{
    const uint8_t* bytes = buffer->Data();
    const uint32_t token = ReadBigEndian32(bytes + kPingEchoOffset);
    const uint8_t* echoedSession = bytes + kPingEchoSessionOffset;
    // A requester's first ping goes out before it has our send time to echo (token 0): it is
    // found by its session alone, and admits nobody.
    auto matches = [&](const OfferedRequest& request) {
        return token == 0 ? m_Offers.SessionOnly(request, echoedSession, now)
                          : m_Offers.Find(request, echoedSession, token, now, offer);
    };
    *wasRelayed = false;
    if (matches(DescribeAnswerer(record, buffer, nullptr)))
        return true;
    if (m_RelayedOffers.IsEmpty())
        return false;
    const uint64_t tag = m_Offers.AnswererTag(DescribeAnswerer(record, buffer, nullptr));
    *wasRelayed = m_RelayedOffers.FindUnder(tag, now, RelayedOfferLifetime(), [&](const RelayedOfferBook::Fields& fields) {
        if (!matches(DescribeAnswerer(record, buffer, &fields)))
            return false;
        *relayed = fields;
        return true;
    });
    return *wasRelayed;
}

bool ProtocolEngine::AdmitAnsweringRequester(ConnectionRecord* record, const PacketBuffer* buffer)
{
    const uint8_t* bytes = buffer->Data();
    // Only a ping that echoes the whole offer, its session and its send time, shows that its
    // sender heard it; one that would be dropped (malformed, or beyond what this step can queue)
    // leaves the offer for the next. Data packets carry no echo and never admit.
    if (bytes[kSystemTypeOffset] != kPingPacket || buffer->m_Length != kPingSize || m_Pings.count >= kPingQueueSize)
        return false;
    const uint32_t now = GetTimeMs();
    const uint32_t token = ReadBigEndian32(bytes + kPingEchoOffset);
    ConnectOffer offer;
    RelayedOfferBook::Fields fields{{0, 0}, 0};
    bool relayed = false;
    const bool found = FindAnsweredOffer(record, buffer, now, &offer, &fields, &relayed);
    if (!found || token == 0)
    {
        // Anything but a requester's first ping proved nothing.
        if (!found)
            m_OfferLedger.Unproven();
        return false;
    }

    const uint16_t requesterId = ReadBigEndian16(bytes + kSystemSenderIdOffset);
    const uint16_t* relaySlots = relayed ? fields.relaySlots : nullptr;
    int32_t expected = kConnectionFree;
    if (!record->m_State->compare_exchange_strong(expected, kConnectionClaimed))
    {
        // The slot offered was taken meanwhile (by another requester that answered first, or by
        // a connection of our own): the requester hears that no slot is free.
        TellStrangerLine(kLineNoFreeSlot);
        SendDisconnect(buffer->m_Address, buffer->m_AddressLength, relaySlots, record->m_ConnectionId, requesterId,
                       offer.session, kTransportNoResources);
        return false;
    }
    DrainSendQueue(record);
    record->m_LastReceiveTime = now;
    memcpy(&record->m_PeerAddress, &buffer->m_Address, sizeof(record->m_PeerAddress));
    record->m_PeerAddressLength = buffer->m_AddressLength;
    if (relayed)
    {
        record->m_RelaySlots[0] = fields.relaySlots[0];
        record->m_RelaySlots[1] = fields.relaySlots[1];
        record->m_RelayMode = kRelayRelayed;
        record->m_NetworkId = fields.networkId;
    }
    record->m_PeerConnectionId = requesterId;
    record->m_PeerSession[0] = bytes[kSystemSessionOffset];
    record->m_PeerSession[1] = bytes[kSystemSessionOffset + 1];
    // The requester knows us by the session and packet ids of our offer.
    record->m_OwnSession[0] = offer.session[0];
    record->m_OwnSession[1] = offer.session[1];
    record->m_PacketIdCounter = offer.packetId;
    record->m_OfferProof = offer.token;
    // Other requests offered this slot would now find it taken; once free again it is offered anew.
    record->m_Offered = false;
    m_OfferLedger.TakenUp();
    if (!TimerWheel::IsLinked(&record->m_TimerLinks))
        m_TimerWheel.AddPing(record, record->m_Config->m_MinUpdateTimeout);
    record->SetState(kConnectionAccepting);
    return true;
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
    PingFields ping;
    ping.packetId = ++record->m_PacketIdCounter;
    ping.ownSession = record->m_OwnSession;
    ping.ownId = record->m_ConnectionId;
    ping.peerId = record->m_PeerConnectionId;
    ping.echo = record->m_PeerPingSendTime;
    UpdateDropRates(record);
    ping.overflowPercent = record->m_OverflowDropPercent;
    ping.lossPercent = record->m_NetworkLossPercent;
    ping.peerSession = record->m_PeerSession;
    record->m_PacketsReceivedLastInterval = record->m_PacketsReceivedThisInterval;
    record->m_PacketsReceivedThisInterval = 0;
    record->m_PacketsSentLastInterval = record->m_PacketsSentThisInterval;
    record->m_PacketsSentThisInterval = 0;
    ping.sendTime = GetTimeMs();
    ping.hold = ping.sendTime - record->m_PeerPingReceiveTime;
    SendPingDatagram(ping, record->m_PeerAddress, record->m_PeerAddressLength,
                     record->IsRelayed() ? record->m_RelaySlots : nullptr);
}

void ProtocolEngine::SendPingDatagram(const PingFields& ping, const sockaddr_storage& address, int32_t addressLength,
                                      const uint16_t* relaySlots)
{
    uint8_t* packet = nullptr;
    PacketBuffer* buffer = BeginSystemPacket(relaySlots, kPingSize, &packet);
    if (buffer == nullptr)
        return;
    uint8_t* at = buffer->Data();
    const uint32_t offset = static_cast<uint32_t>(packet - at);
    WriteSystemHeader(packet, kPingPacket, ping.packetId, ping.ownSession, ping.ownId, ping.peerId);
    WriteBigEndian32(packet + kPingEchoOffset, ping.echo);
    packet[kPingOverflowOffset] = ping.overflowPercent;
    packet[kPingLossOffset] = ping.lossPercent;
    // The peer's session goes back with its two bytes the other way round.
    packet[kPingEchoSessionOffset] = ping.peerSession[1];
    packet[kPingEchoSessionOffset + 1] = ping.peerSession[0];
    WriteBigEndian32(packet + kPingSendTimeOffset, ping.sendTime);
    WriteBigEndian32(packet + kPingHoldOffset, ping.hold);
    uint32_t length = offset + kPingSize;
    if (length > kDataHeaderSize)
        SendDatagram(at, static_cast<int>(length), address, addressLength);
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
        // A connection that waits for its first answer knows no peer session yet: anyone's ping
        // comes this far.
        TellStrangerLine(kLineMalformedPing);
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

            // A requester's ping that took up the offer echoes its proof, not a time, and so may
            // the next if it went before our first ping of the connection came; data right behind
            // the admitting ping may have confirmed the connection before the ping is seen here.
            if (echo != 0 && state != kConnectionAccepting && echo != record->m_OfferProof)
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
    if (TimeIsAfter(now, record->m_LastReceiveTime + config.m_DisconnectTimeout) ||
        record->m_RoundTripTime > config.m_DisconnectTimeout)
    {
        char address[HandshakeDetail::kAddressTextSize];
        ConsolePrintf(kDisconnectedByTimeout, record->m_ConnectionId, AddressText(record, address, sizeof(address)));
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
