#include "Runtime/Physics2D/Rigidbody2D.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/RootMotionData.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/ContactTracker2D.h"
#include "Runtime/Physics2D/Joints/Joint2D.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2BodyOwnerHooks.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Physics2D/Solver/Joints/b2Joint.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <vector>

constinit ClassRecord g_Rigidbody2DClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                  kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace Rigidbody2DDetail
{
// Type-tree flags of the stored body type and constraints.
constexpr uint32_t kBodyTypeMetaFlag = 0x800000;
constexpr uint32_t kConstraintsMetaFlag = 0x400000;
constexpr float kMinimumMass = 0.0001f;
constexpr float kMaximumMass = 1000000.0f;
constexpr float kMaximumDrag = 1000000.0f;
constexpr float kMaximumGravityScale = 1000000.0f;

float ClampBodyValue(float value, float low, float high)
{
    if (value < low)
        return low;
    return value > high ? high : value;
}

// Asleep with no motion left: what a static solver body is when woken and what StartAsleep asks.
void PutToSleep(b2Body& body)
{
    body.m_flags &= static_cast<uint16_t>(~b2Body::e_awakeFlag);
    body.m_sleepTime = 0.0f;
    body.m_linearVelocity.SetZero();
    body.m_angularVelocity = 0.0f;
    body.m_force.SetZero();
    body.m_torque = 0.0f;
}

// The joint components holding the body; the freeze joints carry no user data.
void CollectJointComponents(b2Body* body, std::vector<Joint2D*>& joints)
{
    if (body == nullptr)
        return;
    for (b2JointEdge* edge = body->GetJointList(); edge != nullptr; edge = edge->next)
    {
        if (void* owner = edge->joint->GetUserData())
            joints.push_back(static_cast<Joint2D*>(owner));
    }
}

void Wake(b2Body& body)
{
    if (body.GetType() == b2_staticBody)
    {
        PutToSleep(body);
        return;
    }
    if (!body.IsAwake())
    {
        body.m_flags |= b2Body::e_awakeFlag;
        body.m_sleepTime = 0.0f;
    }
}

void HandleRigidbodyLayersChanged(Object* receiver, int, MessageData*)
{
    static_cast<Rigidbody2D*>(receiver)->WakeBody();
}

void HandleRigidbodyAnimatorMove(Object* receiver, int, MessageData* data)
{
    if (data != nullptr && data->GetPointer<RootMotionData>() != nullptr)
        static_cast<Rigidbody2D*>(receiver)->OnAnimatorMoveBuiltin(*data->GetPointer<RootMotionData>());
}

void HandleRigidbodyTransformChanged(Object* receiver, int, MessageData* data)
{
    const uint32_t mask = data != nullptr ? static_cast<uint32_t>(data->GetInt()) : 3u;
    static_cast<Rigidbody2D*>(receiver)->TransformChanged(mask);
}

void GetOwnerMassSettings(void* owner, b2BodyMassSettings* settings)
{
    const Rigidbody2D& body = *static_cast<const Rigidbody2D*>(owner);
    settings->mass = body.GetMass();
    settings->useAutoMass = body.GetUseAutoMass();
    settings->customCenterOfMass = b2Vec2(body.GetCustomCenterOfMass().x, body.GetCustomCenterOfMass().y);
    settings->hasCustomCenterOfMass = body.HasCustomCenterOfMass();
    settings->customInertia = body.GetCustomInertia();
    settings->hasCustomInertia = body.HasCustomInertia();
}

void SetOwnerAutoMass(void* owner, float mass)
{
    static_cast<Rigidbody2D*>(owner)->StoreAutoMass(mass);
}

void OnOwnerMassChanged(void* owner, bool removeOnly)
{
    static_cast<Rigidbody2D*>(owner)->UpdateConstraints(removeOnly);
}

constexpr b2BodyOwnerHooks kOwnerHooks = {&GetOwnerMassSettings, &SetOwnerAutoMass, &OnOwnerMassChanged};
} // namespace Rigidbody2DDetail

using namespace Rigidbody2DDetail;

// ---- Pose record ----------------------------------------------------------------------------------

void Rigidbody2DPoseRecord::ResetToWrittenPose()
{
    previous = written;
    current = written;
    hasPreviousPose = false;
}

