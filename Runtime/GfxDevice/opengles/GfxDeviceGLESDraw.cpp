// The OpenGL device's render-state slots over its state objects, its vertex and index buffers, vertex
// declarations and draws: the main draw with its vertex input, per-draw preparation and statistics,
// the procedural draws, and the dynamic geometry whose CPU chunks are uploaded to be drawn.

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLBuffers.h"
#include "Runtime/GfxDevice/opengles/Objects/GLDraw.h"
#include "Runtime/GfxDevice/opengles/GLSLProgram.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/GfxDevice/ChunkedDynamicGeometry.h"

#include <cstring>
#include <new>

namespace
{
const char kGeometryTopologyMessage[] =
    "The given primitive topology does not match with the topology expected by the geometry shader";
const char kIndirectDrawLabel[] = "DrawProceduralIndirect";
const char kIndirectIndexedDrawLabel[] = "DrawProceduralIndexedIndirect";

constexpr int kMaxStreams = kGLVertexChannelCount;
constexpr uint32_t kMappedVertexChunkBytes = 1048576;
constexpr uint32_t kMappedIndexChunkBytes = 65536;
constexpr int kObjectKindBuffer = 0;

GeometryBufferGLES* AsGeometryBuffer(GfxBuffer* buffer)
{
    return static_cast<GeometryBufferGLES*>(buffer);
}

uint32_t GLNameOf(GfxBuffer* buffer)
{
    return buffer != nullptr ? AsGeometryBuffer(buffer)->GetGLName() : 0;
}

uint32_t HighestVertexCount(const DrawBuffersRange* ranges, int rangeCount)
{
    uint32_t highest = 0;
    for (int i = 0; i < rangeCount; ++i)
        if (ranges[i].vertexCount > highest)
            highest = ranges[i].vertexCount;
    return highest;
}
} // namespace

// --- Life ---

void GfxDeviceGLES::InitDrawState(const GraphicsCaps& caps)
{
    m_StateObjects.Attach(m_StateCache, caps);
    // The cache's index-buffer binds and program changes raise their bits in the one word.
    m_StateCache.SetMatrixDirtyFlags(&m_RenderState.matrixDirtyFlags);
    // The pool's frame step tells the repeated draws of a new frame through the one word: of the
    // first device that draws from it (another's memos then leave its draws to the whole path).
    BufferPoolGLES* pool = GetBufferPool();
    if (pool != nullptr && pool->GetFrameFlags() == nullptr)
        pool->SetFrameFlags(&m_RenderState.matrixDirtyFlags);
    if (m_Declarations == nullptr)
        m_Declarations = ZANTH_NEW(GLVertexDeclarationCache, kMemGfxDevice)();
}

void GfxDeviceGLES::ResetDrawState()
{
    // GL's bindings are unknown now: the unit table forgets what it remembered.
    ResetTextureUnits();
    if (!m_StateObjects.IsAttached())
        return;
    m_StateObjects.ResetStateObjects();
    // GL's reset left the front face clockwise; the flags may say otherwise.
    m_StateObjects.ApplyFrontFace();
}

void GfxDeviceGLES::ReleaseDrawState()
{
    // Everything that holds pool buffers goes while the pool and the context are still there.
    EndAllGeometryJobs();
    DestroyDynamicGeometry();
    ReleaseImmediateAndDefaultBuffers();
    ForgetDrawMemo();
    BufferPoolGLES* pool = GetBufferPool();
    if (pool != nullptr && pool->GetFrameFlags() == &m_RenderState.matrixDirtyFlags)
        pool->SetFrameFlags(nullptr);
    // Buffers their owners did not delete: nothing can reach them once the device is gone.
    for (int kind = kGfxBufferVertex; kind <= kGfxBufferIndex; ++kind)
    {
        GfxBuffer* head = m_BufferListHeads[kind];
        while (head != nullptr && head->m_ListNext != head)
            DeleteBuffer(head->m_ListNext);
    }
    if (m_Declarations != nullptr)
    {
        ZANTH_DELETE(m_Declarations, kMemGfxDevice);
        m_Declarations = nullptr;
    }
}

// --- Render state ---

void GfxDeviceGLES::RenderTargetBarrier()
{
    m_StateObjects.RenderTargetBarrier();
}

DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& state)
{
    return reinterpret_cast<DeviceBlendState*>(const_cast<GLBlendState*>(m_StateObjects.CreateBlendState(state)));
}

DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthState& state)
{
    return reinterpret_cast<DeviceDepthState*>(const_cast<GLDepthState*>(m_StateObjects.CreateDepthState(state)));
}

DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilState& state)
{
    return reinterpret_cast<DeviceStencilState*>(
        const_cast<GLStencilState*>(m_StateObjects.CreateStencilState(state)));
}

DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& state)
{
    return reinterpret_cast<DeviceRasterState*>(const_cast<GLRasterState*>(m_StateObjects.CreateRasterState(state)));
}

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    m_StateObjects.SetBlendState(reinterpret_cast<const GLBlendState*>(state));
}

void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    m_StateObjects.SetRasterState(reinterpret_cast<const GLRasterState*>(state), m_GlobalDepthBias,
                                  m_GlobalSlopeDepthBias);
}

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    m_StateObjects.SetDepthState(reinterpret_cast<const GLDepthState*>(state));
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    m_StateObjects.SetStencilState(reinterpret_cast<const GLStencilState*>(state), stencilRef);
}

void GfxDeviceGLES::SetSRGBWrite(bool enable)
{
    m_StateObjects.SetSRGBWrite(enable);
}

bool GfxDeviceGLES::GetSRGBWrite()
{
    return m_StateObjects.GetSRGBWrite();
}

void GfxDeviceGLES::SetUserBackfaceMode(bool enable)
{
    m_UserBackfaceMode = enable;
    m_StateObjects.SetUserInvertedCulling(enable);
}

void GfxDeviceGLES::SetBackfaceMode(bool mirrored)
{
    m_StateObjects.SetInvertedWinding(mirrored);
}

void GfxDeviceGLES::SetForceCullMode(int cullMode)
{
    m_ForceCullMode = cullMode;
    m_StateObjects.SetCullOverride(cullMode, m_GlobalDepthBias, m_GlobalSlopeDepthBias);
}

void GfxDeviceGLES::SetViewport(const GfxRectInt& rect)
{
    m_StateObjects.SetViewport(rect);
}

GfxRectInt GfxDeviceGLES::GetViewport() const
{
    return m_StateObjects.GetViewport();
}

void GfxDeviceGLES::SetScissorRect(const GfxRectInt& rect)
{
    m_StateObjects.SetScissorRect(rect);
}

void GfxDeviceGLES::DisableScissor()
{
    m_StateObjects.DisableScissor();
}

bool GfxDeviceGLES::IsScissorEnabled() const
{
    return m_StateObjects.IsScissorEnabled();
}

GfxRectInt GfxDeviceGLES::GetScissorRect() const
{
    return m_StateObjects.GetScissorRect();
}

void GfxDeviceGLES::SetLineSmooth(bool on)
{
    m_StateObjects.SetLineSmooth(on);
}

uint8_t GfxDeviceGLES::IsVertexInputUsed(int channel) const
{
    if (m_BoundProgram == nullptr || channel < 0 || channel >= 32)
        return 0;
    return (m_BoundProgram->GetChannelMask() & (1u << channel)) != 0 ? 1 : 0;
}

bool GfxDeviceGLES::IsShaderActive(int channel) const
{
    return IsVertexInputUsed(channel) != 0;
}

// --- Buffers ---

GfxBuffer* GfxDeviceGLES::CreateIndexBuffer()
{
    BufferPoolGLES* pool = GetBufferPool();
    if (pool == nullptr)
        return nullptr;
    GeometryBufferGLES* buffer = ZANTH_NEW(GeometryBufferGLES, kMemGfxDevice)(kGfxBufferIndex, *pool);
    LinkBuffer(buffer);
    return buffer;
}

GfxBuffer* GfxDeviceGLES::CreateVertexBuffer()
{
    BufferPoolGLES* pool = GetBufferPool();
    if (pool == nullptr)
        return nullptr;
    GeometryBufferGLES* buffer = ZANTH_NEW(GeometryBufferGLES, kMemGfxDevice)(kGfxBufferVertex, *pool);
    LinkBuffer(buffer);
    return buffer;
}

