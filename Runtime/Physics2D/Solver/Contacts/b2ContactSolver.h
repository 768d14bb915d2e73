#pragma once
// Resolves the touching, enabled, non-sensor contacts of one island by sequential impulses: a
// velocity phase (effective masses, restitution bias, friction, then non-penetration with a block
// solver for two-point manifolds) and a position phase (separation correction with a Baumgarte
// factor). The island builds one per solve and drives it in this order: construction,
// InitializeVelocityConstraints, WarmStart (when warm starting), SolveVelocityConstraints once per
// velocity iteration, StoreImpulses, SolvePositionConstraints once per position iteration. A
// time-of-impact sub-step instead runs SolveTOIPositionConstraints, then the velocity phase without
// warm starting or storing. Contacts, bodies and fixtures are read only by the constructor and
// InitializeVelocityConstraints, and written only by StoreImpulses; the rest works on the island's
// position and velocity arrays. Main thread only.

#include "Runtime/Physics2D/Solver/Collision/b2Collision.h"
#include "Runtime/Physics2D/Solver/Common/b2TimeStep.h"

#include <cstdint>

class b2Contact;
class b2StackAllocator;

struct b2ContactSolverDef
{
    // dtRatio and warmStarting are read.
    b2TimeStep step;
    // Each with at least one manifold point.
    b2Contact** contacts;
    int32_t count;
    b2Position* positions;
    b2Velocity* velocities;
    b2StackAllocator* allocator;
};

struct b2VelocityConstraintPoint
{
    // From the centres of mass to the world contact point.
    b2Vec2 rA;
    b2Vec2 rB;
    // Accumulated impulses.
    float normalImpulse;
    float tangentImpulse;
    // Inverse effective masses.
    float normalMass;
    float tangentMass;
    // The restitution target.
    float velocityBias;
};

struct b2ContactVelocityConstraint
{
    b2VelocityConstraintPoint points[b2_maxManifoldPoints];
    b2Vec2 normal;
    // The inverse of K.
    b2Mat22 normalMass;
    b2Mat22 K;
    int32_t indexA;
    int32_t indexB;
    float invMassA, invMassB;
    float invIA, invIB;
    float friction;
    float restitution;
    float tangentSpeed;
    // 1 for an ill-conditioned two-point manifold, whose second point the velocity phase ignores.
    int32_t pointCount;
    int32_t contactIndex;
};

struct b2ContactPositionConstraint
{
    b2Vec2 localPoints[b2_maxManifoldPoints];
    b2Vec2 localNormal;
    b2Vec2 localPoint;
    int32_t indexA;
    int32_t indexB;
    float invMassA, invMassB;
    b2Vec2 localCenterA, localCenterB;
    float invIA, invIB;
    int32_t type;
    float radiusA, radiusB;
    int32_t pointCount;
};

class b2ContactSolver
{
public:
    // Takes both constraint arrays from the stack allocator; when warm starting, the stored
    // impulses come in scaled by dtRatio.
    explicit b2ContactSolver(const b2ContactSolverDef* def);
    // Returns the arrays in reverse order.
    ~b2ContactSolver();
    b2ContactSolver(const b2ContactSolver&) = delete;
    b2ContactSolver& operator=(const b2ContactSolver&) = delete;

    void InitializeVelocityConstraints();
    void WarmStart();
    void SolveVelocityConstraints();
    void StoreImpulses();
    // True when the worst separation seen was at least −0.015.
    bool SolvePositionConstraints();
    // Moves only the bodies at the two island indices, with the time-of-impact Baumgarte factor;
    // true when the worst separation seen was at least −0.0075.
    bool SolveTOIPositionConstraints(int32_t toiIndexA, int32_t toiIndexB);

    b2TimeStep m_step;
    b2Position* m_positions;
    b2Velocity* m_velocities;
    b2StackAllocator* m_allocator;
    b2ContactPositionConstraint* m_positionConstraints;
    b2ContactVelocityConstraint* m_velocityConstraints;
    b2Contact** m_contacts;
    int32_t m_count;
};
