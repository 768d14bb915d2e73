#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
int g_TimesDone = 0;

// What happens once per process: the first call in a process answers 1, later ones more.
int DoOncePerProcess()
{
    return ++g_TimesDone;
}

TEST(ChildProcessChecks, EachRunStartsFromTheParentsStateAndLeavesItUntouched)
{
    for (int run = 0; run < 2; ++run)
        RunChecksInChildProcess([] { EXPECT_EQ(1, DoOncePerProcess()); });
    EXPECT_EQ(0, g_TimesDone);
    EXPECT_FALSE(HasFailure());
}

// The checks' parent runs in a child of its own here, so that the failures it records, which the
// test holds, stay out of this program's results: it prints whether it failed.
TEST(ChildProcessChecks, AFailedCheckOrAChildThatDiesFailsTheParentWithTheChildsReport)
{
    struct Case
    {
        const char* what;
        void (*checks)();
        const char* report;
    };
    const Case cases[] = {
        {"a failed check", [] { EXPECT_EQ(2, DoOncePerProcess()) << "the child's check"; }, "the child's check"},
        {"a fatal check", [] { ASSERT_TRUE(false) << "a fatal one"; }, "a fatal one"},
        {"a child that dies", [] { abort(); }, "the child ended without exiting"},
        {"passing checks", [] { EXPECT_EQ(1, DoOncePerProcess()); }, nullptr},
    };
    for (const Case& c : cases)
    {
        const ChildProcessResult parent = RunInChildProcess([&c] {
            RunChecksInChildProcess(c.checks);
            printf("\nparent failed %d\n", testing::Test::HasFailure() ? 1 : 0);
        });
        ASSERT_TRUE(parent.exited) << c.what;
        EXPECT_NE(std::string::npos,
                  parent.standardOutput.find(c.report != nullptr ? "parent failed 1" : "parent failed 0"))
            << c.what << ": " << parent.standardOutput;
        if (c.report != nullptr)
        {
            EXPECT_NE(std::string::npos, parent.standardOutput.find(c.report)) << c.what << ": " << parent.standardOutput;
        }
    }
}
// A fresh run starts from the program's start: a thread of the parent is not in it, and each call
// runs in a run of its own, which the others' keys skip.
TEST(ChildProcessChecks, EachFreshRunIsANewProcessForItsOwnCallOnly)
{
    const bool child = getenv(kFreshProcessCaseVariable) != nullptr;
    if (!child)
    {
        EXPECT_EQ(1, DoOncePerProcess());
    }
    int ran = 0;
    for (const char* key : {"first", "second"})
    {
        RunChecksInFreshProcess(key, [&] {
            ++ran;
            EXPECT_EQ(1, DoOncePerProcess()) << key;
            EXPECT_STREQ(key, getenv(kFreshProcessCaseVariable));
        });
    }
    EXPECT_EQ(child ? 1 : 0, ran);
    if (!child)
        g_TimesDone = 0;
}

TEST(ChildProcessChecks, AFailedCheckInAFreshRunFailsTheParentWithItsReport)
{
    if (getenv(kFreshProcessCaseVariable) != nullptr)
    {
        RunChecksInFreshProcess("failing", [] { ADD_FAILURE() << "the fresh run's check"; });
        return;
    }
    const ChildProcessResult parent = RunInChildProcess([] {
        RunChecksInFreshProcess("failing", [] { ADD_FAILURE() << "the fresh run's check"; });
        printf("\nparent failed %d\n", testing::Test::HasFailure() ? 1 : 0);
    });
    ASSERT_TRUE(parent.exited);
    EXPECT_NE(std::string::npos, parent.standardOutput.find("parent failed 1")) << parent.standardOutput;
    EXPECT_NE(std::string::npos, parent.standardOutput.find("the fresh run's check")) << parent.standardOutput;
}
} // namespace
