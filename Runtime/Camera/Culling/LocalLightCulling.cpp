#include "Runtime/Camera/Culling/LocalLightCulling.h"

#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Culling/CameraCullData.h"
#include "Runtime/Camera/Culling/ShadowCasterCulling.h"
#include "Runtime/Camera/SceneCulling/OcclusionInterface.h"
#include "Runtime/Camera/SceneCulling/SceneCulling.h"
#include "Runtime/Jobs/JobBatching.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Math/SimdKernels.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Startup/EngineCallbackLists.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#if ZANTH_MATH_SSE
#include <xmmintrin.h>
#endif

namespace
{
// A light this far outside the view, in radii, still lights vertex-lit objects (faded).
const float kOffscreenLightReach = 2.0f;
// The clip plane of the screen rectangles sits this fraction of the depth range nearer than the
// near plane, so that hulls touching the near plane are not cut away by rounding.
const float kLightClipPlaneSlack = 0.0001f;
// A point light's cube reaches this far beyond its sphere along the view axis.
const float kPointLightDepthReach = 1.27f;
// A clipped quadrilateral keeps at most one more corner than it had.
const int kMaxClippedPolygonPoints = 8;
// A point light's cube has six faces; a spot light's pyramid five.
const int kMaxHullPolygons = 6;
// ComputeJobBatches never makes more.
const uint32_t kMaxLocalLightBatches = 16;

struct LocalLightJobData
{
    const SceneCullingParameters* parameters;
    const CullableLights* lights;
    LocalLightCullingOutput* output;
    OcclusionLightCullData occlusion;
    // The cull's occlusion flag, read when the batches run: until the occlusion query's jobs are
    // done their combine step may clear it.
    const bool* occlusionFlag;
    bool useOcclusion;
    uint32_t batchCount;
    JobBatchRange batches[kMaxLocalLightBatches];
    int32_t visibleWritten[kMaxLocalLightBatches];
    int32_t offscreenWritten[kMaxLocalLightBatches];
};

// How far the point lies outside the planes: the smallest distance to a plane it is behind; 0
// inside all of them.
float DistanceOutsidePlanes(const SceneCullingParameters& parameters, const Vector3f& point)
{
    float outside = 0.0f;
    bool behindAny = false;
    for (int32_t i = 0; i < parameters.cullingPlaneCount; ++i)
    {
        const float distance = parameters.cullingPlanes[i].GetDistanceToPoint(point);
        if (distance >= 0.0f)
            continue;
        if (!behindAny || -distance < outside)
            outside = -distance;
        behindAny = true;
    }
    return outside;
}

void CullLocalLightsJob(void* userData, unsigned batchIndex)
{
    LocalLightJobData& data = *static_cast<LocalLightJobData*>(userData);
    const JobBatchRange& batch = data.batches[batchIndex];
    const CullableLights& lights = *data.lights;
    LocalLightCullingOutput& output = *data.output;
    int32_t* visible = output.visible.data() + batch.start;
    int32_t* offscreen = output.offscreen.data() + batch.start;
    float* fades = output.offscreenFades.data() + batch.start;
    int32_t visibleCount = 0;
    int32_t offscreenCount = 0;
    for (uint32_t i = batch.start; i < batch.start + batch.count; ++i)
    {
        output.eyeMasks[i] = 0;
        const Sphere& sphere = lights.localSpheres[i];
        const float distance = DistanceOutsidePlanes(*data.parameters, sphere.m_Center);
        if (sphere.m_Radius > distance)
        {
            visible[visibleCount++] = static_cast<int32_t>(i);
            ComputeLightScreenRects(*data.parameters, *lights.local[i], &output.screenRects[2 * i], output.eyeMasks[i]);
        }
        else if (distance < kOffscreenLightReach * sphere.m_Radius)
        {
            offscreen[offscreenCount] = static_cast<int32_t>(i);
            fades[offscreenCount] = 1.0f - (distance - sphere.m_Radius) / sphere.m_Radius;
            ++offscreenCount;
        }
    }
    if (data.useOcclusion && *data.occlusionFlag)
    {
        if (OcclusionInterface* occlusion = GetOcclusionInterface())
            occlusion->CullLocalLights(data.occlusion, static_cast<int32_t>(batch.start), visibleCount);
    }
    data.visibleWritten[batchIndex] = visibleCount;
    data.offscreenWritten[batchIndex] = offscreenCount;
}

void CombineLocalLightCulling(void* userData)
{
    LocalLightJobData* data = static_cast<LocalLightJobData*>(userData);
    LocalLightCullingOutput& output = *data->output;
    int32_t visibleCount = 0;
    int32_t offscreenCount = 0;
    for (uint32_t b = 0; b < data->batchCount; ++b)
    {
        const uint32_t start = data->batches[b].start;
        // Slices only move forward, so the compaction may copy in place.
        std::memmove(output.visible.data() + visibleCount, output.visible.data() + start,
                     sizeof(int32_t) * static_cast<size_t>(data->visibleWritten[b]));
        std::memmove(output.offscreen.data() + offscreenCount, output.offscreen.data() + start,
                     sizeof(int32_t) * static_cast<size_t>(data->offscreenWritten[b]));
        std::memmove(output.offscreenFades.data() + offscreenCount, output.offscreenFades.data() + start,
                     sizeof(float) * static_cast<size_t>(data->offscreenWritten[b]));
        visibleCount += data->visibleWritten[b];
        offscreenCount += data->offscreenWritten[b];
    }
    output.visibleCount = visibleCount;
    output.offscreenCount = offscreenCount;
    data->~LocalLightJobData();
    FreeWithLabel(data, kMemTempJobAlloc);
}

// The light's hull: a spot light's pyramid (apex, then the four far corners) or a point light's
// cube (eight corners); the polygons index into it.
int BuildLightHullPoints(const SharedLightData& light, Vector3f* points)
{
    const float range = light.m_Range;
    if (light.m_Type == kLightSpot)
    {
        const float s = range / light.m_SpotCotangent;
        points[0] = light.GetPosition();
        points[1] = light.m_LightToWorld.MultiplyPoint3(Vector3f(-s, -s, range));
        points[2] = light.m_LightToWorld.MultiplyPoint3(Vector3f(s, -s, range));
        points[3] = light.m_LightToWorld.MultiplyPoint3(Vector3f(s, s, range));
        points[4] = light.m_LightToWorld.MultiplyPoint3(Vector3f(-s, s, range));
        return 5;
    }
    const Vector3f c = light.GetPosition();
    for (int i = 0; i < 8; ++i)
        points[i] = Vector3f(c.x + ((i & 1) ? range : -range), c.y + ((i & 2) ? range : -range),
                             c.z + ((i & 4) ? range : -range));
    return 8;
}

struct HullPolygon
{
    int count;
    int corners[4];
};

const HullPolygon kSpotHull[] = {{4, {1, 2, 3, 4}}, {3, {0, 1, 2, 0}}, {3, {0, 2, 3, 0}}, {3, {0, 3, 4, 0}},
                                 {3, {0, 4, 1, 0}}};
const HullPolygon kPointHull[] = {{4, {0, 1, 3, 2}}, {4, {4, 5, 7, 6}}, {4, {0, 1, 5, 4}},
                                  {4, {2, 3, 7, 6}}, {4, {0, 2, 6, 4}}, {4, {1, 3, 7, 5}}};

// Keeps the part of the polygon on the positive side of the plane.
int ClipPolygon(const Vector3f* in, int count, const Plane& plane, Vector3f* out)
{
    int written = 0;
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& a = in[i];
        const Vector3f& b = in[(i + 1) % count];
        const float da = plane.GetDistanceToPoint(a);
        const float db = plane.GetDistanceToPoint(b);
        if (da >= 0.0f)
            out[written++] = a;
        if ((da >= 0.0f) != (db >= 0.0f))
        {
            const float t = da / (da - db);
            out[written++] = Vector3f(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
        }
    }
    return written;
}

Rectf MakeLightRect(float minX, float minY, float maxX, float maxY)
{
    return Rectf((1.0f + minX) * 0.5f, (1.0f + minY) * 0.5f, (maxX - minX) * 0.5f, (maxY - minY) * 0.5f);
}

const Rectf kEmptyRect(0.0f, 0.0f, 0.0f, 0.0f);

float LightPlaneDistance(const LightCullingDepthContext& depth, const Vector3f& point)
{
    return Dot(depth.planeNormal, point) + depth.planeOffset;
}

// The bounds of the points' normalised device x and y under the matrix; infinities for no point.
// The four-wide form keeps the scalar one's operations and their order, so both agree to the bit:
// a point's lanes are ((c0 x + c1 y) + c2 z) + c3, divided by its w through one reciprocal, and the
// bounds take the new value only when it is strictly beyond them.
void ProjectedBounds(const Matrix4x4f& m, const Vector3f* points, int count, float& minX, float& minY, float& maxX,
                     float& maxY)
{
    const float infinity = std::numeric_limits<float>::infinity();
#if ZANTH_MATH_SSE
    const __m128 c0 = _mm_loadu_ps(m.m_Data + 0);
    const __m128 c1 = _mm_loadu_ps(m.m_Data + 4);
    const __m128 c2 = _mm_loadu_ps(m.m_Data + 8);
    const __m128 c3 = _mm_loadu_ps(m.m_Data + 12);
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 low = _mm_set1_ps(infinity);
    __m128 high = _mm_set1_ps(-infinity);
    for (int c = 0; c < count; ++c)
    {
        const Vector3f& q = points[c];
        __m128 clip = _mm_mul_ps(c0, _mm_set1_ps(q.x));
        clip = _mm_add_ps(clip, _mm_mul_ps(c1, _mm_set1_ps(q.y)));
        clip = _mm_add_ps(clip, _mm_mul_ps(c2, _mm_set1_ps(q.z)));
        clip = _mm_add_ps(clip, c3);
        const __m128 inverseW = _mm_div_ps(one, _mm_shuffle_ps(clip, clip, _MM_SHUFFLE(3, 3, 3, 3)));
        const __m128 ndc = _mm_mul_ps(clip, inverseW);
        low = _mm_min_ps(ndc, low);
        high = _mm_max_ps(ndc, high);
    }
    alignas(16) float lows[4];
    alignas(16) float highs[4];
    _mm_store_ps(lows, low);
    _mm_store_ps(highs, high);
    minX = lows[0];
    minY = lows[1];
    maxX = highs[0];
    maxY = highs[1];
#else
    minX = infinity, minY = infinity, maxX = -infinity, maxY = -infinity;
    for (int c = 0; c < count; ++c)
    {
        const Vector3f& q = points[c];
        const float x = m.m_Data[0] * q.x + m.m_Data[4] * q.y + m.m_Data[8] * q.z + m.m_Data[12];
        const float y = m.m_Data[1] * q.x + m.m_Data[5] * q.y + m.m_Data[9] * q.z + m.m_Data[13];
        const float w = m.m_Data[3] * q.x + m.m_Data[7] * q.y + m.m_Data[11] * q.z + m.m_Data[15];
        const float inverseW = 1.0f / w;
        const float ndcX = x * inverseW;
        const float ndcY = y * inverseW;
        minX = std::min(minX, ndcX);
        maxX = std::max(maxX, ndcX);
        minY = std::min(minY, ndcY);
        maxY = std::max(maxY, ndcY);
    }
#endif
}
} // namespace

