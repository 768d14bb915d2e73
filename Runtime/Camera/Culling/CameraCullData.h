#pragma once
// Everything one camera's cull produces and its render loops consume: the visible lists of the five
// scene lists, the renderers that want "OnWillRenderObject" and the visible renderers by type, the
// active lights with their shadow records, the culling parameters, and the job tokens that guard all
// of it. The render manager makes one per camera; the camera fills the parameters and calls
// CullScene; Release frees the results.
//
// Main thread; jobs write only the parts their token guards.

#include "Runtime/Camera/SceneCulling/CullingTypes.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/SceneCulling/OcclusionInterface.h"
#include "Runtime/Camera/SceneCulling/SceneCulling.h"
#include "Runtime/Camera/Culling/ShadowCasterCulling.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class RenderNodeQueue;
struct RenderNodeFillContext;
struct SceneNode;
struct SharedRenderData;

enum
{
    // Per-type lists, one per renderer type 0 to 9.
    kRendererTypeListCount = 10,
};

// A visible renderer found by the gathering: its scene list and its index there. The after-culling
// notifications may remove or destroy renderers, so the renderer is read from its node only when it
// is called, and a node pending removal is passed over.
struct CulledRendererEntry
{
    int32_t listIndex;
    int32_t nodeIndex;
};

// Shadow culling of one shadow-casting active light.
struct ShadowCullRecord
{
    int32_t lightIndex;
    IndexList lists[kSceneListCount];
    JobToken token;
    // From the occlusion backend; null without occlusion.
    void* occlusionShadowCuller;
    // The camera's with the light's caster planes; its packed planes point into itself, so the
    // records must not move while their jobs run (the light culling reserves them up front).
    SceneCullingParameters parameters;
};

struct CameraCullData
{
    JobToken occlusionToken;
    JobToken visibilityToken;
    IndexList visible[kSceneListCount];
    // Set by the camera when it uses occlusion culling; the occlusion query's combine step clears it
    // when the query fails.
    bool useOcclusionCulling;
    // Set when the occlusion query went to the job workers: until the occlusion token completes the
    // flag above is its combine step's, and what is scheduled on this thread after the query takes
    // the flag as the camera set it and leaves reading it to jobs that run after the token.
    bool occlusionQueryInJobs;
    void* occlusionVisibility;
    // What the occlusion queries read: PrepareOcclusion names the data and the portal states, the
    // camera its clip matrix; the query jobs add the position and planes of the parameters.
    OcclusionQueryParameters occlusionQuery;
    // While the visibility lives the cull holds the registry's occlusion data and portal states.
    bool holdsOcclusionData;
    JobToken gatheringToken;
    // Visible renderers whose node has the will-render flag, in scene-list then visible order.
    dynamic_array<CulledRendererEntry> willRender{kMemTempJobAlloc};
    // Visible renderers of renderer type 0 to 9, filled only for types with callbacks.
    dynamic_array<CulledRendererEntry> perType[kRendererTypeListCount]{
        dynamic_array<CulledRendererEntry>(kMemTempJobAlloc), dynamic_array<CulledRendererEntry>(kMemTempJobAlloc),
        dynamic_array<CulledRendererEntry>(kMemTempJobAlloc), dynamic_array<CulledRendererEntry>(kMemTempJobAlloc),
        dynamic_array<CulledRendererEntry>(kMemTempJobAlloc), dynamic_array<CulledRendererEntry>(kMemTempJobAlloc),
        dynamic_array<CulledRendererEntry>(kMemTempJobAlloc), dynamic_array<CulledRendererEntry>(kMemTempJobAlloc),
        dynamic_array<CulledRendererEntry>(kMemTempJobAlloc), dynamic_array<CulledRendererEntry>(kMemTempJobAlloc)};
    ActiveLights activeLights;
    dynamic_array<ShadowCullRecord> shadowRecords{kMemTempJobAlloc};
    SceneCullingParameters parameters;
    // One per LOD set, as the camera's LOD selection left them; parameters.lodData points here.
    dynamic_array<LODDataSet> lodDataArrays{kMemTempJobAlloc};
    // Scene list 4's storage, filled through the terrain interface.
    dynamic_array<SceneNode> terrainRenderables{kMemTempJobAlloc};
    dynamic_array<AABB> terrainBounds{kMemTempJobAlloc};
    // Null unless the camera culls shadow casters; then points at shadowCull, filled from
    // shadowCamera.
    ShadowCullData* shadowCullData;
    CameraCullingParameters shadowCamera;
    ShadowCullData shadowCull;
    JobToken shadowCasterToken;
    dynamic_array<int32_t> shadowCasterIndices{kMemTempJobAlloc};
    int32_t replacementShader;
    // -1 = none.
    int32_t replacementTag;
    bool culled;
    // Per visible list, flag bits that include those of all its nodes (0xFF until a cull narrows
    // them): gathering skips a list none of whose nodes will render when no type has callbacks.
    // Kept in the padding before the pointer, so that no other field moves.
    uint8_t visibleNodeFlags[kSceneListCount] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Made on first use by GetSharedRenderData.
    SharedRenderData* sharedRenderData;

    // Every pointer, count and token 0, every flag false, the replacement tag -1.
    void Init();
    // Zeroes the light counts. With the occlusion module, occlusion data and the camera's occlusion
    // flag, visible list 0 gets room for the data's static objects and the occlusion visibility is
    // made over it. Otherwise the visibility is null, the flag is cleared (the static renderers are
    // then culled by the planes) and AllocateVisibleLists gives list 0 room for the static list.
    void PrepareOcclusion(const void* occlusionData, const uint32_t* portalStates = nullptr);
    // Visible list i gets room for every entry of scene list i (list 0 only without occlusion
    // visibility; a static list larger than the visibility's room culls without occlusion).
    void AllocateVisibleLists(const SceneList lists[kSceneListCount]);
    void WaitForJobs();
    // Waits for the jobs, then frees every result; Init state afterwards.
    void Release();
    // Made and filled on the first call (visible renderers into the first queue, the active lights
    // copied, the per-object light jobs scheduled); the same data on every later call.
    SharedRenderData* GetSharedRenderData();
    void ReleaseSharedRenderData();
    // The render-node fill of the visible lists (RenderNodeQueue.h); FillRenderNodeQueue schedules and
    // completes at once. Nodes pending removal and null renderers are passed over.
    RenderNodeFillContext* ScheduleRenderNodeFill(RenderNodeQueue& queue, uint32_t flags);
    void FillRenderNodeQueue(uint32_t flags, RenderNodeQueue& queue);
};
