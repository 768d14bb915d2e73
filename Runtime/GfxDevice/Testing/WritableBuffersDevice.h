#pragma once
// Test support: a device (over the null device or another test device) whose buffers take writes
// into memory, so that tests can read the transient geometry back and benchmarks pay for real
// vertex writes. Draws go wherever the base sends them.

#include "Runtime/GfxDevice/GfxDevice.h"

#include <map>
#include <vector>

template<class Base>
class WritableBuffersDeviceOf : public Base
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
