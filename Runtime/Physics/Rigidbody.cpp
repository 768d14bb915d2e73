#include "Runtime/Physics/Rigidbody.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsSimulation.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformPoseMath.h"

#include <cmath>
#include <new>
#include <vector>

constinit ClassRecord g_RigidbodyClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                   kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace RigidbodyDetail
{
Transform* TransformOf(const GameObject* gameObject)
{
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
}

// Every collider of the game object and its descendants, own game object first.
void CollectColliders(Transform& transform, std::vector<Collider*>& out)
{
    if (GameObject* gameObject = transform.GetGameObject())
    {
        for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Component* component = gameObject->GetComponentAtIndex(i);
            if (component != nullptr && component->IsDerivedFrom(g_ColliderClassRecord))
                out.push_back(static_cast<Collider*>(component));
        }
    }
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        CollectColliders(*transform.GetChild(i), out);
}
void HandleTransformChanged(Object* receiver, int, MessageData* data)
{
    // The fixed step's write-back moves transforms to the kit's poses: nothing to push back.
    if (!Collider::GetTransformMessagesEnabled())
        return;
    const uint32_t flags = data != nullptr ? static_cast<uint32_t>(data->data) : kColliderChangeAll;
    static_cast<Rigidbody*>(receiver)->TransformChanged(flags);
}

// Script modes 1 to 5 in the kit's numbering; every other mode is a force.
PhysicsKit::KitForceMode KitModeOf(int32_t mode)
{
    constexpr PhysicsKit::KitForceMode kModes[5] = {PhysicsKit::kForceModeImpulse, PhysicsKit::kForceModeVelocityChange,
                                                    PhysicsKit::kForceModeForce, PhysicsKit::kForceModeForce,
                                                    PhysicsKit::kForceModeAcceleration};
    return mode >= 1 && mode <= 5 ? kModes[mode - 1] : PhysicsKit::kForceModeForce;
}

constexpr float kMinimumMass = 1e-7f;
constexpr float kMaximumMass = 1e9f;

// The kit's mass range; NaN gives the least mass.
float ClampedMass(float mass)
{
    if (!(mass >= kMinimumMass))
        return kMinimumMass;
    return mass > kMaximumMass ? kMaximumMass : mass;
}

float& AxisOf(Vector3f& v, int axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}
} // namespace RigidbodyDetail

Rigidbody::Rigidbody(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_Actor(nullptr), m_Mass(1.0f), m_Drag(0.0f), m_AngularDrag(0.05f), m_UseGravity(true),
      m_IsKinematic(false), m_Interpolate(0), m_Constraints(0), m_CollisionDetection(0), m_DetectCollisions(true)
{
}

Rigidbody::~Rigidbody()
{
    ReleaseActor(false);
}

Object* Rigidbody::Produce(MemoryLabel label, ObjectCreationMode mode)
{
    void* storage = NewWithLabel(sizeof(Rigidbody), label, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    return new (storage) Rigidbody(label, mode);
}

void Rigidbody::InitializeClass()
{
    GetMessageTable().RegisterCallback(g_RigidbodyClassRecord, kOnTransformChanged, &RigidbodyDetail::HandleTransformChanged,
                                       kOnTransformChanged.parameterType);
}

void Rigidbody::TransformChanged(uint32_t flags)
{
    if (m_Actor == nullptr)
        return;
    if ((flags & kColliderChangeParent) != 0)
    {
        if (Transform* transform = RigidbodyDetail::TransformOf(GetGameObject()))
            SetRigidbodyDepth(transform->GetDepth(), *this);
    }
    if ((flags & (kColliderChangePosition | kColliderChangeRotation)) != 0)
    {
        // A pose set directly stands until the next fixed step.
        skipInterpolation = true;
        SyncActorPose();
    }
}

const ClassRecord* Rigidbody::GetClassRecord() const
{
    return &g_RigidbodyClassRecord;
}

template<class TransferFunction>
void Rigidbody::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_UseGravity, "m_UseGravity");
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Align();
    if (transfer.IsStoredVersion(1))
    {
        // Version 1 froze all rotation or none; absent means none.
        bool freezeRotation = false;
        transfer.Transfer(freezeRotation, "m_FreezeRotation");
        m_Constraints = freezeRotation ? 112 : 0;
    }
    else
    {
        transfer.Transfer(m_Constraints, "m_Constraints");
    }
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
    if constexpr (TransferFunction::kIsReading)
    {
        if (m_CollisionDetection < 0 || m_CollisionDetection > 2)
            m_CollisionDetection = 0;
    }
}

