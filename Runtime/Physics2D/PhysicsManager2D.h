#pragma once
// PhysicsManager2D: the object behind the 2D module interface. It keeps every Rigidbody2D filed by
// the hierarchy depth of its Transform (parents are written before children), the list of pose
// records that interpolate, the collider pairs scripts asked never to collide, and the switch that keeps colliders from rebuilding while physics
// itself moves Transforms; it runs the fixed step and the per-frame pose smoothing. Main thread
// only; made by the engine-initialised callback (CreatePhysicsManager2D).

#include "Runtime/Physics2D/Collider2DPair.h"
#include "Runtime/Physics2D/Interface/Physics2DInterface.h"
#include "Runtime/Physics2D/Rigidbody2DLinks.h"
#include "Runtime/Utilities/OpenHashMap.h"

#include <cstddef>
#include <cstdint>

class Collider2D;
class Effector2D;
class Joint2D;
class Rigidbody2D;
struct Rigidbody2DPoseRecord;

class PhysicsManager2D : public Physics2DInterface
{
public:
    enum
    {
        kDepthListCount = 64,
    };

    PhysicsManager2D();
    // Empties every list.
    ~PhysicsManager2D() override;

    // ---- The module interface ---------------------------------------------------------------
    // One fixed step: the interpolating records keep their previous pose, the world steps with the
    // settings' iterations, poses are written back depth by depth.
    void Simulate() override;
    // Interpolates or extrapolates the records of the interpolation list; an empty list does
    // nothing at all.
    void Interpolate() override;
    // GetRayIntersection with capacity 1 and no ignored collider; the hit is untouched on a miss.
    bool GetRayIntersectionHit(const Ray& ray, float distance, uint32_t layerMask, RaycastHit2D& hit) override;
    GameObject* GetHitGameObject(const RaycastHit2D& hit) override;
    void CircleCastParticles(const dynamic_array<CastParticleBlock>& blocks, int32_t particleCount,
                             dynamic_array<ParticleCastHit>& hits, int32_t layerMask) override;
    // BuildCollision2D.
    ScriptingObject* CreateCollision2DObject(const ContactReport2D& report) override;
    int32_t GetCollidersFromInstanceIDs(const int32_t* instanceIDs, int32_t count, Collider2D** out) override;
    void FlagParticlesInColliders(TriggerTestBlock* blocks, int32_t blockCount, Collider2D* const* colliders,
                                  int32_t colliderCount) override;
    Vector2f GetRigidbodyVelocity(const Rigidbody2D& body) override;
    bool IsRigidbodyKinematic(const Rigidbody2D& body) override;

    // ---- Registration -------------------------------------------------------------------------
    // Files the body at the end of the list of its Transform's depth (63 for deeper ones).
    void AddRigidbody(Rigidbody2D& body);
    // Out of its depth list and the interpolation list.
    void RemoveRigidbody(Rigidbody2D& body);
    // The first body of a depth list (tests and the step).
    Rigidbody2D* GetFirstRigidbodyAtDepth(int32_t depth) const;
    Rigidbody2DPoseRecord* GetFirstInterpolatedRecord() const;
    bool GetDepthListsChanged() const { return m_DepthListsChanged; }

    // ---- Joints that may break ------------------------------------------------------------------
    // Files the joint as the newest of the joint list (leaving its old place first).
    void AddJoint(Joint2D& joint);
    void RemoveJoint(Joint2D& joint);
    Joint2D* GetFirstListedJoint() const;
    // The fixed step's break check with time step dt: earliest listed first, each breaking joint
    // hears "OnJointBreak2D" and is then destroyed at once.
    void CheckJointBreaks(float dt);

    // ---- Effectors stepped after the pose write-back ------------------------------------------------
    // Files the effector as the latest (leaving its old place first): the earliest filed is stepped
    // first.
    void AddEffector(Effector2D& effector);
    void RemoveEffector(Effector2D& effector);
    Effector2D* GetFirstEffector() const;
    // UpdateForces(dt) on every filed effector that holds a contact, earliest first.
    void UpdateEffectors(float dt);

    // ---- Layers (stored in Physics2DSettings) ---------------------------------------------------
    // Stores the choice, then re-filters every fixture of each body whose Rigidbody2D's game object
    // is on either layer; the ground body is not visited.
    void IgnoreLayerCollision(int32_t layerA, int32_t layerB, bool ignore);
    bool GetIgnoreLayerCollision(int32_t layerA, int32_t layerB) const;
    void SetLayerCollisionMask(int32_t layer, uint32_t mask);
    uint32_t GetLayerCollisionMask(int32_t layer) const;

