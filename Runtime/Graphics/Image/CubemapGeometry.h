#pragma once
// The fixed geometry of a cube map's six faces (+X, -X, +Y, -Y, +Z, -Z): the axes each face spans,
// texel-to-direction and back, the solid angle a texel covers, and the great-circle interpolation
// the direction warps use. Pure computation; any thread.

#include "Runtime/Graphics/Image/CubemapEdgeFixup.h"

// The direction through face coordinates (s, t), each in -1..1, is u s + v t + n; texel x runs along
// u and y along v, and texel (0, 0) lies at s = t = -1.
struct CubemapFaceAxes
{
    float u[3];
    float v[3];
    float n[3];
};
extern const CubemapFaceAxes kCubemapFaceBasis[6];

// The unit direction through texel (x, y) of a face of size x size texels, written to direction[3].
// Texel centres, except for the direction warps of the fix-up kinds: kCubemapEdgeAligned puts the
// outer texel centres on the face edges, kCubemapCubicRemap pushes texels outwards by a cubic,
// kCubemapAngularPush carries them further from the face normal, by up to the angle between the
// cube corner and the corner texel's centre (all three need a size above 1).
void CubemapTexelToDirection(int face, float x, float y, int size, int kind, float* direction);

// The face and texel a direction points at: the face of the largest component (ties go to X, then
// Y), the other two components over it mapped onto 0..size - 1 and floored. A direction that points
// nowhere (zero, or not a number) gives face 0, texel (0, 0).
struct CubemapTexel
{
    int face;
    int x;
    int y;
};
CubemapTexel CubemapDirectionToTexel(const float* direction, int size);

// The texel of six face images (their size from face 0) that CubemapDirectionToTexel picks; null
// when the faces hold nothing.
float* CubemapTexelForDirection(const float* direction, const CubemapFaceImage* faces);

// The solid angle in steradians that texel (x, y) of a size x size face covers; over a whole cube
// they add up to 4 pi.
float CubemapTexelSolidAngle(float x, float y, int size);

// Great-circle interpolation between unit vectors, written to result[3]: t above 1 carries on beyond
// `to`. Equal vectors give `from` whatever t is; opposite ones give the zero vector.
void SlerpDirection(const float* from, const float* to, float t, float* result);
