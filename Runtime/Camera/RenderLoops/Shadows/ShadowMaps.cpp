#include "Runtime/Camera/RenderLoops/Shadows/ShadowMaps.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/Culling/CameraCullData.h"
#include "Runtime/Camera/Rendering/ImmediateDrawing.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/LightShaderSetup.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/Rendering/RenderingCommandBufferExecution.h"
#include "Runtime/Camera/SceneCulling/RendererBase.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowCasterDrawing.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowMapRules.h"
#include "Runtime/Camera/Culling/ShadowParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/PlaneSetVisibility.h"
#include "Runtime/Math/RectInt.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
const char* const kShadowMapName = "Shadowmap";
constexpr int kShadowMapDepthFormat = 2; // the pool's 24-bit depth buffer
constexpr int kStackRecordBytes = 2000;
constexpr float kSoftNormalBiasScale = 2.5f;
// The light's command-buffer events around its shadow map.
constexpr int kLightEventBeforeShadowMap = 0;
constexpr int kLightEventAfterShadowMap = 1;

bool DeviceIsES2Level()
{
    const GfxDevice* device = GetGfxDevice();
    return device != nullptr && device->GetRenderer() == kGfxRendererOpenGLES20;
}

bool TierAllowsCascades(const GraphicsCaps& caps)
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr && settings->GetTierSettings(caps.activeTier).useCascadedShadowMaps;
}

void LightCopy(ShadowMapJob& job)
{
    const SharedLightData& light = *job.light;
    job.lightPosition = light.GetPosition();
    job.lightAxisZ = light.m_LightToWorld.GetAxisZ();
    job.range = light.GetRange();
    // A quality level that allows hard shadows only draws a soft light's map as a hard one (point
    // filtered), as its receivers get the hard keywords.
    job.shadowType = job.qualityShadows == 1 && light.m_Shadows.m_Type == kShadowsSoft ? kShadowsHard
                                                                                       : light.m_Shadows.m_Type;
    job.bias = light.m_Shadows.m_Bias;
    job.normalBias = light.m_Shadows.m_NormalBias;
    job.lightType = light.m_Type;
}

// One caster entry per render node with a shadow-caster pass, one sub-entry per such material.
void BuildCasterEntries(ShadowMapJob& job)
{
    MinMaxAABB outsideView;
    const bool directional = job.lightType == kLightDirectional;
    Shader* replacement = job.camera.replacementShader;
    for (int n = 0; n < job.queue.GetRendererNodeCount(); ++n)
    {
        const RenderNode& node = job.queue.GetNode(n);
        const uint32_t first = static_cast<uint32_t>(job.subEntries.size());
        for (int m = 0; m < node.materialCount; ++m)
        {
            SharedMaterialData* material = node.materials[m].sharedMaterialData;
            if (material == nullptr || material->shader == nullptr)
                continue;
            Shader* shader = replacement != nullptr ? replacement : material->shader;
            int passIndex = 0;
            if (shader->GetShadowCasterPass(shader->GetActiveSubShaderIndex(), &passIndex) == nullptr)
                continue;
            const int count = node.block.staticBatchSubMeshCount;
            const int slot = count != 0 ? std::min(m, count - 1) : m;
            job.subEntries.push_back(
                ShadowCasterSubEntry{node.block.staticBatchFirstSubMesh + slot, passIndex, shader, material});
        }
        const uint32_t end = static_cast<uint32_t>(job.subEntries.size());
        if (end != first)
            job.casters.push_back(ShadowCasterEntry{&node, &node.block.worldAABB, static_cast<uint32_t>(n), 1u, first, end});
        const MinMaxAABB box(node.block.worldAABB);
        if (directional && IntersectAABBFrustum(node.block.worldAABB, job.camera.shadowCullPlanes))
            job.casterBounds.Encapsulate(box);
        else
            outsideView.Encapsulate(box);
    }
    if (!job.casterBounds.IsValid())
        job.casterBounds.Encapsulate(outsideView);
}

