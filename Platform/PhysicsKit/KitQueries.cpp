// Geometry tests and the scene's queries: exact primitive tests on the kit's own geometries, the
// solver's broad phase to find candidates, and the engine's filter around every candidate shape.
#include "Platform/PhysicsKit/KitInternal.h"

#include <BulletCollision/CollisionShapes/btTriangleCallback.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkConvexCast.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace PhysicsKit
{
namespace Detail
{
namespace
{
constexpr float kQueryNoHitDistance = 3.4028235e38f;

Vector3f Sub(const Vector3f& a, const Vector3f& b)
{
    return a - b;
}

Vector3f Scaled(const Vector3f& a, float s)
{
    return Vector3f(a.x * s, a.y * s, a.z * s);
}

float Component(const Vector3f& v, int axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

// The nearer positive root of |origin + t * direction|² = r² (unit direction), or false.
bool RaySphereLocal(const Vector3f& origin, const Vector3f& direction, float radius, float& t)
{
    const float b = Dot(origin, direction);
    const float c = Dot(origin, origin) - radius * radius;
    const float discriminant = b * b - c;
    if (discriminant < 0.0f)
        return false;
    const float root = std::sqrt(discriminant);
    t = -b - root;
    if (t < 0.0f)
        t = -b + root;
    return t >= 0.0f;
}

// Slab test against the box |x| <= half; the entering face's axis and side come back.
bool RayBoxLocal(const Vector3f& origin, const Vector3f& direction, const Vector3f& half, float& t, Vector3f& normal)
{
    float enter = -kQueryNoHitDistance;
    float leave = kQueryNoHitDistance;
    int enterAxis = -1;
    float enterSign = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float o = Component(origin, axis);
        const float d = Component(direction, axis);
        const float h = Component(half, axis);
        if (std::fabs(d) < 1e-12f)
        {
            if (o < -h || o > h)
                return false;
            continue;
        }
        float t0 = (-h - o) / d;
        float t1 = (h - o) / d;
        float sign = -1.0f;
        if (t0 > t1)
        {
            const float swap = t0;
            t0 = t1;
            t1 = swap;
            sign = 1.0f;
        }
        if (t0 > enter)
        {
            enter = t0;
            enterAxis = axis;
            enterSign = sign;
        }
        if (t1 < leave)
            leave = t1;
        if (enter > leave)
            return false;
    }
    if (leave < 0.0f || enterAxis < 0)
        return false;
    t = enter < 0.0f ? 0.0f : enter;
    normal = Vector3f(enterAxis == 0 ? enterSign : 0.0f, enterAxis == 1 ? enterSign : 0.0f,
                      enterAxis == 2 ? enterSign : 0.0f);
    return true;
}

// A capsule along x: the side cylinder between the caps, then both cap spheres; the nearest wins.
bool RayCapsuleLocal(const Vector3f& origin, const Vector3f& direction, float radius, float halfHeight, float& t,
                     Vector3f& normal)
{
    bool hit = false;
    float best = kQueryNoHitDistance;
    const float a = direction.y * direction.y + direction.z * direction.z;
    if (a > 1e-12f)
    {
        const float b = origin.y * direction.y + origin.z * direction.z;
        const float c = origin.y * origin.y + origin.z * origin.z - radius * radius;
        const float discriminant = b * b - a * c;
        if (discriminant >= 0.0f)
        {
            const float side = (-b - std::sqrt(discriminant)) / a;
            const float x = origin.x + side * direction.x;
            if (side >= 0.0f && x >= -halfHeight && x <= halfHeight)
            {
                hit = true;
                best = side;
                const Vector3f point(x, origin.y + side * direction.y, origin.z + side * direction.z);
                normal = Scaled(Vector3f(0.0f, point.y, point.z), 1.0f / radius);
            }
        }
    }
    for (float end = -1.0f; end <= 1.0f; end += 2.0f)
    {
        const Vector3f centre(end * halfHeight, 0.0f, 0.0f);
        float cap = 0.0f;
        if (RaySphereLocal(Sub(origin, centre), direction, radius, cap) && cap < best)
        {
            const Vector3f point = Sub(Vector3f(origin.x + cap * direction.x, origin.y + cap * direction.y,
                                                origin.z + cap * direction.z),
                                       centre);
            // Only the cap's outer half is surface; the inner half lies inside the cylinder.
            if (end * point.x >= 0.0f)
            {
                hit = true;
                best = cap;
                normal = Scaled(point, 1.0f / radius);
            }
        }
    }
    t = best;
    return hit;
}

// The turns through the rotation's matrix, kept out of line so that the unturned paths below
// inline into every query.
__attribute__((noinline)) Vector3f TurnedVector(const Quaternionf& q, Vector3f v)
{
    return FromBt(btMatrix3x3(ToBt(q)) * ToBt(v));
}

__attribute__((noinline)) Vector3f TurnedBackVector(const Quaternionf& q, Vector3f v)
{
    return FromBt(btMatrix3x3(ToBt(q)).transpose() * ToBt(v));
}

// The vectors go by value, in registers: a vector made just before the call and read back
// through memory stalls on its own stores.
inline Vector3f RotateVector(const Quaternionf& q, Vector3f v)
{
    // The matrix of exactly (0, 0, 0, 1) is the identity; these are its sums without building it,
    // signed zeros and all.
    if (std::bit_cast<uint32_t>(q.x) == 0u && std::bit_cast<uint32_t>(q.y) == 0u &&
        std::bit_cast<uint32_t>(q.z) == 0u && q.w == 1.0f)
        return Vector3f(v.x + 0.0f * v.y + 0.0f * v.z, 0.0f * v.x + v.y + 0.0f * v.z, 0.0f * v.x + 0.0f * v.y + v.z);
    return TurnedVector(q, v);
}

inline Vector3f InverseRotateVector(const Quaternionf& q, Vector3f v)
{
    // Unturned shapes (every terrain, most statics) skip building the matrix, whose result would
    // be v exactly.
    if (q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 1.0f)
        return v;
    return TurnedBackVector(q, v);
}

// The convex solver shape of a geometry on the stack, for the exact overlap test.
struct StackShape
{
    explicit StackShape(const KitGeometry& geometry) : sphere(1.0f), box(btVector3(1, 1, 1)), capsule(1.0f, 1.0f)
    {
        switch (geometry.getType())
        {
        case kGeometrySphere:
            sphere = btSphereShape(static_cast<const KitSphereGeometry&>(geometry).radius);
            shape = &sphere;
            break;
        case kGeometryBox:
            box = btBoxShape(ToBt(static_cast<const KitBoxGeometry&>(geometry).halfExtents));
            box.setMargin(0.0f);
            shape = &box;
            break;
        case kGeometryCapsule:
        {
            const KitCapsuleGeometry& c = static_cast<const KitCapsuleGeometry&>(geometry);
            capsule = btCapsuleShapeX(c.radius, 2.0f * c.halfHeight);
            shape = &capsule;
            break;
        }
        case kGeometryConvexMesh:
            // A hull's points do not fit on the stack: its shape is made for the query.
            owned = IsValidMeshGeometry(geometry) ? static_cast<btConvexShape*>(CreateMeshSolverShape(geometry)) : nullptr;
            shape = owned;
            break;
        default:
            shape = nullptr;
            break;
        }
    }
    ~StackShape() { DestroyCollisionShape(owned); }
    StackShape(const StackShape&) = delete;
    StackShape& operator=(const StackShape&) = delete;
    btSphereShape sphere;
    btBoxShape box;
    btCapsuleShapeX capsule;
    btConvexShape* owned = nullptr;
    btConvexShape* shape;
};

bool ShapeIsQueryable(const ShapeImpl& shape, const KitQueryFilterData& filterData)
{
    if ((shape.m_Flags & kShapeSceneQuery) == 0)
        return false;
    const uint16_t wanted = shape.m_Actor.IsDynamic() ? kQueryDynamic : kQueryStatic;
    return (filterData.flags & wanted) != 0;
}

// The pre-filter's verdict on a candidate; block without a callback.
KitQueryHitType PreFilter(const ShapeImpl& shape, const KitQueryFilterData& filterData,
                          QueryFilterCallback* filterCallback, uint16_t& queryFlags)
{
    queryFlags = filterData.flags;
    if (filterCallback == nullptr || (filterData.flags & kQueryPreFilter) == 0)
        return kHitBlock;
    return filterCallback->preFilter(filterData.data, &shape, &shape.m_Actor.m_Owner, queryFlags);
}

// Hands the hits over: the nearest block, then the touches nearer than it in batches of the
// callback's capacity. The touches are nearest first.
template<class Hit>
bool DeliverHits(btAlignedObjectArray<Hit>& touches, const Hit* block, KitHitCallback<Hit>& callback,
                 float (*distanceOf)(const Hit&))
{
    callback.hasBlock = block != nullptr;
    if (block != nullptr && block != &callback.block)
        callback.block = *block;
    const float limit = block != nullptr ? distanceOf(*block) : kQueryNoHitDistance;
    callback.nbTouches = 0;
    for (int i = 0; i < touches.size(); ++i)
    {
        if (distanceOf(touches[i]) > limit)
            continue;
        if (callback.touches == nullptr || callback.maxNbTouches == 0)
            break;
        if (callback.nbTouches == callback.maxNbTouches)
        {
            if (!callback.processTouches(callback.touches, callback.nbTouches))
                break;
            callback.nbTouches = 0;
        }
        callback.touches[callback.nbTouches++] = touches[i];
    }
    callback.finalizeQuery();
    return callback.hasAnyHits();
}

float RayHitDistance(const KitRaycastHit& hit)
{
    return hit.distance;
}

// Candidate bodies of the broad phase; the scene tests their shapes one by one.
// The bodies a ray's broad phase offers: most rays meet a few, which stay on the stack; the rest
// go to the heap.
class CandidateList
{
public:
    void push_back(const ActorCore* body)
    {
        if (m_Count < kInline)
            m_Inline[m_Count] = body;
        else
            m_Overflow.push_back(body);
        ++m_Count;
    }
    int size() const { return m_Count; }
    const ActorCore* operator[](int i) const { return i < kInline ? m_Inline[i] : m_Overflow[i - kInline]; }

private:
    enum { kInline = 16 };
    const ActorCore* m_Inline[kInline];
    btAlignedObjectArray<const ActorCore*> m_Overflow;
    int m_Count = 0;
};

struct CandidateCollector : btBroadphaseRayCallback
{
    CandidateList bodies;
    // The broad phase's ray walk reads the inverse direction, its signs and the length.
    void SetRay(const btVector3& from, const btVector3& to)
    {
        const btVector3 delta = to - from;
        const btScalar squared = delta.length2();
        btVector3 direction(1, 0, 0);
        if (squared > 0.0f && squared < 1e30f)
        {
            direction = delta * (1.0f / std::sqrt(squared));
        }
        else if (squared > 0.0f)
        {
            // Scaled to its largest component first: the square of a very long ray overflows.
            const btVector3 size = delta.absolute();
            direction = (delta / size[size.maxAxis()]).normalized();
        }
        for (int axis = 0; axis < 3; ++axis)
        {
            m_rayDirectionInverse[axis] = direction[axis] == 0.0f ? BT_LARGE_FLOAT : 1.0f / direction[axis];
            m_signs[axis] = m_rayDirectionInverse[axis] < 0.0f ? 1u : 0u;
        }
        m_lambda_max = direction.dot(delta);
    }
    bool process(const btBroadphaseProxy* proxy) override
    {
        const btCollisionObject* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (const ActorCore* core = static_cast<const ActorCore*>(object->getUserPointer()))
            bodies.push_back(core);
        return true;
    }
};

template<class Hit>
void InsertByDistance(btAlignedObjectArray<Hit>& hits, const Hit& hit)
{
    hits.push_back(hit);
    for (int i = hits.size() - 1; i > 0 && hits[i - 1].distance > hits[i].distance; --i)
        hits.swap(i - 1, i);
}

// A ray's or sweep's accepted candidate after the post-filter: the nearest block is kept, touches
// go in by distance. True when an any-hit query has its answer.
template<class Hit>
bool RecordLocationHit(const Hit& hit, KitQueryHitType type, uint16_t queryFlags, const KitQueryFilterData& filterData,
                       QueryFilterCallback* filterCallback, Hit& block, bool& hasBlock, btAlignedObjectArray<Hit>& touches)
{
    if (filterCallback != nullptr && (filterData.flags & kQueryPostFilter) != 0)
        type = filterCallback->postFilter(filterData.data, hit);
    if (type == kHitNone)
        return false;
    // An any-hit query answers with its first hit as the block, whatever the shape asks.
    if ((queryFlags & kQueryNoBlock) != 0 && (filterData.flags & kQueryAnyHit) == 0)
        type = kHitTouch;
    if (type != kHitBlock)
    {
        InsertByDistance(touches, hit);
        return false;
    }
    if (!hasBlock || hit.distance < block.distance)
    {
        block = hit;
        hasBlock = true;
    }
    return (filterData.flags & kQueryAnyHit) != 0;
}

// A ray's accepted candidate after the post-filter, as RecordLocationHit, with the block kept as
// a pointer to the slot the candidate was built in: a nearer block takes the candidate's slot.
bool RecordRayHit(KitRaycastHit& hit, KitQueryHitType type, uint16_t queryFlags, const KitQueryFilterData& filterData,
                  QueryFilterCallback* filterCallback, KitRaycastHit*& block, btAlignedObjectArray<KitRaycastHit>& touches)
{
    if (filterCallback != nullptr && (filterData.flags & kQueryPostFilter) != 0)
        type = filterCallback->postFilter(filterData.data, hit);
    if (type == kHitNone)
        return false;
    if ((queryFlags & kQueryNoBlock) != 0 && (filterData.flags & kQueryAnyHit) == 0)
        type = kHitTouch;
    if (type != kHitBlock)
    {
        InsertByDistance(touches, hit);
        return false;
    }
    if (block == nullptr || hit.distance < block->distance)
        block = &hit;
    return (filterData.flags & kQueryAnyHit) != 0;
}
} // namespace

namespace
{
bool SphereSphereOverlap(float radiusA, const btVector3& centreA, float radiusB, const btVector3& centreB)
{
    const float reach = radiusA + radiusB;
    return (centreA - centreB).length2() <= reach * reach;
}

bool SphereBoxOverlap(float radius, const btVector3& centre, const Vector3f& half, const btTransform& box)
{
    const btVector3 local = box.invXform(centre);
    const btVector3 nearest(local.x() < -half.x ? -half.x : (local.x() > half.x ? half.x : local.x()),
                            local.y() < -half.y ? -half.y : (local.y() > half.y ? half.y : local.y()),
                            local.z() < -half.z ? -half.z : (local.z() > half.z ? half.z : local.z()));
    return (local - nearest).length2() <= radius * radius;
}

// Separating axes of two oriented boxes: the three faces of each and the nine edge pairs.
bool BoxBoxOverlap(const Vector3f& halfA, const btTransform& poseA, const Vector3f& halfB, const btTransform& poseB)
{
    // Two boxes along the world axes, as level geometry mostly is: the bounds test is exact.
    if (IsIdentityBasis(poseA.getBasis()) && IsIdentityBasis(poseB.getBasis()))
    {
        const btVector3 t = poseB.getOrigin() - poseA.getOrigin();
        return std::fabs(t.x()) <= halfA.x + halfB.x && std::fabs(t.y()) <= halfA.y + halfB.y &&
               std::fabs(t.z()) <= halfA.z + halfB.z;
    }
    // B's axes in A's frame, and B's centre there.
    const btMatrix3x3 rotation = poseA.getBasis().transposeTimes(poseB.getBasis());
    const btVector3 t = poseA.getBasis().transpose() * (poseB.getOrigin() - poseA.getOrigin());
    const btVector3 a = ToBt(halfA);
    const btVector3 b = ToBt(halfB);
    btMatrix3x3 absolute;
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            absolute[i][j] = std::fabs(rotation[i][j]) + 1e-6f;
    }
    for (int i = 0; i < 3; ++i)
    {
        const float reach = a[i] + b[0] * absolute[i][0] + b[1] * absolute[i][1] + b[2] * absolute[i][2];
        if (std::fabs(t[i]) > reach)
            return false;
    }
    for (int j = 0; j < 3; ++j)
    {
        const float reach = a[0] * absolute[0][j] + a[1] * absolute[1][j] + a[2] * absolute[2][j] + b[j];
        const float distance = t[0] * rotation[0][j] + t[1] * rotation[1][j] + t[2] * rotation[2][j];
        if (std::fabs(distance) > reach)
            return false;
    }
    for (int i = 0; i < 3; ++i)
    {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j)
        {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const float reach = a[i1] * absolute[i2][j] + a[i2] * absolute[i1][j] + b[j1] * absolute[i][j2] +
                                b[j2] * absolute[i][j1];
            const float distance = t[i2] * rotation[i1][j] - t[i1] * rotation[i2][j];
            if (std::fabs(distance) > reach)
                return false;
        }
    }
    return true;
}
} // namespace

