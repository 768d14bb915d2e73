#include "Runtime/Physics2D/PhysicsManager2D.h"

#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Effectors/Effector2D.h"
#include "Runtime/Physics2D/Joints/Joint2D.h"
#include "Runtime/Physics2D/ContactTracker2D.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DScriptRecords.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>

namespace PhysicsManager2DDetail
{
Rigidbody2D* BodyOfLink(const Rigidbody2DListLink* link)
{
    return static_cast<Rigidbody2D*>(link->owner);
}

Rigidbody2DPoseRecord* RecordOfLink(Rigidbody2DListLink* link)
{
    // The link is the record's first member.
    return reinterpret_cast<Rigidbody2DPoseRecord*>(link);
}

Transform* TransformOf(const Rigidbody2D& body)
{
    GameObject* gameObject = body.GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
}

// The rotation by angle radians about the world z axis.
Quaternionf RotationAboutZ(float angle)
{
    const float half = angle * 0.5f;
    return Quaternionf(0.0f, 0.0f, sinf(half), cosf(half));
}

bool IsFinitePose(const b2Body& body)
{
    return std::isfinite(body.GetPosition().x) && std::isfinite(body.GetPosition().y) && std::isfinite(body.GetAngle());
}

void EmptyList(Rigidbody2DListLink& head)
{
    while (!head.IsEmptyHead())
        head.next->Unlink();
}
} // namespace PhysicsManager2DDetail

using namespace PhysicsManager2DDetail;

PhysicsManager2D::PhysicsManager2D()
    : m_IgnoredPairs(EmptyCollider2DPair(), DeletedCollider2DPair(), kMemSTL, 32), m_ColliderTransformMessages(true),
      m_RigidbodyTransformMessages(true), m_DepthListsChanged(true)
{
    for (Rigidbody2DListLink& head : m_DepthLists)
        head.MakeEmptyHead();
    m_InterpolationList.MakeEmptyHead();
    m_JointList.MakeEmptyHead();
    m_EffectorList.MakeEmptyHead();
}

PhysicsManager2D::~PhysicsManager2D()
{
    for (Rigidbody2DListLink& head : m_DepthLists)
        EmptyList(head);
    EmptyList(m_InterpolationList);
    EmptyList(m_JointList);
    EmptyList(m_EffectorList);
}

void PhysicsManager2D::AddRigidbody(Rigidbody2D& body)
{
    int32_t depth = 0;
    if (Transform* transform = TransformOf(body))
        depth = transform->GetDepth();
    if (depth > kDepthListCount - 1)
        depth = kDepthListCount - 1;
    body.GetDepthListNode().LinkBefore(m_DepthLists[depth]);
    m_DepthListsChanged = true;
}

void PhysicsManager2D::RemoveRigidbody(Rigidbody2D& body)
{
    body.GetDepthListNode().Unlink();
    body.GetPoseRecord().link.Unlink();
    m_DepthListsChanged = true;
}

Rigidbody2D* PhysicsManager2D::GetFirstRigidbodyAtDepth(int32_t depth) const
{
    const Rigidbody2DListLink& head = m_DepthLists[depth];
    return head.IsEmptyHead() ? nullptr : BodyOfLink(head.next);
}

Rigidbody2DPoseRecord* PhysicsManager2D::GetFirstInterpolatedRecord() const
{
    return m_InterpolationList.IsEmptyHead() ? nullptr : RecordOfLink(m_InterpolationList.next);
}

void PhysicsManager2D::AddJoint(Joint2D& joint)
{
    joint.GetBreakListNode().LinkBefore(m_JointList);
}

void PhysicsManager2D::RemoveJoint(Joint2D& joint)
{
    joint.GetBreakListNode().Unlink();
}

Joint2D* PhysicsManager2D::GetFirstListedJoint() const
{
    return m_JointList.IsEmptyHead() ? nullptr : static_cast<Joint2D*>(m_JointList.next->owner);
}

void PhysicsManager2D::AddEffector(Effector2D& effector)
{
    effector.GetManagerLink().LinkBefore(m_EffectorList);
}

void PhysicsManager2D::RemoveEffector(Effector2D& effector)
{
    effector.GetManagerLink().Unlink();
}

