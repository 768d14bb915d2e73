#pragma once
// Vertex transformation for batching: copies the vertices of small meshes into one combined vertex
// buffer while transforming them into world space, so that many meshes draw with one call. Pure
// functions over caller memory.

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mesh/VertexChannels.h"

#include <cstddef>
#include <cstdint>

struct Matrix4x4f;

// Flags of TransformVerticesInterleaved.
enum
{
    kBatchDefaultNormal = 1 << 0,     // a default normal when the source has none
    kBatchDefaultColor = 1 << 1,      // opaque white
    kBatchDefaultTexCoord = 1 << 2,   // (0, 0)
    kBatchDefaultTangent = 1 << 3,    // a default tangent when the source has none
    kBatchInverseTransposeNormals = 1 << 4,
};

// Writes count vertices densely into output: position M x (x, y, z, 1); the normal (N x source
// normal, or N's third column for a default); the default colour and texture coordinate; extraBytes
// / 4 words copied from extraSource (advancing by extraStride); the tangent (M3 x source tangent
// with its w, or M's first column with w 1 for a default). N is M's 3x3 part, inverted and
// transposed with kBatchInverseTransposeNormals. normalOffset and tangentOffset are byte offsets
// from a vertex's position, negative when the source lacks the channel. The bytes written.
size_t TransformVerticesInterleaved(void* output, const Matrix4x4f& matrix, uint32_t count, const void* source,
                                    int normalOffset, int tangentOffset, uint32_t sourceStride,
                                    const void* extraSource, uint32_t extraStride, uint32_t extraBytes,
                                    uint32_t flags);

// The size of one output vertex of TransformVerticesInterleaved for the same channels and flags.
uint32_t BatchVertexStride(bool sourceHasNormals, bool sourceHasTangents, uint32_t extraBytes, uint32_t flags);

// One source stream of TransformVerticesFromStreams: null data means the stream is absent; a
// stride of 0 repeats one value for every vertex.
struct BatchSourceStream
{
    const void* data;
    uint32_t stride;
};

// Writes count interleaved vertices at output and moves output past them: the position M x (x, y,
// z, 1), then for each present stream in this order its value: S x normal, the colour's 4 bytes,
// texcoords0 (8 bytes), texcoords1 (8 bytes), (S x tangent xyz, tangent w). S is M's 3x3 part
// divided by the length of its first column (left unscaled when that length is not above 1e-6), so
// normals and tangents assume a uniform scale. Sprite batching interleaves its vertices this way.
void TransformVerticesFromStreams(uint8_t*& output, const Matrix4x4f& matrix, uint32_t count,
                                  BatchSourceStream positions, BatchSourceStream normals, BatchSourceStream colors,
                                  BatchSourceStream texCoords0, BatchSourceStream texCoords1,
                                  BatchSourceStream tangents);

// --- Vertex channels of a batch ---

// The single-stream layout of a batch, in channel order: the wanted channels with the source's
// formats, the default channels with the default formats, the others absent. The stride.
uint32_t BuildBatchVertexLayout(uint32_t wantedMask, const VertexChannelFormatInfo sourceFormats[kVertexChannelCount],
                                uint32_t defaultMask, VertexChannelLayout outLayout[kVertexChannelCount]);

// --- Sprite vertices ---

// One vertex of a sprite mesh: the position in the sprite's units around its pivot, and the texture
// coordinate the sprite computed for it.
struct SpriteVertex
{
    Vector3f pos;
    Vector2f uv;
};
static_assert(sizeof(SpriteVertex) == 20, "sprite vertices are five packed floats");

// Writes count vertices at vertices, interleaved with the mask's channels in channel order: the
// position matrix x pos; the normal (0, 0, -1) when the mask has the normal bit (2); the colour (the
// 32-bit word as given, its bytes in memory order); the first texture coordinate uv; the tangent
// (1, 0, 0, -1) when the mask has the tangent bit (128). Then the indices plus baseVertex (copied as
// they are when it is 0). Both pointers move past what was written. Any thread; the caller gives
// room for the vertices of that stride and the indices.
void TransformSpriteVertices(uint8_t*& vertices, uint16_t*& indices, uint32_t channelMask, const Matrix4x4f& matrix,
                             const SpriteVertex* source, uint32_t vertexCount, const uint16_t* sourceIndices,
                             uint32_t indexCount, uint32_t color, uint32_t baseVertex);

// --- Indices of a batch ---

// How a triangle strip of one mesh joins its neighbours in a batched strip: the mesh before it
// ends with a repeat of its last index and the mesh writes its first index twice, so that the
// degenerate triangles between them are written by each mesh from its own indices alone (a job
// never reads what another job writes). An odd strip repeats its last index once more, so that
// every mesh starts at an even position with the same winding.
struct StripJoin
{
    bool joinsPrevious;
    bool joinsNext;
};

// The 16-bit indices CopyIndicesWithOffset writes for count source indices: count for lists; for
// strips count plus the joins and the parity repeat.
uint32_t BatchIndexCount(uint32_t count, bool strip, StripJoin join);

// Writes the source indices plus (baseVertex - firstVertex), two indices per 32-bit step (the
// same result as one at a time), and for a strip (strip true) the joins and the parity repeat.
// The number of indices written, BatchIndexCount's.
uint32_t CopyIndicesWithOffset(uint16_t* destination, const uint16_t* source, uint32_t count, uint32_t firstVertex,
                               uint32_t baseVertex, bool strip, StripJoin join = StripJoin{false, false});

// Quads (a, b, c, d) as the triangles (a, b, c) and (a, c, d), re-based the same way; a trailing
// partial quad is dropped. The number written (6 per whole quad).
uint32_t CopyQuadIndicesAsTrianglesWithOffset(uint16_t* destination, const uint16_t* source, uint32_t count,
                                              uint32_t firstVertex, uint32_t baseVertex);
