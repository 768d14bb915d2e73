#include "Runtime/Physics/CharacterController.h"

#include "Platform/PhysicsKit/KitController.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/RootMotionData.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/SceneCulling/RendererBounds.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Physics/PhysicsFilter.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsScriptingClasses.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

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

// One touch of a move, kept until the move's messages go out.
struct ControllerHitRecord
{
    Collider* collider;
    Vector3f point;
    Vector3f normal;
    Vector3f direction;
    float length;
};

// Collects what the kit reports during a move, for the game objects that will hear of it.
class CharacterControllerHitReport final : public PhysicsKit::KitUserControllerHitReport
{
public:
    void onShapeHit(const PhysicsKit::KitControllerShapeHit& hit) override
    {
        Append(hit, hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr);
    }
    void onControllerHit(const PhysicsKit::KitControllersHit& hit) override
    {
        Append(hit, hit.other != nullptr ? static_cast<Collider*>(hit.other->userData) : nullptr);
    }
    std::vector<ControllerHitRecord> m_Hits;

private:
    void Append(const PhysicsKit::KitControllerHit& hit, Collider* collider)
    {
        CharacterController* controller =
            hit.controller != nullptr ? static_cast<CharacterController*>(hit.controller->userData) : nullptr;
        GameObject* gameObject = controller != nullptr ? controller->GetGameObject() : nullptr;
        if (gameObject == nullptr || collider == nullptr || !gameObject->WillHandleMessage(kOnControllerColliderHit))
            return;
        const Vector3f point(static_cast<float>(hit.worldPos[0]), static_cast<float>(hit.worldPos[1]),
                             static_cast<float>(hit.worldPos[2]));
        m_Hits.push_back(ControllerHitRecord{collider, point, hit.worldNormal, hit.dir, hit.length});
    }
};

// Two controllers collide unless their layers or their colliders ignore each other.
class CharacterControllerFilter final : public PhysicsKit::KitControllerFilterCallback
{
public:
    bool filter(const PhysicsKit::KitController& a, const PhysicsKit::KitController& b) override
    {
        const CharacterController* first = static_cast<const CharacterController*>(a.userData);
        const CharacterController* second = static_cast<const CharacterController*>(b.userData);
        const PhysicsManager* manager = GetPhysicsManager();
        if (first == nullptr || second == nullptr || manager == nullptr)
            return true;
        const GameObject* firstObject = first->GetGameObject();
        const GameObject* secondObject = second->GetGameObject();
        if (firstObject != nullptr && secondObject != nullptr &&
            manager->GetIgnoreLayerCollision(static_cast<int32_t>(firstObject->GetLayer()),
                                             static_cast<int32_t>(secondObject->GetLayer())))
            return false;
        if (first->GetShape() == nullptr || second->GetShape() == nullptr)
            return true;
        const PhysicsKit::KitFilterData one = first->GetShape()->getSimulationFilterData();
        const PhysicsKit::KitFilterData two = second->GetShape()->getSimulationFilterData();
        if (manager->GetIgnoreLayerCollision(static_cast<int32_t>(one.word0 & 0xFF), static_cast<int32_t>(two.word0 & 0xFF)))
            return false;
        return !IsIgnoringIdentity(one.word1, two.word1) && !IsIgnoringIdentity(two.word1, one.word1);
    }
};

// The manager and the two callbacks every controller shares; made with the kit, gone with it.
struct ControllerWorld
{
    PhysicsKit::KitControllerManager* manager;
    CharacterControllerHitReport* hitReport;
    CharacterControllerFilter* filter;
};
constinit ControllerWorld g_ControllerWorld = {nullptr, nullptr, nullptr};

void HandleAnimatorMove(Object* receiver, int, MessageData* data)
{
    if (data != nullptr && data->GetPointer<RootMotionData>() != nullptr)
        static_cast<CharacterController*>(receiver)->OnAnimatorMove(*data->GetPointer<RootMotionData>());
}

template<class T>
void WriteHitValue(ScriptingObjectPtr object, int32_t offset, const T& value)
{
    if (offset >= 0)
        memcpy(reinterpret_cast<uint8_t*>(object) + offset, &value, sizeof(T));
}

void WriteHitReference(ScriptingObjectPtr object, int32_t offset, ScriptingObjectPtr value)
{
    if (offset >= 0)
        ScriptingStoreReference(reinterpret_cast<uint8_t*>(object) + offset, value);
}
} // namespace CharacterControllerDetail

