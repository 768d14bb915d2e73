#pragma once
// The interfaces through which the solver's client shapes and follows a world: which fixtures may
// collide, when contacts begin and end, what the solver is about to do with a contact and what it
// did, which joints and fixtures a body's destruction took with it, and what a box query or a ray
// cast found. The 2D physics components implement the filter, the listener and the query
// callbacks; every world's contact manager holds a default filter and listener until they are
// installed. All calls come on the thread that uses the world, the contact ones while the world is
// locked, so they cannot change its structure.

#include "Runtime/Physics2D/Solver/Collision/b2Collision.h"

#include <cstdint>

class b2Contact;
class b2Fixture;
class b2Joint;
struct b2FixtureProxy;

// Told about the joints and fixtures that b2World::DestroyBody destroys implicitly.
class b2DestructionListener
{
public:
    virtual ~b2DestructionListener() {}
    virtual void JointDestroyed(b2Joint* joint) = 0;
    virtual void FixtureDestroyed(b2Fixture* fixture) = 0;
};

// Whether two fixtures may touch at all; asked when the broad phase reports a new pair and when a
// contact was flagged for filtering. This base class is the default filter: it applies the two
// fixtures' filter data.
class b2ContactFilter
{
public:
    virtual ~b2ContactFilter() {}
    // Equal non-zero group indices decide alone (positive: always, negative: never); otherwise each
    // fixture's mask must share a bit with the other's category.
    virtual bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB);
};

// A contact's manifold as it was before an update, together with the radii it was evaluated with:
// the two travel as one unit.
struct b2ManifoldSnapshot
{
    b2Manifold manifold;
    float radiusA;
    float radiusB;
};

// The impulses the solver applied at each point of a contact in one step.
struct b2ContactImpulse
{
    float normalImpulses[b2_maxManifoldPoints];
    float tangentImpulses[b2_maxManifoldPoints];
    // The contact's point count, 0 to 2.
    int32_t count;
};

// Told when contacts begin and end touching, before the solver takes a touching contact and after
// it solved it. This base class is the default listener: every operation does nothing.
class b2ContactListener
{
public:
    virtual ~b2ContactListener() {}
    virtual void BeginContact(b2Contact* contact) { (void)contact; }
    // Also when a touching contact is destroyed.
    virtual void EndContact(b2Contact* contact) { (void)contact; }
    // Each update of a touching non-sensor contact; the listener may disable the contact for the
    // rest of the step.
    virtual void PreSolve(b2Contact* contact, const b2ManifoldSnapshot* previous)
    {
        (void)contact;
        (void)previous;
    }
    virtual void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse)
    {
        (void)contact;
        (void)impulse;
    }
};

// Told about each fixture whose broad-phase box overlaps a world box query (once per overlapping
// child of a chain). A query callback may query again but must not change the world's structure.
class b2QueryCallback
{
public:
    virtual ~b2QueryCallback() {}
    // False ends the query.
    virtual bool ReportFixture(b2Fixture* fixture) = 0;
};

// The same walk, told about the proxy itself, so that the child index is known too.
class b2ProxyQueryCallback
{
public:
    virtual ~b2ProxyQueryCallback() {}
    // False ends the query.
    virtual bool ReportProxy(b2FixtureProxy* proxy) = 0;
};

// Told about each fixture child a world ray cast hits, with the hit point, the surface normal and
// the fraction of the segment at the hit.
class b2RayCastCallback
{
public:
    virtual ~b2RayCastCallback() {}
    // Steers the cast: 0 ends it, a positive value becomes the new end of the segment (returning
    // the fraction clips it at this hit, 1 keeps the whole length), a negative value ignores this
    // fixture.
    virtual float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) = 0;
};
