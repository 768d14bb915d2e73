#include "Runtime/GfxDevice/GfxDevice.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImmediateModeData.h"
#include "Runtime/GfxDevice/TextureIDCounter.h"
#include "Runtime/Jobs/JobBatching.h"
#include "Runtime/Mesh/BatchVertices.h"
#include "Runtime/Mesh/DynamicGeometry.h"
#include "Runtime/Platform/Linux/PlayerClock.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Startup/CallbackList.h"
#include "Runtime/Utilities/OpenHashMap.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>

namespace
{
// The current device per thread; the value needs no destructor.
constinit thread_local GfxDevice* t_CurrentGfxDevice = nullptr;

// Plain words written only during creation, shutdown and ownership hand-over, which the client
// serialises with the render thread.
constinit GfxDevice* g_MainGfxDevice = nullptr;
constinit GfxDevice* g_RealGfxDevice = nullptr;
constinit ThreadID g_RealGfxDeviceThread = 0;
constinit int g_GfxThreadingMode = 0;

// Installed and removed by the plug-in table on the main thread, read where events are issued.
constinit std::atomic<PluginRenderEventDispatcher> g_PluginRenderEventDispatcher{nullptr};
constinit std::atomic<const AsyncUploadManagerFunctions*> g_AsyncUploadManager{nullptr};
// The slice the upload wait runs between its checks.
constexpr int kAsyncUploadWaitSliceMs = 2;

constinit std::atomic<uint32_t> g_TextureIDCounter{10};
constinit std::atomic<uint32_t> g_ComputeBufferIDCounter{0};

constinit OpenGLGpuProgramMaker g_OpenGLGpuProgramMaker = nullptr;
// Installed by the built-in textures on the main thread; read by the property look-ups.
constinit std::atomic<const BuiltinTextureValue*> g_DefaultTextureValues{nullptr};
constinit std::atomic<const TextureID*> g_DefaultTextureHandles{nullptr};

const char* const kUnrecognisedProgramTypeMessage =
    "GpuProgram creation error: shader program type is unrecognised. You might have a precompiled shader asset from "
    "an old Zanth version.";

// Installed by the VR library on the main thread.
constinit std::atomic<VRDeviceEventHandler> g_VRDeviceEventHandler{nullptr};

// The native object a device registered for a texture id. Id 0 names no texture and the largest
// id is never given out, so they mark the free and erased buckets.
struct NativeTextureEntry
{
    intptr_t nativeTexture = 0;
    int dimension = 0;
};
typedef OpenHashMap<TextureID, NativeTextureEntry> NativeTextureMap;
constinit NativeTextureMap* g_NativeTextureMap = nullptr;

uint32_t GreatestCommonDivisor(uint32_t a, uint32_t b)
{
    while (b != 0)
    {
        const uint32_t rest = a % b;
        a = b;
        b = rest;
    }
    return a;
}

uint32_t RoundUpToMultiple(uint32_t value, uint32_t multiple)
{
    return multiple == 0 ? value : (value + multiple - 1) / multiple * multiple;
}

// Primitives drawn by a count of indices of a topology.
uint32_t PrimitiveCount(int topology, uint32_t indices)
{
    switch (topology)
    {
    case kPrimitiveTriangles:
        return indices / 3;
    case kPrimitiveTriangleStrip:
        return indices > 2 ? indices - 2 : 0;
    case kPrimitiveQuads:
        return indices / 4 * 2;
    case kPrimitiveLines:
        return indices / 2;
    case kPrimitiveLineStrip:
        return indices > 1 ? indices - 1 : 0;
    default:
        return indices;
    }
}

void ReleaseSharedWithLabel(GfxSharedObject* object, MemoryLabel label)
{
    if (object == nullptr || !object->DropReference())
        return;
    object->~GfxSharedObject();
    FreeWithLabel(object, label);
}

void DestroyDeviceObject(GfxDevice* device)
{
    device->~GfxDevice();
    FreeWithLabel(device, kMemGfxDevice);
}

GfxBuffer* NewBufferListHead(GfxBufferKind kind)
{
    void* storage = AllocateOrEndProcess(sizeof(GfxBuffer), alignof(GfxBuffer), kMemGfxDevice, __FILE__, __LINE__);
    GfxBuffer* head = new (storage) GfxBuffer(kind);
    head->m_ListPrevious = head;
    head->m_ListNext = head;
    return head;
}

GpuProgram* CreateProgramForRenderer(int renderer, int programType, const uint8_t* code, size_t codeSize,
                                     GpuProgramCreateOutput& output)
{
    if (programType >= 2 && programType <= 8)
    {
        if (g_OpenGLGpuProgramMaker == nullptr || !OpenGLProgramTypeSupported(renderer, programType))
            return nullptr;
        return g_OpenGLGpuProgramMaker(programType, code, codeSize, output);
    }
    if (programType == 1 || (programType >= 9 && programType <= 25))
        return nullptr;
    EmitLogMessage(kUnrecognisedProgramTypeMessage, 0, __FILE__, __LINE__, kLogModeWarning, 0, 0, 0);
    return nullptr;
}

// The jobs of one ScheduleGeometryJob call as one group. The thread that ends them waits for them in
// turn: with a group of their own each, it could only sleep until a worker had written the entry it
// ends; in one group it runs the entries still waiting, and all are done at the first end.
struct GeometryJobBatch
{
    JobFunction function;
    // The outputs follow the record in its allocation.
    GeometryJobOutput** outputs;
};

void RunGeometryJobBatchEntry(void* userData, unsigned index)
{
    GeometryJobBatch& batch = *static_cast<GeometryJobBatch*>(userData);
    batch.function(batch.outputs[index]);
}

void FreeGeometryJobBatch(void* userData)
{
    ZANTH_FREE(kMemTempJobAlloc, userData);
}

// Whether a handle comes twice among the requests: its second job must then wait for its first.
bool HasRepeatedJobHandle(const GeometryJobBufferRequest* requests, int count)
{
    dynamic_array<uint32_t> handles(kMemTempAlloc);
    handles.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        handles.push_back(requests[i].jobHandle);
    std::sort(handles.begin(), handles.end());
    return std::adjacent_find(handles.begin(), handles.end()) != handles.end();
}
} // namespace

// --- The current device per thread ---

GfxDevice* GetGfxDevice()
{
    return t_CurrentGfxDevice;
}

GfxDevice* GetGfxDeviceForThreadOrMain()
{
    return t_CurrentGfxDevice != nullptr ? t_CurrentGfxDevice : g_MainGfxDevice;
}

void SetGfxDevice(GfxDevice* device)
{
    g_MainGfxDevice = device;
    t_CurrentGfxDevice = device;
}

void SetThreadGfxDevice(GfxDevice* device)
{
    t_CurrentGfxDevice = device;
}

bool IsGfxDeviceCreated()
{
    return g_MainGfxDevice != nullptr;
}

GfxDevice* GetRealGfxDeviceOrMain()
{
    return g_RealGfxDevice != nullptr ? g_RealGfxDevice : g_MainGfxDevice;
}

bool IsRealGfxDeviceThread()
{
    return g_RealGfxDevice == nullptr || g_RealGfxDeviceThread == CurrentThreadID();
}

void SetRealGfxDevice(GfxDevice* device)
{
    g_RealGfxDevice = device;
    g_RealGfxDeviceThread = CurrentThreadID();
}

void SetRealGfxDeviceThread()
{
    g_RealGfxDeviceThread = CurrentThreadID();
}

void DestroyRealGfxDevice()
{
    GfxDevice* device = g_RealGfxDevice;
    if (device == nullptr)
        return;
    g_RealGfxDevice = nullptr;
    if (t_CurrentGfxDevice == device)
        t_CurrentGfxDevice = nullptr;
    DestroyDeviceObject(device);
}

