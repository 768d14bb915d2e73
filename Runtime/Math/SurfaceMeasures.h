#pragma once
// Measures over a mesh's triangles: per-vertex tangent frames from positions, texture coordinates and
// normals, and the statistics and per-triangle measures behind the estimates of how much surface a
// mesh covers per unit of texture area. They read caller arrays; ComputeTangentFrames allocates its
// accumulators for the length of the call. Any thread.

#include <cstdint>

struct Matrix3x3f;
struct Matrix4x4f;
struct Vector2f;
struct Vector3f;

// One frame per vertex, columns tangent, binormal and the vertex's normal: each triangle adds the
// directions in which its texture coordinates s and t grow to its three vertices, which are then
// normalised robustly. Triangles whose texture coordinates are collinear (|det| below 1e-6), or
// whose indices reach vertexCount, add nothing; a vertex left without a tangent takes
// binormal x normal.
void ComputeTangentFrames(const Vector3f* positions, const Vector2f* uvs, const Vector3f* normals, Matrix3x3f* frames,
                          int vertexCount, const uint32_t* indices, int triangleCount);

// Three-way comparison ordering larger values first: positive when a < b, negative when a > b.
int CompareFloatsDescending(const float& a, const float& b);

// Modes of CalculateStandardDeviation.
enum StandardDeviationMode
{
    kDeviationBelowMean = -1,
    kDeviationAll = 0,
    kDeviationAboveMean = 1,
};
// The deviation from the mean over all values, or over only those strictly above or below it (each
// divided by the number that take part). 0 without values, without any that take part, or for
// another mode.
float CalculateStandardDeviation(const float* values, int count, int mode);

// The largest squared ratio of an edge's 3D length to its texture-space length; an edge where either
// length is below 0.001 counts 0.
float TriangleUVStretch(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2, const Vector2f& uv0,
                        const Vector2f& uv1, const Vector2f& uv2);

// (|column 0| |column 1| |column 2|)^2 over the first three rows: the squared volume scale.
float ScaleVolumeSqr(const Matrix4x4f& m);
