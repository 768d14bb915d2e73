#pragma once
// The geometry shadow mapping and light culling build from camera frusta and light volumes: frustum
// and slice corners, bounding spheres of slices, spot-light pyramids, the device-space rectangle a
// clipped light volume covers, and the points that bound a cascade's shadow casters. Everything
// works in fixed storage on the caller's arrays, except the last, which appends to a growable one.
// Pure functions: any thread.
//
// Frustum corners are named by their device coordinates: the near ring 0 (-1, -1), 1 (+1, -1),
// 2 (+1, +1), 3 (-1, +1) at z -1, then the far ring 4 to 7 in the same order at z +1; corner i + 4
// lies behind corner i.

#include <cstdint>

struct Matrix4x4f;
struct MinMaxAABB;
struct Plane;
struct Vector3f;
template<class T>
class dynamic_array;

// The eight corners of clip space taken through clipToWorld, each divided by its w; a corner whose
// |w| is not above 1e-7 is (0, 0, 0).
void GetFrustumCorners(const Matrix4x4f& clipToWorld, Vector3f corners[8]);
// The corners of the slice from fraction nearFraction to farFraction along each corner edge (0 at
// the near ring, 1 at the far ring). out may be corners.
void GetFrustumSliceCorners(const Vector3f corners[8], float nearFraction, float farFraction, Vector3f out[8]);
// The sphere through four points (determinants in double precision). Four points in one plane have
// none: they get the sphere about their mean through the farthest of them.
void CircumscribedSphere(const Vector3f points[4], Vector3f& center, float& radius);
// A sphere around a slice from its corners 0, 3, 5 and 7: about the middle of the far diagonal when
// that holds the near corners, else about the near diagonal, else through all four.
void FrustumSliceBoundingSphere(const Vector3f corners[8], Vector3f& center, float& radius);
// The apex (m's translation) and the four base corners at depth `depth`, half size depth / divisor,
// through m.
void GetPyramidCorners(float depth, float divisor, const Matrix4x4f& m, Vector3f corners[5]);

// Grows box (which the caller initialises) by the device coordinates, through m, of the polygons
// clipped by the plane, then clamps x and y to -1 .. 1. Up to 64 polygons and 128 clipped vertices
// are taken; the rest are dropped.
void ProjectClippedPolygonsToRect(const Vector3f* vertices, const uint8_t* counts, uint8_t polygonCount,
                                  const Plane& plane, const Matrix4x4f& m, MinMaxAABB& box);
// Appends the points bounding a cascade's shadow casters: the slice clipped to the box, each point
// followed by where the line from it against direction leaves the box. Nothing for a slice outside.
void CollectClippedFrustumPoints(const Vector3f corners[8], const Vector3f& direction, const MinMaxAABB& box,
                                 dynamic_array<Vector3f>& points);
