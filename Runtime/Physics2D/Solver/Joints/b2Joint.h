#pragma once
// The base of every joint of the 2D solver: the type numbers, the definition header every joint
// definition begins with, the fields every joint record begins with, the virtual operations each
// type implements, and the factory that makes and frees a joint of any type. The world creates and
// destroys joints through the factory and links them into its joint list and both bodies' joint
// lists; the island solver drives the three solver operations; the 2D physics components fill the
// definitions and reach each type through its own accessors. Main thread only.

#include "Runtime/Physics2D/Solver/Common/b2Math.h"
#include "Runtime/Physics2D/Solver/Common/b2TimeStep.h"

#include <cstdint>

class b2BlockAllocator;
class b2Body;
class b2Joint;

// Reported to scripts; the numbers are fixed.
enum b2JointType : int32_t
{
    e_unknownJoint = 0,
    e_revoluteJoint = 1,
    e_prismaticJoint = 2,
    e_distanceJoint = 3,
    e_pulleyJoint = 4,
    e_mouseJoint = 5,
    e_gearJoint = 6,
    e_wheelJoint = 7,
    e_weldJoint = 8,
    e_frictionJoint = 9,
    e_ropeJoint = 10,
    e_motorJoint = 11
};

// Reported to scripts; the numbers are fixed.
enum b2LimitState : int32_t
{
    e_inactiveLimit = 0,
    e_atLowerLimit = 1,
    e_atUpperLimit = 2,
    e_equalLimits = 3
};

// An entry of a body's joint list.
struct b2JointEdge
{
    // The body at the other end.
    b2Body* other;
    b2Joint* joint;
    b2JointEdge* prev;
    b2JointEdge* next;
};

// What a joint takes of its two bodies at the start of each step for its solver operations, and
// how it applies an impulse to them: (P, LA, LB) moves A by −mA·P and −iA·LA, B by mB·P and iB·LB.
struct b2JointBodyCache
{
    void Load(const b2Body* bodyA, const b2Body* bodyB);
    void Apply(const b2Vec2& P, float LA, float LB, b2Velocity* a, b2Velocity* b) const
    {
        a->v -= invMassA * P;
        a->w -= invIA * LA;
        b->v += invMassB * P;
        b->w += invIB * LB;
    }
    void Apply(const b2Vec2& P, float LA, float LB, b2Position* a, b2Position* b) const
    {
        a->c -= invMassA * P;
        a->a -= invIA * LA;
        b->c += invMassB * P;
        b->a += invIB * LB;
    }

    // The bodies' island indices into the solver data.
    int32_t indexA;
    int32_t indexB;
    b2Vec2 localCenterA;
    b2Vec2 localCenterB;
    float invMassA;
    float invMassB;
    float invIA;
    float invIB;
};

// The world anchor in both bodies' frames, and body B's sweep angle minus body A's: what the
// anchored definitions' Initialize computes.
void b2LocalAnchorsOf(const b2Body* bodyA, const b2Body* bodyB, const b2Vec2& anchor, b2Vec2* localAnchorA,
                      b2Vec2* localAnchorB, float* referenceAngle);

// The first fields of every joint definition; the type's own fields follow in its definition.
struct b2JointDef
{
    b2JointType type = e_unknownJoint;
    void* userData = nullptr;
    b2Body* bodyA = nullptr;
    b2Body* bodyB = nullptr;
    // When false, the two bodies' fixtures do not collide with each other.
    bool collideConnected = false;
};

class b2Joint
{
public:
    // World points of the two anchors.
    virtual b2Vec2 GetAnchorA() const = 0;
    virtual b2Vec2 GetAnchorB() const = 0;
    // The last step's accumulated impulse times the inverse time step handed in.
    virtual b2Vec2 GetReactionForce(float inv_dt) const = 0;
    virtual float GetReactionTorque(float inv_dt) const = 0;
    // Prints the joint as source-like text through b2Log, its bodies numbered by island index.
    virtual void Dump();
    virtual void ShiftOrigin(const b2Vec2& newOrigin) { (void)newOrigin; }
    virtual ~b2Joint() {}
    virtual void InitVelocityConstraints(const b2SolverData& data) = 0;
    virtual void SolveVelocityConstraints(const b2SolverData& data) = 0;
    // True when the joint's position error is within tolerance.
    virtual bool SolvePositionConstraints(const b2SolverData& data) = 0;

