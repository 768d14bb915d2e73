// The world's box and ray queries, its debug drawing, the broad-phase statistics and the origin
// shift: everything a caller asks of a world besides stepping and building it.

#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"

#include "Runtime/Physics2D/Solver/Collision/b2CapsuleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2ChainShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2EdgeShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Common/b2Draw.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/Solver/Joints/b2Joint.h"
#include "Runtime/Physics2D/Solver/Joints/b2PulleyJoint.h"

namespace
{
// The colours of the debug drawing.
constexpr b2Color kDrawInactiveBody(0.5f, 0.5f, 0.3f);
constexpr b2Color kDrawStaticBody(0.5f, 0.9f, 0.5f);
constexpr b2Color kDrawKinematicBody(0.5f, 0.5f, 0.9f);
constexpr b2Color kDrawSleepingBody(0.6f, 0.6f, 0.6f);
constexpr b2Color kDrawAwakeBody(0.9f, 0.7f, 0.7f);
constexpr b2Color kDrawJoint(0.5f, 0.8f, 0.8f);
constexpr b2Color kDrawFatBox(0.9f, 0.3f, 0.9f);
// The mark at every vertex of a chain but its last.
constexpr float kDrawChainVertexRadius = 0.05f;

// The tree's callbacks of the world's queries, from a leaf to the fixture proxy it carries.
class FixtureQueryWalk
{
public:
    FixtureQueryWalk(const b2BroadPhase* broadPhase, b2QueryCallback* callback)
        : m_broadPhase(broadPhase), m_callback(callback)
    {
    }
    bool QueryCallback(int32_t proxyId)
    {
        b2FixtureProxy* proxy = static_cast<b2FixtureProxy*>(m_broadPhase->GetUserData(proxyId));
        return m_callback->ReportFixture(proxy->fixture);
    }

private:
    const b2BroadPhase* m_broadPhase;
    b2QueryCallback* m_callback;
};

class ProxyQueryWalk
{
public:
    ProxyQueryWalk(const b2BroadPhase* broadPhase, b2ProxyQueryCallback* callback)
        : m_broadPhase(broadPhase), m_callback(callback)
    {
    }
    bool QueryCallback(int32_t proxyId)
    {
        return m_callback->ReportProxy(static_cast<b2FixtureProxy*>(m_broadPhase->GetUserData(proxyId)));
    }

private:
    const b2BroadPhase* m_broadPhase;
    b2ProxyQueryCallback* m_callback;
};

class RayCastWalk
{
public:
    RayCastWalk(const b2BroadPhase* broadPhase, b2RayCastCallback* callback)
        : m_broadPhase(broadPhase), m_callback(callback)
    {
    }
    // The callback's answer on a hit; the unchanged end of the segment on a miss.
    float RayCastCallback(const b2RayCastInput& input, int32_t proxyId)
    {
        b2FixtureProxy* proxy = static_cast<b2FixtureProxy*>(m_broadPhase->GetUserData(proxyId));
        b2Fixture* fixture = proxy->fixture;
        b2RayCastOutput output;
        bool hit = fixture->GetShape()->RayCast(&output, input, fixture->GetBody()->GetTransform(), proxy->childIndex);
        if (!hit)
            return input.maxFraction;
        float fraction = output.fraction;
        b2Vec2 point = (1.0f - fraction) * input.p1 + fraction * input.p2;
        return m_callback->ReportFixture(fixture, point, output.normal, fraction);
    }

private:
    const b2BroadPhase* m_broadPhase;
    b2RayCastCallback* m_callback;
};

// A box with a NaN corner would overlap every node, as every comparison with NaN fails; an
// infinite one is no box a query can mean either.
bool IsFiniteBox(const b2AABB& aabb)
{
    return aabb.lowerBound.IsValid() && aabb.upperBound.IsValid();
}

b2Color BodyDrawColor(const b2Body* body)
{
    if (!body->IsActive())
        return kDrawInactiveBody;
    if (body->GetType() == b2_staticBody)
        return kDrawStaticBody;
    if (body->GetType() == b2_kinematicBody)
        return kDrawKinematicBody;
    if (!body->IsAwake())
        return kDrawSleepingBody;
    return kDrawAwakeBody;
}
} // namespace

