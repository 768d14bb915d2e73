#include "Platform/RakNetKit/ReliabilityLayer.h"

#include "Platform/RakNetKit/KitProtocol.h"
#include "Runtime/Allocator/MemoryManager.h"

#include <cstring>

namespace RakNetKit
{
using namespace KitProtocol;

namespace
{
constexpr uint32_t kRingMask = ReliabilityLayer::kSendSpan - 1;
static_assert((ReliabilityLayer::kSendSpan & kRingMask) == 0, "the send ring is a power of two");
static_assert(ReliabilityLayer::kReceiveWindow % 64 == 0, "the receive window is whole words");
static_assert(ReliabilityLayer::kReceiveWindow >= 2 * ReliabilityLayer::kSendSpan,
              "a sender's span always lies inside the receiver's window");
// Acknowledgement ranges that ride along with messages; the rest go in datagrams of their own.
constexpr uint32_t kAcksWithMessages = 16;
constexpr uint32_t kAckRangeSize = 8;
constexpr uint32_t kMaximumAcksPerDatagram = (kMaximumDatagramSize - kHeaderSize - 1) / kAckRangeSize < 255
                                                 ? (kMaximumDatagramSize - kHeaderSize - 1) / kAckRangeSize
                                                 : 255;
constexpr uint32_t kInitialResendMs = 300;
// Acknowledged numbers this far past an unacknowledged one make it due at once.
constexpr uint32_t kEarlyResendGap = 3;

static_assert(kHeaderSize + 1 + kAcksWithMessages * kAckRangeSize + kMaximumMessageHeaderSize + kFragmentSize <=
                  kMaximumDatagramSize,
              "a piece always fits a datagram beside the acknowledgements that ride along");

bool IsSequencedOrOrdered(uint8_t reliability)
{
    return reliability == UNRELIABLE_SEQUENCED || reliability == RELIABLE_ORDERED;
}

uint64_t HeldKey(uint8_t channel, uint32_t index)
{
    return (static_cast<uint64_t>(channel) << 32) | index;
}
} // namespace

struct ReliabilityLayer::Message
{
    Message* prev;
    Message* next;
    uint64_t firstSendMs;
    uint64_t nextResendMs;
    uint32_t number;
    uint32_t index;
    uint32_t splitCount;
    uint32_t splitIndex;
    uint32_t totalLength;
    uint32_t offset;
    uint16_t splitId;
    uint16_t length;
    uint8_t flags;
    uint8_t channel;
    uint8_t sendCount;
    bool numbered;
    // Resent early because later numbers were acknowledged; it is not resent early twice.
    bool resentEarly;

    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
    uint32_t WireSize() const
    {
        const uint8_t reliability = flags & kReliabilityMask;
        uint32_t size = 1 + 2 + length;
        if (numbered)
            size += 4;
        if (IsSequencedOrOrdered(reliability))
            size += 5;
        if ((flags & kSplitFlag) != 0)
            size += 18;
        return size;
    }
};

struct ReliabilityLayer::Assembly
{
    uint32_t count;
    uint32_t received;
    uint32_t total;
    uint32_t bytes;
    uint8_t flags;
    uint8_t channel;
    uint32_t index;
    uint8_t* buffer;
    uint8_t* receivedBits;
};

// Fills datagrams: the header, the acknowledgement ranges, then messages until the next would not
// fit, at which point the datagram leaves and another begins.
class ReliabilityLayer::DatagramBuilder
{
public:
    DatagramBuilder(ReliabilityLayer& layer, Output& output, uint64_t now)
        : m_Layer(layer), m_Output(output), m_Now(now), m_Writer(m_Buffer, sizeof(m_Buffer)), m_HasContent(false)
    {
    }