void Rigidbody::CheckConsistency()
{
    Component::CheckConsistency();
    // A NaN mass fails the comparison and becomes the least mass too.
    if (!(m_Mass >= RigidbodyDetail::kMinimumMass))
        m_Mass = RigidbodyDetail::kMinimumMass;
}

void Rigidbody::MendStoredValuesForKit()
{
    m_Mass = RigidbodyDetail::ClampedMass(m_Mass);
    // NaN damping would spread through the solver: the reset values stand in.
    if (m_Drag != m_Drag)
        m_Drag = 0.0f;
    if (m_AngularDrag != m_AngularDrag)
        m_AngularDrag = 0.05f;
}

IMPLEMENT_OBJECT_SERIALIZE(Rigidbody);

void Rigidbody::ResetToDefaults()
{
    Component::ResetToDefaults();
    m_Mass = 1.0f;
    m_Drag = 0.0f;
    m_AngularDrag = 0.05f;
    m_UseGravity = true;
    m_IsKinematic = false;
    m_Interpolate = 0;
    m_Constraints = 0;
    m_CollisionDetection = 0;
}

void Rigidbody::AfterLoad(int32_t mode)
{
    Component::AfterLoad(mode);
    // The setters compare with these: after a load they must follow the loaded fields, or a script
    // setting the constructor's value to a body loaded otherwise would change nothing.
    appliedCollisionDetection = m_CollisionDetection;
    appliedDetectCollisions = m_DetectCollisions;
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    UpdateActor(true);
    // Colliders below that found no body (or a farther one) move onto this one.
    Transform* transform = RigidbodyDetail::TransformOf(gameObject);
    if (transform == nullptr)
        return;
    std::vector<Collider*> colliders;
    RigidbodyDetail::CollectColliders(*transform, colliders);
    for (Collider* collider : colliders)
    {
        if (collider->GetShape() != nullptr && collider->GetAttachedRigidbody() != this &&
            collider->FindAttachedRigidbody(nullptr) == this)
            collider->RecreateShape();
    }
}

void Rigidbody::WillDestroyComponent()
{
    ForgetTriggerPairs();
    ReleaseActor(true);
}

void Rigidbody::Deactivate(int mode)
{
    (void)mode;
    ForgetTriggerPairs();
    ReleaseActor(true);
}

void Rigidbody::ForgetTriggerPairs()
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->GetEventRecords().ForgetTriggerPairsOfRigidbody(*this);
}

