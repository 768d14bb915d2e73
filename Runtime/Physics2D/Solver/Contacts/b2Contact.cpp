#include "Runtime/Physics2D/Solver/Contacts/b2Contact.h"

#include "Runtime/Physics2D/Solver/Collision/b2Distance.h"
#include "Runtime/Physics2D/Solver/Collision/b2Shape.h"
#include "Runtime/Physics2D/Solver/Contacts/b2ContactKinds.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2WorldCallbacks.h"

#include <cmath>

namespace
{
// Indexed [shape type of fixture A][shape type of fixture B]. Each class is primary for its own pair
// and serves the mirror pair with the fixtures exchanged, so a contact's fixture A always has its
// class's first shape type. Edge-edge, edge-chain and chain-chain pairs have no class. Constant data:
// the table exists before any code runs and never changes.
#define B2_PRIMARY(Kind) {&Kind::Create, &Kind::Destroy, true}
#define B2_MIRROR(Kind) {&Kind::Create, &Kind::Destroy, false}
#define B2_NONE {nullptr, nullptr, false}
constexpr b2ContactRegister kContactRegisters[b2Shape::e_typeCount][b2Shape::e_typeCount] = {
    // circle
    {B2_PRIMARY(b2CircleContact), B2_MIRROR(b2EdgeAndCircleContact), B2_MIRROR(b2PolygonAndCircleContact),
     B2_MIRROR(b2ChainAndCircleContact), B2_MIRROR(b2CapsuleAndCircleContact)},
    // edge
    {B2_PRIMARY(b2EdgeAndCircleContact), B2_NONE, B2_PRIMARY(b2EdgeAndPolygonContact), B2_NONE,
     B2_PRIMARY(b2EdgeAndCapsuleContact)},
    // polygon
    {B2_PRIMARY(b2PolygonAndCircleContact), B2_MIRROR(b2EdgeAndPolygonContact), B2_PRIMARY(b2PolygonContact),
     B2_MIRROR(b2ChainAndPolygonContact), B2_PRIMARY(b2PolygonAndCapsuleContact)},
    // chain
    {B2_PRIMARY(b2ChainAndCircleContact), B2_NONE, B2_PRIMARY(b2ChainAndPolygonContact), B2_NONE,
     B2_PRIMARY(b2ChainAndCapsuleContact)},
    // capsule
    {B2_PRIMARY(b2CapsuleAndCircleContact), B2_MIRROR(b2EdgeAndCapsuleContact),
     B2_MIRROR(b2PolygonAndCapsuleContact), B2_MIRROR(b2ChainAndCapsuleContact), B2_PRIMARY(b2CapsuleContact)},
};
#undef B2_PRIMARY
#undef B2_MIRROR
#undef B2_NONE

// Everything a script can write into a body that the step turns into its motion.
bool HasFiniteMotion(const b2Body* body)
{
    const b2Transform& xf = body->GetTransform();
    return xf.p.IsValid() && b2IsValid(xf.q.s) && b2IsValid(xf.q.c) && body->m_linearVelocity.IsValid() &&
           b2IsValid(body->m_angularVelocity) && body->m_force.IsValid() && b2IsValid(body->m_torque);
}
} // namespace

const b2ContactRegister& b2Contact::GetRegister(int32_t typeA, int32_t typeB)
{
    return kContactRegisters[typeA][typeB];
}

b2Contact* b2Contact::Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB,
                             b2BlockAllocator* allocator)
{
    const b2ContactRegister& entry = GetRegister(fixtureA->GetType(), fixtureB->GetType());
    if (entry.createFcn == nullptr)
        return nullptr;
    if (entry.primary)
        return entry.createFcn(fixtureA, indexA, fixtureB, indexB, allocator);
    return entry.createFcn(fixtureB, indexB, fixtureA, indexA, allocator);
}

void b2Contact::Destroy(b2Contact* contact, b2BlockAllocator* allocator)
{
    b2Fixture* fixtureA = contact->m_fixtureA;
    b2Fixture* fixtureB = contact->m_fixtureB;
    if (contact->m_manifold.pointCount > 0 && !fixtureA->IsSensor() && !fixtureB->IsSensor())
    {
        fixtureA->GetBody()->SetAwake(true);
        fixtureB->GetBody()->SetAwake(true);
    }
    GetRegister(fixtureA->GetType(), fixtureB->GetType()).destroyFcn(contact, allocator);
}

