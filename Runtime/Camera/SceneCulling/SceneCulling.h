#pragma once
// The per-node tests that decide which entries of a scene list a camera sees. Each list filter keeps
// the surviving indices in their previous order at the front of the list and sets its count: the
// culling jobs run them on worker threads over their own slice of an index array, so they compact in
// place and never allocate.

#include "Runtime/Camera/LODDataSet.h"
#include "Runtime/Camera/SceneCulling/CullingTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/PlaneSetVisibility.h"
#include "Runtime/Math/Sphere.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

struct ShadowCullData;

enum
{
    kCullingLayerCount = 32,
    kMaxCullingPlanes = 10,
    kMaxPackedCullingPlaneBlocks = (kMaxCullingPlanes + 3) / 4,
    // The far plane's index among the culling planes.
    kFarCullingPlane = 5,
};

enum LayerCullMode : int32_t
{
    kLayerCullNone = 0,
    kLayerCullPlanar = 1,
    kLayerCullSpherical = 2,
};

// Per LOD set of the scene, as the camera's LOD selection left it.
struct LODDataArray
{
    const LODDataSet* sets;
    uint32_t count;
};

// May shorten `visible` (indices into nodes and bounds); runs on the batch's worker thread.
typedef void (*CullingBatchFilter)(const SceneNode* nodes, const AABB* bounds, IndexList& visible, void* userData);

// What the camera hands its cull: planes, mask, layer distances, LOD data, the scene lists, and the
// values the after-culling steps and light culling read. The packed planes of SetCullingPlanes live
// inside the parameters, so a copy must call it again (or point packedPlanes at its own storage).
struct SceneCullingParameters
{
    SceneList renderers[kSceneListCount];
    Plane cullingPlanes[kMaxCullingPlanes];
    int32_t cullingPlaneCount;
    PlaneBlock packedPlaneStorage[kMaxPackedCullingPlaneBlocks];
    // 16-byte aligned blocks of four planes; the count is a multiple of four (0 tests nothing).
    const PlaneBlock* packedPlanes;
    int32_t packedPlaneCount;
    // The camera's far plane: its normal orients the planar layer distances.
    Plane farPlane;
    uint32_t cullingMask;
    float layerCullDistances[kCullingLayerCount];
    int32_t layerCullMode;
    Vector3f cameraPosition;
    // The camera's culling matrix (projection times view): the occlusion queries' clip matrix.
    Matrix4x4f cullingMatrix;
    LODDataArray lodData;
    CullingBatchFilter batchFilter;
    void* batchFilterUserData;
    // Per-type renderer callbacks receive it with the camera.
    Matrix4x4f worldToCameraMatrix;
    // Set by the camera when its cull also culls lights and shadows.
    bool cullLights;
    // The camera's effective rendering path, 0 to 3.
    int32_t renderingPath;
    // The current quality level's shadows setting (0 = none).
    int32_t qualityShadows;

    // What light culling reads of the camera: its view axis and clip distances place local lights
    // in depth, the eyes' view-projection matrices give their screen rectangles (two eyes only for
    // stereo), and the shadow distance and optional culling sphere decide whether shadows matter; with
    // the sphere a light's bounds must also lie in the camera's shadow culling volume (null when the
    // camera culls no shadow casters).
    Vector3f viewDirection;
    float nearPlaneDistance;
    float farPlaneDistance;
    float shadowDistance;
    bool stereo;
    Matrix4x4f eyeViewProjection[2];
    bool useShadowCullingSphere;
    Sphere shadowCullingSphere;
    const ShadowCullData* shadowCullVolume;

    // Stores up to kMaxCullingPlanes planes (more are cut), packs them, takes the far plane when
    // there is one, stores the mask and clears the layer cull mode (the camera sets it afterwards).
    void SetCullingPlanes(uint32_t mask, const Plane* planes, int32_t count);
};

// Keeps the indices keep(index) accepts at the front of the list, in their order, and sets its count.
// Every index is written and the write position advances only for kept ones: culling keeps about
// as many as it drops in no predictable pattern, and a branch per entry would mostly mispredict.
template<class Keep>
void CompactIndexList(IndexList& list, Keep keep)
{
    int32_t* indices = list.indices;
    const int32_t count = list.count;
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t index = indices[i];
        indices[kept] = index;
        kept += keep(index) ? 1 : 0;
    }
    list.count = kept;
}

// Layer in the culling mask, renderer present, no removal pending, and no LOD group or a LOD mask
// sharing a bit with its group's current mask. A layer, LOD set or group outside the camera's data
// fails.
bool PassesSceneNodeFilter(const SceneCullingParameters& parameters, const SceneNode& node);
bool IsCulledByLayerDistance(int32_t layer, const AABB& box, const SceneCullingParameters& parameters);

// Writes each index i in [first, end) whose node passes the node filter to output from its start.
void FilterNodesByLayerAndLOD(const SceneCullingParameters& parameters, const SceneNode* nodes, int32_t first,
                              int32_t end, IndexList& output);
// Writes each index i in [first, end) whose box lies inside the culling planes to output from its start.
void CullBoxesByPlanes(const SceneCullingParameters& parameters, const AABB* boxes, int32_t first, int32_t end,
                       IndexList& output);
void CullListByPlanes(const SceneCullingParameters& parameters, const AABB* boxes, IndexList& list);
// FilterNodesByLayerAndLOD, CullListByPlanes and CullListByLayerDistance of [first, end) into
// output, the same indices in the same order, in one pass over the boxes. Answers flag bits that
// include those of every kept node (possibly more, 0xFF when it did not look), so that a later step
// can skip the list when no kept node has a flag it wants.
uint8_t CullRangeByNodesPlanesAndDistance(const SceneCullingParameters& parameters, const SceneNode* nodes,
                                       const AABB* boxes, int32_t first, int32_t end, IndexList& output);
void CullListByLayerDistance(const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* boxes,
                             IndexList& list);
// The node filter and the layer distance test in one pass: for entries whose visibility came from
// elsewhere (the occlusion query).
void FilterNodesAndLayerDistance(const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* boxes,
                                 IndexList& list);