void Rigidbody::UpdateActor(bool inScene)
{
    if (m_Actor != nullptr && (m_Actor->getScene() != nullptr) == inScene)
        return;
    PhysicsKit::KitSdk* sdk = GetPhysicsSDK();
    PhysicsKit::KitScene* scene = GetPhysicsScene();
    if (m_Actor != nullptr)
    {
        if (inScene && scene != nullptr)
            scene->addActor(*m_Actor);
        else if (!inScene && m_Actor->getScene() != nullptr)
            m_Actor->getScene()->removeActor(*m_Actor);
        return;
    }
    Transform* transform = RigidbodyDetail::TransformOf(GetGameObject());
    if (sdk == nullptr || transform == nullptr)
        return;
    m_Actor = sdk->createRigidDynamic(PhysicsKit::KitPose(transform->GetPosition(), transform->GetRotation()));
    if (m_Actor == nullptr)
        return;
    m_Actor->userData = this;
    MendStoredValuesForKit();
    m_Actor->setLinearDamping(m_Drag);
    m_Actor->setAngularDamping(m_AngularDrag);
    m_Actor->setGravityDisabled(!m_UseGravity);
    m_Actor->setRigidBodyFlag(PhysicsKit::kRigidBodyKinematic, m_IsKinematic);
    m_Actor->setMass(m_Mass);
    if (PhysicsManager* manager = GetPhysicsManager())
    {
        m_Actor->setSleepThreshold(manager->GetSleepThreshold());
        m_Actor->setSolverIterationCounts(static_cast<uint32_t>(manager->GetDefaultSolverIterations()),
                                          static_cast<uint32_t>(manager->GetDefaultSolverVelocityIterations()));
    }
    if (inScene && scene != nullptr)
        scene->addActor(*m_Actor);
    SetRigidbodyDepth(transform->GetDepth(), *this);
    UpdateInterpolationNode();
}

void Rigidbody::SetInterpolation(uint8_t mode)
{
    m_Interpolate = mode;
    UpdateInterpolationNode();
}

void Rigidbody::UpdateInterpolationNode()
{
    if (m_Actor != nullptr && m_Interpolate != 0)
    {
        if (!interpolationLinked)
        {
            const PhysicsKit::KitPose pose = m_Actor->getGlobalPose();
            previousPosition = pose.p;
            previousRotation = pose.q;
            LinkInterpolatedRigidbody(*this);
        }
    }
    else
    {
        UnlinkInterpolatedRigidbody(*this);
    }
}

void Rigidbody::ReleaseActor(bool moveColliders)
{
    RemoveRigidbodyDepth(*this);
    UnlinkInterpolatedRigidbody(*this);
    if (m_Actor == nullptr)
        return;
    // The colliders on the actor give up their shapes first, so that none keeps a freed one.
    std::vector<Collider*> colliders;
    const uint32_t count = m_Actor->getNbShapes();
    std::vector<PhysicsKit::KitShape*> shapes(count);
    m_Actor->getShapes(shapes.data(), count);
    for (PhysicsKit::KitShape* shape : shapes)
    {
        if (shape->userData != nullptr)
            colliders.push_back(static_cast<Collider*>(shape->userData));
    }
    PhysicsKit::KitRigidDynamic* actor = m_Actor;
    m_Actor = nullptr;
    for (Collider* collider : colliders)
        collider->ReleaseShape();
    actor->userData = nullptr;
    actor->release();
    if (!moveColliders)
        return;
    for (Collider* collider : colliders)
        collider->RecreateIgnoringRigidbody(*this);
}

void Rigidbody::MessageInterestChanged(uint32_t combinedMask)
{
    if (m_Actor == nullptr)
        return;
    if ((combinedMask & kListenerTriggerStay) != 0)
    {
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->GetEventRecords().PromoteTriggerPairsOfRigidbody(*this);
    }
    const uint32_t count = m_Actor->getNbShapes();
    std::vector<PhysicsKit::KitShape*> shapes(count);
    m_Actor->getShapes(shapes.data(), count);
    for (PhysicsKit::KitShape* shape : shapes)
    {
        const Collider* collider = static_cast<const Collider*>(shape->userData);
        const GameObject* colliderObject = collider != nullptr ? collider->GetGameObject() : nullptr;
        const uint32_t mask = combinedMask | (colliderObject != nullptr ? colliderObject->GetMessageInterest() : 0u);
        PhysicsKit::KitFilterData data = shape->getSimulationFilterData();
        data.word0 = (Collider::ContactReportCode(mask) << 8) | (data.word0 & 0xFFu);
        shape->setSimulationFilterData(data);
    }
}

