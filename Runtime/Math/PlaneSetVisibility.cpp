#include "Runtime/Math/PlaneSetVisibility.h"

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/SimdVector.h"
#include "Runtime/Math/Sphere.h"

namespace
{
// n . c + d + r(n), summed in the order the four-wide kernel sums its lanes.
inline float BoxPlaneReach(const Vector3f& n, float d, const Vector3f& c, const Vector3f& e)
{
    const float distance = ((n.x * c.x + n.y * c.y) + n.z * c.z) + d;
    const float radius = (Abs(n.x) * e.x + Abs(n.y) * e.y) + Abs(n.z) * e.z;
    return distance + radius;
}

inline bool IsBoxBehind(const AABB& box, const Plane& plane)
{
    return BoxPlaneReach(plane.normal, plane.distance, box.m_Center, box.m_Extent) < 0.0f;
}

// How far the offset reaches past the box's half size along one face axis (0 inside the slab).
inline float AxisGap(const Vector3f& axis, const Vector3f& diff, float halfSize)
{
    return Max(0.0f, Abs(Dot(axis, diff)) - Abs(halfSize));
}

bool IntersectLocalSphere(const AABB& box, const Matrix4x4f& m, int scaleKind, const Sphere& sphere)
{
    const float s = scaleKind == kNoScaleTransform ? 1.0f : 1.0f / Magnitude(m.GetAxisX());
    const Vector3f v = sphere.m_Center - m.GetPosition();
    const float s2 = s * s;
    const Vector3f localCenter(Dot(m.GetAxisX(), v) * s2, Dot(m.GetAxisY(), v) * s2, Dot(m.GetAxisZ(), v) * s2);
    const float localRadius = sphere.m_Radius * s;
    return localRadius * localRadius > PointAABBSqrDistance(localCenter, box);
}

bool IntersectOrientedSphere(const AABB& box, const Matrix4x4f& m, const Sphere& sphere)
{
    const Vector3f diff = sphere.m_Center - m.MultiplyPoint3(box.m_Center);
    const float r = sphere.m_Radius;
    if (r * r > SqrMagnitude(diff))
        return true;

    Vector3f axes[3] = {m.GetAxisX(), m.GetAxisY(), m.GetAxisZ()};
    float lengths[3];
    for (int k = 0; k < 3; ++k)
    {
        lengths[k] = Magnitude(axes[k]);
        if (lengths[k] > 0.0f)
            axes[k] = axes[k] / lengths[k];
    }
    const float skew = Max(Max(Abs(Dot(axes[0], axes[1])), Abs(Dot(axes[1], axes[2]))), Abs(Dot(axes[2], axes[0])));
    const bool skewed = skew > 1e-4f;

    float halfSizes[3];
    const float extents[3] = {box.m_Extent.x, box.m_Extent.y, box.m_Extent.z};
    if (!skewed)
    {
        for (int k = 0; k < 3; ++k)
            halfSizes[k] = lengths[k] * extents[k];
    }
    else
    {
        // The face normals of a sheared box are the columns of the inverse-transpose of its axes.
        Matrix4x4f basis;
        basis.SetBasis(axes[0], axes[1], axes[2]);
        Matrix4x4f normals;
        Matrix4x4f::InvertAffine(basis, normals);
        normals.Transpose();
        const Vector3f columns[3] = {m.GetAxisX(), m.GetAxisY(), m.GetAxisZ()};
        const Vector3f faceNormals[3] = {normals.GetAxisX(), normals.GetAxisY(), normals.GetAxisZ()};
        for (int k = 0; k < 3; ++k)
        {
            const float length = Magnitude(faceNormals[k]);
            axes[k] = length > 1e-5f ? faceNormals[k] / length : Vector3f::kZero;
            halfSizes[k] = extents[k] * Dot(columns[k], axes[k]);
        }
    }

    const float dx = AxisGap(axes[0], diff, halfSizes[0]);
    const float dy = AxisGap(axes[1], diff, halfSizes[1]);
    const float dz = AxisGap(axes[2], diff, halfSizes[2]);
    if (skewed)
        return r > Max(Max(dx, dy), dz);
    return r * r > dx * dx + dy * dy + dz * dz;
}
}

bool IntersectAABBFrustum(const AABB& box, const Plane planes[6])
{
    for (int i = 0; i < 6; ++i)
        if (IsBoxBehind(box, planes[i]))
            return false;
    return true;
}

bool TestAABBPlanes(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
        if (IsBoxBehind(box, planes[i]))
            return false;
    return true;
}

