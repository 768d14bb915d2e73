#pragma once
// Rigidbody (class 54): one dynamic kit body made from the component's settings (mass, drags,
// gravity, kinematic flag, constraints, detection mode, interpolation), carrying the shapes of the
// colliders of its game object and of descendants without a body of their own; the fixed step
// writes its simulated pose back through the depth lists. Forces, velocities, sleeping, solver
// tuning, the mass frame and the pose are the kit body's; leaving and entering the scene makes the
// body again with its state carried over. Main thread only.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/Component.h"

#include <cstdint>
#include <vector>

class Collider;
struct RootMotionData;

namespace PhysicsKit
{
class KitVehicleWheels;
}

enum : uint32_t
{
    // The transform moved this kinematic body: the step leaves its pose alone.
    kPoseKinematicTargetPending = 1u,
};

// A non-convex mesh collider's link into its body's list: such a shape may only simulate on a
// kinematic body, so the body rebuilds them around a change of its kinematic state.
struct RigidbodyColliderNode
{
    RigidbodyColliderNode* next = nullptr;
    RigidbodyColliderNode* previous = nullptr;
    Collider* owner = nullptr;
    void Unlink()
    {
        if (next != nullptr)
        {
            next->previous = previous;
            previous->next = next;
        }
        next = nullptr;
        previous = nullptr;
    }
};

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
    // Kind 2 is the game object's destruction; any other keeps the body, with its state, outside
    // the scene.
    void Deactivate(int kind) override;
    void MessageInterestChanged(uint32_t combinedMask) override;
    // The contact-report code of every shape on the body follows the mask of the messages its
    // scripts handle (bit 1 stay, 2 enter or exit, 0x200 trigger stay).
    void UpdateContactReporting(uint32_t mask);

    // Nothing when the body exists and its scene membership equals addToScene; else a new body,
    // which carries the old one's motion, tuning and pinned mass frame over but starts without
    // shapes.
    void CreateBody(bool addToScene);
    // The body's colliders give up their shapes first; with rehomeColliders the active ones build
    // them again on the nearest other body or a static actor.
    void ReleaseBody(bool rehomeColliders);
    void UpdateDepthList();
    // Links the node right after the list's head (out of any list it was in).
    void AddNonConvexMeshCollider(RigidbodyColliderNode& node);
    // Mass, centre of mass and inertia from the shapes, keeping what a script pinned; rotation
    // constraints are applied again afterwards.
    void UpdateMassDistribution();
    // The wheel module hears of a new shape on a body that has a vehicle index.
    void NotifyVehicle();
    void NotifyShapesChanged() { NotifyVehicle(); }
    // Holds the frozen axes of m_Constraints (position 2, 4, 8 along x, y, z; rotation 16, 32, 64
    // about them): a frozen coordinate of the centre of mass goes back to the transform's, its
    // velocity to 0, and a frozen rotation axis loses its inertia and angular velocity.
    void ApplyConstraints();
    // Wakes the body when a bit goes; the mass distribution then applies what remains.
    void SetConstraints(int32_t constraints);
    bool GetFreezeRotation() const { return (m_Constraints & 112) == 112; }
    void SetFreezeRotation(bool freeze);
    // The body to the transform's world pose (wakes it); a kinematic body takes it as its target
    // and is no longer written back by the step.
    void SyncPoseFromTransform();
    // Transform change bits: 1 position, 2 rotation, 8 scale or parent, 0x20 animated physics.
    void OnTransformChanged(uint32_t mask);
    // Root motion: a kinematic body is moved, a dynamic one gets the motion as velocity.
    void OnAnimatorMoveBuiltin(struct RootMotionData& motion);
    // Wakes a dynamic body in the scene that the kit reports asleep.
    void WakeUp();
    void Sleep();

    PhysicsKit::KitRigidDynamic* GetActor() const { return pxBody; }
    bool IsInScene() const { return inScene; }
    bool IsKinematic() const { return m_IsKinematic; }
    // The flag, with the non-convex mesh colliders rebuilt around it; a body that turns dynamic wakes.
    void SetIsKinematic(bool kinematic);
    bool GetUseGravity() const;
    void SetUseGravity(bool use);
    float GetDrag() const;
    void SetDrag(float drag);
    float GetAngularDrag() const;
    void SetAngularDrag(float drag);
    int32_t GetCollisionDetectionMode() const { return m_CollisionDetection; }
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    uint8_t GetInterpolation() const { return m_Interpolate; }
    // 0 none, 1 interpolate, 2 extrapolate; a body in the scene with a mode other than none sits
    // in the interpolation list.
    void SetInterpolation(uint8_t mode);
    void UpdateInterpolationRecord();
    int32_t GetConstraints() const { return m_Constraints; }
    float GetMass() const { return m_Mass; }
    // The kit body's mass (the stored one without a body).
    float GetKitMass() const;
    // Clamped to [1e-7, 1e9]; NaN gives 1e-7.
    void SetMass(float mass);
    // The kit computes mass and mass frame from the density; m_Mass stays.
    void SetDensity(float density);
    Vector3f GetCenterOfMass() const;
    void SetCenterOfMass(const Vector3f& centre);
    Quaternionf GetInertiaTensorRotation() const;
    void SetInertiaTensorRotation(const Quaternionf& rotation);
    Vector3f GetInertiaTensor() const;
    // Refused (with an error) unless every component is above 1.1920929e-7; pinned either way.
    void SetInertiaTensor(const Vector3f& tensor);
    void ResetCenterOfMass();
    void ResetInertiaTensor();
    bool HasImplicitCenterOfMass() const { return implicitCenterOfMass; }
    bool HasImplicitInertiaTensor() const { return implicitInertiaTensor; }

    // Nothing when the value equals the one last applied; else both are stored and the body's
    // colliders rebuild their shapes.
    void SetCollisionDetectionMode(int32_t mode);
    void SetDetectCollisions(bool detect);
    // The values last applied through the two setters (after a load, the loaded ones).
    int32_t appliedCollisionDetection = 0;
    bool appliedDetectCollisions = true;
    Vector3f GetVelocity() const;
    // Frozen position components are zeroed; wakes the body.
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetAngularVelocity() const;
    // Frozen rotation components are zeroed; wakes the body.
    void SetAngularVelocity(const Vector3f& velocity);
    bool IsSleeping() const;
    float GetSleepThreshold() const;
    void SetSleepThreshold(float threshold);
    float GetMaxAngularVelocity() const;
    void SetMaxAngularVelocity(float velocity);
    float GetMaxDepenetrationVelocity() const;
    void SetMaxDepenetrationVelocity(float velocity);
    int32_t GetSolverIterations() const;
    // Clamped to 1..255; the other count stays.
    void SetSolverIterations(int32_t iterations);
    int32_t GetSolverVelocityIterations() const;
    void SetSolverVelocityIterations(int32_t iterations);
    // Script force modes: 0 force, 1 impulse, 2 velocity change, 5 acceleration (others force).
    // Nothing for a body outside the scene, a vector of exact zeros or a kinematic body; otherwise
    // the body wakes. Forces of modes 2 and 5 reach the kit scaled by the stored mass.
    void AddForce(const Vector3f& force, int32_t mode);
    // The force in body space, at the centre of mass's body-space position.
    void AddRelativeForce(const Vector3f& force, int32_t mode);
    void AddTorque(const Vector3f& torque, int32_t mode);
    void AddRelativeTorque(const Vector3f& torque, int32_t mode);
    // A world force at a world position, with the torque of its lever arm.
    void AddForceAtPosition(const Vector3f& force, const Vector3f& position, int32_t mode);
    // Pushes away from the explosion's source (its position lowered by upwardsModifier) at the
    // body's closest bounds point, falling off linearly to 0 at the radius (none for a radius of
    // 1e-5 or less).
    void AddExplosionForce(float explosionForce, const Vector3f& explosionPosition, float explosionRadius,
                           float upwardsModifier, int32_t mode);
    // The closest point of the shapes' world boxes (the world centre of mass without shapes).
    Vector3f ClosestPointOnBounds(const Vector3f& point, float* squaredDistance = nullptr) const;
    Vector3f GetPointVelocity(const Vector3f& worldPoint) const;
    // At body position + relativePoint, the offset not rotated.
    Vector3f GetRelativePointVelocity(const Vector3f& relativePoint) const;
    Vector3f GetWorldCenterOfMass() const;

    Vector3f GetPosition() const;
    // A kinematic body in the scene also gets the position as its target.
    void SetPosition(const Vector3f& position);
    Quaternionf GetRotation() const;
    // Refuses (with an error) a rotation that is not finite and of unit length within 0.01.
    void SetRotation(const Quaternionf& rotation);
    // A kinematic body only gets its target; a dynamic one is placed, its interpolation kept.
    void MovePosition(const Vector3f& position);
    void MoveRotation(const Quaternionf& rotation);

    // Written only by the wheel module. vehicleWord holds the address of the body's wheel query
    // results (one per slot, allocated under "Physics"), which the body frees when it goes.
    PhysicsKit::KitVehicleWheels* vehicle = nullptr;
    uintptr_t vehicleWord = 0;
    int32_t vehicleIndex = -1;
    // kPoseKinematicTargetPending.
    uint32_t poseFlags = 0;

    // Its node in the depth lists.
    Rigidbody* depthNext = nullptr;
    Rigidbody* depthPrevious = nullptr;
    int32_t depthIndex = -1;
    // Its interpolation record in the interpolation list: the pose before the last fixed step, and
    // whether its pose was set directly since (then it is not interpolated until the next step).
    Rigidbody* interpolationNext = nullptr;
    Rigidbody* interpolationPrevious = nullptr;
    bool interpolationLinked = false;
    bool skipInterpolation = false;
    Vector3f previousPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf previousRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);