    void Begin(uint32_t maximumAcks)
    {
        m_Writer = ByteWriter(m_Buffer, sizeof(m_Buffer));
        m_Writer.Header(kData);
        auto& acks = m_Layer.m_PendingAcks;
        uint32_t count =
            static_cast<uint32_t>(acks.size()) < maximumAcks ? static_cast<uint32_t>(acks.size()) : maximumAcks;
        m_Writer.U8(static_cast<uint8_t>(count));
        for (uint32_t i = 0; i < count; ++i)
        {
            m_Writer.U32(acks[i].first);
            m_Writer.U32(acks[i].second);
        }
        acks.erase(acks.begin(), acks.begin() + count);
        m_HasContent = count > 0;
    }

    void Append(Message& message)
    {
        if (m_Writer.Size() + message.WireSize() > kMaximumDatagramSize)
        {
            Send();
            Begin(kAcksWithMessages);
        }
        const uint8_t reliability = message.flags & kReliabilityMask;
        m_Writer.U8(message.flags);
        if (message.numbered)
            m_Writer.U32(message.number);
        if (IsSequencedOrOrdered(reliability))
        {
            m_Writer.U8(message.channel);
            m_Writer.U32(message.index);
        }
        if ((message.flags & kSplitFlag) != 0)
        {
            m_Writer.U16(message.splitId);
            m_Writer.U32(message.splitCount);
            m_Writer.U32(message.splitIndex);
            m_Writer.U32(message.totalLength);
            m_Writer.U32(message.offset);
        }
        m_Writer.U16(message.length);
        m_Writer.Bytes(message.Data(), message.length);
        m_HasContent = true;
    }

