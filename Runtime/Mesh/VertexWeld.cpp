#include "Runtime/Mesh/VertexWeld.h"

#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mesh/VertexData.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace
{
// Every text the weld reports.
const char kWeldNeedsFloat3Positions[] = "WeldVertices expects float3 positions as first channel";
const char kWeldUnsupportedChannel[] = "Unsupported channel type in WeldVertices";

void ReportWeldError(const char* message)
{
    EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
}

// A unit direction (within single precision) whose projection never exceeds the distance between
// two points: every vertex within the tolerance of a seed lies inside the seed's window.
const float kProjectionX = 0.5546361f;
const float kProjectionY = 0.5866002f;
const float kProjectionZ = 0.5901517f;

struct WeldProjection
{
    float key;
    uint32_t vertex;
};

// Ascending keys, ties by vertex; NaN keys last, so that the order stays a strict one.
bool ProjectionPrecedes(const WeldProjection& a, const WeldProjection& b)
{
    const bool aIsNaN = a.key != a.key;
    const bool bIsNaN = b.key != b.key;
    if (aIsNaN != bIsNaN)
        return bIsNaN;
    if (!aIsNaN && a.key != b.key)
        return a.key < b.key;
    return a.vertex < b.vertex;
}

const uint8_t* AttributeOf(const WeldChannel& channel, uint32_t vertex)
{
    return static_cast<const uint8_t*>(channel.data) + static_cast<ptrdiff_t>(vertex) * channel.stride;
}

float ReadWeldFloat(const uint8_t* bytes, int component)
{
    float value;
    memcpy(&value, bytes + component * sizeof(float), sizeof(value));
    return value;
}

bool SameAttributes(const dynamic_array<WeldChannel>& channels, uint32_t seed, uint32_t candidate)
{
    for (const WeldChannel& channel : channels)
    {
        const uint8_t* a = AttributeOf(channel, seed);
        const uint8_t* b = AttributeOf(channel, candidate);
        switch (channel.type)
        {
        case kVertexFormatFloat:
        {
            float sum = 0.0f;
            for (int k = 0; k < channel.dimension; ++k)
            {
                const float difference = ReadWeldFloat(b, k) - ReadWeldFloat(a, k);
                sum += difference * difference;
            }
            // Written so that a NaN difference counts as different.
            if (!(sum <= channel.tolerance * channel.tolerance))
                return false;
            break;
        }
        case kVertexFormatUNorm8:
        case kVertexFormatSNorm8:
            if (memcmp(a, b, static_cast<size_t>(channel.dimension)) != 0)
                return false;
            break;
        default: ReportWeldError(kWeldUnsupportedChannel); break;
        }
    }
    return true;
}
} // namespace

void WeldVertices(const dynamic_array<WeldChannel>& channels, uint32_t vertexCount, WeldResult& result)
{
    if (channels.empty() || channels[0].type != kVertexFormatFloat || channels[0].dimension != 3)
    {
        ReportWeldError(kWeldNeedsFloat3Positions);
        return;
    }
    const WeldChannel& position = channels[0];

    dynamic_array<WeldProjection> sorted(kMemTempAlloc);
    sorted.resize_uninitialized(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const uint8_t* p = AttributeOf(position, v);
        const float key = ReadWeldFloat(p, 0) * kProjectionX + ReadWeldFloat(p, 1) * kProjectionY +
                          ReadWeldFloat(p, 2) * kProjectionZ;
        sorted[v] = WeldProjection{key, v};
    }
    std::sort(sorted.begin(), sorted.end(), ProjectionPrecedes);

    // Each unclaimed position seeds a group; the vertices in its window that match it join, even
    // those an earlier group had taken.
    dynamic_array<uint8_t> taken(vertexCount, 0, kMemTempAlloc);
    dynamic_array<uint32_t> groupOf(kMemTempAlloc);
    groupOf.resize_uninitialized(vertexCount);
    uint32_t groupCount = 0;
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        if (taken[i] != 0)
            continue;
        const uint32_t seed = sorted[i].vertex;
        groupOf[seed] = groupCount;
        taken[i] = 1;
        for (uint32_t j = i + 1; j < vertexCount && sorted[j].key - sorted[i].key <= position.tolerance; ++j)
        {
            const uint32_t candidate = sorted[j].vertex;
            if (!SameAttributes(channels, seed, candidate))
                continue;
            groupOf[candidate] = groupCount;
            taken[j] = 1;
        }
        ++groupCount;
    }

    // A group's representative is the smallest of its final members: one that a later group took
    // over no longer speaks for the group it left. Every group keeps its seed, so none is empty.
    const uint32_t kNone = 0xFFFFFFFFu;
    dynamic_array<uint32_t> representative(groupCount, kNone, kMemTempAlloc);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        if (representative[groupOf[v]] == kNone)
            representative[groupOf[v]] = v;
    }
    // Representatives are distinct vertices: ordering the groups by them gives the kept list.
    dynamic_array<uint32_t> groupsInOrder(kMemTempAlloc);
    groupsInOrder.resize_uninitialized(groupCount);
    for (uint32_t g = 0; g < groupCount; ++g)
        groupsInOrder[g] = g;
    std::sort(groupsInOrder.begin(), groupsInOrder.end(),
              [&](uint32_t a, uint32_t b) { return representative[a] < representative[b]; });
    dynamic_array<uint32_t> placeOfGroup(kMemTempAlloc);
    placeOfGroup.resize_uninitialized(groupCount);
    result.keptVertices.resize_uninitialized(groupCount);
    for (uint32_t place = 0; place < groupCount; ++place)
    {
        placeOfGroup[groupsInOrder[place]] = place;
        result.keptVertices[place] = representative[groupsInOrder[place]];
    }
    result.remap.resize_uninitialized(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v)
        result.remap[v] = placeOfGroup[groupOf[v]];
}

void WeldVertices(const VertexData& vertexData, const dynamic_array<uint32_t>& extraAttributes, float tolerance,
                  WeldResult& result)
{
    dynamic_array<WeldChannel> channels(kMemTempAlloc);
    channels.reserve(9);
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        const uint8_t* data = vertexData.GetChannelPointer(c, 0);
        if (data == nullptr)
            continue;
        const ChannelInfo& info = vertexData.GetChannel(c);
        channels.push_back(WeldChannel{info.format, info.dimension, data,
                                       static_cast<int32_t>(vertexData.GetChannelStride(c)), tolerance});
    }
    if (extraAttributes.size() == vertexData.GetVertexCount())
        channels.push_back(WeldChannel{kVertexFormatSNorm8, 4, extraAttributes.data(), 4, 0.0f});
    WeldVertices(channels, vertexData.GetVertexCount(), result);
}
