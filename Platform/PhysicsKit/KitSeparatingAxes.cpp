// Boxes and triangles, the kit's flat shapes, against one another by their separating axes. Two
// convex solids with flat faces are apart exactly when their spans along one of a few axes (the
// face normals of each, and the cross products of an edge of one with an edge of the other) are
// apart, and those axes do not turn while one of them slides. So the first touch of a slide is where
// the last of those spans closes: a closed form, as exact at a tenth of a millimetre as at a metre
// and on a face a kilometre across, where the solver's iterative casts give up within a centimetre
// or stop wide of the face.
#include "Platform/PhysicsKit/KitInternal.h"

#include <BulletCollision/CollisionShapes/btTriangleShape.h>

#include <cmath>

namespace PhysicsKit
{
namespace Detail
{
namespace
{
// A cross product of two edges this short of their lengths' product comes from edges too close to
// parallel to give an axis of its own; the face normals then hold the separation it would.
constexpr float kParallelEdges = 1e-12f;

// The spans of the two solids along the unit axis: the mover's, and the resting one's.
void Spans(const FlatSolid& moving, const FlatSolid& resting, const btVector3& axis, float& movingLow,
           float& movingHigh, float& restingLow, float& restingHigh)
{
    movingLow = movingHigh = axis.dot(moving.corners[0]);
    for (int i = 1; i < moving.cornerCount; ++i)
    {
        const float along = axis.dot(moving.corners[i]);
        movingLow = along < movingLow ? along : movingLow;
        movingHigh = along > movingHigh ? along : movingHigh;
    }
    restingLow = restingHigh = axis.dot(resting.corners[0]);
    for (int i = 1; i < resting.cornerCount; ++i)
    {
        const float along = axis.dot(resting.corners[i]);
        restingLow = along < restingLow ? along : restingLow;
        restingHigh = along > restingHigh ? along : restingHigh;
    }
}

// Calls visit(axis) with each unit axis of the pair, the resting solid's faces first, then the
// mover's, then the edge pairs', until it answers false; answers whether every axis was visited.
template <typename Visit>
bool EachAxis(const FlatSolid& moving, const FlatSolid& resting, Visit visit)
{
    for (int i = 0; i < resting.faceCount; ++i)
    {
        if (!visit(resting.faces[i]))
            return false;
    }
    for (int i = 0; i < moving.faceCount; ++i)
    {
        if (!visit(moving.faces[i]))
            return false;
    }
    for (int i = 0; i < moving.edgeCount; ++i)
    {
        for (int j = 0; j < resting.edgeCount; ++j)
        {
            const btVector3 across = moving.edges[i].cross(resting.edges[j]);
            const float size = across.length2();
            if (!(size > kParallelEdges * moving.edges[i].length2() * resting.edges[j].length2()))
                continue;
            if (!visit(across / std::sqrt(size)))
                return false;
        }
    }
    return true;
}
} // namespace

bool MakeFlatSolid(const btConvexShape& shape, const btTransform& pose, const btVector3& origin, FlatSolid& solid)
{
    if (shape.getMargin() != 0.0f)
        return false;
    if (shape.getShapeType() == BOX_SHAPE_PROXYTYPE)
    {
        const btVector3 half = static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin();
        const btMatrix3x3& basis = pose.getBasis();
        const btVector3 centre = pose.getOrigin() - origin;
        for (int i = 0; i < 8; ++i)
        {
            const btVector3 corner((i & 1) ? half.x() : -half.x(), (i & 2) ? half.y() : -half.y(),
                                   (i & 4) ? half.z() : -half.z());
            solid.corners[i] = centre + basis * corner;
        }
        solid.cornerCount = 8;
        for (int axis = 0; axis < 3; ++axis)
        {
            solid.faces[axis] = basis.getColumn(axis);
            solid.edges[axis] = basis.getColumn(axis);
        }
        solid.faceCount = 3;
        solid.edgeCount = 3;
        return true;
    }
    if (shape.getShapeType() == TRIANGLE_SHAPE_PROXYTYPE)
    {
        const btTriangleShape& triangle = static_cast<const btTriangleShape&>(shape);
        for (int i = 0; i < 3; ++i)
            solid.corners[i] = pose(triangle.m_vertices1[i]) - origin;
        solid.cornerCount = 3;
        for (int i = 0; i < 3; ++i)
            solid.edges[i] = solid.corners[(i + 1) % 3] - solid.corners[i];
        solid.edgeCount = 3;
        const btVector3 normal = solid.edges[0].cross(solid.edges[1]);
        // A triangle without area has no face; its edges still separate it.
        solid.faceCount = normal.length2() > 0.0f ? 1 : 0;
        if (solid.faceCount == 1)
            solid.faces[0] = normal.normalized();
        return true;
    }
    return false;
}

bool FlatSolidsOverlap(const FlatSolid& a, const FlatSolid& b)
{
    return EachAxis(a, b, [&](const btVector3& axis) {
        float aLow, aHigh, bLow, bHigh;
        Spans(a, b, axis, aLow, aHigh, bLow, bHigh);
        // Spans that meet at a point touch: a touch is an overlap.
        return !(aLow > bHigh || bLow > aHigh);
    });
}

bool FlatSolidsCast(const FlatSolid& moving, const FlatSolid& resting, const btVector3& direction, float length,
                    float& distance, btVector3& normal)
{
    // The stretch of the slide in which every axis seen so far has the spans overlapping.
    float enter = -BT_LARGE_FLOAT;
    float leave = BT_LARGE_FLOAT;
    btVector3 enterNormal = -direction;
    const bool meets = EachAxis(moving, resting, [&](const btVector3& axis) {
        float movingLow, movingHigh, restingLow, restingHigh;
        Spans(moving, resting, axis, movingLow, movingHigh, restingLow, restingHigh);
        const float speed = direction.dot(axis);
        if (std::fabs(speed) < 1e-9f)
        {
            // An axis across the motion keeps the spans as they are for the whole slide.
            return !(movingLow > restingHigh || restingLow > movingHigh);
        }
        // The mover's span along the axis at t is [low + speed t, high + speed t].
        const float opens = speed > 0.0f ? (restingLow - movingHigh) / speed : (restingHigh - movingLow) / speed;
        const float closes = speed > 0.0f ? (restingHigh - movingLow) / speed : (restingLow - movingHigh) / speed;
        // Axes that close at the same place (the faces of a face-down box, and the edges along
        // them) leave the normal with the first, the resting solid's face where it has one.
        if (opens > enter + 1e-6f * (1.0f + std::fabs(enter)))
            enterNormal = speed > 0.0f ? -axis : axis;
        enter = opens > enter ? opens : enter;
        leave = closes < leave ? closes : leave;
        return enter <= leave;
    });
    if (!meets || leave < 0.0f || enter > length)
        return false;
    distance = enter > 0.0f ? enter : 0.0f;
    normal = enterNormal;
    return true;
}
} // namespace Detail
} // namespace PhysicsKit
