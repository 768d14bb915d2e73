#pragma once
// How the device layer serves the vertex layouts below it: the hooks through which a layout's
// declarations are created on a device and read the channels the device supplies defaults for,
// and the default streams a draw appends for channels a shader reads that its vertices lack. The
// streams are numbered in the order the layouts' declarations number them (one channel table, one
// numbering rule), so a declaration and its draw's stream list agree.
//
// Any thread that draws; the hooks are installed once at start-up.

#include <cstdint>

class GfxDevice;
struct DrawBuffersRange;
struct VertexStream;

// Declarations come from the calling thread's device (the main device when it has none), or from
// the real device for layouts that ask for it; the default-channel mask comes from the graphics
// capabilities. Installed by the engine's graphics start-up.
void InstallVertexLayoutDeviceHooks();

// For every channel the shader reads (requested) that the device has a default for and the
// vertices lack (available), appends the device's default stream of the channel's kind, once per
// kind, sized for at least vertexCount vertices, stride 8. Streams past the capacity are not
// written.
void AddDefaultChannelStreams(GfxDevice& device, VertexStream* streams, uint32_t& streamCount, uint32_t streamCapacity,
                              uint32_t vertexCount, uint32_t requestedChannels, uint32_t availableChannels);
// The same for a draw range: its vertices end at base vertex + first vertex + vertex count.
void AddDefaultChannelStreams(GfxDevice& device, VertexStream* streams, uint32_t& streamCount, uint32_t streamCapacity,
                              const DrawBuffersRange& range, uint32_t requestedChannels, uint32_t availableChannels);
