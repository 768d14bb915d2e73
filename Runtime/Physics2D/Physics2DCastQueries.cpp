// The shape casts of PhysicsManager2D: circles, boxes, capsules, a collider's own shapes and the
// particle system's batch of circles, all over CastQuery2D.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DQueries.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/Collision/b2ChainShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2Collision.h"
#include "Runtime/Physics2D/Solver/Collision/b2Distance.h"
#include "Runtime/Physics2D/Solver/Collision/b2EdgeShape.h"
#include "Runtime/Physics2D/Solver/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace Physics2DCastQueriesDetail
{
// A time of impact this small may be a shape that only touches at its start.
constexpr float kStartTouchTime = 1.1920929e-6f;
// Two manifold points this close in separation give their midpoint.
constexpr float kEqualSeparation = 2.5e-5f;

b2Vec2 ToSolverVector(const Vector2f& v)
{
    return b2Vec2(v.x, v.y);
}

Vector2f FromSolverVector(const b2Vec2& v)
{
    return Vector2f(v.x, v.y);
}

// The ignored collider's body: its first fixture's, or the ground body for one without fixtures.
const b2Body* IgnoredBodyOf(const Collider2D* collider, bool ignoreBody)
{
    if (!ignoreBody || collider == nullptr)
        return nullptr;
    const b2Body* body = collider->GetBody();
    return body != nullptr ? body : GetPhysics2DGroundBody();
}

// The segment of a cast from the direction and distance.
struct CastSegment
{
    Vector2f end;
    bool infinite;
};

CastSegment MakeCastSegment(const Vector2f& origin, const Vector2f& direction, float distance)
{
    const bool infinite = IsInfiniteQueryDistance(distance);
    const float length = infinite ? static_cast<float>(kInfiniteQueryDistance) : distance;
    return CastSegment{origin + NormalizeQueryDirection(direction) * length, infinite};
}

// The list form already rescaled the fractions of an infinite cast.
int32_t DeliverCastHits(const dynamic_array<RaycastHit2D>& hits, RaycastHit2D* results, int32_t capacity)
{
    const int32_t count = std::min(capacity, static_cast<int32_t>(hits.size()));
    for (int32_t i = 0; i < count; ++i)
        results[i] = hits[static_cast<size_t>(i)];
    return count < 0 ? 0 : count;
}

bool IsDegenerateSize(const Vector2f& size)
{
    return !(size.x > kMinimumQuerySize) || !(size.y > kMinimumQuerySize);
}

// The layers the collider's own layer collides with.
int32_t CollisionMaskOf(const Collider2D& collider)
{
    const GameObject* gameObject = collider.GetGameObject();
    const int32_t layer = gameObject != nullptr ? static_cast<int32_t>(gameObject->GetLayer()) : 0;
    return static_cast<int32_t>(GetPhysicsManager2D()->GetLayerCollisionMask(layer));
}

RaycastHit2D* FindHitOf(dynamic_array<RaycastHit2D>& hits, const Collider2D* collider)
{
    for (RaycastHit2D& hit : hits)
    {
        if (hit.collider == collider)
            return &hit;
    }
    return nullptr;
}
} // namespace Physics2DCastQueriesDetail

using namespace Physics2DCastQueriesDetail;

// ---- The cast engine ----------------------------------------------------------------------------

CastQuery2D::CastQuery2D(const Query2DFilter& filter, const Vector2f& origin, const Vector2f& end, float angleRadians,
                         dynamic_array<RaycastHit2D>& results)
    : m_Origin(origin), m_End(end), m_Angle(angleRadians), m_Filter(filter), m_CastShape(nullptr),
      m_Results(&results), m_Candidates(kMemDynamicArray), m_Prepared(false)
{
}

CastQuery2D::~CastQuery2D()
{
    m_Candidates.free_memory();
    // The temporary fixture never owned its shape.
    m_Fixture.m_shape = nullptr;
}

