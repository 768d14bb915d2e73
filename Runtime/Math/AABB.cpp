#include "Runtime/Math/AABB.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/Math/SimdVector.h"
#include "Runtime/Math/Sphere.h"

#include <cstddef>

// The vector kernels store a box's six floats as one run.
static_assert(offsetof(AABB, m_Extent) == 3 * sizeof(float) && sizeof(AABB) == 6 * sizeof(float),
              "a box is its centre followed by its extent");

namespace
{
// The offset of the box point nearest to d (relative to the centre) on one axis, adding the
// squared gap to sqrDistance when d lies outside [-e, e].
inline float ClampAxis(float d, float e, float& sqrDistance)
{
    if (d < -e)
    {
        const float gap = d + e;
        sqrDistance += gap * gap;
        return -e;
    }
    if (d > e)
    {
        const float gap = d - e;
        sqrDistance += gap * gap;
        return e;
    }
    return d;
}

// extent_i = sum over j of |r(i, j) * e_j|, j in order: the box around a rotated and scaled box.
inline Vector3f RotatedExtent(const Matrix3x3f& r, const Vector3f& e)
{
    return Vector3f(Abs(r.Get(0, 0) * e.x) + Abs(r.Get(0, 1) * e.y) + Abs(r.Get(0, 2) * e.z),
                    Abs(r.Get(1, 0) * e.x) + Abs(r.Get(1, 1) * e.y) + Abs(r.Get(1, 2) * e.z),
                    Abs(r.Get(2, 0) * e.x) + Abs(r.Get(2, 1) * e.y) + Abs(r.Get(2, 2) * e.z));
}

MinMaxAABB TransformedCornerBounds(const Vector3f corners[8], const Matrix4x4f& m)
{
    MinMaxAABB bounds;
    for (int i = 0; i < 8; ++i)
        bounds.Encapsulate(m.MultiplyPoint3(corners[i]));
    return bounds;
}

}

void TransformBounds(const AABB& box, const Matrix4x4f& m, AABB& out)
{
#if ZANTH_MATH_SSE
    math_kernels::TransformBoundsSimd(box, m, out);
#else
    math_kernels::TransformBoundsScalar(box, m, out);
#endif
}

void TransformAABBPositionRotation(const AABB& box, const Vector3f& position, const Quaternionf& rotation, AABB& out)
{
    Matrix3x3f r;
    QuaternionToMatrix3x3(rotation, r);
    const Vector3f center = r.MultiplyVector3(box.m_Center) + position;
    out.m_Extent = RotatedExtent(r, box.m_Extent);
    out.m_Center = center;
}

void InverseTransformAABBPositionRotation(const AABB& box, const Vector3f& position, const Quaternionf& rotation,
                                          AABB& out)
{
    Matrix3x3f r;
    QuaternionToMatrix3x3(Quaternionf(-rotation.x, -rotation.y, -rotation.z, rotation.w), r);
    const Vector3f center = r.MultiplyVector3(box.m_Center - position);
    out.m_Extent = RotatedExtent(r, box.m_Extent);
    out.m_Center = center;
}

void TransformAABBCorners(const AABB& box, const Matrix4x4f& m, AABB& out)
{
    Vector3f corners[8];
    GetAABBCorners(box, corners);
    out = AABB(TransformedCornerBounds(corners, m));
}

void TransformMinMaxAABBCorners(const MinMaxAABB& box, const Matrix4x4f& m, MinMaxAABB& out)
{
    Vector3f corners[8];
    GetMinMaxAABBCorners(box, corners);
    out = TransformedCornerBounds(corners, m);
}

AABB CalculateTransformedPointsAABB(const Matrix4x4f& m, const Vector3f* points, int count)
{
    if (count <= 0 || points == nullptr)
        return AABB(Vector3f::kZero, Vector3f::kInfinity);
    MinMaxAABB bounds;
    if (m.IsIdentity(1e-5f))
    {
        for (int i = 0; i < count; ++i)
            bounds.Encapsulate(points[i]);
    }
    else
    {
#if ZANTH_MATH_SSE
        math_kernels::TransformedPointsBoundsSimd(m, points, count, bounds);
#else
        math_kernels::TransformedPointsBoundsScalar(m, points, count, bounds);
#endif
    }
    return AABB(bounds);
}

