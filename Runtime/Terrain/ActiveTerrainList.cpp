#include "Runtime/Terrain/ActiveTerrainList.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/LODGroupRegistry.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/SceneCulling/CullingTypes.h"
#include "Runtime/Camera/SceneCulling/SceneCulling.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Modules/Hooks/TerrainPhysicsInterface.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainMessages.h"
#include "Runtime/Terrain/TerrainObjectLookup.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/TerrainShaderProperties.h"
#include "Runtime/Terrain/Trees/TreeRenderer.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LogMessageOnce.h"

namespace ActiveTerrainListDetail
{
// The base-map distance of a terrain that draws its heightmap and nothing else: never the base map.
constexpr float kHeightmapOnlyBasemapDistance = 3.4028235e38f;
constexpr int32_t kDrawHeightmapFlag = 1;
constexpr int32_t kDrawTreesFlag = 2;
constexpr int32_t kDrawDetailsFlag = 4;
constexpr float kLeastDetailDistance = 0.001f;
constexpr uint16_t kFirstReservedLightmapIndex = 0xFFFE;
constexpr uint16_t kLastShiftedLightmapIndex = 0xFFFD;
constexpr uint32_t kWarningOnceMode = 512;

bool IsTerrainData(const Object* object)
{
    return object != nullptr && object->IsDerivedFrom(g_TerrainDataClassRecord);
}

bool IsTerrain(const Object& object)
{
    return object.IsDerivedFrom(g_TerrainClassRecord);
}

bool DrawsHeightmap(const Terrain& terrain)
{
    return (terrain.m_EditorRenderFlags & kDrawHeightmapFlag) != 0 && terrain.m_DrawHeightmap;
}

bool DrawsDetails(const Terrain& terrain)
{
    return (terrain.m_EditorRenderFlags & kDrawDetailsFlag) != 0 && terrain.m_DrawTreesAndFoliage &&
           terrain.m_DetailObjectDistance > kLeastDetailDistance;
}

bool DrawsTrees(const Terrain& terrain)
{
    return (terrain.m_EditorRenderFlags & kDrawTreesFlag) != 0 && terrain.m_DrawTreesAndFoliage &&
           terrain.m_TreeDistance > kLeastDetailDistance;
}

uint32_t LayerOf(const Terrain& terrain)
{
    const GameObject* gameObject = terrain.GetGameObject();
    return gameObject != nullptr ? gameObject->GetLayer() : 0u;
}

// A neighbour reference is used only when it names a Terrain that is in memory or can be loaded.
Terrain* ResolveNeighbor(int32_t instanceID)
{
    return ResolveTerrainReferenceAs<Terrain>(instanceID, g_TerrainClassRecord);
}

struct CollectedTerrain
{
    Terrain* terrain;
    TerrainRendererSet* set;
};

uint16_t ShiftIndex(uint16_t index, int32_t start, int32_t delta)
{
    if (int32_t(index) >= start && index <= kLastShiftedLightmapIndex)
        return static_cast<uint16_t>(index + delta);
    return index;
}
} // namespace ActiveTerrainListDetail

using namespace ActiveTerrainListDetail;

namespace
{
// The callback carries no user data: it prepares the entries of the list made last.
constinit ActiveTerrainList* g_CullingList = nullptr;
}

std::pair<int32_t, int32_t> GetTreeLightProbeRange(const Terrain& terrain)
{
    const std::pair<int32_t, int32_t> none(-1, 0);
    if (!terrain.m_BakeLightProbesForTrees || terrain.GetTerrainData() == nullptr)
        return none;
    LightmapSettings* settings = GetLightmapSettingsPtr();
    const LightProbes* probes = settings != nullptr ? settings->GetLightProbes() : nullptr;
    if (probes == nullptr)
        return none;
    return probes->GetNonTetrahedralizedProbeSet(settings->GetEnlightenSceneMapping().GetInstanceHash(terrain.GetInstanceID()));
}

