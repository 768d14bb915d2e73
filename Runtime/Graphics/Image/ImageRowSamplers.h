#pragma once
// The scaling rows of the blits. Each writes span.count pixels; output pixel i samples the source
// at x + i * xStep (16.16). Integer rows blend with truncating integer steps on k weight bits (8 for
// byte channels, 5 for the 5:6:5 layout, 4 for the 4-bit layouts); float rows blend in single
// precision, half rows through exact floats and back by the engine's truncating FloatToHalf.

#include "Runtime/Graphics/Image/PixelConverter.h"

// Point sampling by bytes per pixel, 1 to 4; null otherwise.
RowFunction GetPointRow(int bytesPerPixel);
// Bilinear rows by PixelLayoutIndex; null for index 0, 5 and anything outside the table.
RowFunction GetBilinearRow(int layoutIndex);
// The bilinear row of a float or half format (6, 15-20, 23); null for every other format.
RowFunction GetFloatBilinearRow(int format);