void CastQuery2D::Prepare()
{
    m_CastShape = GetShape();
    m_Fixture.m_shape = m_CastShape;
    m_Fixture.m_body = nullptr;
    m_Fixture.m_isSensor = false;
    m_Fixture.m_userData = nullptr;
    m_StartTransform = b2Transform(ToSolverVector(m_Origin), b2Rot(m_Angle));
    const b2Transform endTransform(ToSolverVector(m_End), b2Rot(m_Angle));
    b2AABB atStart, atEnd;
    m_CastShape->ComputeAABB(&atStart, m_StartTransform, 0, true);
    m_CastShape->ComputeAABB(&atEnd, endTransform, 0, true);
    m_SweptBounds.Combine(atStart, atEnd);
    m_ImpactInput.proxyA.Set(m_CastShape, 0);
    m_ImpactInput.sweepA.localCenter.SetZero();
    m_ImpactInput.sweepA.c0 = ToSolverVector(m_Origin);
    m_ImpactInput.sweepA.c = ToSolverVector(m_End);
    m_ImpactInput.sweepA.a0 = m_Angle;
    m_ImpactInput.sweepA.a = m_Angle;
    m_ImpactInput.sweepA.alpha0 = 0.0f;
    m_ImpactInput.tMax = 1.0f;
    m_Prepared = true;
}

int32_t CastQuery2D::Run()
{
    if (!m_Prepared)
        Prepare();
    m_Results->free_memory();
    m_Candidates.clear();
    GetPhysics2DWorld()->QueryAABBProxies(this, m_SweptBounds);

    size_t kept = 0;
    for (size_t i = 0; i < m_Candidates.size(); ++i)
    {
        if (MeasureCandidate(m_Candidates[i]))
            m_Candidates[kept++] = m_Candidates[i];
    }
    m_Candidates.resize_uninitialized(kept);
    std::sort(m_Candidates.begin(), m_Candidates.end(),
              [](const CastCandidate2D& a, const CastCandidate2D& b) { return a.t < b.t; });
    for (const CastCandidate2D& candidate : m_Candidates)
        EvaluateCandidate(candidate);
    return static_cast<int32_t>(m_Results->size());
}

bool CastQuery2D::ReportProxy(b2FixtureProxy* proxy)
{
    if (m_Filter.Accepts(*proxy->fixture))
        m_Candidates.push_back(CastCandidate2D{*proxy, 0.0f, 0.0f, b2Transform(), b2Transform()});
    return true;
}

// The time of impact of one candidate and where both shapes stand then; false drops it.
bool CastQuery2D::MeasureCandidate(CastCandidate2D& candidate)
{
    const b2Fixture& fixture = *candidate.proxy.fixture;
    const b2Body& body = *fixture.GetBody();
    const b2Vec2 center = body.GetWorldCenter();
    m_ImpactInput.sweepB.localCenter = body.GetLocalCenter();
    m_ImpactInput.sweepB.c0 = center;
    m_ImpactInput.sweepB.c = center;
    m_ImpactInput.sweepB.a0 = body.GetAngle();
    m_ImpactInput.sweepB.a = body.GetAngle();
    m_ImpactInput.sweepB.alpha0 = 0.0f;
    m_ImpactInput.proxyB.Set(fixture.GetShape(), candidate.proxy.childIndex);
    m_ImpactInput.tMax = 1.0f;
    candidate.bodyTransform = body.GetTransform();

    b2TOIOutput output;
    b2TimeOfImpact(&output, &m_ImpactInput);
    const bool startInside = QueriesStartInColliders2D();
    if (output.state == b2TOIOutput::e_touching)
    {
        // Touching at the start counts; overlapping there only when casts may start inside.
        if (!startInside && output.t <= kStartTouchTime &&
            b2TestOverlap(m_CastShape, 0, fixture.GetShape(), candidate.proxy.childIndex, m_StartTransform,
                          candidate.bodyTransform))
            return false;
    }
    else if (output.state != b2TOIOutput::e_overlapped || !startInside)
    {
        return false;
    }
    const float t = output.t;
    const Vector2f centerAtT = m_Origin * (1.0f - t) + m_End * t;
    candidate.t = t;
    candidate.distance = Magnitude(centerAtT - m_Origin);
    candidate.castTransform = b2Transform(ToSolverVector(centerAtT), b2Rot(m_Angle));
    return true;
}

