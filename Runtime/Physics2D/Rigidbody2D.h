#pragma once
// Rigidbody2D (class 50): puts its game object under 2D physics. While the game object is active
// it owns one solver body of its type at its Transform's pose, carrying the component's settings;
// every Collider2D on the game object and below it (down to the next Rigidbody2D) hangs its
// fixtures on that body, and the fixed step writes the solved pose back through the pose record.
// Without a body every setter still stores its field; the body takes them all when it is made.
//
// Main thread only.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Physics2D/PhysicsMaterial2DReference.h"
#include "Runtime/Physics2D/Rigidbody2DLinks.h"

#include <cstdint>
#include <vector>

class b2Body;
class b2Joint;
class Collider2D;
class GameObject;
class Rigidbody2D;
class Transform;
struct RaycastHit2D;
struct RootMotionData;

enum BodyType2D : int32_t
{
    kBodyTypeDynamic = 0,
    kBodyTypeKinematic = 1,
    kBodyTypeStatic = 2,
};
enum Interpolation2D : int32_t
{
    kInterpolationNone = 0,
    kInterpolationInterpolate = 1,
    kInterpolationExtrapolate = 2,
};
enum SleepMode2D : int32_t
{
    kSleepModeNeverSleep = 0,
    kSleepModeStartAwake = 1,
    kSleepModeStartAsleep = 2,
};
enum CollisionDetection2D : int32_t
{
    kCollisionDetectionDiscrete = 0,
    kCollisionDetectionContinuous = 1,
};
enum Constraints2D : int32_t
{
    kConstraintFreezePositionX = 1,
    kConstraintFreezePositionY = 2,
    kConstraintFreezeRotation = 4,
};

struct Pose2DRecordPose
{
    Vector3f position;
    Quaternionf rotation;
};

// What the step and the interpolation read and write of one Rigidbody2D.
struct Rigidbody2DPoseRecord
{
    Rigidbody2DListLink link;
    Rigidbody2D* owner = nullptr;
    Pose2DRecordPose previous;
    Pose2DRecordPose written;
    Pose2DRecordPose current;
    // Given back to the body after the next step (one-step moves).
    Vector2f pendingVelocity = Vector2f(0.0f, 0.0f);
    // Radians per second.
    float pendingAngularVelocity = 0.0f;
    // Physics is writing the Transform.
    bool writing = false;
    // The previous pose belongs to the latest step.
    bool hasPreviousPose = false;
    bool velocityPending = false;
    bool angularVelocityPending = false;

    // previous := current := written; the previous pose no longer counts.
    void ResetToWrittenPose();
    // A set flag is cleared and, with a body that is not static, the velocity reaches it (waking
    // it when not zero); the damping follows the drag either way.
    void ApplyPendingVelocity();
    void ApplyPendingAngularVelocity();
    // One-step moves: the body gets the velocity that reaches the target in one fixed step, with
    // no damping; the velocity it had (or one set meanwhile) comes back after the step.
    void SetMoveVelocity(const Vector2f& target);
    // The shortest way round to the target angle (radians).
    void SetMoveAngularVelocity(float targetAngle);
};

class Rigidbody2D : public Component
{
public:
    Rigidbody2D(MemoryLabel label, ObjectCreationMode mode);
    ~Rigidbody2D() override;
    const ClassRecord* GetClassRecord() const override;
    // Handlers of "OnLayersChanged".
    static void InitializeClass();

    void AfterLoad(int32_t mode) override;
    // Ranges of the floats; enumerations out of range (compared unsigned) back to their defaults.
    void CheckConsistency() override;
    void ResetToDefaults() override;
    void Deactivate(int mode) override;
    // Version 4: "m_BodyType", "m_Simulated", "m_UseFullKinematicContacts", "m_UseAutoMass", an
    // alignment, "m_Mass", "m_LinearDrag", "m_AngularDrag", "m_GravityScale", "m_Material",
    // "m_Interpolate", "m_SleepingMode", "m_CollisionDetection", "m_Constraints". Up to version 1
    // "m_FixedAngle" gave the rotation freeze, up to version 3 "m_IsKinematic" the body type.
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;

