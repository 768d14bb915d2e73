// How the messages the user side queued on a connection become data packets: pacing by the send
// interval, the bandwidth budget, framing by QoS, small reliable messages combined into one, the
// reliable send window with its resend timers, acknowledgement-only packets, and the flush.

#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Transport/ProtocolEngine.h"
#include "Runtime/Transport/TransportBuses.h"
#include "Runtime/Transport/TransportConfig.h"
#include "Runtime/Transport/TransportHost.h"
#include "Runtime/Transport/TransportMessages.h"
#include "Runtime/Transport/WireFormat.h"

#include <cstring>

using namespace TransportMessages;

namespace SendDetail
{
const uint32_t kAckPacketsPerReliableMessage = 3;

uint32_t FreeSpace(const PacketBuffer* packet)
{
    return packet->m_Capacity > packet->m_Length ? packet->m_Capacity - packet->m_Length : 0u;
}

void WritePrefix(uint8_t* at, uint32_t prefixSize, uint32_t length)
{
    if (prefixSize == 1)
    {
        at[0] = static_cast<uint8_t>(length);
        return;
    }
    WriteBigEndian16(at, static_cast<uint16_t>(length));
}
} // namespace SendDetail

void ProtocolEngine::SendConnectionData(ConnectionRecord* record, uint32_t now)
{
    if (TimeIsAfter(record->m_NextSendTime, now))
        return;
    record->m_NextSendTime += record->m_SendInterval;

    if (!EnsurePacketUnderConstruction(record))
    {
        if (m_Buses->m_SentPackets.IsOverCapacity())
            ConsolePrintf("%s", kCannotAllocatePacket);
        return;
    }

    const uint8_t channelCount = record->m_Config->m_ChannelCount;
    for (;;)
    {
        TransportEvent* message = record->m_PendingMessage;
        if (message == nullptr)
        {
            if (!record->m_SendQueue->Pop(&message))
                break;
            record->m_PendingMessage = message;
        }
        if (message->m_ChannelId >= channelCount)
        {
            record->m_PendingMessage = nullptr;
            ReleaseOutgoingMessage(message);
            continue;
        }
        ChannelState* channel = &record->m_Channels[message->m_ChannelId];
        if ((channel->m_Qos->flags & kQosReliable) && record->m_InFlight >= record->m_WindowSize)
            break;
        // A message that does not go now waits, and the packet leaves only by the rule below: a
        // flush on every failed take would spend a header on every pass, and a rate that refills
        // no more than a header per interval would never let the bucket reach the message's length.
        if (!WriteMessage(message, record, channel, now))
            break;
    }
    FlushPacketIfDue(record, now);
}

bool ProtocolEngine::WriteMessage(TransportEvent* message, ConnectionRecord* record, ChannelState* channel, uint32_t now)
{
    const uint32_t flags = channel->m_Qos->flags;
    const RuntimeConnectionConfig& config = *record->m_Config;

    if (flags & kQosLatestOnly)
    {
        TransportEvent* newest = AtomicExchangePointer<TransportEvent>(channel->m_LatestOutgoing, nullptr);
        if (newest != nullptr)
        {
            ReleaseOutgoingMessage(message);
            message = newest;
            record->m_PendingMessage = newest;
        }
        else if (message->m_Buffer == nullptr)
        {
            // A placeholder whose state was taken with an earlier one: nothing left to send.
            record->m_PendingMessage = nullptr;
            ReleaseOutgoingMessage(message);
            return true;
        }
    }

    if (!record->m_SendBudget.TryConsume(now, message->m_Length))
        return false;

    PacketBuffer* packet = record->m_Packet;
    const uint32_t freeSpace = SendDetail::FreeSpace(packet);
    const bool reliable = (flags & kQosReliable) != 0;
    if (reliable && record->m_InFlight >= record->m_WindowSize)
        return false;
    // The message must fit before anything is combined into it, so that a message that waits keeps
    // its place.
    if (message->m_Length > freeSpace)
        return false;
    if (reliable && flags == kQosReliable && message->m_Length <= config.m_MaxCombinedReliableMessageSize)
        record->m_PendingMessage = CombineReliableMessages(freeSpace, message, record, channel);

    uint8_t* header = message->m_Data;
    header[0] = message->m_ChannelId;
    WriteBigEndian16(header + 1, static_cast<uint16_t>(message->m_Length | (message->m_Combined ? kCombinedMessageBit : 0)));
    uint32_t at = kMessageBaseHeaderSize;
    if (reliable)
    {
        WriteBigEndian16(header + at, ++record->m_ReliableIdCounter);
        at += 2;
    }
    if (flags & kQosFragmented)
    {
        header[at] = message->m_FragmentMessageId;
        header[at + 1] = message->m_FragmentIndex;
        header[at + 2] = message->m_FragmentCount;
    }
    else if (flags & (kQosLatestOnly | kQosOrdered))
    {
        header[at] = ++channel->m_OutgoingSequence;
    }

    memcpy(packet->Data() + packet->m_Length, message->m_Data, message->m_Length);
    packet->m_Length = static_cast<uint16_t>(packet->m_Length + message->m_Length);

    if (!reliable)
    {
        if (record->m_PendingMessage == message)
            record->m_PendingMessage = nullptr;
        ReleaseOutgoingMessage(message);
        return true;
    }

    record->m_LastReliableWriteTime = now;
    record->m_WindowHead = static_cast<uint8_t>((record->m_WindowHead + 1u) % record->m_WindowSize);
    record->m_Window[record->m_WindowHead] = message;
    record->m_Acknowledged[record->m_WindowHead] = 0;
    ++record->m_InFlight;
    m_TimerWheel.AddResendTimer(message, ComputeResendTime(record, channel));
    if (record->m_PendingMessage == message)
        record->m_PendingMessage = nullptr;
    return true;
}

