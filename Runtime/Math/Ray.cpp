#include "Runtime/Math/Ray.h"

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Sphere.h"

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

float SqrDistanceToLine(const Ray& ray, const Vector3f& point)
{
    const Vector3f& o = ray.m_Origin;
    const Vector3f& d = ray.m_Direction;
    const float t = Dot(point - o, d) / Dot(d, d);
    return SqrMagnitude(point - (o + d * t));
}

bool IntersectRayTriangleDistance(const Ray& ray, const Vector3f& t0, const Vector3f& t1, const Vector3f& t2,
                                  float& distance)
{
    const Vector3f e1 = t1 - t0;
    const Vector3f e2 = t2 - t0;
    const Vector3f h = Cross(ray.m_Direction, e2);
    const float det = Dot(e1, h);
    if (Abs(det) < 1e-6f)
        return false;
    const float inverse = 1.0f / det;
    const Vector3f s = ray.m_Origin - t0;
    const float u = Dot(s, h) * inverse;
    if (u < 0.0f || u > 1.0f)
        return false;
    const Vector3f q = Cross(s, e1);
    const float v = Dot(ray.m_Direction, q) * inverse;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float t = Dot(e2, q) * inverse;
    if (t < 0.0f)
        return false;
    distance = t;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& t0, const Vector3f& t1, const Vector3f& t2)
{
    float distance;
    return IntersectRayTriangleDistance(ray, t0, t1, t2, distance);
}

namespace
{
// False when the sphere lies behind an origin outside it or the line passes it by; otherwise the
// squared distance of its centre from the line, r^2 and the centre's distance along the ray.
bool RayReachesSphere(const Ray& ray, const Sphere& sphere, float& missSqr, float& radiusSqr, float& along)
{
    const Vector3f b = sphere.m_Center - ray.m_Origin;
    along = Dot(ray.m_Direction, b);
    const float lengthSqr = SqrMagnitude(b);
    radiusSqr = sphere.m_Radius * sphere.m_Radius;
    if (along < 0.0f && lengthSqr > radiusSqr)
        return false;
    missSqr = lengthSqr - along * along;
    return missSqr <= radiusSqr;
}
}

bool IntersectRaySphere(const Ray& ray, const Sphere& sphere)
{
    float missSqr, radiusSqr, along;
    return RayReachesSphere(ray, sphere, missSqr, radiusSqr, along);
}

bool IntersectRaySphereDistances(const Ray& ray, const Sphere& sphere, float& entry, float& exit)
{
    float missSqr, radiusSqr, along;
    if (!RayReachesSphere(ray, sphere, missSqr, radiusSqr, along))
        return false;
    const float half = Sqrt(radiusSqr - missSqr);
    entry = along - half;
    exit = along + half;
    return true;
}

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& distance)
{
    const float denominator = Dot(plane.normal, ray.m_Direction);
    if (Abs(denominator) <= 1e-6f)
        return false;
    distance = (-Dot(plane.normal, ray.m_Origin) - plane.distance) / denominator;
    return distance > 0.0f;
}