// A write may hand the buffer another pool buffer (one the GPU is not reading) or give it its first
// GL name, and a deleted buffer's address may come back as a new one's: each forgets the draw memo.
void GfxDeviceGLES::UpdateBuffer(GfxBuffer* buffer, int usage, int mode, int size, const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    ForgetDrawMemo();
    AsGeometryBuffer(buffer)->Update(usage, static_cast<uint32_t>(mode), size, data);
}

void* GfxDeviceGLES::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    if (buffer == nullptr)
        return nullptr;
    ForgetDrawMemo();
    return AsGeometryBuffer(buffer)->BeginWrite(offset, size);
}

void GfxDeviceGLES::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (buffer == nullptr)
        return;
    ForgetDrawMemo();
    AsGeometryBuffer(buffer)->EndWrite(bytesWritten);
}

void GfxDeviceGLES::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    ForgetDrawMemo();
    UnlinkBuffer(buffer);
    ZANTH_DELETE(AsGeometryBuffer(buffer), kMemGfxDevice);
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const void* channelLayout)
{
    if (channelLayout == nullptr || m_Declarations == nullptr)
        return nullptr;
    VertexDeclarationCache::Key key;
    memcpy(key.bytes, channelLayout, VertexDeclarationCache::kKeySize);
    VertexDeclaration* declaration = m_Declarations->GetOrCreate(key);
    // Only this device's thread asks: nothing can be looking up while the new entry is committed.
    if (m_Declarations->GetPendingCount() != 0)
        m_Declarations->CommitPending();
    return declaration;
}

intptr_t GfxDeviceGLES::GetNativeVertexBufferPointer(GfxBuffer* buffer)
{
    return static_cast<intptr_t>(GLNameOf(buffer));
}

intptr_t GfxDeviceGLES::GetNativeIndexBufferPointer(GfxBuffer* buffer)
{
    return static_cast<intptr_t>(GLNameOf(buffer));
}

void GfxDeviceGLES::SetBufferName(GfxBuffer* buffer, const char* name)
{
    const uint32_t glName = GLNameOf(buffer);
    if (glName != 0 && name != nullptr)
        m_StateCache.SetObjectLabel(kObjectKindBuffer, glName, -1, name);
}

void GfxDeviceGLES::Flush()
{
    m_StateCache.Submit(0);
}

void GfxDeviceGLES::FinishRendering()
{
    m_StateCache.Submit(1);
}

int GfxDeviceGLES::GetDefaultRTFormat() const
{
    const GLDeviceCaps* caps = m_StateCache.GetDeviceCaps();
    return caps != nullptr ? caps->defaultRenderTextureFormat : GfxDevice::GetDefaultRTFormat();
}

int GfxDeviceGLES::GetDefaultHDRRTFormat() const
{
    constexpr int kHDRFormat = 2;
    const GraphicsCaps* caps = m_StateObjects.GetDeviceLayerCaps();
    if (caps != nullptr && caps->supportsRenderTextureFormat[kHDRFormat] != 0)
        return kHDRFormat;
    return GetDefaultRTFormat();
}

// --- Draws ---

uint32_t GfxDeviceGLES::DrawChannelMask(const void* channelAssigns) const
{
    if (channelAssigns != nullptr)
    {
        uint32_t word = 0;
        memcpy(&word, channelAssigns, sizeof(word));
        return word;
    }
    return m_BoundProgram != nullptr ? m_BoundProgram->GetChannelMask() : 0;
}

GLVertexStream GfxDeviceGLES::DefaultVertexBufferHook(void* device, int kind, uint32_t vertexCount)
{
    GfxDeviceGLES* self = static_cast<GfxDeviceGLES*>(device);
    const VertexStream stream = self->GetDefaultVertexBuffer(kind, vertexCount);
    if (stream.buffer == nullptr)
        return GLVertexStream{0, stream.stride};
    // Grown default buffers are re-uploaded: the draw that read the old contents must count.
    AsGeometryBuffer(stream.buffer)->RecordUse();
    return GLVertexStream{GLNameOf(stream.buffer), stream.stride};
}

