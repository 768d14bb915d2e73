#pragma once
// Rigidbody (class 54), as far as the colliders and the fixed step need it: a dynamic kit actor
// made from the body's settings (mass, drags, gravity, kinematic flag, detection mode), the
// colliders of its game object and its descendants on that actor, and its node in the depth lists
// that the fixed step writes poses back in. Main thread only.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/Component.h"

#include <cstdint>

class Rigidbody : public Component
{
public:
    Rigidbody(MemoryLabel label, ObjectCreationMode mode);
    ~Rigidbody() override;
    static Object* Produce(MemoryLabel label, ObjectCreationMode mode);
    static void InitializeClass();
    const ClassRecord* GetClassRecord() const override;
    // "m_Mass", "m_Drag", "m_AngularDrag", "m_UseGravity", "m_IsKinematic", "m_Interpolate",
    // "m_Constraints", "m_CollisionDetection".
    DECLARE_OBJECT_SERIALIZE();
    void ResetToDefaults() override;
    // The least mass (1e-7) for a smaller or NaN stored mass.
    void CheckConsistency() override;
    void AfterLoad(int32_t mode) override;
    void WillDestroyComponent() override;
    void Deactivate(int mode) override;
    // The contact-report code of every shape on the actor follows the masks of the body's and the
    // collider's game objects.
    void MessageInterestChanged(uint32_t combinedMask) override;

    // Nothing when the actor exists and its in-scene state equals inScene; else the actor is made
    // again from the settings (and added to the scene with true).
    void UpdateActor(bool inScene);
    // Mass, centre of mass and inertia from the shapes.
    void UpdateMassDistribution();
    // No runtime interface listens yet.
    void NotifyShapesChanged() {}
    // Holds the frozen axes of m_Constraints (position 2, 4, 8 along x, y, z; rotation 16, 32, 64
    // about them): a frozen coordinate of the centre of mass goes back to the transform's, its
    // velocity to 0, and a frozen rotation axis loses its inertia and angular velocity.
    void ApplyConstraints();
    // Wakes the body when a bit goes; the mass distribution then applies what remains.
    void SetConstraints(int32_t constraints);
    // The actor to the transform's world pose (wakes it).
    void SyncActorPose();
    // A new parent moves the body to the depth list of its new depth; a moved transform moves the
    // actor.
    void TransformChanged(uint32_t flags);
    void WakeUp();

    PhysicsKit::KitRigidDynamic* GetActor() const { return m_Actor; }
    bool IsKinematic() const { return m_IsKinematic; }
    int32_t GetCollisionDetectionMode() const { return m_CollisionDetection; }
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    uint8_t GetInterpolation() const { return m_Interpolate; }
    // 0 none, 1 interpolate, 2 extrapolate; a body with a mode other than none and an actor sits in
    // the interpolation list.
    void SetInterpolation(uint8_t mode);
    int32_t GetConstraints() const { return m_Constraints; }
    float GetMass() const { return m_Mass; }
    // Clamped to [1e-7, 1e9]; NaN gives 1e-7.
    void SetMass(float mass);
    // Nothing when the value equals the one last applied; else both are stored and the body's
    // colliders rebuild their shapes.
    void SetCollisionDetectionMode(int32_t mode);
    void SetDetectCollisions(bool detect);
    // The values last applied through the two setters (after a load, the loaded ones).
    int32_t appliedCollisionDetection = 0;
    bool appliedDetectCollisions = true;
    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetAngularVelocity() const;
    void SetAngularVelocity(const Vector3f& velocity);
    bool IsSleeping() const;
    // Script force modes: 0 force, 1 impulse, 2 velocity change, 5 acceleration (others force).
    // Nothing for a body outside the scene, a vector of exact zeros or a kinematic body; otherwise
    // the body wakes. Forces of modes 2 and 5 reach the kit scaled by the stored mass.
    void AddForce(const Vector3f& force, int32_t mode);
    // The force turned into world space with the body's rotation, at the centre of mass.
    void AddRelativeForce(const Vector3f& force, int32_t mode);
    void AddTorque(const Vector3f& torque, int32_t mode);
    void AddRelativeTorque(const Vector3f& torque, int32_t mode);

    // Its node in the depth lists.
    Rigidbody* depthNext = nullptr;
    Rigidbody* depthPrevious = nullptr;
    int32_t depthIndex = -1;
    // Its node in the interpolation list: the pose before the last fixed step, and whether its pose
    // was set directly since (then it is not interpolated until the next fixed step).
    Rigidbody* interpolationNext = nullptr;
    Rigidbody* interpolationPrevious = nullptr;
    bool interpolationLinked = false;
    bool skipInterpolation = false;
    Vector3f previousPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf previousRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);

private:
    // The stored values the kit can take: the mass clamped to its range, NaN drags reset.
    void MendStoredValuesForKit();
    void RebuildShapes();
    // Whether a force or torque reaches the kit at all.
    bool TakesForce(const Vector3f& vector) const;
    // Flags the touching trigger pairs of its colliders, without exit messages.
    void ForgetTriggerPairs();
    void ReleaseActor(bool moveColliders);
    void UpdateInterpolationNode();

    PhysicsKit::KitRigidDynamic* m_Actor;
    float m_Mass;
    float m_Drag;
    float m_AngularDrag;
    bool m_UseGravity;
    bool m_IsKinematic;
    uint8_t m_Interpolate;
    int32_t m_Constraints;
    int32_t m_CollisionDetection;
    bool m_DetectCollisions;
};

extern ClassRecord g_RigidbodyClassRecord;
