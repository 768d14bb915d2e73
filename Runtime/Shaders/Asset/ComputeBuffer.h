#pragma once
// ComputeBuffer: a typed array in graphics memory that compute kernels bind by its handle and that
// scripts fill and read back. A plain class (the script layer owns it through a pointer); every
// live buffer sits on one global list so that the device buffers of all of them can be dropped and
// made again when the device goes away and comes back.
//
// Main thread only: the list has no lock. Ids come from the render thread's device, buffers are
// made on the calling thread's device.

#include "Runtime/Shaders/ComputeShaderTypes.h"

#include <cstddef>
#include <cstdint>

class ComputeBuffer
{
public:
    // Negative counts or strides count 0.
    ComputeBuffer(int32_t count, int32_t stride, uint32_t type);
    ~ComputeBuffer();
    ComputeBuffer(const ComputeBuffer&) = delete;
    ComputeBuffer& operator=(const ComputeBuffer&) = delete;

    int32_t GetCount() const { return m_Count; }
    int32_t GetStride() const { return m_Stride; }
    uint32_t GetType() const { return m_Type; }
    ComputeBufferID GetBufferHandle() const { return m_BufferHandle; }
    // Types with the bit of value 2 or 4 carry a counter.
    bool HasCounter() const { return (m_Type & 6u) != 0; }

    // Whole elements only, never more than the buffer holds; nothing without a device buffer, data
    // or bytes.
    void SetData(const void* data, size_t byteCount);
    void GetData(void* destination, size_t byteCount);
    // Only for a buffer with a counter and a device buffer.
    void SetCounterValue(uint32_t value);
    // Only when both have device buffers and the source has a counter.
    static void CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset);

    // The buffer stays listed and keeps its shape; contents are not restored on reload.
    void UnloadBuffer();
    void ReloadBuffer();
    // Oldest buffer first.
    static void UnloadAllBuffers();
    static void ReloadAllBuffers();

    // The live buffers, oldest first, for diagnostics and tests.
    static ComputeBuffer* GetOldest();
    ComputeBuffer* GetNewer() const;

    // Nulls the list head's links; called once at process exit.
    static void ShutdownList();

    struct ListLink
    {
        ListLink* previous;
        ListLink* next;
        ComputeBuffer* owner;
    };

private:
    // The bytes a transfer of byteCount passes on: whole elements, at most the buffer's size.
    uint32_t ClampedSize(size_t byteCount) const;
    void CreateDeviceBuffer();

    int32_t m_Count;
    int32_t m_Stride;
    uint32_t m_Type;
    ComputeBufferID m_BufferHandle;
    ListLink m_Link;
};
