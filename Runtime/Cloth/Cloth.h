#pragma once
// Cloth (class 183): the behaviour that turns the mesh of the SkinnedMeshRenderer on its game object
// into simulated cloth. It owns one kit cloth built from the renderer's welded mesh, feeds it every
// frame with the skinned pose (motion and separation constraints from the per-particle
// coefficients, collision spheres and capsules from its collider lists) and writes the simulated
// vertices back into the renderer's skinning output. All cloths share the cloth module's scene
// (ClothModule.h), which is stepped once per rendered frame.
//
// Main thread only. Setters store first and hand the value to an existing kit cloth at once; out of
// range values are logged as errors and replaced by the violated bound.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

namespace PhysicsKit
{
class KitCloth;
class KitClothScene;
struct KitClothCollisionSphere;
} // namespace PhysicsKit

class SkinnedMeshRenderer;
class Transform;

// One record per particle; the largest float in both leaves the particle unconstrained.
struct ClothConstrainCoefficients
{
    float maxDistance;
    float collisionSphereDistance;

    static const char* GetTypeName() { return "ClothConstrainCoefficients"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(maxDistance, "maxDistance");
        transfer.Transfer(collisionSphereDistance, "collisionSphereDistance");
    }
};

// A stored sphere-collider pair (instance ids, 0 for none): one sphere, or a tapered capsule.
struct ClothSphereColliderPair
{
    int32_t first;
    int32_t second;
};