// Inline: the procedural draws end here, and a repeated draw in the first frame it is drawn in.
inline void GfxDeviceGLES::MarkDrawBuffersUsed(const GfxBuffer* indexBuffer, const GfxBuffer* const* streamBuffers,
                                               int streamCount)
{
    if (indexBuffer != nullptr)
        AsGeometryBuffer(const_cast<GfxBuffer*>(indexBuffer))->RecordUse();
    if (m_ConstantBuffers.GetCount() != 0)
        m_ConstantBuffers.MarkBoundUsed();
    for (int i = 0; i < streamCount; ++i)
        if (streamBuffers[i] != nullptr)
            AsGeometryBuffer(const_cast<GfxBuffer*>(streamBuffers[i]))->RecordUse();
}

// Inline: every draw ends here.
[[gnu::always_inline]] inline void GfxDeviceGLES::DrawRange(bool indexed, uint32_t indexName,
                                                            const DrawBuffersRange& range, int baseVertex,
                                                            bool firstRange)
{
    // Once: the draw goes on, and a frame would repeat the message for every draw.
    if (m_CheckedTopology >= 0 && range.topology != m_CheckedTopology) [[unlikely]]
    {
        m_TopologyMismatchReported = true;
        m_CheckedTopology = -1;
        EmitLogMessage(kGeometryTopologyMessage, 0, "", 0, kLogModeError, 0, 0, 0);
    }
    if (indexed)
    {
        m_StateCache.BindElementArrayBuffer(indexName);
        m_StateCache.DrawElements(range.topology, range.firstIndexByte, static_cast<int>(range.indexCount), baseVertex,
                                  static_cast<int>(range.instanceCount));
    }
    else
        m_StateCache.DrawArrays(range.topology, static_cast<int>(range.firstVertex), static_cast<int>(range.vertexCount),
                                static_cast<int>(range.instanceCount));
    if (m_Stats.timingActive != 0) [[unlikely]]
        CountDrawStatistics(range, indexed, firstRange);
}

void GfxDeviceGLES::DrawRanges(bool indexed, uint32_t indexName, const DrawBuffersRange* ranges, int rangeCount,
                               const DrawRebind* rebind)
{
    int64_t lastBaseVertex = -1;
    for (int i = 0; i < rangeCount; ++i)
    {
        const DrawBuffersRange& range = ranges[i];
        int baseVertex = static_cast<int>(range.baseVertex);
        if (rebind != nullptr)
        {
            if (static_cast<int64_t>(range.baseVertex) != lastBaseVertex)
            {
                SetVertexInputChannels(m_StateCache, rebind->channelMask, rebind->layout, rebind->streams, baseVertex,
                                       rebind->streamCount, HighestVertexCount(ranges, rangeCount),
                                       &DefaultVertexBufferHook, this);
                lastBaseVertex = range.baseVertex;
            }
            baseVertex = 0;
        }
        DrawRange(indexed, indexName, range, baseVertex, i == 0);
    }
}

void GfxDeviceGLES::DrawBuffers(GfxBuffer* indexBuffer, const VertexStream* streams, int streamCount,
                                const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                const void* channelAssigns)
{
    // Most draws repeat the one before with one stream and one indexed range of one instance from
    // base vertex 0, the pass's channel word given, and come prepared (BeforeDrawCall) with no
    // constant buffers to mark, no topology to check and no patches to draw (the render-state
    // block's word of dirty and pending bits is zero), in a frame that recorded their buffers' use
    // (the pool's frame step raises a bit of the word), with their vertex input and index buffer as
    // the memo's draw left them (the state cache raises a bit of the word for any write of either
    // shadow, an invalidation's among them) and no statistics: then the range's count and its draw
    // call are all there is to do, and the call, made last, jumps to the driver (this path calls
    // nothing else, so that no value is kept across a call). The memo's repeat declaration is no
    // draw's while it holds nothing, and is its draw's declaration only where that draw had one
    // stream and an index buffer from a pool that raises the frame bit and a cache that raises the
    // vertex-input bit, so a match means all of that. Every other draw, and one that submits, takes
    // DrawBuffersAgain: past the first tests with its counts as the constants they are, so that no
    // register is kept for them.
    const DrawMemo& memo = m_DrawMemo;
    if ((m_RenderState.matrixDirtyFlags | m_Stats.timingActive) == 0 && streamCount == 1 && rangeCount == 1) [[likely]]
    {
        // A count that is negative as an int reaches the submit count here: the whole path refuses
        // or counts it.
        if (declaration == memo.repeatDeclaration && indexBuffer == memo.indexBuffer &&
            streams != nullptr && streams->buffer == memo.streamBuffers[0] && streams->stride == memo.strides[0] &&
            channelAssigns != nullptr && DrawChannelMask(channelAssigns) == memo.channelMask && ranges != nullptr &&
            ranges->instanceCount <= 1 && ranges->baseVertex == 0 &&
            m_StateCache.CountOneBelowSubmit(ranges->indexCount)) [[likely]]
        {
            m_StateCache.IssueTopologyDrawElements(ranges->topology, ranges->firstIndexByte,
                                                   static_cast<int>(ranges->indexCount));
            return;
        }
        DrawBuffersAgain(indexBuffer, streams, 1, ranges, 1, declaration, channelAssigns);
        return;
    }
    DrawBuffersAgain(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channelAssigns);
}

