#pragma once
// Test support for the GI's light code: the lighting fixture with the Light class started, and
// lights of a type on new game objects at a pose, added the way a fresh component is.
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/Testing/LightingTestFixtures.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <gtest/gtest.h>

inline void AddGILightClassForTests()
{
    AddCoreClassHookInstallerForTests(&Light::InstallClassHooks);
}

class GILightTest : public LightingTestFixtures::LightComponentTest
{
protected:
    // lightmapping -1 keeps the light's default bake mode.
    Light* NewLight(int32_t type, const Vector3f& position = Vector3f(1, 2, 3),
                    const Quaternionf& rotation = Quaternionf(0, 0, 0, 1), int32_t lightmapping = -1)
    {
        GameObject* gameObject = NewGameObject(position, rotation);
        Light* light = static_cast<Light*>(AddComponentTo(*gameObject, g_LightClassRecord));
        light->SetType(type);
        if (lightmapping >= 0)
            light->GetWritableLightData().m_Lightmapping = lightmapping;
        light->AfterLoad(0);
        return light;
    }
};