    // Sends what was built; an empty datagram only when asked (a keep-alive).
    void Send(bool evenEmpty = false)
    {
        if ((!m_HasContent && !evenEmpty) || !m_Writer.Fits())
            return;
        m_Output.SendDatagram(m_Buffer, m_Writer.Size());
        m_Layer.m_LastSendMs = m_Now;
        m_HasContent = false;
    }

private:
    ReliabilityLayer& m_Layer;
    Output& m_Output;
    uint64_t m_Now;
    uint8_t m_Buffer[kMaximumDatagramSize];
    ByteWriter m_Writer;
    bool m_HasContent;
};

ReliabilityLayer::ReliabilityLayer()
    : m_Ring(), m_NextNumber(0), m_OldestUnacknowledged(0), m_InFlightCount(0), m_InFlightBytes(0), m_QueuedNumbered(0),
      m_Window(kInitialWindow), m_SlowStartThreshold(kMaximumWindow), m_LastBackOffMs(0), m_NextResendCheckMs(0),
      m_LastSendMs(0), m_SmoothedRoundTrip(0), m_RoundTripVariance(0), m_HasRoundTrip(false), m_NextOrderIndex(),
      m_NextSequenceIndex(), m_NextSplitId(0), m_ReceiveBase(0), m_ReceivedBits(), m_ExpectedOrderIndex(),
      m_ExpectedSequenceIndex(), m_HeldBytes(0), m_AssemblyBytes(0)
{
}

ReliabilityLayer::~ReliabilityLayer()
{
    for (MessageList& queue : m_Queues)
    {
        while (queue.head != nullptr)
        {
            Message* message = queue.head;
            Unlink(queue, message);
            FreeMessage(message);
        }
    }
    while (m_InFlight.head != nullptr)
    {
        Message* message = m_InFlight.head;
        Unlink(m_InFlight, message);
        FreeMessage(message);
    }
    for (auto& held : m_HeldOrdered)
        FreeWithLabel(held.second.data, kMemNetwork);
    for (auto& assembly : m_Assemblies)
    {
        FreeWithLabel(assembly.second->buffer, kMemNetwork);
        FreeWithLabel(assembly.second->receivedBits, kMemNetwork);
        ZANTH_DELETE(assembly.second, kMemNetwork);
    }
}

void ReliabilityLayer::PushBack(MessageList& list, Message* message)
{
    message->next = nullptr;
    message->prev = list.tail;
    if (list.tail != nullptr)
        list.tail->next = message;
    else
        list.head = message;
    list.tail = message;
}

void ReliabilityLayer::Unlink(MessageList& list, Message* message)
{
    if (message->prev != nullptr)
        message->prev->next = message->next;
    else
        list.head = message->next;
    if (message->next != nullptr)
        message->next->prev = message->prev;
    else
        list.tail = message->prev;
    message->prev = message->next = nullptr;
}

ReliabilityLayer::Message* ReliabilityLayer::NewMessage(const uint8_t* data, uint32_t length, uint8_t flags,
                                                        uint8_t channel, uint32_t index)
{
    Message* message =
        static_cast<Message*>(MallocWithLabel(sizeof(Message) + length, 16, kMemNetwork, 0, __FILE__, __LINE__));
    if (message == nullptr)
        return nullptr;
    memset(message, 0, sizeof(Message));
    message->flags = flags;
    message->channel = channel;
    message->index = index;
    message->length = static_cast<uint16_t>(length);
    message->numbered = (flags & kSplitFlag) != 0 || (flags & kReliabilityMask) >= RELIABLE;
    memcpy(message->Data(), data, length);
    return message;
}

void ReliabilityLayer::FreeMessage(Message* message)
{
    FreeWithLabel(message, kMemNetwork);
}

void ReliabilityLayer::RecordRoundTrip(uint32_t milliseconds)
{
    const double sample = milliseconds;
    if (!m_HasRoundTrip)
    {
        m_SmoothedRoundTrip = sample;
        m_RoundTripVariance = sample / 2;
        m_HasRoundTrip = true;
        return;
    }
    const double difference =
        m_SmoothedRoundTrip > sample ? m_SmoothedRoundTrip - sample : sample - m_SmoothedRoundTrip;
    m_RoundTripVariance = 0.75 * m_RoundTripVariance + 0.25 * difference;
    m_SmoothedRoundTrip = 0.875 * m_SmoothedRoundTrip + 0.125 * sample;
}

uint32_t ReliabilityLayer::GetResendTimeMs() const
{
    if (!m_HasRoundTrip)
        return kInitialResendMs;
    double resend = m_SmoothedRoundTrip + 4 * m_RoundTripVariance;
    if (resend < kMinimumResendMs)
        resend = kMinimumResendMs;
    if (resend > kMaximumResendMs)
        resend = kMaximumResendMs;
    return static_cast<uint32_t>(resend);
}

bool ReliabilityLayer::Queue(const uint8_t* data, uint32_t length, PacketPriority priority,
                             PacketReliability reliability, uint8_t channel, bool control, uint64_t)
{
    if (length == 0 || length > kMaximumMessageLength || channel >= kOrderingChannelCount ||
        priority >= NUMBER_OF_PRIORITIES || reliability > RELIABLE_ORDERED)
        return false;
    const uint8_t flags = static_cast<uint8_t>(reliability | (control ? kControlFlag : 0));

    // Every piece is made before an ordering index is taken: a message that cannot be queued must
    // not leave a gap that holds back everything after it.
    MessageList pieces;
    if (length <= kFragmentSize)
    {
        Message* message = NewMessage(data, length, flags, channel, 0);
        if (message == nullptr)
            return false;
        PushBack(pieces, message);
    }
    else
    {
        const uint32_t count = (length + kFragmentSize - 1) / kFragmentSize;
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint32_t offset = i * kFragmentSize;
            const uint32_t size = length - offset < kFragmentSize ? length - offset : kFragmentSize;
            Message* piece = NewMessage(data + offset, size, static_cast<uint8_t>(flags | kSplitFlag), channel, 0);
            if (piece == nullptr)
            {
                while (pieces.head != nullptr)
                {
                    Message* made = pieces.head;
                    Unlink(pieces, made);
                    FreeMessage(made);
                }
                return false;
            }
            piece->splitId = m_NextSplitId;
            piece->splitCount = count;
            piece->splitIndex = i;
            piece->totalLength = length;
            piece->offset = offset;
            PushBack(pieces, piece);
        }
        ++m_NextSplitId;
    }

    uint32_t index = 0;
    if (reliability == UNRELIABLE_SEQUENCED)
        index = m_NextSequenceIndex[channel]++;
    else if (reliability == RELIABLE_ORDERED)
        index = m_NextOrderIndex[channel]++;
    while (pieces.head != nullptr)
    {
        Message* piece = pieces.head;
        Unlink(pieces, piece);
        piece->index = index;
        if (piece->numbered)
            ++m_QueuedNumbered;
        PushBack(m_Queues[priority], piece);
    }
    return true;
}

