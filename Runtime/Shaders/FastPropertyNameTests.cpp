#include "Runtime/Shaders/FastPropertyName.h"

#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Shaders/Testing/RegistryRace.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Declared the way engine source files declare their property names: queued by the static
// initialiser, resolved when the registry starts.
FastPropertyName g_StaticMainTex;
FastPropertyName g_StaticLightTexture;
FastPropertyName g_StaticMainTexAgain;
FastPropertyName g_StaticNonInit;
FastPropertyName g_StaticTime;
int g_IndexSeenAtStartup = [] {
    g_StaticMainTex.Init("_MainTex");
    g_StaticLightTexture.Init("_LightTexture0");
    g_StaticMainTexAgain.Init("_MainTex");
    g_StaticNonInit.Init("<noninit>");
    g_StaticTime.Init("_Time");
    return g_StaticMainTex.index;
}();

// A name no earlier call gave, so that a test run again still registers new names.
std::string NewName(const char* base)
{
    static int calls = 0;
    return base + std::to_string(calls++);
}

// The index the next new user name gets, without taking it (the probe name is new each call).
int32_t NextUserIndex()
{
    FastPropertyName probe;
    probe.Init(NewName("_NextUserIndexProbe").c_str());
    return probe.index + 1;
}

// Runs a check in a child process over a registry started anew with an empty queue, so that what
// other tests registered before cannot change what it sees. The check returns its failures, one a
// line; the child's exit code carries the verdict and its error output the lines.
template <typename Check>
void ExpectInFreshRegistry(Check check)
{
    EXPECT_EXIT(
        {
            InitializeFastPropertyNames();
            CleanupFastPropertyNames();
            const std::string failures = check();
            fprintf(stderr, "%s", failures.c_str());
            exit(failures.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

void Require(std::string& failures, bool holds, const char* what)
{
    if (!holds)
        failures += std::string(what) + "\n";
}

TEST(FastPropertyName, StaticNamesReadMinusOneUntilTheRegistryStartsAndThenShareIndices)
{
    // Queued by this file's static initialiser before anything could start the registry.
    EXPECT_EQ(-1, g_IndexSeenAtStartup);
    ExecuteRuntimeInitializations();
    EXPECT_GE(g_StaticMainTex.index, 0);
    EXPECT_EQ(g_StaticMainTex.index, g_StaticMainTexAgain.index);
    EXPECT_EQ(g_StaticMainTex.index + 1, g_StaticLightTexture.index);
    EXPECT_EQ(-1, g_StaticNonInit.index);
    EXPECT_EQ(static_cast<int32_t>(0x40000000 + 70), g_StaticTime.index);
    EXPECT_STREQ("_MainTex", g_StaticMainTex.GetName());

    ExpectInFreshRegistry([] {
        std::string failures;
        FastPropertyName mainTex, lightTexture, mainTexAgain, nonInit, timeName;
        mainTex.Init("_MainTex");
        lightTexture.Init("_LightTexture0");
        mainTexAgain.Init("_MainTex");
        nonInit.Init("<noninit>");
        timeName.Init("_Time");
        Require(failures, mainTex.index == -1, "a queued name reads -1");
        Require(failures, strcmp(mainTex.GetName(), "<noninit>") == 0, "a queued name reads <noninit>");

        InitializeFastPropertyNames();
        Require(failures, mainTex.index >= 0, "the start resolves a queued name");
        Require(failures, mainTex.index == mainTexAgain.index, "one name, one index");
        // User indices follow the order of the registrations; a built-in takes none.
        Require(failures, mainTex.index + 1 == lightTexture.index, "indices in registration order");
        Require(failures, nonInit.index == -1, "<noninit> stays -1");
        Require(failures, timeName.index == static_cast<int32_t>(0x40000000 + 70), "_Time is its built-in");
        Require(failures, strcmp(mainTex.GetName(), "_MainTex") == 0, "_MainTex reads back");
        Require(failures, strcmp(lightTexture.GetName(), "_LightTexture0") == 0, "_LightTexture0 reads back");

        FastPropertyName later;
        later.Init("_MainTex");
        Require(failures, later.index == mainTex.index, "a later registration shares the index");
        FastPropertyName fresh;
        fresh.Init("_FreshAfterStartup");
        Require(failures, fresh.index == lightTexture.index + 1, "a new name takes the next index");
        Require(failures, fresh.index == PropertyNameToIndex("_FreshAfterStartup"), "the index is found by name");
        fresh.Init("<noninit>");
        Require(failures, fresh.index == -1, "<noninit> given later reads -1");
        return failures;
    });
}

TEST(FastPropertyName, BuiltinNamesTakeTheirKindRangesAndNoUserIndex)
{
    ExecuteRuntimeInitializations();
    struct Case
    {
        const char* name;
        uint32_t index;
        const char* canonical;
    };
    const Case cases[] = {
        {"zanth_LightColor0", 0x40000000u, "zanth_LightColor0"},
        {"_Time", 0x40000000u + 70, "_Time"},
        // An older spelling finds the slot and reads back under the canonical name.
        {"glstate_light0_diffuse", 0x40000000u, "zanth_LightColor0"},
        {"zanth_StereoEyeIndex", 0x40000000u + 109, "zanth_StereoEyeIndex"},
        {"glstate_matrix_projection", 0x80000000u, "glstate_matrix_projection"},
        {"_World2Shadow1", 0x80000000u + 7, "zanth_WorldToShadow1"},
        {"white", 0xC0000000u, "white"},
        {"zanth_ProbeVolumeSH", 0xC0000000u + 21, "zanth_ProbeVolumeSH"},
    };
    const int32_t before = NextUserIndex();
    for (const Case& c : cases)
    {
        for (int round = 0; round < 2; ++round)
        {
            FastPropertyName name;
            name.Init(c.name);
            EXPECT_EQ(static_cast<int32_t>(c.index), name.index) << c.name;
            EXPECT_STREQ(c.canonical, name.GetName()) << c.name;
        }
    }
    // Nothing above took a user index: the probe counts one.
    EXPECT_EQ(before + 1, NextUserIndex());

    // A name that held a built-in and is given a new user name gets a fresh user index.
    FastPropertyName reused;
    reused.Init("_Time");
    const std::string userName = NewName("_NoLongerBuiltin");
    reused.Init(userName.c_str());
    EXPECT_EQ(before + 1, reused.index);
    EXPECT_EQ(userName, reused.GetName());
}

TEST(FastPropertyName, IndicesThatNameNothingReadAsNonInit)
{
    ExecuteRuntimeInitializations();
    const uint32_t indices[] = {0xFFFFFFFFu, 0x3FFFFFFFu, 0x40000000u + 110, 0x80000000u + 19, 0xC0000000u + 22,
                                0xFFFFFFFEu};
    for (uint32_t index : indices)
        EXPECT_STREQ("<noninit>", FastPropertyName{static_cast<int32_t>(index)}.GetName()) << std::hex << index;
}

TEST(FastPropertyName, ThreadsRegisteringTheSameNewNamesAgreeAndAddEachOnce)
{
    ExecuteRuntimeInitializations();
    constexpr int kThreads = 8;
    constexpr int kNames = 1000;
    std::vector<std::string> names;
    const std::string prefix = NewName("_Race") + "_";
    for (int i = 0; i < kNames; ++i)
        names.push_back(prefix + std::to_string(i));
    const int32_t first = NextUserIndex();
    const std::vector<std::vector<int32_t>> results = RegisterFromThreads(kThreads, kNames, [&names](int, int i) {
        FastPropertyName name;
        name.Init(names[i].c_str());
        return name.index;
    });
    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(results[0], results[t]);
    // The probe of NextUserIndex plus 1000 names.
    EXPECT_EQ(first + kNames + 1, NextUserIndex());
    for (int i = 0; i < kNames; ++i)
    {
        ASSERT_GE(results[0][i], first);
        ASSERT_LT(results[0][i], first + kNames);
        EXPECT_EQ(names[i], FastPropertyName{results[0][i]}.GetName());
    }
}

TEST(FastPropertyName, NameHashIsTheZlibCrcWithTheTopFourBitsCleared)
{
    const char* const names[] = {"", "_MainTex", "_Color", "zanth_LightColor0", "a much longer property name than most"};
    for (const char* name : names)
    {
        const uint32_t expected =
            static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(name), static_cast<uInt>(strlen(name)))) &
            0x0FFFFFFFu;
        EXPECT_EQ(expected, ComputePropertyNameHash(name)) << name;
    }
}

TEST(FastPropertyName, FindByHashAnswersTheLastSortingNameAndBuiltinsOnceLookedUp)
{
    ExecuteRuntimeInitializations();
    // "_MhWR" and "_jaaaa" share the 28-bit hash 0x3444E34; "_jaaaa" sorts last.
    ASSERT_EQ(ComputePropertyNameHash("_MhWR"), ComputePropertyNameHash("_jaaaa"));
    FastPropertyName late;
    late.Init("_jaaaa");
    FastPropertyName early;
    early.Init("_MhWR");
    EXPECT_EQ(late.index, FindPropertyNameByHash(ComputePropertyNameHash("_MhWR")));

    EXPECT_EQ(-1, FindPropertyNameByHash(ComputePropertyNameHash("_NeverRegisteredAnywhere")));

    // Whether a built-in was looked up before depends on what ran: a fresh registry has not.
    ExpectInFreshRegistry([] {
        std::string failures;
        InitializeFastPropertyNames();
        const uint32_t shcHash = ComputePropertyNameHash("zanth_SHC");
        Require(failures, FindPropertyNameByHash(shcHash) == -1, "a built-in not looked up is not found");
        FastPropertyName shc;
        shc.Init("zanth_SHC");
        Require(failures, FindPropertyNameByHash(shcHash) == static_cast<int32_t>(0x40000000 + 69),
                "a built-in looked up is found");
        return failures;
    });
}

TEST(FastPropertyNameDeathTest, RegistrationsBeyondTheQueueAreReportedWhenTheRegistryStarts)
{
    EXPECT_EXIT(
        {
            // A fresh start in the child with an empty queue: every name below is queued.
            InitializeFastPropertyNames();
            CleanupFastPropertyNames();
            static FastPropertyName early[501];
            for (FastPropertyName& name : early)
                name.Init("_Early");
            LogCapture log;
            InitializeFastPropertyNames();
            const bool reported = log.Count("1 shader property names were registered before start-up beyond the "
                                            "500 the queue holds; they stay uninitialised.") == 1;
            const bool queuedGotIndices = early[0].index == 0 && early[499].index == 0;
            exit(reported && queuedGotIndices && early[500].index == -1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
} // namespace
