#include "Platform/RakNetKit/StrangerRefusals.h"

#include "Platform/RakNetKit/KeyedHash.h"
#include "Platform/RakNetKit/RakPeerInterface.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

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

// Ports of the flooder's address whose sources share one set under Fresh(key)'s key, in the order
// found: the table's placement, computed as the table computes it.
std::vector<uint16_t> PortsOfOneSet(uint32_t count, uint64_t key = 7)
{
    const uint64_t keys[2] = {key, key * 3 + 1};
    const auto setOf = [&keys](uint16_t port) {
        const uint64_t word = (static_cast<uint64_t>(kFlooder) << 16) | port;
        return KeyedHash(keys, &word, 1) % StrangerRefusals::kSourceSets;
    };
    std::vector<uint16_t> ports = {1000};
    for (uint16_t port = 1001; ports.size() < count && port != 0; ++port)
    {
        if (setOf(port) == setOf(ports[0]))
            ports.push_back(port);
    }
    return ports;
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

// A full set makes room for a new source by forgetting the one refused longest ago, not the one
// that came first nor the latest: the forgotten one is refused again at once, every other stays in
// its pause. The set's first source is refused again after its pause, so that the longest ago is
// its second.
TEST(StrangerRefusals, AFullSetForgetsTheSourceRefusedLongestAgo)
{
    const std::vector<uint16_t> ports = PortsOfOneSet(StrangerRefusals::kSourcesPerSet + 1);
    ASSERT_EQ(ports.size(), StrangerRefusals::kSourcesPerSet + 1u);
    const uint16_t newcomer = ports.back();
    std::unique_ptr<StrangerRefusals> refusals = Fresh();
    // Refused 10 ms apart: the i-th at kStart + 10 i, well within a second's budget.
    for (uint32_t i = 0; i < StrangerRefusals::kSourcesPerSet; ++i)
        ASSERT_TRUE(refusals->Take(kFlooder, ports[i], kStart + 10 * i)) << i;
    ASSERT_TRUE(refusals->Take(kFlooder, ports[0], kStart + kPause)) << "the first one's pause is over";
    // 5 ms later the second (refused at kStart + 10) is the one refused longest ago; every pause but
    // the first one's own second is still running.
    const uint64_t now = kStart + kPause + 5;
    ASSERT_TRUE(refusals->Take(kFlooder, newcomer, now));
    EXPECT_FALSE(refusals->Take(kFlooder, newcomer, now));
    EXPECT_FALSE(refusals->Take(kFlooder, ports[0], now)) << "refused again last: kept";
    for (uint32_t i = 2; i < StrangerRefusals::kSourcesPerSet; ++i)
        EXPECT_FALSE(refusals->Take(kFlooder, ports[i], now)) << "refused at kStart + " << 10 * i << ": kept";
    EXPECT_TRUE(refusals->Take(kFlooder, ports[1], now)) << "refused longest ago: forgotten";
}