bool ReliabilityLayer::CanNumber(uint32_t wireSize) const
{
    // One message always goes, so that a window smaller than a message cannot stall the link.
    const bool fits = m_InFlightBytes == 0 || m_InFlightBytes + wireSize <= static_cast<uint32_t>(m_Window);
    return fits && m_NextNumber - m_OldestUnacknowledged < kSendSpan;
}

void ReliabilityLayer::Number(Message* message, uint64_t now)
{
    message->number = m_NextNumber++;
    message->firstSendMs = now;
    message->sendCount = 1;
    message->nextResendMs = now + GetResendTimeMs();
    if (m_InFlightCount == 0 || message->nextResendMs < m_NextResendCheckMs)
        m_NextResendCheckMs = message->nextResendMs;
    m_Ring[message->number & kRingMask] = message;
    ++m_InFlightCount;
    m_InFlightBytes += message->WireSize();
    --m_QueuedNumbered;
    PushBack(m_InFlight, message);
}

void ReliabilityLayer::Flush(uint64_t now, Output& output)
{
    DatagramBuilder builder(*this, output, now);
    builder.Begin(kAcksWithMessages);
    bool windowFull = false;
    for (MessageList& queue : m_Queues)
    {
        while (queue.head != nullptr && !windowFull)
        {
            Message* message = queue.head;
            if (message->numbered && !CanNumber(message->WireSize()))
            {
                windowFull = true;
                break;
            }
            Unlink(queue, message);
            if (message->numbered)
                Number(message, now);
            builder.Append(*message);
            if (!message->numbered)
                FreeMessage(message);
        }
    }
    builder.Send();
    while (!m_PendingAcks.empty())
    {
        builder.Begin(kMaximumAcksPerDatagram);
        builder.Send();
    }
}

void ReliabilityLayer::BackOff(uint64_t now)
{
    // At most once a round trip, and never faster than resends fall due: on a fast link a burst of
    // losses is one event.
    uint64_t roundTrip = m_HasRoundTrip ? static_cast<uint64_t>(m_SmoothedRoundTrip) : kInitialResendMs;
    if (roundTrip < kMinimumResendMs)
        roundTrip = kMinimumResendMs;
    if (m_LastBackOffMs != 0 && now - m_LastBackOffMs <= roundTrip)
        return;
    m_LastBackOffMs = now;
    m_SlowStartThreshold = m_Window / 2 > kMinimumWindow ? m_Window / 2 : kMinimumWindow;
    m_Window = m_SlowStartThreshold;
}

void ReliabilityLayer::Update(uint64_t now, Output& output)
{
    if (m_InFlightCount > 0 && now >= m_NextResendCheckMs)
    {
        DatagramBuilder builder(*this, output, now);
        builder.Begin(kAcksWithMessages);
        uint64_t earliest = ~0ull;
        // Due messages go to the back of the list as they are resent; the walk stops at the first
        // of them so that none is resent twice in one pass.
        Message* firstMoved = nullptr;
        Message* message = m_InFlight.head;
        bool backedOff = false;
        while (message != nullptr && message != firstMoved)
        {
            Message* next = message->next;
            if (message->nextResendMs <= now)
            {
                if (!backedOff)
                {
                    BackOff(now);
                    backedOff = true;
                }
                Unlink(m_InFlight, message);
                PushBack(m_InFlight, message);
                if (firstMoved == nullptr)
                    firstMoved = message;
                if (message->sendCount < 255)
                    ++message->sendCount;
                const uint32_t shift = message->sendCount - 1 < 4 ? message->sendCount - 1u : 4u;
                uint64_t wait = static_cast<uint64_t>(GetResendTimeMs()) << shift;
                if (wait > kMaximumResendMs)
                    wait = kMaximumResendMs;
                message->nextResendMs = now + wait;
                builder.Append(*message);
            }
            if (message->nextResendMs < earliest)
                earliest = message->nextResendMs;
            message = next;
        }
        m_NextResendCheckMs = earliest;
        builder.Send();
    }
    Flush(now, output);
    if (now - m_LastSendMs >= kKeepAliveMs)
    {
        DatagramBuilder builder(*this, output, now);
        builder.Begin(kMaximumAcksPerDatagram);
        builder.Send(true);
    }
}

