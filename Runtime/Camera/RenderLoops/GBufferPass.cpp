#include "Runtime/Camera/RenderLoops/GBufferPass.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/CameraState.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Lighting/RenderNodeLighting.h"
#include "Runtime/Camera/SceneCulling/RendererBase.h"
#include "Runtime/Camera/RenderLoops/DeferredShadingLoop.h"
#include "Runtime/Camera/RenderQueue/RenderItemSort.h"
#include "Runtime/Camera/Rendering/RenderLoop.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTargets.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
constexpr int kGBufferMinimumObjectsPerJob = 128;
const char* const kGBufferTargetName = "Deferred GBuffer";
constexpr int kGBufferFormatARGB32 = 0;
constexpr int kGBufferFormatARGB2101010 = 8;
constexpr uint32_t kGBufferClearColor = 1;
constexpr uint32_t kGBufferClearAll = 7;

// Targets 2 and 3 (normals and light) take ten-bit channels where the device renders them, and are
// read and written linearly.
RenderTexture* TakeGBufferTarget(TempRenderTexturePool& pool, int index)
{
    const bool tenBits = index >= 2 && GetGraphicsCaps()->supportsRenderTextureFormat[kGBufferFormatARGB2101010] != 0;
    RenderTexture* target =
        pool.Get(-1, -1, 0, tenBits ? kGBufferFormatARGB2101010 : kGBufferFormatARGB32, 0, index >= 2 ? 1 : 0, 0, 1);
    if (target == nullptr)
        return nullptr;
    target->SetName(kGBufferTargetName);
    target->SetFilterMode(0);
    if (!target->Create())
    {
        pool.Release(target);
        return nullptr;
    }
    return target;
}

void ClearBound(GfxDevice& device, uint32_t flags)
{
    const float black[4] = {0, 0, 0, 0};
    device.Clear(flags, black, 1.0f, 0);
}

uint32_t DistanceBits(float distance)
{
    uint32_t bits;
    std::memcpy(&bits, &distance, sizeof(bits));
    return bits;
}

uint32_t LightmapWord(const RenderNode& node)
{
    return (static_cast<uint32_t>(node.block.lightmapIndex) << 16) | node.block.realtimeLightmapIndex;
}

int DeferredSubShader(const RenderObject& object)
{
    if (object.subShaderIndex != -1)
        return object.subShaderIndex;
    const ParsedShader* parsed = object.shader != nullptr ? object.shader->GetParsedShader() : nullptr;
    if (parsed == nullptr)
        return -1;
    const int group = GetPassTypeRenderPathGroup(kPassDeferred);
    return group >= 0 && group < kRenderPathGroupCount ? parsed->pathSubShaders[group] : -1;
}
} // namespace

bool GBufferSortsFrontToBack(int opaqueSortMode, bool powerVRGPU)
{
    return opaqueSortMode == 1 || (opaqueSortMode == 0 && !powerVRGPU);
}

bool GBufferObjectLess(const GBufferSortContext& context, const RenderObject& a, const RenderObject& b)
{
    const RenderNode& na = context.queue->GetNode(static_cast<int>(a.nodeIndex));
    const RenderNode& nb = context.queue->GetNode(static_cast<int>(b.nodeIndex));
    if (na.block.sortingKey != nb.block.sortingKey)
        return na.block.sortingKey < nb.block.sortingKey;
    if (a.renderQueue != b.renderQueue)
        return a.renderQueue < b.renderQueue;
    const bool batchedA = na.block.staticBatchSubMeshCount != 0;
    const bool batchedB = nb.block.staticBatchSubMeshCount != 0;
    if (batchedA != batchedB)
        return batchedA;
    if (batchedA)
    {
        if (a.materialSortKey != b.materialSortKey)
            return a.materialSortKey < b.materialSortKey;
        if (na.kindData != nb.kindData)
            return na.kindData < nb.kindData;
        return na.block.staticBatchFirstSubMesh < nb.block.staticBatchFirstSubMesh;
    }
    if (context.frontToBack)
    {
        // The top byte of the distance's bits: a coarse bucket, so that objects of one material
        // inside it still meet.
        const uint32_t bucketA = DistanceBits(a.sortingDistance) >> 24;
        const uint32_t bucketB = DistanceBits(b.sortingDistance) >> 24;
        if (bucketA != bucketB)
            return bucketA < bucketB;
    }
    if (LightmapWord(na) != LightmapWord(nb))
        return LightmapWord(na) < LightmapWord(nb);
    if (a.materialSortKey != b.materialSortKey)
        return static_cast<int32_t>(a.materialSortKey) < static_cast<int32_t>(b.materialSortKey);
    if (a.batchingKey != b.batchingKey)
        return a.batchingKey > b.batchingKey;
    return a.sortingDistance > b.sortingDistance;
}

