#pragma once
// A physics world over the real kit with the physics module's interface (which builds the height
// fields) and the terrain physics module published for each test; TerrainData and TerrainCollider
// join the physics classes. Terrain data made here is flat, square and goes before the kit does.

#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Physics/PhysicsModuleInterface.h"
#include "Runtime/Physics/Testing/PhysicsWorldTest.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/TerrainPhysics/TerrainCollider.h"
#include "Runtime/TerrainPhysics/TerrainPhysicsModule.h"

#include <vector>

namespace TerrainPhysicsTesting
{
inline void RegisterClassesForTerrainColliders(TypeRegistry& registry)
{
    TerrainData::RegisterClass(registry);
    RegisterTerrainPhysicsClasses(registry);
}
inline void AddTerrainColliderClassesForTests()
{
    AddCoreClassHookInstallerForTests(&Transform::InstallClassHooks);
    ObjectTestFixtures::AddTestClassRegistration(&RegisterClassesForTerrainColliders);
}
} // namespace TerrainPhysicsTesting

class TerrainColliderWorldTest : public PhysicsWorldTest
{
protected:
    static void SetUpTestSuite()
    {
        InitializeWorldClasses();
        TerrainCollider::InitializeClass();
        GetMessageTable().ResolveHandlers();
    }

    void SetUp() override
    {
        PhysicsWorldTest::SetUp();
        CreatePhysicsModuleInterface();
        InitializeTerrainPhysicsModule();
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Objects)
            DestroyObjectWithRules(gameObject, true);
        m_Objects.clear();
        for (TerrainData* data : m_Data)
            DestroyObjectNow(data);
        m_Data.clear();
        CleanupTerrainPhysicsModule();
        DestroyPhysicsModuleInterface();
        PhysicsWorldTest::TearDown();
    }

    // Flat data of resolution x resolution samples (2^n + 1) and the given world scale per sample.
    TerrainData& MakeData(int resolution, const Vector3f& scale)
    {
        TerrainData* data =
            static_cast<TerrainData*>(Object::CreateByFactory(&g_TerrainDataClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        HeightmapSetResolution(data->m_Heightmap, resolution);
        data->m_Heightmap.m_Scale = scale;
        m_Data.push_back(data);
        return *data;
    }
    // A kept game object at the position with a TerrainCollider showing the data (or none).
    TerrainCollider& MakeTerrain(TerrainData* data, const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f))
    {
        GameObject* gameObject = Keep(CreateGameObjectWithComponents("Terrain", "Transform", nullptr));
        TransformOf(*gameObject)->SetPosition(position);
        TerrainCollider* collider =
            static_cast<TerrainCollider*>(AddComponentByName(*gameObject, "TerrainCollider", nullptr));
        if (data != nullptr)
            collider->SetTerrainData(data->GetInstanceID());
        return *collider;
    }

    std::vector<TerrainData*> m_Data;
};
