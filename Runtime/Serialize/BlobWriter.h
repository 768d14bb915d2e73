#pragma once
// The transfer back end that writes a blob: one contiguous, relocatable block of bytes holding a root
// structure and everything it points to, with every pointer an OffsetPtr. Each blob type's transfer
// routine hands its values, pointers and arrays to the writer, which lays them out:
//   - every value at a position aligned to its type's alignment, gaps zero;
//   - a structure reached through a pointer (and the root) in a block of its own, appended after the
//     current end of the blob at its alignment, blocks in the order their pointers are written,
//     depth first;
//   - an array as a count field and an OffsetPtr to the elements, which lie contiguously; an empty
//     array has a null pointer.
// With byte swapping (transfer flag 0x200) every value and every 4-byte offset is reversed; an 8-byte
// offset is written as a big-endian 64-bit number.
//
// A structure's block size and alignment are its C++ sizeof and alignof: blob types mirror the blob
// layout of the running platform. Field routines call Transfer for values and nested structures,
// TransferOffsetPtr for a pointer to one value and TransferBlobArray for a counted array; the
// lower-level protocol (Push, TransferPointer, ReduceCopy, Pop) is public for routines that lay out
// something else. A writer lives for one blob on one thread; the caller owns the bytes afterwards.

#include "Runtime/Serialize/OffsetPtr.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstring>

// What TransferPointer records for ReduceCopy. A null pointer stores kReduceCopyNull in all three.
struct ReduceCopyData
{
    uint32_t pointerPosition;
    uint32_t targetPosition;
    uint32_t sizeBeforeTarget;
};

enum : uint32_t
{
    kReduceCopyNull = 0xfffff,
};

enum : int32_t
{
    // No target given: the blob is for the running platform.
    kBlobTargetRunningPlatform = -2,
};

// Build targets 19, 24 and 25 use 8-byte offsets, every other target 4-byte offsets; the running
// platform uses offsets as wide as its OffsetPtr.
bool TargetUsesEightByteOffsets(int32_t target);

class BlobWriter : public TransferBase
{
public:
    static constexpr bool kIsWriting = true;

    struct Block
    {
        uint32_t position;
        uint32_t offset;
        const void* source;
        uint32_t size;
    };

    // Push pending, no reduced copies, an empty block stack; the offset width follows the target and
    // byte swapping flag 0x200.
    BlobWriter(dynamic_array<uint8_t>& output, uint32_t flags, int32_t target = kBlobTargetRunningPlatform);

    // Opens a block of size bytes for the structure or array at source: at the first multiple of
    // alignment (a power of two) not below the output's end, the output growing to exactly the
    // block's end with zero bytes. Clears push pending.
    void Push(uint32_t size, const void* source, uint32_t alignment);
    // Closes the innermost block.
    void Pop();
    // Writes an OffsetPtr at the top block's write position: the distance to where the pointee's block
    // will start (the next multiple of alignment at the output's end), 0 when null. Push pending
    // becomes nonNull.
    void TransferPointer(bool nonNull, ReduceCopyData* data, uint32_t alignment);
    // With reduced copies on: when the bytes just written behind the recorded pointer equal earlier
    // bytes at a multiple of alignment, points the pointer at the earliest such bytes and drops the
    // duplicate.
    void ReduceCopy(const ReduceCopyData& data, uint32_t alignment);
    // Store an offset at an absolute output position in the writer's width (the 64-bit form always
    // stores two words) and byte order.
    void WriteOffset(uint32_t position, uint32_t low, uint32_t high);
    void WriteOffset64(uint32_t position, uint32_t low, uint32_t high);