void BoundingSphereAtOrigin(const Vector3f* points, int count, Sphere& out)
{
    float largest = 0.0f;
    for (int i = 0; i < count; ++i)
        largest = Max(largest, SqrMagnitude(points[i]));
    out = Sphere(Vector3f::kZero, Sqrt(largest));
}

void ClosestPointOnAABB(const Vector3f& point, const AABB& box, Vector3f& closest, float& sqrDistance)
{
    const Vector3f d = point - box.m_Center;
    float sum = 0.0f;
    Vector3f offset;
    offset.x = ClampAxis(d.x, box.m_Extent.x, sum);
    offset.y = ClampAxis(d.y, box.m_Extent.y, sum);
    offset.z = ClampAxis(d.z, box.m_Extent.z, sum);
    if (sum == 0.0f)
    {
        // Centre + (point - centre) need not round back to the point; inside, the point is the answer.
        closest = point;
        sqrDistance = 0.0f;
        return;
    }
    closest = box.m_Center + offset;
    sqrDistance = sum;
}

float PointAABBSqrDistance(const Vector3f& point, const AABB& box)
{
#if ZANTH_MATH_SSE
    return math_kernels::PointAABBSqrDistanceSimd(point, box);
#else
    return math_kernels::PointAABBSqrDistanceScalar(point, box);
#endif
}

bool AABBContainsPoint(const AABB& box, const Vector3f& point)
{
    const Vector3f lo = box.GetMin();
    const Vector3f hi = box.GetMax();
    return lo.x <= point.x && point.x <= hi.x && lo.y <= point.y && point.y <= hi.y && lo.z <= point.z && point.z <= hi.z;
}

bool MinMaxAABBContainsPoint(const MinMaxAABB& box, const Vector3f& point)
{
    return box.min.x <= point.x && point.x <= box.max.x && box.min.y <= point.y && point.y <= box.max.y &&
           box.min.z <= point.z && point.z <= box.max.z;
}

void GetAABBCorners(const AABB& box, Vector3f corners[8])
{
    const Vector3f lo = box.GetMin();
    const Vector3f hi = box.GetMax();
    for (int i = 0; i < 8; ++i)
        corners[i] = Vector3f((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
}

void GetMinMaxAABBCorners(const MinMaxAABB& box, Vector3f corners[8])
{
    const Vector3f& lo = box.min;
    const Vector3f& hi = box.max;
    corners[0] = Vector3f(lo.x, lo.y, lo.z);
    corners[1] = Vector3f(hi.x, lo.y, lo.z);
    corners[2] = Vector3f(hi.x, hi.y, lo.z);
    corners[3] = Vector3f(lo.x, hi.y, lo.z);
    corners[4] = Vector3f(lo.x, lo.y, hi.z);
    corners[5] = Vector3f(hi.x, lo.y, hi.z);
    corners[6] = Vector3f(hi.x, hi.y, hi.z);
    corners[7] = Vector3f(lo.x, hi.y, hi.z);
}

bool IsAABBInside(const AABB& inner, const AABB& outer)
{
    const Vector3f innerMin = inner.GetMin();
    const Vector3f innerMax = inner.GetMax();
    const Vector3f outerMin = outer.GetMin();
    const Vector3f outerMax = outer.GetMax();
    return innerMin.x >= outerMin.x && innerMin.y >= outerMin.y && innerMin.z >= outerMin.z &&
           innerMax.x <= outerMax.x && innerMax.y <= outerMax.y && innerMax.z <= outerMax.z;
}

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    const Vector3f gap = Abs(a.m_Center - b.m_Center);
    const Vector3f reach = a.m_Extent + b.m_Extent;
    return reach.x > gap.x && reach.y > gap.y && reach.z > gap.z;
}

bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b)
{
    const Vector3f gap = Abs(a.m_Center - b.m_Center);
    const Vector3f reach = a.m_Extent + b.m_Extent;
    return reach.x >= gap.x && reach.y >= gap.y && reach.z >= gap.z;
}

