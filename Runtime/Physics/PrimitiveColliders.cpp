#include "Runtime/Physics/PrimitiveColliders.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Camera/SceneCulling/RendererBounds.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <new>

constinit ClassRecord g_SphereColliderClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                   kClassRecordUnnumbered, 0, false, false, false, false, false};
constinit ClassRecord g_BoxColliderClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                   kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace PrimitiveColliderDetail
{
const float kMinimumRadius = 0.00001f;
const float kMinimumHalfExtent = 1.1920929e-7f;
const char* const kNegativeBoxScale =
    "BoxColliders does not support negative scale or size.\nThe effective box size has been forced positive and is likely "
    "to give unexpected collision geometry.\nIf you absolutely need to use negative scaling you can use the convex "
    "MeshCollider.";
const char* const kStaticBatchBox =
    "BoxColliders created at Runtime does not work well with Statically Combined meshes.\nStatically Combined meshes "
    "cannot be expected to have the same size as the original Mesh.\nPlease either add the BoxColliders in the Editor "
    "or avoid setting the GameObject to Static.";

template<class T>
Object* ProduceCollider(MemoryLabel label, ObjectCreationMode mode)
{
    void* storage = NewWithLabel(sizeof(T), label, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    return new (storage) T(label, mode);
}

// At least the floor; a NaN stays NaN, so that the kit refuses the geometry instead of the floor
// hiding corrupt data.
float AtLeast(float floor, float value)
{
    return value < floor ? floor : value;
}

// Both primitives place the shape through their centre.
PhysicsKit::KitPose CentredPose(const Transform& transform, const Vector3f& center)
{
    return PhysicsKit::KitPose(transform.TransformPoint(center), transform.GetRotation());
}

// The first renderer of the collider's game object and its local bounds; false without bounds.
bool LocalRendererBounds(const Collider& collider, AABB& bounds)
{
    GameObject* gameObject = collider.GetGameObject();
    return gameObject != nullptr && GetRendererLocalAABB(*gameObject, bounds);
}

const Renderer* FirstRenderer(const Collider& collider)
{
    GameObject* gameObject = collider.GetGameObject();
    return gameObject != nullptr ? static_cast<const Renderer*>(gameObject->FindComponentOfType(g_RendererClassRecord))
                                 : nullptr;
}
} // namespace PrimitiveColliderDetail

// ---- SphereCollider ------------------------------------------------------------------------------

SphereCollider::SphereCollider(MemoryLabel label, ObjectCreationMode mode)
    : Collider(label, mode), m_Radius(0.5f), m_Center(0.0f, 0.0f, 0.0f)
{
}

Object* SphereCollider::Produce(MemoryLabel label, ObjectCreationMode mode)
{
    return PrimitiveColliderDetail::ProduceCollider<SphereCollider>(label, mode);
}

const ClassRecord* SphereCollider::GetClassRecord() const
{
    return &g_SphereColliderClassRecord;
}

template<class TransferFunction>
void SphereCollider::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    Collider::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Center, "m_Center", kMetaFlagVectorValue);
}

IMPLEMENT_OBJECT_SERIALIZE(SphereCollider);

