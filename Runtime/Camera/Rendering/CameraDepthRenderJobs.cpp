#include "Runtime/Camera/Rendering/CameraDepthRenderJobs.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Culling/CameraCulling.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/BatchRenderer.h"
#include "Runtime/Camera/RenderQueue/PerObjectShaderState.h"
#include "Runtime/Camera/RenderQueue/RenderItemSort.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/Culling/ShadowParameters.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <cstring>
#include <new>

namespace
{
constexpr int kItemsPerRenderJob = 256;
// Range pointer arrays below this size stay on the stack.
constexpr size_t kStackRangeBytes = 2000;
constexpr int32_t kLastDepthQueue = 2500;
constexpr uint32_t kCastShadowsShadowsOnly = 3;
constexpr uint32_t kMirroredTransformBit = 4;
constexpr uint32_t kNoStaticBatchKey = 0x3FFF;

Matrix4x4f CurrentCameraWorldToCamera()
{
    RenderManager* cameras = GetCameraManager();
    Camera* camera = cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;
    return camera != nullptr ? camera->GetWorldToCameraMatrix() : Matrix4x4f::kIdentity;
}

float ViewDepth(const Matrix4x4f& view, const Vector3f& p)
{
    return view.Get(2, 0) * p.x + view.Get(2, 1) * p.y + view.Get(2, 2) * p.z + view.Get(2, 3);
}

bool GraphicsJobsEnabled(const ShaderPassContext& state)
{
    return state.graphicsJobs != 0;
}

bool BuildAllowsDynamicBatching()
{
    const BuildSettings* build = GetBuildSettingsPtr();
    return build != nullptr && build->enableDynamicBatching;
}

// The sub-shader a material slot draws with: the replacement's match, else the shader's active one.
int ChooseSubShader(const ShaderReplacement& replacement, const SharedMaterialData* material, const Shader* shader)
{
    if (replacement.shader != nullptr)
        return FindReplacementSubShader(*replacement.shader, replacement.tag, material, shader);
    if (shader == nullptr || shader->GetParsedShader() == nullptr)
        return -1;
    return shader->GetActiveSubShaderIndex();
}

// The sub-mesh a slot draws: statically batched nodes have fewer sub-meshes than slots.
int SubMeshOfSlot(const RenderNode& node, int slot)
{
    int subMesh = slot;
    if (node.block.staticBatchSubMeshCount != 0 && subMesh >= node.block.staticBatchSubMeshCount)
        subMesh = node.block.staticBatchSubMeshCount - 1;
    return subMesh + node.block.staticBatchFirstSubMesh;
}

bool IsShadowsOnly(const RenderNode& node)
{
    return node.block.castShadows == kCastShadowsShadowsOnly;
}

SharedMaterialData* MaterialOfSlot(const RenderNode& node, int slot)
{
    return slot >= 0 && slot < node.materialCount && node.materials != nullptr ? node.materials[slot].sharedMaterialData
                                                                               : nullptr;
}

void AddReplacementItem(ReplacementRenderSet& set, int nodeIndex, const RenderNode& node, int slot, float depth,
                        const ShaderReplacement& replacement)
{
    const SharedMaterialData* material = MaterialOfSlot(node, slot);
    const Shader* shader = material != nullptr ? material->shader : nullptr;
    const int subShader = ChooseSubShader(replacement, material, shader);
    if (subShader < 0 || replacement.shader == nullptr)
        return;
    ReplacementRenderItem item;
    ComputeRenderItemKeys(node, slot, subShader, depth, item.keyLow, item.keyHigh);
    item.nodeIndex = nodeIndex;
    item.subShaderIndex = subShader;
    item.shader = replacement.shader;
    item.materialSlot = slot;
    item.lodFade = node.lodFade;
    item.sortingKey = node.block.sortingKey;
    item.secondaryOrder = node.sortValue;
    set.items.push_back(item);
}

void AddDepthItem(DepthRenderSet& set, int nodeIndex, const RenderNode& node, int slot, float depth,
                  const ShaderReplacement& replacement)
{
    const SharedMaterialData* material = MaterialOfSlot(node, slot);
    Shader* shader = material != nullptr ? material->shader : nullptr;
    int32_t queue = node.materials != nullptr && slot < node.materialCount ? node.materials[slot].customRenderQueue : -1;
    if (queue < 0)
        queue = shader != nullptr && shader->GetParsedShader() != nullptr ? shader->GetParsedShader()->queue : 2000;
    if (queue > kLastDepthQueue)
        return;
    const int subShader = ChooseSubShader(replacement, material, shader);
    if (subShader < 0)
        return;
    Shader* drawing = replacement.shader != nullptr ? replacement.shader : shader;
    if (drawing == nullptr || drawing->GetParsedShader() == nullptr)
        return;
    int passIndex = -1;
    if (drawing->GetShadowCasterPass(subShader, &passIndex) == nullptr)
        return;
    DepthRenderItem item;
    ComputeRenderItemKeys(node, slot, subShader, depth, item.keyLow, item.keyHigh);
    item.nodeIndex = nodeIndex;
    item.subShaderIndex = subShader;
    item.shader = drawing;
    item.materialSlot = slot;
    set.items.push_back(item);
}

template<class Set>
void BeginFill(Set& set, size_t entryCount)
{
    set.worldToCamera = CurrentCameraWorldToCamera();
    set.items.reserve(entryCount);
}

void FillDepthSettings(DepthRenderSet& set, bool disableDynamicBatching)
{
    const ShaderPassContext* global = GetDefaultShaderPassContext();
    const bool graphicsJobs = global != nullptr && GraphicsJobsEnabled(*global);
    set.dynamicBatching = BuildAllowsDynamicBatching() && !disableDynamicBatching && !graphicsJobs;
    const QualitySettings* quality = GetQualitySettingsOrNull();
    set.shadowProjection = quality != nullptr ? quality->GetCurrent().shadowProjection : 0;
    set.instancing = true;
}

void FillReplacementSettings(ReplacementRenderSet& set)
{
    const ShaderPassContext* global = GetDefaultShaderPassContext();
    const bool graphicsJobs = global != nullptr && GraphicsJobsEnabled(*global);
    set.dynamicBatching = BuildAllowsDynamicBatching() && !graphicsJobs;
}

template<class Set, class Item>
void SubmitSet(Set& set, ShaderPassContext& shaderState, JobFunction sortJob, RenderJobFunction renderJob)
{
    void* sortMemory = MallocWithLabel(sizeof(RenderItemSortJobData), alignof(RenderItemSortJobData), kMemTempJobAlloc,
                                       0, __FILE__, __LINE__);
    RenderItemSortJobData* sort = new (sortMemory) RenderItemSortJobData;
    sort->first = set.items.data();
    sort->end = set.items.data() + set.items.size();
    sort->budget = static_cast<std::ptrdiff_t>(set.items.size());
    // The sets of these passes depend on no earlier job: their token is empty.
    const JobToken dependency = set.sortToken;
    if (HasJobWorkerPool())
        EnqueueJobAfter(set.sortToken, sortJob, sort, dependency);
    else
        sortJob(sort);

    const int itemCount = static_cast<int>(set.items.size());
    const int workers = HasJobWorkerPool() ? static_cast<int>(GetJobWorkerCount()) : 0;
    const int jobCount = ComputeDepthRenderJobCount(itemCount, GraphicsJobsEnabled(shaderState), workers);
    RenderJobRange* stackRanges[kStackRangeBytes / sizeof(RenderJobRange*)];
    dynamic_array<RenderJobRange*> heapRanges(kMemTempAlloc);
    RenderJobRange** ranges = stackRanges;
    if (static_cast<size_t>(jobCount) * sizeof(RenderJobRange*) >= kStackRangeBytes)
    {
        heapRanges.resize_uninitialized(static_cast<size_t>(jobCount));
        ranges = heapRanges.data();
    }
    for (int j = 0; j < jobCount; ++j)
    {
        void* memory = MallocWithLabel(sizeof(RenderJobRange), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        RenderJobRange* range = new (memory) RenderJobRange(shaderState);
        ComputeDepthRenderJobRange(itemCount, jobCount, j, range->firstItem, range->itemCount);
        ranges[j] = range;
    }
    if (GfxDevice* device = GetGfxDevice())
        device->ExecuteRenderJobs(jobCount, renderJob, reinterpret_cast<RenderJobData* const*>(ranges), &set,
                                  set.sortToken);
    // The ranges read the items the sort writes: whatever the device did, the sort is over before
    // the set can go.
    WaitJobToken(set.sortToken);
    set.sortToken = JobToken{};
    for (int j = 0; j < jobCount; ++j)
        ranges[j]->Release();
    set.Release();
}

// The comparison goes in as a function object, so that the sort's inner loops inline it.
template<class Item, class Less>
void SortItems(void* data, Less less)
{
    RenderItemSortJobData* sort = static_cast<RenderItemSortJobData*>(data);
    SortRenderItems(static_cast<Item*>(sort->first), static_cast<Item*>(sort->end), sort->budget, less);
    sort->~RenderItemSortJobData();
    FreeWithLabel(sort, kMemTempJobAlloc);
}

template<class Set>
Set* CreateSet(SharedRenderData& queueHolder)
{
    void* memory = MallocWithLabel(sizeof(Set), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
    return new (memory) Set(queueHolder);
}

GfxDevice& JobDevice(RenderJobData& range)
{
    GfxDevice* device = range.m_Device.load(std::memory_order_acquire);
    return device != nullptr ? *device : *GetGfxDevice();
}

uint64_t CombinedKey(uint32_t high, uint32_t low)
{
    return (static_cast<uint64_t>(high) << 32) | low;
}
} // namespace

bool ReplacementRenderItemLess(const ReplacementRenderItem& a, const ReplacementRenderItem& b)
{
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    const uint64_t ka = CombinedKey(a.keyHigh, a.keyLow);
    const uint64_t kb = CombinedKey(b.keyHigh, b.keyLow);
    if (ka != kb)
        return ka < kb;
    return a.secondaryOrder > b.secondaryOrder;
}

bool DepthRenderItemLess(const DepthRenderItem& a, const DepthRenderItem& b)
{
    return CombinedKey(a.keyHigh, a.keyLow) < CombinedKey(b.keyHigh, b.keyLow);
}

void ComputeRenderItemKeys(const RenderNode& node, int materialSlot, int subShaderIndex, float viewDepth,
                           uint32_t& keyLow, uint32_t& keyHigh)
{
    const SharedMaterialData* material = MaterialOfSlot(node, materialSlot);
    const uint32_t instanceID = material != nullptr ? static_cast<uint32_t>(material->builderInstanceID) : 0u;
    const uint32_t batchingKey = node.kindData;
    keyLow = (((instanceID >> 1) & 0xFFu) << 24) | ((static_cast<uint32_t>(node.block.staticBatchFirstSubMesh) & 0xFFu) << 16) |
             (batchingKey & 0xFFFFu);
    uint32_t depthBits;
    std::memcpy(&depthBits, &viewDepth, sizeof(depthBits));
    const uint32_t staticKey = node.block.staticBatchSubMeshCount != 0 ? (batchingKey & kNoStaticBatchKey) : kNoStaticBatchKey;
    keyHigh = ((static_cast<uint32_t>(subShaderIndex) & 0xFFu) << 24) | (staticKey << 10) | (depthBits >> 22);
}

ReplacementRenderSet::ReplacementRenderSet(SharedRenderData& queueHolder)
    : RenderJobObject(kMemTempJobAlloc), sharedRenderData(&queueHolder), worldToCamera(Matrix4x4f::kIdentity),
      dynamicBatching(false)
{
    queueHolder.AddRef();
}

ReplacementRenderSet::~ReplacementRenderSet()
{
    WaitJobToken(sortToken);
    sharedRenderData->Release();
}

RenderNodeQueue& ReplacementRenderSet::GetQueue() const
{
    return sharedRenderData->queues[0];
}

DepthRenderSet::DepthRenderSet(SharedRenderData& queueHolder)
    : RenderJobObject(kMemTempJobAlloc), sharedRenderData(&queueHolder), worldToCamera(Matrix4x4f::kIdentity),
      shadowProjection(0), dynamicBatching(false), instancing(true)
{
    queueHolder.AddRef();
}

DepthRenderSet::~DepthRenderSet()
{
    WaitJobToken(sortToken);
    sharedRenderData->Release();
}

RenderNodeQueue& DepthRenderSet::GetQueue() const
{
    return sharedRenderData->queues[0];
}

RenderJobRange::RenderJobRange(const ShaderPassContext& globalState)
    : RenderJobData(), shaderState(globalState.graphicsJobs != 0, kMemTempJobAlloc), firstItem(0), itemCount(0)
{
    shaderState.CopyFrom(globalState);
}

void SortReplacementItemsJob(void* data)
{
    SortItems<ReplacementRenderItem>(
        data, [](const ReplacementRenderItem& a, const ReplacementRenderItem& b) { return ReplacementRenderItemLess(a, b); });
}

void SortDepthItemsJob(void* data)
{
    SortItems<DepthRenderItem>(data,
                               [](const DepthRenderItem& a, const DepthRenderItem& b) { return DepthRenderItemLess(a, b); });
}

int ComputeDepthRenderJobCount(int itemCount, bool graphicsJobs, int workerCount)
{
    // No workers cannot mean no jobs: the items would never be drawn (and the share divides by it).
    if (!graphicsJobs || workerCount <= 0)
        return 1;
    const int wanted = itemCount / kItemsPerRenderJob + 1;
    return wanted < workerCount ? wanted : workerCount;
}

void ComputeDepthRenderJobRange(int itemCount, int jobCount, int job, int32_t& firstItem, int32_t& count)
{
    const int share = itemCount / jobCount;
    firstItem = share * job;
    count = job == jobCount - 1 ? itemCount - firstItem : share;
}

void RenderQueueDepth(SharedRenderData& queueHolder, const ShaderReplacement& replacement, bool disableDynamicBatching,
                      ShaderPassContext& shaderState)
{
    if (queueHolder.queues[0].GetRendererNodeCount() == 0)
        return;
    DepthRenderSet* set = CreateSet<DepthRenderSet>(queueHolder);
    FillDepthSetFromQueue(*set, replacement, disableDynamicBatching);
    SubmitDepthSet(*set, shaderState);
}

void RenderListDepth(const dynamic_array<RenderObject>& renderObjects, SharedRenderData& queueHolder,
                     const ShaderReplacement& replacement, bool disableDynamicBatching, ShaderPassContext& shaderState)
{
    if (renderObjects.empty())
        return;
    DepthRenderSet* set = CreateSet<DepthRenderSet>(queueHolder);
    FillDepthSetFromList(*set, renderObjects, replacement, disableDynamicBatching);
    SubmitDepthSet(*set, shaderState);
}

void RenderQueueWithReplacement(SharedRenderData& queueHolder, Shader* shader, const char* tagName,
                                ShaderPassContext& shaderState)
{
    const ShaderReplacement replacement{shader, tagName == nullptr || tagName[0] == '\0' ? -1 : ShaderTagNameToID(tagName)};
    ReplacementRenderSet* set = CreateSet<ReplacementRenderSet>(queueHolder);
    FillReplacementSetFromQueue(*set, replacement);
    SubmitReplacementSet(*set, shaderState);
}

void RenderListWithReplacement(const dynamic_array<RenderObject>& renderObjects, SharedRenderData& queueHolder,
                               Shader* shader, const char* tagName, ShaderPassContext& shaderState)
{
    const ShaderReplacement replacement{shader, tagName == nullptr || tagName[0] == '\0' ? -1 : ShaderTagNameToID(tagName)};
    RenderListWithShaderReplacement(renderObjects, queueHolder, replacement, shaderState);
}

void RenderListWithShaderReplacement(const dynamic_array<RenderObject>& renderObjects, SharedRenderData& queueHolder,
                                     const ShaderReplacement& replacement, ShaderPassContext& shaderState)
{
    ReplacementRenderSet* set = CreateSet<ReplacementRenderSet>(queueHolder);
    FillReplacementSetFromList(*set, renderObjects, replacement);
    SubmitReplacementSet(*set, shaderState);
}

void FillReplacementSetFromQueue(ReplacementRenderSet& set, const ShaderReplacement& replacement)
{
    RenderNodeQueue& queue = set.GetQueue();
    const int count = queue.GetRendererNodeCount();
    BeginFill(set, static_cast<size_t>(count));
    FillReplacementSettings(set);
    for (int index = 0; index < count; ++index)
    {
        const RenderNode& node = queue.GetNode(index);
        const float depth = ViewDepth(set.worldToCamera, node.block.worldAABB.m_Center);
        for (int slot = 0; slot < node.materialCount; ++slot)
            AddReplacementItem(set, index, node, slot, depth, replacement);
    }
}

void FillReplacementSetFromList(ReplacementRenderSet& set, const dynamic_array<RenderObject>& renderObjects,
                                const ShaderReplacement& replacement)
{
    RenderNodeQueue& queue = set.GetQueue();
    BeginFill(set, renderObjects.size());
    FillReplacementSettings(set);
    for (const RenderObject& object : renderObjects)
        AddReplacementItem(set, static_cast<int>(object.nodeIndex), queue.GetNode(static_cast<int>(object.nodeIndex)),
                           object.materialIndex, -object.negatedViewDepth, replacement);
}

void FillDepthSetFromQueue(DepthRenderSet& set, const ShaderReplacement& replacement, bool disableDynamicBatching)
{
    RenderNodeQueue& queue = set.GetQueue();
    const int count = queue.GetRendererNodeCount();
    BeginFill(set, static_cast<size_t>(count));
    FillDepthSettings(set, disableDynamicBatching);
    for (int index = 0; index < count; ++index)
    {
        const RenderNode& node = queue.GetNode(index);
        if (IsShadowsOnly(node))
            continue;
        const float depth = ViewDepth(set.worldToCamera, node.block.worldAABB.m_Center);
        for (int slot = 0; slot < node.materialCount; ++slot)
            AddDepthItem(set, index, node, slot, depth, replacement);
    }
}

void FillDepthSetFromList(DepthRenderSet& set, const dynamic_array<RenderObject>& renderObjects,
                          const ShaderReplacement& replacement, bool disableDynamicBatching)
{
    RenderNodeQueue& queue = set.GetQueue();
    BeginFill(set, renderObjects.size());
    FillDepthSettings(set, disableDynamicBatching);
    for (const RenderObject& object : renderObjects)
        AddDepthItem(set, static_cast<int>(object.nodeIndex), queue.GetNode(static_cast<int>(object.nodeIndex)),
                     object.materialIndex, -object.negatedViewDepth, replacement);
}

void SubmitReplacementSet(ReplacementRenderSet& set, ShaderPassContext& shaderState)
{
    SubmitSet<ReplacementRenderSet, ReplacementRenderItem>(set, shaderState, &SortReplacementItemsJob,
                                                           &ReplacementRenderJob);
}

void SubmitDepthSet(DepthRenderSet& set, ShaderPassContext& shaderState)
{
    SubmitSet<DepthRenderSet, DepthRenderItem>(set, shaderState, &SortDepthItemsJob, &DepthRenderJob);
}

void ReplacementRenderJob(RenderJobData* data, RenderJobObject* userData)
{
    RenderJobRange& range = *static_cast<RenderJobRange*>(data);
    ReplacementRenderSet& set = *static_cast<ReplacementRenderSet*>(userData);
    GfxDevice& device = JobDevice(range);
    RenderNodeQueue& queue = set.GetQueue();
    ShaderPassContext& state = range.shaderState;

    BatchRenderer batch;
    batch.Init(queue, set.dynamicBatching, true);
    batch.BindDevice(&device);
    device.SetViewMatrix(set.worldToCamera);
    const ReplacementRenderItem* items = set.items.data() + range.firstItem;
    for (int i = 0; i < range.itemCount; ++i)
    {
        const ReplacementRenderItem& item = items[i];
        const RenderNode& node = queue.GetNode(item.nodeIndex);
        SharedMaterialData* material = MaterialOfSlot(node, item.materialSlot);
        ApplyLodFadeToDevice(device, state, item.lodFade);
        SetWorldTransformSign(device, (node.block.transformType & kMirroredTransformBit) != 0);
        const int subMesh = SubMeshOfSlot(node, item.materialSlot);
        const ParsedShader* parsed = item.shader->GetParsedShader();
        if (parsed == nullptr || item.subShaderIndex >= parsed->GetSubShaderCount() || material == nullptr)
            continue;
        const SubShader& subShader = parsed->GetSubShader(item.subShaderIndex);
        for (int p = 0; p < subShader.passCount; ++p)
            batch.DrawSingle(state, material, item.shader, subShader.GetPass(p), p, nullptr, item.nodeIndex, subMesh,
                             false);
    }
    state.globalKeywords.Disable(kKeywordInstancingOn);
}

void DepthRenderJob(RenderJobData* data, RenderJobObject* userData)
{
    RenderJobRange& range = *static_cast<RenderJobRange*>(data);
    DepthRenderSet& set = *static_cast<DepthRenderSet*>(userData);
    GfxDevice& device = JobDevice(range);
    RenderNodeQueue& queue = set.GetQueue();
    ShaderPassContext& state = range.shaderState;

    BatchRenderer batch;
    batch.Init(queue, set.dynamicBatching, set.instancing);
    batch.BindDevice(&device);
    LodFadeState lodFade;
    lodFade.Init(batch);
    device.SetViewMatrix(set.worldToCamera);
    device.GetBuiltinVector(kBuiltinVectorLightShadowBias) = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    SetShadowKeywords(state.globalKeywords, kLightDirectional, kShadowsHard, set.shadowProjection, false, true);

    DrawStateKey last = DrawStateKey::Initial();
    bool first = true;
    const DepthRenderItem* items = set.items.data() + range.firstItem;
    for (int i = 0; i < range.itemCount; ++i)
    {
        const DepthRenderItem& item = items[i];
        const RenderNode& node = queue.GetNode(item.nodeIndex);
        SharedMaterialData* material = MaterialOfSlot(node, item.materialSlot);
        int passIndex = -1;
        Pass* pass = item.shader->GetShadowCasterPass(item.subShaderIndex, &passIndex);
        if (pass == nullptr || material == nullptr)
            continue;
        const bool mirrored = (node.block.transformType & kMirroredTransformBit) != 0;
        const DrawStateKey key = DrawStateKey::Make(
            material, item.shader, pass, static_cast<uint16_t>((item.subShaderIndex & 0x7FFF) | (mirrored ? 0x8000 : 0)),
            static_cast<int8_t>(LodFadeCode(node.lodFade)), 0xFFFF, 0xFFFF);
        lodFade.Apply(node.lodFade);
        if (first || key != last || node.customPropertiesHash != batch.GetLastPropertySheetHash() ||
            !batch.HasCurrentPass())
        {
            batch.Flush();
            SetLodFadeKeywords(state, key.GetLodCode());
            SetWorldTransformSign(device, mirrored);
            batch.ApplyPass(state, material, item.shader, pass, passIndex,
                            static_cast<uint32_t>(node.kindWords[kRenderNodeBatchFlagsKindWord]), false, nullptr);
            last = key;
            first = false;
        }
        batch.Add(BatchItem{item.nodeIndex, SubMeshOfSlot(node, item.materialSlot)});
    }
    batch.Flush();
    state.globalKeywords.Disable(kKeywordInstancingOn);
}
