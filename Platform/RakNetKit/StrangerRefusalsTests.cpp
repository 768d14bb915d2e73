#include "Platform/RakNetKit/StrangerRefusals.h"

#include "Platform/RakNetKit/RakPeerInterface.h"

#include <gtest/gtest.h>

#include <memory>

using namespace RakNetKit;

namespace
{
constexpr uint32_t kBudget = RakPeerInterface::kStrangerRefusalsPerSecond;
constexpr uint64_t kPause = RakPeerInterface::kStrangerRefusalPauseMs;
constexpr uint32_t kFlooder = 0x7F000001u;
// Far from 0, so that no window or pause is measured from the clock's start.
constexpr uint64_t kStart = 100000;

std::unique_ptr<StrangerRefusals> Fresh(uint64_t key = 7)
{
    std::unique_ptr<StrangerRefusals> refusals(new StrangerRefusals());
    refusals->Reset(key, key * 3 + 1);
    return refusals;
}
} // namespace

TEST(StrangerRefusals, ASourceIsRefusedOnceInAPauseAndAgainAfterIt)
{
    std::unique_ptr<StrangerRefusals> refusals = Fresh();
    EXPECT_TRUE(refusals->Take(kFlooder, 4000, kStart));
    EXPECT_FALSE(refusals->Take(kFlooder, 4000, kStart));
    EXPECT_FALSE(refusals->Take(kFlooder, 4000, kStart + kPause - 1));
    EXPECT_TRUE(refusals->Take(kFlooder, 4000, kStart + kPause));
    // Another port, or another address, is another source.
    EXPECT_TRUE(refusals->Take(kFlooder, 4001, kStart + kPause));
    EXPECT_TRUE(refusals->Take(kFlooder + 1, 4000, kStart + kPause));
}

TEST(StrangerRefusals, AllSourcesTogetherStayWithinTheBudgetOfASecond)
{
    std::unique_ptr<StrangerRefusals> refusals = Fresh();
    for (uint32_t i = 0; i < kBudget; ++i)
        EXPECT_TRUE(refusals->Take(kFlooder, static_cast<uint16_t>(1000 + i), kStart)) << i;
    EXPECT_FALSE(refusals->Take(kFlooder, 5000, kStart));
    EXPECT_FALSE(refusals->Take(kFlooder, 5000, kStart + 999));
    // The next second has a budget of its own; a source turned away for the budget was never
    // refused, so it takes no pause.
    EXPECT_TRUE(refusals->Take(kFlooder, 5000, kStart + 1000));
    for (uint32_t i = 1; i < kBudget; ++i)
        EXPECT_TRUE(refusals->Take(kFlooder, static_cast<uint16_t>(6000 + i), kStart + 1000)) << i;
    EXPECT_FALSE(refusals->Take(kFlooder, 7000, kStart + 1999));
}

// The flood that took a whole second's budget keeps asking; the next second's refusals are left to
// a source that needs one, for as long as the flood's sources are in their pause.
TEST(StrangerRefusals, AFloodFromSomeSourcesLeavesTheNextSecondsToTheOthers)
{
    std::unique_ptr<StrangerRefusals> refusals = Fresh();
    for (uint64_t ms = 0; ms < kPause; ms += 10)
    {
        for (uint32_t i = 0; i < kBudget; ++i)
            refusals->Take(kFlooder, static_cast<uint16_t>(1000 + i), kStart + ms);
        if (ms == 1000)
        {
            EXPECT_TRUE(refusals->Take(0x7F000002u, 9, kStart + ms));
        }
    }
    // After the pause the flood is answered again, once a source, and takes the budget back.
    for (uint32_t i = 0; i < kBudget; ++i)
        EXPECT_TRUE(refusals->Take(kFlooder, static_cast<uint16_t>(1000 + i), kStart + kPause)) << i;
    EXPECT_FALSE(refusals->Take(0x7F000003u, 9, kStart + kPause));
}

// More sources than the table holds: each is still refused once, whichever sources it shares its
// set with.
TEST(StrangerRefusals, SourcesBeyondTheTableAreEachRefused)
{
    std::unique_ptr<StrangerRefusals> refusals = Fresh();
    const uint32_t sources = StrangerRefusals::kSourceSets * StrangerRefusals::kSourcesPerSet * 3;
    uint32_t refused = 0;
    for (uint32_t i = 0; i < sources; ++i)
        refused += refusals->Take(0x0A000000u + i, 7777, kStart + (i / kBudget) * 1000) ? 1 : 0;
    EXPECT_EQ(refused, sources);
}

TEST(StrangerRefusals, AResetForgetsTheSourcesAndTheBudget)
{
    std::unique_ptr<StrangerRefusals> refusals = Fresh();
    for (uint32_t i = 0; i < kBudget; ++i)
        refusals->Take(kFlooder, static_cast<uint16_t>(1000 + i), kStart);
    EXPECT_FALSE(refusals->Take(kFlooder, 1000, kStart + 1));
    refusals->Reset(11, 12);
    EXPECT_TRUE(refusals->Take(kFlooder, 1000, kStart + 1));
}
