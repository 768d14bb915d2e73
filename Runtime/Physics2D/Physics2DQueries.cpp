// The shared filter of the 2D queries, the ray and line casts, the ray intersections and the
// overlaps of PhysicsManager2D, and the particle trigger test.
#include "Runtime/Physics2D/Physics2DQueries.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Solver/Collision/b2Distance.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Physics2DQueriesDetail
{
// Squared segment lengths up to this are not traced: only the start-inside step can find them.
constexpr float kLongSegmentSquared = 1.4210855e-14f;
// Below this radius a circle overlap is the point overlap at its centre.
constexpr float kPointCircleRadius = 1e-5f;
// Query sizes are at least 1e-4; a NaN component becomes 1e-4 as well.
float RaiseQuerySize(float value)
{
    return value > kMinimumQuerySize ? value : kMinimumQuerySize;
}

void SortCollidersByDepth(dynamic_array<Collider2D*>& colliders)
{
    std::sort(colliders.begin(), colliders.end(), [](const Collider2D* a, const Collider2D* b) {
        return GetCollider2DDepth(*a) < GetCollider2DDepth(*b);
    });
}

bool ListHoldsCollider(const dynamic_array<Collider2D*>& colliders, const Collider2D* collider)
{
    return std::find(colliders.begin(), colliders.end(), collider) != colliders.end();
}

int32_t DeliverHits(const dynamic_array<RaycastHit2D>& hits, RaycastHit2D* results, int32_t capacity)
{
    const int32_t count = std::min(capacity, static_cast<int32_t>(hits.size()));
    for (int32_t i = 0; i < count; ++i)
        results[i] = hits[static_cast<size_t>(i)];
    return count;
}

Collider2D* FirstOf(const dynamic_array<Collider2D*>& colliders)
{
    return colliders.empty() ? nullptr : colliders.front();
}
} // namespace Physics2DQueriesDetail

using namespace Physics2DQueriesDetail;

// ---- Shared -----------------------------------------------------------------------------------

bool QueriesHitTriggers2D()
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return settings != nullptr && settings->GetQueriesHitTriggers();
}

bool QueriesStartInColliders2D()
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return settings != nullptr && settings->GetQueriesStartInColliders();
}

void ScaleInfiniteFractions(dynamic_array<RaycastHit2D>& hits)
{
    for (RaycastHit2D& hit : hits)
        hit.fraction *= static_cast<float>(kInfiniteQueryDistance);
}

Query2DFilter::Query2DFilter(int32_t mask, float minimumDepth, float maximumDepth, const Collider2D* ignored,
                             const b2Body* ignoredSolverBody)
    : layerMask(mask), minDepth(minimumDepth), maxDepth(maximumDepth), ignoredCollider(ignored),
      ignoredBody(ignoredSolverBody)
{
    if (minDepth == -INFINITY)
        minDepth = -FLT_MAX;
    if (maxDepth == INFINITY)
        maxDepth = FLT_MAX;
    // A backward range is used forwards; equal ends admit exactly that z.
    if (!(maxDepth > minDepth))
        std::swap(minDepth, maxDepth);
}

Query2DFilter::Verdict Query2DFilter::Test(const b2Fixture& fixture) const
{
    if (fixture.IsSensor() && !QueriesHitTriggers2D())
        return kReject;
    const Collider2D* collider = static_cast<const Collider2D*>(fixture.GetUserData());
    if (collider == nullptr)
        return kReject;
    if (collider == ignoredCollider)
        return kIgnoredCollider;
    if (ignoredBody != nullptr && fixture.GetBody() == ignoredBody)
        return kReject;
    const GameObject* gameObject = collider->GetGameObject();
    if (gameObject == nullptr || (static_cast<uint32_t>(layerMask) & (1u << (gameObject->GetLayer() & 31u))) == 0)
        return kReject;
    // A NaN z passes: neither comparison holds.
    const float z = GetCollider2DDepth(*collider);
    if (minDepth > z || z > maxDepth)
        return kReject;
    return kAccept;
}

float GetCollider2DDepth(const Collider2D& collider)
{
    const GameObject* gameObject = collider.GetGameObject();
    const Transform* transform =
        gameObject != nullptr ? static_cast<const Transform*>(gameObject->GetTransformComponent()) : nullptr;
    return transform != nullptr ? transform->GetPosition().z : 0.0f;
}

