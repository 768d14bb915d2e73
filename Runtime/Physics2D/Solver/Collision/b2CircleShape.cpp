#include "Runtime/Physics2D/Solver/Collision/b2CircleShape.h"

#include "Runtime/Physics2D/Solver/Common/b2BlockAllocator.h"

#include <new>

b2CircleShape::b2CircleShape()
{
    m_type = e_circle;
    m_radius = 0.0f;
    m_p.SetZero();
}

b2Shape* b2CircleShape::Clone(b2BlockAllocator* allocator) const
{
    void* memory = allocator->Allocate(sizeof(b2CircleShape));
    b2CircleShape* clone = new (memory) b2CircleShape;
    clone->m_type = m_type;
    clone->m_radius = m_radius;
    clone->m_p = m_p;
    return clone;
}

int32_t b2CircleShape::GetChildCount() const
{
    return 1;
}

bool b2CircleShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    b2Vec2 center = b2Mul(xf, m_p);
    b2Vec2 d = p - center;
    return b2Dot(d, d) <= m_radius * m_radius;
}

bool b2CircleShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf,
                            int32_t childIndex) const
{
    (void)childIndex;
    b2Vec2 position = b2Mul(xf, m_p);
    b2Vec2 s = input.p1 - position;
    float b = b2Dot(s, s) - m_radius * m_radius;

    b2Vec2 d = input.p2 - input.p1;
    float c = b2Dot(s, d);
    float rr = b2Dot(d, d);
    float sigma = c * c - rr * b;
    if (sigma < 0.0f || rr < b2_epsilon)
        return false;

    float a = -(c + sqrtf(sigma));
    if (0.0f <= a && a <= input.maxFraction * rr)
    {
        a = a / rr;
        output->fraction = a;
        output->normal = s + a * d;
        output->normal.Normalize();
        return true;
    }
    return false;
}

void b2CircleShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const
{
    (void)childIndex;
    (void)includeRadius;
    b2Vec2 p = b2Mul(xf, m_p);
    aabb->lowerBound.Set(p.x - m_radius, p.y - m_radius);
    aabb->upperBound.Set(p.x + m_radius, p.y + m_radius);
}

void b2CircleShape::ComputeMass(b2MassData* massData, float density) const
{
    float rr = m_radius * m_radius;
    massData->area = b2_pi * rr;
    massData->mass = density * massData->area;
    massData->center = m_p;
    massData->I = massData->mass * (0.5f * rr + b2Dot(m_p, m_p));
}
