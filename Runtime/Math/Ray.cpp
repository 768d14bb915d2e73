#include "Runtime/Math/Ray.h"

#include "Runtime/Math/AABB.h"

namespace
{
inline bool ClipSlab(float center, float extent, float origin, float direction, float& lower, float& upper)
{
    // 1/0 is +-infinity, so a ray parallel to the slab gets the slab's whole line or nothing.
    const float inverse = 1.0f / direction;
    const float t1 = (center - origin - extent) * inverse;
    const float t2 = (center - origin + extent) * inverse;
    lower = Max(Min(t1, t2), lower);
    upper = Min(Max(t1, t2), upper);
    return !(lower > upper || upper < 0.0f);
}
}

bool IntersectRayAABBInterval(const Ray& ray, const AABB& box, float& entry, float& exit)
{
    float lower = -__builtin_inff();
    float upper = __builtin_inff();
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    const Vector3f& o = ray.m_Origin;
    const Vector3f& d = ray.m_Direction;
    if (!ClipSlab(c.x, e.x, o.x, d.x, lower, upper) || !ClipSlab(c.y, e.y, o.y, d.y, lower, upper) ||
        !ClipSlab(c.z, e.z, o.z, d.z, lower, upper))
        return false;
    entry = lower;
    exit = upper;
    return true;
}

bool IntersectRayAABBDistance(const Ray& ray, const AABB& box, float& entry)
{
    float exit;
    return IntersectRayAABBInterval(ray, box, entry, exit);
}

bool IntersectRayAABB(const Ray& ray, const AABB& box)
{
    float entry;
    float exit;
    return IntersectRayAABBInterval(ray, box, entry, exit);
}