void Rigidbody2DPoseRecord::ApplyPendingVelocity()
{
    if (!velocityPending)
        return;
    velocityPending = false;
    b2Body* body = owner->GetBody();
    if (body == nullptr)
        return;
    if (body->GetType() != b2_staticBody)
    {
        const b2Vec2 velocity(pendingVelocity.x, pendingVelocity.y);
        if (velocity.x != 0.0f || velocity.y != 0.0f)
            Wake(*body);
        body->m_linearVelocity = velocity;
    }
    body->m_linearDamping = owner->GetLinearDrag();
}

void Rigidbody2DPoseRecord::ApplyPendingAngularVelocity()
{
    if (!angularVelocityPending)
        return;
    angularVelocityPending = false;
    b2Body* body = owner->GetBody();
    if (body == nullptr)
        return;
    if (body->GetType() != b2_staticBody && !body->IsFixedRotation())
    {
        if (pendingAngularVelocity != 0.0f)
            Wake(*body);
        body->m_angularVelocity = pendingAngularVelocity;
    }
    body->m_angularDamping = owner->GetAngularDrag();
}

// ---- Component --------------------------------------------------------------------------------------

Rigidbody2D::Rigidbody2D(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_Mass(1.0f), m_LinearDrag(0.0f), m_AngularDrag(0.05f), m_GravityScale(1.0f),
      m_Simulated(true), m_UseAutoMass(false), m_UseFullKinematicContacts(false), m_Constraints(0), m_Interpolate(0),
      m_SleepingMode(kSleepModeStartAwake), m_CollisionDetection(0), m_BodyType(kBodyTypeDynamic),
      m_HasCustomCenterOfMass(false), m_HasCustomInertia(false), m_CustomCenterOfMass(0.0f, 0.0f),
      m_CustomInertia(1.0f), m_Body(nullptr), m_FreezeXJoint(nullptr), m_FreezeYJoint(nullptr)
{
    m_DepthListNode.owner = this;
    m_PoseRecord.owner = this;
    m_PoseRecord.link.owner = this;
    const Pose2DRecordPose origin = {Vector3f(0.0f, 0.0f, 0.0f), Quaternionf::kIdentity};
    m_PoseRecord.previous = origin;
    m_PoseRecord.written = origin;
    m_PoseRecord.current = origin;
}

Rigidbody2D::~Rigidbody2D()
{
    // The deactivation hook has let the body go; the links must not outlive the component.
    m_DepthListNode.Unlink();
    m_PoseRecord.link.Unlink();
}

const ClassRecord* Rigidbody2D::GetClassRecord() const
{
    return &g_Rigidbody2DClassRecord;
}

void Rigidbody2D::InitializeClass()
{
    MessageTable& table = GetMessageTable();
    table.RegisterCallback(g_Rigidbody2DClassRecord, kOnLayersChanged, &HandleRigidbodyLayersChanged, nullptr);
    table.RegisterCallback(g_Rigidbody2DClassRecord, kOnTransformChanged, &HandleRigidbodyTransformChanged,
                           kOnTransformChanged.parameterType);
    table.RegisterCallback(g_Rigidbody2DClassRecord, kOnAnimatorMoveBuiltin, &HandleRigidbodyAnimatorMove,
                           kOnAnimatorMoveBuiltin.parameterType);
}

template<class TransferFunction>
void Rigidbody2D::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(4);
    transfer.Transfer(m_BodyType, "m_BodyType", kBodyTypeMetaFlag);
    transfer.Transfer(m_Simulated, "m_Simulated");
    transfer.Transfer(m_UseFullKinematicContacts, "m_UseFullKinematicContacts");
    transfer.Transfer(m_UseAutoMass, "m_UseAutoMass");
    transfer.Align();
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_LinearDrag, "m_LinearDrag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_GravityScale, "m_GravityScale");
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Transfer(m_SleepingMode, "m_SleepingMode");
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
    transfer.Transfer(m_Constraints, "m_Constraints", kConstraintsMetaFlag);
    if constexpr (TransferFunction::kIsReading)
    {
        if (transfer.IsStoredVersionAtMost(1))
        {
            bool fixedAngle = (m_Constraints & kConstraintFreezeRotation) != 0;
            transfer.Transfer(fixedAngle, "m_FixedAngle");
            m_Constraints = fixedAngle ? (m_Constraints | kConstraintFreezeRotation)
                                       : (m_Constraints & ~kConstraintFreezeRotation);
        }
        if (transfer.IsStoredVersionAtMost(3))
        {
            bool isKinematic = m_BodyType == kBodyTypeKinematic;
            transfer.Transfer(isKinematic, "m_IsKinematic");
            m_BodyType = isKinematic ? kBodyTypeKinematic : kBodyTypeDynamic;
        }
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Rigidbody2D);

void Rigidbody2D::SerializeRemap(PPtrRemapper& transfer)
{
    Component::SerializeRemap(transfer);
    PhysicsMaterial2DReference material = m_Material;
    transfer.Transfer(material, "m_Material");
    if (transfer.IsWritingBack())
        m_Material = material;
}

void Rigidbody2D::ResetToDefaults()
{
    Component::ResetToDefaults();
    m_BodyType = kBodyTypeDynamic;
    m_Simulated = true;
    m_UseFullKinematicContacts = false;
    m_UseAutoMass = false;
    m_Mass = 1.0f;
    m_LinearDrag = 0.0f;
    m_AngularDrag = 0.05f;
    m_GravityScale = 1.0f;
    m_Material.instanceID = 0;
    m_Interpolate = kInterpolationNone;
    m_SleepingMode = kSleepModeStartAwake;
    m_CollisionDetection = kCollisionDetectionDiscrete;
    m_Constraints = 0;
}

void Rigidbody2D::CheckConsistency()
{
    Component::CheckConsistency();
    m_Mass = ClampBodyValue(m_Mass, kMinimumMass, kMaximumMass);
    m_LinearDrag = ClampBodyValue(m_LinearDrag, 0.0f, kMaximumDrag);
    m_AngularDrag = ClampBodyValue(m_AngularDrag, 0.0f, kMaximumDrag);
    m_GravityScale = ClampBodyValue(m_GravityScale, -kMaximumGravityScale, kMaximumGravityScale);
    // Unsigned, so that negative stored values count as out of range too.
    if (static_cast<uint32_t>(m_Interpolate) > 2u)
        m_Interpolate = kInterpolationNone;
    if (static_cast<uint32_t>(m_SleepingMode) > 2u)
        m_SleepingMode = kSleepModeStartAwake;
    if (static_cast<uint32_t>(m_CollisionDetection) > 1u)
        m_CollisionDetection = kCollisionDetectionDiscrete;
    if (static_cast<uint32_t>(m_BodyType) > 2u)
        m_BodyType = kBodyTypeDynamic;
}

Transform* Rigidbody2D::GetTransform() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
}