void CastQuery2D::EvaluateCandidate(const CastCandidate2D& candidate)
{
    b2Fixture* fixture = candidate.proxy.fixture;
    Collider2D* collider = static_cast<Collider2D*>(fixture->GetUserData());
    RaycastHit2D* held = FindHitOf(*m_Results, collider);
    if (held != nullptr && !(held->fraction > candidate.t))
        return;
    b2Contact* contact = b2Contact::Create(&m_Fixture, 0, fixture, candidate.proxy.childIndex, &m_Allocator);
    if (contact == nullptr)
        return;
    const bool castIsA = contact->GetFixtureA() == &m_Fixture;
    const b2Transform& transformA = castIsA ? candidate.castTransform : candidate.bodyTransform;
    const b2Transform& transformB = castIsA ? candidate.bodyTransform : candidate.castTransform;
    const float radiusA = castIsA ? m_CastShape->m_radius : fixture->GetShape()->m_radius;
    const float radiusB = castIsA ? fixture->GetShape()->m_radius : m_CastShape->m_radius;
    b2Manifold* manifold = contact->GetManifold();
    contact->Evaluate(manifold, transformA, transformB);
    if (manifold->pointCount > 0)
    {
        b2WorldManifold world;
        world.Initialize(manifold, transformA, radiusA, transformB, radiusB);
        b2Vec2 point = world.points[0];
        if (manifold->pointCount > 1)
        {
            if (fabsf(world.separations[0] - world.separations[1]) <= kEqualSeparation)
                point = 0.5f * (world.points[0] + world.points[1]);
            else if (world.separations[1] < world.separations[0])
                point = world.points[1];
        }
        // The normal points from the hit collider towards the cast shape.
        const b2Vec2 normal = castIsA ? -world.normal : world.normal;
        const RaycastHit2D hit{FromSolverVector(candidate.castTransform.p), FromSolverVector(point), FromSolverVector(normal),
                               candidate.distance, candidate.t, collider};
        if (held != nullptr)
            *held = hit;
        else
            m_Results->push_back(hit);
    }
    // Destroying a contact with points wakes its bodies: a query wakes nothing, and the temporary
    // fixture has no body to wake.
    manifold->pointCount = 0;
    b2Contact::Destroy(contact, &m_Allocator);
}

CircleCastQuery2D::CircleCastQuery2D(const Query2DFilter& filter, const Vector2f& origin, const Vector2f& end,
                                     float radius, dynamic_array<RaycastHit2D>& results)
    : CastQuery2D(filter, origin, end, 0.0f, results), m_Radius(radius)
{
}

b2Shape* CircleCastQuery2D::GetShape()
{
    m_Circle.m_p.SetZero();
    m_Circle.m_radius = m_Radius;
    return &m_Circle;
}

BoxCastQuery2D::BoxCastQuery2D(const Query2DFilter& filter, const Vector2f& origin, const Vector2f& end,
                               float angleRadians, const Vector2f& size, dynamic_array<RaycastHit2D>& results)
    : CastQuery2D(filter, origin, end, angleRadians, results), m_Size(size)
{
}

b2Shape* BoxCastQuery2D::GetShape()
{
    m_Box.SetAsBox(m_Size.x * 0.5f, m_Size.y * 0.5f);
    return &m_Box;
}

CapsuleCastQuery2D::CapsuleCastQuery2D(const Query2DFilter& filter, const Vector2f& origin, const Vector2f& end,
                                       float angleRadians, const Vector2f& size, int32_t capsuleDirection,
                                       dynamic_array<RaycastHit2D>& results)
    : CastQuery2D(filter, origin, end, angleRadians, results), m_Size(size), m_Direction(capsuleDirection)
{
}

b2Shape* CapsuleCastQuery2D::GetShape()
{
    // Built about the origin; the cast's angle turns it.
    MakeQueryCapsule(m_Capsule, m_Size, m_Direction, b2Vec2(0.0f, 0.0f), 0.0f);
    return &m_Capsule;
}