Vector2f NormalizeQueryDirection(const Vector2f& direction)
{
    const float length = Magnitude(direction);
    if (!(length > 0.0f) || !std::isfinite(length))
        return Vector2f(0.0f, 0.0f);
    return Vector2f(direction.x / length, direction.y / length);
}

bool IsInfiniteQueryDistance(float distance)
{
    return distance > FLT_MAX;
}

void SortHitsByFraction(RaycastHit2D* hits, size_t count)
{
    std::sort(hits, hits + count, [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
}

bool TestOverlapAllChildren(const b2Shape& shape, const b2Transform& shapeTransform, const b2Shape& chain,
                            const b2Transform& chainTransform)
{
    const int32_t children = chain.GetChildCount();
    for (int32_t child = 0; child < children; ++child)
    {
        if (b2TestOverlap(&shape, 0, &chain, child, shapeTransform, chainTransform))
            return true;
    }
    return false;
}

void MakeQueryCapsule(b2CapsuleShape& capsule, const Vector2f& size, int32_t capsuleDirection, const b2Vec2& center,
                      float angleRadians)
{
    const float width = RaiseQuerySize(size.x);
    const float height = RaiseQuerySize(size.y);
    if (capsuleDirection == kCapsule2DVertical)
        capsule.SetVertical(width * 0.5f, std::max(height - width, kMinimumQuerySize), center, angleRadians);
    else
        capsule.SetHorizontal(height * 0.5f, std::max(width - height, kMinimumQuerySize), center, angleRadians);
}

// ---- Rays and lines ---------------------------------------------------------------------------

RaycastQuery2D::RaycastQuery2D(const Query2DFilter& filter, const Vector2f& start, const Vector2f& end,
                               dynamic_array<RaycastHit2D>& results)
    : m_Filter(filter), m_Start(start), m_End(end), m_Results(&results)
{
}

int32_t RaycastQuery2D::Run(bool forceStartInside)
{
    const Vector2f segment = m_End - m_Start;
    const bool isLong = SqrMagnitude(segment) > kLongSegmentSquared;
    if (forceStartInside || QueriesStartInColliders2D())
    {
        dynamic_array<Collider2D*> inside(kMemTempAlloc);
        OverlapPointQuery2D(m_Filter, m_Start, inside).Run();
        const Vector2f back = isLong ? NormalizeQueryDirection(m_Start - m_End) : Vector2f(0.0f, 0.0f);
        for (Collider2D* collider : inside)
            m_Results->push_back(RaycastHit2D{m_Start, m_Start, back, 0.0f, 0.0f, collider});
    }
    if (isLong)
        GetPhysics2DWorld()->RayCast(this, b2Vec2(m_Start.x, m_Start.y), b2Vec2(m_End.x, m_End.y));
    SortHitsByFraction(m_Results->data(), m_Results->size());
    return static_cast<int32_t>(m_Results->size());
}

float RaycastQuery2D::ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction)
{
    const Query2DFilter::Verdict verdict = m_Filter.Test(*fixture);
    if (verdict == Query2DFilter::kIgnoredCollider)
        return 1.0f;
    if (verdict != Query2DFilter::kAccept)
        return -1.0f;
    Collider2D* collider = static_cast<Collider2D*>(fixture->GetUserData());
    const Vector2f at(point.x, point.y);
    const float distance = fraction > 0.0f ? Magnitude(at - m_Start) : 0.0f;
    const RaycastHit2D hit{at, at, Vector2f(normal.x, normal.y), distance, fraction, collider};
    for (RaycastHit2D& held : *m_Results)
    {
        if (held.collider != collider)
            continue;
        // Each collider keeps its nearest crossing; a start-inside hit is never replaced.
        if (held.fraction > fraction)
            held = hit;
        return 1.0f;
    }
    m_Results->push_back(hit);
    // Never clipped: every crossing is reported.
    return 1.0f;
}

int32_t PhysicsManager2D::RaycastAll(const Vector2f& origin, const Vector2f& direction, float distance,
                                     int32_t layerMask, float minDepth, float maxDepth, Collider2D* ignoredCollider,
                                     bool forceStartInside, dynamic_array<RaycastHit2D>& results)
{
    const Vector2f unit = NormalizeQueryDirection(direction);
    const bool infinite = IsInfiniteQueryDistance(distance);
    const float length = infinite ? static_cast<float>(kInfiniteQueryDistance) : distance;
    Vector2f end = origin + unit * length;
    // An end out of float range is cut back without rescaling: only an infinite distance rescales.
    if (!std::isfinite(Magnitude(end - origin)))
        end = origin + unit * static_cast<float>(kInfiniteQueryDistance);
    RaycastQuery2D query(Query2DFilter(layerMask, minDepth, maxDepth, ignoredCollider), origin, end, results);
    const int32_t count = query.Run(forceStartInside);
    // The callers hand an empty list, so every entry is this cast's.
    if (infinite)
        ScaleInfiniteFractions(results);
    return count;
}

int32_t PhysicsManager2D::Raycast(const Vector2f& origin, const Vector2f& direction, float distance, int32_t layerMask,
                                  float minDepth, float maxDepth, Collider2D* ignoredCollider, bool forceStartInside,
                                  RaycastHit2D* results, int32_t capacity)
{
    if (capacity <= 0)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    RaycastAll(origin, direction, distance, layerMask, minDepth, maxDepth, ignoredCollider, forceStartInside, hits);
    return DeliverHits(hits, results, capacity);
}

int32_t PhysicsManager2D::LinecastAll(const Vector2f& start, const Vector2f& end, int32_t layerMask, float minDepth,
                                      float maxDepth, Collider2D* ignoredCollider, bool forceStartInside,
                                      dynamic_array<RaycastHit2D>& results)
{
    RaycastQuery2D query(Query2DFilter(layerMask, minDepth, maxDepth, ignoredCollider), start, end, results);
    return query.Run(forceStartInside);
}

int32_t PhysicsManager2D::Linecast(const Vector2f& start, const Vector2f& end, int32_t layerMask, float minDepth,
                                   float maxDepth, Collider2D* ignoredCollider, bool forceStartInside,
                                   RaycastHit2D* results, int32_t capacity)
{
    if (capacity <= 0)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    LinecastAll(start, end, layerMask, minDepth, maxDepth, ignoredCollider, forceStartInside, hits);
    return DeliverHits(hits, results, capacity);
}

int32_t PhysicsManager2D::GetRayIntersectionAll(const Vector3f& origin, const Vector3f& direction, float distance,
                                                int32_t layerMask, Collider2D* ignoredCollider,
                                                dynamic_array<RaycastHit2D>& results)
{
    results.free_memory();
    Vector3f unit = direction;
    const float magnitude = Magnitude(direction);
    if (magnitude > 0.0f && std::isfinite(magnitude))
        unit = direction / magnitude;
    else
        unit = Vector3f(0.0f, 0.0f, 0.0f);
    const bool infinite = IsInfiniteQueryDistance(distance);
    const float length = infinite ? static_cast<float>(kInfiniteQueryDistance) : distance;
    const float inverseLength = infinite ? 1.0f : 1.0f / length;
    const float zEnd = origin.z + unit.z * length;
    // A ray that does not advance in depth meets no plane.
    if (!(fabsf(origin.z - zEnd) > 1e-6f))
        return 0;

    dynamic_array<RaycastHit2D> planar(kMemTempAlloc);
    const Vector2f start(origin.x, origin.y);
    const Vector2f end(origin.x + unit.x * length, origin.y + unit.y * length);
    RaycastQuery2D query(Query2DFilter(layerMask, origin.z, zEnd, ignoredCollider), start, end, planar);
    query.Run(true);

    const bool towardsPositiveZ = zEnd > origin.z;
    std::sort(planar.begin(), planar.end(), [towardsPositiveZ](const RaycastHit2D& a, const RaycastHit2D& b) {
        const float za = GetCollider2DDepth(*a.collider);
        const float zb = GetCollider2DDepth(*b.collider);
        return towardsPositiveZ ? za < zb : za > zb;
    });
    const Ray ray(origin, unit);
    for (const RaycastHit2D& hit : planar)
    {
        const float z = GetCollider2DDepth(*hit.collider);
        float t = 0.0f;
        if (!IntersectRayPlane(ray, Plane(Vector3f(0.0f, 0.0f, 1.0f), -z), t) || !(t > 0.0f))
            continue;
        const Vector2f crossing(origin.x + unit.x * t, origin.y + unit.y * t);
        if (!hit.collider->OverlapPoint(crossing))
            continue;
        RaycastHit2D kept = hit;
        kept.point = crossing;
        kept.distance = t * inverseLength;
        kept.fraction = t * inverseLength;
        results.push_back(kept);
    }
    return static_cast<int32_t>(results.size());
}

int32_t PhysicsManager2D::GetRayIntersection(const Vector3f& origin, const Vector3f& direction, float distance,
                                             int32_t layerMask, Collider2D* ignoredCollider, RaycastHit2D* results,
                                             int32_t capacity)
{
    if (capacity <= 0)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    GetRayIntersectionAll(origin, direction, distance, layerMask, ignoredCollider, hits);
    return DeliverHits(hits, results, capacity);
}

bool PhysicsManager2D::GetRayIntersectionHit(const Ray& ray, float distance, uint32_t layerMask, RaycastHit2D& hit)
{
    return GetRayIntersection(ray.m_Origin, ray.m_Direction, distance, static_cast<int32_t>(layerMask), nullptr, &hit,
                              1) == 1;
}

// ---- Overlaps ---------------------------------------------------------------------------------

OverlapQuery2D::OverlapQuery2D(const Query2DFilter& filter, dynamic_array<Collider2D*>& results)
    : m_Filter(filter), m_Results(&results)
{
}

int32_t OverlapQuery2D::Run(const b2AABB& bounds)
{
    m_Results->free_memory();
    GetPhysics2DWorld()->QueryAABB(this, bounds);
    SortCollidersByDepth(*m_Results);
    return static_cast<int32_t>(m_Results->size());
}

bool OverlapQuery2D::ReportFixture(b2Fixture* fixture)
{
    if (!m_Filter.Accepts(*fixture))
        return true;
    Collider2D* collider = static_cast<Collider2D*>(fixture->GetUserData());
    if (!ListHoldsCollider(*m_Results, collider) && TestFixture(*fixture))
        m_Results->push_back(collider);
    return true;
}

OverlapPointQuery2D::OverlapPointQuery2D(const Query2DFilter& filter, const Vector2f& point,
                                         dynamic_array<Collider2D*>& results)
    : OverlapQuery2D(filter, results), m_Point(point.x, point.y)
{
}

int32_t OverlapPointQuery2D::Run()
{
    b2AABB bounds;
    bounds.lowerBound = m_Point;
    bounds.upperBound = m_Point;
    return OverlapQuery2D::Run(bounds);
}

bool OverlapPointQuery2D::TestFixture(const b2Fixture& fixture) const
{
    return fixture.GetShape()->TestPoint(fixture.GetBody()->GetTransform(), m_Point);
}

OverlapShapeQuery2D::OverlapShapeQuery2D(const Query2DFilter& filter, const b2Shape& shape,
                                         dynamic_array<Collider2D*>& results)
    : OverlapQuery2D(filter, results), m_Shape(&shape)
{
    m_Identity.SetIdentity();
}

int32_t OverlapShapeQuery2D::Run()
{
    b2AABB bounds;
    m_Shape->ComputeAABB(&bounds, m_Identity, 0, true);
    return OverlapQuery2D::Run(bounds);
}

bool OverlapShapeQuery2D::TestFixture(const b2Fixture& fixture) const
{
    const b2Shape& shape = *fixture.GetShape();
    const b2Transform& transform = fixture.GetBody()->GetTransform();
    if (shape.GetType() == b2Shape::e_chain)
        return TestOverlapAllChildren(*m_Shape, m_Identity, shape, transform);
    return b2TestOverlap(m_Shape, 0, &shape, 0, m_Identity, transform);
}

int32_t PhysicsManager2D::OverlapPointAll(const Vector2f& point, int32_t layerMask, float minDepth, float maxDepth,
                                          Collider2D* ignoredCollider, dynamic_array<Collider2D*>& results)
{
    return OverlapPointQuery2D(Query2DFilter(layerMask, minDepth, maxDepth, ignoredCollider), point, results).Run();
}

int32_t PhysicsManager2D::OverlapCircleAll(const Vector2f& center, float radius, int32_t layerMask, float minDepth,
                                           float maxDepth, Collider2D* ignoredCollider,
                                           dynamic_array<Collider2D*>& results)
{
    const Query2DFilter filter(layerMask, minDepth, maxDepth, ignoredCollider);
    if (radius < kPointCircleRadius)
        return OverlapPointQuery2D(filter, center, results).Run();
    b2CircleShape circle;
    circle.m_p.Set(center.x, center.y);
    circle.m_radius = radius;
    return OverlapShapeQuery2D(filter, circle, results).Run();
}

int32_t PhysicsManager2D::OverlapBoxAll(const Vector2f& center, const Vector2f& size, float angle, int32_t layerMask,
                                        float minDepth, float maxDepth, Collider2D* ignoredCollider,
                                        dynamic_array<Collider2D*>& results)
{
    b2PolygonShape box;
    box.SetAsBox(RaiseQuerySize(size.x) * 0.5f, RaiseQuerySize(size.y) * 0.5f, b2Vec2(center.x, center.y),
                 angle * kQueryDegreesToRadians);
    return OverlapShapeQuery2D(Query2DFilter(layerMask, minDepth, maxDepth, ignoredCollider), box, results).Run();
}

int32_t PhysicsManager2D::OverlapCapsuleAll(const Vector2f& center, const Vector2f& size, int32_t capsuleDirection,
                                            float angle, int32_t layerMask, float minDepth, float maxDepth,
                                            Collider2D* ignoredCollider, dynamic_array<Collider2D*>& results)
{
    b2CapsuleShape capsule;
    MakeQueryCapsule(capsule, size, capsuleDirection, b2Vec2(center.x, center.y), angle * kQueryDegreesToRadians);
    return OverlapShapeQuery2D(Query2DFilter(layerMask, minDepth, maxDepth, ignoredCollider), capsule, results).Run();
}

Collider2D* PhysicsManager2D::OverlapPoint(const Vector2f& point, int32_t layerMask, float minDepth, float maxDepth,
                                           Collider2D* ignoredCollider)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    OverlapPointAll(point, layerMask, minDepth, maxDepth, ignoredCollider, found);
    return FirstOf(found);
}