void b2World::QueryAABB(b2QueryCallback* callback, const b2AABB& aabb) const
{
    if (!IsFiniteBox(aabb))
        return;
    FixtureQueryWalk walk(&m_contactManager.m_broadPhase, callback);
    m_contactManager.m_broadPhase.Query(&walk, aabb);
}

void b2World::QueryAABBProxies(b2ProxyQueryCallback* callback, const b2AABB& aabb) const
{
    if (!IsFiniteBox(aabb))
        return;
    ProxyQueryWalk walk(&m_contactManager.m_broadPhase, callback);
    m_contactManager.m_broadPhase.Query(&walk, aabb);
}

void b2World::RayCast(b2RayCastCallback* callback, const b2Vec2& point1, const b2Vec2& point2) const
{
    // A segment of no length or of no place has no direction to cast along.
    if (!point1.IsValid() || !point2.IsValid() || point1 == point2)
        return;
    RayCastWalk walk(&m_contactManager.m_broadPhase, callback);
    b2RayCastInput input;
    input.p1 = point1;
    input.p2 = point2;
    input.maxFraction = 1.0f;
    m_contactManager.m_broadPhase.RayCast(&walk, input);
}

int32_t b2World::GetProxyCount() const
{
    return m_contactManager.m_broadPhase.GetProxyCount();
}

int32_t b2World::GetTreeHeight() const
{
    return m_contactManager.m_broadPhase.GetTreeHeight();
}

int32_t b2World::GetTreeBalance() const
{
    return m_contactManager.m_broadPhase.GetTreeBalance();
}

float b2World::GetTreeQuality() const
{
    return m_contactManager.m_broadPhase.GetTreeQuality();
}

void b2World::ShiftOrigin(const b2Vec2& newOrigin)
{
    if (IsLocked())
        return;

    for (b2Body* b = m_bodyList; b != nullptr; b = b->m_next)
    {
        b->m_xf.p -= newOrigin;
        b->m_sweep.c0 -= newOrigin;
        b->m_sweep.c -= newOrigin;
    }
    for (b2Joint* j = m_jointList; j != nullptr; j = j->m_next)
        j->ShiftOrigin(newOrigin);
    m_contactManager.m_broadPhase.ShiftOrigin(newOrigin);
}

void b2World::DrawDebugData()
{
    if (m_debugDraw == nullptr)
        return;

    uint32_t flags = m_debugDraw->GetFlags();

    if (flags & b2Draw::e_shapeBit)
    {
        for (b2Body* b = m_bodyList; b != nullptr; b = b->GetNext())
        {
            b2Color color = BodyDrawColor(b);
            for (b2Fixture* f = b->GetFixtureList(); f != nullptr; f = f->GetNext())
                DrawShape(f, b->GetTransform(), color);
        }
    }

    if (flags & b2Draw::e_jointBit)
    {
        for (b2Joint* j = m_jointList; j != nullptr; j = j->GetNext())
            DrawJoint(j);
    }

    // Pairs (e_pairBit) have no picture.

    if (flags & b2Draw::e_aabbBit)
    {
        const b2BroadPhase& broadPhase = m_contactManager.m_broadPhase;
        for (b2Body* b = m_bodyList; b != nullptr; b = b->GetNext())
        {
            if (!b->IsActive())
                continue;
            for (b2Fixture* f = b->GetFixtureList(); f != nullptr; f = f->GetNext())
            {
                for (int32_t i = 0; i < f->m_proxyCount; ++i)
                {
                    const b2AABB& aabb = broadPhase.GetFatAABB(f->m_proxies[i].proxyId);
                    b2Vec2 vs[4];
                    vs[0].Set(aabb.lowerBound.x, aabb.lowerBound.y);
                    vs[1].Set(aabb.upperBound.x, aabb.lowerBound.y);
                    vs[2].Set(aabb.upperBound.x, aabb.upperBound.y);
                    vs[3].Set(aabb.lowerBound.x, aabb.upperBound.y);
                    m_debugDraw->DrawPolygon(vs, 4, kDrawFatBox);
                }
            }
        }
    }

    if (flags & b2Draw::e_centerOfMassBit)
    {
        for (b2Body* b = m_bodyList; b != nullptr; b = b->GetNext())
        {
            b2Transform xf = b->GetTransform();
            xf.p = b->GetWorldCenter();
            m_debugDraw->DrawTransform(xf);
        }
    }
}

