#pragma once
// A device for the drawing helpers' tests and benchmarks: the null device that keeps what reached
// it (each DrawBuffers call with its ranges, streams and the world matrix in effect, the property
// sheets applied, winding switches, procedural draws, clears and immediate quads, transient
// geometry draws with their ranges). With `recording` off it only counts draws and chunk draws and
// keeps nothing, which is the benchmarks' no-op device.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/ChunkedDynamicGeometry.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mesh/DynamicGeometry.h"

#include <array>
#include <cstring>
#include <memory>
#include <vector>

inline Matrix4x4f TranslationMatrix(float x, float y, float z)
{
    Matrix4x4f m = Matrix4x4f::kIdentity;
    m.Get(0, 3) = x;
    m.Get(1, 3) = y;
    m.Get(2, 3) = z;
    return m;
}

struct RecordedDraw
{
    GfxBuffer* indexBuffer;
    std::vector<VertexStream> streams;
    std::vector<DrawBuffersRange> ranges;
    VertexDeclaration* declaration;
    const void* channels;
    Matrix4x4f worldMatrix;
    // The channel mask the pointer held at the draw (all bits without one).
    uint32_t channelMask;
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
    std::array<float, 3> normal;
};

struct RecordedImmediate
{
    int primitive;
    const void* channels;
    std::vector<RecordedImmediateVertex> vertices;
    bool ended;
    Matrix4x4f view;
    Matrix4x4f projection;
    bool wireframe = false;
};

struct RecordedClear
{
    uint32_t flags;
    std::array<float, 4> color;
    float depth;
    int stencil;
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
            ++m_Device.chunkDrawCount;
            if (m_Device.recording)
                m_Device.chunkDraws.push_back(
                    RecordedChunkDraw{handle, channels, channelMask,
                                      std::vector<DynamicGeometryRange>(ranges, ranges + rangeCount)});
        }

    private:
        DrawRecordingDevice& m_Device;
    };

    // A device of the OpenGL Core type, so that shaders loaded while it is current take their
    // OpenGL programs.
    DrawRecordingDevice()
    {
        m_Renderer = kGfxRendererOpenGLCore;
        target.width = 64;
        target.height = 64;
        target.colorSurface = 1;
    }
    ~DrawRecordingDevice() override { DestroyDynamicGeometry(); }

    // States are kept by description; the handles are the stored copies. Shaders keep their state
    // handles past one device (the clear shader is found once), so the copies outlive the devices.
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override
    {
        static std::vector<std::unique_ptr<GfxBlendState>> states;
        states.push_back(std::make_unique<GfxBlendState>(state));
        return reinterpret_cast<DeviceBlendState*>(states.back().get());
    }
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override
    {
        static std::vector<std::unique_ptr<GfxDepthState>> states;
        states.push_back(std::make_unique<GfxDepthState>(state));
        return reinterpret_cast<DeviceDepthState*>(states.back().get());
    }
    void SetBlendState(const DeviceBlendState* state) override
    {
        blendState = reinterpret_cast<const GfxBlendState*>(state);
    }
    void SetDepthState(const DeviceDepthState* state) override
    {
        depthState = reinterpret_cast<const GfxDepthState*>(state);
    }
    void Clear(uint32_t flags, const float* color, float depth, int stencil) override
    {
        clears.push_back(RecordedClear{flags, {color[0], color[1], color[2], color[3]}, depth, stencil});
    }
    void SetViewport(const GfxRectInt& rect) override { viewport = rect; }
    GfxRectInt GetViewport() const override { return viewport; }
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override
    {
        return index == 0 ? const_cast<RenderSurfaceBase*>(&target) : nullptr;
    }
    void SetRenderTargetsPlatform(const RenderTargetSetup& setup) override { targetSetups.push_back(setup); }
    void SetWireframe(bool wire) override { wireframe = wire; wireframeHistory.push_back(wire); }
    bool GetWireframe() const override { return wireframe; }
    void SetViewMatrix(const Matrix4x4f& matrix) override { GfxDevice::SetViewMatrix(matrix); }
    void SetProjectionMatrix(const Matrix4x4f& matrix) override { GfxDevice::SetProjectionMatrix(matrix); }
    const Matrix4x4f& GetViewMatrix() const override { return GfxDevice::GetViewMatrix(); }
    const Matrix4x4f& GetProjectionMatrix() const override { return GfxDevice::GetProjectionMatrix(); }

    // Immediate mode as one record per begin/end pair, with the matrices in effect at its end.
    void ImmediateBegin(int primitive, const void* channels) override
    {
        immediate.push_back(RecordedImmediate{primitive, channels, {}, false, Matrix4x4f::kIdentity, Matrix4x4f::kIdentity});
    }
    void ImmediateColor(float r, float g, float b, float a) override { m_Color = {r, g, b, a}; }
    void ImmediateTexCoordAll(float x, float y, float z) override { m_TexCoord = {x, y, z}; }
    void ImmediateNormal(float x, float y, float z) override { m_Normal = {x, y, z}; }
    void ImmediateVertex(float x, float y, float z) override
    {
        if (!immediate.empty())
            immediate.back().vertices.push_back(RecordedImmediateVertex{{x, y, z}, m_Color, m_TexCoord, m_Normal});
    }
    void ImmediateEnd() override
    {
        if (immediate.empty())
            return;
        immediate.back().ended = true;
        immediate.back().view = GetViewMatrix();
        immediate.back().projection = GetProjectionMatrix();
        immediate.back().wireframe = wireframe;
    }

    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStream* streams, int streamCount, const DrawBuffersRange* ranges,
                     int rangeCount, VertexDeclaration* declaration, const void* channels) override
    {
        ++drawCount;
        if (!recording)
            return;
        draws.push_back(RecordedDraw{indexBuffer, std::vector<VertexStream>(streams, streams + streamCount),
                                     std::vector<DrawBuffersRange>(ranges, ranges + rangeCount), declaration, channels,
                                     GetWorldMatrix(),
                                     channels != nullptr ? *static_cast<const uint32_t*>(channels) : ~0u});
    }
    // The null device keeps no world matrix; the base class's does.
    void SetWorldMatrix(const Matrix4x4f& matrix) override { GfxDevice::SetWorldMatrix(matrix); }
    const Matrix4x4f& GetWorldMatrix() const override { return GfxDevice::GetWorldMatrix(); }
    void SetShaderPropertiesShared(const ShaderPropertySheet& sheet) override
    {
        if (recording)
            appliedSheets.push_back(&sheet);
    }
    void SetBackfaceMode(bool mirrored) override
    {
        if (recording)
            backfaceModes.push_back(mirrored);
    }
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
    const GfxBlendState* blendState = nullptr;
    const GfxDepthState* depthState = nullptr;
    GfxRectInt viewport = {0, 0, 64, 64};
    RenderSurfaceBase target = {};
    bool wireframe = false;
    std::vector<bool> wireframeHistory;
    std::vector<RecordedClear> clears;
    std::vector<RecordedImmediate> immediate;
    std::vector<RenderTargetSetup> targetSetups;
    size_t drawCount = 0;
    std::vector<RecordedDraw> draws;
    std::vector<const ShaderPropertySheet*> appliedSheets;
    std::vector<bool> backfaceModes;
    std::vector<RecordedProceduralDraw> procedural;
    std::vector<RecordedChunkDraw> chunkDraws;
    size_t chunkDrawCount = 0;

private:
    std::array<float, 4> m_Color = {1, 1, 1, 1};
    std::array<float, 3> m_TexCoord = {0, 0, 0};
    std::array<float, 3> m_Normal = {0, 0, 0};
};