void DestroyGfxDevice()
{
    GfxDevice* device = g_MainGfxDevice;
    if (device == nullptr)
        return;
    g_MainGfxDevice = nullptr;
    if (t_CurrentGfxDevice == device)
        t_CurrentGfxDevice = nullptr;
    DestroyDeviceObject(device);
    ReleaseGraphicsCapsStrings();
    DestroyNativeTextureMap();
    const GfxDeviceTextureHooks* textureHooks = GetGfxDeviceTextureHooks();
    if (textureHooks != nullptr && textureHooks->destroyRenderTextureIdMap != nullptr)
        textureHooks->destroyRenderTextureIdMap();
}

void SetGfxThreadingMode(int mode)
{
    g_GfxThreadingMode = mode;
}

int GetGfxThreadingMode()
{
    return g_GfxThreadingMode;
}

void GfxDevice::SetCurrentGfxDevice()
{
    t_CurrentGfxDevice = this;
}

// --- Construction ---

GfxDevice::GfxDevice()
{
    memset(m_BuiltinVectors, 0, sizeof(m_BuiltinVectors));
    memset(m_BuiltinMatrices, 0, sizeof(m_BuiltinMatrices));
    for (BuiltinTextureValue& texture : m_BuiltinTextures)
        texture = BuiltinTextureValue{0, 0, 1, 0, -1};
    // The eight light positions start with x = 1.
    for (int light = 0; light < 8; ++light)
        m_BuiltinVectors[kBuiltinVectorLightPositionFirst + light].x = 1.0f;
    m_BuiltinVectors[kBuiltinVectorProjectionParams].x = 1.0f;
    memset(&m_WorldMatrix, 0, sizeof(m_WorldMatrix));
    memset(&m_ProjectionMatrix, 0, sizeof(m_ProjectionMatrix));
    memset(&m_WorldViewMatrix, 0, sizeof(m_WorldViewMatrix));
    m_BufferListHeads[kGfxBufferVertex] = NewBufferListHead(kGfxBufferVertex);
    m_BufferListHeads[kGfxBufferIndex] = NewBufferListHead(kGfxBufferIndex);
    m_Immediate = NewImmediateModeData(this);
}

GfxDevice::~GfxDevice()
{
    EndAllGeometryJobs();
    DestroyDynamicGeometry();
    DeleteImmediateModeData(m_Immediate);
    m_Immediate = nullptr;
    for (GfxBuffer*& head : m_BufferListHeads)
    {
        head->~GfxBuffer();
        FreeWithLabel(head, kMemGfxDevice);
        head = nullptr;
    }
}

// --- Life, state reset and plug-in bracket ---

void GfxDevice::InvalidateState()
{
    m_UserBackfaceMode = false;
    m_ForceCullMode = -1;
    ResetImmediateCurrentVertex();
}

void GfxDevice::BeforePluginRender()
{
    InvalidateState();
}

void GfxDevice::AfterPluginRender()
{
    InvalidateState();
}

int GfxDevice::GetContextLevel() const
{
    return 0;
}

void GfxDevice::SetActiveTier(int tier)
{
    if (GraphicsCaps* caps = GetGraphicsCaps())
        caps->activeTier = tier;
}

void GfxDevice::SetMaxBufferedFrames(int frames)
{
    m_MaxBufferedFrames = frames;
}

void GfxDevice::SetInvertProjectionMatrix(bool invert)
{
    if (invert == m_InvertProjectionMatrix)
        return;
    m_InvertProjectionMatrix = invert;
    m_BuiltinVectors[kBuiltinVectorProjectionParams].x = invert ? -1.0f : 1.0f;
    // Negation is exact, so switching twice restores the projection to the bit.
    Matrix4x4f& deviceProjection = m_BuiltinMatrices[kBuiltinMatrixDeviceProjection];
    deviceProjection[5] = -deviceProjection[5];
    deviceProjection[13] = -deviceProjection[13];
    UpdateViewProjectionMatrix();
}

void GfxDevice::RenderTargetBarrier() {}

void GfxDevice::SetStencilRefWhenDisabled(int stencilRef)
{
    m_StencilRefWhenDisabled = stencilRef;
}

// --- Transforms ---

void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType)
{
    SetWorldMatrix(matrix);
    SetBackfaceMode((transformType & 4) != 0);
}

void GfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_TransformDirty |= kGfxDirtyWorld | kGfxDirtyView;
    m_BuiltinMatrices[kBuiltinMatrixView] = matrix;
    Matrix4x4f::InvertFull(matrix, m_BuiltinMatrices[kBuiltinMatrixInverseView]);
    m_WorldMatrix = Matrix4x4f::kIdentity;
    UpdateViewProjectionMatrix();
}

void GfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    Matrix4x4f& deviceProjection = m_BuiltinMatrices[kBuiltinMatrixDeviceProjection];
    deviceProjection = matrix;
    const GraphicsCaps* caps = GetGraphicsCaps();
    const bool usesOpenGLTextureCoords = caps != nullptr && caps->usesOpenGLTextureCoords;
    // The conversion is the API's, so it is the real device's even when a client records.
    const GfxDevice* real = GetRealGfxDeviceOrMain();
    (real != nullptr ? real : this)->CalculateDeviceProjectionMatrix(deviceProjection, usesOpenGLTextureCoords,
                                                                     m_InvertProjectionMatrix);
    m_TransformDirty |= kGfxDirtyProjection;
}

void GfxDevice::UpdateViewProjectionMatrix()
{
    MultiplyMatrices4x4(m_BuiltinMatrices[kBuiltinMatrixDeviceProjection], m_BuiltinMatrices[kBuiltinMatrixView],
                        m_BuiltinMatrices[kBuiltinMatrixViewProjection]);
}

const Matrix4x4f& GfxDevice::GetWorldViewMatrix() const
{
    if ((m_TransformDirty & (kGfxDirtyWorld | kGfxDirtyView)) != 0)
    {
        MultiplyMatrices4x4(m_BuiltinMatrices[kBuiltinMatrixView], m_WorldMatrix, m_WorldViewMatrix);
        m_TransformDirty &= ~(kGfxDirtyWorld | kGfxDirtyView);
    }
    return m_WorldViewMatrix;
}

const Matrix4x4f& GfxDevice::GetWorldMatrix() const
{
    return m_WorldMatrix;
}

const Matrix4x4f& GfxDevice::GetViewMatrix() const
{
    return m_BuiltinMatrices[kBuiltinMatrixView];
}

const Matrix4x4f& GfxDevice::GetProjectionMatrix() const
{
    return m_ProjectionMatrix;
}

const Matrix4x4f& GfxDevice::GetDeviceProjectionMatrix() const
{
    return m_BuiltinMatrices[kBuiltinMatrixDeviceProjection];
}

void GfxDevice::CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool usesOpenGLTextureCoords, bool invertY) const
{
    if (usesOpenGLTextureCoords)
        return;
    if (invertY)
    {
        for (int element : {1, 5, 9, 13})
            matrix[element] = -matrix[element];
    }
    const GraphicsCaps* caps = GetGraphicsCaps();
    const float k = caps != nullptr && caps->usesReversedZBuffer ? -0.5f : 0.5f;
    for (int column = 0; column < 4; ++column)
        matrix.Get(2, column) = matrix.Get(2, column) * k + matrix.Get(3, column) * 0.5f;
}

// --- Textures and shader programs ---

void GfxDevice::SetShaderPropertiesShared(const ShaderPropertySheet& properties)
{
    SetShaderPropertiesCopied(properties);
}

