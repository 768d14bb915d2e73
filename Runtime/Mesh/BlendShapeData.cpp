#include "Runtime/Mesh/BlendShapeData.h"

#include "Runtime/Utilities/Crc32.h"

#include <cstring>

namespace
{
// Deltas this short move nothing visible: such vertices are not stored.
const float kBlendShapeDeltaEpsilon = 1e-5f;

bool Moves(const Vector3f* deltas, size_t index)
{
    return deltas != nullptr && SqrMagnitude(deltas[index]) > kBlendShapeDeltaEpsilon * kBlendShapeDeltaEpsilon;
}

const Vector3f kNoDelta(0.0f, 0.0f, 0.0f);
}

void BlendShapeChannel::Set(const char* channelName, int32_t firstFrame, int32_t count)
{
    const size_t length = strlen(channelName);
    name = InlineString(channelName, length, kMemGeometry);
    nameHash = Crc32Finish(Crc32Update(Crc32Init(), channelName, length));
    frameIndex = firstFrame;
    frameCount = count;
}

int BlendShapeData::FindChannel(const char* name) const
{
    const size_t length = strlen(name);
    for (size_t i = 0; i < channels.size(); ++i)
    {
        const InlineString& candidate = channels[i].name;
        if (candidate.size() == length && memcmp(candidate.data(), name, length) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

void BlendShapeData::AddFrameVertices(BlendShape& frame, size_t vertexCount, const Vector3f* deltaVertices,
                                      const Vector3f* deltaNormals, const Vector3f* deltaTangents)
{
    frame.firstVertex = static_cast<uint32_t>(vertices.size());
    frame.hasNormals = deltaNormals != nullptr;
    frame.hasTangents = deltaTangents != nullptr;
    for (size_t i = 0; i < vertexCount; ++i)
    {
        if (!Moves(deltaVertices, i) && !Moves(deltaNormals, i) && !Moves(deltaTangents, i))
            continue;
        BlendShapeVertex record;
        record.vertex = deltaVertices != nullptr ? deltaVertices[i] : kNoDelta;
        record.normal = deltaNormals != nullptr ? deltaNormals[i] : kNoDelta;
        record.tangent = deltaTangents != nullptr ? deltaTangents[i] : kNoDelta;
        record.index = static_cast<uint32_t>(i);
        vertices.push_back(record);
    }
    frame.vertexCount = static_cast<uint32_t>(vertices.size()) - frame.firstVertex;
}

void BlendShapeData::GetFrameDeltas(const BlendShape& frame, size_t vertexCount, Vector3f* deltaVertices,
                                    Vector3f* deltaNormals, Vector3f* deltaTangents) const
{
    for (size_t i = 0; i < vertexCount; ++i)
    {
        if (deltaVertices != nullptr)
            deltaVertices[i] = kNoDelta;
        if (deltaNormals != nullptr)
            deltaNormals[i] = kNoDelta;
        if (deltaTangents != nullptr)
            deltaTangents[i] = kNoDelta;
    }
    const size_t end = static_cast<size_t>(frame.firstVertex) + frame.vertexCount;
    for (size_t r = frame.firstVertex; r < end && r < vertices.size(); ++r)
    {
        const BlendShapeVertex& record = vertices[r];
        if (record.index >= vertexCount)
            continue;
        if (deltaVertices != nullptr)
            deltaVertices[record.index] = record.vertex;
        if (deltaNormals != nullptr && frame.hasNormals)
            deltaNormals[record.index] = record.normal;
        if (deltaTangents != nullptr && frame.hasTangents)
            deltaTangents[record.index] = record.tangent;
    }
}