void SortRenderObjects(RenderObject* begin, RenderObject* end, std::ptrdiff_t budget, const GBufferSortContext& context)
{
    SortRenderItems(begin, end, budget,
                    [&context](const RenderObject& a, const RenderObject& b) { return GBufferObjectLess(context, a, b); });
}

void SortGBufferObjectsJob(void* sortJobData)
{
    GBufferSortJobData* data = static_cast<GBufferSortJobData*>(sortJobData);
    const GBufferSortContext context = {data->frontToBack, data->queue};
    SortRenderObjects(data->begin, data->end, static_cast<std::ptrdiff_t>(data->count), context);
    ZANTH_FREE(kMemTempJobAlloc, data);
}

void ClassifyGBufferObjects(const GBufferJobData& jobTemplate, DeferredShadingLoop& loop, float shadowDistance)
{
    const size_t count = loop.objects.size();
    dynamic_array<RenderObject>& leftovers = *loop.leftovers;
    leftovers.reserve(leftovers.size() + count);
    loop.objectFlags.resize(count, 0);
    loop.receiversFound = false;
    const RenderNodeQueue& queue = *loop.context->mainQueue;
    const Matrix4x4f& view = loop.context->worldToCamera;
    const Vector3f zRow(std::fabs(view.Get(2, 0)), std::fabs(view.Get(2, 1)), std::fabs(view.Get(2, 2)));
    const bool probesAllowed = (loop.lightProbeContext.flags & 2) != 0;
    const bool fixedProbeAllowed = (loop.lightProbeContext.flags & 1) != 0;
    for (size_t i = 0; i < loop.order.size() && i < count; ++i)
    {
        const size_t index = static_cast<size_t>(loop.order[i]);
        if (index >= count)
            continue;
        const RenderObject& object = loop.objects[index];
        const RenderNode& node = queue.GetNode(static_cast<int>(object.nodeIndex));
        const int subShader = DeferredSubShader(object);
        const float depth = object.negatedViewDepth;
        const Vector3f& extent = node.block.worldAABB.m_Extent;
        const float reach = zRow.x * extent.x + zRow.y * extent.y + zRow.z * extent.z;
        bool grew = false;
        if (depth <= shadowDistance || depth - reach <= shadowDistance)
        {
            loop.objectFlags[index] |= kDeferredObjectInShadowRange;
            if (node.block.receiveShadows != 0)
            {
                loop.receiverBounds.Encapsulate(MinMaxAABB(node.block.worldAABB));
                grew = true;
            }
        }
        if (subShader == -1)
        {
            leftovers.push_back(object);
            loop.receiversFound |= grew;
            continue;
        }
        const bool lightmapped = (node.block.lightmapIndex & 0xFFFE) != 0xFFFE;
        if (jobTemplate.mainLightMixed &&
            (lightmapped || RenderNodeUsesLightProbes(node, probesAllowed, fixedProbeAllowed)))
        {
            leftovers.push_back(object);
            loop.objectFlags[index] |= kDeferredObjectDrawnForward;
            loop.receiversFound |= grew;
        }
    }
}

