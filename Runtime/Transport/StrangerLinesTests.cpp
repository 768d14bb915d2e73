#include "Runtime/Transport/StrangerLines.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// One call of the ledger for a kind at a time of the clock: a tell (whether it tells, and the
// held-back count it hands over) or a take of the held-back count.
struct Call
{
    bool take;
    uint32_t at;
    bool told;
    uint32_t heldBack;
};

void Play(StrangerLineLedger& ledger, StrangerLine kind, const std::vector<Call>& calls)
{
    for (const Call& call : calls)
    {
        SCOPED_TRACE(::testing::Message() << (call.take ? "take at " : "tell at ") << call.at);
        if (call.take)
        {
            EXPECT_EQ(ledger.TakeHeldBack(kind, call.at), call.heldBack);
            continue;
        }
        uint32_t heldBack = 77;
        EXPECT_EQ(ledger.Tell(kind, call.at, &heldBack), call.told);
        EXPECT_EQ(heldBack, call.heldBack);
    }
}
} // namespace

// A kind's count tells only its own second: what the second held back after its first, once, and
// neither a count that was taken at the second's end nor those of the seconds before. A second
// that begins within a second of a counted one's end goes on counting, its first among them; one
// that begins later, or after a second that held nothing back, tells its first again. Each kind
// keeps its own seconds.
TEST(StrangerLineLedger, EachCountTellsItsOwnSecondOnce)
{
    StrangerLineLedger ledger;
    Play(ledger, kLineShorterThanHeader,
         {
             {false, 0, true, 0},
             {false, 1, false, 0},
             {false, 500, false, 0},
             {false, 999, false, 0},
             {true, 999, false, 0},
             {true, 1000, false, 3},
             {true, 1000, false, 0},
             // 1999 lies within a second of the end of the second that began at 0.
             {false, 1999, false, 0},
             {false, 2998, false, 0},
             {false, 2999, false, 2},
             {true, 3998, false, 0},
             {true, 3999, false, 1},
             {true, 9000, false, 0},
         });
    Play(ledger, kLineNoFreeSlot,
         {
             {false, 0, true, 0},
             {false, 1, false, 0},
             {true, 1000, false, 1},
             // A second after the end of the counted one.
             {false, 2000, true, 0},
             {false, 2999, false, 0},
             // The count of the second that began at 2000, handed over by the next tell.
             {false, 3000, false, 1},
         });
    Play(ledger, kLineMalformedPing,
         {
             {false, 0, true, 0},
             // Nothing was held back: the next second tells its first.
             {false, 1000, true, 0},
             {false, 1001, false, 0},
             {false, 1999, false, 0},
             {true, 2000, false, 2},
         });
}
