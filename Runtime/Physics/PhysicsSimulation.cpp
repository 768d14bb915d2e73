#include "Runtime/Physics/PhysicsSimulation.h"

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Physics/CompletionTask.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/Joint.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsEvents.h"
#include "Runtime/Physics/PhysicsKitCallbacks.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsRuntimeInterface.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <set>
#include <string>
#include <tuple>

namespace PhysicsSimulationDetail
{
constinit Rigidbody* g_DepthHeads[kRigidbodyDepthListCount] = {};
constinit Rigidbody* g_DepthTails[kRigidbodyDepthListCount] = {};
constinit uint64_t g_StepCount = 0;
constinit Rigidbody* g_InterpolatedHead = nullptr;

constinit DeferredMessageEntry* g_DeferredHead = nullptr;
// (text, log mode, instance id) of the deferred messages logged already.
using ReportedDeferredSet = std::set<std::tuple<std::string, int32_t, int32_t>>;
ReportedDeferredSet* g_ReportedDeferred = nullptr;

const char* const kTooDeep = "Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange";

GameObject* SideObject(Rigidbody* body, Collider* collider)
{
    if (body != nullptr)
        return body->GetGameObject();
    return collider != nullptr ? collider->GetGameObject() : nullptr;
}

void DeliverTo(GameObject* gameObject, const MessageDescriptor& message, MessageData& data)
{
    if (gameObject != nullptr)
        gameObject->DeliverMessage(message, data);
}

void DeliverTriggerMessage(const MessageDescriptor& message, Collider& a, Collider& b)
{
    MessageData withB = MessageData::FromPointer(&g_ColliderClassRecord, &b);
    MessageData withA = MessageData::FromPointer(&g_ColliderClassRecord, &a);
    Rigidbody* bodyA = a.GetAttachedRigidbody();
    Rigidbody* bodyB = b.GetAttachedRigidbody();
    GameObject* objectA = a.GetGameObject();
    GameObject* objectB = b.GetGameObject();
    GameObject* objectRA = bodyA != nullptr ? bodyA->GetGameObject() : objectA;
    GameObject* objectRB = bodyB != nullptr ? bodyB->GetGameObject() : objectB;
    DeliverTo(objectA, message, withB);
    DeliverTo(objectRB, message, withA);
    if (objectB != objectRB && b.GetIsTrigger())
        DeliverTo(objectB, message, withA);
    if (objectA != objectRA)
        DeliverTo(objectRA, message, withB);
}

Transform* TransformOf(GameObject* gameObject)
{
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
}

// Colliders and bodies do not push poses written here back into the kit.
void SetColliderTransformMessages(bool enabled)
{
    Collider::SetTransformMessagesEnabled(enabled);
}

// A collision's side moves as it did when its step began: the kit reports contacts after the
// solve, whose velocities have already stopped a body that landed, so a script that reads
// relativeVelocity would never see the blow it keys a sound or damage on.
Vector3f VelocityBeforeStep(PhysicsKit::KitRigidActor* actor)
{
    if (actor == nullptr || actor->getType() != PhysicsKit::kActorRigidDynamic)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return static_cast<PhysicsKit::KitRigidDynamic*>(actor)->getLinearVelocityBeforeStep();
}

bool HandlesTriggerStay(const GameObject* gameObject)
{
    return gameObject != nullptr && (gameObject->GetMessageInterest() & kListenerTriggerStay) != 0;
}

GameObject* BodyObjectOr(const Collider& collider)
{
    const Rigidbody* body = collider.GetAttachedRigidbody();
    return body != nullptr ? body->GetGameObject() : collider.GetGameObject();
}

void DeliverTriggerEvents(PhysicsEventRecords& records)
{
    for (const TriggerEventRecord& record : records.triggerEvents)
    {
        Collider* trigger = record.triggerCollider;
        Collider* other = record.otherCollider;
        if (trigger == nullptr || other == nullptr || trigger->GetShape() == nullptr || other->GetShape() == nullptr)
            continue;
        const TriggerPairKey key(trigger->GetShape(), other->GetShape());
        if (record.status == PhysicsKit::kPairNotifyTouchFound)
        {
            const bool stays = HandlesTriggerStay(trigger->GetGameObject()) || HandlesTriggerStay(other->GetGameObject()) ||
                               HandlesTriggerStay(BodyObjectOr(*other)) || HandlesTriggerStay(BodyObjectOr(*trigger));
            TriggerPairMap& map = stays ? records.triggerStayPairs : records.triggerPairs;
            map.pairs[key] = {false, trigger, other};
            DeliverTriggerMessage(kOnTriggerEnter, *trigger, *other);
        }
        else if (record.status == PhysicsKit::kPairNotifyTouchLost)
        {
            records.triggerStayPairs.Flag(key, nullptr, nullptr);
            records.triggerPairs.Flag(key, nullptr, nullptr);
            DeliverTriggerMessage(kOnTriggerExit, *trigger, *other);
        }
    }
    records.triggerEvents.clear();
}

void DeliverTriggerStays(TriggerPairMap& stayPairs)
{
    for (auto& [key, pair] : stayPairs.pairs)
    {
        if (pair.removed)
            continue;
        // A collider whose shape went or was made anew no longer touches as this pair.
        const PhysicsKit::KitShape* triggerShape = pair.triggerCollider->GetShape();
        const PhysicsKit::KitShape* otherShape = pair.otherCollider->GetShape();
        if (triggerShape != nullptr && otherShape != nullptr && triggerShape == key.first && otherShape == key.second)
        {
            DeliverTriggerMessage(kOnTriggerStay, *pair.triggerCollider, *pair.otherCollider);
            continue;
        }
        pair.removed = true;
        stayPairs.removals.push_back(key);
    }
}

void DeliverCollisionEvents(std::vector<Collision>& collisions)
{
    for (Collision& collision : collisions)
    {
        const MessageDescriptor* messages[3] = {
            (collision.events & PhysicsKit::kPairNotifyTouchFound) != 0 ? &kOnCollisionEnter : nullptr,
            (collision.events & PhysicsKit::kPairNotifyTouchLost) != 0 ? &kOnCollisionExit : nullptr,
            (collision.events & PhysicsKit::kPairNotifyTouchPersists) != 0 ? &kOnCollisionStay : nullptr};
        for (const MessageDescriptor* message : messages)
        {
            if (message == nullptr)
                continue;
            MessageData data = MessageData::FromPointer(&g_CollisionClassRecord, &collision);
            collision.side = false;
            DeliverTo(SideObject(collision.bodyA, collision.colliderA), *message, data);
            collision.side = true;
            DeliverTo(SideObject(collision.bodyB, collision.colliderB), *message, data);
        }
    }
    collisions.clear();
}
} // namespace PhysicsSimulationDetail

