#include "Runtime/Physics/CharacterController.h"

#include "Platform/PhysicsKit/KitController.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Camera/SceneCulling/RendererBounds.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

constinit ClassRecord g_CharacterControllerClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                          kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace CharacterControllerDetail
{
const char* const kSource = "Runtime/Physics/CharacterController";
const char* const kUncaughtError = "Uncaught error";
const char* const kSlopeTooLarge = "Slope Limit must be smaller than 90 degrees.";
const char* const kSlopeNegative = "Slope Limit should be positive or zero, clamping to zero.";
const char* const kSkinNotPositive = "Skin Width must be positive.";
const char* const kStepNotPositive = "Step Offset must be positive.";
const char* const kStepAboveCapsule = "Step Offset must be less or equal to %g + %g * 2";
const char* const kStepNegativeSet = "Step offset can't be negative";
const char* const kStepAboveHeightSet = "Step offset can't be greater than the height of the character controller";
const char* const kSkinNegativeSet = "Skin width can't be negative";
const char* const kNoTrigger = "A Character Controller cannot be a trigger.";
const float kMinimumSize = 0.00001f;

void Log(const char* message, uint32_t mode, const CharacterController& controller)
{
    EmitLogMessage(message, 0, kSource, 0, mode, controller.GetInstanceID(), 0, 0);
}
} // namespace CharacterControllerDetail

CharacterController::CharacterController(MemoryLabel label, ObjectCreationMode mode)
    : Collider(label, mode), m_MinMoveDistance(0.001f), m_SkinWidth(0.08f), m_SlopeLimit(45.0f), m_StepOffset(0.3f),
      m_Height(2.0f), m_Radius(0.3f), m_Center(0.0f, 0.0f, 0.0f), m_DetectCollisions(true), m_VerticalSpeed(0.0f),
      m_Velocity(0.0f, 0.0f, 0.0f), m_CollisionFlags(0), m_EnableOverlapRecovery(true)
{
    // The settings start at their reset values: a checked read keeps a missing field, which must
    // not then be read uninitialised.
}

Object* CharacterController::Produce(MemoryLabel label, ObjectCreationMode mode)
{
    void* storage = NewWithLabel(sizeof(CharacterController), label, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    return new (storage) CharacterController(label, mode);
}

const ClassRecord* CharacterController::GetClassRecord() const
{
    return &g_CharacterControllerClassRecord;
}

template<class TransferFunction>
void CharacterController::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    Collider::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_SlopeLimit, "m_SlopeLimit");
    transfer.Transfer(m_StepOffset, "m_StepOffset");
    transfer.Transfer(m_SkinWidth, "m_SkinWidth");
    transfer.Transfer(m_MinMoveDistance, "m_MinMoveDistance");
    transfer.Transfer(m_Center, "m_Center", kMetaFlagVectorValue);
}

IMPLEMENT_OBJECT_SERIALIZE(CharacterController);

void CharacterController::ResetToDefaults()
{
    Collider::ResetToDefaults();
    m_Height = 2.0f;
    m_Radius = 0.3f;
    m_SlopeLimit = 45.0f;
    m_StepOffset = 0.3f;
    m_SkinWidth = 0.08f;
    m_MinMoveDistance = 0.001f;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

void CharacterController::PostReset()
{
    Collider::PostReset();
    GameObject* gameObject = GetGameObject();
    AABB bounds;
    if (gameObject != nullptr && GetRendererLocalAABB(*gameObject, bounds))
    {
        const Vector3f& c = bounds.m_Center;
        const Vector3f& e = bounds.m_Extent;
        SetRadius(std::max(c.z + e.z, c.x + e.x));
        SetHeight(2.0f * (c.y + e.y));
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(2.0f);
    }
}

void CharacterController::AfterLoad(int32_t mode)
{
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActive())
        CreateShape(nullptr);
    Collider::AfterLoad(mode);
}

void CharacterController::SetIsTrigger(bool trigger)
{
    if (trigger)
        CharacterControllerDetail::Log(CharacterControllerDetail::kNoTrigger, kLogModeError, *this);
    m_IsTrigger = false;
}

CharacterController::ScaledCapsule CharacterController::GetScaledCapsule() const
{
    const Transform* transform = GetOwnTransform();
    const Vector3f scale = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    const float radius = std::max(std::fabs(scale.x), std::fabs(scale.z)) * m_Radius;
    const float height = std::max(std::fabs(m_Height * scale.y), CharacterControllerDetail::kMinimumSize);
    ScaledCapsule capsule;
    capsule.radius = std::max(CharacterControllerDetail::kMinimumSize, radius);
    // The cylinder is measured with the radius before its floor, so a flat capsule stays flat.
    capsule.height = std::max(height - 2.0f * radius, CharacterControllerDetail::kMinimumSize);
    return capsule;
}

Vector3f CharacterController::GetWorldCenter() const
{
    const Transform* transform = GetOwnTransform();
    return transform != nullptr ? transform->TransformPoint(m_Center) : m_Center;
}

void CharacterController::GetWorldBounds(Vector3f& center, Vector3f& extents) const
{
    if (m_Shape == nullptr)
    {
        Collider::GetWorldBounds(center, extents);
        return;
    }
    const ScaledCapsule capsule = GetScaledCapsule();
    center = GetWorldCenter();
    extents = Vector3f(capsule.radius, 0.5f * capsule.height + capsule.radius, capsule.radius);
}

