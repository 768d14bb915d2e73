#pragma once
// The base of the five collision shapes a fixture carries: pure geometry in its body's local frame
// that knows nothing of bodies or fixtures. The fixtures clone shapes into a world's block
// allocator and ask them for boxes and mass; the narrow phase and the distance code read their
// fields directly; world and component queries call their point and ray tests.

#include "Runtime/Physics2D/Solver/Collision/b2Collision.h"

#include <cstdint>

class b2BlockAllocator;

struct b2MassData
{
    float mass;
    // Centre of mass in the shape's frame.
    b2Vec2 center;
    // Rotational inertia about the shape's local origin.
    float I;
    // The shape's area; edges and chains have none.
    float area;
};

class b2Shape
{
public:
    // The type indexes the contact registry and the distance proxy.
    enum Type
    {
        e_circle = 0,
        e_edge = 1,
        e_polygon = 2,
        e_chain = 3,
        e_capsule = 4,
        e_typeCount = 5
    };

    virtual ~b2Shape() {}

    // A copy in a block of the allocator of the shape's own size; the caller destroys it through
    // the destructor and returns the block with that size.
    virtual b2Shape* Clone(b2BlockAllocator* allocator) const = 0;
    virtual int32_t GetChildCount() const = 0;
    // Whether the world point lies inside the shape placed at xf.
    virtual bool TestPoint(const b2Transform& xf, const b2Vec2& p) const = 0;
    // The first hit of the ray on one child; false on a miss.
    virtual bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf,
                         int32_t childIndex) const = 0;
    // The world box of one child. The solver's fixtures pass includeRadius true; only edges and
    // polygons honour the flag (circles and capsules are always grown, plain chains never).
    virtual void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const = 0;
    virtual void ComputeMass(b2MassData* massData, float density) const = 0;

    Type GetType() const { return static_cast<Type>(m_type); }

    int32_t m_type;
    // The rounding radius around the core geometry: a circle's radius, a skin for the others.
    float m_radius;
};
