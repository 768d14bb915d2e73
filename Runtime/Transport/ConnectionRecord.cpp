#include "Runtime/Transport/ConnectionRecord.h"

#include "Runtime/Transport/TransportConfig.h"

#include <cstring>
#include <netinet/in.h>

static_assert(offsetof(ConnectionRecord, m_TimerLinks) == 0, "the timer lists thread through a record's first words");
static_assert(offsetof(TransportEvent, m_Links) == 0, "the resend lists thread through a message's first words");

namespace
{
const uint32_t kReducedPingCount = 32;
// A fresh connection counts as heard from 1.5 s before it started.
const uint32_t kFreshConnectionSilence = 1500;
const uint64_t kNoRelayId = ~static_cast<uint64_t>(0);

void ResetRelayFields(ConnectionRecord& record, uint8_t attempts)
{
    record.m_NetworkId = kNoRelayId;
    record.m_SourceId = kNoRelayId;
    record.m_NodeId = 0;
    record.m_RelayMode = kRelayDirect;
    record.m_RelayAttemptsLeft = attempts;
    record.m_RelaySlots[0] = 0;
    record.m_RelaySlots[1] = 0;
}

void ClearStatistics(ConnectionRecord& record)
{
    record.m_RoundTripTime = 0;
    record.m_MinRoundTripTime = 0;
    record.m_PeerPingSendTime = 0;
    record.m_OfferProof = 0;
    record.m_PeerPingReceiveTime = 0;
    record.m_ClockOffset = 0;
    record.m_TimerDeadline = 0;
    record.m_OverflowDropPercent = 0;
    record.m_NetworkLossPercent = 0;
    record.m_PeerOverflowDropPercent = 0;
    record.m_PeerNetworkLossPercent = 0;
    record.m_ReceivedMessageBytes = 0;
    record.m_OverflowDroppedBytes = 0;
    record.m_PacketsSentThisInterval = 0;
    record.m_PacketsSentLastInterval = 0;
    record.m_PacketsExpected = 0;
    record.m_PacketsLost = 0;
    record.m_TotalPacketsLost = 0;
    record.m_PacketsReceivedThisInterval = 0;
    record.m_PacketsReceivedLastInterval = 0;
    record.m_NewestReliableIdReceived = 0;
    record.m_ReliableIdCounter = 0;
    record.m_AckPacketsDue = 0;
}

void ClearPeer(ConnectionRecord& record)
{
    memset(&record.m_PeerAddress, 0, sizeof(record.m_PeerAddress));
    record.m_PeerAddressLength = 0;
    record.m_PeerConnectionId = 0;
    record.m_PeerSession[0] = 0;
    record.m_PeerSession[1] = 0;
}

void ClearSendWindow(ConnectionRecord& record)
{
    record.m_InFlight = 0;
    for (uint32_t i = 0; i < kSendWindowSlots; ++i)
    {
        record.m_Window[i] = nullptr;
        record.m_Acknowledged[i] = 0;
    }
}
} // namespace

void PacketWindow::Start(uint16_t packetId)
{
    m_Mask = ~0u;
    m_Last = packetId;
    m_Valid = 1;
}

void PacketWindow::Clear()
{
    m_Valid = 0;
    m_Last = 0;
    m_Mask = ~0u;
}

bool PacketWindow::TestAndRecord(uint16_t packetId, uint32_t* lost)
{
    *lost = 0;
    if (!m_Valid)
        return false;
    uint16_t distance = static_cast<uint16_t>(packetId - m_Last);
    if (distance == 0)
        return true;
    if (distance <= 32)
    {
        *lost = distance - 1u;
        m_Last = packetId;
        m_Mask = static_cast<uint32_t>((static_cast<uint64_t>(m_Mask) << distance) | 1u);
        return false;
    }
    if (distance > 32766)
    {
        uint32_t behind = 65536u - distance;
        if (behind <= 32)
            return (m_Mask >> (behind % 32)) & 1u;
        return false;
    }
    // Far ahead: taken, but the window keeps its place and nothing counts as lost.
    return false;
}

void OrderedRing::Reset()
{
    m_Head = 0;
    m_NextExpected = 1;
    m_Window = kOrderedRingWindow;
    for (TransportEvent*& slot : m_Slots)
        slot = nullptr;
}

