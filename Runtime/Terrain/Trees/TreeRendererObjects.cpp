// The renderer objects of LOD trees: what each prototype's objects are made from, the objects of
// one instance with their LOD group and wind record, their placement after edits, the refreshes of
// the assets they hold, and the wind fetch of the culling callback.
#include "Runtime/Terrain/Trees/TreeRenderer.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/SceneCulling/LODGroup.h"
#include "Runtime/Effects/Billboard.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/MeshRenderData.h"
#include "Runtime/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Terrain/TerrainObjectLookup.h"
#include "Runtime/Terrain/Trees/Tree.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
constinit TreeWindAssetFinder g_WindAssetFinder = nullptr;

// Node flag words of the renderer machinery: bit 1 marks a LOD tree's mesh, bit 0 one without wind.
constexpr uintptr_t kLODMeshNodeFlags = 2;
constexpr uintptr_t kNoWindNodeFlag = 1;

Matrix4x4f LocalMatrixOf(const Renderer& renderer);
bool IsHidden(const TreeInstance& instance);
} // namespace

void SetTreeWindAssetFinder(TreeWindAssetFinder finder)
{
    g_WindAssetFinder = finder;
}

TreePrototypeRenderInfo::TreePrototypeRenderInfo()
    : mesh(nullptr), renderers(kMemTerrain), windAssetId(0), windAsset(nullptr), resolved(0), billboardAssetId(0),
      billboardAsset(nullptr)
{
}

// --- The objects ---

TreeLODMeshIntermediateRenderer::TreeLODMeshIntermediateRenderer(TreeRenderer& treeRenderer, int32_t index,
                                                                 const MeshRenderer& source,
                                                                 const Matrix4x4f& instanceMatrix,
                                                                 const Matrix4x4f& local, int32_t wind)
    : TreeIntermediateRenderer(kTreeObjectLODMesh, treeRenderer, index), materials(kMemTerrain),
      mesh(ResolveTerrainReferenceAs<Mesh>(source.GetCachedMeshReference(), g_MeshClassRecord)), localMatrix(local),
      windIndex(wind), hasWind(false), noWind(true)
{
    // The ids are copied: the prefab's renderer may change or go while the object lives.
    const int count = source.GetMaterialCount();
    materials.resize_uninitialized(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        materials[static_cast<size_t>(i)] = source.GetMaterial(i);
    noWind = count == 0 || !MaterialTakesWind(materials[0]);
    const RendererBlock& sourceBlock = source.GetRendererData();
    Initialize(Matrix4x4f::kIdentity, AABB(), 0, 0, sourceBlock.castShadows, sourceBlock.receiveShadows != 0);
    SetInstanceMatrix(instanceMatrix);
    m_RendererData.lightProbeUsage = sourceBlock.lightProbeUsage;
    m_RendererData.reflectionProbeUsage = sourceBlock.reflectionProbeUsage;
}

void TreeLODMeshIntermediateRenderer::SetInstanceMatrix(const Matrix4x4f& instanceMatrix)
{
    Matrix4x4f matrix;
    MultiplyMatrices4x4(instanceMatrix, localMatrix, matrix);
    const AABB localBounds = mesh != nullptr ? mesh->GetLocalAABB() : AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    Initialize(matrix, localBounds, m_Material, m_Layer, m_RendererData.castShadows, m_RendererData.receiveShadows != 0);
    // Without a mesh there is nothing to bound: an empty box where the tree stands.
    if (mesh == nullptr)
        m_RendererData.worldAABB = AABB(instanceMatrix.GetPosition(), Vector3f(0.0f, 0.0f, 0.0f));
}

int TreeLODMeshIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    return AddMeshNode(queue, request, mesh, kLODMeshNodeFlags | (hasWind ? 0 : kNoWindNodeFlag));
}

