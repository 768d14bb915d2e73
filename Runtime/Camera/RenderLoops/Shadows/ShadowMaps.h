#pragma once
// A light's shadow map for one camera render, in two steps. While a render loop prepares its
// lights, StartShadowMapJob sizes the map, picks its format and cascades, turns the light's culled
// casters into render nodes and starts the set-up job that fits the light's projections and puts
// each caster into its cascades. When the loop reaches the light, RenderShadowMap takes a
// temporary "Shadowmap" texture, waits for the set-up and has device render jobs draw the casters
// into it.
//
// Both calls on the main thread; the set-up on a job worker; the render jobs on the device's job
// contexts when graphics jobs are on. The job is a render job object handed to the device as user
// data, so a threaded device's reference keeps it alive while its workers draw.

#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/Culling/ShadowCasterCulling.h"
#include "Runtime/Camera/Culling/ShadowMapJobData.h"
#include "Runtime/Camera/Culling/ShadowProjectionFitting.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Utilities/dynamic_array.h"

struct ActiveLight;
struct CameraCullData;
class RenderTexture;
class SharedLightData;
struct ShaderPassContext;

class ShadowMapJob : public RenderJobObject
{
public:
    // One reference; the light referenced too (label TempJobAlloc, 16-byte aligned).
    static ShadowMapJob* Create(SharedLightData& light, const CameraCullingParameters& camera);
    ~ShadowMapJob() override;

    SharedLightData* light;
    // 0 close fit, 1 stable fit.
    int32_t projection;
    int mapWidth;
    int mapHeight;
    bool cube;
    int resolutionShift;
    int32_t customResolution;
    float nearPlaneOffset;
    int32_t format;
    // What the casters' bounds grow to while the set-up job runs, and what the caller passed.
    MinMaxAABB casterBounds;
    MinMaxAABB receiverBounds;
    CameraCullingParameters camera;
    dynamic_array<ShadowCasterEntry> casters;
    dynamic_array<ShadowCasterSubEntry> subEntries;
    // Copied from the light by the set-up job.
    int32_t lightType;
    float range;
    int32_t shadowType;
    float bias;
    float normalBias;
    Vector3f lightPosition;
    Vector3f lightAxisZ;
    RenderNodeQueue queue;
    Matrix4x4f worldToShadow[4];
    JobToken setupToken;
    ShadowSplit splits[4];
    // Centre and squared radius per split.
    Vector4f splitSpheres[4];
    float splitDistances[5];
    float splitFractions[5];
    ShadowAtlasLayout layout;
    int splitCounter;
    int splitCount;
    Matrix4x4f faceViews[6];
    Matrix4x4f faceProjections[6];
    Vector3f faceForwards[6];
    Matrix4x4f spotView;
    Matrix4x4f spotProjection;
    bool cascadesAllowed;
    bool reversedDepth;
    int32_t qualityShadows;
    float qualityShadowDistance;

private:
    ShadowMapJob(SharedLightData& light, const CameraCullingParameters& camera);
};

// The job for a shadowed light, or null (nothing logged) when its caster bounds are empty, it has
// no culled casters, or the device cannot render its map. casterBounds are the receivers' bounds,
// grown by the caller. The caller releases the job.
ShadowMapJob* StartShadowMapJob(CameraCullData& cullData, const ActiveLight& light, const MinMaxAABB& casterBounds);
// Fits the projections and sorts the casters into splits; the job's set-up token guards it.
void ShadowMapSetupJob(void* job);
// The drawn map, a temporary texture the caller returns to the pool; null when none can be had.
RenderTexture* RenderShadowMap(ShadowMapJob& job, ShaderPassContext& state);
// The device render job of one record of RenderShadowMap.
void ShadowMapRenderJob(RenderJobData* data, RenderJobObject* job);
