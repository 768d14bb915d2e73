#pragma once
// A free-form line of segments, open or closed into a loop, with optional ghost vertices beyond its
// ends. Each segment is one child; the narrow phase sees a child as an edge with its neighbours as
// ghost vertices. A chain owns its vertex array (from b2Alloc). Its skin is taken at construction;
// a chain whose radius exceeds the current skin is rounded and answers queries as capsules.

#include "Runtime/Physics2D/Solver/Collision/b2Shape.h"

class b2EdgeShape;

class b2ChainShape : public b2Shape
{
public:
    b2ChainShape();
    // Frees the vertex array.
    ~b2ChainShape() override;
    b2ChainShape(const b2ChainShape&) = delete;
    b2ChainShape& operator=(const b2ChainShape&) = delete;

    // Copies the vertices of an open chain; ghost vertices zero, flags clear. Fewer than 2 vertices
    // make an empty chain with no children.
    void CreateChain(const b2Vec2* vertices, int32_t count);
    // Copies the vertices and repeats the first at the end; the ghosts are the last distinct vertex
    // and the second one. Fewer than 3 vertices make an empty chain with no children.
    void CreateLoop(const b2Vec2* vertices, int32_t count);
    void SetPrevVertex(const b2Vec2& prevVertex);
    void SetNextVertex(const b2Vec2& nextVertex);
    // Frees the array and zeroes pointer and count.
    void Clear();
    // Child edge i with its neighbours (or the chain's ghosts at the ends) and the chain's radius.
    void GetChildEdge(b2EdgeShape* edge, int32_t index) const;

    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32_t GetChildCount() const override;
    // Only a rounded chain has an inside: within m_radius of any segment.
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf,
                 int32_t childIndex) const override;
    // A plain child's box is never grown; a rounded child's is its capsule's.
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const override;
    // No mass.
    void ComputeMass(b2MassData* massData, float density) const override;

    // Whether the chain's radius exceeds the current skin.
    bool IsRounded() const;

    b2Vec2* m_vertices;
    int32_t m_count;
    b2Vec2 m_prevVertex, m_nextVertex;
    uint8_t m_hasPrevVertex, m_hasNextVertex;
};
