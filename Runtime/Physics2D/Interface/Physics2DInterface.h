#pragma once
// The 2D physics module's interface, as the rest of the engine reaches it: the module installs the
// interface object when it starts; without a 2D physics module there is none and callers answer as
// if nothing were hit.
//
// Main thread, the thread that steps the 2D physics world. The pointer lives in the module
// interface registry (GetPhysics2DInterface).

#include "Runtime/Math/Ray.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Player/Hooks/ModuleInterfaces.h"

#include <cstdint>

class Collider2D;
class GameObject;
class Rigidbody2D;
struct ContactReport2D;
struct ScriptingObject;

// One hit of a 2D query, in the layout scripts read; the collider stays the last word.
struct RaycastHit2D
{
    Vector2f centroid;
    Vector2f point;
    Vector2f normal;
    float distance;
    float fraction;
    Collider2D* collider;
};

class Physics2DInterface
{
public:
    virtual ~Physics2DInterface() {}
    // One fixed step of the 2D world (the player loop's fixed-step hook).
    virtual void Simulate() = 0;
    // Once per rendered frame after the fixed steps: interpolated or extrapolated poses.
    virtual void Interpolate() = 0;
    // The first 2D collider the 3D ray (origin, unit direction) crosses within the distance, on a
    // layer of the mask: true when exactly one hit was delivered into the record.
    virtual bool GetRayIntersectionHit(const Ray& ray, float distance, uint32_t layerMask, RaycastHit2D& hit) = 0;
    // The game object of the hit collider's rigid body, else the collider's own; null without a
    // collider.
    virtual GameObject* GetHitGameObject(const RaycastHit2D& hit) = 0;
    // The managed Collision2D a script method receives with a collision message, made from the
    // report that the contact dispatch delivers; null when none can be made.
    virtual ScriptingObject* CreateCollision2DObject(const ContactReport2D& report)
    {
        (void)report;
        return nullptr;
    }
    // For each instance id of a loaded object (nothing is loaded), the first 2D collider of its game
    // object is appended to out; returns how many were appended.
    virtual int32_t GetCollidersFromInstanceIDs(const int32_t* instanceIDs, int32_t count, Collider2D** out) = 0;
    // The body's linear velocity.
    virtual Vector2f GetRigidbodyVelocity(const Rigidbody2D& body) = 0;
    // True when the body type is Kinematic.
    virtual bool IsRigidbodyKinematic(const Rigidbody2D& body) = 0;
};
