#include "Runtime/Player/Screen/ScreenManager.h"

namespace
{
constinit ScreenManager* g_ScreenManager = nullptr;
}

ScreenManager* GetScreenManager()
{
    return g_ScreenManager;
}

void SetScreenManager(ScreenManager* manager)
{
    g_ScreenManager = manager;
}
