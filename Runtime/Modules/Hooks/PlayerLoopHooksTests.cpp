#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string g_HookTrace;

void TraceA() { g_HookTrace += "a"; }
void TraceB() { g_HookTrace += "b"; }
void TraceC() { g_HookTrace += "c"; }
void TraceD() { g_HookTrace += "d"; }
void TraceDisplay(int displayIndex) { g_HookTrace += "<" + std::to_string(displayIndex) + ">"; }
}

class PlayerLoopHookTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearPlayerLoopHooks();
        g_HookTrace.clear();
    }
    void TearDown() override { ClearPlayerLoopHooks(); }
};

TEST(PlayerLoopHookTableStart, EveryWordIsEmptyBeforeAnyRegistration)
{
    const void* const* words = reinterpret_cast<const void* const*>(&g_PlayerLoopHooks);
    for (int i = 0; i < 108; ++i)
        EXPECT_EQ(nullptr, words[i]) << "word " << i;
}

TEST_F(PlayerLoopHookTableTest, PositionsMapOneToOneAndOutOfRangeIsIgnored)
{
    SetPlayerLoopHook(1, TraceA);
    SetPlayerLoopHook(98, TraceB);
    SetPlayerLoopHook(0, TraceC);
    SetPlayerLoopHook(99, TraceC);
    SetPlayerLoopHook(-5, TraceC);

    EXPECT_EQ(TraceA, g_PlayerLoopHooks.positions[0]);
    EXPECT_EQ(TraceB, g_PlayerLoopHooks.positions[97]);
    EXPECT_EQ(TraceA, GetPlayerLoopHook(1));
    EXPECT_EQ(TraceB, GetPlayerLoopHook(98));
    EXPECT_EQ(nullptr, GetPlayerLoopHook(0));
    EXPECT_EQ(nullptr, GetPlayerLoopHook(99));
    // Nothing spilled into the sub-hooks or other positions.
    EXPECT_EQ(nullptr, g_PlayerLoopHooks.subHook1);
    for (int position = 2; position <= 97; ++position)
        EXPECT_EQ(nullptr, GetPlayerLoopHook(position)) << position;
    // The word after the last position is a sub-hook, never position 99.
    g_PlayerLoopHooks.subHook1 = TraceD;
    EXPECT_EQ(nullptr, GetPlayerLoopHook(99));

    SetPlayerLoopHook(1, nullptr);
    EXPECT_EQ(nullptr, GetPlayerLoopHook(1));
}

TEST_F(PlayerLoopHookTableTest, OverlayPassesRunTheirSubHooksInOrderAndSkipEmptyOnes)
{
    RunPlayerLoopSubHooks2Then3();
    RunPlayerLoopSubHooks5Then4();
    RunPlayerLoopSubHook6(1);
    RunPlayerLoopSubHook7(1);
    EXPECT_EQ("", g_HookTrace);

    g_PlayerLoopHooks.subHook2 = TraceA;
    g_PlayerLoopHooks.subHook3 = TraceB;
    g_PlayerLoopHooks.subHook4 = TraceC;
    g_PlayerLoopHooks.subHook5 = TraceD;
    g_PlayerLoopHooks.subHook6 = TraceDisplay;
    RunPlayerLoopSubHooks2Then3();
    RunPlayerLoopSubHooks5Then4();
    RunPlayerLoopSubHook6(2);
    RunPlayerLoopSubHook7(3);
    EXPECT_EQ("abdc<2>", g_HookTrace);

    g_PlayerLoopHooks.subHook2 = nullptr;
    g_PlayerLoopHooks.subHook7 = TraceDisplay;
    g_HookTrace.clear();
    RunPlayerLoopSubHooks2Then3();
    RunPlayerLoopSubHook7(0);
    EXPECT_EQ("b<0>", g_HookTrace);
}

TEST_F(PlayerLoopHookTableTest, ClearEmptiesPositionsAndSubHooks)
{
    for (int position = 1; position <= 98; ++position)
        SetPlayerLoopHook(position, TraceA);
    g_PlayerLoopHooks.subHook1 = TraceA;
    g_PlayerLoopHooks.subHook7 = TraceDisplay;
    g_PlayerLoopHooks.subHook10 = TraceA;
    ClearPlayerLoopHooks();
    const void* const* words = reinterpret_cast<const void* const*>(&g_PlayerLoopHooks);
    for (int i = 0; i < 108; ++i)
        EXPECT_EQ(nullptr, words[i]) << "word " << i;
}

// Without a query the world plays and renders and nothing is paused; with one, its answer holds
// either way.
TEST(PlayerFrameQueries, AbsentQueriesAnswerThePlayingDefaultsAndInstalledOnesAnswerThemselves)
{
    SetPlayerFrameQueries({nullptr, nullptr, nullptr});
    EXPECT_TRUE(QueryWorldPlayingThisFrame());
    EXPECT_TRUE(QueryRenderingEnabled());
    EXPECT_EQ(0, QueryPlayerPauseState());
    SetPlayerFrameQueries({[] { return false; }, [] { return false; }, [] { return 2; }});
    EXPECT_FALSE(QueryWorldPlayingThisFrame());
    EXPECT_FALSE(QueryRenderingEnabled());
    EXPECT_EQ(2, QueryPlayerPauseState());
    SetPlayerFrameQueries({[] { return true; }, [] { return true; }, [] { return 1; }});
    EXPECT_TRUE(QueryWorldPlayingThisFrame());
    EXPECT_TRUE(QueryRenderingEnabled());
    EXPECT_EQ(1, QueryPlayerPauseState());
    SetPlayerFrameQueries({nullptr, nullptr, nullptr});
}
