#pragma once
// Closest points between two convex shapes seen as point sets with a radius (the GJK algorithm,
// warm-started from a small cache the caller keeps between calls), and the overlap test built on
// it. Capsules take part as two-point proxies with their radius, like edges. Nothing allocates.

#include "Runtime/Physics2D/Solver/Common/b2Math.h"

#include <cstdint>

class b2Shape;

// One child of a shape as points and a radius.
struct b2DistanceProxy
{
    b2DistanceProxy() : m_vertices(nullptr), m_count(0), m_radius(0.0f) {}
    // A copy whose points lie in the proxy's own buffer reads them from its own buffer.
    b2DistanceProxy(const b2DistanceProxy& other);
    b2DistanceProxy& operator=(const b2DistanceProxy& other);

    // Fills the proxy from child `index` of the shape; a chain child's two points are copied into
    // the proxy's buffer, the other kinds' points are read in place.
    void Set(const b2Shape* shape, int32_t index);
    // Two points copied into the proxy's buffer.
    void SetSegment(const b2Vec2& v1, const b2Vec2& v2, float radius);

    // The index of the vertex farthest along d; the first one wins ties.
    int32_t GetSupport(const b2Vec2& d) const;
    const b2Vec2& GetSupportVertex(const b2Vec2& d) const { return m_vertices[GetSupport(d)]; }
    int32_t GetVertexCount() const { return m_count; }
    const b2Vec2& GetVertex(int32_t index) const { return m_vertices[index]; }

    b2Vec2 m_buffer[2];
    const b2Vec2* m_vertices;
    int32_t m_count;
    float m_radius;
};

// GJK's final simplex, carried from one call to the next. A count of 0 starts from scratch.
struct b2SimplexCache
{
    // The length of the segment for two vertices, the signed area for three.
    float metric;
    uint16_t count;
    uint8_t indexA[3];
    uint8_t indexB[3];
};

struct b2DistanceInput
{
    b2DistanceProxy proxyA;
    b2DistanceProxy proxyB;
    b2Transform transformA;
    b2Transform transformB;
    bool useRadii;
};

struct b2DistanceOutput
{
    // World closest points.
    b2Vec2 pointA;
    b2Vec2 pointB;
    float distance;
    // Support evaluations made.
    int32_t iterations;
};

// Reads and rewrites the cache. A cache whose indices reach past either proxy's vertices, or whose
// shape changed by more than a factor of two, is discarded.
void b2Distance(b2DistanceOutput* output, b2SimplexCache* cache, const b2DistanceInput* input);

// Whether the two children touch or overlap, radii included (distance below 1.1920929e-6).
bool b2TestOverlap(const b2Shape* shapeA, int32_t indexA, const b2Shape* shapeB, int32_t indexB,
                   const b2Transform& xfA, const b2Transform& xfB);

// Statistics that nothing in the solver reads back; plain, unsynchronised.
extern int32_t b2_gjkCalls, b2_gjkIters, b2_gjkMaxIters;
