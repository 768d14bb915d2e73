#include "Runtime/Physics/Rigidbody.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/RootMotionData.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Physics/PhysicsRuntimeInterface.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsSimulation.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformPoseMath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

constinit ClassRecord g_RigidbodyClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                   kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace RigidbodyDetail
{
const char* const kRigidbodySource = "Runtime/Physics/Rigidbody";
const char* const kInertiaTensorTooSmall = "Inertia tensor must be larger then zero in all coordinates.";
const char* const kRotationNotUnit = "Rotation quaternions must be unit length.";
// The kit refuses tensor components at or below this.
constexpr float kLeastInertia = 1.1920929e-7f;

void LogBodyError(const char* message, const Rigidbody& body)
{
    EmitLogMessage(message, 0, kRigidbodySource, 0, kLogModeError, body.GetInstanceID(), 0, 0);
}

bool TensorIsPositive(const Vector3f& tensor)
{
    return tensor.x > kLeastInertia && tensor.y > kLeastInertia && tensor.z > kLeastInertia;
}

// Frozen components (bits from the first axis's bit on) of a velocity become 0.
Vector3f WithoutFrozen(Vector3f velocity, int32_t constraints, int32_t firstBit)
{
    if ((constraints & firstBit) != 0)
        velocity.x = 0.0f;
    if ((constraints & (firstBit << 1)) != 0)
        velocity.y = 0.0f;
    if ((constraints & (firstBit << 2)) != 0)
        velocity.z = 0.0f;
    return velocity;
}

uint32_t ClampedIterations(int64_t count)
{
    return static_cast<uint32_t>(count < 1 ? 1 : (count > 255 ? 255 : count));
}

void DeliverToHierarchy(Transform& transform, const MessageDescriptor& message, MessageData& data)
{
    if (GameObject* gameObject = transform.GetGameObject())
        gameObject->DeliverMessage(message, data);
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        DeliverToHierarchy(*transform.GetChild(i), message, data);
}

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
    const uint32_t flags = data != nullptr ? static_cast<uint32_t>(data->data) : kColliderChangeAll;
    static_cast<Rigidbody*>(receiver)->OnTransformChanged(flags);
}

void HandleAnimatorMove(Object* receiver, int, MessageData* data)
{
    if (data == nullptr || data->data == 0)
        return;
    static_cast<Rigidbody*>(receiver)->OnAnimatorMoveBuiltin(*reinterpret_cast<RootMotionData*>(data->data));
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
    : Component(label, mode), pxBody(nullptr), m_Mass(1.0f), m_Drag(0.0f), m_AngularDrag(0.05f), inScene(false),
      implicitInertiaTensor(true), implicitCenterOfMass(true), m_UseGravity(true), m_IsKinematic(false),
      m_Interpolate(0), m_Constraints(0), m_CollisionDetection(0), m_DetectCollisions(true)
{
    nonConvexMeshColliders.next = &nonConvexMeshColliders;
    nonConvexMeshColliders.previous = &nonConvexMeshColliders;
}

Rigidbody::~Rigidbody()
{
    ReleaseBody(false);
    UnlinkNonConvexMeshColliders();
    // The wheel results outlive the vehicle that filled them; the body owns them to its end.
    if (vehicleWord != 0)
        FreeWithLabel(reinterpret_cast<void*>(vehicleWord), kMemPhysics);
    vehicleWord = 0;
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
    MessageTable& table = GetMessageTable();
    table.RegisterCallback(g_RigidbodyClassRecord, kOnTransformChanged, &RigidbodyDetail::HandleTransformChanged,
                           kOnTransformChanged.parameterType);
    table.RegisterCallback(g_RigidbodyClassRecord, kOnAnimatorMoveBuiltin, &RigidbodyDetail::HandleAnimatorMove,
                           kOnAnimatorMoveBuiltin.parameterType);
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
    if (pxBody == nullptr)
    {
        m_AngularDrag = 0.05f;
        m_Drag = 0.0f;
        m_Constraints = 0;
        m_IsKinematic = false;
        m_UseGravity = true;
        m_CollisionDetection = 0;
        appliedCollisionDetection = 0;
        m_DetectCollisions = true;
        appliedDetectCollisions = true;
        m_Interpolate = 0;
        return;
    }
    ApplyMass();
    m_AngularDrag = 0.05f;
    pxBody->setAngularDamping(m_AngularDrag);
    m_Drag = 0.0f;
    pxBody->setLinearDamping(m_Drag);
    if (m_Constraints != 0)
    {
        WakeUp();
        m_Constraints = 0;
        UpdateMassDistribution();
    }
    SetIsKinematic(false);
    if (!m_UseGravity)
        WakeUp();
    pxBody->setGravityDisabled(false);
    m_UseGravity = true;
    SetCollisionDetectionMode(0);
    m_Interpolate = 0;
}

void Rigidbody::AfterLoad(int32_t mode)
{
    Component::AfterLoad(mode);
    // The setters compare with these: after a load they must follow the loaded fields, or a script
    // setting the constructor's value to a body loaded otherwise would change nothing.
    appliedCollisionDetection = m_CollisionDetection;
    appliedDetectCollisions = m_DetectCollisions;
    GameObject* gameObject = GetGameObject();
    const bool active = gameObject != nullptr && gameObject->IsActive();
    MendStoredValuesForKit();
    CreateBody(active);
    if (pxBody == nullptr)
        return;
    if ((mode & 1) == 0)
    {
        SetIsKinematic(m_IsKinematic);
        ApplyMass();
        pxBody->setLinearDamping(m_Drag);
        pxBody->setAngularDamping(m_AngularDrag);
        pxBody->setGravityDisabled(!m_UseGravity);
        SetCollisionDetectionMode(m_CollisionDetection);
        SetDetectCollisions(m_DetectCollisions);
    }
    UpdateInterpolationRecord();
    if (active)
        SyncPoseFromTransform();
    if (!m_IsKinematic)
        poseFlags &= ~kPoseKinematicTargetPending;
    Transform* transform = RigidbodyDetail::TransformOf(gameObject);
    if (active && transform != nullptr)
    {
        if ((mode & 8) != 0)
        {
            // The colliders below rebuild their shapes and find this body.
            uint8_t argument[12] = {};
            MessageData data = MessageData::FromPointer(nullptr, argument);
            RigidbodyDetail::DeliverToHierarchy(*transform, kForceRecreateCollider, data);
        }
        else
        {
            // Colliders loaded before this body found none (or a farther one): they move onto it.
            std::vector<Collider*> colliders;
            RigidbodyDetail::CollectColliders(*transform, colliders);
            for (Collider* collider : colliders)
            {
                if (collider->GetShape() != nullptr && collider->GetAttachedRigidbody() != this &&
                    collider->FindAttachedRigidbody(nullptr) == this)
                    collider->RecreateShape();
            }
        }
    }
    UpdateDepthList();
}

void Rigidbody::WillDestroyComponent()
{
    ForgetTriggerPairs();
    // A live game object's colliders already moved off in the deactivation before this.
    ReleaseBody(false);
    UnlinkNonConvexMeshColliders();
}

void Rigidbody::Deactivate(int kind)
{
    ForgetTriggerPairs();
    if (kind != 2)
        CreateBody(false);
    RemoveRigidbodyDepth(*this);
}

void Rigidbody::ForgetTriggerPairs()
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->GetEventRecords().ForgetTriggerPairsOfRigidbody(*this);
}