bool GeometriesOverlap(const KitGeometry& a, const KitPose& poseA, const KitGeometry& b, const KitPose& poseB)
{
    return GeometriesOverlapAt(a, ToBt(poseA), b, ToBt(poseB));
}

namespace
{
// A convex shape against the scaled triangles near it, in the mesh's frame.
bool ConvexTriangleMeshOverlap(const btConvexShape& convex, const btTransform& convexPose, const KitGeometry& mesh,
                               const btTransform& meshPose)
{
    btCollisionShape* triangles = IsValidMeshGeometry(mesh) ? CreateCollisionShape(mesh) : nullptr;
    if (triangles == nullptr)
        return false;
    const btTransform poseInMesh = meshPose.inverse() * convexPose;
    const bool overlaps = ConvexOverlapsTriangles(convex, poseInMesh, *static_cast<btConcaveShape*>(triangles));
    DestroyCollisionShape(triangles);
    return overlaps;
}
} // namespace

bool GeometriesOverlapAt(const KitGeometry& a, const btTransform& poseA, const KitGeometry& b, const btTransform& poseB)
{
    // Exact closed forms for the common pairs; the rest through the solver's distance test.
    const KitGeometryType typeA = a.getType();
    const KitGeometryType typeB = b.getType();
    if (typeA == kGeometrySphere && typeB == kGeometrySphere)
        return SphereSphereOverlap(static_cast<const KitSphereGeometry&>(a).radius, poseA.getOrigin(),
                                   static_cast<const KitSphereGeometry&>(b).radius, poseB.getOrigin());
    if (typeA == kGeometrySphere && typeB == kGeometryBox)
        return SphereBoxOverlap(static_cast<const KitSphereGeometry&>(a).radius, poseA.getOrigin(),
                                static_cast<const KitBoxGeometry&>(b).halfExtents, poseB);
    if (typeA == kGeometryBox && typeB == kGeometrySphere)
        return SphereBoxOverlap(static_cast<const KitSphereGeometry&>(b).radius, poseB.getOrigin(),
                                static_cast<const KitBoxGeometry&>(a).halfExtents, poseA);
    if (typeA == kGeometryBox && typeB == kGeometryBox)
        return BoxBoxOverlap(static_cast<const KitBoxGeometry&>(a).halfExtents, poseA,
                             static_cast<const KitBoxGeometry&>(b).halfExtents, poseB);
    if (typeA == kGeometryTriangleMesh || typeB == kGeometryTriangleMesh)
    {
        const bool meshFirst = typeA == kGeometryTriangleMesh;
        StackShape convex(meshFirst ? b : a);
        if (convex.shape == nullptr)
            return false;
        return ConvexTriangleMeshOverlap(*convex.shape, meshFirst ? poseB : poseA, meshFirst ? a : b,
                                         meshFirst ? poseA : poseB);
    }
    if (typeA == kGeometryHeightField || typeB == kGeometryHeightField)
    {
        if (typeA == typeB)
            return false;
        const bool fieldFirst = typeA == kGeometryHeightField;
        StackShape convex(fieldFirst ? b : a);
        if (convex.shape == nullptr)
            return false;
        return ConvexHeightFieldOverlap(*convex.shape, fieldFirst ? poseB : poseA,
                                        static_cast<const KitHeightFieldGeometry&>(fieldFirst ? a : b),
                                        fieldFirst ? poseA : poseB);
    }
    StackShape shapeA(a);
    StackShape shapeB(b);
    if (shapeA.shape == nullptr || shapeB.shape == nullptr)
        return false;
    // Cores without margins: a separation under both margins is still an overlap.
    btGjkEpaSolver2::sResults results;
    const btVector3 guess(1.0f, 0.0f, 0.0f);
    if (!btGjkEpaSolver2::Distance(shapeA.shape, poseA, shapeB.shape, poseB, guess, results))
        return true;
    return results.distance <= shapeA.shape->getMargin() + shapeB.shape->getMargin();
}