b2Contact::b2Contact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB)
{
    m_flags = e_enabledFlag;
    m_fixtureA = fixtureA;
    m_fixtureB = fixtureB;
    m_indexA = indexA;
    m_indexB = indexB;

    // Only the point count matters before the first update; the rest is zeroed so that a copy of
    // the manifold never carries stale bytes.
    m_manifold = b2Manifold{};
    m_manifold.pointCount = 0;

    m_prev = nullptr;
    m_next = nullptr;
    m_nodeA = b2ContactEdge{nullptr, nullptr, nullptr, nullptr};
    m_nodeB = b2ContactEdge{nullptr, nullptr, nullptr, nullptr};

    m_toiCount = 0;
    m_toi = 0.0f;
    m_friction = sqrtf(fixtureA->m_friction * fixtureB->m_friction);
    m_restitution = fixtureA->m_restitution > fixtureB->m_restitution ? fixtureA->m_restitution
                                                                       : fixtureB->m_restitution;
    m_tangentSpeed = 0.0f;
    m_radiusA = fixtureA->GetShape()->m_radius;
    m_radiusB = fixtureB->GetShape()->m_radius;
}

void b2Contact::Update(b2ContactListener* listener)
{
    b2ManifoldSnapshot previous;
    previous.manifold = m_manifold;
    previous.radiusA = m_radiusA;
    previous.radiusB = m_radiusB;

    // A listener may have disabled the contact for one step; kept-disabled contacts stay so.
    if ((m_flags & e_keptDisabledFlag) == 0)
        m_flags |= e_enabledFlag;

    bool touching = false;
    bool wasTouching = (m_flags & e_touchingFlag) != 0;

    bool sensor = m_fixtureA->IsSensor() || m_fixtureB->IsSensor();
    b2Body* bodyA = m_fixtureA->GetBody();
    b2Body* bodyB = m_fixtureB->GetBody();
    const b2Transform& xfA = bodyA->GetTransform();
    const b2Transform& xfB = bodyB->GetTransform();
    // A body whose transform, velocity or force a script made NaN or infinite touches nothing, so
    // that no neighbour takes an impulse computed from it.
    bool finite = HasFiniteMotion(bodyA) && HasFiniteMotion(bodyB);

    if (sensor)
    {
        const b2Shape* shapeA = m_fixtureA->GetShape();
        const b2Shape* shapeB = m_fixtureB->GetShape();
        touching = finite && b2TestOverlap(shapeA, m_indexA, shapeB, m_indexB, xfA, xfB);
        // Sensors never carry points.
        m_manifold.pointCount = 0;
    }
    else
    {
        if (finite)
        {
            m_radiusA = m_fixtureA->GetShape()->m_radius;
            m_radiusB = m_fixtureB->GetShape()->m_radius;
            Evaluate(&m_manifold, xfA, xfB);
        }
        else
            m_manifold.pointCount = 0;
        touching = m_manifold.pointCount > 0;

        // Warm starting: a point keeps the impulses of the first previous point with its id.
        for (int32_t i = 0; i < m_manifold.pointCount; ++i)
        {
            b2ManifoldPoint* point = m_manifold.points + i;
            point->normalImpulse = 0.0f;
            point->tangentImpulse = 0.0f;
            uint32_t key = point->id.GetKey();
            for (int32_t j = 0; j < previous.manifold.pointCount; ++j)
            {
                const b2ManifoldPoint* old = previous.manifold.points + j;
                if (old->id.GetKey() == key)
                {
                    point->normalImpulse = old->normalImpulse;
                    point->tangentImpulse = old->tangentImpulse;
                    break;
                }
            }
        }

        if (touching != wasTouching)
        {
            bodyA->SetAwake(true);
            bodyB->SetAwake(true);
        }
    }

    if (touching)
        m_flags |= e_touchingFlag;
    else
        m_flags &= ~e_touchingFlag;

    if (listener == nullptr)
        return;
    if (!wasTouching && touching)
        listener->BeginContact(this);
    if (wasTouching && !touching)
        listener->EndContact(this);
    if (!sensor && touching)
        listener->PreSolve(this, &previous);
}
