#pragma once
// One rigid body of a world: its type, transform, motion sweep, velocities, accumulated force,
// mass properties and state flags, with lists of its fixtures, joint edges and contact edges. The
// world creates and destroys bodies (b2World::CreateBody, DestroyBody). The 2D physics components
// make one per Rigidbody2D, which is the body's user data and decides its mass (b2BodyOwnerHooks),
// plus one static ground body; they read and write the fields directly. Main thread only; the
// structural operations are refused while the world is locked in its step.

#include "Runtime/Physics2D/Solver/Common/b2Math.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"

#include <cstdint>

class b2World;
struct b2ContactEdge;
struct b2JointEdge;

enum b2BodyType : int32_t
{
    // Never moves; infinite mass.
    b2_staticBody = 0,
    // Moves by its velocity alone; infinite mass.
    b2_kinematicBody = 1,
    // Moved by forces, contacts and joints.
    b2_dynamicBody = 2
};

struct b2BodyDef
{
    b2BodyType type = b2_staticBody;
    b2Vec2 position = b2Vec2_zero;
    // Radians.
    float angle = 0.0f;
    // Of the centre of mass.
    b2Vec2 linearVelocity = b2Vec2_zero;
    float angularVelocity = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool allowSleep = true;
    bool awake = true;
    bool fixedRotation = false;
    bool bullet = false;
    bool active = true;
    // The owning Rigidbody2D; null for the ground body.
    void* userData = nullptr;
    float gravityScale = 1.0f;
};

class b2Body
{
public:
    enum Flags
    {
        // Member of the island being built.
        e_islandFlag = 0x0001,
        e_awakeFlag = 0x0002,
        // May fall asleep.
        e_autoSleepFlag = 0x0004,
        // Time of impact is computed for its contacts.
        e_bulletFlag = 0x0008,
        e_fixedRotationFlag = 0x0010,
        // Has proxies in the broad phase and takes part in the simulation.
        e_activeFlag = 0x0020
    };

    // No mass reset and no notification happen here.
    b2Body(const b2BodyDef* def, b2World* world);

    // Null while the world is locked. With resetMass and a positive density the mass is reset.
    b2Fixture* CreateFixture(const b2FixtureDef* def, bool resetMass);
    // friction 0.2, restitution 0, filter (1, 0xFFFF, 0), mass reset.
    b2Fixture* CreateFixture(const b2Shape* shape, float density);
    // Destroys the fixture's contacts (EndContact for touching ones) and proxies. Refused while
    // locked; a fixture of another body is left alone.
    void DestroyFixture(b2Fixture* fixture, bool resetMass);

    // Recomputes mass, centre and inertia from the fixtures, then defers to the owner's settings
    // and notifies it. Not refused while locked.
    void ResetMassData();
    // Refused while locked and on bodies that are not dynamic; no clamping, no notification.
    void SetMassData(const b2MassData* data);
    // Moves the body and its proxies without waking it or changing its velocities; starts no pair
    // search. Refused while locked.
    void SetTransform(const b2Vec2& position, float angle);
    // Refused while locked. Resets the mass, puts a body that became static to sleep (waking the
    // others), destroys its contacts and touches its proxies.
    void SetType(b2BodyType type);
    // Creates or destroys the proxies (and with them the contacts); velocities and the awake
    // state stay. Not refused while locked.
    void SetActive(bool flag);
    // Zeroes the angular velocity and resets the mass when the flag changes.
    void SetFixedRotation(bool flag);
    // True wakes a body that is not static; false, or true on a static body, puts it to sleep:
    // sleep time, velocities, force and torque become zero.
    void SetAwake(bool flag);
    // False for two static bodies and for two bodies joined by a joint that does not let them
    // collide.
    bool ShouldCollide(const b2Body* other) const;
    // Hands the broad phase each fixture's box swept from the start of the step to now.
    void SynchronizeFixtures();
    // The transform from the sweep's end.
    void SynchronizeTransform();
    // Moves the sweep's start to fraction alpha of the step and the body there.
    void Advance(float alpha);

    // Destroys every contact of the body through the contact manager (EndContact for touching ones).
    void DestroyContacts();

    // Prints the body's definition and fixtures through b2Log, numbered by its island index (the
    // world dump sets it first).
    void Dump();

    b2BodyType GetType() const { return m_type; }
    bool IsAwake() const { return (m_flags & e_awakeFlag) != 0; }
    bool IsActive() const { return (m_flags & e_activeFlag) != 0; }
    bool IsBullet() const { return (m_flags & e_bulletFlag) != 0; }
    bool IsFixedRotation() const { return (m_flags & e_fixedRotationFlag) != 0; }
    bool IsSleepingAllowed() const { return (m_flags & e_autoSleepFlag) != 0; }
    const b2Transform& GetTransform() const { return m_xf; }
    const b2Vec2& GetPosition() const { return m_xf.p; }
    float GetAngle() const { return m_sweep.a; }
    const b2Vec2& GetWorldCenter() const { return m_sweep.c; }
    const b2Vec2& GetLocalCenter() const { return m_sweep.localCenter; }
    const b2Vec2& GetLinearVelocity() const { return m_linearVelocity; }
    float GetAngularVelocity() const { return m_angularVelocity; }
    float GetMass() const { return m_mass; }
    b2Vec2 GetWorldPoint(const b2Vec2& localPoint) const { return b2Mul(m_xf, localPoint); }
    b2Vec2 GetLocalPoint(const b2Vec2& worldPoint) const { return b2MulT(m_xf, worldPoint); }
    b2Fixture* GetFixtureList() { return m_fixtureList; }
    b2JointEdge* GetJointList() { return m_jointList; }
    b2ContactEdge* GetContactList() { return m_contactList; }
    b2Body* GetNext() { return m_next; }
    b2World* GetWorld() { return m_world; }
    void* GetUserData() const { return m_userData; }

    b2BodyType m_type;
    uint16_t m_flags;
    // Index in the current island's arrays; the world dump numbers bodies with it.
    int32_t m_islandIndex;
    // The body origin.
    b2Transform m_xf;
    b2Sweep m_sweep;
    // Of the centre of mass.
    b2Vec2 m_linearVelocity;
    float m_angularVelocity;
    // Accumulated until the end of the step.
    b2Vec2 m_force;
    float m_torque;
    b2World* m_world;
    b2Body* m_prev;
    b2Body* m_next;
    b2Fixture* m_fixtureList;
    int32_t m_fixtureCount;
    b2JointEdge* m_jointList;
    b2ContactEdge* m_contactList;
    // I is about the centre of mass.
    float m_mass, m_invMass;
    float m_I, m_invI;
    float m_linearDamping;
    float m_angularDamping;
    float m_gravityScale;
    // Seconds at rest.
    float m_sleepTime;
    // The owning Rigidbody2D; every dynamic body the components make has one.
    void* m_userData;
};