bool GeometryContainsPoint(const KitGeometry& geometry, const KitPose& pose, const Vector3f& point)
{
    // Only the solids below contain points; the others are spared the turn into local space.
    const KitGeometryType type = geometry.getType();
    if (type != kGeometrySphere && type != kGeometryBox && type != kGeometryCapsule)
        return false;
    const Vector3f local = InverseRotateVector(pose.q, Sub(point, pose.p));
    switch (type)
    {
    case kGeometrySphere:
    {
        const float r = static_cast<const KitSphereGeometry&>(geometry).radius;
        return Dot(local, local) <= r * r;
    }
    case kGeometryBox:
    {
        const Vector3f& h = static_cast<const KitBoxGeometry&>(geometry).halfExtents;
        return std::fabs(local.x) <= h.x && std::fabs(local.y) <= h.y && std::fabs(local.z) <= h.z;
    }
    case kGeometryCapsule:
    {
        const KitCapsuleGeometry& c = static_cast<const KitCapsuleGeometry&>(geometry);
        const float x = local.x < -c.halfHeight ? -c.halfHeight : (local.x > c.halfHeight ? c.halfHeight : local.x);
        const Vector3f offset(local.x - x, local.y, local.z);
        return Dot(offset, offset) <= c.radius * c.radius;
    }
    default:
        return false;
    }
}

namespace
{
// The nearest hit with the triangle it struck (a hull reports none).
struct NearestMeshRayHit final : btCollisionWorld::ClosestRayResultCallback
{
    NearestMeshRayHit(const btVector3& from, const btVector3& to) : ClosestRayResultCallback(from, to) {}
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& rayResult, bool normalInWorldSpace) override
    {
        triangleIndex = rayResult.m_localShapeInfo != nullptr ? uint32_t(rayResult.m_localShapeInfo->m_triangleIndex) : 0u;
        return ClosestRayResultCallback::addSingleResult(rayResult, normalInWorldSpace);
    }
    uint32_t triangleIndex = 0;
};

// How long the solver's segment for a ray against a mesh runs: to maxDistance, or to where the ray
// leaves the shape's bounds when that comes first; false when the ray misses the bounds within
// maxDistance. The solver walks a triangle mesh's tree along the segment's direction, which it finds
// through the segment's squared length: past a length of about 1.8e19 the square overflows and the
// walk meets no triangle. Ending the segment at the bounds keeps it short, and every ray that reaches
// past them walks the same segment, so it answers exactly what a short ray past them does.
bool MeshSegmentLength(const btCollisionShape& shape, const btVector3& from, const btVector3& direction,
                       float maxDistance, float& length)
{
    btVector3 minimum, maximum;
    shape.getAabb(btTransform::getIdentity(), minimum, maximum);
    // Grown so that the segment's end lies clearly outside, past a face on the bounds (a flat floor
    // has no thickness) and past the rounding of the end's coordinates, which grows with them.
    const btVector3 size = maximum - minimum;
    btVector3 largest = minimum.absolute();
    largest.setMax(maximum.absolute());
    largest.setMax(from.absolute());
    const float grown = 1e-3f * size[size.maxAxis()] + 1e-5f * largest[largest.maxAxis()] + 1e-3f;
    const btVector3 growth(grown, grown, grown);
    float enter = 0.0f;
    if (!ClipRayToBox(from, direction, minimum - growth, maximum + growth, maxDistance, enter, length))
        return false;
    return length > 0.0f;
}

// A ray in the mesh's own frame; a triangle mesh is hit from behind only when both sides count.
bool RayMeshLocal(const KitGeometry& geometry, const Vector3f& origin, const Vector3f& direction, float maxDistance,
                  bool bothSides, float& t, Vector3f& normal, uint32_t* faceIndex)
{
    if (!IsValidMeshGeometry(geometry))
        return false;
    btCollisionShape* shape = CreateCollisionShape(geometry);
    if (shape == nullptr)
        return false;
    const btVector3 from = ToBt(origin);
    float reach = 0.0f;
    if (!MeshSegmentLength(*shape, from, ToBt(direction), maxDistance, reach))
    {
        DestroyCollisionShape(shape);
        return false;
    }
    const btVector3 to = from + ToBt(direction) * reach;
    btCollisionObject object;
    object.setCollisionShape(shape);
    NearestMeshRayHit result(from, to);
    if (!bothSides)
        result.m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
    btTransform fromPose = btTransform::getIdentity();
    btTransform toPose = btTransform::getIdentity();
    fromPose.setOrigin(from);
    toPose.setOrigin(to);
    btCollisionWorld::rayTestSingle(fromPose, toPose, &object, shape, btTransform::getIdentity(), result);
    DestroyCollisionShape(shape);
    if (!result.hasHit())
        return false;
    t = result.m_closestHitFraction * reach;
    btVector3 hitNormal = result.m_hitNormalWorld;
    // A triangle struck from behind answers the side the ray came from.
    if (hitNormal.dot(ToBt(direction)) > 0.0f)
        hitNormal = -hitNormal;
    normal = FromBt(hitNormal.normalized());
    if (faceIndex != nullptr && geometry.getType() == kGeometryTriangleMesh)
        *faceIndex = result.triangleIndex;
    return true;
}
} // namespace

