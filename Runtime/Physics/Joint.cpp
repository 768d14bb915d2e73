#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/JointTransfer.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Camera/SceneCulling/RendererBounds.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/Math/VectorHelpers.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Transform/Transform.h"

#include <limits>
#include <new>

constinit ClassRecord g_JointClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                            kClassRecordUnnumbered, 0, false, false, false, false, false};
constinit ClassRecord g_FixedJointClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                 kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace JointDetail
{
const char* const kJointSource = "Runtime/Physics/Joint";
const char* const kConnectToItself = "A joint can't connect the body to itself.";

Transform* TransformOf(const Component* component)
{
    GameObject* gameObject = component != nullptr ? component->GetGameObject() : nullptr;
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
}

// The rotation whose columns are x, y and x × y.
Quaternionf FrameRotation(const Vector3f& x, const Vector3f& y)
{
    const Vector3f z = Cross(x, y);
    Matrix3x3f basis;
    for (int row = 0; row < 3; ++row)
    {
        basis.Get(row, 0) = (&x.x)[row];
        basis.Get(row, 1) = (&y.x)[row];
        basis.Get(row, 2) = (&z.x)[row];
    }
    Quaternionf rotation;
    MatrixToQuaternion(basis, rotation);
    return rotation;
}
} // namespace JointDetail

// ---- Joint --------------------------------------------------------------------------------------

Joint::Joint(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_Joint(nullptr), m_AutoConfigureConnectedAnchor(true), m_Anchor(0.0f, 0.0f, 0.0f),
      m_ConnectedAnchor(0.0f, 0.0f, 0.0f), m_Axis(1.0f, 0.0f, 0.0f), m_FramesDirty(true),
      m_BreakForce(std::numeric_limits<float>::infinity()), m_BreakTorque(std::numeric_limits<float>::infinity()),
      m_EnableCollision(false), m_EnablePreprocessing(true), m_ConnectedBody(0)
{
}

Joint::~Joint() = default;

const ClassRecord* Joint::GetClassRecord() const
{
    return &g_JointClassRecord;
}

void Joint::RemapConnectedBody(PPtrRemapper& transfer)
{
    Component::SerializeRemap(transfer);
    RigidbodyReference body = {m_ConnectedBody};
    transfer.Transfer(body, "m_ConnectedBody");
    if (transfer.IsWritingBack())
        m_ConnectedBody = body.instanceID;
}

Rigidbody* Joint::OwnBody() const
{
    GameObject* gameObject = GetGameObject();
    Component* found = gameObject != nullptr ? gameObject->FindComponentOfType(g_RigidbodyClassRecord) : nullptr;
    return static_cast<Rigidbody*>(found);
}

Object* ResolveObjectReference(int32_t instanceID)
{
    // Objects made at run time have negative ids and no file to be read from.
    Object* object = Object::FindByInstanceID(instanceID);
    return object != nullptr ? object : ReadObjectByInstanceID(instanceID);
}

Rigidbody* Joint::ConnectedBody() const
{
    // No reference is the world: nothing to look up in memory or in the files.
    if (m_ConnectedBody == 0)
        return nullptr;
    Object* object = ResolveObjectReference(m_ConnectedBody);
    if (object == nullptr || !object->IsDerivedFrom(g_RigidbodyClassRecord))
        return nullptr;
    return static_cast<Rigidbody*>(object);
}

bool Joint::IsGameObjectActive() const
{
    const GameObject* gameObject = GetGameObject();
    return gameObject != nullptr && gameObject->IsActive();
}

bool Joint::HasUnbrokenKitJoint() const
{
    return m_Joint != nullptr && (m_Joint->getConstraintFlags() & PhysicsKit::kConstraintBroken) == 0;
}

void Joint::ResetToDefaults()
{
    Component::ResetToDefaults();
    m_Anchor = Vector3f(0.0f, 0.0f, 0.0f);
    GameObject* gameObject = GetGameObject();
    AABB bounds;
    // The top of what the game object draws, on its local vertical axis.
    if (gameObject != nullptr && GetRendererLocalAABB(*gameObject, bounds))
        m_Anchor = Vector3f(0.0f, bounds.m_Center.y + bounds.m_Extent.y, 0.0f);
    m_ConnectedAnchor = Vector3f(0.0f, 0.0f, 0.0f);
    m_AutoConfigureConnectedAnchor = true;
    m_Axis = Vector3f(1.0f, 0.0f, 0.0f);
    // Adding the component makes its kit joint before the reset that follows: the frames that
    // joint has were derived from the anchors just replaced, so the next set-up derives them again.
    m_FramesDirty = true;
}

void Joint::CheckConsistency()
{
    Component::CheckConsistency();
    Rigidbody* own = OwnBody();
    if (own != nullptr && m_ConnectedBody != 0 && ConnectedBody() == own)
        m_ConnectedBody = 0;
}

void Joint::AfterLoad(int32_t mode)
{
    Component::AfterLoad(mode);
    if (IsGameObjectActive())
        Create();
    else
        ReleaseJoint();
}

void Joint::WillDestroyComponent()
{
    ReleaseJoint();
}

void Joint::Deactivate(int kind)
{
    (void)kind;
    ReleaseJoint();
}

void Joint::SetAxis(const Vector3f& axis)
{
    m_Axis = axis;
    UpdateJointFrames(kJointFrameRotation);
}

void Joint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    UpdateJointFrames(kJointFramePosition);
}

