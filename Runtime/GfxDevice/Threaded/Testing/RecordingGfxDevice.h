#pragma once
// A real device for the device-client tests: every operation the client forwards or replays is
// appended to a log as one line of text, with the objects the device made named by its own
// counters ("buffer3", "surface2") and bulk data by a checksum, so that the logs of the same calls
// made directly, through a client without thread and through the render thread compare equal.
// Ownership hand-overs are counted apart from the log (they differ between the paths by design).
// Installed for device type 17 through the OpenGL device factory seam.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/ChunkedDynamicGeometry.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Shaders/ComputeShaderData.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

class RecordingGfxDevice : public NullGfxDevice
{
public:
    struct RecordedBuffer : GfxBuffer
    {
        explicit RecordedBuffer(GfxBufferKind kind, int identity) : GfxBuffer(kind), id(identity) {}
        int id;
        std::vector<uint8_t> bytes;
    };
    struct RecordedSurface
    {
        RenderSurfaceBase base;
        int id;
    };
    struct RecordedObject
    {
        int id;
    };

    // Binds resolved pass values (SetShaders), as a device a render thread owns does.
    RecordingGfxDevice()
    {
        m_Renderer = kGfxRendererOpenGLCore;
        m_Threadable = true;
    }
    ~RecordingGfxDevice() override
    {
        // The transient geometry's chunks are this device's buffers.
        EndAllGeometryJobs();
        DestroyDynamicGeometry();
        for (RecordedObject* object : m_Objects)
            delete object;
        destroyedOnThread = std::this_thread::get_id();
        if (destroyedFlag != nullptr)
            destroyedFlag->store(true);
        if (onDestroyed)
            onDestroyed();
    }

