#include "Runtime/Physics/Collider.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicMaterialReference.h"
#include "Runtime/Physics/PhysicsFilter.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsRuntimeInterface.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SceneQueryFilter.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
const char* const kColliderSource = "Runtime/Physics/Collider";
const char* const kCouldNotCreateActor =
    "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?";
const char* const kNonFinitePose =
    "Infinity or NaN floating point numbers appear when calculating the transform matrix for a Collider. ";

constinit bool g_ColliderTransformMessagesEnabled = true;

void LogColliderError(const char* message, const Collider& collider)
{
    EmitLogMessage(message, 0, kColliderSource, 0, kLogModeError, collider.GetInstanceID(), 0, 0);
}

// The game object's layer and the contact-report code of the masks in filter word 0.
uint32_t FilterWordZero(const GameObject& gameObject, uint32_t listenerMask)
{
    return (Collider::ContactReportCode(listenerMask) << 8) | (gameObject.GetLayer() & 0xFFu);
}

bool IsFinitePose(const PhysicsKit::KitPose& pose)
{
    const float values[7] = {pose.q.x, pose.q.y, pose.q.z, pose.q.w, pose.p.x, pose.p.y, pose.p.z};
    for (float value : values)
    {
        if (!std::isfinite(value))
            return false;
    }
    return true;
}

Rigidbody* FirstQualifyingBody(const GameObject* gameObject, const Rigidbody* ignoredBody)
{
    if (gameObject == nullptr)
        return nullptr;
    Rigidbody* body = static_cast<Rigidbody*>(gameObject->FindComponentOfType(g_RigidbodyClassRecord));
    if (body == nullptr || body == ignoredBody || !gameObject->IsActive())
        return nullptr;
    return body;
}

void ForgetTriggerPairs(const Collider& collider)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->GetEventRecords().ForgetTriggerPairsOfCollider(collider);
}

void HandleLayersChanged(Object* receiver, int, MessageData*)
{
    static_cast<Collider*>(receiver)->RefreshLayerFilter();
}

void HandleForceRecreate(Object* receiver, int, MessageData*)
{
    static_cast<Collider*>(receiver)->RecreateIfActive();
}

void HandleColliderTransformChanged(Object* receiver, int, MessageData* data)
{
    if (!g_ColliderTransformMessagesEnabled)
        return;
    const uint32_t flags = data != nullptr ? static_cast<uint32_t>(data->data) : kColliderChangeAll;
    static_cast<Collider*>(receiver)->TransformChanged(flags);
}
} // namespace

Collider::Collider(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_Material(0), m_Shape(nullptr), m_IsTrigger(false), m_Enabled(true),
      m_ContactOffset(0.0f), m_Identity(0)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        m_ContactOffset = manager->GetDefaultContactOffset();
    m_Identity = AllocateColliderIdentity(this);
}

Collider::~Collider()
{
    if (m_Shape != nullptr)
        ReleaseShape();
    ReleaseColliderIdentity(m_Identity);
}

void Collider::InitializeClass()
{
    MessageTable& table = GetMessageTable();
    table.RegisterCallback(g_ColliderClassRecord, kOnLayersChanged, &HandleLayersChanged, nullptr);
    table.RegisterCallback(g_ColliderClassRecord, kForceRecreateCollider, &HandleForceRecreate, nullptr);
    table.RegisterCallback(g_ColliderClassRecord, kOnTransformChanged, &HandleColliderTransformChanged,
                           kOnTransformChanged.parameterType);
}

const ClassRecord* Collider::GetClassRecord() const
{
    return &g_ColliderClassRecord;
}

template<class TransferFunction>
void Collider::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    if (SupportsMaterial())
    {
        PhysicMaterialReference material = {m_Material};
        transfer.Transfer(material, "m_Material");
        if constexpr (TransferFunction::kIsReading)
            m_Material = material.instanceID;
    }
    if (SupportsIsTrigger())
        transfer.Transfer(m_IsTrigger, "m_IsTrigger");
    transfer.Transfer(m_Enabled, "m_Enabled", kMetaFlagHidden | kMetaFlagBoolean);
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Collider);

