#include "Runtime/Camera/Culling/ShadowCasterCulling.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Camera/Culling/CameraCullData.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Culling/RendererCullingJobs.h"
#include "Runtime/Camera/Culling/ShadowProjectionFitting.h"
#include "Runtime/Camera/SceneCulling/RendererBase.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Jobs/JobBatching.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Math/FrustumGeometry.h"
#include "Runtime/Math/PlaneSetVisibility.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
enum
{
    kShadowCastingOff = 0,
};
constexpr float kShadowSphereForwardFraction = 0.4f;
constexpr float kUnboundedShadowSphereRadius = 1e15f;

bool IsCandidateCaster(const SceneNode& node, const AABB& box, const ShadowCasterTestInfo& info)
{
    // Emptied static slots have no renderer to ask.
    if (node.renderer == nullptr)
        return false;
    const RendererBlock& data = node.renderer->GetRendererData();
    if (data.castShadows == kShadowCastingOff)
        return false;
    if (info.skipLightmapped && data.lightmapIndex != kNoLightmapIndex)
        return false;
    return IsShadowCasterInRange(info, node.layer, box);
}

bool IsInsideSpotLight(const SceneNode& node, const AABB& box, const ShadowCasterTestInfo& info)
{
    if (!IntersectAABBFrustum(box, info.lightPlanes))
        return false;
    const RendererBlock& data = node.renderer->GetRendererData();
    Matrix4x4f aw;
    Matrix4x4f baw;
    MultiplyMatrices4x4(info.matrixA, data.worldMatrix, aw);
    MultiplyMatrices4x4(info.matrixB, aw, baw);
    Plane planes[6];
    PlanesFromMatrix(baw, planes);
    return IntersectAABBFrustum(data.localAABB, planes);
}
}

float ShadowSphereForwardFraction(bool orthographic, float fieldOfViewDegrees)
{
    if (orthographic)
        return kShadowSphereForwardFraction;
    return kShadowSphereForwardFraction * std::clamp(1.0f - fieldOfViewDegrees / 180.0f, 0.0f, 1.0f);
}

bool ComputeShadowCullSphere(const Vector3f& cameraPosition, const Vector3f& cameraForward, bool orthographic,
                             float fieldOfViewDegrees, float shadowDistance, int32_t projection, Vector3f& center,
                             float& radius)
{
    center = Vector3f(0.0f, 0.0f, 0.0f);
    radius = kUnboundedShadowSphereRadius;
    if (projection == 0)
        return false;
    const float forward = ShadowSphereForwardFraction(orthographic, fieldOfViewDegrees);
    center = cameraPosition + cameraForward * (forward * shadowDistance);
    radius = (1.0f - forward) * shadowDistance;
    return true;
}

bool ShadowCullData::IsInShadowRange(const AABB& box) const
{
    if (useSphere)
        return shadowSphereSquaredRadius > SqrMagnitude(box.m_Center - shadowSphere.m_Center) ||
               IntersectAABBSphere(box, shadowSphere);
    return TestAABBPlanes(box, &shadowPlane, 1);
}

bool IsShadowCasterInRange(const ShadowCasterTestInfo& info, int32_t layer, const AABB& box)
{
    if (layer < 0 || layer >= kCullingLayerCount || ((1u << layer) & info.shadowLayerMask) == 0)
        return false;
    const ShadowCullData& cull = *info.cullData;
    const float distance = cull.layerShadowDistances[layer];
    if (distance == 0.0f)
        return true;
    if (cull.radialLayerCulling)
        return SqrMagnitude(box.m_Center - cull.cameraPosition) <= distance * distance;
    const Plane plane(cull.shadowPlane.normal, distance + cull.planeOffset);
    return TestAABBPlanes(box, &plane, 1);
}

void FilterShadowCasters(IndexList& list, const SceneNode* nodes, const AABB* boxes, const ShadowCasterTestInfo& info)
{
    CompactIndexList(list, [&](int32_t index) { return IsCandidateCaster(nodes[index], boxes[index], info); });
}

void FilterPointLightShadowCasters(IndexList& list, const SceneNode* nodes, const AABB* boxes,
                                   const ShadowCasterTestInfo& info)
{
    CompactIndexList(list, [&](int32_t index) {
        return IsCandidateCaster(nodes[index], boxes[index], info) && IntersectAABBSphere(boxes[index], info.lightSphere);
    });
}

