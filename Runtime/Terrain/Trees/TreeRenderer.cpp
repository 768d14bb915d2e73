#include "Runtime/Terrain/Trees/TreeRenderer.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/MeshRenderData.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainMessages.h"
#include "Runtime/Terrain/TerrainObjectLookup.h"
#include "Runtime/Terrain/TerrainShaderProperties.h"
#include "Runtime/Terrain/Trees/TreeBillboardMesh.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"
#include "Runtime/Terrain/Trees/TreeImposters.h"
#include "Runtime/Terrain/Wind/WindZone.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ActiveColorSpace.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
constexpr const char* kBillboardShaderName = "Hidden/TerrainEngine/BillboardTree";
constexpr const char* kBillboardFallbackShaderName = "Diffuse";
constexpr uint32_t kTreeRendererHideFlags = 61;
// Shadow casting mode 1: on.
constexpr int32_t kCastShadows = 1;
constexpr uintptr_t kMeshTreeNodeFlags = 3;
constexpr int kLinearColorSpace = 1;
constexpr float kMinSquash = 0.04f;

struct TreePropertyNames
{
    FastPropertyName instanceColor;
    FastPropertyName instanceScale;
    FastPropertyName squashPlaneNormal;
    FastPropertyName squashAmount;
    FastPropertyName wind;
    FastPropertyName lightDirections;
    FastPropertyName lightColors;
    FastPropertyName billboardCameraRight;
    FastPropertyName billboardCameraUp;
    FastPropertyName billboardCameraFront;
    FastPropertyName billboardCameraPos;
    FastPropertyName billboardDistances;
};
constinit TreePropertyNames g_TreeNames;
constinit bool g_TreeNamesReady = false;

const TreePropertyNames& TreeNames();
Shader* FindTreeShader(const char* name);
Quaternionf AxisAngle(const Vector3f& axis, float radians);
void SetVector(ShaderPropertySheet& sheet, const FastPropertyName& name, float x, float y, float z, float w,
               uint32_t flags = 0);
} // namespace

// --- Pool ---

void* TreeRendererPool::Allocate(size_t size, size_t alignment)
{
    if (!m_Blocks.empty())
    {
        Block& block = m_Blocks.back();
        const size_t offset = (m_Used + alignment - 1) & ~(alignment - 1);
        if (offset + size <= block.size)
        {
            m_Used = offset + size;
            return block.memory + offset;
        }
    }
    const size_t bytes = std::max(size, kBlockSize);
    uint8_t* memory = static_cast<uint8_t*>(ZANTH_MALLOC_ALIGNED(kMemTerrain, bytes, 16));
    if (memory == nullptr)
        return nullptr;
    m_Blocks.push_back(Block{memory, bytes});
    m_Used = size;
    return memory;
}

void TreeRendererPool::Reset()
{
    while (m_Blocks.size() > 1)
    {
        ZANTH_FREE(kMemTerrain, m_Blocks.back().memory);
        m_Blocks.pop_back();
    }
    m_Used = 0;
}

void TreeRendererPool::FreeAll()
{
    for (const Block& block : m_Blocks)
        ZANTH_FREE(kMemTerrain, block.memory);
    m_Blocks.free_memory();
    m_Used = 0;
}

// --- Renderer objects ---

TreeIntermediateRenderer::TreeIntermediateRenderer(ObjectKind kind, TreeRenderer& treeRenderer, int32_t index)
    : objectKind(kind), owner(&treeRenderer), instanceIndex(index)
{
}

int TreeIntermediateRenderer::GetLayer() const
{
    return owner->GetLastLayer();
}

TreeMeshIntermediateRenderer::TreeMeshIntermediateRenderer(TreeRenderer& treeRenderer, int32_t index, Mesh* treeMesh,
                                                           const dynamic_array<int32_t>& materialIDs)
    : TreeIntermediateRenderer(kTreeObjectMesh, treeRenderer, index), materials(materialIDs, kMemTerrain), mesh(treeMesh)
{
}

int TreeMeshIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    return AddMeshNode(queue, request, mesh, kMeshTreeNodeFlags);
}