ActiveTerrainList::ActiveTerrainList() : m_Terrains(kMemTerrain), m_DoneBytes(kMemTerrain)
{
    InitializeTerrainShaderProperties();
    GetEngineCallbackLists().customCulling.Register(&ActiveTerrainListCullingCallback);
    g_CullingList = this;
}

ActiveTerrainList::~ActiveTerrainList()
{
    GetEngineCallbackLists().customCulling.Unregister(&ActiveTerrainListCullingCallback);
    if (g_CullingList == this)
        g_CullingList = nullptr;
}

void ActiveTerrainListCullingCallback(IndexList* visible, SceneList* scenes)
{
    ActiveTerrainList* list = g_CullingList;
    if (list == nullptr || visible == nullptr || scenes == nullptr)
        return;
    const IndexList& trees = visible[kSceneListTerrain];
    const SceneList& entries = scenes[kSceneListTerrain];
    // A pass whose list was not filled by this camera's collection has no bytes to mark.
    if (trees.count <= 0 || entries.nodes == nullptr || list->m_DoneBytes.size() < static_cast<size_t>(entries.count))
        return;
    TreeRenderer::PrepareRenderers(trees.indices, static_cast<size_t>(trees.count), entries.nodes,
                                   static_cast<size_t>(entries.count), list->m_DoneBytes.data());
}

PhysicsMeshShape* ActiveTerrainList::GetPhysicsHeightfield(Heightmap& heightmap)
{
    return HeightmapGetPhysicsHeightfield(heightmap);
}

Vector3f ActiveTerrainList::GetHeightmapSize(const Heightmap& heightmap)
{
    return HeightmapGetSize(heightmap);
}

bool ActiveTerrainList::SampleHeightAt(Object* terrainData, const Vector3f& corner, const Vector3f& position, float* height)
{
    if (!IsTerrainData(terrainData))
        return false;
    const Heightmap& heightmap = static_cast<TerrainData*>(terrainData)->m_Heightmap;
    const Vector3f size = HeightmapGetSize(heightmap);
    const float u = (position.x - corner.x) / size.x;
    const float v = (position.z - corner.z) / size.z;
    if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f))
        return false;
    *height = HeightmapGetInterpolatedHeight(heightmap, u, v) + corner.y;
    return true;
}

bool ActiveTerrainList::CreatePatchMeshes(Object* terrainData, const Vector3f& position, dynamic_array<Mesh*>& meshes)
{
    if (!IsTerrainData(terrainData))
        return false;
    TerrainRenderer renderer(terrainData->GetInstanceID(), position);
    renderer.CreatePatchMeshes(meshes);
    return true;
}

bool ActiveTerrainList::CollectPatchGeometry(Object* terrainData, const Vector3f& position,
                                             dynamic_array<SharedMeshData*>& geometry, const AABB& bounds)
{
    if (!IsTerrainData(terrainData))
        return false;
    TerrainRenderer renderer(terrainData->GetInstanceID(), position);
    renderer.CollectPatchGeometry(geometry, bounds);
    return true;
}

void ActiveTerrainList::CullAllTerrains(Camera& camera, SceneCullingParameters& parameters)
{
    CullTerrains(camera, parameters.cullingMask);
}

