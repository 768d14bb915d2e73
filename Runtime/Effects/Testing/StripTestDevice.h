#pragma once
// The recording device with buffers that take writes, for the line and trail tests, which read the
// strips back from the transient geometry, and for the benchmarks, which pay for real vertex writes.
// A buffer's memory lives as long as the buffer, as a mapped device buffer's would: a frame's writes
// into the transient geometry's chunks pay for the vertices, not for fresh zeroed pages, and a
// deleted buffer gives its memory back. Main thread only, as the device's buffer calls are.

#include "Runtime/Camera/RenderQueue/Testing/DrawRecordingDevice.h"

#include <map>
#include <vector>

class StripTestDevice : public DrawRecordingDevice
{
public:
    void UpdateBuffer(GfxBuffer* buffer, int, int, int size, const void*, uint32_t) override
    {
        buffer->m_Size = static_cast<uint32_t>(size);
    }
    // Each buffer has a block of its own, as a device's buffers do: a batch's vertices and indices
    // both start at the start of their own buffers, and the geometry jobs write both at once.
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        std::vector<uint8_t>& memory = m_Memories[buffer];
        if (memory.size() < offset + size)
            memory.resize(offset + size);
        ++bufferWrites;
        return memory.data() + offset;
    }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        m_Memories.erase(buffer);
        DrawRecordingDevice::DeleteBuffer(buffer);
    }

    // The blocks held now: one per buffer written and not deleted since.
    size_t HeldBlockCount() const { return m_Memories.size(); }

    // Mapped writes so far: one per transient area a batch was given.
    int bufferWrites = 0;

private:
    std::map<GfxBuffer*, std::vector<uint8_t>> m_Memories;
};