void ComputeLightScreenRects(const SceneCullingParameters& parameters, const SharedLightData& light, Rectf rects[2],
                             uint8_t& eyeMask)
{
    eyeMask = 0;
    rects[0] = rects[1] = kEmptyRect;
    Vector3f points[8];
    const int pointCount = BuildLightHullPoints(light, points);
    const HullPolygon* polygons = light.m_Type == kLightSpot ? kSpotHull : kPointHull;
    const int polygonCount = light.m_Type == kLightSpot ? 5 : 6;

    const Vector3f& n = parameters.viewDirection;
    const Vector3f p = parameters.cameraPosition + n * parameters.nearPlaneDistance;
    const float along = Dot(n, p);
    const Plane clip(n, -along + kLightClipPlaneSlack * (std::fabs(along) + light.m_Range));

    // A hull wholly in front of the plane keeps every polygon as it is, and its polygons' corners
    // are its points: projecting each point once, where they lie, gives the same bounds.
    Vector3f clippedPoints[kMaxHullPolygons * kMaxClippedPolygonPoints];
    const Vector3f* projected = points;
    int clippedCount = pointCount;
    bool wholeHull = true;
    for (int i = 0; i < pointCount; ++i)
        wholeHull = wholeHull && clip.GetDistanceToPoint(points[i]) >= 0.0f;
    if (!wholeHull)
    {
        projected = clippedPoints;
        clippedCount = 0;
        for (int k = 0; k < polygonCount; ++k)
        {
            Vector3f corners[4];
            for (int c = 0; c < polygons[k].count; ++c)
                corners[c] = points[polygons[k].corners[c]];
            clippedCount += ClipPolygon(corners, polygons[k].count, clip, clippedPoints + clippedCount);
        }
    }

    const int eyes = parameters.stereo ? 2 : 1;
    for (int eye = 0; eye < eyes; ++eye)
    {
        float minX, minY, maxX, maxY;
        ProjectedBounds(parameters.eyeViewProjection[eye], projected, clippedCount, minX, minY, maxX, maxY);
        if (maxX > minX && maxY > minY)
        {
            rects[eye] = MakeLightRect(minX, minY, maxX, maxY);
            eyeMask |= static_cast<uint8_t>(1u << eye);
        }
    }
}