void TreeLODMeshIntermediateRenderer::FetchWind()
{
    const TreeWindProperties wind = owner->GetWindPropertySheet(noWind ? -1 : windIndex, false);
    SetSharedProperties(wind.sheet);
    hasWind = wind.hasWind;
}

TreeBillboardIntermediateRenderer::TreeBillboardIntermediateRenderer(TreeRenderer& treeRenderer, int32_t index,
                                                                     int32_t wind, bool usesLightProbes)
    : TreeIntermediateRenderer(kTreeObjectLODBillboard, treeRenderer, index), billboard(nullptr), width(0.0f),
      height(0.0f), rotation(0.0f), windIndex(wind), windWord(0.0f), noWind(true)
{
    m_RendererData.lightProbeUsage = usesLightProbes ? kLightProbeUsageBlendProbes : kLightProbeUsageOff;
}

int TreeBillboardIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    if (billboard == nullptr)
        return -1;
    uint32_t word = 0;
    static_assert(sizeof(word) == sizeof(windWord), "the wind word travels as the fourth value's bits");
    std::memcpy(&word, &windWord, sizeof(word));
    return AddBillboardRenderNode(queue, request, *billboard, width, height, rotation, word, 0);
}

void TreeBillboardIntermediateRenderer::FetchWind()
{
    noWind = !MaterialTakesWind(m_Material);
    const TreeWindProperties wind = owner->GetWindPropertySheet(noWind ? -1 : windIndex, true);
    SetSharedProperties(wind.sheet);
    windWord = wind.windWord;
}

bool TreeBillboardIntermediateRenderer::HasUsableMaterial() const
{
    return ResolveTerrainReference(m_Material, g_MaterialClassRecord) != nullptr;
}

// --- Prototype render data ---

void TreeRenderer::BuildPrototypeRenderInfo()
{
    const dynamic_array<TreeDatabase::Prototype>& records = m_Database->GetPrototypeRecords();
    m_PrototypeInfo.resize(records.size());
    for (size_t p = 0; p < records.size(); ++p)
    {
        const TreeDatabase::Prototype& record = records[p];
        TreePrototypeRenderInfo& info = m_PrototypeInfo[p];
        info.mesh = record.type == kTreeTypeMesh ? ResolveTerrainReferenceAs<Mesh>(record.mesh, g_MeshClassRecord) : nullptr;
        LODGroup* group = ResolveLODGroup(static_cast<int>(p));
        if (group == nullptr)
            continue;
        info.renderers.clear();
        for (int level = 0; level < group->GetLODCount(); ++level)
        {
            for (const LODRenderer& entry : group->GetLOD(level).renderers)
            {
                const MeshRenderer* renderer = ResolveTerrainReferenceAs<MeshRenderer>(entry.renderer, g_MeshRendererClassRecord);
                if (renderer == nullptr)
                    continue;
                auto same = std::find_if(info.renderers.begin(), info.renderers.end(),
                                         [&entry](const TreeLODRendererRecord& r) { return r.renderer == entry.renderer; });
                if (same != info.renderers.end())
                    same->lodMask |= 1u << level;
                else
                    info.renderers.push_back(TreeLODRendererRecord{entry.renderer, LocalMatrixOf(*renderer), 1u << level});
            }
        }
        info.windAssetId = 0;
        for (int level = 0; level < group->GetLODCount() && info.windAssetId == 0; ++level)
        {
            // The first renderer of the level on a Tree component decides for the level.
            for (const LODRenderer& entry : group->GetLOD(level).renderers)
            {
                const Object* renderer = ResolveTerrainReference(entry.renderer, g_RendererClassRecord);
                const GameObject* gameObject = renderer != nullptr ? static_cast<const Component*>(renderer)->GetGameObject() : nullptr;
                int32_t windAsset = 0;
                if (gameObject != nullptr && g_WindAssetFinder != nullptr && g_WindAssetFinder(*gameObject, windAsset))
                {
                    info.windAssetId = windAsset;
                    break;
                }
            }
        }
        info.windAsset = ResolveTerrainReference(info.windAssetId, g_SpeedTreeWindAssetClassRecord);
        info.resolved = 1;
        const BillboardRenderer* billboard =
            ResolveTerrainReferenceAs<BillboardRenderer>(record.billboardRenderer, g_BillboardRendererClassRecord);
        info.billboardAssetId = billboard != nullptr ? billboard->GetBillboardID() : 0;
        info.billboardAsset = ResolveTerrainReferenceAs<BillboardAsset>(info.billboardAssetId, g_BillboardAssetClassRecord);
    }
}