    bool HasFourByteOffsets() const { return !m_EightByteOffsets; }
    uint32_t GetOffsetSize() const { return m_EightByteOffsets ? 8 : 4; }
    bool IsPushPending() const { return m_PushPending; }
    void SetReduceCopies(bool reduce) { m_ReduceCopies = reduce; }
    bool ConvertsByteOrder() const { return m_Swap; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    bool HasOpenBlock() const { return !m_Blocks.empty(); }
    const Block& GetTopBlock() const { return m_Blocks.back(); }

    // Advances the top block's write offset until position plus offset is a multiple of alignment.
    void AlignTopBlock(uint32_t alignment);
    // Stores a scalar at the top block's write position (reversed when swapping) and advances.
    template<class T>
    void WriteValue(const T& value);

    // A value or structure field: opens its own block first when push is pending, aligns, and writes
    // a scalar or the structure's fields.
    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0);
    template<class T>
    void TransferBasicData(T& data)
    {
        WriteValue(data);
    }
    // A pointer to one value, which follows in its own block.
    template<class T>
    void TransferOffsetPtr(OffsetPtr<T>& pointer, const char* name);
    // A counted array: the pointer, then the count elements in one block.
    template<class T>
    void TransferBlobArray(OffsetPtr<T>& elements, uint32_t count, const char* name);

    void Align() {}
    void SetVersion(int) {}

private:
    dynamic_array<uint8_t>& m_Output;
    int32_t m_TargetPlatform;
    bool m_PushPending;
    bool m_ReduceCopies;
    bool m_EightByteOffsets;
    bool m_Swap;
    dynamic_array<Block> m_Blocks;
};

// A query of the writer that always answers false; blob routines pass it to their size computation.
inline bool BlobWriterDefaultFlag(BlobWriter& writer)
{
    (void)writer;
    return false;
}

// Called by every value transfer before it writes; it does nothing.
template<class T>
inline void BlobWriterNoOp(BlobWriter& writer, T& value, const char* name)
{
    (void)writer;
    (void)value;
    (void)name;
}

template<class T>
void BlobWriter::WriteValue(const T& value)
{
    static_assert(std::is_trivially_copyable<T>::value, "blob values are plain");
    if (m_Blocks.empty())
        return;
    Block& top = m_Blocks.back();
    size_t at = size_t(top.position) + top.offset;
    top.offset += sizeof(T);
    // A routine that writes more than its structure's size would reach into later blocks.
    if (at + sizeof(T) > m_Output.size())
        return;
    T stored = value;
    if (m_Swap && sizeof(T) > 1)
        SwapEndianBytesInPlace(stored);
    memcpy(m_Output.data() + at, &stored, sizeof(T));
}

template<class T>
void BlobWriter::Transfer(T& data, const char* name, uint32_t metaFlags)
{
    (void)metaFlags;
    bool pushed = m_PushPending;
    if (pushed)
        Push(sizeof(T), &data, alignof(T));
    AlignTopBlock(alignof(T));
    BlobWriterNoOp(*this, data, name);
    if constexpr (SerializeTraits<T>::kIsBasicType)
        WriteValue(data);
    else
        SerializeTraits<T>::Transfer(data, *this);
    if (pushed)
        Pop();
}

template<class T>
void BlobWriter::TransferOffsetPtr(OffsetPtr<T>& pointer, const char* name)
{
    (void)name;
    AlignTopBlock(GetOffsetSize());
    ReduceCopyData reduce{kReduceCopyNull, kReduceCopyNull, kReduceCopyNull};
    T* target = pointer.Get();
    TransferPointer(target != nullptr, &reduce, alignof(T));
    if (target != nullptr)
        Transfer(*target, "data");
    ReduceCopy(reduce, alignof(T));
}

template<class T>
void BlobWriter::TransferBlobArray(OffsetPtr<T>& elements, uint32_t count, const char* name)
{
    (void)name;
    AlignTopBlock(GetOffsetSize());
    ReduceCopyData reduce{kReduceCopyNull, kReduceCopyNull, kReduceCopyNull};
    T* first = elements.Get();
    bool nonNull = count != 0 && first != nullptr;
    TransferPointer(nonNull, &reduce, alignof(T));
    if (nonNull)
    {
        BlobWriterDefaultFlag(*this);
        Push(count * static_cast<uint32_t>(sizeof(T)), first, alignof(T));
        for (uint32_t i = 0; i < count; ++i)
            Transfer(first[i], "data");
        Pop();
    }
    ReduceCopy(reduce, alignof(T));
}