    // ---- Collider pairs that never collide -----------------------------------------------------
    // Nothing for a null collider or a collider paired with itself. Storing a new pair, or
    // forgetting a stored one, makes both colliders' contacts ask the contact filter again;
    // forgetting a pair that is not stored does nothing.
    void IgnoreCollision(Collider2D* a, Collider2D* b, bool ignore);
    // False for a null collider or a collider paired with itself.
    bool GetIgnoreCollision(const Collider2D* a, const Collider2D* b) const;
    // Every stored pair holding the collider is erased; a deactivated or destroyed collider
    // leaves none behind.
    void RemoveIgnoredPairsOfCollider(const Collider2D& collider);
    size_t GetIgnoredPairCount() const { return m_IgnoredPairs.size(); }

    // Whether colliders react to "OnTransformChanged" (off while physics writes Transforms).
    void SetColliderTransformMessages(bool enabled);
    bool GetColliderTransformMessages() const { return m_ColliderTransformMessages; }
    // Whether Rigidbody2D components react to it (off while the interpolation writes).
    bool GetRigidbodyTransformMessages() const { return m_RigidbodyTransformMessages; }

    // ---- Queries of the 2D world --------------------------------------------------------------
    // They simulate nothing and keep nothing. Shared rules: a collider is reported when its game
    // object's layer bit is in the mask, the z of its Transform lies in [minDepth, maxDepth] (an
    // infinite end becomes the largest finite float, a backward range is swapped), it is not the
    // ignored collider, and it is no trigger unless the settings' queriesHitTriggers is set; each
    // collider comes back once. Directions are normalised (zero stays zero); a distance above the
    // largest float casts 100000 and multiplies every fraction by 100000. Casts come back by
    // ascending fraction, overlaps by ascending Transform z, ray intersections in the order the
    // ray meets the colliders' planes; none of the sorts is stable. The All forms return how many
    // results the list holds; the array forms return 0 for a capacity of 0 or less and otherwise
    // deliver the first min(capacity, count) results, never writing past the capacity.

    // With forceStartInside (or the settings' queriesStartInColliders) the colliders containing
    // the origin come first, at fraction 0 with the normal pointing back along the ray. Appends
    // to the list.
    int32_t RaycastAll(const Vector2f& origin, const Vector2f& direction, float distance, int32_t layerMask,
                       float minDepth, float maxDepth, Collider2D* ignoredCollider, bool forceStartInside,
                       dynamic_array<RaycastHit2D>& results);
    int32_t Raycast(const Vector2f& origin, const Vector2f& direction, float distance, int32_t layerMask, float minDepth,
                    float maxDepth, Collider2D* ignoredCollider, bool forceStartInside, RaycastHit2D* results,
                    int32_t capacity);
    // From start to end as they are, never rescaled. Appends to the list.
    int32_t LinecastAll(const Vector2f& start, const Vector2f& end, int32_t layerMask, float minDepth, float maxDepth,
                        Collider2D* ignoredCollider, bool forceStartInside, dynamic_array<RaycastHit2D>& results);
    int32_t Linecast(const Vector2f& start, const Vector2f& end, int32_t layerMask, float minDepth, float maxDepth,
                     Collider2D* ignoredCollider, bool forceStartInside, RaycastHit2D* results, int32_t capacity);
    // A 3D ray against the colliders' planes: nothing when it advances at most 1e-6 in z; else the
    // 2D trace of its projection (start-inside always on, depth range the ray's z span), each hit
    // kept when the ray meets the collider's plane ahead of its origin inside the collider. point
    // is that meeting point; distance and fraction are its distance along the ray over the ray's
    // length (the distance itself for an infinite ray). Empties the list first.
    int32_t GetRayIntersectionAll(const Vector3f& origin, const Vector3f& direction, float distance, int32_t layerMask,
                                  Collider2D* ignoredCollider, dynamic_array<RaycastHit2D>& results);
    int32_t GetRayIntersection(const Vector3f& origin, const Vector3f& direction, float distance, int32_t layerMask,
                               Collider2D* ignoredCollider, RaycastHit2D* results, int32_t capacity);

