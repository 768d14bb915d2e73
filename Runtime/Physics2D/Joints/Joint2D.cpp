#include "Runtime/Physics2D/Joints/Joint2D.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Physics2D/Solver/Joints/b2Joint.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>

constinit ClassRecord g_AnchoredJoint2DClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                      kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace Joint2DDetail
{
const char* const kConnectedBodyNotEditable = "The connected body for the '%s' type cannot be set.";
const char* const kEnableCollisionNotEditable = "The enable collision flag for the '%s' type cannot be changed.";
const char* const kConnectsToItself = "Cannot create 2D joint on '%s' as it connects to itself.\n";
// The nodes of the connection carry this flag where the kind does not let it be edited.
constexpr uint32_t kFixedConnectionMetaFlag = 0x1;
constexpr uint32_t kAnchorMetaFlag = 0x200000;

void Warn(const char* format, const char* argument, int32_t contextInstanceID)
{
    char text[512];
    snprintf(text, sizeof(text), format, argument);
    EmitLogMessage(text, 0, nullptr, 0, kLogModeWarning, contextInstanceID, 0, 0);
}

Rigidbody2D* RigidbodyOfGameObject(const GameObject* gameObject)
{
    return gameObject != nullptr ? static_cast<Rigidbody2D*>(gameObject->FindComponentOfType(g_Rigidbody2DClassRecord))
                                 : nullptr;
}

Transform* TransformOfComponent(const Component* component)
{
    GameObject* gameObject = component != nullptr ? component->GetGameObject() : nullptr;
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
}

b2Body* SolverBodyOf(Rigidbody2D* rigidbody)
{
    if (rigidbody == nullptr)
        return nullptr;
    rigidbody->Create();
    return rigidbody->GetBody();
}
} // namespace Joint2DDetail

using namespace Joint2DDetail;

bool IsNonFiniteJoint2DValue(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return (bits & 0x7F800000u) == 0x7F800000u;
}

bool HasNonFiniteJoint2DComponent(const Vector2f& value)
{
    return IsNonFiniteJoint2DValue(value.x) || IsNonFiniteJoint2DValue(value.y);
}

// ---- Joint2D ----------------------------------------------------------------------------------------

Joint2D::Joint2D(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_EnableCollision(false), m_BreakForce(std::numeric_limits<float>::infinity()),
      m_BreakTorque(std::numeric_limits<float>::infinity()), m_Configured(false), m_LastConnectedRigidBody(0),
      m_Joint(nullptr)
{
    m_BreakListNode.owner = this;
}

Joint2D::~Joint2D()
{
    m_BreakListNode.Unlink();
}

const ClassRecord* Joint2D::GetClassRecord() const
{
    return &g_Joint2DClassRecord;
}

void Joint2D::InitializeClass()
{
    RegisterRenamedField("Joint2D", "m_CollideConnected", "m_EnableCollision");
}

void Joint2D::ResetToDefaults()
{
    Behaviour::ResetToDefaults();
    m_ConnectedRigidBody.instanceID = 0;
    m_LastConnectedRigidBody = 0;
    m_EnableCollision = false;
    m_BreakForce = std::numeric_limits<float>::infinity();
    m_BreakTorque = std::numeric_limits<float>::infinity();
}

void Joint2D::CheckConsistency()
{
    Behaviour::CheckConsistency();
    if (m_BreakTorque < 0.0f)
        m_BreakTorque = 0.0f;
    if (m_BreakForce < 0.0f)
        m_BreakForce = 0.0f;
}

template<class TransferFunction>
void Joint2D::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(4);
    const uint32_t connectionFlags = CanEditConnection() ? 0 : kFixedConnectionMetaFlag;
    transfer.Transfer(m_EnableCollision, "m_EnableCollision", connectionFlags);
    transfer.Align();
    transfer.Transfer(m_ConnectedRigidBody, "m_ConnectedRigidBody", connectionFlags);
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
}

IMPLEMENT_OBJECT_SERIALIZE(Joint2D);

void Joint2D::SerializeRemap(PPtrRemapper& transfer)
{
    Behaviour::SerializeRemap(transfer);
    Rigidbody2DReference connected = m_ConnectedRigidBody;
    transfer.Transfer(connected, "m_ConnectedRigidBody", CanEditConnection() ? 0 : kFixedConnectionMetaFlag);
    if (transfer.IsWritingBack())
        m_ConnectedRigidBody = connected;
}

bool Joint2D::IsLive() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr && gameObject->IsActive() && GetEnabled();
}

