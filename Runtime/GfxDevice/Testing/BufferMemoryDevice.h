#pragma once
// A null device whose buffers are CPU memory: buffers are made, sized, mapped and deleted as a real
// device does, and every draw is recorded with the vertex and index bytes it reads. The transient
// geometry tests and the device-service tests draw through it.

#include "Runtime/GfxDevice/NullGfxDevice.h"

#include <cstring>
#include <vector>

class BufferMemoryDevice : public NullGfxDevice
{
public:
    class MemoryBuffer : public GfxBuffer
    {
    public:
        explicit MemoryBuffer(GfxBufferKind kind, uint32_t size = 0) : GfxBuffer(kind), bytes(size)
        {
            m_Size = size;
        }
        std::vector<uint8_t> bytes;
    };
    struct Resize
    {
        GfxBuffer* buffer;
        int usage;
        int mode;
        int size;
    };
    struct EndedWrite
    {
        GfxBuffer* buffer;
        size_t bytes;
    };
    // One draw range as the device read it: the bytes of the vertices from the range's first one
    // and of its indices.
    struct Draw
    {
        GfxBuffer* indexBuffer;
        GfxBuffer* vertexBuffer;
        int streamCount;
        DrawBuffersRange range;
        uint32_t stride;
        uint32_t vertexCount;
        int topology;
        std::vector<uint8_t> vertices;
        std::vector<uint16_t> indices;
    };

    ~BufferMemoryDevice() override
    {
        // The geometry's chunks go through this class's DeleteBuffer.
        EndAllGeometryJobs();
        DestroyDynamicGeometry();
        ReleaseImmediateAndDefaultBuffers();
    }

    GfxBuffer* CreateIndexBuffer() override { return Create(kGfxBufferIndex); }
    GfxBuffer* CreateVertexBuffer() override { return Create(kGfxBufferVertex); }
    void UpdateBuffer(GfxBuffer* buffer, int usage, int mode, int size, const void* data, uint32_t) override
    {
        resizes.push_back({buffer, usage, mode, size});
        if (size < 0 || (maximumBufferSize != 0 && static_cast<uint32_t>(size) > maximumBufferSize))
            return;
        MemoryBuffer* memory = static_cast<MemoryBuffer*>(buffer);
        memory->bytes.assign(static_cast<size_t>(size), 0);
        if (data != nullptr)
            memcpy(memory->bytes.data(), data, static_cast<size_t>(size));
        memory->m_Size = static_cast<uint32_t>(size);
        memory->m_Usage = static_cast<uint32_t>(usage);
        memory->m_Mode = static_cast<uint32_t>(mode);
    }
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        MemoryBuffer* memory = static_cast<MemoryBuffer*>(buffer);
        if (offset + size > memory->bytes.size())
            return nullptr;
        return memory->bytes.data() + offset;
    }
    void EndBufferWrite(GfxBuffer* buffer, size_t bytes) override { endedWrites.push_back({buffer, bytes}); }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        ++deletedBuffers;
        delete static_cast<MemoryBuffer*>(buffer);
    }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStream* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration*, const void*) override
    {
        for (int i = 0; i < rangeCount; ++i)
        {
            Draw draw = {};
            draw.indexBuffer = indexBuffer;
            draw.vertexBuffer = streamCount > 0 ? streams[0].buffer : nullptr;
            draw.streamCount = streamCount;
            draw.range = ranges[i];
            draw.stride = streamCount > 0 ? streams[0].stride : 0;
            draw.vertexCount = ranges[i].vertexCount;
            draw.topology = ranges[i].topology;
            if (draw.vertexBuffer != nullptr)
            {
                const std::vector<uint8_t>& bytes = static_cast<const MemoryBuffer*>(draw.vertexBuffer)->bytes;
                const size_t first = static_cast<size_t>(ranges[i].baseVertex + ranges[i].firstVertex) * draw.stride;
                const size_t end = first + static_cast<size_t>(draw.vertexCount) * draw.stride;
                if (end <= bytes.size())
                    draw.vertices.assign(bytes.begin() + static_cast<ptrdiff_t>(first),
                                         bytes.begin() + static_cast<ptrdiff_t>(end));
            }
            if (indexBuffer != nullptr)
            {
                const std::vector<uint8_t>& bytes = static_cast<const MemoryBuffer*>(indexBuffer)->bytes;
                const size_t first = ranges[i].firstIndexByte;
                if (first + ranges[i].indexCount * 2u <= bytes.size())
                {
                    draw.indices.resize(ranges[i].indexCount);
                    memcpy(draw.indices.data(), bytes.data() + first, ranges[i].indexCount * 2u);
                }
            }
            draws.push_back(draw);
        }
    }

    // Sizes above this are refused (0: none).
    uint32_t maximumBufferSize = 0;
    int createdBuffers = 0;
    int deletedBuffers = 0;
    std::vector<Resize> resizes;
    std::vector<EndedWrite> endedWrites;
    std::vector<Draw> draws;

private:
    GfxBuffer* Create(GfxBufferKind kind)
    {
        ++createdBuffers;
        return new MemoryBuffer(kind);
    }
};
