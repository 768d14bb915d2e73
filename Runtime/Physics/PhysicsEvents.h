#pragma once
// What a step reports, recorded while the kit delivers it (inside fetchResults) and delivered as
// messages after the poses are written back: trigger enter and exit, then collisions.
//
// A Collision is the argument of "OnCollisionEnter", "OnCollisionStay" and "OnCollisionExit"; the
// colliders of a trigger message get the other collider. Main thread.

#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <vector>

class Collider;
class Rigidbody;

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
    // Body A's linear velocity minus body B's (0 for a static side).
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

// The step's records, filled by the manager's event callback.
struct PhysicsEventRecords
{
    std::vector<TriggerEventRecord> triggerEvents;
    std::vector<Collision> collisions;
};

// Delivers the records (triggers, then collisions) with immediate destruction forbidden, and
// empties them.
void DeliverPhysicsEvents(PhysicsEventRecords& records);