void Collider::SerializeRemap(PPtrRemapper& transfer)
{
    Component::SerializeRemap(transfer);
    if (!SupportsMaterial())
        return;
    PhysicMaterialReference material = {m_Material};
    transfer.Transfer(material, "m_Material");
    if (transfer.IsWritingBack())
        m_Material = material.instanceID;
}

uint32_t Collider::ContactReportCode(uint32_t listenerMask)
{
    if ((listenerMask & 1u) != 0)
        return kContactReportWithStay;
    if ((listenerMask & 2u) != 0)
        return kContactReportEnterExit;
    return 0;
}

void Collider::SetTransformMessagesEnabled(bool enabled)
{
    g_ColliderTransformMessagesEnabled = enabled;
}

bool Collider::GetTransformMessagesEnabled()
{
    return g_ColliderTransformMessagesEnabled;
}

Transform* Collider::GetOwnTransform() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
}

void Collider::AfterLoad(int32_t mode)
{
    Component::AfterLoad(mode);
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive() || !m_Enabled)
    {
        ReleaseShape();
        return;
    }
    if (m_Shape != nullptr)
    {
        if (SupportsMaterial())
            SetMaterial(m_Material);
        SetIsTrigger(m_IsTrigger);
    }
    CreateShapeIfActive();
    UpdateAttachedRigidbodyMass();
}

void Collider::WillDestroyComponent()
{
    ForgetTriggerPairs(*this);
    // The colliders this one ignored have their pairs filtered again without it.
    const dynamic_array<uint32_t> ignored = TakeIgnoredIdentities(m_Identity);
    for (uint32_t other : ignored)
    {
        Collider* collider = GetColliderFromIdentity(other);
        if (collider != nullptr && collider != this && collider->m_Shape != nullptr)
            collider->m_Shape->setSimulationFilterData(collider->m_Shape->getSimulationFilterData());
        SetIgnoringIdentity(other, m_Identity, false);
    }
    ReleaseShape();
}

void Collider::Deactivate(int mode)
{
    (void)mode;
    ForgetTriggerPairs(*this);
    ReleaseShape();
}

void Collider::SetEnabled(bool enabled)
{
    if (m_Enabled == enabled)
        return;
    m_Enabled = enabled;
    if (!enabled)
        ForgetTriggerPairs(*this);
    ReleaseShape();
    CreateShapeIfActive();
}

void Collider::MessageInterestChanged(uint32_t combinedMask)
{
    if (m_Shape == nullptr || HasAttachedRigidbody())
        return;
    if ((combinedMask & kListenerTriggerStay) != 0)
    {
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->GetEventRecords().PromoteTriggerPairsOfCollider(*this);
    }
    PhysicsKit::KitFilterData data = m_Shape->getSimulationFilterData();
    data.word0 = (ContactReportCode(combinedMask) << 8) | (data.word0 & 0xFFu);
    m_Shape->setSimulationFilterData(data);
}

void Collider::SetIsTrigger(bool trigger)
{
    m_IsTrigger = trigger;
    if (m_Shape == nullptr)
        return;
    uint8_t flags = m_Shape->getFlags();
    flags &= static_cast<uint8_t>(~(PhysicsKit::kShapeSimulation | PhysicsKit::kShapeSceneQuery | PhysicsKit::kShapeTrigger));
    if (trigger)
    {
        flags |= PhysicsKit::kShapeSceneQuery | PhysicsKit::kShapeTrigger;
    }
    else
    {
        flags |= PhysicsKit::kShapeSceneQuery;
        const PhysicsKit::KitGeometryType type = m_Shape->getGeometryType();
        const Rigidbody* body = GetAttachedRigidbody();
        const bool meshOnMovingBody = (type == PhysicsKit::kGeometryTriangleMesh || type == PhysicsKit::kGeometryHeightField) &&
                                      body != nullptr && !body->IsKinematic();
        if (!meshOnMovingBody)
            flags |= PhysicsKit::kShapeSimulation;
    }
    m_Shape->setFlags(flags);
    UpdateAttachedRigidbodyMass();
}