void GfxDeviceGLES::DrawBuffersAgain(GfxBuffer* indexBuffer, const VertexStream* streams, int streamCount,
                                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                     const void* channelAssigns)
{
    // A draw that repeats the memo's skips the layout look-up, the stream walk and the binding. The
    // memo is made only where the driver draws with base vertices (a device's capabilities stand
    // from its Init on): elsewhere each base vertex binds again.
    const DrawMemo& memo = m_DrawMemo;
    const int count = streams != nullptr ? streamCount : 0;
    if (declaration == memo.declaration && indexBuffer == memo.indexBuffer && count == memo.streamCount &&
        DrawChannelMask(channelAssigns) == memo.channelMask &&
        m_StateCache.GetVertexAttributeWrites() == memo.attributeWrites && RepeatsMemoStreams(streams, count))
        DrawRepeatedRanges(ranges, rangeCount);
    else
        BindAndDrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channelAssigns);
}

// Inline: the repeated draws' memo compare. The count is the memo's, at most its streams.
inline bool GfxDeviceGLES::RepeatsMemoStreams(const VertexStream* streams, int count) const
{
    for (int i = 0; i < count; ++i)
        if (streams[i].buffer != m_DrawMemo.streamBuffers[i] || streams[i].stride != m_DrawMemo.strides[i])
            return false;
    return true;
}

void GfxDeviceGLES::DrawRepeatedRanges(const DrawBuffersRange* ranges, int rangeCount)
{
    // Ranges that draw nothing are refused as the full path refuses them.
    if (ranges == nullptr || rangeCount <= 0)
    {
        ForgetDrawMemo();
        return;
    }
    // The vertex input and the index buffer's name stand; the buffers' use is recorded once a frame.
    PrepareDraw();
    const DrawMemo& memo = m_DrawMemo;
    // The memo's buffers are the draw's.
    if (*memo.frame != memo.useFrame)
    {
        MarkDrawBuffersUsed(memo.indexBuffer, memo.streamBuffers, memo.streamCount);
        m_DrawMemo.useFrame = *memo.frame;
    }
    else if (m_ConstantBuffers.GetCount() != 0)
        m_ConstantBuffers.MarkBoundUsed();
    m_RenderState.matrixDirtyFlags &= ~kGLDirtyNewBufferFrame;
    DrawRanges(memo.indexBuffer != nullptr, memo.indexName, ranges, rangeCount, nullptr);
    ClearVertexInputBitIfMemo();
}

inline void GfxDeviceGLES::ClearVertexInputBitIfMemo()
{
    if (m_StateCache.GetVertexAttributeWrites() == m_DrawMemo.attributeWrites)
        m_RenderState.matrixDirtyFlags &= ~kGLDirtyVertexInput;
}

