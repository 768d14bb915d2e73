#pragma once
// Geometry of the two obstacle shapes, the capsule and the box: their world half sizes (the
// obstacle's world bounds), the 2D convex hull (the carving pipeline's hulls), and the cut of a
// shape at the height band an agent occupies with how deep a circle standing for the agent reaches
// into it (the crowd's avoidance). Pure functions of their arguments, safe on job threads; the only
// memory they take is temporary point lists ("DynamicArray").
//
// 2D points are (world x, world z): a Vector2f's y holds z. Outlines come out clockwise when x
// points right and z up, without collinear points and without repeating the first point.
// A box is given by its eight world corners: bit 0 of a corner's index is the sign along the box's
// first axis, bit 1 along its second, bit 2 along its third. A capsule is its centre C, its extents
// E (world-scaled half sizes along its own axes) and its long axis U: radius R = max(E.x, E.z), half
// height of the straight part e = max(E.y - R, 0).

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

// A point list with room for 12 points before it grows into "DynamicArray" memory: every outline
// of a box slice fits.
class ObstaclePointArray
{
public:
    enum
    {
        kInlineCapacity = 12,
    };

    ObstaclePointArray() : m_Data(m_Inline), m_Size(0), m_Capacity(kInlineCapacity) {}
    ~ObstaclePointArray();
    ObstaclePointArray(const ObstaclePointArray&) = delete;
    ObstaclePointArray& operator=(const ObstaclePointArray&) = delete;

    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    Vector2f* data() { return m_Data; }
    const Vector2f* data() const { return m_Data; }
    Vector2f& operator[](size_t index) { return m_Data[index]; }
    const Vector2f& operator[](size_t index) const { return m_Data[index]; }
    Vector2f& back() { return m_Data[m_Size - 1]; }
    void clear() { m_Size = 0; }
    void pop_back() { --m_Size; }
    // False when memory cannot be had (the list is unchanged).
    bool reserve(size_t count);
    // Dropped when the list cannot grow.
    void push_back(const Vector2f& point);

private:
    Vector2f* m_Data;
    size_t m_Size;
    size_t m_Capacity;
    Vector2f m_Inline[kInlineCapacity];
};

void GetCapsuleRadiusAndHalfHeight(const Vector3f& extents, float* radius, float* halfHeight);
// Per world axis i: |U_i| e + R. The first axis is not read.
Vector3f GetCapsuleWorldHalfExtents(const Vector3f& extents, const Vector3f& axisX, const Vector3f& axisY);
// Per world axis i: |X_i| E.x + |Y_i| E.y + |Z_i| E.z.
Vector3f GetBoxWorldHalfExtents(const Vector3f& extents, const Vector3f& axisX, const Vector3f& axisY, const Vector3f& axisZ);

// a before b: smaller x, then smaller z.
bool ComparePoints2D(const Vector2f& a, const Vector2f& b);

// Monotone chain over the points (sorted in place). The engine-array form empties output first;
// callers of the small-array form pass an empty output. One point gives an empty hull.
void ComputeConvexHull2D(dynamic_array<Vector2f>& points, dynamic_array<Vector2f>& output);
void ComputeConvexHull2D(ObstaclePointArray& points, ObstaclePointArray& output);

// Appends the box's corners strictly inside the band and its edges' crossings of the band's planes.
// The engine-array form empties output first and does nothing unless given exactly eight corners;
// the small-array form reads eight corners and leaves the list to its caller.
void SliceBoxPoints(dynamic_array<Vector2f>& output, const Vector3f* corners, size_t cornerCount, float lo, float hi);
void SliceBoxPoints(ObstaclePointArray& output, const Vector3f* corners, float lo, float hi);

// The hull of the box's slice as (x, lo, z) points; outline needs room for 12. Returns the count.
int SliceBoxOutline(Vector3f* outline, const Vector3f* corners, float lo, float hi);
// The slice's outline edges moved outward by offset (four floats each: start x, z, end x, z) and
// its points; both need room for 12. Returns the count, 0 (nothing written) below 3 points.
int SliceBoxOffsetEdges(float* edges, Vector2f* points, const Vector3f* corners, float lo, float hi, float offset);

// 1 with the depth a circle reaches into a clockwise convex outline (through it from inside), or
// 0 with depth 0.
int CircleConvexPolygonPenetration(float* depth, const Vector2f* outline, int count, const Vector2f& center, float radius);
int BoxSlabCirclePenetration(float* depth, const Vector3f* corners, const Vector3f& center, float radius, float lo, float hi);

// The capsule's cut at the band seen from above: 0 none, 1 a circle at points[0], 2 the segment
// points[0] to points[1]; with the cut's radius.
int SliceCapsule(Vector2f* points, float* radius, const Vector3f& center, const Vector3f& extents, const Vector3f& axisY, float lo, float hi);
int CapsuleSlabCirclePenetration(float* depth, const Vector3f& center, const Vector3f& extents, const Vector3f& axisY,
                                 const Vector3f& circleCenter, float radius, float lo, float hi);