Rigidbody* Collider::GetAttachedRigidbody() const
{
    if (m_Shape == nullptr)
        return nullptr;
    PhysicsKit::KitRigidActor* actor = m_Shape->getActor();
    return actor != nullptr ? static_cast<Rigidbody*>(actor->userData) : nullptr;
}

void Collider::GetWorldBounds(Vector3f& center, Vector3f& extents) const
{
    if (m_Shape == nullptr)
    {
        const Transform* transform = GetOwnTransform();
        center = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
        extents = Vector3f(0.0f, 0.0f, 0.0f);
        return;
    }
    const PhysicsKit::KitPose pose = m_Shape->getActor()->getGlobalPose().transform(m_Shape->getLocalPose());
    const PhysicsKit::KitBounds bounds = PhysicsKit::GetWorldBounds(m_Shape->getGeometry().any(), pose, 1.0f);
    center = (bounds.minimum + bounds.maximum) * 0.5f;
    extents = (bounds.maximum - bounds.minimum) * 0.5f;
}

void Collider::ReleaseShape()
{
    if (m_Shape == nullptr)
        return;
    // No wheel may keep the shape as its ground once it is gone.
    if (PhysicsRuntimeInterface* wheelModule = GetPhysicsRuntimeInterface())
        wheelModule->ClearWheelContactsWithCollider(*this);
    PhysicsKit::KitShape* shape = m_Shape;
    m_Shape = nullptr;
    PhysicsKit::KitRigidActor* actor = shape->getActor();
    if (actor->userData != nullptr)
    {
        Rigidbody* body = static_cast<Rigidbody*>(actor->userData);
        actor->detachShape(*shape, true);
        body->UpdateMassDistribution();
    }
    else
    {
        actor->release();
    }
}

void Collider::RecreateShape()
{
    if (m_Shape == nullptr)
        return;
    ReleaseShape();
    CreateShape(nullptr);
}

PhysicsKit::KitShape* Collider::CreateShapeIfActive()
{
    if (m_Shape != nullptr)
        return m_Shape;
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActive() && m_Enabled)
        CreateShape(nullptr);
    return m_Shape;
}

PhysicsKit::KitPose Collider::GetGlobalPose(const Transform& transform) const
{
    return PhysicsKit::KitPose(transform.GetPosition(), transform.GetRotation());
}

void Collider::TransformChanged(uint32_t flags)
{
    if (m_Shape == nullptr || (flags & kColliderChangeParent) == 0)
        return;
    if (m_Shape->getActor()->userData != FindAttachedRigidbody(nullptr))
        RecreateShape();
}

void Collider::ApplyTransformChange(uint32_t flags)
{
    Collider::TransformChanged(flags);
    if (m_Shape == nullptr)
        return;
    if ((flags & kColliderChangeScale) != 0)
        ScaleChanged();
    Rigidbody* body = GetAttachedRigidbody();
    if (body == nullptr)
    {
        UpdateStaticActorPose();
        return;
    }
    if (PlaceOnBody(*body) && !body->IsKinematic())
        body->WakeUp();
    if (body->GetGameObject() != GetGameObject() || (flags & (kColliderChangeScale | kColliderChangeOwn)) != 0)
        UpdateAttachedRigidbodyMass();
}

void Collider::UpdateStaticActorPose()
{
    const Transform* transform = GetOwnTransform();
    if (m_Shape == nullptr || transform == nullptr)
        return;
    m_Shape->getActor()->setGlobalPose(GetGlobalPose(*transform), true);
}

