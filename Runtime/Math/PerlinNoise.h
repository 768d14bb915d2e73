#pragma once
// Two-dimensional gradient noise: Ken Perlin's improved noise (2002) in the plane z = 0, with the
// inputs mirrored to their absolute values. Used by the scripting Perlin-noise call (which maps the
// result through (n + 0.69) / 1.483) and by terrain and vegetation code. Pure; any thread.

#include <cstdint>

// 0 at every point with whole-number coordinates; periodic with period 256 on both axes. NaN or
// infinite input gives NaN.
float PerlinNoise2D(float x, float y);

// The reference permutation of improved noise (151, 160, 137, 91, ...), twice in a row so that every
// index a lattice hash forms (at most 511) needs no wrap: 512 entries, constant, any thread. The
// particle noise field hashes its lattice with the same table.
const int32_t* GetPerlinPermutationTable();
