#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Threads/GfxCommandStream.h"
#include "Runtime/Threads/LockFreeQueue.h"
#include "Runtime/Threads/Thread.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace
{
// Every text the worker prints.
const char* const kCommandNotHandledFormat = "Gfx command not handled: %d (Last command: %d)";
const char* const kIllegalBufferWriteMessage = "Illegal offset/size in BeginBufferWrite()";
const char* const kRenderThreadName = "ZanthGfxDeviceWorker";
const char* const kDisplayListTooDeepMessage = "Display lists nest at most 4 deep: the call is skipped";

void LogWorkerError(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

template<class Record>
RenderSurfaceBase* RealSurface(Record* surface)
{
    return surface != nullptr ? surface->realSurface : nullptr;
}

GfxBuffer* RealBuffer(const ClientGfxBuffer* buffer)
{
    return buffer != nullptr ? buffer->m_RealBuffer : nullptr;
}

template<class Record>
auto RealState(const Record* record) -> decltype(record->realState)
{
    return record != nullptr ? record->realState : nullptr;
}

VertexDeclaration* RealDeclaration(GfxDevice& real, ClientVertexDeclaration* declaration)
{
    if (declaration == nullptr)
        return nullptr;
    if (declaration->m_RealDeclaration == nullptr)
        declaration->m_RealDeclaration = real.GetVertexDeclaration(declaration->m_Layout.bytes);
    return declaration->m_RealDeclaration;
}
} // namespace

// The reading steps the command items call (GfxCommandItems.h).
struct GfxCommandReader
{
    GfxDeviceWorker& worker;
    GfxCommandStream& stream;

    const uint8_t* Take(uint32_t size) { return static_cast<const uint8_t*>(stream.GetReadDataPointer(size)); }
    const uint8_t* ReadData(uint32_t size) { return worker.ReadDataBlock(stream, size); }
    const uint8_t* ReadStreamed(uint32_t size) { return worker.ReadStreamedBlock(stream, size); }
    void ReleaseConsumed() { stream.FlushRead(); }
};

// True when the command's writer waits for a reply, which the caller posts once the command is done.
template<class Command>
bool RunGfxCommand(GfxDeviceWorker& worker, GfxCommandStream& stream)
{
    typename Command::Values values{};
    GfxCommandReader reader{worker, stream};
    // The rest of the command's first group: the writer placed the whole group before the ring's
    // end, so this never wraps.
    const uint8_t* head = nullptr;
    if constexpr (Command::kHeadSize > 4)
        head = static_cast<const uint8_t*>(stream.GetReadDataPointer(Command::kHeadSize - 4));
    Command::ReadCommand(reader, head, values);
    worker.Execute(Command{}, values);
    if constexpr ((Command::kFlags & GfxCommandItems::kRelease) != 0)
        stream.FlushRead();
    // Freed at the next present, not at once: a texture upload after another would otherwise
    // allocate and fault in its whole block again each time.
    if constexpr ((Command::kFlags & GfxCommandItems::kFreeScratch) != 0)
        worker.m_ScratchTrimPending = true;
    // Only the client's ring carries commands whose writer waits; one replayed from a list does not.
    if constexpr ((Command::kFlags & GfxCommandItems::kReply) != 0)
        return &stream == worker.m_MainStream;
    return false;
}

namespace
{
constinit std::atomic<GfxDeviceWorker::ReplyObserver> g_ReplyObserver{nullptr};
constinit std::atomic<GfxDeviceWorker::SleepObserver> g_SleepObserver{nullptr};
constinit std::atomic<GfxDeviceWorker::FenceSleepObserver> g_FenceSleepObserver{nullptr};

// Whether the count of passed fences has reached the fence: their difference in 32-bit signed
// arithmetic, so that a fence from before the count wrapped has passed too.
bool CPUFencePassed(int32_t fence, int32_t passedCount)
{
    return static_cast<int32_t>(static_cast<uint32_t>(fence) - static_cast<uint32_t>(passedCount)) <= 0;
}
} // namespace

// --- Life ---

GfxDeviceWorker::GfxDeviceWorker(int nestedCount, GfxCommandStream* mainStream)
    : m_CurrentStream(mainStream), m_MainStream(mainStream),
      m_NestedCount(nestedCount < kMaxNestedStreams ? nestedCount : kMaxNestedStreams)
{
    for (int index = 0; index < m_NestedCount; ++index)
        m_NestedStreams[index] = ZANTH_NEW(GfxCommandStream, kMemGfxThread)();
    m_ProgramQueue = LockFreeQueue::Create();
}

GfxDeviceWorker::~GfxDeviceWorker()
{
    if (m_RenderThread != nullptr)
    {
        m_RenderThread->StopAndJoin(true);
        ZANTH_DELETE(m_RenderThread, kMemGfxThread);
        m_RenderThread = nullptr;
    }
    SetRealGfxDeviceThread();
    DestroyRealGfxDevice();
    m_RealDevice = nullptr;
    m_ThreadableDevice = nullptr;
    // Lists a quit cut short are still referenced here.
    while (m_DisplayListDepth > 0)
    {
        --m_DisplayListDepth;
        if (m_DisplayListStack[m_DisplayListDepth] != nullptr)
            m_DisplayListStack[m_DisplayListDepth]->Release();
    }
    for (GfxCommandStream*& stream : m_NestedStreams)
    {
        ZANTH_DELETE(stream, kMemGfxThread);
        stream = nullptr;
    }
    FreeScratch();
    // Every request was taken: its caller waited for it before going on.
    if (m_ProgramQueue != nullptr)
        LockFreeQueue::Destroy(m_ProgramQueue);
    m_ProgramQueue = nullptr;
}

bool GfxDeviceWorker::QueueProgramCreation(GfxProgramCreationRequest* request)
{
    if (m_ProgramQueue == nullptr)
        return false;
    void* block = MallocWithLabel(sizeof(LockFreeQueueNode), alignof(LockFreeQueueNode), kMemThread,
                                  kAllocateOptionNone, __FILE__, __LINE__);
    if (block == nullptr)
        return false;
    LockFreeQueueNode* node = new (block) LockFreeQueueNode();
    node->SetPayload(0, reinterpret_cast<uintptr_t>(request));
    m_ProgramQueue->Enqueue(node);
    return true;
}

void GfxDeviceWorker::WakeForQueuedPrograms()
{
    // The request is queued before the reader's flag is looked at, as the reader announces its
    // sleep before it looks at the queue: one of the two sees the other.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (m_MainStream != nullptr)
        m_MainStream->WakeReader();
}

void GfxDeviceWorker::CreateQueuedPrograms()
{
    while (LockFreeQueueNode* node = m_ProgramQueue != nullptr ? m_ProgramQueue->Dequeue() : nullptr)
    {
        GfxProgramCreationRequest* request = reinterpret_cast<GfxProgramCreationRequest*>(node->GetPayload(0));
        FreeLockFreeNode(node);
        *request->result = m_RealDevice->CreateGpuProgram(request->programType, request->source.data(),
                                                          request->source.size(), *request->output);
        request->done.Signal();
    }
}

void GfxDeviceWorker::CreateQueuedProgramsBeforeSleep(void* userData)
{
    GfxDeviceWorker* worker = static_cast<GfxDeviceWorker*>(userData);
    // Handed over, the context is the client's: the programs wait for the hand-back, after which
    // the ring runs dry again and they are made here.
    if (!worker->m_DeviceHandedOver)
        worker->CreateQueuedPrograms();
    if (SleepObserver observer = g_SleepObserver.load(std::memory_order_acquire))
        observer(worker->m_ProgramQueue != nullptr && !worker->m_ProgramQueue->IsEmpty());
}

bool GfxDeviceWorker::PushDisplayList(GfxDisplayList* list)
{
    if (m_DisplayListDepth >= m_NestedCount)
    {
        LogWorkerError(kDisplayListTooDeepMessage);
        return false;
    }
    list->AddRef();
    m_DisplayListStack[m_DisplayListDepth] = list;
    GfxCommandStream* nested = m_NestedStreams[m_DisplayListDepth];
    nested->CreateFromBuffer(list->GetCommands(), list->GetCommandSize());
    m_CurrentStream = nested;
    ++m_DisplayListDepth;
    return true;
}

void GfxDeviceWorker::CallDisplayListNow(GfxDisplayList* list)
{
    const int outer = m_DisplayListDepth;
    if (!PushDisplayList(list))
        return;
    while (m_DisplayListDepth > outer)
        RunCommand(*m_CurrentStream);
}

GfxDevice* GfxDeviceWorker::Startup(int deviceType, bool startThread)
{
    GfxDevice* real = CreateRealGfxDevice(deviceType);
    if (real == nullptr)
        return nullptr;
    m_RealDevice = real;
    m_ThreadableDevice = dynamic_cast<ThreadableGfxDevice*>(real);
    SetRealGfxDevice(real);
    if (!startThread)
        return real;
    m_RenderThread = ZANTH_NEW(Thread, kMemGfxThread)();
    m_RenderThread->SetName(kRenderThreadName);
    m_RenderThread->SetTempAllocatorSize(kRenderThreadTempAllocatorSize);
    real->ReleaseThreadOwnership();
    m_RenderThread->Start(&GfxDeviceWorker::ThreadMain, this);
    m_RenderThread->SetPriority(GetThreadPriority());
    return real;
}

void* GfxDeviceWorker::ThreadMain(void* userData)
{
    GfxDeviceWorker* worker = static_cast<GfxDeviceWorker*>(userData);
    worker->m_RealDevice->AcquireThreadOwnership();
    SetRealGfxDeviceThread();
    // What runs here beside the commands (the last holder of a frame's records letting go) asks the
    // calling thread's device: this thread's is the real one, never the client whose ring it reads.
    worker->m_RealDevice->SetCurrentGfxDevice();
    if (worker->m_ThreadableDevice != nullptr)
        worker->m_ThreadableDevice->ActivateGraphicsContext(1);
    // Programs asked for by threads that do not write the ring are made whenever the ring runs dry
    // and the render thread holds the device.
    worker->m_MainStream->SetReaderBeforeSleep(&GfxDeviceWorker::CreateQueuedProgramsBeforeSleep, worker);
    worker->Run();
    worker->m_MainStream->SetReaderBeforeSleep(nullptr, nullptr);
    SetThreadGfxDevice(nullptr);
    return nullptr;
}

void GfxDeviceWorker::Run()
{
    int sinceRelease = 0;
    while (!m_Quit)
    {
        // Handed over, the owner plays lists on this worker and moves the loop's stream: only the
        // client's ring, which the owner writes the hand-back into, is read until then.
        if (m_DeviceHandedOver)
        {
            RunCommand(*m_MainStream);
            continue;
        }
        RunCommand(*m_CurrentStream);
        // A hand-over command has just replied: from now on the owner holds the context and may
        // move the loop's stream, so neither is touched here until the hand-back.
        if (m_DeviceHandedOver)
            continue;
        if (++sinceRelease >= kReleaseEveryCommands)
        {
            m_CurrentStream->FlushRead();
            sinceRelease = 0;
            // A ring that never runs dry still serves the programs of threads that cannot write it.
            CreateQueuedPrograms();
        }
    }
    m_MainStream->FlushRead();
}

void GfxDeviceWorker::RunCommand(GfxCommandStream& stream)
{
    uint32_t id = 0;
    if (!stream.ReadCommandWord(id))
    {
        // Only a stream that ends before its last command can fail here: a list without its end
        // is left as if it had ended, and nothing follows on the main stream.
        if (&stream != m_MainStream && m_DisplayListDepth > 0)
        {
            GfxCmd::EndDisplayList::Values none;
            Execute(GfxCmd::EndDisplayList{}, none);
        }
        else
            m_Quit = true;
        return;
    }
    m_ExecutingStream = &stream;
    bool replies = false;
    switch (id)
    {
#define ZANTH_GFX_DISPATCH(name, commandId, ...)                                                                       \
    case commandId:                                                                                                    \
        replies = RunGfxCommand<GfxCmd::name>(*this, stream);                                                          \
        break;
        ZANTH_GFX_COMMANDS(ZANTH_GFX_DISPATCH)
#undef ZANTH_GFX_DISPATCH
    default:
        CommandNotHandled(m_LastCommandId, id, stream);
        break;
    }
    m_ExecutingStream = nullptr;
    m_LastCommandId = id;
    // The reply comes last: from it on the writer may hold the device and play lists on this
    // worker, which writes the same loop state.
    if (replies)
        SignalReply(id);
}

void GfxDeviceWorker::CommandNotHandled(uint32_t previousId, uint32_t id, GfxCommandStream&)
{
    char message[128];
    snprintf(message, sizeof(message), kCommandNotHandledFormat, static_cast<int>(id), static_cast<int>(previousId));
    LogWorkerError(message);
}

// --- Data ---

bool GfxDeviceWorker::GrowScratch(uint32_t size)
{
    if (m_Scratch.size() >= size && m_Scratch.owns_data())
        return true;
    if (!m_Scratch.reserve(size))
        return false;
    m_Scratch.resize_uninitialized(size);
    return true;
}

const uint8_t* GfxDeviceWorker::ReadDataBlock(GfxCommandStream& stream, uint32_t size)
{
    if (size > stream.GetMaxChunkSize() && m_DisplayListDepth <= 0)
        return ReadStreamedBlock(stream, size);
    stream.FlushRead();
    return static_cast<const uint8_t*>(stream.GetReadDataPointer(GfxCommandItems::RoundUpTo4(size)));
}

const uint8_t* GfxDeviceWorker::ReadStreamedBlock(GfxCommandStream& stream, uint32_t size)
{
    const bool haveRoom = GrowScratch(size);
    // Without room the chunks are still consumed, so the stream stays in step.
    stream.ReadStreamingData(haveRoom ? m_Scratch.data() : nullptr, size, 4, kDataChunkSize);
    return haveRoom ? m_Scratch.data() : nullptr;
}

void GfxDeviceWorker::FreeScratch()
{
    m_Scratch.free_memory();
}

// --- Signals ---

void GfxDeviceWorker::WaitForReply()
{
    m_ReplySemaphore.WaitForSignal();
}

void GfxDeviceWorker::SignalReply(uint32_t commandId)
{
    m_ReplySemaphore.Signal();
    if (ReplyObserver observer = g_ReplyObserver.load(std::memory_order_acquire))
        observer(commandId);
}

void GfxDeviceWorker::SetReplyObserver(ReplyObserver observer)
{
    g_ReplyObserver.store(observer, std::memory_order_release);
}

void GfxDeviceWorker::SetSleepObserver(SleepObserver observer)
{
    g_SleepObserver.store(observer, std::memory_order_release);
}

void GfxDeviceWorker::SetFenceSleepObserver(FenceSleepObserver observer)
{
    g_FenceSleepObserver.store(observer, std::memory_order_release);
}

void GfxDeviceWorker::WaitForEvent(int)
{
    m_PresentSemaphore.WaitForSignal();
}

struct GfxDeviceWorker::CPUFenceWaiter
{
    int32_t fence;
    // Set by the render thread under the fence mutex when it unlinks the waiter and posts `wake`.
    bool passed = false;
    CPUFenceWaiter* next = nullptr;
    Semaphore wake;
};

void GfxDeviceWorker::WaitForCPUFence(int32_t fence)
{
    CPUFenceWaiter waiter;
    waiter.fence = fence;
    {
        // Looked at under the lock the render thread counts under: it either counted this fence
        // before, or sees this waiter when it does.
        Mutex::AutoLock lock(m_FenceMutex);
        if (CPUFencePassed(fence, m_FenceCounter.load(std::memory_order_relaxed)))
            return;
        waiter.next = m_FenceWaiters;
        m_FenceWaiters = &waiter;
    }
    for (;;)
    {
        if (FenceSleepObserver observer = g_FenceSleepObserver.load(std::memory_order_acquire))
            observer(fence);
        waiter.wake.WaitForSignal();
        // The render thread posts under the lock, so once this thread has held it the post is
        // over and the semaphore may go with this frame. A failed wait sleeps again while the
        // waiter is still linked, as a wait on the fence count would.
        Mutex::AutoLock lock(m_FenceMutex);
        if (waiter.passed)
            return;
    }
}

void GfxDeviceWorker::WakeFenceWaiters(int32_t passed)
{
    for (CPUFenceWaiter** link = &m_FenceWaiters; *link != nullptr;)
    {
        CPUFenceWaiter* waiter = *link;
        if (!CPUFencePassed(waiter->fence, passed))
        {
            link = &waiter->next;
            continue;
        }
        *link = waiter->next;
        waiter->passed = true;
        waiter->wake.Signal();
    }
}

void GfxDeviceWorker::GetStatsSnapshot(GfxDeviceStats& out)
{
    m_StatsMutex.Lock();
    out.CopyFrameCountersFrom(m_StatsSnapshot);
    m_StatsMutex.Unlock();
}

// --- The command handlers, in id order ---

#define ZANTH_GFX_HANDLER(name) void GfxDeviceWorker::Execute(const GfxCmd::name&, GfxCmd::name::Values& values)

ZANTH_GFX_HANDLER(InvalidateState)
{
    (void)values;
    m_RealDevice->InvalidateState();
}

ZANTH_GFX_HANDLER(SetMaxBufferedFrames)
{
    m_RealDevice->SetMaxBufferedFrames(std::get<0>(values));
}

ZANTH_GFX_HANDLER(Clear)
{
    const GfxClearRecord& record = std::get<0>(values);
    m_RealDevice->Clear(record.clearFlags, record.color, record.depth, record.stencil);
}

ZANTH_GFX_HANDLER(SetUserBackfaceMode)
{
    m_RealDevice->SetUserBackfaceMode(std::get<0>(values));
}

ZANTH_GFX_HANDLER(SetForceCullMode)
{
    m_RealDevice->SetForceCullMode(std::get<0>(values));
}

ZANTH_GFX_HANDLER(SetInvertProjectionMatrix)
{
    m_RealDevice->SetInvertProjectionMatrix(std::get<0>(values));
}

ZANTH_GFX_HANDLER(RenderTargetBarrier)
{
    (void)values;
    m_RealDevice->RenderTargetBarrier();
}

ZANTH_GFX_HANDLER(CreateBlendState)
{
    ClientBlendState* record = std::get<0>(values);
    record->realState = m_RealDevice->CreateBlendState(record->description);
}

ZANTH_GFX_HANDLER(CreateDepthState)
{
    ClientDepthState* record = std::get<0>(values);
    record->realState = m_RealDevice->CreateDepthState(record->description);
}

ZANTH_GFX_HANDLER(CreateStencilState)
{
    ClientStencilState* record = std::get<0>(values);
    record->realState = m_RealDevice->CreateStencilState(record->description);
}

ZANTH_GFX_HANDLER(CreateRasterState)
{
    ClientRasterState* record = std::get<0>(values);
    record->realState = m_RealDevice->CreateRasterState(record->description);
}

ZANTH_GFX_HANDLER(SetBlendState)
{
    m_RealDevice->SetBlendState(RealState(std::get<0>(values)));
}

ZANTH_GFX_HANDLER(SetDepthState)
{
    m_RealDevice->SetDepthState(RealState(std::get<0>(values)));
}

ZANTH_GFX_HANDLER(SetStencilState)
{
    m_RealDevice->SetStencilState(RealState(std::get<0>(values)), std::get<1>(values));
}

ZANTH_GFX_HANDLER(SetRasterState)
{
    m_RealDevice->SetRasterState(RealState(std::get<0>(values)));
}

ZANTH_GFX_HANDLER(SetSRGBWrite)
{
    m_RealDevice->SetSRGBWrite(std::get<0>(values));
}

ZANTH_GFX_HANDLER(SetWorldMatrix)
{
    m_RealDevice->SetWorldMatrix(std::get<0>(values));
}

ZANTH_GFX_HANDLER(SetViewMatrix)
{
    m_RealDevice->SetViewMatrix(std::get<0>(values));
}

ZANTH_GFX_HANDLER(SetProjectionMatrix)
{
    m_RealDevice->SetProjectionMatrix(std::get<0>(values));
}

ZANTH_GFX_HANDLER(UpdateViewProjectionMatrix)
{
    (void)values;
    m_RealDevice->UpdateViewProjectionMatrix();
}

ZANTH_GFX_HANDLER(SetBackfaceMode)
{
    m_RealDevice->SetBackfaceMode(std::get<0>(values));
}

ZANTH_GFX_HANDLER(SetViewport)
{
    m_RealDevice->SetViewport(std::get<0>(values));
}

ZANTH_GFX_HANDLER(SetScissorRect)
{
    m_RealDevice->SetScissorRect(std::get<0>(values));
}

ZANTH_GFX_HANDLER(DisableScissor)
{
    (void)values;
    m_RealDevice->DisableScissor();
}

ZANTH_GFX_HANDLER(SetTextures)
{
    const GfxSetTexturesRecord& record = std::get<0>(values);
    const GfxCommandItems::ArrayView<GfxTextureBinding>& bindings = std::get<1>(values);
    // Bindings are words only, so their 4-byte place in the stream is aligned for them.
    m_RealDevice->SetTextures(record.shaderStage, static_cast<int>(bindings.size()),
                              reinterpret_cast<const GfxTextureBinding*>(bindings.bytes()));
}

ZANTH_GFX_HANDLER(SetTextureParams)
{
    const GfxTextureParamsRecord& r = std::get<0>(values);
    m_RealDevice->SetTextureParams(r.texture, r.dimension, r.filter, r.wrap, r.anisoLevel, r.mipBias,
                                   (r.hasMipMaps & 0xFFu) != 0, r.colorSpace, r.compareMode);
}

ZANTH_GFX_HANDLER(UpdateConstantBuffer)
{
    const GfxConstantBufferRecord& record = std::get<0>(values);
    m_RealDevice->UpdateConstantBuffer(record.nameId, static_cast<int>(record.size),
                                       record.hasData != 0 ? std::get<1>(values) : nullptr);
}

ZANTH_GFX_HANDLER(AddSetPassCall)
{
    (void)values;
    m_RealDevice->AddSetPassCall();
}

ZANTH_GFX_HANDLER(CreateGPUSkinningInfo)
{
    ClientGPUSkinningInfo* record = std::get<0>(values);
    record->m_RealInfo = m_RealDevice->CreateGPUSkinningInfo();
}

ZANTH_GFX_HANDLER(DeleteGPUSkinningInfo)
{
    ClientGPUSkinningInfo* record = std::get<0>(values);
    if (record == nullptr)
        return;
    if (record->m_RealInfo != nullptr)
        m_RealDevice->DeleteGPUSkinningInfo(record->m_RealInfo);
    ZANTH_DELETE(record, kMemGfxThread);
}

ZANTH_GFX_HANDLER(UpdateSkinBonePoses)
{
    ClientGPUSkinningInfo* record = std::get<0>(values);
    m_RealDevice->UpdateSkinBonePoses(record != nullptr ? record->m_RealInfo : nullptr,
                                      reinterpret_cast<const Matrix4x4f*>(std::get<2>(values)), std::get<1>(values));
}

ZANTH_GFX_HANDLER(SkinOnGPU)
{
    const GfxSkinOnGPURecord& r = std::get<0>(values);
    const VertexStream source = {RealBuffer(r.sourceStreamBuffer), r.sourceStride};
    m_RealDevice->SkinOnGPU(source, RealBuffer(r.sourceBuffer), r.info != nullptr ? r.info->m_RealInfo : nullptr,
                            RealBuffer(r.destination), r.vertexCount, r.bonesPerVertex, r.channelMask,
                            r.lastThisFrame != 0);
}

// The surface commands carry the description as it was when the client asked: the client's record
// is the main thread's, which goes on taking its actions meanwhile. A failure is marked on the real
// surface alone, the render thread's.
ZANTH_GFX_HANDLER(CreateColorSurfacePlatform)
{
    RenderSurfaceBase* real = std::get<0>(values)->realSurface;
    memcpy(real, &std::get<1>(values), sizeof(RenderSurfaceBase));
    if (!m_RealDevice->CreateColorSurfacePlatform(real, std::get<2>(values)))
        real->flags |= kSurfaceCreateFailed;
}

ZANTH_GFX_HANDLER(CreateDepthSurfacePlatform)
{
    RenderSurfaceBase* real = std::get<0>(values)->realSurface;
    memcpy(real, &std::get<1>(values), sizeof(RenderSurfaceBase));
    if (!m_RealDevice->CreateDepthSurfacePlatform(real, std::get<2>(values)))
        real->flags |= kSurfaceCreateFailed;
}

ZANTH_GFX_HANDLER(AliasRenderSurfacePlatform)
{
    RenderSurfaceBase* real = std::get<0>(values)->realSurface;
    memcpy(real, &std::get<1>(values), sizeof(RenderSurfaceBase));
    m_RealDevice->AliasRenderSurfacePlatform(real, std::get<2>(values));
}

ZANTH_GFX_HANDLER(DestroyRenderSurfacePlatform)
{
    m_RealDevice->DestroyRenderSurfacePlatform(RealSurface(std::get<0>(values)));
}

ZANTH_GFX_HANDLER(DiscardContents)
{
    RenderSurfaceHandle real = RealSurface(std::get<0>(values));
    m_RealDevice->DiscardContents(real);
}

ZANTH_GFX_HANDLER(SetRenderTargets)
{
    RenderTargetSetup setup = std::get<0>(values);
    const int count = setup.colorCount < 0 ? 0 : (setup.colorCount > 8 ? 8 : setup.colorCount);
    for (int index = 0; index < count; ++index)
    {
        RenderSurfaceBase* real = RealSurface(static_cast<ClientRenderSurface*>(setup.color[index]));
        setup.color[index] = real != nullptr ? real : m_RealDevice->GetBackBufferColorSurface();
    }
    RenderSurfaceBase* depth = RealSurface(static_cast<ClientRenderSurface*>(setup.depth));
    setup.depth = depth != nullptr ? depth : m_RealDevice->GetBackBufferDepthSurface();
    m_RealDevice->SetRenderTargetSetup(setup);
}

ZANTH_GFX_HANDLER(ResolveColorSurface)
{
    m_RealDevice->ResolveColorSurface(RealSurface(std::get<0>(values)), RealSurface(std::get<1>(values)));
}

ZANTH_GFX_HANDLER(ResolveDepthIntoTexture)
{
    const GfxSurfacePairRecord& pair = std::get<0>(values);
    m_RealDevice->ResolveDepthIntoTexture(RealSurface(pair.first), RealSurface(pair.second));
}

ZANTH_GFX_HANDLER(SetBackBufferColorDepthSurface)
{
    m_RealDevice->SetBackBufferColorDepthSurface(RealSurface(std::get<0>(values)), RealSurface(std::get<1>(values)));
}

ZANTH_GFX_HANDLER(SetSurfaceFlags)
{
    const GfxSurfaceFlagsRecord& r = std::get<0>(values);
    m_RealDevice->SetSurfaceFlags(RealSurface(r.surface), r.flagsToSet, r.flagsToClear);
}

ZANTH_GFX_HANDLER(GenerateMips)
{
    m_RealDevice->GenerateMips(RealSurface(std::get<0>(values)));
}

ZANTH_GFX_HANDLER(UploadTexture2D)
{
    const GfxUploadTexture2DRecord& r = std::get<0>(values);
    m_RealDevice->UploadTexture2D(r.texture, r.dimension, std::get<1>(values), static_cast<int>(r.dataSize), r.width,
                                  r.height, r.format, r.mipCount, r.uploadFlags, r.textureWord, r.colorSpace);
}

ZANTH_GFX_HANDLER(UploadTextureSubData2D)
{
    const GfxUploadTextureSubData2DRecord& r = std::get<0>(values);
    m_RealDevice->UploadTextureSubData2D(r.texture, std::get<1>(values), static_cast<int>(r.dataSize), r.mipLevel, r.x,
                                         r.y, r.width, r.height, r.format, r.colorSpace);
}

ZANTH_GFX_HANDLER(UploadTextureCube)
{
    const GfxUploadTextureCubeRecord& r = std::get<0>(values);
    m_RealDevice->UploadTextureCube(r.texture, std::get<1>(values), static_cast<int>(r.dataSize), r.faceDataSize,
                                    r.size, r.format, r.mipCount, r.uploadFlags, r.colorSpace);
}

ZANTH_GFX_HANDLER(UploadTexture3D)
{
    const GfxUploadTexture3DRecord& r = std::get<0>(values);
    m_RealDevice->UploadTexture3D(r.texture, std::get<1>(values), static_cast<int>(r.dataSize), r.width, r.height,
                                  r.depth, r.format, r.mipCount, r.uploadFlags);
}

ZANTH_GFX_HANDLER(UploadTexture2DArray)
{
    const GfxUploadTexture2DArrayRecord& r = std::get<0>(values);
    m_RealDevice->UploadTexture2DArray(r.texture, std::get<1>(values), static_cast<int>(r.elementSize), r.width,
                                       r.height, static_cast<int>(r.elementCount), r.format, r.mipCount,
                                       r.uploadFlags, r.colorSpace);
}

ZANTH_GFX_HANDLER(UploadTextureCubeArray)
{
    const GfxUploadTextureCubeArrayRecord& r = std::get<0>(values);
    m_RealDevice->UploadTextureCubeArray(r.texture, std::get<1>(values), static_cast<int>(r.faceDataSize), r.size,
                                         static_cast<int>(r.cubeCount), r.format, r.mipCount, r.uploadFlags,
                                         r.colorSpace);
}

ZANTH_GFX_HANDLER(DeleteTexture)
{
    m_RealDevice->DeleteTexture(std::get<0>(values));
}

ZANTH_GFX_HANDLER(CreateSparseTexture)
{
    const GfxSparseTextureRecord& r = std::get<0>(values);
    int width = 1;
    int height = 1;
    m_RealDevice->CreateSparseTexture(r.texture, r.width, r.height, r.format, r.mipCount, r.colorSpace, &width,
                                      &height);
    if (r.tileSize != nullptr)
    {
        r.tileSize[0] = width;
        r.tileSize[1] = height;
    }
}

ZANTH_GFX_HANDLER(UploadSparseTextureTile)
{
    const GfxSparseTileRecord& r = std::get<0>(values);
    m_RealDevice->UploadSparseTextureTile(r.texture, r.tileX, r.tileY, r.mip, r.hasData != 0 ? std::get<1>(values) : nullptr,
                                          static_cast<int>(r.dataSize), r.rowPitch);
}

ZANTH_GFX_HANDLER(CopyTexture)
{
    const GfxCopyTextureRecord& r = std::get<0>(values);
    m_RealDevice->CopyTexture(r.source, r.destination);
}

ZANTH_GFX_HANDLER(CopyTextureElement)
{
    const GfxCopyTextureElementRecord& r = std::get<0>(values);
    m_RealDevice->CopyTextureElement(r.source, r.sourceElement, r.sourceMip, r.destination, r.destinationElement,
                                     r.destinationMip);
}

ZANTH_GFX_HANDLER(CopyTextureRegion)
{
    const GfxCopyTextureRegionRecord& r = std::get<0>(values);
    m_RealDevice->CopyTextureRegion(r.source, r.sourceElement, r.sourceMip, r.sourceX, r.sourceY, r.width, r.height,
                                    r.destination, r.destinationElement, r.destinationMip, r.destinationX,
                                    r.destinationY);
}

ZANTH_GFX_HANDLER(BeginFrame)
{
    (void)values;
    m_RealDevice->BeginFrame();
}

ZANTH_GFX_HANDLER(EndFrame)
{
    (void)values;
    m_RealDevice->EndFrame();
}

ZANTH_GFX_HANDLER(PresentFrame)
{
    const GfxPresentRecord& record = std::get<0>(values);
    if (record.hasRegion != 0)
        m_RealDevice->PresentFrameRegion(&std::get<1>(values));
    else
        m_RealDevice->PresentFrame();
    if (m_ScratchTrimPending)
    {
        FreeScratch();
        m_ScratchTrimPending = false;
    }
    if (record.signal != 0)
        m_PresentSemaphore.Signal();
}

ZANTH_GFX_HANDLER(Flush)
{
    (void)values;
    m_RealDevice->Flush();
}

ZANTH_GFX_HANDLER(FinishRendering)
{
    (void)values;
    m_RealDevice->FinishRendering();
}

ZANTH_GFX_HANDLER(InsertCPUFence)
{
    (void)values;
    m_ExecutingStream->FlushRead();
    const CPUFence next = NextCPUFence(static_cast<CPUFence>(m_FenceCounter.load(std::memory_order_relaxed)));
    Mutex::AutoLock lock(m_FenceMutex);
    m_FenceCounter.store(static_cast<int32_t>(next), std::memory_order_release);
    WakeFenceWaiters(static_cast<int32_t>(next));
}

ZANTH_GFX_HANDLER(ImmediateVertex)
{
    const GfxVector3Record& v = std::get<0>(values);
    m_RealDevice->ImmediateVertex(v.x, v.y, v.z);
}

ZANTH_GFX_HANDLER(ImmediateNormal)
{
    const GfxVector3Record& v = std::get<0>(values);
    m_RealDevice->ImmediateNormal(v.x, v.y, v.z);
}

ZANTH_GFX_HANDLER(ImmediateColor)
{
    const GfxVector4Record& v = std::get<0>(values);
    m_RealDevice->ImmediateColor(v.x, v.y, v.z, v.w);
}

ZANTH_GFX_HANDLER(ImmediateTexCoordAll)
{
    const GfxVector3Record& v = std::get<0>(values);
    m_RealDevice->ImmediateTexCoordAll(v.x, v.y, v.z);
}

ZANTH_GFX_HANDLER(ImmediateTexCoord)
{
    const GfxTexCoordRecord& v = std::get<0>(values);
    m_RealDevice->ImmediateTexCoord(v.unit, v.x, v.y, v.z);
}

ZANTH_GFX_HANDLER(ImmediateBegin)
{
    const GfxImmediateBeginRecord& record = std::get<0>(values);
    m_ImmediateChannels = std::get<1>(values);
    m_RealDevice->ImmediateBegin(record.primitiveType, record.hasChannels != 0 ? &m_ImmediateChannels : nullptr);
}

ZANTH_GFX_HANDLER(ImmediateEnd)
{
    (void)values;
    m_RealDevice->ImmediateEnd();
}

ZANTH_GFX_HANDLER(CaptureScreenshot)
{
    const GfxScreenshotRecord& r = std::get<0>(values);
    const bool done = m_RealDevice->CaptureScreenshot(r.left, r.bottom, r.width, r.height, r.destination);
    if (r.result != nullptr)
        *r.result = done ? 1 : 0;
}

ZANTH_GFX_HANDLER(ReadbackImage)
{
    const GfxReadbackRecord& r = std::get<0>(values);
    const bool done = m_RealDevice->ReadbackImage(*r.image, r.left, r.bottom, r.width, r.height, r.destX, r.destY);
    if (r.result != nullptr)
        *r.result = done ? 1 : 0;
}

ZANTH_GFX_HANDLER(GrabIntoRenderTexture)
{
    const GfxGrabRecord& r = std::get<0>(values);
    m_RealDevice->GrabIntoRenderTexture(RealSurface(r.color), RealSurface(r.depth), r.x, r.y, r.width, r.height);
}

ZANTH_GFX_HANDLER(AfterContextChanged)
{
    m_RealDevice->AfterContextChanged(std::get<0>(values));
    if (ClientRenderSurface* color = std::get<1>(values))
        color->realSurface = m_RealDevice->GetBackBufferColorSurface();
    if (ClientRenderSurface* depth = std::get<2>(values))
        depth->realSurface = m_RealDevice->GetBackBufferDepthSurface();
}

ZANTH_GFX_HANDLER(BeginFrameStats)
{
    (void)values;
    m_RealDevice->BeginFrameStats();
}

ZANTH_GFX_HANDLER(EndClientFrameStats)
{
    (void)values;
    m_RealDevice->GfxDevice::EndClientFrameStats();
    m_ExecutingStream->ResetReaderWaitTime();
}

ZANTH_GFX_HANDLER(EndRenderFrameStats)
{
    (void)values;
    m_RealDevice->GfxDevice::EndRenderFrameStats();
    m_RealDevice->GetFrameStats().renderTime -= static_cast<float>(m_ExecutingStream->GetReaderWaitTime());
}

ZANTH_GFX_HANDLER(SaveStats)
{
    (void)values;
    m_RealDevice->SaveStats();
}

ZANTH_GFX_HANDLER(RestoreStats)
{
    (void)values;
    m_RealDevice->RestoreStats();
}

ZANTH_GFX_HANDLER(SynchronizeStats)
{
    (void)values;
    m_StatsMutex.Lock();
    m_StatsSnapshot.CopyFrameCountersFrom(m_RealDevice->GetFrameStats());
    m_StatsMutex.Unlock();
}

ZANTH_GFX_HANDLER(SetGlobalDepthBias)
{
    m_RealDevice->SetGlobalDepthBias(std::get<0>(values), std::get<1>(values));
}

ZANTH_GFX_HANDLER(SetWireframe)
{
    m_RealDevice->SetWireframe(std::get<0>(values));
}

ZANTH_GFX_HANDLER(Quit)
{
    (void)values;
    m_Quit = true;
}

ZANTH_GFX_HANDLER(CreateIndexBuffer)
{
    std::get<0>(values)->m_RealBuffer = m_RealDevice->CreateIndexBuffer();
}

ZANTH_GFX_HANDLER(CreateVertexBuffer)
{
    std::get<0>(values)->m_RealBuffer = m_RealDevice->CreateVertexBuffer();
}

ZANTH_GFX_HANDLER(DeleteBuffer)
{
    ClientGfxBuffer* record = std::get<0>(values);
    if (record == nullptr)
        return;
    m_RealDevice->DeleteBuffer(record->m_RealBuffer);
    FreeWithLabel(record->m_Staging, kMemGfxThread);
    ZANTH_DELETE(record, kMemGfxThread);
}

ZANTH_GFX_HANDLER(UpdateBuffer)
{
    const GfxUpdateBufferRecord& r = std::get<0>(values);
    m_RealDevice->UpdateBuffer(RealBuffer(r.buffer), r.usage, r.mode, static_cast<int>(r.size),
                               r.hasData != 0 ? std::get<1>(values) : nullptr, r.uploadFlags);
}

ZANTH_GFX_HANDLER(EndBufferWrite)
{
    const GfxEndBufferWriteRecord& r = std::get<0>(values);
    GfxBuffer* buffer = RealBuffer(r.buffer);
    const uint64_t size = buffer != nullptr ? buffer->m_Size : 0;
    const uint64_t offset = r.offset;
    const uint64_t count = r.size;
    if (buffer == nullptr || offset > size || count > size || offset + count > size)
    {
        LogWorkerError(kIllegalBufferWriteMessage);
        return;
    }
    void* destination = m_RealDevice->BeginBufferWrite(buffer, r.offset, r.size);
    if (destination == nullptr)
        return;
    if (r.size != 0 && std::get<1>(values) != nullptr)
        memcpy(destination, std::get<1>(values), r.size);
    m_RealDevice->EndBufferWrite(buffer, r.size);
}

ZANTH_GFX_HANDLER(DrawBuffers)
{
    const GfxDrawBuffersRecord& r = std::get<0>(values);
    const GfxCommandItems::ArrayView<GfxClientStream>& clientStreams = std::get<1>(values);
    const GfxCommandItems::ArrayView<DrawBuffersRange>& ranges = std::get<2>(values);
    VertexStream streams[kMaxDrawStreams] = {};
    const uint32_t count = clientStreams.size() < kMaxDrawStreams ? clientStreams.size() : static_cast<uint32_t>(kMaxDrawStreams);
    for (uint32_t index = 0; index < count; ++index)
    {
        const GfxClientStream stream = clientStreams[index];
        streams[index] = VertexStream{RealBuffer(stream.buffer), stream.stride};
    }
    const uint32_t channels = r.channels;
    m_RealDevice->DrawBuffers(RealBuffer(r.indexBuffer), streams, static_cast<int>(count),
                              reinterpret_cast<const DrawBuffersRange*>(ranges.bytes()),
                              static_cast<int>(ranges.size()), RealDeclaration(*m_RealDevice, r.declaration),
                              r.hasChannels != 0 ? &channels : nullptr);
}

GfxDeviceWorker::ClientGeometryChunk& GfxDeviceWorker::GeometryChunkFor(int32_t chunkId)
{
    const size_t index = static_cast<size_t>(chunkId);
    if (index >= m_GeometryChunks.size())
        m_GeometryChunks.resize(index + 1, ClientGeometryChunk{0, false, DynamicGeometryChunk()});
    return m_GeometryChunks[index];
}

void GfxDeviceWorker::EndClientGeometryJob(uint32_t clientHandle)
{
    for (size_t i = 0; i < m_GeometryJobs.size(); ++i)
    {
        if (m_GeometryJobs[i].clientHandle != clientHandle)
            continue;
        const ClientGeometryJob job = m_GeometryJobs[i];
        m_GeometryJobs.erase(m_GeometryJobs.begin() + i);
        m_RealDevice->EndGeometryJob(job.realHandle);
        if (job.chunkId >= 0)
        {
            ClientGeometryChunk& entry = GeometryChunkFor(job.chunkId);
            // Without memory for the chunk the jobs wrote nothing, and nothing is drawn from it.
            entry.written = entry.real.id >= 0;
        }
        return;
    }
}

ZANTH_GFX_HANDLER(ScheduleGeometryJobs)
{
    const GfxScheduleGeometryJobsRecord& r = std::get<0>(values);
    EndClientGeometryJob(r.jobHandle);
    const uint32_t realHandle = m_RealDevice->AllocateGeometryJobHandle();
    DynamicGeometryChunk real;
    // With no handle the real device runs only the clean-up.
    m_RealDevice->ScheduleGeometryJobs(realHandle, r.function, r.cleanup, r.jobData, r.records, r.count, r.topology,
                                       real);
    if (r.chunkId >= 0)
    {
        ClientGeometryChunk& entry = GeometryChunkFor(r.chunkId);
        entry.clientFrame = r.frame;
        entry.written = false;
        entry.real = real;
    }
    m_GeometryJobs.push_back(ClientGeometryJob{r.jobHandle, realHandle, r.chunkId});
}

ZANTH_GFX_HANDLER(EndGeometryJob)
{
    EndClientGeometryJob(std::get<0>(values));
}

ZANTH_GFX_HANDLER(EndAllGeometryJobs)
{
    (void)values;
    while (!m_GeometryJobs.empty())
        EndClientGeometryJob(m_GeometryJobs.back().clientHandle);
}

ZANTH_GFX_HANDLER(DynamicGeometryWrite)
{
    const GfxDynamicGeometryWriteRecord& r = std::get<0>(values);
    const uint8_t* bytes = std::get<1>(values);
    if (r.chunkId < 0)
        return;
    ClientGeometryChunk& entry = GeometryChunkFor(r.chunkId);
    entry.clientFrame = r.frame;
    entry.written = false;
    entry.real = DynamicGeometryChunk();
    DynamicGeometry* geometry = m_RealDevice->GetDynamicGeometry();
    // An empty write leaves the chunk with nothing to draw.
    if (geometry == nullptr || r.vertexCount == 0 || (r.byteCount != 0 && bytes == nullptr) ||
        !geometry->BeginWrite(r.stride, r.vertexCount, r.indexCount, r.topology, entry.real))
        return;
    if (entry.real.vertices != nullptr)
        memcpy(entry.real.vertices, bytes, static_cast<size_t>(r.stride) * r.vertexCount);
    if (entry.real.indices != nullptr && r.indexCount != 0)
        memcpy(entry.real.indices, bytes + r.indexOffset, static_cast<size_t>(r.indexCount) * sizeof(uint16_t));
    geometry->EndWrite(entry.real, r.vertexCount, r.indexCount);
    entry.written = true;
}

ZANTH_GFX_HANDLER(DynamicGeometryDraw)
{
    const GfxDynamicGeometryDrawRecord& r = std::get<0>(values);
    DynamicGeometry* geometry = m_RealDevice->GetDynamicGeometry();
    // A chunk the real geometry could not take, or one of an earlier frame, draws nothing.
    if (geometry == nullptr || r.chunkId < 0 || static_cast<size_t>(r.chunkId) >= m_GeometryChunks.size())
        return;
    const ClientGeometryChunk& entry = m_GeometryChunks[static_cast<size_t>(r.chunkId)];
    if (!entry.written || entry.clientFrame != r.frame)
        return;
    const uint32_t channels = r.channels;
    geometry->DrawChunk(entry.real, r.hasChannels != 0 ? &channels : nullptr, r.channelMask,
                        RealDeclaration(*m_RealDevice, r.declaration), r.hasRange != 0 ? &r.range : nullptr,
                        r.hasRange != 0 ? 1 : 0);
}

ZANTH_GFX_HANDLER(EndDynamicGeometryFrame)
{
    m_RealDevice->EndDynamicGeometryFrame(std::get<0>(values));
}

ZANTH_GFX_HANDLER(CallDisplayList)
{
    GfxDisplayList* list = std::get<0>(values);
    if (list == nullptr)
        return;
    list->ApplyPatchValues(std::get<1>(values).areas);
    // A call read from a list's own commands holds no reference of its own (the calling list
    // keeps one); a call from the ring brought the client's, which the stack entry replaces.
    bool fromList = false;
    for (GfxCommandStream* nested : m_NestedStreams)
        fromList = fromList || nested == m_ExecutingStream;
    PushDisplayList(list);
    if (!fromList)
        list->Release();
}

ZANTH_GFX_HANDLER(EndDisplayList)
{
    (void)values;
    if (m_DisplayListDepth <= 0)
        return;
    --m_DisplayListDepth;
    GfxDisplayList* list = m_DisplayListStack[m_DisplayListDepth];
    m_DisplayListStack[m_DisplayListDepth] = nullptr;
    m_CurrentStream = m_DisplayListDepth > 0 ? m_NestedStreams[m_DisplayListDepth - 1] : m_MainStream;
    if (list != nullptr)
        list->Release();
}

ZANTH_GFX_HANDLER(AllocRenderSurface)
{
    std::get<0>(values)->realSurface = m_RealDevice->AllocRenderSurface(std::get<1>(values));
}

ZANTH_GFX_HANDLER(CopyRenderSurfaceDesc)
{
    ClientRenderSurface* destination = std::get<0>(values);
    const ClientRenderSurface* source = std::get<1>(values);
    if (destination->realSurface != nullptr && source->realSurface != nullptr)
        m_RealDevice->CopyRenderSurfaceDesc(destination->realSurface, source->realSurface);
}

ZANTH_GFX_HANDLER(DeallocRenderSurface)
{
    ClientRenderSurface* surface = std::get<0>(values);
    if (surface == nullptr)
        return;
    if (surface->realSurface != nullptr)
        m_RealDevice->DeallocRenderSurface(surface->realSurface);
    FreeWithLabel(surface, kMemGfxThread);
}

ZANTH_GFX_HANDLER(ReleaseThreadOwnership)
{
    (void)values;
    m_RealDevice->AcquireThreadOwnership();
    SetRealGfxDeviceThread();
    m_DeviceHandedOver = false;
}

ZANTH_GFX_HANDLER(AcquireThreadOwnership)
{
    (void)values;
    m_RealDevice->ReleaseThreadOwnership();
    m_DeviceHandedOver = true;
}

ZANTH_GFX_HANDLER(IssuePluginEvent)
{
    m_RealDevice->IssuePluginEvent(std::get<0>(values));
}

ZANTH_GFX_HANDLER(IssuePluginEventCallback)
{
    m_RealDevice->IssuePluginEventCallback(std::get<0>(values), std::get<1>(values));
}

ZANTH_GFX_HANDLER(SetComputeBufferData)
{
    m_RealDevice->SetComputeBufferData(std::get<0>(values), std::get<2>(values), std::get<1>(values));
}

ZANTH_GFX_HANDLER(GetComputeBufferData)
{
    m_RealDevice->GetComputeBufferData(std::get<0>(values), std::get<2>(values), std::get<1>(values));
}

ZANTH_GFX_HANDLER(SetComputeBufferCounterValue)
{
    m_RealDevice->SetComputeBufferCounterValue(std::get<0>(values), std::get<1>(values));
}

ZANTH_GFX_HANDLER(CopyComputeBufferCount)
{
    m_RealDevice->CopyComputeBufferCount(std::get<0>(values), std::get<1>(values), std::get<2>(values));
}

ZANTH_GFX_HANDLER(SetRandomWriteTargetTexture)
{
    m_RealDevice->SetRandomWriteTargetTexture(std::get<0>(values), std::get<1>(values));
}

ZANTH_GFX_HANDLER(SetRandomWriteTargetBuffer)
{
    m_RealDevice->SetRandomWriteTargetBuffer(std::get<0>(values), std::get<1>(values));
}

ZANTH_GFX_HANDLER(ClearRandomWriteTargets)
{
    (void)values;
    m_RealDevice->ClearRandomWriteTargets();
}

ZANTH_GFX_HANDLER(CreateComputeProgram)
{
    ClientComputeProgram* record = std::get<0>(values);
    const uint8_t* code = std::get<2>(values);
    if (record != nullptr)
        record->real = m_RealDevice->CreateComputeProgram(code, code != nullptr ? std::get<1>(values) : 0);
}

ZANTH_GFX_HANDLER(DestroyComputeProgram)
{
    ClientComputeProgram* record = std::get<0>(values);
    if (record == nullptr)
        return;
    m_RealDevice->DestroyComputeProgram(record->real);
    ZANTH_DELETE(record, kMemGfxThread);
}

ZANTH_GFX_HANDLER(ResolveComputeProgramResources)
{
    const GfxComputeResolveRecord& r = std::get<0>(values);
    if (r.program != nullptr && r.kernel != nullptr && r.constantBuffers != nullptr && r.looseParams != nullptr)
        m_RealDevice->ResolveComputeProgramResources(r.program->real, *r.kernel, *r.constantBuffers, *r.looseParams,
                                                     r.resourcesResolved != 0);
}

ZANTH_GFX_HANDLER(CreateComputeConstantBuffers)
{
    const GfxCommandItems::ArrayView<ClientComputeConstantBuffer*>& records = std::get<1>(values);
    ComputeBufferID real[kMaxComputeConstantBuffers] = {};
    uint32_t sizes[kMaxComputeConstantBuffers] = {};
    const uint32_t count = records.size() < kMaxComputeConstantBuffers ? records.size()
                                                                        : static_cast<uint32_t>(kMaxComputeConstantBuffers);
    for (uint32_t index = 0; index < count; ++index)
        sizes[index] = records[index] != nullptr ? records[index]->size : 0;
    m_RealDevice->CreateComputeConstantBuffers(static_cast<int>(count), sizes, real);
    for (uint32_t index = 0; index < count; ++index)
    {
        if (ClientComputeConstantBuffer* record = records[index])
            record->real = real[index];
    }
}

ZANTH_GFX_HANDLER(DestroyComputeConstantBuffers)
{
    const GfxCommandItems::ArrayView<ClientComputeConstantBuffer*>& records = std::get<1>(values);
    ComputeBufferID real[kMaxComputeConstantBuffers] = {};
    const uint32_t count = records.size() < kMaxComputeConstantBuffers ? records.size()
                                                                        : static_cast<uint32_t>(kMaxComputeConstantBuffers);
    for (uint32_t index = 0; index < count; ++index)
    {
        if (ClientComputeConstantBuffer* record = records[index])
        {
            real[index] = record->real;
            ZANTH_DELETE(record, kMemGfxThread);
        }
    }
    m_RealDevice->DestroyComputeConstantBuffers(static_cast<int>(count), real);
}

ZANTH_GFX_HANDLER(UpdateComputeConstantBuffers)
{
    const GfxCommandItems::ArrayView<GfxComputeConstantBufferEntry>& entries = std::get<2>(values);
    ComputeBufferID real[kMaxComputeConstantBuffers] = {};
    uint32_t sizes[kMaxComputeConstantBuffers] = {};
    uint32_t offsets[kMaxComputeConstantBuffers] = {};
    int32_t bindPoints[kMaxComputeConstantBuffers] = {};
    const uint32_t count = entries.size() < kMaxComputeConstantBuffers ? entries.size()
                                                                        : static_cast<uint32_t>(kMaxComputeConstantBuffers);
    for (uint32_t index = 0; index < count; ++index)
    {
        const GfxComputeConstantBufferEntry entry = entries[index];
        real[index] = entry.buffer != nullptr ? entry.buffer->real : 0;
        sizes[index] = entry.size;
        offsets[index] = entry.offset;
        bindPoints[index] = entry.bindPoint;
    }
    m_RealDevice->UpdateComputeConstantBuffers(static_cast<int>(count), real, std::get<1>(values), std::get<3>(values),
                                               std::get<4>(values), sizes, offsets, bindPoints);
}

ZANTH_GFX_HANDLER(SetComputeUniform)
{
    ClientComputeProgram* record = std::get<0>(values);
    if (record == nullptr)
        return;
    const GfxComputeUniformRecord& stored = std::get<1>(values);
    ComputeShaderParam uniform;
    uniform.name.index = stored.name;
    uniform.type = stored.type;
    uniform.offset = stored.offset;
    uniform.arraySize = stored.arraySize;
    uniform.rowCount = stored.rowCount;
    uniform.colCount = stored.colCount;
    m_RealDevice->SetComputeUniform(record->real, uniform, std::get<2>(values), std::get<3>(values));
}

ZANTH_GFX_HANDLER(SetComputeProgram)
{
    if (ClientComputeProgram* record = std::get<0>(values))
        m_RealDevice->SetComputeProgram(record->real);
}

ZANTH_GFX_HANDLER(SetComputeResources)
{
    const GfxCommandItems::ArrayView<GfxComputeTextureEntry>& textures = std::get<1>(values);
    const GfxCommandItems::ArrayView<uint32_t>& samplers = std::get<3>(values);
    const GfxCommandItems::ArrayView<GfxComputeInBufferEntry>& inBuffers = std::get<5>(values);
    const GfxCommandItems::ArrayView<GfxComputeOutEntry>& outs = std::get<7>(values);
    const auto held = [](uint32_t count) { return count < kComputeTableEntries ? count : uint32_t(kComputeTableEntries); };
    TextureID textureIds[kComputeTableEntries];
    int32_t textureDimensions[kComputeTableEntries];
    int32_t textureBindPoints[kComputeTableEntries];
    uint32_t samplerCodes[kComputeTableEntries];
    ComputeBufferID inIds[kComputeTableEntries];
    int32_t inBindPoints[kComputeTableEntries];
    ComputeBufferCounter inCounters[kComputeTableEntries];
    ComputeBufferID outIds[kComputeTableEntries];
    TextureID outTextures[kComputeTableEntries];
    int32_t outDimensions[kComputeTableEntries];
    uint32_t outBindPoints[kComputeTableEntries];
    ComputeBufferCounter outCounters[kComputeTableEntries];
    ComputeResourceSections sections;
    sections.textureCount = static_cast<int>(held(textures.size()));
    for (int i = 0; i < sections.textureCount; ++i)
    {
        const GfxComputeTextureEntry entry = textures[static_cast<uint32_t>(i)];
        textureIds[i] = entry.texture;
        textureDimensions[i] = entry.dimension;
        textureBindPoints[i] = entry.bindPoint;
    }
    sections.builtinSamplerCount = static_cast<int>(held(samplers.size()));
    for (int i = 0; i < sections.builtinSamplerCount; ++i)
        samplerCodes[i] = samplers[static_cast<uint32_t>(i)];
    sections.inBufferCount = static_cast<int>(held(inBuffers.size()));
    for (int i = 0; i < sections.inBufferCount; ++i)
    {
        const GfxComputeInBufferEntry entry = inBuffers[static_cast<uint32_t>(i)];
        inIds[i] = entry.buffer;
        inBindPoints[i] = entry.bindPoint;
        inCounters[i] = entry.counter;
    }
    sections.outCount = static_cast<int>(held(outs.size()));
    for (int i = 0; i < sections.outCount; ++i)
    {
        const GfxComputeOutEntry entry = outs[static_cast<uint32_t>(i)];
        outIds[i] = entry.buffer;
        outTextures[i] = entry.texture;
        outDimensions[i] = entry.dimension;
        outBindPoints[i] = entry.bindPoint;
        outCounters[i] = entry.counter;
    }
    sections.textureIds = textureIds;
    sections.textureDimensions = textureDimensions;
    sections.textureBindPoints = textureBindPoints;
    sections.builtinSamplers = samplerCodes;
    sections.inBufferIds = inIds;
    sections.inBufferBindPoints = inBindPoints;
    sections.inBufferCounters = inCounters;
    sections.outBufferIds = outIds;
    sections.outTextureIds = outTextures;
    sections.outTextureDimensions = outDimensions;
    sections.outBindPoints = outBindPoints;
    sections.outBufferCounters = outCounters;
    m_RealDevice->SetComputeResources(sections);
}

ZANTH_GFX_HANDLER(DispatchComputeProgram)
{
    const GfxComputeDispatchRecord& r = std::get<0>(values);
    if (r.program != nullptr)
        m_RealDevice->DispatchComputeProgram(r.program->real, r.x, r.y, r.z);
}

ZANTH_GFX_HANDLER(DispatchComputeProgramIndirect)
{
    if (ClientComputeProgram* record = std::get<0>(values))
        m_RealDevice->DispatchComputeProgramIndirect(record->real, std::get<1>(values), std::get<2>(values));
}

ZANTH_GFX_HANDLER(CreateComputeBuffer)
{
    m_RealDevice->CreateComputeBuffer(std::get<0>(values), std::get<1>(values), std::get<2>(values),
                                      std::get<3>(values));
}

ZANTH_GFX_HANDLER(DestroyComputeBuffer)
{
    m_RealDevice->DestroyComputeBuffer(std::get<0>(values));
}

ZANTH_GFX_HANDLER(DrawProcedural)
{
    m_RealDevice->DrawProcedural(std::get<0>(values), std::get<1>(values), std::get<2>(values));
}

ZANTH_GFX_HANDLER(DrawProceduralIndirect)
{
    m_RealDevice->DrawProceduralIndirect(std::get<0>(values), std::get<1>(values), std::get<2>(values));
}

ZANTH_GFX_HANDLER(DrawProceduralIndexed)
{
    m_RealDevice->DrawProceduralIndexed(std::get<0>(values), RealBuffer(std::get<1>(values)), std::get<2>(values),
                                        std::get<3>(values));
}

ZANTH_GFX_HANDLER(DrawProceduralIndexedIndirect)
{
    m_RealDevice->DrawProceduralIndexedIndirect(std::get<0>(values), RealBuffer(std::get<1>(values)),
                                                std::get<2>(values), std::get<3>(values));
}

ZANTH_GFX_HANDLER(SetStereoTarget)
{
    m_RealDevice->SetStereoTarget(std::get<0>(values));
}

ZANTH_GFX_HANDLER(SetStereoMode)
{
    m_RealDevice->SetStereoMode(std::get<0>(values));
}

ZANTH_GFX_HANDLER(ExecuteRenderJobs)
{
    // The loop now reads the job's stream, waiting for the job to write it.
    if (GfxCommandStream* jobStream = std::get<0>(values))
        m_CurrentStream = jobStream;
}

ZANTH_GFX_HANDLER(EndRenderJob)
{
    if (m_Client != nullptr && std::get<0>(values) != nullptr)
        m_Client->ReleaseJobDevice(std::get<0>(values));
    m_CurrentStream = m_MainStream;
}

ZANTH_GFX_HANDLER(SetTextureName)
{
    m_RealDevice->SetTextureName(std::get<0>(values).target, reinterpret_cast<const char*>(std::get<1>(values)));
}

ZANTH_GFX_HANDLER(SetRenderSurfaceName)
{
    m_RealDevice->SetRenderSurfaceName(RealSurface(std::get<0>(values).target),
                                       reinterpret_cast<const char*>(std::get<1>(values)));
}

ZANTH_GFX_HANDLER(SetBufferName)
{
    m_RealDevice->SetBufferName(RealBuffer(std::get<0>(values).target),
                                reinterpret_cast<const char*>(std::get<1>(values)));
}

ZANTH_GFX_HANDLER(SetGpuProgramName)
{
    m_RealDevice->SetGpuProgramName(std::get<0>(values).target, reinterpret_cast<const char*>(std::get<1>(values)));
}

ZANTH_GFX_HANDLER(SetActiveDisplay)
{
    m_RealDevice->SetActiveDisplay(std::get<0>(values));
}

ZANTH_GFX_HANDLER(SetShaderPropertiesCopied)
{
    // A view of the ring's bytes, valid until the command is released.
    ShaderPropertySheet sheet(kMemShader);
    if (sheet.AttachFlat(std::get<1>(values), std::get<0>(values)))
        m_RealDevice->SetShaderPropertiesCopied(sheet);
}

ZANTH_GFX_HANDLER(SetShaderPropertiesShared)
{
    ShaderPropertySheet* sheet = std::get<0>(values);
    if (sheet == nullptr)
        return;
    m_RealDevice->SetShaderPropertiesShared(*sheet);
    sheet->Release();
}

ZANTH_GFX_HANDLER(SetShaders)
{
    const GfxSetShadersRecord& r = std::get<0>(values);
    const GfxStageValues& stages = std::get<1>(values);
    // The client prepared the values as for a device that binds only resolved values; every device
    // a render thread can own is one.
    if (m_ThreadableDevice != nullptr)
        m_ThreadableDevice->SetShaders(r.programs, r.layouts, stages.values);
}

ZANTH_GFX_HANDLER(DestroySubProgram)
{
    m_RealDevice->DestroySubProgram(std::get<0>(values));
}

// The reference is dropped here, not by the real device: the client's call is what took it.
ZANTH_GFX_HANDLER(ReleaseSharedVertexData)
{
    m_RealDevice->GfxDevice::ReleaseSharedVertexData(std::get<0>(values));
}

ZANTH_GFX_HANDLER(ReleaseSharedTextureData)
{
    m_RealDevice->GfxDevice::ReleaseSharedTextureData(std::get<0>(values));
}

ZANTH_GFX_HANDLER(ReleaseSharedObject)
{
    m_RealDevice->GfxDevice::ReleaseSharedObject(std::get<0>(values));
}

ZANTH_GFX_HANDLER(RegisterNativeTexture)
{
    const GfxNativeTextureRecord& record = std::get<0>(values);
    m_RealDevice->RegisterNativeTexture(record.texture, record.nativeTexture, record.dimension);
}

ZANTH_GFX_HANDLER(UnregisterNativeTexture)
{
    m_RealDevice->UnregisterNativeTexture(std::get<0>(values));
}

ZANTH_GFX_HANDLER(CreateGpuPrograms)
{
    (void)values;
    // Every request queued so far: a caller queues before it writes its command, so its own
    // command finds the queue empty when an earlier one took its request.
    CreateQueuedPrograms();
}

ZANTH_GFX_HANDLER(DestroyGpuProgram)
{
    m_RealDevice->DestroyGpuProgram(std::get<0>(values));
}

ZANTH_GFX_HANDLER(VRDeviceEvent)
{
    const GfxVRDeviceEventRecord& record = std::get<0>(values);
    m_RealDevice->VRDeviceEvent(record.event, record.data);
}

ZANTH_GFX_HANDLER(AsyncUploadTimeSlice)
{
    m_RealDevice->AsyncUploadTimeSlice(std::get<0>(values), std::get<1>(values), std::get<2>(values));
}

ZANTH_GFX_HANDLER(AsyncUploadWait)
{
    m_RealDevice->AsyncUploadWait(std::get<0>(values), std::get<1>(values), std::get<2>(values), std::get<3>(values));
}

#undef ZANTH_GFX_HANDLER