GpuProgram* GfxDevice::CreateGpuProgram(int programType, const uint8_t* code, size_t codeSize,
                                        GpuProgramCreateOutput& output)
{
    // A device made outside the registry (tools, tests) decides by its own type.
    const GfxDevice* real = GetRealGfxDeviceOrMain();
    return CreateProgramForRenderer(real != nullptr ? real->GetRenderer() : m_Renderer, programType, code, codeSize,
                                    output);
}

void GfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    GpuProgram::Destroy(program);
}

void GfxDevice::UpdateConstantBuffer(int, int, const void*) {}

// --- Buffers and drawing ---

GfxBuffer* GfxDevice::CreateIndexBuffer()
{
    return nullptr;
}

GfxBuffer* GfxDevice::CreateVertexBuffer()
{
    return nullptr;
}

void GfxDevice::UpdateBuffer(GfxBuffer*, int, int, int, const void*, uint32_t) {}

void* GfxDevice::BeginBufferWrite(GfxBuffer*, size_t, size_t)
{
    return nullptr;
}

void GfxDevice::EndBufferWrite(GfxBuffer*, size_t) {}
void GfxDevice::DeleteBuffer(GfxBuffer*) {}

VertexDeclaration* GfxDevice::GetVertexDeclaration(const void*)
{
    return nullptr;
}

void GfxDevice::DrawBuffers(GfxBuffer*, const VertexStream*, int, const DrawBuffersRange*, int, VertexDeclaration*,
                            const void*)
{
}

// --- Geometry jobs, render jobs and dynamic batching ---

GfxDevice::GeometryJobSlot& GfxDevice::GeometryJobSlotFor(uint32_t jobHandle)
{
    const uint32_t index = jobHandle & HandleAllocator::kIndexMask;
    if (index >= m_GeometryJobs.size())
    {
        if (m_GeometryJobs.capacity() == 0)
            m_GeometryJobs.reserve(128);
        m_GeometryJobs.resize(index + 1, GeometryJobSlot{});
    }
    return m_GeometryJobs[index];
}

bool GfxDevice::IsGeometryJobScheduled(uint32_t jobHandle) const
{
    for (uint32_t scheduled : m_ScheduledGeometryJobs)
    {
        if (scheduled == jobHandle)
            return true;
    }
    return false;
}

void GfxDevice::ScheduleGeometryJob(JobFunction function, const GeometryJobBufferRequest* requests, int count)
{
    GeometryJobBatch* batch = nullptr;
    uint32_t batched = 0;
    if (count > 1 && HasJobWorkerPool() && !HasRepeatedJobHandle(requests, count))
    {
        const size_t bytes = sizeof(GeometryJobBatch) + sizeof(GeometryJobOutput*) * static_cast<size_t>(count);
        batch = static_cast<GeometryJobBatch*>(ZANTH_MALLOC(kMemTempJobAlloc, bytes));
        if (batch != nullptr)
        {
            batch->function = function;
            batch->outputs = reinterpret_cast<GeometryJobOutput**>(batch + 1);
        }
    }
    dynamic_array<uint32_t> batchedSlots(kMemTempAlloc);
    for (int i = 0; i < count; ++i)
    {
        const GeometryJobBufferRequest& request = requests[i];
        // Only handles this device gave out: a slot index comes from the handle.
        if (!m_GeometryJobHandles.IsValid(request.jobHandle) || request.output == nullptr)
            continue;
        GeometryJobSlot& slot = GeometryJobSlotFor(request.jobHandle);
        GeometryJobOutput& output = *request.output;
        output = GeometryJobOutput{nullptr, 0, nullptr, 0, 0, 0};
        if (request.vertexBuffer != nullptr)
        {
            output.vertices = BeginBufferWrite(request.vertexBuffer, request.vertexOffset, request.vertexSize);
            if (output.vertices != nullptr)
            {
                slot.vertexBuffer = request.vertexBuffer;
                output.vertexSize = request.vertexSize;
            }
        }
        if (request.indexBuffer != nullptr)
        {
            output.indices = BeginBufferWrite(request.indexBuffer, request.indexOffset, request.indexSize);
            if (output.indices != nullptr)
            {
                slot.indexBuffer = request.indexBuffer;
                output.indexSize = request.indexSize;
            }
        }
        // A job that does not say otherwise wrote all of its room.
        output.vertexBytesWritten = output.vertexSize;
        output.indexBytesWritten = output.indexSize;
        slot.output = request.output;
        if (!IsGeometryJobScheduled(request.jobHandle))
            m_ScheduledGeometryJobs.push_back(request.jobHandle);
        if (batch != nullptr)
        {
            // A slot's earlier job is ended before its handle comes back; waiting costs nothing then.
            WaitJobToken(slot.token);
            batch->outputs[batched++] = request.output;
            batchedSlots.push_back(request.jobHandle & HandleAllocator::kIndexMask);
        }
        else if (HasJobWorkerPool())
            EnqueueJob(slot.token, function, request.output);
        else
        {
            // Without a job system the job runs here and is done when ended.
            function(request.output);
        }
    }
    if (batch == nullptr)
        return;
    if (batched == 0)
    {
        FreeGeometryJobBatch(batch);
        return;
    }
    JobToken token;
    EnqueueJobForEach(token, &RunGeometryJobBatchEntry, batch, batched, &FreeGeometryJobBatch);
    for (uint32_t index : batchedSlots)
        m_GeometryJobs[index].token = token;
}

void GfxDevice::ScheduleGeometryJobs(uint32_t jobHandle, JobForEachFunction function, JobFunction cleanup,
                                     void* jobData, GeometryJobRecord* records, int count, int topology,
                                     DynamicGeometryChunk& outChunk)
{
    outChunk = DynamicGeometryChunk{};
    if (count <= 0 || !m_GeometryJobHandles.IsValid(jobHandle))
    {
        if (cleanup != nullptr)
            cleanup(jobData);
        return;
    }
    // The common stride and where each record's vertices start.
    uint32_t commonStride = 1;
    uint32_t vertexBytes = 0;
    uint32_t indexCount = 0;
    for (int i = 0; i < count; ++i)
    {
        const uint32_t stride = records[i].vertexStride;
        if (stride != 0)
            commonStride = commonStride / GreatestCommonDivisor(commonStride, stride) * stride;
        if (records[i].vertexCount != 0)
            vertexBytes = RoundUpToMultiple(vertexBytes, stride) + records[i].vertexCount * stride;
        indexCount += records[i].indexCount;
    }
    const uint32_t vertexCount = (vertexBytes + commonStride - 1) / commonStride;

    GeometryJobSlot& slot = GeometryJobSlotFor(jobHandle);
    bool haveChunk = false;
    if (vertexCount != 0 || indexCount != 0)
    {
        DynamicGeometry* geometry = GetDynamicGeometry();
        // Each job keeps a handle of its own: a handle written again would give up its chunk.
        slot.chunk = DynamicGeometryChunk{};
        haveChunk = geometry != nullptr && geometry->BeginWrite(commonStride, vertexCount, indexCount, topology, slot.chunk);
    }
    if (haveChunk)
    {
        slot.chunkVertexCount = vertexCount;
        slot.chunkIndexCount = indexCount;
        outChunk = slot.chunk;
    }
    uint32_t vertexOffset = 0;
    uint32_t indexOffset = 0;
    for (int i = 0; i < count; ++i)
    {
        GeometryJobRecord& record = records[i];
        const uint32_t stride = record.vertexStride;
        record.vertices = nullptr;
        record.indices = nullptr;
        if (haveChunk && record.vertexCount != 0 && slot.chunk.vertices != nullptr)
        {
            vertexOffset = RoundUpToMultiple(vertexOffset, stride);
            record.vertices = static_cast<uint8_t*>(slot.chunk.vertices) + vertexOffset;
            vertexOffset += record.vertexCount * stride;
        }
        if (haveChunk && record.indexCount != 0 && slot.chunk.indices != nullptr)
            record.indices = static_cast<uint16_t*>(slot.chunk.indices) + indexOffset;
        indexOffset += record.indexCount;
    }
    if (!IsGeometryJobScheduled(jobHandle))
        m_ScheduledGeometryJobs.push_back(jobHandle);
    if (HasJobWorkerPool())
    {
        EnqueueJobForEach(slot.token, function, jobData, static_cast<uint32_t>(count), cleanup);
        return;
    }
    for (int i = 0; i < count; ++i)
        function(jobData, static_cast<unsigned>(i));
    if (cleanup != nullptr)
        cleanup(jobData);
}

