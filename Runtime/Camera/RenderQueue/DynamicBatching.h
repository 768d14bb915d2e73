#pragma once
// Dynamic batching of small meshes: the vertices of a run of mesh nodes that share a pass are
// transformed into world space on job workers, written with their re-based 16-bit indices into one
// transient chunk of the device's dynamic geometry and drawn with the identity matrix, one draw a
// chunk. RenderMeshNodeBatch picks the nodes (CanDynamicBatch*); the rendering thread calls
// DynamicBatchNodes, which ends each chunk's jobs before it draws (a threaded device has its render
// thread run and wait for them). The batch holds a reference on the meshes the jobs read and hands
// it back through the device, behind the jobs.

#include "Runtime/Mesh/VertexChannels.h"

#include <cstdint>

class GfxDevice;
class RenderNodeQueue;
class SharedMeshData;
struct RenderNodeBatchEntry;
struct SubMesh;

// The limits of one collection: it stays within 16-bit indices and one chunk's index budget.
enum : uint32_t
{
    kDynamicBatchMaxVertices = 65535,
    kDynamicBatchMaxIndices = 32000,
    kDynamicBatchMaxMeshVertices = 300,
    kDynamicBatchMaxMeshChannelVertices = 900,
    kDynamicBatchMaxMeshIndices = 31999,
    kDynamicBatchMaxInstancesPerJob = 64,
    kDynamicBatchMaxJobsPerChunk = 88,
};

// The index count a job aims at: max(4000, 32000 / max(1, workers)).
uint32_t DynamicBatchJobIndexTarget(uint32_t workerCount);

// Whether the mesh data can feed the vertex transform for the batch channels: vertex data and a
// non-empty index block in memory, float positions, normals and tangents in the positions' stream,
// and the colour and texture-coordinate channels of the mask side by side in that stream in
// channel order, a whole number of words.
bool CanDynamicBatchMeshData(const SharedMeshData& data, const SubMesh& subMesh, uint32_t batchChannels);

// Draws the collection: pairs of the queue whose meshes passed the collection rule, channels the
// pass's mask (widened), batchChannels the channels both the pass wants and the first mesh has,
// firstFormats that mesh's channel formats, topology the submeshes' (quads become triangles).
// Nodes of renderer types 2 to 8 and nodes without mesh data are skipped. False, with nothing
// drawn, when the collection's totals pass the 16-bit vertex or the index limit (the caller draws
// the nodes alone); true otherwise, also when no chunk could be had.
bool DynamicBatchNodes(GfxDevice& device, RenderNodeQueue& nodes, const RenderNodeBatchEntry* pairs, int32_t count,
                       const uint32_t* channels, uint32_t batchChannels,
                       const VertexChannelFormatInfo firstFormats[kVertexChannelCount], int topology);
