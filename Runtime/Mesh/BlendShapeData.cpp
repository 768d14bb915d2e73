#include "Runtime/Mesh/BlendShapeData.h"

#include "Runtime/Utilities/Crc32.h"

#include <cstring>

namespace
{
// Offsets this short move nothing visible: such vertices are not stored.
const float kBlendShapeOffsetEpsilon = 1e-5f;

bool Moves(const Vector3f& offset)
{
    return SqrMagnitude(offset) > kBlendShapeOffsetEpsilon * kBlendShapeOffsetEpsilon;
}

const Vector3f kNoOffset(0.0f, 0.0f, 0.0f);

// The frame's records that lie inside the list (stored frames may claim more).
size_t FrameEnd(const MeshBlendShape& frame, size_t recordCount)
{
    const size_t end = static_cast<size_t>(frame.firstVertex) + frame.vertexCount;
    return end < recordCount ? end : recordCount;
}
} // namespace

void BlendShapeData::InitChannel(const char* name, int32_t firstFrame, int32_t frameCount, MeshBlendShapeChannel& channel)
{
    const size_t length = strlen(name);
    channel.name = InlineString(name, length, kMemGeometry);
    channel.nameHash = Crc32Finish(Crc32Update(Crc32Init(), name, length));
    channel.frameIndex = firstFrame;
    channel.frameCount = frameCount;
}

void BlendShapeData::AddFrame(const Vector3f* positions, const Vector3f* normals, const Vector3f* tangents,
                              size_t vertexCount, MeshBlendShape& frame)
{
    frame.firstVertex = static_cast<uint32_t>(vertices.size());
    frame.hasNormals = false;
    frame.hasTangents = false;
    vertices.reserve(vertices.size() + vertexCount);
    for (size_t i = 0; i < vertexCount; ++i)
    {
        const bool normalMoves = normals != nullptr && Moves(normals[i]);
        const bool tangentMoves = tangents != nullptr && Moves(tangents[i]);
        frame.hasNormals |= normalMoves;
        frame.hasTangents |= tangentMoves;
        if (!Moves(positions[i]) && !normalMoves && !tangentMoves)
            continue;
        BlendShapeVertex record;
        record.vertex = positions[i];
        record.normal = normals != nullptr ? normals[i] : kNoOffset;
        record.tangent = tangents != nullptr ? tangents[i] : kNoOffset;
        record.index = static_cast<uint32_t>(i);
        vertices.push_back(record);
    }
    frame.vertexCount = static_cast<uint32_t>(vertices.size()) - frame.firstVertex;
}

size_t BlendShapeData::GetFrameVertices(Vector3f* positions, Vector3f* normals, Vector3f* tangents,
                                        const MeshBlendShape& frame, size_t vertexCount) const
{
    for (size_t i = 0; i < vertexCount; ++i)
    {
        if (positions != nullptr)
            positions[i] = kNoOffset;
        if (normals != nullptr)
            normals[i] = kNoOffset;
        if (tangents != nullptr)
            tangents[i] = kNoOffset;
    }
    const size_t end = FrameEnd(frame, vertices.size());
    for (size_t r = frame.firstVertex; r < end; ++r)
    {
        const BlendShapeVertex& record = vertices[r];
        if (record.index >= vertexCount)
            continue;
        if (positions != nullptr)
            positions[record.index] = record.vertex;
        if (normals != nullptr && frame.hasNormals)
            normals[record.index] = record.normal;
        if (tangents != nullptr && frame.hasTangents)
            tangents[record.index] = record.tangent;
    }
    return frame.vertexCount;
}

void BlendShapeData::UpdateShapeFlags(MeshBlendShape& frame) const
{
    frame.hasNormals = false;
    frame.hasTangents = false;
    const size_t end = FrameEnd(frame, vertices.size());
    for (size_t r = frame.firstVertex; r < end; ++r)
    {
        frame.hasNormals |= Moves(vertices[r].normal);
        frame.hasTangents |= Moves(vertices[r].tangent);
    }
}

const char* BlendShapeData::GetChannelName(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= channels.size())
        return "";
    return channels[index].name.c_str();
}

int BlendShapeData::FindChannelByName(const char* name) const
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

int BlendShapeData::FindChannelByHash(uint32_t nameHash) const
{
    for (size_t i = 0; i < channels.size(); ++i)
    {
        if (channels[i].nameHash == nameHash)
            return static_cast<int>(i);
    }
    return -1;
}

void BlendShapeData::Clear()
{
    vertices.free_memory();
    shapes.free_memory();
    channels.free_memory();
    fullWeights.free_memory();
}
