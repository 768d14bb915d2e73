#pragma once
// Packing an avatar constant, scattered over the allocations of its builder, into one contiguous
// and position-independent image: the root record at offset 0, then every record and array it
// reaches in the order its link is written, depth first, each at the image end raised to its
// alignment. Every record of the image has exactly its in-memory layout, so the image is used in
// place at any 16-byte aligned address without fixing a link. Writing the same constant twice
// gives the same bytes. One thread per image; the constant is only read.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class RuntimeAllocator;
struct AvatarConstant;

// The size pass of the image's root record: its size raised to a multiple of 16.
uint32_t AvatarConstantBlobSize();

// The image of the constant into `image` (emptied first). With kTransferFlagSwapEndian among the
// flags it is written for a machine of the other byte order: every value and link reversed, the
// single-byte flags as they are.
void WriteAvatarConstantBlob(const AvatarConstant& constant, dynamic_array<uint8_t>& image, uint32_t flags = 0);

// The image in one block of the allocator (alignment 16), released with one Deallocate; its length
// in imageSize. Null (imageSize 0) when the allocator has no block. The length is what an owner
// records beside the image: a stored length is never trusted, it is recomputed here.
AvatarConstant* CreateAvatarConstantBlob(const AvatarConstant& constant, RuntimeAllocator& allocator, uint32_t& imageSize);