void ActiveTerrainList::CullTerrains(Camera& camera, uint32_t cullingMask)
{
    dynamic_array<CollectedTerrain> collected(kMemTempAlloc);
    for (Terrain* terrain : m_Terrains)
    {
        if ((cullingMask & (1u << (LayerOf(*terrain) % 32u))) == 0)
            continue;
        const Vector3f position = terrain->GetPosition();
        // An unordered comparison (a NaN) counts as a move too.
        if (!(position.x == terrain->m_LastPosition.x && position.y == terrain->m_LastPosition.y &&
              position.z == terrain->m_LastPosition.z))
        {
            terrain->m_LastPosition = position;
            terrain->Flush();
        }
        terrain->CleanupUnusedRenderers();
        terrain->ApplyPendingChanges();
        TerrainRendererSet* set = terrain->GetRenderersForCamera(camera, true);
        if (set == nullptr || set->terrainRenderer == nullptr)
            continue;
        TerrainData* data = terrain->GetTerrainData();
        if (data == nullptr)
            continue;
        const Vector3f size = HeightmapGetSize(data->m_Heightmap);
        if (size.x == 0.0f || size.z == 0.0f)
            continue;
        collected.push_back(CollectedTerrain{terrain, set});
        SplatDatabaseRecalculateBasemapIfDirty(data->m_SplatDatabase);
        if (DrawsHeightmap(*terrain))
        {
            const float basemapDistance =
                terrain->m_EditorRenderFlags == kDrawHeightmapFlag ? kHeightmapOnlyBasemapDistance : terrain->m_SplatMapDistance;
            set->terrainRenderer->ComputeLOD(camera, terrain->m_HeightmapMaximumLOD, terrain->m_HeightmapPixelError,
                                             basemapDistance);
        }
    }

    static const char* const kWarnings[4] = {TerrainMessages::kLeftNeighborResolution, TerrainMessages::kTopNeighborResolution,
                                             TerrainMessages::kRightNeighborResolution,
                                             TerrainMessages::kBottomNeighborResolution};
    for (const CollectedTerrain& entry : collected)
    {
        if (!DrawsHeightmap(*entry.terrain))
            continue;
        const int32_t sides[4] = {entry.terrain->m_LeftNeighbor, entry.terrain->m_TopNeighbor,
                                  entry.terrain->m_RightNeighbor, entry.terrain->m_BottomNeighbor};
        TerrainRenderer* links[4] = {};
        for (int side = 0; side < 4; ++side)
        {
            Terrain* neighbor = ResolveNeighbor(sides[side]);
            if (neighbor == nullptr || !DrawsHeightmap(*neighbor))
                continue;
            TerrainRendererSet* other = neighbor->GetRenderersForCamera(camera, false);
            if (other == nullptr || other->terrainRenderer == nullptr)
                continue;
            if (other->terrainRenderer->m_LevelCount != entry.set->terrainRenderer->m_LevelCount)
            {
                LogMessageOnce(kWarnings[side], kWarningOnceMode, entry.terrain->GetInstanceID());
                continue;
            }
            links[side] = other->terrainRenderer;
        }
        entry.set->terrainRenderer->SetNeighbors(links[0], links[1], links[2], links[3]);
    }

    // Balancing splits nodes of neighbouring renderers, so every selection and link is done first.
    for (const CollectedTerrain& entry : collected)
    {
        if (DrawsHeightmap(*entry.terrain))
            entry.set->terrainRenderer->BalanceLevels();
    }

    // Stitch masks read the neighbours' final states, so drawing waits for all balancing.
    dynamic_array<Material*> splatMaterials(kMemTempAlloc);
    for (const CollectedTerrain& entry : collected)
    {
        Terrain& terrain = *entry.terrain;
        if (DrawsHeightmap(terrain))
        {
            splatMaterials.clear();
            terrain.GetSplatMaterials(splatMaterials);
            Transform* anchor = nullptr;
            if (terrain.m_ReflectionProbeUsage > 0 && terrain.GetGameObject() != nullptr)
                anchor = static_cast<Transform*>(terrain.GetGameObject()->FindComponentOfType(g_TransformClassRecord));
            entry.set->terrainRenderer->Render(camera, static_cast<int32_t>(LayerOf(terrain)), terrain.m_CastShadows,
                                               terrain.m_ReflectionProbeUsage, anchor, splatMaterials,
                                               terrain.GetBaseMapMaterial());
        }
        if (DrawsDetails(terrain) && entry.set->detailRenderer != nullptr)
            entry.set->detailRenderer->Render(camera, terrain.m_DetailObjectDistance, static_cast<int32_t>(LayerOf(terrain)),
                                              terrain.m_DetailObjectDensity, terrain.m_CollectDetailPatches);
        if (DrawsTrees(terrain) && entry.set->treeRenderer != nullptr)
        {
            const int32_t layer = static_cast<int32_t>(LayerOf(terrain));
            const std::pair<int32_t, int32_t> probes = GetTreeLightProbeRange(terrain);
            entry.set->treeRenderer->SetLightProbeRange(probes.first, probes.second);
            const LightList* lights = GetLightListPointer();
            const dynamic_array<Light*> directional =
                lights != nullptr ? lights->GetLights(kLightDirectional, layer) : dynamic_array<Light*>(kMemTempAlloc);
            entry.set->treeRenderer->Render(camera, directional, terrain.m_TreeDistance, terrain.m_TreeBillboardDistance,
                                            terrain.m_TreeCrossFadeLength, terrain.m_TreeMaximumFullLODCount, layer);
        }
    }
}