void GfxDeviceGLES::BindAndDrawBuffers(GfxBuffer* indexBuffer, const VertexStream* streams, int streamCount,
                                       const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                       const void* channelAssigns)
{
    ForgetDrawMemo();
    if (declaration == nullptr || ranges == nullptr || rangeCount <= 0)
        return;
    const int count = streams == nullptr || streamCount < 0 ? 0 : (streamCount < kMaxStreams ? streamCount : kMaxStreams);
    const uint32_t channelMask = DrawChannelMask(channelAssigns);
    const VertexChannelLayout* layout = GLVertexDeclarationCache::GetLayout(declaration);
    // The streams' pool buffers give the names to bind and are the ones the draw records as used
    // this frame: one walk to each serves both.
    GLVertexStream glStreams[kMaxStreams];
    DataBufferGLES* streamData[kMaxStreams];
    const BufferPoolGLES* pool = nullptr;
    for (int i = 0; i < count; ++i)
    {
        DataBufferGLES* data = streams[i].buffer != nullptr ? AsGeometryBuffer(streams[i].buffer)->GetDataBuffer() : nullptr;
        streamData[i] = data;
        glStreams[i] = GLVertexStream{data != nullptr ? data->GetName() : 0, streams[i].stride};
        if (data != nullptr)
            pool = data->GetPool();
    }

    // The highest vertex count sizes the default-value buffers, which only a binding reads: a draw
    // that repeats the remembered vertex input does not need it.
    const bool baseVertexDraws = m_StateCache.GetDeviceCaps()->hasBaseVertex;
    const GLVertexInputMemo& inputMemo = m_StateCache.GetVertexInputMemo();
    if (baseVertexDraws && !RepeatsVertexInputMemo(m_StateCache, inputMemo, channelMask, layout, glStreams, 0, count))
        BindVertexInputChannels(m_StateCache, channelMask, layout, glStreams, 0, count,
                                HighestVertexCount(ranges, rangeCount), &DefaultVertexBufferHook, this);
    // Only an input the cache remembers depends on nothing but the draw's arguments.
    const bool memorable = baseVertexDraws && inputMemo.valid && count <= kGLVertexInputMemoStreams;
    PrepareDraw();

    DataBufferGLES* indexData = indexBuffer != nullptr ? AsGeometryBuffer(indexBuffer)->GetDataBuffer() : nullptr;
    const uint32_t indexName = indexData != nullptr ? indexData->GetName() : 0;
    // The index buffer, the bound constant buffers and the streams are read by this frame's draws.
    if (indexData != nullptr)
    {
        indexData->RecordUse();
        pool = indexData->GetPool();
    }
    if (m_ConstantBuffers.GetCount() != 0)
        m_ConstantBuffers.MarkBoundUsed();
    for (int i = 0; i < count; ++i)
        if (streamData[i] != nullptr)
            streamData[i]->RecordUse();
    // The memo made below holds buffers whose use this frame recorded.
    m_RenderState.matrixDirtyFlags &= ~kGLDirtyNewBufferFrame;

    if (memorable)
    {
        DrawMemo& memo = m_DrawMemo;
        memo.declaration = declaration;
        memo.indexBuffer = indexBuffer;
        for (int i = 0; i < count; ++i)
        {
            memo.streamBuffers[i] = streams[i].buffer;
            memo.strides[i] = streams[i].stride;
        }
        memo.streamCount = count;
        const bool frameRaisesWord = pool == nullptr || pool->GetFrameFlags() == &m_RenderState.matrixDirtyFlags;
        const bool cacheRaisesWord = m_StateCache.GetMatrixDirtyFlags() == &m_RenderState.matrixDirtyFlags;
        const bool repeatable = count == 1 && indexBuffer != nullptr && frameRaisesWord && cacheRaisesWord;
        memo.repeatDeclaration = repeatable ? declaration : NoRepeatDeclaration();
        memo.channelMask = channelMask;
        // As the binding left the shadow: a write since, the preparation's among them, binds again.
        memo.attributeWrites = inputMemo.attributeWrites;
        memo.indexName = indexName;
        // Without a pool buffer the frame compared is the memo's own, which never moves.
        memo.frame = pool != nullptr ? pool->GetFrameCounter() : &memo.useFrame;
        memo.useFrame = *memo.frame;
    }
    const DrawRebind rebind = {channelMask, layout, glStreams, count};
    DrawRanges(indexBuffer != nullptr, indexName, ranges, rangeCount, baseVertexDraws ? nullptr : &rebind);
    if (memorable)
        ClearVertexInputBitIfMemo();
}