bool Collider::PlaceOnBody(const Rigidbody& body)
{
    const GameObject* bodyObject = body.GetGameObject();
    const Transform* bodyTransform =
        bodyObject != nullptr ? static_cast<Transform*>(bodyObject->GetTransformComponent()) : nullptr;
    PhysicsKit::KitPose local;
    if (bodyTransform == nullptr || !UpdateShapePose(*bodyTransform, local))
        return false;
    m_Shape->setLocalPose(local);
    return true;
}

Rigidbody* Collider::FindAttachedRigidbody(const Rigidbody* ignoredBody) const
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return nullptr;
    if (Rigidbody* own = FirstQualifyingBody(gameObject, ignoredBody))
        return own;
    const Transform* transform = static_cast<Transform*>(gameObject->GetTransformComponent());
    for (const Transform* ancestor = transform != nullptr ? transform->GetParent() : nullptr; ancestor != nullptr;
         ancestor = ancestor->GetParent())
    {
        if (Rigidbody* body = FirstQualifyingBody(ancestor->GetGameObject(), ignoredBody))
            return body;
    }
    return nullptr;
}

void Collider::CreateShapeAndActor(const PhysicsKit::KitGeometry& geometry, Rigidbody* ignoredBody)
{
    PhysicsKit::KitSdk* sdk = GetPhysicsSDK();
    PhysicsKit::KitScene* scene = GetPhysicsScene();
    GameObject* gameObject = GetGameObject();
    if (sdk == nullptr || scene == nullptr || gameObject == nullptr)
        return;
    Rigidbody* body = FindAttachedRigidbody(ignoredBody);
    if (body == nullptr)
    {
        PhysicsKit::KitRigidStatic* actor = sdk->createRigidStatic(PhysicsKit::KitPose());
        if (actor == nullptr)
        {
            LogColliderError(kCouldNotCreateActor, *this);
            return;
        }
        actor->userData = nullptr;
        CreateShapeOnActor(geometry, *actor, 0, false);
        if (m_Shape == nullptr)
        {
            actor->release();
            return;
        }
        UpdateStaticActorPose();
        scene->addActor(*actor);
        MessageInterestChanged(gameObject->GetMessageInterest());
        return;
    }
    body->CreateBody(true);
    PhysicsKit::KitRigidDynamic* actor = body->GetActor();
    if (actor == nullptr)
    {
        LogColliderError(kCouldNotCreateActor, *this);
        return;
    }
    const int32_t mode = body->GetCollisionDetectionMode();
    actor->setRigidBodyFlag(PhysicsKit::kRigidBodyEnableCCD, mode == 1 || mode == 2);
    CreateShapeOnActor(geometry, *actor, mode, !body->GetDetectCollisions());
    if (m_Shape == nullptr)
        return;
    PlaceOnBody(*body);
    body->UpdateMassDistribution();
    body->NotifyShapesChanged();
}

