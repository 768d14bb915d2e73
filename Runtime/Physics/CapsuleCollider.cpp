#include "Runtime/Physics/CapsuleCollider.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Camera/SceneCulling/RendererBounds.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>

constinit ClassRecord g_CapsuleColliderClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                   kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace CapsuleColliderDetail
{
const float kMinimumDimension = 0.00001f;
const float kHalfRoot2 = 0.70710677f;

float Axis(const Vector3f& v, int32_t index)
{
    return index == 1 ? v.y : (index == 2 ? v.z : v.x);
}
} // namespace CapsuleColliderDetail

CapsuleCollider::CapsuleCollider(MemoryLabel label, ObjectCreationMode mode)
    : Collider(label, mode), m_Radius(0.5f), m_Height(1.0f), m_Direction(1), m_Center(0.0f, 0.0f, 0.0f)
{
}

const ClassRecord* CapsuleCollider::GetClassRecord() const
{
    return &g_CapsuleColliderClassRecord;
}

template<class TransferFunction>
void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Collider::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Direction, "m_Direction");
    transfer.Transfer(m_Center, "m_Center", kMetaFlagVectorValue);
}

IMPLEMENT_OBJECT_SERIALIZE(CapsuleCollider);

void CapsuleCollider::ResetToDefaults()
{
    Collider::ResetToDefaults();
    m_Radius = 0.5f;
    m_Height = 1.0f;
    m_Direction = 1;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

int32_t CapsuleCollider::AxisIndex() const
{
    return m_Direction >= 0 && m_Direction <= 2 ? m_Direction : 0;
}

void CapsuleCollider::ComputeScaledShapeDimensions(const Vector3f& extraScale, float& radius, float& cylinder) const
{
    using namespace CapsuleColliderDetail;
    const Transform* transform = GetOwnTransform();
    const Vector3f lossy = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    const Vector3f s(lossy.x * extraScale.x, lossy.y * extraScale.y, lossy.z * extraScale.z);
    const int32_t a = AxisIndex();
    float length = std::fabs(m_Height * Axis(s, a));
    if (length < kMinimumDimension)
        length = kMinimumDimension;
    const float across = std::max(std::fabs(Axis(s, (a + 2) % 3)), std::fabs(Axis(s, (a + 1) % 3)));
    const float r = m_Radius * across;
    cylinder = length - 2.0f * r;
    if (cylinder < kMinimumDimension)
        cylinder = kMinimumDimension;
    radius = r < kMinimumDimension ? kMinimumDimension : r;
}

void CapsuleCollider::ComputeShapeDimensions(float& radius, float& cylinder) const
{
    ComputeScaledShapeDimensions(Vector3f(1.0f, 1.0f, 1.0f), radius, cylinder);
}

Quaternionf CapsuleCollider::GetAxisRotation() const
{
    using namespace CapsuleColliderDetail;
    if (m_Direction == 1)
        return Quaternionf(0.0f, 0.0f, -kHalfRoot2, kHalfRoot2);
    if (m_Direction == 2)
        return Quaternionf(0.0f, kHalfRoot2, 0.0f, kHalfRoot2);
    return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

Vector3f CapsuleCollider::GetWorldCenter() const
{
    const Transform* transform = GetOwnTransform();
    return transform != nullptr ? transform->TransformPoint(m_Center) : m_Center;
}

void CapsuleCollider::GetWorldBounds(Vector3f& center, Vector3f& extents) const
{
    if (m_Shape == nullptr)
    {
        Collider::GetWorldBounds(center, extents);
        return;
    }
    float radius = 0.0f, cylinder = 0.0f;
    ComputeShapeDimensions(radius, cylinder);
    Vector3f v(0.0f, 0.0f, 0.0f);
    const int32_t a = AxisIndex();
    (a == 1 ? v.y : (a == 2 ? v.z : v.x)) = 0.5f * cylinder;
    const Transform* transform = GetOwnTransform();
    const Vector3f w = transform != nullptr ? transform->TransformDirection(v) : v;
    center = GetWorldCenter();
    extents = Vector3f(std::fabs(w.x) + radius, std::fabs(w.y) + radius, std::fabs(w.z) + radius);
}

void CapsuleCollider::CreateShape(Rigidbody* ignoredBody)
{
    if (m_Shape != nullptr)
        ReleaseShape();
    float radius = 0.0f, cylinder = 0.0f;
    ComputeShapeDimensions(radius, cylinder);
    CreateShapeAndActor(PhysicsKit::KitCapsuleGeometry(radius, 0.5f * cylinder), ignoredBody);
}

void CapsuleCollider::ScaleChanged()
{
    PhysicsKit::KitCapsuleGeometry geometry;
    if (m_Shape == nullptr || !m_Shape->getCapsuleGeometry(geometry))
        return;
    float radius = 0.0f, cylinder = 0.0f;
    ComputeShapeDimensions(radius, cylinder);
    geometry.radius = radius;
    geometry.halfHeight = 0.5f * cylinder;
    m_Shape->setGeometry(geometry);
}

PhysicsKit::KitPose CapsuleCollider::GetGlobalPose(const Transform& transform) const
{
    // Centre and axis live in the pose: a static capsule's actor carries both, its shape none.
    return PhysicsKit::KitPose(transform.TransformPoint(m_Center), transform.GetRotation() * GetAxisRotation());
}

void CapsuleCollider::TransformChanged(uint32_t flags)
{
    ApplyTransformChange(flags);
}

// The radius alone: the cylinder's length, which depends on it, waits for the next height, scale
// or load.
void CapsuleCollider::ApplyRadius()
{
    PhysicsKit::KitCapsuleGeometry geometry;
    if (m_Shape == nullptr || !m_Shape->getCapsuleGeometry(geometry))
        return;
    float radius = 0.0f, cylinder = 0.0f;
    ComputeShapeDimensions(radius, cylinder);
    geometry.radius = radius;
    m_Shape->setGeometry(geometry);
    UpdateAttachedRigidbodyMass();
}

void CapsuleCollider::ApplyHeight()
{
    PhysicsKit::KitCapsuleGeometry geometry;
    if (m_Shape == nullptr || !m_Shape->getCapsuleGeometry(geometry))
        return;
    float radius = 0.0f, cylinder = 0.0f;
    ComputeShapeDimensions(radius, cylinder);
    geometry.halfHeight = 0.5f * cylinder;
    m_Shape->setGeometry(geometry);
    UpdateAttachedRigidbodyMass();
}

void CapsuleCollider::SetRadius(float radius)
{
    if (radius != m_Radius)
        m_Radius = radius;
    ApplyRadius();
}

void CapsuleCollider::SetHeight(float height)
{
    if (height != m_Height)
        m_Height = height;
    ApplyHeight();
}

void CapsuleCollider::SetCenter(const Vector3f& center)
{
    if (!(center == m_Center))
        m_Center = center;
    if (m_Shape != nullptr)
        TransformChanged(kColliderChangeAll);
}

void CapsuleCollider::SetDirection(int32_t direction)
{
    if (direction != m_Direction)
        m_Direction = direction;
    TransformChanged(kColliderChangeOwn);
}

void CapsuleCollider::AfterLoad(int32_t mode)
{
    if (m_Shape != nullptr)
    {
        ApplyRadius();
        ApplyHeight();
        TransformChanged(kColliderChangeAll);
        TransformChanged(kColliderChangeOwn);
    }
    Collider::AfterLoad(mode);
}

void CapsuleCollider::PostReset()
{
    Collider::PostReset();
    GameObject* gameObject = GetGameObject();
    AABB bounds;
    if (gameObject != nullptr && GetRendererLocalAABB(*gameObject, bounds))
    {
        const Vector3f& e = bounds.m_Extent;
        SetRadius(e.z > e.x ? e.z : e.x);
        SetHeight(2.0f * e.y);
        SetCenter(bounds.m_Center);
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(1.0f);
        SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    }
    if (m_Direction != 1)
        m_Direction = 1;
    TransformChanged(kColliderChangeOwn);
}
