#pragma once
// The transport's web socket host: one libwebsockets server (protocol "zanthgame") beside the UDP
// hosts, addressed by scripts with host id 65534. A message is one binary frame whose first byte is
// the channel id. Every libwebsockets call after the trial context of Init happens in Update, on the
// worker; the scripting thread only queues sends and disconnects and takes received events.
//
// Threads: Send, Disconnect, Receive and RequestStopAndWait on the scripting thread; Update and
// SignalStopped on the worker. The two queues are single-producer single-consumer; a slot's state
// word is written by both threads in the order free → connect pending → connected → disconnect
// requested → disconnect pending → free.

#include "Runtime/Transport/EventQueue.h"
#include "Runtime/Transport/TransportBuses.h"
#include "Runtime/Transport/TransportConfig.h"
#include "Runtime/Transport/TransportRecords.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Threads/Semaphore.h"

#include <atomic>
#include <cstdint>
#include <string>

struct lws;
struct lws_context;
struct WebSocketMessage;

enum WebSocketSlotState : int32_t
{
    kWebSocketSlotFree = 1,
    kWebSocketSlotDisconnectRequested = 2,
    kWebSocketSlotDisconnectPending = 3,
    kWebSocketSlotConnectPending = 8,
    kWebSocketSlotConnected = 12,
};

struct WebSocketSlot
{
    // Worker only: the slot's place in the ping wheel (both null while it waits in no bucket).
    TimerLink m_PingLink = {nullptr, nullptr};
    lws* m_Connection = nullptr;
    // Worker only: frames waiting for this connection's writable callback.
    WebSocketMessage* m_OutgoingHead = nullptr;
    WebSocketMessage* m_OutgoingTail = nullptr;
    uint32_t m_LastReceiveTime = 0;
    uint16_t m_ConnectionId = 0;
    bool m_PingRequested = false;
    std::atomic<int32_t> m_State{kWebSocketSlotFree};
};

class WebSocketHost
{
public:
    WebSocketHost(const HostTopology& topology, uint16_t maxPacketSize);
    ~WebSocketHost();
    WebSocketHost(const WebSocketHost&) = delete;
    WebSocketHost& operator=(const WebSocketHost&) = delete;

    // Stores where to listen and proves it can: a trial context is made and destroyed again. False
    // ("libwebsocket init failed" on the console) when the port or address cannot be served.
    bool Init(const char* address, uint16_t port);

    bool Send(int connectionId, int channelId, const void* data, int length, uint8_t* error);
    bool Disconnect(int connectionId, uint8_t* error);
    int Receive(uint16_t* connectionId, uint8_t* channelId, void* buffer, uint16_t bufferSize,
                uint16_t* receivedSize, uint8_t* error);

    // Worker: creates the context on the first call, forwards queued sends and disconnects, ticks
    // the ping wheel (pings, and drops connections silent for DisconnectTimeout), and services
    // libwebsockets once without waiting.
    void Update();

    // The removal handshake: the scripting thread raises the flag and waits until the worker, which
    // has stopped using the host, signals.
    void RequestStopAndWait();
    bool IsStopRequested() const { return m_StopRequested.load(std::memory_order_acquire); }
    void SignalStopped() { m_Stopped.Signal(); }

    void SetHostId(int32_t hostId) { m_HostId = hostId; }
    uint32_t GetMaxMessageLength() const { return m_MaxMessageLength; }
    int GetPort() const { return m_Port; }

    // The libwebsockets callback's work, by reason.
    int OnEstablished(lws* connection);
    void OnClosed(WebSocketSlot* slot);
    void OnReceive(WebSocketSlot* slot, const uint8_t* data, size_t length);
    void OnPong(WebSocketSlot* slot);
    int OnWritable(lws* connection, WebSocketSlot* slot);

    // The ping wheel's shape: PingTimeout / 2 milliseconds a bucket (at least 1), DisconnectTimeout
    // / that + 1 buckets.
    uint32_t GetPingGranularity() const { return m_PingGranularity; }
    uint32_t GetPingBucketCount() const { return m_PingBucketCount; }

private:
    lws_context* CreateContext();
    // The free id ring: ids 1..MaxDefaultConnections, empty when head meets tail, so one id always
    // stays behind and at most MaxDefaultConnections - 1 connections are open. Taken by the worker,
    // given back by Receive (and by the worker when an event cannot be had).
    uint16_t TakeFreeId();
    void ReturnFreeId(uint16_t id);
    // Files the slot `timeout` ahead after taking it out of any bucket; a time-out the wheel does
    // not reach is logged and leaves the slot unfiled.
    void FilePing(WebSocketSlot* slot, uint32_t timeout);
    // Every bucket that fell due by `now`: silent connections are marked for disconnection, every
    // slot taken out gets a ping.
    void TickPingWheel(uint32_t now);
    bool PostSystemEvent(WebSocketSlot* slot, int32_t state);
    // An event of the bus (the caller owns the bus's carving side) with a block for `length` bytes
    // behind the room libwebsockets writes into; null when either cannot be had.
    WebSocketMessage* TakeEvent(MessageBus& bus, uint32_t length, TransportSide side);
    // The event's block back to the heap and the event back to its bus, from `side`.
    static void ReleaseEvent(MessageBus& bus, WebSocketMessage* message, TransportSide side);
    void ReleaseSlotMessages(WebSocketSlot* slot);
    bool ValidConnection(int connectionId) const;

    uint16_t m_MaxConnections;
    uint16_t m_SentPoolSize;
    uint16_t m_ReceiveBufferSize;
    uint32_t m_PingTimeout;
    uint32_t m_DisconnectTimeout;
    uint32_t m_MaxMessageLength;
    int32_t m_HostId = 0;
    int m_Port = 0;
    std::string m_Address;
    // Index 0 unused: slots are addressed by connection id.
    WebSocketSlot* m_Slots = nullptr;
    uint16_t* m_FreeIds = nullptr;
    uint16_t m_FreeHead = 0;
    uint16_t m_FreeTail = 0;
    Mutex m_FreeIdLock;
    // Circular sentinels, one per bucket.
    TimerLink* m_PingBuckets = nullptr;
    uint32_t m_PingGranularity = 1;
    uint32_t m_PingBucketCount = 1;
    uint32_t m_PingCurrent = 0;
    uint32_t m_PingNextTick = 0;
    lws_context* m_Context = nullptr;
    bool m_ContextCreated = false;
    // The events: "ReceivedEventBus" is carved by the worker and given back by Receive,
    // "SentEventBus" carved by Send and Disconnect and given back by the worker; each counts its
    // events in use against its pool size. The message bytes lie in blocks of their own.
    MessageBus m_ReceivedBus;
    MessageBus m_SentBus;
    EventQueueStorage m_Received;
    EventQueueStorage m_Sent;
    WebSocketMessage* m_CurrentReceived = nullptr;
    std::atomic<bool> m_StopRequested{false};
    Semaphore m_Stopped;
};
