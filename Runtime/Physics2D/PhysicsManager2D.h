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
    // No 2D query runs yet: never a hit.
    bool GetRayIntersectionHit(const Ray& ray, float distance, uint32_t layerMask, RaycastHit2D& hit) override;
    GameObject* GetHitGameObject(const RaycastHit2D& hit) override;
    // BuildCollision2D.
    ScriptingObject* CreateCollision2DObject(const ContactReport2D& report) override;
    int32_t GetCollidersFromInstanceIDs(const int32_t* instanceIDs, int32_t count, Collider2D** out) override;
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
    bool m_ColliderTransformMessages;
    bool m_RigidbodyTransformMessages;
    bool m_DepthListsChanged;
};
