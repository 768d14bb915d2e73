#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Mono/ScriptingExceptions.h"

#include <gtest/gtest.h>

#include <string>

using namespace ObjectBindingTestSupport;

namespace
{
typedef ObjectBindingTest AnimationCurveBindingsTest;

// What a self-checking curve script threw, "" when it passed.
std::string RunCurveCheck(const char* method)
{
    ScriptingObjectPtr exception = nullptr;
    CallTestStatic("AnimationCurveBindingChecks", method, 0, [](ManagedArgumentList&) {}, &exception);
    if (exception == nullptr)
        return "";
    ManagedExceptionInfo info;
    ExtractExceptionInfo(exception, info);
    return info.message.empty() ? std::string("an exception without a message") : info.message;
}

TEST_F(AnimationCurveBindingsTest, ScriptsEditAndReadCurves)
{
    for (const char* check : {"KeysAreSortedAndNonFiniteOnesDropped", "AddKeySmoothsAndRefusesATakenTime",
                              "WrapModesMapBothWays", "LinearAndEaseInOutRunBetweenTheirEnds"})
        EXPECT_EQ("", RunCurveCheck(check)) << check;
}

// A released curve's pointer is cleared: a second Cleanup or a later member finds no curve rather
// than the freed one.
TEST_F(AnimationCurveBindingsTest, BadIndicesAndReleasedCurvesRaiseTheirExceptions)
{
    EXPECT_EQ("", RunCurveCheck("IndicesAndReleasedCurvesRaise"));
}
} // namespace
