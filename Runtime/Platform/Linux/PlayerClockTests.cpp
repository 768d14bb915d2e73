#include "Runtime/Platform/Linux/PlayerClock.h"

#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace
{
// Nothing else in this program reads the clock, and the child starts from this process's clock as
// it was: its first reading is the first call of the process, however often the test runs.
TEST(PlayerClock, FirstCallIsZeroAndLaterCallsCountFromIt)
{
    const ChildProcessResult child = RunInChildProcess([] {
        const double first = TimeSinceFirstCall();
        usleep(20000);
        const double later = TimeSinceFirstCall();
        printf("%.17g %.17g", first, later);
    });
    ASSERT_TRUE(child.exited);
    double first = -1.0;
    double later = -1.0;
    ASSERT_EQ(2, sscanf(child.standardOutput.c_str(), "%lg %lg", &first, &later)) << child.standardOutput;
    EXPECT_EQ(0.0, first);
    EXPECT_GE(later, 0.015);
    EXPECT_LT(later, 5.0);
}
}
