#pragma once
// The recording device with buffers that take writes, so that sprite tests can read back the
// transient geometry and benchmarks pay for real vertex writes.

#include "Runtime/Camera/RenderQueue/Testing/DrawRecordingDevice.h"

#include <map>
#include <vector>

class SpriteWritableRecordingDevice : public DrawRecordingDevice
{
public:
    void UpdateBuffer(GfxBuffer* buffer, int, int, int size, const void*, uint32_t) override
    {
        buffer->m_Size = static_cast<uint32_t>(size);
        storage[buffer].resize(static_cast<size_t>(size));
    }
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        std::vector<uint8_t>& bytes = storage[buffer];
        if (bytes.size() < offset + size)
            bytes.resize(offset + size);
        return bytes.data() + offset;
    }
    std::map<GfxBuffer*, std::vector<uint8_t>> storage;
};
