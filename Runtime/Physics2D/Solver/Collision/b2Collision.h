#pragma once
// The narrow phase: contact manifolds between pairs of shapes, in the shapes' local frames so that
// a manifold stays valid while the bodies move a little, with feature ids that let the next step
// recognise the same points and reuse their impulses. Also the box and ray records every query
// passes around, and the segment routines of the capsule and rounded-shape queries.
//
// Every collide function works on the stack, allocates nothing, sets pointCount to 0 first and
// leaves the other manifold fields untouched when it finds no contact. Its contact distance is the
// sum of the two shapes' radii.

#include "Runtime/Physics2D/Solver/Common/b2Math.h"

#include <cstdint>

class b2Shape;
class b2CircleShape;
class b2EdgeShape;
class b2PolygonShape;

constexpr uint8_t b2_nullFeature = 0xFF;

// Which vertex or face of each shape made a contact point.
struct b2ContactFeature
{
    enum Type
    {
        e_vertex = 0,
        e_face = 1
    };

    uint8_t indexA;
    uint8_t indexB;
    uint8_t typeA;
    uint8_t typeB;
};

// The same feature seen from the other shape: the two indices and the two types exchanged.
inline b2ContactFeature b2SwapFeatureSides(const b2ContactFeature& cf)
{
    b2ContactFeature swapped;
    swapped.indexA = cf.indexB;
    swapped.indexB = cf.indexA;
    swapped.typeA = cf.typeB;
    swapped.typeB = cf.typeA;
    return swapped;
}

// A contact feature and the one 32-bit key it is compared by, built from its four bytes with
// indexA in the lowest byte, whatever the machine's byte order.
struct b2ContactID
{
    uint32_t GetKey() const
    {
        return static_cast<uint32_t>(cf.indexA) | static_cast<uint32_t>(cf.indexB) << 8 |
               static_cast<uint32_t>(cf.typeA) << 16 | static_cast<uint32_t>(cf.typeB) << 24;
    }
    void SetKey(uint32_t key)
    {
        cf.indexA = static_cast<uint8_t>(key);
        cf.indexB = static_cast<uint8_t>(key >> 8);
        cf.typeA = static_cast<uint8_t>(key >> 16);
        cf.typeB = static_cast<uint8_t>(key >> 24);
    }

    b2ContactFeature cf;
};

struct b2ManifoldPoint
{
    // See b2Manifold for the frame it is in.
    b2Vec2 localPoint;
    // Written by the contact solver and carried over by the contact update.
    float normalImpulse;
    float tangentImpulse;
    b2ContactID id;
};

// Up to two contact points. By type:
// - e_circles: localPoint the centre on shape A (A's frame), localNormal unused, points the centre
//   on shape B (B's frame);
// - e_faceA: localPoint a point of the reference face and localNormal its normal (A's frame),
//   points the clipped points on B (B's frame);
// - e_faceB: the same with A and B exchanged.
struct b2Manifold
{
    enum Type
    {
        e_circles = 0,
        e_faceA = 1,
        e_faceB = 2
    };

    b2ManifoldPoint points[b2_maxManifoldPoints];
    b2Vec2 localNormal;
    b2Vec2 localPoint;
    int32_t type;
    int32_t pointCount;
};

// A manifold in world space: the normal from A to B, the contact points midway between the two
// surfaces and their separations (negative when the surfaces overlap).
struct b2WorldManifold
{
    // Writes nothing when the manifold has no points. The radii are those the manifold was
    // evaluated with.
    void Initialize(const b2Manifold* manifold, const b2Transform& xfA, float radiusA, const b2Transform& xfB,
                    float radiusB);

    b2Vec2 normal;
    b2Vec2 points[b2_maxManifoldPoints];
    float separations[b2_maxManifoldPoints];
};

enum b2PointState
{
    b2_nullState = 0,
    b2_addState = 1,
    b2_persistState = 2,
    b2_removeState = 3
};

// How the points of manifold1 fare in manifold2 (remove or persist) and where those of manifold2
// come from (add or persist), by contact id key.
void b2GetPointStates(b2PointState state1[b2_maxManifoldPoints], b2PointState state2[b2_maxManifoldPoints],
                      const b2Manifold* manifold1, const b2Manifold* manifold2);

struct b2ClipVertex
{
    b2Vec2 v;
    b2ContactID id;
};

// The segment p1 + t·(p2 − p1) for t in [0, maxFraction].
struct b2RayCastInput
{
    b2Vec2 p1, p2;
    float maxFraction;
};

// A hit at p1 + fraction·(p2 − p1) with the unit surface normal in the world frame.
struct b2RayCastOutput
{
    b2Vec2 normal;
    float fraction;
};

