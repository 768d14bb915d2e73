#include "Runtime/Shaders/FastPropertyName.h"

#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace
{
// Declared the way engine source files declare their property names: queued by the static
// initialiser, resolved when the registry starts.
FastPropertyName g_StaticMainTex;
FastPropertyName g_StaticLightTexture;
FastPropertyName g_StaticMainTexAgain;
FastPropertyName g_StaticNonInit;
int g_IndexSeenAtStartup = [] {
    g_StaticMainTex.Init("_MainTex");
    g_StaticLightTexture.Init("_LightTexture0");
    g_StaticMainTexAgain.Init("_MainTex");
    g_StaticNonInit.Init("<noninit>");
    return g_StaticMainTex.index;
}();

TEST(FastPropertyName, StaticNamesReadMinusOneUntilTheRegistryStartsAndThenShareIndices)
{
    EXPECT_EQ(-1, g_IndexSeenAtStartup);
    EXPECT_EQ(-1, g_StaticMainTex.index);
    EXPECT_STREQ("<noninit>", g_StaticMainTex.GetName());

    ExecuteRuntimeInitializations();

    EXPECT_GE(g_StaticMainTex.index, 0);
    EXPECT_EQ(g_StaticMainTex.index, g_StaticMainTexAgain.index);
    // User indices follow the order of the static registrations.
    EXPECT_EQ(g_StaticMainTex.index + 1, g_StaticLightTexture.index);
    EXPECT_EQ(-1, g_StaticNonInit.index);
    EXPECT_STREQ("_MainTex", g_StaticMainTex.GetName());
    EXPECT_STREQ("_LightTexture0", g_StaticLightTexture.GetName());

    FastPropertyName later;
    later.Init("_MainTex");
    EXPECT_EQ(g_StaticMainTex.index, later.index);
    FastPropertyName fresh;
    fresh.Init("_FreshAfterStartup");
    EXPECT_EQ(g_StaticLightTexture.index + 1, fresh.index);
    fresh.Init("<noninit>");
    EXPECT_EQ(-1, fresh.index);

    FastPropertyName outOfRange;
    outOfRange.index = 0x3FFFFFFF;
    EXPECT_STREQ("<noninit>", outOfRange.GetName());
}

TEST(FastPropertyName, ThreadsRegisteringOneNewNameAgreeOnItsIndex)
{
    ExecuteRuntimeInitializations();
    FastPropertyName probe;
    probe.Init("_ProbeBeforeRace");
    int results[8];
    std::thread threads[8];
    for (int t = 0; t < 8; ++t)
    {
        threads[t] = std::thread([&results, t] {
            FastPropertyName name;
            for (int round = 0; round < 200; ++round)
                name.Init(("_Race" + std::to_string(round)).c_str());
            name.Init("_Race199");
            results[t] = name.index;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 1; t < 8; ++t)
        EXPECT_EQ(results[0], results[t]);
    // 200 new names, whichever thread registered each.
    FastPropertyName next;
    next.Init("_ProbeAfterRace");
    EXPECT_EQ(probe.index + 201, next.index);
    EXPECT_STREQ("_Race199", FastPropertyName{results[0]}.GetName());
}
}