void GfxDevice::EndGeometryJobSlot(uint32_t index)
{
    if (index >= m_GeometryJobs.size())
        return;
    GeometryJobSlot& slot = m_GeometryJobs[index];
    // The job may still be writing; its clean-up runs before the wait returns too.
    WaitJobToken(slot.token);
    if (slot.vertexBuffer != nullptr || slot.indexBuffer != nullptr)
    {
        if (slot.vertexBuffer != nullptr)
            EndBufferWrite(slot.vertexBuffer, slot.output != nullptr ? slot.output->vertexBytesWritten : 0);
        if (slot.indexBuffer != nullptr)
            EndBufferWrite(slot.indexBuffer, slot.output != nullptr ? slot.output->indexBytesWritten : 0);
        slot.vertexBuffer = nullptr;
        slot.indexBuffer = nullptr;
    }
    else if (slot.chunkVertexCount != 0 || slot.chunkIndexCount != 0)
    {
        // Only the chunk still open is released; the device's own geometry is read directly so that
        // the destructor never makes one.
        DynamicGeometry* geometry = m_DynamicGeometry;
        if (geometry != nullptr && geometry->IsChunkCurrent(slot.chunk))
            geometry->EndWrite(slot.chunk, slot.chunkVertexCount, slot.chunkIndexCount);
        slot.chunk = DynamicGeometryChunk{};
        slot.chunkVertexCount = 0;
        slot.chunkIndexCount = 0;
    }
    slot.output = nullptr;
}

void GfxDevice::EndGeometryJob(uint32_t jobHandle)
{
    for (size_t i = 0; i < m_ScheduledGeometryJobs.size(); ++i)
    {
        if (m_ScheduledGeometryJobs[i] != jobHandle)
            continue;
        m_ScheduledGeometryJobs.erase(m_ScheduledGeometryJobs.begin() + i);
        EndGeometryJobSlot(jobHandle & HandleAllocator::kIndexMask);
        m_GeometryJobHandles.Free(jobHandle);
        return;
    }
}

void GfxDevice::EndAllGeometryJobs()
{
    for (uint32_t index = 0; index < m_GeometryJobs.size(); ++index)
        EndGeometryJobSlot(index);
    for (uint32_t handle : m_ScheduledGeometryJobs)
        m_GeometryJobHandles.Free(handle);
    m_ScheduledGeometryJobs.clear();
}

void GfxDevice::SyncRenderJobs()
{
    for (JobToken& token : m_RenderJobTokens)
        WaitJobToken(token);
    m_RenderJobTokens.free_memory();
    if (GetGraphicsJobsSetting())
        AfterRenderJobsSync();
}

bool GfxDevice::BeginDynamicBatching(const DynamicBatchDescription& batch)
{
    DynamicBatchState& state = m_DynamicBatch;
    state = DynamicBatchState{};
    state.startSeconds = TimeSinceFirstCall();
    state.description = batch;
    state.vertexCapacity = batch.vertexCount;
    state.indexCapacity = batch.topology == kPrimitiveQuads ? batch.indexCount / 4 * 6 : batch.indexCount;
    const int chunkTopology = batch.topology == kPrimitiveQuads ? kPrimitiveTriangles : batch.topology;
    DynamicGeometry* geometry = GetDynamicGeometry();
    state.open = geometry != nullptr && batch.stride != 0 &&
                 geometry->BeginWrite(batch.stride, state.vertexCapacity, state.indexCapacity, chunkTopology, state.chunk);
    return state.open;
}

void GfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const DynamicBatchMeshSource& mesh)
{
    DynamicBatchState& state = m_DynamicBatch;
    if (!state.open || state.chunk.vertices == nullptr)
        return;
    const int topology = state.description.topology;
    const bool strip = topology == kPrimitiveTriangleStrip;
    const bool quads = topology == kPrimitiveQuads;
    uint32_t indicesNeeded = quads ? mesh.indexCount / 4 * 6 : mesh.indexCount;
    // A strip joins the previous one with two repeated indices, and an odd one repeats its last.
    if (strip && state.meshCount != 0 && mesh.indexCount != 0)
        indicesNeeded += 2;
    if (strip && (mesh.indexCount & 1) != 0)
        indicesNeeded += 1;
    if (mesh.vertexCount > state.vertexCapacity - state.verticesWritten ||
        indicesNeeded > state.indexCapacity - state.indicesWritten ||
        (mesh.indexCount != 0 && state.chunk.indices == nullptr))
        return;

    const uint32_t stride = state.description.stride;
    uint8_t* vertexDestination = static_cast<uint8_t*>(state.chunk.vertices) + state.verticesWritten * stride;
    TransformVerticesInterleaved(vertexDestination, matrix, mesh.vertexCount, mesh.vertices, mesh.normalOffset,
                                 mesh.tangentOffset, mesh.vertexStride, mesh.extraSource, mesh.vertexStride,
                                 mesh.extraBytes, mesh.transformFlags);

    uint16_t* indices = static_cast<uint16_t*>(state.chunk.indices) + state.indicesWritten;
    const int32_t delta = static_cast<int32_t>(state.verticesWritten) - static_cast<int32_t>(mesh.firstVertex);
    auto rebased = [delta](uint16_t index) { return static_cast<uint16_t>(static_cast<int32_t>(index) + delta); };
    uint32_t written = 0;
    if (quads)
    {
        for (uint32_t q = 0; q + 3 < mesh.indexCount; q += 4)
        {
            const uint16_t* quad = mesh.indices + q;
            const uint16_t corners[6] = {quad[0], quad[1], quad[2], quad[0], quad[2], quad[3]};
            for (uint16_t corner : corners)
                indices[written++] = rebased(corner);
        }
    }
    else
    {
        if (strip && state.meshCount != 0 && mesh.indexCount != 0)
        {
            indices[written] = indices[-1];
            ++written;
            indices[written++] = rebased(mesh.indices[0]);
        }
        for (uint32_t i = 0; i < mesh.indexCount; ++i)
            indices[written++] = rebased(mesh.indices[i]);
        if (strip && (mesh.indexCount & 1) != 0)
        {
            indices[written] = indices[written - 1];
            ++written;
        }
    }
    state.verticesWritten += mesh.vertexCount;
    state.indicesWritten += written;
    ++state.meshCount;
}

int GfxDevice::EndDynamicBatching(int transformType)
{
    DynamicBatchState& state = m_DynamicBatch;
    if (!state.open)
        return 0;
    state.open = false;
    DynamicGeometry* geometry = GetDynamicGeometry();
    geometry->EndWrite(state.chunk, state.verticesWritten, state.indicesWritten);
    SetWorldMatrixAndType(Matrix4x4f::kIdentity, transformType);
    geometry->DrawChunk(state.chunk, state.description.channelAssigns, state.description.channels,
                        state.description.declaration, nullptr, 0);
    state.chunk = DynamicGeometryChunk{};
    if (m_Stats.timingActive != 0)
    {
        const int chunkTopology =
            state.description.topology == kPrimitiveQuads ? kPrimitiveTriangles : state.description.topology;
        const double elapsedSeconds = TimeSinceFirstCall() - state.startSeconds;
        m_Stats.counters[kGfxStatsDrawCalls] += 1;
        m_Stats.counters[kGfxStatsBatches] += 1;
        m_Stats.counters[kGfxStatsBatchedMeshes] += static_cast<int32_t>(state.meshCount);
        m_Stats.counters[kGfxStatsPrimitives] +=
            static_cast<int32_t>(PrimitiveCount(chunkTopology, state.indicesWritten));
        m_Stats.counters[kGfxStatsVertices] += static_cast<int32_t>(state.verticesWritten);
        m_Stats.counters[kGfxStatsDynamicBatchNanoseconds] += static_cast<int32_t>(elapsedSeconds * 1e9);
    }
    return static_cast<int>(state.meshCount);
}

