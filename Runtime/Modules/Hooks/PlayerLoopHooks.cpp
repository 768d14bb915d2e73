#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"

#include <string.h>

static_assert(sizeof(PlayerLoopHookTable) == kPlayerLoopHookWordCount * sizeof(void*),
              "the hook table is exactly its words");

constinit PlayerLoopHookTable g_PlayerLoopHooks = {};

namespace
{
constinit PlayerFrameQueries g_PlayerFrameQueries = {nullptr, nullptr, nullptr};
using PlayerPauseHandler = void (*)(int);
constinit PlayerPauseHandler g_PlayerPauseHandler = nullptr;
using FirstSceneLoader = AsyncOperation* (*)(bool);
constinit FirstSceneLoader g_FirstSceneLoader = nullptr;
}

void SetPlayerPauseHandler(void (*handler)(int state))
{
    g_PlayerPauseHandler = handler;
}

void RequestPlayerPause(int state)
{
    if (g_PlayerPauseHandler != nullptr)
        g_PlayerPauseHandler(state);
}

void SetFirstSceneLoader(AsyncOperation* (*loader)(bool async))
{
    g_FirstSceneLoader = loader;
}

AsyncOperation* RequestFirstSceneLoad(bool async)
{
    return g_FirstSceneLoader != nullptr ? g_FirstSceneLoader(async) : nullptr;
}

void SetPlayerFrameQueries(const PlayerFrameQueries& queries)
{
    g_PlayerFrameQueries = queries;
}

bool QueryWorldPlayingThisFrame()
{
    return g_PlayerFrameQueries.worldPlayingThisFrame == nullptr || g_PlayerFrameQueries.worldPlayingThisFrame();
}

bool QueryRenderingEnabled()
{
    return g_PlayerFrameQueries.renderingEnabled == nullptr || g_PlayerFrameQueries.renderingEnabled();
}

int QueryPlayerPauseState()
{
    return g_PlayerFrameQueries.pauseState != nullptr ? g_PlayerFrameQueries.pauseState() : 0;
}

void SetPlayerLoopHook(int position, PlayerLoopFunction function)
{
    if (position < 1 || position > kPlayerLoopPositionCount)
        return;
    g_PlayerLoopHooks.positions[position - 1] = function;
}

PlayerLoopFunction GetPlayerLoopHook(int position)
{
    if (position < 1 || position > kPlayerLoopPositionCount)
        return nullptr;
    return g_PlayerLoopHooks.positions[position - 1];
}

void ClearPlayerLoopHooks()
{
    memset(&g_PlayerLoopHooks, 0, sizeof(g_PlayerLoopHooks));
}

void RunPlayerLoopSubHooks2Then3()
{
    if (g_PlayerLoopHooks.subHook2 != nullptr)
        g_PlayerLoopHooks.subHook2();
    if (g_PlayerLoopHooks.subHook3 != nullptr)
        g_PlayerLoopHooks.subHook3();
}

void RunPlayerLoopSubHooks5Then4()
{
    if (g_PlayerLoopHooks.subHook5 != nullptr)
        g_PlayerLoopHooks.subHook5();
    if (g_PlayerLoopHooks.subHook4 != nullptr)
        g_PlayerLoopHooks.subHook4();
}

void RunPlayerLoopSubHook6(int displayIndex)
{
    if (g_PlayerLoopHooks.subHook6 != nullptr)
        g_PlayerLoopHooks.subHook6(displayIndex);
}

void RunPlayerLoopSubHook7(int displayIndex)
{
    if (g_PlayerLoopHooks.subHook7 != nullptr)
        g_PlayerLoopHooks.subHook7(displayIndex);
}