void CreateControllerManager()
{
    using namespace CharacterControllerDetail;
    if (g_ControllerWorld.hitReport == nullptr)
    {
        void* report = NewWithLabel(sizeof(CharacterControllerHitReport), kMemPhysics, 16, __FILE__, __LINE__);
        g_ControllerWorld.hitReport = new (report) CharacterControllerHitReport();
        void* filter = NewWithLabel(sizeof(CharacterControllerFilter), kMemPhysics, 16, __FILE__, __LINE__);
        g_ControllerWorld.filter = new (filter) CharacterControllerFilter();
    }
    PhysicsKit::KitScene* scene = GetPhysicsScene();
    if (g_ControllerWorld.manager == nullptr && scene != nullptr)
        g_ControllerWorld.manager = PhysicsKit::KitCreateControllerManager(*scene);
}

void ReleaseControllerManager()
{
    using namespace CharacterControllerDetail;
    if (g_ControllerWorld.manager != nullptr)
        g_ControllerWorld.manager->release();
    g_ControllerWorld.manager = nullptr;
    if (g_ControllerWorld.hitReport != nullptr)
    {
        DeleteWithLabel(g_ControllerWorld.hitReport, kMemPhysics);
        DeleteWithLabel(g_ControllerWorld.filter, kMemPhysics);
    }
    g_ControllerWorld.hitReport = nullptr;
    g_ControllerWorld.filter = nullptr;
}

void RecreateControllerManager()
{
    using namespace CharacterControllerDetail;
    if (g_ControllerWorld.manager == nullptr)
        return;
    g_ControllerWorld.manager->release();
    g_ControllerWorld.manager = nullptr;
    if (PhysicsKit::KitScene* scene = GetPhysicsScene())
        g_ControllerWorld.manager = PhysicsKit::KitCreateControllerManager(*scene);
}

PhysicsKit::KitControllerManager* GetControllerManager()
{
    return CharacterControllerDetail::g_ControllerWorld.manager;
}

PhysicsKit::KitQueryHitType CharacterControllerQueryFilter::preFilter(const PhysicsKit::KitFilterData& filterData,
                                                                      const PhysicsKit::KitShape* shape,
                                                                      const PhysicsKit::KitRigidActor*, uint16_t&)
{
    if (shape == m_Shape)
        return PhysicsKit::kHitNone;
    if (shape == nullptr)
        return PhysicsKit::kHitBlock;
    const PhysicsKit::KitFilterData other = shape->getSimulationFilterData();
    const PhysicsManager* manager = GetPhysicsManager();
    if (manager != nullptr && manager->GetIgnoreLayerCollision(static_cast<int32_t>(filterData.word0 & 0xFF),
                                                               static_cast<int32_t>(other.word0 & 0xFF)))
        return PhysicsKit::kHitNone;
    if (IsIgnoringIdentity(filterData.word1, other.word1) || IsIgnoringIdentity(other.word1, filterData.word1))
        return PhysicsKit::kHitNone;
    const Collider* collider = GetColliderFromFilterIdentity(other.word1, other.word3);
    const GameObject* gameObject = collider != nullptr ? collider->GetGameObject() : nullptr;
    const Transform* transform =
        gameObject != nullptr ? static_cast<const Transform*>(gameObject->GetTransformComponent()) : nullptr;
    if (transform == nullptr)
        return PhysicsKit::kHitBlock;
    // What hangs below the character (a weapon, a shield) moves with it and is never in its way.
    const Transform* own = m_Owner.GetControllerTransform();
    for (const Transform* walk = transform; walk != nullptr; walk = walk->GetParent())
        if (walk == own)
            return PhysicsKit::kHitNone;
    return PhysicsKit::kHitBlock;
}

CharacterController::CharacterController(MemoryLabel label, ObjectCreationMode mode)
    : Collider(label, mode), m_Controller(nullptr), m_QueryFilter(*this), m_MinMoveDistance(0.001f), m_SkinWidth(0.08f), m_SlopeLimit(45.0f), m_StepOffset(0.3f),
      m_Height(2.0f), m_Radius(0.3f), m_Center(0.0f, 0.0f, 0.0f), m_DetectCollisions(true), m_VerticalSpeed(0.0f),
      m_Velocity(0.0f, 0.0f, 0.0f), m_SimpleMoveVelocity(0.0f, 0.0f, 0.0f), m_CollisionFlags(0), m_LastMoveTime(0.0),
      m_EnableOverlapRecovery(true), m_PlacingOwnTransform(false)
{
    // The settings start at their reset values: a checked read keeps a missing field, which must
    // not then be read uninitialised.
}