bool MinMaxAABBIntersects(const Vector3f& minA, const Vector3f& maxA, const Vector3f& minB, const Vector3f& maxB)
{
    return minA.x <= maxB.x && minB.x <= maxA.x && minA.y <= maxB.y && minB.y <= maxA.y && minA.z <= maxB.z && minB.z <= maxA.z;
}

bool MinMaxAABBsOverlap(const MinMaxAABB& a, const MinMaxAABB& b)
{
    if (a.min.x > b.max.x || a.min.y > b.max.y || a.min.z > b.max.z)
        return false;
    return !(b.min.x > a.max.x || b.min.y > a.max.y || b.min.z > a.max.z);
}

bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out)
{
    if (!MinMaxAABBsOverlap(a, b))
        return false;
    out.min = Max(a.min, b.min);
    out.max = Min(a.max, b.max);
    return true;
}

bool IntersectSphereSphere(const Sphere& a, const Sphere& b)
{
    const float reach = a.m_Radius + b.m_Radius;
    return reach * reach > SqrMagnitude(a.m_Center - b.m_Center);
}

bool IntersectSphereSphereInclusive(const Sphere& a, const Sphere& b)
{
    const float reach = a.m_Radius + b.m_Radius;
    return reach * reach >= SqrMagnitude(a.m_Center - b.m_Center);
}

bool IntersectAABBSphere(const AABB& box, const Sphere& sphere)
{
    return sphere.m_Radius * sphere.m_Radius > PointAABBSqrDistance(sphere.m_Center, box);
}

bool IntersectAABBSphereInclusive(const AABB& box, const Sphere& sphere)
{
    return sphere.m_Radius * sphere.m_Radius >= PointAABBSqrDistance(sphere.m_Center, box);
}

