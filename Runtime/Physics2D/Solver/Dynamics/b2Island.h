#pragma once
// A set of bodies joined by touching contacts and joints, solved together. The world builds one
// island at a time in its step and hands it to Solve (the discrete step: integration, velocity and
// position iterations of joints and contacts, write-back, impulse report, sleep) or, around one
// time-of-impact event, to SolveTOI. Positions and velocities live in two compact arrays indexed by
// each body's island index, so the iterations touch only those; bodies are written once at the end.
// All memory comes from the world's stack allocator and goes back in reverse order. Main thread
// only, inside b2World::Step.

#include "Runtime/Physics2D/Solver/Common/b2TimeStep.h"

#include <cstdint>

class b2Body;
class b2Contact;
class b2ContactListener;
class b2ContactSolver;
class b2Joint;
class b2StackAllocator;
struct b2Profile;

class b2Island
{
public:
    // The listener may be null.
    b2Island(int32_t bodyCapacity, int32_t contactCapacity, int32_t jointCapacity, b2StackAllocator* allocator,
             b2ContactListener* listener);
    ~b2Island();
    b2Island(const b2Island&) = delete;
    b2Island& operator=(const b2Island&) = delete;

    void Clear()
    {
        m_bodyCount = 0;
        m_contactCount = 0;
        m_jointCount = 0;
    }
    // The body's island index becomes its place. The caller keeps within the capacities.
    void Add(b2Body* body);
    void Add(b2Contact* contact);
    void Add(b2Joint* joint);

    // Writes the profile's solveInit, solveVelocity and solvePosition.
    void Solve(b2Profile* profile, const b2TimeStep& step, const b2Vec2& gravity, bool allowSleep);
    // Resolves one impact: only the bodies at the two indices are moved by the position pass.
    void SolveTOI(const b2TimeStep& subStep, int32_t toiIndexA, int32_t toiIndexB);
    // PostSolve for every contact, in island order, with the solver's accumulated impulses.
    void Report(const b2ContactSolver& solver);

    b2StackAllocator* m_allocator;
    b2ContactListener* m_listener;

    b2Body** m_bodies;
    b2Contact** m_contacts;
    b2Joint** m_joints;

    b2Position* m_positions;
    b2Velocity* m_velocities;

    int32_t m_bodyCount;
    int32_t m_jointCount;
    int32_t m_contactCount;

    int32_t m_bodyCapacity;
    int32_t m_contactCapacity;
    int32_t m_jointCapacity;
};