uint32_t ProtocolEngine::ComputeResendTime(const ConnectionRecord* record, const ChannelState* channel) const
{
    const RuntimeConnectionConfig& config = *record->m_Config;
    if (channel->m_Qos->flags == (kQosReliable | kQosAllCost))
        return config.m_AllCostTimeout;
    double estimate = static_cast<double>(record->m_RoundTripTime) * 1.14 + static_cast<double>(config.m_AckDelay) * 1.5 +
                      static_cast<double>(record->m_SendInterval) * 2.0;
    uint32_t resend = static_cast<uint32_t>(estimate);
    return resend < config.m_ResendTimeout ? resend : config.m_ResendTimeout;
}

TransportEvent* ProtocolEngine::CombineReliableMessages(uint32_t freeSpace, TransportEvent* message,
                                                        ConnectionRecord* record, ChannelState* channel)
{
    const RuntimeConnectionConfig& config = *record->m_Config;
    const uint32_t headerSize = channel->m_Qos->headerSize;
    const uint32_t prefixSize = config.m_MaxCombinedReliableMessageSize < 256 ? 1 : 2;
    // Only messages whose bytes fit the prefix combine, and the whole must keep to the 15 bits of
    // the length word.
    auto combinable = [&](const TransportEvent* next) {
        return next->m_ChannelId == message->m_ChannelId && next->m_Buffer != nullptr &&
               next->m_Length >= headerSize && next->m_Length <= config.m_MaxCombinedReliableMessageSize;
    };

    TransportEvent* next = nullptr;
    if (!record->m_SendQueue->Pop(&next))
        return nullptr;
    if (!combinable(next))
        return next;
    uint32_t length = message->m_Length;
    if (freeSpace < length + next->m_Length + 2 * prefixSize ||
        length + next->m_Length + 2 * prefixSize - headerSize > kMessageLengthMask)
        return next;

    // The first message's bytes move up to make room for their own prefix.
    uint8_t* bytes = message->m_Data;
    memmove(bytes + headerSize + prefixSize, bytes + headerSize, length - headerSize);
    SendDetail::WritePrefix(bytes + headerSize, prefixSize, length - headerSize);
    length += prefixSize;
    uint32_t remaining = freeSpace - length;
    uint32_t appended = 1;

    for (;;)
    {
        if (config.m_MaxCombinedReliableMessageCount == 0)
            break;
        const uint32_t payload = next->m_Length - headerSize;
        SendDetail::WritePrefix(bytes + length, prefixSize, payload);
        memcpy(bytes + length + prefixSize, next->m_Data + headerSize, payload);
        length += payload + prefixSize;
        remaining -= payload + prefixSize;
        ReleaseOutgoingMessage(next);
        next = nullptr;

        if (!record->m_SendQueue->Pop(&next))
        {
            next = nullptr;
            break;
        }
        if (!combinable(next))
            break;
        const uint32_t nextCost = next->m_Length - headerSize + prefixSize;
        if (remaining < nextCost || appended >= config.m_MaxCombinedReliableMessageCount ||
            length + nextCost > kMessageLengthMask)
            break;
        ++appended;
    }
    message->m_Length = static_cast<uint16_t>(length);
    message->m_Combined = 1;
    return next;
}

