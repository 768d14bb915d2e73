#pragma once
// The part of a 2D shape that lies below a horizontal world line y = h: its area and world
// centroid, for the buoyancy effector. Circles exactly (the segment area formed in double),
// convex polygons by a fan over the wet part, capsules cut by the line as their enclosing
// rectangle. A shape wholly under the line is measured by the fixture's stored mass data. Pure:
// changes nothing, allocates nothing.

#include "Runtime/Physics2D/Solver/Common/b2Math.h"

#include <cstdint>

class b2Fixture;

struct SubmergedArea2D
{
    // 0 when nothing is under the line; the centroid then means nothing.
    float area;
    b2Vec2 centroid;
};

// False for edge and chain shapes, which are not measured.
bool MeasureSubmergedShape(const b2Fixture& fixture, const b2Transform& transform, float surface,
                           SubmergedArea2D& result);
SubmergedArea2D MeasureSubmergedCircle(const b2Vec2& centre, float radius, const b2Transform& transform, float surface);
// The vertices are local and counter-clockwise; storedArea and storedCentroid (local) stand for a
// polygon wholly under the line.
SubmergedArea2D MeasureSubmergedPolygon(const b2Vec2* vertices, int32_t count, const b2Transform& transform,
                                        float surface, float storedArea, const b2Vec2& storedCentroid);