void FitDirectional(ShadowMapJob& job)
{
    job.layout = ComputeShadowAtlasLayout(job.splitCount, job.mapWidth, job.mapHeight);
    DirectionalShadowFitInput input = {};
    input.projection = job.projection;
    input.camera = &job.camera;
    input.casterBounds = job.casterBounds;
    input.fitBounds = job.receiverBounds;
    input.lightToWorld = job.light->m_LightToWorld;
    input.nearPlaneOffset = job.nearPlaneOffset;
    std::copy(job.splitFractions, job.splitFractions + 5, input.splitFractions);
    input.splitCount = job.splitCount;
    input.layout = job.layout;
    input.reversedDepth = job.reversedDepth;
    int split = 0;
    for (int row = 0; row < job.layout.rows; ++row)
        for (int column = 0; column < job.layout.columns; ++column, ++split)
        {
            if (split >= job.splitCount)
                break;
            FitDirectionalShadowSplit(input, split, job.splits[split], job.splitSpheres[split]);
            ++job.splitCounter;
        }
    AssignCastersToSplits(job.casters.data(), job.casters.size(), job.splits, job.splitCount, job.light->m_LightToWorld,
                          job.lightAxisZ, job.camera, job.projection);
    split = 0;
    for (int row = 0; row < job.layout.rows; ++row)
        for (int column = 0; column < job.layout.columns; ++column, ++split)
            if (split < job.splitCount && job.splits[split].valid)
                ComputeAtlasWorldToShadow(job.layout, column, row, job.splits[split].worldToShadow,
                                          job.worldToShadow[split]);
}

void SetLightBuiltins(const ShadowMapJob& job, GfxDevice& device)
{
    const Vector3f& p = job.lightPosition;
    const GraphicsCaps* caps = GetGraphicsCaps();
    const float doubling = caps != nullptr && caps->doublesShadowDepthBias ? 2.0f : 1.0f;
    if (job.lightType == kLightPoint)
    {
        device.GetBuiltinVector(kBuiltinVectorLightPositionRange) = Vector4f(p.x, p.y, p.z, 1.0f / job.range);
        device.GetBuiltinVector(kBuiltinVectorWorldSpaceLightPos0) = Vector4f(p.x, p.y, p.z, 1.0f);
        device.GetBuiltinVector(kBuiltinVectorLightShadowBias) = Vector4f(job.bias * doubling, 0.0f, 0.0f, 0.0f);
    }
    else if (job.lightType == kLightDirectional)
        device.GetBuiltinVector(kBuiltinVectorWorldSpaceLightPos0) =
            Vector4f(job.lightAxisZ.x, job.lightAxisZ.y, job.lightAxisZ.z, 0.0f);
    else
        device.GetBuiltinVector(kBuiltinVectorWorldSpaceLightPos0) = Vector4f(p.x, p.y, p.z, 1.0f);
}

void ClearMap(ShaderPassContext& state)
{
    ClearActiveViewport(7, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0, state);
}

void DrawPointFaces(ShadowMapJob& job, ShadowMapJobData& record, GfxDevice& device)
{
    for (int face = record.firstFace; face <= record.lastFace; ++face)
    {
        RenderTexture::ActivateTarget(record.shadowMap, 0, face, 0, 0);
        ClearMap(record.shaderState);
        device.SetProjectionMatrix(job.faceProjections[face]);
        device.SetViewMatrix(job.faceViews[face]);
        Matrix4x4f viewProjection;
        MultiplyMatrices4x4(job.faceProjections[face], job.faceViews[face], viewProjection);
        Plane planes[6];
        PlanesFromMatrix(viewProjection, planes);
        for (ShadowCasterEntry& caster : record.shadowCasters)
            caster.splitMask = TestAABBPlanes(*caster.bounds, planes, 4) ? 1u : 0u;
        DrawShadowCasters(device, 0, job.camera, record.shaderState, record.shadowCasters.data(),
                          record.shadowCasters.size(), job.subEntries.data(), job.queue, record.allowDynamicBatching);
    }
}