int TreeIntermediateRenderer::AddMeshNode(RenderNodeQueue& queue, const RenderNodeRequest& request, Mesh* mesh,
                                          uintptr_t flags)
{
    if (mesh == nullptr)
        return -1;
    if ((mesh->GetFlags() & (kMeshVertexDataChanged | kMeshIndexDataChanged)) != 0)
        mesh->UpdateGPUBuffers();
    const int index = FillRenderNodeFromRenderer(queue, request);
    RenderNode& node = queue.GetNode(index);
    node.kindData = mesh->GetMeshId();
    MeshRenderData* renderData = static_cast<MeshRenderData*>(AllocateFromPageBlock(*request.scratch, sizeof(MeshRenderData)));
    if (renderData == nullptr)
        return index;
    MeshRenderData::Init(*renderData, *mesh, nullptr, 0, nullptr, nullptr);
    node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(renderData);
    node.kindWords[kRenderNodeDrawKindWord] = reinterpret_cast<uintptr_t>(&DrawMeshRenderNode);
    node.kindWords[kRenderNodeBatchDrawKindWord] = reinterpret_cast<uintptr_t>(&RenderMeshNodeBatch);
    node.kindWords[kRenderNodeCleanupKindWord] = reinterpret_cast<uintptr_t>(&ReleaseMeshRenderNode);
    node.kindWords[kRenderNodeBatchFlagsKindWord] = flags;
    return index;
}

// --- Tree renderer ---

TreeRenderer::TreeRenderer(TreeDatabase& database, const Vector3f& terrainPosition)
    : lodBiasMultiplier(1.0f), m_Database(nullptr), m_TerrainSize(0.0f, 0.0f, 0.0f), m_TerrainPosition(terrainPosition),
      m_LastLayer(-1), m_ColorSpace(GetActiveColorSpace()), m_RootCell(nullptr), m_VisibleCells(kMemTerrain),
      m_NearBillboardMeshes(kMemTerrain), m_Imposters(nullptr), m_BillboardMaterial(nullptr),
      m_BillboardProperties(kMemTerrain), m_MeshTrees(kMemTerrain), m_RebuildRenderers(false),
      m_InstanceSlots(kMemTerrain), m_ClassicEntries(kMemTerrain), m_ClassicBounds(kMemTerrain),
      m_PrototypeInfo(kMemTerrain), m_ProbeBase(-1), m_ProbeCount(0), m_LODRegistry(kMemTerrain),
      m_WindRecords(kMemTerrain), m_LODEntries(kMemTerrain), m_LODBounds(kMemTerrain)
{
    InitializeTerrainShaderProperties();
    const dynamic_array<TreeDatabase::Prototype>& records = database.GetPrototypeRecords();
    const bool usable = std::any_of(records.begin(), records.end(),
                                    [](const TreeDatabase::Prototype& record) { return record.type != kTreeTypeNone; });
    if (!usable)
        return;
    m_Database = &database;
    if (database.m_Owner != nullptr)
        m_TerrainSize = HeightmapGetSize(database.m_Owner->m_Heightmap);
    m_Imposters = ZANTH_NEW(TreeImposters, kMemTerrain)();
    m_Imposters->Init(database);
    Shader* shader = FindTreeShader(kBillboardShaderName);
    if (shader == nullptr)
    {
        EmitLogMessage(TerrainMessages::kMissingTerrainShaders, 0, "", 0, kLogModeError, 0, 0, 0);
        shader = FindTreeShader(kBillboardFallbackShaderName);
    }
    m_BillboardMaterial = shader != nullptr ? Material::CreateMaterial(shader, kTreeRendererHideFlags) : nullptr;
    if (m_BillboardMaterial != nullptr && m_BillboardMaterial->PropertySheetLookup(TerrainShaderProperties::mainTex.index))
        m_BillboardMaterial->SetTexture(TerrainShaderProperties::mainTex.index, m_Imposters->GetAtlas());
    BuildPartition();
    CreateAllRenderers();
}

TreeRenderer::~TreeRenderer()
{
    ClearRenderers();
    for (TreeCell* cell : m_VisibleCells)
        cell->DestroyBillboardMeshes();
    m_VisibleCells.clear();
    DestroyTreeBillboardMeshes(m_NearBillboardMeshes);
    if (m_BillboardMaterial != nullptr)
        DestroyObjectNow(m_BillboardMaterial);
    m_Pool.FreeAll();
    if (m_Imposters != nullptr)
    {
        m_Imposters->Cleanup();
        ZANTH_DELETE(m_Imposters, kMemTerrain);
    }
    TreeCell::Destroy(m_RootCell);
}

