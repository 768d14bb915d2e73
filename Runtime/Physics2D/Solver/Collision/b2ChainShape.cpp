#include "Runtime/Physics2D/Solver/Collision/b2ChainShape.h"

#include "Runtime/Physics2D/Solver/Collision/b2CapsuleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2EdgeShape.h"
#include "Runtime/Physics2D/Solver/Common/b2BlockAllocator.h"

#include <cstring>
#include <new>

namespace
{
b2Vec2* CopyChainVertices(const b2Vec2* vertices, int32_t count)
{
    b2Vec2* copy = static_cast<b2Vec2*>(b2Alloc(count * static_cast<int32_t>(sizeof(b2Vec2))));
    memcpy(copy, vertices, count * sizeof(b2Vec2));
    return copy;
}

// The second point of child i: the next vertex, wrapping to the first.
int32_t ChainChildEnd(int32_t childIndex, int32_t count)
{
    return childIndex + 1 < count ? childIndex + 1 : 0;
}
// A chain about to take new vertices starts without any, and without ghosts.
void ClearChainAndGhosts(b2ChainShape* chain)
{
    chain->Clear();
    chain->m_prevVertex.SetZero();
    chain->m_nextVertex.SetZero();
    chain->m_hasPrevVertex = 0;
    chain->m_hasNextVertex = 0;
}
} // namespace

b2ChainShape::b2ChainShape()
{
    m_type = e_chain;
    m_radius = b2GetSkinRadius();
    m_vertices = nullptr;
    m_count = 0;
    m_prevVertex.SetZero();
    m_nextVertex.SetZero();
    m_hasPrevVertex = 0;
    m_hasNextVertex = 0;
}

b2ChainShape::~b2ChainShape()
{
    Clear();
}

void b2ChainShape::Clear()
{
    b2Free(m_vertices);
    m_vertices = nullptr;
    m_count = 0;
}

void b2ChainShape::CreateChain(const b2Vec2* vertices, int32_t count)
{
    ClearChainAndGhosts(this);
    // A chain needs a segment; fewer points would give it a negative number of children.
    if (count < 2)
        return;
    m_vertices = CopyChainVertices(vertices, count);
    m_count = count;
}

void b2ChainShape::CreateLoop(const b2Vec2* vertices, int32_t count)
{
    ClearChainAndGhosts(this);
    if (count < 3)
        return;
    m_count = count + 1;
    m_vertices = static_cast<b2Vec2*>(b2Alloc(m_count * static_cast<int32_t>(sizeof(b2Vec2))));
    memcpy(m_vertices, vertices, count * sizeof(b2Vec2));
    m_vertices[count] = m_vertices[0];
    m_prevVertex = m_vertices[m_count - 2];
    m_nextVertex = m_vertices[1];
    m_hasPrevVertex = 1;
    m_hasNextVertex = 1;
}

void b2ChainShape::SetPrevVertex(const b2Vec2& prevVertex)
{
    m_prevVertex = prevVertex;
    m_hasPrevVertex = 1;
}

void b2ChainShape::SetNextVertex(const b2Vec2& nextVertex)
{
    m_nextVertex = nextVertex;
    m_hasNextVertex = 1;
}

b2Shape* b2ChainShape::Clone(b2BlockAllocator* allocator) const
{
    void* memory = allocator->Allocate(sizeof(b2ChainShape));
    b2ChainShape* clone = new (memory) b2ChainShape;
    if (m_count > 0)
    {
        clone->m_vertices = CopyChainVertices(m_vertices, m_count);
        clone->m_count = m_count;
    }
    clone->m_radius = m_radius;
    clone->m_prevVertex = m_prevVertex;
    clone->m_nextVertex = m_nextVertex;
    clone->m_hasPrevVertex = m_hasPrevVertex;
    clone->m_hasNextVertex = m_hasNextVertex;
    return clone;
}

int32_t b2ChainShape::GetChildCount() const
{
    return m_count > 1 ? m_count - 1 : 0;
}

void b2ChainShape::GetChildEdge(b2EdgeShape* edge, int32_t index) const
{
    edge->m_type = e_edge;
    edge->m_radius = m_radius;
    edge->m_vertex1 = m_vertices[index + 0];
    edge->m_vertex2 = m_vertices[index + 1];

    if (index > 0)
    {
        edge->m_vertex0 = m_vertices[index - 1];
        edge->m_hasVertex0 = 1;
    }
    else
    {
        edge->m_vertex0 = m_prevVertex;
        edge->m_hasVertex0 = m_hasPrevVertex;
    }

    if (index < m_count - 2)
    {
        edge->m_vertex3 = m_vertices[index + 2];
        edge->m_hasVertex3 = 1;
    }
    else
    {
        edge->m_vertex3 = m_nextVertex;
        edge->m_hasVertex3 = m_hasNextVertex;
    }
}

bool b2ChainShape::IsRounded() const
{
    return m_radius > b2GetSkinRadius();
}

bool b2ChainShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    if (!IsRounded())
        return false;
    b2Vec2 local = b2MulT(xf, p);
    for (int32_t i = 0; i + 1 < m_count; ++i)
    {
        if (b2TestPointCapsule(local, m_vertices[i], m_vertices[i + 1], m_radius))
            return true;
    }
    return false;
}

bool b2ChainShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf,
                           int32_t childIndex) const
{
    int32_t i1 = childIndex;
    int32_t i2 = ChainChildEnd(childIndex, m_count);
    float skin = b2GetSkinRadius();
    if (m_radius > skin)
        return b2RayCastCapsule(output, input, b2Mul(xf, m_vertices[i1]), b2Mul(xf, m_vertices[i2]), m_radius - skin);

    b2EdgeShape edge;
    edge.m_radius = skin;
    edge.Set(m_vertices[i1], m_vertices[i2]);
    return edge.RayCast(output, input, xf, 0);
}

void b2ChainShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const
{
    (void)includeRadius;
    int32_t i1 = childIndex;
    int32_t i2 = ChainChildEnd(childIndex, m_count);
    // A plain child is never grown; a rounded one is its capsule.
    b2ComputeSegmentAABB(aabb, b2Mul(xf, m_vertices[i1]), b2Mul(xf, m_vertices[i2]), IsRounded() ? m_radius : 0.0f);
}

void b2ChainShape::ComputeMass(b2MassData* massData, float density) const
{
    (void)density;
    massData->mass = 0.0f;
    massData->center.SetZero();
    massData->I = 0.0f;
    massData->area = 0.0f;
}
