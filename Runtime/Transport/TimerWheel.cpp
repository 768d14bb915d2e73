#include "Runtime/Transport/TimerWheel.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Transport/ConnectionRecord.h"
#include "Runtime/Transport/TransportLogging.h"
#include "Runtime/Transport/TransportMessages.h"
#include "Runtime/Transport/TransportUtilities.h"

using namespace TransportMessages;

struct TimerWheel::Slot
{
    TimerLink resend;
    TimerLink ping;
    TimerLink connection;
};

namespace
{
void AppendToList(TimerLink* list, TimerLink* entry)
{
    entry->prev = list->prev;
    entry->next = list;
    list->prev->next = entry;
    list->prev = entry;
}

// Moves every entry of `from` to the empty list `to`.
void MoveList(TimerLink* from, TimerLink* to)
{
    if (from->next == from)
    {
        to->next = to;
        to->prev = to;
        return;
    }
    to->next = from->next;
    to->prev = from->prev;
    to->next->prev = to;
    to->prev->next = to;
    from->next = from;
    from->prev = from;
}

void UnlinkAll(TimerLink* list)
{
    while (TimerWheel::PopFront(list) != nullptr)
    {
    }
}
} // namespace

bool TimerWheel::Init(uint32_t width, uint32_t span)
{
    Release();
    if (width == 0)
        width = 1;
    uint64_t count = static_cast<uint64_t>(span) / width + 1;
    void* storage = count > 0xFFFFFFu ? nullptr
                                      : MallocWithLabel(sizeof(Slot) * count, 16, kMemZnet, 0, __FILE__, __LINE__);
    m_Width = width;
    m_Current = 0;
    m_NextTickTime = GetTimeMs();
    if (storage == nullptr)
        return false;
    m_Slots = static_cast<Slot*>(storage);
    m_SlotCount = static_cast<uint32_t>(count);
    for (uint32_t i = 0; i < m_SlotCount; ++i)
    {
        InitList(&m_Slots[i].resend);
        InitList(&m_Slots[i].ping);
        InitList(&m_Slots[i].connection);
    }
    return true;
}

void TimerWheel::Release()
{
    if (m_Slots == nullptr)
        return;
    for (uint32_t i = 0; i < m_SlotCount; ++i)
    {
        UnlinkAll(&m_Slots[i].resend);
        UnlinkAll(&m_Slots[i].ping);
        UnlinkAll(&m_Slots[i].connection);
    }
    FreeWithLabel(m_Slots, kMemZnet);
    m_Slots = nullptr;
    m_SlotCount = 0;
}

uint32_t TimerWheel::SlotFor(uint32_t timeout, bool* fits) const
{
    uint32_t steps = timeout / m_Width;
    if (steps < 1)
        steps = 1;
    *fits = steps < m_SlotCount;
    if (*fits)
        return static_cast<uint32_t>((static_cast<uint64_t>(m_Current) + steps) % m_SlotCount);
    return (m_Current + m_SlotCount - 1) % m_SlotCount;
}

bool TimerWheel::File(TimerLink* entry, List list, uint32_t timeout, const char* alreadyListed, int id,
                      const char* tooBig)
{
    if (IsLinked(entry))
    {
        LogTransportError(alreadyListed, id);
        return false;
    }
    if (m_Slots == nullptr)
        return false;
    bool fits;
    Slot& slot = m_Slots[SlotFor(timeout, &fits)];
    if (!fits)
        LogTransportError(tooBig, static_cast<int>(timeout));
    AppendToList(list == kPingList ? &slot.ping : list == kConnectionList ? &slot.connection : &slot.resend, entry);
    return fits;
}

bool TimerWheel::FileConnection(ConnectionRecord* record, List list, uint32_t timeout, const char* alreadyListed,
                                const char* tooBig)
{
    const bool refused = IsLinked(&record->m_TimerLinks) || m_Slots == nullptr;
    bool fits = File(&record->m_TimerLinks, list, timeout, alreadyListed, record->m_ConnectionId, tooBig);
    if (!refused)
        record->m_TimerDeadline = timeout + GetTimeMs();
    return fits;
}

bool TimerWheel::AddPing(ConnectionRecord* record, uint32_t timeout)
{
    return FileConnection(record, kPingList, timeout, kPingAlreadyListed, kPingTimeoutTooBig);
}

bool TimerWheel::AddConnection(ConnectionRecord* record, uint32_t timeout)
{
    return FileConnection(record, kConnectionList, timeout, kConnectionAlreadyListed, kConnectTimeoutTooBig);
}

bool TimerWheel::AddResendTimer(TransportEvent* message, uint32_t timeout)
{
    // The message form names no connection: its text has no argument to fill.
    return File(&message->m_Links, kResendList, timeout, kEventAlreadyListed, 0, kResendTimeoutTooBig);
}

bool TimerWheel::TakeDueSlot(uint32_t now, TimerLink* expiredResends, TimerLink* expiredPings,
                             TimerLink* expiredConnections)
{
    if (m_Slots == nullptr || !TimeIsAfter(now, m_NextTickTime))
        return false;
    Slot& slot = m_Slots[m_Current];
    m_Current = (m_Current + 1) % m_SlotCount;
    m_NextTickTime += m_Width;
    MoveList(&slot.resend, expiredResends);
    MoveList(&slot.ping, expiredPings);
    MoveList(&slot.connection, expiredConnections);
    return true;
}

int TimerWheel::FindSlotOf(const TimerLink* entry) const
{
    for (uint32_t i = 0; i < m_SlotCount; ++i)
    {
        const TimerLink* lists[] = {&m_Slots[i].resend, &m_Slots[i].ping, &m_Slots[i].connection};
        for (const TimerLink* list : lists)
        {
            for (const TimerLink* at = list->next; at != list; at = at->next)
            {
                if (at == entry)
                    return static_cast<int>(i);
            }
        }
    }
    return -1;
}

bool TimerWheel::IsLinked(const TimerLink* entry)
{
    return entry->prev != nullptr;
}

void TimerWheel::Unlink(TimerLink* entry)
{
    if (entry->prev == nullptr)
        return;
    entry->prev->next = entry->next;
    entry->next->prev = entry->prev;
    entry->prev = nullptr;
    entry->next = nullptr;
}

void TimerWheel::InitList(TimerLink* list)
{
    list->prev = list;
    list->next = list;
}

TimerLink* TimerWheel::PopFront(TimerLink* list)
{
    if (list->next == list)
        return nullptr;
    TimerLink* entry = list->next;
    Unlink(entry);
    return entry;
}
