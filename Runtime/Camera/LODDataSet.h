#pragma once
// One camera's current LOD result for one LOD set: per LOD group the mask of levels to draw and the
// fade between two levels (or the position within one), pointing into the camera's state in the
// registry that made them.

#include <cstdint>

struct LODDataSet
{
    const uint8_t* masks;
    uint32_t count;
    const float* fades = nullptr;
};
