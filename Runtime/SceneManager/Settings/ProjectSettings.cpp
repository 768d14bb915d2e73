#include "Runtime/SceneManager/Settings/ProjectSettings.h"

#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"

void InstallProjectSettingsClassHooks()
{
    QualitySettings::InstallClassHooks();
    PlayerSettings::InstallClassHooks();
    BuildSettings::InstallClassHooks();
}
