// Equal worlds step to equal bits: in one process after unrelated allocations, and in a fresh run
// of the test program, whose heap and addresses differ. The world holds a pyramid, a bullet that
// hits it (the time-of-impact loop) and a swinging hinge.

#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Physics2D/Solver/Testing/b2WorldTestSupport.h"

#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace b2testing;

namespace
{
const char* const kDeterminismChildVariable = "ZANTH_PHYSICS2D_DETERMINISM_CHILD";
const char* const kDeterminismBegin = "STATE BEGIN\n";
const char* const kDeterminismEnd = "STATE END\n";

std::string RunDeterminismWorld()
{
    std::unique_ptr<b2World> world = MakeDeterminismWorld();

    std::string state;
    for (int32_t step = 0; step < 300; ++step)
    {
        StepScenario(world.get());
        // Every 50 steps, so that a difference shows where it began.
        if (step % 50 == 49)
            state += DescribeWorldState(world.get());
    }
    return state;
}
} // namespace

TEST(WorldDeterminism, EqualWorldsStepToEqualBitsHereAndInAFreshProcess)
{
    if (getenv(kDeterminismChildVariable) != nullptr)
    {
        printf("%s%s%s", kDeterminismBegin, RunDeterminismWorld().c_str(), kDeterminismEnd);
        return;
    }

    std::string first = RunDeterminismWorld();
    ASSERT_FALSE(first.empty());

    // Unrelated allocations of many sizes move every later block of the solver.
    std::vector<std::unique_ptr<char[]>> clutter;
    for (int32_t i = 0; i < 500; ++i)
        clutter.emplace_back(new char[static_cast<size_t>(16 + (i * 37) % 900)]);
    std::string second = RunDeterminismWorld();
    EXPECT_EQ(first, second);

    ChildProcessResult child = RunInChildProcess([] {
        setenv(kDeterminismChildVariable, "1", 1);
        execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=WorldDeterminism.*", "--gtest_brief=1",
              static_cast<char*>(nullptr));
        printf("FAIL: the test program could not be started again\n");
    });
    ASSERT_TRUE(child.exited);
    ASSERT_EQ(0, child.exitStatus) << child.standardOutput << child.standardError;
    size_t begin = child.standardOutput.find(kDeterminismBegin);
    size_t end = child.standardOutput.find(kDeterminismEnd);
    ASSERT_NE(std::string::npos, begin) << child.standardOutput;
    ASSERT_NE(std::string::npos, end);
    begin += strlen(kDeterminismBegin);
    EXPECT_EQ(first, child.standardOutput.substr(begin, end - begin));
}