Collider2D* PhysicsManager2D::OverlapCircle(const Vector2f& center, float radius, int32_t layerMask, float minDepth,
                                            float maxDepth, Collider2D* ignoredCollider)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    OverlapCircleAll(center, radius, layerMask, minDepth, maxDepth, ignoredCollider, found);
    return FirstOf(found);
}

Collider2D* PhysicsManager2D::OverlapBox(const Vector2f& center, const Vector2f& size, float angle, int32_t layerMask,
                                         float minDepth, float maxDepth, Collider2D* ignoredCollider)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    OverlapBoxAll(center, size, angle, layerMask, minDepth, maxDepth, ignoredCollider, found);
    return FirstOf(found);
}

Collider2D* PhysicsManager2D::OverlapCapsule(const Vector2f& center, const Vector2f& size, int32_t capsuleDirection,
                                             float angle, int32_t layerMask, float minDepth, float maxDepth,
                                             Collider2D* ignoredCollider)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    OverlapCapsuleAll(center, size, capsuleDirection, angle, layerMask, minDepth, maxDepth, ignoredCollider, found);
    return FirstOf(found);
}

// ---- Particle triggers ------------------------------------------------------------------------

void PhysicsManager2D::FlagParticlesInColliders(TriggerTestBlock* blocks, int32_t blockCount,
                                                Collider2D* const* colliders, int32_t colliderCount)
{
    for (int32_t b = 0; b < blockCount; ++b)
    {
        TriggerTestBlock& block = blocks[b];
        for (int32_t lane = 0; lane < 4; ++lane)
        {
            const b2Vec2 previous(block.previousX[lane], block.previousY[lane]);
            b2RayCastInput segment;
            segment.p1 = previous;
            segment.p2.Set(block.currentX[lane], block.currentY[lane]);
            segment.maxFraction = 1.0f;
            for (int32_t c = 0; c < colliderCount; ++c)
            {
                if (colliders[c] == nullptr)
                    continue;
                for (const b2Fixture* fixture : colliders[c]->GetFixtures())
                {
                    const b2Shape& shape = *fixture->GetShape();
                    const b2Transform& transform = fixture->GetBody()->GetTransform();
                    bool hit = shape.TestPoint(transform, previous);
                    for (int32_t child = 0; !hit && child < shape.GetChildCount(); ++child)
                    {
                        b2RayCastOutput output;
                        hit = shape.RayCast(&output, segment, transform, child);
                    }
                    if (hit)
                    {
                        block.inside[lane] = 1;
                        // The rest of this collider's shapes are not tried.
                        break;
                    }
                }
            }
        }
    }
}
