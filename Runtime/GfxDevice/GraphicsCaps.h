#pragma once
// GraphicsCaps: the process-wide record of what the graphics device can do. The device that is
// being created fills it; from then on every subsystem reads it through GetGraphicsCaps, from any
// thread, without locks.
//
// This is the least of the record that the texture library needs: the per-format texture support
// that decides software decompression. The device layer adds the rest of its fields here.

#include <cstdint>

struct GraphicsCaps
{
    // Indexed by texture format 0 to 61: non-zero when textures of that format can be created.
    // All clear until a device fills them.
    uint8_t supportsTextureFormat[62] = {};
};

// The record, created on first use (or by its runtime initialisation entry) under the name
// "GraphicsCaps" with memory label GfxDevice, and destroyed by the matching cleanup. Null only when
// it could not be allocated.
GraphicsCaps* GetGraphicsCaps();
