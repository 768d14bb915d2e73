#pragma once
// A convex polygon of 2 to 8 vertices in counter-clockwise order, with unit outward edge normals
// (normal i belongs to the edge i → i+1) and its centroid. Its skin is taken at construction; a
// polygon whose radius exceeds the current skin is rounded, and its ray casts then see it as a
// ring of capsules.

#include "Runtime/Physics2D/Solver/Collision/b2Shape.h"

class b2PolygonShape : public b2Shape
{
public:
    b2PolygonShape();

    // The convex hull of the first 8 points, after welding points closer than 0.0025. Fewer than
    // 3 usable points make the box (−1, −1)…(1, 1). The points should pass Validate: for others
    // the hull still stays within 8 vertices and nothing outside the arrays is touched.
    void Set(const b2Vec2* points, int32_t count);
    // Whether Set can make a proper hull of the points: 3 to 8 of them, at least 3 left after
    // welding, a hull walk that closes, no zero-length edge and a non-zero area.
    static bool Validate(const b2Vec2* points, int32_t count);

    // A box centred on the origin, or on center and turned by angle.
    void SetAsBox(float hx, float hy);
    void SetAsBox(float hx, float hy, const b2Vec2& center, float angle);
    // A two-vertex polygon for a capsule core or a rounded edge; the radius is left to the caller.
    void SetAsSegment(const b2Vec2& a, const b2Vec2& b);

    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32_t GetChildCount() const override;
    // Inside all edge half-planes; the radius is ignored.
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf,
                 int32_t childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const override;
    // The radius is ignored; either winding gives a positive mass.
    void ComputeMass(b2MassData* massData, float density) const override;

    b2Vec2 m_centroid;
    b2Vec2 m_vertices[b2_maxPolygonVertices];
    b2Vec2 m_normals[b2_maxPolygonVertices];
    int32_t m_count;
};