CharacterController::~CharacterController()
{
    // The base's own release would free the actor behind the kit controller's back.
    if (m_Controller != nullptr)
        ReleaseShape();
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

void CharacterController::InitializeClass()
{
    GetMessageTable().RegisterCallback(g_CharacterControllerClassRecord, kOnAnimatorMoveBuiltin,
                                       &CharacterControllerDetail::HandleAnimatorMove,
                                       kOnAnimatorMoveBuiltin.parameterType);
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
    desc.reportCallback = CharacterControllerDetail::g_ControllerWorld.hitReport;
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
    PhysicsKit::KitControllerManager* manager = GetControllerManager();
    m_Controller = manager != nullptr ? manager->createController(desc) : nullptr;
    if (m_Controller == nullptr)
        return;
    PhysicsKit::KitShape* shape = nullptr;
    if (m_Controller->getActor()->getShapes(&shape, 1, 0) != 1 || shape == nullptr)
    {
        m_Controller->release();
        m_Controller = nullptr;
        return;
    }
    m_Shape = shape;
    m_Shape->userData = this;
    PhysicsKit::KitFilterData simulation = m_Shape->getSimulationFilterData();
    // A kinematic body's shape, as the pair filter expects of any collider on one.
    simulation.word2 = (simulation.word2 & ~3u) | 2u;
    m_Shape->setSimulationFilterData(simulation);
    RefreshLayerFilter();
    SetCollisionsDisabledFlag(!m_DetectCollisions);
    m_QueryFilter.SetShape(m_Shape);
    if (PhysicsKit::KitControllerManager* current = GetControllerManager())
        current->setOverlapRecoveryModule(m_EnableOverlapRecovery);
}

void CharacterController::ReleaseShape()
{
    if (m_Controller == nullptr)
    {
        Collider::ReleaseShape();
        return;
    }
    m_QueryFilter.SetShape(nullptr);
    m_Controller->release();
    m_Controller = nullptr;
    m_Shape = nullptr;
}

void CharacterController::ApplyCapsuleSize()
{
    if (m_Controller == nullptr)
        return;
    const ScaledCapsule capsule = GetScaledCapsule();
    PhysicsKit::KitCapsuleController* controller = static_cast<PhysicsKit::KitCapsuleController*>(m_Controller);
    controller->setRadius(capsule.radius);
    controller->setHeight(capsule.height);
}

int32_t CharacterController::Move(const Vector3f& motion)
{
    using namespace CharacterControllerDetail;
    if (m_Controller == nullptr)
        return 0;
    double start[3];
    m_Controller->getPosition(start);
    m_Controller->invalidateCache();

    const PhysicsKit::KitFilterData filterData =
        m_Shape != nullptr ? m_Shape->getSimulationFilterData() : PhysicsKit::KitFilterData();
    PhysicsKit::KitControllerFilters filters;
    filters.filterData = &filterData;
    filters.filterCallback = &m_QueryFilter;
    filters.filterFlags = PhysicsKit::kQueryStatic | PhysicsKit::kQueryDynamic | PhysicsKit::kQueryPreFilter;
    filters.cctFilterCallback = g_ControllerWorld.filter;

    const TimeManager* time = GetTimeManager();
    const double now = time != nullptr ? time->GetFixedTime() : 0.0;
    const float elapsed = m_LastMoveTime > 0.0 ? static_cast<float>(now - m_LastMoveTime) : 0.0f;
    m_LastMoveTime = now;
    const int32_t flags = m_Controller->move(motion, m_MinMoveDistance, elapsed, filters);

    // The list is taken over before any script runs, so that a move made by a handler sends only
    // its own hits.
    std::vector<ControllerHitRecord> hits;
    if (g_ControllerWorld.hitReport != nullptr)
        hits.swap(g_ControllerWorld.hitReport->m_Hits);
    if (!hits.empty())
    {
        const int32_t previousLock = SwapGlobalFlag(kRestrictedDuringCallbacks);
        const PhysicsScriptingClasses& classes = GetPhysicsScriptingClasses();
        const ControllerColliderHitLayout& layout = classes.controllerColliderHitLayout;
        GameObject* gameObject = GetGameObject();
        for (const ControllerHitRecord& hit : hits)
        {
            if (classes.controllerColliderHit == nullptr || gameObject == nullptr)
                break;
            ScriptingObjectPtr managed = ScriptingObjectNew(classes.controllerColliderHit);
            if (managed == nullptr)
                break;
            WriteHitReference(managed, layout.controller, GetManagedWrapper(this));
            WriteHitReference(managed, layout.collider, GetManagedWrapper(hit.collider));
            WriteHitValue(managed, layout.point, hit.point);
            WriteHitValue(managed, layout.normal, hit.normal);
            WriteHitValue(managed, layout.moveDirection, hit.direction);
            WriteHitValue(managed, layout.moveLength, hit.length);
            WriteHitValue(managed, layout.push, static_cast<int32_t>(0));
            MessageData data(&g_MonoObjectClassRecord, 0);
            data.scriptingObject = managed;
            gameObject->DeliverMessage(kOnControllerColliderHit, data);
            if (m_Controller == nullptr)
            {
                // A handler released or disabled the controller: the move's results are void.
                SwapGlobalFlag(previousLock);
                return flags;
            }
        }
        SwapGlobalFlag(previousLock);
    }

    m_CollisionFlags = flags;
    if ((flags & kCollisionFlagBelow) != 0 && m_VerticalSpeed < 0.0f)
        m_VerticalSpeed = 0.0f;
    double end[3];
    m_Controller->getPosition(end);
    const Vector3f endPosition(static_cast<float>(end[0]), static_cast<float>(end[1]), static_cast<float>(end[2]));
    const Vector3f startPosition(static_cast<float>(start[0]), static_cast<float>(start[1]),
                                 static_cast<float>(start[2]));
    const float inverseDeltaTime = time != nullptr ? time->GetActiveTimeHolder().inverseDeltaTime : 0.0f;
    m_Velocity = (endPosition - startPosition) * inverseDeltaTime;
    if (Transform* transform = GetOwnTransform())
    {
        m_PlacingOwnTransform = true;
        transform->SetPositionWithLocalOffset(endPosition, m_Center);
        m_PlacingOwnTransform = false;
    }
    return flags;
}

bool CharacterController::SimpleMove(const Vector3f& speed)
{
    const TimeManager* time = GetTimeManager();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    const PhysicsManager* manager = GetPhysicsManager();
    m_VerticalSpeed += (manager != nullptr ? manager->GetGravity().y : 0.0f) * dt;
    Vector3f velocity;
    if ((m_CollisionFlags & kCollisionFlagBelow) != 0)
    {
        m_SimpleMoveVelocity = Vector3f(speed.x, m_VerticalSpeed, speed.z);
        velocity = m_SimpleMoveVelocity;
    }
    else
    {
        // In the air the character keeps the horizontal speed it had when it left the ground.
        velocity = Vector3f(m_SimpleMoveVelocity.x, m_VerticalSpeed, m_SimpleMoveVelocity.z);
    }
    Move(velocity * dt);
    return (m_CollisionFlags & kCollisionFlagBelow) != 0;
}

void CharacterController::OnAnimatorMove(RootMotionData& motion)
{
    if (!GetEnabled())
        return;
    const TimeManager* time = GetTimeManager();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    const PhysicsManager* manager = GetPhysicsManager();
    m_VerticalSpeed += (manager != nullptr ? manager->GetGravity().y : 0.0f) * dt;
    const float weight = std::min(std::max(motion.gravityWeight, 0.0f), 1.0f);
    const Vector3f step(motion.deltaPosition[0],
                        m_VerticalSpeed * dt * weight + motion.deltaPosition[1] * (1.0f - weight),
                        motion.deltaPosition[2]);
    Move(step);
    if (Transform* transform = GetOwnTransform())
        transform->SetRotation(Quaternionf(motion.targetRotation[0], motion.targetRotation[1],
                                           motion.targetRotation[2], motion.targetRotation[3]));
    motion.handled = true;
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
    ApplyCapsuleSize();
}

void CharacterController::TransformChanged(uint32_t flags)
{
    // Without a kit controller there is nothing to place; rotation and parent changes never
    // matter to an upright capsule, and the move's own write of the transform is no teleport.
    if (m_Controller == nullptr || m_PlacingOwnTransform)
        return;
    if ((flags & kColliderChangeScale) != 0)
        ApplyCapsuleSize();
    if ((flags & kColliderChangePosition) != 0)
    {
        PlaceKitController();
        m_VerticalSpeed = 0.0f;
    }
}

void CharacterController::PlaceKitController()
{
    if (m_Controller == nullptr)
        return;
    const Vector3f centre = GetWorldCenter();
    const double position[3] = {centre.x, centre.y, centre.z};
    m_Controller->setPosition(position);
}

void CharacterController::SetRadius(float radius)
{
    m_Radius = radius;
    ApplyCapsuleSize();
}

void CharacterController::SetHeight(float height)
{
    m_Height = height;
    ApplyCapsuleSize();
}

void CharacterController::SetCenter(const Vector3f& center)
{
    m_Center = center;
    PlaceKitController();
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
    if (m_Controller != nullptr)
        m_Controller->setStepOffset(offset);
}

void CharacterController::SetSkinWidth(float width)
{
    if (width < 0.0f)
    {
        CharacterControllerDetail::Log(CharacterControllerDetail::kSkinNegativeSet, kLogModeError, *this);
        width = 0.0f;
    }
    m_SkinWidth = width;
    if (m_Controller != nullptr)
        m_Controller->setContactOffset(width);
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
    if (PhysicsKit::KitControllerManager* manager = GetControllerManager())
        manager->setOverlapRecoveryModule(enable);
}