using namespace PhysicsSimulationDetail;

void SetRigidbodyDepth(int32_t depth, Rigidbody& body)
{
    if (depth > 62)
    {
        EmitLogMessage(kTooDeep, 0, "Runtime/Physics/PhysicsSimulation", 0, kLogModeError, body.GetInstanceID(), 0, 0);
        depth = kRigidbodyDepthListCount - 1;
    }
    if (depth < 0)
        depth = 0;
    RemoveRigidbodyDepth(body);
    body.depthIndex = depth;
    body.depthPrevious = g_DepthTails[depth];
    body.depthNext = nullptr;
    if (g_DepthTails[depth] != nullptr)
        g_DepthTails[depth]->depthNext = &body;
    else
        g_DepthHeads[depth] = &body;
    g_DepthTails[depth] = &body;
}

void RemoveRigidbodyDepth(Rigidbody& body)
{
    const int32_t depth = body.depthIndex;
    if (depth < 0)
        return;
    if (body.depthPrevious != nullptr)
        body.depthPrevious->depthNext = body.depthNext;
    else
        g_DepthHeads[depth] = body.depthNext;
    if (body.depthNext != nullptr)
        body.depthNext->depthPrevious = body.depthPrevious;
    else
        g_DepthTails[depth] = body.depthPrevious;
    body.depthNext = body.depthPrevious = nullptr;
    body.depthIndex = -1;
}

Rigidbody* GetRigidbodyDepthList(int32_t depth)
{
    return depth >= 0 && depth < kRigidbodyDepthListCount ? g_DepthHeads[depth] : nullptr;
}

void QueueDeferredMessage(DeferredMessageEntry& entry)
{
    WithdrawDeferredMessage(entry);
    entry.previous = nullptr;
    entry.next = g_DeferredHead;
    if (g_DeferredHead != nullptr)
        g_DeferredHead->previous = &entry;
    g_DeferredHead = &entry;
    entry.linked = true;
}

