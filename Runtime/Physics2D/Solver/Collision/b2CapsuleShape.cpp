#include "Runtime/Physics2D/Solver/Collision/b2CapsuleShape.h"

#include "Runtime/Physics2D/Solver/Common/b2BlockAllocator.h"

#include <new>

b2CapsuleShape::b2CapsuleShape()
{
    m_type = e_capsule;
    m_radius = b2GetSkinRadius();
    m_vertex1.SetZero();
    m_vertex2.SetZero();
}

void b2CapsuleShape::Set(float radius, const b2Vec2& p1, const b2Vec2& p2)
{
    m_radius = radius;
    m_vertex1 = p1;
    m_vertex2 = p2;
}

void b2CapsuleShape::SetVertical(float radius, float length)
{
    float half = 0.5f * length;
    Set(radius, b2Vec2(0.0f, -half), b2Vec2(0.0f, half));
}

void b2CapsuleShape::SetVertical(float radius, float length, const b2Vec2& center, float angle)
{
    float half = 0.5f * length;
    b2Transform xf;
    xf.Set(center, angle);
    Set(radius, b2Mul(xf, b2Vec2(0.0f, -half)), b2Mul(xf, b2Vec2(0.0f, half)));
}

void b2CapsuleShape::SetHorizontal(float radius, float length)
{
    float half = 0.5f * length;
    Set(radius, b2Vec2(-half, 0.0f), b2Vec2(half, 0.0f));
}

void b2CapsuleShape::SetHorizontal(float radius, float length, const b2Vec2& center, float angle)
{
    float half = 0.5f * length;
    b2Transform xf;
    xf.Set(center, angle);
    Set(radius, b2Mul(xf, b2Vec2(-half, 0.0f)), b2Mul(xf, b2Vec2(half, 0.0f)));
}

b2Shape* b2CapsuleShape::Clone(b2BlockAllocator* allocator) const
{
    void* memory = allocator->Allocate(sizeof(b2CapsuleShape));
    b2CapsuleShape* clone = new (memory) b2CapsuleShape;
    clone->m_type = m_type;
    clone->m_radius = m_radius;
    clone->m_vertex1 = m_vertex1;
    clone->m_vertex2 = m_vertex2;
    return clone;
}

int32_t b2CapsuleShape::GetChildCount() const
{
    return 1;
}

bool b2CapsuleShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    b2Vec2 local = b2MulT(xf, p);
    b2Vec2 closest = b2ClosestPointOnSegment(local, m_vertex1, m_vertex2);
    return b2DistanceSquared(local, closest) <= m_radius * m_radius;
}

bool b2CapsuleShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf,
                             int32_t childIndex) const
{
    (void)childIndex;
    return b2RayCastCapsule(output, input, b2Mul(xf, m_vertex1), b2Mul(xf, m_vertex2), m_radius);
}

void b2CapsuleShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const
{
    (void)childIndex;
    (void)includeRadius;
    b2ComputeSegmentAABB(aabb, b2Mul(xf, m_vertex1), b2Mul(xf, m_vertex2), m_radius);
}

void b2CapsuleShape::ComputeMass(b2MassData* massData, float density) const
{
    float r = m_radius;
    float rr = r * r;
    float length = (m_vertex2 - m_vertex1).Length();
    float circleArea = b2_pi * rr;
    float circleMass = density * circleArea;
    float stripArea = r * length;
    float stripMass = density * stripArea;

    massData->area = circleArea + stripArea;
    massData->mass = circleMass + stripMass;
    massData->center = 0.5f * (m_vertex1 + m_vertex2);
    float stripInertia = stripMass * (rr + length * length) / 12.0f;
    float circleInertia = circleMass * (0.5f * rr + 0.25f * length * length);
    massData->I = stripInertia + circleInertia + massData->mass * b2Dot(massData->center, massData->center);
}

bool b2TestPointCapsule(const b2Vec2& p, const b2Vec2& a, const b2Vec2& b, float radius)
{
    b2Vec2 closest = b2ClosestPointOnSegment(p, a, b);
    return b2DistanceSquared(p, closest) <= radius * radius;
}

namespace
{
// Casts the ray against the circle of radius r around center; the hit as a fraction of the ray.
bool RayCastCapsuleEndCircle(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& center, float r,
                             const b2Vec2& d, float rr)
{
    b2Vec2 s = input.p1 - center;
    float b = b2Dot(s, d);
    float sigma = b * b - rr * (b2Dot(s, s) - r * r);
    if (sigma < 0.0f)
        return false;
    float a = -(b + sqrtf(sigma));
    if (a < 0.0f || input.maxFraction * rr < a)
        return false;
    output->fraction = a / rr;
    output->normal = s + output->fraction * d;
    output->normal.Normalize();
    return true;
}
} // namespace

bool b2RayCastCapsule(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& a, const b2Vec2& b,
                      float radius)
{
    const b2Vec2& p1 = input.p1;
    // A ray that starts inside never reports the surface it leaves through.
    if (b2TestPointCapsule(p1, a, b, radius))
        return false;

    b2Vec2 e = b - a;
    float ee = b2Dot(e, e);
    float c = (a.y - p1.y) * e.x - (a.x - p1.x) * e.y;
    float rr = radius * radius;
    if (rr * ee < c * c)
    {
        // p1 lies farther than the radius from the axis line: the flat side facing it first.
        float scale = radius / sqrtf(ee);
        b2Vec2 offset(scale * e.y, -scale * e.x);
        bool hit = c >= 0.0f ? b2TestSegment(output, input, a + offset, b + offset)
                             : b2TestSegment(output, input, b - offset, a - offset);
        if (hit)
            return true;
    }

    b2Vec2 d = input.p2 - p1;
    float dd = b2Dot(d, d);
    if (dd < b2_epsilon)
        return false;
    bool aIsNearer = !(b2DistanceSquared(a, p1) > b2DistanceSquared(b, p1));
    const b2Vec2& nearer = aIsNearer ? a : b;
    const b2Vec2& farther = aIsNearer ? b : a;
    if (RayCastCapsuleEndCircle(output, input, nearer, radius, d, dd))
        return true;
    return RayCastCapsuleEndCircle(output, input, farther, radius, d, dd);
}