void GfxDevice::AddSetPassCall()
{
    ++m_Stats.counters[kGfxStatsSetPassCalls];
}

// --- Shared objects ---

void GfxDevice::ReleaseSharedVertexData(GfxSharedObject* object)
{
    ReleaseSharedWithLabel(object, kMemVertexData);
}

void GfxDevice::ReleaseSharedTextureData(GfxSharedObject* object)
{
    ReleaseSharedWithLabel(object, kMemTexture);
}

void GfxDevice::ReleaseSharedObject(GfxSharedObject* object)
{
    if (object != nullptr)
        object->Release();
}

// --- GPU skinning ---

GPUSkinningInfo* GfxDevice::CreateGPUSkinningInfo()
{
    return nullptr;
}

void GfxDevice::DeleteGPUSkinningInfo(GPUSkinningInfo*) {}
void GfxDevice::UpdateSkinBonePoses(GPUSkinningInfo*, const Matrix4x4f*, int) {}
void GfxDevice::SkinOnGPU(const VertexStream&, GfxBuffer*, GPUSkinningInfo*, GfxBuffer*, int, int, int, bool) {}

// --- Render surfaces and render targets ---

RenderSurfaceHandle GfxDevice::CreateRenderColorSurface(TextureID texture, int width, int height, int samples,
                                                        int depth, int dimension, int colorFormat, uint32_t flags)
{
    RenderSurfaceBase* surface = AllocRenderSurface(true);
    surface->textureID = texture;
    surface->width = width;
    surface->height = height;
    surface->samples = samples;
    surface->depth = depth;
    surface->dim = dimension;
    surface->flags = flags;
    if (!CreateColorSurfacePlatform(surface, colorFormat))
        surface->flags |= kSurfaceCreateFailed;
    return surface;
}

RenderSurfaceHandle GfxDevice::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
                                                        int dimension, int depthFormat, uint32_t flags)
{
    RenderSurfaceBase* surface = AllocRenderSurface(false);
    surface->textureID = texture;
    surface->width = width;
    surface->height = height;
    surface->samples = samples;
    surface->depth = dimension == kTexDim2DArray ? 2 : 1;
    surface->dim = dimension;
    surface->flags = flags;
    if (!CreateDepthSurfacePlatform(surface, depthFormat))
        surface->flags |= kSurfaceCreateFailed;
    return surface;
}

void GfxDevice::DestroyRenderSurface(RenderSurfaceHandle& surface)
{
    if (surface == nullptr || surface->backBuffer)
        return;
    // Render jobs of the calling thread's device may still bind the surface.
    SyncCurrentDeviceRenderJobs();
    DestroyRenderSurfacePlatform(surface);
    DeallocRenderSurface(surface);
    surface = nullptr;
}

void GfxDevice::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle) {}
void GfxDevice::ClearActiveTargetsClearedFlag() {}
void GfxDevice::ClearSurfaceClearedFlag(RenderSurfaceHandle) {}

int GfxDevice::GetCurrentTargetWidth() const
{
    RenderSurfaceHandle surface = GetActiveRenderColorSurface(0);
    return surface != nullptr ? surface->width : 0;
}

int GfxDevice::GetCurrentTargetHeight() const
{
    RenderSurfaceHandle surface = GetActiveRenderColorSurface(0);
    return surface != nullptr ? surface->height : 0;
}

RenderSurfaceHandle GfxDevice::GetBackBufferColorSurface()
{
    return m_BackBufferColor;
}

RenderSurfaceHandle GfxDevice::GetBackBufferDepthSurface()
{
    return m_BackBufferDepth;
}

void GfxDevice::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    CopyRenderSurfaceDesc(m_BackBufferColor, color);
    CopyRenderSurfaceDesc(m_BackBufferDepth, depth);
    m_BackBufferColor->backBuffer = 1;
    m_BackBufferDepth->backBuffer = 1;
}

RenderSurfaceBase* GfxDevice::AllocRenderSurface(bool color)
{
    const size_t size = static_cast<size_t>(RenderSurfaceStructSize(color));
    void* storage = AllocateOrEndProcess(size, 16, kMemGfxDevice, __FILE__, __LINE__);
    memset(storage, 0, size);
    RenderSurfaceBase* surface = static_cast<RenderSurfaceBase*>(storage);
    surface->colorSurface = color ? 1 : 0;
    surface->samples = 1;
    return surface;
}

void GfxDevice::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    FreeWithLabel(surface, kMemGfxDevice);
}

void GfxDevice::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    memcpy(destination, source, static_cast<size_t>(RenderSurfaceStructSize(source->colorSurface != 0)));
}

void GfxDevice::AliasRenderSurfacePlatform(RenderSurfaceBase*, TextureID) {}

bool GfxDevice::IsRenderTargetSizeSupported(int size, int otherSize) const
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (caps == nullptr || size > caps->maxRenderTextureSize)
        return false;
    return otherSize <= caps->maxRenderTextureSize;
}

void GfxDevice::SetSurfaceFlags(RenderSurfaceHandle, uint32_t, uint32_t) {}

// --- Textures ---

TextureID GfxDevice::AllocTextureID()
{
    return MintTextureID();
}

TextureID MintTextureID()
{
    return g_TextureIDCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void GfxDevice::FreeTextureID(TextureID) {}

void GfxDevice::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, int dimension)
{
    NativeTextureMap* map = g_NativeTextureMap;
    if (map == nullptr || texture == 0 || texture == 0xFFFFFFFFu)
        return;
    const NativeTextureEntry entry = {nativeTexture, dimension};
    auto inserted = map->insert(texture, entry);
    if (!inserted.second)
        inserted.first->second = entry;
}

void GfxDevice::UnregisterNativeTexture(TextureID texture)
{
    NativeTextureMap* map = g_NativeTextureMap;
    if (map == nullptr || texture == 0 || texture == 0xFFFFFFFFu)
        return;
    map->erase(texture);
}
void GfxDevice::UploadTexture2DArray(TextureID, const uint8_t*, int, int, int, int, int, int, uint32_t, int) {}
void GfxDevice::UploadTextureCubeArray(TextureID, const uint8_t*, int, int, int, int, int, uint32_t, int) {}
void GfxDevice::GenerateMips(RenderSurfaceHandle) {}
void GfxDevice::CopyTexture(TextureID, TextureID) {}
void GfxDevice::CopyTextureElement(TextureID, int, int, TextureID, int, int) {}
void GfxDevice::CopyTextureRegion(TextureID, int, int, int, int, int, int, TextureID, int, int, int, int) {}

void GfxDevice::CreateSparseTexture(TextureID, int, int, int, int, int, int* outTileWidth, int* outTileHeight)
{
    *outTileWidth = 1;
    *outTileHeight = 1;
}

void GfxDevice::UploadSparseTextureTile(TextureID, int, int, int, const uint8_t*, int, int) {}

// --- Frames, presentation and device loss ---

void GfxDevice::AfterRenderJobsSync() {}

void GfxDevice::PresentFrameRegion(const GfxRectInt*)
{
    PresentFrame();
}

