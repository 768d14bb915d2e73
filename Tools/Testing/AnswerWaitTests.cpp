// The answer wait's sign that no answer will come, and what the test main does with a case that ran
// out the answer time: the cases of the probe suite run again in a fresh copy of this program, told
// by a variable how its first case ends, and print what the outer case reads back.
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
const char kProbeVariable[] = "ZANTH_ANSWER_WAIT_PROBE";
const char kLaterCaseRan[] = "the later case ran";

const char* ProbeMode()
{
    return getenv(kProbeVariable);
}

ChildProcessResult RunProbe(const char* mode)
{
    return RunInChildProcess([mode] {
        setenv(kProbeVariable, mode, 1);
        execl("/proc/self/exe", "AnswerWaitTests", "--gtest_filter=AnswerWaitProbe.*", "--gtest_brief=1",
              static_cast<char*>(nullptr));
        _exit(127);
    });
}
} // namespace

// The first case of the probe ends as its mode says: a wait that ran out the answer time (the C++
// answer wait's mark, or a test script's in the environment) with the case failed or passed, or a
// failure of another kind.
TEST(AnswerWaitProbe, First)
{
    const char* mode = ProbeMode();
    if (mode == nullptr)
        GTEST_SKIP() << "runs in the probe only";
    const std::string how(mode);
    if (how == "ran-out-fails" || how == "ran-out-passes")
        testwait::CaseRanOutItsAnswerTime() = true;
    if (how == "script-ran-out-fails")
        setenv("ZANTH_ANSWER_TIME_RAN_OUT", "1", 1);
    if (how != "ran-out-passes")
        ADD_FAILURE() << "the probe's first case fails";
    // Once the case ran out its answer time, a later wait of it gives up at once.
    if (how == "ran-out-fails")
    {
        EXPECT_FALSE(testwait::Until([] { return false; }));
    }
}

// Runs when the first case left the program going; its wait takes an answer that comes on the third
// look, which a mark left over from the first case would give up before.
TEST(AnswerWaitProbe, Later)
{
    if (ProbeMode() == nullptr)
        GTEST_SKIP() << "runs in the probe only";
    int looks = 0;
    EXPECT_TRUE(testwait::Until([&] { return ++looks >= 3; }));
    printf("%s\n", kLaterCaseRan);
}

TEST(AnswerWait, AFailedCaseThatRanOutTheAnswerTimeIsNamedAndSkipsTheLaterCasesAndNoOtherDoes)
{
    const struct
    {
        const char* mode;
        bool named;
        bool failed;
    } cases[] = {
        {"ran-out-fails", true, true},
        {"script-ran-out-fails", true, true},
        {"fails", false, true},
        {"ran-out-passes", false, false},
    };
    const std::string named = "AnswerWaitProbe.First ran out the answer time: the program's later cases are skipped";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        const ChildProcessResult probe = RunProbe(c.mode);
        ASSERT_TRUE(probe.exited);
        EXPECT_EQ(c.failed ? 1 : 0, probe.exitStatus);
        EXPECT_EQ(c.named, probe.standardOutput.find(named) != std::string::npos) << probe.standardOutput;
        EXPECT_EQ(!c.named, probe.standardOutput.find(kLaterCaseRan) != std::string::npos) << probe.standardOutput;
    }
}

TEST(AnswerWait, GivesUpAtOnceWhenNeverHoldsAndTakesAnAnswerThatCameWithTheSign)
{
    int looks = 0;
    EXPECT_FALSE(testwait::Until([&] { return ++looks > 100; }, [&] { return looks >= 2; }));
    EXPECT_EQ(3, looks) << "two looks before the sign, and the last look after it";

    // The answer comes just as the sign does: the last look takes it.
    looks = 0;
    EXPECT_TRUE(testwait::Until([&] { return ++looks >= 2; }, [] { return true; }));
    EXPECT_FALSE(testwait::CaseRanOutItsAnswerTime()) << "a sign is no answer time run out";
}
