#include "Runtime/Mesh/BatchVertices.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/VertexData.h"

#include <cmath>
#include <cstring>

namespace
{
inline void WriteFloats(uint8_t*& out, const float* values, int count)
{
    memcpy(out, values, sizeof(float) * count);
    out += sizeof(float) * count;
}

inline void Multiply3(const float* m3, const float* v, float* out)
{
    // Column-major 3x3: out = m3 x v.
    out[0] = m3[0] * v[0] + m3[3] * v[1] + m3[6] * v[2];
    out[1] = m3[1] * v[0] + m3[4] * v[1] + m3[7] * v[2];
    out[2] = m3[2] * v[0] + m3[5] * v[1] + m3[8] * v[2];
}

inline void TransformPoint(const float* m3, const Matrix4x4f& matrix, const uint8_t* source, uint8_t*& out)
{
    float position[3];
    memcpy(position, source, sizeof(position));
    float transformed[3];
    Multiply3(m3, position, transformed);
    transformed[0] += matrix.Get(0, 3);
    transformed[1] += matrix.Get(1, 3);
    transformed[2] += matrix.Get(2, 3);
    WriteFloats(out, transformed, 3);
}

inline void TransformDirection(const float* m3, const uint8_t* source, uint8_t*& out)
{
    float direction[3];
    memcpy(direction, source, sizeof(direction));
    float transformed[3];
    Multiply3(m3, direction, transformed);
    WriteFloats(out, transformed, 3);
}

// The tangent's w (its handedness) passes unchanged.
inline void TransformTangent(const float* m3, const uint8_t* source, uint8_t*& out)
{
    TransformDirection(m3, source, out);
    memcpy(out, source + 12, sizeof(float));
    out += sizeof(float);
}

void Upper3x3(const Matrix4x4f& matrix, float m3[9])
{
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            m3[column * 3 + row] = matrix.Get(row, column);
}

struct InterleavedSetup
{
    float m3[9];
    float n3[9];
    float defaultNormal[3];
    float defaultTangent[4];
    uint32_t flags;
    uint32_t extraWords;
};

// One loop per combination of source normals, source tangents and defaults, so that a vertex
// pays only for the parts it writes.
template<bool kHasNormals, bool kHasTangents, bool kAnyDefaults>
uint8_t* TransformInterleavedLoop(const InterleavedSetup& setup, const Matrix4x4f& matrix, uint8_t* out,
                                  uint32_t count, const uint8_t* in, int normalOffset, int tangentOffset,
                                  uint32_t sourceStride, const uint8_t* extra, uint32_t extraStride)
{
    const uint32_t flags = setup.flags;
    const float defaultTexCoord[2] = {0.0f, 0.0f};
    const uint32_t white = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < count; ++i)
    {
        TransformPoint(setup.m3, matrix, in, out);
        if (kHasNormals)
            TransformDirection(setup.n3, in + normalOffset, out);
        else if (kAnyDefaults && (flags & kBatchDefaultNormal) != 0)
            WriteFloats(out, setup.defaultNormal, 3);
        if (kAnyDefaults && (flags & kBatchDefaultColor) != 0)
        {
            memcpy(out, &white, 4);
            out += 4;
        }
        if (kAnyDefaults && (flags & kBatchDefaultTexCoord) != 0)
            WriteFloats(out, defaultTexCoord, 2);
        if (setup.extraWords != 0)
        {
            memcpy(out, extra, setup.extraWords * 4);
            out += setup.extraWords * 4;
            extra += extraStride;
        }
        if (kHasTangents)
            TransformTangent(setup.m3, in + tangentOffset, out);
        else if (kAnyDefaults && (flags & kBatchDefaultTangent) != 0)
            WriteFloats(out, setup.defaultTangent, 4);
        in += sourceStride;
    }
    return out;
}

typedef uint8_t* (*InterleavedLoop)(const InterleavedSetup&, const Matrix4x4f&, uint8_t*, uint32_t, const uint8_t*,
                                    int, int, uint32_t, const uint8_t*, uint32_t);

const InterleavedLoop kInterleavedLoops[8] = {
    TransformInterleavedLoop<false, false, false>, TransformInterleavedLoop<false, false, true>,
    TransformInterleavedLoop<false, true, false>,  TransformInterleavedLoop<false, true, true>,
    TransformInterleavedLoop<true, false, false>,  TransformInterleavedLoop<true, false, true>,
    TransformInterleavedLoop<true, true, false>,   TransformInterleavedLoop<true, true, true>,
};

// A value copied as it is; both sides move on.
inline void CopyStreamValue(uint8_t*& out, const uint8_t*& in, uint32_t stride, size_t bytes)
{
    memcpy(out, in, bytes);
    out += bytes;
    in += stride;
}

inline const uint8_t* AsBytes(const void* data)
{
    return static_cast<const uint8_t*>(data);
}
} // namespace

