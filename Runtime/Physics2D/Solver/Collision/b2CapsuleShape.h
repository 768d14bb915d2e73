#pragma once
// The points within m_radius of the core segment m_vertex1–m_vertex2. Its two points lie where an
// edge's two vertices lie, so distance and collision code read both alike. Its skin is taken at
// construction; callers then set the radius with the points.

#include "Runtime/Physics2D/Solver/Collision/b2Shape.h"

class b2CapsuleShape : public b2Shape
{
public:
    b2CapsuleShape();

    void Set(float radius, const b2Vec2& p1, const b2Vec2& p2);
    // Points (0, −length/2) and (0, length/2), then rotated by angle and moved by center.
    void SetVertical(float radius, float length);
    void SetVertical(float radius, float length, const b2Vec2& center, float angle);
    // Points (−length/2, 0) and (length/2, 0), then rotated by angle and moved by center.
    void SetHorizontal(float radius, float length);
    void SetHorizontal(float radius, float length, const b2Vec2& center, float angle);

    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32_t GetChildCount() const override;
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    // A ray that starts inside reports no hit.
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf,
                 int32_t childIndex) const override;
    // Always grown by the radius.
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const override;
    // The strip between the end circles counts r·L, the radius times the length: the automatic
    // masses games were tuned against depend on it.
    void ComputeMass(b2MassData* massData, float density) const override;

    b2Vec2 m_vertex1, m_vertex2;
};

// The ray test of a capsule of radius `radius` around the world segment a–b, which the rounded
// polygon and chain queries share.
bool b2RayCastCapsule(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& a, const b2Vec2& b,
                      float radius);
// Whether the world point lies within `radius` of the world segment a–b.
bool b2TestPointCapsule(const b2Vec2& p, const b2Vec2& a, const b2Vec2& b, float radius);
