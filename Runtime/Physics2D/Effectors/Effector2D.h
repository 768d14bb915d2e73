#pragma once
// Effector2D (class 248): the abstract base of the 2D effector components. An effector acts on the
// bodies that touch those colliders of its own game object that are marked as used by an effector.
// The base keeps the list of the contacts those colliders take part in (one EffectorContact per
// effector side), hands each contact to the kind when it begins and before every solve, hands the
// list to the kind once per fixed step (UpdateForces, from PhysicsManager2D after the pose
// write-back), supplies the collider-mask rule the contact filter consults, and files the effector
// with the manager while it is enabled in an active game object. What a contact does is the kind's.
//
// Main thread only: the hand-offs run inside the solver step, UpdateForces after it.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Physics2D/Rigidbody2DLinks.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class b2Body;
class b2Contact;
class b2Fixture;
class Collider2D;
struct b2AABB;
struct b2Vec2;

// One effector side of a touching contact; a plain value that owns none of its pointers.
struct EffectorContact
{
    // The effector side's collider's body (its first fixture's), null when it has none.
    b2Body* effectorBody;
    Collider2D* effectorCollider;
    b2Fixture* effectorFixture;
    int32_t effectorChildIndex;
    b2Body* otherBody;
    Collider2D* otherCollider;
    b2Fixture* otherFixture;
    int32_t otherChildIndex;
    b2Contact* contact;
    bool effectorIsFixtureA;
};

// Where the area and point effectors apply their force on a touching body.
enum EffectorForceTarget : int32_t
{
    kForceTargetRigidbody = 0,
    kForceTargetCollider = 1,
};

// The random source of the area, buoyancy, point and surface effectors: xorshift128 from the seed-0
// state, never reseeded and never stored, so every new effector draws the same sequence.
struct XorshiftRandom
{
    uint32_t x = 0u;
    uint32_t y = 1u;
    uint32_t z = 0x6C078966u;
    uint32_t w = 0x714ACB3Fu;

    // A value in [0, 1].
    float GetFloat();
};

class Effector2D : public Behaviour
{
public:
    Effector2D(MemoryLabel label, ObjectCreationMode mode);
    ~Effector2D() override;
    const ClassRecord* GetClassRecord() const override;

    // Leaves the manager's list whatever the state.
    void PrepareForDestruction() override;
    // The behaviour's after-load; then, for mode 0 or a mode with 0x4 or 0x10, RefreshContacts.
    void AfterLoad(int32_t mode) override;
    // Collider mask used, every layer in it.
    void ResetToDefaults() override;
    // Behaviour's fields, "m_UseColliderMask", an alignment, "m_ColliderMask" ("BitField").
    DECLARE_OBJECT_SERIALIZE();

    // ---- The kinds' hooks ---------------------------------------------------------------------
    // The contact began touching (only while enabled); the record is the one built, not the list's.
    virtual void OnContactBegin(EffectorContact& contact) = 0;
    // Before each solve of a touching contact without a trigger (only while enabled).
    virtual void OnContactPreSolve(EffectorContact& contact) = 0;
    // The per-step work over the contact list with the step's time step in seconds.
    virtual void UpdateForces(float timeStep) = 0;
    // Whether the effector keeps the contact list and is stepped.
    virtual bool GetTracksContacts() const = 0;
    virtual bool GetRejectsAllContacts() const { return false; }
    virtual bool GetRequiresCollider() const { return true; }
    virtual bool GetDesignedForTrigger() const = 0;
    virtual bool GetDesignedForNonTrigger() const = 0;
    // While enabled: every enabled used collider with fixtures is re-filtered and woken, then the
    // other body of every record is woken. The list itself is left to begin and end contact.
    virtual void RefreshContacts();

    // ---- Settings -----------------------------------------------------------------------------
    // Each stores, then RefreshContacts.
    void SetUseColliderMask(bool use);
    bool GetUseColliderMask() const { return m_UseColliderMask; }
    void SetColliderMask(int32_t mask);
    int32_t GetColliderMask() const { return static_cast<int32_t>(m_ColliderMask); }

    // ---- The contact listener's and filter's entry points ------------------------------------
    static void HandleBeginContact(b2Contact* contact);
    static void HandlePreSolve(b2Contact* contact);
    static void HandleEndContact(b2Contact* contact);
    // The collider-mask rule: each effector side tests the other collider's layer against its own
    // effector's mask, and only dynamic bodies may touch an effector side.
    static bool ShouldCollide(const Collider2D* colliderA, const Collider2D* colliderB);
    // Whether the filter consults ShouldCollide in place of the layer matrix for this collider.
    static bool UsesColliderMask(const Collider2D* collider);

    const dynamic_array<EffectorContact>& GetContacts() const { return m_Contacts; }
    Rigidbody2DListLink& GetManagerLink() { return m_ManagerLink; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

    // From record on, the last of the consecutive records with the same other body.
    EffectorContact* FindBodyRunEnd(EffectorContact* record);
    // Orders the list by other body, then by other fixture, so each body's records are one run.
    void SortContactsByBody();
    // Wakes the other body of every record by the solver's wake rule.
    void WakeContactBodies();

    dynamic_array<EffectorContact> m_Contacts;
    bool m_UseColliderMask;
    uint32_t m_ColliderMask;

private:
    static void AddContact(b2Contact* contact, Collider2D* side, Collider2D* other, bool sideIsA);
    static void PreSolveContact(b2Contact* contact, Collider2D* side, Collider2D* other, bool sideIsA);
    static void RemoveContact(Effector2D* effector, const b2Contact* contact);
    static bool ShouldCollideSide(const Collider2D* side, const Collider2D* other);
    void CollectColliders(dynamic_array<Collider2D*>& colliders) const;

    Rigidbody2DListLink m_ManagerLink;
};

extern ClassRecord g_Effector2DClassRecord;

// The solver's wake rule: a static body is stilled instead.
void WakeEffector2DBody(b2Body& body);
// Non-static bodies only: sets the awake flag, resetting the sleep time when it was clear.
void WakeEffector2DDynamicBody(b2Body& body);
// Wakes the body, adds the force to its accumulator and (point - centre of mass) x force to its
// torque.
void ApplyEffector2DForce(b2Body& body, const b2Vec2& force, const b2Vec2& point);
// Velocity times 1 / (1 + drag dt) when drag is above 0, the angular velocity likewise unless the
// rotation is fixed; a body left moving is woken.
void ApplyEffector2DDrag(b2Body& body, float drag, float angularDrag, float timeStep);
// The world box of one child of the fixture's shape at its body's pose, grown by the shape's radius.
void GetEffector2DFixtureBox(b2Fixture& fixture, int32_t childIndex, b2AABB& box);
// A range clamp of the effectors: below low becomes low, above high becomes high, a NaN stays.
inline float ClampEffector2DValue(float value, float low, float high)
{
    if (value < low)
        return low;
    return value > high ? high : value;
}
// The effectors' single-precision degrees-to-radians factor and angle bound (bits 0x43B3FFFD).
constexpr float kEffector2DDegreesToRadians = 0.017453292f;
constexpr float kEffector2DMaximumAngle = 359.9999f;
constexpr float kEffector2DLargest = 1000000.0f;