void Rigidbody::CreateBody(bool addToScene)
{
    if (pxBody != nullptr && inScene == addToScene)
        return;
    PhysicsKit::KitSdk* sdk = GetPhysicsSDK();
    PhysicsKit::KitScene* scene = GetPhysicsScene();
    if (sdk == nullptr || (addToScene && scene == nullptr))
        return;
    uint32_t positionIterations = 6;
    uint32_t velocityIterations = 1;
    float sleepThreshold = 0.005f;
    if (PhysicsManager* manager = GetPhysicsManager())
    {
        positionIterations = RigidbodyDetail::ClampedIterations(manager->GetDefaultSolverIterations());
        velocityIterations = RigidbodyDetail::ClampedIterations(manager->GetDefaultSolverVelocityIterations());
        sleepThreshold = manager->GetSleepThreshold();
    }
    // Placed where the transform is, so that shapes attached before the first pose sync sit right.
    Transform* transform = RigidbodyDetail::TransformOf(GetGameObject());
    const PhysicsKit::KitPose start = transform != nullptr ? PhysicsKit::KitPose(transform->GetPosition(), transform->GetRotation())
                                                           : PhysicsKit::KitPose();
    PhysicsKit::KitRigidDynamic* body = sdk->createRigidDynamic(start);
    if (body == nullptr)
        return;
    body->setSolverIterationCounts(positionIterations, velocityIterations);
    body->setSleepThreshold(sleepThreshold);
    body->userData = this;
    MendStoredValuesForKit();
    if (pxBody != nullptr)
    {
        PhysicsKit::KitRigidDynamic& old = *pxBody;
        const PhysicsKit::KitPose massFrame = old.getCMassLocalPose();
        const Vector3f tensor = old.getMassSpaceInertiaTensor();
        const Vector3f linear = old.getLinearVelocity();
        const Vector3f angular = old.getAngularVelocity();
        uint32_t oldPosition = 0;
        uint32_t oldVelocity = 0;
        old.getSolverIterationCounts(oldPosition, oldVelocity);
        const float oldSleep = old.getSleepThreshold();
        const float maxAngular = old.getMaxAngularVelocity();
        const float maxDepenetration = old.getMaxDepenetrationVelocity();
        if (inScene)
            body->setGlobalPose(old.getGlobalPose(), false);
        ReleaseBody(true);
        inScene = addToScene;
        pxBody = body;
        if (!implicitInertiaTensor)
        {
            body->setCMassLocalPose(PhysicsKit::KitPose(body->getCMassLocalPose().p, massFrame.q));
            TellVehicleMass();
            if (RigidbodyDetail::TensorIsPositive(tensor))
                body->setMassSpaceInertiaTensor(tensor);
            else
                RigidbodyDetail::LogBodyError(RigidbodyDetail::kInertiaTensorTooSmall, *this);
        }
        if (!implicitCenterOfMass)
        {
            body->setCMassLocalPose(PhysicsKit::KitPose(massFrame.p, body->getCMassLocalPose().q));
            UpdateMassDistribution();
            TellVehicleMass();
        }
        body->setLinearVelocity(RigidbodyDetail::WithoutFrozen(linear, m_Constraints, 2), true);
        body->setAngularVelocity(RigidbodyDetail::WithoutFrozen(angular, m_Constraints, 16), true);
        body->setSolverIterationCounts(RigidbodyDetail::ClampedIterations(oldPosition),
                                       RigidbodyDetail::ClampedIterations(oldVelocity));
        body->setSleepThreshold(oldSleep);
        SetIsKinematic(m_IsKinematic);
        ApplyMass();
        body->setLinearDamping(m_Drag);
        body->setAngularDamping(m_AngularDrag);
        body->setGravityDisabled(!m_UseGravity);
        SetCollisionDetectionMode(m_CollisionDetection);
        SetDetectCollisions(m_DetectCollisions);
        body->setMaxAngularVelocity(maxAngular);
        body->setMaxDepenetrationVelocity(maxDepenetration);
    }
    else
    {
        pxBody = body;
        inScene = addToScene;
        body->setMassSpaceInertiaTensor(Vector3f(1.0f, 1.0f, 1.0f));
        body->setMass(m_Mass);
        body->setLinearDamping(m_Drag);
        body->setAngularDamping(m_AngularDrag);
        body->setGravityDisabled(!m_UseGravity);
        body->setRigidBodyFlag(PhysicsKit::kRigidBodyKinematic, m_IsKinematic);
    }
    if (addToScene)
    {
        scene->addActor(*body);
        if (const GameObject* gameObject = GetGameObject())
            UpdateContactReporting(gameObject->GetMessageInterest());
    }
    UpdateInterpolationRecord();
    UpdateDepthList();
}

