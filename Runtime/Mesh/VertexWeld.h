#pragma once
// Welding vertices that are equal within tolerances over a set of attribute channels, the first of
// which is the position (three floats): every vertex maps to one kept representative, so that
// duplicates can be dropped and indices rewritten. The positions are projected on one direction
// and sorted, so each vertex is compared only with the vertices inside its seed's window. A group
// spans at most twice the position tolerance (members are compared with the seed, not with each
// other). A NaN difference counts as different: such vertices are kept on their own.
//
// Only its arguments and its own working arrays: any thread.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class VertexData;

// One attribute: a channel format (floats compared within the tolerance as a Euclidean distance,
// UNorm8 and SNorm8 bytes exactly; others unsupported), its component count, the attribute of
// vertex 0 and the bytes to the next vertex's.
struct WeldChannel
{
    int32_t type;
    int32_t dimension;
    const void* data;
    int32_t stride;
    float tolerance;
};

// The kept vertices (input indices, ascending) and, per input vertex, its representative's place
// in that list.
struct WeldResult
{
    dynamic_array<uint32_t> keptVertices{kMemGeometry};
    dynamic_array<uint32_t> remap{kMemGeometry};
};

// The weld. A list that does not start with float x 3 positions logs "WeldVertices expects float3
// positions as first channel" and leaves the result untouched; an unsupported channel type logs
// "Unsupported channel type in WeldVertices" at each comparison and counts as equal.
void WeldVertices(const dynamic_array<WeldChannel>& channels, uint32_t vertexCount, WeldResult& result);
// The weld over every present channel of the vertex data, all with the given tolerance; an extra
// array of one 4-byte value per vertex (ignored when its count differs) is compared exactly.
void WeldVertices(const VertexData& vertexData, const dynamic_array<uint32_t>& extraAttributes, float tolerance,
                  WeldResult& result);
