#pragma once
// Triangle strips both ways. Strip convention: in a strip s the triangle at an even position k is
// (s[k], s[k+1], s[k+2]) and at an odd position (s[k+1], s[k], s[k+2]), so every triangle of the
// strip keeps one winding; a triangle with two equal indices is degenerate and skipped.
//
// Stripify turns an indexed triangle list into one long strip that keeps every face's winding:
// face adjacency from sorted edges, strips grown greedily from the least connected faces, joined
// with degenerate triangles. The conversions count and expand strips back into triangle lists
// (meshes with strip submeshes, particle meshes, collision extraction, terrain).
//
// Pure functions over their arguments: any thread.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

// One strip for the whole list (indices past the last whole triangle are ignored). False, with the
// output empty, for fewer than 3 indices, for an edge shared by more than two faces, or when the
// faces cannot be linked.
bool Stripify(const uint32_t* indices, size_t indexCount, dynamic_array<uint32_t>& outStrip);

// The strip's non-degenerate triangles; 0 for fewer than 3 indices.
size_t CountStripTriangles(const uint16_t* strip, size_t length);
size_t CountStripTriangles32(const uint32_t* strip, size_t length);

// Writes the non-degenerate triangles, three indices each, in strip order; the caller sizes the
// output with CountStripTriangles.
void StripToTriangleList(const uint16_t* strip, size_t length, uint16_t* outTriangles);
void StripToTriangleList32(const uint32_t* strip, size_t length, uint32_t* outTriangles);
void StripToTriangleList16To32(const uint16_t* strip, size_t length, uint32_t* outTriangles);

// Grows the list by three indices per counted triangle and expands the strip into the new tail.
void AppendStripAsTriangles(const uint16_t* strip, size_t length, dynamic_array<uint16_t>& triangles);
void AppendStripAsTriangles32(const uint32_t* strip, size_t length, dynamic_array<uint32_t>& triangles);
void AppendStripAsTriangles16To32(const uint16_t* strip, size_t length, dynamic_array<uint32_t>& triangles);
