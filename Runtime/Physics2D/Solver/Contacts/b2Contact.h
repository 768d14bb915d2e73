#pragma once
// The solver's record of one pair of child shapes that may touch: one fixture and child index on
// each of two bodies, the current manifold with the radii it was evaluated with, the touching and
// enabled state, mixed friction and restitution, and the time-of-impact bookkeeping of the step.
// Which class serves a pair is fixed by a constant 5 × 5 registry indexed by the two shape types;
// the classes differ only in how they compute their manifold. The contact manager creates, updates
// and destroys contacts; the 2D physics components also make short-lived ones for their shape
// queries (Create, Evaluate with transforms of their own, Destroy) and read and set the flags.
// Main thread only.

#include "Runtime/Physics2D/Solver/Collision/b2Collision.h"

#include <cstdint>

class b2BlockAllocator;
class b2Body;
class b2Contact;
class b2ContactListener;
class b2Fixture;

// An entry of a body's contact list.
struct b2ContactEdge
{
    b2Body* other;
    b2Contact* contact;
    b2ContactEdge* prev;
    b2ContactEdge* next;
};

typedef b2Contact* b2ContactCreateFcn(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB,
                                      b2BlockAllocator* allocator);
typedef void b2ContactDestroyFcn(b2Contact* contact, b2BlockAllocator* allocator);

struct b2ContactRegister
{
    // Null: the pair has no contact class.
    b2ContactCreateFcn* createFcn;
    b2ContactDestroyFcn* destroyFcn;
    // The pair is in the class's own order; a mirror entry is called with the fixtures exchanged.
    bool primary;
};

class b2Contact
{
public:
    enum Flags
    {
        // Added to an island in the current solve.
        e_islandFlag = 0x0001,
        // The last update found the shapes touching.
        e_touchingFlag = 0x0002,
        // Takes part in solving and in the time-of-impact pass; each update sets it again unless
        // the contact is kept disabled.
        e_enabledFlag = 0x0004,
        // Must be filtered again before its next update.
        e_filterFlag = 0x0008,
        // m_toi holds a valid time of impact.
        e_toiFlag = 0x0020,
        // Stays disabled across updates; only the 2D physics components set and clear it.
        e_keptDisabledFlag = 0x0040
    };

    // The manifold of the two child shapes under the two transforms; reads only the shapes and
    // child indices.
    virtual void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) = 0;
    virtual ~b2Contact() {}

    // A contact of the registered class for the two shape types, which may exchange the two sides
    // (check GetFixtureA afterwards); null for a pair without a class.
    static b2Contact* Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB,
                             b2BlockAllocator* allocator);
    // Wakes the bodies of a contact with points between non-sensors, then frees it. It neither
    // unlinks the contact nor calls the listener.
    static void Destroy(b2Contact* contact, b2BlockAllocator* allocator);
    // The registry entry for fixture A's and fixture B's shape types.
    static const b2ContactRegister& GetRegister(int32_t typeA, int32_t typeB);

    // Re-evaluates the contact at its bodies' current transforms, keeps the impulses of points
    // whose ids persist, and tells the listener (which may be null) about begin, end and pre-solve.
    // A contact with a body whose transform, velocity or force is not finite gets no points.
    void Update(b2ContactListener* listener);

    b2Fixture* GetFixtureA() { return m_fixtureA; }
    b2Fixture* GetFixtureB() { return m_fixtureB; }
    int32_t GetChildIndexA() const { return m_indexA; }
    int32_t GetChildIndexB() const { return m_indexB; }
    b2Manifold* GetManifold() { return &m_manifold; }
    const b2Manifold* GetManifold() const { return &m_manifold; }
    b2Contact* GetNext() { return m_next; }
    bool IsTouching() const { return (m_flags & e_touchingFlag) != 0; }
    bool IsEnabled() const { return (m_flags & e_enabledFlag) != 0; }
    // For the rest of the step, unless the next update enables it again.
    void SetEnabled(bool flag)
    {
        if (flag)
            m_flags |= e_enabledFlag;
        else
            m_flags &= ~e_enabledFlag;
    }
    void FlagForFiltering() { m_flags |= e_filterFlag; }

    uint32_t m_flags;
    // The world's contact list.
    b2Contact* m_prev;
    b2Contact* m_next;
    // The entries in body A's and body B's contact lists.
    b2ContactEdge m_nodeA;
    b2ContactEdge m_nodeB;
    b2Fixture* m_fixtureA;
    b2Fixture* m_fixtureB;
    // The edge index within a chain, 0 for every other shape.
    int32_t m_indexA;
    int32_t m_indexB;
    b2Manifold m_manifold;
    // The skin radii of the two shapes when the manifold was last evaluated; the contact solver
    // and the components' world manifolds take them from here.
    float m_radiusA;
    float m_radiusB;
    // Time-of-impact sub-steps of the current step.
    int32_t m_toiCount;
    float m_toi;
    // sqrt(frictionA · frictionB).
    float m_friction;
    // The larger of the two.
    float m_restitution;
    // Surface speed along the tangent.
    float m_tangentSpeed;

protected:
    b2Contact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB);
};