void Rigidbody::CollectShapeColliders(std::vector<Collider*>& out) const
{
    if (pxBody == nullptr)
        return;
    const uint32_t count = pxBody->getNbShapes();
    std::vector<PhysicsKit::KitShape*> shapes(count, nullptr);
    pxBody->getShapes(shapes.data(), count, 0);
    for (PhysicsKit::KitShape* shape : shapes)
    {
        if (shape != nullptr && shape->userData != nullptr)
            out.push_back(static_cast<Collider*>(shape->userData));
    }
}

void Rigidbody::ReleaseBody(bool rehomeColliders)
{
    if (pxBody == nullptr)
    {
        RemoveRigidbodyDepth(*this);
        return;
    }
    // The colliders on the body give up their shapes first, so that none keeps a freed one.
    std::vector<Collider*> colliders;
    CollectShapeColliders(colliders);
    PhysicsKit::KitRigidDynamic* body = pxBody;
    pxBody = nullptr;
    for (Collider* collider : colliders)
        collider->ReleaseShape();
    // Every wheel is found before the first lets go: the last one to leave frees the vehicle.
    std::vector<Collider*> wheels;
    if (vehicle != nullptr)
    {
        if (PhysicsRuntimeInterface* wheelModule = GetPhysicsRuntimeInterface())
        {
            uint32_t slots = vehicle->getNbWheelSlots();
            slots = slots > kMaxVehicleWheels ? kMaxVehicleWheels : slots;
            for (uint32_t slot = 0; slot < slots; ++slot)
            {
                if (Collider* wheel = wheelModule->GetWheelCollider(*vehicle, slot))
                    wheels.push_back(wheel);
            }
        }
        for (Collider* wheel : wheels)
            wheel->ReleaseShape();
    }
    if (inScene && body->getScene() != nullptr)
        body->getScene()->removeActor(*body, true);
    body->userData = nullptr;
    body->release();
    inScene = false;
    if (rehomeColliders)
    {
        for (Collider* collider : colliders)
            collider->RecreateIgnoringRigidbody(*this);
        for (Collider* wheel : wheels)
            wheel->RecreateIgnoringRigidbody(*this);
    }
    UnlinkInterpolatedRigidbody(*this);
    appliedCollisionDetection = m_CollisionDetection;
    appliedDetectCollisions = m_DetectCollisions;
    RemoveRigidbodyDepth(*this);
}

void Rigidbody::UpdateDepthList()
{
    RemoveRigidbodyDepth(*this);
    Transform* transform = RigidbodyDetail::TransformOf(GetGameObject());
    if (inScene && transform != nullptr)
        SetRigidbodyDepth(transform->GetDepth(), *this);
}

void Rigidbody::AddNonConvexMeshCollider(RigidbodyColliderNode& node)
{
    if (&node == &nonConvexMeshColliders)
        return;
    node.Unlink();
    node.next = nonConvexMeshColliders.next;
    node.previous = &nonConvexMeshColliders;
    nonConvexMeshColliders.next->previous = &node;
    nonConvexMeshColliders.next = &node;
}

void Rigidbody::UnlinkNonConvexMeshColliders()
{
    while (nonConvexMeshColliders.next != &nonConvexMeshColliders)
        nonConvexMeshColliders.next->Unlink();
}

void Rigidbody::NotifyVehicle()
{
    if (vehicleIndex == -1)
        return;
    if (PhysicsRuntimeInterface* wheelModule = GetPhysicsRuntimeInterface())
        wheelModule->FlagVehicleChanged(static_cast<uint32_t>(vehicleIndex));
}

void Rigidbody::TellVehicleMass()
{
    if (vehicle == nullptr)
        return;
    if (PhysicsRuntimeInterface* wheelModule = GetPhysicsRuntimeInterface())
        wheelModule->UpdateVehicleSprungMasses(*vehicle, m_Mass);
}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    if (pxBody == nullptr)
        return;
    const bool current = (pxBody->getRigidBodyFlags() & PhysicsKit::kRigidBodyKinematic) != 0;
    if (current == kinematic)
        return;
    std::vector<Collider*> meshColliders;
    for (RigidbodyColliderNode* node = nonConvexMeshColliders.next; node != &nonConvexMeshColliders; node = node->next)
        meshColliders.push_back(node->owner);
    // A non-convex mesh may only simulate on a kinematic body: each rebuild sees the new state.
    if (kinematic)
    {
        pxBody->setRigidBodyFlag(PhysicsKit::kRigidBodyKinematic, true);
        if (inScene)
            for (Collider* collider : meshColliders)
                collider->RecreateIfActive();
    }
    else
    {
        if (inScene)
            for (Collider* collider : meshColliders)
                collider->RecreateIfActive();
        if (pxBody != nullptr)
            pxBody->setRigidBodyFlag(PhysicsKit::kRigidBodyKinematic, false);
    }
    if (pxBody == nullptr)
        return;
    UpdateInterpolationRecord();
    UpdateMassDistribution();
    poseFlags &= ~kPoseKinematicTargetPending;
    m_IsKinematic = (pxBody->getRigidBodyFlags() & PhysicsKit::kRigidBodyKinematic) != 0;
    if (!m_IsKinematic)
        WakeUp();
}