void ActiveTerrainList::ResetAllTerrainLightmaps()
{
    dynamic_array<Object*> terrains(kMemTempAlloc);
    CollectObjectsOfType(&g_TerrainClassRecord, terrains, false);
    for (Object* object : terrains)
    {
        if (object->IsPersistent())
            continue;
        Terrain& terrain = *static_cast<Terrain*>(object);
        terrain.SetLightmapIndex(-1, 0);
        terrain.SetLightmapIndex(-1, 1);
        terrain.SetLightmapScaleOffset(Vector4f(1.0f, 1.0f, 0.0f, 0.0f), 0);
        terrain.SetLightmapScaleOffset(Vector4f(1.0f, 1.0f, 0.0f, 0.0f), 1);
    }
}

void ActiveTerrainList::AddTerrain(Object& terrain)
{
    if (!IsTerrain(terrain))
        return;
    for (Terrain* listed : m_Terrains)
    {
        if (listed == &terrain)
            return;
    }
    m_Terrains.push_back(static_cast<Terrain*>(&terrain));
}

void ActiveTerrainList::RemoveTerrain(Object& terrain)
{
    for (size_t i = 0; i < m_Terrains.size(); ++i)
    {
        if (m_Terrains[i] == &terrain)
        {
            m_Terrains.erase(m_Terrains.begin() + static_cast<ptrdiff_t>(i));
            return;
        }
    }
}

Object* ActiveTerrainList::GetActiveTerrain()
{
    return m_Terrains.empty() ? nullptr : m_Terrains[0];
}

void ActiveTerrainList::GetActiveTerrains(dynamic_array<Object*>& out)
{
    out.clear();
    for (Terrain* terrain : m_Terrains)
        out.push_back(terrain);
}

void ActiveTerrainList::ReleaseAllTerrainBuffers()
{
    for (Terrain* terrain : m_Terrains)
    {
        for (TerrainRendererSet& set : terrain->m_RendererSets)
        {
            if (set.terrainRenderer != nullptr)
                set.terrainRenderer->ReleaseBuffers();
        }
    }
}

void ActiveTerrainList::ReloadAllTerrainBuffers()
{
    for (Terrain* terrain : m_Terrains)
    {
        for (TerrainRendererSet& set : terrain->m_RendererSets)
        {
            if (set.terrainRenderer != nullptr)
                set.terrainRenderer->ReloadBuffers();
        }
    }
}

Material* ActiveTerrainList::GetTerrainBaseMapMaterial(Object& terrain)
{
    return IsTerrain(terrain) ? static_cast<Terrain&>(terrain).GetBaseMapMaterial() : nullptr;
}

const FastPropertyName* ActiveTerrainList::GetMainTexPropertyName()
{
    return &TerrainShaderProperties::mainTex;
}

AABB ActiveTerrainList::GetTerrainBounds(Object& terrain)
{
    AABB bounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    if (IsTerrain(terrain))
        static_cast<Terrain&>(terrain).GetWorldBounds(bounds);
    return bounds;
}

AABB ActiveTerrainList::GetTerrainProbeAnchorBounds(Object& terrain)
{
    return GetTerrainBounds(terrain);
}

Object* ActiveTerrainList::GetTerrainData(Object& terrain)
{
    // Only a Terrain's reference counts: other objects have no data.
    if (!IsTerrain(terrain))
        return nullptr;
    return static_cast<Terrain&>(terrain).GetTerrainData();
}