    // --- What the tests read ---
    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Lines;
    }
    size_t LineCount() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Lines.size();
    }
    int CountLines(const std::string& prefix) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        int count = 0;
        for (const std::string& line : m_Lines)
            count += line.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        return count;
    }

    std::atomic<bool> destroysVariants{false};
    std::thread::id variantDestroyedOn;
    std::atomic<int> presents{0};
    std::atomic<int> acquires{0};
    std::atomic<int> releases{0};
    std::atomic<int> contextActivations{0};
    // Spin iterations per present, to make the device slower than its caller.
    int presentWork = 0;
    std::atomic<bool>* destroyedFlag = nullptr;
    // Called by the destructor, after the render thread that owned the device has been joined.
    std::function<void()> onDestroyed;
    std::thread::id destroyedOnThread;
    std::thread::id lastCallThread;
    std::thread::id programThread;
    // The thread holding the device's context: its maker until released, then the last thread
    // that acquired it (none between a release and the next acquire).
    std::atomic<std::thread::id> contextThread{std::this_thread::get_id()};
    // Programs made by a thread that did not hold the context.
    std::atomic<int> programsMadeWithoutContext{0};
    // Refuses every compute program, as a driver refuses a kernel it cannot compile.
    bool refusesComputePrograms = false;

    static uint32_t Checksum(const void* data, size_t size)
    {
        if (data == nullptr)
            return 0;
        uint32_t hash = 2166136261u;
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ bytes[i]) * 16777619u;
        return hash;
    }

    // --- The device ---
    void ActivateGraphicsContext(int) override { ++contextActivations; }
    void AcquireThreadOwnership() override
    {
        ++acquires;
        contextThread = std::this_thread::get_id();
    }
    void ReleaseThreadOwnership() override
    {
        ++releases;
        contextThread = std::thread::id();
    }

    void InvalidateState() override { Log("InvalidateState"); }
    void SetMaxBufferedFrames(int frames) override { Log("SetMaxBufferedFrames %d", frames); }
    void Clear(uint32_t flags, const float* c, float depth, int stencil) override
    {
        Log("Clear %u %g %g %g %g %g %d", flags, c[0], c[1], c[2], c[3], depth, stencil);
    }
    void SetInvertProjectionMatrix(bool invert) override { Log("SetInvertProjectionMatrix %d", invert); }
    void RenderTargetBarrier() override { Log("RenderTargetBarrier"); }

    DeviceBlendState* CreateBlendState(const GfxBlendState& s) override
    {
        return reinterpret_cast<DeviceBlendState*>(InternedObject("CreateBlendState", Checksum(&s, sizeof(s))));
    }
    DeviceDepthState* CreateDepthState(const GfxDepthState& s) override
    {
        return reinterpret_cast<DeviceDepthState*>(InternedObject("CreateDepthState", Checksum(&s, sizeof(s))));
    }
    DeviceStencilState* CreateStencilState(const GfxStencilState& s) override
    {
        return reinterpret_cast<DeviceStencilState*>(InternedObject("CreateStencilState", Checksum(&s, sizeof(s))));
    }
    DeviceRasterState* CreateRasterState(const GfxRasterState& s) override
    {
        return reinterpret_cast<DeviceRasterState*>(InternedObject("CreateRasterState", Checksum(&s, sizeof(s))));
    }
    void SetBlendState(const DeviceBlendState* s) override { Log("SetBlendState %s", ObjectName(s).c_str()); }
    void SetRasterState(const DeviceRasterState* s) override { Log("SetRasterState %s", ObjectName(s).c_str()); }
    void SetDepthState(const DeviceDepthState* s) override { Log("SetDepthState %s", ObjectName(s).c_str()); }
    void SetStencilState(const DeviceStencilState* s, int ref) override
    {
        Log("SetStencilState %s %d", ObjectName(s).c_str(), ref);
    }
    void SetSRGBWrite(bool enable) override { Log("SetSRGBWrite %d", enable); }
    void SetUserBackfaceMode(bool enable) override { Log("SetUserBackfaceMode %d", enable); }
    void SetForceCullMode(int mode) override { Log("SetForceCullMode %d", mode); }
    void SetWireframe(bool wire) override { Log("SetWireframe %d", wire); }

    void SetWorldMatrix(const Matrix4x4f& m) override { Log("SetWorldMatrix %08x", Checksum(&m, sizeof(m))); }
    void SetViewMatrix(const Matrix4x4f& m) override { Log("SetViewMatrix %08x", Checksum(&m, sizeof(m))); }
    void SetProjectionMatrix(const Matrix4x4f& m) override
    {
        Log("SetProjectionMatrix %08x", Checksum(&m, sizeof(m)));
    }
    void UpdateViewProjectionMatrix() override { Log("UpdateViewProjectionMatrix"); }
    void SetBackfaceMode(bool mirrored) override { Log("SetBackfaceMode %d", mirrored); }
    void SetViewport(const GfxRectInt& r) override { Log("SetViewport %d %d %d %d", r.x, r.y, r.width, r.height); }
    void SetScissorRect(const GfxRectInt& r) override
    {
        Log("SetScissorRect %d %d %d %d", r.x, r.y, r.width, r.height);
    }
    void DisableScissor() override { Log("DisableScissor"); }

    void SetTextures(int stage, int count, const GfxTextureBinding* t) override
    {
        Log("SetTextures %d %d %08x", stage, count, Checksum(t, sizeof(GfxTextureBinding) * static_cast<size_t>(count)));
    }
    void SetTextureParams(TextureID t, int dim, int filter, int wrap, int aniso, float bias, bool mips, int space,
                          int compare) override
    {
        Log("SetTextureParams %u %d %d %d %d %g %d %d %d", t, dim, filter, wrap, aniso, bias, mips, space, compare);
    }
    void UpdateConstantBuffer(int id, int size, const void* data) override
    {
        Log("UpdateConstantBuffer %d %d %08x", id, size, Checksum(data, static_cast<size_t>(size)));
    }

    GfxBuffer* CreateIndexBuffer() override { return NewBuffer(kGfxBufferIndex, "CreateIndexBuffer"); }
    GfxBuffer* CreateVertexBuffer() override { return NewBuffer(kGfxBufferVertex, "CreateVertexBuffer"); }
    void UpdateBuffer(GfxBuffer* b, int usage, int mode, int size, const void* data, uint32_t flags) override
    {
        RecordedBuffer* buffer = static_cast<RecordedBuffer*>(b);
        Log("UpdateBuffer %s %d %d %d %08x %u", BufferName(b).c_str(), usage, mode, size,
            Checksum(data, static_cast<size_t>(size)), flags);
        if (buffer == nullptr)
            return;
        buffer->m_Size = static_cast<uint32_t>(size);
        buffer->bytes.assign(static_cast<size_t>(size), 0);
        if (data != nullptr && size > 0)
            memcpy(buffer->bytes.data(), data, static_cast<size_t>(size));
    }
    void* BeginBufferWrite(GfxBuffer* b, size_t offset, size_t size) override
    {
        Log("BeginBufferWrite %s %zu %zu", BufferName(b).c_str(), offset, size);
        RecordedBuffer* buffer = static_cast<RecordedBuffer*>(b);
        if (buffer == nullptr || offset + size > buffer->bytes.size())
            return nullptr;
        m_WriteBuffer = buffer;
        m_WriteOffset = offset;
        return buffer->bytes.data() + offset;
    }
    void EndBufferWrite(GfxBuffer* b, size_t written) override
    {
        RecordedBuffer* buffer = static_cast<RecordedBuffer*>(b);
        Log("EndBufferWrite %s %zu %08x", BufferName(b).c_str(), written,
            buffer != nullptr ? Checksum(buffer->bytes.data() + m_WriteOffset, written) : 0u);
    }
    void DeleteBuffer(GfxBuffer* b) override
    {
        Log("DeleteBuffer %s", BufferName(b).c_str());
        delete static_cast<RecordedBuffer*>(b);
    }
    VertexDeclaration* GetVertexDeclaration(const void* layout) override
    {
        return reinterpret_cast<VertexDeclaration*>(InternedObject("GetVertexDeclaration", Checksum(layout, 32)));
    }
    void DrawBuffers(GfxBuffer* index, const VertexStream* streams, int streamCount, const DrawBuffersRange* ranges,
                     int rangeCount, VertexDeclaration* declaration, const void* channels) override
    {
        std::string text = "DrawBuffers " + BufferName(index);
        for (int i = 0; i < streamCount; ++i)
            text += " " + BufferName(streams[i].buffer) + "/" + std::to_string(streams[i].stride);
        // No channel word (the program's channels) is told apart from a word of 0 (no channels).
        std::string channelText = "none";
        if (channels != nullptr)
        {
            uint32_t channelWord = 0;
            memcpy(&channelWord, channels, 4);
            channelText = std::to_string(channelWord);
        }
        Log("%s %d %08x %s %s", text.c_str(), rangeCount,
            Checksum(ranges, sizeof(DrawBuffersRange) * static_cast<size_t>(rangeCount)),
            ObjectName(declaration).c_str(), channelText.c_str());
    }
    void AddSetPassCall() override { Log("AddSetPassCall"); }

    // The transient geometry is the chunked one in exact mode; its draws are logged as one line:
    // stride, vertex count and checksum, index count and checksum, topology, declaration and channel
    // word, read back from the chunks the piece was written to.
    class RecordingDynamicGeometry : public ChunkedDynamicGeometry
    {
    public:
        explicit RecordingDynamicGeometry(RecordingGfxDevice* device)
            : ChunkedDynamicGeometry(device, false, kModeExact, 0, 0), m_Recorder(device)
        {
        }

    protected:
        void DrawRanges(const DynamicGeometryChunk& handle, const void* channels, uint32_t, VertexDeclaration* declaration,
                        DrawBuffersRange* records, int recordCount, uint32_t stride) override
        {
            const auto* record = static_cast<const ChunkedDynamicGeometryRecord*>(GetChunkInfo(handle, false));
            const auto* vertices = static_cast<const RecordedBuffer*>(record->vertexBuffer);
            const auto* indices = static_cast<const RecordedBuffer*>(record->indexBuffer);
            for (int i = 0; i < recordCount; ++i)
            {
                const DrawBuffersRange& range = records[i];
                const uint32_t first = indices != nullptr ? range.baseVertex : range.firstVertex;
                uint32_t channelWord = 0;
                if (channels != nullptr)
                    memcpy(&channelWord, channels, 4);
                // A range may reach past what the recorded buffer holds: only the bytes it holds count.
                const auto held = [](const RecordedBuffer* buffer, size_t start, size_t size) {
                    const size_t total = buffer != nullptr ? buffer->bytes.size() : 0;
                    return start >= total ? size_t(0) : std::min(size, total - start);
                };
                const size_t vertexStart = record->vertexByteOffset + static_cast<size_t>(first) * stride;
                const size_t indexStart = indices != nullptr ? record->indexByteOffset + range.firstIndexByte : 0;
                const uint8_t* vertexBytes = vertices->bytes.data() + vertexStart;
                const uint8_t* indexBytes = indices != nullptr ? indices->bytes.data() + indexStart : nullptr;
                m_Recorder->Log("DrawDynamicGeometry %u %u %08x %u %08x %d %s %d %u", stride, range.vertexCount,
                                Checksum(vertexBytes, held(vertices, vertexStart, static_cast<size_t>(stride) * range.vertexCount)),
                                range.indexCount, Checksum(indexBytes, held(indices, indexStart, range.indexCount * sizeof(uint16_t))),
                                range.topology, ObjectName(declaration).c_str(), channels != nullptr, channelWord);
            }
        }

    private:
        RecordingGfxDevice* m_Recorder;
    };
    DynamicGeometry* CreateDynamicGeometry() override
    {
        return ZANTH_NEW(RecordingDynamicGeometry, kMemDynamicGeometry)(this);
    }

    GPUSkinningInfo* CreateGPUSkinningInfo() override
    {
        return reinterpret_cast<GPUSkinningInfo*>(NewObject("CreateGPUSkinningInfo", 0));
    }
    void DeleteGPUSkinningInfo(GPUSkinningInfo* info) override
    {
        Log("DeleteGPUSkinningInfo %s", ObjectName(info).c_str());
    }
    void UpdateSkinBonePoses(GPUSkinningInfo* info, const Matrix4x4f* bones, int count) override
    {
        Log("UpdateSkinBonePoses %s %d %08x", ObjectName(info).c_str(), count,
            Checksum(bones, sizeof(Matrix4x4f) * static_cast<size_t>(count)));
    }
    void SkinOnGPU(const VertexStream& source, GfxBuffer* sourceBuffer, GPUSkinningInfo* info, GfxBuffer* destination,
                   int vertexCount, int bonesPerVertex, int channelMask, bool last) override
    {
        Log("SkinOnGPU %s/%u %s %s %s %d %d %d %d", BufferName(source.buffer).c_str(), source.stride,
            BufferName(sourceBuffer).c_str(), ObjectName(info).c_str(), BufferName(destination).c_str(), vertexCount,
            bonesPerVertex, channelMask, last);
    }

    void ResolveColorSurface(RenderSurfaceHandle a, RenderSurfaceHandle b) override
    {
        Log("ResolveColorSurface %s %s", SurfaceName(a).c_str(), SurfaceName(b).c_str());
    }
    void ResolveDepthIntoTexture(RenderSurfaceHandle a, RenderSurfaceHandle b) override
    {
        Log("ResolveDepthIntoTexture %s %s", SurfaceName(a).c_str(), SurfaceName(b).c_str());
    }
    void DiscardContents(RenderSurfaceHandle& s) override { Log("DiscardContents %s", SurfaceName(s).c_str()); }
    void SetBackBufferColorDepthSurface(RenderSurfaceBase* c, RenderSurfaceBase* d) override
    {
        Log("SetBackBufferColorDepthSurface %s %s", SurfaceName(c).c_str(), SurfaceName(d).c_str());
    }
    int RenderSurfaceStructSize(bool) const override { return static_cast<int>(sizeof(RecordedSurface)); }
    RenderSurfaceBase* AllocRenderSurface(bool color) override
    {
        if (refusesSurfaces.load())
        {
            Log("AllocRenderSurface %d -> null", color);
            return nullptr;
        }
        RenderSurfaceBase* surface = GfxDevice::AllocRenderSurface(color);
        reinterpret_cast<RecordedSurface*>(surface)->id = ++m_NextSurface;
        Log("AllocRenderSurface %d -> %s", color, SurfaceName(surface).c_str());
        return surface;
    }
    void DeallocRenderSurface(RenderSurfaceBase* s) override
    {
        Log("DeallocRenderSurface %s", SurfaceName(s).c_str());
        GfxDevice::DeallocRenderSurface(s);
    }
    bool CreateColorSurfacePlatform(RenderSurfaceBase* s, int format) override
    {
        Log("CreateColorSurfacePlatform %s %d %dx%d %u", SurfaceName(s).c_str(), format, s->width, s->height, s->textureID);
        return format != failingFormat;
    }
    bool CreateDepthSurfacePlatform(RenderSurfaceBase* s, int format) override
    {
        Log("CreateDepthSurfacePlatform %s %d %dx%d", SurfaceName(s).c_str(), format, s->width, s->height);
        return format != failingFormat;
    }
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* s) override
    {
        Log("DestroyRenderSurfacePlatform %s", SurfaceName(s).c_str());
    }
    void CopyRenderSurfaceDesc(RenderSurfaceBase* d, const RenderSurfaceBase* s) override
    {
        Log("CopyRenderSurfaceDesc %s %s", SurfaceName(d).c_str(), SurfaceName(s).c_str());
        const int id = reinterpret_cast<RecordedSurface*>(d)->id;
        memcpy(d, s, sizeof(RenderSurfaceBase));
        reinterpret_cast<RecordedSurface*>(d)->id = id;
    }
    void AliasRenderSurfacePlatform(RenderSurfaceBase* a, TextureID source) override
    {
        Log("AliasRenderSurfacePlatform %s %u %u", SurfaceName(a).c_str(), a->textureID, source);
    }
    void SetSurfaceFlags(RenderSurfaceHandle s, uint32_t set, uint32_t clear) override
    {
        Log("SetSurfaceFlags %s %u %u", SurfaceName(s).c_str(), set, clear);
    }
    void GenerateMips(RenderSurfaceHandle s) override { Log("GenerateMips %s", SurfaceName(s).c_str()); }
    void GrabIntoRenderTexture(RenderSurfaceHandle c, RenderSurfaceHandle d, int x, int y, int w, int h) override
    {
        Log("GrabIntoRenderTexture %s %s %d %d %d %d", SurfaceName(c).c_str(), SurfaceName(d).c_str(), x, y, w, h);
    }
    void AfterContextChanged(void* context) override { Log("AfterContextChanged %p", context); }
    void SetRenderTargetsPlatform(const RenderTargetSetup& setup) override
    {
        std::string text = "SetRenderTargets " + std::to_string(setup.colorCount);
        for (int i = 0; i < setup.colorCount && i < 8; ++i)
            text += " " + SurfaceName(setup.color[i]);
        text += " depth " + SurfaceName(setup.depth) + " mip " + std::to_string(setup.mipLevel) + " face " +
                std::to_string(setup.cubemapFace);
        Log("%s", text.c_str());
        NullGfxDevice::SetRenderTargetsPlatform(setup);
    }

    void UploadTexture2D(TextureID t, int dim, const uint8_t* data, int size, int w, int h, int format, int mips,
                         uint32_t flags, int word, int space) override
    {
        Log("UploadTexture2D %u %d %d %08x %d %d %d %d %u %d %d", t, dim, size, Checksum(data, static_cast<size_t>(size)),
            w, h, format, mips, flags, word, space);
    }
    void UploadTextureSubData2D(TextureID t, const uint8_t* data, int size, int mip, int x, int y, int w, int h,
                                int format, int space) override
    {
        Log("UploadTextureSubData2D %u %d %08x %d %d %d %d %d %d %d", t, size, Checksum(data, static_cast<size_t>(size)),
            mip, x, y, w, h, format, space);
    }
    void UploadTextureCube(TextureID t, const uint8_t* data, int size, int face, int edge, int format, int mips,
                           uint32_t flags, int space) override
    {
        Log("UploadTextureCube %u %d %08x %d %d %d %d %u %d", t, size, Checksum(data, static_cast<size_t>(size)), face,
            edge, format, mips, flags, space);
    }
    void UploadTexture3D(TextureID t, const uint8_t* data, int size, int w, int h, int d, int format, int mips,
                         uint32_t flags) override
    {
        Log("UploadTexture3D %u %d %08x %d %d %d %d %d %u", t, size, Checksum(data, static_cast<size_t>(size)), w, h, d,
            format, mips, flags);
    }
    void DeleteTexture(TextureID t) override { Log("DeleteTexture %u", t); }
    void UploadTexture2DArray(TextureID t, const uint8_t* data, int elementSize, int w, int h, int count, int format,
                              int mips, uint32_t flags, int space) override
    {
        Log("UploadTexture2DArray %u %08x %d %d %d %d %d %d %u %d", t,
            Checksum(data, static_cast<size_t>(elementSize) * static_cast<size_t>(count)), elementSize, w, h, count,
            format, mips, flags, space);
    }
    void UploadTextureCubeArray(TextureID t, const uint8_t* data, int face, int edge, int cubes, int format, int mips,
                                uint32_t flags, int space) override
    {
        Log("UploadTextureCubeArray %u %08x %d %d %d %d %d %u %d", t,
            Checksum(data, static_cast<size_t>(face) * 6 * static_cast<size_t>(cubes)), face, edge, cubes, format, mips,
            flags, space);
    }
    void CopyTexture(TextureID a, TextureID b) override { Log("CopyTexture %u %u", a, b); }
    void CopyTextureElement(TextureID a, int ae, int am, TextureID b, int be, int bm) override
    {
        Log("CopyTextureElement %u %d %d %u %d %d", a, ae, am, b, be, bm);
    }
    void CopyTextureRegion(TextureID a, int ae, int am, int ax, int ay, int w, int h, TextureID b, int be, int bm,
                           int bx, int by) override
    {
        Log("CopyTextureRegion %u %d %d %d %d %d %d %u %d %d %d %d", a, ae, am, ax, ay, w, h, b, be, bm, bx, by);
    }
    void CreateSparseTexture(TextureID t, int w, int h, int format, int mips, int space, int* tw, int* th) override
    {
        Log("CreateSparseTexture %u %d %d %d %d %d", t, w, h, format, mips, space);
        *tw = 128;
        *th = 64;
    }
    void UploadSparseTextureTile(TextureID t, int x, int y, int mip, const uint8_t* data, int size, int pitch) override
    {
        Log("UploadSparseTextureTile %u %d %d %d %08x %d %d", t, x, y, mip, Checksum(data, static_cast<size_t>(size)),
            size, pitch);
    }

    // A lost device: invalid until a recovery that succeeds (recovers).
    bool IsValidState() override { return valid.load(); }
    bool HandleInvalidState() override
    {
        Log("HandleInvalidState");
        if (recovers)
            valid.store(true);
        return recovers;
    }
    std::atomic<bool> valid{true};
    bool recovers = true;

    void BeginFrame() override
    {
        Log("BeginFrame");
        m_InsideFrame = true;
    }
    void EndFrame() override
    {
        Log("EndFrame");
        m_InsideFrame = false;
    }
    void PresentFrame() override
    {
        volatile int work = 0;
        for (int i = 0; i < presentWork; ++i)
            work = work + 1;
        Log("PresentFrame");
        presents.fetch_add(1);
    }
    void PresentFrameRegion(const GfxRectInt* r) override
    {
        if (r == nullptr)
        {
            PresentFrame();
            return;
        }
        Log("PresentFrameRegion %d %d %d %d", r->x, r->y, r->width, r->height);
        presents.fetch_add(1);
    }
    void EndDynamicGeometryFrame(int frame) override { Log("EndDynamicGeometryFrame %d", frame); }
    void Flush() override { Log("Flush"); }
    void FinishRendering() override { Log("FinishRendering"); }

    void ImmediateVertex(float x, float y, float z) override { Log("ImmediateVertex %g %g %g", x, y, z); }
    void ImmediateNormal(float x, float y, float z) override { Log("ImmediateNormal %g %g %g", x, y, z); }
    void ImmediateColor(float r, float g, float b, float a) override { Log("ImmediateColor %g %g %g %g", r, g, b, a); }
    void ImmediateTexCoordAll(float x, float y, float z) override { Log("ImmediateTexCoordAll %g %g %g", x, y, z); }
    void ImmediateTexCoord(int unit, float x, float y, float z) override
    {
        Log("ImmediateTexCoord %d %g %g %g", unit, x, y, z);
    }
    void ImmediateBegin(int type, const void* channels) override
    {
        uint32_t word = 0;
        if (channels != nullptr)
            memcpy(&word, channels, 4);
        Log("ImmediateBegin %d %d %u", type, channels != nullptr, word);
        m_ImmediateChannels = channels;
    }
    // The channel word read through the pointer ImmediateBegin was given, as a device drawing the
    // primitive at its end reads it.
    void ImmediateEnd() override
    {
        Log("ImmediateEnd");
        uint32_t word = 0;
        if (m_ImmediateChannels != nullptr)
            memcpy(&word, m_ImmediateChannels, 4);
        immediateEndChannels.push_back(word);
        m_ImmediateChannels = nullptr;
    }
    std::vector<uint32_t> immediateEndChannels;

    bool CaptureScreenshot(int l, int b, int w, int h, uint8_t* rgba) override
    {
        Log("CaptureScreenshot %d %d %d %d", l, b, w, h);
        for (int i = 0; i < w * h * 4; ++i)
            rgba[i] = static_cast<uint8_t>(i * 7 + 3);
        return w > 0;
    }
    bool ReadbackImage(ImageReference&, int l, int b, int w, int h, int dx, int dy) override
    {
        Log("ReadbackImage %d %d %d %d %d %d", l, b, w, h, dx, dy);
        return h > 0;
    }

    void BeginFrameStats() override { Log("BeginFrameStats"); }
    void SaveStats() override { Log("SaveStats"); }
    void RestoreStats() override { Log("RestoreStats"); }
    void SetGlobalDepthBias(float bias, float slope) override { Log("SetGlobalDepthBias %g %g", bias, slope); }
    void SetTextureName(TextureID t, const char* name) override { Log("SetTextureName %u '%s'", t, name); }
    void SetRenderSurfaceName(RenderSurfaceBase* s, const char* name) override
    {
        Log("SetRenderSurfaceName %s '%s'", SurfaceName(s).c_str(), name);
    }
    void SetBufferName(GfxBuffer* b, const char* name) override
    {
        Log("SetBufferName %s '%s'", BufferName(b).c_str(), name);
    }
    void SetGpuProgramName(GpuProgram* p, const char* name) override { Log("SetGpuProgramName %p '%s'", (void*)p, name); }
    void IssuePluginEvent(int id) override { Log("IssuePluginEvent %d", id); }
    void IssuePluginEventCallback(void (*callback)(int), int id) override
    {
        Log("IssuePluginEventCallback %d", id);
        if (callback != nullptr)
            callback(id);
    }
    intptr_t GetNativeTexturePointer(TextureID t) override
    {
        lastCallThread = std::this_thread::get_id();
        return static_cast<intptr_t>(t) * 16;
    }

    void SetComputeBufferData(ComputeBufferID b, const void* data, size_t size) override
    {
        Log("SetComputeBufferData %u %zu %08x", b, size, Checksum(data, size));
    }
    void GetComputeBufferData(ComputeBufferID b, void* destination, size_t size) override
    {
        Log("GetComputeBufferData %u %zu", b, size);
        for (size_t i = 0; i < size; ++i)
            static_cast<uint8_t*>(destination)[i] = static_cast<uint8_t>(b + i);
    }
    void SetComputeBufferCounterValue(ComputeBufferID b, uint32_t v) override
    {
        Log("SetComputeBufferCounterValue %u %u", b, v);
    }
    void CopyComputeBufferCount(ComputeBufferID a, ComputeBufferID b, uint32_t o) override
    {
        Log("CopyComputeBufferCount %u %u %u", a, b, o);
    }
    void SetRandomWriteTargetTexture(int i, TextureID t) override { Log("SetRandomWriteTargetTexture %d %u", i, t); }
    void SetRandomWriteTargetBuffer(int i, ComputeBufferID b) override { Log("SetRandomWriteTargetBuffer %d %u", i, b); }
    void ClearRandomWriteTargets() override { Log("ClearRandomWriteTargets"); }
    void CreateComputeBuffer(ComputeBufferID b, size_t count, size_t stride, uint32_t flags) override
    {
        Log("CreateComputeBuffer %u %zu %zu %u", b, count, stride, flags);
    }
    void DestroyComputeBuffer(ComputeBufferID b) override { Log("DestroyComputeBuffer %u", b); }
    // Compute programs are objects of the device; constant buffers are numbered from 500.
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t size) override
    {
        if (refusesComputePrograms)
        {
            Log("CreateComputeProgram %08x refused", Checksum(code, size));
            return ComputeProgramHandle{};
        }
        return ComputeProgramHandle{NewObject("CreateComputeProgram", Checksum(code, size))};
    }
    void DestroyComputeProgram(ComputeProgramHandle& p) override
    {
        Log("DestroyComputeProgram %s", ObjectName(static_cast<RecordedObject*>(p.object)).c_str());
        p = ComputeProgramHandle{};
    }
    // Answers as a device that reflected the program would: the kernel's work-group size, one more
    // constant buffer and one loose parameter, all derived from the kernel's name index.
    void ResolveComputeProgramResources(ComputeProgramHandle p, ComputeShaderKernel& kernel,
                                        dynamic_array<ComputeShaderCB>& constantBuffers,
                                        dynamic_array<ComputeShaderParam>& looseParams, bool resolved) override
    {
        kernel.threadGroupSize[0] = static_cast<uint32_t>(kernel.name.index + 1);
        constantBuffers.emplace_back().byteSize = kernel.name.index * 16;
        looseParams.emplace_back().offset = kernel.name.index + 2;
        Log("ResolveComputeProgramResources %s %d %zu %d", ObjectName(static_cast<RecordedObject*>(p.object)).c_str(),
            kernel.name.index, constantBuffers.size(), resolved ? 1 : 0);
    }
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeBufferID* out) override
    {
        std::string text = "CreateComputeConstantBuffers";
        for (int i = 0; i < count; ++i)
        {
            out[i] = static_cast<ComputeBufferID>(500 + m_NextConstantBuffer++);
            text += " " + std::to_string(sizes[i]) + "->" + std::to_string(out[i]);
        }
        Log("%s", text.c_str());
    }
    void DestroyComputeConstantBuffers(int count, const ComputeBufferID* buffers) override
    {
        std::string text = "DestroyComputeConstantBuffers";
        for (int i = 0; i < count; ++i)
            text += " " + std::to_string(buffers[i]);
        Log("%s", text.c_str());
    }
    void SetComputeUniform(ComputeProgramHandle p, const ComputeShaderParam& u, size_t size,
                           const void* data) override
    {
        Log("SetComputeUniform %s %d %d %d %d %d %d %zu %08x", ObjectName(static_cast<RecordedObject*>(p.object)).c_str(),
            u.name.index, u.type, u.offset, u.arraySize, u.colCount, u.rowCount, size, Checksum(data, size));
    }
    void UpdateComputeConstantBuffers(int count, const ComputeBufferID* buffers, uint32_t mask, size_t size,
                                      const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                      const int32_t* bindPoints) override
    {
        std::string text = "UpdateComputeConstantBuffers";
        for (int i = 0; i < count; ++i)
            text += " " + std::to_string(buffers[i]) + "/" + std::to_string(sizes[i]) + "/" +
                    std::to_string(offsets[i]) + "/" + std::to_string(bindPoints[i]);
        Log("%s %u %zu %08x", text.c_str(), mask, size, Checksum(data, size));
    }
    void SetComputeResources(const ComputeResourceSections& r) override
    {
        std::string text = "SetComputeResources";
        for (int i = 0; i < r.textureCount; ++i)
            text += " t" + std::to_string(r.textureIds[i]) + "/" + std::to_string(r.textureDimensions[i]) + "/" +
                    std::to_string(r.textureBindPoints[i]);
        for (int i = 0; i < r.builtinSamplerCount; ++i)
            text += " s" + std::to_string(r.builtinSamplers[i]);
        for (int i = 0; i < r.inBufferCount; ++i)
            text += " i" + std::to_string(r.inBufferIds[i]) + "/" + std::to_string(r.inBufferBindPoints[i]) + "/" +
                    std::to_string(r.inBufferCounters[i].bindpoint) + ":" + std::to_string(r.inBufferCounters[i].offset);
        for (int i = 0; i < r.outCount; ++i)
            text += " o" + std::to_string(r.outBufferIds[i]) + "/" + std::to_string(r.outTextureIds[i]) + "/" +
                    std::to_string(r.outTextureDimensions[i]) + "/" + std::to_string(r.outBindPoints[i]) + "/" +
                    std::to_string(r.outBufferCounters[i].bindpoint) + ":" + std::to_string(r.outBufferCounters[i].offset);
        Log("%s", text.c_str());
    }
    void SetComputeProgram(ComputeProgramHandle p) override
    {
        Log("SetComputeProgram %s", ObjectName(static_cast<RecordedObject*>(p.object)).c_str());
    }
    void DispatchComputeProgram(ComputeProgramHandle p, int x, int y, int z) override
    {
        Log("DispatchComputeProgram %s %d %d %d", ObjectName(static_cast<RecordedObject*>(p.object)).c_str(), x, y, z);
    }
    void DispatchComputeProgramIndirect(ComputeProgramHandle p, ComputeBufferID arguments, uint32_t offset) override
    {
        Log("DispatchComputeProgramIndirect %s %u %u", ObjectName(static_cast<RecordedObject*>(p.object)).c_str(),
            arguments, offset);
    }
    void DrawProcedural(int t, int v, int i) override { Log("DrawProcedural %d %d %d", t, v, i); }
    void DrawProceduralIndirect(int t, ComputeBufferID a, uint32_t o) override
    {
        Log("DrawProceduralIndirect %d %u %u", t, a, o);
    }
    void DrawProceduralIndexed(int t, GfxBuffer* b, int c, int i) override
    {
        Log("DrawProceduralIndexed %d %s %d %d", t, BufferName(b).c_str(), c, i);
    }
    void DrawProceduralIndexedIndirect(int t, GfxBuffer* b, ComputeBufferID a, uint32_t o) override
    {
        Log("DrawProceduralIndexedIndirect %d %s %u %u", t, BufferName(b).c_str(), a, o);
    }
    void SetStereoTarget(bool right) override { Log("SetStereoTarget %d", right); }
    void SetStereoMode(int mode) override { Log("SetStereoMode %d", mode); }
    void SetActiveDisplay(int display) override { Log("SetActiveDisplay %d", display); }

    // Sheets as their float properties; programs by their type and device word (the test's objects
    // stay the test's: nothing is destroyed here).
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
    {
        Log("SetShaderPropertiesCopied%s", SheetText(sheet).c_str());
    }
    void SetShaderPropertiesShared(const ShaderPropertySheet& sheet) override
    {
        Log("SetShaderPropertiesShared%s", SheetText(sheet).c_str());
    }
    // Per stage with a program: its position, device word, and the checksum of its prepared values.
    void SetShaders(GpuProgram* const programs[6], const GpuProgramParameters* const layouts[6],
                    const uint8_t* const values[6]) override
    {
        std::string text = "SetShaders";
        char entry[64];
        for (int stage = 0; stage < 6; ++stage)
        {
            if (programs[stage] == nullptr)
                continue;
            // The prepared size reserves 20 bytes per buffer parameter, of which 8 are written: the
            // checksum covers only written bytes.
            size_t size = 0;
            if (layouts[stage] != nullptr)
                size = static_cast<size_t>(layouts[stage]->GetPreparedSize()) -
                       12 * layouts[stage]->GetBufferParameters().size();
            snprintf(entry, sizeof(entry), " %d:%d:%08x", stage, programs[stage]->m_DeviceWord,
                     Checksum(values[stage], size));
            text += entry;
        }
        Log("%s", text.c_str());
    }
    // Only logs, unless destroysVariants: then the variant is destroyed (as a real device does) and
    // the thread it died on is kept.
    void DestroySubProgram(ShaderSubProgram* sub) override
    {
        Log("DestroySubProgram type %d", sub != nullptr ? sub->GetProgramType() : -1);
        if (!destroysVariants.load() || sub == nullptr)
            return;
        variantDestroyedOn = std::this_thread::get_id();
        ShaderSubProgram::Destroy(sub);
    }
    // A program named by its type and the checksum of its source (its device word); the thread that
    // made it is kept.
    GpuProgram* CreateGpuProgram(int type, const uint8_t* code, size_t size, GpuProgramCreateOutput&) override
    {
        programThread = std::this_thread::get_id();
        if (contextThread.load() != programThread)
            ++programsMadeWithoutContext;
        const uint32_t checksum = Checksum(code, size);
        Log("CreateGpuProgram %d %zu %08x", type, size, checksum);
        void* storage = AllocateOrEndProcess(sizeof(GpuProgram), alignof(GpuProgram), kMemGfxDevice, __FILE__, __LINE__);
        GpuProgram* program = new (storage) GpuProgram(kMemGfxDevice);
        program->m_DeviceWord = static_cast<int32_t>(checksum & 0x7fffffff);
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Programs.push_back(program);
        return program;
    }
    // Frees the programs this device made, as a real device does; others (the scripts' own) are only
    // logged.
    void DestroyGpuProgram(GpuProgram* program) override
    {
        Log("DestroyGpuProgram word %d", program != nullptr ? program->m_DeviceWord : -1);
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            auto made = std::find(m_Programs.begin(), m_Programs.end(), program);
            if (made == m_Programs.end())
                return;
            m_Programs.erase(made);
        }
        GpuProgram::Destroy(program);
    }
    void RegisterNativeTexture(TextureID t, intptr_t native, int dimension) override
    {
        Log("RegisterNativeTexture %u %lld %d", t, static_cast<long long>(native), dimension);
    }
    void UnregisterNativeTexture(TextureID t) override { Log("UnregisterNativeTexture %u", t); }
    void VRDeviceEvent(int event, int data) override { Log("VRDeviceEvent %d %d", event, data); }
    void AsyncUploadTimeSlice(int slice, int bufferSize, int resource) override
    {
        Log("AsyncUploadTimeSlice %d %d %d", slice, bufferSize, resource);
    }
    void AsyncUploadWait(TextureID t, const void* record, uint32_t word, int bufferSize) override
    {
        Log("AsyncUploadWait %u %08x %u %d", t, Checksum(record, record != nullptr ? 8 : 0), word, bufferSize);
    }

    // A format whose platform surface creation fails.
    int failingFormat = -1000;
    // Hands out no surface, as a device out of surface memory does.
    std::atomic<bool> refusesSurfaces{false};

    std::string SurfaceName(const RenderSurfaceBase* s)
    {
        if (s == nullptr)
            return "null";
        if (s == GetBackBufferColorSurface())
            return "backcolor";
        if (s == GetBackBufferDepthSurface())
            return "backdepth";
        return "surface" + std::to_string(reinterpret_cast<const RecordedSurface*>(s)->id);
    }

