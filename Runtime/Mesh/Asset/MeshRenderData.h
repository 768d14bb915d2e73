#pragma once
// What a draw of a mesh reads: the buffers descriptor (index buffer, up to four vertex streams and
// the device declaration) and the render data a renderer captures per draw. The render data holds
// counted references to the mesh's geometry record and buffer record (and those of a mesh that adds
// streams, and the renderer's skinned-vertex buffers); copy-on-write on the mesh's side keeps what
// it holds unchanged, so the descriptors it gives may be built later, on the render thread.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/CountedReferenceRun.h"

#include <cstdint>

class Mesh;
class MeshBuffers;
class SharedMeshData;
class ShaderPropertySheet;
class SkinnedVertexBuffer;
class VertexDeclaration;

enum { kMaxMeshDrawStreams = 4 };

struct MeshDrawBuffers
{
    GfxBuffer* indexBuffer;
    uint32_t streamCount;
    VertexStream streams[kMaxMeshDrawStreams];
    VertexDeclaration* vertexDeclaration;
};

// The runs of references a fill job takes for its render data: its renderers mostly share a mesh,
// and one add per node on that mesh's records from every filling thread is what the fill would wait on.
struct MeshRenderReferenceRuns
{
    CountedReferenceTakeRun<SharedMeshData> meshData;
    CountedReferenceTakeRun<MeshBuffers> meshBuffers;
};

struct MeshRenderData
{
    SharedMeshData* meshData;
    SharedMeshData* extraMeshData;
    MeshBuffers* meshBuffers;
    MeshBuffers* extraMeshBuffers;
    int32_t rendererId;
    SkinnedVertexBuffer* skinnedVertices;
    SkinnedVertexBuffer* previousSkinnedVertices;
    // The per-draw property sheet of an instanced draw; its holder adds and drops its reference.
    ShaderPropertySheet* propertySheet;

    // References to the mesh's records (and the extra mesh's), and to each skinned buffer given.
    static void Init(MeshRenderData& renderData, Mesh& mesh, Mesh* extraStreamsMesh, int32_t rendererId,
                     SkinnedVertexBuffer* skinnedVertices, SkinnedVertexBuffer* previousSkinnedVertices);
    // The same without skinned buffers, the mesh's two references counted into the runs (the extra
    // mesh's taken one by one).
    static void Init(MeshRenderData& renderData, Mesh& mesh, Mesh* extraStreamsMesh, int32_t rendererId,
                     MeshRenderReferenceRuns& runs);
    // Drops every reference Init took.
    static void Release(MeshRenderData& renderData);
};

// The descriptor and the submesh's range from captured render data (nothing is uploaded); false,
// with the range untouched, when there is nothing to draw from. The submesh index is clamped to the
// last submesh; a mesh without submeshes gives an empty range.
bool GetVertexStreamsForDraw(const MeshRenderData& renderData, uint32_t requestedChannels, uint32_t subMesh,
                             MeshDrawBuffers& out, DrawBuffersRange& range, bool skipIndexBuffer);
// The same for a skinned renderer: its skinned vertices replace the first stream, and with
// withPreviousPositions last frame's skinned vertices reach the shader as the normal channel.
bool GetSkinnedVertexStreamsForDraw(const MeshRenderData& renderData, uint32_t requestedChannels, MeshDrawBuffers& out,
                                    bool skipIndexBuffer, bool withPreviousPositions);