bool Rigidbody::GetUseGravity() const
{
    return pxBody != nullptr ? !pxBody->isGravityDisabled() : m_UseGravity;
}

void Rigidbody::SetUseGravity(bool use)
{
    if (use && !m_UseGravity)
        WakeUp();
    if (pxBody != nullptr)
        pxBody->setGravityDisabled(!use);
    m_UseGravity = use;
}

float Rigidbody::GetDrag() const
{
    return pxBody != nullptr ? pxBody->getLinearDamping() : m_Drag;
}

void Rigidbody::SetDrag(float drag)
{
    m_Drag = drag;
    if (pxBody != nullptr)
        pxBody->setLinearDamping(drag);
}

float Rigidbody::GetAngularDrag() const
{
    return pxBody != nullptr ? pxBody->getAngularDamping() : m_AngularDrag;
}

void Rigidbody::SetAngularDrag(float drag)
{
    m_AngularDrag = drag;
    if (pxBody != nullptr)
        pxBody->setAngularDamping(drag);
}

void Rigidbody::SetInterpolation(uint8_t mode)
{
    m_Interpolate = mode;
    UpdateInterpolationRecord();
}

void Rigidbody::UpdateInterpolationRecord()
{
    if (pxBody != nullptr && inScene && m_Interpolate != 0)
    {
        if (!interpolationLinked)
        {
            previousPosition = Vector3f(0.0f, 0.0f, 0.0f);
            previousRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
            // Nothing to blend from until the next step records the pose before it.
            skipInterpolation = true;
            LinkInterpolatedRigidbody(*this);
        }
    }
    else
    {
        UnlinkInterpolatedRigidbody(*this);
    }
}

void Rigidbody::MessageInterestChanged(uint32_t combinedMask)
{
    UpdateContactReporting(combinedMask);
}

void Rigidbody::UpdateContactReporting(uint32_t mask)
{
    if (pxBody == nullptr)
        return;
    const uint32_t report = Collider::ContactReportCode(mask);
    if ((mask & kListenerTriggerStay) != 0)
    {
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->GetEventRecords().PromoteTriggerPairsOfRigidbody(*this);
    }
    PhysicsKit::KitShape* batch[8];
    const uint32_t count = pxBody->getNbShapes();
    for (uint32_t start = 0; start < count; start += 8)
    {
        const uint32_t got = pxBody->getShapes(batch, 8, start);
        for (uint32_t i = 0; i < got; ++i)
        {
            PhysicsKit::KitFilterData data = batch[i]->getSimulationFilterData();
            data.word0 = (report << 8) | (data.word0 & 0xFFu);
            batch[i]->setSimulationFilterData(data);
        }
    }
}

float Rigidbody::GetKitMass() const
{
    return pxBody != nullptr ? pxBody->getMass() : m_Mass;
}

void Rigidbody::ApplyMass()
{
    m_Mass = RigidbodyDetail::ClampedMass(m_Mass);
    if (pxBody == nullptr)
        return;
    if (implicitInertiaTensor)
        UpdateMassDistribution();
    else
        pxBody->setMass(m_Mass);
    TellVehicleMass();
}

void Rigidbody::SetMass(float mass)
{
    m_Mass = RigidbodyDetail::ClampedMass(mass);
    ApplyMass();
}

void Rigidbody::SetDensity(float density)
{
    if (pxBody != nullptr)
        pxBody->updateMassAndInertia(density);
}

Vector3f Rigidbody::GetCenterOfMass() const
{
    return pxBody != nullptr ? pxBody->getCMassLocalPose().p : Vector3f(0.0f, 0.0f, 0.0f);
}

void Rigidbody::SetCenterOfMass(const Vector3f& centre)
{
    if (pxBody == nullptr)
        return;
    pxBody->setCMassLocalPose(PhysicsKit::KitPose(centre, pxBody->getCMassLocalPose().q));
    implicitCenterOfMass = false;
    UpdateMassDistribution();
    TellVehicleMass();
}