void Joint::SetConnectedAnchor(const Vector3f& anchor)
{
    m_ConnectedAnchor = anchor;
    UpdateJointFrames(kJointFramePosition);
}

void Joint::SetAutoConfigureConnectedAnchor(bool value)
{
    m_AutoConfigureConnectedAnchor = value;
    UpdateJointFrames(kJointFrameAll);
}

void Joint::SetEnableCollision(bool value)
{
    m_EnableCollision = value;
    if (HasUnbrokenKitJoint())
        m_Joint->setConstraintFlag(PhysicsKit::kConstraintCollisionEnabled, value);
}

void Joint::SetConnectedBody(int32_t bodyInstanceID)
{
    if (bodyInstanceID != m_ConnectedBody)
    {
        Object* object = ResolveObjectReference(bodyInstanceID);
        Rigidbody* own = OwnBody();
        if (object != nullptr && object == own)
            EmitLogMessage(JointDetail::kConnectToItself, 0, JointDetail::kJointSource, 0, kLogModeError, 0, 0, 0);
        else
            m_ConnectedBody = bodyInstanceID;
    }
    if (IsGameObjectActive())
        Create();
}

void Joint::SetBreakForce(float force)
{
    m_BreakForce = force;
    if (HasUnbrokenKitJoint())
        m_Joint->setBreakForce(ClampedLimit(m_BreakForce), ClampedLimit(m_BreakTorque));
}

void Joint::SetBreakTorque(float torque)
{
    m_BreakTorque = torque;
    if (HasUnbrokenKitJoint())
        m_Joint->setBreakForce(ClampedLimit(m_BreakForce), ClampedLimit(m_BreakTorque));
}

void Joint::SetEnablePreprocessing(bool value)
{
    m_EnablePreprocessing = value;
    if (!HasUnbrokenKitJoint())
        return;
    m_Joint->setConstraintFlag(PhysicsKit::kConstraintDisablePreprocessing, !value);
    m_Joint->getConstraint()->setMinResponseThreshold(value ? 0.0f : kJointMinResponseWithoutPreprocessing);
}

void Joint::GetCurrentForces(Vector3f& force, Vector3f& torque) const
{
    if (m_Joint == nullptr)
    {
        force = Vector3f(0.0f, 0.0f, 0.0f);
        torque = Vector3f(0.0f, 0.0f, 0.0f);
        return;
    }
    m_Joint->getConstraint()->getForce(force, torque);
}

void Joint::WakeUpConnectedActors(PhysicsKit::KitJoint& joint)
{
    PhysicsKit::KitRigidActor* actors[2] = {nullptr, nullptr};
    joint.getActors(actors[0], actors[1]);
    for (PhysicsKit::KitRigidActor* actor : actors)
    {
        if (actor == nullptr || actor->getType() != PhysicsKit::kActorRigidDynamic || actor->getScene() == nullptr)
            continue;
        PhysicsKit::KitRigidDynamic& body = *static_cast<PhysicsKit::KitRigidDynamic*>(actor);
        if ((body.getRigidBodyFlags() & PhysicsKit::kRigidBodyKinematic) == 0 && body.isSleeping())
            body.wakeUp();
    }
}

void Joint::ReleaseJoint()
{
    if (m_Joint == nullptr)
        return;
    m_Joint->release();
    m_Joint = nullptr;
    m_FramesDirty = true;
    if (Rigidbody* connected = ConnectedBody())
        connected->WakeUp();
    if (Rigidbody* own = OwnBody())
        own->WakeUp();
}

