#pragma once
// The index lists of a terrain patch: 17 x 17 vertices, vertex (a, b) at index 17a + b, a along +x
// and b along +z. Each of the sixteen stitch masks (bit 0 left, 1 right, 2 top, 3 bottom; a set
// bit a full edge, a clear bit an edge that meets a coarser neighbour on its even vertices only)
// has its own triangle list, turned once per run into one strip that every terrain shares.
//
// Main thread: the cache is filled without a lock.

#include <cstddef>
#include <cstdint>

enum
{
    kPatchVertexSide = 17,
    kPatchVertexCount = kPatchVertexSide * kPatchVertexSide,
    kPatchStitchMaskCount = 16,
    kPatchFullMask = 15,
    // Two triangles for each of the 16 x 16 quads: the most any mask needs.
    kPatchMaxTriangleIndices = 16 * 16 * 2 * 3,
};

// The triangle list of the mask's low four bits, clockwise seen from +y, into out (room for
// kPatchMaxTriangleIndices); the number of indices written: 3 x (512 - 8 x stitched edges).
size_t BuildPatchIndexList(uint32_t mask, uint32_t* out);

struct PatchIndexStrip
{
    uint32_t count;
    const uint16_t* indices;
};

// The shared strip of the mask's low four bits, built on first request. Count 0 when the list
// did not become exactly one strip (such patches draw nothing) or the cache does not exist.
PatchIndexStrip GetPatchIndexStrip(uint32_t mask);

// The cache's lifetime, run from the runtime initialisation table at order 0.
void CreatePatchStripCache(void* userData);
void DestroyPatchStripCache(void* userData);
