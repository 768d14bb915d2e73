#include "Runtime/Physics2D/Solver/Collision/b2EdgeShape.h"

#include "Runtime/Physics2D/Solver/Common/b2BlockAllocator.h"

#include <new>

b2EdgeShape::b2EdgeShape()
{
    m_type = e_edge;
    m_radius = b2GetSkinRadius();
    m_vertex0.SetZero();
    m_vertex1.SetZero();
    m_vertex2.SetZero();
    m_vertex3.SetZero();
    m_hasVertex0 = 0;
    m_hasVertex3 = 0;
}

void b2EdgeShape::Set(const b2Vec2& v1, const b2Vec2& v2)
{
    m_vertex1 = v1;
    m_vertex2 = v2;
    m_hasVertex0 = 0;
    m_hasVertex3 = 0;
}

b2Shape* b2EdgeShape::Clone(b2BlockAllocator* allocator) const
{
    void* memory = allocator->Allocate(sizeof(b2EdgeShape));
    b2EdgeShape* clone = new (memory) b2EdgeShape;
    *clone = *this;
    return clone;
}

int32_t b2EdgeShape::GetChildCount() const
{
    return 1;
}

bool b2EdgeShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    (void)xf;
    (void)p;
    return false;
}

bool b2EdgeShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf,
                          int32_t childIndex) const
{
    (void)childIndex;
    // The ray in the edge's frame.
    b2Vec2 p1 = b2MulT(xf.q, input.p1 - xf.p);
    b2Vec2 p2 = b2MulT(xf.q, input.p2 - xf.p);
    b2Vec2 d = p2 - p1;

    b2Vec2 v1 = m_vertex1;
    b2Vec2 v2 = m_vertex2;
    b2Vec2 e = v2 - v1;
    b2Vec2 normal(e.y, -e.x);
    normal.Normalize();

    float numerator = b2Dot(normal, v1 - p1);
    float denominator = b2Dot(normal, d);
    if (denominator == 0.0f)
        return false;

    float t = numerator / denominator;
    if (t < 0.0f || input.maxFraction < t)
        return false;

    b2Vec2 q = p1 + t * d;
    float rr = b2Dot(e, e);
    if (rr == 0.0f)
        return false;
    float s = b2Dot(q - v1, e) / rr;
    if (s < 0.0f || 1.0f < s)
        return false;

    output->fraction = t;
    if (numerator > 0.0f)
        output->normal = -b2Mul(xf.q, normal);
    else
        output->normal = b2Mul(xf.q, normal);
    return true;
}

void b2EdgeShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const
{
    (void)childIndex;
    b2ComputeSegmentAABB(aabb, b2Mul(xf, m_vertex1), b2Mul(xf, m_vertex2), includeRadius ? m_radius : 0.0f);
}

void b2EdgeShape::ComputeMass(b2MassData* massData, float density) const
{
    (void)density;
    massData->mass = 0.0f;
    massData->center = 0.5f * (m_vertex1 + m_vertex2);
    massData->I = 0.0f;
    massData->area = 0.0f;
}
