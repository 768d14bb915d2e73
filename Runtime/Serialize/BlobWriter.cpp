#include "Runtime/Serialize/BlobWriter.h"

namespace
{
uint32_t AlignUp(uint32_t value, uint32_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}
}

bool TargetUsesEightByteOffsets(int32_t target)
{
    if (target == kBlobTargetRunningPlatform)
        return sizeof(OffsetPtr<int>::offset_type) == 8;
    return target == 19 || target == 24 || target == 25;
}

BlobWriter::BlobWriter(dynamic_array<uint8_t>& output, uint32_t flags, int32_t target)
    : TransferBase(flags, output.get_memory_label()), m_Output(output), m_TargetPlatform(target), m_PushPending(true),
      m_ReduceCopies(false), m_EightByteOffsets(TargetUsesEightByteOffsets(target)),
      m_Swap((flags & kTransferFlagSwapEndian) != 0), m_Blocks(kMemDynamicArray)
{
}

void BlobWriter::Push(uint32_t size, const void* source, uint32_t alignment)
{
    uint32_t position = AlignUp(static_cast<uint32_t>(m_Output.size()), alignment);
    m_Blocks.push_back(Block{position, 0, source, size});
    // Growing to exactly the block's end keeps the blob free of spare bytes; the new bytes (the gap
    // included) are zero.
    m_Output.resize(size_t(position) + size);
    m_PushPending = false;
}

void BlobWriter::Pop()
{
    if (!m_Blocks.empty())
        m_Blocks.pop_back();
}

void BlobWriter::AlignTopBlock(uint32_t alignment)
{
    if (m_Blocks.empty())
        return;
    Block& top = m_Blocks.back();
    top.offset = AlignUp(top.position + top.offset, alignment) - top.position;
}

void BlobWriter::TransferPointer(bool nonNull, ReduceCopyData* data, uint32_t alignment)
{
    m_PushPending = nonNull;
    if (m_Blocks.empty())
        return;
    Block& top = m_Blocks.back();
    uint32_t pointerPosition = top.position + top.offset;
    uint32_t target = AlignUp(static_cast<uint32_t>(m_Output.size()), alignment);
    uint32_t value = nonNull ? target - pointerPosition : 0;
    WriteOffset(pointerPosition, value, 0);
    if (data != nullptr)
    {
        if (nonNull)
            *data = ReduceCopyData{pointerPosition, target, static_cast<uint32_t>(m_Output.size())};
        else
            *data = ReduceCopyData{kReduceCopyNull, kReduceCopyNull, kReduceCopyNull};
    }
    top.offset += GetOffsetSize();
}

void BlobWriter::ReduceCopy(const ReduceCopyData& data, uint32_t alignment)
{
    if (!m_ReduceCopies || data.targetPosition == kReduceCopyNull || data.targetPosition == 0)
        return;
    uint32_t target = data.targetPosition;
    if (target > m_Output.size())
        return;
    size_t length = m_Output.size() - target;
    const uint8_t* bytes = m_Output.data();
    for (uint32_t candidate = 0; candidate < target; candidate += alignment)
    {
        if (memcmp(bytes + candidate, bytes + target, length) != 0)
            continue;
        // A shared copy may lie before the pointer: the offset is then negative.
        int32_t offset = static_cast<int32_t>(candidate - data.pointerPosition);
        WriteOffset(data.pointerPosition, static_cast<uint32_t>(offset), offset < 0 ? 0xFFFFFFFFu : 0);
        m_Output.resize_uninitialized(data.sizeBeforeTarget);
        return;
    }
}

void BlobWriter::WriteOffset(uint32_t position, uint32_t low, uint32_t high)
{
    if (m_EightByteOffsets)
    {
        WriteOffset64(position, low, high);
        return;
    }
    if (size_t(position) + 4 > m_Output.size())
        return;
    uint32_t stored = m_Swap ? SwapEndianBytes(low) : low;
    memcpy(m_Output.data() + position, &stored, 4);
}

void BlobWriter::WriteOffset64(uint32_t position, uint32_t low, uint32_t high)
{
    if (size_t(position) + 8 > m_Output.size())
        return;
    uint32_t words[2];
    if (m_Swap)
    {
        // Big-endian 64-bit: the high word first, each word reversed.
        words[0] = SwapEndianBytes(high);
        words[1] = SwapEndianBytes(low);
    }
    else
    {
        words[0] = low;
        words[1] = high;
    }
    memcpy(m_Output.data() + position, words, 8);
}