void Collider::CreateShapeOnActor(const PhysicsKit::KitGeometry& geometry, PhysicsKit::KitRigidActor& actor,
                                  int32_t detectionMode, bool collisionsDisabled)
{
    PhysicsKit::KitMaterial* material = KitMaterialOfShape();
    GameObject* gameObject = GetGameObject();
    if (material == nullptr || gameObject == nullptr)
        return;
    m_Shape = actor.createShape(geometry, *material,
                                PhysicsKit::kShapeSimulation | PhysicsKit::kShapeSceneQuery | PhysicsKit::kShapeVisualization);
    if (m_Shape == nullptr)
        return;
    m_Shape->userData = this;

    const bool dynamic = actor.getType() == PhysicsKit::kActorRigidDynamic;
    uint8_t flags = m_Shape->getFlags();
    if (m_IsTrigger)
    {
        flags = static_cast<uint8_t>((flags & ~PhysicsKit::kShapeSimulation) | PhysicsKit::kShapeSceneQuery | PhysicsKit::kShapeTrigger);
    }
    else
    {
        flags = static_cast<uint8_t>((flags | PhysicsKit::kShapeSceneQuery | PhysicsKit::kShapeSimulation) & ~PhysicsKit::kShapeTrigger);
        const PhysicsKit::KitGeometryType type = geometry.getType();
        const bool kinematic = dynamic && (static_cast<PhysicsKit::KitRigidDynamic&>(actor).getRigidBodyFlags() &
                                           PhysicsKit::kRigidBodyKinematic) != 0;
        if ((type == PhysicsKit::kGeometryTriangleMesh || type == PhysicsKit::kGeometryHeightField) && dynamic && !kinematic)
            flags = static_cast<uint8_t>(flags & ~PhysicsKit::kShapeSimulation);
    }

    uint32_t listenerMask = gameObject->GetMessageInterest();
    if (const Rigidbody* body = static_cast<const Rigidbody*>(actor.userData))
    {
        if (const GameObject* bodyObject = body->GetGameObject())
            listenerMask |= bodyObject->GetMessageInterest();
    }
    PhysicsKit::KitFilterData simulation;
    simulation.word0 = FilterWordZero(*gameObject, listenerMask);
    simulation.word1 = m_Identity;
    simulation.word2 = (detectionMode == 1 ? 4u : detectionMode == 2 ? 12u : 0u) | (dynamic ? 2u : 1u) |
                       (collisionsDisabled ? static_cast<uint32_t>(kFilterNeverCollide) : 0u);
    PhysicsKit::KitFilterData query;
    query.word0 = simulation.word0;
    query.word1 = m_Identity;
    m_Shape->setSimulationFilterData(simulation);
    m_Shape->setQueryFilterData(query);
    m_Shape->setFlags(flags);
    m_Shape->setRestOffset(0.0f);
    m_Shape->setContactOffset(m_ContactOffset);
}

bool Collider::UpdateShapePose(const Transform& bodyTransform, PhysicsKit::KitPose& out) const
{
    const Transform* own = GetOwnTransform();
    if (own == nullptr)
        return false;
    const PhysicsKit::KitPose body(bodyTransform.GetPosition(), bodyTransform.GetRotation());
    const PhysicsKit::KitPose local = body.getInverse().transform(GetGlobalPose(*own));
    if (!IsFinitePose(local))
    {
        std::string text = kNonFinitePose;
        GameObject* gameObject = GetGameObject();
        const char* name = gameObject != nullptr ? gameObject->GetName() : "";
        if (name != nullptr && name[0] != '\0')
            text += std::string("Scene hierarchy path \"") + name + "\"";
        LogColliderError(text.c_str(), *this);
        return false;
    }
    out = local;
    return true;
}

void Collider::UpdateAttachedRigidbodyMass()
{
    if (Rigidbody* body = GetAttachedRigidbody())
        body->UpdateMassDistribution();
}

void Collider::RecreateIfActive()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActive() && m_Enabled)
        CreateShape(nullptr);
}

void Collider::RecreateIgnoringRigidbody(Rigidbody& body)
{
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActive() && m_Enabled)
        CreateShape(&body);
}

PhysicsKit::KitMaterial* Collider::KitMaterialOfShape() const
{
    // Without a material of its own (or one the kit refused) a shape takes the kit's first material.
    PhysicsKit::KitMaterial* own = SupportsMaterial() ? FindKitMaterialOf(m_Material) : nullptr;
    return own != nullptr ? own : GetDefaultKitMaterial();
}

void Collider::SetMaterial(int32_t materialInstanceID)
{
    if (!SupportsMaterial())
    {
        char text[160];
        snprintf(text, sizeof(text), "Setting the Material property is not supported for Colliders of type %s.",
                 GetClassRecord()->className);
        LogColliderError(text, *this);
    }
    m_Material = materialInstanceID;
    if (m_Shape == nullptr)
        return;
    PhysicsKit::KitMaterial* material = KitMaterialOfShape();
    if (material != nullptr)
        m_Shape->setMaterials(&material, 1);
}