void Rigidbody2D::Create()
{
    if (m_Body != nullptr || !IsPhysics2DModuleInitialized())
        return;
    b2BodyDef def;
    def.type = static_cast<b2BodyType>(SolverBodyTypeOf(m_BodyType));
    def.linearDamping = m_LinearDrag;
    def.angularDamping = m_AngularDrag;
    def.bullet = m_CollisionDetection == kCollisionDetectionContinuous;
    def.fixedRotation = (m_Constraints & kConstraintFreezeRotation) != 0;
    def.userData = this;
    def.gravityScale = m_GravityScale;
    def.active = m_Simulated;
    if (def.type == b2_staticBody)
    {
        def.allowSleep = true;
        def.awake = false;
    }
    else
    {
        def.allowSleep = m_SleepingMode != kSleepModeNeverSleep;
        def.awake = m_SleepingMode != kSleepModeStartAsleep;
    }
    GameObject* gameObject = GetGameObject();
    Transform* transform = GetTransform();
    if (gameObject != nullptr && gameObject->IsActive() && transform != nullptr)
    {
        Vector3f position;
        Quaternionf rotation;
        transform->GetPositionAndRotation(position, rotation);
        m_PoseRecord.written = {position, rotation};
        def.position = b2Vec2(position.x, position.y);
        def.angle = Physics2DAngleOf(rotation);
    }
    b2Body* body = GetPhysics2DWorld()->CreateBody(&def);
    // A world in its step makes no body: the component stays without one.
    if (body == nullptr)
        return;
    m_Body = body;
    m_Body->ResetMassData();
    m_PoseRecord.ResetToWrittenPose();
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->AddRigidbody(*this);
}