    // A joint of the definition's type in the allocator; null for type 0, a type above 11, a
    // definition without both bodies, and a gear definition whose two joints are not both revolute
    // or prismatic joints.
    static b2Joint* Create(const b2JointDef* def, b2BlockAllocator* allocator);
    // Runs the joint's destructor and returns its record under its type's size.
    static void Destroy(b2Joint* joint, b2BlockAllocator* allocator);

    b2JointType GetType() const { return m_type; }
    b2Body* GetBodyA() { return m_bodyA; }
    b2Body* GetBodyB() { return m_bodyB; }
    b2Joint* GetNext() { return m_next; }
    void* GetUserData() const { return m_userData; }
    bool GetCollideConnected() const { return m_collideConnected; }
    // Both bodies active.
    bool IsActive() const;

    b2JointType m_type;
    // The world's joint list.
    b2Joint* m_prev;
    b2Joint* m_next;
    // The entry in body A's joint list (other = body B), and in body B's (other = body A).
    b2JointEdge m_edgeA;
    b2JointEdge m_edgeB;
    b2Body* m_bodyA;
    b2Body* m_bodyB;
    // The joint's number in the last world dump.
    int32_t m_index;
    // Added to an island in the current solve.
    bool m_islandFlag;
    bool m_collideConnected;
    void* m_userData;

protected:
    explicit b2Joint(const b2JointDef* def);

    // The wake of a setter that changes motion-relevant state: body A, then body B.
    void WakeBodies();

    // The dump lines every type begins with (its definition line, the bodies, collideConnected)
    // and the one it ends with.
    void DumpHeader(const char* definitionLine) const;
    void DumpLocalAnchors(const b2Vec2& localAnchorA, const b2Vec2& localAnchorB) const;
    void DumpFooter() const;

    // Adds delta to the accumulated impulse, keeps the sum within ±maxImpulse and returns the part
    // of delta that was kept: how motors and friction stay within their force or torque.
    static float AccumulateClamped(float* accumulated, float delta, float maxImpulse)
    {
        float old = *accumulated;
        *accumulated = b2Clamp(old + delta, -maxImpulse, maxImpulse);
        return *accumulated - old;
    }
    // The same for a 2D impulse kept within the circle of radius maxImpulse.
    static b2Vec2 AccumulateWithinCircle(b2Vec2* accumulated, const b2Vec2& delta, float maxImpulse)
    {
        b2Vec2 old = *accumulated;
        *accumulated += delta;
        if (accumulated->LengthSquared() > maxImpulse * maxImpulse)
        {
            accumulated->Normalize();
            *accumulated *= maxImpulse;
        }
        return *accumulated - old;
    }

    // The symmetric point and angle matrix of two bodies pinned at offsets rA and rB (world
    // orientation, from the centres of mass), with inverse masses mA, mB and inertias iA, iB.
    static b2Mat33 PointAngleMass(float mA, float mB, float iA, float iB, const b2Vec2& rA, const b2Vec2& rB)
    {
        b2Mat33 K;
        K.ex.x = mA + mB + iA * rA.y * rA.y + iB * rB.y * rB.y;
        K.ex.y = -iA * rA.x * rA.y - iB * rB.x * rB.y;
        K.ex.z = -iA * rA.y - iB * rB.y;
        K.ey.x = K.ex.y;
        K.ey.y = mA + mB + iA * rA.x * rA.x + iB * rB.x * rB.x;
        K.ey.z = iA * rA.x + iB * rB.x;
        K.ez.x = K.ex.z;
        K.ez.y = K.ey.z;
        K.ez.z = iA + iB;
        return K;
    }
    // Its upper-left 2×2 block alone.
    static b2Mat22 PointMass(float mA, float mB, float iA, float iB, const b2Vec2& rA, const b2Vec2& rB)
    {
        b2Mat22 K;
        K.ex.x = mA + mB + iA * rA.y * rA.y + iB * rB.y * rB.y;
        K.ex.y = -iA * rA.x * rA.y - iB * rB.x * rB.y;
        K.ey.x = K.ex.y;
        K.ey.y = mA + mB + iA * rA.x * rA.x + iB * rB.x * rB.x;
        return K;
    }
};
