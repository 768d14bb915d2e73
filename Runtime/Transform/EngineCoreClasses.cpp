#include "Runtime/Transform/EngineCoreClasses.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"

void RegisterEngineCoreClasses()
{
    Transform::InstallClassHooks();
    RectTransform::InstallClassHooks();
    RegisterCoreClasses();
}
