// How datagrams become work: system packets into the queues of the handshake and the relay
// handling, broadcasts into events, data packets into acknowledgements of the send window and
// into events for the user side, with the duplicate, ordering, latest-only and fragment rules of
// each QoS. Every length is checked against what arrived before a byte is read.

#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Transport/ProtocolEngine.h"
#include "Runtime/Transport/TransportBuses.h"
#include "Runtime/Transport/TransportConfig.h"
#include "Runtime/Transport/TransportHost.h"
#include "Runtime/Transport/TransportLibrary.h"
#include "Runtime/Transport/TransportMessages.h"
#include "Runtime/Transport/WireFormat.h"

#include <cstring>
#include <netinet/in.h>

using namespace TransportMessages;

namespace ReceiveDetail
{
uint64_t WindowBits(uint32_t window)
{
    return window >= 64 ? ~static_cast<uint64_t>(0) : ((static_cast<uint64_t>(1) << window) - 1);
}

template<uint32_t Capacity, class Queue>
bool Enqueue(Queue& queue, ConnectionRecord* record, PacketBuffer* buffer)
{
    if (queue.count >= Capacity)
        return false;
    RetainPacketBuffer(buffer);
    queue.entries[queue.count++] = SystemPacketEntry{record, buffer, buffer->Data()};
    return true;
}

void ReplacePort(sockaddr_storage& address, const uint8_t* portBytes)
{
    // The port travels big-endian, which is the order the socket address keeps it in.
    if (address.ss_family == AF_INET)
        memcpy(&reinterpret_cast<sockaddr_in&>(address).sin_port, portBytes, 2);
    else if (address.ss_family == AF_INET6)
        memcpy(&reinterpret_cast<sockaddr_in6&>(address).sin6_port, portBytes, 2);
}
} // namespace ReceiveDetail

void ProtocolEngine::ReceivePackets(uint16_t* budget)
{
    if (m_Socket == nullptr && m_Hooks.receive == nullptr)
        return;
    MessageBus& bus = m_Buses->m_ReceivedMessages;
    if (!m_SpareBufferTaken)
    {
        m_SpareBufferTaken = true;
        m_SpareBuffer = TakePacketBuffer(bus, m_LargestPacketSize);
    }

    while (*budget != 0)
    {
        if (bus.IsOverCapacity())
        {
            TellStrangerLine(kLineReceiveBuffersExhausted);
            if (m_SpareBuffer == nullptr)
                return;
            sockaddr_storage ignored;
            int32_t ignoredLength;
            if (ReceiveDatagram(m_SpareBuffer->Data(), m_SpareBuffer->m_Capacity, &ignored, &ignoredLength) <= 0)
                return;
            --*budget;
            continue;
        }

        PacketBuffer* buffer = TakePacketBuffer(bus, m_LargestPacketSize);
        if (buffer == nullptr)
            return;
        int32_t addressLength = 0;
        int length = ReceiveDatagram(buffer->Data(), buffer->m_Capacity, &buffer->m_Address, &addressLength);
        if (length <= 0)
        {
            ReleasePacketBuffer(buffer, kWorkerSide);
            return;
        }
        --*budget;
        if (length > buffer->m_Capacity)
            length = buffer->m_Capacity;
        buffer->m_Length = static_cast<uint16_t>(length);
        buffer->m_TotalLength = static_cast<uint32_t>(length);
        buffer->m_AddressLength = addressLength;

        const uint8_t* bytes = buffer->Data();
        if (static_cast<uint32_t>(length) < kDataHeaderSize)
        {
            TellStrangerLine(kLineShorterThanHeader);
        }
        else
        {
            uint16_t connectionId = ReadBigEndian16(bytes);
            if (connectionId == 0)
                HandleSystemPacket(buffer);
            else if (connectionId >= m_ConnectionCount)
                TellStrangerLine(kLineWrongConnectionInUserPacket);
            else
                HandleDataPacket(&m_Connections[connectionId], buffer);
        }
        ReleasePacketBuffer(buffer, kWorkerSide);
    }
}

