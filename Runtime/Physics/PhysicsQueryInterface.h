#pragma once
// The 3D physics module's scene queries, as the rest of the engine reaches them: the module
// installs the interface object when it starts; without a physics module there is none and
// callers answer as if nothing were hit.
//
// Main thread, the thread that steps the physics world. The pointer lives in the module interface
// registry (GetPhysicsQueryInterface).

#include "Runtime/Math/Ray.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Player/Hooks/ModuleInterfaces.h"

#include <cstdint>

class Collider;
class Component;
class GameObject;

// Which trigger colliders a query hits: 0 follows the physics manager's setting, 1 none, 2 all.
enum TriggerQueryMode : int32_t
{
    kTriggerQueryUseGlobal = 0,
    kTriggerQueryIgnore = 1,
    kTriggerQueryCollide = 2,
};

// One hit of a ray query; the collider stays the last word.
struct RaycastHit
{
    Vector3f point;
    Vector3f normal;
    uint32_t faceIndex;
    float distance;
    Vector2f textureCoordinate;
    Collider* collider;
};

class PhysicsQueryInterface
{
public:
    virtual ~PhysicsQueryInterface() {}
    // The closest collider that blocks the ray (origin, unit direction) within the distance, on a
    // layer of the mask, trigger colliders as the mode says: true with the hit filled.
    virtual bool Raycast(const Ray& ray, float maxDistance, uint32_t layerMask, TriggerQueryMode triggerMode,
                         RaycastHit& hit) = 0;
    // The game object of the hit collider's rigid body, else the collider's own; null without a
    // collider.
    virtual GameObject* GetHitGameObject(const RaycastHit& hit) = 0;
    // `body` is a Rigidbody (class 54): whether physics leaves its motion to the transform, and
    // its linear velocity in world units per second. Particle emitters on a body read them to
    // inherit its motion.
    virtual bool IsRigidbodyKinematic(const Component& body)
    {
        (void)body;
        return true;
    }
    virtual Vector3f GetRigidbodyVelocity(const Component& body)
    {
        (void)body;
        return Vector3f(0.0f, 0.0f, 0.0f);
    }
};
