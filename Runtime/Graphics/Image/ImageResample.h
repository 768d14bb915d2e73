#pragma once
// The high-quality resample of ImageView::Blit (mode 3) and the mip-chain builder. The resample
// maps the whole source onto the whole destination with stb_image_resize: per axis, a shrinking
// axis uses the Mitchell-Netravali filter (B = C = 1/3) for 8-bit working formats and the positive
// Mitchell kernel for float ones, so float images gain no negative values; a growing axis uses the
// cubic B-spline. Edges clamp, colours are linear, alpha is taken as already premultiplied.

#include <cstddef>

class ImageView;

void ResampleImageHighQuality(const ImageView& source, const ImageView& destination);

// The working format of a resample between two formats; -1 when there is none (the blit then does
// nothing).
int ChooseResampleFormat(int sourceFormat, int destinationFormat);

// Computes levels 1 and onward of a mip chain whose level 0 is filled, in place: level i of width
// max(1, w >> i), height and depth likewise, each level right after the previous one, slice after
// slice, rows without padding. 3D levels average pairs of slices. Logs a warning and writes nothing
// when the width or height is 0; block-compressed formats are left as they are.
void BuildMipChain(void* pixels, int width, int height, int depth, int format);

// The resampling library's scratch memory: engine allocations under TempAlloc, alignment 16.
void* ResamplerAllocate(size_t size);
void ResamplerFree(void* pointer);
