#include "Runtime/EngineClasses/EngineCoreClasses.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/SceneManager/Settings/ProjectSettings.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"

void InstallEngineCoreClassHooks()
{
    Transform::InstallClassHooks();
    RectTransform::InstallClassHooks();
    InstallProjectSettingsClassHooks();
}

void RegisterEngineCoreClasses()
{
    InstallEngineCoreClassHooks();
    RegisterCoreClasses();
}