// --- LOD trees ---

void TreeRenderer::CreateLODTreeRenderers(int index)
{
    const TreeInstance& instance = m_Database->m_TreeInstances[static_cast<size_t>(index)];
    const size_t prototype = static_cast<size_t>(instance.index);
    const TreeDatabase::Prototype& record = m_Database->GetPrototypeRecords()[prototype];
    const TreePrototypeRenderInfo& info = m_PrototypeInfo[prototype];
    LODGroup& group = *ResolveLODGroup(instance.index);
    const int32_t slot = static_cast<int32_t>(m_LODEntries.size());
    const bool hidden = IsHidden(instance);
    const BillboardRenderer* billboardSource =
        ResolveTerrainReferenceAs<BillboardRenderer>(record.billboardRenderer, g_BillboardRendererClassRecord);
    const bool hasBillboard = billboardSource != nullptr && info.billboardAsset != nullptr;

    int32_t windIndex = -1;
    if (info.windAssetId != 0)
    {
        windIndex = static_cast<int32_t>(m_WindRecords.size());
        TreeWindRecord wind = {};
        wind.prototype = static_cast<uint16_t>(prototype);
        wind.windAsset = info.windAsset;
        ResetWindInstanceState(wind.windState);
        SetWindRecordBox(wind, instance);
        const int meshLevels = group.GetLODCount() - (billboardSource != nullptr ? 1 : 0);
        if (meshLevels > 0)
        {
            wind.meshSheet = ShaderPropertySheet::Create(kMemTerrain);
            SetupWindProperties(*wind.meshSheet, false);
        }
        if (hasBillboard)
        {
            wind.billboardSheet = ShaderPropertySheet::Create(kMemTerrain);
            SetupWindProperties(*wind.billboardSheet, true);
        }
        m_WindRecords.push_back(wind);
    }

    const Vector3f position = TreeWorldPosition(MakeSource(), instance);
    const uint32_t lodGroup = m_LODRegistry.AddGroup(&group, position, LODGroupWorldSize(instance, group));
    Matrix4x4f instanceMatrix;
    record.GetInstanceMatrix(instanceMatrix, position, instance);

    TreeRendererEntry entry = {};
    entry.staticIndex = -1;
    entry.lodSet = static_cast<uint16_t>(m_LODRegistry.GetSetIndex());
    entry.lodGroup = static_cast<uint16_t>(lodGroup);
    entry.flags = hidden ? kTreeEntryHidden : 0;
    bool created = false;
    for (const TreeLODRendererRecord& source : info.renderers)
    {
        const MeshRenderer* renderer = ResolveTerrainReferenceAs<MeshRenderer>(source.renderer, g_MeshRendererClassRecord);
        if (renderer == nullptr)
            continue;
        void* memory = m_Pool.Allocate(sizeof(TreeLODMeshIntermediateRenderer), alignof(TreeLODMeshIntermediateRenderer));
        if (memory == nullptr)
            continue;
        TreeLODMeshIntermediateRenderer* object = new (memory)
            TreeLODMeshIntermediateRenderer(*this, index, *renderer, instanceMatrix, source.localMatrix, windIndex);
        ApplyLightProbeRule(*object);
        entry.renderer = object;
        entry.layer = object->GetLayer();
        entry.lodMask = source.lodMask;
        m_LODEntries.push_back(entry);
        m_LODBounds.push_back(object->GetWorldAABB());
        created = true;
    }
    if (hasBillboard)
    {
        void* memory = m_Pool.Allocate(sizeof(TreeBillboardIntermediateRenderer), alignof(TreeBillboardIntermediateRenderer));
        if (memory != nullptr)
        {
            const RendererBlock& sourceBlock = billboardSource->GetRendererData();
            TreeBillboardIntermediateRenderer* object = new (memory) TreeBillboardIntermediateRenderer(
                *this, index, windIndex, sourceBlock.lightProbeUsage == kLightProbeUsageBlendProbes);
            Matrix4x4f upright;
            record.GetInstanceMatrixNoRotation(upright, position, instance);
            object->Initialize(upright, ScaledPrototypeBounds(instance), info.billboardAsset->GetMaterialID(), 0,
                               sourceBlock.castShadows, sourceBlock.receiveShadows != 0);
            object->billboard = info.billboardAsset;
            SetBillboardShape(*object, instance);
            ApplyLightProbeRule(*object);
            entry.renderer = object;
            entry.layer = object->GetLayer();
            entry.lodMask = 1u << (group.GetLODCount() - 1);
            entry.flags = hidden || !object->HasUsableMaterial() ? kTreeEntryHidden : 0;
            m_LODEntries.push_back(entry);
            m_LODBounds.push_back(object->GetWorldAABB());
            created = true;
        }
    }
    if (created)
        m_InstanceSlots[static_cast<size_t>(index)] = slot;
}

