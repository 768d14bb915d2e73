#pragma once
// Test support: transient geometry kept in plain vectors of GUI texture vertices, refused when
// asked to fail, with every chunk draw recorded; and a device (over the null device, or another
// test device) whose transient geometry it is.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/GUITextureGeometry.h"
#include "Runtime/Mesh/DynamicGeometry.h"

#include <algorithm>
#include <cstdint>
#include <vector>

class ScratchGeometry : public DynamicGeometry
{
public:
    struct Draw
    {
        const void* vertices;
        uint32_t channelMask;
        bool withChannels;
        bool withDeclaration;
    };

    ScratchGeometry() : DynamicGeometry(false) {}
    bool BeginWrite(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int primitiveType,
                    DynamicGeometryChunk& handle) override
    {
        ++begins;
        if (refuse)
        {
            handle.vertices = nullptr;
            handle.indices = nullptr;
            return false;
        }
        this->stride = stride;
        topology = primitiveType;
        vertices.assign(maxVertices, GUITextureVertex{-1, -1, -1, 0, -1, -1});
        indices.assign(maxIndices, 0xFFFF);
        handle.vertices = vertices.data();
        handle.indices = indices.data();
        return true;
    }
    void EndWrite(DynamicGeometryChunk&, uint32_t vertexCount, uint32_t indexCount) override
    {
        endVertices = vertexCount;
        endIndices = indexCount;
        ++ends;
        blocks.emplace_back(vertices.begin(), vertices.begin() + std::min<size_t>(vertexCount, vertices.size()));
    }
    void DrawChunk(const DynamicGeometryChunk& handle, const void* channelAssigns, uint32_t channelMask,
                   VertexDeclaration* declaration, const DynamicGeometryRange*, int) override
    {
        draws.push_back(Draw{handle.vertices, channelMask, channelAssigns != nullptr, declaration != nullptr});
    }

    bool refuse = false;
    int begins = 0;
    int ends = 0;
    uint32_t stride = 0;
    int topology = -1;
    uint32_t endVertices = 0;
    uint32_t endIndices = 0;
    std::vector<GUITextureVertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<Draw> draws;
    // The vertices of every block ended, in order.
    std::vector<std::vector<GUITextureVertex>> blocks;

protected:
    // Begin, end and draw are replaced whole: nothing reaches the base's memory hooks.
    void* AllocateVertices(uint32_t, const DynamicGeometryChunk&) override { return nullptr; }
    void* AllocateIndices(uint32_t, const DynamicGeometryChunk&) override { return nullptr; }
    void DrawRanges(const DynamicGeometryChunk&, const void*, uint32_t, VertexDeclaration*, DrawBuffersRange*, int,
                    uint32_t) override
    {
    }
    void CommitChunk(const DynamicGeometryChunk&, uint32_t, uint32_t) override {}
};

template<class BaseDevice>
class ScratchGeometryDeviceOf : public BaseDevice
{
public:
    DynamicGeometry* CreateDynamicGeometry() override { return ZANTH_NEW(ScratchGeometry, kMemDynamicGeometry)(); }
    ~ScratchGeometryDeviceOf() override { this->DestroyDynamicGeometry(); }
    ScratchGeometry& Geometry() { return *static_cast<ScratchGeometry*>(this->GetDynamicGeometry()); }
};

typedef ScratchGeometryDeviceOf<NullGfxDevice> ScratchGeometryDevice;
