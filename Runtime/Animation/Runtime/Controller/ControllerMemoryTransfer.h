#pragma once
// The compact form of a controller memory: the memory and everything it reaches written by the blob
// writer into one image whose links resolve inside it, so that the image is used in place at any
// 16-byte aligned address and released with one Deallocate. The owner compacts a memory after it
// made it piecewise (and destroys the piecewise form) and restores recorded frames the same way.
// The transfers of every kind are the records' own (ControllerMemory.h); this header gives the blob
// image and its root record's size. One thread per image; the memory is only read.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class RuntimeAllocator;
struct ControllerEvalMemory;

// The size of the image's root record: the memory record as this platform lays it out.
uint32_t ControllerEvalMemoryBlobSize();

// The image into `image` (emptied first): the record, then depth first the state machine links, each
// state machine memory with its weights, the layer weights, the value array with its six arrays.
// With kTransferFlagSwapEndian among the flags every value is written in the other byte order.
void WriteControllerEvalMemoryBlob(const ControllerEvalMemory& memory, dynamic_array<uint8_t>& image, uint32_t flags = 0);

// The image in one block of the allocator (alignment 16), its length in blockSize. Null (blockSize 0)
// when the allocator has no block.
ControllerEvalMemory* CreateCompactControllerEvalMemory(const ControllerEvalMemory& memory, RuntimeAllocator& allocator,
                                                        uint32_t& blockSize);
