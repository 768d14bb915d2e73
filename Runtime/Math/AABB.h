#pragma once
// Axis-aligned boxes. `AABB` is the centre/extent form renderers, culling, physics and the scripting
// Bounds use: it spans m_Center - m_Extent to m_Center + m_Extent (extents are expected
// non-negative). `MinMaxAABB` is the corner form used to grow bounds point by point; an empty one
// has min +infinity and max -infinity on every axis. Plain values.

#include "Runtime/Math/Vector3.h"

struct Matrix4x4f;
struct MinMaxAABB;
struct Quaternionf;
struct Sphere;

struct AABB
{
    Vector3f m_Center;
    Vector3f m_Extent;

    AABB() = default;
    constexpr AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}
    // Centre (min + max) / 2 and extent (max - min) / 2; an empty box gives NaNs, so callers test
    // MinMaxAABB::IsValid first.
    explicit AABB(const MinMaxAABB& box);

    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }
};

struct MinMaxAABB
{
    Vector3f min;
    Vector3f max;

    // Empty: min +infinity and max -infinity on every axis.
    constexpr MinMaxAABB() : min(Vector3f::kInfinity), max(-Vector3f::kInfinity.x, -Vector3f::kInfinity.y, -Vector3f::kInfinity.z) {}
    constexpr MinMaxAABB(const Vector3f& inMin, const Vector3f& inMax) : min(inMin), max(inMax) {}
    explicit MinMaxAABB(const AABB& box) : min(box.GetMin()), max(box.GetMax()) {}

    void Init() { *this = MinMaxAABB(); }
    // Grows the box by a point or another box (component-wise minimum and maximum).
    void Encapsulate(const Vector3f& point);
    void Encapsulate(const MinMaxAABB& other);
    // min <= max on every axis; false for an empty box.
    bool IsValid() const { return min.x <= max.x && min.y <= max.y && min.z <= max.z; }
    // Still as made: nothing was encapsulated into its minimum, or nothing into its maximum. Unlike
    // !IsValid, a box inverted on one axis only is not unset.
    bool IsUnset() const
    {
        return min == Vector3f::kInfinity || max == -Vector3f::kInfinity;
    }

    Vector3f GetCenter() const { return (min + max) * 0.5f; }
    Vector3f GetExtent() const { return (max - min) * 0.5f; }
};

inline AABB::AABB(const MinMaxAABB& box) : m_Center(box.GetCenter()), m_Extent(box.GetExtent()) {}

inline void MinMaxAABB::Encapsulate(const Vector3f& point)
{
    min = Min(min, point);
    max = Max(max, point);
}

inline void MinMaxAABB::Encapsulate(const MinMaxAABB& other)
{
    min = Min(min, other.min);
    max = Max(max, other.max);
}

// Pure functions of their arguments: no state, no allocation, any thread.

// Point queries. A point on a face counts as inside. ClosestPointOnAABB writes the point itself, copied unchanged, and 0 when it is inside,
// else the point clamped to the box and its squared distance.
void ClosestPointOnAABB(const Vector3f& point, const AABB& box, Vector3f& closest, float& sqrDistance);
// The squared distance from the point to the box; 0 inside.
float PointAABBSqrDistance(const Vector3f& point, const AABB& box);
// centre - extent <= p <= centre + extent on every axis.
bool AABBContainsPoint(const AABB& box, const Vector3f& point);

bool MinMaxAABBContainsPoint(const MinMaxAABB& box, const Vector3f& point);

// The eight corners. Of a centre/extent box x varies fastest, then y, then z (bit 0 of the index
// picks +x, bit 1 +y, bit 2 +z). Of a min/max box a ring around the bottom (min z), then the same
// ring around the top: min/min, max/min, max/max, min/max in x/y.
void GetAABBCorners(const AABB& box, Vector3f corners[8]);
void GetMinMaxAABBCorners(const MinMaxAABB& box, Vector3f corners[8]);

// Containment and overlap. The plain forms count touching as apart, the inclusive forms as
// overlapping; IsAABBInside and the min/max tests count touching as inside or overlapping.
bool IsAABBInside(const AABB& inner, const AABB& outer);
bool IntersectAABBAABB(const AABB& a, const AABB& b);
bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b);
// Two boxes by their (min, max) corners: overlap on all three axes, equal coordinates counting as
// overlap. Pure; safe on any thread.
bool MinMaxAABBIntersects(const Vector3f& minA, const Vector3f& maxA, const Vector3f& minB, const Vector3f& maxB);
bool MinMaxAABBsOverlap(const MinMaxAABB& a, const MinMaxAABB& b);
// On overlap writes the common box (zero thickness for boxes that touch); out is left alone otherwise.
bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out);
bool IntersectSphereSphere(const Sphere& a, const Sphere& b);
bool IntersectSphereSphereInclusive(const Sphere& a, const Sphere& b);
bool IntersectAABBSphere(const AABB& box, const Sphere& sphere);
bool IntersectAABBSphereInclusive(const AABB& box, const Sphere& sphere);

// The smallest axis-aligned box around box transformed by m: the centre by the affine transform,
// extent_i = sum over j of |m(i, j) * extent_j| over the 3x3 part. out may be box.
void TransformBounds(const AABB& box, const Matrix4x4f& m, AABB& out);
// The same for the pose (position, rotation); the quaternion is used as given, not normalised.
void TransformAABBPositionRotation(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out);
// Into the space of the pose: the conjugate rotation of (centre - position).
void InverseTransformAABBPositionRotation(const AABB& box, const Vector3f& position, const Quaternionf& rotation,
                                          AABB& out);
// The bounds of the eight corners each transformed by the affine part of m.
void TransformAABBCorners(const AABB& box, const Matrix4x4f& m, AABB& out);
void TransformMinMaxAABBCorners(const MinMaxAABB& box, const Matrix4x4f& m, MinMaxAABB& out);
// The bounds of count points transformed by m (used as they are when m is the identity within
// 1e-5). No points (or none given) give centre 0 with infinite extents.
AABB CalculateTransformedPointsAABB(const Matrix4x4f& m, const Vector3f* points, int count);
// Centre 0 and the largest distance of a point from it (radius 0 for no points).
void BoundingSphereAtOrigin(const Vector3f* points, int count, Sphere& out);
