#pragma once
// WheelCollider (class 146): a collider without a shape of its own that stands for one wheel slot
// of the kit vehicle owned by the rigid body on its game object or the nearest ancestor. It keeps
// the wheel's settings (centre, radius, suspension, mass, damping, two tire friction curves) as
// stored fields, fills its slot from them while attached and hands every change on; scripts drive
// it with motor torque, brake torque and steer angle and read back its ground contact, speed and
// pose. The vehicle module (VehicleModule.h) steps every vehicle inside the fixed physics step.
//
// Main thread only; the reads of a load may run earlier on the loading thread.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/JointLimits.h"
#include "Runtime/Vehicles/WheelTireModel.h"

#include <cstdint>

namespace PhysicsKit
{
class KitVehicleNoDrive;
struct KitWheelQueryResult;
} // namespace PhysicsKit

// The ground contact of a wheel as its last vehicle update found it.
struct WheelHit
{
    Vector3f point;
    Vector3f normal;
    Vector3f forwardDir;
    Vector3f sidewaysDir;
    float force;
    float forwardSlip;
    float sidewaysSlip;
    Collider* collider;
};

class WheelCollider : public Collider
{
public:
    WheelCollider(MemoryLabel label, ObjectCreationMode mode);
    ~WheelCollider() override;
    static Object* Produce(MemoryLabel label, ObjectCreationMode mode);
    // Registers the handlers of "OnLayersChanged", "ForceRecreateCollider", "OnTransformChanged".
    static void InitializeClass();
    const ClassRecord* GetClassRecord() const override;

    // The Component fields, the 21 floats of the settings, "m_Enabled" (0x101) and padding to 4;
    // no material, no trigger flag.
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;
    void ResetToDefaults() override;
    // The defaults once more, through the setters (so an attached wheel's slot takes them).
    void PostReset() override;
    void ApplyDefaultSettings() { PostReset(); }
    // Re-applies the settings to an attached wheel, then attaches or detaches as the object's
    // activity and the enabled flag say.
    void AfterLoad(int32_t mode) override;
    // Keeps the suspension target position within [0, 1] (a NaN stays).
    void CheckConsistency() override;
    void WillDestroyComponent() override;
    void Deactivate(int mode) override;

    bool SupportsMaterial() const override { return false; }
    // The body whose vehicle holds (or refused) the wheel; none once that body is destroyed.
    Rigidbody* GetAttachedRigidbody() const override;
    void CreateShape(Rigidbody* ignoredBody) override { Create(ignoredBody); }
    void ScaleChanged() override {}
    // A wheel gives up its slot where other colliders give up their shape.
    void ReleaseShape() override { Detach(); }
    void TransformChanged(uint32_t flags) override;

    // Attaching and detaching.
    void Create(Rigidbody* ignoredBody);
    void Detach();
    void CreateIfActive();
    Rigidbody* FindRigidbody(const Rigidbody* ignoredBody) const;
    // Slot index set, body present with its actor and its vehicle.
    bool IsAttachedToVehicle() const;
    int32_t GetWheelIndex() const { return m_WheelIndex; }

    // Set-up of a slot and the two refreshes every later change reuses.
    void SetupWheel(Rigidbody& body, PhysicsKit::KitVehicleNoDrive& vehicle, uint32_t slot);
    void UpdateWheelOffsets();
    void UpdateQueryFilterLayer();

    // Scaled lengths: |setting x the y of the lossy scale|, floored at 0.00001 except the force
    // application distance, which keeps its sign.
    Vector3f GetWorldCenter() const;
    float GetScaledRadius() const;
    float GetScaledSuspensionDistance() const;
    float GetScaledForceAppPointDistance() const;
    float GetSuspensionTargetPosition() const { return m_SuspensionSpring.targetPosition; }

    // Settings: stored (mass at least 1e-5, damping at least 0.001), then handed to the slot.
    void SetCenter(const Vector3f& center);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetRadius(float radius);
    float GetRadius() const { return m_Radius; }
    void SetSuspensionSpring(const JointSpring& spring);
    const JointSpring& GetSuspensionSpring() const { return m_SuspensionSpring; }
    void SetSuspensionDistance(float distance);
    float GetSuspensionDistance() const { return m_SuspensionDistance; }
    void SetForceAppPointDistance(float distance);
    float GetForceAppPointDistance() const { return m_ForceAppPointDistance; }
    void SetMass(float mass);
    float GetMass() const { return m_Mass; }
    void SetWheelDampingRate(float rate);
    float GetWheelDampingRate() const { return m_WheelDampingRate; }
    void SetForwardFriction(const WheelFrictionCurve& curve);
    const WheelFrictionCurve& GetForwardFriction() const { return m_ForwardFriction; }
    void SetSidewaysFriction(const WheelFrictionCurve& curve);
    const WheelFrictionCurve& GetSidewaysFriction() const { return m_SidewaysFriction; }

    // Drive inputs, kept by the kit vehicle only: dropped and read as 0 while detached.
    void SetMotorTorque(float torque);
    float GetMotorTorque() const;
    void SetBrakeTorque(float torque);
    float GetBrakeTorque() const;
    // Degrees, clamped to [-360, 360]; NaN and magnitudes below 1e-5 count as 0.
    void SetSteerAngle(float degrees);
    float GetSteerAngle() const;
    // For the whole vehicle of the body; logs "Invalid configuration of vehicle substeps." for a
    // threshold or a count that is not above 0.
    void ConfigureVehicleSubsteps(float speedThreshold, int32_t stepsBelowThreshold, int32_t stepsAboveThreshold);

    // State of the last vehicle update; false, 0 or nothing written while detached.
    bool IsGrounded() const;
    bool GetGroundHit(WheelHit& hit) const;
    float GetRpm() const;
    float GetSprungMass() const;
    void GetLocalPose(Vector3f& position, Quaternionf& rotation) const;
    void GetWorldPose(Vector3f& position, Quaternionf& rotation) const;

private:
    void AttachToRigidbody(Rigidbody* ignoredBody);
    void GrowVehicle(Rigidbody& body);
    // The slot's vehicle and its result record; null unless attached.
    PhysicsKit::KitVehicleNoDrive* AttachedVehicle() const;
    const PhysicsKit::KitWheelQueryResult* AttachedResult() const;
    void WakeAttachedBody() const;
    float LossyScaleY() const;
    void SetForcePoints();

    // Stored settings, in the stored order; the two curves lie one after the other, since the tire
    // model reads them through one pointer.
    Vector3f m_Center;
    float m_Radius;
    JointSpring m_SuspensionSpring;
    float m_SuspensionDistance;
    float m_ForceAppPointDistance;
    float m_Mass;
    float m_WheelDampingRate;
    WheelFrictionCurve m_ForwardFriction;
    WheelFrictionCurve m_SidewaysFriction;

    // Run time only: the body by instance id, so that a destroyed body reads as none.
    int32_t m_AttachedRigidbody;
    int32_t m_WheelIndex;
};

extern ClassRecord g_WheelColliderClassRecord;
