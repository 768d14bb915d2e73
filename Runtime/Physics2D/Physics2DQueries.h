#pragma once
// The callback objects behind the 2D queries of PhysicsManager2D: each lives on the stack for one
// call, is handed to the solver's broad phase or ray cast, filters what the solver reports and
// collects the results into a list that belongs to the caller. Main thread.

#include "Runtime/Math/Vector2.h"
#include "Runtime/Physics2D/Interface/Physics2DInterface.h"
#include "Runtime/Physics2D/Solver/Collision/b2CapsuleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2TimeOfImpact.h"
#include "Runtime/Physics2D/Solver/Common/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2WorldCallbacks.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Collider2D;
class b2Body;

enum
{
    // The capsule's direction value that stands on its end; every other value lies down.
    kCapsule2DVertical = 0,
};

// What every query asks of a reported fixture, tested in this order: a sensor only while the
// settings' queriesHitTriggers is set; a collider that is not the ignored one (nor on the ignored
// body); a game object whose layer bit is in the mask; a Transform z within the depth range.
struct Query2DFilter
{
    enum Verdict
    {
        kAccept,
        kReject,
        // Rays go on past the ignored collider without clipping at it.
        kIgnoredCollider,
    };

    Query2DFilter(int32_t mask, float minimumDepth, float maximumDepth, const Collider2D* ignored,
                  const b2Body* ignoredSolverBody = nullptr);
    Verdict Test(const b2Fixture& fixture) const;
    bool Accepts(const b2Fixture& fixture) const { return Test(fixture) == kAccept; }

    int32_t layerMask;
    float minDepth;
    float maxDepth;
    const Collider2D* ignoredCollider;
    const b2Body* ignoredBody;
};

// The z of the collider's Transform: the key of depth filtering and of the overlap order.
float GetCollider2DDepth(const Collider2D& collider);
// A unit vector, or zero for a zero (or non-finite) vector.
Vector2f NormalizeQueryDirection(const Vector2f& direction);
// Whether a distance stands for an unlimited cast, and the length cast for it.
bool IsInfiniteQueryDistance(float distance);
// The ordering of the results (ascending fraction).
void SortHitsByFraction(RaycastHit2D* hits, size_t count);
// True as soon as the shape overlaps one child of the chain.
bool TestOverlapAllChildren(const b2Shape& shape, const b2Transform& shapeTransform, const b2Shape& chain,
                            const b2Transform& chainTransform);
// The capsule of a size, direction and pose (each size component raised to at least 1e-4).
void MakeQueryCapsule(b2CapsuleShape& capsule, const Vector2f& size, int32_t capsuleDirection, const b2Vec2& center,
                      float angleRadians);

enum
{
    kInfiniteQueryDistance = 100000,
};
// Query angles arrive in degrees.
constexpr float kQueryDegreesToRadians = 0.017453292f;
// Sizes and radii of 1e-4 or less cast nothing; overlaps raise them to it.
constexpr float kMinimumQuerySize = 1e-4f;

// The settings as a query reads them at each call (false without settings).
bool QueriesHitTriggers2D();
bool QueriesStartInColliders2D();
// Every fraction times the length cast for an infinite distance, so that it reads as a distance.
void ScaleInfiniteFractions(dynamic_array<RaycastHit2D>& hits);

// Rays and lines over b2World::RayCast; colliders containing the start come from the point
// overlap.
class RaycastQuery2D : public b2RayCastCallback
{
public:
    RaycastQuery2D(const Query2DFilter& filter, const Vector2f& start, const Vector2f& end,
                   dynamic_array<RaycastHit2D>& results);
    // Appends (the list is not emptied) and sorts the whole list by fraction; its size.
    int32_t Run(bool forceStartInside);
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override;

private:
    Query2DFilter m_Filter;
    Vector2f m_Start;
    Vector2f m_End;
    dynamic_array<RaycastHit2D>* m_Results;
};

// The overlap kinds over b2World::QueryAABB; each collider is listed once.
class OverlapQuery2D : public b2QueryCallback
{
public:
    OverlapQuery2D(const Query2DFilter& filter, dynamic_array<Collider2D*>& results);
    // Empties the list, queries the bounds, sorts by Transform z; the list's size.
    int32_t Run(const b2AABB& bounds);
    bool ReportFixture(b2Fixture* fixture) override;

protected:
    virtual bool TestFixture(const b2Fixture& fixture) const = 0;

private:
    Query2DFilter m_Filter;
    dynamic_array<Collider2D*>* m_Results;
};

