#pragma once
// How much surface a mesh covers per unit of texture-coordinate area: a robust estimate over its
// triangles that ignores slivers, the smallest fifth of the triangles by area and triangles too
// small in texture space. Working arrays live for the call. Main thread (the mesh is read).

class Mesh;
struct Matrix4x4f;
struct Vector2f;

// With the mesh placed by the matrix (or as it is, with null) and its texture coordinates of the
// set scaled; triangles below minUVArea in texture space are ignored. Without a usable triangle the
// squared volume scale of the matrix, or 1.
float EstimateTransformedUVAreaRatio(const Matrix4x4f* matrix, Mesh& mesh, const Vector2f& uvScale, float minUVArea,
                                     int uvSet);
// The mesh as it is; 1 without a usable triangle.
float EstimateUVAreaRatio(Mesh& mesh, int uvSet);