void b2World::DrawShape(const b2Fixture* fixture, const b2Transform& xf, const b2Color& color)
{
    switch (fixture->GetType())
    {
    case b2Shape::e_circle: {
        const b2CircleShape* circle = static_cast<const b2CircleShape*>(fixture->GetShape());
        b2Vec2 center = b2Mul(xf, circle->m_p);
        b2Vec2 axis = b2Mul(xf.q, b2Vec2(1.0f, 0.0f));
        m_debugDraw->DrawSolidCircle(center, circle->m_radius, axis, color);
        break;
    }
    case b2Shape::e_edge: {
        const b2EdgeShape* edge = static_cast<const b2EdgeShape*>(fixture->GetShape());
        m_debugDraw->DrawSegment(b2Mul(xf, edge->m_vertex1), b2Mul(xf, edge->m_vertex2), color);
        break;
    }
    case b2Shape::e_polygon: {
        const b2PolygonShape* polygon = static_cast<const b2PolygonShape*>(fixture->GetShape());
        b2Vec2 vertices[b2_maxPolygonVertices];
        for (int32_t i = 0; i < polygon->m_count; ++i)
            vertices[i] = b2Mul(xf, polygon->m_vertices[i]);
        m_debugDraw->DrawSolidPolygon(vertices, polygon->m_count, color);
        break;
    }
    case b2Shape::e_chain: {
        const b2ChainShape* chain = static_cast<const b2ChainShape*>(fixture->GetShape());
        if (chain->m_count == 0)
            break;
        b2Vec2 v1 = b2Mul(xf, chain->m_vertices[0]);
        for (int32_t i = 1; i < chain->m_count; ++i)
        {
            b2Vec2 v2 = b2Mul(xf, chain->m_vertices[i]);
            m_debugDraw->DrawSegment(v1, v2, color);
            m_debugDraw->DrawCircle(v1, kDrawChainVertexRadius, color);
            v1 = v2;
        }
        break;
    }
    case b2Shape::e_capsule: {
        const b2CapsuleShape* capsule = static_cast<const b2CapsuleShape*>(fixture->GetShape());
        m_debugDraw->DrawSolidCapsule(b2Mul(xf, capsule->m_vertex1), b2Mul(xf, capsule->m_vertex2), capsule->m_radius,
                                      color);
        break;
    }
    default:
        break;
    }
}

void b2World::DrawJoint(b2Joint* joint)
{
    b2Vec2 x1 = joint->GetBodyA()->GetTransform().p;
    b2Vec2 x2 = joint->GetBodyB()->GetTransform().p;
    b2Vec2 p1 = joint->GetAnchorA();
    b2Vec2 p2 = joint->GetAnchorB();

    switch (joint->GetType())
    {
    case e_distanceJoint:
        m_debugDraw->DrawSegment(p1, p2, kDrawJoint);
        break;
    case e_pulleyJoint: {
        const b2PulleyJoint* pulley = static_cast<const b2PulleyJoint*>(joint);
        b2Vec2 s1 = pulley->GetGroundAnchorA();
        b2Vec2 s2 = pulley->GetGroundAnchorB();
        m_debugDraw->DrawSegment(s1, p1, kDrawJoint);
        m_debugDraw->DrawSegment(s2, p2, kDrawJoint);
        m_debugDraw->DrawSegment(s1, s2, kDrawJoint);
        break;
    }
    case e_mouseJoint:
        // A mouse joint has no picture.
        break;
    default:
        m_debugDraw->DrawSegment(x1, p1, kDrawJoint);
        m_debugDraw->DrawSegment(p1, p2, kDrawJoint);
        m_debugDraw->DrawSegment(x2, p2, kDrawJoint);
        break;
    }
}