Quaternionf Rigidbody::GetInertiaTensorRotation() const
{
    return pxBody != nullptr ? pxBody->getCMassLocalPose().q : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

void Rigidbody::SetInertiaTensorRotation(const Quaternionf& rotation)
{
    implicitInertiaTensor = false;
    if (pxBody == nullptr)
        return;
    pxBody->setCMassLocalPose(PhysicsKit::KitPose(pxBody->getCMassLocalPose().p, rotation));
    TellVehicleMass();
}

Vector3f Rigidbody::GetInertiaTensor() const
{
    return pxBody != nullptr ? pxBody->getMassSpaceInertiaTensor() : Vector3f(1.0f, 1.0f, 1.0f);
}

void Rigidbody::SetInertiaTensor(const Vector3f& tensor)
{
    implicitInertiaTensor = false;
    if (!RigidbodyDetail::TensorIsPositive(tensor))
    {
        RigidbodyDetail::LogBodyError(RigidbodyDetail::kInertiaTensorTooSmall, *this);
        return;
    }
    if (pxBody != nullptr)
        pxBody->setMassSpaceInertiaTensor(tensor);
}

void Rigidbody::ResetCenterOfMass()
{
    implicitCenterOfMass = true;
    UpdateMassDistribution();
}

void Rigidbody::ResetInertiaTensor()
{
    implicitInertiaTensor = true;
    UpdateMassDistribution();
}

void Rigidbody::UpdateMassDistribution()
{
    if (pxBody == nullptr)
        return;
    if (m_IsKinematic)
    {
        pxBody->setMass(m_Mass);
        return;
    }
    if (!implicitInertiaTensor && !implicitCenterOfMass)
    {
        TellVehicleMass();
        return;
    }
    bool simulated = false;
    const uint32_t count = pxBody->getNbShapes();
    PhysicsKit::KitShape* batch[8];
    for (uint32_t start = 0; start < count && !simulated; start += 8)
    {
        const uint32_t got = pxBody->getShapes(batch, 8, start);
        for (uint32_t i = 0; i < got && !simulated; ++i)
            simulated = (batch[i]->getFlags() & PhysicsKit::kShapeTrigger) == 0;
    }
    if (simulated)
    {
        const PhysicsKit::KitPose frame = pxBody->getCMassLocalPose();
        const Vector3f tensor = pxBody->getMassSpaceInertiaTensor();
        if (!pxBody->setMassAndUpdateInertia(m_Mass, implicitCenterOfMass ? nullptr : &frame.p))
        {
            // The kit's own fallback for shapes it cannot measure.
            pxBody->setMass(1.0f);
            pxBody->setMassSpaceInertiaTensor(Vector3f(1.0f, 1.0f, 1.0f));
        }
        if (!implicitInertiaTensor)
        {
            pxBody->setCMassLocalPose(PhysicsKit::KitPose(pxBody->getCMassLocalPose().p, frame.q));
            pxBody->setMassSpaceInertiaTensor(tensor);
        }
        TellVehicleMass();
        if (m_Constraints != 0)
            ApplyConstraints();
        return;
    }
    if (implicitCenterOfMass)
        pxBody->setCMassLocalPose(PhysicsKit::KitPose(Vector3f(0.0f, 0.0f, 0.0f), pxBody->getCMassLocalPose().q));
    if (implicitInertiaTensor)
    {
        pxBody->setMass(m_Mass);
        pxBody->setMassSpaceInertiaTensor(Vector3f(1.0f, 1.0f, 1.0f));
        if (m_Constraints != 0)
            ApplyConstraints();
    }
    TellVehicleMass();
}

void Rigidbody::SetConstraints(int32_t constraints)
{
    if (constraints == m_Constraints)
        return;
    if ((m_Constraints & ~constraints) != 0)
        WakeUp();
    m_Constraints = constraints;
    UpdateMassDistribution();
}

void Rigidbody::SetFreezeRotation(bool freeze)
{
    SetConstraints(freeze ? (m_Constraints | 112) : (m_Constraints & ~112));
}

void Rigidbody::ApplyConstraints()
{
    Transform* transform = RigidbodyDetail::TransformOf(GetGameObject());
    if (pxBody == nullptr || transform == nullptr || m_Constraints == 0)
        return;
    using TransformPoseMath::Rotate;
    const PhysicsKit::KitPose massFrame = pxBody->getCMassLocalPose();
    const PhysicsKit::KitPose bodyPose = pxBody->getGlobalPose();
    const Quaternionf massRotation = bodyPose.q * massFrame.q;
    Vector3f fromTransform = transform->GetPosition() + Rotate(transform->GetRotation(), massFrame.p);
    const Vector3f fromBody = bodyPose.p + Rotate(bodyPose.q, massFrame.p);
    Vector3f velocity = pxBody->getLinearVelocity();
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
        pxBody->setLinearVelocity(velocity, false);
    if ((m_Constraints & 112) != 0)
    {
        Vector3f spin = Rotate(Conjugate(massRotation), pxBody->getAngularVelocity());
        Vector3f inertia = pxBody->getMassSpaceInertiaTensor();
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
            pxBody->setMassSpaceInertiaTensor(inertia);
            if (!m_IsKinematic)
                pxBody->setAngularVelocity(Rotate(massRotation, spin), true);
        }
    }
    pxBody->setGlobalPose(PhysicsKit::KitPose(centre - Rotate(bodyPose.q, massFrame.p), bodyPose.q), false);
}

void Rigidbody::SyncPoseFromTransform()
{
    Transform* transform = RigidbodyDetail::TransformOf(GetGameObject());
    if (pxBody == nullptr || transform == nullptr)
        return;
    const PhysicsKit::KitPose pose(transform->GetPosition(), transform->GetRotation());
    if (m_IsKinematic)
    {
        poseFlags |= kPoseKinematicTargetPending;
        if (inScene)
            pxBody->setKinematicTarget(pose);
    }
    pxBody->setGlobalPose(pose, true);
}

void Rigidbody::OnTransformChanged(uint32_t mask)
{
    if (pxBody == nullptr)
        return;
    // The step's write-back moves transforms to the kit's poses: an awake body already has them.
    if (!Collider::GetTransformMessagesEnabled() && !m_IsKinematic && !pxBody->isSleeping())
        return;
    Transform* transform = RigidbodyDetail::TransformOf(GetGameObject());
    if (transform == nullptr)
        return;
    if ((mask & kColliderChangeParent) != 0)
        UpdateDepthList();
    PhysicsKit::KitPose pose = pxBody->getGlobalPose();
    const bool both = (mask & (kColliderChangePosition | kColliderChangeRotation)) ==
                      (kColliderChangePosition | kColliderChangeRotation);
    const bool animated = (mask & 0x20u) != 0;
    if (both || (mask & (kColliderChangeScale | kColliderChangeParent)) != 0)
        pose = PhysicsKit::KitPose(transform->GetPosition(), transform->GetRotation());
    else if ((mask & kColliderChangeRotation) != 0)
        pose.q = transform->GetRotation();
    else if ((mask & kColliderChangePosition) != 0)
        pose.p = transform->GetPosition();
    else
        return;
    if (m_IsKinematic)
    {
        if (!animated)
            pxBody->setGlobalPose(pose, true);
        if (inScene)
            pxBody->setKinematicTarget(pose);
        poseFlags |= kPoseKinematicTargetPending;
        return;
    }
    pxBody->setGlobalPose(pose, true);
    skipInterpolation = true;
}

