#pragma once
// One draw of DrawBuffers: a plain record the device layer draws and the transient geometry below
// it builds, so it sits with the mesh layer that both reach.

#include <cstdint>

struct DrawBuffersRange
{
    int32_t topology; // GfxPrimitiveType
    uint32_t firstIndexByte;
    uint32_t indexCount;
    uint32_t baseVertex;
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint32_t instanceCount;
    uint32_t baseInstance;
};
