#include "Runtime/Mono/ObjectBindings/SplashScreenBindings.h"

namespace
{
constinit const SplashScreenServiceFunctions* g_SplashScreenServices = nullptr;
}

void SetSplashScreenServiceFunctions(const SplashScreenServiceFunctions* functions)
{
    g_SplashScreenServices = functions;
}

void SplashScreen_CUSTOM_Begin()
{
    if (g_SplashScreenServices != nullptr)
        g_SplashScreenServices->begin();
}

void SplashScreen_CUSTOM_Draw()
{
    if (g_SplashScreenServices != nullptr)
        g_SplashScreenServices->draw(!g_SplashScreenServices->hasLogosEnded());
}

bool SplashScreen_Get_Custom_PropIsFinished()
{
    return g_SplashScreenServices == nullptr || g_SplashScreenServices->isFinished();
}