bool RayGeometry(const Vector3f& origin, const Vector3f& direction, const KitGeometry& geometry, const KitPose& pose,
                 float maxDistance, float& distance, Vector3f& normal, bool bothSides, uint32_t* faceIndex,
                 const btCollisionShape* solverShape)
{
    const Vector3f localOrigin = InverseRotateVector(pose.q, Sub(origin, pose.p));
    const Vector3f localDirection = InverseRotateVector(pose.q, direction);
    float t = 0.0f;
    Vector3f localNormal(0.0f, 0.0f, 0.0f);
    bool hit = false;
    switch (geometry.getType())
    {
    case kGeometrySphere:
    {
        const float r = static_cast<const KitSphereGeometry&>(geometry).radius;
        hit = RaySphereLocal(localOrigin, localDirection, r, t);
        if (hit)
            localNormal = Scaled(Vector3f(localOrigin.x + t * localDirection.x, localOrigin.y + t * localDirection.y,
                                          localOrigin.z + t * localDirection.z),
                                 1.0f / r);
        break;
    }
    case kGeometryBox:
        hit = RayBoxLocal(localOrigin, localDirection, static_cast<const KitBoxGeometry&>(geometry).halfExtents, t,
                          localNormal);
        break;
    case kGeometryCapsule:
    {
        const KitCapsuleGeometry& c = static_cast<const KitCapsuleGeometry&>(geometry);
        hit = RayCapsuleLocal(localOrigin, localDirection, c.radius, c.halfHeight, t, localNormal);
        break;
    }
    case kGeometryHeightField:
    {
        const KitHeightFieldGeometry& field = static_cast<const KitHeightFieldGeometry&>(geometry);
        HeightFieldRayHit fieldHit;
        hit = field.isValid() &&
              RayHeightField(field, localOrigin, localDirection, maxDistance, bothSides, fieldHit, solverShape);
        if (hit)
        {
            t = fieldHit.distance;
            localNormal = fieldHit.normal;
            if (faceIndex != nullptr)
                *faceIndex = fieldHit.faceIndex;
        }
        break;
    }
    case kGeometryConvexMesh:
    case kGeometryTriangleMesh:
        hit = RayMeshLocal(geometry, localOrigin, localDirection, maxDistance, bothSides, t, localNormal, faceIndex);
        break;
    default:
        break;
    }
    if (!hit || t > maxDistance)
        return false;
    distance = t;
    normal = RotateVector(pose.q, localNormal);
    return true;
}

namespace
{
// Where on the shape the ray landed. A height field answers texture coordinates: 0 to 1 from its
// first row to its last along u and from its first column to its last along v. A triangle mesh
// answers the barycentric (u, v) in its struck triangle: the point is (1 - u - v) of the triangle's
// first corner, u of its second and v of its third.
// Other geometries, and rays that do not ask, answer (0, 0). The pair comes back whole, so that
// the hit's two fields are written in one go and a reader of both does not stall on them.
struct HitCoordinates
{
    float u;
    float v;
};
HitCoordinates HeightFieldCoordinates(const KitGeometry& geometry, const KitPose& pose, Vector3f position)
{
    const KitHeightFieldGeometry& field = static_cast<const KitHeightFieldGeometry&>(geometry);
    const Vector3f local = InverseRotateVector(pose.q, Sub(position, pose.p));
    const float length = static_cast<float>(field.heightField->getNbRows() - 1) * field.rowScale;
    const float width = static_cast<float>(field.heightField->getNbColumns() - 1) * field.columnScale;
    return HitCoordinates{length > 0.0f ? local.x / length : 0.0f, width > 0.0f ? local.z / width : 0.0f};
}

HitCoordinates TriangleCoordinates(const KitGeometry& geometry, const KitPose& pose, Vector3f position,
                                   uint32_t faceIndex)
{
    const KitTriangleMeshGeometry& meshGeometry = static_cast<const KitTriangleMeshGeometry&>(geometry);
    const KitTriangleMesh* mesh = meshGeometry.triangleMesh;
    if (mesh == nullptr || faceIndex >= mesh->getNbTriangles() || mesh->getTriangles() == nullptr)
        return HitCoordinates{0.0f, 0.0f};
    // The mesh's vertices scaled per axis, as its collision shape holds them.
    const Vector3f& scale = meshGeometry.scale.scale;
    const uint16_t* corners = mesh->getTriangles() + 3 * faceIndex;
    Vector3f at[3];
    for (int i = 0; i < 3; ++i)
    {
        if (corners[i] >= mesh->getNbVertices())
            return HitCoordinates{0.0f, 0.0f};
        const Vector3f& vertex = mesh->getVertices()[corners[i]];
        at[i] = Vector3f(vertex.x * scale.x, vertex.y * scale.y, vertex.z * scale.z);
    }
    const Vector3f local = InverseRotateVector(pose.q, Sub(position, pose.p));
    const Vector3f e1 = Sub(at[1], at[0]), e2 = Sub(at[2], at[0]), p = Sub(local, at[0]);
    const float d11 = Dot(e1, e1), d12 = Dot(e1, e2), d22 = Dot(e2, e2);
    const float p1 = Dot(p, e1), p2 = Dot(p, e2);
    const float denominator = d11 * d22 - d12 * d12;
    if (!(denominator != 0.0f))
        return HitCoordinates{0.0f, 0.0f};
    return HitCoordinates{(d22 * p1 - d12 * p2) / denominator, (d11 * p2 - d12 * p1) / denominator};
}

void FillHitCoordinates(const KitGeometry& geometry, const KitPose& pose, uint16_t hitFlags, Vector3f position,
                        KitRaycastHit& hit)
{
    HitCoordinates coordinates{0.0f, 0.0f};
    if ((hitFlags & kHitUV) != 0 && geometry.getType() == kGeometryHeightField)
        coordinates = HeightFieldCoordinates(geometry, pose, position);
    else if ((hitFlags & kHitUV) != 0 && geometry.getType() == kGeometryTriangleMesh)
        coordinates = TriangleCoordinates(geometry, pose, position, hit.faceIndex);
    hit.u = coordinates.u;
    hit.v = coordinates.v;
}
} // namespace

bool SceneImpl::raycast(const Vector3f& origin, const Vector3f& unitDirection, float distance,
                        KitRaycastCallback& hits, uint16_t hitFlags, const KitQueryFilterData& filterData,
                        QueryFilterCallback* filterCallback) const
{
    hits.hasBlock = false;
    hits.nbTouches = 0;
    if (!IsFinite(origin) || !IsFinite(unitDirection) || !(distance >= 0.0f) || std::isnan(distance))
    {
        ReportError(kErrorInvalidParameter, __FILE__, __LINE__, "KitScene::raycast: the ray is not valid");
        hits.block = KitRaycastHit();
        return false;
    }
    const float reach = distance < 1e30f ? distance : 1e30f;
    CandidateCollector candidates;
    const btVector3 from = ToBt(origin);
    const btVector3 to = from + ToBt(unitDirection) * reach;
    candidates.SetRay(from, to);
    m_Broadphase->rayTest(from, to, candidates);

    btAlignedObjectArray<KitRaycastHit> touches;
    // Each candidate is built where it would stay: in the callback's own block unless that holds
    // the nearest block so far, else in the spare slot. The block is then never copied field by
    // field just after being written, which stalls the copy's wide loads on the narrow stores.
    KitRaycastHit spare;
    KitRaycastHit* block = nullptr;
    for (int c = 0; c < candidates.bodies.size(); ++c)
    {
        const ActorCore& actor = *candidates.bodies[c];
        if (actor.m_Scene != this)
            continue;
        for (int s = 0; s < actor.m_Shapes.size(); ++s)
        {
            ShapeImpl& shape = *actor.m_Shapes[s];
            if (!ShapeIsQueryable(shape, filterData))
                continue;
            uint16_t queryFlags = 0;
            KitQueryHitType type = PreFilter(shape, filterData, filterCallback, queryFlags);
            if (type == kHitNone)
                continue;
            const KitPose pose = shape.WorldPose();
            if (GeometryContainsPoint(shape.m_Geometry.any(), pose, origin))
                continue;
            // The geometry's answer goes straight into the slot too.
            KitRaycastHit& hit = block == &hits.block ? spare : hits.block;
            hit.faceIndex = 0xFFFFFFFFu;
            if (!RayGeometry(origin, unitDirection, shape.m_Geometry.any(), pose, distance, hit.distance, hit.normal,
                             (hitFlags & kHitMeshBothSides) != 0, &hit.faceIndex, shape.m_CollisionShape))
                continue;
            const float t = hit.distance;
            hit.actor = &actor.m_Owner;
            hit.shape = &shape;
            hit.flags = static_cast<uint16_t>(hitFlags & (kHitPosition | kHitNormal | kHitDistance));
            const Vector3f position(origin.x + t * unitDirection.x, origin.y + t * unitDirection.y,
                                    origin.z + t * unitDirection.z);
            hit.position = position;
            FillHitCoordinates(shape.m_Geometry.any(), pose, hitFlags, position, hit);
            if (RecordRayHit(hit, type, queryFlags, filterData, filterCallback, block, touches))
                break;
        }
        if (block != nullptr && (filterData.flags & kQueryAnyHit) != 0)
            break;
    }
    // Without a block the callback's block reads as an empty hit, not as a candidate turned away.
    if (block == nullptr)
        hits.block = KitRaycastHit();
    return DeliverHits(touches, block, hits, &RayHitDistance);
}

namespace
{
// The overlap's walk: each body the broad phase offers, each of its shapes through the filter and
// the exact test, touches straight into the caller's buffer in batches of its capacity.
struct OverlapWalk : btBroadphaseAabbCallback
{
    const SceneImpl* scene;
    const KitGeometry* geometry;
    KitPose pose;
    btTransform transform;
    const KitQueryFilterData* filterData;
    QueryFilterCallback* filterCallback;
    KitOverlapCallback* hits;
    // A box along the world axes is its own bounds: a body whose bounds lie inside them overlaps
    // with every shape, with no exact test.
    bool queryIsItsBounds = false;
    btVector3 queryMinimum;
    btVector3 queryMaximum;
    bool stopped = false;