void ProtocolEngine::HandleSystemPacket(PacketBuffer* buffer)
{
    const uint8_t* bytes = buffer->Data();
    const uint32_t length = buffer->m_Length;
    const uint8_t type = bytes[kSystemTypeOffset];
    if (type == kBroadcastPacket)
    {
        HandleBroadcast(buffer);
        return;
    }
    if (length < kMinSystemPacketSize)
    {
        TellStrangerLine(kLineSystemPacketTooShort);
        return;
    }
    if (type == kRelayRequestPacket)
    {
        if (length != kRelayReplySize)
            TellStrangerLine(kLineMalformedRelayConnection);
        else
            HandleRelayReply(buffer);
        return;
    }
    if (type == kRelayDeregisterPacket)
    {
        if (length != kRelayHostDisconnectSize)
            TellStrangerLine(kLineMalformedRelayDisconnection);
        else
            HandleRelayHostDisconnect(buffer);
        return;
    }
    if (type < kConnectRequestPacket || type > kPingPacket)
    {
        TellStrangerLine(kLineUnknownSystemRequest);
        return;
    }
    // Types 1 to 4 read their header through offset 10 and their own fields beyond it.
    if (length < GetSystemPacketMinimumSize(type))
    {
        TellStrangerLine(kLineSystemPacketTooShort);
        return;
    }

    const uint16_t receiverId = ReadBigEndian16(bytes + kSystemReceiverIdOffset);
    if (receiverId >= m_ConnectionCount)
    {
        TellStrangerLine(kLineSystemPacketWrongConnection);
        return;
    }
    ConnectionRecord* record = nullptr;
    if (receiverId != 0)
    {
        record = &m_Connections[receiverId];
        const uint32_t state = record->GetState();
        const bool knowsPeer = record->m_PeerSession[0] != 0 || record->m_PeerSession[1] != 0;
        const bool fromPeer = !knowsPeer || (bytes[kSystemSessionOffset] == record->m_PeerSession[0] &&
                                             bytes[kSystemSessionOffset + 1] == record->m_PeerSession[1]);
        if (state == kConnectionFree || !fromPeer)
        {
            // Not the slot's connection's: it may answer an offer of the slot, which admits its
            // sender while the slot is free and refuses it once the slot is taken. What proves no
            // offer to a free slot is counted in the line of unanswered offers, not printed one by
            // one: a stranger may send any number.
            if (!AdmitAnsweringRequester(record, buffer))
            {
                if (state != kConnectionFree && (state & 3u) == 0)
                    TellStrangerLine(kLineSystemPacketWrongSession);
                return;
            }
        }
        else if (state & 3u)
            return;
    }

    switch (type)
    {
    case kConnectRequestPacket:
    case kRelayConnectRequestPacket:
        ReceiveDetail::Enqueue<kConnectRequestQueueSize>(m_ConnectRequests, nullptr, buffer);
        break;
    case kDisconnectPacket:
        if (record != nullptr)
            ReceiveDetail::Enqueue<kDisconnectQueueSize>(m_Disconnects, record, buffer);
        break;
    default:
        if (record != nullptr)
            QueuePing(record, buffer, buffer->Data());
        break;
    }
}

void ProtocolEngine::HandleBroadcast(PacketBuffer* buffer)
{
    if (buffer->m_Length < kBroadcastHeaderSize)
        return;
    const uint8_t* bytes = buffer->Data();
    // A host that never set its credentials listens for no broadcast: its zero credentials would
    // match anyone's broadcast of zero credentials.
    if (!m_Host->MatchesBroadcastCredentials(bytes + 5))
    {
        TellStrangerLine(kLineWrongBroadcastCredentials);
        return;
    }
    if (m_ReceivedEventPool->IsOverCapacity())
        return;
    // The event waits in the host's ring and a notice in the queue tells Receive of it; a notice
    // is taken first, so that no event is held that no notice tells of.
    TransportEvent* notice = TakeTransportEvent(*m_ReceivedEventPool);
    if (notice == nullptr)
        return;
    TransportEvent* event = TakeTransportEvent(*m_ReceivedEventPool);
    if (event == nullptr)
    {
        ReleaseReceivedEvent(notice);
        return;
    }
    ReceiveDetail::ReplacePort(buffer->m_Address, bytes + 3);
    RetainPacketBuffer(buffer);
    event->m_Buffer = buffer;
    event->m_Data = buffer->Data() + kBroadcastHeaderSize;
    event->m_Length = static_cast<uint16_t>(buffer->m_Length - kBroadcastHeaderSize);
    event->m_Token = m_Host->GetToken();
    event->m_HostId = m_Host->GetHostId();
    event->m_ConnectionId = 0;
    event->m_ChannelId = kSystemEventChannel;
    if (TransportEvent* oldest = m_Host->GetBroadcastRing().Hold(event))
    {
        // The ring was full of broadcasts nobody took: the oldest gives way, and its notice, still
        // queued, tells of the newcomer.
        ReleaseReceivedEvent(oldest);
        ReleaseReceivedEvent(notice);
        return;
    }
    notice->m_Token = event->m_Token;
    notice->m_HostId = event->m_HostId;
    notice->m_ConnectionId = 0;
    notice->m_ChannelId = kSystemEventChannel;
    PushReceivedEvent(notice);
}