Effector2D* PhysicsManager2D::GetFirstEffector() const
{
    return m_EffectorList.IsEmptyHead() ? nullptr : static_cast<Effector2D*>(m_EffectorList.next->owner);
}

void PhysicsManager2D::UpdateEffectors(float dt)
{
    Rigidbody2DListLink* link = m_EffectorList.next;
    while (link != &m_EffectorList)
    {
        Rigidbody2DListLink* next = link->next;
        Effector2D* effector = static_cast<Effector2D*>(link->owner);
        if (!effector->GetContacts().empty())
            effector->UpdateForces(dt);
        link = next;
    }
}

void PhysicsManager2D::CheckJointBreaks(float dt)
{
    // Too short a step has no reactions: nothing breaks.
    if (!(dt >= kJoint2DMinimumReactionStep))
        return;
    const float inverseStep = 1.0f / dt;
    Rigidbody2DListLink* link = m_JointList.next;
    while (link != &m_JointList)
    {
        // The breaking joint leaves the list with its component.
        Rigidbody2DListLink* next = link->next;
        Joint2D* joint = static_cast<Joint2D*>(link->owner);
        if (joint->ShouldBreakForInverseStep(inverseStep))
        {
            const int32_t instanceID = joint->GetInstanceID();
            // A handler destroying the joint itself only marks it; it goes below, once.
            const int32_t previous = SwapGlobalFlag(kRestrictedDuringCallbacks);
            MessageData data = MessageData::FromPointer(&g_Joint2DClassRecord, joint);
            joint->DeliverMessageToGameObject(kOnJointBreak2D, data);
            SwapGlobalFlag(previous);
            Object* still = Object::FindByInstanceID(instanceID);
            if (still != nullptr && static_cast<Joint2D*>(still)->GetGameObject() != nullptr)
                DestroyObjectWithRules(still, true);
        }
        link = next;
    }
}

void PhysicsManager2D::SetColliderTransformMessages(bool enabled)
{
    m_ColliderTransformMessages = enabled;
}

void PhysicsManager2D::Simulate()
{
    const TimeManager* time = GetTimeManager();
    SimulateStep(time != nullptr ? time->GetFixedDeltaTime() : 0.02f);
}

void PhysicsManager2D::SimulateStep(float dt)
{
    for (Rigidbody2DListLink* link = m_InterpolationList.next; link != &m_InterpolationList; link = link->next)
    {
        Rigidbody2DPoseRecord& record = *RecordOfLink(link);
        if (!record.owner->GetSimulated())
            continue;
        if (record.owner->GetInterpolation() != kInterpolationNone)
        {
            record.previous = record.current;
            record.hasPreviousPose = true;
        }
        else
        {
            record.hasPreviousPose = false;
        }
    }

    const Physics2DSettings* settings = GetPhysics2DSettings();
    GetPhysics2DWorld()->Step(dt, settings != nullptr ? settings->GetVelocityIterations() : 8,
                              settings != nullptr ? settings->GetPositionIterations() : 3);

    SetColliderTransformMessages(false);
    if (m_DepthListsChanged)
        EmptyList(m_InterpolationList);
    for (int32_t depth = 0; depth < kDepthListCount; ++depth)
        WriteBackDepthList(depth);
    m_DepthListsChanged = false;
    SetColliderTransformMessages(true);

    UpdateEffectors(dt);
    CheckJointBreaks(dt);

    if (ContactTracker2D* tracker = GetContactTracker2D())
    {
        // Scripts run inside the messages; what they destroy goes at the end of the frame.
        const int32_t previous = SwapGlobalFlag(kRestrictedDuringCallbacks);
        tracker->DispatchCallbacks();
        SwapGlobalFlag(previous);
    }
}

