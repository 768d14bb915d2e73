#pragma once
// Merging duplicate vertices of an indexed triangle list in place: vertices whose positions are
// equal collapse into the first of them, the index list is rewritten to the kept vertices, and the
// caller learns whether anything changed. The physics code welds the collision meshes it extracts
// from render meshes; the form with skin weights also requires equal weights. Any thread, one
// caller per set of arrays.
//
// Positions match when their coordinates are equal both as floats and in their bits: +0 and -0
// stay apart, and a NaN coordinate never matches, so such vertices are always kept.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Mesh/BoneInfluence.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

// The most vertices whose new places a 16-bit remap can name.
enum { kMaxWeldableVertices = 65536 };

// True when at least one vertex was merged: the positions shrink to the kept vertices and every
// index names its kept vertex. `remap` receives the new place of every old vertex (the identity
// when nothing merged). False, with nothing changed (not even `remap`), for more than
// kMaxWeldableVertices positions. Indices that name no vertex are left as they are.
bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap);

// As WeldVertices; when `skin` is not empty a vertex also needs the same bones and weights within
// 1e-6 of each other to merge, and the skin records move and shrink with the positions. A skin
// array that is neither empty nor as long as the positions is refused: false, nothing changed.
bool WeldVerticesWithBoneWeights(dynamic_array<Vector3f>& positions, dynamic_array<BoneInfluence>& skin,
                                 dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap);