void GfxDevice::EndDynamicGeometryFrame(int frameIndex)
{
    if (DynamicGeometry* geometry = GetDynamicGeometry())
        geometry->BeginFrame(static_cast<uint32_t>(frameIndex));
}

bool GfxDevice::HandleInvalidState()
{
    return true;
}

void GfxDevice::ReservedSlot130() {}
void GfxDevice::Flush() {}

CPUFence GfxDevice::InsertCPUFence()
{
    return 0;
}

CPUFence GfxDevice::GetNextCPUFence()
{
    return 0;
}

void GfxDevice::WaitOnCPUFence(CPUFence) {}
void GfxDevice::AcquireThreadOwnership() {}
void GfxDevice::ReleaseThreadOwnership() {}

// --- Read-back ---

bool GfxDevice::BeginRecording()
{
    return false;
}

bool GfxDevice::EndRecording(GfxDisplayList** outList, const ShaderPropertySheet*)
{
    if (outList != nullptr)
        *outList = nullptr;
    return false;
}

void GfxDevice::ReservedSlot152() {}
void GfxDevice::AfterContextChanged(void*) {}

// --- Statistics and debug names ---

void GfxDevice::BeginFrameStats()
{
    m_Stats.ResetFrameCounters();
}

void GfxDevice::EndClientFrameStats()
{
    m_Stats.timingActive = 1;
    m_Stats.timerStart = TimeSinceFirstCall();
}

void GfxDevice::EndRenderFrameStats()
{
    m_Stats.timingActive = 0;
    m_Stats.renderTime += static_cast<float>(TimeSinceFirstCall() - m_Stats.timerStart);
}

void GfxDevice::SaveStats()
{
    m_SavedStats.CopyFrameCountersFrom(m_Stats);
}

void GfxDevice::RestoreStats()
{
    m_Stats.CopyFrameCountersFrom(m_SavedStats);
}

void GfxDevice::SynchronizeStats() {}

void GfxDevice::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_GlobalDepthBias = bias;
    m_GlobalSlopeDepthBias = slopeBias;
}

void GfxDevice::SetTextureName(TextureID, const char*) {}
void GfxDevice::SetRenderSurfaceName(RenderSurfaceBase*, const char*) {}
void GfxDevice::SetBufferName(GfxBuffer*, const char*) {}
void GfxDevice::SetGpuProgramName(GpuProgram*, const char*) {}
void GfxDevice::SetBatchingMode(int) {}
void GfxDevice::KickRenderThread() {}

// --- Defaults and native pointers ---

int GfxDevice::GetDefaultRTFormat() const
{
    return 0;
}

int GfxDevice::GetDefaultHDRRTFormat() const
{
    return 2;
}

void* GfxDevice::GetNativeGfxDevice()
{
    return nullptr;
}

intptr_t GfxDevice::GetNativeTexturePointer(TextureID)
{
    return 0;
}

intptr_t GfxDevice::GetNativeVertexBufferPointer(GfxBuffer*)
{
    return 0;
}

intptr_t GfxDevice::GetNativeIndexBufferPointer(GfxBuffer*)
{
    return 0;
}

intptr_t GfxDevice::GetNativeComputeBufferPointer(ComputeBufferID)
{
    return 0;
}

void* GfxDevice::GetNativeRenderBufferPointer(RenderSurfaceHandle surface)
{
    return surface;
}

void SetPluginRenderEventDispatcher(PluginRenderEventDispatcher dispatcher)
{
    g_PluginRenderEventDispatcher.store(dispatcher, std::memory_order_release);
}

PluginRenderEventDispatcher GetPluginRenderEventDispatcher()
{
    return g_PluginRenderEventDispatcher.load(std::memory_order_acquire);
}

void GfxDevice::IssuePluginEvent(int eventId)
{
    const PluginRenderEventDispatcher dispatcher = GetPluginRenderEventDispatcher();
    if (dispatcher != nullptr)
        dispatcher(eventId);
}

void GfxDevice::IssuePluginEventCallback(void (*callback)(int), int eventId)
{
    BeforePluginRender();
    if (callback != nullptr)
        callback(eventId);
    AfterPluginRender();
}

// --- Compute ---