    // ---- Body lifecycle ---------------------------------------------------------------------
    // Nothing when the body exists; else the body at the Transform's pose (origin without an
    // active game object), filed in the manager's depth list. A locked world makes none: the
    // component then stays without a body.
    void Create();
    // Re-creates every attached collider, so that each finds the body it belongs to now.
    void RecreateHierarchyColliders();
    void RefreshColliderContacts();
    // Every joint component attached to the body builds its solver joint again, keeping stored
    // state (the freeze joints are the body's own and stay).
    void RecreateJoints();
    // The body back to the origin with angle 0 and no velocity (a non-finite pose).
    void ResetInvalidBody();
    // A non-static solver body is woken; a static one is put to sleep with its motion zeroed.
    void WakeBody();
    // Fixed rotation from the FreezeRotation bit, and the joints that freeze x or y rebuilt at the
    // body's current world centre (only removed with removeOnly or on a static component). The
    // solver asks for it after every mass reset of a dynamic body.
    void UpdateConstraints(bool removeOnly);
    // The distinct colliders of the body's fixtures (by address), appended; returns how many.
    int32_t GetAttachedColliders(std::vector<Collider2D*>& out) const;

    // ---- Settings -----------------------------------------------------------------------------
    // Any value outside 0..2 gives a static solver body.
    void SetBodyType(int32_t type, bool force);
    int32_t GetBodyType() const { return m_BodyType; }
    void SetSimulated(bool simulated, bool resetPose);
    bool GetSimulated() const { return m_Simulated; }
    void SetUseFullKinematicContacts(bool use);
    bool GetUseFullKinematicContacts() const { return m_UseFullKinematicContacts; }
    void SetInterpolation(int32_t mode);
    int32_t GetInterpolation() const { return m_Interpolate; }
    void SetSleepMode(int32_t mode);
    int32_t GetSleepMode() const { return m_SleepingMode; }
    void SetCollisionDetectionMode(int32_t mode);
    int32_t GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetSharedMaterial(int32_t materialInstanceID);
    int32_t GetSharedMaterial() const { return m_Material.instanceID; }
    // Kept within -1e6..1e6; the body takes a change above 1e-6, woken unless the scale is 0.
    void SetGravityScale(float scale);
    // Kept within 0..1e6; the body's damping follows unless a one-step move holds it at 0.
    void SetDrag(float drag);
    void SetAngularDrag(float drag);
    // A Dynamic component's body is kinematic while dragged (forces are then ignored).
    void SetDragBehaviour(bool dragged);
    // Asleep with no motion left, or woken; a static body stays asleep either way.
    void SetSleeping(bool sleep);
    float GetGravityScale() const { return m_GravityScale; }
    float GetMass() const { return m_Mass; }
    float GetLinearDrag() const { return m_LinearDrag; }
    float GetAngularDrag() const { return m_AngularDrag; }
    bool GetUseAutoMass() const { return m_UseAutoMass; }
    int32_t GetConstraints() const { return m_Constraints; }
    // Zero without a body or for a static component; the velocity restored after a pending move.
    Vector2f GetVelocity() const;
    // True without a body, else when the body is not awake.
    bool IsSleeping() const;

    // ---- Mass and constraints -----------------------------------------------------------------
    // Each change resets the body's mass when there is a body.
    void SetUseAutoMass(bool useAutoMass);
    // With auto mass a warning and nothing else; else clamped to 1e-4 .. 1e6.
    void SetMass(float mass);
    // Body space; zero without a body or for a static component.
    Vector2f GetCenterOfMass() const;
    Vector2f GetWorldCenterOfMass() const;
    // Only with a body; the custom value then stays for the component's life.
    void SetCenterOfMass(const Vector2f& center);
    float GetInertia() const;
    // Only with a body; clamped to 1e-4 .. 1e6.
    void SetInertia(float inertia);
    // Non-zero bits on a static component are stored but warn.
    void SetConstraints(int32_t constraints);
    void SetFreezeRotation(bool freeze);
    b2Joint* GetFreezeJoint(bool xAxis) const { return xAxis ? m_FreezeXJoint : m_FreezeYJoint; }

    // ---- Motion ------------------------------------------------------------------------------
    // On a static component a warning and nothing else; without a body nothing.
    // The body's pose; the Transform's without a body, where setting does nothing. Setting moves
    // the body at once (each coordinate within -1e6..1e6), wakes it and ends a pending move.
    Vector2f GetPosition() const;
    void SetPosition(const Vector2f& position);
    // Degrees.
    float GetRotation() const;
    void SetRotation(float degrees);

    // The Transform moved (mask bits: 1 position, 2 rotation, 8 scale, 0x20 by an animation that
    // animates physics, 0x40 new parent): the body follows, teleported, or by a one-step move when
    // animated. While physics writes Transforms only bodies it does not move (Kinematic or asleep)
    // follow; a move of the Transform ends a pending one-step move.
    void TransformChanged(uint32_t changeMask);

    // The animator's root motion of a frame, unless another component took it: a Kinematic body is
    // put there, a Dynamic one gets the animation's velocity (its own vertical velocity and that
    // share of gravity kept by the gravity weight) and turns over the next step.
    void OnAnimatorMoveBuiltin(RootMotionData& motion);