ColliderCastQuery2D::ColliderCastQuery2D(const Query2DFilter& filter, const Vector2f& origin, const Vector2f& end,
                                         float angleRadians, b2Shape& shape, dynamic_array<RaycastHit2D>& results)
    : CastQuery2D(filter, origin, end, angleRadians, results), m_Shape(&shape)
{
}

// ---- The manager's casts ----------------------------------------------------------------------

int32_t PhysicsManager2D::CircleCastAll(const Vector2f& origin, float radius, const Vector2f& direction,
                                        float distance, int32_t layerMask, float minDepth, float maxDepth,
                                        Collider2D* ignoredCollider, bool ignoreBody,
                                        dynamic_array<RaycastHit2D>& results)
{
    results.free_memory();
    if (!(radius > kMinimumQuerySize))
        return 0;
    const CastSegment segment = MakeCastSegment(origin, direction, distance);
    const Query2DFilter filter(layerMask, minDepth, maxDepth, ignoredCollider, IgnoredBodyOf(ignoredCollider, ignoreBody));
    const int32_t count = CircleCastQuery2D(filter, origin, segment.end, radius, results).Run();
    if (segment.infinite)
        ScaleInfiniteFractions(results);
    return count;
}

int32_t PhysicsManager2D::CircleCast(const Vector2f& origin, float radius, const Vector2f& direction, float distance,
                                     int32_t layerMask, float minDepth, float maxDepth, Collider2D* ignoredCollider,
                                     bool ignoreBody, RaycastHit2D* results, int32_t capacity)
{
    if (capacity <= 0 || !(radius > kMinimumQuerySize))
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    CircleCastAll(origin, radius, direction, distance, layerMask, minDepth, maxDepth, ignoredCollider, ignoreBody,
                  hits);
    return DeliverCastHits(hits, results, capacity);
}

int32_t PhysicsManager2D::BoxCastAll(const Vector2f& origin, const Vector2f& size, float angle,
                                     const Vector2f& direction, float distance, int32_t layerMask, float minDepth,
                                     float maxDepth, Collider2D* ignoredCollider, bool ignoreBody,
                                     dynamic_array<RaycastHit2D>& results)
{
    results.free_memory();
    if (IsDegenerateSize(size))
        return 0;
    const CastSegment segment = MakeCastSegment(origin, direction, distance);
    const Query2DFilter filter(layerMask, minDepth, maxDepth, ignoredCollider, IgnoredBodyOf(ignoredCollider, ignoreBody));
    const int32_t count =
        BoxCastQuery2D(filter, origin, segment.end, angle * kQueryDegreesToRadians, size, results).Run();
    if (segment.infinite)
        ScaleInfiniteFractions(results);
    return count;
}

int32_t PhysicsManager2D::BoxCast(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction,
                                  float distance, int32_t layerMask, float minDepth, float maxDepth,
                                  Collider2D* ignoredCollider, bool ignoreBody, RaycastHit2D* results, int32_t capacity)
{
    if (capacity <= 0 || IsDegenerateSize(size))
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    BoxCastAll(origin, size, angle, direction, distance, layerMask, minDepth, maxDepth, ignoredCollider, ignoreBody,
               hits);
    return DeliverCastHits(hits, results, capacity);
}

int32_t PhysicsManager2D::CapsuleCastAll(const Vector2f& origin, const Vector2f& size, int32_t capsuleDirection,
                                         float angle, const Vector2f& direction, float distance, int32_t layerMask,
                                         float minDepth, float maxDepth, Collider2D* ignoredCollider, bool ignoreBody,
                                         dynamic_array<RaycastHit2D>& results)
{
    results.free_memory();
    if (IsDegenerateSize(size))
        return 0;
    const CastSegment segment = MakeCastSegment(origin, direction, distance);
    const Query2DFilter filter(layerMask, minDepth, maxDepth, ignoredCollider, IgnoredBodyOf(ignoredCollider, ignoreBody));
    const int32_t count = CapsuleCastQuery2D(filter, origin, segment.end, angle * kQueryDegreesToRadians, size,
                                             capsuleDirection, results)
                              .Run();
    if (segment.infinite)
        ScaleInfiniteFractions(results);
    return count;
}