void Rigidbody::UpdateMassDistribution()
{
    if (m_Actor == nullptr)
        return;
    if (m_Actor->getNbShapes() == 0 || !m_Actor->setMassAndUpdateInertia(m_Mass))
    {
        // No shape to measure: a point mass at the body's origin.
        const PhysicsKit::KitPose frame = m_Actor->getCMassLocalPose();
        m_Actor->setCMassLocalPose(PhysicsKit::KitPose(Vector3f(0.0f, 0.0f, 0.0f), frame.q));
        m_Actor->setMass(m_Mass);
        m_Actor->setMassSpaceInertiaTensor(Vector3f(1.0f, 1.0f, 1.0f));
    }
    if (m_Constraints != 0)
        ApplyConstraints();
}

void Rigidbody::SetConstraints(int32_t constraints)
{
    if (constraints == m_Constraints)
        return;
    if ((m_Constraints & ~constraints) != 0 && m_Actor != nullptr)
        WakeUp();
    m_Constraints = constraints;
    UpdateMassDistribution();
}

void Rigidbody::ApplyConstraints()
{
    Transform* transform = RigidbodyDetail::TransformOf(GetGameObject());
    if (m_Actor == nullptr || transform == nullptr || m_Constraints == 0)
        return;
    using TransformPoseMath::Rotate;
    const PhysicsKit::KitPose massFrame = m_Actor->getCMassLocalPose();
    const PhysicsKit::KitPose bodyPose = m_Actor->getGlobalPose();
    const Quaternionf massRotation = bodyPose.q * massFrame.q;
    Vector3f fromTransform = transform->GetPosition() + Rotate(transform->GetRotation(), massFrame.p);
    const Vector3f fromBody = bodyPose.p + Rotate(bodyPose.q, massFrame.p);
    Vector3f velocity = m_Actor->getLinearVelocity();
    Vector3f centre = fromBody;
    for (int axis = 0; axis < 3; ++axis)
    {
        if ((m_Constraints & (2 << axis)) != 0)
        {
            RigidbodyDetail::AxisOf(centre, axis) = RigidbodyDetail::AxisOf(fromTransform, axis);
            RigidbodyDetail::AxisOf(velocity, axis) = 0.0f;
        }
    }
    if (!m_IsKinematic)
        m_Actor->setLinearVelocity(velocity, false);
    if ((m_Constraints & 112) != 0)
    {
        Vector3f spin = Rotate(Conjugate(massRotation), m_Actor->getAngularVelocity());
        Vector3f inertia = m_Actor->getMassSpaceInertiaTensor();
        bool changed = false;
        for (int axis = 0; axis < 3; ++axis)
        {
            if ((m_Constraints & (16 << axis)) != 0 && RigidbodyDetail::AxisOf(inertia, axis) > 0.0f)
            {
                RigidbodyDetail::AxisOf(inertia, axis) = 0.0f;
                RigidbodyDetail::AxisOf(spin, axis) = 0.0f;
                changed = true;
            }
        }
        if (changed)
        {
            m_Actor->setMassSpaceInertiaTensor(inertia);
            if (!m_IsKinematic)
                m_Actor->setAngularVelocity(Rotate(massRotation, spin), true);
        }
    }
    m_Actor->setGlobalPose(PhysicsKit::KitPose(centre - Rotate(bodyPose.q, massFrame.p), bodyPose.q), false);
}

void Rigidbody::SetMass(float mass)
{
    m_Mass = RigidbodyDetail::ClampedMass(mass);
    UpdateMassDistribution();
}

void Rigidbody::SyncActorPose()
{
    Transform* transform = RigidbodyDetail::TransformOf(GetGameObject());
    if (m_Actor == nullptr || transform == nullptr)
        return;
    const PhysicsKit::KitPose pose(transform->GetPosition(), transform->GetRotation());
    m_Actor->setGlobalPose(pose, true);
    if (m_IsKinematic)
        m_Actor->setKinematicTarget(pose);
}

void Rigidbody::WakeUp()
{
    if (m_Actor != nullptr && !m_IsKinematic && m_Actor->getScene() != nullptr && m_Actor->isSleeping())
        m_Actor->wakeUp();
}