void ConnectionRecord::Construct()
{
    m_TimerLinks.prev = nullptr;
    m_TimerLinks.next = nullptr;
    m_ConnectionId = 0;
    m_State = nullptr;
    m_Error = nullptr;
    m_Channels = nullptr;
    ClearPeer(*this);
    m_LastReceiveTime = 0;
    m_Offered = false;
    m_LastOffer = 0;
    ClearStatistics(*this);
    m_NextSendTime = 0;
    m_SendInterval = 0;
    m_ReducedPingsLeft = kReducedPingCount;
    m_PacketIdCounter = 0;
    m_OwnSession[0] = 0;
    m_OwnSession[1] = 0;
    m_LastReliableWriteTime = 0;
    m_PacketWindow.Clear();
    m_ConnectAttemptsLeft = 0;
    m_Packet = nullptr;
    m_HeaderSize = 6;
    m_HeaderOffset = 0;
    m_PendingMessage = nullptr;
    ResetRelayFields(*this, 0);
    m_Config = nullptr;
    m_LastChannelId = 0;
    m_PacketOverhead = 0;
    m_SendQueue = nullptr;
    m_MessagePool = nullptr;
    m_DataPool = nullptr;
    m_WindowSize = kSendWindowSlots;
    m_WindowHead = kSendWindowSlots - 1;
    ClearSendWindow(*this);
    m_ReceiveMask = ~static_cast<uint64_t>(0);
    m_SendBudget.Clear();
}

void ConnectionRecord::Reset(uint32_t now)
{
    m_ConnectAttemptsLeft = m_Config->m_MaxConnectionAttempt;
    ResetRelayFields(*this, m_Config->m_MaxConnectionAttempt);
    ClearStatistics(*this);
    m_LastReceiveTime = now - kFreshConnectionSilence;
    m_SendInterval = m_Config->m_MinUpdateTimeout;
    m_NextSendTime = now;
    m_ReducedPingsLeft = kReducedPingCount;
    m_LastReliableWriteTime = now;
    SetHeaderSizes();
    if (m_Packet != nullptr)
        m_Packet->m_Length = m_HeaderSize;
    ClearPeer(*this);
    m_PacketWindow.Clear();
    m_PacketIdCounter = static_cast<uint16_t>(RandomU32());
    uint16_t session = static_cast<uint16_t>(RandomOddU32());
    m_OwnSession[0] = static_cast<uint8_t>(session >> 8);
    m_OwnSession[1] = static_cast<uint8_t>(session);
    ClearSendWindow(*this);
    m_ReceiveMask = ~static_cast<uint64_t>(0);
    m_PacketOverhead = 0;
    m_SendBudget.Clear();
}

void ConnectionRecord::SetQueues(EventQueue<TransportEvent>* sendQueue, MessageBus* messagePool, MessageBus* dataPool)
{
    m_SendQueue = sendQueue;
    m_MessagePool = messagePool;
    m_DataPool = dataPool;
}

void ConnectionRecord::SetHeaderSizes()
{
    uint32_t acks = m_Config != nullptr ? m_Config->m_AcksType : kAcksNone;
    m_HeaderOffset = 0;
    if (acks == kAcksShort)
    {
        m_HeaderSize = 12;
        m_WindowSize = 32;
    }
    else
    {
        m_HeaderSize = acks == kAcksLong ? 16 : 6;
        m_WindowSize = 64;
    }
    m_WindowHead = static_cast<uint8_t>(m_WindowSize - 1);
}

uint32_t ConnectionRecord::GetReceiveWindow() const
{
    return m_Config != nullptr && m_Config->m_AcksType == kAcksShort ? 32u : 64u;
}

void RelayHostRecord::Construct(TransportBuses* buses)
{
    m_NetworkId = kNoRelayId;
    m_SourceId = kNoRelayId;
    m_NodeId = 0;
    m_State.store(kRelayHostIdle, std::memory_order_relaxed);
    m_AttemptsLeft = 0;
    m_AssignedNodeId = 0;
    m_LastSendTime = 0;
    m_Buses = buses;
}

void RelayHostRecord::Reset(uint8_t attempts)
{
    m_NetworkId = kNoRelayId;
    m_SourceId = kNoRelayId;
    m_NodeId = 0;
    m_State.store(kRelayHostIdle, std::memory_order_relaxed);
    m_AttemptsLeft = attempts;
    m_AssignedNodeId = 0;
    m_LastSendTime = 0;
    m_RelayAddressLength = 0;
}

bool SameSocketAddress(const sockaddr_storage& a, int32_t aLength, const sockaddr_storage& b, int32_t bLength)
{
    if (aLength <= 0 || bLength <= 0 || a.ss_family != b.ss_family)
        return false;
    if (a.ss_family == AF_INET)
    {
        const sockaddr_in& x = reinterpret_cast<const sockaddr_in&>(a);
        const sockaddr_in& y = reinterpret_cast<const sockaddr_in&>(b);
        return x.sin_port == y.sin_port && x.sin_addr.s_addr == y.sin_addr.s_addr;
    }
    if (a.ss_family == AF_INET6)
    {
        const sockaddr_in6& x = reinterpret_cast<const sockaddr_in6&>(a);
        const sockaddr_in6& y = reinterpret_cast<const sockaddr_in6&>(b);
        return x.sin6_port == y.sin6_port && memcmp(&x.sin6_addr, &y.sin6_addr, sizeof(x.sin6_addr)) == 0;
    }
    return aLength == bLength && memcmp(&a, &b, static_cast<size_t>(aLength)) == 0;
}