void DrawDirectionalSplits(ShadowMapJob& job, ShadowMapJobData& record, GfxDevice& device)
{
    RenderTexture::ActivateTarget(record.shadowMap, 0, -1, 0, 0);
    const GraphicsCaps* caps = GetGraphicsCaps();
    const bool softNormalBias = job.shadowType == kShadowsSoft && caps != nullptr && caps->shaderCaps >= 30 &&
                                job.cascadesAllowed && !DeviceIsES2Level() && job.qualityShadows > 1 &&
                                job.qualityShadowDistance > 0.0f;
    const float normalBias = softNormalBias ? job.normalBias * kSoftNormalBiasScale : job.normalBias;
    int split = 0;
    for (int row = 0; row < job.layout.rows; ++row)
        for (int column = 0; column < job.layout.columns; ++column, ++split)
        {
            if (split >= job.splitCount || !job.splits[split].valid)
                continue;
            const ShadowSplit& s = job.splits[split];
            device.SetProjectionMatrix(s.projectionMatrix);
            device.SetViewMatrix(s.viewMatrix);
            device.GetBuiltinVector(kBuiltinVectorLightShadowBias) =
                Vector4f(-job.bias * s.projectionMatrix.Get(2, 2), 1.0f,
                         normalBias * std::max(s.texelWidth, s.texelHeight), 0.0f);
            const GfxRectInt tile = {column * job.layout.tileWidth, row * job.layout.tileHeight, job.layout.tileWidth,
                                     job.layout.tileHeight};
            device.SetViewport(tile);
            // One cascade keeps a texel of border free, so clamped lookups outside it read no caster.
            if (job.splitCount == 1)
                device.SetScissorRect(GfxRectInt{tile.x + 1, tile.y + 1, tile.width - 2, tile.height - 2});
            DrawShadowCasters(device, split, job.camera, record.shaderState, record.shadowCasters.data(),
                              record.shadowCasters.size(), job.subEntries.data(), job.queue,
                              record.allowDynamicBatching);
            if (job.splitCount == 1)
                device.DisableScissor();
        }
}

void DrawSpot(ShadowMapJob& job, ShadowMapJobData& record, GfxDevice& device)
{
    RenderTexture::ActivateTarget(record.shadowMap, 0, -1, 0, 0);
    device.SetProjectionMatrix(job.spotProjection);
    device.SetViewMatrix(job.spotView);
    const GraphicsCaps* caps = GetGraphicsCaps();
    const float doubling = caps != nullptr && caps->doublesShadowDepthBias ? 2.0f : 1.0f;
    device.GetBuiltinVector(kBuiltinVectorLightShadowBias) =
        Vector4f(job.bias * doubling * (job.reversedDepth ? -1.0f : 1.0f), 0.0f, 0.0f, 0.0f);
    DrawShadowCasters(device, 0, job.camera, record.shaderState, record.shadowCasters.data(), record.shadowCasters.size(),
                      job.subEntries.data(), job.queue, record.allowDynamicBatching);
}
} // namespace

ShadowMapJob::ShadowMapJob(SharedLightData& lightData, const CameraCullingParameters& cameraParameters)
    : RenderJobObject(kMemTempJobAlloc), light(&lightData), projection(0), mapWidth(0), mapHeight(0), cube(false),
      resolutionShift(0), customResolution(0), nearPlaneOffset(0.0f), format(3), camera(cameraParameters),
      casters(kMemTempJobAlloc), subEntries(kMemTempJobAlloc), lightType(lightData.m_Type), range(0.0f),
      shadowType(0), bias(0.0f), normalBias(0.0f), lightPosition(Vector3f::kZero), lightAxisZ(Vector3f::kZero),
      queue(kMemTempJobAlloc), layout{1, 1, 0, 0}, splitCounter(0), splitCount(1), cascadesAllowed(false),
      reversedDepth(false), qualityShadows(0), qualityShadowDistance(0.0f)
{
    lightData.AddRef();
    memset(static_cast<void*>(worldToShadow), 0, sizeof(worldToShadow));
    memset(static_cast<void*>(splits), 0, sizeof(splits));
    memset(static_cast<void*>(faceViews), 0, sizeof(faceViews));
    memset(static_cast<void*>(faceProjections), 0, sizeof(faceProjections));
    memset(static_cast<void*>(faceForwards), 0, sizeof(faceForwards));
    memset(static_cast<void*>(&spotView), 0, sizeof(spotView));
    memset(static_cast<void*>(&spotProjection), 0, sizeof(spotProjection));
    for (Vector4f& sphere : splitSpheres)
        sphere = Vector4f(0.0f, 0.0f, 0.0f, -Vector3f::kInfinity.x);
    for (int i = 0; i < 5; ++i)
        splitDistances[i] = splitFractions[i] = 0.0f;
}

ShadowMapJob::~ShadowMapJob()
{
    WaitJobToken(setupToken);
    queue.Cleanup();
    light->Release();
}

