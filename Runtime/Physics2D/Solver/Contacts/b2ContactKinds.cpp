#include "Runtime/Physics2D/Solver/Contacts/b2ContactKinds.h"

#include "Runtime/Physics2D/Solver/Collision/b2CapsuleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2ChainShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2EdgeShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Common/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"

#include <new>

namespace
{
template<typename Kind>
b2Contact* CreateContactOfKind(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB,
                               b2BlockAllocator* allocator)
{
    void* memory = allocator->Allocate(sizeof(Kind));
    if (memory == nullptr)
        return nullptr;
    return new (memory) Kind(fixtureA, indexA, fixtureB, indexB);
}

template<typename Kind>
void DestroyContactOfKind(b2Contact* contact, b2BlockAllocator* allocator)
{
    contact->~b2Contact();
    allocator->Free(contact, sizeof(Kind));
}

// A two-vertex polygon through a and b with the given radius: how capsules, rounded edges and
// rounded chain children meet the polygon routines.
b2PolygonShape SegmentPolygon(const b2Vec2& a, const b2Vec2& b, float radius)
{
    b2PolygonShape segment;
    segment.SetAsSegment(a, b);
    segment.m_radius = radius;
    return segment;
}

b2PolygonShape CapsuleSegment(const b2Shape* shape)
{
    const b2CapsuleShape* capsule = static_cast<const b2CapsuleShape*>(shape);
    return SegmentPolygon(capsule->m_vertex1, capsule->m_vertex2, capsule->m_radius);
}

b2PolygonShape ChainChildSegment(const b2Shape* shape, int32_t index)
{
    const b2ChainShape* chain = static_cast<const b2ChainShape*>(shape);
    return SegmentPolygon(chain->m_vertices[index], chain->m_vertices[index + 1], chain->m_radius);
}

const b2CircleShape* CircleOf(const b2Fixture* fixture)
{
    return static_cast<const b2CircleShape*>(fixture->GetShape());
}
const b2PolygonShape* PolygonOf(const b2Fixture* fixture)
{
    return static_cast<const b2PolygonShape*>(fixture->GetShape());
}
const b2EdgeShape* EdgeOf(const b2Fixture* fixture)
{
    return static_cast<const b2EdgeShape*>(fixture->GetShape());
}
const b2ChainShape* ChainOf(const b2Fixture* fixture)
{
    return static_cast<const b2ChainShape*>(fixture->GetShape());
}
} // namespace

#define B2_CONTACT_KIND_MEMORY(Kind)                                                                           \
    b2Contact* Kind::Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB,          \
                            b2BlockAllocator* allocator)                                                        \
    {                                                                                                          \
        return CreateContactOfKind<Kind>(fixtureA, indexA, fixtureB, indexB, allocator);                       \
    }                                                                                                          \
    void Kind::Destroy(b2Contact* contact, b2BlockAllocator* allocator)                                       \
    {                                                                                                          \
        DestroyContactOfKind<Kind>(contact, allocator);                                                        \
    }

B2_CONTACT_KIND_MEMORY(b2CircleContact)
B2_CONTACT_KIND_MEMORY(b2EdgeAndCircleContact)
B2_CONTACT_KIND_MEMORY(b2EdgeAndPolygonContact)
B2_CONTACT_KIND_MEMORY(b2EdgeAndCapsuleContact)
B2_CONTACT_KIND_MEMORY(b2PolygonAndCircleContact)
B2_CONTACT_KIND_MEMORY(b2PolygonContact)
B2_CONTACT_KIND_MEMORY(b2PolygonAndCapsuleContact)
B2_CONTACT_KIND_MEMORY(b2ChainAndCircleContact)
B2_CONTACT_KIND_MEMORY(b2ChainAndPolygonContact)
B2_CONTACT_KIND_MEMORY(b2ChainAndCapsuleContact)
B2_CONTACT_KIND_MEMORY(b2CapsuleAndCircleContact)
B2_CONTACT_KIND_MEMORY(b2CapsuleContact)

#undef B2_CONTACT_KIND_MEMORY

void b2CircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollideCircles(manifold, CircleOf(m_fixtureA), xfA, CircleOf(m_fixtureB), xfB);
}

void b2EdgeAndCircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollideEdgeAndCircle(manifold, EdgeOf(m_fixtureA), xfA, CircleOf(m_fixtureB), xfB);
}

void b2EdgeAndPolygonContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollideEdgeAndPolygon(manifold, EdgeOf(m_fixtureA), xfA, PolygonOf(m_fixtureB), xfB);
}

void b2EdgeAndCapsuleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    const b2EdgeShape* edge = EdgeOf(m_fixtureA);
    b2PolygonShape segmentA = SegmentPolygon(edge->m_vertex1, edge->m_vertex2, edge->m_radius);
    b2PolygonShape segmentB = CapsuleSegment(m_fixtureB->GetShape());
    b2CollideRoundedPolygons(manifold, &segmentA, xfA, &segmentB, xfB);
}

void b2PolygonAndCircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollidePolygonAndCircle(manifold, PolygonOf(m_fixtureA), xfA, CircleOf(m_fixtureB), xfB);
}

void b2PolygonContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollidePolygons(manifold, PolygonOf(m_fixtureA), xfA, PolygonOf(m_fixtureB), xfB);
}

void b2PolygonAndCapsuleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2PolygonShape segmentB = CapsuleSegment(m_fixtureB->GetShape());
    b2CollideRoundedPolygons(manifold, PolygonOf(m_fixtureA), xfA, &segmentB, xfB);
}

void b2ChainAndCircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2EdgeShape edge;
    ChainOf(m_fixtureA)->GetChildEdge(&edge, m_indexA);
    b2CollideEdgeAndCircle(manifold, &edge, xfA, CircleOf(m_fixtureB), xfB);
}

void b2ChainAndPolygonContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    const b2ChainShape* chain = ChainOf(m_fixtureA);
    const b2PolygonShape* polygon = PolygonOf(m_fixtureB);
    float skin = b2GetSkinRadius();
    if (skin >= chain->m_radius && skin >= polygon->m_radius)
    {
        b2EdgeShape edge;
        chain->GetChildEdge(&edge, m_indexA);
        b2CollideEdgeAndPolygon(manifold, &edge, xfA, polygon, xfB);
        return;
    }
    b2PolygonShape segment = ChainChildSegment(chain, m_indexA);
    b2CollidePolygons(manifold, &segment, xfA, polygon, xfB);
}

void b2ChainAndCapsuleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2PolygonShape segmentA = ChainChildSegment(m_fixtureA->GetShape(), m_indexA);
    b2PolygonShape segmentB = CapsuleSegment(m_fixtureB->GetShape());
    b2CollideRoundedPolygons(manifold, &segmentA, xfA, &segmentB, xfB);
}

void b2CapsuleAndCircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2PolygonShape segmentA = CapsuleSegment(m_fixtureA->GetShape());
    b2CollidePolygonAndCircle(manifold, &segmentA, xfA, CircleOf(m_fixtureB), xfB);
}

void b2CapsuleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2PolygonShape segmentA = CapsuleSegment(m_fixtureA->GetShape());
    b2PolygonShape segmentB = CapsuleSegment(m_fixtureB->GetShape());
    b2CollideRoundedPolygons(manifold, &segmentA, xfA, &segmentB, xfB);
}