void ScheduleLocalLightCulling(JobToken& token, const CameraCullData* cullResults,
                               const SceneCullingParameters& parameters, const CullableLights& lights,
                               LocalLightCullingOutput& output, const JobToken& dependency)
{
    const uint32_t count = static_cast<uint32_t>(lights.local.size());
    output.visibleCount = 0;
    output.offscreenCount = 0;
    if (count == 0)
        return;
    output.eyeMasks.resize_uninitialized(count);
    output.screenRects.resize_uninitialized(2 * count);
    std::fill(output.screenRects.begin(), output.screenRects.end(), kEmptyRect);
    output.visible.resize_uninitialized(count);
    output.offscreen.resize_uninitialized(count);
    output.offscreenFades.resize_uninitialized(count);

    void* memory = MallocWithLabel(sizeof(LocalLightJobData), alignof(LocalLightJobData), kMemTempJobAlloc,
                                   kAllocateOptionNone, __FILE__, __LINE__);
    LocalLightJobData* data = new (memory) LocalLightJobData();
    data->parameters = &parameters;
    data->lights = &lights;
    data->output = &output;
    data->batchCount = ComputeJobBatches(data->batches, count, kLocalLightCullingMinimumPerBatch);
    // While the occlusion query's jobs run, the flag is theirs: the lights are made ready for the
    // occlusion the camera asked for, and the batches, which run after the query, read what it left.
    data->useOcclusion = cullResults != nullptr && cullResults->occlusionVisibility != nullptr &&
                         (cullResults->occlusionQueryInJobs || cullResults->useOcclusionCulling);
    data->occlusionFlag = cullResults != nullptr ? &cullResults->useOcclusionCulling : nullptr;
    if (data->useOcclusion)
    {
        OcclusionLightCullData& occlusion = data->occlusion;
        occlusion.parameters = &cullResults->occlusionQuery;
        occlusion.useOcclusionCulling = true;
        occlusion.visibility = static_cast<const OcclusionVisibility*>(cullResults->occlusionVisibility);
        occlusion.lightSpheres = lights.localSpheres.data();
        occlusion.lightCount = static_cast<int32_t>(count);
        // Shadow-casting lights also go through the occlusion clusters, whose shadows may be seen.
        output.occlusionFlags.resize_uninitialized(count);
        for (uint32_t i = 0; i < count; ++i)
            output.occlusionFlags[i] = lights.localShadows[i];
        occlusion.lightFlags = output.occlusionFlags.data();
        occlusion.lightIndices = output.visible.data();
    }
    if (!HasJobWorkerPool())
    {
        for (uint32_t b = 0; b < data->batchCount; ++b)
            CullLocalLightsJob(data, b);
        CombineLocalLightCulling(data);
        return;
    }
    EnqueueJobForEachAfter(token, &CullLocalLightsJob, data, data->batchCount, dependency, &CombineLocalLightCulling);
}