bool TestAABBPlanesMasked(const AABB& box, const Plane* planes, uint32_t mask)
{
    // Shifting the mask rather than doubling a bit value lets plane 31 take part without overflow.
    for (int i = 0; mask != 0; ++i, mask >>= 1)
        if ((mask & 1u) != 0 && IsBoxBehind(box, planes[i]))
            return false;
    return true;
}

bool TestPlanesAABB(const Plane* planes, int count, const AABB& box)
{
    if (count <= 0)
        return true;
    // Scripts may pass any number of planes; past what a mask holds every plane is tested by index.
    if (count > 32)
        return TestAABBPlanes(box, planes, count);
    const uint32_t mask = count == 6 ? 63u : (count == 32 ? ~0u : (1u << count) - 1u);
    return TestAABBPlanesMasked(box, planes, mask);
}

int PackPlanesForSimd(const Plane* planes, int count, PlaneBlock* blocks)
{
    if (count <= 0)
        return 0;
    const int last = count - 1;
    const int blockCount = last / 4 + 1;
    for (int k = 0; k < blockCount; ++k)
    {
        PlaneBlock& block = blocks[k];
        for (int lane = 0; lane < 4; ++lane)
        {
            const int index = 4 * k + lane < last ? 4 * k + lane : last;
            const Plane& plane = planes[index];
            block.normalX[lane] = plane.normal.x;
            block.normalY[lane] = plane.normal.y;
            block.normalZ[lane] = plane.normal.z;
            block.distance[lane] = plane.distance;
        }
    }
    return 4 * blockCount;
}

#if !ZANTH_MATH_SSE
bool TestAABBPackedPlanes(const AABB& box, const PlaneBlock* blocks, int packedCount)
{
    return math_kernels::TestAABBPackedPlanesScalar(box, blocks, packedCount);
}

bool TestSpherePackedPlanes(const Sphere& sphere, const PlaneBlock* blocks, int packedCount)
{
    return math_kernels::TestSpherePackedPlanesScalar(sphere, blocks, packedCount);
}
#endif

float DistanceOutsidePlanes(const Vector3f& point, const Plane* planes, int count)
{
    bool behind = false;
    float closest = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const float s = planes[i].GetDistanceToPoint(point);
        if (s < 0.0f && (!behind || s > closest))
        {
            closest = s;
            behind = true;
        }
    }
    return behind ? -closest : 0.0f;
}

bool IntersectTransformedAABBSphere(const AABB& box, const Matrix4x4f& m, int scaleKind, const Sphere& sphere)
{
    if ((scaleKind & kNonUniformScaleTransform) == 0)
        return IntersectLocalSphere(box, m, scaleKind, sphere);
    return IntersectOrientedSphere(box, m, sphere);
}

namespace math_kernels
{
bool TestAABBPackedPlanesScalar(const AABB& box, const PlaneBlock* blocks, int packedCount)
{
    for (int slot = 0; slot < packedCount; slot += 4)
    {
        const PlaneBlock& block = blocks[slot / 4];
        for (int lane = 0; lane < 4; ++lane)
        {
            const Vector3f n(block.normalX[lane], block.normalY[lane], block.normalZ[lane]);
            if (BoxPlaneReach(n, block.distance[lane], box.m_Center, box.m_Extent) < 0.0f)
                return false;
        }
    }
    return true;
}

bool TestSpherePackedPlanesScalar(const Sphere& sphere, const PlaneBlock* blocks, int packedCount)
{
    const Vector3f& c = sphere.m_Center;
    const float negativeRadius = -sphere.m_Radius;
    for (int slot = 0; slot < packedCount; slot += 4)
    {
        const PlaneBlock& block = blocks[slot / 4];
        for (int lane = 0; lane < 4; ++lane)
        {
            const float distance =
                ((block.normalX[lane] * c.x + block.normalY[lane] * c.y) + block.normalZ[lane] * c.z) + block.distance[lane];
            if (distance < negativeRadius)
                return false;
        }
    }
    return true;
}

bool TestAABBPackedPlanesSimd(const AABB& box, const PlaneBlock* blocks, int packedCount)
{
#if ZANTH_MATH_SSE
    return TestAABBPackedPlanesSse(box, blocks, packedCount);
#else
    return TestAABBPackedPlanesScalar(box, blocks, packedCount);
#endif
}

bool TestSpherePackedPlanesSimd(const Sphere& sphere, const PlaneBlock* blocks, int packedCount)
{
#if ZANTH_MATH_SSE
    return TestSpherePackedPlanesSse(sphere, blocks, packedCount);
#else
    return TestSpherePackedPlanesScalar(sphere, blocks, packedCount);
#endif
}
}