void Rigidbody2D::Deactivate(int mode)
{
    Component::Deactivate(mode);
    if (m_Body == nullptr)
        return;
    if (m_Body->GetFixtureList() != nullptr)
    {
        std::vector<Collider2D*> colliders;
        GetAttachedColliders(colliders);
        GameObject* gameObject = GetGameObject();
        const bool active = gameObject != nullptr && gameObject->IsActive();
        for (Collider2D* collider : colliders)
        {
            if (active)
                collider->RecreateCollider(false, this);
            else
                collider->DestroyFixtures(false);
        }
    }
    Physics2DForgetRigidbodyContacts(*this);
    UpdateConstraints(true);
    // The world would free them with the body; the components stay and build them again later.
    std::vector<Joint2D*> joints;
    CollectJointComponents(m_Body, joints);
    for (Joint2D* joint : joints)
        joint->DestroyJoint(mode == 1 || mode == 2);
    GetPhysics2DWorld()->DestroyBody(m_Body);
    m_Body = nullptr;
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->RemoveRigidbody(*this);
}

void Rigidbody2D::AfterLoad(int32_t mode)
{
    Component::AfterLoad(mode);
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActive() && m_Body == nullptr)
        Create();
    if ((mode & (1 | 2 | 4)) == 0)
    {
        SetSimulated(m_Simulated, false);
        SetBodyType(m_BodyType, true);
        if (!m_UseAutoMass)
            m_Mass = ClampBodyValue(m_Mass, kMinimumMass, kMaximumMass);
        if (m_Body != nullptr)
            m_Body->ResetMassData();
        m_LinearDrag = ClampBodyValue(m_LinearDrag, 0.0f, kMaximumDrag);
        m_AngularDrag = ClampBodyValue(m_AngularDrag, 0.0f, kMaximumDrag);
        if (m_Body != nullptr && !m_PoseRecord.velocityPending)
            m_Body->m_linearDamping = m_LinearDrag;
        if (m_Body != nullptr && !m_PoseRecord.angularVelocityPending)
            m_Body->m_angularDamping = m_AngularDrag;
        SetGravityScale(m_GravityScale);
        m_PoseRecord.ResetToWrittenPose();
        if (m_Body != nullptr)
        {
            if (m_CollisionDetection == kCollisionDetectionContinuous)
                m_Body->m_flags |= b2Body::e_bulletFlag;
            else
                m_Body->m_flags &= static_cast<uint16_t>(~b2Body::e_bulletFlag);
            if (m_SleepingMode != kSleepModeNeverSleep)
                m_Body->m_flags |= b2Body::e_autoSleepFlag;
            else
                m_Body->m_flags &= static_cast<uint16_t>(~b2Body::e_autoSleepFlag);
        }
        if (m_SleepingMode == kSleepModeNeverSleep)
            WakeBody();
        else if ((mode & kAfterLoadActivation) != 0 && m_Body != nullptr)
        {
            if (m_SleepingMode == kSleepModeStartAsleep)
                PutToSleep(*m_Body);
            else
                WakeBody();
        }
    }
    if ((mode & kAfterLoadCreatedByCode) != 0)
        RecreateHierarchyColliders();
    if (mode == 0 || (mode & (kAfterLoadCreatedByCode | kAfterLoadAnimatedProperty)) != 0)
    {
        SetSharedMaterial(m_Material.instanceID);
        RefreshColliderContacts();
    }
}

void WakeOrSleepSolverBody2D(b2Body& body)
{
    Wake(body);
}

void Rigidbody2D::RecreateJoints()
{
    std::vector<Joint2D*> joints;
    CollectJointComponents(m_Body, joints);
    for (Joint2D* joint : joints)
        joint->RecreateIfActive(false);
}

void Rigidbody2D::WakeBody()
{
    if (m_Body != nullptr)
        Wake(*m_Body);
}

void Rigidbody2D::RecreateAttachedColliders(bool keepContacts, Rigidbody2D* ignoredBody)
{
    if (m_Body == nullptr || m_Body->GetFixtureList() == nullptr)
        return;
    std::vector<Collider2D*> colliders;
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        collider->RecreateCollider(keepContacts, ignoredBody);
}

void Rigidbody2D::SetBodyType(int32_t type, bool force)
{
    const int32_t previous = m_BodyType;
    m_BodyType = type;
    if (m_Body == nullptr || (previous == type && !force))
        return;
    RecreateAttachedColliders(true, nullptr);
    m_Body->SetType(static_cast<b2BodyType>(SolverBodyTypeOf(type)));
    if (type == kBodyTypeStatic && m_Body->GetType() != b2_staticBody)
    {
        m_Body->m_linearVelocity.SetZero();
        if (!m_Body->IsFixedRotation())
            m_Body->m_angularVelocity = 0.0f;
    }
    m_PoseRecord.ResetToWrittenPose();
    m_PoseRecord.ApplyPendingVelocity();
    m_PoseRecord.ApplyPendingAngularVelocity();
    UpdateConstraints(false);
    RefreshColliderContacts();
}