void TreeRenderer::AddTreeInstance()
{
    if (m_Database == nullptr)
        return;
    m_InstanceSlots.push_back(-1);
    const int index = static_cast<int>(m_Database->m_TreeInstances.size()) - 1;
    if (index < 0)
        return;
    const int prototype = m_Database->m_TreeInstances[static_cast<size_t>(index)].index;
    if (ResolveLODGroup(prototype) != nullptr)
    {
        // A tree added before the first refresh finds its prototype's render data made.
        if (static_cast<size_t>(prototype) >= m_PrototypeInfo.size() || m_PrototypeInfo[static_cast<size_t>(prototype)].resolved == 0)
            BuildPrototypeRenderInfo();
        CreateLODTreeRenderers(index);
        return;
    }
    if (ResolvePrototypeMesh(prototype) == nullptr)
        return;
    if (m_RootCell == nullptr || !TreeCell::Insert(*m_RootCell, MakeSource()))
        BuildPartition();
    CreateClassicTreeRenderer(index);
}

void TreeRenderer::UpdateTreeInstance(int index)
{
    if (m_Database == nullptr || index < 0 || static_cast<size_t>(index) >= m_InstanceSlots.size())
        return;
    const int32_t slot = m_InstanceSlots[static_cast<size_t>(index)];
    if (slot < 0 || static_cast<size_t>(index) >= m_Database->m_TreeInstances.size())
        return;
    const TreeInstance& instance = m_Database->m_TreeInstances[static_cast<size_t>(index)];
    if (ResolveLODGroup(instance.index) != nullptr)
    {
        UpdateLODTreeInstance(index, slot);
        return;
    }
    if (ResolvePrototypeMesh(instance.index) == nullptr || static_cast<size_t>(slot) >= m_ClassicEntries.size())
        return;
    TreeRendererEntry& entry = m_ClassicEntries[static_cast<size_t>(slot)];
    TreeMeshIntermediateRenderer& object = *static_cast<TreeMeshIntermediateRenderer*>(entry.renderer);
    const bool hidden = instance.widthScale == 0.0f || instance.heightScale == 0.0f;
    entry.flags = hidden ? kTreeEntryHidden : 0;
    // The object keeps its matrix: the partition, and so where the tree is drawn, is not touched.
    object.Initialize(object.GetWorldMatrix(), ScaledPrototypeBounds(instance), 0, 0, kCastShadows, true);
    m_ClassicBounds[static_cast<size_t>(slot)] = object.GetWorldAABB();
}

void TreeRenderer::ReloadTrees()
{
    if (m_Database != nullptr)
    {
        BuildPartition();
        m_VisibleCells.clear();
    }
    m_MeshTrees.clear();
    m_RebuildRenderers = true;
}

void TreeRenderer::SetLightProbeRange(int32_t base, int32_t count)
{
    if (base == m_ProbeBase && count == m_ProbeCount)
        return;
    m_ProbeBase = base;
    m_ProbeCount = count;
    // Mesh-tree objects use no probes; the rule leaves them alone.
    for (const TreeRendererEntry& entry : m_LODEntries)
        ApplyLightProbeRule(*static_cast<TreeIntermediateRenderer*>(entry.renderer));
}

void TreeRenderer::CollectRenderers(dynamic_array<TreeRendererEntry>& entries, dynamic_array<AABB>& bounds)
{
    for (int32_t index : m_MeshTrees)
    {
        const int32_t slot = m_InstanceSlots[static_cast<size_t>(index)];
        entries.push_back(m_ClassicEntries[static_cast<size_t>(slot)]);
        bounds.push_back(m_ClassicBounds[static_cast<size_t>(slot)]);
    }
    entries.insert(entries.end(), m_LODEntries.begin(), m_LODEntries.end());
    bounds.insert(bounds.end(), m_LODBounds.begin(), m_LODBounds.end());
    // The first fetch of the next frame's culling computes each record again.
    for (TreeWindRecord& record : m_WindRecords)
        record.flags &= static_cast<uint16_t>(~(TreeWindRecord::kComputed | TreeWindRecord::kHasWind));
}

