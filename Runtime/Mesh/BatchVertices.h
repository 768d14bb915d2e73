#pragma once
// Vertex transformation for batching: copies the vertices of small meshes into one combined vertex
// buffer while transforming them into world space, so that many meshes draw with one call. Pure
// functions over caller memory.

#include <cstddef>
#include <cstdint>

class Matrix4x4f;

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

// --- Vertex channels of a batch ---

// Shader channels in their order; their mask bits are 1 << channel (VERTEX 1 ... TANGENT 128).
enum VertexChannel
{
    kVertexChannelVertex = 0,
    kVertexChannelNormal = 1,
    kVertexChannelColor = 2,
    kVertexChannelTexCoord0 = 3,
    kVertexChannelTexCoord1 = 4,
    kVertexChannelTexCoord2 = 5,
    kVertexChannelTexCoord3 = 6,
    kVertexChannelTangent = 7,
    kVertexChannelCount = 8,
};

// Component formats: 32-bit float, 16-bit float, and the one-byte formats from 2 on (unsigned bytes
// for 0.0-1.0, signed bytes for -1.0-1.0).
enum VertexChannelFormat
{
    kVertexFormatFloat = 0,
    kVertexFormatFloat16 = 1,
    kVertexFormatUNorm8 = 2,
    kVertexFormatSNorm8 = 3,
};

struct VertexChannelFormatInfo
{
    uint8_t format;
    uint8_t dimension; // 0: the channel is absent
};

// Where a channel lies in a vertex stream.
struct VertexChannelLayout
{
    uint8_t stream;
    uint8_t offset;
    uint8_t format;
    uint8_t dimension;
};

// The formats a channel takes when a batch fills it with defaults: VERTEX and NORMAL three floats,
// COLOR four bytes, TEXCOORD0 to 3 two floats each, TANGENT four floats.
const VertexChannelFormatInfo* GetDefaultVertexChannelFormats();

// Bytes of one component of a format: float 4, half 2, the byte formats 1.
uint32_t VertexFormatComponentSize(uint8_t format);

// The single-stream layout of a batch, in channel order: the wanted channels with the source's
// formats, the default channels with the default formats, the others absent. The stride.
uint32_t BuildBatchVertexLayout(uint32_t wantedMask, const VertexChannelFormatInfo sourceFormats[kVertexChannelCount],
                                uint32_t defaultMask, VertexChannelLayout outLayout[kVertexChannelCount]);