void Rigidbody::OnAnimatorMoveBuiltin(RootMotionData& motion)
{
    if (pxBody == nullptr || motion.handled)
        return;
    using TransformPoseMath::Rotate;
    const Vector3f delta(motion.deltaPosition[0], motion.deltaPosition[1], motion.deltaPosition[2]);
    const Quaternionf target(motion.targetRotation[0], motion.targetRotation[1], motion.targetRotation[2],
                             motion.targetRotation[3]);
    if (m_IsKinematic)
    {
        const PhysicsKit::KitPose pose = pxBody->getGlobalPose();
        const Vector3f position = pose.p + delta;
        if (inScene)
            SetKinematicTargetPosition(position);
        poseFlags &= ~kPoseKinematicTargetPending;
        pxBody->setGlobalPose(PhysicsKit::KitPose(position, pose.q), true);
        SetRotation(target);
        motion.handled = true;
        return;
    }
    const Quaternionf rotation = pxBody->getGlobalPose().q;
    const TimeManager* time = GetTimeManager();
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    const float inverse = deltaTime > 1e-5f ? 1.0f / deltaTime : 1.0f;
    const Vector3f animated = Rotate(Conjugate(rotation), delta * inverse);
    const Vector3f own = Rotate(Conjugate(rotation), pxBody->getLinearVelocity());
    const float weight = motion.gravityWeight;
    const Vector3f local(animated.x, own.y * weight + animated.y * (1.0f - weight), animated.z);
    if (!pxBody->isGravityDisabled() && inScene)
    {
        // The animation's vertical motion replaces gravity by the part it takes over.
        const PhysicsManager* manager = GetPhysicsManager();
        const Vector3f gravity = manager != nullptr ? manager->GetGravity() : Vector3f(0.0f, 0.0f, 0.0f);
        const Vector3f force = gravity * -(1.0f - weight);
        if (TakesForce(force))
            pxBody->addForce(force, PhysicsKit::kForceModeForce, true);
    }
    pxBody->setLinearVelocity(RigidbodyDetail::WithoutFrozen(Rotate(rotation, local), m_Constraints, 2), true);
    MoveRotation(target);
    motion.handled = true;
}

void Rigidbody::WakeUp()
{
    if (pxBody != nullptr && !m_IsKinematic && (pxBody->getRigidBodyFlags() & PhysicsKit::kRigidBodyKinematic) == 0 &&
        pxBody->getScene() != nullptr && pxBody->isSleeping())
        pxBody->wakeUp();
}

void Rigidbody::Sleep()
{
    if (pxBody != nullptr)
        pxBody->putToSleep();
}

Vector3f Rigidbody::GetVelocity() const
{
    return pxBody != nullptr ? pxBody->getLinearVelocity() : Vector3f(0.0f, 0.0f, 0.0f);
}

void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    if (pxBody != nullptr)
        pxBody->setLinearVelocity(RigidbodyDetail::WithoutFrozen(velocity, m_Constraints, 2), true);
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    return pxBody != nullptr ? pxBody->getAngularVelocity() : Vector3f(0.0f, 0.0f, 0.0f);
}

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (pxBody != nullptr)
        pxBody->setAngularVelocity(RigidbodyDetail::WithoutFrozen(velocity, m_Constraints, 16), true);
}

bool Rigidbody::IsSleeping() const
{
    return pxBody == nullptr || pxBody->isSleeping();
}

float Rigidbody::GetSleepThreshold() const
{
    return pxBody != nullptr ? pxBody->getSleepThreshold() : 0.0f;
}

void Rigidbody::SetSleepThreshold(float threshold)
{
    if (pxBody != nullptr)
        pxBody->setSleepThreshold(threshold);
}

float Rigidbody::GetMaxAngularVelocity() const
{
    return pxBody != nullptr ? pxBody->getMaxAngularVelocity() : 0.0f;
}

void Rigidbody::SetMaxAngularVelocity(float velocity)
{
    if (pxBody != nullptr)
        pxBody->setMaxAngularVelocity(velocity);
}

float Rigidbody::GetMaxDepenetrationVelocity() const
{
    return pxBody != nullptr ? pxBody->getMaxDepenetrationVelocity() : 0.0f;
}

void Rigidbody::SetMaxDepenetrationVelocity(float velocity)
{
    if (pxBody != nullptr)
        pxBody->setMaxDepenetrationVelocity(velocity);
}

namespace RigidbodyDetail
{
// The body's position (0) and velocity (1) iteration counts; 0 without a body.
void IterationCounts(const PhysicsKit::KitRigidDynamic* body, uint32_t counts[2])
{
    counts[0] = 0;
    counts[1] = 0;
    if (body != nullptr)
        body->getSolverIterationCounts(counts[0], counts[1]);
}

// One of the two counts, clamped to the kit's range; the other stays.
void SetIterationCount(PhysicsKit::KitRigidDynamic* body, int which, int32_t iterations)
{
    if (body == nullptr)
        return;
    uint32_t counts[2];
    IterationCounts(body, counts);
    counts[which] = ClampedIterations(iterations);
    body->setSolverIterationCounts(counts[0], counts[1]);
}
} // namespace RigidbodyDetail

