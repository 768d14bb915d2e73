#pragma once
// The shared routines that turn "draw this mesh now" or "draw this many procedural vertices" into
// device calls, and the draw and clean-up callbacks that mesh and line render nodes carry in their
// kind words. None of them selects a shader pass: the caller has applied one and passes the
// channels it requires (what the pass application returned; null lets the device take the
// program's). All run on the thread that owns the calling thread's current device and do nothing
// without one.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Mesh/DynamicGeometry.h"

#include <cstdint>

class GfxDevice;
class InstancingLayout;
class Mesh;
class RenderNodeQueue;
struct Matrix4x4f;
struct MeshDrawBuffers;
struct Quaternionf;
struct SubMesh;
struct Vector3f;

// The kind words of mesh and line render nodes: the data pointer, the draw callback, the batch
// draw callback, the clean-up callback (kRenderNodeCleanupKindWord) and the batch flags.
enum
{
    kRenderNodeDataKindWord = 0,
    kRenderNodeDrawKindWord = 1,
    kRenderNodeBatchDrawKindWord = 3,
    kRenderNodeBatchFlagsKindWord = 5,
};

// One node of a batch draw: the node index, then a word the batch's owner uses (the subset index).
struct RenderNodeBatchEntry
{
    int32_t nodeIndex;
    int32_t subsetIndex;
};

struct RenderNodeBatch
{
    const RenderNodeBatchEntry* entries;
    int32_t count;
    // The run may be merged into dynamic geometry.
    bool allowDynamicBatching = false;
    // The applied pass's layout when the run draws instanced; null otherwise.
    const InstancingLayout* instancing = nullptr;
};

// What a line or trail renderer points its node's data word at: the transient geometry it wrote,
// and the node's vertices in it.
struct LineRenderNodeData
{
    DynamicGeometryChunk handle;
    uint32_t firstVertex;
    uint32_t vertexCount;
};

typedef void (*RenderNodeDrawFunction)(RenderNodeQueue& nodes, int nodeIndex, const uint32_t* channels, int subsetIndex);
typedef void (*RenderNodeBatchDrawFunction)(RenderNodeQueue& nodes, const RenderNodeBatch& batch, const uint32_t* channels);

// Channels of the line vertex format: position, colour, first texture coordinate (24 bytes).
enum : uint32_t { kLineVertexChannels = 13, kLineVertexStride = 24 };

// One submesh from a filled descriptor. The index is clamped to the last submesh (unsigned, so a
// negative one selects it too), 0 without submeshes; a submesh without vertices draws nothing.
void DrawSubMesh(const MeshDrawBuffers& setup, Mesh& mesh, const uint32_t* channels, uint32_t subMeshIndex);
// With the world matrix and type set for the draw and the previous world matrix restored after it.
// Submesh -1 draws every submesh, the descriptor filled anew for each. A mesh without device
// buffers draws nothing.
void DrawMeshWithWorldMatrix(const uint32_t* channels, Mesh& mesh, const Matrix4x4f& matrix, int subMeshIndex,
                             int transformType);
// The rotation's matrix with the position as translation, transform type 0.
void DrawMeshNowPose(const uint32_t* channels, Mesh& mesh, const Vector3f& position, const Quaternionf& rotation,
                     int subMeshIndex);
// The matrix as given, transform type 1 (the winding is never inverted).
void DrawMeshNowMatrix(const uint32_t* channels, Mesh& mesh, const Matrix4x4f& matrix, int subMeshIndex);
// With a second mesh's streams appended; the world matrix stays as the caller set it.
void DrawMeshWithStreams(const uint32_t* channels, Mesh& mesh, int subMeshIndex, Mesh* streamsMesh);
// Submesh 0; the world matrix stays as the caller set it.
void DrawMeshFirstSubMesh(const uint32_t* channels, Mesh& mesh);
// Every submesh through the mesh's own buffers; the world matrix stays as the caller set it.
void DrawMeshImmediate(const uint32_t* channels, Mesh& mesh);

// The mesh node callbacks: the node's data word points at a MeshRenderData.
void DrawMeshRenderNode(RenderNodeQueue& nodes, int nodeIndex, const uint32_t* channels, int subsetIndex);
// The multi-node callback of every renderer kind that draws a mesh. A run with an instancing layout
// draws whole through RenderNodesInstanced. Otherwise the first node's property sheet serves the
// run, the channels between the lowest and the highest colour or texture coordinate are widened to
// a contiguous run, nodes of renderer types 2 to 8 and nodes without streams are skipped; consecutive
// static-batch nodes of one batching key (kindData), topology, index buffer and provided channels
// draw with DrawStaticBatchRanges (up to 64,000 indices a draw); every other node draws alone with
// its matrix through its own draw callback (kRenderNodeDrawKindWord).
void RenderMeshNodeBatch(RenderNodeQueue& nodes, const RenderNodeBatch& batch, const uint32_t* channels);
// One DrawBuffers call over the pairs' submeshes (each pair's index clamped to the last) with the
// matrix and transform type 0: a submesh that follows the previous one in the index buffer with the
// same triangle or quad topology extends its range. Strips under a tessellation stage and quads
// otherwise draw from their triangle-list copies. Up to 62 pairs keep their ranges on the stack.
void DrawStaticBatchRanges(GfxDevice& device, const Matrix4x4f& worldMatrix, const SubMesh* subMeshes,
                           uint32_t subMeshCount, const MeshDrawBuffers& streams, const RenderNodeBatchEntry* pairs,
                           int32_t count, const uint32_t* channels);
// Drops every reference the node's MeshRenderData holds.
void ReleaseMeshRenderNode(RenderNodeQueue& nodes, int nodeIndex);

// The line node callbacks: the node's data word points at a LineRenderNodeData (null: nothing).
// Both draw with the identity world matrix; the batch draws every node with the first node's
// geometry handle in one call, with the last node's property sheet in effect. Up to 99 nodes keep
// their ranges on the stack.
void DrawTransientGeometryNode(RenderNodeQueue& nodes, int nodeIndex, const uint32_t* channels);
void DrawTransientGeometryNodes(RenderNodeQueue& nodes, const RenderNodeBatch& batch, const uint32_t* channels);
// The line vertex format's layout; null until the static formats are resolved.
class VertexLayout* GetLineVertexLayout();

// Geometry the shader makes from vertex and instance ids. Two or more instances need instancing,
// indirect draws instancing and indirect drawing and a buffer; otherwise an error is logged and
// nothing drawn. While the device counts statistics each draw counts as a draw call and a
// procedural draw with its vertices (indirect draws count 1 each: the real counts are on the GPU).
void DrawProcedural(int topology, int vertexCount, int instanceCount);
void DrawProceduralIndexed(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount);
void DrawProceduralIndirect(int topology, ComputeBufferID argumentsBuffer, uint32_t argumentsOffset);
void DrawProceduralIndexedIndirect(int topology, GfxBuffer* indexBuffer, ComputeBufferID argumentsBuffer,
                                   uint32_t argumentsOffset);
