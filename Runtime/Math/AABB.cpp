#include "Runtime/Math/AABB.h"

#include "Runtime/Math/Matrix4x4.h"

void TransformBounds(const AABB& box, const Matrix4x4f& m, AABB& out)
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
    const Vector3f d = point - box.m_Center;
    float sum = 0.0f;
    ClampAxis(d.x, box.m_Extent.x, sum);
    ClampAxis(d.y, box.m_Extent.y, sum);
    ClampAxis(d.z, box.m_Extent.z, sum);
    return sum;
}

bool AABBContainsPoint(const AABB& box, const Vector3f& point)
{
    const Vector3f lo = box.GetMin();
    const Vector3f hi = box.GetMax();
    return lo.x <= point.x && point.x <= hi.x && lo.y <= point.y && point.y <= hi.y && lo.z <= point.z && point.z <= hi.z;
}