void WithdrawDeferredMessage(DeferredMessageEntry& entry)
{
    if (!entry.linked)
        return;
    if (entry.previous != nullptr)
        entry.previous->next = entry.next;
    else
        g_DeferredHead = entry.next;
    if (entry.next != nullptr)
        entry.next->previous = entry.previous;
    entry.next = entry.previous = nullptr;
    entry.linked = false;
}

namespace PhysicsSimulationDetail
{
std::string JoinNonEmpty(const std::string& first, const char* separator, const std::string& second)
{
    if (first.empty())
        return second;
    return second.empty() ? first : first + separator + second;
}

// A mesh collider's messages also name its mesh; the player has no asset paths.
std::string DeferredMessageContext(Collider* collider)
{
    std::string context = GetHierarchyPathDescription(collider);
    if (collider == nullptr || !collider->IsDerivedFrom(g_MeshColliderClassRecord))
        return context;
    const Mesh* mesh = static_cast<MeshCollider*>(collider)->ResolveMesh();
    if (mesh == nullptr)
        return context;
    context = JoinNonEmpty(context, ", ", "Mesh asset path \"\"");
    return JoinNonEmpty(context, " ", std::string("Mesh name \"") + mesh->GetName() + "\"");
}
} // namespace PhysicsSimulationDetail

void ReportDeferredMessages()
{
    for (DeferredMessageEntry* entry = g_DeferredHead; entry != nullptr; entry = entry->next)
    {
        std::string text = entry->text != nullptr ? entry->text : "";
        const std::string context = DeferredMessageContext(entry->collider);
        if (!text.empty() && !context.empty())
            text += ' ';
        text += context;
        const int32_t mode = entry->warning ? kLogModeWarning : kLogModeError;
        const int32_t instanceID = entry->collider != nullptr ? entry->collider->GetInstanceID() : 0;
        if (g_ReportedDeferred == nullptr)
            g_ReportedDeferred = ZANTH_NEW(ReportedDeferredSet, kMemPhysics)();
        if (g_ReportedDeferred->emplace(text, mode, instanceID).second)
            EmitLogMessage(text.c_str(), 0, "Runtime/Physics/PhysicsSimulation", 0, mode, instanceID, 0, 0);
    }
    while (g_DeferredHead != nullptr)
        WithdrawDeferredMessage(*g_DeferredHead);
}

void ForgetReportedDeferredMessages()
{
    if (g_ReportedDeferred != nullptr)
        ZANTH_DELETE(g_ReportedDeferred, kMemPhysics);
    g_ReportedDeferred = nullptr;
}

void LinkInterpolatedRigidbody(Rigidbody& body)
{
    if (body.interpolationLinked)
        return;
    body.interpolationPrevious = nullptr;
    body.interpolationNext = g_InterpolatedHead;
    if (g_InterpolatedHead != nullptr)
        g_InterpolatedHead->interpolationPrevious = &body;
    g_InterpolatedHead = &body;
    body.interpolationLinked = true;
}

void UnlinkInterpolatedRigidbody(Rigidbody& body)
{
    if (!body.interpolationLinked)
        return;
    if (body.interpolationPrevious != nullptr)
        body.interpolationPrevious->interpolationNext = body.interpolationNext;
    else
        g_InterpolatedHead = body.interpolationNext;
    if (body.interpolationNext != nullptr)
        body.interpolationNext->interpolationPrevious = body.interpolationPrevious;
    body.interpolationNext = body.interpolationPrevious = nullptr;
    body.interpolationLinked = false;
}

Rigidbody* GetInterpolatedRigidbodies()
{
    return g_InterpolatedHead;
}

void RestoreInterpolatedPoses()
{
    for (Rigidbody* body = g_InterpolatedHead; body != nullptr; body = body->interpolationNext)
    {
        PhysicsKit::KitRigidDynamic* actor = body->GetActor();
        Transform* transform = TransformOf(body->GetGameObject());
        if (actor == nullptr || transform == nullptr || actor->isSleeping())
            continue;
        const PhysicsKit::KitPose pose = actor->getGlobalPose();
        transform->SetPositionAndRotationWithoutNotification(pose.p, pose.q);
    }
}