LightCullingDepthContext MakeLightCullingDepthContext(const SceneCullingParameters& parameters)
{
    LightCullingDepthContext depth;
    depth.planeNormal = parameters.viewDirection;
    depth.planeOffset = -Dot(parameters.viewDirection, parameters.cameraPosition);
    depth.farDistance = parameters.farPlaneDistance;
    depth.shadowsPossible = parameters.shadowDistance > parameters.nearPlaneDistance;
    return depth;
}

void SetupLocalActiveLight(const LightCullingDepthContext& depth, const SceneCullingParameters& parameters,
                           SharedLightData& light, const Sphere& sphere, const Rectf* rects, bool stereo, bool visible,
                           float fade, ActiveLight& out)
{
    std::memset(static_cast<void*>(&out), 0, sizeof(out));
    light.AddRef();
    out.lightData = &light;
    out.shadowCullIndex = -1;

    const float nearK = 1.001f * parameters.nearPlaneDistance;
    const float farK = 0.999f * parameters.farPlaneDistance;
    const float centerDepth = LightPlaneDistance(depth, sphere.m_Center);

    out.isVisible = visible;
    out.offscreen = !visible;
    out.stereo = stereo;
    out.screenRects[0] = rects[0];
    out.screenRects[1] = stereo ? rects[1] : kEmptyRect;
    out.fade = fade;
    out.boundingSphere = sphere;
    out.position = light.GetPosition();
    out.range = light.GetRange();
    out.luminance = ComputeLightLuminance(light);
    out.lightmapClass = ComputeLightmapClass(light);
    out.cullingMask = light.m_CullingMask;
    out.hasCookie = light.m_HasCookie;
    SetupCookieBinding(light, out.cookie);
    out.renderMode = light.m_RenderMode;
    out.type = light.m_Type;

    float nearest;
    if (light.m_Type == kLightSpot)
    {
        Vector3f points[8];
        BuildLightHullPoints(light, points);
        const float largest = 3.4028235e38f;
        const float infinity = std::numeric_limits<float>::infinity();
        float minZ = infinity, maxZ = -infinity;
        Vector3f low = points[0], high = points[0];
        for (int i = 0; i < 5; ++i)
        {
            float z = LightPlaneDistance(depth, points[i]);
            if (z > largest)
                z = infinity;
            else if (z < -largest)
                z = -infinity;
            minZ = std::min(minZ, z);
            maxZ = std::max(maxZ, z);
            low = Vector3f(std::min(low.x, points[i].x), std::min(low.y, points[i].y), std::min(low.z, points[i].z));
            high = Vector3f(std::max(high.x, points[i].x), std::max(high.y, points[i].y), std::max(high.z, points[i].z));
        }
        out.crossesNearPlane = nearK >= minZ;
        out.crossesFarPlane = maxZ >= farK;
        out.worldBounds = AABB((low + high) * 0.5f, (high - low) * 0.5f);
        nearest = std::max(centerDepth - sphere.m_Radius, minZ);
    }
    else
    {
        const float reach = kPointLightDepthReach * sphere.m_Radius;
        out.crossesNearPlane = nearK >= centerDepth - reach;
        out.crossesFarPlane = centerDepth + reach >= farK;
        out.worldBounds = AABB(sphere.m_Center, Vector3f(sphere.m_Radius, sphere.m_Radius, sphere.m_Radius));
        nearest = centerDepth - sphere.m_Radius;
    }

    if (nearest > depth.farDistance)
    {
        out.isVisible = false;
        out.screenRects[0] = out.screenRects[1] = kEmptyRect;
    }

    out.shadowsInRange = parameters.shadowDistance > nearest && depth.shadowsPossible;
    if (out.shadowsInRange && parameters.useShadowCullingSphere)
    {
        const Sphere& culling = parameters.shadowCullingSphere;
        const Vector3f d = sphere.m_Center - culling.m_Center;
        const float reach = sphere.m_Radius + culling.m_Radius;
        out.shadowsInRange = Dot(d, d) <= reach * reach;
        if (out.shadowsInRange && parameters.shadowCullVolume != nullptr)
            out.shadowsInRange = parameters.shadowCullVolume->IsInShadowRange(out.worldBounds);
    }

    // A mixed light's lighting is baked: only its real-time shadows keep it.
    if (out.lightmapClass == kLightmapClassMixed && !out.shadowsInRange)
    {
        out.isVisible = false;
        out.screenRects[0] = out.screenRects[1] = kEmptyRect;
    }
}

