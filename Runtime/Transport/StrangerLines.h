#pragma once
// The console lines that datagrams from anyone can cause, one kind each: a kind is told the first
// time it comes in a second, and the rest of that second are counted and told as one line once the
// second is over, so that no number of datagrams writes more than two lines of a kind in a second.
//
// Worker thread only (the protocol engine's); the clock is the transport's.

#include <cstdint>

enum StrangerLine : uint8_t
{
    kLineShorterThanHeader,
    kLineWrongConnectionInUserPacket,
    kLineSystemPacketTooShort,
    kLineMalformedRelayConnection,
    kLineMalformedRelayDisconnection,
    kLineUnknownSystemRequest,
    kLineSystemPacketWrongConnection,
    kLineSystemPacketWrongSession,
    kLineUserPacketWrongSession,
    kLineNoFreeSlot,
    kStrangerLineCount
};

class StrangerLineLedger
{
public:
    // Whether the line is told now: the first of its kind since its last second ended. `heldBack`
    // gets the count of that ended second not yet told (0: none), which goes first.
    bool Tell(StrangerLine kind, uint32_t now, uint32_t* heldBack);
    // The lines of the kind held back in a second that is over, once (0 while the second goes on).
    uint32_t TakeHeldBack(StrangerLine kind, uint32_t now);

private:
    struct Kind
    {
        uint32_t secondStart;
        uint32_t heldBack;
        bool open;
    };
    Kind m_Kinds[kStrangerLineCount] = {};
};