void SphereCollider::ResetToDefaults()
{
    Collider::ResetToDefaults();
    m_Radius = 0.5f;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

void SphereCollider::AfterLoad(int32_t mode)
{
    if (m_Shape != nullptr)
    {
        m_Shape->setGeometry(PhysicsKit::KitSphereGeometry(GetScaledRadius()));
        UpdateAttachedRigidbodyMass();
        TransformChanged(kColliderChangeAll);
    }
    Collider::AfterLoad(mode);
}

float SphereCollider::GetScaledRadius() const
{
    const Transform* transform = GetOwnTransform();
    const Vector3f scale = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    const float largest = std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
    return PrimitiveColliderDetail::AtLeast(PrimitiveColliderDetail::kMinimumRadius, std::fabs(m_Radius * largest));
}

Vector3f SphereCollider::GetWorldCenter() const
{
    const Transform* transform = GetOwnTransform();
    return transform != nullptr ? transform->TransformPoint(m_Center) : m_Center;
}

void SphereCollider::GetWorldBounds(Vector3f& center, Vector3f& extents) const
{
    if (m_Shape == nullptr)
    {
        Collider::GetWorldBounds(center, extents);
        return;
    }
    const float radius = GetScaledRadius();
    center = GetWorldCenter();
    extents = Vector3f(radius, radius, radius);
}

void SphereCollider::CreateShape(Rigidbody* ignoredBody)
{
    if (m_Shape != nullptr)
        ReleaseShape();
    CreateShapeAndActor(PhysicsKit::KitSphereGeometry(GetScaledRadius()), ignoredBody);
}

void SphereCollider::ScaleChanged()
{
    PhysicsKit::KitSphereGeometry geometry;
    if (m_Shape == nullptr || !m_Shape->getSphereGeometry(geometry))
        return;
    geometry.radius = GetScaledRadius();
    m_Shape->setGeometry(geometry);
}

PhysicsKit::KitPose SphereCollider::GetGlobalPose(const Transform& transform) const
{
    return PrimitiveColliderDetail::CentredPose(transform, m_Center);
}

void SphereCollider::TransformChanged(uint32_t flags)
{
    ApplyTransformChange(flags);
}

void SphereCollider::PostReset()
{
    Collider::PostReset();
    AABB bounds;
    if (PrimitiveColliderDetail::LocalRendererBounds(*this, bounds))
    {
        const Vector3f& e = bounds.m_Extent;
        SetRadius(std::max(e.x, std::max(e.y, e.z)));
        if (!(bounds.m_Center == m_Center))
            m_Center = bounds.m_Center;
    }
    else
    {
        SetRadius(0.5f);
        if (!(m_Center == Vector3f(0.0f, 0.0f, 0.0f)))
            m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    }
    if (m_Shape != nullptr)
        TransformChanged(kColliderChangeAll);
}

void SphereCollider::SetRadius(float radius)
{
    if (radius != m_Radius)
        m_Radius = radius;
    if (m_Shape == nullptr)
        return;
    ScaleChanged();
    UpdateAttachedRigidbodyMass();
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    if (!(center == m_Center))
        m_Center = center;
    if (m_Shape != nullptr)
        TransformChanged(kColliderChangeAll);
}

// ---- BoxCollider ---------------------------------------------------------------------------------

BoxCollider::BoxCollider(MemoryLabel label, ObjectCreationMode mode)
    : Collider(label, mode), m_Center(0.0f, 0.0f, 0.0f), m_Size(1.0f, 1.0f, 1.0f)
{
    m_NegativeScaleReport.text = PrimitiveColliderDetail::kNegativeBoxScale;
    m_NegativeScaleReport.collider = this;
    m_StaticBatchReport.text = PrimitiveColliderDetail::kStaticBatchBox;
    m_StaticBatchReport.collider = this;
}

BoxCollider::~BoxCollider()
{
    WithdrawReports();
}

void BoxCollider::WithdrawReports()
{
    WithdrawDeferredMessage(m_NegativeScaleReport);
    WithdrawDeferredMessage(m_StaticBatchReport);
}

void BoxCollider::WillDestroyComponent()
{
    WithdrawReports();
    Collider::WillDestroyComponent();
}

void BoxCollider::ReleaseShape()
{
    WithdrawReports();
    Collider::ReleaseShape();
}

Object* BoxCollider::Produce(MemoryLabel label, ObjectCreationMode mode)
{
    return PrimitiveColliderDetail::ProduceCollider<BoxCollider>(label, mode);
}

const ClassRecord* BoxCollider::GetClassRecord() const
{
    return &g_BoxColliderClassRecord;
}

template<class TransferFunction>
void BoxCollider::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    Collider::Transfer(transfer);
    transfer.Align();
    if (transfer.IsStoredVersionAtMost(1))
    {
        Vector3f extents = m_Size * 0.5f;
        transfer.Transfer(extents, "m_Extents", kMetaFlagVectorValue);
        if constexpr (TransferFunction::kIsReading)
            m_Size = extents * 2.0f;
    }
    else
    {
        transfer.Transfer(m_Size, "m_Size", kMetaFlagVectorValue);
    }
    transfer.Transfer(m_Center, "m_Center", kMetaFlagVectorValue);
}

