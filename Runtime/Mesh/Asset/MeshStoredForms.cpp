#include "Runtime/Mesh/Asset/MeshStoredForms.h"

#include "Runtime/Logging/Core/LogCore.h"

#include <cstdio>

void LogDamagedMeshData(const char* meshName, const char* what)
{
    char message[320];
    snprintf(message, sizeof(message), "Mesh '%s' %s; the data is damaged", meshName, what);
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

namespace
{
uint8_t* RefuseVertexData(VertexData& data, const char* meshName, const char* what)
{
    data.Reset();
    LogDamagedMeshData(meshName, what);
    return nullptr;
}
} // namespace

uint8_t* LayOutStoredVertexData(VertexData& data, const char* meshName, uint32_t storedMask, uint32_t vertexCount,
                                const dynamic_array<ChannelInfo>& stored, uint32_t storedDataSize)
{
    ChannelInfo channels[kVertexChannelCount] = {};
    uint32_t mask = storedMask;
    if (stored.size() == kVertexChannelCount)
    {
        for (int c = 0; c < kVertexChannelCount; ++c)
            channels[c] = stored[c];
    }
    else if (stored.size() == 6)
    {
        ConvertLegacyChannels(channels, stored.data(), 5);
    }
    else if (stored.empty())
    {
        mask = ConvertLegacyChannelMask(storedMask);
    }
    else
    {
        EmitLogMessage("Unknown shader channel count", 0, "", 0, kLogModeError, 0, 0, 0);
        mask = 0;
        for (int c = 0; c < kVertexChannelCount; ++c)
            channels[c] = data.GetChannel(c);
    }

    uint32_t streamMasks[kMaxVertexStreams] = {};
    VertexChannelFormatInfo formats[kVertexChannelCount] = {};
    uint32_t present = 0;
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        const ChannelInfo& channel = channels[c];
        if (channel.dimension == 0)
            continue;
        // The stream indexes the four stream masks; format and dimension index the size tables.
        if (channel.stream >= kMaxVertexStreams || channel.format >= kVertexFormatCount || channel.dimension > 4)
            return RefuseVertexData(data, meshName, "has a vertex channel outside the known streams and formats");
        streamMasks[channel.stream] |= 1u << c;
        formats[c] = {channel.format, channel.dimension};
        present |= 1u << c;
    }
    bool laidOut;
    if (present != 0)
        laidOut = data.ComputeLayout(vertexCount, present, ~present, streamMasks, formats);
    else
        laidOut = data.ComputeLayout(vertexCount, mask, ~mask, kDefaultStreamMasks, GetDefaultVertexChannelFormats());
    if (!laidOut)
        return RefuseVertexData(data, meshName, "has more vertex bytes than 32 bits can count");
    if (storedDataSize < data.GetDataSize())
        return RefuseVertexData(data, meshName, "stores fewer vertex bytes than its channels need");
    if (storedDataSize == 0)
    {
        data.Deallocate();
        return nullptr;
    }
    return data.AllocateStoredBuffer(storedDataSize);
}
