#include "Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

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
} // namespace