int32_t PhysicsManager2D::CapsuleCast(const Vector2f& origin, const Vector2f& size, int32_t capsuleDirection,
                                      float angle, const Vector2f& direction, float distance, int32_t layerMask,
                                      float minDepth, float maxDepth, Collider2D* ignoredCollider, bool ignoreBody,
                                      RaycastHit2D* results, int32_t capacity)
{
    if (capacity <= 0 || IsDegenerateSize(size))
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    CapsuleCastAll(origin, size, capsuleDirection, angle, direction, distance, layerMask, minDepth, maxDepth,
                   ignoredCollider, ignoreBody, hits);
    return DeliverCastHits(hits, results, capacity);
}

int32_t PhysicsManager2D::CastColliderAll(Collider2D& collider, const Vector2f& direction, float distance,
                                          int32_t layerMask, bool ignoreBody, dynamic_array<RaycastHit2D>& results)
{
    if (collider.GetFixtures().empty())
        return 0;
    b2Body* body = collider.GetBody();
    const Vector2f start = FromSolverVector(body->GetPosition());
    const float angle = body->GetAngle();
    const CastSegment segment = MakeCastSegment(start, direction, distance);
    const Query2DFilter filter(layerMask, -FLT_MAX, FLT_MAX, &collider, ignoreBody ? body : nullptr);

    // The list of fixtures may change while casting; the copy does not.
    dynamic_array<b2Fixture*> fixtures(collider.GetFixtures().begin(), collider.GetFixtures().end(), kMemTempAlloc);
    dynamic_array<RaycastHit2D> merged(kMemTempAlloc);
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    for (b2Fixture* fixture : fixtures)
    {
        b2Shape* shape = fixture->GetShape();
        const int32_t children = shape->GetChildCount();
        for (int32_t child = 0; child < children; ++child)
        {
            b2EdgeShape edge;
            b2Shape* cast = shape;
            if (shape->GetType() == b2Shape::e_chain)
            {
                static_cast<const b2ChainShape*>(shape)->GetChildEdge(&edge, child);
                edge.m_radius = b2GetSkinRadius();
                cast = &edge;
            }
            ColliderCastQuery2D(filter, start, segment.end, angle, *cast, hits).Run();
            for (const RaycastHit2D& hit : hits)
            {
                RaycastHit2D* present = FindHitOf(merged, hit.collider);
                if (present == nullptr)
                    merged.push_back(hit);
                else if (present->distance > hit.distance)
                    *present = hit;
            }
        }
    }
    SortHitsByFraction(merged.data(), merged.size());
    for (RaycastHit2D hit : merged)
    {
        if (segment.infinite)
            hit.fraction *= static_cast<float>(kInfiniteQueryDistance);
        results.push_back(hit);
    }
    return static_cast<int32_t>(merged.size());
}

int32_t PhysicsManager2D::CastCollider(Collider2D& collider, const Vector2f& direction, float distance,
                                       int32_t layerMask, bool ignoreBody, RaycastHit2D* results, int32_t capacity)
{
    // Unlike the other array forms this one casts before looking at the capacity.
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    CastColliderAll(collider, direction, distance, layerMask, ignoreBody, hits);
    return DeliverCastHits(hits, results, capacity);
}

