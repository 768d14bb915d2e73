#pragma once
// The occlusion module as the renderer scene, camera culling and the occlusion data asset reach it,
// through GetOcclusionInterface (Player/Hooks). The module is optional: every caller skips occlusion
// when the pointer is null. The module owns nothing between calls but the handles it gives out, and
// each handle goes back to it for release.
//
// Threads: loading, releasing, portal states and making or freeing visibilities and shadow cullers
// run on the main thread; the queries, the merge and the box, sphere, light and shadow tests run in
// culling jobs, each writing only its own visibility, slice or output list.

#include "Runtime/Allocator/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

struct AABB;
struct IndexList;
struct Matrix4x4f;
struct Plane;
struct Sphere;
struct Vector3f;

// Opaque handles made by the module.
struct OcclusionData;
struct OcclusionVisibility;
struct OcclusionBuffer;
struct OcclusionShadowCuller;

// What one camera's occlusion queries read. The first six culling planes are the frustum's; any
// further ones are handed to the module as extra planes.
struct OcclusionQueryParameters
{
    const Matrix4x4f* clipMatrix;
    const Vector3f* cameraPosition;
    const Plane* cullingPlanes;
    int32_t cullingPlaneCount;
    const OcclusionData* occlusionData;
    const uint32_t* portalStates;
    // Handed to each query unchanged; null on every path of the player.
    void* queryHook;
    uint32_t extraQueryFlags;
    float queryScalar;
};

// Local light culling of one job: the range handed to CullLocalLights is a slice of lightIndices
// that frustum culling already reduced.
struct OcclusionLightCullData
{
    const OcclusionQueryParameters* parameters;
    bool useOcclusionCulling;
    const OcclusionVisibility* visibility;
    const Sphere* lightSpheres;
    int32_t lightCount;
    // One per light; a light with a non-zero flag goes through the cluster test.
    const int32_t* lightFlags;
    int32_t* lightIndices;
};

// Shadow-caster culling of one light and one scene list: scene list 0 asks the module for the
// static casters of the job's slice, any other list tests the boxes of the job's range.
struct OcclusionShadowCullData
{
    const OcclusionQueryParameters* parameters;
    const OcclusionShadowCuller* culler;
    int32_t sceneList;
    const AABB* sceneListBounds;
    int32_t* casterIndices;
};

// Where the portal states find the portals of the loaded scenes. The scene side installs it; without
// it (or when it finds no data) the data has no portal states and every gate stays open.
struct OcclusionPortalSource
{
    // The static renderer count T of the data slot 24's settings name, and the combined portal
    // table of instance ids (0 = none), valid until release; false when there is no such data.
    bool (*gather)(int32_t& staticRendererCount, const int32_t*& portalTable, int32_t& portalTableSize, void* userData);
    void (*release)(void* userData);
    // The portal the instance id names, when it is in memory (nothing is loaded): its portal index
    // becomes gate and *open its culling open state; false when there is no such portal.
    bool (*assign)(int32_t instanceID, int32_t gate, bool& open, void* userData);
    void* userData;
};
void SetOcclusionPortalSource(const OcclusionPortalSource* source);
const OcclusionPortalSource* GetOcclusionPortalSource();

class Renderer;

// Where the renderer scene's static rebuild finds its occlusion data and static renderers. The side
// that owns the occlusion culling settings installs it; without it every renderer stays dynamic.
struct OcclusionStaticSceneSource
{
    // The loaded data slot 24's settings name and the combined static-renderer table of instance
    // ids (0 = none), valid until release; false when there is no such data.
    bool (*gather)(const OcclusionData*& data, const int32_t*& staticRenderers, int32_t& staticRendererCount, void* userData);
    void (*release)(void* userData);
    // The renderer the instance id names when it is in memory (nothing is loaded), else null.
    Renderer* (*findRenderer)(int32_t instanceID, void* userData);
    void* userData;
};
void SetOcclusionStaticSceneSource(const OcclusionStaticSceneSource* source);
const OcclusionStaticSceneSource* GetOcclusionStaticSceneSource();