private:
    // The stored values the kit can take: the mass clamped to its range, NaN drags reset.
    void MendStoredValuesForKit();
    // The clamped mass to the body as SetMass does, with the wheel module told.
    void ApplyMass();
    void TellVehicleMass();
    void RebuildShapes();
    // Whether a force or torque reaches the kit at all.
    bool TakesForce(const Vector3f& vector) const;
    // Flags the touching trigger pairs of its colliders, without exit messages.
    void ForgetTriggerPairs();
    bool IsUnitRotation(const Quaternionf& rotation) const;
    void SetKinematicTargetPosition(const Vector3f& position);
    void SetKinematicTargetRotation(const Quaternionf& rotation);
    // Every collider whose shape sits on the body.
    void CollectShapeColliders(std::vector<Collider*>& out) const;
    void UnlinkNonConvexMeshColliders();

    RigidbodyColliderNode nonConvexMeshColliders;

    PhysicsKit::KitRigidDynamic* pxBody;
    float m_Mass;
    float m_Drag;
    float m_AngularDrag;
    bool inScene;
    bool implicitInertiaTensor;
    bool implicitCenterOfMass;
    bool m_UseGravity;
    bool m_IsKinematic;
    uint8_t m_Interpolate;
    int32_t m_Constraints;
    int32_t m_CollisionDetection;
    bool m_DetectCollisions;
};

extern ClassRecord g_RigidbodyClassRecord;