void TreeRenderer::Render(Camera& camera, const dynamic_array<Light*>& lights, float treeDistance,
                          float treeBillboardDistance, float treeCrossFadeLength, int32_t, int32_t layer)
{
    if (m_Database == nullptr)
        return;
    if (m_RebuildRenderers)
    {
        ClearRenderers();
        CreateAllRenderers();
        m_RebuildRenderers = false;
    }
    else
    {
        RefreshWindAssets();
        RefreshBillboardAssets();
        RefreshTreeMeshes();
    }
    if (const LODGroupRegistry* global = GetLODGroupRegistry())
    {
        m_LODRegistry.m_LODBias = global->m_LODBias * lodBiasMultiplier;
        m_LODRegistry.m_MaximumLODLevel = global->m_MaximumLODLevel;
        m_LODRegistry.SetCrossFadeAnimationDuration(global->GetCrossFadeAnimationDuration());
    }
    if (layer != m_LastLayer)
    {
        for (TreeRendererEntry& entry : m_LODEntries)
            entry.layer = layer;
        m_LastLayer = layer;
    }

    Plane frustum[6];
    PlanesFromMatrix(camera.GetWorldToClipMatrix(), frustum);
    if (m_RootCell == nullptr)
    {
        m_MeshTrees.clear();
        return;
    }
    const float fadeStart = std::min(treeDistance, treeBillboardDistance);
    const float crossFade = treeCrossFadeLength < 0.0f ? 0.0f : std::min(treeDistance - fadeStart, treeCrossFadeLength);
    const float fadeEnd = fadeStart + crossFade;
    const float billboardSqr = fadeEnd * fadeEnd;
    const float maxSqr = treeDistance * treeDistance;
    Vector3f cameraPosition(0.0f, 0.0f, 0.0f);
    Vector3f cameraForward(0.0f, 0.0f, 1.0f);
    if (const GameObject* gameObject = camera.GetGameObject())
    {
        if (const Transform* transform = static_cast<const Transform*>(gameObject->FindComponentOfType(g_TransformClassRecord)))
        {
            cameraPosition = transform->GetPosition();
            cameraForward = transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f));
        }
    }

    const int colorSpace = GetActiveColorSpace();
    if (colorSpace != m_ColorSpace)
    {
        // The batches' colours were converted for the old space.
        m_ColorSpace = colorSpace;
        DestroyBillboardMeshes();
    }
    dynamic_array<TreeCell*> previous(m_VisibleCells, kMemTempAlloc);
    for (TreeCell* cell : previous)
        if (cell->state == 1)
            cell->state = -1;
    m_VisibleCells.clear();
    m_MeshTrees.clear();

    const TreeBillboardSource source = MakeSource();
    TreeCullParameters parameters;
    parameters.frustum = frustum;
    parameters.billboardSqr = billboardSqr;
    parameters.maxSqr = maxSqr;
    parameters.cameraPosition = cameraPosition;
    TreeCullLists lists(kMemTempAlloc);
    lists.visibleCells.swap(m_VisibleCells);
    CullTreeCells(source, m_RootCell, parameters, lists);
    m_VisibleCells.swap(lists.visibleCells);
    m_MeshTrees.assign(lists.meshTrees.begin(), lists.meshTrees.end());
    for (TreeCell* cell : previous)
    {
        if (cell->state == -1)
            cell->DestroyBillboardMeshes();
    }

    dynamic_array<TreeInstance>& instances = m_Database->m_TreeInstances;
    dynamic_array<int32_t>& nearBillboards = lists.nearBillboards;
    std::sort(nearBillboards.begin(), nearBillboards.end(), [&instances](int32_t a, int32_t b) {
        return instances[static_cast<size_t>(a)].cameraDistanceSqr > instances[static_cast<size_t>(b)].cameraDistanceSqr;
    });

    SetLightDirections(lights);
    if (m_Imposters->UpdateImposters(camera) && m_BillboardMaterial != nullptr &&
        m_BillboardMaterial->PropertySheetLookup(TerrainShaderProperties::mainTex.index))
        m_BillboardMaterial->SetTexture(TerrainShaderProperties::mainTex.index, m_Imposters->GetAtlas());
    SetBillboardCameraProperties(camera, maxSqr);

    for (TreeCell* cell : m_VisibleCells)
        for (Mesh* mesh : cell->billboardMeshes)
            AddBillboardDraw(camera, mesh, layer);
    if (!nearBillboards.empty())
    {
        // Rebuilt from the sorted list each frame: the list order is the drawing order.
        BuildTreeBillboardMeshes(MakeSource(), m_NearBillboardMeshes, nearBillboards.data(), nearBillboards.size(), true,
                                 nullptr);
        for (Mesh* mesh : m_NearBillboardMeshes)
            AddBillboardDraw(camera, mesh, layer);
    }

    const auto drops = [this, billboardSqr, &instances](int32_t index) {
        return m_InstanceSlots[static_cast<size_t>(index)] < 0 ||
               !(instances[static_cast<size_t>(index)].cameraDistanceSqr < billboardSqr);
    };
    m_MeshTrees.erase(std::remove_if(m_MeshTrees.begin(), m_MeshTrees.end(), drops), m_MeshTrees.end());
    const TimeManager* timeManager = GetTimeManager();
    const float time = timeManager != nullptr ? static_cast<float>(timeManager->GetTimeSinceLevelLoad()) : 0.0f;
    float tilt = 0.0f;
    float billboardFade = 0.0f;
    m_Imposters->GetBillboardParams(tilt, billboardFade);
    for (int32_t index : m_MeshTrees)
    {
        DrawMeshTree(camera, index, cameraForward, fadeEnd, crossFade, time, billboardFade);
        m_ClassicEntries[static_cast<size_t>(m_InstanceSlots[static_cast<size_t>(index)])].layer = layer;
    }
}