void Rigidbody2D::SetSimulated(bool simulated, bool resetPose)
{
    m_Simulated = simulated;
    if (m_Body == nullptr)
        return;
    if (simulated && resetPose)
    {
        m_PoseRecord.ResetToWrittenPose();
        m_PoseRecord.ApplyPendingVelocity();
        m_PoseRecord.ApplyPendingAngularVelocity();
        if (Transform* transform = GetTransform())
        {
            Vector3f position;
            Quaternionf rotation;
            transform->GetPositionAndRotation(position, rotation);
            m_Body->SetTransform(b2Vec2(position.x, position.y), Physics2DAngleOf(rotation));
        }
    }
    m_Body->SetActive(simulated);
}

void Rigidbody2D::SetUseFullKinematicContacts(bool use)
{
    m_UseFullKinematicContacts = use;
    RecreateAttachedColliders(true, nullptr);
    RefreshColliderContacts();
}

void Rigidbody2D::SetInterpolation(int32_t mode)
{
    m_Interpolate = mode;
    m_PoseRecord.ResetToWrittenPose();
}

void Rigidbody2D::SetSleepMode(int32_t mode)
{
    m_SleepingMode = mode;
    if (m_Body == nullptr)
        return;
    if (mode != kSleepModeNeverSleep)
    {
        m_Body->m_flags |= b2Body::e_autoSleepFlag;
        return;
    }
    m_Body->m_flags &= static_cast<uint16_t>(~b2Body::e_autoSleepFlag);
    WakeBody();
}

void Rigidbody2D::SetCollisionDetectionMode(int32_t mode)
{
    m_CollisionDetection = mode;
    if (m_Body == nullptr)
        return;
    if (mode == kCollisionDetectionContinuous)
        m_Body->m_flags |= b2Body::e_bulletFlag;
    else
        m_Body->m_flags &= static_cast<uint16_t>(~b2Body::e_bulletFlag);
}

void Rigidbody2D::SetSharedMaterial(int32_t materialInstanceID)
{
    m_Material.instanceID = materialInstanceID;
    if (m_Body == nullptr || m_Body->GetFixtureList() == nullptr)
        return;
    std::vector<Collider2D*> colliders;
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        collider->UpdateMaterial();
}

void Rigidbody2D::SetGravityScale(float scale)
{
    m_GravityScale = ClampBodyValue(scale, -kMaximumGravityScale, kMaximumGravityScale);
    // A change too small to matter leaves a sleeping body asleep.
    if (m_Body == nullptr || fabsf(m_GravityScale - m_Body->m_gravityScale) <= 1e-6f)
        return;
    m_Body->m_gravityScale = m_GravityScale;
    if (m_GravityScale != 0.0f)
        WakeBody();
}

void Rigidbody2D::SetDrag(float drag)
{
    m_LinearDrag = ClampBodyValue(drag, 0.0f, kMaximumDrag);
    // While a move is pending the damping stays off; the drag arrives with the pending velocity.
    if (m_Body != nullptr && !m_PoseRecord.velocityPending)
        m_Body->m_linearDamping = m_LinearDrag;
}

void Rigidbody2D::SetAngularDrag(float drag)
{
    m_AngularDrag = ClampBodyValue(drag, 0.0f, kMaximumDrag);
    if (m_Body != nullptr && !m_PoseRecord.angularVelocityPending)
        m_Body->m_angularDamping = m_AngularDrag;
}

void Rigidbody2D::SetDragBehaviour(bool dragged)
{
    if (m_Body == nullptr || m_BodyType != kBodyTypeDynamic)
        return;
    m_Body->SetType(dragged ? b2_kinematicBody : b2_dynamicBody);
}

void Rigidbody2D::SetSleeping(bool sleep)
{
    if (m_Body == nullptr)
        return;
    if (sleep || m_Body->GetType() == b2_staticBody)
        PutToSleep(*m_Body);
    else
        Wake(*m_Body);
}

Vector2f Rigidbody2D::GetVelocity() const
{
    if (m_Body == nullptr || m_BodyType == kBodyTypeStatic)
        return Vector2f(0.0f, 0.0f);
    if (m_PoseRecord.velocityPending)
        return m_PoseRecord.pendingVelocity;
    return Vector2f(m_Body->GetLinearVelocity().x, m_Body->GetLinearVelocity().y);
}

