#pragma once
// The immediate-mode state of one device (the base class's), private to the device layer.

#include "Runtime/Mesh/DynamicGeometry.h"
#include "Runtime/Mesh/VertexChannels.h"

#include <cstdint>

class GfxDevice;

// One immediate vertex: position, normal, colour, texture coordinates of units 0 to 3.
struct ImmediateVertexData
{
    float position[3];
    float normal[3];
    float color[4];
    float texCoords[4][3];
};
static_assert(sizeof(ImmediateVertexData) == 88, "immediate vertices are 88 bytes");

// The layout the immediate format's vertex declaration is asked for: the channel table the
// devices key their declarations by (one stream, the 88-byte vertex), and the channels it fills.
struct ImmediateVertexLayout
{
    VertexChannelLayout channels[kVertexChannelCount];
    uint32_t channelMask;
};
extern const ImmediateVertexLayout kImmediateVertexLayout;

struct ImmediateModeData
{
    GfxDevice* device = nullptr;
    const void* channelAssigns = nullptr;
    // Where the next vertex goes; null when no chunk is open.
    uint8_t* writePosition = nullptr;
    DynamicGeometryChunk chunk;
    ImmediateVertexData current;
    // The vertex a triangle strip carries into its next chunk.
    ImmediateVertexData carried;
    int primitiveType = 0;
    uint32_t vertexCount = 0;
};

ImmediateModeData* NewImmediateModeData(GfxDevice* device);
void DeleteImmediateModeData(ImmediateModeData* data);