void ReliabilityLayer::Acknowledge(uint32_t first, uint32_t last, uint64_t now)
{
    const uint32_t span = m_NextNumber - m_OldestUnacknowledged;
    if (static_cast<int32_t>(last - first) < 0 || span == 0)
        return;
    // Only numbers that are out can be acknowledged: a range claiming billions walks the span.
    int64_t start = static_cast<int32_t>(first - m_OldestUnacknowledged);
    int64_t end = static_cast<int32_t>(last - m_OldestUnacknowledged);
    if (end < 0 || start >= static_cast<int64_t>(span))
        return;
    if (start < 0)
        start = 0;
    if (end >= static_cast<int64_t>(span))
        end = span - 1;
    const uint32_t highest = m_OldestUnacknowledged + static_cast<uint32_t>(end);
    for (int64_t offset = start; offset <= end; ++offset)
    {
        const uint32_t number = m_OldestUnacknowledged + static_cast<uint32_t>(offset);
        Message* message = m_Ring[number & kRingMask];
        if (message == nullptr || message->number != number)
            continue;
        if (message->sendCount == 1 && now >= message->firstSendMs)
            RecordRoundTrip(static_cast<uint32_t>(now - message->firstSendMs));
        const uint32_t wireSize = message->WireSize();
        if (m_Window < m_SlowStartThreshold)
            m_Window += wireSize;
        else
            m_Window += static_cast<double>(kMaximumDatagramSize) * wireSize / m_Window;
        if (m_Window > kMaximumWindow)
            m_Window = kMaximumWindow;
        m_Ring[number & kRingMask] = nullptr;
        --m_InFlightCount;
        m_InFlightBytes -= wireSize;
        Unlink(m_InFlight, message);
        FreeMessage(message);
    }
    while (m_OldestUnacknowledged != m_NextNumber && m_Ring[m_OldestUnacknowledged & kRingMask] == nullptr)
        ++m_OldestUnacknowledged;

    // Messages sent well before an acknowledged one were most likely lost: they fall due now
    // instead of after the resend time. The list runs oldest first until resent ones follow.
    for (Message* message = m_InFlight.head; message != nullptr; message = message->next)
    {
        if (static_cast<int32_t>(highest - message->number) <= static_cast<int32_t>(kEarlyResendGap))
            break;
        if (message->resentEarly)
            continue;
        message->resentEarly = true;
        message->nextResendMs = now;
        m_NextResendCheckMs = now;
    }
}

void ReliabilityLayer::AddPendingAck(uint32_t number)
{
    if (!m_PendingAcks.empty())
    {
        std::pair<uint32_t, uint32_t>& last = m_PendingAcks.back();
        if (number == last.second + 1)
        {
            last.second = number;
            return;
        }
        if (static_cast<int32_t>(number - last.first) >= 0 && static_cast<int32_t>(last.second - number) >= 0)
            return;
    }
    m_PendingAcks.push_back({number, number});
}