void TreeRenderer::UpdateLODTreeInstance(int index, int32_t slot)
{
    if (static_cast<size_t>(slot) >= m_LODEntries.size() ||
        static_cast<TreeIntermediateRenderer*>(m_LODEntries[static_cast<size_t>(slot)].renderer)->instanceIndex != index)
        return;
    const TreeInstance& instance = m_Database->m_TreeInstances[static_cast<size_t>(index)];
    const TreeDatabase::Prototype& record = m_Database->GetPrototypeRecords()[static_cast<size_t>(instance.index)];
    LODGroup& group = *ResolveLODGroup(instance.index);
    const Vector3f position = TreeWorldPosition(MakeSource(), instance);
    const TreeRendererEntry& first = m_LODEntries[static_cast<size_t>(slot)];
    const int32_t windIndex = static_cast<const TreeIntermediateRenderer*>(first.renderer)->objectKind == TreeIntermediateRenderer::kTreeObjectLODMesh
                                  ? static_cast<const TreeLODMeshIntermediateRenderer*>(first.renderer)->windIndex
                                  : static_cast<const TreeBillboardIntermediateRenderer*>(first.renderer)->windIndex;
    if (windIndex >= 0 && static_cast<size_t>(windIndex) < m_WindRecords.size())
        SetWindRecordBox(m_WindRecords[static_cast<size_t>(windIndex)], instance);
    m_LODRegistry.UpdateGroup(first.lodGroup, &group, position, LODGroupWorldSize(instance, group));

    Matrix4x4f instanceMatrix;
    record.GetInstanceMatrix(instanceMatrix, position, instance);
    const bool hidden = IsHidden(instance);
    for (size_t e = static_cast<size_t>(slot); e < m_LODEntries.size(); ++e)
    {
        TreeRendererEntry& entry = m_LODEntries[e];
        TreeIntermediateRenderer& object = *static_cast<TreeIntermediateRenderer*>(entry.renderer);
        if (object.instanceIndex != index)
            break;
        entry.flags = hidden ? kTreeEntryHidden : 0;
        if (object.objectKind == TreeIntermediateRenderer::kTreeObjectLODMesh)
        {
            // With its place in the prefab, as at creation: the bare instance matrix would move
            // every part of the tree to the prefab's origin.
            static_cast<TreeLODMeshIntermediateRenderer&>(object).SetInstanceMatrix(instanceMatrix);
        }
        else
        {
            TreeBillboardIntermediateRenderer& billboard = static_cast<TreeBillboardIntermediateRenderer&>(object);
            SetBillboardShape(billboard, instance);
            if (!billboard.HasUsableMaterial())
                entry.flags = kTreeEntryHidden;
            Matrix4x4f upright;
            record.GetInstanceMatrixNoRotation(upright, position, instance);
            const RendererBlock& block = billboard.GetRendererData();
            billboard.Initialize(upright, ScaledPrototypeBounds(instance), billboard.GetMaterial(0), 0, block.castShadows,
                                 block.receiveShadows != 0);
        }
        m_LODBounds[e] = object.GetWorldAABB();
    }
}