namespace math_kernels
{
float PointAABBSqrDistanceScalar(const Vector3f& point, const AABB& box)
{
    const Vector3f d = point - box.m_Center;
    float sum = 0.0f;
    ClampAxis(d.x, box.m_Extent.x, sum);
    ClampAxis(d.y, box.m_Extent.y, sum);
    ClampAxis(d.z, box.m_Extent.z, sum);
    return sum;
}

void TransformBoundsScalar(const AABB& box, const Matrix4x4f& m, AABB& out)
{
    const Vector3f center = m.MultiplyPoint3(box.m_Center);
    const Vector3f e = box.m_Extent;
    Vector3f extent;
    extent.x = Abs(m.Get(0, 0) * e.x) + Abs(m.Get(0, 1) * e.y) + Abs(m.Get(0, 2) * e.z);
    extent.y = Abs(m.Get(1, 0) * e.x) + Abs(m.Get(1, 1) * e.y) + Abs(m.Get(1, 2) * e.z);
    extent.z = Abs(m.Get(2, 0) * e.x) + Abs(m.Get(2, 1) * e.y) + Abs(m.Get(2, 2) * e.z);
    out.m_Center = center;
    out.m_Extent = extent;
}

void TransformedPointsBoundsScalar(const Matrix4x4f& m, const Vector3f* points, int count, MinMaxAABB& bounds)
{
    for (int i = 0; i < count; ++i)
    {
        const Vector3f p = m.MultiplyPoint3(points[i]);
        bounds.min = Min(bounds.min, p);
        bounds.max = Max(bounds.max, p);
    }
}

#if ZANTH_MATH_SSE
float PointAABBSqrDistanceSimd(const Vector3f& point, const AABB& box)
{
    // The pad lane holds 0 in every operand, so it is never outside and adds nothing.
    const __m128 d = _mm_sub_ps(LoadVector3(point), LoadVector3(box.m_Center));
    const __m128 e = LoadVector3(box.m_Extent);
    const __m128 negativeE = NegatePs(e);
    const __m128 below = _mm_cmplt_ps(d, negativeE);
    const __m128 above = _mm_cmpgt_ps(d, e);
    const __m128 gapBelow = _mm_add_ps(d, e);
    const __m128 gapAbove = _mm_sub_ps(d, e);
    const __m128 gap = _mm_or_ps(_mm_and_ps(below, gapBelow), _mm_andnot_ps(below, _mm_and_ps(above, gapAbove)));
    const __m128 squared = _mm_mul_ps(gap, gap);
    // x + y, then + z: the scalar sum's order.
    const __m128 xy = _mm_add_ss(squared, _mm_shuffle_ps(squared, squared, _MM_SHUFFLE(1, 1, 1, 1)));
    return _mm_cvtss_f32(_mm_add_ss(xy, _mm_shuffle_ps(squared, squared, _MM_SHUFFLE(2, 2, 2, 2))));
}

void TransformBoundsSimd(const AABB& box, const Matrix4x4f& m, AABB& out)
{
    const __m128 column0 = _mm_loadu_ps(m.m_Data);
    const __m128 column1 = _mm_loadu_ps(m.m_Data + 4);
    const __m128 column2 = _mm_loadu_ps(m.m_Data + 8);
    const __m128 column3 = _mm_loadu_ps(m.m_Data + 12);
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    __m128 center = _mm_add_ps(_mm_mul_ps(column0, _mm_set1_ps(c.x)), _mm_mul_ps(column1, _mm_set1_ps(c.y)));
    center = _mm_add_ps(_mm_add_ps(center, _mm_mul_ps(column2, _mm_set1_ps(c.z))), column3);
    __m128 extent = _mm_add_ps(AbsPs(_mm_mul_ps(column0, _mm_set1_ps(e.x))), AbsPs(_mm_mul_ps(column1, _mm_set1_ps(e.y))));
    extent = _mm_add_ps(extent, AbsPs(_mm_mul_ps(column2, _mm_set1_ps(e.z))));
    // The box as one 16-byte and one 8-byte store, the widths a box copy reads with: a copy that
    // follows (renderers put their new world box into a list at once) then takes both from the
    // stores instead of waiting for four narrower ones to reach the cache.
    const __m128 centerZAndExtentX = _mm_shuffle_ps(center, extent, _MM_SHUFFLE(0, 0, 2, 2));
    const __m128 low = _mm_shuffle_ps(center, centerZAndExtentX, _MM_SHUFFLE(2, 0, 1, 0));
    const __m128 high = _mm_shuffle_ps(extent, extent, _MM_SHUFFLE(2, 1, 2, 1));
    _mm_storeu_ps(&out.m_Center.x, low);
    _mm_storel_pi(reinterpret_cast<__m64*>(&out.m_Extent.y), high);
}

void TransformedPointsBoundsSimd(const Matrix4x4f& m, const Vector3f* points, int count, MinMaxAABB& bounds)
{
    const __m128 column0 = _mm_loadu_ps(m.m_Data);
    const __m128 column1 = _mm_loadu_ps(m.m_Data + 4);
    const __m128 column2 = _mm_loadu_ps(m.m_Data + 8);
    const __m128 column3 = _mm_loadu_ps(m.m_Data + 12);
    __m128 lo = LoadVector3(bounds.min);
    __m128 hi = LoadVector3(bounds.max);
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& p = points[i];
        __m128 q = _mm_add_ps(_mm_mul_ps(column0, _mm_set1_ps(p.x)), _mm_mul_ps(column1, _mm_set1_ps(p.y)));
        q = _mm_add_ps(_mm_add_ps(q, _mm_mul_ps(column2, _mm_set1_ps(p.z))), column3);
        // The point first: a NaN coordinate keeps the running bound, as the scalar Min and Max do.
        lo = _mm_min_ps(q, lo);
        hi = _mm_max_ps(q, hi);
    }
    StoreVector3(lo, bounds.min);
    StoreVector3(hi, bounds.max);
}
#else
float PointAABBSqrDistanceSimd(const Vector3f& point, const AABB& box)
{
    return PointAABBSqrDistanceScalar(point, box);
}

void TransformBoundsSimd(const AABB& box, const Matrix4x4f& m, AABB& out)
{
    TransformBoundsScalar(box, m, out);
}

void TransformedPointsBoundsSimd(const Matrix4x4f& m, const Vector3f* points, int count, MinMaxAABB& bounds)
{
    TransformedPointsBoundsScalar(m, points, count, bounds);
}
#endif
}
