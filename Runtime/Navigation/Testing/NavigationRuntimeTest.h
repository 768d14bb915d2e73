#pragma once
// A fixture over the real navigation runtime: the module's classes registered, the transform and
// game-object classes with the message table resolved, a time manager whose frames last a chosen
// step, the global runtime created as the module's initialisation creates it, and navigation mesh
// assets built from the fixture writer's quad grids. Game objects and assets a test makes are
// destroyed before the runtime goes.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/Components/NavMeshObstacle.h"
#include "Runtime/Navigation/Components/OffMeshLink.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/NavMesh/Testing/NavMeshTestSupport.h"
#include "Runtime/Navigation/NavigationModule.h"
#include "Runtime/Navigation/NavigationRuntime.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/NavMeshDataWriter/NavMeshDataWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace NavigationTesting
{
inline void AddNavigationClassesForTests()
{
    AddCoreClassHookInstallerForTests(&Transform::InstallClassHooks);
    AddCoreClassHookInstallerForTests(&NavMeshData::InstallClassHooks);
    ObjectTestFixtures::AddTestClassRegistration(&RegisterNavigationClasses);
}

// The parameters of the sample ground: 8-unit tiles, agents of radius 0.25.
inline NavMeshParams GroundParams()
{
    NavMeshParams params;
    params.tileSize = 8.0f;
    params.walkableHeight = 2.0f;
    params.walkableRadius = 0.25f;
    params.walkableClimb = 0.4f;
    params.cellSize = 1.0f / 6.0f;
    return params;
}

// quadsX x quadsZ quads of quadSize whose minimum corner is the tile's corner at height y.
inline NavMeshQuadGridOptions GroundTile(int32_t tileX, int32_t tileY, int quadsX = 1, int quadsZ = 1, float quadSize = 8.0f,
                                         float y = 0.0f, float tileSize = 8.0f)
{
    NavMeshQuadGridOptions options;
    options.tileX = tileX;
    options.tileY = tileY;
    options.quadsX = quadsX;
    options.quadsZ = quadsZ;
    options.quadSize = quadSize;
    options.origin = Vector3f(float(tileX) * tileSize, y, float(tileY) * tileSize);
    return options;
}

inline std::vector<uint8_t> TileBlob(const NavMeshQuadGridOptions& options)
{
    return WriteNavMeshTile(BuildNavMeshQuadGridTile(options));
}

// The object's stored fields below the root as (name, type), in order, from its generated tree;
// the root's type goes to rootType.
inline std::vector<std::pair<std::string, std::string>> StoredFields(Object& object, std::string& rootType)
{
    TypeTree tree(kMemTypeTree);
    tree.Reset();
    TypeTreeGenerator generator(tree, 0);
    object.SerializeTypeTree(generator);
    const TypeTreeIterator root(&tree, 0);
    rootType = root.Type();
    std::vector<std::pair<std::string, std::string>> fields;
    for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.NextSibling())
        fields.emplace_back(child.Name(), child.Type());
    return fields;
}

// The checked read of an object from data stored with another layout (an older version).
inline bool ReadObjectChecked(Object& object, const StoredObject& stored)
{
    dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    return SafeReadObject(object, stored.tree.Root(), cache, stored.start, stored.size, 0);
}
} // namespace NavigationTesting

class NavigationRuntimeTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Transform::InitializeClass();
        s_OwnsGameObjectClass = GetActiveGameObjectLists() == nullptr;
        if (s_OwnsGameObjectClass)
            GameObject::InitializeClass();
        GetMessageTable().Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
        NavMeshAgent::InitializeClass();
        NavMeshObstacle::InitializeClass();
        GetMessageTable().ResolveHandlers();
    }
    static void TearDownTestSuite()
    {
        GetMessageTable().Cleanup();
        if (s_OwnsGameObjectClass)
            GameObject::CleanupClass();
        Transform::CleanupClass();
    }
    static inline bool s_OwnsGameObjectClass = false;

    void SetUp() override
    {
        m_Time = static_cast<TimeManager*>(Object::CreateByFactory(&g_TimeManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Time);
        m_Time->Reset();
        m_PreviousTime = GetGlobalManager(kTimeManagerSlot);
        SetGlobalManager(kTimeManagerSlot, m_Time);
        SetFrameStep(30);
        CreateNavigationRuntime();
        m_Runtime = GetNavigationRuntime();
        ASSERT_NE(nullptr, m_Runtime);
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Objects)
            DestroyObjectWithRules(gameObject, true);
        m_Objects.clear();
        for (NavMeshData* asset : m_Assets)
            DestroyObjectNow(asset);
        m_Assets.clear();
        DestroyNavigationRuntime();
        SetGlobalManager(kTimeManagerSlot, m_PreviousTime);
        DestroyObjectNow(m_Time);
    }

    // Frames of 1 / rate seconds from the next one on; 0 pauses (a zero step).
    void SetFrameStep(int rate)
    {
        m_Time->ResetTime(true);
        m_Time->SetCaptureFramerate(rate > 0 ? rate : 30);
        m_Time->SetTimeScale(rate > 0 ? 1.0f : 0.0f);
        m_Time->Update();
        m_Time->Update();
    }
    // One player frame through both navigation hooks.
    void Frame()
    {
        m_Time->Update();
        NavigationUpdateHook();
        NavigationObstacleUpdateHook();
    }

    // An asset with the given tile blobs (an empty blob is an empty entry).
    NavMeshData* Asset(const std::vector<std::vector<uint8_t>>& tiles, const NavMeshParams& params = NavigationTesting::GroundParams())
    {
        NavMeshData* asset =
            static_cast<NavMeshData*>(Object::CreateByFactory(&g_NavMeshDataClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        EXPECT_NE(nullptr, asset);
        asset->EditNavMeshParams() = params;
        for (const std::vector<uint8_t>& blob : tiles)
        {
            NavMeshTileData tile;
            tile.m_MeshData.assign(blob.begin(), blob.end());
            asset->EditNavMeshTiles().push_back(tile);
        }
        m_Assets.push_back(asset);
        return asset;
    }
    NavMeshData* GroundAsset(int32_t tileX = 0, int32_t tileY = 0)
    {
        return Asset({NavigationTesting::TileBlob(NavigationTesting::GroundTile(tileX, tileY))});
    }

    // A game object with a Transform at the position; the agent, when asked for, is added after
    // the transform is placed, so it joins the crowd there.
    GameObject* MakeAt(const char* name, const Vector3f& position, bool withAgent = true)
    {
        GameObject* gameObject = CreateGameObjectWithComponents(name, "Transform", nullptr);
        m_Objects.insert(m_Objects.begin(), gameObject);
        TransformOf(*gameObject)->SetPosition(position);
        if (withAgent)
        {
            EXPECT_NE(nullptr, AddComponentByName(*gameObject, "NavMeshAgent", nullptr));
        }
        return gameObject;
    }
    static Transform* TransformOf(GameObject& gameObject)
    {
        return static_cast<Transform*>(gameObject.GetTransformComponent());
    }
    static NavMeshAgent* AgentOf(GameObject& gameObject)
    {
        return static_cast<NavMeshAgent*>(gameObject.FindComponentOfType(g_NavMeshAgentClassRecord));
    }
    CrowdSimulator& Crowd() { return *m_Runtime->GetCrowd(); }

    TimeManager* m_Time = nullptr;
    Object* m_PreviousTime = nullptr;
    NavigationRuntime* m_Runtime = nullptr;
    std::vector<GameObject*> m_Objects;
    std::vector<NavMeshData*> m_Assets;
};
