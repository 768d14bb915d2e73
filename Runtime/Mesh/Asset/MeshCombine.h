#pragma once
// Merging meshes, each placed by its own matrix, into one target mesh: vertices concatenated
// channel by channel (transformed when asked), triangles re-based into one submesh or one per
// input, skins concatenated with re-based bone indices. The script call uses the whole operation;
// static batching uses the vertex half and the index half apart. Main thread.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class Mesh;

struct CombineInstance
{
    Mesh* mesh = nullptr;
    // Extra vertex streams: each channel it has replaces that channel of the mesh.
    Mesh* streamsMesh = nullptr;
    int32_t subMeshIndex = 0;
    Matrix4x4f transform = Matrix4x4f::kIdentity;
    // (scale u, scale v, offset u, offset v) for texture coordinate sets 1 and 2.
    Vector4f lightmapScaleOffset = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    Vector4f realtimeLightmapScaleOffset = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    // The input's first vertex in the target, for the index half when the caller asks for it.
    int32_t vertexOffset = 0;
};

// The combined vertices are addressed by 16-bit indices.
constexpr uint32_t kMaxCombinedVertices = 65535;

// The whole operation with its checks and messages; the target stays unchanged when it refuses.
void CombineMeshes(const CombineInstance* instances, size_t count, Mesh& target, bool mergeSubMeshes,
                   bool useMatrices);
// The target's vertex data, name and skin from the usable inputs; false (target unchanged) when
// they hold more vertices than 16-bit indices reach.
bool CombineMeshVertices(const CombineInstance* instances, size_t count, const char* name, Mesh& target,
                         bool useMatrices);
// The target's submeshes and indices from the usable inputs.
void CombineMeshIndices(const CombineInstance* instances, size_t count, Mesh& target, bool mergeSubMeshes,
                        bool useVertexOffsets);
// One input's re-based indices written to out (room for its triangles); how many. A mirroring
// transform reverses their order. runningVertexCount advances by the input's vertices unless
// useVertexOffset.
uint32_t AppendInstanceTriangles(dynamic_array<uint32_t>& scratch, const CombineInstance& instance,
                                 bool useVertexOffset, uint32_t& runningVertexCount, uint16_t* out);
