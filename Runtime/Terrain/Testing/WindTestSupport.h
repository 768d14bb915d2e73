#pragma once
// Test support for the wind: wind zones on their own active game objects, the wind module's
// start-up for a test that finds it down, and a wind asset whose curves make the wind move.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"
#include "Runtime/Terrain/Wind/WindZone.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"
#include "Runtime/Transform/Transform.h"

#include <vector>

inline void AddWindClassesForTests()
{
    AddCoreClassHookInstallerForTests(&WindZone::InstallClassHooks);
    AddCoreClassHookInstallerForTests(&SpeedTreeWindAsset::InstallClassHooks);
}

// Zones and assets made through it are destroyed with it; the game object class and the wind
// module are taken down again when it brought them up.
class WindTestScene
{
public:
    WindTestScene()
    {
        if (GetActiveGameObjectLists() == nullptr)
        {
            GameObject::InitializeClass();
            m_OwnsGameObjectClass = true;
        }
        if (GetSpeedTreeWindManager() == nullptr)
        {
            InitializeSpeedTreeWind();
            m_OwnsWindModule = true;
        }
    }
    ~WindTestScene()
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectWithRules(gameObject, false);
        for (SpeedTreeWindAsset* asset : m_Assets)
            DestroyObjectWithRules(asset, false);
        if (m_OwnsWindModule)
            CleanupSpeedTreeWind();
        if (m_OwnsGameObjectClass)
            GameObject::CleanupClass();
    }
    WindTestScene(const WindTestScene&) = delete;
    WindTestScene& operator=(const WindTestScene&) = delete;

    // A zone of the mode with the main strength, facing +z turned by the rotation; spherical zones
    // reach `radius` around the position.
    WindZone* NewZone(int32_t mode, const Vector3f& position, float main, float radius = 20.0f,
                      const Quaternionf& rotation = Quaternionf(0, 0, 0, 1))
    {
        Transform* transform = TransformTestFixtures::NewTransform(position, rotation);
        GameObject* gameObject = TransformTestFixtures::Attach(*transform, "Wind");
        WindZone* zone =
            static_cast<WindZone*>(Object::CreateByFactory(&g_WindZoneClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        gameObject->AppendComponentPair(*zone);
        zone->m_Mode = mode;
        zone->m_WindMain = main;
        zone->m_Radius = radius;
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        zone->AfterLoad(0);
        m_GameObjects.push_back(gameObject);
        return zone;
    }
    // A loaded asset (so registered with the manager) whose clocks run at 1 + the clock's number
    // per second at every strength.
    SpeedTreeWindAsset* NewAsset()
    {
        SpeedTreeWindAsset* asset = static_cast<SpeedTreeWindAsset*>(
            Object::CreateByFactory(&g_SpeedTreeWindAssetClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        for (int clock = 0; clock < kWindClockCount; ++clock)
        {
            for (float& sample : asset->m_Wind.m_sParams.Oscillation[clock])
                sample = 1.0f + float(clock);
        }
        asset->AfterLoad(0);
        m_Assets.push_back(asset);
        return asset;
    }
    void Keep(GameObject* gameObject) { m_GameObjects.push_back(gameObject); }

private:
    std::vector<GameObject*> m_GameObjects;
    std::vector<SpeedTreeWindAsset*> m_Assets;
    bool m_OwnsGameObjectClass = false;
    bool m_OwnsWindModule = false;
};