Vector3f Rigidbody::GetVelocity() const
{
    return m_Actor != nullptr ? m_Actor->getLinearVelocity() : Vector3f(0.0f, 0.0f, 0.0f);
}

void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    if (m_Actor != nullptr)
        m_Actor->setLinearVelocity(velocity, true);
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    return m_Actor != nullptr ? m_Actor->getAngularVelocity() : Vector3f(0.0f, 0.0f, 0.0f);
}

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (m_Actor != nullptr)
        m_Actor->setAngularVelocity(velocity, true);
}

bool Rigidbody::IsSleeping() const
{
    return m_Actor == nullptr || m_Actor->isSleeping();
}

bool Rigidbody::TakesForce(const Vector3f& vector) const
{
    if (m_Actor == nullptr || m_Actor->getScene() == nullptr)
        return false;
    // NaN compares unequal to zero and so reaches the kit, which refuses it.
    if (std::fabs(vector.x) == 0.0f && std::fabs(vector.y) == 0.0f && std::fabs(vector.z) == 0.0f)
        return false;
    return (m_Actor->getRigidBodyFlags() & PhysicsKit::kRigidBodyKinematic) == 0;
}

void Rigidbody::AddForce(const Vector3f& force, int32_t mode)
{
    if (!TakesForce(force))
        return;
    // Mass-independent modes become their mass-scaled counterparts with the stored mass.
    const PhysicsKit::KitForceMode kitMode = RigidbodyDetail::KitModeOf(mode);
    if (kitMode == PhysicsKit::kForceModeVelocityChange)
        m_Actor->addForce(force * m_Mass, PhysicsKit::kForceModeImpulse, true);
    else if (kitMode == PhysicsKit::kForceModeAcceleration)
        m_Actor->addForce(force * m_Mass, PhysicsKit::kForceModeForce, true);
    else
        m_Actor->addForce(force, kitMode, true);
}

void Rigidbody::AddRelativeForce(const Vector3f& force, int32_t mode)
{
    if (!TakesForce(force))
        return;
    AddForce(TransformPoseMath::Rotate(m_Actor->getGlobalPose().q, force), mode);
}

void Rigidbody::AddTorque(const Vector3f& torque, int32_t mode)
{
    if (!TakesForce(torque))
        return;
    m_Actor->addTorque(torque, RigidbodyDetail::KitModeOf(mode), true);
}

void Rigidbody::AddRelativeTorque(const Vector3f& torque, int32_t mode)
{
    if (!TakesForce(torque))
        return;
    m_Actor->addTorque(TransformPoseMath::Rotate(m_Actor->getGlobalPose().q, torque), RigidbodyDetail::KitModeOf(mode), true);
}

void Rigidbody::SetCollisionDetectionMode(int32_t mode)
{
    if (mode == appliedCollisionDetection)
        return;
    m_CollisionDetection = mode;
    appliedCollisionDetection = mode;
    RebuildShapes();
}

void Rigidbody::SetDetectCollisions(bool detect)
{
    if (detect == appliedDetectCollisions)
        return;
    m_DetectCollisions = detect;
    appliedDetectCollisions = detect;
    RebuildShapes();
}

void Rigidbody::RebuildShapes()
{
    if (m_Actor == nullptr)
        return;
    const uint32_t count = m_Actor->getNbShapes();
    std::vector<PhysicsKit::KitShape*> shapes(count, nullptr);
    m_Actor->getShapes(shapes.data(), count, 0);
    // Rebuilding detaches each shape from the actor: collect the colliders first.
    std::vector<Collider*> colliders;
    for (PhysicsKit::KitShape* shape : shapes)
        if (shape != nullptr && shape->userData != nullptr)
            colliders.push_back(static_cast<Collider*>(shape->userData));
    for (Collider* collider : colliders)
        collider->RecreateShape();
}
