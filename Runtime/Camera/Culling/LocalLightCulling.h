#pragma once
// The local lights' part of a camera's light culling: the spot and point lights of the cull, their
// screen rectangles and depth flags, the visibility job (planes, off-screen reach, occlusion) and
// the active-light records it leaves, on screen then off screen, with the light-culling callbacks
// between the passes. The directional lights and the light records live with the lights
// (ActiveLights.h).
//
// The job reads the gathered lights and writes only its output; records are made on the main
// thread.

#include "Runtime/Camera/Lighting/ActiveLights.h"

struct CameraCullData;
struct JobToken;
struct SceneCullingParameters;

// How local light records are placed in depth: the camera's view axis as a plane, its far distance,
// and whether shadows can be seen at all (the shadow distance lies beyond the near plane).
struct LightCullingDepthContext
{
    Vector3f planeNormal;
    float planeOffset;
    float farDistance;
    bool shadowsPossible;
};

// What the visibility job of the local lights leaves for AddLocalActiveLights. Per local light (by
// its index in the gathered list): the eye mask (bit i: eye i has a non-empty rectangle) and two
// rectangles. The visible and off-screen index lists (with the off-screen fades) are compacted at
// the front by the job's combine step.
struct LocalLightCullingOutput
{
    dynamic_array<uint8_t> eyeMasks{kMemTempJobAlloc};
    dynamic_array<Rectf> screenRects{kMemTempJobAlloc};
    dynamic_array<int32_t> visible{kMemTempJobAlloc};
    dynamic_array<int32_t> offscreen{kMemTempJobAlloc};
    dynamic_array<float> offscreenFades{kMemTempJobAlloc};
    // With occlusion culling: per light its shadow flag as the occlusion test reads it.
    dynamic_array<int32_t> occlusionFlags{kMemTempJobAlloc};
    int32_t visibleCount = 0;
    int32_t offscreenCount = 0;
};

enum
{
    kLocalLightCullingMinimumPerBatch = 16,
};

// Sizes the output for the lights and schedules the visibility job after the dependency (run at once
// without a job pool); nothing is scheduled for no lights. cullResults gives the occlusion state
// and may be null; with an occlusion query running, the dependency must include its token, since
// the job reads the query's result and flag. The lights, spheres, parameters and output must stay
// until the token is done.
void ScheduleLocalLightCulling(JobToken& token, const CameraCullData* cullResults,
                               const SceneCullingParameters& parameters, const CullableLights& lights,
                               LocalLightCullingOutput& output, const JobToken& dependency);
// The screen rectangle of a spot or point light per eye, in normalised viewport coordinates, all
// zero for an eye it covers nothing of; the eye mask has bit i set for a non-empty eye i.
void ComputeLightScreenRects(const SceneCullingParameters& parameters, const SharedLightData& light, Rectf rects[2],
                             uint8_t& eyeMask);
// The depth context of a camera's culling parameters.
LightCullingDepthContext MakeLightCullingDepthContext(const SceneCullingParameters& parameters);
// The on-screen spot then point records, each pass followed by the light-culling callbacks, then the
// off-screen spot and point records. Visible lights with an empty eye mask are moved to the
// off-screen list (fade 1), so output changes.
void AddLocalActiveLights(CameraCullData* cullResults, const SceneCullingParameters& parameters,
                          const CullableLights& lights, LocalLightCullingOutput& output, ActiveLights& out);
// The record of one spot or point light, a reference taken; rects holds one or two eyes.
void SetupLocalActiveLight(const LightCullingDepthContext& depth, const SceneCullingParameters& parameters,
                           SharedLightData& light, const Sphere& sphere, const Rectf* rects, bool stereo, bool visible,
                           float fade, ActiveLight& out);
