#pragma once
// CapsuleCollider (class 136): a cylinder capped by two half-spheres along one local axis of the
// game object, offset by a local centre. The kit's capsules lie along x, so the shape is turned onto
// the chosen axis and the stored full height (caps included) becomes the kit's half height of the
// cylinder part. Main thread only.

#include "Runtime/Physics/Collider.h"

class CapsuleCollider : public Collider
{
public:
    CapsuleCollider(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    // The Collider fields, an alignment, "m_Radius", "m_Height", "m_Direction", "m_Center".
    DECLARE_OBJECT_SERIALIZE();
    void ResetToDefaults() override;
    // A new component fits itself to the game object's renderer (local bounds), else the defaults.
    void PostReset() override;
    void AfterLoad(int32_t mode) override;

    void GetWorldBounds(Vector3f& center, Vector3f& extents) const override;
    void CreateShape(Rigidbody* ignoredBody) override;
    void ScaleChanged() override;
    PhysicsKit::KitPose GetGlobalPose(const Transform& transform) const override;
    void TransformChanged(uint32_t flags) override;

    // The values are stored as given; only what reaches the kit is clamped.
    void SetRadius(float radius);
    float GetRadius() const { return m_Radius; }
    void SetHeight(float height);
    float GetHeight() const { return m_Height; }
    // 0 x, 1 y, 2 z; any other number is kept and counts as x.
    void SetDirection(int32_t direction);
    int32_t GetDirection() const { return m_Direction; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetCenter() const { return m_Center; }

    // The kit's radius and the full length of the cylinder part, both at least 0.00001, from the
    // fields and the lossy scale multiplied by extraScale.
    void ComputeScaledShapeDimensions(const Vector3f& extraScale, float& radius, float& cylinder) const;
    void ComputeShapeDimensions(float& radius, float& cylinder) const;
    // The rotation that turns x onto the capsule's axis.
    Quaternionf GetAxisRotation() const;
    Vector3f GetWorldCenter() const;

private:
    // The axis index the dimensions use: the direction, or x for a number outside 0..2.
    int32_t AxisIndex() const;
    void ApplyRadius();
    void ApplyHeight();

    float m_Radius;
    float m_Height;
    int32_t m_Direction;
    Vector3f m_Center;
};

extern ClassRecord g_CapsuleColliderClassRecord;
