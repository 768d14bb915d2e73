#include "Runtime/Player/ApplicationServices.h"

#include "Runtime/Mono/ObjectBindings/ApplicationBindings.h"
#include "Runtime/Mono/ObjectBindings/SplashScreenBindings.h"
#include "Runtime/Player/PlayerFolders.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Screenshots.h"
#include "Runtime/Player/SplashScreen.h"

namespace
{
constexpr ApplicationServiceFunctions kPlayerApplicationServices = {
    &GetPersistentDataPath,
    &GetTemporaryCachePath,
    &GetTargetFrameRate,
    &SetTargetFrameRate,
    &GetRunInBackground,
    &SetRunInBackground,
    &RequestQuit,
    &CancelQuit,
    &RequestScreenshot,
};

constexpr SplashScreenServiceFunctions kPlayerSplashScreenServices = {
    &BeginSplashScreen,
    &DrawSplashScreen,
    &HasSplashLogosEnded,
    &IsSplashScreenFinished,
};
}

void InstallApplicationServices()
{
    SetApplicationServiceFunctions(&kPlayerApplicationServices);
    SetSplashScreenServiceFunctions(&kPlayerSplashScreenServices);
}
