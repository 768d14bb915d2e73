#pragma once
// One connection's message delivery over Data datagrams (KitProtocol.h), kit-internal: queues
// messages by priority, numbers the reliable ones as they first leave, resends them until they
// are acknowledged, acknowledges what arrives, drops duplicates, holds ordered messages back until
// their predecessors arrived, drops sequenced ones older than the newest delivered, and splits and
// assembles messages larger than a datagram.
//
// Flow: numbered messages of at most `m_Window` bytes are unacknowledged at once, and numbers span
// at most kSendSpan from the oldest unacknowledged one; the window grows with acknowledgements and
// halves (at most once a round trip) when resends fall due. A message sent well before one that
// was acknowledged falls due at once.
//
// Bounds against a hostile sender: numbers outside the receive window are dropped unacknowledged;
// held ordered messages and pieces under assembly have budgets, and passing one is a violation that
// ends the connection.
//
// Threads: not guarded; the peer calls it under its lock.

#include "Platform/RakNetKit/KitAllocator.h"
#include "Platform/RakNetKit/RakNetTypes.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace RakNetKit
{
class ReliabilityLayer
{
public:
    // Where datagrams and arrived messages go.
    class Output
    {
    public:
        virtual void SendDatagram(const uint8_t* data, uint32_t length) = 0;
        // A whole message, in delivery order; `control` marks a kit control message.
        virtual void DeliverMessage(const uint8_t* data, uint32_t length, bool control) = 0;

    protected:
        ~Output() {}
    };

    static constexpr uint32_t kSendSpan = 4096;
    static constexpr uint32_t kReceiveWindow = 8192;
    // Window sizes in bytes on the wire.
    static constexpr uint32_t kMinimumWindow = 4 * 1400;
    static constexpr uint32_t kInitialWindow = 64 * 1400;
    static constexpr uint32_t kMaximumWindow = 2048 * 1400;
    static constexpr uint32_t kMinimumResendMs = 30;
    static constexpr uint32_t kMaximumResendMs = 2000;
    static constexpr uint32_t kKeepAliveMs = 250;
    // A hostile sender's budgets: ordered messages held back, and pieces under assembly.
    static constexpr uint32_t kMaximumHeldMessages = 2 * kSendSpan;
    static constexpr uint32_t kMaximumHeldBytes = 16u * 1024u * 1024u;
    static constexpr uint32_t kMaximumAssemblies = 64;
    static constexpr uint32_t kMaximumAssemblyBytes = 16u * 1024u * 1024u;

    ReliabilityLayer();
    ~ReliabilityLayer();
    ReliabilityLayer(const ReliabilityLayer&) = delete;
    ReliabilityLayer& operator=(const ReliabilityLayer&) = delete;

    // A round trip measured outside the layer (handshake, pings) seeds the resend time.
    void RecordRoundTrip(uint32_t milliseconds);

    // Copies the message into the send queue; false when it is empty, too long or storage fails.
    bool Queue(const uint8_t* data, uint32_t length, PacketPriority priority, PacketReliability reliability,
               uint8_t channel, bool control, uint64_t now);
    // Sends pending acknowledgements and what the window lets out of the queue.
    void Flush(uint64_t now, Output& output);
    // Resends what is due, flushes, and keeps an idle connection alive.
    void Update(uint64_t now, Output& output);
    // The body of a Data datagram (after its header). A malformed message ends the datagram's
    // processing; false on a violation of the budgets.
    bool HandleDatagram(const uint8_t* body, uint32_t length, uint64_t now, Output& output);

    // Reliable messages not yet acknowledged (sent or queued).
    bool HasUnacknowledged() const;
    // When the oldest unacknowledged message first left; 0 when none is out.
    uint64_t OldestUnacknowledgedSendTime() const;
    uint32_t GetResendTimeMs() const;
    uint32_t GetWindow() const { return static_cast<uint32_t>(m_Window); }

private:
    struct Message;
    struct MessageList
    {
        Message* head = nullptr;
        Message* tail = nullptr;
    };
    struct Held
    {
        uint8_t* data;
        uint32_t length;
        bool control;
    };
    struct Assembly;
    class DatagramBuilder;

    static void PushBack(MessageList& list, Message* message);
    static void Unlink(MessageList& list, Message* message);
    Message* NewMessage(const uint8_t* data, uint32_t length, uint8_t flags, uint8_t channel, uint32_t index);
    static void FreeMessage(Message* message);

    bool CanNumber(uint32_t wireSize) const;
    void Number(Message* message, uint64_t now);
    void Acknowledge(uint32_t first, uint32_t last, uint64_t now);
    void AddPendingAck(uint32_t number);
    void BackOff(uint64_t now);

    bool HandleMessage(uint8_t flags, uint8_t channel, uint32_t index, const uint8_t* data, uint32_t length,
                       Output& output);
    bool Assemble(uint16_t splitId, uint32_t count, uint32_t pieceIndex, uint32_t total, uint32_t offset, uint8_t flags,
                  uint8_t channel, uint32_t index, const uint8_t* data, uint32_t length, Output& output);
    void DeliverHeldInOrder(uint8_t channel, Output& output);

    // Sending.
    MessageList m_Queues[NUMBER_OF_PRIORITIES];
    MessageList m_InFlight;     // numbered and unacknowledged, roughly by resend time
    Message* m_Ring[kSendSpan]; // in-flight messages by number
    uint32_t m_NextNumber;
    uint32_t m_OldestUnacknowledged;
    uint32_t m_InFlightCount;
    uint32_t m_InFlightBytes;
    uint32_t m_QueuedNumbered;
    double m_Window;
    double m_SlowStartThreshold;
    uint64_t m_LastBackOffMs;
    uint64_t m_NextResendCheckMs;
    uint64_t m_LastSendMs;
    double m_SmoothedRoundTrip;
    double m_RoundTripVariance;
    bool m_HasRoundTrip;
    uint32_t m_NextOrderIndex[kOrderingChannelCount];
    uint32_t m_NextSequenceIndex[kOrderingChannelCount];
    uint16_t m_NextSplitId;

    // Receiving.
    uint32_t m_ReceiveBase; // lowest number not yet received
    uint64_t m_ReceivedBits[kReceiveWindow / 64];
    std::vector<std::pair<uint32_t, uint32_t>, KitAllocator<std::pair<uint32_t, uint32_t>>> m_PendingAcks;
    uint32_t m_ExpectedOrderIndex[kOrderingChannelCount];
    uint32_t m_ExpectedSequenceIndex[kOrderingChannelCount];
    std::map<uint64_t, Held, std::less<uint64_t>, KitAllocator<std::pair<const uint64_t, Held>>> m_HeldOrdered;
    uint32_t m_HeldBytes;
    std::map<uint16_t, Assembly*, std::less<uint16_t>, KitAllocator<std::pair<const uint16_t, Assembly*>>> m_Assemblies;
    uint32_t m_AssemblyBytes;
};
} // namespace RakNetKit