class OverlapPointQuery2D : public OverlapQuery2D
{
public:
    OverlapPointQuery2D(const Query2DFilter& filter, const Vector2f& point, dynamic_array<Collider2D*>& results);
    int32_t Run();

protected:
    bool TestFixture(const b2Fixture& fixture) const override;

private:
    b2Vec2 m_Point;
};

// Circles, boxes and capsules built in world space and tested at the identity transform.
class OverlapShapeQuery2D : public OverlapQuery2D
{
public:
    OverlapShapeQuery2D(const Query2DFilter& filter, const b2Shape& shape, dynamic_array<Collider2D*>& results);
    int32_t Run();

protected:
    bool TestFixture(const b2Fixture& fixture) const override;

private:
    const b2Shape* m_Shape;
    b2Transform m_Identity;
};

// One candidate of a shape cast: the reported proxy, its time of impact and where both shapes
// stand then.
struct CastCandidate2D
{
    b2FixtureProxy proxy;
    float t;
    float distance;
    b2Transform castTransform;
    b2Transform bodyTransform;
};

// A shape swept along a segment without turning: the broad phase gives the fixture children
// inside the swept bounds, the time of impact decides which are met and when, and a temporary
// contact at that moment gives point and normal.
class CastQuery2D : public b2ProxyQueryCallback
{
public:
    CastQuery2D(const Query2DFilter& filter, const Vector2f& origin, const Vector2f& end, float angleRadians,
                dynamic_array<RaycastHit2D>& results);
    ~CastQuery2D() override;
    // Empties the list and fills it by ascending fraction; its size.
    int32_t Run();
    bool ReportProxy(b2FixtureProxy* proxy) override;

protected:
    virtual b2Shape* GetShape() = 0;

private:
    void Prepare();
    bool MeasureCandidate(CastCandidate2D& candidate);
    void EvaluateCandidate(const CastCandidate2D& candidate);

    Vector2f m_Origin;
    Vector2f m_End;
    float m_Angle;
    Query2DFilter m_Filter;
    b2Shape* m_CastShape;
    // Holds the cast shape for the temporary contacts: no body, no sensor, no collider.
    b2Fixture m_Fixture;
    b2Transform m_StartTransform;
    b2AABB m_SweptBounds;
    b2TOIInput m_ImpactInput;
    b2BlockAllocator m_Allocator;
    dynamic_array<RaycastHit2D>* m_Results;
    dynamic_array<CastCandidate2D> m_Candidates;
    bool m_Prepared;
};

class CircleCastQuery2D : public CastQuery2D
{
public:
    CircleCastQuery2D(const Query2DFilter& filter, const Vector2f& origin, const Vector2f& end, float radius,
                      dynamic_array<RaycastHit2D>& results);

protected:
    b2Shape* GetShape() override;

private:
    b2CircleShape m_Circle;
    float m_Radius;
};

class BoxCastQuery2D : public CastQuery2D
{
public:
    BoxCastQuery2D(const Query2DFilter& filter, const Vector2f& origin, const Vector2f& end, float angleRadians,
                   const Vector2f& size, dynamic_array<RaycastHit2D>& results);

protected:
    b2Shape* GetShape() override;

private:
    b2PolygonShape m_Box;
    Vector2f m_Size;
};

class CapsuleCastQuery2D : public CastQuery2D
{
public:
    CapsuleCastQuery2D(const Query2DFilter& filter, const Vector2f& origin, const Vector2f& end, float angleRadians,
                       const Vector2f& size, int32_t capsuleDirection, dynamic_array<RaycastHit2D>& results);

protected:
    b2Shape* GetShape() override;

private:
    b2CapsuleShape m_Capsule;
    Vector2f m_Size;
    int32_t m_Direction;
};

class ColliderCastQuery2D : public CastQuery2D
{
public:
    ColliderCastQuery2D(const Query2DFilter& filter, const Vector2f& origin, const Vector2f& end, float angleRadians,
                        b2Shape& shape, dynamic_array<RaycastHit2D>& results);

protected:
    b2Shape* GetShape() override { return m_Shape; }

private:
    b2Shape* m_Shape;
};
