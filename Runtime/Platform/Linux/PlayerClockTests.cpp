#include "Runtime/Platform/Linux/PlayerClock.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
// Nothing else in this program reads the clock, so this is its first call.
TEST(PlayerClock, FirstCallIsZeroAndLaterCallsCountFromIt)
{
    EXPECT_EQ(0.0, TimeSinceFirstCall());
    usleep(20000);
    const double later = TimeSinceFirstCall();
    EXPECT_GE(later, 0.015);
    EXPECT_LT(later, 5.0);
}
}