ShadowMapJob* ShadowMapJob::Create(SharedLightData& light, const CameraCullingParameters& camera)
{
    void* memory = MallocWithLabel(sizeof(ShadowMapJob), 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    return new (memory) ShadowMapJob(light, camera);
}

ShadowMapJob* StartShadowMapJob(CameraCullData& cullData, const ActiveLight& active, const MinMaxAABB& casterBounds)
{
    if (casterBounds.IsUnset() || active.lightData == nullptr || active.shadowCullIndex < 0 ||
        active.shadowCullIndex >= static_cast<int32_t>(cullData.shadowRecords.size()))
        return nullptr;
    ShadowCullRecord& record = cullData.shadowRecords[active.shadowCullIndex];
    WaitJobToken(record.token);
    const GraphicsCaps* caps = GetGraphicsCaps();
    const QualitySettings* qualitySettings = GetQualitySettingsOrNull();
    if (caps == nullptr || qualitySettings == nullptr)
        return nullptr;
    const QualitySetting& quality = qualitySettings->GetCurrent();
    SharedLightData& light = *active.lightData;

    ShadowMapJob* job = ShadowMapJob::Create(light, cullData.shadowCamera);
    job->receiverBounds = casterBounds;
    job->cascadesAllowed = TierAllowsCascades(*caps);
    const ShadowSplitSettings splitSettings = {job->cascadesAllowed,
                                               job->camera.orthographic,
                                               quality.shadowCascades,
                                               quality.shadowCascade2Split,
                                               {quality.shadowCascade4Split.x, quality.shadowCascade4Split.y,
                                                quality.shadowCascade4Split.z},
                                               job->camera.nearPlane,
                                               job->camera.shadowDistance};
    job->splitCount = ComputeShadowSplits(splitSettings, light.m_Type, job->splitDistances, job->splitFractions);
    job->projection = quality.shadowProjection;
    job->qualityShadows = quality.shadows;
    job->qualityShadowDistance = quality.shadowDistance;
    job->nearPlaneOffset = quality.shadowNearPlaneOffset;
    job->resolutionShift = ComputeShadowResolutionShift(light.m_Shadows.m_Resolution, quality.shadowResolution);
    job->customResolution = light.m_Shadows.m_CustomResolution;

    RenderNodeFillContext* fill = ScheduleRenderNodeFill(job->queue, record.lists, cullData.parameters.renderers,
                                                         &cullData.parameters.lodData, kRenderNodeQueueShadowCasters);
    if (fill == nullptr)
    {
        job->Release();
        return nullptr;
    }

    Vector2f extents(active.screenRects[0].width, active.screenRects[0].height);
    if (active.stereo)
        extents = Vector2f(std::max(extents.x, active.screenRects[1].width),
                           std::max(extents.y, active.screenRects[1].height));
    const int size = ComputeShadowMapResolution(*caps, job->camera.viewWidth, job->camera.viewHeight, light.m_Type,
                                                extents, job->resolutionShift, job->customResolution);
    job->mapWidth = size;
    job->mapHeight = job->splitCount == 2 ? size / 2 : size;
    const GfxDevice* device = GetGfxDevice();
    const bool formatFound =
        ChooseShadowMapFormat(*caps, device != nullptr ? device->GetRenderer() : kGfxRendererNull, light.m_Type,
                              job->format, job->cube);
    const bool filled = CompleteRenderNodeFill(fill);
    if (!formatFound || !filled)
    {
        job->Release();
        return nullptr;
    }
    job->reversedDepth = caps->usesReversedZBuffer;
    if (HasJobWorkerPool())
        EnqueueJob(job->setupToken, &ShadowMapSetupJob, job);
    else
        ShadowMapSetupJob(job);
    return job;
}

void ShadowMapSetupJob(void* userData)
{
    ShadowMapJob& job = *static_cast<ShadowMapJob*>(userData);
    LightCopy(job);
    BuildCasterEntries(job);
    for (Matrix4x4f& m : job.worldToShadow)
    {
        memset(static_cast<void*>(&m), 0, sizeof(m));
        if (job.reversedDepth)
            m[14] = 1.0f;
    }
    if (job.casters.empty())
        return;
    switch (job.lightType)
    {
        case kLightPoint:
            ComputePointLightShadowMatrices(job.lightPosition, job.range, job.light->m_Shadows.m_NearPlane,
                                            job.faceViews, job.faceProjections, job.faceForwards);
            break;
        case kLightDirectional: FitDirectional(job); break;
        default:
            ComputeSpotLightShadowMatrices(job.light->m_WorldToLight, job.light->m_SpotCotangent, job.range,
                                           job.light->m_Shadows.m_NearPlane, job.reversedDepth, job.spotView,
                                           job.spotProjection, job.worldToShadow[0]);
            break;
    }
}

RenderTexture* RenderShadowMap(ShadowMapJob& job, ShaderPassContext& state)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    GfxDevice* device = GetGfxDevice();
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (pool == nullptr || device == nullptr || caps == nullptr)
        return nullptr;
    RenderTexture* map = pool->Get(job.mapWidth, job.mapHeight, kShadowMapDepthFormat, job.format,
                                   job.cube ? kTempTextureCube : 0u, 1, 0, 1);
    if (map == nullptr)
        return nullptr;
    map->SetName(kShadowMapName);
    WaitJobToken(job.setupToken);
    map->SetFilterMode(ChooseShadowMapFilterMode(*caps, job.format, job.cascadesAllowed, job.shadowType));
    map->ApplySettings();
    if (!map->IsCreated() && !map->Create())
    {
        pool->Release(map);
        return nullptr;
    }
    // The light's buffers add their render nodes to the job's queue only once the set-up job, which
    // walks that queue's nodes, is done with it.
    CommandBufferEventLists& lightBuffers = job.light->m_CommandBuffers;
    PrepareCommandBufferEvent(lightBuffers, kLightEventBeforeShadowMap, state, job.queue);
    PrepareCommandBufferEvent(lightBuffers, kLightEventAfterShadowMap, state, job.queue);

    SetLightBuiltins(job, *device);
    if (job.lightType != kLightPoint)
    {
        RenderTexture::ActivateTarget(map, 0, -1, 0, 0);
        ClearMap(state);
    }
    ExecuteCommandBufferEvent(lightBuffers, kLightEventBeforeShadowMap, state, job.queue);

    const int workers = state.graphicsJobs != 0 && HasJobWorkerPool() ? static_cast<int>(GetJobWorkerCount()) : 1;
    const int casterCount = static_cast<int>(job.casters.size());
    const int jobCount = ComputeShadowMapRenderJobCount(job.lightType, workers, casterCount);
    ShadowMapJobData* stackRecords[kStackRecordBytes / sizeof(ShadowMapJobData*)];
    dynamic_array<ShadowMapJobData*> heapRecords(kMemTempAlloc);
    ShadowMapJobData** records = stackRecords;
    if (static_cast<size_t>(jobCount) * sizeof(ShadowMapJobData*) >= kStackRecordBytes)
    {
        heapRecords.resize_uninitialized(static_cast<size_t>(jobCount));
        records = heapRecords.data();
    }
    for (int j = 0; j < jobCount; ++j)
    {
        ShadowMapJobData* record = ShadowMapJobData::Create(state, map);
        const ShadowMapJobShare share = ComputeShadowMapJobShare(job.lightType, j, jobCount, casterCount);
        record->SetShadowCasters(job.casters.data() + share.firstCaster, static_cast<size_t>(share.casterCount));
        record->firstFace = share.firstFace;
        record->lastFace = share.lastFace;
        records[j] = record;
    }
    device->ExecuteRenderJobs(jobCount, &ShadowMapRenderJob, reinterpret_cast<RenderJobData* const*>(records), &job,
                              job.setupToken);
    ExecuteCommandBufferEventGlobalState(lightBuffers, kLightEventAfterShadowMap, state, map);
    for (int j = 0; j < jobCount; ++j)
        records[j]->Release();
    return map;
}

void ShadowMapRenderJob(RenderJobData* data, RenderJobObject* userData)
{
    ShadowMapJobData& record = *static_cast<ShadowMapJobData*>(data);
    ShadowMapJob& job = *static_cast<ShadowMapJob*>(userData);
    GfxDevice* device = record.m_Device.load(std::memory_order_acquire);
    if (device == nullptr)
        device = GetGfxDevice();
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(false);
    const bool backface = device->GetUserBackfaceMode();
    // Cube faces look at the world mirrored.
    device->SetUserBackfaceMode(job.lightType == kLightPoint);
    switch (job.lightType)
    {
        case kLightPoint: DrawPointFaces(job, record, *device); break;
        case kLightDirectional: DrawDirectionalSplits(job, record, *device); break;
        default: DrawSpot(job, record, *device); break;
    }
    device->SetUserBackfaceMode(backface);
    ExecuteCommandBufferEvent(job.light->m_CommandBuffers, kLightEventAfterShadowMap, record.shaderState, job.queue);
    device->SetWireframe(wireframe);
}
