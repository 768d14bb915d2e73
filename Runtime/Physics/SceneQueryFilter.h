#pragma once
// The engine's side of every scene query: which kit shapes may take part (layer mask, trigger
// colliders, a body's detectCollisions, collider ignore lists, an actor to skip), the box overlap
// that collects candidate shapes itself, and the bounds of a collected shape.
//
// Main thread only: the filter reads the physics manager and the ignore lists without locks, and
// the kit calls it inside the query call on the calling thread.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Physics/PhysicsQueryInterface.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

struct AABB;

// The margin added to every candidate bound and to the particle queries' box.
constexpr float kShapeBoundsMargin = 1e-5f;

// Whether trigger colliders count for a query's mode; a mode outside 0-2 counts as 0.
bool QueriesHitTriggers(TriggerQueryMode mode);
// A ray hit of the kit as the engine reports it, naming the collider.
void FillRaycastHit(const PhysicsKit::KitRaycastHit& kitHit, Collider* collider, RaycastHit& hit);

class SceneQueryFilter : public PhysicsKit::QueryFilterCallback
{
public:
    SceneQueryFilter(PhysicsKit::KitQueryHitType type, const PhysicsKit::KitRigidActor* ignored, uint32_t mask,
                     bool triggers)
        : hitType(type), ignoredActor(ignored), layerMask(mask), hitTriggers(triggers)
    {
    }
    PhysicsKit::KitQueryHitType preFilter(const PhysicsKit::KitFilterData& queryData, const PhysicsKit::KitShape* shape,
                                          const PhysicsKit::KitRigidActor* actor, uint16_t& queryFlags) override;
    // Hits at distance 0 or below (or not a number) drop: a sweep skips what it starts inside.
    PhysicsKit::KitQueryHitType postFilter(const PhysicsKit::KitFilterData& queryData,
                                           const PhysicsKit::KitQueryHit& hit) override;
    // The base rules alone: whether the shape passes.
    bool Accepts(const PhysicsKit::KitFilterData& queryData, const PhysicsKit::KitShape& shape,
                 const PhysicsKit::KitRigidActor* actor) const;

    PhysicsKit::KitQueryHitType hitType;
    const PhysicsKit::KitRigidActor* ignoredActor;
    uint32_t layerMask;
    bool hitTriggers;
};

// Collects every accepted shape itself and tells the kit to record none: height fields into a
// temporary array, the rest straight into the caller's buffer, each up to the caller's count.
class OverlapCollectFilter : public SceneQueryFilter
{
public:
    OverlapCollectFilter(uint32_t mask, bool triggers, PhysicsKit::KitOverlapHit* output, uint32_t capacity);
    PhysicsKit::KitQueryHitType preFilter(const PhysicsKit::KitFilterData& queryData, const PhysicsKit::KitShape* shape,
                                          const PhysicsKit::KitRigidActor* actor, uint16_t& queryFlags) override;

    dynamic_array<PhysicsKit::KitOverlapHit> heightFieldHits;
    PhysicsKit::KitOverlapHit* otherHits;
    uint32_t otherCount;
    uint32_t capacity;
};

// Shapes of the physics scene whose geometry overlaps the box: the other shapes in the order found,
// then the height fields in reverse order, which take the last places when both exceed the count.
// Dynamic shapes only with includeDynamic. Returns the records written, never more than maxCount;
// 0 without a physics scene.
uint32_t CollectShapesInBox(const AABB& box, uint32_t maxCount, PhysicsKit::KitOverlapHit* output, uint32_t layerMask,
                            bool includeDynamic, TriggerQueryMode triggerMode);

// Exact world bounds of a collected shape, grown by kShapeBoundsMargin on each axis.
AABB ComputeShapeQueryBounds(const PhysicsKit::KitOverlapHit& record);

// The module's query interface: made at the physics start-up, gone at its clean-up.
void InstallPhysicsQueryInterface();
void RemovePhysicsQueryInterface();
