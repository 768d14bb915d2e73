#pragma once
// A device for the drawing helpers' tests and benchmarks: the null device that keeps what reached
// it (each DrawBuffers call with its ranges, streams and the world matrix in effect, the property
// sheets applied, winding switches, procedural draws, clears and immediate quads, transient
// geometry draws with their ranges). With `recording` off it only counts draws, which is the
// benchmarks' no-op device.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/ChunkedDynamicGeometry.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/DynamicGeometry.h"

#include <array>
#include <cstring>
#include <vector>

struct RecordedDraw
{
    GfxBuffer* indexBuffer;
    std::vector<VertexStream> streams;
    std::vector<DrawBuffersRange> ranges;
    VertexDeclaration* declaration;
    const void* channels;
    Matrix4x4f worldMatrix;
};

struct RecordedChunkDraw
{
    DynamicGeometryChunk handle;
    const void* channels;
    uint32_t channelMask;
    std::vector<DynamicGeometryRange> ranges;
};

struct RecordedImmediateVertex
{
    std::array<float, 3> position;
    std::array<float, 4> color;
    std::array<float, 3> texCoord;
};

struct RecordedProceduralDraw
{
    int kind; // 0 plain, 1 indexed, 2 indirect, 3 indexed indirect
    int topology;
    int count;
    int instances;
};

class DrawRecordingDevice : public NullGfxDevice
{
public:
    class RecordingGeometry : public ChunkedDynamicGeometry
    {
    public:
        explicit RecordingGeometry(DrawRecordingDevice& device)
            : ChunkedDynamicGeometry(&device, false, kModeExact, 0, 0), m_Device(device)
        {
        }
        void DrawChunk(const DynamicGeometryChunk& handle, const void* channels, uint32_t channelMask, VertexDeclaration*,
                       const DynamicGeometryRange* ranges, int rangeCount) override
        {
            m_Device.chunkDraws.push_back(
                RecordedChunkDraw{handle, channels, channelMask, std::vector<DynamicGeometryRange>(ranges, ranges + rangeCount)});
        }

    private:
        DrawRecordingDevice& m_Device;
    };

    ~DrawRecordingDevice() override { DestroyDynamicGeometry(); }

    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStream* streams, int streamCount, const DrawBuffersRange* ranges,
                     int rangeCount, VertexDeclaration* declaration, const void* channels) override
    {
        ++drawCount;
        if (!recording)
            return;
        draws.push_back(RecordedDraw{indexBuffer, std::vector<VertexStream>(streams, streams + streamCount),
                                     std::vector<DrawBuffersRange>(ranges, ranges + rangeCount), declaration, channels,
                                     GetWorldMatrix()});
    }
    // The null device keeps no world matrix; the base class's does.
    void SetWorldMatrix(const Matrix4x4f& matrix) override { GfxDevice::SetWorldMatrix(matrix); }
    const Matrix4x4f& GetWorldMatrix() const override { return GfxDevice::GetWorldMatrix(); }
    void SetShaderPropertiesShared(const ShaderPropertySheet& sheet) override { appliedSheets.push_back(&sheet); }
    void SetBackfaceMode(bool mirrored) override { backfaceModes.push_back(mirrored); }
    void DrawProcedural(int topology, int vertexCount, int instanceCount) override
    {
        procedural.push_back({0, topology, vertexCount, instanceCount});
    }
    void DrawProceduralIndexed(int topology, GfxBuffer*, int indexCount, int instanceCount) override
    {
        procedural.push_back({1, topology, indexCount, instanceCount});
    }
    void DrawProceduralIndirect(int topology, ComputeBufferID buffer, uint32_t offset) override
    {
        procedural.push_back({2, topology, static_cast<int>(buffer), static_cast<int>(offset)});
    }
    void DrawProceduralIndexedIndirect(int topology, GfxBuffer*, ComputeBufferID buffer, uint32_t offset) override
    {
        procedural.push_back({3, topology, static_cast<int>(buffer), static_cast<int>(offset)});
    }
    DynamicGeometry* CreateDynamicGeometry() override
    {
        return ZANTH_NEW(RecordingGeometry, kMemDynamicGeometry)(*this);
    }

    bool recording = true;
    size_t drawCount = 0;
    std::vector<RecordedDraw> draws;
    std::vector<const ShaderPropertySheet*> appliedSheets;
    std::vector<bool> backfaceModes;
    std::vector<RecordedProceduralDraw> procedural;
    std::vector<RecordedChunkDraw> chunkDraws;
};
