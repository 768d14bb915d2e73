#include "Runtime/Terrain/Terrain.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/SharedMeshData.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/SplatMaterials.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainInterface.h"
#include "Runtime/Terrain/TerrainMessages.h"
#include "Runtime/Terrain/TerrainObjectLookup.h"
#include "Runtime/Terrain/TerrainReferences.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/Trees/TreeRenderer.h"
#include "Runtime/Transform/Transform.h"

#include <cstdio>
#include <type_traits>

ClassRecord g_TerrainClassRecord;

namespace
{
const int32_t kTerrainClassID = 218;
const uint16_t kNoLightmap = 0xFFFF;
const int kLargestLightmapIndex = 65535;
const int kTerrainStoredVersion = 3;
// Hidden and not saved.
const uint32_t kUnitQuadHideFlags = 61;
const uint32_t kLightmapFieldFlags = kMetaFlagHidden | kMetaFlagLightmapField;

// Different when any component differs, a NaN always so.
bool DiffersFrom(const Vector4f& a, const Vector4f& b)
{
    return !(a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w);
}

TerrainData* ResolveTerrainData(int32_t instanceID)
{
    return ResolveTerrainReferenceAs<TerrainData>(instanceID, g_TerrainDataClassRecord);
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

void Terrain::PrepareForDestruction()
{
    // Renderers made for a terrain the manager never held (or holds no more) are the terrain's too.
    Flush();
    if (m_UnitQuadMesh != nullptr)
    {
        DestroyObjectNow(m_UnitQuadMesh);
        m_UnitQuadMesh = nullptr;
    }
    if (m_SplatMaterialPropertyBlock != nullptr)
        m_SplatMaterialPropertyBlock->Release();
    m_SplatMaterialPropertyBlock = nullptr;
}

void Terrain::SetSplatMaterialPropertyBlock(const ShaderPropertySheet* block)
{
    if (block != nullptr)
    {
        if (m_SplatMaterialPropertyBlock != nullptr && m_SplatMaterialPropertyBlock->GetRefCount() == 1)
            m_SplatMaterialPropertyBlock->CopyFrom(*block);
        else
        {
            // Another holder still reads the old sheet: the terrain moves to a copy of its own.
            ShaderPropertySheet* sheet = ShaderPropertySheet::Create(kMemTerrain);
            if (sheet == nullptr)
                return;
            sheet->CopyFrom(*block);
            if (m_SplatMaterialPropertyBlock != nullptr)
                m_SplatMaterialPropertyBlock->Release();
            m_SplatMaterialPropertyBlock = sheet;
        }
        m_SplatMaterialPropertyBlock->ComputeHash();
    }
    else
    {
        if (m_SplatMaterialPropertyBlock != nullptr)
            m_SplatMaterialPropertyBlock->Release();
        m_SplatMaterialPropertyBlock = nullptr;
    }
    for (TerrainRendererSet& set : m_RendererSets)
    {
        if (set.terrainRenderer != nullptr)
            set.terrainRenderer->m_SplatPropertyBlock = m_SplatMaterialPropertyBlock;
    }
}

void Terrain::GetSplatMaterialPropertyBlock(ShaderPropertySheet& out) const
{
    if (m_SplatMaterialPropertyBlock != nullptr)
        out.CopyFrom(*m_SplatMaterialPropertyBlock);
    else
        out.Clear(true);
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

template<class TransferFunction>
void Terrain::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(kTerrainStoredVersion);

    TerrainDataReference data;
    data.instanceID = m_TerrainData;
    transfer.Transfer(data, "m_TerrainData");
    // A reference the stored tree lacks keeps the current value, which the setter ignores.
    if constexpr (TransferFunction::kIsReading)
        SetTerrainData(data.instanceID);
    transfer.Transfer(m_TreeDistance, "m_TreeDistance");
    transfer.Transfer(m_TreeBillboardDistance, "m_TreeBillboardDistance");
    transfer.Transfer(m_TreeCrossFadeLength, "m_TreeCrossFadeLength");
    transfer.Transfer(m_TreeMaximumFullLODCount, "m_TreeMaximumFullLODCount");
    transfer.Transfer(m_DetailObjectDistance, "m_DetailObjectDistance");
    transfer.Transfer(m_DetailObjectDensity, "m_DetailObjectDensity");
    transfer.Transfer(m_HeightmapPixelError, "m_HeightmapPixelError");
    transfer.Transfer(m_SplatMapDistance, "m_SplatMapDistance");
    transfer.Transfer(m_HeightmapMaximumLOD, "m_HeightmapMaximumLOD");
    transfer.Transfer(m_CastShadows, "m_CastShadows");
    transfer.Transfer(m_DrawHeightmap, "m_DrawHeightmap");
    transfer.Transfer(m_DrawTreesAndFoliage, "m_DrawTreesAndFoliage");
    transfer.Align();
    transfer.Transfer(m_ReflectionProbeUsage, "m_ReflectionProbeUsage");
    transfer.Transfer(m_MaterialType, "m_MaterialType");
    transfer.Transfer(m_LegacySpecular, "m_LegacySpecular");
    transfer.Transfer(m_LegacyShininess, "m_LegacyShininess");

    MaterialReference materialTemplate;
    materialTemplate.instanceID = m_MaterialTemplate;
    transfer.Transfer(materialTemplate, "m_MaterialTemplate");
    if constexpr (TransferFunction::kIsReading)
        SetMaterialTemplate(materialTemplate.instanceID);
    if constexpr (std::is_same<TransferFunction, SafeBinaryReader>::value)
    {
        // Older data chose custom materials by having a template; everything else drew diffuse.
        if (transfer.IsStoredVersionAtMost(2))
            m_MaterialType = m_MaterialTemplate != 0 ? kTerrainMaterialCustom : kTerrainMaterialLegacyDiffuse;
    }

    transfer.Transfer(m_LightmapIndex, "m_LightmapIndex", kLightmapFieldFlags);
    transfer.Transfer(m_LightmapIndexDynamic, "m_LightmapIndexDynamic", kLightmapFieldFlags);
    transfer.Transfer(m_LightmapTilingOffset, "m_LightmapTilingOffset", kLightmapFieldFlags);
    transfer.Transfer(m_LightmapTilingOffsetDynamic, "m_LightmapTilingOffsetDynamic", kLightmapFieldFlags);
    transfer.Transfer(m_BakeLightProbesForTrees, "m_BakeLightProbesForTrees");
    transfer.Align();
    transfer.Transfer(m_DynamicUVST, "m_DynamicUVST", kLightmapFieldFlags);
    transfer.Transfer(m_ChunkDynamicUVST, "m_ChunkDynamicUVST", kLightmapFieldFlags);
}

IMPLEMENT_OBJECT_SERIALIZE(Terrain);

void Terrain::SerializeRemap(PPtrRemapper& transfer)
{
    Behaviour::SerializeRemap(transfer);
    TerrainDataReference data;
    data.instanceID = m_TerrainData;
    transfer.Transfer(data, "m_TerrainData");
    MaterialReference materialTemplate;
    materialTemplate.instanceID = m_MaterialTemplate;
    transfer.Transfer(materialTemplate, "m_MaterialTemplate");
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
    m_SplatMaterials = ZANTH_NEW(SplatMaterials, kMemTerrain)(m_TerrainData, MaterialTemplateInUse(),
                                                              GetTerrainShaderNames(m_MaterialType), m_LegacySpecular,
                                                              m_LegacyShininess);
    if (TerrainData* data = GetTerrainData())
        TerrainDataAddUser(*data, GetGameObject());
}

int32_t Terrain::MaterialTemplateInUse() const
{
    return m_MaterialType == kTerrainMaterialCustom ? m_MaterialTemplate : 0;
}

void Terrain::GetSplatMaterials(dynamic_array<Material*>& out) const
{
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->GetSplatMaterials(out);
}

Material* Terrain::GetBaseMapMaterial() const
{
    return m_SplatMaterials != nullptr ? m_SplatMaterials->GetBaseMapMaterial() : nullptr;
}

void Terrain::RemoveFromManager()
{
    if (TerrainInterface* list = GetTerrainInterface())
        list->RemoveTerrain(*this);
    m_IsInManager = false;
    if (TerrainData* data = GetTerrainData())
        TerrainDataRemoveUser(*data, GetGameObject());
    if (m_SplatMaterials != nullptr)
    {
        m_SplatMaterials->Cleanup();
        ZANTH_DELETE(m_SplatMaterials, kMemTerrain);
        m_SplatMaterials = nullptr;
    }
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
        if (m_SplatMaterials != nullptr)
            m_SplatMaterials->SetTerrainData(terrainDataID);
    }
    m_TerrainData = terrainDataID;
    Flush();
}

void Terrain::OnTerrainDataChanged(int32_t flags)
{
    if ((flags & kTerrainChangedRemoveDirtyDetailsImmediately) != 0)
    {
        for (TerrainRendererSet& set : m_RendererSets)
            if (set.detailRenderer != nullptr)
                set.detailRenderer->ReloadDirtyDetails();
    }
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
    for (TerrainRendererSet& set : m_RendererSets)
    {
        if (set.terrainRenderer != nullptr)
            GiveLightmapIndices(*set.terrainRenderer);
        if (set.detailRenderer != nullptr)
            GiveLightmapIndices(*set.detailRenderer);
    }
}

void Terrain::GiveLightmapIndices(TerrainRenderer& renderer) const
{
    renderer.m_BakedLightmapIndex = static_cast<int16_t>(m_LightmapIndex);
    renderer.m_RealtimeLightmapIndex = static_cast<int16_t>(m_LightmapIndexDynamic);
}

void Terrain::GiveLightmapIndices(DetailRenderer& renderer) const
{
    renderer.m_LightmapIndex = m_LightmapIndex;
    renderer.m_RealtimeLightmapIndex = m_LightmapIndexDynamic;
}

void Terrain::SetMaterialType(int32_t type)
{
    if (type == m_MaterialType)
        return;
    m_MaterialType = type;
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->SetTemplateAndShaderNames(MaterialTemplateInUse(), GetTerrainShaderNames(m_MaterialType));
}

void Terrain::SetMaterialTemplate(int32_t materialID)
{
    if (materialID == m_MaterialTemplate)
        return;
    m_MaterialTemplate = materialID;
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->SetTemplateAndShaderNames(MaterialTemplateInUse(), GetTerrainShaderNames(m_MaterialType));
}

void Terrain::SetLegacySpecular(ColorRGBA32 color)
{
    if (color.GetUInt32() == m_LegacySpecular.GetUInt32())
        return;
    m_LegacySpecular = color;
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->SetLegacySpecular(m_LegacySpecular, m_LegacyShininess);
}

void Terrain::SetLegacyShininess(float shininess)
{
    if (shininess == m_LegacyShininess)
        return;
    m_LegacyShininess = shininess;
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->SetLegacySpecular(m_LegacySpecular, m_LegacyShininess);
}

void Terrain::SetDetailObjectDensity(float density)
{
    if (density < 0.0f)
        density = 0.0f;
    else if (density > 1.0f)
        density = 1.0f;
    if (density == m_DetailObjectDensity)
        return;
    m_DetailObjectDensity = density;
    // A patch mesh keeps the density it was built with.
    for (TerrainRendererSet& set : m_RendererSets)
        if (set.detailRenderer != nullptr)
            set.detailRenderer->ReloadAllDetails();
}

void Terrain::SetTreeLODBiasMultiplier(float multiplier)
{
    m_TreeLODBiasMultiplier = multiplier;
}

void Terrain::SetLightmapScaleOffset(const Vector4f& scaleOffset, int which)
{
    Vector4f& stored = which == 0 ? m_LightmapTilingOffset : m_LightmapTilingOffsetDynamic;
    if (!DiffersFrom(scaleOffset, stored))
        return;
    stored = scaleOffset;
    UpdateRendererLightmapScaleOffset(which);
}

void Terrain::UpdateRendererLightmapScaleOffset(int which)
{
    const Vector4f value = GetRendererLightmapScaleOffset(which);
    for (TerrainRendererSet& set : m_RendererSets)
    {
        if (set.terrainRenderer != nullptr)
            (which == 0 ? set.terrainRenderer->m_BakedLightmapScaleOffset : set.terrainRenderer->m_RealtimeLightmapScaleOffset) =
                value;
        if (set.detailRenderer != nullptr)
            (which == 0 ? set.detailRenderer->m_LightmapScaleOffset : set.detailRenderer->m_RealtimeLightmapScaleOffset) = value;
    }
}

Vector4f Terrain::GetRendererLightmapScaleOffset(int which) const
{
    if (which == 0)
        return m_LightmapTilingOffset;
    const Vector4f& o = m_LightmapTilingOffsetDynamic;
    const Vector4f& d = m_DynamicUVST;
    return Vector4f(o.x * d.x, o.y * d.y, o.x * d.z + o.z, o.y * d.w + o.w);
}

void Terrain::SetNeighbors(const Terrain* left, const Terrain* top, const Terrain* right, const Terrain* bottom)
{
    m_LeftNeighbor = left != nullptr ? left->GetInstanceID() : 0;
    m_TopNeighbor = top != nullptr ? top->GetInstanceID() : 0;
    m_RightNeighbor = right != nullptr ? right->GetInstanceID() : 0;
    m_BottomNeighbor = bottom != nullptr ? bottom->GetInstanceID() : 0;
}

float Terrain::SampleHeight(const Vector3f& worldPosition) const
{
    const TerrainData* data = GetTerrainData();
    if (data == nullptr)
    {
        LogTerrainError(GetInstanceID(), "%s", TerrainMessages::kNoValidTerrainData);
        return 0.0f;
    }
    const Vector3f position = GetPosition();
    const Vector3f size = HeightmapGetSize(data->m_Heightmap);
    const float u = (worldPosition.x - position.x) / size.x;
    const float v = (worldPosition.z - position.z) / size.z;
    return HeightmapGetInterpolatedHeight(data->m_Heightmap, u, v);
}

void Terrain::GetWorldBounds(AABB& bounds) const
{
    if (const TerrainData* data = GetTerrainData())
        bounds = HeightmapGetPatchBounds(data->m_Heightmap, 0, 0, data->m_Heightmap.m_Levels);
    bounds.m_Center += GetPosition();
}

Mesh* Terrain::GetUnitQuadMesh()
{
    if (m_UnitQuadMesh != nullptr)
        return m_UnitQuadMesh;
    Mesh* mesh = static_cast<Mesh*>(Object::CreateByFactory(&g_MeshClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (mesh == nullptr)
        return nullptr;
    mesh->ResetToDefaults();
    mesh->AfterLoad(kAfterLoadCreatedByCode);
    mesh->SetHideFlags(kUnitQuadHideFlags);
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1)};
    const float uvs[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    const uint32_t triangles[6] = {0, 1, 2, 2, 1, 3};
    mesh->SetVertices(positions, 4);
    mesh->SetUVs(0, uvs, 2, 4);
    mesh->SetTriangles32(triangles, 6, 0, kTopologyTriangles, true);
    m_UnitQuadMesh = mesh;
    return mesh;
}

void Terrain::OnTreeInstanceChanged(int index)
{
    for (TerrainRendererSet& set : m_RendererSets)
        if (set.treeRenderer != nullptr)
            set.treeRenderer->UpdateTreeInstance(index);
}

void Terrain::AddTreeInstance(const TreeInstance& instance)
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    const bool wasEmpty = data->m_TreeDatabase.m_TreeInstances.empty();
    if (!data->m_TreeDatabase.AddTree(instance) || m_RendererSets.empty())
        return;
    for (TerrainRendererSet& set : m_RendererSets)
    {
        // A renderer made for no trees may be inert, and only a new one reads the prototypes again.
        if (wasEmpty)
        {
            ZANTH_DELETE(set.treeRenderer, kMemTerrain);
            set.treeRenderer = CreateTreeRenderer(*data);
        }
        else if (set.treeRenderer != nullptr)
        {
            set.treeRenderer->AddTreeInstance();
        }
    }
}

void Terrain::RemoveTrees(const Vector2f& position, float radius, int prototypeIndex)
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr || data->m_TreeDatabase.RemoveTrees(position, radius, prototypeIndex) <= 0)
        return;
    for (TerrainRendererSet& set : m_RendererSets)
        if (set.treeRenderer != nullptr)
            set.treeRenderer->ReloadTrees();
}