bool Rigidbody2D::IsSleeping() const
{
    return m_Body != nullptr && !m_Body->IsAwake();
}

int32_t Rigidbody2D::GetAttachedColliders(std::vector<Collider2D*>& out) const
{
    if (m_Body == nullptr || m_Body->m_fixtureCount == 0)
        return 0;
    std::vector<Collider2D*> owners;
    owners.reserve(static_cast<size_t>(m_Body->m_fixtureCount));
    for (b2Fixture* fixture = m_Body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
        owners.push_back(static_cast<Collider2D*>(fixture->GetUserData()));
    std::sort(owners.begin(), owners.end());
    owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
    out.insert(out.end(), owners.begin(), owners.end());
    return static_cast<int32_t>(owners.size());
}

void Rigidbody2D::RefreshColliderContacts()
{
    if (m_Body == nullptr)
        return;
    std::vector<Collider2D*> colliders;
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
    {
        if (!collider->GetEnabled() || collider->GetUsedByEffector() || collider->GetShapeCount() == 0)
            continue;
        collider->RefreshContacts();
        if (m_BodyType == kBodyTypeStatic)
            collider->WakeTouchingBodies();
    }
    WakeBody();
}

void Rigidbody2D::RecreateHierarchyColliders()
{
    Transform* transform = GetTransform();
    if (transform == nullptr)
        return;
    std::vector<Collider2D*> colliders;
    std::vector<Transform*> pending = {transform};
    while (!pending.empty())
    {
        Transform* node = pending.back();
        pending.pop_back();
        GameObject* gameObject = node->GetGameObject();
        if (gameObject == nullptr || !gameObject->IsActive())
            continue;
        for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Component* component = gameObject->GetComponentAtIndex(i);
            if (component != nullptr && component->IsDerivedFrom(g_Collider2DClassRecord))
                colliders.push_back(static_cast<Collider2D*>(component));
        }
        for (size_t i = node->GetChildrenCount(); i > 0; --i)
            pending.push_back(node->GetChild(i - 1));
    }
    for (Collider2D* collider : colliders)
    {
        if (collider->GetEnabled())
            collider->RecreateCollider(false, nullptr);
    }
}

void Rigidbody2D::ResetInvalidBody()
{
    if (m_Body == nullptr)
        return;
    m_Body->SetTransform(b2Vec2(0.0f, 0.0f), 0.0f);
    if (m_Body->GetType() != b2_staticBody)
    {
        m_Body->m_linearVelocity.SetZero();
        if (!m_Body->IsFixedRotation())
            m_Body->m_angularVelocity = 0.0f;
    }
    RecreateJoints();
}

Rigidbody2D* FindRigidbody2DInParents(GameObject* gameObject, const Rigidbody2D* skip)
{
    if (gameObject == nullptr)
        return nullptr;
    Transform* transform = static_cast<Transform*>(gameObject->GetTransformComponent());
    for (Transform* node = transform; node != nullptr; node = node->GetParent())
    {
        GameObject* owner = node == transform ? gameObject : node->GetGameObject();
        if (owner == nullptr)
            continue;
        Rigidbody2D* body = static_cast<Rigidbody2D*>(owner->FindComponentOfType(g_Rigidbody2DClassRecord));
        if (body != nullptr && body != skip && owner->IsActive())
            return body;
    }
    if (transform == nullptr)
    {
        Rigidbody2D* body = static_cast<Rigidbody2D*>(gameObject->FindComponentOfType(g_Rigidbody2DClassRecord));
        if (body != nullptr && body != skip && gameObject->IsActive())
            return body;
    }
    return nullptr;
}

float Physics2DAngleOf(const Quaternionf& rotation)
{
    float z = rotation.z;
    float w = rotation.w;
    if (w < 0.0f)
    {
        z = -z;
        w = -w;
    }
    return 2.0f * atan2f(z, w);
}

int32_t SolverBodyTypeOf(int32_t bodyType)
{
    if (bodyType == kBodyTypeDynamic)
        return b2_dynamicBody;
    if (bodyType == kBodyTypeKinematic)
        return b2_kinematicBody;
    return b2_staticBody;
}

void InstallRigidbody2DOwnerHooks()
{
    b2InstallBodyOwnerHooks(&kOwnerHooks);
}