bool ReliabilityLayer::HandleDatagram(const uint8_t* body, uint32_t length, uint64_t now, Output& output)
{
    ByteReader reader(body, length);
    uint8_t ackCount = 0;
    if (!reader.U8(ackCount))
        return true;
    for (uint32_t i = 0; i < ackCount; ++i)
    {
        uint32_t first = 0;
        uint32_t last = 0;
        if (!reader.U32(first) || !reader.U32(last))
            return true;
        Acknowledge(first, last, now);
    }

    while (reader.Remaining() > 0)
    {
        uint8_t flags = 0;
        reader.U8(flags);
        if ((flags & kUnknownFlags) != 0)
            return true;
        const uint8_t reliability = flags & kReliabilityMask;
        const bool split = (flags & kSplitFlag) != 0;
        const bool numbered = split || reliability >= RELIABLE;
        uint32_t number = 0;
        uint8_t channel = 0;
        uint32_t index = 0;
        uint16_t splitId = 0;
        uint32_t splitCount = 0;
        uint32_t splitIndex = 0;
        uint32_t total = 0;
        uint32_t offset = 0;
        uint16_t messageLength = 0;
        if (numbered)
            reader.U32(number);
        if (IsSequencedOrOrdered(reliability))
        {
            reader.U8(channel);
            reader.U32(index);
        }
        if (split)
        {
            reader.U16(splitId);
            reader.U32(splitCount);
            reader.U32(splitIndex);
            reader.U32(total);
            reader.U32(offset);
        }
        reader.U16(messageLength);
        const uint8_t* data = reader.Bytes(messageLength);
        if (reader.Failed() || data == nullptr || messageLength == 0 || channel >= kOrderingChannelCount)
            return true;
        if (split && (splitIndex >= splitCount || total > kMaximumMessageLength || splitCount > total ||
                      static_cast<uint64_t>(offset) + messageLength > total))
            return true;

        if (numbered)
        {
            const int32_t distance = static_cast<int32_t>(number - m_ReceiveBase);
            if (distance < 0)
            {
                AddPendingAck(number);
                continue;
            }
            if (static_cast<uint32_t>(distance) >= kReceiveWindow)
                continue;
            const uint32_t bit = number % kReceiveWindow;
            uint64_t& word = m_ReceivedBits[bit / 64];
            const uint64_t mask = 1ull << (bit % 64);
            AddPendingAck(number);
            if ((word & mask) != 0)
                continue;
            word |= mask;
            for (;;)
            {
                const uint32_t baseBit = m_ReceiveBase % kReceiveWindow;
                uint64_t& baseWord = m_ReceivedBits[baseBit / 64];
                const uint64_t baseMask = 1ull << (baseBit % 64);
                if ((baseWord & baseMask) == 0)
                    break;
                baseWord &= ~baseMask;
                ++m_ReceiveBase;
            }
        }

        if (split)
        {
            const uint8_t messageFlags = static_cast<uint8_t>(flags & ~kSplitFlag);
            if (!Assemble(splitId, splitCount, splitIndex, total, offset, messageFlags, channel, index, data,
                          messageLength, output))
                return false;
            continue;
        }
        if (!HandleMessage(flags, channel, index, data, messageLength, output))
            return false;
    }
    return true;
}

bool ReliabilityLayer::HandleMessage(uint8_t flags, uint8_t channel, uint32_t index, const uint8_t* data,
                                     uint32_t length, Output& output)
{
    const uint8_t reliability = flags & kReliabilityMask;
    const bool control = (flags & kControlFlag) != 0;
    switch (reliability)
    {
    case UNRELIABLE:
    case RELIABLE:
        output.DeliverMessage(data, length, control);
        return true;
    case UNRELIABLE_SEQUENCED:
        if (static_cast<int32_t>(index - m_ExpectedSequenceIndex[channel]) >= 0)
        {
            m_ExpectedSequenceIndex[channel] = index + 1;
            output.DeliverMessage(data, length, control);
        }
        return true;
    default: break;
    }

    const int32_t distance = static_cast<int32_t>(index - m_ExpectedOrderIndex[channel]);
    if (distance < 0)
        return true;
    if (distance == 0)
    {
        ++m_ExpectedOrderIndex[channel];
        output.DeliverMessage(data, length, control);
        DeliverHeldInOrder(channel, output);
        return true;
    }
    const uint64_t key = HeldKey(channel, index);
    if (m_HeldOrdered.find(key) != m_HeldOrdered.end())
        return true;
    if (m_HeldOrdered.size() >= kMaximumHeldMessages || m_HeldBytes + length > kMaximumHeldBytes)
        return false;
    uint8_t* copy = static_cast<uint8_t*>(MallocWithLabel(length, 16, kMemNetwork, 0, __FILE__, __LINE__));
    if (copy == nullptr)
        return false;
    memcpy(copy, data, length);
    m_HeldOrdered.emplace(key, Held{copy, length, control});
    m_HeldBytes += length;
    return true;
}