private:
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char text[512];
        va_list arguments;
        va_start(arguments, format);
        vsnprintf(text, sizeof(text), format, arguments);
        va_end(arguments);
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Lines.emplace_back(text);
    }
    // Devices intern state objects and declarations per description.
    RecordedObject* InternedObject(const char* what, uint32_t key)
    {
        const std::string name = std::string(what) + std::to_string(key);
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            for (const auto& entry : m_Interned)
            {
                if (entry.first == name)
                    return entry.second;
            }
        }
        RecordedObject* object = NewObject(what, key);
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Interned.emplace_back(name, object);
        return object;
    }
    RecordedObject* NewObject(const char* what, uint32_t key)
    {
        RecordedObject* object = new RecordedObject{++m_NextObject};
        m_Objects.push_back(object);
        Log("%s %08x -> object%d", what, key, object->id);
        return object;
    }
    template<class T>
    static std::string ObjectName(const T* object)
    {
        if (object == nullptr)
            return "null";
        return "object" + std::to_string(reinterpret_cast<const RecordedObject*>(object)->id);
    }
    GfxBuffer* NewBuffer(GfxBufferKind kind, const char* what)
    {
        RecordedBuffer* buffer = new RecordedBuffer(kind, ++m_NextBuffer);
        Log("%s -> %s", what, BufferName(buffer).c_str());
        return buffer;
    }
    static std::string SheetText(const ShaderPropertySheet& sheet)
    {
        std::string text;
        char entry[64];
        for (int i = 0; i < sheet.GetPropertyCount(); ++i)
        {
            snprintf(entry, sizeof(entry), " %d=%g", sheet.GetNameAt(i), sheet.GetFloatAt(i));
            text += entry;
        }
        return text;
    }
    static std::string BufferName(const GfxBuffer* buffer)
    {
        if (buffer == nullptr)
            return "null";
        return "buffer" + std::to_string(static_cast<const RecordedBuffer*>(buffer)->id);
    }

    mutable std::mutex m_Mutex;
    std::vector<std::string> m_Lines;
    std::vector<RecordedObject*> m_Objects;
    std::vector<GpuProgram*> m_Programs;
    std::vector<std::pair<std::string, RecordedObject*>> m_Interned;
    const void* m_ImmediateChannels = nullptr;
    int m_NextObject = 0;
    int m_NextBuffer = 0;
    int m_NextSurface = 0;
    int m_NextConstantBuffer = 0;
    RecordedBuffer* m_WriteBuffer = nullptr;
    size_t m_WriteOffset = 0;
};