bool ProtocolEngine::FlushPacket(ConnectionRecord* record)
{
    PacketBuffer* packet = record->m_Packet;
    if (packet == nullptr)
        return false;
    record->m_SendBudget.Deduct(record->m_HeaderSize);
    uint8_t* at = packet->Data();
    if (record->IsRelayed())
        WriteRelayPrefix(at, record);
    uint8_t* header = at + record->m_HeaderOffset;
    WriteBigEndian16(header, record->m_PeerConnectionId);
    WriteBigEndian16(header + 2, ++record->m_PacketIdCounter);
    header[4] = record->m_OwnSession[0];
    header[5] = record->m_OwnSession[1];
    const uint32_t acks = record->m_Config->m_AcksType;
    if (acks == kAcksShort)
    {
        WriteBigEndian16(header + 6, record->m_NewestReliableIdReceived);
        WriteBigEndian32(header + 8, static_cast<uint32_t>(record->m_ReceiveMask));
    }
    else if (acks == kAcksLong)
    {
        WriteBigEndian16(header + 6, record->m_NewestReliableIdReceived);
        WriteLittleEndian64(header + 8, record->m_ReceiveMask);
    }
    ++record->m_PacketsSentThisInterval;

    bool sent = true;
    if (packet->m_Length > kDataHeaderSize &&
        SendDatagram(at, packet->m_Length, record->m_PeerAddress, record->m_PeerAddressLength) <= 0)
    {
        ConsolePrintf("%s", kSendFailed);
        sent = false;
    }
    ReleasePacketBuffer(packet, kWorkerSide);
    record->m_Packet = nullptr;
    return sent;
}

void ProtocolEngine::FlushPacketIfDue(ConnectionRecord* record, uint32_t now)
{
    if (record->m_Packet == nullptr)
        return;
    if (record->m_Packet->m_Length > record->m_HeaderSize || TakeAckPacket(record, now))
        FlushPacket(record);
}

bool ProtocolEngine::TakeAckPacket(ConnectionRecord* record, uint32_t now)
{
    if (record->m_AckPacketsDue == 0 || now - record->m_LastReliableWriteTime <= record->m_Config->m_AckDelay)
        return false;
    --record->m_AckPacketsDue;
    record->m_LastReliableWriteTime = now;
    return true;
}

void ProtocolEngine::RequestAck(ConnectionRecord* record)
{
    record->m_AckPacketsDue = SendDetail::kAckPacketsPerReliableMessage;
}

void ProtocolEngine::HandleResend(TransportEvent* message)
{
    ConnectionRecord* record = GetConnection(message->m_ConnectionId);
    if (record == nullptr)
        return;
    uint32_t state = record->GetState();
    if (state == kConnectionFree || state == kConnectionDisconnectRequested || state == kConnectionClosed)
        return;
    const RuntimeConnectionConfig& config = *record->m_Config;
    if (!EnsurePacketUnderConstruction(record))
    {
        ConsolePrintf("%s", kNoFreeMessagesForResend);
        // Filed again, so that a message in the window is never left without a timer.
        m_TimerWheel.AddResendTimer(message, config.m_MinUpdateTimeout);
        return;
    }
    PacketBuffer* packet = record->m_Packet;
    if (message->m_Length > SendDetail::FreeSpace(packet))
    {
        m_TimerWheel.AddResendTimer(message, config.m_MinUpdateTimeout);
        return;
    }
    memcpy(packet->Data() + packet->m_Length, message->m_Data, message->m_Length);
    packet->m_Length = static_cast<uint16_t>(packet->m_Length + message->m_Length);
    m_TimerWheel.AddResendTimer(message, ComputeResendTime(record, &record->m_Channels[message->m_ChannelId]));
}