void GfxDeviceGLES::CountDrawStatistics(const DrawBuffersRange& range, bool indexed, bool firstRange)
{
    const uint32_t counted = indexed ? range.indexCount : range.vertexCount;
    const int64_t instances = range.instanceCount != 0 ? range.instanceCount : 1;
    m_Stats.counters[kGfxStatsDrawCalls] += 1;
    m_Stats.counters[kGfxStatsPrimitives] += static_cast<int32_t>(instances * GetDrawPrimitiveCount(range.topology, counted));
    m_Stats.counters[kGfxStatsVertices] += static_cast<int32_t>(instances * range.vertexCount);
    if (firstRange)
        m_Stats.counters[kGfxStatsBatches] += 1;
}

void GfxDeviceGLES::DrawProcedural(int topology, int vertexCount, int instanceCount)
{
    PrepareDraw();
    m_StateCache.DrawArrays(topology, 0, vertexCount, instanceCount);
    m_ConstantBuffers.MarkBoundUsed();
}

void GfxDeviceGLES::DrawProceduralIndexed(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount)
{
    if (indexBuffer == nullptr)
        return;
    PrepareDraw();
    m_StateCache.BindElementArrayBuffer(GLNameOf(indexBuffer));
    m_StateCache.DrawElements(topology, 0, indexCount, 0, instanceCount);
    MarkDrawBuffersUsed(indexBuffer, nullptr, 0);
}

const ComputeBufferGLES* GfxDeviceGLES::PrepareIndirectArguments(ComputeBufferID arguments)
{
    if (arguments == 0)
        return nullptr;
    const ComputeBufferGLES* record = m_Compute.FindComputeBuffer(arguments);
    if (record == nullptr || record->data == nullptr)
        return nullptr;
    // Arguments a dispatch wrote need the command barrier, which the draw's flush includes.
    m_Compute.PendingCheck(kGLBarrierCommand, record->writeStamp);
    m_Compute.SetRelevantBarriers(kGLRelevantBarriersForIndirectDraw);
    // The draw's flush takes the wider set even with nothing pending, as the next draws' flushes do.
    ForgetDrawPrepare();
    return record;
}

void GfxDeviceGLES::DrawProceduralIndirect(int topology, ComputeBufferID arguments, uint32_t offset)
{
    const ComputeBufferGLES* record = PrepareIndirectArguments(arguments);
    if (record == nullptr)
        return;
    m_StateCache.SetCallSite(kIndirectDrawLabel, __FILE__, __LINE__);
    PrepareDraw();
    m_StateCache.DrawArraysIndirect(topology, record->data->GetName(), offset);
    record->data->RecordUse();
    m_ConstantBuffers.MarkBoundUsed();
}

void GfxDeviceGLES::DrawProceduralIndexedIndirect(int topology, GfxBuffer* indexBuffer, ComputeBufferID arguments,
                                                  uint32_t offset)
{
    if (indexBuffer == nullptr)
        return;
    const ComputeBufferGLES* record = PrepareIndirectArguments(arguments);
    if (record == nullptr)
        return;
    m_StateCache.SetCallSite(kIndirectIndexedDrawLabel, __FILE__, __LINE__);
    PrepareDraw();
    m_StateCache.BindElementArrayBuffer(GLNameOf(indexBuffer));
    m_StateCache.DrawElementsIndirect(topology, record->data->GetName(), offset);
    record->data->RecordUse();
    MarkDrawBuffersUsed(indexBuffer, nullptr, 0);
}

// --- Dynamic geometry ---

DynamicGeometry* GfxDeviceGLES::CreateDynamicGeometry()
{
    const GLDeviceCaps* caps = m_StateCache.GetDeviceCaps();
    const bool mapped = caps != nullptr && caps->useMappedDynamicBuffers;
    const GraphicsCaps* shared = GetGraphicsCaps();
    const bool nativeQuads = shared != nullptr && shared->hasNativeQuads;
    return ZANTH_NEW(ChunkedDynamicGeometry, kMemDynamicGeometry)(
        this, nativeQuads, mapped ? ChunkedDynamicGeometry::kModeAppend : ChunkedDynamicGeometry::kModeExact,
        mapped ? kMappedVertexChunkBytes : 0, mapped ? kMappedIndexChunkBytes : 0);
}
