#pragma once
// The project's occlusion kit: precomputed visibility over a baked data block of clusters (boxes of
// space), gates between them (portals that can be opened and closed) and static objects that live in
// one cluster each. The engine's occlusion module (the culling backend) is its only user and this is
// the only header it sees; the block's layout lives in OcclusionDataFormat.h for the fixture writer.
//
// Every answer is conservative: occlusion only ever removes work, never adds a visible thing. With
// the camera outside every cluster, every cluster counts as visible; box and sphere tests against an
// occlusion buffer pass.
//
// Threads: loading and releasing data, making and freeing visibilities, buffers and shadow cullers
// happen on the main thread. Queries run on culling workers; each worker has its own Query and its
// own outputs (a query keeps scratch space, so it is not shared), and reads the data and the gate
// states without locks.

#include "Runtime/Allocator/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

struct Matrix4x4f;
struct MinMaxAABB;
struct Sphere;
struct Vector3f;

namespace OcclusionKit
{
enum Status : int32_t
{
    kStatusOk = 0,
    // Not the kit's format: foreign magic, another version, or counts, indices or size that do not
    // fit the bytes.
    kStatusInvalidData = 1,
    kStatusOutOfMemory = 2,
    // An output list too small for what the query found; the list is left empty, since a cut list
    // would hide visible things.
    kStatusOutputTooSmall = 3,
    // The camera's position or clip matrix holds a NaN or an infinity; nothing was written.
    kStatusNonFiniteCamera = 5,
};

struct Data;
struct OcclusionBuffer;
struct ShadowCuller;
struct Query;

// An int32 buffer the caller owns, its capacity and how much of it is used.
struct IndexList
{
    int32_t* indices;
    int32_t capacity;
    int32_t size;
};

// What a portal query writes: the visible static objects, the visible clusters and the occlusion
// buffer. The kit owns none of the three.
struct Visibility
{
    IndexList* objects;
    IndexList* clusters;
    OcclusionBuffer* buffer;
};

// The camera of a portal query. Extra planes are four floats each (normal, distance; kept in front).
struct Camera
{
    const Matrix4x4f* clip;
    const Vector3f* position;
    const float* extraPlanes;
    int32_t extraPlaneCount;
};

// --- data ---
// Copies the block into memory of the label and checks it whole. Gives kStatusOk with *out set, or
// another status with *out null; the caller's bytes are not kept.
Status LoadData(const void* bytes, size_t byteCount, MemoryLabel label, Data** out);
void ReleaseData(Data* data);
// The kept copy, byte-equal to what was loaded: what a saver writes back.
const void* GetDataBytes(const Data* data);
uint32_t GetDataSize(const Data* data);
int32_t GetClusterCount(const Data* data);
int32_t GetGateCount(const Data* data);
int32_t GetObjectCount(const Data* data);
// -1 for an index outside the table.
int32_t GetObjectUserId(const Data* data, int32_t object);
int32_t GetGateUserId(const Data* data, int32_t gate);
// Words of gate states for the data: one bit a gate, set = open.
int32_t GetGateStateWordCount(const Data* data);

// --- queries ---
// A query over data and gate states (null: every gate open); the hook is the caller's and is only
// kept. Null on a short allocation.
Query* CreateQuery(const Data* data, const uint32_t* gateStates, void* hook, MemoryLabel label);
void ReleaseQuery(Query* query);

// The first cluster whose box holds the point (faces included), or -1.
int32_t FindCameraCluster(const Data* data, const Vector3f& position);

// Slice `slice` of `sliceCount` of the portal visibility: the slice-th contiguous run of
// ceil(objects / sliceCount) objects, in index order, keeping those whose cluster is visible and
// whose box is in front of the camera's six clip planes and its extra planes; and the same run of
// the visible clusters. The buffer gets this slice's clusters. The slices of one camera merged in
// slice order equal the single-slice answer. Outputs are reset first.
Status QueryPortalVisibility(Query* query, const Camera& camera, int32_t slice, int32_t sliceCount, Visibility& out);

// Keeps in place, at the front, the lights whose spheres (as boxes) touch a visible cluster, or touch
// no cluster of the data at all (the data knows nothing of what they light); all of them when the
// visible-cluster list is empty. Gives how many are kept.
int32_t QueryLights(Query* query, const IndexList& visibleClusters, const Sphere* spheres, int32_t* lights, int32_t lightCount);

// --- occlusion buffers ---
OcclusionBuffer* CreateOcclusionBuffer(const Data* data, MemoryLabel label);
void ReleaseOcclusionBuffer(OcclusionBuffer* buffer);
bool IsClusterVisible(const OcclusionBuffer* buffer, int32_t cluster);
// OR of other into into. Buffers made for different data leave into seeing every cluster.
void UnionOcclusionBuffers(OcclusionBuffer* into, const OcclusionBuffer* other);
// The kit keeps no depth, so nothing can be proven hidden: both pass.
bool TestBox(const OcclusionBuffer* buffer, const MinMaxAABB& box);
bool TestSphere(const OcclusionBuffer* buffer, const Sphere& sphere);

// --- shadow cullers ---
ShadowCuller* CreateShadowCuller(MemoryLabel label);
void ReleaseShadowCuller(ShadowCuller* culler);
// Fills the culler from the camera's visibility, the direction towards the light and the receivers'
// boxes (count min/max pairs). The kit casts no volume yet, so the culler keeps every caster.
Status PrepareShadowCuller(const Query* query, ShadowCuller* culler, const Visibility& cameraVisibility, const Vector3f& lightDirection,
                           const Vector3f* receiverBoxes, int32_t receiverBoxCount);
bool TestShadowCasterBox(const ShadowCuller* culler, const MinMaxAABB& box);
// Every static object of the slice (same slicing as the portal query), appended to out.
Status QueryStaticShadowCasters(const Query* query, const ShadowCuller* culler, int32_t slice, int32_t sliceCount, IndexList& out);
}
