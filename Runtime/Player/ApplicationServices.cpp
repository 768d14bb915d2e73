#include "Runtime/Player/ApplicationServices.h"

#include "Runtime/Mono/ObjectBindings/ApplicationBindings.h"
#include "Runtime/Player/PlayerFolders.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/Screenshots.h"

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
}

void InstallApplicationServices()
{
    SetApplicationServiceFunctions(&kPlayerApplicationServices);
}