void InterpolateRigidbodies(double elapsed, float fixedDeltaTime)
{
    double ratio = fixedDeltaTime > 0.0f ? elapsed / fixedDeltaTime : 1.0;
    ratio = ratio < 0.0 ? 0.0 : ratio > 1.0 ? 1.0 : ratio;
    const float t = static_cast<float>(ratio);
    const float seconds = static_cast<float>(elapsed);
    SetColliderTransformMessages(false);
    for (Rigidbody* body = g_InterpolatedHead; body != nullptr; body = body->interpolationNext)
    {
        PhysicsKit::KitRigidDynamic* actor = body->GetActor();
        Transform* transform = TransformOf(body->GetGameObject());
        if (body->skipInterpolation || actor == nullptr || transform == nullptr || actor->isSleeping())
            continue;
        const PhysicsKit::KitPose pose = actor->getGlobalPose();
        if (body->GetInterpolation() == 1)
        {
            const Vector3f position = body->previousPosition * (1.0f - t) + pose.p * t;
            transform->SetWorldPositionAndRotation(position, QuaternionSlerp(body->previousRotation, pose.q, t));
        }
        else if (body->GetInterpolation() == 2)
        {
            const Vector3f position = pose.p + actor->getLinearVelocity() * seconds;
            const Vector3f angular = actor->getAngularVelocity();
            const float length = Magnitude(angular);
            Quaternionf turn = Quaternionf::kIdentity;
            if (length > 1e-5f)
            {
                const float half = seconds * length * 0.5f;
                const Vector3f axis = angular / length * std::sin(half);
                turn = QuaternionNormalizeSafe(Quaternionf(axis.x, axis.y, axis.z, std::cos(half)));
            }
            transform->SetWorldPositionAndRotation(position, turn * pose.q);
        }
    }
    SetColliderTransformMessages(true);
}

void PhysicsBeforeFixedLoopHook()
{
    const TimeManager* time = GetTimeManager();
    if (!QueryWorldPlayingThisFrame() || time == nullptr || !time->IsFixedStepDue())
        return;
    RestoreInterpolatedPoses();
}

void PhysicsAfterFixedLoopHook()
{
    const TimeManager* time = GetTimeManager();
    if (!QueryWorldPlayingThisFrame() || time == nullptr)
        return;
    InterpolateRigidbodies(time->GetCurTime() - time->GetFixedTime(), time->GetFixedDeltaTime());
}

uint64_t GetPhysicsStepCount()
{
    return g_StepCount;
}

bool SimulateAndWait(PhysicsKit::KitScene& scene, float dt)
{
    CompletionTask* completion = GetPhysicsSceneCompletionTask();
    if (completion == nullptr)
    {
        if (!scene.simulate(dt, nullptr))
            return false;
        return scene.fetchResults(true);
    }
    completion->Prepare(scene);
    if (!scene.simulate(dt, completion))
        return false;
    // The kit may run the task as soon as its own tasks are done.
    completion->removeReference();
    completion->Wait();
    return scene.fetchResults(true);
}

void PhysicsFixedStep(float dt)
{
    ReportDeferredMessages();
    PhysicsKit::KitScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return;
    for (Rigidbody* body = g_InterpolatedHead; body != nullptr; body = body->interpolationNext)
    {
        body->skipInterpolation = false;
        if (body->GetInterpolation() == 1 && body->GetActor() != nullptr)
        {
            const PhysicsKit::KitPose pose = body->GetActor()->getGlobalPose();
            body->previousPosition = pose.p;
            body->previousRotation = pose.q;
        }
    }
    PhysicsKit::KitSimulationStatistics statistics;
    scene->getSimulationStatistics(statistics);
    // The wheel module is asked every step, whatever the other conditions say.
    PhysicsRuntimeInterface* wheelModule = GetPhysicsRuntimeInterface();
    const bool hasVehicles = wheelModule != nullptr && wheelModule->HasVehicles();
    if (statistics.nbDynamicBodies == 0 && !IsVisualDebuggerConnected() && !hasVehicles)
        return;
    PhysicsManager* manager = GetPhysicsManager();
    scene->setSimulationEventCallback(manager);
    // The wheels' impulses enter this same step.
    if (wheelModule != nullptr)
        wheelModule->SimulateVehicles(dt);

    if (!SimulateAndWait(*scene, dt))
        return;
    ++g_StepCount;

    // Parents before children, so that each child's world pose stays the kit's.
    SetColliderTransformMessages(false);
    for (int32_t depth = 0; depth < kRigidbodyDepthListCount; ++depth)
    {
        for (Rigidbody* body = g_DepthHeads[depth]; body != nullptr; body = body->depthNext)
        {
            PhysicsKit::KitRigidDynamic* actor = body->GetActor();
            if (actor == nullptr || actor->isSleeping())
                continue;
            if (body->GetConstraints() != 0)
                body->ApplyConstraints();
            // A kinematic body its transform moved keeps the transform's pose.
            if ((body->poseFlags & kPoseKinematicTargetPending) != 0)
                continue;
            GameObject* gameObject = body->GetGameObject();
            Transform* transform = TransformOf(gameObject);
            if (transform == nullptr)
                continue;
            const PhysicsKit::KitPose pose = actor->getGlobalPose();
            if (body->GetInterpolation() != 0)
            {
                transform->SetPositionAndRotationWithoutNotification(pose.p, pose.q);
                transform->QueueChangeNotification(kColliderChangePosition | kColliderChangeRotation);
            }
            else
            {
                transform->SetWorldPositionAndRotation(pose.p, pose.q);
            }
            if ((gameObject->GetMessageInterest() & kListenerDidVelocityChange) != 0)
            {
                Vector3f velocity = actor->getLinearVelocity();
                MessageData data = MessageData::FromPointer(&g_Vector3fClassRecord, &velocity);
                gameObject->DeliverMessage(kOnDidVelocityChange, data);
            }
        }
    }
    SetColliderTransformMessages(true);

    if (manager != nullptr)
        DeliverPhysicsEvents(manager->GetEventRecords());
}