void PhysicsManager2D::WriteBackDepthList(int32_t depth)
{
    Rigidbody2DListLink& head = m_DepthLists[depth];
    for (Rigidbody2DListLink* link = head.next; link != &head; link = link->next)
    {
        Rigidbody2D& rigidbody = *BodyOfLink(link);
        if (!rigidbody.GetSimulated())
            continue;
        Rigidbody2DPoseRecord& record = rigidbody.GetPoseRecord();
        record.ApplyPendingVelocity();
        record.ApplyPendingAngularVelocity();
        if (m_DepthListsChanged && rigidbody.GetInterpolation() != kInterpolationNone)
            record.link.LinkBefore(m_InterpolationList);

        b2Body* body = rigidbody.GetBody();
        if (body == nullptr)
            continue;
        // A sleeping body has not moved, unless a static child body follows its moving parent.
        if (!body->IsAwake() && (depth == 0 || rigidbody.GetBodyType() != kBodyTypeStatic))
            continue;
        Transform* transform = TransformOf(rigidbody);
        if (transform == nullptr)
            continue;
        if (!IsFinitePose(*body))
            rigidbody.ResetInvalidBody();

        Vector3f position;
        Quaternionf rotation;
        transform->GetPositionAndRotation(position, rotation);
        if (rotation.w < 0.0f)
            rotation = -rotation;
        const float theta = atan2f(rotation.z, rotation.w);
        // Only the turn about z is replaced: a tilt about x or y survives.
        const Quaternionf newRotation = RotationAboutZ(body->GetAngle() - 2.0f * theta) * rotation;
        const Vector3f newPosition(body->GetPosition().x, body->GetPosition().y, position.z);

        record.writing = true;
        transform->SetWorldPositionAndRotation(newPosition, newRotation);
        record.current = {newPosition, newRotation};
        record.written = record.current;
        record.writing = false;
    }
}

void PhysicsManager2D::Interpolate()
{
    const TimeManager* time = GetTimeManager();
    if (time == nullptr)
        return;
    InterpolateAt(static_cast<float>(time->GetCurTime()), time->GetFixedDeltaTime(),
                  static_cast<float>(time->GetFixedTime()));
}

void PhysicsManager2D::InterpolateAt(float currentTime, float fixedDeltaTime, float fixedStepTime)
{
    if (m_InterpolationList.IsEmptyHead())
        return;
    SetColliderTransformMessages(false);
    m_RigidbodyTransformMessages = false;
    for (Rigidbody2DListLink* link = m_InterpolationList.next; link != &m_InterpolationList; link = link->next)
    {
        Rigidbody2DPoseRecord& record = *RecordOfLink(link);
        Rigidbody2D& rigidbody = *record.owner;
        const int32_t mode = rigidbody.GetInterpolation();
        b2Body* body = rigidbody.GetBody();
        if (!rigidbody.GetSimulated() || !record.hasPreviousPose || mode == kInterpolationNone)
            continue;
        if (body == nullptr || !body->IsAwake())
            continue;
        Transform* transform = TransformOf(rigidbody);
        if (transform == nullptr)
            continue;
        Vector3f position;
        Quaternionf rotation;
        if (mode == kInterpolationInterpolate)
        {
            float t = (currentTime - fixedStepTime) / fixedDeltaTime;
            t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
            position = record.previous.position * (1.0f - t) + record.current.position * t;
            rotation = QuaternionSlerp(record.previous.rotation, record.current.rotation, t);
        }
        else if (mode == kInterpolationExtrapolate)
        {
            const float elapsed = currentTime - fixedStepTime;
            const b2Vec2& velocity = body->GetLinearVelocity();
            position = record.current.position + Vector3f(velocity.x * elapsed, velocity.y * elapsed, 0.0f);
            const float omega = body->GetAngularVelocity();
            rotation = record.current.rotation;
            if (fabsf(omega) > 1e-6f)
            {
                Quaternionf turn = Quaternionf::kIdentity;
                if (fabsf(omega) > 1e-5f)
                {
                    const float axisZ = omega / fabsf(omega);
                    const float half = fabsf(omega) * elapsed * 0.5f;
                    const Quaternionf built(0.0f, 0.0f, axisZ * sinf(half), cosf(half));
                    const float length = Magnitude(built);
                    if (length >= 1e-5f)
                        turn = built / length;
                }
                rotation = turn * record.current.rotation;
            }
        }
        else
        {
            continue;
        }
        position.z = transform->GetPosition().z;
        record.writing = true;
        transform->SetWorldPositionAndRotation(position, rotation);
        record.written = {position, rotation};
        record.writing = false;
    }
    m_RigidbodyTransformMessages = true;
    SetColliderTransformMessages(true);
}