void CharacterController::FillDescription(PhysicsKit::KitCapsuleControllerDesc& desc) const
{
    const Vector3f position = GetWorldCenter();
    desc.type = PhysicsKit::kControllerShapeCapsule;
    desc.position[0] = position.x;
    desc.position[1] = position.y;
    desc.position[2] = position.z;
    desc.upDirection = Vector3f(0.0f, 1.0f, 0.0f);
    // Past 90 degrees the cosine turns negative; the kit reads 0 as "every slope is walkable".
    const float cosine = std::cos(m_SlopeLimit / 360.0f * 2.0f * 3.1415927f);
    desc.slopeLimit = cosine < 0.0f ? 0.0f : cosine;
    desc.invisibleWallHeight = 0.0f;
    desc.maxJumpHeight = 0.0f;
    desc.contactOffset = m_SkinWidth;
    desc.stepOffset = m_StepOffset;
    desc.density = 10.0f;
    desc.scaleCoeff = 0.8f;
    desc.volumeGrowth = 1.5f;
    desc.behaviorCallback = nullptr;
    desc.nonWalkableMode = PhysicsKit::kNonWalkablePreventClimbing;
    desc.registerDeletionListener = true;
    desc.material = GetDefaultKitMaterial();
    desc.userData = const_cast<CharacterController*>(this);
    const ScaledCapsule capsule = GetScaledCapsule();
    desc.radius = capsule.radius;
    desc.height = capsule.height;
    desc.climbingMode = PhysicsKit::kClimbingConstrained;
}

void CharacterController::CreateShape(Rigidbody*)
{
    PhysicsKit::KitCapsuleControllerDesc desc;
    FillDescription(desc);
    ReleaseShape();
    if (!desc.isValid())
    {
        if (ValidateParameters())
            CharacterControllerDetail::Log(CharacterControllerDetail::kUncaughtError, kLogModeError, *this);
        return;
    }
    // The kit controller manager that makes the capsule's actor from a valid description is not
    // part of the kit yet, so a valid description leaves the component without a controller, the
    // same state as a manager that gives none.
}

bool CharacterController::ValidateParameters() const
{
    using namespace CharacterControllerDetail;
    bool valid = true;
    if (m_SlopeLimit > 90.0f)
    {
        Log(kSlopeTooLarge, kLogModeError, *this);
        valid = false;
    }
    if (m_SlopeLimit < 0.0f)
    {
        Log(kSlopeNegative, kLogModeWarning, *this);
        valid = false;
    }
    if (!(m_SkinWidth > 0.0f))
    {
        Log(kSkinNotPositive, kLogModeError, *this);
        valid = false;
    }
    if (!(m_StepOffset > 0.0f))
    {
        Log(kStepNotPositive, kLogModeError, *this);
        valid = false;
    }
    const ScaledCapsule capsule = GetScaledCapsule();
    if (m_StepOffset > 2.0f * capsule.radius + capsule.height)
    {
        char text[160];
        std::snprintf(text, sizeof(text), kStepAboveCapsule, static_cast<double>(capsule.height),
                      static_cast<double>(capsule.radius));
        Log(text, kLogModeError, *this);
        valid = false;
    }
    return valid;
}

void CharacterController::ScaleChanged()
{
    // Sizing reaches only a live kit controller, and none is made yet.
}

void CharacterController::TransformChanged(uint32_t flags)
{
    // Without a kit controller there is nothing to place; rotation and parent changes never
    // matter to an upright capsule.
    if (m_Shape == nullptr)
        return;
    if ((flags & kColliderChangePosition) != 0)
        m_VerticalSpeed = 0.0f;
}

void CharacterController::SetRadius(float radius)
{
    m_Radius = radius;
    ScaleChanged();
}

void CharacterController::SetHeight(float height)
{
    m_Height = height;
    ScaleChanged();
}

void CharacterController::SetCenter(const Vector3f& center)
{
    m_Center = center;
}

void CharacterController::SetSlopeLimit(float degrees)
{
    m_SlopeLimit = degrees;
    if (m_Shape != nullptr)
        CreateShape(nullptr);
}

void CharacterController::SetStepOffset(float offset)
{
    using namespace CharacterControllerDetail;
    if (offset < 0.0f)
    {
        Log(kStepNegativeSet, kLogModeError, *this);
        offset = 0.0f;
    }
    if (offset > m_Height)
    {
        Log(kStepAboveHeightSet, kLogModeError, *this);
        offset = m_Height;
    }
    m_StepOffset = offset;
}

void CharacterController::SetSkinWidth(float width)
{
    if (width < 0.0f)
    {
        CharacterControllerDetail::Log(CharacterControllerDetail::kSkinNegativeSet, kLogModeError, *this);
        width = 0.0f;
    }
    m_SkinWidth = width;
}

void CharacterController::SetDetectCollisions(bool detect)
{
    m_DetectCollisions = detect;
    if (m_Shape != nullptr)
        SetCollisionsDisabledFlag(!detect);
}

void CharacterController::SetEnableOverlapRecovery(bool enable)
{
    m_EnableOverlapRecovery = enable;
}