void Joint2D::AfterLoad(int32_t mode)
{
    Behaviour::AfterLoad(mode);
    if (mode == kAfterLoadChangedInPlace || (mode & kAfterLoadCreatedByCode) != 0)
    {
        m_Configured = false;
        DestroyJoint(m_LastConnectedRigidBody != m_ConnectedRigidBody.instanceID);
        if (IsLive())
            CreateJoint();
        m_LastConnectedRigidBody = m_ConnectedRigidBody.instanceID;
        if (mode == kAfterLoadChangedInPlace)
        {
            if (Rigidbody2D* own = RigidbodyOfGameObject(GetGameObject()))
                own->RefreshColliderContacts();
            if (Rigidbody2D* connected = GetConnectedRigidbody())
            {
                if (Rigidbody2D* body = RigidbodyOfGameObject(connected->GetGameObject()))
                    body->RefreshColliderContacts();
            }
        }
        return;
    }
    m_LastConnectedRigidBody = m_ConnectedRigidBody.instanceID;
}

void Joint2D::Deactivate(int mode)
{
    m_Configured = false;
    DestroyJoint(mode == 1 || mode == 2);
    Behaviour::Deactivate(mode);
}

void Joint2D::AddToManager()
{
    DestroyJoint(false);
    if (IsLive())
        CreateJoint();
}

void Joint2D::RemoveFromManager()
{
    DestroyJoint(false);
}

void Joint2D::DestroyJoint(bool forgetStoredState)
{
    (void)forgetStoredState;
    if (m_Joint == nullptr)
        return;
    m_Configured = false;
    if (b2World* world = GetPhysics2DWorld())
        world->DestroyJoint(m_Joint);
    m_Joint = nullptr;
    // Outside play the contacts of the freed pair would be found again here; the player always
    // plays, so its next step finds them.
}

void Joint2D::RecreateIfActive(bool forgetStoredState)
{
    DestroyJoint(forgetStoredState);
    if (IsLive())
        CreateJoint();
}

Rigidbody2D* Joint2D::GetConnectedRigidbody() const
{
    if (m_ConnectedRigidBody.instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(m_ConnectedRigidBody.instanceID);
    if (object == nullptr || !object->GetClassRecord()->IsDerivedFrom(g_Rigidbody2DClassRecord))
        return nullptr;
    return static_cast<Rigidbody2D*>(object);
}

b2Body* Joint2D::GetOwnSolverBody() const
{
    return SolverBodyOf(RigidbodyOfGameObject(GetGameObject()));
}

b2Body* Joint2D::GetConnectedSolverBody() const
{
    if (Rigidbody2D* connected = GetConnectedRigidbody())
    {
        if (b2Body* body = SolverBodyOf(connected))
            return body;
    }
    return GetPhysics2DGroundBody();
}

bool Joint2D::CanCreate() const
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive())
        return false;
    if (m_ConnectedRigidBody.instanceID != 0)
    {
        // An id that resolves to nothing attaches to the ground body; one on an inactive game
        // object makes no joint at all.
        if (Object* object = Object::FindByInstanceID(m_ConnectedRigidBody.instanceID))
        {
            const Component* component = object->GetClassRecord()->IsDerivedFrom(g_ComponentClassRecord)
                                             ? static_cast<const Component*>(object)
                                             : nullptr;
            GameObject* connected = component != nullptr ? component->GetGameObject() : nullptr;
            if (connected == nullptr || !connected->IsActive())
                return false;
        }
    }
    return true;
}

void Joint2D::PrepareJointBodies(b2JointDef& def)
{
    GameObject* gameObject = GetGameObject();
    b2World* world = GetPhysics2DWorld();
    if (gameObject == nullptr || !gameObject->IsActive() || world == nullptr)
        return;
    // A game object without a Rigidbody2D has nothing to hold: no joint until one is added and
    // the joint is created again.
    b2Body* own = GetOwnSolverBody();
    if (own == nullptr)
        return;
    b2Body* connected = GetConnectedSolverBody();
    if (connected == nullptr)
        return;
    if (connected == own)
    {
        Warn(kConnectsToItself, gameObject->GetName(), GetInstanceID());
        return;
    }
    def.bodyA = IsConnectedBodyA() ? connected : own;
    def.bodyB = IsConnectedBodyA() ? own : connected;
    def.userData = this;
    def.collideConnected = m_EnableCollision;
    m_Joint = world->CreateJoint(&def);
    if (m_Joint == nullptr)
        return;
    WakeOrSleepSolverBody2D(*own);
    WakeOrSleepSolverBody2D(*connected);
    UpdateBreakList();
    m_Configured = true;
}