void ProtocolEngine::HandleDataPacket(ConnectionRecord* record, PacketBuffer* buffer)
{
    const uint8_t* bytes = buffer->Data();
    const uint32_t length = buffer->m_Length;
    const uint16_t packetId = ReadBigEndian16(bytes + 2);
    uint32_t state = record->GetState();
    // A free slot takes no data: only the ping that echoes an offer admits its sender.
    if ((state & (kConnectionConnectPending | 16u)) == 0)
        return;
    // The session is tested before the packet may confirm an accepted connection: a stranger's
    // datagram must not complete a handshake.
    if (bytes[4] != record->m_PeerSession[0] || bytes[5] != record->m_PeerSession[1])
    {
        TellStrangerLine(kLineUserPacketWrongSession);
        return;
    }
    bool confirmedHere = false;
    if (state == kConnectionAccepting)
    {
        ConfirmConnection(record, packetId);
        confirmedHere = true;
    }

    // The packet that confirmed the connection started the window; it is not its own duplicate.
    uint32_t lost = 0;
    if (!confirmedHere && record->m_PacketWindow.TestAndRecord(packetId, &lost))
    {
        ConsolePrintf(kPacketAlreadyReceived, record->m_ConnectionId);
        return;
    }
    record->m_PacketsLost += lost;
    record->m_TotalPacketsLost += lost;
    record->m_PacketsExpected += lost + 1;
    record->m_LastReceiveTime = GetTimeMs();
    ++record->m_PacketsReceivedThisInterval;

    uint32_t remaining = length - kDataHeaderSize;
    if (remaining > m_LargestPacketSize)
    {
        ConsolePrintf(kPacketNotWellFormedWillClose, record->m_ConnectionId);
        CloseWithError(record, kTransportBadMessage);
        return;
    }

    uint32_t offset = kDataHeaderSize;
    const uint32_t acks = record->m_Config->m_AcksType;
    if (acks == kAcksShort || acks == kAcksLong)
    {
        const uint32_t ackBytes = acks == kAcksShort ? 6 : 10;
        if (remaining < ackBytes)
        {
            ConsolePrintf(kAcksTooShort, record->m_ConnectionId);
            CloseWithError(record, kTransportBadMessage);
            return;
        }
        const uint16_t acknowledgedId = ReadBigEndian16(bytes + offset);
        if (acks == kAcksShort)
            AcknowledgeMessages(record, acknowledgedId, ReadBigEndian32(bytes + offset + 2), 32);
        else
            AcknowledgeMessages(record, acknowledgedId, ReadLittleEndian64(bytes + offset + 2), 64);
        remaining -= ackBytes;
        offset += ackBytes;
    }

    uint32_t counted = 0;
    while (remaining >= 1)
    {
        uint32_t consumed = ReceiveMessage(record, buffer, buffer->Data() + offset, remaining, &counted);
        // 0: the message closed the connection, and the rest of the packet belongs to nobody.
        if (consumed == 0)
            break;
        remaining -= consumed;
        offset += consumed;
    }
    m_Library->AddIncomingMessageAmount(counted);
}