void TreeRenderer::ApplyLightProbeRule(TreeIntermediateRenderer& object) const
{
    RendererBlock& block = object.GetRendererData();
    if (block.lightProbeUsage == kLightProbeUsageOff)
        return;
    const bool own = m_ProbeBase >= 0 && object.instanceIndex < m_ProbeCount;
    block.lightProbeIndex = own ? m_ProbeBase + object.instanceIndex : -1;
    block.presetLightProbe = own ? 1 : 0;
}

TreeWindProperties TreeRenderer::GetWindPropertySheet(int32_t windIndex, bool billboard)
{
    if (windIndex < 0 || static_cast<size_t>(windIndex) >= m_WindRecords.size())
        return TreeWindProperties{nullptr, false, 0.0f};
    TreeWindRecord& record = m_WindRecords[static_cast<size_t>(windIndex)];
    if ((record.flags & TreeWindRecord::kComputed) == 0)
    {
        // Once a frame however many of the tree's objects draw: the flags are cleared as the
        // frame's renderers are collected.
        SpeedTreeWindManager* manager = GetSpeedTreeWindManager();
        const AABB box(record.boundsCenter, record.boundsExtent);
        SpeedTreeWind* wind = manager != nullptr && record.windAsset != nullptr
                                  ? manager->GetWindForTree(&record.windState, &record.localWind, &box,
                                                            static_cast<SpeedTreeWindAsset*>(record.windAsset))
                                  : nullptr;
        if (wind == nullptr)
            ResetWindInstanceState(record.windState);
        record.flags |= TreeWindRecord::kComputed | (wind != nullptr ? TreeWindRecord::kHasWind : 0);
        if (record.meshSheet != nullptr)
            FillWindProperties(*record.meshSheet, false, wind, &record.windState);
        if (record.billboardSheet != nullptr)
            FillWindProperties(*record.billboardSheet, true, wind, &record.windState);
    }
    return TreeWindProperties{billboard ? record.billboardSheet : record.meshSheet,
                              (record.flags & TreeWindRecord::kHasWind) != 0, record.windState.values[1]};
}

void TreeRenderer::RefreshWindAssets()
{
    bool changed = false;
    for (TreePrototypeRenderInfo& info : m_PrototypeInfo)
    {
        Object* asset = ResolveTerrainReference(info.windAssetId, g_SpeedTreeWindAssetClassRecord);
        changed |= asset != info.windAsset;
        info.windAsset = asset;
    }
    if (!changed)
        return;
    for (TreeWindRecord& record : m_WindRecords)
        record.windAsset = m_PrototypeInfo[record.prototype].windAsset;
}

