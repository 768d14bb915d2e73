#pragma once
// The 2D physics module's interface, as the rest of the engine reaches it: the module installs the
// interface object when it starts; without a 2D physics module there is none and callers answer as
// if nothing were hit.
//
// Main thread, the thread that steps the 2D physics world, except the three particle operations
// (CircleCastParticles, GetCollidersFromInstanceIDs, FlagParticlesInColliders), which a particle
// system's update job calls on its worker thread. The pointer lives in the module interface
// registry (GetPhysics2DInterface).

#include "Runtime/Math/Ray.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"

#include <cstdint>

class Collider2D;
class GameObject;
class Rigidbody2D;
struct ContactReport2D;
struct ScriptingObject;
template<class T>
class dynamic_array;

// One hit of a 2D query: eight floats, then the collider as the last word (scripts read the floats
// as they are and get the collider's wrapper in its place).
struct RaycastHit2D
{
    Vector2f centroid;
    Vector2f point;
    Vector2f normal;
    float distance;
    float fraction;
    Collider2D* collider;
};

// Four particles of the particle system's world collision in structure-of-arrays order: lane k of
// every group belongs to particle k. The particle module fills it; only 32-bit values, so its layout
// is the same on every word size.
struct CastParticleBlock
{
    uint32_t particleIndex[4];
    float startX[4];
    float startY[4];
    float startZ[4];
    float endX[4];
    float endY[4];
    // Not read by the 2D cast.
    float endZ[4];
    float radius[4];
};
static_assert(sizeof(CastParticleBlock) == 128, "the particle module writes the block as four lanes of eight words");

// The first thing one particle's circle met on its way.
struct ParticleCastHit
{
    uint32_t particleIndex;
    Vector3f start;
    // (x, y, 0), unit length or zero.
    Vector3f direction;
    Vector3f normal;
    // The circle's centre at the hit, pushed off the surface by 1e-6 along the normal, at the
    // particle's start z.
    Vector3f position;
    int32_t colliderInstanceID;
    // The Rigidbody2D's, or the collider's own when it has none.
    int32_t rigidbodyInstanceID;
};
static_assert(sizeof(ParticleCastHit) == 60, "the particle module reads the hit as fifteen words");

// Four particles of a trigger test, lane k of every group belonging to particle k; inside is set
// to non-zero by the test and never cleared by it.
struct alignas(16) TriggerTestBlock
{
    uint32_t particleIndex[4];
    float previousX[4];
    float previousY[4];
    float previousZ[4];
    float currentX[4];
    float currentY[4];
    float currentZ[4];
    float radius[4];
    uint32_t inside[4];
};
static_assert(sizeof(TriggerTestBlock) == 144, "nine groups of four words");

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
    // The particle system's world collision: for each lane below particleCount whose radius is
    // above 1e-4, the circle swept from its start to its end (x, y) against the colliders of the
    // mask; the first hit of each particle is appended to hits (never emptied).
    virtual void CircleCastParticles(const dynamic_array<CastParticleBlock>& blocks, int32_t particleCount,
                                     dynamic_array<ParticleCastHit>& hits, int32_t layerMask)
    {
        (void)blocks;
        (void)particleCount;
        (void)hits;
        (void)layerMask;
    }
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
    // Every lane of every block is set inside when a shape of one of the colliders contains its
    // previous (x, y) or the segment from there to its current (x, y) crosses one; z and the
    // radius are not read.
    virtual void FlagParticlesInColliders(TriggerTestBlock* blocks, int32_t blockCount, Collider2D* const* colliders,
                                          int32_t colliderCount)
    {
        (void)blocks;
        (void)blockCount;
        (void)colliders;
        (void)colliderCount;
    }
    // The body's linear velocity.
    virtual Vector2f GetRigidbodyVelocity(const Rigidbody2D& body) = 0;
    // True when the body type is Kinematic.
    virtual bool IsRigidbodyKinematic(const Rigidbody2D& body) = 0;
};