void PhysicsManager2D::IgnoreLayerCollision(int32_t layerA, int32_t layerB, bool ignore)
{
    Physics2DSettings* settings = GetPhysics2DSettings();
    if (settings == nullptr)
        return;
    settings->IgnoreLayerCollision(layerA, layerB, ignore);
    for (b2Body* body = GetPhysics2DWorld()->GetBodyList(); body != nullptr; body = body->GetNext())
    {
        const Rigidbody2D* rigidbody = static_cast<const Rigidbody2D*>(body->GetUserData());
        const GameObject* gameObject = rigidbody != nullptr ? rigidbody->GetGameObject() : nullptr;
        if (gameObject == nullptr)
            continue;
        const int32_t layer = static_cast<int32_t>(gameObject->GetLayer());
        if (layer != layerA && layer != layerB)
            continue;
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
            fixture->Refilter();
    }
}

void PhysicsManager2D::IgnoreCollision(Collider2D* a, Collider2D* b, bool ignore)
{
    if (a == nullptr || b == nullptr || a == b)
        return;
    const Collider2DPair pair = MakeCollider2DPair(*a, *b);
    if (ignore)
        m_IgnoredPairs.insert(pair);
    else if (!m_IgnoredPairs.erase(pair))
        return;
    // Existing contacts of the pair are only filtered again when their colliders ask for it; the
    // lower instance id goes first, whichever order the script named them in.
    Collider2D* first = pair.low == a ? a : b;
    Collider2D* second = first == a ? b : a;
    first->RefreshContacts();
    second->RefreshContacts();
}

bool PhysicsManager2D::GetIgnoreCollision(const Collider2D* a, const Collider2D* b) const
{
    if (a == nullptr || b == nullptr || a == b)
        return false;
    return m_IgnoredPairs.contains(MakeCollider2DPair(*a, *b));
}

void PhysicsManager2D::RemoveIgnoredPairsOfCollider(const Collider2D& collider)
{
    if (m_IgnoredPairs.empty())
        return;
    for (auto it = m_IgnoredPairs.begin(); it != m_IgnoredPairs.end(); ++it)
    {
        if (it->low == &collider || it->high == &collider)
            m_IgnoredPairs.erase(it);
    }
}

bool PhysicsManager2D::GetIgnoreLayerCollision(int32_t layerA, int32_t layerB) const
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return settings != nullptr && settings->GetIgnoreLayerCollision(layerA, layerB);
}

void PhysicsManager2D::SetLayerCollisionMask(int32_t layer, uint32_t mask)
{
    if (Physics2DSettings* settings = GetPhysics2DSettings())
        settings->SetLayerCollisionMask(layer, mask);
}

uint32_t PhysicsManager2D::GetLayerCollisionMask(int32_t layer) const
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return settings != nullptr ? settings->GetLayerCollisionMask(layer) : 0xFFFFFFFFu;
}

GameObject* PhysicsManager2D::GetHitGameObject(const RaycastHit2D& hit)
{
    if (hit.collider == nullptr)
        return nullptr;
    if (Rigidbody2D* body = hit.collider->FindAttachedRigidbody(true))
        return body->GetGameObject();
    return hit.collider->GetGameObject();
}

ScriptingObject* PhysicsManager2D::CreateCollision2DObject(const ContactReport2D& report)
{
    return BuildCollision2D(report);
}

int32_t PhysicsManager2D::GetCollidersFromInstanceIDs(const int32_t* instanceIDs, int32_t count, Collider2D** out)
{
    int32_t written = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        // Only objects in memory: nothing is loaded for a particle trigger.
        Object* object = Object::FindByInstanceID(instanceIDs[i]);
        if (object == nullptr)
            continue;
        GameObject* gameObject = nullptr;
        if (object->IsDerivedFrom(g_GameObjectClassRecord))
            gameObject = static_cast<GameObject*>(object);
        else if (object->IsDerivedFrom(g_ComponentClassRecord))
            gameObject = static_cast<Component*>(object)->GetGameObject();
        if (gameObject == nullptr)
            continue;
        if (Component* collider = gameObject->FindComponentOfType(g_Collider2DClassRecord))
            out[written++] = static_cast<Collider2D*>(collider);
    }
    return written;
}

Vector2f PhysicsManager2D::GetRigidbodyVelocity(const Rigidbody2D& body)
{
    return body.GetVelocity();
}

bool PhysicsManager2D::IsRigidbodyKinematic(const Rigidbody2D& body)
{
    return body.GetBodyType() == kBodyTypeKinematic;
}
