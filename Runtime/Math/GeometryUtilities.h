#pragma once
// Triangle areas, clipping of a convex polygon against a plane, and estimates of how large a box or
// triangle appears under a perspective-like projection (for sizing things by projected area). Pure
// functions on values; no allocation.

#include <cstdint>

struct Plane;
struct Vector2f;
struct Vector3f;
struct Vector4f;

// Signed area; a counter-clockwise triangle (x right, y up) is negative.
float TriangleArea2D(const Vector2f& a, const Vector2f& b, const Vector2f& c);
// The same over the x and y of three consecutive points.
float TriangleArea2D(const Vector3f* points);
float TriangleArea3D(const Vector3f& a, const Vector3f& b, const Vector3f& c);

// Keeps the part of the polygon in[0..n) on the positive side of the plane (nx, ny, nz, d) with a
// tolerance band of 0.001; points within the band are kept unchanged. scratch holds n bytes. out
// must hold n + 1 points for a convex polygon (at most 2n for any polygon). Returns the number of
// points written; n <= 0 is returned as it is.
int ClipPolygonByPlane(int n, const Vector3f* in, const Vector4f& plane, uint8_t* scratch, Vector3f* out);
// The clip of light volumes and shadow-caster solids, without a band: a vertex with
// n . p + d >= 0 is inside. Walks the edges from each vertex to the next, emitting the next vertex
// of inside-inside edges and the crossing point (IntersectSegmentPlane) of edges that change side,
// so a polygon wholly inside comes back starting at its vertex 1. Every crossing point is also
// appended at created[createdCount], which is advanced; callers close clipped solids with them.
// Fewer than 3 vertices give outCount 0. out holds at most 255 points (up to 2 per edge; points
// beyond 255 are dropped) and created at most count more. True when outCount is not 0.
bool ClipPolygonByPlane(uint8_t count, const Vector3f* in, const Plane& plane, uint8_t& outCount, Vector3f* out,
                        uint8_t& createdCount, Vector3f* created);

// The sum of the six projected face areas of a box whose corner index bits 0, 1, 2 select the axes
// (x and y of the corners used); for a box, twice the area of its outline.
float SumProjectedBoxFaceAreas(const Vector3f corners[8]);
// Each corner scaled in x and y by c / (|p| * a + b), then SumProjectedBoxFaceAreas.
float ProjectedBoxArea(const Vector3f corners[8], float a, float b, float c);
// Each corner scaled in x and y by a perspective factor of the field of view and distances d1, d2.
float PerspectiveProjectedBoxArea(const Vector3f corners[8], float fieldOfViewDegrees, float d1, float d2, float scale);
// The area of the triangle scaled as ProjectedBoxArea scales corners.
float ProjectedTriangleArea(const Vector3f p[3], float a, float b, float c);
float PerspectiveProjectedTriangleArea(const Vector3f p[3], float fieldOfViewDegrees, float d1, float d2, float scale);
// The triangle's area weighted by how squarely it faces the viewer and how far it is.
float TriangleViewWeight(const Vector3f p[3], float angleDegrees, float b, float c, const Vector3f& viewer);