uint32_t BatchVertexStride(bool sourceHasNormals, bool sourceHasTangents, uint32_t extraBytes, uint32_t flags)
{
    uint32_t stride = 12;
    if (sourceHasNormals || (flags & kBatchDefaultNormal) != 0)
        stride += 12;
    if ((flags & kBatchDefaultColor) != 0)
        stride += 4;
    if ((flags & kBatchDefaultTexCoord) != 0)
        stride += 8;
    stride += extraBytes / 4 * 4;
    if (sourceHasTangents || (flags & kBatchDefaultTangent) != 0)
        stride += 16;
    return stride;
}

size_t TransformVerticesInterleaved(void* output, const Matrix4x4f& matrix, uint32_t count, const void* source,
                                    int normalOffset, int tangentOffset, uint32_t sourceStride,
                                    const void* extraSource, uint32_t extraStride, uint32_t extraBytes,
                                    uint32_t flags)
{
    const bool hasNormals = normalOffset >= 0;
    const bool hasTangents = tangentOffset >= 0;
    const uint32_t defaultFlags = kBatchDefaultNormal | kBatchDefaultColor | kBatchDefaultTexCoord | kBatchDefaultTangent;

    InterleavedSetup setup;
    setup.flags = flags;
    setup.extraWords = extraSource != nullptr ? extraBytes / 4 : 0;
    Upper3x3(matrix, setup.m3);
    Matrix3x3f normalMatrix(matrix);
    if ((flags & kBatchInverseTransposeNormals) != 0)
        normalMatrix.InvertTranspose();
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            setup.n3[column * 3 + row] = normalMatrix.Get(row, column);
    const float defaultNormal[3] = {setup.n3[6], setup.n3[7], setup.n3[8]};
    const float defaultTangent[4] = {setup.m3[0], setup.m3[1], setup.m3[2], 1.0f};
    memcpy(setup.defaultNormal, defaultNormal, sizeof(defaultNormal));
    memcpy(setup.defaultTangent, defaultTangent, sizeof(defaultTangent));

    const int loop = (hasNormals ? 4 : 0) | (hasTangents ? 2 : 0) | ((flags & defaultFlags) != 0 ? 1 : 0);
    uint8_t* const begin = static_cast<uint8_t*>(output);
    uint8_t* const end = kInterleavedLoops[loop](setup, matrix, begin, count, AsBytes(source), normalOffset,
                                                 tangentOffset, sourceStride, AsBytes(extraSource), extraStride);
    return static_cast<size_t>(end - begin);
}

void TransformVerticesFromStreams(uint8_t*& output, const Matrix4x4f& matrix, uint32_t count,
                                  BatchSourceStream positions, BatchSourceStream normals, BatchSourceStream colors,
                                  BatchSourceStream texCoords0, BatchSourceStream texCoords1,
                                  BatchSourceStream tangents)
{
    float m3[9];
    Upper3x3(matrix, m3);
    // Directions keep their length under a uniform scale; a collapsed first column leaves them as
    // the plain 3x3 makes them.
    float s3[9];
    memcpy(s3, m3, sizeof(s3));
    const float length = sqrtf(m3[0] * m3[0] + m3[1] * m3[1] + m3[2] * m3[2]);
    if (length > 0.000001f)
    {
        const float inverse = 1.0f / length;
        for (float& element : s3)
            element *= inverse;
    }

    const uint8_t* position = AsBytes(positions.data);
    const uint8_t* normal = AsBytes(normals.data);
    const uint8_t* color = AsBytes(colors.data);
    const uint8_t* texCoord0 = AsBytes(texCoords0.data);
    const uint8_t* texCoord1 = AsBytes(texCoords1.data);
    const uint8_t* tangent = AsBytes(tangents.data);
    uint8_t* out = output;
    for (uint32_t i = 0; i < count; ++i)
    {
        TransformPoint(m3, matrix, position, out);
        position += positions.stride;
        if (normal != nullptr)
        {
            TransformDirection(s3, normal, out);
            normal += normals.stride;
        }
        if (color != nullptr)
            CopyStreamValue(out, color, colors.stride, 4);
        if (texCoord0 != nullptr)
            CopyStreamValue(out, texCoord0, texCoords0.stride, 8);
        if (texCoord1 != nullptr)
            CopyStreamValue(out, texCoord1, texCoords1.stride, 8);
        if (tangent != nullptr)
        {
            TransformTangent(s3, tangent, out);
            tangent += tangents.stride;
        }
    }
    output = out;
}

uint32_t BuildBatchVertexLayout(uint32_t wantedMask, const VertexChannelFormatInfo sourceFormats[kVertexChannelCount],
                                uint32_t defaultMask, VertexChannelLayout outLayout[kVertexChannelCount])
{
    for (int channel = 0; channel < kVertexChannelCount; ++channel)
        outLayout[channel] = VertexChannelLayout{0, 0, 0, 0};
    return BuildMergedChannelLayout(wantedMask, sourceFormats, defaultMask, GetDefaultVertexChannelFormats(),
                                    outLayout);
}

