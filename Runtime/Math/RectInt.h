#pragma once
// An integer rectangle: four 32-bit integers in pixels of the current target, origin bottom left.
// What the device's viewport and scissor operations take, and the rounded pixel viewport that point
// projection works against. A plain value.

#include <cstdint>

struct GfxRectInt
{
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};