ComputeBufferID GfxDevice::AllocComputeBufferID()
{
    return g_ComputeBufferIDCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void GfxDevice::FreeComputeBufferID(ComputeBufferID) {}
void GfxDevice::SetComputeBufferData(ComputeBufferID, const void*, size_t) {}
void GfxDevice::GetComputeBufferData(ComputeBufferID, void*, size_t) {}
void GfxDevice::SetComputeBufferCounterValue(ComputeBufferID, uint32_t) {}
void GfxDevice::CopyComputeBufferCount(ComputeBufferID, ComputeBufferID, uint32_t) {}
void GfxDevice::SetRandomWriteTargetTexture(int, TextureID) {}
void GfxDevice::SetRandomWriteTargetBuffer(int, ComputeBufferID) {}
void GfxDevice::ClearRandomWriteTargets() {}

bool GfxDevice::HasActiveRandomWriteTargets() const
{
    return false;
}

ComputeProgramHandle GfxDevice::CreateComputeProgram(const uint8_t*, size_t)
{
    return ComputeProgramHandle{};
}

void GfxDevice::DestroyComputeProgram(ComputeProgramHandle&) {}

void GfxDevice::ResolveComputeProgramResources(ComputeProgramHandle, ComputeShaderKernel&,
                                               dynamic_array<ComputeShaderCB>&, dynamic_array<ComputeShaderParam>&,
                                               bool)
{
}

void GfxDevice::CreateComputeConstantBuffers(int, const uint32_t*, ComputeBufferID*) {}
void GfxDevice::DestroyComputeConstantBuffers(int, const ComputeBufferID*) {}
void GfxDevice::CreateComputeBuffer(ComputeBufferID, size_t, size_t, uint32_t) {}
void GfxDevice::DestroyComputeBuffer(ComputeBufferID) {}
void GfxDevice::SetComputeUniform(ComputeProgramHandle, const ComputeShaderParam&, size_t, const void*) {}

void GfxDevice::UpdateComputeConstantBuffers(int, const ComputeBufferID*, uint32_t, size_t, const uint8_t*,
                                             const uint32_t*, const uint32_t*, const int32_t*)
{
}

void GfxDevice::SetComputeResources(const ComputeResourceSections&) {}
void GfxDevice::SetComputeProgram(ComputeProgramHandle) {}
void GfxDevice::DispatchComputeProgram(ComputeProgramHandle, int, int, int) {}
void GfxDevice::DispatchComputeProgramIndirect(ComputeProgramHandle, ComputeBufferID, uint32_t) {}

// --- Procedural draws, stereo, displays and jobs ---

void GfxDevice::DrawProcedural(int, int, int) {}
void GfxDevice::DrawProceduralIndirect(int, ComputeBufferID, uint32_t) {}
void GfxDevice::DrawProceduralIndexed(int, GfxBuffer*, int, int) {}
void GfxDevice::DrawProceduralIndexedIndirect(int, GfxBuffer*, ComputeBufferID, uint32_t) {}
void GfxDevice::SetStereoTarget(bool) {}
void GfxDevice::SetStereoMode(int mode)
{
    m_StereoMode = mode;
}

void GfxDevice::VRDeviceEvent(int event, int data)
{
    const VRDeviceEventHandler handler = GetVRDeviceEventHandler();
    if (handler != nullptr)
        handler(event, data);
}

bool GfxDevice::ReservedQuery207()
{
    return true;
}

int GfxDevice::GetCacheKeyVariant() const
{
    return 0;
}

bool GfxDevice::ActivateDisplay(int)
{
    return false;
}

void GfxDevice::SetActiveDisplay(int) {}

void GfxDevice::AsyncUploadTimeSlice(int timeSliceMs, int bufferSizeMB, int resourceID)
{
    const AsyncUploadManagerFunctions* manager = GetAsyncUploadManager();
    if (manager != nullptr)
        manager->timeSlice(*this, timeSliceMs, bufferSizeMB, resourceID);
}

void GfxDevice::AsyncUploadWait(TextureID texture, const void* record, uint32_t recordWord, int bufferSizeMB)
{
    const AsyncUploadManagerFunctions* manager = GetAsyncUploadManager();
    if (manager == nullptr || record == nullptr)
        return;
    while (!manager->isDone(record, recordWord))
    {
        manager->timeSlice(*this, kAsyncUploadWaitSliceMs, bufferSizeMB, static_cast<int>(texture));
        manager->waitForProgress();
    }
}

void SetAsyncUploadManager(const AsyncUploadManagerFunctions* manager)
{
    g_AsyncUploadManager.store(manager, std::memory_order_release);
}

const AsyncUploadManagerFunctions* GetAsyncUploadManager()
{
    return g_AsyncUploadManager.load(std::memory_order_acquire);
}

bool GfxDevice::NeedsRenderJobsSyncAtPresent() const
{
    return false;
}

bool GfxDevice::RunsFrameEndOnMainThread() const
{
    return true;
}

void GfxDevice::CopyStateFrom(const GfxDevice& other)
{
    memcpy(m_BuiltinVectors, other.m_BuiltinVectors, sizeof(m_BuiltinVectors));
    memcpy(m_BuiltinMatrices, other.m_BuiltinMatrices, sizeof(m_BuiltinMatrices));
    memcpy(m_BuiltinTextures, other.m_BuiltinTextures, sizeof(m_BuiltinTextures));
    m_WorldMatrix = other.m_WorldMatrix;
    m_ProjectionMatrix = other.m_ProjectionMatrix;
    m_WorldViewMatrix = other.m_WorldViewMatrix;
    m_TransformDirty = other.m_TransformDirty;
    m_InsideFrame = other.m_InsideFrame;
    m_ActiveCubeFace = other.m_ActiveCubeFace;
    m_ActiveDepthSlice = other.m_ActiveDepthSlice;
    m_StereoActiveEye = other.m_StereoActiveEye;
    m_StereoMode = other.m_StereoMode;
    m_InvertProjectionMatrix = other.m_InvertProjectionMatrix;
    m_UserBackfaceMode = other.m_UserBackfaceMode;
    m_ForceCullMode = other.m_ForceCullMode;
    m_GlobalDepthBias = other.m_GlobalDepthBias;
    m_GlobalSlopeDepthBias = other.m_GlobalSlopeDepthBias;
}

void GfxDevice::ExecuteRenderJobs(int count, RenderJobFunction function, RenderJobData* const* jobData,
                                  RenderJobObject* userData, const JobToken& dependency)
{
    WaitJobTokenKeep(dependency);
    for (int index = 0; index < count; ++index)
    {
        RenderJobData* data = jobData[index];
        data->m_Device.store(this, std::memory_order_relaxed);
        function(data, userData);
        data->Complete();
    }
}

void GfxSharedObject::Release()
{
    if (!DropReference())
        return;
    const MemoryLabel label = m_Label;
    this->~GfxSharedObject();
    FreeWithLabel(this, label);
}

// --- Services of the base class ---

void GfxDevice::ScheduleRenderJob(JobBatcher& batcher, JobFunction function, void* userData, const JobToken& dependency)
{
    m_RenderJobTokens.push_back(JobToken{});
    batcher.Add(m_RenderJobTokens.back(), function, userData, dependency);
}

void SyncCurrentDeviceRenderJobs()
{
    if (GfxDevice* device = GetGfxDevice())
        device->SyncRenderJobs();
}

DynamicGeometry* GfxDevice::GetDynamicGeometry()
{
    DynamicGeometry* geometry = __atomic_load_n(&m_DynamicGeometry, __ATOMIC_ACQUIRE);
    if (geometry != nullptr)
        return geometry;
    // Two threads may race to create it: the first to publish wins, the other frees its own.
    DynamicGeometry* created = CreateDynamicGeometry();
    DynamicGeometry* expected = nullptr;
    if (__atomic_compare_exchange_n(&m_DynamicGeometry, &expected, created, false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE))
        return created;
    if (created != nullptr)
    {
        created->~DynamicGeometry();
        FreeWithLabel(created, kMemDynamicGeometry);
    }
    return expected;
}

void GfxDevice::DestroyDynamicGeometry()
{
    DynamicGeometry* geometry = __atomic_exchange_n(&m_DynamicGeometry, nullptr, __ATOMIC_ACQ_REL);
    if (geometry == nullptr)
        return;
    geometry->~DynamicGeometry();
    FreeWithLabel(geometry, kMemDynamicGeometry);
}

VertexStream GfxDevice::GetDefaultVertexBuffer(int index, uint32_t vertexCount)
{
    const uint32_t kStride = 8;
    if (index < 0 || index > 1)
        return VertexStream{nullptr, kStride};
    GfxBuffer*& buffer = m_DefaultVertexBuffers[index];
    if (buffer == nullptr)
        buffer = CreateVertexBuffer();
    if (buffer == nullptr)
        return VertexStream{nullptr, kStride};
    const uint32_t wanted = vertexCount > 1 ? vertexCount : 1;
    if (buffer->m_Size < static_cast<uint64_t>(wanted) * kStride)
    {
        uint32_t count = 1;
        while (count < wanted && count < 0x80000000u / kStride)
            count *= 2;
        uint32_t first = 0xFFFFFFFFu;
        uint32_t second = 0;
        if (index == 1)
        {
            const GraphicsCaps* caps = GetGraphicsCaps();
            const bool bgra = caps != nullptr && caps->hasBGRAVertexColors;
            first = bgra ? 0x000000FFu : 0x00FF0000u;
            second = bgra ? 0x00FF0000u : 0x000000FFu;
        }
        const size_t bytes = static_cast<size_t>(count) * kStride;
        uint32_t* values = static_cast<uint32_t*>(AllocateOrEndProcess(bytes, 16, kMemGfxDevice, __FILE__, __LINE__));
        for (uint32_t i = 0; i < count; ++i)
        {
            values[2 * i] = first;
            values[2 * i + 1] = second;
        }
        UpdateBuffer(buffer, 0, 1, static_cast<int>(bytes), values, 0);
        FreeWithLabel(values, kMemGfxDevice);
    }
    return VertexStream{buffer, kStride};
}

void GfxDevice::ReleaseImmediateAndDefaultBuffers()
{
    DeleteImmediateModeData(m_Immediate);
    m_Immediate = nullptr;
    for (GfxBuffer*& buffer : m_DefaultVertexBuffers)
    {
        if (buffer != nullptr)
            DeleteBuffer(buffer);
        buffer = nullptr;
    }
}

void GfxDevice::SetRenderTargetSetup(const RenderTargetSetup& setup)
{
    m_ActiveCubeFace = setup.cubemapFace;
    m_ActiveMipLevel = setup.mipLevel;
    m_ActiveDepthSlice = setup.depthSlice;
    SetRenderTargetsPlatform(setup);
}

RenderSurfaceBase* GfxDevice::CloneRenderSurface(const RenderSurfaceBase* source)
{
    RenderSurfaceBase* clone = AllocRenderSurface(source->colorSurface != 0);
    CopyRenderSurfaceDesc(clone, source);
    return clone;
}

RenderSurfaceBase* GfxDevice::AliasRenderSurface(TextureID newTexture, const RenderSurfaceBase* source)
{
    RenderSurfaceBase* alias = CloneRenderSurface(source);
    alias->textureID = newTexture;
    AliasRenderSurfacePlatform(alias, source->textureID);
    return alias;
}

void GfxDevice::SetStereoActiveEye(int eye)
{
    m_StereoActiveEye = eye;
    m_BuiltinVectors[kBuiltinVectorStereoEyeIndex].x = eye != 0 ? 1.0f : 0.0f;
}

void GfxDevice::LinkBuffer(GfxBuffer* buffer)
{
    GfxBuffer* head = m_BufferListHeads[buffer->m_Kind == kGfxBufferIndex ? 1 : 0];
    buffer->m_ListPrevious = head->m_ListPrevious;
    buffer->m_ListNext = head;
    head->m_ListPrevious->m_ListNext = buffer;
    head->m_ListPrevious = buffer;
}

void GfxDevice::UnlinkBuffer(GfxBuffer* buffer)
{
    if (buffer->m_ListNext == nullptr)
        return;
    buffer->m_ListPrevious->m_ListNext = buffer->m_ListNext;
    buffer->m_ListNext->m_ListPrevious = buffer->m_ListPrevious;
    buffer->m_ListPrevious = nullptr;
    buffer->m_ListNext = nullptr;
}

int GfxDevice::CountLinkedBuffers(int kind) const
{
    const GfxBuffer* head = m_BufferListHeads[kind == kGfxBufferIndex ? 1 : 0];
    int count = 0;
    for (const GfxBuffer* buffer = head->m_ListNext; buffer != head; buffer = buffer->m_ListNext)
        ++count;
    return count;
}

void ThreadableGfxDevice::SetShadersMainThread(const GfxPassPrograms&, const ShaderPropertySheet*,
                                               const ShaderPropertySheet*)
{
    EmitLogMessage("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead", 0, __FILE__,
                   __LINE__, kLogModeError, 0, 0, 0);
}

void ThreadableGfxDevice::ActivateGraphicsContext(int) {}

void ThreadableGfxDevice::SetShaders(GpuProgram* const*, const GpuProgramParameters* const*, const uint8_t* const*) {}

void SetOpenGLGpuProgramMaker(OpenGLGpuProgramMaker maker)
{
    g_OpenGLGpuProgramMaker = maker;
}

// --- VR device events ---

void SetVRDeviceEventHandler(VRDeviceEventHandler handler)
{
    g_VRDeviceEventHandler.store(handler, std::memory_order_release);
}

VRDeviceEventHandler GetVRDeviceEventHandler()
{
    return g_VRDeviceEventHandler.load(std::memory_order_acquire);
}

// --- The global native-texture map ---

void CreateTextureIdMap()
{
    if (g_NativeTextureMap != nullptr)
        return;
    void* storage =
        AllocateOrEndProcess(sizeof(NativeTextureMap), alignof(NativeTextureMap), kMemRenderer, __FILE__, __LINE__);
    g_NativeTextureMap = new (storage) NativeTextureMap(0u, 0xFFFFFFFFu, kMemSTL, 32);
}

void DestroyNativeTextureMap()
{
    NativeTextureMap* map = g_NativeTextureMap;
    if (map == nullptr)
        return;
    g_NativeTextureMap = nullptr;
    map->~NativeTextureMap();
    FreeWithLabel(map, kMemRenderer);
}

bool IsNativeTextureMapCreated()
{
    return g_NativeTextureMap != nullptr;
}

bool FindNativeTexture(TextureID texture, intptr_t* outNativeTexture, int* outDimension)
{
    const NativeTextureMap* map = g_NativeTextureMap;
    if (map == nullptr || texture == 0 || texture == 0xFFFFFFFFu)
        return false;
    auto found = map->find(texture);
    if (found == map->end())
        return false;
    if (outNativeTexture != nullptr)
        *outNativeTexture = found->second.nativeTexture;
    if (outDimension != nullptr)
        *outDimension = found->second.dimension;
    return true;
}

void ReleaseNativeTextures(NativeTextureReleaseFunction release, void* user)
{
    NativeTextureMap* map = g_NativeTextureMap;
    if (map == nullptr)
        return;
    if (release != nullptr)
        for (const auto& entry : *map)
            release(entry.first, entry.second.nativeTexture, entry.second.dimension, user);
    map->clear();
}

// --- The player loop's device word ---

CallbackList<>& GetFirstDeviceEventList()
{
    static CallbackList<> list;
    return list;
}

CallbackList<>& GetSecondDeviceEventList()
{
    static CallbackList<> list;
    return list;
}

void DeviceFrameEndHook()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || device->RunsFrameEndOnMainThread())
        return;
    device->SyncRenderJobs();
    device->EndDynamicGeometryFrame(static_cast<int>(AdvanceMainThreadGeometryFrame()));
}