void TreeRenderer::DestroyBillboardMeshes()
{
    for (TreeCell* cell : m_VisibleCells)
        if (cell->state != 0)
            cell->DestroyBillboardMeshes();
    m_VisibleCells.clear();
    DestroyTreeBillboardMeshes(m_NearBillboardMeshes);
}

void TreeRenderer::SetBillboardCameraProperties(const Camera& camera, float maxSqr)
{
    const TreePropertyNames& names = TreeNames();
    float tilt = 0.0f;
    float fade = 0.0f;
    if (m_Imposters != nullptr)
        m_Imposters->GetBillboardParams(tilt, fade);
    const Matrix4x4f identity = Matrix4x4f::kIdentity;
    const Matrix4x4f& view = m_Imposters != nullptr ? m_Imposters->GetImposterCameraMatrix() : identity;
    const Vector3f right = view.GetAxisX();
    const Vector3f up = view.GetAxisY();
    const Vector3f front = view.GetAxisZ();
    const Vector3f position = GetComponentWorldPosition(camera);
    m_BillboardProperties.Clear(true);
    m_BillboardProperties.ReserveProperties(5);
    SetVector(m_BillboardProperties, names.billboardCameraRight, right.x, right.y, right.z, 0.0f);
    SetVector(m_BillboardProperties, names.billboardCameraUp, up.x, up.y, up.z, fade);
    SetVector(m_BillboardProperties, names.billboardCameraFront, front.x, front.y, front.z, 0.0f);
    SetVector(m_BillboardProperties, names.billboardCameraPos, position.x, position.y, position.z, tilt);
    SetVector(m_BillboardProperties, names.billboardDistances, maxSqr, 0.0f, 0.0f, 0.0f);
    m_BillboardProperties.ComputeHash();
}

TreeBillboardSource TreeRenderer::MakeSource() const
{
    TreeBillboardSource source;
    source.database = m_Database;
    source.terrainPosition = m_TerrainPosition;
    source.terrainSize = m_TerrainSize;
    if (m_Imposters != nullptr)
    {
        source.atlasRects = m_Imposters->GetAtlasRects().data();
        source.atlasRectCount = m_Imposters->GetAtlasRects().size();
    }
    source.linearColorSpace = m_ColorSpace == kLinearColorSpace;
    return source;
}

void TreeRenderer::BuildPartition()
{
    TreeCell::Destroy(m_RootCell);
    m_RootCell = m_Database != nullptr ? TreeCell::Build(MakeSource()) : nullptr;
}

void TreeRenderer::CreateAllRenderers()
{
    if (m_Database == nullptr)
        return;
    BuildPrototypeRenderInfo();
    const size_t count = m_Database->m_TreeInstances.size();
    m_LODRegistry.Reserve(static_cast<uint32_t>(count + 1));
    m_InstanceSlots.resize(count, int32_t(-1));
    for (size_t i = 0; i < count; ++i)
    {
        const int prototype = m_Database->m_TreeInstances[i].index;
        if (ResolveLODGroup(prototype) != nullptr)
            CreateLODTreeRenderers(static_cast<int>(i));
        else if (ResolvePrototypeMesh(prototype) != nullptr)
            CreateClassicTreeRenderer(static_cast<int>(i));
    }
}

