#pragma once
// One segment m_vertex1–m_vertex2 with optional ghost neighbours m_vertex0 and m_vertex3, which keep
// shapes sliding along a chain from catching on its seams. Its skin is taken at construction.

#include "Runtime/Physics2D/Solver/Collision/b2Shape.h"

class b2EdgeShape : public b2Shape
{
public:
    b2EdgeShape();

    // Sets the segment and clears both ghost flags.
    void Set(const b2Vec2& v1, const b2Vec2& v2);

    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32_t GetChildCount() const override;
    // Always false: an edge has no inside.
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    // Two-sided.
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf,
                 int32_t childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const override;
    // No mass, centred on the midpoint.
    void ComputeMass(b2MassData* massData, float density) const override;

    // The segment comes first, in the same place as the capsule's two points, so that distance and
    // collision code read edge and capsule points alike.
    b2Vec2 m_vertex1, m_vertex2;
    b2Vec2 m_vertex0, m_vertex3;
    uint8_t m_hasVertex0, m_hasVertex3;
};