IMPLEMENT_OBJECT_SERIALIZE(BoxCollider);

void BoxCollider::ResetToDefaults()
{
    Collider::ResetToDefaults();
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_Size = Vector3f(1.0f, 1.0f, 1.0f);
}

void BoxCollider::PostReset()
{
    Collider::PostReset();
    AABB bounds;
    if (!PrimitiveColliderDetail::LocalRendererBounds(*this, bounds))
    {
        SetSize(Vector3f(1.0f, 1.0f, 1.0f));
        if (!(m_Center == Vector3f(0.0f, 0.0f, 0.0f)))
            m_Center = Vector3f(0.0f, 0.0f, 0.0f);
        if (m_Shape != nullptr)
            TransformChanged(kColliderChangeAll);
        return;
    }
    SetSize(bounds.m_Extent * 2.0f);
    if (!(bounds.m_Center == m_Center))
        m_Center = bounds.m_Center;
    if (m_Shape != nullptr)
        TransformChanged(kColliderChangeAll);
    // A combined mesh is no longer the size of the mesh the bounds were meant for.
    WithdrawDeferredMessage(m_StaticBatchReport);
    const Renderer* renderer = PrimitiveColliderDetail::FirstRenderer(*this);
    if (renderer != nullptr && m_Shape != nullptr && renderer->GetStaticBatchMeshID() != 0)
        QueueDeferredMessage(m_StaticBatchReport);
}

void BoxCollider::AfterLoad(int32_t mode)
{
    if (m_Shape != nullptr)
    {
        SetSize(m_Size);
        TransformChanged(kColliderChangeAll);
    }
    Collider::AfterLoad(mode);
}

Vector3f BoxCollider::GetScaledHalfExtents() const
{
    const Transform* transform = GetOwnTransform();
    const Vector3f scale = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    using PrimitiveColliderDetail::AtLeast;
    const float eps = PrimitiveColliderDetail::kMinimumHalfExtent;
    const Vector3f half(scale.x * m_Size.x * 0.5f, scale.y * m_Size.y * 0.5f, scale.z * m_Size.z * 0.5f);
    // The warning stands only while the condition holds.
    WithdrawDeferredMessage(m_NegativeScaleReport);
    if (m_Shape != nullptr && !(half.x >= 0.0f && half.y >= 0.0f && half.z >= 0.0f))
        QueueDeferredMessage(m_NegativeScaleReport);
    return Vector3f(AtLeast(eps, std::fabs(half.x)), AtLeast(eps, std::fabs(half.y)), AtLeast(eps, std::fabs(half.z)));
}

Vector3f BoxCollider::GetWorldCenter() const
{
    const Transform* transform = GetOwnTransform();
    return transform != nullptr ? transform->TransformPoint(m_Center) : m_Center;
}

void BoxCollider::CreateShape(Rigidbody* ignoredBody)
{
    if (m_Shape != nullptr)
        ReleaseShape();
    CreateShapeAndActor(PhysicsKit::KitBoxGeometry(GetScaledHalfExtents()), ignoredBody);
}

void BoxCollider::ScaleChanged()
{
    PhysicsKit::KitBoxGeometry geometry;
    if (m_Shape == nullptr || !m_Shape->getBoxGeometry(geometry))
        return;
    geometry.halfExtents = GetScaledHalfExtents();
    m_Shape->setGeometry(geometry);
}

PhysicsKit::KitPose BoxCollider::GetGlobalPose(const Transform& transform) const
{
    return PrimitiveColliderDetail::CentredPose(transform, m_Center);
}

void BoxCollider::TransformChanged(uint32_t flags)
{
    ApplyTransformChange(flags);
}

void BoxCollider::SetSize(const Vector3f& size)
{
    if (!(size == m_Size))
        m_Size = size;
    if (m_Shape == nullptr)
        return;
    ScaleChanged();
    UpdateAttachedRigidbodyMass();
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    if (!(center == m_Center))
        m_Center = center;
    if (m_Shape != nullptr)
        TransformChanged(kColliderChangeAll);
}