void Joint::GetWorldAnchorAndAxes(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    Vector3f x = m_Axis;
    if (SqrMagnitude(x) < 1e-5f)
        x = Vector3f(1.0f, 0.0f, 0.0f);
    const Vector3f& a = m_Anchor;
    Vector3f n(-a.y * x.z + a.z * x.y, -a.z * x.x + a.x * x.z, -a.x * x.y + a.y * x.x);
    OrthoNormalizeVectors(x, n);
    anchor = m_Anchor;
    axis = x;
    normal = n;
    ToWorld(anchor, axis, normal);
}

void Joint::ToWorld(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    const Transform* transform = JointDetail::TransformOf(this);
    if (transform == nullptr)
        return;
    anchor = transform->TransformPoint(anchor);
    axis = transform->TransformDirection(axis);
    normal = transform->TransformDirection(normal);
}

bool Joint::ActorsForNewKitJoint(PhysicsKit::KitSdk*& sdk, PhysicsKit::KitRigidActor*& own,
                                 PhysicsKit::KitRigidActor*& other) const
{
    Rigidbody* ownBody = OwnBody();
    sdk = GetPhysicsSDK();
    if (ownBody == nullptr || sdk == nullptr)
        return false;
    Rigidbody* connected = ConnectedBody();
    own = ownBody->GetActor();
    other = connected != nullptr ? connected->GetActor() : nullptr;
    if (other == own)
        other = nullptr;
    return true;
}

Vector3f Joint::GetWorldConnectedAnchor(bool autoConfigure)
{
    Rigidbody* connected = ConnectedBody();
    const Transform* other = JointDetail::TransformOf(connected);
    if (autoConfigure)
    {
        const Transform* own = JointDetail::TransformOf(this);
        const Vector3f worldAnchor = own != nullptr ? own->TransformPoint(m_Anchor) : m_Anchor;
        if (other != nullptr)
        {
            m_ConnectedAnchor = other->InverseTransformPoint(worldAnchor);
            return other->TransformPoint(m_ConnectedAnchor);
        }
        m_ConnectedAnchor = worldAnchor;
        return worldAnchor;
    }
    return other != nullptr ? other->TransformPoint(m_ConnectedAnchor) : m_ConnectedAnchor;
}

void Joint::CalculateJointFrames(uint32_t flags)
{
    if (m_Joint == nullptr)
        return;
    Vector3f anchor, axis, normal;
    GetWorldAnchorAndAxes(anchor, axis, normal);
    const Vector3f connectedAnchor = GetWorldConnectedAnchor(m_AutoConfigureConnectedAnchor);
    const Transform* own = JointDetail::TransformOf(this);
    const Transform* other = JointDetail::TransformOf(ConnectedBody());
    // The own side's frame goes to the slot that holds the own body.
    const bool swapped = own != nullptr && OwnBody() != nullptr && OwnBody()->GetActor() != nullptr && [&] {
        PhysicsKit::KitRigidActor* actors[2] = {nullptr, nullptr};
        m_Joint->getActors(actors[0], actors[1]);
        return actors[1] == OwnBody()->GetActor() && actors[0] != OwnBody()->GetActor();
    }();
    const PhysicsKit::KitJointActorIndex ownSlot = swapped ? PhysicsKit::kJointActor1 : PhysicsKit::kJointActor0;
    const PhysicsKit::KitJointActorIndex otherSlot = swapped ? PhysicsKit::kJointActor0 : PhysicsKit::kJointActor1;

    PhysicsKit::KitPose frame0 = m_Joint->getLocalPose(ownSlot);
    if (own != nullptr)
    {
        if ((flags & kJointFramePosition) != 0)
            frame0.p = own->InverseTransformDirection(anchor - own->GetPosition());
        if ((flags & kJointFrameRotation) != 0)
            frame0.q = JointDetail::FrameRotation(own->InverseTransformDirection(axis), own->InverseTransformDirection(normal));
    }
    // The kit refuses a non-finite frame (from a non-finite anchor or axis) and keeps its last one.
    m_Joint->setLocalPose(ownSlot, frame0);

    PhysicsKit::KitPose frame1 = m_Joint->getLocalPose(otherSlot);
    if (other != nullptr)
    {
        if ((flags & kJointFramePosition) != 0)
            frame1.p = other->InverseTransformDirection(connectedAnchor - other->GetPosition());
        if ((flags & kJointFrameRotation) != 0)
            frame1.q = JointDetail::FrameRotation(other->InverseTransformDirection(axis), other->InverseTransformDirection(normal));
    }
    else
    {
        if ((flags & kJointFramePosition) != 0)
            frame1.p = connectedAnchor;
        if ((flags & kJointFrameRotation) != 0)
            frame1.q = JointDetail::FrameRotation(axis, normal);
    }
    m_Joint->setLocalPose(otherSlot, frame1);
}

