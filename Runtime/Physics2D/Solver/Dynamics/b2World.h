#pragma once
// The root of one 2D simulation: it owns every body, fixture, shape, contact and joint, the memory
// they live in, the contact manager with its broad phase, and the gravity, and advances them one
// step at a time. The 2D physics components make one world per module state, add a static ground
// body, install their contact listener and filter, and call Step once per fixed physics step.
//
// One step runs, in order: the pair search for fixtures created since the last step, the narrow
// phase over all contacts, the discrete solver over islands of touching and jointed bodies, the
// continuous solver that moves bullets back to their first time of impact, the clearing of forces,
// and a last refresh of sensor contacts. Bodies, contacts, joints and listener calls are always
// visited in list order, so equal worlds step to equal bits. While a step runs the world is locked
// and the structural operations (bodies, fixtures, joints, transforms, types) are refused silently.
// Main thread only; no locks.

#include "Runtime/Physics2D/Solver/Common/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/Common/b2StackAllocator.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2ContactManager.h"

#include <cstdint>

class b2Body;
class b2Draw;
class b2Fixture;
class b2Joint;
struct b2BodyDef;
struct b2Color;
struct b2JointDef;
struct b2TimeStep;

// Milliseconds each stage of the last step took. Nothing in the solver reads them back.
struct b2Profile
{
    float step;
    float collide;
    float solve;
    float solveInit;
    float solveVelocity;
    float solvePosition;
    float broadphase;
    float solveTOI;
};

class b2World
{
public:
    explicit b2World(const b2Vec2& gravity);
    // Returns all memory at once: no body, contact or joint is visited and no listener is called.
    ~b2World();
    b2World(const b2World&) = delete;
    b2World& operator=(const b2World&) = delete;

    void SetDestructionListener(b2DestructionListener* listener) { m_destructionListener = listener; }
    // Null brings back the default filter.
    void SetContactFilter(b2ContactFilter* filter);
    void SetContactListener(b2ContactListener* listener);
    // What DrawDebugData draws through; may be null.
    void SetDebugDraw(b2Draw* debugDraw) { m_debugDraw = debugDraw; }

    // Null while locked. No mass reset happens; the body goes to the front of the body list.
    b2Body* CreateBody(const b2BodyDef* def);
    // Destroys the body's joints, then its contacts (EndContact for touching ones), then its
    // fixtures, telling the destruction listener about joints and fixtures. Refused while locked.
    void DestroyBody(b2Body* body);
    // Null while locked, for a definition of an unknown type, for one without both bodies and for a
    // gear definition whose joints are not two revolute or prismatic joints. A joint whose bodies
    // may not collide flags their contacts for filtering; no body is woken.
    b2Joint* CreateJoint(const b2JointDef* def);
    // Wakes both bodies first. Refused while locked.
    void DestroyJoint(b2Joint* joint);

    // Turning sleep off wakes every body.
    void SetAllowSleeping(bool flag);
    bool GetAllowSleeping() const { return m_allowSleep; }

    // dt of 0 or less (or NaN) runs the pair search and the collide pass but neither solver, and
    // keeps the previous step's inverse time step as the warm-starting ratio source.
    void Step(float dt, int32_t velocityIterations, int32_t positionIterations);
    // Every body's force and torque become zero.
    void ClearForces();

    // Applied to dynamic bodies, scaled by each one's gravity scale. The world never changes it.
    void SetGravity(const b2Vec2& gravity) { m_gravity = gravity; }
    const b2Vec2& GetGravity() const { return m_gravity; }

    // Reports every fixture whose fat box overlaps the box, once per overlapping child, in the
    // tree's order. A box with a non-finite corner reports nothing. Works while locked.
    void QueryAABB(b2QueryCallback* callback, const b2AABB& aabb) const;
    // The same walk, reporting the proxies.
    void QueryAABBProxies(b2ProxyQueryCallback* callback, const b2AABB& aabb) const;
    // Reports the fixture children the segment p1–p2 hits, steered by the callback's answers. A
    // segment with equal or non-finite end points reports nothing. Works while locked.
    void RayCast(b2RayCastCallback* callback, const b2Vec2& point1, const b2Vec2& point2) const;

    // Draws what the drawing interface's flags ask for: shapes, joints, fat boxes and centres of
    // mass. Nothing without an interface.
    void DrawDebugData();

    int32_t GetProxyCount() const;
    // 0 for an empty tree.
    int32_t GetTreeHeight() const;
    // The largest height difference of two siblings.
    int32_t GetTreeBalance() const;
    // The perimeters of all tree nodes over the root's.
    float GetTreeQuality() const;

    // Moves the world's origin to newOrigin: bodies, joint targets and ground anchors and the
    // broad phase's boxes move by −newOrigin together. Refused while locked.
    void ShiftOrigin(const b2Vec2& newOrigin);

    // Prints the world through b2Log as source text that recreates it: gravity, bodies with their
    // fixtures, joints (gear joints last, after the joints they couple) and the clean-up lines.
    // Numbers every body and joint by its place in its list. Nothing while locked.
    void Dump();

    bool IsLocked() const { return (m_flags & e_locked) != 0; }
    b2Body* GetBodyList() { return m_bodyList; }
    b2Joint* GetJointList() { return m_jointList; }
    b2Contact* GetContactList() { return m_contactManager.m_contactList; }
    int32_t GetBodyCount() const { return m_bodyCount; }
    int32_t GetJointCount() const { return m_jointCount; }
    int32_t GetContactCount() const { return m_contactManager.m_contactCount; }
    b2ContactManager& GetContactManager() { return m_contactManager; }
    // Where the 2D physics components make the short-lived contacts of their shape queries.
    b2BlockAllocator* GetBlockAllocator() { return &m_blockAllocator; }
    const b2Profile& GetProfile() const { return m_profile; }
    // The per-step scratch memory, for diagnostics.
    const b2StackAllocator& GetStackAllocator() const { return m_stackAllocator; }

private:
    friend class b2Body;
    friend class b2Fixture;

    enum Flags
    {
        // A fixture was created: the next step first searches for its pairs.
        e_newFixture = 0x0001,
        e_locked = 0x0002,
        e_clearForces = 0x0004
    };

    void Solve(const b2TimeStep& step);
    void SolveTOI(const b2TimeStep& step);
    // Flags for filtering every contact of bodyB whose other body is bodyA.
    static void FlagContactsBetween(b2Body* bodyA, b2Body* bodyB);
    void DrawShape(const b2Fixture* fixture, const b2Transform& xf, const b2Color& color);
    void DrawJoint(b2Joint* joint);

    b2BlockAllocator m_blockAllocator;
    b2StackAllocator m_stackAllocator;
    int32_t m_flags;
    b2ContactManager m_contactManager;

    b2Body* m_bodyList;
    b2Joint* m_jointList;
    int32_t m_bodyCount;
    int32_t m_jointCount;

    b2Vec2 m_gravity;
    bool m_allowSleep;

    b2DestructionListener* m_destructionListener;
    b2Draw* m_debugDraw;

    // The inverse time step of the last step with a positive time step: the dtRatio source.
    float m_inv_dt0;

    // Fixed for the life of a world in this system.
    bool m_warmStarting;
    bool m_continuousPhysics;
    bool m_subStepping;

    // The time-of-impact phase of the last step ran to its end.
    bool m_stepComplete;

    b2Profile m_profile;
};