    void MovePosition(const Vector2f& position);
    void MoveRotation(float degrees);
    // While a move is pending the value is what the body gets back after the step.
    void SetVelocity(const Vector2f& velocity);
    // Degrees per second.
    void SetAngularVelocity(float degreesPerSecond);
    float GetAngularVelocity() const;

    // ---- Forces (a Dynamic component on a dynamic solver body only; else ignored silently) ---
    // Kind 0 accumulates into the force or torque of the next step; any other kind is an impulse
    // applied to the velocity at once. Each application wakes the body.
    void AddForce(const Vector2f& force, int32_t kind);
    // The force given in body space.
    void AddRelativeForce(const Vector2f& force, int32_t kind);
    void AddForceAtPosition(const Vector2f& force, const Vector2f& position, int32_t kind);
    void AddTorque(float torque, int32_t kind);

    // ---- Conversions between world and body space (zero without a body) ------------------
    Vector2f GetPoint(const Vector2f& worldPoint) const;
    Vector2f GetRelativePoint(const Vector2f& bodyPoint) const;
    Vector2f GetVector(const Vector2f& worldVector) const;
    Vector2f GetRelativeVector(const Vector2f& bodyVector) const;
    // Zero also for a static body.
    Vector2f GetPointVelocity(const Vector2f& worldPoint) const;
    Vector2f GetRelativePointVelocity(const Vector2f& bodyPoint) const;

    // ---- Questions over the attached colliders (false without a body or fixtures) ---------
    bool OverlapPoint(const Vector2f& point) const;
    // Every attached collider cast along the direction (none hitting this body), merged and sorted
    // by fraction; at most capacity hits, 0 without a body or fixtures.
    int32_t Cast(const Vector2f& direction, float distance, RaycastHit2D* results, int32_t capacity) const;
    bool IsTouching(const Collider2D* collider) const;
    bool IsTouchingLayers(uint32_t layerMask) const;

    b2Body* GetBody() const { return m_Body; }
    Rigidbody2DPoseRecord& GetPoseRecord() { return m_PoseRecord; }
    Rigidbody2DListLink& GetDepthListNode() { return m_DepthListNode; }

    // ---- Mass settings the solver's mass reset reads ----------------------------------------
    void StoreAutoMass(float mass) { m_Mass = mass; }
    bool HasCustomCenterOfMass() const { return m_HasCustomCenterOfMass; }
    bool HasCustomInertia() const { return m_HasCustomInertia; }
    const Vector2f& GetCustomCenterOfMass() const { return m_CustomCenterOfMass; }
    float GetCustomInertia() const { return m_CustomInertia; }

private:
    // Re-creates each attached collider (keep contacts, ignoring ignoredBody).
    void RecreateAttachedColliders(bool keepContacts, Rigidbody2D* ignoredBody);
    Transform* GetTransform() const;

    float m_Mass;
    float m_LinearDrag;
    float m_AngularDrag;
    float m_GravityScale;
    bool m_Simulated;
    bool m_UseAutoMass;
    bool m_UseFullKinematicContacts;
    int32_t m_Constraints;
    int32_t m_Interpolate;
    int32_t m_SleepingMode;
    int32_t m_CollisionDetection;
    int32_t m_BodyType;
    PhysicsMaterial2DReference m_Material;
    bool m_HasCustomCenterOfMass;
    bool m_HasCustomInertia;
    Vector2f m_CustomCenterOfMass;
    float m_CustomInertia;
    b2Body* m_Body;
    // The joints that hold frozen position axes; none is made until the constraint joints are.
    b2Joint* m_FreezeXJoint;
    b2Joint* m_FreezeYJoint;
    Rigidbody2DListLink m_DepthListNode;
    Rigidbody2DPoseRecord m_PoseRecord;
};

// The Rigidbody2D of the game object or its nearest ancestor whose game object is active, skipping
// the given one; null when there is none.
Rigidbody2D* FindRigidbody2DInParents(GameObject* gameObject, const Rigidbody2D* skip);
// The 2D angle (radians) of a rotation: 2·atan2(z, w), with z and w negated first when w < 0.
float Physics2DAngleOf(const Quaternionf& rotation);
// The solver type of a stored body type: Dynamic and Kinematic map, everything else is static.
int32_t SolverBodyTypeOf(int32_t bodyType);
// A non-static solver body woken (sleep time reset); a static one put to sleep with its motion and
// forces zeroed.
void WakeOrSleepSolverBody2D(b2Body& body);
// The solver's body owner hooks over Rigidbody2D.
void InstallRigidbody2DOwnerHooks();

extern ClassRecord g_Rigidbody2DClassRecord;
