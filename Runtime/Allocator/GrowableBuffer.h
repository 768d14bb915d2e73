#pragma once
// A 64-byte-aligned byte buffer that grows by a fixed step: the command stream of command buffers.
// Writers keep the used size themselves: before appending n bytes at offset o they call
// Grow(o, o + n) when the capacity is below o + n, then write and advance the size. The buffer
// only grows; its owner frees it. One thread at a time.

#include "Runtime/Allocator/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

class GrowableBuffer
{
public:
    static constexpr size_t kAlignment = 64;

    GrowableBuffer() : m_Label(kMemDefault), m_Data(nullptr), m_Capacity(0), m_Size(0), m_GrowthStep(0) {}

    // Takes a block of capacity bytes; false (capacity 0) when it cannot be had. Command buffers
    // use capacity 256 and growth step 8192.
    bool Init(MemoryLabel label, size_t capacity, size_t growthStep);
    // Same label, capacity, size and step as other, with a block of its own holding other's used
    // bytes. Any block this buffer held is freed first. False when the block cannot be had.
    bool CopyFrom(const GrowableBuffer& other);
    void Free();
    // The capacity grows by the larger of the growth step and to - from; false (nothing changes)
    // when the larger block cannot be had.
    bool Grow(size_t from, size_t to);

    uint8_t* GetData() { return m_Data; }
    const uint8_t* GetData() const { return m_Data; }
    size_t GetCapacity() const { return m_Capacity; }
    size_t GetSize() const { return m_Size; }
    void SetSize(size_t size) { m_Size = size; }
    size_t GetGrowthStep() const { return m_GrowthStep; }
    MemoryLabel GetLabel() const { return m_Label; }

private:
    MemoryLabel m_Label;
    uint8_t* m_Data;
    size_t m_Capacity;
    size_t m_Size;
    size_t m_GrowthStep;
};