void Joint2D::SetConnectedBody(int32_t rigidbodyInstanceID)
{
    if (!CanEditConnection())
    {
        Warn(kConnectedBodyNotEditable, GetClassRecord()->className, GetInstanceID());
        return;
    }
    m_LastConnectedRigidBody = rigidbodyInstanceID;
    m_ConnectedRigidBody.instanceID = rigidbodyInstanceID;
    RecreateIfActive(true);
}

void Joint2D::SetEnableCollision(bool enable)
{
    if (!CanEditConnection())
    {
        Warn(kEnableCollisionNotEditable, GetClassRecord()->className, GetInstanceID());
        return;
    }
    m_EnableCollision = enable;
    RecreateIfActive(false);
}

void Joint2D::SetBreakForce(float force)
{
    m_BreakForce = force < 0.0f ? 0.0f : force;
    UpdateBreakList();
}

void Joint2D::SetBreakTorque(float torque)
{
    m_BreakTorque = torque < 0.0f ? 0.0f : torque;
    UpdateBreakList();
}

void Joint2D::UpdateBreakList()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (manager == nullptr)
        return;
    const float infinity = std::numeric_limits<float>::infinity();
    if (m_BreakForce == infinity && m_BreakTorque == infinity)
        manager->RemoveJoint(*this);
    else
        manager->AddJoint(*this);
}

Vector2f Joint2D::GetReactionForce(float timeStep) const
{
    if (m_Joint == nullptr || timeStep < kJoint2DMinimumReactionStep)
        return Vector2f(0.0f, 0.0f);
    const b2Vec2 force = m_Joint->GetReactionForce(1.0f / timeStep);
    return Vector2f(force.x, force.y);
}

float Joint2D::GetReactionTorque(float timeStep) const
{
    if (m_Joint == nullptr || timeStep < kJoint2DMinimumReactionStep)
        return 0.0f;
    return m_Joint->GetReactionTorque(1.0f / timeStep);
}

bool Joint2D::ShouldBreakForInverseStep(float inverseStep) const
{
    if (m_Joint == nullptr)
        return false;
    const float infinity = std::numeric_limits<float>::infinity();
    if (m_BreakForce != infinity)
    {
        const b2Vec2 force = m_Joint->GetReactionForce(inverseStep);
        if (sqrtf(force.x * force.x + force.y * force.y) > m_BreakForce)
            return true;
    }
    // The signed torque: a reaction turning the other way never breaks the joint.
    return m_BreakTorque != infinity && m_Joint->GetReactionTorque(inverseStep) > m_BreakTorque;
}

// ---- AnchoredJoint2D --------------------------------------------------------------------------------

AnchoredJoint2D::AnchoredJoint2D(MemoryLabel label, ObjectCreationMode mode)
    : Joint2D(label, mode), m_Anchor(0.0f, 0.0f), m_ConnectedAnchor(0.0f, 0.0f), m_AutoConfigureConnectedAnchor(true)
{
}

const ClassRecord* AnchoredJoint2D::GetClassRecord() const
{
    return &g_AnchoredJoint2DClassRecord;
}

void AnchoredJoint2D::ResetToDefaults()
{
    Joint2D::ResetToDefaults();
    m_AutoConfigureConnectedAnchor = true;
    m_Anchor = Vector2f(0.0f, 0.0f);
    m_ConnectedAnchor = Vector2f(0.0f, 0.0f);
}

void AnchoredJoint2D::CheckConsistency()
{
    Joint2D::CheckConsistency();
    if (HasNonFiniteJoint2DComponent(m_Anchor))
        m_Anchor = Vector2f(0.0f, 0.0f);
    if (HasNonFiniteJoint2DComponent(m_ConnectedAnchor))
        m_ConnectedAnchor = Vector2f(0.0f, 0.0f);
}

