#pragma once
// What a sprite takes from the outline generator's final contours: a triangle mesh with shared
// vertices (through the polygon tessellator, non-zero winding rule, so clockwise holes cut into
// counter-clockwise outer contours), each contour as a path without its collinear vertices, and the
// rectangle all contours occupy. Any thread, one call at a time per output.

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Sprites/OutlineGenerator.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

// The most distinct vertices 16-bit indices can address.
enum { kMaxSpriteMeshVertices = 65536 };

// An empty contour list leaves the outputs as they are. Otherwise both are cleared and filled: the
// tessellator's triangles with vertices closer than 1e-5 on both axes welded (the first such vertex
// is reused), whole-number coordinates when snapToWhole is set. A mesh that would need more than
// kMaxSpriteMeshVertices vertices produces nothing (both cleared) and logs an error.
void TessellateOutlines(const dynamic_array<OutlineContour>& contours, dynamic_array<Vector2f>& vertices,
                        dynamic_array<uint16_t>& indices, bool snapToWhole);
// Removes every vertex within 1e-4 of the segment between its neighbours, the first and the last
// vertex included.
void RemoveCollinearVertices(dynamic_array<OutlineVertex>& points);
float DistancePointToSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b);
// A copy of contour i whose points have lost their collinear vertices.
OutlineContour CopyContourForOutput(const OutlineGenerator& generator, int i);
// x, y the smallest minimum bounds, width and height reaching the largest maxima; false without
// contours.
bool GetOutlineBounds(const dynamic_array<OutlineContour>& contours, Rectf& rect);