int32_t Rigidbody::GetSolverIterations() const
{
    uint32_t counts[2];
    RigidbodyDetail::IterationCounts(pxBody, counts);
    return static_cast<int32_t>(counts[0]);
}

void Rigidbody::SetSolverIterations(int32_t iterations)
{
    RigidbodyDetail::SetIterationCount(pxBody, 0, iterations);
}

int32_t Rigidbody::GetSolverVelocityIterations() const
{
    uint32_t counts[2];
    RigidbodyDetail::IterationCounts(pxBody, counts);
    return static_cast<int32_t>(counts[1]);
}

void Rigidbody::SetSolverVelocityIterations(int32_t iterations)
{
    RigidbodyDetail::SetIterationCount(pxBody, 1, iterations);
}

bool Rigidbody::TakesForce(const Vector3f& vector) const
{
    if (pxBody == nullptr || !inScene)
        return false;
    // NaN compares unequal to zero and so reaches the kit, which refuses it.
    if (std::fabs(vector.x) == 0.0f && std::fabs(vector.y) == 0.0f && std::fabs(vector.z) == 0.0f)
        return false;
    return (pxBody->getRigidBodyFlags() & PhysicsKit::kRigidBodyKinematic) == 0;
}

namespace RigidbodyDetail
{
// The force modes of the force operations: the mass-independent ones become their mass-scaled
// counterparts with the stored mass.
PhysicsKit::KitForceMode ForceModeOf(int32_t mode, float storedMass, Vector3f& force)
{
    const PhysicsKit::KitForceMode kitMode = KitModeOf(mode);
    if (kitMode == PhysicsKit::kForceModeVelocityChange)
    {
        force = force * storedMass;
        return PhysicsKit::kForceModeImpulse;
    }
    if (kitMode == PhysicsKit::kForceModeAcceleration)
    {
        force = force * storedMass;
        return PhysicsKit::kForceModeForce;
    }
    return kitMode;
}
} // namespace RigidbodyDetail

void Rigidbody::AddForce(const Vector3f& force, int32_t mode)
{
    if (!TakesForce(force))
        return;
    Vector3f scaled = force;
    const PhysicsKit::KitForceMode kitMode = RigidbodyDetail::ForceModeOf(mode, m_Mass, scaled);
    pxBody->addForce(scaled, kitMode, true);
}

void Rigidbody::AddRelativeForce(const Vector3f& force, int32_t mode)
{
    if (!TakesForce(force))
        return;
    Vector3f scaled = force;
    const PhysicsKit::KitForceMode kitMode = RigidbodyDetail::ForceModeOf(mode, m_Mass, scaled);
    PhysicsKit::AddLocalForceAtLocalPosition(*pxBody, scaled, pxBody->getCMassLocalPose().p, kitMode, true);
}

void Rigidbody::AddTorque(const Vector3f& torque, int32_t mode)
{
    if (!TakesForce(torque))
        return;
    pxBody->addTorque(torque, RigidbodyDetail::KitModeOf(mode), true);
}

void Rigidbody::AddRelativeTorque(const Vector3f& torque, int32_t mode)
{
    if (!TakesForce(torque))
        return;
    pxBody->addTorque(TransformPoseMath::Rotate(pxBody->getGlobalPose().q, torque), RigidbodyDetail::KitModeOf(mode), true);
}

void Rigidbody::AddForceAtPosition(const Vector3f& force, const Vector3f& position, int32_t mode)
{
    if (!TakesForce(force))
        return;
    Vector3f scaled = force;
    const PhysicsKit::KitForceMode kitMode = RigidbodyDetail::ForceModeOf(mode, m_Mass, scaled);
    PhysicsKit::AddForceAtPosition(*pxBody, scaled, position, kitMode, true);
}

Vector3f Rigidbody::ClosestPointOnBounds(const Vector3f& point, float* squaredDistance) const
{
    float best = std::numeric_limits<float>::infinity();
    Vector3f closest = GetWorldCenterOfMass();
    const uint32_t count = pxBody != nullptr ? pxBody->getNbShapes() : 0;
    if (count == 0)
    {
        best = SqrMagnitude(point - closest);
    }
    else
    {
        std::vector<PhysicsKit::KitShape*> shapes(count, nullptr);
        pxBody->getShapes(shapes.data(), count, 0);
        const PhysicsKit::KitPose bodyPose = pxBody->getGlobalPose();
        for (PhysicsKit::KitShape* shape : shapes)
        {
            const PhysicsKit::KitPose pose = bodyPose.transform(shape->getLocalPose());
            const PhysicsKit::KitBounds bounds = PhysicsKit::GetWorldBounds(shape->getGeometry().any(), pose, 1.0f);
            const Vector3f onBox(std::clamp(point.x, bounds.minimum.x, bounds.maximum.x),
                                 std::clamp(point.y, bounds.minimum.y, bounds.maximum.y),
                                 std::clamp(point.z, bounds.minimum.z, bounds.maximum.z));
            const float distance = SqrMagnitude(point - onBox);
            if (distance < best)
            {
                best = distance;
                closest = onBox;
            }
        }
    }
    if (squaredDistance != nullptr)
        *squaredDistance = best;
    return closest;
}

