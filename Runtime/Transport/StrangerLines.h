#pragma once
// The lines that datagrams from anyone can cause, one kind each: a kind is told the first time it
// comes after a second without it, and while it keeps coming each second's are counted and told as
// one line once that second is over, so that no number of datagrams writes more than a line of a
// kind in a second, and a flood writes its kind's text once and then a count each second.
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
    kLineWrongBroadcastCredentials,
    kLineRelayReplyOutOfRange,
    kLineReceiveBuffersExhausted,
    kLineMalformedPing,
    kStrangerLineCount
};

class StrangerLineLedger
{
public:
    // Whether the line is told now: the first of its kind since a second without it. `heldBack`
    // gets the count of an ended second not yet told (0: none), which goes first.
    bool Tell(StrangerLine kind, uint32_t now, uint32_t* heldBack);
    // The lines of the kind held back in a second that is over, once (0 while the second goes on).
    uint32_t TakeHeldBack(StrangerLine kind, uint32_t now);

private:
    struct Kind
    {
        uint32_t secondStart;
        uint32_t heldBack;
        bool open;
        // The last second that ended held lines back: one that begins within a second of its end
        // counts its first line too.
        bool flooded;
    };
    Kind m_Kinds[kStrangerLineCount] = {};
};
