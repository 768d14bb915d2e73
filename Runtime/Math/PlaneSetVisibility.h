#pragma once
// Whether a box, sphere or point lies entirely behind one plane of a set: the culling tests of
// renderers, lights and culling spheres against a camera's planes. Every test is conservative: false
// means certainly outside, true possibly visible. A volume touching a plane from behind is kept.
//
// Plane sets tested many times are packed once (PackPlanesForSimd) into blocks of four planes,
// structure of arrays, and tested four at a time; blocks and the spheres tested against them must be
// 16-byte aligned. Pure functions: no state, no allocation, any thread (the culling jobs call them
// on worker threads).

#include "Runtime/Math/SimdKernels.h"

#include <cstdint>

struct AABB;
struct Matrix4x4f;
struct Plane;
struct Sphere;
struct Vector3f;

// Four planes: lane j of block k is plane 4k + j. Lanes past the last plane repeat it.
struct alignas(16) PlaneBlock
{
    float normalX[4];
    float normalY[4];
    float normalZ[4];
    float distance[4];
};

// A box is behind a plane when n . c + d + (|n.x| e.x + |n.y| e.y + |n.z| e.z) < 0. Planes are
// visited in index order and the first that culls ends the test.
bool IntersectAABBFrustum(const AABB& box, const Plane planes[6]);
// Over count planes; count <= 0 gives true.
bool TestAABBPlanes(const AABB& box, const Plane* planes, int count);
// Over the planes whose bit is set (bit i: plane i, all 32 bits usable); mask 0 gives true.
bool TestAABBPlanesMasked(const AABB& box, const Plane* planes, uint32_t mask);
// The scripting test: mask 63 for six planes, else planes 0 to count - 1; count <= 0 gives true.
bool TestPlanesAABB(const Plane* planes, int count, const AABB& box);

// Packs count planes into ceil(count / 4) blocks and returns the packed count (a multiple of 4:
// six planes give 8). Nothing is written for count <= 0, which gives 0.
int PackPlanesForSimd(const Plane* planes, int count, PlaneBlock* blocks);
// False when the box is behind any of the first packedCount packed planes.
bool TestAABBPackedPlanes(const AABB& box, const PlaneBlock* blocks, int packedCount);
// False when the sphere is behind any packed plane by more than its radius (n . c + d < -r).
bool TestSpherePackedPlanes(const Sphere& sphere, const PlaneBlock* blocks, int packedCount);

// The smallest distance by which the point lies behind any single plane (0 in front of all): a
// lower bound of its distance from the plane set, compared with light ranges.
float DistanceOutsidePlanes(const Vector3f& point, const Plane* planes, int count);

// Whether a world-space sphere overlaps a local box placed by m, whose TransformScaleFlags are
// scaleKind (bit 1: non-uniform or degenerate). Touching does not count. Without non-uniform scale
// the sphere is taken into the box's space; otherwise the box is tested as an oriented box, through
// the inverse-transpose of its axes when they are skewed.
bool IntersectTransformedAABBSphere(const AABB& box, const Matrix4x4f& m, int scaleKind, const Sphere& sphere);

// The packed tests run once per object and camera inside the culling loops: inline, so that the
// loops keep the planes in registers.
#if ZANTH_MATH_SSE
#include "Runtime/Math/PackedPlaneKernels.h"

inline bool TestAABBPackedPlanes(const AABB& box, const PlaneBlock* blocks, int packedCount)
{
    return math_kernels::TestAABBPackedPlanesSse(box, blocks, packedCount);
}

inline bool TestSpherePackedPlanes(const Sphere& sphere, const PlaneBlock* blocks, int packedCount)
{
    return math_kernels::TestSpherePackedPlanesSse(sphere, blocks, packedCount);
}
#endif