bool OpenGLProgramTypeSupported(int renderer, int programType)
{
    if (renderer != kGfxRendererOpenGLES20 && renderer != kGfxRendererOpenGLES3x && renderer != kGfxRendererOpenGLCore)
        return false;
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (caps == nullptr)
        return false;
    const int count = caps->supportedProgramTypeCount < kMaxSupportedProgramTypes ? caps->supportedProgramTypeCount
                                                                                  : kMaxSupportedProgramTypes;
    for (int i = 0; i < count; ++i)
        if (caps->supportedProgramTypes[i] == programType)
            return true;
    return false;
}

GpuProgram* CreateDeviceGpuProgram(int programType, const uint8_t* code, size_t codeSize,
                                   GpuProgramCreateOutput& output)
{
    const GfxDevice* real = GetRealGfxDeviceOrMain();
    if (real == nullptr)
        real = GetGfxDevice();
    return CreateProgramForRenderer(real != nullptr ? real->GetRenderer() : kGfxRendererNull, programType, code,
                                    codeSize, output);
}

void SetDefaultTextureValues(const BuiltinTextureValue* byDimension, const TextureID* handlesByDimension)
{
    g_DefaultTextureValues.store(byDimension, std::memory_order_release);
    g_DefaultTextureHandles.store(handlesByDimension, std::memory_order_release);
}

const BuiltinTextureValue* GetDefaultTextureValues()
{
    return g_DefaultTextureValues.load(std::memory_order_acquire);
}

const TextureID* GetDefaultTextureHandles()
{
    return g_DefaultTextureHandles.load(std::memory_order_acquire);
}

static_assert(sizeof(BuiltinTextureValue) == 20 && offsetof(BuiltinTextureValue, dimension) == 4,
              "built-in texture records begin with their id and dimension, as the look-ups read them");
static_assert(sizeof(Vector4f) == 16 && sizeof(Matrix4x4f) == 64, "built-in values are plain floats");

ShaderBuiltinValues GetShaderBuiltinValues(const GfxDevice& device)
{
    ShaderBuiltinValues values;
    values.vectors = &device.GetBuiltinVector(0).x;
    values.matrices = device.GetBuiltinMatrix(0).GetPtr();
    values.textures = reinterpret_cast<const uint8_t*>(&device.GetBuiltinTexture(0));
    values.defaultTextures = reinterpret_cast<const uint8_t*>(GetDefaultTextureValues());
    static_assert(sizeof(TextureID) == sizeof(uint32_t), "texture handles are 32-bit words");
    values.defaultTextureIDs = GetDefaultTextureHandles();
    values.textureStride = sizeof(BuiltinTextureValue);
    return values;
}

const uint8_t* ApplyPreparedTextures(const uint8_t* section, GfxDevice& device, int shaderStage)
{
    uint32_t count;
    memcpy(&count, section, 4);
    const uint8_t* records = section + 4;
    if (count == 0)
        return records;
    static_assert(sizeof(GfxTextureBinding) == sizeof(GpuPreparedTexture), "prepared records are the bindings");
    device.SetTextures(shaderStage, static_cast<int>(count), reinterpret_cast<const GfxTextureBinding*>(records));
    return records + static_cast<size_t>(count) * sizeof(GfxTextureBinding);
}