// A box, valid when lower ≤ upper on both axes.
struct b2AABB
{
    bool IsValid() const
    {
        b2Vec2 d = upperBound - lowerBound;
        return d.x >= 0.0f && d.y >= 0.0f && lowerBound.IsValid() && upperBound.IsValid();
    }
    b2Vec2 GetCenter() const { return 0.5f * (lowerBound + upperBound); }
    b2Vec2 GetExtents() const { return 0.5f * (upperBound - lowerBound); }
    // 2·(width + height): the area cost of the tree.
    float GetPerimeter() const
    {
        float wx = upperBound.x - lowerBound.x;
        float wy = upperBound.y - lowerBound.y;
        return 2.0f * (wx + wy);
    }
    void Combine(const b2AABB& aabb)
    {
        lowerBound = b2Min(lowerBound, aabb.lowerBound);
        upperBound = b2Max(upperBound, aabb.upperBound);
    }
    void Combine(const b2AABB& aabb1, const b2AABB& aabb2)
    {
        lowerBound = b2Min(aabb1.lowerBound, aabb2.lowerBound);
        upperBound = b2Max(aabb1.upperBound, aabb2.upperBound);
    }
    // Whether this box contains the other one (equal bounds included).
    bool Contains(const b2AABB& aabb) const
    {
        return lowerBound.x <= aabb.lowerBound.x && lowerBound.y <= aabb.lowerBound.y &&
               aabb.upperBound.x <= upperBound.x && aabb.upperBound.y <= upperBound.y;
    }
    // The slab test; false on a miss, the output then untouched.
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input) const;

    b2Vec2 lowerBound;
    b2Vec2 upperBound;
};

// The box of the segment v1–v2 grown by radius on every side.
inline void b2ComputeSegmentAABB(b2AABB* aabb, const b2Vec2& v1, const b2Vec2& v2, float radius)
{
    b2Vec2 r(radius, radius);
    aabb->lowerBound = b2Min(v1, v2) - r;
    aabb->upperBound = b2Max(v1, v2) + r;
}

// Boxes overlap unless one's lower bound exceeds the other's upper bound on some axis: touching
// boxes overlap.
inline bool b2TestOverlap(const b2AABB& a, const b2AABB& b)
{
    b2Vec2 d1 = b.lowerBound - a.upperBound;
    b2Vec2 d2 = a.lowerBound - b.upperBound;
    if (d1.x > 0.0f || d1.y > 0.0f)
        return false;
    if (d2.x > 0.0f || d2.y > 0.0f)
        return false;
    return true;
}

void b2CollideCircles(b2Manifold* manifold, const b2CircleShape* circleA, const b2Transform& xfA,
                      const b2CircleShape* circleB, const b2Transform& xfB);
// With useFaceNormal set, a circle in a vertex region takes the edge's normal instead of the
// direction from the vertex; every caller of the solver passes false.
void b2CollidePolygonAndCircle(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA,
                               const b2CircleShape* circleB, const b2Transform& xfB, bool useFaceNormal = false);
// The edge's ghost vertices keep a circle on a chain seam from touching both edges.
void b2CollideEdgeAndCircle(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA,
                            const b2CircleShape* circleB, const b2Transform& xfB);
// The ghost vertices limit the collision normal to the edge's own range.
void b2CollideEdgeAndPolygon(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA,
                             const b2PolygonShape* polygonB, const b2Transform& xfB);
void b2CollidePolygons(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA,
                       const b2PolygonShape* polygonB, const b2Transform& xfB);
// Two polygons with large radii (capsule cores and rounded boxes): the clipping planes are not
// widened by the radii, and when clipping finds nothing the nearest end points touch as circles.
void b2CollideRoundedPolygons(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA,
                              const b2PolygonShape* polygonB, const b2Transform& xfB);

// Clips the segment vIn against the line normal·v = offset, keeping the side below it. Returns the
// number of vertices written (0 to 2); a vertex made by the clip takes vertexIndexA as its feature.
int32_t b2ClipSegmentToLine(b2ClipVertex vOut[2], const b2ClipVertex vIn[2], const b2Vec2& normal, float offset,
                            int32_t vertexIndexA);

// The largest separation of poly2 from a face of poly1, and that face (first one wins ties).
float b2FindMaxSeparation(int32_t* edgeIndex, const b2PolygonShape* poly1, const b2Transform& xf1,
                          const b2PolygonShape* poly2, const b2Transform& xf2);
// The face of poly2 most anti-parallel to face edge1 of poly1, as two world clip vertices.
void b2FindIncidentEdge(b2ClipVertex c[2], const b2PolygonShape* poly1, const b2Transform& xf1, int32_t edge1,
                        const b2PolygonShape* poly2, const b2Transform& xf2);

// The point of segment a–b nearest to p (a for a degenerate segment).
b2Vec2 b2ClosestPointOnSegment(const b2Vec2& p, const b2Vec2& a, const b2Vec2& b);
// A one-sided ray test against the segment s1 → s2, whose front is the side of its normal
// (e.y, −e.x): rays from behind and parallel rays miss. False on a miss, the output untouched.
bool b2TestSegment(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& s1, const b2Vec2& s2);