class OcclusionInterface
{
public:
    // Null for a null pointer or no bytes (silently); else the module keeps its own copy. A block it
    // does not accept logs "Loading deprecated Occlusion Culling is not supported. Please rebake the
    // occlusion culling data." and gives null.
    virtual OcclusionData* LoadOcclusionData(const void* bytes, size_t byteCount) = 0;
    virtual void ReleaseOcclusionData(OcclusionData* data) = 0;
    // The size of the kept block: GetOcclusionDataBytes gives what a saver writes back.
    virtual size_t GetOcclusionDataSize(const OcclusionData* data) = 0;
    virtual int32_t GetStaticObjectCount(const OcclusionData* data) = 0;
    // The object's slot in the combined static-renderer table; -1 when it has none.
    virtual int32_t GetStaticObjectUserId(const OcclusionData* data, int32_t object) = 0;
    virtual OcclusionShadowCuller* CreateShadowCuller() = 0;
    virtual void ReleaseShadowCuller(OcclusionShadowCuller* culler) = 0;
    virtual OcclusionBuffer* GetOcclusionBuffer(OcclusionVisibility* visibility) = 0;
    // Visible objects over indexBuffer (capacity: the static object count), or over a buffer of its
    // own (label TempJobAlloc) when null; everything else with the label.
    virtual OcclusionVisibility* CreateVisibility(const OcclusionData* data, int32_t* indexBuffer, MemoryLabel label) = 0;
    virtual void ReleaseVisibility(OcclusionVisibility* visibility, bool freeIndexBuffer, MemoryLabel label) = 0;
    virtual void SetPortalState(const OcclusionData* data, uint32_t* portalStates, uint32_t portalIndex, bool open) = 0;
    // One bit a gate, set = open, (gates + 31) / 32 words (label Culling, freed by the caller); null
    // without gates or portals.
    virtual uint32_t* CreatePortalStates(const OcclusionData* data) = 0;
    // count is the slice's count on entry and what stays of it on return.
    virtual void CullLocalLights(const OcclusionLightCullData& data, int32_t first, int32_t& count) = 0;
    // The casters kept, written from casterIndices[first].
    virtual int32_t CullShadowCasters(const OcclusionShadowCullData& data, int32_t first, int32_t count, int32_t batchCount,
                                      int32_t jobIndex) = 0;
    // visibilities[0] is the camera's, whose objects lie over visibleStatic's buffer; the others'
    // objects and clusters are appended, first occurrence kept, and their buffers joined in.
    virtual void MergeVisibilities(IndexList& visibleStatic, const OcclusionData* data, OcclusionVisibility* const* visibilities,
                                   int32_t count) = 0;
    // True when the query could not run (non-finite camera): that cull goes without occlusion.
    virtual bool QueryPortalVisibility(OcclusionVisibility* visibility, const OcclusionQueryParameters& parameters,
                                       uint32_t queryFlags, int32_t jobIndex, int32_t jobCount) = 0;
    virtual int32_t PrepareShadowCuller(OcclusionShadowCuller* culler, const OcclusionVisibility* cameraVisibility,
                                        const OcclusionQueryParameters& parameters, const Vector3f& lightDirection,
                                        const Vector3f* receiverBoxes, int32_t receiverBoxCount) = 0;
    // Keeps, in order at the front, the indices whose boxes pass.
    virtual void CullBoxesAgainstOcclusion(const AABB* boxes, const OcclusionBuffer* buffer, IndexList& list) = 0;
    // Passing spheres get the mask ORed into their flag byte; failing ones lose it only with clear.
    virtual void CullSpheresAgainstOcclusion(const Sphere* spheres, const OcclusionBuffer* buffer, int32_t first, int32_t end,
                                             uint8_t* flags, uint8_t mask, bool clearHidden) = 0;
    // The kept block itself. A handle is a pointer, not the block, so the saver reads the block here
    // rather than at the handle's address.
    virtual const void* GetOcclusionDataBytes(const OcclusionData* data) = 0;

protected:
    ~OcclusionInterface() = default;
};
