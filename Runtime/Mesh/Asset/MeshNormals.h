#pragma once
// Smooth vertex normals from triangles: each vertex sums the unnormalised face normals of its
// triangles (larger triangles weigh more), then the sums are made unit length. Vertices no
// triangle uses, and sums that cancel, stay (0, 0, 0).

#include <cstddef>
#include <cstdint>

// positions and normals are views of three floats a vertex, `stride` bytes apart; triangles are
// index triples, every index below vertexCount (triples with an index beyond are skipped).
void CalculateVertexNormals(const uint8_t* positions, size_t positionStride, const uint32_t* triangles, size_t vertexCount,
                            size_t triangleCount, uint8_t* normals, size_t normalStride);