uint32_t ProtocolEngine::ReceiveMessage(ConnectionRecord* record, PacketBuffer* buffer, uint8_t* message,
                                        uint32_t remaining, uint32_t* countedMessages)
{
    // Channel id and length need three bytes; a message may not claim less than its own header,
    // nor more than the packet still holds, else the read would stand still or run past the end.
    if (remaining < kMessageBaseHeaderSize)
    {
        ConsolePrintf(kMessageNotWellFormed, record->m_ConnectionId);
        CloseWithError(record, kTransportBadMessage);
        return 0;
    }
    const uint8_t channelId = message[0];
    if (channelId >= record->m_Config->m_ChannelCount)
    {
        ConsolePrintf(kMessageForMissingChannel, record->m_ConnectionId, channelId);
        CloseWithError(record, kTransportBadMessage);
        return 0;
    }
    ChannelState* channel = &record->m_Channels[channelId];
    const uint32_t flags = channel->m_Qos->flags;
    const uint16_t lengthWord = ReadBigEndian16(message + 1);
    const uint32_t messageLength = lengthWord & kMessageLengthMask;
    if (messageLength < channel->m_Qos->headerSize || messageLength > remaining)
    {
        ConsolePrintf(kMessageNotWellFormed, record->m_ConnectionId);
        CloseWithError(record, kTransportBadMessage);
        return 0;
    }

    if (m_ReceivedEventPool->IsOverCapacity())
    {
        record->m_ReceivedMessageBytes += messageLength;
        record->m_OverflowDroppedBytes += messageLength;
        return messageLength;
    }
    TransportEvent* event = TakeTransportEvent(*m_ReceivedEventPool);
    if (event == nullptr)
        return messageLength;
    event->m_Token = m_Host->GetToken();
    event->m_HostId = m_Host->GetHostId();
    event->m_ConnectionId = record->m_ConnectionId;
    event->m_ChannelId = channelId;
    record->m_ReceivedMessageBytes += messageLength;
    RetainPacketBuffer(buffer);
    event->m_Buffer = buffer;
    event->m_Data = message + kMessageBaseHeaderSize;
    event->m_Length = static_cast<uint16_t>(messageLength - kMessageBaseHeaderSize);
    event->m_Combined = (lengthWord & kCombinedMessageBit) != 0;

    const bool reliable = (flags & kQosReliable) != 0;
    uint16_t reliableId = 0;
    if (reliable)
    {
        reliableId = ReadBigEndian16(event->m_Data);
        event->m_Data += 2;
        event->m_Length = static_cast<uint16_t>(event->m_Length - 2);
        if (!TestReliableId(record, reliableId))
        {
            ReleaseReceivedEvent(event);
            return messageLength;
        }
    }
    ++*countedMessages;

    bool recorded = true;
    auto takeSequence = [event] {
        uint8_t sequence = event->m_Data[0];
        event->m_Data += 1;
        event->m_Length = static_cast<uint16_t>(event->m_Length - 1);
        return sequence;
    };
    if (flags & kQosLatestOnly)
    {
        uint8_t sequence = takeSequence();
        // A state older than the newest one is superseded, yet it arrived: its id is recorded, so
        // that its sender stops resending it.
        if (!SequenceNewer8(sequence, channel->m_ReceivedSequence))
        {
            ReleaseReceivedEvent(event);
        }
        else
        {
            channel->m_ReceivedSequence = sequence;
            StoreLatestMessage(event, record, channel);
        }
    }
    else if ((flags & kQosOrdered) && reliable)
    {
        DeliverOrdered(record, channel, event, takeSequence(), &recorded);
    }
    else if (flags & kQosOrdered)
    {
        uint8_t sequence = takeSequence();
        if (!SequenceNewer8(sequence, channel->m_ReceivedSequence))
        {
            ReleaseReceivedEvent(event);
        }
        else
        {
            channel->m_ReceivedSequence = sequence;
            PushReceivedEvent(event);
        }
    }
    else if (flags & kQosFragmented)
    {
        event->m_FragmentMessageId = event->m_Data[0];
        event->m_FragmentIndex = event->m_Data[1];
        event->m_FragmentCount = event->m_Data[2];
        event->m_Data += 3;
        event->m_Length = static_cast<uint16_t>(event->m_Length - 3);
        bool wellFormed = event->m_FragmentCount != 0 && event->m_FragmentCount <= kMaxFragmentCount &&
                          event->m_FragmentIndex < event->m_FragmentCount;
        bool accepted = wellFormed;
        if (wellFormed && reliable)
        {
            if (channel->m_FragmentsExpected > 0)
            {
                accepted = event->m_FragmentMessageId == channel->m_FragmentMessageId;
                if (accepted)
                    --channel->m_FragmentsExpected;
            }
            else
            {
                uint8_t nextId = channel->m_FragmentMessageId == 255 ? 1 : static_cast<uint8_t>(channel->m_FragmentMessageId + 1);
                accepted = event->m_FragmentMessageId == nextId;
                if (accepted)
                {
                    channel->m_FragmentMessageId = nextId;
                    channel->m_FragmentsExpected = static_cast<uint8_t>(event->m_FragmentCount - 1);
                }
            }
        }
        if (accepted)
        {
            PushReceivedEvent(event);
        }
        else
        {
            ReleaseReceivedEvent(event);
            recorded = false;
        }
    }
    else
    {
        PushReceivedEvent(event);
    }

    if (reliable && recorded)
        RecordReliableId(record, reliableId);
    return messageLength;
}