void PhysicsManager2D::CircleCastParticles(const dynamic_array<CastParticleBlock>& blocks, int32_t particleCount,
                                           dynamic_array<ParticleCastHit>& hits, int32_t layerMask)
{
    const Query2DFilter filter(layerMask, -FLT_MAX, FLT_MAX, nullptr);
    dynamic_array<RaycastHit2D> found(kMemTempAlloc);
    for (const CastParticleBlock& block : blocks)
    {
        for (int32_t lane = 0; lane < 4; ++lane)
        {
            if (particleCount <= 0 || block.particleIndex[lane] >= static_cast<uint32_t>(particleCount))
                continue;
            const float radius = block.radius[lane];
            if (!(radius > kMinimumQuerySize))
                continue;
            const Vector2f start(block.startX[lane], block.startY[lane]);
            const Vector2f delta(block.endX[lane] - start.x, block.endY[lane] - start.y);
            const float lengthSquared = SqrMagnitude(delta);
            Vector2f direction(0.0f, 0.0f);
            if (lengthSquared > 1e-5f)
            {
                // One Newton step refines the reciprocal square root, as the particle module's own
                // vector code computes it.
                float inverse = 1.0f / sqrtf(lengthSquared);
                inverse = inverse * (1.5f - 0.5f * lengthSquared * inverse * inverse);
                direction = delta * inverse;
            }
            float distance = sqrtf(lengthSquared);
            if (!std::isfinite(distance))
                distance = static_cast<float>(kInfiniteQueryDistance);
            CircleCastQuery2D(filter, start, start + direction * distance, radius, found).Run();
            if (found.empty())
                continue;
            const RaycastHit2D& first = found.front();
            const float z = block.startZ[lane];
            ParticleCastHit hit;
            hit.particleIndex = block.particleIndex[lane];
            hit.start = Vector3f(start.x, start.y, z);
            hit.direction = Vector3f(direction.x, direction.y, 0.0f);
            hit.normal = Vector3f(first.normal.x, first.normal.y, 0.0f);
            hit.position = Vector3f(first.centroid.x + first.normal.x * 1e-6f, first.centroid.y + first.normal.y * 1e-6f, z);
            hit.colliderInstanceID = first.collider->GetInstanceID();
            const Rigidbody2D* rigidbody = first.collider->FindAttachedRigidbody(false);
            hit.rigidbodyInstanceID = rigidbody != nullptr ? rigidbody->GetInstanceID() : hit.colliderInstanceID;
            hits.push_back(hit);
        }
    }
}

// ---- The components' own casts ----------------------------------------------------------------

int32_t Collider2D::Raycast(const Vector2f& direction, float distance, int32_t layerMask, float minDepth,
                            float maxDepth, RaycastHit2D* results, int32_t capacity)
{
    if (capacity <= 0)
        return 0;
    Transform* transform = GetTransform();
    if (transform == nullptr)
        return 0;
    const Vector3f origin = transform->TransformPoint(Vector3f(m_Offset.x, m_Offset.y, 0.0f));
    return GetPhysicsManager2D()->Raycast(Vector2f(origin.x, origin.y), direction, distance, layerMask, minDepth,
                                          maxDepth, this, true, results, capacity);
}

int32_t Collider2D::Cast(const Vector2f& direction, float distance, bool ignoreSiblings, RaycastHit2D* results,
                         int32_t capacity)
{
    if (capacity <= 0 || GetFixtures().empty())
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    CastAll(direction, distance, ignoreSiblings, hits);
    return DeliverCastHits(hits, results, capacity);
}

int32_t Collider2D::CastAll(const Vector2f& direction, float distance, bool ignoreSiblings,
                            dynamic_array<RaycastHit2D>& results)
{
    return GetPhysicsManager2D()->CastColliderAll(*this, direction, distance, CollisionMaskOf(*this), ignoreSiblings,
                                                  results);
}

int32_t Rigidbody2D::Cast(const Vector2f& direction, float distance, RaycastHit2D* results, int32_t capacity) const
{
    b2Body* body = GetBody();
    if (body == nullptr || body->GetFixtureList() == nullptr)
        return 0;
    std::vector<Collider2D*> colliders;
    GetAttachedColliders(colliders);
    PhysicsManager2D* manager = GetPhysicsManager2D();
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    for (Collider2D* collider : colliders)
        manager->CastColliderAll(*collider, direction, distance, CollisionMaskOf(*collider), true, hits);
    SortHitsByFraction(hits.data(), hits.size());
    return DeliverCastHits(hits, results, capacity);
}
