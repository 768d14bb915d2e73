#pragma once
// Writing a top-level runtime record (the avatar constant, the avatar evaluation memory) as one
// position-independent image, and copying the image into one block of an allocator: the shared
// steps of the records' blob entry points, for their source files (it brings the blob writer).

#include "Runtime/Serialize/BlobWriter.h"
#include "Runtime/Serialize/RuntimeAllocator.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <cstring>

// The size pass of a top-level record: its size raised to a multiple of 16.
template<class Record>
constexpr uint32_t RecordBlobSize()
{
    return (static_cast<uint32_t>(sizeof(Record)) + 15u) & ~15u;
}

// The record's image into `image` (emptied first), the record at offset 0 on 16 bytes.
template<class Record>
void WriteRecordBlob(const Record& record, dynamic_array<uint8_t>& image, uint32_t flags)
{
    image.clear();
    BlobWriter writer(image, flags);
    writer.Push(RecordBlobSize<Record>(), &record, 16);
    writer.AlignTopBlock(16);
    // The writer only reads what it is given; the routine is shared with the readers.
    const_cast<Record&>(record).Transfer(writer);
    writer.Pop();
}

// The image in one block of the allocator (alignment 16), its length in imageSize; null (imageSize
// 0) when the allocator has no block.
template<class Record>
Record* CreateRecordBlob(const Record& record, RuntimeAllocator& allocator, uint32_t& imageSize)
{
    imageSize = 0;
    dynamic_array<uint8_t> image(kMemTempAlloc);
    WriteRecordBlob(record, image, 0);
    if (image.size() < RecordBlobSize<Record>())
        return nullptr;
    void* block = allocator.Allocate(image.size(), 16);
    if (block == nullptr)
        return nullptr;
    memcpy(block, image.data(), image.size());
    imageSize = static_cast<uint32_t>(image.size());
    return static_cast<Record*>(block);
}