void AddLocalActiveLights(CameraCullData* cullResults, const SceneCullingParameters& parameters,
                          const CullableLights& lights, LocalLightCullingOutput& output, ActiveLights& out)
{
    const LightCullingDepthContext depth = MakeLightCullingDepthContext(parameters);
    const CallbackList<const LightCullingDepthContext*, CameraCullData*, ActiveLights*, int32_t*, int32_t>& callbacks =
        GetEngineCallbackLists().lightCulling;
    const int32_t passTypes[2] = {kLightSpot, kLightPoint};
    int32_t* passCounts[2] = {&out.spotCount, &out.pointCount};
    // Callbacks may add more; these are the records of the job's lists.
    out.lights.reserve(out.lights.size() + static_cast<size_t>(output.visibleCount + output.offscreenCount));

    for (int pass = 0; pass < 2; ++pass)
    {
        const int32_t first = static_cast<int32_t>(out.lights.size());
        for (int32_t v = 0; v < output.visibleCount; ++v)
        {
            const int32_t index = output.visible[v];
            SharedLightData& light = *lights.local[index];
            if (light.m_Type != passTypes[pass])
                continue;
            if (output.eyeMasks[index] == 0)
            {
                output.offscreen[output.offscreenCount] = index;
                output.offscreenFades[output.offscreenCount] = 1.0f;
                ++output.offscreenCount;
                continue;
            }
            ActiveLight record;
            SetupLocalActiveLight(depth, parameters, light, lights.localSpheres[index], &output.screenRects[2 * index],
                                  parameters.stereo, true, 1.0f, record);
            out.lights.push_back(record);
        }
        *passCounts[pass] = static_cast<int32_t>(out.lights.size()) - first;
        callbacks.Invoke(&depth, cullResults, &out, passCounts[pass], first);
    }

    int32_t* offscreenCounts[2] = {&out.offscreenSpotCount, &out.offscreenPointCount};
    for (int pass = 0; pass < 2; ++pass)
    {
        const int32_t first = static_cast<int32_t>(out.lights.size());
        for (int32_t o = 0; o < output.offscreenCount; ++o)
        {
            const int32_t index = output.offscreen[o];
            SharedLightData& light = *lights.local[index];
            if (light.m_Type != passTypes[pass])
                continue;
            ActiveLight record;
            const Rectf empty[2] = {kEmptyRect, kEmptyRect};
            SetupLocalActiveLight(depth, parameters, light, lights.localSpheres[index], empty, false, false,
                                  output.offscreenFades[o], record);
            out.lights.push_back(record);
        }
        *offscreenCounts[pass] = static_cast<int32_t>(out.lights.size()) - first;
    }
}