    bool process(const btBroadphaseProxy* proxy) override
    {
        const btCollisionObject* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const ActorCore* actor = static_cast<const ActorCore*>(object->getUserPointer());
        if (actor == nullptr || actor->m_Scene != scene || stopped)
            return !stopped;
        const bool inside = queryIsItsBounds && queryMinimum.x() <= proxy->m_aabbMin.x() &&
                            queryMinimum.y() <= proxy->m_aabbMin.y() && queryMinimum.z() <= proxy->m_aabbMin.z() &&
                            proxy->m_aabbMax.x() <= queryMaximum.x() && proxy->m_aabbMax.y() <= queryMaximum.y() &&
                            proxy->m_aabbMax.z() <= queryMaximum.z();
        const int count = actor->m_ShapeCount;
        ShapeImpl* const* shapes = count > 0 ? actor->ShapeList() : nullptr;
        for (int s = 0; s < count && !stopped; ++s)
            VisitShape(*shapes[s], inside);
        return !stopped;
    }

    void VisitShape(ShapeImpl& shape, bool inside)
    {
        if (!ShapeIsQueryable(shape, *filterData))
            return;
        uint16_t queryFlags = 0;
        KitQueryHitType type = PreFilter(shape, *filterData, filterCallback, queryFlags);
        if (type == kHitNone)
            return;
        if (!inside && !GeometriesOverlapAt(*geometry, transform, shape.m_Geometry.any(), shape.WorldTransform()))
            return;
        KitOverlapHit hit;
        hit.actor = &shape.m_Actor.m_Owner;
        hit.shape = &shape;
        if (filterCallback != nullptr && (filterData->flags & kQueryPostFilter) != 0)
            type = filterCallback->postFilter(filterData->data, hit);
        if (type == kHitNone)
            return;
        if ((queryFlags & kQueryNoBlock) != 0 && (filterData->flags & kQueryAnyHit) == 0)
            type = kHitTouch;
        // Overlaps have no order: the first block is the block, later ones count as touches.
        if (type == kHitBlock && !hits->hasBlock)
        {
            hits->block = hit;
            hits->hasBlock = true;
            stopped = (filterData->flags & kQueryAnyHit) != 0;
            return;
        }
        if (hits->touches == nullptr || hits->maxNbTouches == 0)
            return;
        if (hits->nbTouches == hits->maxNbTouches)
        {
            if (!hits->processTouches(hits->touches, hits->nbTouches))
            {
                stopped = true;
                return;
            }
            hits->nbTouches = 0;
        }
        hits->touches[hits->nbTouches++] = hit;
    }
};
} // namespace

bool SceneImpl::overlap(const KitGeometry& geometry, const KitPose& pose, KitOverlapCallback& hits,
                        const KitQueryFilterData& filterData, QueryFilterCallback* filterCallback) const
{
    hits.hasBlock = false;
    hits.nbTouches = 0;
    KitGeometryHolder held;
    bool valid = held.storeAny(geometry) && pose.isValid();
    if (valid)
    {
        switch (geometry.getType())
        {
        case kGeometrySphere:
            valid = held.sphere().isValid();
            break;
        case kGeometryBox:
            valid = held.box().isValid();
            break;
        case kGeometryCapsule:
            valid = held.capsule().isValid();
            break;
        default:
            // A height field is met by queries, never one itself.
            valid = false;
            break;
        }
    }
    if (!valid)
    {
        ReportError(kErrorInvalidParameter, __FILE__, __LINE__, "KitScene::overlap: the geometry or pose is not valid");
        return false;
    }
    const KitBounds bounds = GetWorldBounds(geometry, pose, 1.0f);
    OverlapWalk walk;
    walk.scene = this;
    walk.geometry = &geometry;
    walk.pose = pose;
    walk.transform = ToBt(pose);
    walk.filterData = &filterData;
    walk.filterCallback = filterCallback;
    walk.hits = &hits;
    walk.queryIsItsBounds = geometry.getType() == kGeometryBox && IsIdentityBasis(walk.transform.getBasis());
    walk.queryMinimum = ToBt(bounds.minimum);
    walk.queryMaximum = ToBt(bounds.maximum);
    m_Broadphase->aabbTest(walk.queryMinimum, walk.queryMaximum, walk);
    hits.finalizeQuery();
    return hits.hasAnyHits();
}