template<class TransferFunction>
void AnchoredJoint2D::Transfer(TransferFunction& transfer)
{
    Joint2D::Transfer(transfer);
    transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor");
    transfer.Align();
    transfer.Transfer(m_Anchor, "m_Anchor", kAnchorMetaFlag);
    transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor", kAnchorMetaFlag);
    // Data from before automatic placement keeps the connected anchor it stored.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        if (transfer.IsStoredVersionAtMost(3))
            m_AutoConfigureConnectedAnchor = false;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(AnchoredJoint2D);

void AnchoredJoint2D::SetAnchor(const Vector2f& anchor)
{
    m_Anchor = anchor;
    if (m_Joint != nullptr)
        RecreateIfActive(false);
}

void AnchoredJoint2D::SetConnectedAnchor(const Vector2f& anchor)
{
    m_ConnectedAnchor = anchor;
    if (m_Joint != nullptr)
        RecreateIfActive(false);
}

void AnchoredJoint2D::SetAutoConfigureConnectedAnchor(bool enable)
{
    m_AutoConfigureConnectedAnchor = enable;
    if (m_Joint != nullptr)
        RecreateIfActive(false);
}

void AnchoredJoint2D::ConfigureAnchors(b2Vec2& localAnchorA, b2Vec2& localAnchorB)
{
    Vector2f ownScale(1.0f, 1.0f);
    if (Transform* transform = TransformOfComponent(this))
    {
        const Vector3f scale = transform->GetLossyScale();
        ownScale = Vector2f(scale.x, scale.y);
    }
    localAnchorA = b2Vec2(m_Anchor.x * ownScale.x, m_Anchor.y * ownScale.y);

    Rigidbody2D* connected = GetConnectedRigidbody();
    Vector2f connectedScale(1.0f, 1.0f);
    if (Transform* transform = TransformOfComponent(connected))
    {
        const Vector3f scale = transform->GetLossyScale();
        connectedScale = Vector2f(scale.x, scale.y);
    }
    if (!m_AutoConfigureConnectedAnchor || m_Configured)
    {
        localAnchorB = b2Vec2(m_ConnectedAnchor.x * connectedScale.x, m_ConnectedAnchor.y * connectedScale.y);
        return;
    }

    b2Body* own = GetOwnSolverBody();
    if (own == nullptr)
        return;
    const b2Transform& xf = own->GetTransform();
    const float c = xf.q.c;
    const float s = xf.q.s;
    const b2Vec2 world(c * localAnchorA.x - s * localAnchorA.y + xf.p.x, s * localAnchorA.x + c * localAnchorA.y + xf.p.y);
    b2Body* connectedBody = connected != nullptr ? GetConnectedSolverBody() : nullptr;
    if (connectedBody == nullptr || connectedBody == GetPhysics2DGroundBody())
    {
        m_ConnectedAnchor = Vector2f(world.x, world.y);
        localAnchorB = world;
        return;
    }
    const b2Transform& xfB = connectedBody->GetTransform();
    const b2Vec2 d(world.x - xfB.p.x, world.y - xfB.p.y);
    const b2Vec2 local(xfB.q.c * d.x + xfB.q.s * d.y, xfB.q.c * d.y - xfB.q.s * d.x);
    localAnchorB = local;
    // A zero scale component would store an infinity or NaN; the solver keeps the real point.
    m_ConnectedAnchor = Vector2f(connectedScale.x != 0.0f ? local.x / connectedScale.x : 0.0f,
                                 connectedScale.y != 0.0f ? local.y / connectedScale.y : 0.0f);
}

float AnchoredJoint2D::GetAnchorSeparation(const b2Vec2& localAnchorA, const b2Vec2& localAnchorB) const
{
    b2Body* own = GetOwnSolverBody();
    b2Body* connected = GetConnectedSolverBody();
    if (own == nullptr || connected == nullptr)
        return 0.0f;
    const b2Vec2 a = b2Mul(own->GetTransform(), localAnchorA);
    const b2Vec2 b = b2Mul(connected->GetTransform(), localAnchorB);
    const b2Vec2 d(b.x - a.x, b.y - a.y);
    return sqrtf(d.x * d.x + d.y * d.y);
}

void AnchoredJoint2D::KeepReferenceAngle(bool forgetStoredState, float liveReferenceAngle, bool& valid,
                                         float& stored) const
{
    if (forgetStoredState)
    {
        valid = false;
    }
    else if (m_Joint != nullptr)
    {
        stored = liveReferenceAngle;
        valid = true;
    }
}

bool AnchoredJoint2D::ChooseReferenceAngle(bool valid, float stored, float& referenceAngle) const
{
    if (valid)
    {
        referenceAngle = stored;
        return true;
    }
    b2Body* own = GetOwnSolverBody();
    b2Body* connected = GetConnectedSolverBody();
    if (own == nullptr || connected == nullptr)
        return false;
    referenceAngle = connected->GetAngle() - own->GetAngle();
    return true;
}
