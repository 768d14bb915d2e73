#pragma once
// A RuntimeAllocator over one block the caller supplies: each request takes the next bytes at its
// alignment, nothing is ever given back. Records that are one allocation with several arrays inside
// (a value array) carve their block with it. One thread; the caller owns the block.

#include "Runtime/Serialize/RuntimeAllocator.h"

#include <cstddef>
#include <cstdint>

class FixedBlockAllocator final : public RuntimeAllocator
{
public:
    FixedBlockAllocator(void* base, size_t size) : m_Base(static_cast<uint8_t*>(base)), m_Size(size), m_Cursor(0) {}

    // The cursor raised to the alignment, advanced by size; null (the cursor unchanged) when the
    // request would end past the block.
    void* Allocate(size_t size, size_t alignment) override;
    // Does nothing.
    void Deallocate(void* block) override;

    size_t GetUsedSize() const { return m_Cursor; }

private:
    uint8_t* m_Base;
    size_t m_Size;
    // From the base.
    size_t m_Cursor;
};