namespace
{
float SweepHitDistance(const KitSweepHit& hit)
{
    return hit.distance;
}

bool IsSweepableGeometry(const KitGeometryHolder& held)
{
    switch (held.getType())
    {
    case kGeometrySphere:
        return held.sphere().isValid();
    case kGeometryBox:
        return held.box().isValid();
    case kGeometryCapsule:
        return held.capsule().isValid();
    default:
        return false;
    }
}

// How far the solver's casts may stop from the touch, either side of it.
constexpr float kCastSlack = 2e-3f;

// A box or a triangle without a margin: the shapes whose touch the separating axes answer.
bool IsFlatShape(const btConvexShape& shape)
{
    return shape.getMargin() == 0.0f &&
           (shape.getShapeType() == BOX_SHAPE_PROXYTYPE || shape.getShapeType() == TRIANGLE_SHAPE_PROXYTYPE);
}

// How far a flat touch's point is looked for off the touch: ten times the least gap the solver's
// distance tells from a touch (a tenth of a millimetre).
constexpr float kFlatPointGap = 1e-3f;

// The point on the resting shape of a flat touch: the closest one to the mover lifted off the touch
// along its normal, which leaves the touching features nearest each other; failing that, the
// mover's corner deepest along the normal, which lies on the resting surface at the touch.
btVector3 FlatTouchPoint(const btConvexShape& moving, const btTransform& start, const btVector3& direction,
                         float distance, const btConvexShape& resting, const btTransform& restingPose,
                         const btVector3& normal)
{
    btTransform at = start;
    at.setOrigin(start.getOrigin() + direction * distance);
    btTransform lifted = at;
    lifted.setOrigin(at.getOrigin() + normal * kFlatPointGap);
    btGjkEpaSolver2::sResults result;
    if (btGjkEpaSolver2::Distance(&moving, lifted, &resting, restingPose, -normal, result))
        return result.witnesses[1];
    return at(moving.localGetSupportingVertex(at.getBasis().transpose() * -normal));
}

// The first touch of the moving convex shape with a resting one within length along the
// direction: the distance, the point on the resting shape and its normal towards the mover.
bool CastAgainst(const btConvexShape& moving, const btTransform& start, const btVector3& direction, float length,
                 const btConvexShape& resting, const btTransform& restingPose, float& distance, btVector3& point,
                 btVector3& normal)
{
    // Two flat shapes meet where their separating axes close. The solver's support-point cast
    // finds nothing when they start within a centimetre of each other (it stops before its first
    // step, with no normal to answer) and stops wide of a long face.
    FlatSolid movingSolid, restingSolid;
    if (MakeFlatSolid(moving, start, start.getOrigin(), movingSolid) &&
        MakeFlatSolid(resting, restingPose, start.getOrigin(), restingSolid))
    {
        if (!FlatSolidsCast(movingSolid, restingSolid, direction, length, distance, normal))
            return false;
        point = FlatTouchPoint(moving, start, direction, distance, resting, restingPose, normal);
        return true;
    }
    // The margin-based cast is exact for rounded shapes.
    btVoronoiSimplexSolver simplex;
    btConvexCast::CastResult result;
    result.m_fraction = 1.0f;
    btTransform end = start;
    end.setOrigin(start.getOrigin() + direction * length);
    btGjkConvexCast cast(&moving, &resting, &simplex);
    if (!cast.calcTimeOfImpact(start, end, restingPose, restingPose, result))
        return false;
    if (!(result.m_fraction >= 0.0f && result.m_fraction <= 1.0f))
        return false;
    distance = result.m_fraction * length;
    point = result.m_hitPoint;
    normal = result.m_normal.length2() > 0.0f ? result.m_normal.normalized() : -direction;
    // The solver's normal may face along the motion; a hit surface faces the mover.
    if (normal.dot(direction) > 0.0f)
        normal = -normal;
    return true;
}

// The shortest way out of a resting shape for a mover that starts inside it: the normal from the
// resting shape towards the mover and the point on the resting surface it must reach.
void MinimumTranslation(const btConvexShape& moving, const btTransform& start, const btConvexShape& resting,
                        const btTransform& restingPose, const btVector3& direction, btVector3& point, btVector3& normal)
{
    btGjkEpaSolver2::sResults result;
    const btVector3 guess = restingPose.getOrigin() - start.getOrigin();
    if (!btGjkEpaSolver2::Penetration(&moving, start, &resting, restingPose, guess, result))
    {
        point = start.getOrigin();
        normal = -direction;
        return;
    }
    point = result.witnesses[1];
    const btVector3 out = result.witnesses[1] - result.witnesses[0];
    // The solver answers the normal in the mover's own frame.
    normal = start.getBasis() * result.normal;
    if (out.length2() > 1e-12f && normal.dot(out) < 0.0f)
        normal = -normal;
    if (normal.length2() > 0.0f)
        normal.normalize();
    else
        normal = -direction;
}

// The solver's cast of a rounded shape stops up to a millimetre short of the touch, and answers
// the start itself for one that starts within a millimetre of it. From a little before its answer
// each step moves the shape to the plane that separates the two at their closest points, which it
// cannot cross before touching, and lands on the touch itself within a few steps. False when that
// plane lies beyond length, or the motion does not close on it: then they do not touch within
// length, whatever the cast answered.
bool CloseOnTouch(const btConvexShape& moving, const btTransform& start, const btVector3& direction, float length,
                  const btConvexShape& resting, const btTransform& restingPose, float& distance, btVector3& point,
                  btVector3& normal)
{
    const float margins = moving.getMargin() + resting.getMargin();
    float t = distance > kCastSlack ? distance - kCastSlack : 0.0f;
    btVector3 closePoint, closeNormal;
    bool closer = false;
    for (int step = 0; step < 16; ++step)
    {
        btTransform at = start;
        at.setOrigin(start.getOrigin() + direction * t);
        btGjkEpaSolver2::sResults result;
        // Cores that overlap just at the touch: the point found a step before stands.
        if (!btGjkEpaSolver2::Distance(&moving, at, &resting, restingPose, -direction, result))
            break;
        const float gap = result.distance - margins;
        // The solver answers the normal in the mover's own frame.
        const btVector3 apart = at.getBasis() * result.normal;
        const float closing = -direction.dot(apart);
        closePoint = result.witnesses[1] + apart * resting.getMargin();
        closeNormal = apart;
        if (std::fabs(gap) <= 1e-6f * (1.0f + std::fabs(t)))
        {
            closer = true;
            break;
        }
        const float next = t + gap / closing;
        // Apart, and the motion leaves the plane between them where it is or reaches it past the
        // sweep's end.
        if (gap > 0.0f && (!(closing > 1e-6f) || next > length))
            return false;
        if (!(closing > 1e-6f) || !(next >= 0.0f && next <= length))
            return true;
        t = next;
        closer = true;
    }
    if (!closer)
        return true;
    distance = t;
    point = closePoint;
    normal = closeNormal;
    return true;
}

// Where a face is touched inside its edges, the touch is the mover's point furthest along the face's
// normal against it, down on the face's plane: exact where the closest points of a flat edge or
// side against the face leave the point anywhere along them. A touch on an edge keeps its point.
bool FacePoint(const btConvexShape& moving, const btTransform& start, const btVector3& direction, float distance,
               const btVector3* corners, const btVector3& normal, btVector3& point)
{
    btTransform at = start;
    at.setOrigin(start.getOrigin() + direction * distance);
    const btVector3 deepest = at(moving.localGetSupportingVertex(at.getBasis().transpose() * -normal));
    const btVector3 onPlane = deepest - normal * normal.dot(deepest - corners[0]);
    // Inside when it lies on the inner side of each edge, within a hair of the face's size.
    const float hair = 1e-5f * (corners[1] - corners[0]).length();
    for (int edge = 0; edge < 3; ++edge)
    {
        const btVector3& from = corners[edge];
        const btVector3 along = corners[(edge + 1) % 3] - from;
        btVector3 inward = normal.cross(along);
        if (inward.dot(corners[(edge + 2) % 3] - from) < 0.0f)
            inward = -inward;
        const float length = inward.length();
        if (!(length > 0.0f) || inward.dot(onPlane - from) / length < -hair)
            return false;
    }
    point = onPlane;
    return true;
}

// The nearest first touch of a moving convex shape with the triangles a concave shape hands out
// (a mesh's tree, a field's cells); each triangle is a flat convex shape of its own in world space.
struct TriangleSweep : btTriangleCallback
{
    TriangleSweep(const btConvexShape& movingShape, const btTransform& startPose, const btVector3& motion, float castLength,
                  const btTransform& meshPose)
        : moving(movingShape), start(startPose), direction(motion), length(castLength), pose(meshPose),
          flatMover(IsFlatShape(movingShape))
    {
    }
    void processTriangle(btVector3* triangle, int, int) override
    {
        btTriangleShape face(pose(triangle[0]), pose(triangle[1]), pose(triangle[2]));
        face.setMargin(0.0f);
        if (!NearThePath(face.m_vertices1))
            return;
        float t = 0.0f;
        btVector3 p, n;
        if (!CastAgainst(moving, start, direction, length, face, btTransform::getIdentity(), t, p, n))
            return;
        if (hit && t >= distance + kCastSlack)
            return;
        if (!flatMover && !CloseOnTouch(moving, start, direction, length, face, btTransform::getIdentity(), t, p, n))
            return;
        bool onFace = false;
        if (faceNormals)
        {
            // Where the touch falls on a corner or an edge the closest points leave the normal
            // anywhere in between; a surface's answer is its face's, towards the mover.
            const btVector3* corners = face.m_vertices1;
            const btVector3 across = (corners[1] - corners[0]).cross(corners[2] - corners[0]);
            if (across.length2() > 0.0f)
            {
                n = across.dot(direction) > 0.0f ? -across.normalized() : across.normalized();
                onFace = FacePoint(moving, start, direction, t, corners, n, p);
            }
        }
        // Faces touched at once (a flat edge across two of them) answer the one touched inside.
        const float band = 4e-6f * (1.0f + distance);
        const bool tied = hit && std::fabs(t - distance) <= band && onFace != bestOnFace;
        const bool better = !hit || (tied ? onFace : t < distance);
        if (!better)
            return;
        bestOnFace = onFace;
        hit = true;
        distance = t;
        point = p;
        normal = n;
    }

    // The box a long slanting sweep covers holds far more triangles than its path passes: only
    // those within reach of the path, the shape's bounding sphere swept along it, are cast against.
    bool NearThePath(const btVector3* corners) const
    {
        const btVector3 centre = (corners[0] + corners[1] + corners[2]) * (1.0f / 3.0f);
        const float spread = std::sqrt(std::max({(corners[0] - centre).length2(), (corners[1] - centre).length2(),
                                                 (corners[2] - centre).length2()}));
        const btVector3 from = centre - start.getOrigin();
        float along = from.dot(direction);
        along = along < 0.0f ? 0.0f : along > length ? length : along;
        const float reach = spread + reachOfShape;
        return (from - direction * along).length2() <= reach * reach;
    }

