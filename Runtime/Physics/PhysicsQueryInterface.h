#pragma once
// The 3D physics module's scene queries, as the rest of the engine reaches them: the module
// installs the interface object when it starts; without a physics module there is none and
// callers answer as if nothing were hit.
//
// Main thread, the thread that steps the physics world, except the two particle queries, which a
// particle system's update job calls on its worker thread while the world stands still between
// steps. The pointer lives in the module interface registry (GetPhysicsQueryInterface).

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Collider;
class GameObject;
class Object;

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

// Four particles of a particle query side by side, lane k of every row belonging to particle k.
// The world query's batches end after the radii; the collider query's carry a result row.
struct alignas(16) ParticleQueryBatch
{
    // Read by the world query only.
    uint32_t particleIndex[4];
    float previousX[4];
    float previousY[4];
    float previousZ[4];
    float currentX[4];
    float currentY[4];
    float currentZ[4];
    float radius[4];
};
static_assert(sizeof(ParticleQueryBatch) % 16 == 0, "batches follow one another in whole rows");

struct alignas(16) ParticleTriggerQueryBatch : ParticleQueryBatch
{
    // 1 when the particle's sweep touched one of the colliders, else 0.
    uint32_t result[4];
};
static_assert(sizeof(ParticleTriggerQueryBatch) == sizeof(ParticleQueryBatch) + 4 * sizeof(uint32_t),
              "the result row follows the radii");

// The first collider one particle's sphere met between its previous and current position.
struct ParticleWorldHit
{
    uint32_t particleIndex;
    // The previous position the sweep started from.
    Vector3f position;
    // Unit, or zero for a particle that did not move.
    Vector3f direction;
    Vector3f normal;
    // Where the particle's centre stops: the hit point pushed off the surface by radius + 1e-6.
    Vector3f contactPosition;
    int32_t colliderInstanceID;
    // The collider's attached Rigidbody's, or the collider's own when it has none.
    int32_t bodyInstanceID;
};

// What GetColliderShapeInfo describes: 0 mesh, 1 box, 2 sphere, 3 capsule.
enum ColliderShapeKind : int32_t
{
    kColliderShapeMesh = 0,
    kColliderShapeBox = 1,
    kColliderShapeSphere = 2,
    kColliderShapeCapsule = 3,
};

// A collider's shape in world space: the full size along its own axes (a capsule's along y) and,
// for a mesh collider, its mesh.
struct ColliderShapeInfo
{
    Collider* collider;
    ColliderShapeKind kind;
    Vector3f center;
    Quaternionf rotation;
    Vector3f size;
    Object* mesh;
};

class PhysicsQueryInterface
{
public:
    virtual ~PhysicsQueryInterface() {}
    // Each particle of the batches whose index is below the count swept as a sphere from its
    // previous to its current position against at most maxShapes shapes of the scene near all the
    // batches (dynamic ones only with includeDynamic): one record per particle that hit something,
    // the nearest hit. Trigger colliders never stop a particle. With interior, a particle that
    // starts inside a shape also hits it. Nothing at all for maxShapes of 0 or less.
    virtual void CollideParticlesWithWorld(const dynamic_array<ParticleQueryBatch>& batches, uint32_t particleCount,
                                           dynamic_array<ParticleWorldHit>& hits, uint32_t layerMask,
                                           bool includeDynamic, int32_t maxShapes, TriggerQueryMode triggerMode,
                                           bool interior) = 0;
    // Writes every lane's result word of each batch near one of the colliders: 1 when its sweep
    // touches one of them (triggers included), else 0. Batches far from all keep their words.
    virtual void TestParticlesAgainstColliders(dynamic_array<ParticleTriggerQueryBatch>& batches,
                                               Collider* const* colliders, int32_t colliderCount) = 0;
    // The closest collider that blocks the ray (origin, unit direction) within the distance, on a
    // layer of the mask, trigger colliders as the mode says: true with the hit filled.
    virtual bool Raycast(const Ray& ray, float maxDistance, uint32_t layerMask, TriggerQueryMode triggerMode,
                         RaycastHit& hit) = 0;
    // Appends every hit of the ray after the hits already in the array.
    virtual void RaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask, TriggerQueryMode triggerMode,
                            dynamic_array<RaycastHit>& hits) = 0;
    // The game object of the hit collider's rigid body, else the collider's own; null without a
    // collider.
    virtual GameObject* GetHitGameObject(const RaycastHit& hit) = 0;
};