void TreeRenderer::CreateClassicTreeRenderer(int index)
{
    const TreeInstance& instance = m_Database->m_TreeInstances[static_cast<size_t>(index)];
    const TreeDatabase::Prototype& record = m_Database->GetPrototypeRecords()[static_cast<size_t>(instance.index)];
    void* memory = m_Pool.Allocate(sizeof(TreeMeshIntermediateRenderer), alignof(TreeMeshIntermediateRenderer));
    if (memory == nullptr)
        return;
    TreeMeshIntermediateRenderer* object =
        new (memory) TreeMeshIntermediateRenderer(*this, index, ResolvePrototypeMesh(instance.index), record.materials);
    Matrix4x4f matrix;
    matrix.MakeTranslation(TreeWorldPosition(MakeSource(), instance));
    object->Initialize(matrix, ScaledPrototypeBounds(instance), 0, 0, kCastShadows, true);
    object->SetSharedProperties(object->GetOrCreateOwnProperties());
    m_InstanceSlots[static_cast<size_t>(index)] = static_cast<int32_t>(m_ClassicEntries.size());
    TreeRendererEntry entry = {};
    entry.renderer = object;
    entry.layer = object->GetLayer();
    entry.staticIndex = -1;
    entry.flags = instance.widthScale == 0.0f || instance.heightScale == 0.0f ? kTreeEntryHidden : 0;
    m_ClassicEntries.push_back(entry);
    m_ClassicBounds.push_back(object->GetWorldAABB());
}

void TreeRenderer::ClearRenderers()
{
    m_InstanceSlots.free_memory();
    for (const TreeRendererEntry& entry : m_ClassicEntries)
        static_cast<TreeMeshIntermediateRenderer*>(entry.renderer)->~TreeMeshIntermediateRenderer();
    m_ClassicEntries.free_memory();
    m_ClassicBounds.free_memory();
    m_LODRegistry.Clear();
    for (const TreeRendererEntry& entry : m_LODEntries)
    {
        TreeIntermediateRenderer* object = static_cast<TreeIntermediateRenderer*>(entry.renderer);
        if (object->objectKind == TreeIntermediateRenderer::kTreeObjectLODMesh)
            static_cast<TreeLODMeshIntermediateRenderer*>(object)->~TreeLODMeshIntermediateRenderer();
        else
            static_cast<TreeBillboardIntermediateRenderer*>(object)->~TreeBillboardIntermediateRenderer();
    }
    m_LODEntries.free_memory();
    m_LODBounds.free_memory();
    SpeedTreeWindManager* windManager = GetSpeedTreeWindManager();
    for (TreeWindRecord& record : m_WindRecords)
    {
        // Only the manager hands local winds out, so without it there are none to give back.
        if (windManager != nullptr)
            windManager->ReleaseLocalWind(record.localWind);
        record.localWind = nullptr;
        if (record.meshSheet != nullptr)
            record.meshSheet->Release();
        if (record.billboardSheet != nullptr)
            record.billboardSheet->Release();
    }
    m_WindRecords.free_memory();
    m_PrototypeInfo.free_memory();
    m_MeshTrees.clear();
    m_Pool.Reset();
}

void TreeRenderer::RefreshTreeMeshes()
{
    bool changed = false;
    for (size_t p = 0; p < m_PrototypeInfo.size(); ++p)
    {
        Mesh* mesh = ResolvePrototypeMesh(static_cast<int>(p), true);
        changed |= mesh != m_PrototypeInfo[p].mesh;
        m_PrototypeInfo[p].mesh = mesh;
    }
    if (!changed)
        return;
    for (const TreeRendererEntry& entry : m_ClassicEntries)
    {
        TreeMeshIntermediateRenderer& object = *static_cast<TreeMeshIntermediateRenderer*>(entry.renderer);
        object.mesh = ResolvePrototypeMesh(m_Database->m_TreeInstances[static_cast<size_t>(object.instanceIndex)].index);
    }
}

Mesh* TreeRenderer::ResolvePrototypeMesh(int prototype, bool fromRecord) const
{
    if (!fromRecord && prototype >= 0 && static_cast<size_t>(prototype) < m_PrototypeInfo.size())
        return m_PrototypeInfo[static_cast<size_t>(prototype)].mesh;
    // Before the first refresh, and for the refresh itself: straight from the record.
    const dynamic_array<TreeDatabase::Prototype>& records = m_Database->GetPrototypeRecords();
    if (prototype < 0 || static_cast<size_t>(prototype) >= records.size() || records[static_cast<size_t>(prototype)].type != kTreeTypeMesh)
        return nullptr;
    return ResolveTerrainReferenceAs<Mesh>(records[static_cast<size_t>(prototype)].mesh, g_MeshClassRecord);
}