void Collider::SetContactOffset(float offset)
{
    if (m_Shape == nullptr)
        return;
    if (!(offset > 0.0f))
    {
        LogColliderError("Contact offset must be greater than zero", *this);
        return;
    }
    m_ContactOffset = offset;
    m_Shape->setContactOffset(offset);
}

void Collider::SetCollisionsDisabledFlag(bool disabled)
{
    if (m_Shape == nullptr)
        return;
    PhysicsKit::KitFilterData data = m_Shape->getSimulationFilterData();
    data.word2 = disabled ? (data.word2 | kFilterNeverCollide) : (data.word2 & ~static_cast<uint32_t>(kFilterNeverCollide));
    m_Shape->setSimulationFilterData(data);
}

void Collider::RefreshLayerFilter()
{
    GameObject* gameObject = GetGameObject();
    if (m_Shape == nullptr || gameObject == nullptr)
        return;
    PhysicsKit::KitFilterData simulation = m_Shape->getSimulationFilterData();
    PhysicsKit::KitFilterData query = m_Shape->getQueryFilterData();
    const uint32_t word0 = (simulation.word0 & ~0xFFu) | (gameObject->GetLayer() & 0xFFu);
    simulation.word0 = query.word0 = word0;
    simulation.word1 = query.word1 = m_Identity;
    simulation.word3 = query.word3 = 0;
    m_Shape->setSimulationFilterData(simulation);
    m_Shape->setQueryFilterData(query);
}

void Collider::SetIgnoring(Collider& other, bool ignore)
{
    // Writing the data back, changed or not, makes the kit filter the shape's pairs again.
    if (m_Shape != nullptr)
        m_Shape->setSimulationFilterData(m_Shape->getSimulationFilterData());
    SetIgnoringIdentity(m_Identity, other.m_Identity, ignore);
}

bool Collider::IsIgnoring(const Collider& other) const
{
    return IsIgnoringIdentity(m_Identity, other.m_Identity);
}

void Collider::ClosestPointOnBounds(const Vector3f& point, Vector3f& closest, float& squaredDistance) const
{
    if (m_Shape == nullptr)
    {
        const Transform* transform = GetOwnTransform();
        closest = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
        squaredDistance = SqrMagnitude(point - closest);
        return;
    }
    Vector3f center;
    Vector3f extents;
    GetWorldBounds(center, extents);
    const Vector3f low = center - extents;
    const Vector3f high = center + extents;
    closest = Vector3f(std::clamp(point.x, low.x, high.x), std::clamp(point.y, low.y, high.y),
                       std::clamp(point.z, low.z, high.z));
    squaredDistance = SqrMagnitude(point - closest);
}

bool Collider::Raycast(const Vector3f& origin, const Vector3f& direction, float maxDistance, RaycastHit& hit) const
{
    if (m_Shape == nullptr)
        return false;
    const float distance = std::min(maxDistance, 3.4028235e38f);
    const PhysicsKit::KitPose pose = m_Shape->getActor()->getGlobalPose().transform(m_Shape->getLocalPose());
    PhysicsKit::KitRaycastHit kitHit;
    const uint16_t flags = PhysicsKit::kHitPosition | PhysicsKit::kHitNormal | PhysicsKit::kHitDistance | PhysicsKit::kHitUV;
    const uint32_t count =
        PhysicsKit::RaycastGeometry(origin, direction, m_Shape->getGeometry().any(), pose, distance, flags, 1, &kitHit);
    if (count != 1 || !(kitHit.distance > 0.0f))
        return false;
    FillRaycastHit(kitHit, const_cast<Collider*>(this), hit);
    return true;
}
