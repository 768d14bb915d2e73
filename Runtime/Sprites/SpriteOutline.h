#pragma once
// The outline of a sprite's opaque pixels: traced from its rectangle of a texture (or taken from
// outlines handed in), simplified, and given out as paths in pixels around the pivot, as a triangle
// mesh in units around the pivot, as the tight rectangle the outlines occupy and as the transform
// from texture pixels to sprite space. Also the one outline of an existing sprite mesh. Main thread
// (it may load the texture).

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mesh/BatchVertices.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

// A list of closed paths: the shape of a 2D polygon.
typedef dynamic_array<dynamic_array<Vector2f>> SpriteOutlinePaths;

// The whole pixels x0 <= x < x1, y0 <= y < y1 that cover rect, cut to the texture. True when the
// rectangle starts left of or below the texture or reaches more than one pixel past its far sides
// (the cut corners are written then too).
bool ComputeSpritePixelBounds(int textureWidth, int textureHeight, const Rectf& rect, int& x0, int& y0, int& x1,
                              int& y1);

// detail: the fraction of traced vertices kept, clamped to [0, 1]; negative chooses it from the
// traced area. alphaTolerance: pixels with a greater alpha are opaque. extrude: pixels of mask
// growth, 0 counted as 1, at most 32. With useGivenOutlines and at least one path in outlines,
// those paths (pixels around the pivot) are triangulated as they are; otherwise the texture is
// traced and outlines, when given, receives the traced paths. Any output may be null. Nothing is
// written for texture 0, a texture that does not resolve, a rectangle outside the texture, or
// unreadable pixels (which logs an error); a trace that yields no triangles leaves the mesh
// arrays as they were.
void GenerateSpriteOutline(int32_t textureID, float pixelsToUnits, const Rectf& rect, const Vector2f& offset,
                           float detail, uint8_t alphaTolerance, bool holeDetection, uint32_t extrude, int32_t mode,
                           bool useGivenOutlines, SpriteOutlinePaths* outlines, dynamic_array<SpriteVertex>* vertices,
                           dynamic_array<uint16_t>* indices, Rectf* tightRect, Vector4f* uvTransform);

// Replaces outline by the boundary of the triangle mesh: the first vertex's x and y of every edge
// that only one triangle has, chained end to start; separate loops follow each other.
void GenerateOutlineFromMesh(const dynamic_array<uint16_t>& indices, const dynamic_array<SpriteVertex>& vertices,
                             dynamic_array<Vector2f>& outline);
