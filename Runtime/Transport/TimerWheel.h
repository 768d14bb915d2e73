#pragma once
// The timer wheel of one protocol engine: a ring of slots, one per tick of the smallest
// MinUpdateTimeout, spanning the largest time-out of the host's configurations. Each slot holds
// three intrusive lists: reliable messages waiting for a resend, connections waiting for their next
// ping or time-out, connections waiting for their next connection attempt. Filing and expiry are
// O(1) per entry; an entry waits in at most one list, and its links are null while it waits in none.
//
// Threads: the worker's (or the caller of a poll step when no worker runs).

#include <cstdint>

struct ConnectionRecord;
struct TimerLink;
struct TransportEvent;

class TimerWheel
{
public:
    TimerWheel() = default;
    ~TimerWheel() { Release(); }
    TimerWheel(const TimerWheel&) = delete;
    TimerWheel& operator=(const TimerWheel&) = delete;

    // span / width + 1 slots; the current slot 0; the next tick now. False when the slots cannot be
    // had (the wheel then files nothing).
    bool Init(uint32_t width, uint32_t span);
    // Unlinks every entry of every list and frees the slots.
    void Release();

    // False with a logged error when the entry already waits in a list (nothing changes), or when
    // the time-out is at or beyond the span (logged; the entry is filed in the slot just before the
    // current one). The connection forms store the deadline in the record.
    bool AddPing(ConnectionRecord* record, uint32_t timeout);
    bool AddConnection(ConnectionRecord* record, uint32_t timeout);
    bool AddResendTimer(TransportEvent* message, uint32_t timeout);

    // The slot the wheel leaves when a tick is due at `now`: the current index and the next tick
    // time move on by one tick and the old slot's lists are moved into `expired` (empty sentinels
    // the caller owns), so that entries filed while it is handled never land in it. False when no
    // tick is due.
    bool TakeDueSlot(uint32_t now, TimerLink* expiredResends, TimerLink* expiredPings, TimerLink* expiredConnections);

    uint32_t GetSlotCount() const { return m_SlotCount; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetCurrent() const { return m_Current; }
    uint32_t GetNextTickTime() const { return m_NextTickTime; }
    // Which slot and list an entry waits in, for tests: the slot index, or -1 when it waits in none
    // of this wheel's slots.
    int FindSlotOf(const TimerLink* entry) const;

    static bool IsLinked(const TimerLink* entry);
    static void Unlink(TimerLink* entry);
    // An empty circular list.
    static void InitList(TimerLink* list);
    // Unlinks and answers the first entry, null when the list is empty.
    static TimerLink* PopFront(TimerLink* list);

private:
    // The three list heads of a slot, each a circular sentinel.
    struct Slot;
    enum List
    {
        kResendList,
        kPingList,
        kConnectionList,
    };
    uint32_t SlotFor(uint32_t timeout, bool* fits) const;
    // Appends the entry to the list of the slot `timeout` ahead, with the refusal and clamping of
    // the three filing forms and their texts.
    bool File(TimerLink* entry, List list, uint32_t timeout, const char* alreadyListed, int id, const char* tooBig);
    // The same for a connection record, which also keeps its deadline.
    bool FileConnection(ConnectionRecord* record, List list, uint32_t timeout, const char* alreadyListed,
                        const char* tooBig);

    Slot* m_Slots = nullptr;
    uint32_t m_SlotCount = 0;
    uint32_t m_Width = 0;
    uint32_t m_Current = 0;
    uint32_t m_NextTickTime = 0;
};
