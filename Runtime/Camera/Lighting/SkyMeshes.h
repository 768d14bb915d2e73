#pragma once
// The two fixed meshes the sky is drawn with, around the origin: a cube of six separately drawable
// faces for six-pass sky shaders, and a finely tessellated unit sphere for every other sky shader.
// The sphere is generated: an octahedron subdivided three times, then refined twice more near the
// horizon, where |y| is small. Both are plain triangle lists.
//
// Main thread.

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

// 24 bytes: position, opaque white, one 2D texture coordinate.
struct SixSidedSkyVertex
{
    Vector3f position;
    uint8_t color[4];
    Vector2f uv;
};
static_assert(sizeof(SixSidedSkyVertex) == 24, "the cube's vertex stride");

// 28 bytes: a unit position, opaque white, and the position again as a 3D texture coordinate.
struct SkySphereVertex
{
    Vector3f position;
    uint8_t color[4];
    Vector3f uv;
};
static_assert(sizeof(SkySphereVertex) == 28, "the sphere's vertex stride");

constexpr int kSixSidedSkyVertexCount = 36;

// Face f (0 +z, 1 -z, 2 +x, 3 -x, 4 +y, 5 -y) is vertices 6f to 6f + 5.
const SixSidedSkyVertex* GetSixSidedSkyVertices();
// The sphere's 5040 vertices, generated each call into out (label "TempAlloc" for the passes).
void GenerateSkySphereVertices(dynamic_array<SkySphereVertex>& out);
