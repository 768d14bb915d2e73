#pragma once
// The twelve contact classes, one per registered pair of shape types (circle 0, edge 1, polygon 2,
// chain 3, capsule 4), named after their fixture A and fixture B. Each adds no fields and only
// computes its manifold; Create and Destroy are the registry's functions for its pair.

#include "Runtime/Physics2D/Solver/Contacts/b2Contact.h"

#define B2_CONTACT_KIND(Name)                                                                                  \
    class Name : public b2Contact                                                                              \
    {                                                                                                          \
    public:                                                                                                    \
        static b2Contact* Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB,     \
                                 b2BlockAllocator* allocator);                                                 \
        static void Destroy(b2Contact* contact, b2BlockAllocator* allocator);                                  \
        Name(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB)                         \
            : b2Contact(fixtureA, indexA, fixtureB, indexB)                                                    \
        {                                                                                                      \
        }                                                                                                      \
        void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override;          \
    };

B2_CONTACT_KIND(b2CircleContact)
B2_CONTACT_KIND(b2EdgeAndCircleContact)
B2_CONTACT_KIND(b2EdgeAndPolygonContact)
B2_CONTACT_KIND(b2EdgeAndCapsuleContact)
B2_CONTACT_KIND(b2PolygonAndCircleContact)
B2_CONTACT_KIND(b2PolygonContact)
B2_CONTACT_KIND(b2PolygonAndCapsuleContact)
B2_CONTACT_KIND(b2ChainAndCircleContact)
// A chain and a polygon with skins no larger than the current skin meet as edge and polygon, with
// the chain's neighbours; a rounder one meets as a segment polygon, without them.
B2_CONTACT_KIND(b2ChainAndPolygonContact)
B2_CONTACT_KIND(b2ChainAndCapsuleContact)
B2_CONTACT_KIND(b2CapsuleAndCircleContact)
B2_CONTACT_KIND(b2CapsuleContact)

#undef B2_CONTACT_KIND
