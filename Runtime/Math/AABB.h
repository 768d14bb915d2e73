#pragma once
// Axis-aligned boxes. `AABB` is the centre/extent form renderers, culling, physics and the scripting
// Bounds use: it spans m_Center - m_Extent to m_Center + m_Extent (extents are expected
// non-negative). `MinMaxAABB` is the corner form used to grow bounds point by point; an empty one
// has min +infinity and max -infinity on every axis. Plain values.

#include "Runtime/Math/Vector3.h"

struct Matrix4x4f;
struct MinMaxAABB;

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

// Point queries. A point on a face counts as inside. ClosestPointOnAABB writes the point itself, copied unchanged, and 0 when it is inside,
// else the point clamped to the box and its squared distance.
void ClosestPointOnAABB(const Vector3f& point, const AABB& box, Vector3f& closest, float& sqrDistance);
// The squared distance from the point to the box; 0 inside.
float PointAABBSqrDistance(const Vector3f& point, const AABB& box);
// centre - extent <= p <= centre + extent on every axis.
bool AABBContainsPoint(const AABB& box, const Vector3f& point);

// The smallest axis-aligned box around box transformed by m: the centre by the affine transform,
// extent_i = sum over j of |m(i, j) * extent_j| over the 3x3 part. out may be box.
void TransformBounds(const AABB& box, const Matrix4x4f& m, AABB& out);