void ProtocolEngine::DeliverOrdered(ConnectionRecord* record, ChannelState* channel, TransportEvent* event,
                                    uint8_t sequence, bool* recorded)
{
    OrderedRing* ring = channel->m_OrderedRing;
    uint8_t distance = static_cast<uint8_t>(sequence - ring->m_NextExpected);
    // Sequences 66 or more ahead would land in the head's slot and overtake it: they wait for a
    // resend instead, unrecorded.
    uint32_t slot = (ring->m_Head + distance) % kOrderedRingWindow;
    if (distance >= kOrderedRingWindow || ring->m_Slots[slot] != nullptr)
    {
        ReleaseReceivedEvent(event);
        *recorded = false;
        return;
    }
    ring->m_Slots[slot] = event;
    while (ring->m_Slots[ring->m_Head] != nullptr)
    {
        TransportEvent* ready = ring->m_Slots[ring->m_Head];
        ring->m_Slots[ring->m_Head] = nullptr;
        ++ring->m_NextExpected;
        ring->m_Head = static_cast<uint8_t>((ring->m_Head + 1u) % kOrderedRingWindow);
        PushReceivedEvent(ready);
    }
    (void)record;
}

void ProtocolEngine::StoreLatestMessage(TransportEvent* event, ConnectionRecord* record, ChannelState* channel)
{
    TransportEvent* older = AtomicExchangePointer<TransportEvent>(channel->m_LatestReceived, event);
    if (older != nullptr)
    {
        // The user side has not taken the slot yet: its notice is already queued.
        ReleaseReceivedEvent(older);
        return;
    }
    TransportEvent* notice = TakeTransportEvent(*m_ReceivedEventPool);
    if (notice == nullptr)
        return;
    notice->m_Token = m_Host->GetToken();
    notice->m_HostId = m_Host->GetHostId();
    notice->m_ConnectionId = record->m_ConnectionId;
    notice->m_ChannelId = channel->m_ChannelId;
    PushReceivedEvent(notice);
}

void ProtocolEngine::AcknowledgeMessages(ConnectionRecord* record, uint16_t acknowledgedId, uint64_t mask,
                                         uint32_t maskBits)
{
    const uint16_t distance = static_cast<uint16_t>(record->m_ReliableIdCounter - acknowledgedId);
    if (distance > 512)
    {
        ConsolePrintf(kAckOutOfWindow, record->m_ConnectionId, acknowledgedId, record->m_ReliableIdCounter);
        return;
    }
    for (uint32_t i = distance; i < record->m_InFlight && i - distance < maskBits; ++i)
    {
        if (((mask >> (i - distance)) & 1u) != 0 && i <= record->m_WindowSize)
            AcknowledgeWindowSlot(record, i);
    }
    DropAcknowledgedFromOldEnd(record);
}

bool ProtocolEngine::TestReliableId(ConnectionRecord* record, uint16_t id)
{
    const uint32_t window = record->GetReceiveWindow();
    const uint64_t mask = record->m_ReceiveMask & ReceiveDetail::WindowBits(window);
    const uint16_t behind = static_cast<uint16_t>(record->m_NewestReliableIdReceived - id);
    if (behind > 32766)
    {
        const uint32_t ahead = 65536u - behind;
        if (ahead > window)
        {
            ConsolePrintf(kReliableTooFarAhead, record->m_NewestReliableIdReceived, id);
            return false;
        }
        RequestAck(record);
        // The bits a shift by `ahead` would drop must all be set: nothing may fall out unseen.
        const uint64_t dropped = ReceiveDetail::WindowBits(ahead) << (window - ahead);
        if ((mask & dropped) != dropped)
        {
            ConsolePrintf("%s", kOldMessagesNotAcknowledged);
            return false;
        }
        return true;
    }
    if (behind > window)
    {
        ConsolePrintf("%s", kReliableTooOld);
        return false;
    }
    RequestAck(record);
    return ((mask >> (behind % window)) & 1u) == 0;
}

void ProtocolEngine::RecordReliableId(ConnectionRecord* record, uint16_t id)
{
    const uint32_t window = record->GetReceiveWindow();
    const uint16_t behind = static_cast<uint16_t>(record->m_NewestReliableIdReceived - id);
    if (behind > 32766)
    {
        const uint32_t ahead = 65536u - behind;
        record->m_NewestReliableIdReceived = id;
        uint64_t shifted = ahead >= 64 ? 0 : record->m_ReceiveMask << ahead;
        record->m_ReceiveMask = (shifted | 1u) & ReceiveDetail::WindowBits(window);
        return;
    }
    if (behind < window)
        record->m_ReceiveMask |= static_cast<uint64_t>(1) << behind;
}