void Joint::SetupJoint(bool swapBodies)
{
    if (!HasUnbrokenKitJoint())
        return;
    m_Joint->setBreakForce(ClampedLimit(m_BreakForce), ClampedLimit(m_BreakTorque));
    m_Joint->userData = this;
    SetEnablePreprocessing(m_EnablePreprocessing);
    m_Joint->setConstraintFlag(PhysicsKit::kConstraintCollisionEnabled, m_EnableCollision);
    m_Joint->setConstraintFlag(PhysicsKit::kConstraintVisualization, IsVisualDebuggerConnected());

    Rigidbody* own = OwnBody();
    if (own != nullptr)
    {
        own->CreateBody(true);
        own->SyncPoseFromTransform();
    }
    PhysicsKit::KitRigidActor* ownActor = own != nullptr ? own->GetActor() : nullptr;
    PhysicsKit::KitRigidActor* actors[2] = {nullptr, nullptr};
    m_Joint->getActors(actors[0], actors[1]);
    const int ownSlot = swapBodies ? 1 : 0;
    const int otherSlot = 1 - ownSlot;
    bool changed = false;
    if (actors[ownSlot] != ownActor)
    {
        actors[ownSlot] = ownActor;
        changed = true;
    }
    PhysicsKit::KitRigidActor* otherActor = nullptr;
    Rigidbody* connected = ConnectedBody();
    if (connected != nullptr && connected->GetGameObject() != nullptr && connected->GetGameObject()->IsActive())
    {
        connected->CreateBody(true);
        connected->SyncPoseFromTransform();
        otherActor = connected->GetActor();
    }
    if (actors[otherSlot] != otherActor)
    {
        actors[otherSlot] = otherActor;
        changed = true;
    }
    if (changed)
        m_Joint->setActors(actors[0], actors[1]);
    // New actors and a pending full set-up ask for the same frames: computed once.
    if (changed || m_FramesDirty)
    {
        CalculateJointFrames(kJointFrameAll);
        m_FramesDirty = false;
    }
}

// ---- FixedJoint ---------------------------------------------------------------------------------

FixedJoint::FixedJoint(MemoryLabel label, ObjectCreationMode mode) : Joint(label, mode) {}

Object* FixedJoint::Produce(MemoryLabel label, ObjectCreationMode mode)
{
    void* storage = NewWithLabel(sizeof(FixedJoint), label, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    return new (storage) FixedJoint(label, mode);
}

const ClassRecord* FixedJoint::GetClassRecord() const
{
    return &g_FixedJointClassRecord;
}

template<class TransferFunction>
void FixedJoint::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    TransferConnectedBody(transfer);
    TransferLimits(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(FixedJoint);

void FixedJoint::SerializeRemap(PPtrRemapper& transfer)
{
    RemapConnectedBody(transfer);
}

void FixedJoint::ResetToDefaults()
{
    Joint::ResetToDefaults();
    m_Anchor = Vector3f(0.0f, 0.0f, 0.0f);
}

void FixedJoint::Create()
{
    if (m_Joint != nullptr && !HasUnbrokenKitJoint())
        ReleaseJoint();
    if (m_Joint != nullptr)
    {
        SetupJoint(false);
        return;
    }
    PhysicsKit::KitSdk* sdk = nullptr;
    PhysicsKit::KitRigidActor* ownActor = nullptr;
    PhysicsKit::KitRigidActor* otherActor = nullptr;
    if (!ActorsForNewKitJoint(sdk, ownActor, otherActor))
        return;
    m_Joint = PhysicsKit::KitFixedJointCreate(*sdk, ownActor, PhysicsKit::KitPose(), otherActor, PhysicsKit::KitPose());
    SetupJoint(false);
}

void FixedJoint::UpdateJointFrames(uint32_t flags)
{
    if (IsGameObjectActive() && HasUnbrokenKitJoint())
        CalculateJointFrames(flags);
}