void TreeRenderer::RefreshBillboardAssets()
{
    bool changed = false;
    for (TreePrototypeRenderInfo& info : m_PrototypeInfo)
    {
        BillboardAsset* asset = ResolveTerrainReferenceAs<BillboardAsset>(info.billboardAssetId, g_BillboardAssetClassRecord);
        changed |= asset != info.billboardAsset;
        info.billboardAsset = asset;
    }
    if (!changed)
        return;
    for (const TreeRendererEntry& entry : m_LODEntries)
    {
        TreeIntermediateRenderer& object = *static_cast<TreeIntermediateRenderer*>(entry.renderer);
        if (object.objectKind != TreeIntermediateRenderer::kTreeObjectLODBillboard)
            continue;
        const int prototype = m_Database->m_TreeInstances[static_cast<size_t>(object.instanceIndex)].index;
        static_cast<TreeBillboardIntermediateRenderer&>(object).billboard = m_PrototypeInfo[static_cast<size_t>(prototype)].billboardAsset;
    }
}

void TreeRenderer::PrepareRenderers(const int32_t* visibleIndices, size_t visibleCount, const TreeRendererEntry* entries,
                                    size_t entryCount, uint8_t* done)
{
    for (size_t i = 0; i < visibleCount; ++i)
    {
        const int32_t index = visibleIndices[i];
        if (index < 0 || static_cast<size_t>(index) >= entryCount || done[index] != 0)
            continue;
        // Mesh trees fetch nothing here: Render has bent them already.
        TreeIntermediateRenderer& object = *static_cast<TreeIntermediateRenderer*>(entries[index].renderer);
        if (object.objectKind == TreeIntermediateRenderer::kTreeObjectLODMesh)
            static_cast<TreeLODMeshIntermediateRenderer&>(object).FetchWind();
        else if (object.objectKind == TreeIntermediateRenderer::kTreeObjectLODBillboard)
            static_cast<TreeBillboardIntermediateRenderer&>(object).FetchWind();
        done[index] = 1;
    }
}

LODGroup* TreeRenderer::ResolveLODGroup(int prototype) const
{
    const dynamic_array<TreeDatabase::Prototype>& records = m_Database->GetPrototypeRecords();
    if (prototype < 0 || static_cast<size_t>(prototype) >= records.size() ||
        records[static_cast<size_t>(prototype)].type != kTreeTypeLODGroup)
        return nullptr;
    return ResolveTerrainReferenceAs<LODGroup>(records[static_cast<size_t>(prototype)].lodGroup, g_LODGroupClassRecord);
}

float TreeRenderer::LODGroupWorldSize(const TreeInstance& instance, const LODGroup& group) const
{
    const Vector3f& scale = m_Database->GetPrototypeRecords()[static_cast<size_t>(instance.index)].scale;
    return std::max(instance.heightScale * scale.y, instance.widthScale * std::max(scale.x, scale.z)) * group.GetSize();
}

void TreeRenderer::SetBillboardShape(TreeBillboardIntermediateRenderer& object, const TreeInstance& instance) const
{
    const Vector3f& scale = m_Database->GetPrototypeRecords()[static_cast<size_t>(instance.index)].scale;
    object.width = scale.x * instance.widthScale;
    object.height = scale.y * instance.heightScale;
    object.rotation = instance.rotation;
}

void TreeRenderer::SetWindRecordBox(TreeWindRecord& record, const TreeInstance& instance) const
{
    const AABB box = ScaledPrototypeBounds(instance);
    record.boundsCenter = box.m_Center + TreeWorldPosition(MakeSource(), instance);
    record.boundsExtent = box.m_Extent;
}

namespace
{

Matrix4x4f LocalMatrixOf(const Renderer& renderer)
{
    Matrix4x4f matrix = Matrix4x4f::kIdentity;
    const GameObject* gameObject = renderer.GetGameObject();
    const Component* component = gameObject != nullptr ? gameObject->GetTransformComponent() : nullptr;
    if (component != nullptr)
    {
        const Transform& transform = *static_cast<const Transform*>(component);
        matrix.MakeTRS(transform.GetLocalPosition(), transform.GetLocalRotation(), transform.GetLocalScale());
    }
    return matrix;
}

bool IsHidden(const TreeInstance& instance)
{
    return instance.widthScale == 0.0f || instance.heightScale == 0.0f;
}
} // namespace
