#pragma once
// The positions and triangles of a mesh as the physics kit takes them: plain arrays with 16-bit
// indices, strips turned into triangle lists, exactly equal positions merged. Meshes are outside
// data: non-finite positions, submeshes without indices or of another topology than triangles or
// strips, indices past the vertices and more distinct positions than 16 bits address are refused
// with an error naming the mesh. Any thread for a mesh that no component made for itself (a mesh
// read from a file is extracted on the loading thread); the messages of one made for a component
// name that component's path, which only the main thread looks up.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <string>

class Mesh;

// True with the merged vertices, the triangle indices into them and, per vertex as read, the index
// of its merged vertex. On failure the arrays keep what they held at that point.
bool ExtractCollisionMesh(const Mesh& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices,
                          dynamic_array<uint16_t>& remap);

// [Scene hierarchy path "…", ]Mesh asset path "" Mesh name "…".
std::string BuildMeshDiagnosticText(const Mesh& mesh);

// Merges exactly equal positions into their first occurrence, which keeps its order, rewrites the
// indices and fills remap (the identity when nothing merged). False, with nothing changed, when
// more distinct positions remain than 16-bit indices address.
bool MergeDuplicatePositions(dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices,
                             dynamic_array<uint16_t>& remap);
