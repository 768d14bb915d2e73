#pragma once
// A fixture attaches one shape to a body with a density, friction, restitution, a collision filter
// and a sensor flag, and keeps one broad-phase proxy per child of its shape while its body is
// active. Bodies create and destroy their fixtures (b2Body::CreateFixture, DestroyFixture); the
// 2D physics components make one per collider shape, with the collider as user data, and read
// the fields directly. Main thread only.

#include "Runtime/Physics2D/Solver/Collision/b2Shape.h"

#include <cstdint>

class b2BlockAllocator;
class b2Body;
class b2BroadPhase;
class b2Fixture;

// Which fixtures may touch, as the default contact filter reads it.
struct b2Filter
{
    uint16_t categoryBits = 0x0001;
    uint16_t maskBits = 0xFFFF;
    // Equal non-zero groups always (positive) or never (negative) collide.
    int16_t groupIndex = 0;
};

struct b2FixtureDef
{
    // Copied into the world's block allocator; the caller keeps its own.
    const b2Shape* shape = nullptr;
    void* userData = nullptr;
    float friction = 0.2f;
    float restitution = 0.0f;
    float density = 0.0f;
    bool isSensor = false;
    b2Filter filter;
};

// One child of a fixture's shape in the broad phase; its address is the proxy's user data.
struct b2FixtureProxy
{
    // The fat box last handed to the broad phase.
    b2AABB aabb;
    b2Fixture* fixture;
    int32_t childIndex;
    // −1 while the proxy is not in the broad phase.
    int32_t proxyId;
};

class b2Fixture
{
public:
    // An empty fixture: no body, shape or proxies, filter (1, 0xFFFF, 0). The 2D physics
    // components also use bare fixtures for their shape queries.
    b2Fixture();

    // Fills the fixture from the definition: the shape is cloned into the allocator, with one
    // proxy record per child outside the broad phase.
    void Create(b2BlockAllocator* allocator, b2Body* body, const b2FixtureDef* def);
    // Returns the proxy records and the shape to the allocator. The proxies must be out of the
    // broad phase (or the broad phase about to go).
    void Destroy(b2BlockAllocator* allocator);

    // One proxy per child at xf, boxes with the radius included.
    void CreateProxies(b2BroadPhase* broadPhase, const b2Transform& xf);
    void DestroyProxies(b2BroadPhase* broadPhase);
    // Hands the broad phase each child's box swept from xf1 to xf2.
    void Synchronize(b2BroadPhase* broadPhase, const b2Transform& xf1, const b2Transform& xf2);

    // Flags this fixture's contacts for filtering and touches its proxies, so that the next collide
    // pass drops what the filter now rejects and the next pair search finds what it now allows.
    void Refilter();
    void SetFilterData(const b2Filter& filter);
    // Wakes the body when the flag changes.
    void SetSensor(bool sensor);

    // Prints the fixture's definition and shape through b2Log for the body numbered bodyIndex. A
    // capsule stops after the filter lines: the dump has no form for it.
    void Dump(int32_t bodyIndex) const;

    b2Shape::Type GetType() const { return m_shape->GetType(); }
    b2Shape* GetShape() { return m_shape; }
    const b2Shape* GetShape() const { return m_shape; }
    b2Body* GetBody() { return m_body; }
    const b2Body* GetBody() const { return m_body; }
    b2Fixture* GetNext() { return m_next; }
    const b2Fixture* GetNext() const { return m_next; }
    bool IsSensor() const { return m_isSensor; }
    const b2Filter& GetFilterData() const { return m_filter; }
    void* GetUserData() const { return m_userData; }

    // The shape's mass data from the last mass reset of the body that counted this fixture.
    b2MassData m_massData;
    float m_density;
    b2Fixture* m_next;
    b2Body* m_body;
    // The fixture's own copy, in the world's block allocator.
    b2Shape* m_shape;
    float m_friction;
    float m_restitution;
    // One per child of the shape; proxyCount of them are in the broad phase.
    b2FixtureProxy* m_proxies;
    int32_t m_proxyCount;
    b2Filter m_filter;
    // Reports overlaps; takes no part in solving or mass.
    bool m_isSensor;
    // The owning collider.
    void* m_userData;
};
