#include "Runtime/Terrain/Terrain.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Player/Hooks/ModuleInterfaces.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainInterface.h"
#include "Runtime/Terrain/TerrainMessages.h"
#include "Runtime/Transform/Transform.h"

#include <cstdio>

ClassRecord g_TerrainClassRecord;

namespace
{
const int32_t kTerrainClassID = 218;
const uint16_t kNoLightmap = 0xFFFF;
const int kLargestLightmapIndex = 65535;

TerrainData* ResolveTerrainData(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_TerrainDataClassRecord) ? static_cast<TerrainData*>(object) : nullptr;
}
} // namespace

Terrain::Terrain(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_IsInManager(false), m_LastPosition(0.0f, 0.0f, 0.0f), m_TerrainData(0),
      m_MaterialTemplate(0), m_SplatMaterials(nullptr), m_SplatMaterialPropertyBlock(nullptr), m_UnitQuadMesh(nullptr),
      m_LeftNeighbor(0), m_RightNeighbor(0), m_BottomNeighbor(0), m_TopNeighbor(0), m_PendingChangeFlags(0),
      m_RendererSets(kMemDynamicArray)
{
    ResetToDefaults();
}

Terrain::~Terrain()
{
    m_RendererSets.free_memory();
}

const ClassRecord* Terrain::GetClassRecord() const
{
    return &g_TerrainClassRecord;
}

void Terrain::ResetToDefaults()
{
    m_HeightmapPixelError = 5.0f;
    m_HeightmapMaximumLOD = 0;
    m_SplatMapDistance = 1000.0f;
    m_TreeDistance = 5000.0f;
    m_TreeBillboardDistance = 50.0f;
    m_TreeCrossFadeLength = 5.0f;
    m_TreeMaximumFullLODCount = 50;
    m_DetailObjectDistance = 80.0f;
    m_DetailObjectDensity = 1.0f;
    m_CastShadows = true;
    m_DrawHeightmap = true;
    m_DrawTreesAndFoliage = true;
    m_ReflectionProbeUsage = 1;
    m_MaterialType = kTerrainMaterialStandard;
    m_LegacySpecular = ColorRGBA32(127, 127, 127, 255);
    m_LegacyShininess = 0.078125f;
    m_LightmapTilingOffset = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_LightmapTilingOffsetDynamic = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_LightmapIndex = kNoLightmap;
    m_LightmapIndexDynamic = kNoLightmap;
    m_DynamicUVST = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_ChunkDynamicUVST = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_BakeLightProbesForTrees = true;
    m_TreeLODBiasMultiplier = 1.0f;
    m_CollectDetailPatches = true;
    m_EditorRenderFlags = 7;
    m_LeftNeighbor = m_RightNeighbor = m_BottomNeighbor = m_TopNeighbor = 0;
    if (m_UnitQuadMesh != nullptr)
    {
        DestroyObjectNow(m_UnitQuadMesh);
        m_UnitQuadMesh = nullptr;
    }
}

void Terrain::RegisterClass(TypeRegistry& registry)
{
    if (registry.FindByID(kTerrainClassID) != nullptr)
        return;
    ::RegisterClass(registry, ClassRegistration{&g_BehaviourClassRecord, &ObjectFactory<Terrain>, "Terrain", "", kTerrainClassID,
                                                static_cast<int32_t>(sizeof(Terrain)), kClassRecordUnnumbered, 0, false,
                                                false, false, false, false, &g_TerrainClassRecord, nullptr, nullptr, nullptr});
}

TerrainData* Terrain::GetTerrainData() const
{
    return ResolveTerrainData(m_TerrainData);
}

void Terrain::AddToManager()
{
    if (TerrainInterface* list = GetTerrainInterface())
        list->AddTerrain(*this);
    m_IsInManager = true;
    if (TerrainData* data = GetTerrainData())
        TerrainDataAddUser(*data, GetGameObject());
}

void Terrain::RemoveFromManager()
{
    if (TerrainInterface* list = GetTerrainInterface())
        list->RemoveTerrain(*this);
    m_IsInManager = false;
    if (TerrainData* data = GetTerrainData())
        TerrainDataRemoveUser(*data, GetGameObject());
    Flush();
}

void Terrain::SetTerrainData(int32_t terrainDataID)
{
    if (terrainDataID == m_TerrainData)
        return;
    if (m_IsInManager)
    {
        if (TerrainData* old = GetTerrainData())
            TerrainDataRemoveUser(*old, GetGameObject());
        if (TerrainData* data = ResolveTerrainData(terrainDataID))
            TerrainDataAddUser(*data, GetGameObject());
    }
    m_TerrainData = terrainDataID;
    Flush();
}

void Terrain::OnTerrainDataChanged(int32_t flags)
{
    // The detail renderers' dirty patches (flag 16) go with the renderers, which are not made yet.
    if ((flags & kTerrainChangedFlushEverythingImmediately) != 0)
    {
        Flush();
        return;
    }
    m_PendingChangeFlags |= flags;
}

void Terrain::SetLightmapIndex(int index, int which)
{
    uint16_t value = kNoLightmap;
    if (index >= 0 && index <= kLargestLightmapIndex)
        value = static_cast<uint16_t>(index);
    else if (index != -1)
    {
        char message[128];
        snprintf(message, sizeof(message), TerrainMessages::kLightmapIndexTooLarge, kLargestLightmapIndex);
        EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
    }
    uint32_t indices = GetLightmapIndices();
    if (which == 0)
        indices = (indices & 0xFFFF0000u) | value;
    else
        indices = (indices & 0x0000FFFFu) | (uint32_t(value) << 16);
    SetLightmapIndices(indices);
}

void Terrain::SetLightmapIndices(uint32_t indices)
{
    if (indices == GetLightmapIndices())
        return;
    m_LightmapIndex = static_cast<uint16_t>(indices & 0xFFFFu);
    m_LightmapIndexDynamic = static_cast<uint16_t>(indices >> 16);
    // The sets' terrain and detail renderers take the pair once they exist.
}

void Terrain::OnTreeInstanceChanged(int index)
{
    // Each set's tree renderer refreshes that one tree once tree renderers exist.
    (void)index;
}

Vector3f Terrain::GetPosition() const
{
    GameObject* gameObject = GetGameObject();
    Component* transform = gameObject != nullptr ? gameObject->FindComponentOfType(g_TransformClassRecord) : nullptr;
    return transform != nullptr ? static_cast<Transform*>(transform)->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

void Terrain::Flush()
{
    // The sets hold no renderers yet: only the array goes.
    m_RendererSets.free_memory();
}

Terrain* FindTerrainComponent(const GameObject& gameObject)
{
    return static_cast<Terrain*>(gameObject.FindComponentOfType(g_TerrainClassRecord));
}