void PhysicsFixedStepHook()
{
    if (!QueryWorldPlayingThisFrame())
        return;
    const TimeManager* time = GetTimeManager();
    if (time != nullptr)
        PhysicsFixedStep(time->GetFixedDeltaTime());
}

void InstallPhysicsLoopHooks()
{
    SetPlayerLoopHook(kPhysicsBeforeFixedLoopPosition, &PhysicsBeforeFixedLoopHook);
    SetPlayerLoopHook(kPhysicsFixedStepPosition, &PhysicsFixedStepHook);
    SetPlayerLoopHook(kPhysicsAfterFixedLoopPosition, &PhysicsAfterFixedLoopHook);
}

void RemovePhysicsLoopHooks()
{
    if (GetPlayerLoopHook(kPhysicsBeforeFixedLoopPosition) == &PhysicsBeforeFixedLoopHook)
        SetPlayerLoopHook(kPhysicsBeforeFixedLoopPosition, nullptr);
    if (GetPlayerLoopHook(kPhysicsFixedStepPosition) == &PhysicsFixedStepHook)
        SetPlayerLoopHook(kPhysicsFixedStepPosition, nullptr);
    if (GetPlayerLoopHook(kPhysicsAfterFixedLoopPosition) == &PhysicsAfterFixedLoopHook)
        SetPlayerLoopHook(kPhysicsAfterFixedLoopPosition, nullptr);
}

namespace
{
Joint* LiveJoint(int32_t instanceID)
{
    Object* object = ResolveObjectReference(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_JointClassRecord) ? static_cast<Joint*>(object) : nullptr;
}

bool IsOnActiveGameObject(const Joint* joint)
{
    return joint != nullptr && joint->GetGameObject() != nullptr && joint->GetGameObject()->IsActive();
}

void DeliverJointBreaks(std::vector<int32_t>& brokenJoints)
{
    // Every force is read before any message runs, as a script may destroy another broken joint.
    std::vector<float> forces(brokenJoints.size(), 0.0f);
    for (size_t i = 0; i < brokenJoints.size(); ++i)
    {
        Joint* joint = LiveJoint(brokenJoints[i]);
        if (!IsOnActiveGameObject(joint))
            continue;
        Vector3f force, torque;
        joint->GetCurrentForces(force, torque);
        forces[i] = Magnitude(force);
    }
    for (size_t i = 0; i < brokenJoints.size(); ++i)
    {
        Joint* joint = LiveJoint(brokenJoints[i]);
        if (IsOnActiveGameObject(joint))
        {
            const int32_t previous = SwapGlobalFlag(GetGlobalFlag() | kRestrictedDuringCallbacks);
            MessageData data = MessageData::FromFloat(forces[i]);
            joint->GetGameObject()->DeliverMessage(kOnJointBreak, data);
            SwapGlobalFlag(previous);
        }
        joint = LiveJoint(brokenJoints[i]);
        if (joint != nullptr && joint->GetGameObject() != nullptr)
        {
            const int32_t previous = SwapGlobalFlag(GetGlobalFlag() & ~kRestrictedDuringCallbacks);
            DestroyObjectWithRules(joint, false);
            SwapGlobalFlag(previous);
        }
    }
    brokenJoints.clear();
}
} // namespace