void Rigidbody::AddExplosionForce(float explosionForce, const Vector3f& explosionPosition, float explosionRadius,
                                  float upwardsModifier, int32_t mode)
{
    if (pxBody == nullptr || !inScene)
        return;
    const Vector3f source(explosionPosition.x, explosionPosition.y - upwardsModifier, explosionPosition.z);
    float squared = 0.0f;
    Vector3f closest = ClosestPointOnBounds(explosionPosition, &squared);
    if (upwardsModifier != 0.0f)
        closest = ClosestPointOnBounds(source);
    float falloff = 1.0f;
    if (explosionRadius > 1e-5f)
        falloff = 1.0f - std::clamp(std::sqrt(squared) / explosionRadius, 0.0f, 1.0f);
    Vector3f direction = closest - source;
    const float length = Magnitude(direction);
    if (length > 1e-5f)
    {
        direction = direction / length;
    }
    else
    {
        // Inside the bounds: away from the source through the centre of mass, stronger farther out.
        direction = GetWorldCenterOfMass() - source;
        if (!(Magnitude(direction) > 1e-5f))
            direction = Vector3f(0.0f, 1.0f, 0.0f);
    }
    const Vector3f force = direction * falloff * explosionForce;
    if (!TakesForce(force))
        return;
    Vector3f scaled = force;
    const PhysicsKit::KitForceMode kitMode = RigidbodyDetail::ForceModeOf(mode, m_Mass, scaled);
    PhysicsKit::AddForceAtPosition(*pxBody, scaled, closest, kitMode, true);
}

Vector3f Rigidbody::GetPointVelocity(const Vector3f& worldPoint) const
{
    return pxBody != nullptr ? PhysicsKit::GetVelocityAtPosition(*pxBody, worldPoint) : Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f Rigidbody::GetRelativePointVelocity(const Vector3f& relativePoint) const
{
    if (pxBody == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return PhysicsKit::GetVelocityAtPosition(*pxBody, pxBody->getGlobalPose().p + relativePoint);
}

Vector3f Rigidbody::GetWorldCenterOfMass() const
{
    if (pxBody == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return pxBody->getGlobalPose().transform(pxBody->getCMassLocalPose().p);
}

Vector3f Rigidbody::GetPosition() const
{
    return pxBody != nullptr ? pxBody->getGlobalPose().p : Vector3f(0.0f, 0.0f, 0.0f);
}

Quaternionf Rigidbody::GetRotation() const
{
    return pxBody != nullptr ? pxBody->getGlobalPose().q : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

bool Rigidbody::IsUnitRotation(const Quaternionf& rotation) const
{
    const bool finite = std::isfinite(rotation.x) && std::isfinite(rotation.y) && std::isfinite(rotation.z) &&
                        std::isfinite(rotation.w);
    if (finite && std::fabs(Magnitude(rotation) - 1.0f) < 0.01f)
        return true;
    RigidbodyDetail::LogBodyError(RigidbodyDetail::kRotationNotUnit, *this);
    return false;
}

void Rigidbody::SetKinematicTargetPosition(const Vector3f& position)
{
    PhysicsKit::KitPose target;
    if (!pxBody->getKinematicTarget(target))
        target = pxBody->getGlobalPose();
    target.p = position;
    pxBody->setKinematicTarget(target);
}

void Rigidbody::SetKinematicTargetRotation(const Quaternionf& rotation)
{
    PhysicsKit::KitPose target;
    if (!pxBody->getKinematicTarget(target))
        target = pxBody->getGlobalPose();
    target.q = rotation;
    pxBody->setKinematicTarget(target);
}

void Rigidbody::SetPosition(const Vector3f& position)
{
    if (pxBody == nullptr)
        return;
    PhysicsKit::KitPose pose = pxBody->getGlobalPose();
    pose.p = position;
    if (m_IsKinematic)
    {
        if (inScene)
            SetKinematicTargetPosition(position);
        poseFlags &= ~kPoseKinematicTargetPending;
    }
    else if (interpolationLinked)
    {
        skipInterpolation = true;
    }
    pxBody->setGlobalPose(pose, true);
}

void Rigidbody::SetRotation(const Quaternionf& given)
{
    if (pxBody == nullptr || !IsUnitRotation(given))
        return;
    // The kit holds rotations to a tighter length than the check above.
    const Quaternionf rotation = Normalize(given);
    PhysicsKit::KitPose pose = pxBody->getGlobalPose();
    pose.q = rotation;
    if (m_IsKinematic)
    {
        if (inScene)
            SetKinematicTargetRotation(rotation);
        poseFlags &= ~kPoseKinematicTargetPending;
    }
    else if (interpolationLinked)
    {
        skipInterpolation = true;
    }
    pxBody->setGlobalPose(pose, true);
}

void Rigidbody::MovePosition(const Vector3f& position)
{
    if (pxBody == nullptr)
        return;
    if (m_IsKinematic)
    {
        if (inScene)
            SetKinematicTargetPosition(position);
        poseFlags &= ~kPoseKinematicTargetPending;
        return;
    }
    PhysicsKit::KitPose pose = pxBody->getGlobalPose();
    pose.p = position;
    pxBody->setGlobalPose(pose, true);
}

void Rigidbody::MoveRotation(const Quaternionf& given)
{
    if (pxBody == nullptr || !IsUnitRotation(given))
        return;
    const Quaternionf rotation = Normalize(given);
    if (m_IsKinematic)
    {
        if (inScene)
            SetKinematicTargetRotation(rotation);
        poseFlags &= ~kPoseKinematicTargetPending;
        return;
    }
    PhysicsKit::KitPose pose = pxBody->getGlobalPose();
    pose.q = rotation;
    pxBody->setGlobalPose(pose, true);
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
    // Rebuilding detaches each shape from the body: collect the colliders first.
    std::vector<Collider*> colliders;
    CollectShapeColliders(colliders);
    for (Collider* collider : colliders)
        collider->RecreateShape();
}
