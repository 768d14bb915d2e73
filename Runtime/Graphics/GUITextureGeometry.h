#pragma once
// The quad geometry of every screen-space texture draw (GUI textures, scripted texture draws, the
// splash and overlay screens): one quad, or a nine-slice grid whose borders keep their pixel size
// while the middle stretches, written into a chunk of the current device's transient geometry.
//
// The thread that draws; it uses that thread's current device.

#include <cstdint>

class Texture;
struct DynamicGeometryChunk;
struct Rectf;

// What one vertex holds (24 bytes, the chunk's stride).
struct GUITextureVertex
{
    float x, y, z;
    // The caller's packed colour, stored unchanged.
    uint32_t color;
    float u, v;
};
static_assert(sizeof(GUITextureVertex) == 24, "GUI texture vertices are 24 bytes");

// The rectangle in screen pixels (y is the top edge, growing down), snapped to whole pixels; the
// source rectangle in texture units (0..1 the whole image); borders in screen pixels, measured in
// texels through the texel size times borderScale. All borders 0: 4 vertices, 6 indices, 2
// triangles; any other (negatives included): the 16-vertex grid, 54 indices, 18 triangles. False,
// with nothing written and triangleCount unchanged, when no device or no chunk can be had.
bool BuildGUITextureGeometry(const Rectf& screenRect, const Texture& texture, const Rectf& sourceRect, float borderScale,
                             int left, int right, int bottom, int top, uint32_t color, int& triangleCount,
                             DynamicGeometryChunk& chunk);

// The nine-cell grid: 16 vertices, vertex 4 x row + column at (x[column], y[row]) with (u[column],
// v[row]), z 0 and the colour; then 54 indices, for each cell with lowest vertex b (row by row) the
// triangles (b, b + 4, b + 1) and (b + 1, b + 4, b + 5).
void WriteNineCellGrid(GUITextureVertex* vertices, uint16_t* indices, const float x[4], const float y[4], const float u[4],
                       const float v[4], uint32_t color);

// floor(value + 0.5) as a whole number: NaN gives 0 and values beyond the 32-bit range take its
// nearest end, where a plain conversion would be undefined.
float RoundToWholePixel(float value);
