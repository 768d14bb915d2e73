#pragma once
// Polygon2D: a set of closed 2D paths, the stored shape of the 2D polygon collider. Scripts edit it
// path by path; it is filled from a sprite's outline or with a regular polygon, and answers the
// nearest vertex and edge to a point. Main thread.

#include "Runtime/Math/Vector2.h"
#include "Runtime/Sprites/SpriteOutline.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Sprite;

typedef dynamic_array<Vector2f> Polygon2DPath;

class Polygon2D
{
public:
    // The default square: one path (-1, -1), (-1, 1), (1, 1), (1, -1).
    Polygon2D();

    static const char* GetTypeName() { return "Polygon2D"; }
    // The single field "m_Paths": a vector of paths of Vector2f.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t GetPathCount() const { return static_cast<int32_t>(m_Paths.size()); }
    const Polygon2DPath& GetPath(int32_t index) const { return m_Paths[static_cast<size_t>(index)]; }
    int32_t GetTotalPointCount() const;
    // Grows with empty paths or shrinks, releasing the removed paths; a negative count leaves none.
    void SetPathCount(int32_t count);
    // Replaces one path's points; index 0 on a polygon without paths makes the first path. An
    // index out of range logs an error and changes nothing.
    void SetPath(int32_t index, const Polygon2DPath& points);
    // Exactly one path holding the points.
    void SetPoints(const Vector2f* points, uint32_t count);
    void CopyFrom(const Polygon2D& other);
    void Reset();
    // The sprite's outlines in units around its pivot (its own extrude not used), moved by offset.
    void GenerateFromSprite(Sprite& sprite, const Vector2f& offset, float detail, uint8_t alphaTolerance,
                            bool holeDetection);
    // Exactly one path of count points on the ellipse, the first straight above the centre,
    // running clockwise; empty for a count of 0 or less.
    void GenerateEllipse(int32_t count, const Vector2f& radii, const Vector2f& centre);
    // Every point with an infinite or not-a-number coordinate becomes (0, 0).
    void ZeroNonFinitePoints();
    // The first point nearest to point; false without points.
    bool FindNearestVertex(const Vector2f& point, int32_t& pathIndex, int32_t& vertexIndex, float& distance) const;
    // The first edge nearest to point (the closing edge of each path too when closed).
    bool FindNearestEdge(const Vector2f& point, bool closed, int32_t& pathIndex, int32_t& startIndex,
                         int32_t& endIndex, float& distance) const;

    SpriteOutlinePaths& GetPaths() { return m_Paths; }

private:
    SpriteOutlinePaths m_Paths;
};

Vector2f ClosestPointOnSegment(const Vector2f& point, const Vector2f& a, const Vector2f& b);
// A regular polygon of sides points inside the unit square around the origin, or the unit box for
// 0 sides (none for fewer), scaled by width and height.
void MakeShapePoints(int32_t sides, Polygon2DPath& points, int32_t width, int32_t height);
