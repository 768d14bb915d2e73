#include "Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

using namespace ScriptingTestData;

namespace
{
// "skip": the case skips itself in its child too.
TEST(ScriptingChildCasesChild, PassesOrSkips)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    if (strcmp(getenv(kChildVariable), "skip") == 0)
        GTEST_SKIP() << "asked to";
    printf("ran\n");
}

TEST(ScriptingChildCasesChild, Fails)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    ADD_FAILURE() << "asked to";
}

// Cancels the alarm its parent gave it, as a case under test may, says so and blocks for good: only
// its parent can end it. Should the parent end first, it goes too.
TEST(ScriptingChildCasesEndlessChild, NeverEnds)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    alarm(0);
    printf("blocking\n");
    fflush(stdout);
    for (;;)
        pause();
}

// A parent holds that its child ran the named case and passed it, not that the child's process
// exited with 0: a filter that matches nothing (after a rename) and a case that skips exit with 0
// too. The failure names the child's case.
TEST(ScriptingChildCases, AParentPassesOnlyWhenItsChildRanTheNamedCaseAndPassedIt)
{
    const ChildResult passed = RunChildCase("ScriptingChildCasesChild.PassesOrSkips");
    EXPECT_TRUE(ChildPassed(passed));
    EXPECT_NE(std::string::npos, passed.output.find("ran\n")) << passed.output;

    const struct
    {
        const char* child;
        const char* mode;
        const char* said;
    } failing[] = {
        {"ScriptingChildCasesChild.NoSuchCase", "1", "started 0 cases"},
        {"ScriptingChildCasesChild.PassesOrSkips", "skip", "skipped it"},
        {"ScriptingChildCasesChild.Fails", "1", "did not pass it"},
        {"ScriptingChildCasesChild.*", "1", "started 2 cases"},
    };
    for (const auto& c : failing)
    {
        const ChildResult child = RunChildCase(c.child, c.mode);
        const testing::AssertionResult result = ChildPassed(child);
        EXPECT_FALSE(result) << c.child;
        const std::string message = result.message();
        EXPECT_NE(std::string::npos, message.find(std::string("the child for ") + c.child)) << message;
        EXPECT_NE(std::string::npos, message.find(c.said)) << message;
    }
    // A case that ends its process its own way only has to have been the one that ran.
    EXPECT_TRUE(ChildRanTheCase(RunChildCase("ScriptingChildCasesChild.Fails")));
    EXPECT_FALSE(ChildRanTheCase(RunChildCase("ScriptingChildCasesChild.NoSuchCase")));
}

// A child that never ends fails its parent, naming it, once the parent stops waiting, and the parent
// ends it: nothing else would. The wait's bound is the tree's answer time; this parent gives up as
// soon as the child says it blocks.
TEST(ScriptingChildCases, AChildThatNeverEndsIsEndedAndFailsItsParentNamingIt)
{
    const char* const name = "ScriptingChildCasesEndlessChild.NeverEnds";
    const ChildResult child = RunChildCase(name, "1", nullptr, [](const std::string& output) {
        return output.find("blocking\n") != std::string::npos;
    });
    EXPECT_TRUE(child.ranTheCase) << child.output << child.errors;
    EXPECT_TRUE(child.timedOut);
    EXPECT_TRUE(child.signaled);
    EXPECT_EQ(SIGKILL, child.signal) << "ended by its parent, not by an alarm of its own";
    for (const testing::AssertionResult& result : {ChildRanTheCase(child), ChildPassed(child)})
    {
        EXPECT_FALSE(result);
        const std::string message = result.message();
        EXPECT_NE(std::string::npos, message.find(std::string("the child for ") + name + " still ran")) << message;
        EXPECT_NE(std::string::npos, message.find("was ended")) << message;
    }
}
} // namespace
