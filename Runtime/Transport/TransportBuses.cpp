#include "Runtime/Transport/TransportBuses.h"

#include "Runtime/Transport/TransportConfig.h"
#include "Runtime/Transport/TransportMessages.h"

#include <cstring>

MessageBus::MessageBus(const char* name, uint32_t elementSize, uint32_t blockSize, uint32_t capacity)
    : m_Pool(false, name, static_cast<int>(elementSize), static_cast<int>(blockSize), kMemZnet, 16)
    , m_ElementSize(elementSize)
    , m_Capacity(capacity)
    , m_InUse(0)
    , m_Name(name)
{
    m_Returned[kUserSide].Init(0);
    m_Returned[kWorkerSide].Init(0);
}

MessageBus::~MessageBus()
{
    m_Returned[kUserSide].Release();
    m_Returned[kWorkerSide].Release();
    m_Pool.DeallocateAll();
}

void* MessageBus::Allocate()
{
    void* element = nullptr;
    if (!m_Returned[kUserSide].Pop(&element) && !m_Returned[kWorkerSide].Pop(&element))
        element = m_Pool.AllocateElement();
    if (element != nullptr)
        m_InUse.fetch_add(1, std::memory_order_acq_rel);
    return element;
}

void MessageBus::Release(void* element, TransportSide side)
{
    if (element == nullptr)
        return;
    m_InUse.fetch_sub(1, std::memory_order_acq_rel);
    // A return queue that cannot get a node loses the element until the pool's blocks are freed.
    m_Returned[side].Push(element);
}

uint32_t MessageBus::GetFreeCount() const
{
    int32_t inUse = GetInUse();
    return inUse >= static_cast<int32_t>(m_Capacity) ? 0 : m_Capacity - static_cast<uint32_t>(inUse);
}

uint32_t PacketBufferElementSize(uint16_t maxPacketSize)
{
    uint32_t size = static_cast<uint32_t>(sizeof(PacketBuffer)) + maxPacketSize;
    return (size + 15u) & ~15u;
}

uint32_t PacketBusBlockSize(uint16_t count, uint32_t elementSize)
{
    uint64_t elements = count > 1024 ? count : 1024;
    uint64_t bytes = elements * elementSize / 4096 * 4096 + 4096;
    return bytes > 0x7FFFF000u ? 0x7FFFF000u : static_cast<uint32_t>(bytes);
}

uint32_t EventPoolBlockSize(uint16_t poolSize)
{
    uint32_t count = poolSize > 1024 ? poolSize : 1024;
    return (((count * 9) >> 10) + 1) * 4096;
}

TransportBuses::TransportBuses(const GlobalConfig& config)
    : m_ReceivedMessages(TransportMessages::kReceivedMessagesBus, PacketBufferElementSize(config.m_MaxPacketSize),
                         PacketBusBlockSize(config.m_ReactorMaximumReceivedMessages,
                                            PacketBufferElementSize(config.m_MaxPacketSize)),
                         config.m_ReactorMaximumReceivedMessages)
    , m_SentMessages(TransportMessages::kSentMessagesBus, PacketBufferElementSize(config.m_MaxPacketSize),
                     PacketBusBlockSize(config.m_ReactorMaximumSentMessages,
                                        PacketBufferElementSize(config.m_MaxPacketSize)),
                     config.m_ReactorMaximumSentMessages)
    , m_SentPackets(TransportMessages::kSentPacketBus, PacketBufferElementSize(config.m_MaxPacketSize),
                    PacketBusBlockSize(config.m_ReactorMaximumSentMessages,
                                       PacketBufferElementSize(config.m_MaxPacketSize)),
                    config.m_ReactorMaximumSentMessages)
    , m_MaxPacketSize(config.m_MaxPacketSize)
{
}

PacketBuffer* TakePacketBuffer(MessageBus& bus, uint16_t dataCapacity)
{
    void* element = bus.Allocate();
    if (element == nullptr)
        return nullptr;
    PacketBuffer* buffer = static_cast<PacketBuffer*>(element);
    buffer->m_RefCount.store(1, std::memory_order_relaxed);
    buffer->m_TotalLength = 0;
    buffer->m_Length = 0;
    // Never more than the element holds, whatever a configuration asks for.
    uint32_t room = bus.GetElementSize() - static_cast<uint32_t>(sizeof(PacketBuffer));
    buffer->m_Capacity = static_cast<uint16_t>(dataCapacity < room ? dataCapacity : room);
    buffer->m_ReceiveTime = 0;
    buffer->m_Bus = &bus;
    buffer->m_AddressLength = 0;
    return buffer;
}

void ReleasePacketBuffer(PacketBuffer* buffer, TransportSide side)
{
    if (buffer == nullptr)
        return;
    if (buffer->m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        buffer->m_Bus->Release(buffer, side);
}

TransportEvent* TakeTransportEvent(MessageBus& pool)
{
    void* element = pool.Allocate();
    if (element == nullptr)
        return nullptr;
    memset(element, 0, sizeof(TransportEvent));
    return static_cast<TransportEvent*>(element);
}

void ReleaseTransportEvent(TransportEvent* event, MessageBus& pool, TransportSide side)
{
    if (event == nullptr)
        return;
    ReleasePacketBuffer(event->m_Buffer, side);
    event->m_Buffer = nullptr;
    pool.Release(event, side);
}
