#pragma once
// One obstacle's footprint as carving cuts it out of the tiles under it: filled by the obstacle
// component, copied by the carving manager into each tile's job, which sorts its copies. Plain
// data.

#include "Runtime/Math/Vector3.h"

#include <cstdint>

struct NavMeshCarveShape
{
    enum : int32_t
    {
        kCapsule = 0,
        kBox = 1,
    };

    int32_t kind;       // kCapsule or kBox; any other value carves nothing
    Vector3f position;  // world centre of the shape
    // World-scaled half sizes along the shape's own axes; a capsule's radius is the larger of x
    // and z, the half height of its straight part what of y passes the radius.
    Vector3f extents;
    // The shape's world axes, unit length; y is a capsule's long axis.
    Vector3f axisX;
    Vector3f axisY;
    Vector3f axisZ;
    // The world axis-aligned box of the shape.
    Vector3f boundsMin;
    Vector3f boundsMax;
};
