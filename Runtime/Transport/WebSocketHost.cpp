#include "Runtime/Transport/WebSocketHost.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Transport/TransportLogging.h"
#include "Runtime/Transport/TransportMessages.h"
#include "Runtime/Transport/TransportRecords.h"
#include "Runtime/Transport/TransportUtilities.h"
#include "Runtime/Transport/TimerWheel.h"

#include <libwebsockets.h>

#include <cstddef>
#include <cstring>

// One event crossing between the threads: a frame to send, a received payload, or a system event
// (no bytes). The bytes lie in a block of their own, behind the room libwebsockets writes into.
struct WebSocketMessage
{
    WebSocketMessage* m_Next;
    uint8_t* m_Block; // null for a system event or an empty payload
    uint32_t m_Length; // bytes at Bytes(); for a frame to send, the channel byte included
    uint16_t m_ConnectionId;
    uint8_t m_ChannelId;
    bool m_HasData;
    bool m_IsConnect; // a system event: the connect (else the disconnect) of its connection
    uint8_t* Bytes() { return m_Block + LWS_PRE; }
};

namespace WebSocketHostDetail
{
constexpr uint32_t kEventElementSize = (sizeof(WebSocketMessage) + 15u) & ~15u;
constexpr uint32_t kEventBlockSize = 40960;

int HostCallback(lws* connection, lws_callback_reasons reason, void* user, void* in, size_t length)
{
    lws_context* context = lws_get_context(connection);
    WebSocketHost* host = context != nullptr ? static_cast<WebSocketHost*>(lws_context_user(context)) : nullptr;
    WebSocketSlot** slotRef = static_cast<WebSocketSlot**>(user);
    WebSocketSlot* slot = slotRef != nullptr ? *slotRef : nullptr;
    if (host == nullptr)
        return 0;
    switch (reason)
    {
    case LWS_CALLBACK_ESTABLISHED:
        return host->OnEstablished(connection);
    case LWS_CALLBACK_CLOSED:
        host->OnClosed(slot);
        return 0;
    case LWS_CALLBACK_RECEIVE:
        host->OnReceive(slot, static_cast<const uint8_t*>(in), length);
        return 0;
    case LWS_CALLBACK_RECEIVE_PONG:
        host->OnPong(slot);
        return 0;
    case LWS_CALLBACK_SERVER_WRITEABLE:
        return host->OnWritable(connection, slot);
    default:
        return 0;
    }
}

// Per-connection user data: the connection's slot, null until one is assigned.
lws_protocols g_Protocols[] = {
    {"zanthgame", HostCallback, sizeof(WebSocketSlot*), 0, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};
} // namespace WebSocketHostDetail

using namespace WebSocketHostDetail;

WebSocketHost::WebSocketHost(const HostTopology& topology, uint16_t maxPacketSize)
    : m_MaxConnections(topology.m_MaxDefaultConnections)
    , m_SentPoolSize(topology.m_SentMessagePoolSize)
    , m_ReceiveBufferSize(topology.GetDefaultConfig().m_WebSocketReceiveBufferMaxSize)
    , m_PingTimeout(topology.GetDefaultConfig().m_PingTimeout)
    , m_DisconnectTimeout(topology.GetDefaultConfig().m_DisconnectTimeout)
    , m_MaxMessageLength((static_cast<uint32_t>(maxPacketSize) + 152u) * 128u)
    , m_ReceivedBus("ReceivedEventBus", kEventElementSize, kEventBlockSize, topology.m_ReceivedPoolSize)
    , m_SentBus("SentEventBus", kEventElementSize, kEventBlockSize, topology.m_SentMessagePoolSize)
{
    m_PingGranularity = m_PingTimeout > 1 ? m_PingTimeout / 2u : 1u;
    m_PingBucketCount = m_DisconnectTimeout / m_PingGranularity + 1u;
}

WebSocketHost::~WebSocketHost()
{
    if (m_Context != nullptr)
        lws_context_destroy(m_Context);
    m_Context = nullptr;
    void* value = nullptr;
    while (m_Sent.PopValue(&value))
        ReleaseEvent(m_SentBus, static_cast<WebSocketMessage*>(value), kWorkerSide);
    while (m_Received.PopValue(&value))
        ReleaseEvent(m_ReceivedBus, static_cast<WebSocketMessage*>(value), kWorkerSide);
    if (m_CurrentReceived != nullptr)
        ReleaseEvent(m_ReceivedBus, m_CurrentReceived, kWorkerSide);
    if (m_Slots != nullptr)
    {
        for (uint32_t i = 0; i <= m_MaxConnections; ++i)
        {
            ReleaseSlotMessages(&m_Slots[i]);
            m_Slots[i].~WebSocketSlot();
        }
        ZANTH_FREE(kMemZnet, m_Slots);
    }
    if (m_FreeIds != nullptr)
        ZANTH_FREE(kMemZnet, m_FreeIds);
    if (m_PingBuckets != nullptr)
        ZANTH_FREE(kMemZnet, m_PingBuckets);
}

bool WebSocketHost::Init(const char* address, uint16_t port)
{
    m_Slots = static_cast<WebSocketSlot*>(ZANTH_MALLOC(kMemZnet, sizeof(WebSocketSlot) * (m_MaxConnections + 1u)));
    m_FreeIds = static_cast<uint16_t*>(ZANTH_MALLOC(kMemZnet, sizeof(uint16_t) * (m_MaxConnections + 1u)));
    m_PingBuckets = static_cast<TimerLink*>(ZANTH_MALLOC(kMemZnet, sizeof(TimerLink) * m_PingBucketCount));
    if (m_Slots == nullptr || m_FreeIds == nullptr || m_PingBuckets == nullptr || !m_Received.Init(255) ||
        !m_Sent.Init(255))
        return false;
    for (uint32_t i = 0; i <= m_MaxConnections; ++i)
    {
        new (&m_Slots[i]) WebSocketSlot();
        m_Slots[i].m_ConnectionId = static_cast<uint16_t>(i);
    }
    for (uint32_t i = 0; i < m_MaxConnections; ++i)
        m_FreeIds[i] = static_cast<uint16_t>(i + 1u);
    m_FreeHead = 0;
    m_FreeTail = m_MaxConnections > 0 ? static_cast<uint16_t>(m_MaxConnections - 1u) : 0;
    for (uint32_t i = 0; i < m_PingBucketCount; ++i)
        TimerWheel::InitList(&m_PingBuckets[i]);
    m_PingCurrent = 0;
    m_PingNextTick = GetTimeMs() + m_PingGranularity;
    m_Port = port;
    m_Address = address != nullptr ? address : "";
    lws_context* trial = CreateContext();
    if (trial == nullptr)
    {
        LogTransportMessage("%s", TransportMessages::kLibwebsocketInitFailed);
        return false;
    }
    lws_context_destroy(trial);
    return true;
}

lws_context* WebSocketHost::CreateContext()
{
    lws_set_log_level(LLL_ERR, nullptr);
    g_Protocols[0].rx_buffer_size = m_ReceiveBufferSize;
    lws_context_creation_info info;
    std::memset(&info, 0, sizeof(info));
    info.port = m_Port;
    info.iface = m_Address.empty() ? nullptr : m_Address.c_str();
    info.protocols = g_Protocols;
    info.gid = -1;
    info.uid = -1;
    info.user = this;
    info.options = LWS_SERVER_OPTION_DISABLE_IPV6;
    return lws_create_context(&info);
}

WebSocketMessage* WebSocketHost::TakeEvent(MessageBus& bus, uint32_t length, TransportSide side)
{
    WebSocketMessage* message = static_cast<WebSocketMessage*>(bus.Allocate());
    if (message == nullptr)
        return nullptr;
    message->m_Block = nullptr;
    if (length > 0)
    {
        message->m_Block = static_cast<uint8_t*>(ZANTH_MALLOC(kMemZnet, LWS_PRE + length));
        if (message->m_Block == nullptr)
        {
            bus.Release(message, side);
            return nullptr;
        }
    }
    message->m_Next = nullptr;
    message->m_Length = length;
    message->m_ConnectionId = 0;
    message->m_ChannelId = 0;
    message->m_HasData = false;
    message->m_IsConnect = false;
    return message;
}

void WebSocketHost::ReleaseEvent(MessageBus& bus, WebSocketMessage* message, TransportSide side)
{
    if (message->m_Block != nullptr)
        ZANTH_FREE(kMemZnet, message->m_Block);
    message->m_Block = nullptr;
    bus.Release(message, side);
}

bool WebSocketHost::ValidConnection(int connectionId) const
{
    return connectionId >= 1 && connectionId <= m_MaxConnections;
}

bool WebSocketHost::Send(int connectionId, int channelId, const void* data, int length, uint8_t* error)
{
    *error = kTransportOk;
    if (!ValidConnection(connectionId))
    {
        *error = kTransportWrongConnection;
        return false;
    }
    if (m_SentBus.IsOverCapacity())
    {
        *error = kTransportNoResources;
        return false;
    }
    if (static_cast<uint32_t>(length) > m_MaxMessageLength)
    {
        LogTransportError(TransportMessages::kWebSocketSendTooLong, static_cast<int>(m_MaxMessageLength));
        *error = kTransportMessageTooLong;
        return false;
    }
    WebSocketMessage* message = TakeEvent(m_SentBus, static_cast<uint32_t>(length) + 1u, kUserSide);
    if (message == nullptr)
    {
        *error = kTransportNoResources;
        return false;
    }
    message->Bytes()[0] = static_cast<uint8_t>(channelId);
    std::memcpy(message->Bytes() + 1, data, static_cast<size_t>(length));
    message->m_ConnectionId = static_cast<uint16_t>(connectionId);
    message->m_ChannelId = static_cast<uint8_t>(channelId);
    message->m_HasData = true;
    if (!m_Sent.PushValue(message))
    {
        ReleaseEvent(m_SentBus, message, kUserSide);
        *error = kTransportNoResources;
        return false;
    }
    return true;
}

bool WebSocketHost::Disconnect(int connectionId, uint8_t* error)
{
    *error = kTransportOk;
    if (!ValidConnection(connectionId))
    {
        *error = kTransportWrongConnection;
        return false;
    }
    WebSocketSlot& slot = m_Slots[connectionId];
    if (slot.m_State.load(std::memory_order_seq_cst) != kWebSocketSlotConnected)
    {
        *error = kTransportWrongOperation;
        return false;
    }
    if (m_SentBus.IsOverCapacity())
    {
        *error = kTransportNoResources;
        return false;
    }
    WebSocketMessage* message = TakeEvent(m_SentBus, 0, kUserSide);
    if (message == nullptr)
    {
        *error = kTransportNoResources;
        return false;
    }
    message->m_ConnectionId = static_cast<uint16_t>(connectionId);
    slot.m_State.store(kWebSocketSlotDisconnectRequested, std::memory_order_seq_cst);
    if (!m_Sent.PushValue(message))
    {
        ReleaseEvent(m_SentBus, message, kUserSide);
        *error = kTransportNoResources;
        return false;
    }
    return true;
}

int WebSocketHost::Receive(uint16_t* connectionId, uint8_t* channelId, void* buffer, uint16_t bufferSize,
                           uint16_t* receivedSize, uint8_t* error)
{
    *error = kTransportOk;
    for (;;)
    {
        if (m_CurrentReceived == nullptr)
        {
            void* value = nullptr;
            if (!m_Received.PopValue(&value))
                return kNothingEvent;
            m_CurrentReceived = static_cast<WebSocketMessage*>(value);
        }
        WebSocketMessage* message = m_CurrentReceived;
        if (message->m_HasData)
        {
            *receivedSize = static_cast<uint16_t>(message->m_Length);
            if (message->m_Length > bufferSize)
            {
                *error = kTransportMessageTooLong;
                return kDataEvent;
            }
            if (message->m_Length > 0)
                std::memcpy(buffer, message->Bytes(), message->m_Length);
            *connectionId = message->m_ConnectionId;
            *channelId = message->m_ChannelId;
            m_CurrentReceived = nullptr;
            ReleaseEvent(m_ReceivedBus, message, kUserSide);
            return kDataEvent;
        }
        m_CurrentReceived = nullptr;
        const uint16_t id = message->m_ConnectionId;
        const bool isConnect = message->m_IsConnect;
        ReleaseEvent(m_ReceivedBus, message, kUserSide);
        WebSocketSlot& slot = m_Slots[id];
        *connectionId = id;
        *channelId = 0;
        *receivedSize = 0;
        int32_t state = kWebSocketSlotConnectPending;
        if (isConnect)
        {
            // A peer gone before its connect was read still shows the connect; its disconnect follows.
            if (slot.m_State.compare_exchange_strong(state, kWebSocketSlotConnected, std::memory_order_seq_cst) ||
                state == kWebSocketSlotDisconnectPending)
                return kConnectEvent;
        }
        else if (slot.m_State.load(std::memory_order_seq_cst) == kWebSocketSlotDisconnectPending)
        {
            slot.m_State.store(kWebSocketSlotFree, std::memory_order_seq_cst);
            ReturnFreeId(id);
            return kDisconnectEvent;
        }
    }
}

bool WebSocketHost::PostSystemEvent(WebSocketSlot* slot, int32_t state)
{
    WebSocketMessage* message = m_ReceivedBus.IsOverCapacity() ? nullptr : TakeEvent(m_ReceivedBus, 0, kWorkerSide);
    if (message == nullptr)
        return false;
    message->m_ConnectionId = slot->m_ConnectionId;
    message->m_IsConnect = state == kWebSocketSlotConnectPending;
    slot->m_State.store(state, std::memory_order_seq_cst);
    if (!m_Received.PushValue(message))
    {
        ReleaseEvent(m_ReceivedBus, message, kWorkerSide);
        return false;
    }
    return true;
}

void WebSocketHost::ReleaseSlotMessages(WebSocketSlot* slot)
{
    while (slot->m_OutgoingHead != nullptr)
    {
        WebSocketMessage* message = slot->m_OutgoingHead;
        slot->m_OutgoingHead = message->m_Next;
        ReleaseEvent(m_SentBus, message, kWorkerSide);
    }
    slot->m_OutgoingTail = nullptr;
}

uint16_t WebSocketHost::TakeFreeId()
{
    Mutex::AutoLock lock(m_FreeIdLock);
    if (m_MaxConnections == 0 || m_FreeHead == m_FreeTail)
        return 0;
    const uint16_t id = m_FreeIds[m_FreeHead];
    m_FreeHead = static_cast<uint16_t>((m_FreeHead + 1u) % m_MaxConnections);
    return id;
}

void WebSocketHost::ReturnFreeId(uint16_t id)
{
    Mutex::AutoLock lock(m_FreeIdLock);
    if (id == 0 || m_MaxConnections == 0)
        return;
    m_FreeTail = static_cast<uint16_t>((m_FreeTail + 1u) % m_MaxConnections);
    m_FreeIds[m_FreeTail] = id;
}

void WebSocketHost::FilePing(WebSocketSlot* slot, uint32_t timeout)
{
    TimerWheel::Unlink(&slot->m_PingLink);
    if (m_PingBuckets == nullptr)
        return;
    const uint32_t steps = timeout / m_PingGranularity;
    // A wheel of one bucket could only file into the bucket being taken.
    if (steps >= m_PingBucketCount || m_PingBucketCount < 2)
    {
        LogTransportError(TransportMessages::kPingTimeoutTooBig, static_cast<int>(timeout));
        return;
    }
    TimerLink* bucket = &m_PingBuckets[(m_PingCurrent + (steps > 0 ? steps : 1u)) % m_PingBucketCount];
    TimerLink* link = &slot->m_PingLink;
    link->prev = bucket->prev;
    link->next = bucket;
    bucket->prev->next = link;
    bucket->prev = link;
}

void WebSocketHost::TickPingWheel(uint32_t now)
{
    if (m_PingBuckets == nullptr)
        return;
    static_assert(offsetof(WebSocketSlot, m_PingLink) == 0, "a slot is found from its ping link");
    while (static_cast<int32_t>(now - m_PingNextTick) > 0)
    {
        m_PingNextTick += m_PingGranularity;
        m_PingCurrent = (m_PingCurrent + 1u) % m_PingBucketCount;
        // Filing never reaches the current bucket, so it empties while its slots are handled.
        TimerLink* bucket = &m_PingBuckets[m_PingCurrent];
        while (TimerLink* link = TimerWheel::PopFront(bucket))
        {
            WebSocketSlot* slot = reinterpret_cast<WebSocketSlot*>(link);
            const int32_t state = slot->m_State.load(std::memory_order_seq_cst);
            if (slot->m_Connection == nullptr || (state != kWebSocketSlotConnected && state != kWebSocketSlotConnectPending))
                continue;
            if (static_cast<int32_t>(now - (slot->m_LastReceiveTime + m_DisconnectTimeout)) > 0)
                slot->m_State.store(kWebSocketSlotDisconnectRequested, std::memory_order_seq_cst);
            else
                // Looked at again one ping later, answered or not, so that a peer that never answers
                // is still dropped.
                FilePing(slot, m_PingTimeout);
            slot->m_PingRequested = true;
            lws_callback_on_writable(slot->m_Connection);
        }
    }
}

int WebSocketHost::OnEstablished(lws* connection)
{
    // No free id (at most MaxDefaultConnections - 1 are served at once): a connection without a slot
    // is not served, and refusing here closes it at once.
    const uint16_t id = TakeFreeId();
    if (id == 0)
        return -1;
    WebSocketSlot* slot = &m_Slots[id];
    slot->m_Connection = connection;
    slot->m_LastReceiveTime = GetTimeMs();
    slot->m_PingRequested = false;
    if (!PostSystemEvent(slot, kWebSocketSlotConnectPending))
    {
        slot->m_Connection = nullptr;
        ReturnFreeId(id);
        return -1;
    }
    *static_cast<WebSocketSlot**>(lws_wsi_user(connection)) = slot;
    FilePing(slot, m_PingTimeout);
    return 0;
}

void WebSocketHost::OnClosed(WebSocketSlot* slot)
{
    if (slot == nullptr)
        return;
    const int32_t state = slot->m_State.load(std::memory_order_seq_cst);
    slot->m_Connection = nullptr;
    ReleaseSlotMessages(slot);
    if (state == kWebSocketSlotFree || state == kWebSocketSlotDisconnectPending)
        return;
    TimerWheel::Unlink(&slot->m_PingLink);
    slot->m_PingRequested = false;
    if (!PostSystemEvent(slot, kWebSocketSlotDisconnectPending))
    {
        LogTransportError("%s", TransportMessages::kNoFreeDisconnectEvents);
        slot->m_State.store(kWebSocketSlotFree, std::memory_order_seq_cst);
        ReturnFreeId(slot->m_ConnectionId);
    }
}

void WebSocketHost::OnReceive(WebSocketSlot* slot, const uint8_t* data, size_t length)
{
    if (slot == nullptr)
        return;
    const int32_t state = slot->m_State.load(std::memory_order_seq_cst);
    if (state != kWebSocketSlotConnectPending && state != kWebSocketSlotConnected)
        return;
    OnPong(slot);
    if (m_ReceivedBus.IsOverCapacity())
    {
        LogTransportError("%s", TransportMessages::kNoFreeIncomingEvents);
        return;
    }
    if (length > m_MaxMessageLength)
    {
        LogTransportError(TransportMessages::kWebSocketReceiveTooLong, static_cast<int>(m_MaxMessageLength));
        return;
    }
    if (length == 0)
        return;
    WebSocketMessage* message = TakeEvent(m_ReceivedBus, static_cast<uint32_t>(length - 1), kWorkerSide);
    if (message == nullptr)
    {
        LogTransportError("%s", TransportMessages::kNoFreeIncomingEvents);
        return;
    }
    if (length > 1)
        std::memcpy(message->Bytes(), data + 1, length - 1);
    message->m_ChannelId = data[0];
    message->m_ConnectionId = slot->m_ConnectionId;
    message->m_HasData = true;
    if (!m_Received.PushValue(message))
    {
        ReleaseEvent(m_ReceivedBus, message, kWorkerSide);
        LogTransportError("%s", TransportMessages::kNoFreeIncomingEvents);
    }
}

void WebSocketHost::OnPong(WebSocketSlot* slot)
{
    if (slot == nullptr)
        return;
    slot->m_LastReceiveTime = GetTimeMs();
    const int32_t state = slot->m_State.load(std::memory_order_seq_cst);
    if (state == kWebSocketSlotConnectPending || state == kWebSocketSlotConnected)
        FilePing(slot, m_PingTimeout);
}

int WebSocketHost::OnWritable(lws* connection, WebSocketSlot* slot)
{
    if (slot == nullptr)
        return -1;
    if (slot->m_OutgoingHead != nullptr)
    {
        WebSocketMessage* message = slot->m_OutgoingHead;
        slot->m_OutgoingHead = message->m_Next;
        if (slot->m_OutgoingHead == nullptr)
            slot->m_OutgoingTail = nullptr;
        const int written = lws_write(connection, message->Bytes(), message->m_Length, LWS_WRITE_BINARY);
        ReleaseEvent(m_SentBus, message, kWorkerSide);
        if (written < 0)
            return -1;
        if (slot->m_OutgoingHead != nullptr || slot->m_PingRequested ||
            slot->m_State.load(std::memory_order_seq_cst) == kWebSocketSlotDisconnectRequested)
            lws_callback_on_writable(connection);
        return 0;
    }
    if (slot->m_PingRequested)
    {
        slot->m_PingRequested = false;
        uint8_t ping[LWS_PRE + 5] = {};
        std::memcpy(ping + LWS_PRE, "ping", 4);
        lws_write(connection, ping + LWS_PRE, 5, LWS_WRITE_PING);
        if (slot->m_State.load(std::memory_order_seq_cst) == kWebSocketSlotDisconnectRequested)
            lws_callback_on_writable(connection);
        return 0;
    }
    if (slot->m_State.load(std::memory_order_seq_cst) == kWebSocketSlotDisconnectRequested)
    {
        slot->m_Connection = nullptr;
        ReleaseSlotMessages(slot);
        TimerWheel::Unlink(&slot->m_PingLink);
        slot->m_PingRequested = false;
        if (!PostSystemEvent(slot, kWebSocketSlotDisconnectPending))
        {
            LogTransportError("%s", TransportMessages::kNoFreeDisconnectEvents);
            slot->m_State.store(kWebSocketSlotFree, std::memory_order_seq_cst);
            ReturnFreeId(slot->m_ConnectionId);
        }
        // The slot is done with; the close callback that follows finds it pending or free.
        *static_cast<WebSocketSlot**>(lws_wsi_user(connection)) = nullptr;
        return -1;
    }
    return 0;
}

void WebSocketHost::Update()
{
    if (!m_ContextCreated)
    {
        m_ContextCreated = true;
        m_Context = CreateContext();
        if (m_Context == nullptr)
            LogTransportMessage("%s", TransportMessages::kLibwebsocketInitFailed);
    }
    const uint32_t budget = m_SentPoolSize > 1 ? m_SentPoolSize - 1u : 1u; // the sent bus's capacity
    void* value = nullptr;
    for (uint32_t i = 0; i < budget && m_Sent.PopValue(&value); ++i)
    {
        WebSocketMessage* message = static_cast<WebSocketMessage*>(value);
        WebSocketSlot& slot = m_Slots[message->m_ConnectionId];
        const int32_t state = slot.m_State.load(std::memory_order_seq_cst);
        if (state == kWebSocketSlotConnected && message->m_HasData && slot.m_Connection != nullptr)
        {
            message->m_Next = nullptr;
            if (slot.m_OutgoingTail != nullptr)
                slot.m_OutgoingTail->m_Next = message;
            else
                slot.m_OutgoingHead = message;
            slot.m_OutgoingTail = message;
            lws_callback_on_writable(slot.m_Connection);
            continue;
        }
        if (state == kWebSocketSlotDisconnectRequested && slot.m_Connection != nullptr)
            lws_callback_on_writable(slot.m_Connection);
        ReleaseEvent(m_SentBus, message, kWorkerSide);
    }

    TickPingWheel(GetTimeMs());

    // This library version's lws_service sleeps until an event comes whatever its time-out; -1 only
    // services what is pending.
    if (m_Context != nullptr)
        lws_service_tsi(m_Context, -1, 0);
}

void WebSocketHost::RequestStopAndWait()
{
    m_StopRequested.store(true, std::memory_order_seq_cst);
    m_Stopped.WaitForSignal();
}