class Cloth : public Behaviour
{
public:
    Cloth(MemoryLabel label, ObjectCreationMode mode);
    ~Cloth() override;
    static Object* Produce(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    // Behaviour's fields, the fifteen settings, "m_Coefficients", "m_CapsuleColliders",
    // "m_SphereColliders".
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;
    // The fifteen scalar settings back to their defaults; the three lists stay.
    void ResetToDefaults() override;
    void AfterLoad(int32_t mode) override;
    void Deactivate(int mode) override;
    // The renderer forgets this cloth before it goes, so that its skinning never reaches it.
    void WillDestroyComponent() override;
    void SetEnabled(bool enabled) override;
    // Accelerations, the enabled fade and a pending wake-up, over the time manager's delta time.
    void LateUpdate() override;
    void AdvanceLateUpdate(float deltaTime);

    // Settings, with the checks of each setter.
    void SetBendingStiffness(float value);
    float GetBendingStiffness() const { return m_BendingStiffness; }
    void SetStretchingStiffness(float value);
    float GetStretchingStiffness() const { return m_StretchingStiffness; }
    void SetUseTethers(bool value);
    bool GetUseTethers() const { return m_UseTethers; }
    void SetUseGravity(bool value);
    bool GetUseGravity() const { return m_UseGravity; }
    void SetDamping(float value);
    float GetDamping() const { return m_Damping; }
    // Both wake the cloth only when some component differs (a NaN always does).
    void SetExternalAcceleration(const Vector3f& value);
    const Vector3f& GetExternalAcceleration() const { return m_ExternalAcceleration; }
    void SetRandomAcceleration(const Vector3f& value);
    const Vector3f& GetRandomAcceleration() const { return m_RandomAcceleration; }
    void SetWorldVelocityScale(float value);
    float GetWorldVelocityScale() const { return m_WorldVelocityScale; }
    void SetWorldAccelerationScale(float value);
    float GetWorldAccelerationScale() const { return m_WorldAccelerationScale; }
    void SetFriction(float value);
    float GetFriction() const { return m_Friction; }
    void SetCollisionMassScale(float value);
    float GetCollisionMassScale() const { return m_CollisionMassScale; }
    void SetUseContinuousCollision(bool value);
    bool GetUseContinuousCollision() const { return m_UseContinuousCollision; }
    void SetUseVirtualParticles(bool value);
    bool GetUseVirtualParticles() const { return m_UseVirtualParticles; }
    void SetSolverFrequency(float value);
    float GetSolverFrequency() const { return m_SolverFrequency; }
    void SetSleepThreshold(float value);
    float GetSleepThreshold() const { return m_SleepThreshold; }

    // Copies as many records as m_Coefficients holds from coefficients (the caller checked the
    // length); they reach the constraints at the next skinning input.
    void SetCoefficients(const ClothConstrainCoefficients* coefficients);
    const dynamic_array<ClothConstrainCoefficients>& GetCoefficients() const { return m_Coefficients; }
    // Enables a disabled component first when enabled is true; the blend moves in LateUpdate.
    void SetEnabledFading(bool enabled, float fadeTime);
    // Moves the cloth's frame to the root bone without inertia and forgets the root motion.
    void ClearTransformMotion();

    // Collider lists (instance ids); the bindings call UpdateColliders after replacing one.
    dynamic_array<int32_t>& GetCapsuleColliders() { return m_CapsuleColliders; }
    dynamic_array<ClothSphereColliderPair>& GetSphereColliders() { return m_SphereColliders; }
    void UpdateColliders();
    // The collision spheres in the cloth's frame: the sphere colliders, then two per capsule.
    void BuildCollisionSpheres();
    const dynamic_array<PhysicsKit::KitClothCollisionSphere>& GetCollisionSpheres() const { return m_CollisionSpheres; }

    // Builds (or rebuilds) the kit cloth from the renderer's mesh; without one, nothing is built.
    void CreatePhysicsCloth();
    void ReleasePhysicsCloth(bool clearRendererLink);
    // Every stored setting to the kit cloth, range-checked on the way (also without a kit cloth).
    void ApplyParameters();
    void SetSuspended(bool suspend);

    // The frame update of the cloth pass.
    void ApplySkinnedPose(const void* positions, const void* normals, const void* tangents, int stride);
    void WriteSimulatedVertices();

    // What the renderer and the bindings read.
    PhysicsKit::KitCloth* GetPhysicsCloth() const { return m_PhysicsCloth; }
    const Vector3f& GetBoundsCenter() const { return m_BoundsCenter; }
    const Vector3f& GetBoundsExtents() const { return m_BoundsExtents; }
    const dynamic_array<Vector3f>& GetVertices() const { return m_Vertices; }
    const dynamic_array<Vector3f>& GetNormals() const { return m_Normals; }
    const dynamic_array<uint16_t>& GetTriangles() const { return m_Triangles; }
    const dynamic_array<uint16_t>& GetVertexToParticle() const { return m_VertexToParticle; }
    uint32_t GetParticleCount() const { return m_ParticleCount; }
    uint32_t GetMeshVertexCount() const { return m_MeshVertexCount; }
    bool HasFixedParticles() const { return m_HasFixedParticles; }
    float GetCurrentBlend() const { return m_CurrentBlend; }
    float GetTargetBlend() const { return m_TargetBlend; }
    int32_t GetSuspensionCount() const { return m_SuspensionCount; }
    bool IsWakeRequested() const { return m_WakeRequested; }
    bool IsTeleportRequested() const { return m_TeleportRequested; }
    const Vector3f& GetLastRootPosition() const { return m_LastRootPosition; }

    // Removes degenerate triangles in place by moving the last triangle over them.
    static void RemoveDegenerateTriangles(dynamic_array<uint16_t>& triangles);
    // Area-weighted vertex normals of the triangles, unit length or zero.
    static void ComputeParticleNormals(const dynamic_array<Vector3f>& positions, const dynamic_array<uint16_t>& triangles,
                                       dynamic_array<Vector3f>& normals);

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    SkinnedMeshRenderer* FindRenderer() const;
    Transform* FindRootBone() const;
    void SetStretchConfigs();
    void ApplyTethers();
    bool BuildKitCloth(SkinnedMeshRenderer& renderer, Transform& root);

    // Serialized settings.
    float m_StretchingStiffness;
    float m_BendingStiffness;
    bool m_UseTethers;
    bool m_UseGravity;
    float m_Damping;
    Vector3f m_ExternalAcceleration;
    Vector3f m_RandomAcceleration;
    float m_WorldVelocityScale;
    float m_WorldAccelerationScale;
    float m_Friction;
    float m_CollisionMassScale;
    bool m_UseContinuousCollision;
    bool m_UseVirtualParticles;
    float m_SolverFrequency;
    float m_SleepThreshold;
    dynamic_array<ClothConstrainCoefficients> m_Coefficients;
    dynamic_array<int32_t> m_CapsuleColliders;
    dynamic_array<ClothSphereColliderPair> m_SphereColliders;

    // The kit cloth's bounds after its last write-back, for the renderer.
    Vector3f m_BoundsCenter;
    Vector3f m_BoundsExtents;
    // Sphere colliders by first appearance; their index is their place in the sphere array.
    dynamic_array<int32_t> m_SphereColliderInstances;
    dynamic_array<PhysicsKit::KitClothCollisionSphere> m_CollisionSpheres;

    PhysicsKit::KitCloth* m_PhysicsCloth;
    PhysicsKit::KitClothScene* m_ClothScene;
    // What the kit cloth was built from.
    int32_t m_MeshReference;
    uint32_t m_ParticleCount;
    uint32_t m_MeshVertexCount;
    dynamic_array<uint16_t> m_VertexToParticle;
    dynamic_array<uint16_t> m_Triangles;
    dynamic_array<Vector3f> m_Vertices;
    dynamic_array<Vector3f> m_Normals;

    // The renderer's skinning output, as last handed in.
    uint8_t* m_SkinnedPositions;
    uint8_t* m_SkinnedNormals;
    int m_SkinnedStride;

    // The enabled fade.
    float m_CurrentBlend;
    float m_TargetBlend;
    float m_FadeTime;

    int32_t m_SuspensionCount;
    bool m_SleptByComponent;
    bool m_WakeRequested;
    bool m_TeleportRequested;
    bool m_HasFixedParticles;
    Vector3f m_LastRootPosition;
    BehaviourListNode m_LateUpdateNode;
};

extern ClassRecord g_ClothClassRecord;

// The messages of the cloth component, kept together.
namespace ClothMessages
{
extern const char* const kGreaterOrEqualZero;
extern const char* const kSmallerOrEqualOne;
extern const char* const kGreaterThanZero;
extern const char* const kGreaterOrEqualOne;
extern const char* const kMissingRenderer;
extern const char* const kScaleIsZero;
extern const char* const kUnableToExtract;
extern const char* const kAllParticlesFixed;
extern const char* const kCouldNotCreateFabric;
} // namespace ClothMessages
