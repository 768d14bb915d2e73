#pragma once
// Test support: an axis-aligned box from its corners, as the collision and query tests spell them.

#include "Runtime/Physics2D/Solver/Collision/b2Collision.h"

namespace b2testing
{
inline b2AABB Box(float lowerX, float lowerY, float upperX, float upperY)
{
    b2AABB box;
    box.lowerBound.Set(lowerX, lowerY);
    box.upperBound.Set(upperX, upperY);
    return box;
}
} // namespace b2testing