Vector3f ActiveTerrainList::GetTerrainPosition(Object& terrain)
{
    return IsTerrain(terrain) ? static_cast<Terrain&>(terrain).GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

Mesh* ActiveTerrainList::GetTerrainQuadMesh(Object& terrain)
{
    return IsTerrain(terrain) ? static_cast<Terrain&>(terrain).GetUnitQuadMesh() : nullptr;
}

void ActiveTerrainList::CollectTreeCullingEntries(Camera& camera, dynamic_array<SceneNode>& entries,
                                                  dynamic_array<AABB>& bounds)
{
    for (Terrain* terrain : m_Terrains)
    {
        if (!DrawsTrees(*terrain))
            continue;
        TerrainRendererSet* set = terrain->GetRenderersForCamera(camera, false);
        if (set != nullptr && set->treeRenderer != nullptr)
            set->treeRenderer->CollectRenderers(entries, bounds);
    }
    if (m_DoneBytes.capacity() < entries.size())
        m_DoneBytes.reserve(entries.size());
    m_DoneBytes.resize_uninitialized(entries.size());
    for (uint8_t& done : m_DoneBytes)
        done = 0;
}

void ActiveTerrainList::CollectTreeLODRegistries(Camera& camera, void** registries)
{
    const uint32_t entryCount = GetLODSetNumberEntryCount();
    for (Terrain* terrain : m_Terrains)
    {
        if (!DrawsTrees(*terrain))
            continue;
        TerrainRendererSet* set = terrain->GetRenderersForCamera(camera, false);
        if (set == nullptr || set->treeRenderer == nullptr)
            continue;
        LODGroupRegistry& registry = set->treeRenderer->GetLODRegistry();
        const int32_t index = registry.GetSetIndex();
        if (index >= 0 && static_cast<uint32_t>(index) < entryCount)
            registries[index] = &registry;
    }
}

void ActiveTerrainList::OffsetLoadedTerrainLightmaps(const dynamic_array<int32_t>& sceneObjects, int32_t bakedOffset,
                                                     int32_t realtimeOffset)
{
    for (int32_t instanceID : sceneObjects)
    {
        Object* object = Object::FindByInstanceID(instanceID);
        if (object == nullptr || !IsTerrain(*object))
            continue;
        Terrain& terrain = *static_cast<Terrain*>(object);
        uint16_t baked = terrain.m_LightmapIndex;
        uint16_t realtime = terrain.m_LightmapIndexDynamic;
        if (baked < kFirstReservedLightmapIndex)
            baked = static_cast<uint16_t>(baked + bakedOffset);
        if (realtime < kFirstReservedLightmapIndex)
            realtime = static_cast<uint16_t>(realtime + realtimeOffset);
        terrain.SetLightmapIndices(uint32_t(baked) | (uint32_t(realtime) << 16));
    }
}

void ActiveTerrainList::ShiftTerrainLightmaps(int32_t bakedStart, int32_t bakedDelta, int32_t realtimeStart,
                                              int32_t realtimeDelta)
{
    for (Terrain* terrain : m_Terrains)
    {
        const uint16_t baked = ShiftIndex(terrain->m_LightmapIndex, bakedStart, bakedDelta);
        const uint16_t realtime = ShiftIndex(terrain->m_LightmapIndexDynamic, realtimeStart, realtimeDelta);
        terrain->SetLightmapIndices(uint32_t(baked) | (uint32_t(realtime) << 16));
    }
}

GameObject* ActiveTerrainList::CreateTerrainGameObject(Object* terrainData)
{
    GameObject* gameObject = CreateGameObjectWithComponents("Terrain", "Transform", "Terrain", nullptr);
    if (gameObject == nullptr)
        return nullptr;
    Object* data = IsTerrainData(terrainData) ? terrainData : nullptr;
    if (Terrain* terrain = FindTerrainComponent(*gameObject))
        terrain->SetTerrainData(data != nullptr ? data->GetInstanceID() : 0);
    if (TerrainPhysicsInterface* physics = GetTerrainPhysicsInterface())
        physics->AddTerrainCollider(*gameObject, data);
    return gameObject;
}
