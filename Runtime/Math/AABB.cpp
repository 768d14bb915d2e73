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
