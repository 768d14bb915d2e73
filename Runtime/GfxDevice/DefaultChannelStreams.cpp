#include "Runtime/GfxDevice/DefaultChannelStreams.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mesh/VertexLayout.h"

namespace
{
VertexDeclaration* CreateDeclarationOnDevice(const VertexChannelLayout channels[kVertexChannelCount], bool onRealDevice)
{
    GfxDevice* device = onRealDevice ? GetRealGfxDeviceOrMain() : GetGfxDeviceForThreadOrMain();
    return device != nullptr ? device->GetVertexDeclaration(channels) : nullptr;
}

uint32_t DefaultChannelMaskOfCaps()
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr ? static_cast<uint32_t>(caps->defaultVertexChannelMask) : 0u;
}

const VertexLayoutDeviceHooks kVertexLayoutDeviceHooks = {&CreateDeclarationOnDevice, &DefaultChannelMaskOfCaps};
} // namespace

void InstallVertexLayoutDeviceHooks()
{
    SetVertexLayoutDeviceHooks(&kVertexLayoutDeviceHooks);
}

void AddDefaultChannelStreams(GfxDevice& device, VertexStream* streams, uint32_t& streamCount, uint32_t streamCapacity,
                              uint32_t vertexCount, uint32_t requestedChannels, uint32_t availableChannels)
{
    const uint32_t missing = requestedChannels & GetDefaultVertexChannelMask() & ~availableChannels;
    if (missing == 0)
        return;
    int streamOfKind[kDefaultStreamKindCount] = {-1, -1};
    int nextStream = static_cast<int>(streamCount);
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        if ((missing & (1u << c)) == 0)
            continue;
        const int kind = GetDefaultChannelSource(c).kind;
        if (streamOfKind[kind] >= 0)
            continue;
        const int stream = TakeDefaultChannelStream(kind, streamOfKind, nextStream);
        if (static_cast<uint32_t>(stream) >= streamCapacity)
            continue;
        streams[stream] = device.GetDefaultVertexBuffer(kind, vertexCount);
        streamCount = static_cast<uint32_t>(stream) + 1;
    }
}

void AddDefaultChannelStreams(GfxDevice& device, VertexStream* streams, uint32_t& streamCount, uint32_t streamCapacity,
                              const DrawBuffersRange& range, uint32_t requestedChannels, uint32_t availableChannels)
{
    const uint64_t end = static_cast<uint64_t>(range.baseVertex) + range.firstVertex + range.vertexCount;
    const uint32_t vertexCount = end > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(end);
    AddDefaultChannelStreams(device, streams, streamCount, streamCapacity, vertexCount, requestedChannels,
                             availableChannels);
}