void FilterSpotLightShadowCasters(IndexList& list, const SceneNode* nodes, const AABB* boxes,
                                  const ShadowCasterTestInfo& info)
{
    CompactIndexList(list, [&](int32_t index) {
        return IsCandidateCaster(nodes[index], boxes[index], info) && IsInsideSpotLight(nodes[index], boxes[index], info);
    });
}

namespace
{
constexpr float kSpotCullNear = 0.0001f;

struct ShadowCasterCullJobData
{
    const SceneCullingParameters* parameters;
    const SceneList* input;
    IndexList* output;
    ShadowCasterTestInfo info;
    int32_t lightType;
    JobBatchRange batches[kShadowCasterCullMaximumBatches];
    uint32_t batchCount;
};

void CullShadowCasterBatch(ShadowCasterCullJobData& data, uint32_t batchIndex)
{
    JobBatchRange& batch = data.batches[batchIndex];
    const SceneCullingParameters& parameters = *data.parameters;
    const SceneList& input = *data.input;
    IndexList slice = {data.output->indices + batch.start, 0, static_cast<int32_t>(batch.count)};
    CullRangeByNodesPlanesAndDistance(parameters, input.nodes, input.bounds, static_cast<int32_t>(batch.start),
                                      static_cast<int32_t>(batch.start + batch.count), slice);
    switch (data.lightType)
    {
        case kLightPoint: FilterPointLightShadowCasters(slice, input.nodes, input.bounds, data.info); break;
        case kLightSpot: FilterSpotLightShadowCasters(slice, input.nodes, input.bounds, data.info); break;
        default:
            FilterShadowCasters(slice, input.nodes, input.bounds, data.info);
            if (data.lightType == kLightDirectional && parameters.batchFilter != nullptr)
                parameters.batchFilter(input.nodes, input.bounds, slice, parameters.batchFilterUserData);
            break;
    }
    batch.count = static_cast<uint32_t>(slice.count);
}

// Moves each later batch's kept indices down behind the earlier ones, in batch order.
void CombineShadowCasterBatches(ShadowCasterCullJobData* data)
{
    IndexList& output = *data->output;
    uint32_t write = data->batches[0].count;
    for (uint32_t b = 1; b < data->batchCount; ++b)
    {
        const JobBatchRange& batch = data->batches[b];
        if (batch.start != write)
            memmove(output.indices + write, output.indices + batch.start, sizeof(int32_t) * batch.count);
        write += batch.count;
    }
    output.count = static_cast<int32_t>(write);
    data->~ShadowCasterCullJobData();
    FreeWithLabel(data, kMemTempJobAlloc);
}

void CullShadowCasterBatchForEach(void* userData, unsigned index)
{
    CullShadowCasterBatch(*static_cast<ShadowCasterCullJobData*>(userData), index);
}

void CombineShadowCasterBatchesCompletion(void* userData)
{
    CombineShadowCasterBatches(static_cast<ShadowCasterCullJobData*>(userData));
}

// The light's shadow-caster test: its mask, whether it skips lightmapped casters, its volume.
ShadowCasterTestInfo MakeTestInfo(const ActiveLight& light, const ShadowCullRecord& record, const ShadowCullData& cull)
{
    const SharedLightData& data = *light.lightData;
    ShadowCasterTestInfo info = {};
    info.cullData = &cull;
    info.shadowLayerMask = record.parameters.cullingMask;
    // No scene culling parameter asks to leave lightmapped casters out yet.
    info.skipLightmapped = false;
    info.lightSphere = Sphere(data.GetPosition(), data.m_Range);
    if (data.m_Type == kLightSpot)
    {
        Matrix4x4f flip;
        flip.MakeScale(Vector3f(1.0f, 1.0f, -1.0f));
        MultiplyMatrices4x4(flip, data.m_WorldToLight, info.matrixA);
        info.matrixB.MakePerspectiveFromCotangent(data.m_SpotCotangent, kSpotCullNear, data.m_Range);
        Matrix4x4f worldToSpot;
        MultiplyMatrices4x4(info.matrixB, info.matrixA, worldToSpot);
        PlanesFromMatrix(worldToSpot, info.lightPlanes);
    }
    return info;
}

// Per non-empty scene list one for-each group over its batches into the record's fence.
void ScheduleRecordCulling(ShadowCullRecord& record, const ActiveLight& light, CameraCullData& cullData)
{
    const SceneCullingParameters& parameters = record.parameters;
    const bool hasPool = HasJobWorkerPool();
    if (hasPool)
        ReserveJobFenceArray(record.token, static_cast<uint32_t>(CountNonEmptyRendererLists(parameters.renderers)));
    for (int32_t i = 0; i < kSceneListCount; ++i)
    {
        const SceneList& list = parameters.renderers[i];
        record.lists[i].Free();
        record.lists[i].Allocate(list.count);
        if (list.count == 0)
            continue;
        void* memory = MallocWithLabel(sizeof(ShadowCasterCullJobData), 16, kMemTempJobAlloc, kAllocateOptionNone,
                                       __FILE__, __LINE__);
        ShadowCasterCullJobData* data = new (memory) ShadowCasterCullJobData();
        data->parameters = &record.parameters;
        data->input = &parameters.renderers[i];
        data->output = &record.lists[i];
        data->info = MakeTestInfo(light, record, cullData.shadowCull);
        data->lightType = light.lightData->m_Type;
        data->batchCount =
            ComputeJobBatches(data->batches, static_cast<uint32_t>(list.count), kShadowCasterCullMinimumPerBatch);
        if (!hasPool)
        {
            for (uint32_t b = 0; b < data->batchCount; ++b)
                CullShadowCasterBatch(*data, b);
            CombineShadowCasterBatches(data);
            continue;
        }
        EnqueueJobForEachIntoFenceArray(record.token, &CullShadowCasterBatchForEach, data, data->batchCount, JobToken(),
                                        &CombineShadowCasterBatchesCompletion, 0);
    }
    if (hasPool)
        CombineJobFenceArray(record.token, 0);
}

void CullRecords(int32_t first, int32_t end, const SceneCullingParameters& cameraScene, CameraCullData& cullData)
{
    for (int32_t r = first; r < end && r < static_cast<int32_t>(cullData.shadowRecords.size()); ++r)
    {
        ShadowCullRecord& record = cullData.shadowRecords[r];
        if (record.lightIndex < 0 || record.lightIndex >= static_cast<int32_t>(cullData.activeLights.lights.size()))
            continue;
        const ActiveLight& light = cullData.activeLights.lights[record.lightIndex];
        if (light.lightData == nullptr)
            continue;
        SetupLightShadowCullData(light, cullData.shadowCamera, cameraScene, record);
        ScheduleRecordCulling(record, light, cullData);
    }
}
} // namespace

