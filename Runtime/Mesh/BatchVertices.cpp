#include "Runtime/Mesh/BatchVertices.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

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
    const bool writeNormal = hasNormals || (flags & kBatchDefaultNormal) != 0;
    const bool writeTangent = hasTangents || (flags & kBatchDefaultTangent) != 0;
    const uint32_t extraWords = extraSource != nullptr ? extraBytes / 4 : 0;

    float m3[9];
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            m3[column * 3 + row] = matrix.Get(row, column);
    Matrix3x3f normalMatrix(matrix);
    if ((flags & kBatchInverseTransposeNormals) != 0)
        normalMatrix.InvertTranspose();
    float n3[9];
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            n3[column * 3 + row] = normalMatrix.Get(row, column);
    const float defaultNormal[3] = {n3[6], n3[7], n3[8]};
    const float defaultTangent[4] = {m3[0], m3[1], m3[2], 1.0f};
    const float defaultTexCoord[2] = {0.0f, 0.0f};
    const uint32_t white = 0xFFFFFFFFu;

    uint8_t* out = static_cast<uint8_t*>(output);
    const uint8_t* in = static_cast<const uint8_t*>(source);
    const uint8_t* extra = static_cast<const uint8_t*>(extraSource);
    for (uint32_t i = 0; i < count; ++i)
    {
        float position[3];
        memcpy(position, in, sizeof(position));
        float transformed[3];
        Multiply3(m3, position, transformed);
        transformed[0] += matrix.Get(0, 3);
        transformed[1] += matrix.Get(1, 3);
        transformed[2] += matrix.Get(2, 3);
        WriteFloats(out, transformed, 3);
        if (writeNormal)
        {
            if (hasNormals)
            {
                float normal[3];
                memcpy(normal, in + normalOffset, sizeof(normal));
                Multiply3(n3, normal, transformed);
                WriteFloats(out, transformed, 3);
            }
            else
                WriteFloats(out, defaultNormal, 3);
        }
        if ((flags & kBatchDefaultColor) != 0)
        {
            memcpy(out, &white, 4);
            out += 4;
        }
        if ((flags & kBatchDefaultTexCoord) != 0)
            WriteFloats(out, defaultTexCoord, 2);
        if (extraWords != 0)
        {
            memcpy(out, extra, extraWords * 4);
            out += extraWords * 4;
            extra += extraStride;
        }
        if (writeTangent)
        {
            if (hasTangents)
            {
                float tangent[4];
                memcpy(tangent, in + tangentOffset, sizeof(tangent));
                Multiply3(m3, tangent, transformed);
                const float result[4] = {transformed[0], transformed[1], transformed[2], tangent[3]};
                WriteFloats(out, result, 4);
            }
            else
                WriteFloats(out, defaultTangent, 4);
        }
        in += sourceStride;
    }
    return static_cast<size_t>(out - static_cast<uint8_t*>(output));
}

namespace
{
constexpr VertexChannelFormatInfo kDefaultChannelFormats[kVertexChannelCount] = {
    {kVertexFormatFloat, 3},   {kVertexFormatFloat, 3}, {kVertexFormatUNorm8, 4}, {kVertexFormatFloat, 2},
    {kVertexFormatFloat, 2},   {kVertexFormatFloat, 2}, {kVertexFormatFloat, 2},  {kVertexFormatFloat, 4},
};
} // namespace

const VertexChannelFormatInfo* GetDefaultVertexChannelFormats()
{
    return kDefaultChannelFormats;
}

uint32_t VertexFormatComponentSize(uint8_t format)
{
    if (format == kVertexFormatFloat)
        return 4;
    if (format == kVertexFormatFloat16)
        return 2;
    return 1;
}

uint32_t BuildBatchVertexLayout(uint32_t wantedMask, const VertexChannelFormatInfo sourceFormats[kVertexChannelCount],
                                uint32_t defaultMask, VertexChannelLayout outLayout[kVertexChannelCount])
{
    uint32_t offset = 0;
    for (int channel = 0; channel < kVertexChannelCount; ++channel)
    {
        const uint32_t bit = 1u << channel;
        VertexChannelFormatInfo info = {0, 0};
        if ((wantedMask & bit) != 0)
            info = sourceFormats[channel];
        else if ((defaultMask & bit) != 0)
            info = kDefaultChannelFormats[channel];
        outLayout[channel] = VertexChannelLayout{0, 0, info.format, info.dimension};
        if (info.dimension == 0)
            continue;
        outLayout[channel].offset = static_cast<uint8_t>(offset);
        offset += VertexFormatComponentSize(info.format) * info.dimension;
    }
    return offset;
}