    // A field answers its faces' normals.
    bool faceNormals = false;
    bool bestOnFace = false;
    // The radius of a sphere about the start's origin that holds the moving shape.
    float reachOfShape = BT_LARGE_FLOAT;
    const btConvexShape& moving;
    btTransform start;
    btVector3 direction;
    float length;
    btTransform pose;
    // A flat mover's touch with a face is exact already.
    bool flatMover;
    bool hit = false;
    float distance = 0.0f;
    btVector3 point;
    btVector3 normal;
};

// A cast against triangles visits only those within the box the motion sweeps, taken into the
// concave shape's own frame. A long motion goes piece by piece, nearest first, each piece's box
// holding the shape over that stretch alone, and stops at the first piece whose stretch holds a
// touch: a touch lies in the box of the piece its distance falls in, so none nearer is left.
bool CastAgainstTriangles(const btConvexShape& moving, const btTransform& start, const btVector3& direction,
                          float length, const btConcaveShape& triangles, const btTransform& targetPose,
                          bool faceNormals, float& distance, btVector3& point, btVector3& normal)
{
    btVector3 startMinimum, startMaximum;
    moving.getAabb(start, startMinimum, startMaximum);
    TriangleSweep sweep(moving, start, direction, length, targetPose);
    sweep.faceNormals = faceNormals;
    const btVector3 below = start.getOrigin() - startMinimum;
    const btVector3 above = startMaximum - start.getOrigin();
    sweep.reachOfShape = 1.001f * btVector3(std::max(below.x(), above.x()), std::max(below.y(), above.y()),
                                            std::max(below.z(), above.z()))
                                      .length() +
                         1e-4f;
    const float count = std::ceil(length / (8.0f * sweep.reachOfShape));
    const int pieces = count < 1.0f ? 1 : count < 256.0f ? static_cast<int>(count) : 256;
    const float stretch = length / static_cast<float>(pieces);
    const btTransform toMesh = targetPose.inverse();
    for (int piece = 0; piece < pieces; ++piece)
    {
        const float from = stretch * static_cast<float>(piece);
        const float to = piece + 1 == pieces ? length : stretch * static_cast<float>(piece + 1);
        btVector3 sweptMinimum = startMinimum + direction * from, sweptMaximum = startMaximum + direction * from;
        sweptMinimum.setMin(startMinimum + direction * to);
        sweptMaximum.setMax(startMaximum + direction * to);
        btVector3 localMinimum(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
        btVector3 localMaximum = -localMinimum;
        for (int corner = 0; corner < 8; ++corner)
        {
            const btVector3 world((corner & 1) ? sweptMaximum.x() : sweptMinimum.x(),
                                  (corner & 2) ? sweptMaximum.y() : sweptMinimum.y(),
                                  (corner & 4) ? sweptMaximum.z() : sweptMinimum.z());
            const btVector3 local = toMesh(world);
            localMinimum.setMin(local);
            localMaximum.setMax(local);
        }
        triangles.processAllTriangles(&sweep, localMinimum, localMaximum);
        if (sweep.hit && sweep.distance <= to)
            break;
    }
    if (!sweep.hit)
        return false;
    distance = sweep.distance;
    point = sweep.point;
    normal = sweep.normal;
    return true;
}

// A cast against a triangle mesh at its scale.
bool CastAgainstTriangleMesh(const btConvexShape& moving, const btTransform& start, const btVector3& direction,
                             float length, const KitGeometry& target, const btTransform& targetPose, float& distance,
                             btVector3& point, btVector3& normal)
{
    btCollisionShape* mesh = CreateCollisionShape(target);
    if (mesh == nullptr)
        return false;
    const bool cast = CastAgainstTriangles(moving, start, direction, length, *static_cast<btConcaveShape*>(mesh),
                                           targetPose, false, distance, point, normal);
    DestroyCollisionShape(mesh);
    return cast;
}

// The way out for a mover that starts inside a resting shape: the shortest one from a convex
// shape; from a field, straight up to the surface above the mover's lowest point when it lies in
// the solid below, else against the motion.
void WayOut(const StackShape& moving, const btTransform& start, const KitGeometry& target,
            const btTransform& targetPose, const btVector3& direction, const btCollisionShape* solverShape,
            btVector3& point, btVector3& normal)
{
    point = start.getOrigin();
    normal = -direction;
    if (target.getType() == kGeometryHeightField)
    {
        btVector3 surfacePoint, deepestPoint, up;
        float depth = 0.0f;
        if (ConvexBelowHeightField(*moving.shape, start, static_cast<const KitHeightFieldGeometry&>(target), targetPose,
                                   surfacePoint, deepestPoint, up, depth, solverShape))
        {
            point = surfacePoint;
            normal = up;
        }
        return;
    }
    StackShape resting(target);
    if (resting.shape != nullptr)
        MinimumTranslation(*moving.shape, start, *resting.shape, targetPose, direction, point, normal);
}

// One resting shape against the moving one. A mover that starts overlapping hits at distance 0,
// with the way out when the flags ask for it and else against the motion: the solver's casts do
// not report a start inside. reach bounds the cast of an endless sweep. A height field's pose is
// its solver pose (GeometryFrame included); solverShape, when given, is its shape's own.
bool SweepAgainst(const KitGeometry& movingGeometry, const StackShape& moving, const btTransform& start,
                  const btVector3& direction, float distance, float reach, const KitGeometry& target,
                  const btTransform& targetPose, uint16_t hitFlags, KitSweepHit& hit,
                  const btCollisionShape* solverShape = nullptr)
{
    hit.flags = static_cast<uint16_t>(hitFlags & (kHitPosition | kHitNormal | kHitDistance));
    const bool heightField = target.getType() == kGeometryHeightField;
    if (heightField && !static_cast<const KitHeightFieldGeometry&>(target).isValid())
        return false;
    if (GeometriesOverlapAt(movingGeometry, start, target, targetPose))
    {
        hit.distance = 0.0f;
        hit.position = FromBt(start.getOrigin());
        hit.normal = FromBt(-direction);
        if ((hitFlags & kHitMinimumTranslation) != 0)
        {
            btVector3 point, normal;
            WayOut(moving, start, target, targetPose, direction, solverShape, point, normal);
            hit.position = FromBt(point);
            hit.normal = FromBt(normal);
        }
        return true;
    }
    const bool triangleMesh = target.getType() == kGeometryTriangleMesh;
    StackShape resting(target);
    if (resting.shape == nullptr && !triangleMesh && !heightField)
        return false;
    btCollisionShape* ownField = nullptr;
    const btCollisionShape* field = nullptr;
    if (heightField)
    {
        ownField = solverShape == nullptr ? static_cast<const HeightFieldImpl*>(
                                                static_cast<const KitHeightFieldGeometry&>(target).heightField)
                                                ->CreateSolverShape(static_cast<const KitHeightFieldGeometry&>(target))
                                          : nullptr;
        field = ownField != nullptr ? ownField : solverShape;
    }
    // The cast runs only as far as the shape reaches along the motion, which keeps an endless
    // sweep's fractions meaningful.
    const KitBounds startBounds = GetWorldBounds(movingGeometry, FromBt(start), 1.0f);
    const btVector3 halfSize = (ToBt(startBounds.maximum) - ToBt(startBounds.minimum)) * 0.5f;
    btVector3 targetMinimum, targetMaximum;
    if (heightField)
        field->getAabb(targetPose, targetMinimum, targetMaximum);
    else
    {
        const KitBounds targetBounds = GetWorldBounds(target, FromBt(targetPose), 1.0f);
        targetMinimum = ToBt(targetBounds.minimum);
        targetMaximum = ToBt(targetBounds.maximum);
    }
    const btVector3 targetCentre = (targetMinimum + targetMaximum) * 0.5f;
    const btVector3 targetHalf = (targetMaximum - targetMinimum) * 0.5f;
    float length = direction.dot(targetCentre - start.getOrigin()) + targetHalf.length() + halfSize.length();
    length = length < reach ? length : reach;
    float t = 0.0f;
    btVector3 point, normal;
    bool cast = false;
    if (length > 0.0f)
    {
        if (heightField)
            cast = CastAgainstTriangles(*moving.shape, start, direction, length,
                                        *static_cast<const btConcaveShape*>(field), targetPose, true, t, point, normal);
        else if (triangleMesh)
            cast = CastAgainstTriangleMesh(*moving.shape, start, direction, length, target, targetPose, t, point,
                                           normal);
        else
        {
            cast = CastAgainst(*moving.shape, start, direction, length, *resting.shape, targetPose, t, point, normal);
            if (cast && !(IsFlatShape(*moving.shape) && IsFlatShape(*resting.shape)))
                cast = CloseOnTouch(*moving.shape, start, direction, length, *resting.shape, targetPose, t, point,
                                    normal);
        }
    }
    delete ownField;
    if (!cast || t > distance)
        return false;
    hit.distance = t;
    hit.position = FromBt(point);
    hit.normal = FromBt(normal);
    return true;
}

} // namespace

bool SceneImpl::sweep(const KitGeometry& geometry, const KitPose& pose, const Vector3f& unitDirection, float distance,
                      KitSweepCallback& hits, uint16_t hitFlags, const KitQueryFilterData& filterData,
                      QueryFilterCallback* filterCallback) const
{
    hits.hasBlock = false;
    hits.nbTouches = 0;
    KitGeometryHolder held;
    const bool valid = held.storeAny(geometry) && IsSweepableGeometry(held) && pose.isValid() &&
                       IsFinite(unitDirection) && distance >= 0.0f;
    if (!valid)
    {
        ReportError(kErrorInvalidParameter, __FILE__, __LINE__, "KitScene::sweep: the geometry, pose or motion is not valid");
        return false;
    }
    // An endless sweep is a long one: the solver's cast needs finite ends.
    const float reach = distance < 1e30f ? distance : 1e30f;
    StackShape moving(held.any());
    const btTransform start = ToBt(pose);
    const btVector3 direction = ToBt(unitDirection);
    const KitBounds startBounds = GetWorldBounds(held.any(), pose, 1.0f);
    const btVector3 halfSize = (ToBt(startBounds.maximum) - ToBt(startBounds.minimum)) * 0.5f;
    CandidateCollector candidates;
    const btVector3 from = start.getOrigin();
    const btVector3 to = from + direction * reach;
    candidates.SetRay(from, to);
    m_Broadphase->rayTest(from, to, candidates, -halfSize, halfSize);

    btAlignedObjectArray<KitSweepHit> touches;
    KitSweepHit block;
    bool hasBlock = false;
    for (int c = 0; c < candidates.bodies.size(); ++c)
    {
        const ActorCore& actor = *candidates.bodies[c];
        if (actor.m_Scene != this)
            continue;
        for (int s = 0; s < actor.m_Shapes.size(); ++s)
        {
            ShapeImpl& shape = *actor.m_Shapes[s];
            if (!ShapeIsQueryable(shape, filterData))
                continue;
            uint16_t queryFlags = 0;
            KitQueryHitType type = PreFilter(shape, filterData, filterCallback, queryFlags);
            if (type == kHitNone)
                continue;
            const KitGeometry& target = shape.m_Geometry.any();
            const btTransform targetPose = shape.WorldTransform();
            KitSweepHit hit;
            hit.actor = &actor.m_Owner;
            hit.shape = &shape;
            if (!SweepAgainst(held.any(), moving, start, direction, distance, reach, target, targetPose, hitFlags, hit,
                              shape.m_CollisionShape))
                continue;
            if (RecordLocationHit(hit, type, queryFlags, filterData, filterCallback, block, hasBlock, touches))
                break;
        }
        if (hasBlock && (filterData.flags & kQueryAnyHit) != 0)
            break;
    }
    return DeliverHits(touches, hasBlock ? &block : nullptr, hits, &SweepHitDistance);
}

namespace
{
// Collects one body shape's sweep into the caller's arrays.
struct BodySweepCollector : KitSweepCallback
{
    BodySweepCollector(KitSweepHit* batch, uint32_t batchCapacity) : KitSweepCallback(batch, batchCapacity) {}
    bool processTouches(const KitSweepHit* buffer, uint32_t count) override
    {
        Store(buffer, count);
        return true;
    }
    void Store(const KitSweepHit* buffer, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            if (stored == capacity)
            {
                overflow = true;
                return;
            }
            output[stored] = buffer[i];
            if (shapeIndices != nullptr)
                shapeIndices[stored] = shapeIndex;
            ++stored;
        }
    }
    KitSweepHit* output = nullptr;
    uint32_t* shapeIndices = nullptr;
    uint32_t capacity = 0;
    uint32_t stored = 0;
    uint32_t shapeIndex = 0;
    bool overflow = false;
};

constexpr uint32_t kBodySweepShapes = 16;
} // namespace
} // namespace Detail