namespace
{
// The sprite vertex's position through the matrix, as MultiplyPoint3 sums it.
inline void TransformSpritePosition(const float* m, const Vector3f& p, float* out)
{
    out[0] = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
    out[1] = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
    out[2] = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
}

// The common sprite format (position, colour, texture coordinate) without per-channel tests: the
// batched path writes millions of these a second.
void WriteSpriteVerticesColorUV(uint8_t* out, const float* m, const SpriteVertex* source, uint32_t count, uint32_t color)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        float position[3];
        TransformSpritePosition(m, source[i].pos, position);
        memcpy(out, position, sizeof(position));
        memcpy(out + 12, &color, sizeof(color));
        memcpy(out + 16, &source[i].uv, sizeof(Vector2f));
        out += 24;
    }
}
} // namespace

void TransformSpriteVertices(uint8_t*& vertices, uint16_t*& indices, uint32_t channelMask, const Matrix4x4f& matrix,
                             const SpriteVertex* source, uint32_t vertexCount, const uint16_t* sourceIndices,
                             uint32_t indexCount, uint32_t color, uint32_t baseVertex)
{
    const float* m = matrix.GetPtr();
    const bool normals = (channelMask & (1u << kVertexChannelNormal)) != 0;
    const bool tangents = (channelMask & (1u << kVertexChannelTangent)) != 0;
    if (!normals && !tangents)
    {
        WriteSpriteVerticesColorUV(vertices, m, source, vertexCount, color);
        vertices += static_cast<size_t>(vertexCount) * 24;
    }
    else
    {
        static const float kNormal[3] = {0.0f, 0.0f, -1.0f};
        static const float kTangent[4] = {1.0f, 0.0f, 0.0f, -1.0f};
        uint8_t* out = vertices;
        for (uint32_t i = 0; i < vertexCount; ++i)
        {
            float position[3];
            TransformSpritePosition(m, source[i].pos, position);
            WriteFloats(out, position, 3);
            if (normals)
                WriteFloats(out, kNormal, 3);
            memcpy(out, &color, sizeof(color));
            out += sizeof(color);
            WriteFloats(out, &source[i].uv.x, 2);
            if (tangents)
                WriteFloats(out, kTangent, 4);
        }
        vertices = out;
    }
    if (baseVertex == 0 && indexCount != 0)
        memcpy(indices, sourceIndices, sizeof(uint16_t) * indexCount);
    else if (baseVertex != 0)
        for (uint32_t i = 0; i < indexCount; ++i)
            indices[i] = static_cast<uint16_t>(sourceIndices[i] + baseVertex);
    indices += indexCount;
}

uint32_t BatchIndexCount(uint32_t count, bool strip, StripJoin join)
{
    if (!strip || count == 0)
        return strip ? 0 : count;
    return count + (count & 1u) + (join.joinsPrevious ? 1u : 0u) + (join.joinsNext ? 1u : 0u);
}

uint32_t CopyIndicesWithOffset(uint16_t* destination, const uint16_t* source, uint32_t count, uint32_t firstVertex,
                               uint32_t baseVertex, bool strip, StripJoin join)
{
    if (count == 0)
        return 0;
    const uint32_t delta = baseVertex - firstVertex;
    uint16_t* out = destination;
    if (strip && join.joinsPrevious)
        *out++ = static_cast<uint16_t>(source[0] + delta);
    // Each half gets the delta on its own: a carry out of the low index must not reach the high one.
    uint32_t i = 0;
    for (; i + 1 < count; i += 2)
    {
        uint32_t pair;
        memcpy(&pair, source + i, sizeof(pair));
        const uint32_t low = (pair + delta) & 0xFFFFu;
        const uint32_t high = ((pair >> 16) + delta) << 16;
        const uint32_t rebased = low | high;
        memcpy(out, &rebased, sizeof(rebased));
        out += 2;
    }
    if (i < count)
        *out++ = static_cast<uint16_t>(source[i] + delta);
    if (strip)
    {
        const uint16_t last = out[-1];
        if ((count & 1u) != 0)
            *out++ = last;
        if (join.joinsNext)
            *out++ = last;
    }
    return static_cast<uint32_t>(out - destination);
}

uint32_t CopyQuadIndicesAsTrianglesWithOffset(uint16_t* destination, const uint16_t* source, uint32_t count,
                                              uint32_t firstVertex, uint32_t baseVertex)
{
    const uint32_t delta = baseVertex - firstVertex;
    uint16_t* out = destination;
    for (uint32_t q = 0; q + 3 < count; q += 4)
    {
        const uint16_t* quad = source + q;
        const uint16_t corners[6] = {quad[0], quad[1], quad[2], quad[0], quad[2], quad[3]};
        for (uint16_t corner : corners)
            *out++ = static_cast<uint16_t>(corner + delta);
    }
    return static_cast<uint32_t>(out - destination);
}