TreeRenderer* Terrain::CreateTreeRenderer(TerrainData& data) const
{
    TreeRenderer* renderer = ZANTH_NEW(TreeRenderer, kMemTerrain)(data.m_TreeDatabase, GetPosition());
    if (renderer != nullptr)
        renderer->lodBiasMultiplier = m_TreeLODBiasMultiplier;
    return renderer;
}

Vector3f Terrain::GetPosition() const
{
    GameObject* gameObject = GetGameObject();
    Component* transform = gameObject != nullptr ? gameObject->FindComponentOfType(g_TransformClassRecord) : nullptr;
    return transform != nullptr ? static_cast<Transform*>(transform)->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

void Terrain::Flush()
{
    for (TerrainRendererSet& set : m_RendererSets)
        DestroyRendererSet(set);
    m_RendererSets.free_memory();
}

void Terrain::DestroyRendererSet(TerrainRendererSet& set)
{
    ZANTH_DELETE(set.treeRenderer, kMemTerrain);
    if (set.terrainRenderer != nullptr)
    {
        set.terrainRenderer->Cleanup();
        ZANTH_DELETE(set.terrainRenderer, kMemTerrain);
    }
    if (set.detailRenderer != nullptr)
    {
        set.detailRenderer->Cleanup();
        ZANTH_DELETE(set.detailRenderer, kMemTerrain);
    }
    set.terrainRenderer = nullptr;
    set.treeRenderer = nullptr;
    set.detailRenderer = nullptr;
}

TerrainRendererSet* Terrain::GetRenderersForCamera(Camera& camera, bool create)
{
    const GameObject* gameObject = GetGameObject();
    const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() : 0u;
    if ((camera.GetCullingMask() & (1u << (layer % 32u))) == 0)
        return nullptr;
    const TimeManager* time = GetTimeManager();
    const uint32_t frame = time != nullptr ? static_cast<uint32_t>(time->GetFrameCount()) : 0u;
    for (TerrainRendererSet& set : m_RendererSets)
    {
        if (set.camera == &camera)
        {
            set.lastUsedFrame = frame;
            return &set;
        }
    }
    if (!create || GetTerrainData() == nullptr)
        return nullptr;
    const Vector3f position = GetPosition();
    TerrainRendererSet set = {};
    set.camera = &camera;
    set.terrainRenderer = ZANTH_NEW(TerrainRenderer, kMemTerrain)(m_TerrainData, position);
    if (set.terrainRenderer != nullptr)
    {
        set.terrainRenderer->m_SplatPropertyBlock = m_SplatMaterialPropertyBlock;
        GiveLightmapIndices(*set.terrainRenderer);
        set.terrainRenderer->m_BakedLightmapScaleOffset = GetRendererLightmapScaleOffset(0);
        set.terrainRenderer->m_RealtimeLightmapScaleOffset = GetRendererLightmapScaleOffset(1);
    }
    set.treeRenderer = CreateTreeRenderer(*GetTerrainData());
    set.detailRenderer = ZANTH_NEW(DetailRenderer, kMemTerrain)(m_TerrainData, position);
    if (set.detailRenderer != nullptr)
    {
        GiveLightmapIndices(*set.detailRenderer);
        set.detailRenderer->m_LightmapScaleOffset = GetRendererLightmapScaleOffset(0);
        set.detailRenderer->m_RealtimeLightmapScaleOffset = GetRendererLightmapScaleOffset(1);
    }
    set.lastUsedFrame = frame;
    // Grows to exactly the new count: a terrain is seen by few cameras.
    m_RendererSets.reserve(m_RendererSets.size() + 1);
    m_RendererSets.push_back(set);
    return &m_RendererSets.back();
}

void Terrain::CleanupUnusedRenderers()
{
    const TimeManager* time = GetTimeManager();
    const uint32_t frame = time != nullptr ? static_cast<uint32_t>(time->GetFrameCount()) : 0u;
    for (size_t i = 0; i < m_RendererSets.size();)
    {
        TerrainRendererSet& set = m_RendererSets[i];
        if (set.camera != nullptr && frame - set.lastUsedFrame <= kRendererSetGraceFrames)
        {
            ++i;
            continue;
        }
        DestroyRendererSet(set);
        m_RendererSets.erase(m_RendererSets.begin() + static_cast<ptrdiff_t>(i));
    }
}

void Terrain::ApplyDelayedHeightmapModification()
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    dynamic_array<int> changed(kMemTempAlloc);
    HeightmapApplyDelayedLOD(data->m_Heightmap, changed);
    if (changed.empty())
        return;
    data->m_TreeDatabase.RecalculateTreePositions();
    for (TerrainRendererSet& set : m_RendererSets)
    {
        if (set.terrainRenderer == nullptr)
            continue;
        set.terrainRenderer->ReloadPrecomputedError();
        set.terrainRenderer->ReloadBounds();
        if (set.detailRenderer != nullptr)
            set.detailRenderer->ReloadAllDetails();
    }
}

void Terrain::ApplyPendingChanges()
{
    if (GetTerrainData() == nullptr)
        Flush();
    const int32_t flags = m_PendingChangeFlags;
    for (TerrainRendererSet& set : m_RendererSets)
    {
        if ((flags & (kTerrainChangedHeightmap | kTerrainChangedTreeInstances)) != 0 && set.treeRenderer != nullptr)
            set.treeRenderer->ReloadTrees();
        if ((flags & kTerrainChangedHeightmap) != 0 && set.detailRenderer != nullptr)
            set.detailRenderer->ReloadAllDetails();
        if (set.terrainRenderer == nullptr)
            continue;
        if ((flags & kTerrainChangedDelayedHeightmapUpdate) != 0)
            set.terrainRenderer->ReloadPrecomputedError();
        if ((flags & kTerrainChangedHeightmap) != 0)
            set.terrainRenderer->ReloadAll();
    }
    // Every pass, changes or not: the template or the data's layers may have moved on.
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->Update();
    m_PendingChangeFlags = 0;
}

Terrain* FindTerrainComponent(const GameObject& gameObject)
{
    return static_cast<Terrain*>(gameObject.FindComponentOfType(g_TerrainClassRecord));
}