void FillShadowCullData(const CameraCullingParameters& camera, ShadowCullData& out)
{
    out = ShadowCullData();
    out.cameraPosition = camera.position;
    out.planeOffset = camera.farPlaneOffset;
    out.shadowPlane = camera.cameraCullPlanes[5];
    out.shadowSphere = Sphere(camera.shadowSphereCenter, camera.shadowSphereRadius);
    out.shadowSphereSquaredRadius = camera.shadowSphereRadiusSquared;
    out.useSphere = camera.shadowSphereValid;
    for (int i = 0; i < kCullingLayerCount; ++i)
        out.layerShadowDistances[i] = camera.layerCullDistances[i];
    out.radialLayerCulling = camera.layerCullSpherical;
}

void SetupLightShadowCullData(const ActiveLight& light, const CameraCullingParameters& camera,
                              const SceneCullingParameters& cameraScene, ShadowCullRecord& record)
{
    const SharedLightData& data = *light.lightData;
    record.parameters = cameraScene;
    const Vector3f lightVector = data.m_Type == kLightDirectional ? data.m_LightToWorld.GetAxisZ() : data.GetPosition();
    const bool skip[6] = {};
    ShadowCasterCullPlanes planes;
    planes.count = 0;
    ComputeShadowCasterCullPlanes(camera.orthographic, camera.cameraCullPlanes, camera.clipToWorld, camera.position,
                                  1.0f, camera.shadowDistanceOverProjectionFar, data.m_Type, lightVector, planes, skip);
    // The caster planes have no far plane: the layer distances keep measuring along the camera's.
    const Plane farPlane = cameraScene.farPlane;
    record.parameters.SetCullingPlanes(cameraScene.cullingMask & data.m_CullingMask, planes.planes, planes.count);
    record.parameters.farPlane = farPlane;
    record.parameters.layerCullMode = cameraScene.layerCullMode;
}

void ScheduleDirectionalShadowCasterCullingJobs(int32_t recordCount, const SceneCullingParameters& cameraScene,
                                                CameraCullData& cullData)
{
    if (recordCount <= 0 || cullData.shadowCullData == nullptr)
        return;
    CullRecords(0, recordCount, cameraScene, cullData);
}

int32_t ScheduleLocalShadowCasterCullingJobs(int32_t first, int32_t end, CameraCullData& cullData)
{
    if (cullData.shadowCullData == nullptr)
        return end;
    CullRecords(first, end, cullData.parameters, cullData);
    return end;
}