void ReliabilityLayer::DeliverHeldInOrder(uint8_t channel, Output& output)
{
    for (;;)
    {
        auto found = m_HeldOrdered.find(HeldKey(channel, m_ExpectedOrderIndex[channel]));
        if (found == m_HeldOrdered.end())
            return;
        Held held = found->second;
        m_HeldOrdered.erase(found);
        m_HeldBytes -= held.length;
        ++m_ExpectedOrderIndex[channel];
        output.DeliverMessage(held.data, held.length, held.control);
        FreeWithLabel(held.data, kMemNetwork);
    }
}

bool ReliabilityLayer::Assemble(uint16_t splitId, uint32_t count, uint32_t pieceIndex, uint32_t total, uint32_t offset,
                                uint8_t flags, uint8_t channel, uint32_t index, const uint8_t* data, uint32_t length,
                                Output& output)
{
    Assembly* assembly = nullptr;
    auto found = m_Assemblies.find(splitId);
    if (found == m_Assemblies.end())
    {
        if (m_Assemblies.size() >= kMaximumAssemblies || m_AssemblyBytes + total > kMaximumAssemblyBytes)
            return false;
        assembly = ZANTH_NEW(Assembly, kMemNetwork);
        if (assembly == nullptr)
            return false;
        assembly->count = count;
        assembly->received = 0;
        assembly->total = total;
        assembly->bytes = 0;
        assembly->flags = flags;
        assembly->channel = channel;
        assembly->index = index;
        assembly->buffer = static_cast<uint8_t*>(MallocWithLabel(total, 16, kMemNetwork, 0, __FILE__, __LINE__));
        assembly->receivedBits =
            static_cast<uint8_t*>(CallocWithLabel((count + 7) / 8, 1, 16, kMemNetwork, 0, __FILE__, __LINE__));
        if (assembly->buffer == nullptr || assembly->receivedBits == nullptr)
        {
            FreeWithLabel(assembly->buffer, kMemNetwork);
            FreeWithLabel(assembly->receivedBits, kMemNetwork);
            ZANTH_DELETE(assembly, kMemNetwork);
            return false;
        }
        m_Assemblies.emplace(splitId, assembly);
        m_AssemblyBytes += total;
    }
    else
    {
        assembly = found->second;
        // A piece that disagrees with its first piece is not part of this message.
        if (assembly->count != count || assembly->total != total || assembly->flags != flags ||
            assembly->channel != channel || assembly->index != index)
            return true;
    }

    uint8_t& bits = assembly->receivedBits[pieceIndex / 8];
    const uint8_t mask = static_cast<uint8_t>(1u << (pieceIndex % 8));
    if ((bits & mask) != 0)
        return true;
    bits |= mask;
    memcpy(assembly->buffer + offset, data, length);
    ++assembly->received;
    assembly->bytes += length;
    if (assembly->received != assembly->count)
        return true;

    m_Assemblies.erase(splitId);
    m_AssemblyBytes -= assembly->total;
    bool ok = true;
    if (assembly->bytes == assembly->total)
        ok = HandleMessage(assembly->flags, assembly->channel, assembly->index, assembly->buffer, assembly->total,
                           output);
    FreeWithLabel(assembly->buffer, kMemNetwork);
    FreeWithLabel(assembly->receivedBits, kMemNetwork);
    ZANTH_DELETE(assembly, kMemNetwork);
    return ok;
}

bool ReliabilityLayer::HasUnacknowledged() const
{
    return m_InFlightCount > 0 || m_QueuedNumbered > 0;
}

uint64_t ReliabilityLayer::OldestUnacknowledgedSendTime() const
{
    if (m_InFlightCount == 0)
        return 0;
    const Message* oldest = m_Ring[m_OldestUnacknowledged & kRingMask];
    return oldest != nullptr ? oldest->firstSendMs : 0;
}
} // namespace RakNetKit
