#include "Runtime/Platform/Linux/PlayerClock.h"

#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace
{
// Nothing else in this program reads the clock, and the child starts from this process's clock as
// it was: its first reading is the first call of the process, however often the test runs.
TEST(PlayerClock, FirstCallIsZeroAndLaterCallsCountFromIt)
{
    const ChildProcessResult child = RunInChildProcess([] {
        const auto before = std::chrono::system_clock::now();
        const double first = TimeSinceFirstCall();
        usleep(20000);
        const double later = TimeSinceFirstCall();
        const double seen = std::chrono::duration<double>(std::chrono::system_clock::now() - before).count();
        printf("%.17g %.17g %.17g", first, later, seen);
    });
    ASSERT_TRUE(child.exited);
    double first = -1.0;
    double later = -1.0;
    double seen = -1.0;
    ASSERT_EQ(3, sscanf(child.standardOutput.c_str(), "%lg %lg %lg", &first, &later, &seen)) << child.standardOutput;
    EXPECT_EQ(0.0, first);
    EXPECT_GE(later, 0.015);
    // In seconds, and no more than the child's own reading of the same wall clock saw pass around
    // both calls (to the clock's microsecond).
    EXPECT_LE(later, seen + 1e-5);
}
}