AABB TreeRenderer::ScaledPrototypeBounds(const TreeInstance& instance) const
{
    const TreeDatabase::Prototype& record = m_Database->GetPrototypeRecords()[static_cast<size_t>(instance.index)];
    const Vector3f scale(instance.widthScale, instance.heightScale, instance.widthScale);
    return AABB(Scale(record.boundsCenter, scale), Scale(record.boundsExtent, scale));
}

void TreeRenderer::SetLightDirections(const dynamic_array<Light*>& lights) const
{
    float directions[16] = {};
    float colors[16] = {};
    const size_t count = std::min<size_t>(4, lights.size());
    for (size_t i = 0; i < count; ++i)
    {
        Light& light = *lights[i];
        Vector3f forward(0.0f, 0.0f, 1.0f);
        if (const GameObject* gameObject = light.GetGameObject())
            if (const Transform* transform = static_cast<const Transform*>(gameObject->FindComponentOfType(g_TransformClassRecord)))
                forward = transform->TransformDirection(forward);
        directions[4 * i + 0] = -forward.x;
        directions[4 * i + 1] = -forward.y;
        directions[4 * i + 2] = -forward.z;
        if (const SharedLightData* data = light.GetSharedLightData())
        {
            const ColorRGBA& color = data->m_GpuLight.color;
            colors[4 * i + 0] = color.r;
            colors[4 * i + 1] = color.g;
            colors[4 * i + 2] = color.b;
            colors[4 * i + 3] = color.a;
        }
    }
    ShaderPassContext* context = GetDefaultShaderPassContext();
    if (context == nullptr)
        return;
    const TreePropertyNames& names = TreeNames();
    context->globalProperties.SetArrayProperty(names.lightDirections.index, kShaderPropertyVector, directions, 4 * sizeof(float), 4);
    context->globalProperties.SetArrayProperty(names.lightColors.index, kShaderPropertyVector, colors, 4 * sizeof(float), 4);
}

void TreeRenderer::AddBillboardDraw(Camera& camera, Mesh* mesh, int32_t layer) const
{
    const int32_t material = m_BillboardMaterial != nullptr ? m_BillboardMaterial->GetInstanceID() : 0;
    MeshIntermediateRenderer* renderer = CreateMeshIntermediateRenderer(Matrix4x4f::kIdentity, mesh, material, layer,
                                                                        kCastShadows, true, 0, &camera.GetIntermediateRenderers());
    if (renderer != nullptr)
        renderer->SetPropertyBlock(m_BillboardProperties);
}