void DeliverPhysicsEvents(PhysicsEventRecords& records)
{
    const int32_t previous = SwapGlobalFlag(kRestrictedDuringCallbacks);
    DeliverTriggerEvents(records);
    DeliverTriggerStays(records.triggerStayPairs);
    DeliverCollisionEvents(records.collisions);
    SwapGlobalFlag(previous);
    records.triggerStayPairs.EraseRemoved();
    records.triggerPairs.EraseRemoved();
    if (!records.brokenJoints.empty())
        DeliverJointBreaks(records.brokenJoints);
}

// ---- The manager as the scene's event callback ------------------------------------------------

void PhysicsManager::onConstraintBreak(PhysicsKit::KitConstraintInfo* constraints, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (constraints[i].type != PhysicsKit::kConstraintTypeJoint || constraints[i].externalReference == nullptr)
            continue;
        const PhysicsKit::KitJoint& kitJoint = *static_cast<const PhysicsKit::KitJoint*>(constraints[i].externalReference);
        const Joint* joint = static_cast<const Joint*>(kitJoint.userData);
        if (joint == nullptr)
            continue;
        const int32_t id = joint->GetInstanceID();
        if (id != 0 && LiveJoint(id) != nullptr)
            m_EventRecords.brokenJoints.push_back(id);
    }
}
void PhysicsManager::onWake(PhysicsKit::KitRigidActor**, uint32_t) {}
void PhysicsManager::onSleep(PhysicsKit::KitRigidActor**, uint32_t) {}

void PhysicsManager::onContact(const PhysicsKit::KitContactPairHeader& header, const PhysicsKit::KitContactPair* pairs,
                               uint32_t count)
{
    if ((header.flags & (PhysicsKit::kContactHeaderDeletedActor0 | PhysicsKit::kContactHeaderDeletedActor1)) != 0)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        const PhysicsKit::KitContactPair& pair = pairs[i];
        if ((pair.flags & (PhysicsKit::kContactPairRemovedShape0 | PhysicsKit::kContactPairRemovedShape1)) != 0)
            continue;
        Collision& record = m_EventRecords.collisions.emplace_back();
        record.events = pair.events & (PhysicsKit::kPairNotifyTouchFound | PhysicsKit::kPairNotifyTouchPersists |
                                       PhysicsKit::kPairNotifyTouchLost);
        record.bodyA = header.actors[0] != nullptr ? static_cast<Rigidbody*>(header.actors[0]->userData) : nullptr;
        record.bodyB = header.actors[1] != nullptr ? static_cast<Rigidbody*>(header.actors[1]->userData) : nullptr;
        record.colliderA = pair.shapes[0] != nullptr ? static_cast<Collider*>(pair.shapes[0]->userData) : nullptr;
        record.colliderB = pair.shapes[1] != nullptr ? static_cast<Collider*>(pair.shapes[1]->userData) : nullptr;
        if (pair.contactCount != 0)
        {
            std::vector<PhysicsKit::KitContactPairPoint> points(pair.contactCount);
            const uint32_t extracted = pair.extractContacts(points.data(), pair.contactCount);
            for (uint32_t p = 0; p < extracted; ++p)
            {
                record.contacts.push_back(
                    {record.colliderA, record.colliderB, points[p].position, points[p].normal, points[p].separation});
                if ((pair.flags & PhysicsKit::kContactPairHasImpulses) != 0)
                    record.impulse = record.impulse + points[p].impulse;
            }
        }
        record.relativeVelocity = VelocityBeforeStep(header.actors[0]) - VelocityBeforeStep(header.actors[1]);
    }
}

void PhysicsManager::onTrigger(PhysicsKit::KitTriggerPair* pairs, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const PhysicsKit::KitTriggerPair& pair = pairs[i];
        const bool removed =
            (pair.flags & (PhysicsKit::kTriggerPairRemovedTriggerShape | PhysicsKit::kTriggerPairRemovedOtherShape)) != 0;
        m_EventRecords.RecordTrigger(static_cast<int32_t>(pair.status), pair.triggerShape, pair.otherShape, removed);
    }
}
