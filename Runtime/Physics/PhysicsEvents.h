#pragma once
// What a step reports, recorded while the kit delivers it (inside fetchResults) and delivered as
// messages after the poses are written back: trigger enter and exit, then collisions.
//
// A Collision is the argument of "OnCollisionEnter", "OnCollisionStay" and "OnCollisionExit"; the
// colliders of a trigger message get the other collider. Main thread.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class Collider;
class Rigidbody;

namespace PhysicsKit
{
class KitShape;
}

struct ContactRecord
{
    Collider* thisCollider;
    Collider* otherCollider;
    Vector3f point;
    Vector3f normal;
    float separation;
};

struct Collision
{
    // Touch found 4, persists 8, lost 16.
    uint32_t events = 0;
    // 0 while the first side is told, 1 for the second.
    bool side = false;
    Rigidbody* bodyA = nullptr;
    Rigidbody* bodyB = nullptr;
    Collider* colliderA = nullptr;
    Collider* colliderB = nullptr;
    Vector3f impulse = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f unused = Vector3f(0.0f, 0.0f, 0.0f);
    // Body A's linear velocity minus body B's as the step's solve began (0 for a side that is not
    // a dynamic body), so that a landing reads the speed it landed at.
    Vector3f relativeVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    std::vector<ContactRecord> contacts;
};

struct TriggerEventRecord
{
    // 4 touch found, 16 touch lost.
    int32_t status;
    Collider* triggerCollider;
    Collider* otherCollider;
};

// A touching trigger pair: the kit reports only its beginning and its end, so the pair is kept
// to send stays in between and to resolve the colliders of a removed shape's report. Keyed by
// (trigger shape, other shape); a flagged pair counts as gone and is erased at the end of the step
// unless a found event or a promotion clears the flag first.
struct TriggerPair
{
    bool removed;
    Collider* triggerCollider;
    Collider* otherCollider;
};
using TriggerPairKey = std::pair<const PhysicsKit::KitShape*, const PhysicsKit::KitShape*>;

struct TriggerPairMap
{
    std::map<TriggerPairKey, TriggerPair> pairs;
    // Keys flagged this step, erased at its end.
    dynamic_array<TriggerPairKey> removals;

    TriggerPairMap();
    // Flags the pair and lists it for removal, when present and not flagged; true then.
    bool Flag(const TriggerPairKey& key, Collider** triggerCollider, Collider** otherCollider);
    // Erases the listed pairs still flagged and empties the list.
    void EraseRemoved();
    void Clear();
};

// The step's records, filled by the manager's event callback, and the touching trigger pairs:
// those whose game objects handle "OnTriggerStay" and the others.
struct PhysicsEventRecords
{
    std::vector<TriggerEventRecord> triggerEvents;
    std::vector<Collision> collisions;
    TriggerPairMap triggerStayPairs;
    TriggerPairMap triggerPairs;
    // Instance ids of the joints the step broke, in the kit's order.
    std::vector<int32_t> brokenJoints;

    // Records the kit's trigger report; a removed shape's pair is resolved through the maps.
    void RecordTrigger(int32_t status, const PhysicsKit::KitShape* triggerShape, const PhysicsKit::KitShape* otherShape,
                       bool shapeRemoved);
    // Flags every unflagged pair naming the collider (or whose colliders' body is the given one), in
    // both maps, without an exit message.
    void ForgetTriggerPairsOfCollider(const Collider& collider);
    void ForgetTriggerPairsOfRigidbody(const Rigidbody& body);
    // Copies the collider's (or body's) unflagged pairs of the other map into the stay map.
    void PromoteTriggerPairsOfCollider(const Collider& collider);
    void PromoteTriggerPairsOfRigidbody(const Rigidbody& body);
    void ClearTriggerPairs();
};

// Delivers the records with immediate destruction forbidden (trigger enter and exit, trigger
// stays, collisions), empties them, then erases the trigger pairs flagged during the step; last,
// "OnJointBreak" to each broken joint's active game object, and the joint component destroyed.
void DeliverPhysicsEvents(PhysicsEventRecords& records);
