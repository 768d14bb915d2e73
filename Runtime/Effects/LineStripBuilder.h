#pragma once
// Turns a polyline and its line settings into one non-indexed triangle strip: two vertices per
// point making a ribbon of varying width and colour, mitre or round joins at interior points and
// optional round caps at both ends. The ribbon is laid out in an alignment space (the camera's view
// to face the camera, a transform's frame to lie in its XY plane); each finished vertex is taken
// into the output space by a second matrix.
//
// Runs on worker threads, several strips at once: the settings, points and matrices are only read,
// and each call writes only its own slice of the vertex buffer.

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstddef>
#include <cstdint>

class LineParameters;
struct Matrix4x4f;

// The strip's vertex.
struct LineVertex
{
    Vector3f position;
    // Bytes r, g, b, a.
    uint32_t color;
    float u;
    float v;
};
static_assert(sizeof(LineVertex) == 24, "the strip's vertex layout");

// The builder's working arrays, from one allocation of the caller's.
struct LineStripData
{
    // The points in alignment space, w kept.
    Vector4f* points;
    // Entry 0 is 0; entry k is the length of the segment from point k - 1 to point k.
    float* segmentLengths;
    // The unit side direction at each point, in the alignment space's XY plane.
    Vector2f* sideNormals;
    // The mitre offset of interior point j + 1 at entry j (count - 2 entries).
    Vector2f* cornerOffsets;
    int32_t numCornerVertices;
    int32_t numCapVertices;
    uint32_t count;
    // 1 lays the ribbon in the alignment space's XY plane; anything else faces the viewer.
    int32_t alignment;
};

// The number of vertices the strip of count points (at least 2) takes: 64-bit, since a long line
// from a file can need more than 32 bits of bytes.
uint64_t LineStripVertexCount(uint32_t count, int32_t numCornerVertices, int32_t numCapVertices);
// The bytes of one LineStripData's arrays for count points, and the arrays laid out in such a block
// (16-byte aligned).
size_t LineStripDataBytes(uint32_t count);
void LayOutLineStripData(LineStripData& data, void* block, uint32_t count);

// Writes exactly LineStripVertexCount vertices at write and leaves write behind the last. count must
// be at least 2 (shorter lines are skipped by the callers).
void BuildLineStrip(LineVertex*& write, const LineParameters& parameters, const Matrix4x4f& alignmentMatrix,
                    const Matrix4x4f& outputMatrix, const Vector3f* points, uint32_t count);
// The first passes: points into alignment space, segment lengths, side normals and corner offsets,
// on arrays the caller laid out and whose counts and alignment it set. Returns the line's total
// length, at least 1e-6, and writes it into the four lanes of totalLength.
float PrepareLineStripData(LineStripData& data, float totalLength[4], const Matrix4x4f& alignmentMatrix,
                           const Vector3f* points);
// One vertex at matrix x (x, y, z, 1); write advances by one vertex.
void EmitLineVertex(LineVertex*& write, const Matrix4x4f& matrix, const Vector3f& position, uint32_t color, float u,
                    float v);
// The mitre offset of a joint between the side directions a and b: where the lines through their tips
// perpendicular to them meet, faded back to a where the joint is almost straight or doubles back.
Vector2f ComputeCornerOffset(const Vector2f& a, const Vector2f& b);