using namespace Detail;

namespace
{
// The body's scene-query shapes at their world poses, a batch at a time.
template<class Visit>
void ForEachQueryShape(const KitRigidActor& body, Visit&& visit)
{
    const KitPose bodyPose = body.getGlobalPose();
    const uint32_t count = body.getNbShapes();
    KitShape* shapes[kBodySweepShapes];
    for (uint32_t start = 0; start < count; start += kBodySweepShapes)
    {
        const uint32_t got = body.getShapes(shapes, kBodySweepShapes, start);
        for (uint32_t i = 0; i < got; ++i)
        {
            if ((shapes[i]->getFlags() & kShapeSceneQuery) == 0)
                continue;
            const KitGeometryHolder geometry = shapes[i]->getGeometry();
            visit(start + i, geometry, bodyPose.transform(shapes[i]->getLocalPose()));
        }
    }
}
} // namespace

bool LinearSweepSingle(const KitRigidActor& body, const KitScene& scene, const Vector3f& unitDirection, float distance,
                       uint16_t hitFlags, KitSweepHit& closestHit, uint32_t& shapeIndex,
                       const KitQueryFilterData& filterData, QueryFilterCallback* filterCallback)
{
    bool found = false;
    ForEachQueryShape(body, [&](uint32_t index, const KitGeometryHolder& geometry, const KitPose& pose) {
        if (geometry.getType() == kGeometryHeightField)
            return;
        KitSweepBuffer result;
        if (!scene.sweep(geometry.any(), pose, unitDirection, distance, result, hitFlags, filterData, filterCallback) ||
            !result.hasBlock)
            return;
        if (!found || result.block.distance < closestHit.distance)
        {
            closestHit = result.block;
            shapeIndex = index;
            found = true;
        }
    });
    return found;
}

uint32_t LinearSweepMultiple(const KitRigidActor& body, const KitScene& scene, const Vector3f& unitDirection,
                             float distance, uint16_t hitFlags, KitSweepHit* touchHits, uint32_t* touchShapeIndices,
                             uint32_t touchCapacity, KitSweepHit& block, int32_t& blockShapeIndex, bool& overflow,
                             const KitQueryFilterData& filterData, QueryFilterCallback* filterCallback)
{
    blockShapeIndex = -1;
    overflow = false;
    KitSweepHit batch[32];
    BodySweepCollector collector(batch, 32);
    collector.output = touchHits;
    collector.shapeIndices = touchShapeIndices;
    collector.capacity = touchHits != nullptr ? touchCapacity : 0;
    ForEachQueryShape(body, [&](uint32_t index, const KitGeometryHolder& geometry, const KitPose& pose) {
        if (geometry.getType() == kGeometryHeightField || collector.overflow)
            return;
        collector.shapeIndex = index;
        scene.sweep(geometry.any(), pose, unitDirection, distance, collector, hitFlags, filterData, filterCallback);
        collector.Store(collector.touches, collector.nbTouches);
        if (collector.hasBlock && (blockShapeIndex < 0 || collector.block.distance < block.distance))
        {
            block = collector.block;
            blockShapeIndex = static_cast<int32_t>(index);
        }
    });
    overflow = collector.overflow;
    return collector.stored;
}

bool KitGeometryQuery::sweep(const Vector3f& unitDirection, float distance, const KitGeometry& geometry0,
                             const KitPose& pose0, const KitGeometry& geometry1, const KitPose& pose1,
                             KitSweepHit& sweepHit, uint16_t hitFlags, float inflation)
{
    KitGeometryHolder held;
    const bool valid = held.storeAny(geometry0) && IsSweepableGeometry(held) && pose0.isValid() && pose1.isValid() &&
                       IsFinite(unitDirection) && distance >= 0.0f && inflation == 0.0f;
    if (!valid)
    {
        ReportError(kErrorInvalidParameter, __FILE__, __LINE__,
                    "KitGeometryQuery::sweep: the geometry, pose or motion is not valid");
        return false;
    }
    const float reach = distance < 1e30f ? distance : 1e30f;
    StackShape moving(held.any());
    // A field lies at its pose the way its shape's triangles lie in a scene.
    const btTransform restingPose =
        geometry1.getType() == kGeometryHeightField && static_cast<const KitHeightFieldGeometry&>(geometry1).isValid()
            ? ToBt(pose1) * GeometryFrame(geometry1)
            : ToBt(pose1);
    return SweepAgainst(held.any(), moving, ToBt(pose0), ToBt(unitDirection), distance, reach, geometry1, restingPose,
                        hitFlags, sweepHit);
}

namespace
{
// The solver's bounds of the mesh at the pose, grown about their centre.
KitBounds MeshBounds(const KitGeometry& geometry, const KitPose& pose, float inflation)
{
    btCollisionShape* shape = IsValidMeshGeometry(geometry) ? CreateCollisionShape(geometry) : nullptr;
    if (shape == nullptr)
        return KitBounds{pose.p, pose.p};
    btVector3 minimum, maximum;
    shape->getAabb(ToBt(pose), minimum, maximum);
    DestroyCollisionShape(shape);
    const btVector3 centre = (minimum + maximum) * 0.5f;
    const btVector3 half = (maximum - minimum) * (0.5f * inflation);
    return KitBounds{FromBt(centre - half), FromBt(centre + half)};
}
} // namespace

KitBounds GetWorldBounds(const KitGeometry& geometry, const KitPose& pose, float inflation)
{
    if (geometry.getType() == kGeometryHeightField)
        return static_cast<const KitHeightFieldGeometry&>(geometry).isValid()
                   ? HeightFieldBounds(static_cast<const KitHeightFieldGeometry&>(geometry), pose, inflation)
                   : KitBounds{pose.p, pose.p};
    if (geometry.getType() == kGeometryConvexMesh || geometry.getType() == kGeometryTriangleMesh)
        return MeshBounds(geometry, pose, inflation);
    Vector3f half(0.0f, 0.0f, 0.0f);
    const btMatrix3x3 rotation(ToBt(pose.q));
    switch (geometry.getType())
    {
    case kGeometrySphere:
    {
        const float r = static_cast<const KitSphereGeometry&>(geometry).radius;
        half = Vector3f(r, r, r);
        break;
    }
    case kGeometryBox:
    {
        const btVector3 h = ToBt(static_cast<const KitBoxGeometry&>(geometry).halfExtents);
        half = FromBt(rotation.absolute() * h);
        break;
    }
    case kGeometryCapsule:
    {
        const KitCapsuleGeometry& c = static_cast<const KitCapsuleGeometry&>(geometry);
        const btVector3 axis = rotation.getColumn(0) * c.halfHeight;
        half = Vector3f(std::fabs(axis.x()) + c.radius, std::fabs(axis.y()) + c.radius, std::fabs(axis.z()) + c.radius);
        break;
    }
    default:
        break;
    }
    half = Scaled(half, inflation);
    KitBounds bounds;
    bounds.minimum = Sub(pose.p, half);
    bounds.maximum = Vector3f(pose.p.x + half.x, pose.p.y + half.y, pose.p.z + half.z);
    return bounds;
}

uint32_t RaycastGeometry(const Vector3f& origin, const Vector3f& unitDirection, const KitGeometry& geometry,
                         const KitPose& pose, float maxDistance, uint16_t hitFlags, uint32_t maxHits,
                         KitRaycastHit* hits)
{
    if (maxHits == 0 || hits == nullptr || !IsFinite(origin) || !IsFinite(unitDirection) || !pose.isValid())
        return 0;
    KitRaycastHit hit;
    hit.flags = static_cast<uint16_t>(hitFlags & (kHitPosition | kHitNormal | kHitDistance));
    if (GeometryContainsPoint(geometry, pose, origin))
    {
        // A solid shape stops a ray that starts inside it at once.
        hit.distance = 0.0f;
        hit.position = origin;
        hit.normal = Scaled(unitDirection, -1.0f);
        hits[0] = hit;
        return 1;
    }
    float distance = 0.0f;
    Vector3f normal;
    if (!RayGeometry(origin, unitDirection, geometry, pose, maxDistance, distance, normal,
                     (hitFlags & kHitMeshBothSides) != 0, &hit.faceIndex))
        return 0;
    hit.distance = distance;
    hit.position = Vector3f(origin.x + distance * unitDirection.x, origin.y + distance * unitDirection.y,
                            origin.z + distance * unitDirection.z);
    hit.normal = normal;
    FillHitCoordinates(geometry, pose, hitFlags, hit.position, hit);
    hits[0] = hit;
    return 1;
}
} // namespace PhysicsKit