    // Shape casts move the shape without turning it. A radius or a size component of 1e-4 or less
    // casts nothing. With ignoreBody, no collider on the ignored collider's solver body is hit.
    // centroid is the shape's origin at the contact. The All forms empty the list first.
    int32_t CircleCastAll(const Vector2f& origin, float radius, const Vector2f& direction, float distance,
                          int32_t layerMask, float minDepth, float maxDepth, Collider2D* ignoredCollider,
                          bool ignoreBody, dynamic_array<RaycastHit2D>& results);
    int32_t CircleCast(const Vector2f& origin, float radius, const Vector2f& direction, float distance,
                       int32_t layerMask, float minDepth, float maxDepth, Collider2D* ignoredCollider, bool ignoreBody,
                       RaycastHit2D* results, int32_t capacity);
    // angle in degrees.
    int32_t BoxCastAll(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction,
                       float distance, int32_t layerMask, float minDepth, float maxDepth, Collider2D* ignoredCollider,
                       bool ignoreBody, dynamic_array<RaycastHit2D>& results);
    int32_t BoxCast(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction,
                    float distance, int32_t layerMask, float minDepth, float maxDepth, Collider2D* ignoredCollider,
                    bool ignoreBody, RaycastHit2D* results, int32_t capacity);
    // capsuleDirection 0 is vertical, any other value horizontal.
    int32_t CapsuleCastAll(const Vector2f& origin, const Vector2f& size, int32_t capsuleDirection, float angle,
                           const Vector2f& direction, float distance, int32_t layerMask, float minDepth,
                           float maxDepth, Collider2D* ignoredCollider, bool ignoreBody,
                           dynamic_array<RaycastHit2D>& results);
    int32_t CapsuleCast(const Vector2f& origin, const Vector2f& size, int32_t capsuleDirection, float angle,
                        const Vector2f& direction, float distance, int32_t layerMask, float minDepth, float maxDepth,
                        Collider2D* ignoredCollider, bool ignoreBody, RaycastHit2D* results, int32_t capacity);
    // Every shape of the collider (each edge of a chain) from its body's pose, at any depth, the
    // collider itself never hit; one hit per collider, the nearest. Appends to the list; 0 for a
    // collider without fixtures. The array form casts even for capacity 0.
    int32_t CastColliderAll(Collider2D& collider, const Vector2f& direction, float distance, int32_t layerMask,
                            bool ignoreBody, dynamic_array<RaycastHit2D>& results);
    int32_t CastCollider(Collider2D& collider, const Vector2f& direction, float distance, int32_t layerMask,
                         bool ignoreBody, RaycastHit2D* results, int32_t capacity);

    // Overlaps empty the list first. A circle below radius 1e-5 is the point query at its centre;
    // box and capsule sizes are raised to at least 1e-4; angles in degrees.
    int32_t OverlapPointAll(const Vector2f& point, int32_t layerMask, float minDepth, float maxDepth,
                            Collider2D* ignoredCollider, dynamic_array<Collider2D*>& results);
    int32_t OverlapCircleAll(const Vector2f& center, float radius, int32_t layerMask, float minDepth, float maxDepth,
                             Collider2D* ignoredCollider, dynamic_array<Collider2D*>& results);
    int32_t OverlapBoxAll(const Vector2f& center, const Vector2f& size, float angle, int32_t layerMask, float minDepth,
                          float maxDepth, Collider2D* ignoredCollider, dynamic_array<Collider2D*>& results);
    int32_t OverlapCapsuleAll(const Vector2f& center, const Vector2f& size, int32_t capsuleDirection, float angle,
                              int32_t layerMask, float minDepth, float maxDepth, Collider2D* ignoredCollider,
                              dynamic_array<Collider2D*>& results);
    // The lowest-z collider of the All form, or null.
    Collider2D* OverlapPoint(const Vector2f& point, int32_t layerMask, float minDepth, float maxDepth,
                             Collider2D* ignoredCollider);
    Collider2D* OverlapCircle(const Vector2f& center, float radius, int32_t layerMask, float minDepth, float maxDepth,
                              Collider2D* ignoredCollider);
    Collider2D* OverlapBox(const Vector2f& center, const Vector2f& size, float angle, int32_t layerMask, float minDepth,
                           float maxDepth, Collider2D* ignoredCollider);
    Collider2D* OverlapCapsule(const Vector2f& center, const Vector2f& size, int32_t capsuleDirection, float angle,
                               int32_t layerMask, float minDepth, float maxDepth, Collider2D* ignoredCollider);

    // Steps with an explicit time step (the fixed delta time without a time manager).
    void SimulateStep(float dt);
    // The interpolation at time T, fixed delta F and latest fixed-step time S.
    void InterpolateAt(float currentTime, float fixedDeltaTime, float fixedStepTime);

private:
    void WriteBackDepthList(int32_t depth);

    // Under the standard-library label, 32 buckets at first.
    OpenHashSet<Collider2DPair, Collider2DPairHash> m_IgnoredPairs;
    Rigidbody2DListLink m_DepthLists[kDepthListCount];
    Rigidbody2DListLink m_InterpolationList;
    Rigidbody2DListLink m_JointList;
    Rigidbody2DListLink m_EffectorList;
    bool m_ColliderTransformMessages;
    bool m_RigidbodyTransformMessages;
    bool m_DepthListsChanged;
};
