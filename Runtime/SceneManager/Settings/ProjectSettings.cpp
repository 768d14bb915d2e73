#include "Runtime/SceneManager/Settings/ProjectSettings.h"

#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"

namespace
{
// Device creation asks for the game's graphics APIs and sets the graphics-jobs choice of its
// command line; before the settings are loaded it sees a game without them.
int GraphicsAPIsOfBuildSettings(const int32_t** outTypes)
{
    BuildSettings* settings = GetBuildSettingsPtr();
    if (settings == nullptr)
    {
        *outTypes = nullptr;
        return 0;
    }
    *outTypes = settings->m_GraphicsAPIs.data();
    return static_cast<int>(settings->m_GraphicsAPIs.size());
}

bool GraphicsJobsOfPlayerSettings()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->graphicsJobs;
}

void SetGraphicsJobsOfPlayerSettings(bool enabled)
{
    if (PlayerSettings* settings = GetPlayerSettingsPtr())
        settings->graphicsJobs = enabled;
}

void SetGraphicsJobModeOfPlayerSettings(int mode)
{
    if (PlayerSettings* settings = GetPlayerSettingsPtr())
        settings->graphicsJobMode = mode;
}

constexpr GfxDeviceSettingsQueries kGfxDeviceSettingsQueries = {
    &GraphicsAPIsOfBuildSettings, &GraphicsJobsOfPlayerSettings, &SetGraphicsJobsOfPlayerSettings,
    &SetGraphicsJobModeOfPlayerSettings};
} // namespace

void InstallProjectSettingsClassHooks()
{
    QualitySettings::InstallClassHooks();
    PlayerSettings::InstallClassHooks();
    BuildSettings::InstallClassHooks();
    GraphicsSettings::InstallClassHooks();
    SetGfxDeviceSettingsQueries(&kGfxDeviceSettingsQueries);
}
