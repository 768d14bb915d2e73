#pragma once
// CharacterController (class 143): the collider that moves a character by explicit displacement,
// an upright capsule that slides along walls, climbs steps and walks slopes up to a limit. It holds
// the capsule's settings, their stored form and the checks that explain a refused kit description.
// Main thread only.

#include "Runtime/Physics/Collider.h"

namespace PhysicsKit
{
struct KitCapsuleControllerDesc;
}

enum : int32_t
{
    kCollisionFlagSides = 1,
    kCollisionFlagAbove = 2,
    kCollisionFlagBelow = 4,
};

class CharacterController : public Collider
{
public:
    // The capsule after the lossy scale: radius and the cylinder part's height, both at least 1e-5.
    struct ScaledCapsule
    {
        float radius;
        float height;
    };

    CharacterController(MemoryLabel label, ObjectCreationMode mode);
    static Object* Produce(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    // Version 2: the Collider fields, then "m_Height", "m_Radius", "m_SlopeLimit", "m_StepOffset",
    // "m_SkinWidth", "m_MinMoveDistance", "m_Center"; stored values are taken as they are.
    DECLARE_OBJECT_SERIALIZE();
    void ResetToDefaults() override;
    // A new controller wraps the game object's renderer (local bounds), else radius 0.5, height 2.
    void PostReset() override;
    void AfterLoad(int32_t mode) override;

    // A character controller is never a trigger.
    void SetIsTrigger(bool trigger) override;
    void GetWorldBounds(Vector3f& center, Vector3f& extents) const override;
    void CreateShape(Rigidbody* ignoredBody) override;
    void ScaleChanged() override;
    void TransformChanged(uint32_t flags) override;

    ScaledCapsule GetScaledCapsule() const;
    // The kit description the component's fields and transform give.
    void FillDescription(PhysicsKit::KitCapsuleControllerDesc& desc) const;
    // Explains a refused description in the log; true when nothing was found wrong.
    bool ValidateParameters() const;

    void SetRadius(float radius);
    float GetRadius() const { return m_Radius; }
    void SetHeight(float height);
    float GetHeight() const { return m_Height; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetSlopeLimit(float degrees);
    float GetSlopeLimit() const { return m_SlopeLimit; }
    // Negative becomes 0, above the unscaled height becomes the height (each with an error).
    void SetStepOffset(float offset);
    float GetStepOffset() const { return m_StepOffset; }
    // Negative becomes 0 with an error.
    void SetSkinWidth(float width);
    float GetSkinWidth() const { return m_SkinWidth; }
    float GetMinMoveDistance() const { return m_MinMoveDistance; }
    void SetMinMoveDistance(float distance) { m_MinMoveDistance = distance; }
    void SetDetectCollisions(bool detect);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetEnableOverlapRecovery(bool enable);
    bool GetEnableOverlapRecovery() const { return m_EnableOverlapRecovery; }
    bool IsGrounded() const { return (m_CollisionFlags & kCollisionFlagBelow) != 0; }
    int32_t GetCollisionFlags() const { return m_CollisionFlags; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    float GetVerticalSpeed() const { return m_VerticalSpeed; }
    Vector3f GetWorldCenter() const;

private:
    float m_MinMoveDistance;
    float m_SkinWidth;
    float m_SlopeLimit;
    float m_StepOffset;
    float m_Height;
    float m_Radius;
    Vector3f m_Center;
    bool m_DetectCollisions;
    float m_VerticalSpeed;
    Vector3f m_Velocity;
    int32_t m_CollisionFlags;
    bool m_EnableOverlapRecovery;
};

extern ClassRecord g_CharacterControllerClassRecord;
