#include "Runtime/Physics/PhysicsSimulation.h"

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsEvents.h"
#include "Runtime/Physics/PhysicsKitCallbacks.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/Hooks/PlayerLoopHooks.h"
#include "Runtime/Transform/Transform.h"

namespace PhysicsSimulationDetail
{
constinit Rigidbody* g_DepthHeads[kRigidbodyDepthListCount] = {};
constinit Rigidbody* g_DepthTails[kRigidbodyDepthListCount] = {};
constinit uint64_t g_StepCount = 0;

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

Vector3f LinearVelocity(PhysicsKit::KitRigidActor* actor)
{
    if (actor == nullptr || actor->getType() != PhysicsKit::kActorRigidDynamic)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return static_cast<PhysicsKit::KitRigidDynamic*>(actor)->getLinearVelocity();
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

uint64_t GetPhysicsStepCount()
{
    return g_StepCount;
}

void PhysicsFixedStep(float dt)
{
    PhysicsKit::KitScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return;
    PhysicsKit::KitSimulationStatistics statistics;
    scene->getSimulationStatistics(statistics);
    if (statistics.nbDynamicBodies == 0 && !IsVisualDebuggerConnected())
        return;
    PhysicsManager* manager = GetPhysicsManager();
    scene->setSimulationEventCallback(manager);

    ArmPhysicsCompletion();
    if (!scene->simulate(dt, GetPhysicsCompletionTask()))
        return;
    WaitForPhysicsCompletion();
    scene->fetchResults(true);
    ++g_StepCount;

    // Parents before children, so that each child's world pose stays the kit's.
    Collider::SetTransformMessagesEnabled(false);
    for (int32_t depth = 0; depth < kRigidbodyDepthListCount; ++depth)
    {
        for (Rigidbody* body = g_DepthHeads[depth]; body != nullptr; body = body->depthNext)
        {
            PhysicsKit::KitRigidDynamic* actor = body->GetActor();
            if (actor == nullptr || actor->isSleeping())
                continue;
            if (body->GetConstraints() != 0)
                body->ApplyConstraints();
            if (body->IsKinematic())
                continue;
            GameObject* gameObject = body->GetGameObject();
            Transform* transform =
                gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
            if (transform == nullptr)
                continue;
            const PhysicsKit::KitPose pose = actor->getGlobalPose();
            transform->SetWorldPositionAndRotation(pose.p, pose.q);
        }
    }
    Collider::SetTransformMessagesEnabled(true);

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
    SetPlayerLoopHook(kPhysicsFixedStepPosition, &PhysicsFixedStepHook);
}

void RemovePhysicsLoopHooks()
{
    if (GetPlayerLoopHook(kPhysicsFixedStepPosition) == &PhysicsFixedStepHook)
        SetPlayerLoopHook(kPhysicsFixedStepPosition, nullptr);
}

void DeliverPhysicsEvents(PhysicsEventRecords& records)
{
    const int32_t previous = SwapGlobalFlag(kRestrictedDuringCallbacks);
    DeliverTriggerEvents(records);
    DeliverTriggerStays(records.triggerStayPairs);
    DeliverCollisionEvents(records.collisions);
    SwapGlobalFlag(previous);
    records.triggerStayPairs.EraseRemoved();
    records.triggerPairs.EraseRemoved();
}

// ---- The manager as the scene's event callback ------------------------------------------------

void PhysicsManager::onConstraintBreak(PhysicsKit::KitConstraintInfo*, uint32_t) {}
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
        record.relativeVelocity = LinearVelocity(header.actors[0]) - LinearVelocity(header.actors[1]);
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