int RenderGBuffer(DeferredShadingLoop& loop, RenderTexture* cameraTarget, RenderTexture* targets[kGBufferTargetCount],
                  bool hdr, JobToken& dependency, const GBufferJobData& jobTemplate)
{
    for (int i = 0; i < kGBufferTargetCount; ++i)
        targets[i] = nullptr;
    GfxDevice* devicePointer = GetGfxDevice();
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    RenderLoopContext& context = *loop.context;
    if (devicePointer == nullptr || pool == nullptr || context.camera == nullptr)
        return 0;
    GfxDevice& device = *devicePointer;
    Camera& camera = *context.camera;
    device.SetBackfaceMode(false);
    const DeviceStencilState* stencil = device.CreateStencilState(MakeGBufferStencilState());

    // A target the pool cannot give would be bound as null: everything taken goes back and the
    // objects are drawn forward instead.
    for (int i = 0; i < kGBufferTargetCount; ++i)
    {
        targets[i] = hdr && i == 3 ? cameraTarget : TakeGBufferTarget(*pool, i);
        if (targets[i] == nullptr && !(hdr && i == 3))
        {
            for (int taken = 0; taken < i; ++taken)
                pool->Release(targets[taken]);
            for (int t = 0; t < kGBufferTargetCount; ++t)
                targets[t] = nullptr;
            return 0;
        }
    }
    if (RenderLoop* renderLoop = context.loop)
        for (int i = 0; i < kGBufferTargetCount; ++i)
            if (!(hdr && i == 3))
                renderLoop->SetRenderTexture(kGBufferFirstTextureSlot + i, targets[i]);

    const bool keepsDepth = camera.GetClearFlags() == kCameraClearNothing;
    const uint32_t clearFlags = keepsDepth ? kGBufferClearColor : kGBufferClearAll;
    uint32_t surfaceFlags = keepsDepth ? 0u : (kRenderTargetColorDontCare | kRenderTargetDepthDontCare);
    if (hdr)
        surfaceFlags |= kRenderTargetKeepViewport;
    RenderSurfaceBase* depth = cameraTarget != nullptr ? cameraTarget->GetDepthSurfaceHandle() : device.GetBackBufferDepthSurface();
    RenderSurfaceBase* colors[kGBufferTargetCount];
    for (int i = 0; i < kGBufferTargetCount; ++i)
        colors[i] = targets[i] != nullptr ? targets[i]->GetColorSurfaceHandle() : device.GetBackBufferColorSurface();
    if (!hdr)
    {
        SetRenderTargets(kGBufferTargetCount, colors, depth, targets[0], 0, -1, 0, surfaceFlags);
        ClearBound(device, clearFlags);
    }
    else
    {
        RenderTexture::ActivateTarget(cameraTarget, 0, -1, 0, kRenderTargetKeepViewport);
        camera.Clear(true);
        SetRenderTargets(3, colors, depth, targets[0], 0, -1, 0, surfaceFlags);
        ClearBound(device, clearFlags);
        SetRenderTargets(kGBufferTargetCount, colors, depth, targets[0], 0, -1, 0, kRenderTargetKeepViewport);
    }
    device.SetViewMatrix(context.worldToCamera);
    camera.RunCommandBufferEvent(4);

    LightmapSettings* lightmaps = GetLightmapSettingsPtr();
    SharedLightmapData* lightmapData = lightmaps != nullptr ? lightmaps->AcquireSharedLightmapData() : nullptr;
    loop.SetLightmapData(lightmapData);
    if (lightmapData != nullptr)
        lightmapData->Release();
    loop.lightmapDecode[0] = lightmaps != nullptr ? lightmaps->GetLightmapDecodeValues() : Vector4f(1, 1, 0, 0);
    loop.lightmapDecode[1] = GetRealtimeLightmapDecodeValues();

    const bool graphicsJobs = jobTemplate.shaderState.graphicsJobs != 0;
    const BuildSettings* build = GetBuildSettingsPtr();
    if (build != nullptr && build->enableDynamicBatching && !graphicsJobs)
        loop.options |= kDeferredOptionDynamicBatching;
    else
        loop.options &= ~kDeferredOptionDynamicBatching;

    const int count = static_cast<int>(loop.objects.size());
    const int workers = HasJobWorkerPool() ? static_cast<int>(GetJobWorkerCount()) : 0;
    int batchCount = 1;
    const int size = ComputeGBufferBatchSize(count, graphicsJobs, workers, &batchCount);
    dynamic_array<GBufferJobData*> jobs(kMemTempJobAlloc);
    jobs.reserve(static_cast<size_t>(batchCount));
    for (int b = 0; b < batchCount; ++b)
    {
        void* memory = MallocWithLabel(sizeof(GBufferJobData), 16, kMemTempJobAlloc, 0, __FILE__, __LINE__);
        GBufferJobData* job = new (memory) GBufferJobData(jobTemplate.shaderState, context);
        job->stencilState = stencil;
        job->mainLightMixed = jobTemplate.mainLightMixed;
        job->first = std::min(b * size, count);
        job->end = std::min((b + 1) * size, count);
        jobs.push_back(job);
    }
    device.ExecuteRenderJobs(batchCount, &GBufferDrawJob, reinterpret_cast<RenderJobData* const*>(jobs.data()), &loop,
                             dependency);
    dependency = JobToken();
    camera.RunCommandBufferEvent(5);
    for (GBufferJobData* job : jobs)
        job->Release();
    return kGBufferTargetCount;
}

int ComputeGBufferBatchSize(int objectCount, bool graphicsJobs, int workerCount, int* batchCount)
{
    // Zero workers would divide by zero: they make one job.
    const int jobs = graphicsJobs && workerCount > 0 ? workerCount : 1;
    const int count = std::max(objectCount, 0);
    const int size = std::max(count / jobs + 1, kGBufferMinimumObjectsPerJob);
    if (batchCount != nullptr)
        *batchCount = count == 0 ? 1 : (count + size - 1) / size;
    return size;
}
