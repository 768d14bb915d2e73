#pragma once
// One camera's cull over the renderer scene: the visibility jobs of the five scene lists, the
// gathering of the visible renderers that want "OnWillRenderObject" or per-type callbacks, light
// culling, and on the main thread the after-culling callbacks, "OnWillRenderObject" and the per-type
// callbacks. The shared render data that the camera's render loops read is made from the results.
//
// CullScene and everything it calls back run on the main thread; the jobs it schedules read the scene
// arrays and write only their own outputs.

#include "Runtime/Camera/Culling/CameraCullData.h"
#include "Runtime/Camera/Culling/PerObjectLights.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"

class Camera;

enum
{
    kGatherMinimumPerBatch = 500,
    kGatherMaximumBatches = 16,
};

// The data one camera's render loops share, counted so that loops still drawing keep it alive.
struct SharedRenderData
{
    SharedRenderData();
    // Waits for the per-object light jobs and drops the copied lights' references.
    virtual ~SharedRenderData();
    SharedRenderData(const SharedRenderData&) = delete;
    SharedRenderData& operator=(const SharedRenderData&) = delete;

    void AddRef() { __atomic_add_fetch(&refCount, 1, __ATOMIC_RELAXED); }
    // The last release destroys the data.
    void Release();

    int32_t refCount;
    RenderNodeQueue queues[2];
    ActiveLights activeLights;
    PerObjectLightOutput perObjectLights;
};

// The cull of one camera as described above; camera may be null (the per-type callbacks then get
// null). parameters is usually cullData.parameters.
void CullScene(const SceneCullingParameters& parameters, Camera* camera, CameraCullData& cullData);
// The active lights of the view and their shadow records; with no lights and no light-culling
// callbacks both lights flags are cleared and nothing else happens.
void CullLights(const SceneCullingParameters& parameters, CameraCullData& cullData);
// For each active light in [first, end): a shadow record when both shadow flags are set and its
// light casts shadows, else shadow index -1.
void CreateShadowRecords(ActiveLights& lights, dynamic_array<ShadowCullRecord>& records, int32_t first, int32_t end);

// The gathering alone, as CullScene schedules it after the visibility token; typeHasCallbacks says
// which renderer types get per-type lists.
void ScheduleCullingGathering(JobToken& token, const JobToken& dependency, const SceneCullingParameters& parameters,
                              const bool typeHasCallbacks[kRendererTypeListCount], CameraCullData& cullData);