void TreeRenderer::DrawMeshTree(const Camera&, int index, const Vector3f& cameraForward, float fadeEnd, float crossFade,
                                float time, float billboardFade)
{
    const TreeInstance& instance = m_Database->m_TreeInstances[static_cast<size_t>(index)];
    const TreeDatabase::Prototype& record = m_Database->GetPrototypeRecords()[static_cast<size_t>(instance.index)];
    TreeMeshIntermediateRenderer& object =
        *static_cast<TreeMeshIntermediateRenderer*>(m_ClassicEntries[static_cast<size_t>(m_InstanceSlots[static_cast<size_t>(index)])].renderer);
    const float distance = std::sqrt(instance.cameraDistanceSqr);

    float fade = 1.0f;
    if (std::fabs(crossFade) > 0.000001f)
    {
        const float x = std::clamp((fadeEnd - distance) / crossFade, 0.0f, 1.0f);
        fade = 3.0f * x * x - 2.0f * x * x * x;
    }
    const float squash = kMinSquash + (1.0f - kMinSquash) * fade;
    const Vector3f centre = TreeWorldPosition(MakeSource(), instance);
    const Vector3f widthHeight(instance.widthScale, instance.heightScale, instance.widthScale);
    const Vector4f wind = SumWindZoneForces(GetWindZoneList(), AABB(centre, Scale(record.boundsExtent, widthHeight)));

    float color[4];
    const uint8_t* tint = &instance.color.r;
    const uint8_t* lightmap = &instance.lightmapColor.r;
    for (int c = 0; c < 4; ++c)
        color[c] = static_cast<float>((static_cast<uint32_t>(tint[c]) * (static_cast<uint32_t>(lightmap[c]) + 1u)) >> 8) / 255.0f;

    const float bend = record.bendFactor * fade;
    const Vector3f horizontal(wind.z, 0.0f, -wind.x);
    const float length = Magnitude(horizontal);
    const float nz = PerlinNoise2D(centre.z * 0.22f - 4.3f * time, 9.005f * centre.z);
    const float nx = PerlinNoise2D(centre.x * 0.22f - 4.7f * time, 9.005f * centre.x);
    const float m = 0.017453292f * bend * wind.w;
    const float angleX = (nx + 0.69f) / 1.483f * 0.7f * m;
    const float angleZ = (nz + 0.69f) / 1.483f * 0.5f * m;
    const Quaternionf q1 = AxisAngle(Vector3f(1.0f, 0.0f, 0.0f), angleX) * AxisAngle(Vector3f(0.0f, 0.0f, 1.0f), angleZ);
    const Quaternionf q2 = length > 0.00001f ? AxisAngle(horizontal / length, 0.017453292f * 7.0f * bend * length)
                                             : Quaternionf::kIdentity;
    Matrix4x4f bendMatrix;
    QuaternionToMatrix4x4(q2 * q1, bendMatrix);

    const TreePropertyNames& names = TreeNames();
    ShaderPropertySheet& sheet = *object.GetOrCreateOwnProperties();
    sheet.ReserveProperties(6);
    sheet.SetMatrix(TerrainShaderProperties::terrainEngineBendTree.index, bendMatrix.GetPtr());
    SetVector(sheet, names.instanceColor, color[0], color[1], color[2], color[3], ShaderPropertySheet::kColorValueFlag);
    SetVector(sheet, names.instanceScale, record.scale.x * instance.widthScale, record.scale.y * instance.heightScale,
              record.scale.z * instance.widthScale, 1.0f);
    SetVector(sheet, names.squashPlaneNormal, cameraForward.x, cameraForward.y, cameraForward.z,
              record.treeWidth * instance.widthScale * 0.5f * billboardFade);
    sheet.SetFloat(names.squashAmount.index, squash);
    SetVector(sheet, names.wind, wind.x, wind.y, wind.z, wind.w);
    sheet.ComputeHash();
    object.SetSharedProperties(&sheet);

    // Half-faded trees would cast the shadow of a squashed mesh.
    RendererBlock& block = object.GetRendererData();
    block.castShadows = fade >= 1.0f ? kCastShadows : 0;
    block.receiveShadows = fade >= 1.0f ? 1 : 0;
}

namespace
{
const TreePropertyNames& TreeNames()
{
    if (!g_TreeNamesReady)
    {
        g_TreeNamesReady = true;
        g_TreeNames.instanceColor.Init("_TreeInstanceColor");
        g_TreeNames.instanceScale.Init("_TreeInstanceScale");
        g_TreeNames.squashPlaneNormal.Init("_SquashPlaneNormal");
        g_TreeNames.squashAmount.Init("_SquashAmount");
        g_TreeNames.wind.Init("_Wind");
        g_TreeNames.lightDirections.Init("_TerrainTreeLightDirections");
        g_TreeNames.lightColors.Init("_TerrainTreeLightColors");
        g_TreeNames.billboardCameraRight.Init("_TreeBillboardCameraRight");
        g_TreeNames.billboardCameraUp.Init("_TreeBillboardCameraUp");
        g_TreeNames.billboardCameraFront.Init("_TreeBillboardCameraFront");
        g_TreeNames.billboardCameraPos.Init("_TreeBillboardCameraPos");
        g_TreeNames.billboardDistances.Init("_TreeBillboardDistances");
    }
    return g_TreeNames;
}

Shader* FindTreeShader(const char* name)
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    return mapper != nullptr ? Shader::FindShaderByName(*mapper, name) : nullptr;
}

Quaternionf AxisAngle(const Vector3f& axis, float radians)
{
    const float s = std::sin(radians * 0.5f);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(radians * 0.5f));
}

void SetVector(ShaderPropertySheet& sheet, const FastPropertyName& name, float x, float y, float z, float w, uint32_t flags)
{
    const float value[4] = {x, y, z, w};
    sheet.SetVector(name.index, value, flags);
}
} // namespace
