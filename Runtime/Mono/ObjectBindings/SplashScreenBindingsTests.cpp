#include "Runtime/Mono/ObjectBindings/SplashScreenBindings.h"

#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace ObjectBindingTestSupport;

namespace SplashScreenBindingTesting
{
std::string g_Calls;
bool g_LogosEnded = false;
bool g_Finished = false;

void RecordBegin()
{
    g_Calls += "begin ";
}
void RecordDraw(bool clearBackground)
{
    g_Calls += clearBackground ? "draw cleared " : "draw over the scene ";
}
bool AnswerLogosEnded()
{
    return g_LogosEnded;
}
bool AnswerFinished()
{
    g_Calls += "finished? ";
    return g_Finished;
}
const SplashScreenServiceFunctions kRecordingServices = {&RecordBegin, &RecordDraw, &AnswerLogosEnded, &AnswerFinished};
} // namespace SplashScreenBindingTesting

using namespace SplashScreenBindingTesting;

// Draw clears the background only while the logos run, so that a script draws the fade-out over its
// first scene; without the shell's services the splash reads finished.
TEST_F(ObjectBindingTest, TheSplashScreenBindingsReachTheShellsSplashScreen)
{
    const auto run = [] {
        ScriptingObjectPtr result = CallTestStatic("SplashScreenBindingScripts", "BeginDrawAndAsk", 0, [](ManagedArgumentList&) {});
        return result != nullptr && *static_cast<bool*>(GetMonoRuntimeFunctions().mono_object_unbox(result));
    };
    SetSplashScreenServiceFunctions(&kRecordingServices);
    g_Calls.clear();
    g_LogosEnded = false;
    g_Finished = false;
    EXPECT_FALSE(run());
    EXPECT_EQ("begin draw cleared finished? ", g_Calls);

    g_Calls.clear();
    g_LogosEnded = true;
    g_Finished = true;
    EXPECT_TRUE(run());
    EXPECT_EQ("begin draw over the scene finished? ", g_Calls);

    SetSplashScreenServiceFunctions(nullptr);
    g_Calls.clear();
    EXPECT_TRUE(run());
    EXPECT_EQ("", g_Calls);
}
