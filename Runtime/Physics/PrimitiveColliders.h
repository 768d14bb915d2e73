#pragma once
// The primitive colliders: SphereCollider (class 135) and BoxCollider (class 65). Each supplies a
// kit geometry from its own fields and the game object's lossy scale, and a centre that enters the
// shape's pose; the rest is the Collider base's. Main thread only.

#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsSimulation.h"

class SphereCollider : public Collider
{
public:
    SphereCollider(MemoryLabel label, ObjectCreationMode mode);
    static Object* Produce(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    // Version 2: the Collider fields, "m_Radius", "m_Center".
    DECLARE_OBJECT_SERIALIZE();
    void ResetToDefaults() override;
    // A new component sizes itself to the game object's renderer (local bounds), else to the defaults.
    void PostReset() override;
    void AfterLoad(int32_t mode) override;

    void GetWorldBounds(Vector3f& center, Vector3f& extents) const override;
    void CreateShape(Rigidbody* ignoredBody) override;
    void ScaleChanged() override;
    PhysicsKit::KitPose GetGlobalPose(const Transform& transform) const override;
    void TransformChanged(uint32_t flags) override;

    void SetRadius(float radius);
    float GetRadius() const { return m_Radius; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetCenter() const { return m_Center; }
    // max(0.00001, |radius * the largest absolute lossy-scale component|).
    float GetScaledRadius() const;
    Vector3f GetWorldCenter() const;

private:
    float m_Radius;
    Vector3f m_Center;
};

class BoxCollider : public Collider
{
public:
    BoxCollider(MemoryLabel label, ObjectCreationMode mode);
    ~BoxCollider() override;
    static Object* Produce(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    // Version 2: the Collider fields, "m_Size", "m_Center"; older data hold half sizes in
    // "m_Extents".
    DECLARE_OBJECT_SERIALIZE();
    void ResetToDefaults() override;
    // A new component sizes itself to the game object's renderer (local bounds), else to the defaults.
    void PostReset() override;
    void AfterLoad(int32_t mode) override;

    void WillDestroyComponent() override;
    void CreateShape(Rigidbody* ignoredBody) override;
    void ScaleChanged() override;
    void ReleaseShape() override;
    PhysicsKit::KitPose GetGlobalPose(const Transform& transform) const override;
    void TransformChanged(uint32_t flags) override;

    void SetSize(const Vector3f& size);
    const Vector3f& GetSize() const { return m_Size; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetCenter() const { return m_Center; }
    // |scale * size / 2| per axis, at least the single-precision epsilon. With a shape, a negative
    // (or NaN) product queues the negative-scale warning for the next step; each call withdraws
    // the one pending before.
    Vector3f GetScaledHalfExtents() const;
    Vector3f GetWorldCenter() const;
    bool IsNegativeScaleReported() const { return m_NegativeScaleReport.linked; }
    bool IsStaticBatchReported() const { return m_StaticBatchReport.linked; }

private:
    void WithdrawReports();

    Vector3f m_Center;
    Vector3f m_Size;
    mutable DeferredMessageEntry m_NegativeScaleReport;
    DeferredMessageEntry m_StaticBatchReport;
};

extern ClassRecord g_SphereColliderClassRecord;
extern ClassRecord g_BoxColliderClassRecord;
