#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Threaded/ClientVertexDeclarationCache.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientCreation.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceCommands.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/GfxDynamicGeometryClient.h"
#include "Runtime/Jobs/JobBatching.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/GraphicsHelper/GraphicsHelper.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
// Every text the client prints.
const char* const kFenceInvalidMessage = "CPU fence is invalid or very old!";
const char* const kSurfaceDimensionsMessage = "Dimensions of color surface does not match dimensions of depth surface";
const char* const kStageValuesOverflowMessage = "Shader parameter values exceed their prepared size";

void LogClientError(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

template<class Description>
int CompareDescriptions(const Description& a, const Description& b)
{
    return memcmp(&a, &b, sizeof(Description));
}

// Text length including its terminating zero; a null text travels as an empty one.
uint32_t NameLength(const char* name)
{
    return name != nullptr ? static_cast<uint32_t>(strlen(name)) + 1 : 1;
}

GfxCommandItems::Bytes NameBytes(const char* name)
{
    return GfxCommandItems::Bytes{name != nullptr ? name : "", NameLength(name)};
}

uint32_t FirstWordOf(const void* data)
{
    uint32_t word = 0;
    if (data != nullptr)
        memcpy(&word, data, sizeof(word));
    return word;
}

bool VRPacesPresents()
{
    const VRDeviceInterface* vr = GetVRInterface();
    return vr != nullptr && vr->PacesPresents();
}

ClientRenderSurface* ClientSurface(RenderSurfaceHandle surface)
{
    return static_cast<ClientRenderSurface*>(surface);
}

// The description a surface command carries by value: the main thread goes on taking the
// surface's load action and store hint while the render thread has yet to make its real surface.
const RenderSurfaceBase& DescriptionOf(const ClientRenderSurface& surface)
{
    return surface;
}

ClientGfxBuffer* ClientBuffer(GfxBuffer* buffer)
{
    return static_cast<ClientGfxBuffer*>(buffer);
}

ClientGPUSkinningInfo* ClientSkinning(GPUSkinningInfo* info)
{
    return reinterpret_cast<ClientGPUSkinningInfo*>(info);
}

void InitializeBackBufferRecord(ClientRenderSurface& record, bool color)
{
    memset(&record, 0, sizeof(record));
    record.samples = 1;
    record.dim = kTexDim2D;
    record.colorSurface = color ? 1 : 0;
    record.backBuffer = 1;
}
} // namespace

// --- Construction ---

GfxDeviceClient::GfxDeviceClient(uint32_t flags, bool threaded)
    : m_CreationFlags(flags), m_Threaded(threaded), m_Serialize(threaded), m_JobClient(false), m_CurrentStream(&m_Ring),
      m_CurrentContext(&m_Contexts[0]), m_ClientThread(CurrentThreadID())
{
    m_Contexts[0].stream = &m_Ring;
    m_Contexts[1].stream = &m_RecordingStream;
    m_RecordingStream.Create(GfxCommandStream::kModeGrowable, 0);
    // The client's own base state: identity transforms, all three marked changed.
    for (int index = 0; index < 19; ++index)
        m_BuiltinMatrices[index] = Matrix4x4f::kIdentity;
    m_WorldMatrix = Matrix4x4f::kIdentity;
    m_ProjectionMatrix = Matrix4x4f::kIdentity;
    m_WorldViewMatrix = Matrix4x4f::kIdentity;
    m_TransformDirty = kGfxDirtyWorld | kGfxDirtyView | kGfxDirtyProjection;
    if (threaded)
        m_Ring.Create(GfxCommandStream::kModeThreaded, kGfxClientRingSize);
    InitializeBackBufferRecord(m_BackBufferColorRecord, true);
    InitializeBackBufferRecord(m_BackBufferDepthRecord, false);
    m_BackBufferColor = &m_BackBufferColorRecord;
    m_BackBufferDepth = &m_BackBufferDepthRecord;
    AcquireClientVertexDeclarationCache();
}

GfxDeviceClient::~GfxDeviceClient()
{
    if (!m_FreeJobDevices.empty() || !m_InUseJobDevices.empty())
    {
        // Job streams may still be replayed: the jobs end, then the render thread passes a fence
        // behind every link before their clients go.
        SyncRenderJobs();
        WaitOnCPUFence(InsertCPUFence());
        DestroyJobDevices();
    }
    // The render thread lets go of what it was handed while it replays; past the fence it has let
    // go of all of it, and the deletions below are the last it reads.
    if (m_Threaded && !m_JobClient && m_Worker != nullptr && m_Worker->HasRenderThread())
        WaitOnCPUFence(InsertCPUFence());
    DeleteBuffersLetGo();
    ReleaseClientVertexDeclarationCache();
    ReleaseImmediateAndDefaultBuffers();
    // The geometry asks this client whether it serializes: it goes while the client is whole,
    // after the geometry jobs that may hold one of its chunks.
    EndAllGeometryJobs();
    DestroyDynamicGeometry();
    if (m_Threaded && m_RealDevice != nullptr && !m_JobClient)
        Encode<GfxCmd::Quit>();
    // The render thread still signals the ring after it answers the quit: the worker joins it
    // before the ring goes.
    if (m_OwnsWorker && m_Worker != nullptr)
        ZANTH_DELETE(m_Worker, kMemGfxDevice);
    m_Worker = nullptr;
    m_Ring.Destroy();
    // Constant buffers never destroyed: the render thread has stopped, nothing refers to them.
    for (const ComputeConstantBufferName& name : m_ComputeConstantBuffers)
        ZANTH_DELETE(name.record, kMemGfxThread);
    m_ComputeConstantBuffers.free_memory();
    m_CurrentStream = nullptr;
    for (ClientBlendState* record : m_BlendStates)
        FreeWithLabel(record, kMemGfxThread);
    for (ClientDepthState* record : m_DepthStates)
        FreeWithLabel(record, kMemGfxThread);
    for (ClientStencilState* record : m_StencilStates)
        FreeWithLabel(record, kMemGfxThread);
    for (ClientRasterState* record : m_RasterStates)
        FreeWithLabel(record, kMemGfxThread);
    // The base class frees its dynamic geometry; the records above were the only other memory.
    m_BackBufferColor = nullptr;
    m_BackBufferDepth = nullptr;
}

void GfxDeviceClient::SetWorker(GfxDeviceWorker* worker, bool ownsWorker)
{
    m_Worker = worker;
    m_OwnsWorker = ownsWorker;
    m_JobClient = !ownsWorker;
    if (worker != nullptr && ownsWorker)
        worker->SetClient(this);
}

void GfxDeviceClient::AttachRealDevice(GfxDevice* realDevice)
{
    m_RealDevice = realDevice;
    if (realDevice == nullptr)
        return;
    m_Renderer = realDevice->GetRenderer();
    m_MaxBufferedFrames = realDevice->GetMaxBufferedFrames();
    m_CacheKeyVariant = realDevice->GetCacheKeyVariant();
    m_BackBufferColorRecord.realSurface = realDevice->GetBackBufferColorSurface();
    m_BackBufferDepthRecord.realSurface = realDevice->GetBackBufferDepthSurface();
}

// --- The writing steps ---

// Out of line: a client that forwards to its device then runs none of the writing's set-up, and
// the forwarding operations keep no frame of their own.
template<class Command, class... Arguments>
__attribute__((noinline)) void GfxDeviceClient::Encode(const Arguments&... arguments)
{
    uint8_t* head = static_cast<uint8_t*>(m_CurrentStream->GetWriteCommandPointer(Command::kHeadSize));
    Command::WriteCommand(*this, head, arguments...);
    if constexpr ((Command::kFlags & GfxCommandItems::kPublish) != 0)
        m_CurrentStream->FlushWrite();
    if constexpr ((Command::kFlags & GfxCommandItems::kWaitReply) != 0)
        WaitForWorkerReply();
}

VertexDeclaration* GfxDeviceClient::RealDeclarationOf(VertexDeclaration* declaration)
{
    ClientVertexDeclaration* clientDeclaration = reinterpret_cast<ClientVertexDeclaration*>(declaration);
    if (clientDeclaration == nullptr)
        return nullptr;
    if (clientDeclaration->m_RealDeclaration == nullptr)
        clientDeclaration->m_RealDeclaration = m_RealDevice->GetVertexDeclaration(clientDeclaration->m_Layout.bytes);
    return clientDeclaration->m_RealDeclaration;
}

bool GfxDeviceClient::WaitsForReplies() const
{
    // Only the ring has a reader that replies; a command recorded into a list replies nothing
    // when the list plays, so nothing is waited for here.
    // A job client's stream is not the ring the reply belongs to either: jobs never wait.
    return m_CurrentStream == &m_Ring && !m_JobClient && m_Worker != nullptr && m_Worker->HasRenderThread();
}

void GfxDeviceClient::WaitForWorkerReply()
{
    if (WaitsForReplies())
        m_Worker->WaitForReply();
}

void GfxDeviceClient::WriteBufferData(const void* data, uint32_t size)
{
    if (size > m_CurrentStream->GetMaxChunkSize() && !m_IsRecording)
    {
        m_CurrentStream->WriteStreamingData(data, size, 4, GfxDeviceWorker::kDataChunkSize);
        return;
    }
    m_CurrentStream->FlushWrite();
    const uint32_t padded = GfxCommandItems::RoundUpTo4(size);
    if (uint8_t* destination = Reserve(padded))
    {
        if (size != 0)
            memcpy(destination, data, size);
        memset(destination + size, 0, padded - size);
    }
    m_CurrentStream->FlushWrite();
}

void GfxDeviceClient::WriteStreamed(const void* data, uint32_t size)
{
    m_CurrentStream->WriteStreamingData(data, size, 4, GfxDeviceWorker::kDataChunkSize);
}

// --- Display lists ---

bool GfxDeviceClient::BeginRecording()
{
    if (m_IsRecording)
        return false;
    GfxRecordingContext& recording = m_Contexts[1];
    memcpy(recording.programKinds, m_CurrentContext->programKinds, sizeof(recording.programKinds));
    recording.shadersSet = false;
    recording.stencilRefWhenDisabled = 0;
    m_CurrentContext = &recording;
    m_CurrentStream = recording.stream;
    m_IsRecording = true;
    m_Serialize = true;
    return true;
}

bool GfxDeviceClient::EndRecording(GfxDisplayList** outList, const ShaderPropertySheet* properties)
{
    if (outList != nullptr)
        *outList = nullptr;
    if (!m_IsRecording)
        return false;
    Encode<GfxCmd::EndDisplayList>();
    GfxRecordingContext& recording = *m_CurrentContext;
    const bool uncacheable = recording.uncacheable;
    GfxDisplayList* list =
        ZANTH_NEW(GfxDisplayList, kMemGfxDevice)(m_RecordingStream.GetBuffer(), m_RecordingStream.GetSize(), recording);
    recording.Reset();
    m_RecordingStream.ResetPositions();
    m_IsRecording = false;
    // A thread that took the real device over keeps calling it directly.
    m_Serialize = m_Threaded && m_OwnershipCount == 0;
    m_CurrentContext = &m_Contexts[0];
    m_CurrentStream = m_Contexts[0].stream;
    // None of the recorded calls has run yet.
    list->CallOn(*this, properties);
    if (uncacheable)
    {
        list->Release();
        return false;
    }
    if (outList != nullptr)
        *outList = list;
    else
        list->Release();
    return true;
}

void GfxDeviceClient::EncodeDisplayListCall(GfxDisplayList* list, const ShaderPropertySheet* properties)
{
    // In the ring the reference is the call's, dropped by the render thread; in a recording it
    // belongs to the list being recorded, whose commands may call this one many times.
    list->AddRef();
    if (m_IsRecording)
        m_CurrentContext->calledLists.push_back(list);
    Encode<GfxCmd::CallDisplayList>(list, GfxDisplayListCallSource{this, properties});
}

void GfxDeviceClient::TakeProgramKinds(const uint8_t kinds[6])
{
    memcpy(m_CurrentContext->programKinds, kinds, sizeof(m_CurrentContext->programKinds));
}

// --- Render jobs ---

namespace
{
struct RenderJobRecord
{
    RenderJobFunction function;
    RenderJobData* data;
    RenderJobObject* userData;
};
} // namespace

void GfxDeviceClient::ExecuteRenderJobs(int count, RenderJobFunction function, RenderJobData* const* jobData,
                                        RenderJobObject* userData, const JobToken& dependency)
{
    // Job clients need a render thread to replay them, and a recording cannot link job streams.
    if (!m_Serialize || !m_Threaded || m_IsRecording || m_JobClient || !GetGraphicsJobsSetting())
    {
        GfxDevice::ExecuteRenderJobs(count, function, jobData, userData, dependency);
        return;
    }
    JobBatcher batcher;
    batcher.Begin(kJobFlagNoRootDependency, JobBatcher::kNoAutomaticSubmit);
    for (int index = 0; index < count; ++index)
    {
        RenderJobRecord* record = ZANTH_NEW(RenderJobRecord, kMemTempJobAlloc)();
        *record = RenderJobRecord{function, jobData[index], userData};
        GfxDeviceClient* job = AcquireJobDevice();
        job->CopyStateFrom(*this);
        if (userData != nullptr)
            userData->AddRef();
        jobData[index]->AddRef();
        jobData[index]->m_Device.store(job, std::memory_order_release);
        Encode<GfxCmd::ExecuteRenderJobs>(job->GetCurrentStream());
        ScheduleRenderJob(batcher, &GfxDeviceClient::RenderJobTrampoline, record, dependency);
    }
    // The real device's state after the job streams is this client's again.
    WriteCurrentStateCommands();
    m_CurrentStream->FlushWrite();
    batcher.Submit();
}

void GfxDeviceClient::WriteCurrentStateCommands()
{
    // Written directly: the setter writes nothing for an unchanged value.
    if (Encodes<GfxCmd::SetInvertProjectionMatrix>())
        Encode<GfxCmd::SetInvertProjectionMatrix>(m_InvertProjectionMatrix);
    SetUserBackfaceMode(m_UserBackfaceMode);
    SetForceCullMode(m_ForceCullMode);
    SetGlobalDepthBias(m_GlobalDepthBias, m_GlobalSlopeDepthBias);
    SetSRGBWrite(m_SRGBWrite);
}

void GfxDeviceClient::RenderJobTrampoline(void* userData)
{
    RenderJobRecord* record = static_cast<RenderJobRecord*>(userData);
    RenderJobData* data = record->data;
    GfxDeviceClient* job = static_cast<GfxDeviceClient*>(data->m_Device.load(std::memory_order_acquire));
    GfxDevice* previous = GetGfxDevice();
    SetThreadGfxDevice(job);
    // The job's thread writes the job's stream now, which the render thread is reading: a program
    // the job needs is asked for in that stream, since a request left in the queue would wait for a
    // render thread that waits for the job.
    job->m_ClientThread = CurrentThreadID();
    job->WriteCurrentStateCommands();
    record->function(data, record->userData);
    data->Complete();
    // After this the render thread may hand the job client to another job: it is not touched again.
    job->Encode<GfxCmd::EndRenderJob>(job);
    data->m_Device.store(nullptr, std::memory_order_release);
    data->Release();
    if (record->userData != nullptr)
        record->userData->Release();
    SetThreadGfxDevice(previous);
    ZANTH_DELETE(record, kMemTempJobAlloc);
}

void GfxDeviceClient::CopyStateFrom(const GfxDevice& source)
{
    if (&source == this)
        return;
    GfxDevice::CopyStateFrom(source);
    for (ClientRenderSurface*& surface : m_ActiveColorSurfaces)
        surface = nullptr;
    m_ActiveDepthSurface = nullptr;
    m_ActiveColorCount = 0;
    if (const GfxDeviceClient* client = dynamic_cast<const GfxDeviceClient*>(&source))
        m_SRGBWrite = client->m_SRGBWrite;
}

GfxDeviceClient* GfxDeviceClient::AcquireJobDevice()
{
    GfxDeviceClient* job = nullptr;
    m_JobPoolMutex.Lock();
    if (!m_FreeJobDevices.empty())
    {
        job = m_FreeJobDevices.back();
        m_FreeJobDevices.pop_back();
    }
    m_JobPoolMutex.Unlock();
    if (job == nullptr)
        job = CreateJobGfxDeviceClient(this);
    m_JobPoolMutex.Lock();
    m_InUseJobDevices.push_back(job);
    m_JobPoolMutex.Unlock();
    return job;
}

void GfxDeviceClient::ReleaseJobDevice(GfxDeviceClient* jobClient)
{
    if (CurrentThreadIsMainThread())
        return;
    m_JobPoolMutex.Lock();
    for (GfxDeviceClient** entry = m_InUseJobDevices.begin(); entry != m_InUseJobDevices.end(); ++entry)
    {
        if (*entry == jobClient)
        {
            m_FreeJobDevices.push_back(jobClient);
            m_InUseJobDevices.erase(entry);
            break;
        }
    }
    m_JobPoolMutex.Unlock();
}

void GfxDeviceClient::DestroyJobDevices()
{
    m_JobPoolMutex.Lock();
    for (dynamic_array<GfxDeviceClient*>* list : {&m_FreeJobDevices, &m_InUseJobDevices})
    {
        for (GfxDeviceClient*& job : *list)
        {
            // Its default-buffer deletions go to the render thread through this client's stream.
            GfxCommandStream* own = job->m_CurrentStream;
            job->m_CurrentStream = m_CurrentStream;
            job->m_ClientThread = CurrentThreadID();
            job->ReleaseImmediateAndDefaultBuffers();
            job->m_CurrentStream = own;
            ZANTH_DELETE(job, kMemGfxDevice);
            job = nullptr;
        }
        list->free_memory();
    }
    m_JobPoolMutex.Unlock();
}

size_t GfxDeviceClient::GetJobDeviceCount(bool inUse)
{
    m_JobPoolMutex.Lock();
    const size_t count = inUse ? m_InUseJobDevices.size() : m_FreeJobDevices.size();
    m_JobPoolMutex.Unlock();
    return count;
}

// --- Life, state reset and plug-in bracket ---

void GfxDeviceClient::InvalidateState()
{
    GfxDevice::InvalidateState();
    for (int index = 0; index < 4; ++index)
        m_BuiltinMatrices[index] = Matrix4x4f::kIdentity;
    m_WorldMatrix = Matrix4x4f::kIdentity;
    m_ProjectionMatrix = Matrix4x4f::kIdentity;
    m_TransformDirty = kGfxDirtyWorld | kGfxDirtyView | kGfxDirtyProjection;
    if (Encodes<GfxCmd::InvalidateState>())
        Encode<GfxCmd::InvalidateState>();
    else if (m_RealDevice != nullptr)
        m_RealDevice->InvalidateState();
}

int GfxDeviceClient::GetContextLevel() const
{
    return m_RealDevice != nullptr ? m_RealDevice->GetContextLevel() : 0;
}

void GfxDeviceClient::SetMaxBufferedFrames(int frames)
{
    m_MaxBufferedFrames = frames;
    if (Encodes<GfxCmd::SetMaxBufferedFrames>())
        Encode<GfxCmd::SetMaxBufferedFrames>(static_cast<int32_t>(frames));
    else
        m_RealDevice->SetMaxBufferedFrames(frames);
}

void GfxDeviceClient::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    if (m_SurfaceTracking)
    {
        if ((clearFlags & 1) != 0)
            MarkBoundSurfaces(kClientSurfaceLoadCleared, true, false);
        if ((clearFlags & 6) != 0)
            MarkBoundSurfaces(kClientSurfaceLoadCleared, false, true);
    }
    if (Encodes<GfxCmd::Clear>())
    {
        GfxClearRecord record = {clearFlags, {color[0], color[1], color[2], color[3]}, depth, stencil};
        Encode<GfxCmd::Clear>(record);
    }
    else
        m_RealDevice->Clear(clearFlags, color, depth, stencil);
}

void GfxDeviceClient::SetInvertProjectionMatrix(bool invert)
{
    if (invert == m_InvertProjectionMatrix)
        return;
    m_InBaseUpdate = true;
    GfxDevice::SetInvertProjectionMatrix(invert);
    m_InBaseUpdate = false;
    if (Encodes<GfxCmd::SetInvertProjectionMatrix>())
        Encode<GfxCmd::SetInvertProjectionMatrix>(invert);
    else
        m_RealDevice->SetInvertProjectionMatrix(invert);
}

void GfxDeviceClient::RenderTargetBarrier()
{
    if (Encodes<GfxCmd::RenderTargetBarrier>())
        Encode<GfxCmd::RenderTargetBarrier>();
    else
        m_RealDevice->RenderTargetBarrier();
}

// --- Render state ---

template<class Record, class Description, class Map>
Record* GfxDeviceClient::FindOrCreateState(Map& map, const Description& description, bool& created)
{
    size_t first = 0;
    size_t count = map.size();
    while (count > 0)
    {
        const size_t half = count / 2;
        if (CompareDescriptions(map[first + half]->description, description) < 0)
        {
            first += half + 1;
            count -= half + 1;
        }
        else
            count = half;
    }
    if (first < map.size() && CompareDescriptions(map[first]->description, description) == 0)
    {
        created = false;
        return map[first];
    }
    Record* record = static_cast<Record*>(AllocateOrEndProcess(sizeof(Record), alignof(Record) > 16 ? alignof(Record) : 16,
                                                               kMemGfxThread, __FILE__, __LINE__));
    memset(static_cast<void*>(record), 0, sizeof(Record));
    memcpy(&record->description, &description, sizeof(Description));
    record->realState = nullptr;
    map.insert(map.begin() + first, record);
    created = true;
    return record;
}

DeviceBlendState* GfxDeviceClient::CreateBlendState(const GfxBlendState& state)
{
    bool created = false;
    ClientBlendState* record = FindOrCreateState<ClientBlendState>(m_BlendStates, state, created);
    if (created)
    {
        if (Encodes<GfxCmd::CreateBlendState>())
            Encode<GfxCmd::CreateBlendState>(record);
        else
            record->realState = m_RealDevice->CreateBlendState(state);
    }
    return reinterpret_cast<DeviceBlendState*>(record);
}

DeviceDepthState* GfxDeviceClient::CreateDepthState(const GfxDepthState& state)
{
    bool created = false;
    ClientDepthState* record = FindOrCreateState<ClientDepthState>(m_DepthStates, state, created);
    if (created)
    {
        if (Encodes<GfxCmd::CreateDepthState>())
            Encode<GfxCmd::CreateDepthState>(record);
        else
            record->realState = m_RealDevice->CreateDepthState(state);
    }
    return reinterpret_cast<DeviceDepthState*>(record);
}

DeviceStencilState* GfxDeviceClient::CreateStencilState(const GfxStencilState& state)
{
    bool created = false;
    ClientStencilState* record = FindOrCreateState<ClientStencilState>(m_StencilStates, state, created);
    if (created)
    {
        if (Encodes<GfxCmd::CreateStencilState>())
            Encode<GfxCmd::CreateStencilState>(record);
        else
            record->realState = m_RealDevice->CreateStencilState(state);
    }
    return reinterpret_cast<DeviceStencilState*>(record);
}

DeviceRasterState* GfxDeviceClient::CreateRasterState(const GfxRasterState& state)
{
    bool created = false;
    ClientRasterState* record = FindOrCreateState<ClientRasterState>(m_RasterStates, state, created);
    if (created)
    {
        if (Encodes<GfxCmd::CreateRasterState>())
            Encode<GfxCmd::CreateRasterState>(record);
        else
            record->realState = m_RealDevice->CreateRasterState(state);
    }
    return reinterpret_cast<DeviceRasterState*>(record);
}

void GfxDeviceClient::SetBlendState(const DeviceBlendState* state)
{
    const ClientBlendState* record = reinterpret_cast<const ClientBlendState*>(state);
    if (Encodes<GfxCmd::SetBlendState>())
        Encode<GfxCmd::SetBlendState>(record);
    else
        m_RealDevice->SetBlendState(record != nullptr ? record->realState : nullptr);
}

void GfxDeviceClient::SetRasterState(const DeviceRasterState* state)
{
    const ClientRasterState* record = reinterpret_cast<const ClientRasterState*>(state);
    if (Encodes<GfxCmd::SetRasterState>())
        Encode<GfxCmd::SetRasterState>(record);
    else
        m_RealDevice->SetRasterState(record != nullptr ? record->realState : nullptr);
}

void GfxDeviceClient::SetDepthState(const DeviceDepthState* state)
{
    const ClientDepthState* record = reinterpret_cast<const ClientDepthState*>(state);
    if (Encodes<GfxCmd::SetDepthState>())
        Encode<GfxCmd::SetDepthState>(record);
    else
        m_RealDevice->SetDepthState(record != nullptr ? record->realState : nullptr);
}

void GfxDeviceClient::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    const ClientStencilState* record = reinterpret_cast<const ClientStencilState*>(state);
    if (Encodes<GfxCmd::SetStencilState>())
        Encode<GfxCmd::SetStencilState>(record, static_cast<int32_t>(stencilRef));
    else
        m_RealDevice->SetStencilState(record != nullptr ? record->realState : nullptr, stencilRef);
}

void GfxDeviceClient::SetStencilRefWhenDisabled(int stencilRef)
{
    // Kept by the client (and carried into display lists); the real device never needs it.
    m_StencilRefWhenDisabled = stencilRef;
    m_CurrentContext->stencilRefWhenDisabled = stencilRef;
}

void GfxDeviceClient::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
    if (Encodes<GfxCmd::SetSRGBWrite>())
        Encode<GfxCmd::SetSRGBWrite>(enable);
    else
        m_RealDevice->SetSRGBWrite(enable);
}

void GfxDeviceClient::SetUserBackfaceMode(bool enable)
{
    m_UserBackfaceMode = enable;
    if (Encodes<GfxCmd::SetUserBackfaceMode>())
        Encode<GfxCmd::SetUserBackfaceMode>(enable);
    else
        m_RealDevice->SetUserBackfaceMode(enable);
}

void GfxDeviceClient::SetForceCullMode(int cullMode)
{
    m_ForceCullMode = cullMode;
    if (Encodes<GfxCmd::SetForceCullMode>())
        Encode<GfxCmd::SetForceCullMode>(static_cast<int32_t>(cullMode));
    else
        m_RealDevice->SetForceCullMode(cullMode);
}

void GfxDeviceClient::SetWireframe(bool wire)
{
    m_Wireframe = wire;
    if (Encodes<GfxCmd::SetWireframe>())
        Encode<GfxCmd::SetWireframe>(wire);
    else
        m_RealDevice->SetWireframe(wire);
}

// --- Transforms ---

void GfxDeviceClient::SetWorldMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetWorldMatrix(matrix);
    if (Encodes<GfxCmd::SetWorldMatrix>())
        Encode<GfxCmd::SetWorldMatrix>(matrix);
    else
        m_RealDevice->SetWorldMatrix(matrix);
}

void GfxDeviceClient::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_InBaseUpdate = true;
    GfxDevice::SetViewMatrix(matrix);
    m_InBaseUpdate = false;
    if (Encodes<GfxCmd::SetViewMatrix>())
        Encode<GfxCmd::SetViewMatrix>(matrix);
    else
        m_RealDevice->SetViewMatrix(matrix);
}

void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetProjectionMatrix(matrix);
    if (Encodes<GfxCmd::SetProjectionMatrix>())
        Encode<GfxCmd::SetProjectionMatrix>(matrix);
    else
        m_RealDevice->SetProjectionMatrix(matrix);
}

void GfxDeviceClient::UpdateViewProjectionMatrix()
{
    GfxDevice::UpdateViewProjectionMatrix();
    // The base class's own recomputations (inside a view change or an inversion) stay on the
    // client: the real device recomputes for itself when it receives that call.
    if (m_InBaseUpdate)
        return;
    if (Encodes<GfxCmd::UpdateViewProjectionMatrix>())
        Encode<GfxCmd::UpdateViewProjectionMatrix>();
    else
        m_RealDevice->UpdateViewProjectionMatrix();
}

void GfxDeviceClient::SetBackfaceMode(bool mirrored)
{
    if (Encodes<GfxCmd::SetBackfaceMode>())
        Encode<GfxCmd::SetBackfaceMode>(mirrored);
    else
        m_RealDevice->SetBackfaceMode(mirrored);
}

// --- Viewport and scissor ---

void GfxDeviceClient::SetViewport(const GfxRectInt& rect)
{
    GfxCommandItems::CopySmallRecord<sizeof(GfxRectInt)>(&m_Viewport, &rect);
    if (Encodes<GfxCmd::SetViewport>())
        Encode<GfxCmd::SetViewport>(rect);
    else
        m_RealDevice->SetViewport(rect);
}

void GfxDeviceClient::SetScissorRect(const GfxRectInt& rect)
{
    GfxCommandItems::CopySmallRecord<sizeof(GfxRectInt)>(&m_ScissorRect, &rect);
    m_ScissorState = 1;
    if (Encodes<GfxCmd::SetScissorRect>())
        Encode<GfxCmd::SetScissorRect>(rect);
    else
        m_RealDevice->SetScissorRect(rect);
}

void GfxDeviceClient::DisableScissor()
{
    m_ScissorState = 0;
    if (Encodes<GfxCmd::DisableScissor>())
        Encode<GfxCmd::DisableScissor>();
    else
        m_RealDevice->DisableScissor();
}

// --- Textures and shader programs ---

void GfxDeviceClient::SetTextures(int shaderStage, int count, const GfxTextureBinding* textures)
{
    if (Encodes<GfxCmd::SetTextures>())
    {
        const uint32_t bindingCount = count > 0 ? static_cast<uint32_t>(count) : 0;
        Encode<GfxCmd::SetTextures>(GfxSetTexturesRecord{shaderStage, bindingCount},
                                    GfxCommandItems::Span<GfxTextureBinding>{textures, bindingCount});
    }
    else
        m_RealDevice->SetTextures(shaderStage, count, textures);
}

void GfxDeviceClient::SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel,
                                       float mipBias, bool hasMipMaps, int colorSpace, int compareMode)
{
    if (Encodes<GfxCmd::SetTextureParams>())
    {
        const GfxTextureParamsRecord record = {texture,    dimension,          filter,     wrap,       anisoLevel,
                                               mipBias,    hasMipMaps ? 1u : 0u, colorSpace, compareMode};
        Encode<GfxCmd::SetTextureParams>(record);
    }
    else
        m_RealDevice->SetTextureParams(texture, dimension, filter, wrap, anisoLevel, mipBias, hasMipMaps, colorSpace,
                                       compareMode);
}

bool GfxDeviceClient::IsShaderActive(int shaderStage) const
{
    return shaderStage >= 0 && shaderStage < 6 && m_CurrentContext->programKinds[shaderStage] != 0;
}

void GfxDeviceClient::UpdateConstantBuffer(int nameId, int size, const void* data)
{
    if (Encodes<GfxCmd::UpdateConstantBuffer>())
    {
        const uint32_t byteCount = size > 0 ? static_cast<uint32_t>(size) : 0;
        GfxConstantBufferRecord record = {nameId, byteCount, static_cast<uint8_t>(data != nullptr ? 1 : 0), {0, 0, 0}};
        Encode<GfxCmd::UpdateConstantBuffer>(record, GfxCommandItems::Bytes{data, byteCount});
    }
    else
        m_RealDevice->UpdateConstantBuffer(nameId, size, data);
}

// --- Buffers and drawing ---

GfxBuffer* GfxDeviceClient::CreateIndexBuffer()
{
    ClientGfxBuffer* record = ZANTH_NEW(ClientGfxBuffer, kMemGfxThread)(kGfxBufferIndex);
    LinkBuffer(record);
    if (Encodes<GfxCmd::CreateIndexBuffer>())
        Encode<GfxCmd::CreateIndexBuffer>(record);
    else
        record->m_RealBuffer = m_RealDevice->CreateIndexBuffer();
    return record;
}

GfxBuffer* GfxDeviceClient::CreateVertexBuffer()
{
    ClientGfxBuffer* record = ZANTH_NEW(ClientGfxBuffer, kMemGfxThread)(kGfxBufferVertex);
    LinkBuffer(record);
    if (Encodes<GfxCmd::CreateVertexBuffer>())
        Encode<GfxCmd::CreateVertexBuffer>(record);
    else
        record->m_RealBuffer = m_RealDevice->CreateVertexBuffer();
    return record;
}

void GfxDeviceClient::UpdateBuffer(GfxBuffer* buffer, int usage, int mode, int size, const void* data, uint32_t flags)
{
    ClientGfxBuffer* record = ClientBuffer(buffer);
    record->m_Usage = static_cast<uint32_t>(usage);
    record->m_Mode = static_cast<uint32_t>(mode);
    record->m_Size = static_cast<uint32_t>(size);
    if (Encodes<GfxCmd::UpdateBuffer>())
    {
        const uint32_t byteCount = size > 0 ? static_cast<uint32_t>(size) : 0;
        const GfxUpdateBufferRecord header = {record, usage, mode, byteCount, flags, data != nullptr ? 1u : 0u};
        Encode<GfxCmd::UpdateBuffer>(header, GfxCommandItems::Bytes{data, byteCount});
        if (data != nullptr && (flags & 1) != 0)
            m_CurrentStream->FlushWrite();
    }
    else
        m_RealDevice->UpdateBuffer(record->m_RealBuffer, usage, mode, size, data, flags);
}

void* GfxDeviceClient::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    ClientGfxBuffer* record = ClientBuffer(buffer);
    if (!m_Serialize)
        return m_RealDevice->BeginBufferWrite(record->m_RealBuffer, offset, size);
    if (offset == 0 && size == 0)
        size = record->m_Size;
    FreeWithLabel(record->m_Staging, kMemGfxThread);
    record->m_Staging = static_cast<uint8_t*>(
        MallocWithLabel(size != 0 ? size : 1, 32, kMemGfxThread, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    record->m_WriteOffset = static_cast<uint32_t>(offset);
    record->m_WriteSize = static_cast<uint32_t>(size);
    return record->m_Staging;
}

void GfxDeviceClient::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    ClientGfxBuffer* record = ClientBuffer(buffer);
    if (!m_Serialize)
    {
        m_RealDevice->EndBufferWrite(record->m_RealBuffer, bytesWritten);
        return;
    }
    if (bytesWritten != 0 && record->m_Staging != nullptr)
    {
        const uint32_t written = static_cast<uint32_t>(bytesWritten);
        Encode<GfxCmd::EndBufferWrite>(GfxEndBufferWriteRecord{record, record->m_WriteOffset, written},
                                       GfxCommandItems::Bytes{record->m_Staging, written});
    }
    FreeWithLabel(record->m_Staging, kMemGfxThread);
    record->m_Staging = nullptr;
    record->m_WriteOffset = 0;
    record->m_WriteSize = 0;
}

void GfxDeviceClient::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    ClientGfxBuffer* record = ClientBuffer(buffer);
    if (CurrentThreadID() != m_ClientThread)
    {
        ClientGfxBuffer* head = m_BuffersLetGo.load(std::memory_order_relaxed);
        do
            record->m_NextLetGo = head;
        while (!m_BuffersLetGo.compare_exchange_weak(head, record, std::memory_order_release, std::memory_order_relaxed));
        return;
    }
    DeleteBuffersLetGo();
    DeleteOwnBuffer(record);
}

void GfxDeviceClient::DeleteBuffersLetGo()
{
    // Written into a recording, a deletion would run at each call of the list.
    if (m_IsRecording || m_BuffersLetGo.load(std::memory_order_relaxed) == nullptr)
        return;
    ClientGfxBuffer* record = m_BuffersLetGo.exchange(nullptr, std::memory_order_acquire);
    while (record != nullptr)
    {
        ClientGfxBuffer* next = record->m_NextLetGo;
        record->m_NextLetGo = nullptr;
        DeleteOwnBuffer(record);
        record = next;
    }
}

void GfxDeviceClient::DeleteOwnBuffer(ClientGfxBuffer* record)
{
    UnlinkBuffer(record);
    if (Encodes<GfxCmd::DeleteBuffer>())
    {
        // From here on the record belongs to the render thread, which destroys it.
        Encode<GfxCmd::DeleteBuffer>(record);
        return;
    }
    m_RealDevice->DeleteBuffer(record->m_RealBuffer);
    FreeWithLabel(record->m_Staging, kMemGfxThread);
    ZANTH_DELETE(record, kMemGfxThread);
}

VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const void* channelLayout)
{
    return reinterpret_cast<VertexDeclaration*>(GetClientVertexDeclaration(channelLayout));
}

void GfxDeviceClient::DrawBuffers(GfxBuffer* indexBuffer, const VertexStream* streams, int streamCount,
                                  const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                  const void* channelAssigns)
{
    ClientVertexDeclaration* clientDeclaration = reinterpret_cast<ClientVertexDeclaration*>(declaration);
    const uint32_t streamTotal = streamCount > 0 ? static_cast<uint32_t>(streamCount) : 0;
    const uint32_t rangeTotal = rangeCount > 0 ? static_cast<uint32_t>(rangeCount) : 0;
    if (Encodes<GfxCmd::DrawBuffers>())
    {
        GfxClientStream clientStreams[kMaxDrawStreams] = {};
        const uint32_t sent = streamTotal < kMaxDrawStreams ? streamTotal : static_cast<uint32_t>(kMaxDrawStreams);
        for (uint32_t index = 0; index < sent; ++index)
            clientStreams[index] = GfxClientStream{ClientBuffer(streams[index].buffer), streams[index].stride};
        const GfxDrawBuffersRecord header = {ClientBuffer(indexBuffer), sent, rangeTotal, clientDeclaration,
                                             FirstWordOf(channelAssigns), channelAssigns != nullptr ? 1u : 0u};
        Encode<GfxCmd::DrawBuffers>(header, GfxCommandItems::Span<GfxClientStream>{clientStreams, sent},
                                    GfxCommandItems::Span<DrawBuffersRange>{ranges, rangeTotal});
        return;
    }
    VertexStream realStreams[kMaxDrawStreams] = {};
    const uint32_t used = streamTotal < kMaxDrawStreams ? streamTotal : static_cast<uint32_t>(kMaxDrawStreams);
    for (uint32_t index = 0; index < used; ++index)
        realStreams[index] = VertexStream{RealBufferOf(streams[index].buffer), streams[index].stride};
    VertexDeclaration* realDeclaration = nullptr;
    if (clientDeclaration != nullptr)
    {
        if (clientDeclaration->m_RealDeclaration == nullptr)
            clientDeclaration->m_RealDeclaration = m_RealDevice->GetVertexDeclaration(clientDeclaration->m_Layout.bytes);
        realDeclaration = clientDeclaration->m_RealDeclaration;
    }
    m_RealDevice->DrawBuffers(RealBufferOf(indexBuffer), realStreams, static_cast<int>(used), ranges, rangeCount,
                              realDeclaration, channelAssigns);
}

void GfxDeviceClient::AddSetPassCall()
{
    if (Encodes<GfxCmd::AddSetPassCall>())
        Encode<GfxCmd::AddSetPassCall>();
    else
        m_RealDevice->AddSetPassCall();
}

// --- GPU skinning ---

GPUSkinningInfo* GfxDeviceClient::CreateGPUSkinningInfo()
{
    ClientGPUSkinningInfo* record = ZANTH_NEW(ClientGPUSkinningInfo, kMemGfxThread)();
    if (Encodes<GfxCmd::CreateGPUSkinningInfo>())
        Encode<GfxCmd::CreateGPUSkinningInfo>(record);
    else
        record->m_RealInfo = m_RealDevice->CreateGPUSkinningInfo();
    return reinterpret_cast<GPUSkinningInfo*>(record);
}

void GfxDeviceClient::DeleteGPUSkinningInfo(GPUSkinningInfo* info)
{
    ClientGPUSkinningInfo* record = ClientSkinning(info);
    if (record == nullptr)
        return;
    if (Encodes<GfxCmd::DeleteGPUSkinningInfo>())
    {
        Encode<GfxCmd::DeleteGPUSkinningInfo>(record);
        return;
    }
    if (record->m_RealInfo != nullptr)
        m_RealDevice->DeleteGPUSkinningInfo(record->m_RealInfo);
    ZANTH_DELETE(record, kMemGfxThread);
}

void GfxDeviceClient::UpdateSkinBonePoses(GPUSkinningInfo* info, const Matrix4x4f* bones, int boneCount)
{
    ClientGPUSkinningInfo* record = ClientSkinning(info);
    record->m_BoneCount = boneCount;
    if (Encodes<GfxCmd::UpdateSkinBonePoses>())
    {
        const uint32_t count = boneCount > 0 ? static_cast<uint32_t>(boneCount) : 0;
        Encode<GfxCmd::UpdateSkinBonePoses>(record, static_cast<int32_t>(count),
                                            GfxCommandItems::Bytes{bones, count * static_cast<uint32_t>(sizeof(Matrix4x4f))});
    }
    else
        m_RealDevice->UpdateSkinBonePoses(record->m_RealInfo, bones, boneCount);
}

void GfxDeviceClient::SkinOnGPU(const VertexStream& source, GfxBuffer* sourceBuffer, GPUSkinningInfo* info,
                                GfxBuffer* destination, int vertexCount, int bonesPerVertex, int channelMask,
                                bool lastThisFrame)
{
    ClientGPUSkinningInfo* record = ClientSkinning(info);
    if (Encodes<GfxCmd::SkinOnGPU>())
    {
        const GfxSkinOnGPURecord group = {ClientBuffer(source.buffer),
                                          source.stride,
                                          ClientBuffer(sourceBuffer),
                                          record,
                                          ClientBuffer(destination),
                                          vertexCount,
                                          bonesPerVertex,
                                          channelMask,
                                          static_cast<uint8_t>(lastThisFrame ? 1 : 0),
                                          {0, 0, 0}};
        Encode<GfxCmd::SkinOnGPU>(group);
        return;
    }
    const VertexStream realSource = {RealBufferOf(source.buffer), source.stride};
    m_RealDevice->SkinOnGPU(realSource, RealBufferOf(sourceBuffer), record != nullptr ? record->m_RealInfo : nullptr,
                            RealBufferOf(destination), vertexCount, bonesPerVertex, channelMask, lastThisFrame);
}

// --- Render surfaces and render targets ---

void GfxDeviceClient::MarkBoundSurfaces(uint32_t loadState, bool colors, bool depth)
{
    if (colors)
    {
        for (int index = 0; index < m_ActiveColorCount && index < kMaxSupportedRenderTargets; ++index)
        {
            if (m_ActiveColorSurfaces[index] != nullptr)
                m_ActiveColorSurfaces[index]->loadState = loadState;
        }
    }
    if (depth && m_ActiveDepthSurface != nullptr)
        m_ActiveDepthSurface->loadState = loadState;
}

void GfxDeviceClient::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    if (Encodes<GfxCmd::ResolveColorSurface>())
        Encode<GfxCmd::ResolveColorSurface>(ClientSurface(source), ClientSurface(destination));
    else
        m_RealDevice->ResolveColorSurface(RealSurfaceOf(source), RealSurfaceOf(destination));
}

void GfxDeviceClient::ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    if (Encodes<GfxCmd::ResolveDepthIntoTexture>())
        Encode<GfxCmd::ResolveDepthIntoTexture>(GfxSurfacePairRecord{ClientSurface(color), ClientSurface(depth)});
    else
        m_RealDevice->ResolveDepthIntoTexture(RealSurfaceOf(color), RealSurfaceOf(depth));
}

void GfxDeviceClient::DiscardContents(RenderSurfaceHandle& surface)
{
    if (surface == nullptr)
        return;
    ClientRenderSurface* record = ClientSurface(surface);
    record->loadState = kClientSurfaceLoadNothing;
    if (Encodes<GfxCmd::DiscardContents>())
        Encode<GfxCmd::DiscardContents>(record);
    else
        m_RealDevice->DiscardContents(record->realSurface);
}

void GfxDeviceClient::ClearActiveTargetsClearedFlag()
{
    MarkBoundSurfaces(kClientSurfaceLoadNothing, true, true);
}

void GfxDeviceClient::ClearSurfaceClearedFlag(RenderSurfaceHandle surface)
{
    if (surface != nullptr)
        ClientSurface(surface)->loadState = kClientSurfaceLoadNothing;
}

RenderSurfaceHandle GfxDeviceClient::GetActiveRenderColorSurface(int index) const
{
    if (index < 0 || index >= kMaxSupportedRenderTargets)
        return nullptr;
    return m_ActiveColorSurfaces[index];
}

int GfxDeviceClient::GetCurrentTargetWidth() const
{
    const ClientRenderSurface* surface = m_ActiveColorSurfaces[0];
    if (surface == nullptr)
        return 0;
    if (surface->width != 0)
        return surface->width;
    return surface->realSurface != nullptr ? surface->realSurface->width : 0;
}

int GfxDeviceClient::GetCurrentTargetHeight() const
{
    const ClientRenderSurface* surface = m_ActiveColorSurfaces[0];
    if (surface == nullptr)
        return 0;
    if (surface->height != 0)
        return surface->height;
    return surface->realSurface != nullptr ? surface->realSurface->height : 0;
}

void GfxDeviceClient::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    ClientRenderSurface* colorRecord = ClientSurface(color);
    ClientRenderSurface* depthRecord = ClientSurface(depth);
    if (colorRecord != nullptr)
    {
        RenderSurfaceBase* keep = m_BackBufferColorRecord.realSurface;
        memcpy(static_cast<void*>(&m_BackBufferColorRecord), colorRecord, sizeof(ClientRenderSurface));
        m_BackBufferColorRecord.realSurface = keep;
        m_BackBufferColorRecord.backBuffer = 1;
        colorRecord->backBuffer = 1;
    }
    if (depthRecord != nullptr)
    {
        RenderSurfaceBase* keep = m_BackBufferDepthRecord.realSurface;
        memcpy(static_cast<void*>(&m_BackBufferDepthRecord), depthRecord, sizeof(ClientRenderSurface));
        m_BackBufferDepthRecord.realSurface = keep;
        m_BackBufferDepthRecord.backBuffer = 1;
        depthRecord->backBuffer = 1;
    }
    if (Encodes<GfxCmd::SetBackBufferColorDepthSurface>())
        Encode<GfxCmd::SetBackBufferColorDepthSurface>(colorRecord, depthRecord);
    else
        m_RealDevice->SetBackBufferColorDepthSurface(RealSurfaceOf(color), RealSurfaceOf(depth));
}

RenderSurfaceBase* GfxDeviceClient::AllocRenderSurface(bool color)
{
    ClientRenderSurface* record = static_cast<ClientRenderSurface*>(
        AllocateOrEndProcess(sizeof(ClientRenderSurface), 16, kMemGfxThread, __FILE__, __LINE__));
    memset(static_cast<void*>(record), 0, sizeof(ClientRenderSurface));
    record->samples = 1;
    record->dim = kTexDim2D;
    record->colorSurface = color ? 1 : 0;
    if (Encodes<GfxCmd::AllocRenderSurface>())
        Encode<GfxCmd::AllocRenderSurface>(record, color);
    else
        record->realSurface = m_RealDevice->AllocRenderSurface(color);
    return record;
}

void GfxDeviceClient::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    ClientRenderSurface* record = ClientSurface(surface);
    if (record == nullptr)
        return;
    if (Encodes<GfxCmd::DeallocRenderSurface>())
    {
        Encode<GfxCmd::DeallocRenderSurface>(record);
        return;
    }
    if (record->realSurface != nullptr)
        m_RealDevice->DeallocRenderSurface(record->realSurface);
    FreeWithLabel(record, kMemGfxThread);
}

bool GfxDeviceClient::CreateColorSurfacePlatform(RenderSurfaceBase* surface, int colorFormat)
{
    ClientRenderSurface* record = ClientSurface(surface);
    if (Encodes<GfxCmd::CreateColorSurfacePlatform>())
    {
        Encode<GfxCmd::CreateColorSurfacePlatform>(record, DescriptionOf(*record), static_cast<int32_t>(colorFormat));
        return true;
    }
    memcpy(record->realSurface, static_cast<RenderSurfaceBase*>(record), sizeof(RenderSurfaceBase));
    return m_RealDevice->CreateColorSurfacePlatform(record->realSurface, colorFormat);
}

bool GfxDeviceClient::CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int depthFormat)
{
    ClientRenderSurface* record = ClientSurface(surface);
    if (Encodes<GfxCmd::CreateDepthSurfacePlatform>())
    {
        Encode<GfxCmd::CreateDepthSurfacePlatform>(record, DescriptionOf(*record), static_cast<int32_t>(depthFormat));
        return true;
    }
    memcpy(record->realSurface, static_cast<RenderSurfaceBase*>(record), sizeof(RenderSurfaceBase));
    return m_RealDevice->CreateDepthSurfacePlatform(record->realSurface, depthFormat);
}

void GfxDeviceClient::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    if (Encodes<GfxCmd::DestroyRenderSurfacePlatform>())
        Encode<GfxCmd::DestroyRenderSurfacePlatform>(ClientSurface(surface));
    else
        m_RealDevice->DestroyRenderSurfacePlatform(RealSurfaceOf(surface));
}

void GfxDeviceClient::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    ClientRenderSurface* target = ClientSurface(destination);
    const ClientRenderSurface* from = static_cast<const ClientRenderSurface*>(source);
    // Threaded, the real surfaces are the render thread's: a clone's may be written by its
    // allocation command meanwhile, so the copy never reads or writes either one.
    memcpy(static_cast<RenderSurfaceBase*>(target), static_cast<const RenderSurfaceBase*>(from), sizeof(RenderSurfaceBase));
    target->reserved = from->reserved;
    target->loadState = from->loadState;
    if (Encodes<GfxCmd::CopyRenderSurfaceDesc>())
        Encode<GfxCmd::CopyRenderSurfaceDesc>(target, from);
    else if (target->realSurface != nullptr && from->realSurface != nullptr)
        m_RealDevice->CopyRenderSurfaceDesc(target->realSurface, from->realSurface);
}

void GfxDeviceClient::AliasRenderSurfacePlatform(RenderSurfaceBase* alias, TextureID sourceTexture)
{
    ClientRenderSurface* record = ClientSurface(alias);
    if (Encodes<GfxCmd::AliasRenderSurfacePlatform>())
    {
        Encode<GfxCmd::AliasRenderSurfacePlatform>(record, DescriptionOf(*record), sourceTexture);
        return;
    }
    memcpy(record->realSurface, static_cast<RenderSurfaceBase*>(record), sizeof(RenderSurfaceBase));
    m_RealDevice->AliasRenderSurfacePlatform(record->realSurface, sourceTexture);
}

bool GfxDeviceClient::IsRenderTargetSizeSupported(int size, int otherSize) const
{
    return m_RealDevice != nullptr ? m_RealDevice->IsRenderTargetSizeSupported(size, otherSize) : false;
}

void GfxDeviceClient::SetSurfaceFlags(RenderSurfaceHandle surface, uint32_t flagsToSet, uint32_t flagsToClear)
{
    if (Encodes<GfxCmd::SetSurfaceFlags>())
        Encode<GfxCmd::SetSurfaceFlags>(GfxSurfaceFlagsRecord{ClientSurface(surface), flagsToSet, flagsToClear});
    else
        m_RealDevice->SetSurfaceFlags(RealSurfaceOf(surface), flagsToSet, flagsToClear);
}

void GfxDeviceClient::GenerateMips(RenderSurfaceHandle surface)
{
    if (Encodes<GfxCmd::GenerateMips>())
        Encode<GfxCmd::GenerateMips>(ClientSurface(surface));
    else
        m_RealDevice->GenerateMips(RealSurfaceOf(surface));
}

void GfxDeviceClient::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y,
                                            int width, int height)
{
    if (Encodes<GfxCmd::GrabIntoRenderTexture>())
        Encode<GfxCmd::GrabIntoRenderTexture>(
            GfxGrabRecord{ClientSurface(color), ClientSurface(depth), x, y, width, height});
    else
        m_RealDevice->GrabIntoRenderTexture(RealSurfaceOf(color), RealSurfaceOf(depth), x, y, width, height);
}

void GfxDeviceClient::BeforeDrawCall()
{
    if (m_SurfaceTracking)
        MarkBoundSurfaces(kClientSurfaceLoadDrawn, true, true);
}

void GfxDeviceClient::AfterContextChanged(void* graphicsContext)
{
    if (Encodes<GfxCmd::AfterContextChanged>())
    {
        Encode<GfxCmd::AfterContextChanged>(graphicsContext, &m_BackBufferColorRecord, &m_BackBufferDepthRecord);
        return;
    }
    m_RealDevice->AfterContextChanged(graphicsContext);
    m_BackBufferColorRecord.realSurface = m_RealDevice->GetBackBufferColorSurface();
    m_BackBufferDepthRecord.realSurface = m_RealDevice->GetBackBufferDepthSurface();
}

void GfxDeviceClient::SetRenderTargetsPlatform(const RenderTargetSetup& setup)
{
    const int count = setup.colorCount < 0 ? 0 : (setup.colorCount > 8 ? 8 : setup.colorCount);
    ClientRenderSurface* newDepth = ClientSurface(setup.depth);
    if (m_SurfaceTracking)
    {
        for (int index = 0; index < kMaxSupportedRenderTargets; ++index)
        {
            ClientRenderSurface* bound = m_ActiveColorSurfaces[index];
            const bool replaced = index >= count || bound != ClientSurface(setup.color[index]);
            if (replaced && bound != nullptr && bound->loadState != kClientSurfaceLoadNothing)
                bound->loadState = kClientSurfaceLoadReplaced;
        }
        if (m_ActiveDepthSurface != newDepth && m_ActiveDepthSurface != nullptr &&
            m_ActiveDepthSurface->loadState != kClientSurfaceLoadNothing)
            m_ActiveDepthSurface->loadState = kClientSurfaceLoadReplaced;
    }
    for (int index = 0; index < kMaxSupportedRenderTargets; ++index)
        m_ActiveColorSurfaces[index] = index < count ? ClientSurface(setup.color[index]) : nullptr;
    m_ActiveDepthSurface = newDepth;
    m_ActiveColorCount = setup.colorCount;

    const ClientRenderSurface* color0 = m_ActiveColorSurfaces[0];
    if (color0 != nullptr && !color0->backBuffer && newDepth != nullptr &&
        (color0->width != newDepth->width || color0->height != newDepth->height))
        LogClientError(kSurfaceDimensionsMessage);

    if (Encodes<GfxCmd::SetRenderTargets>())
    {
        Encode<GfxCmd::SetRenderTargets>(setup);
        return;
    }
    RenderTargetSetup real = setup;
    for (int index = 0; index < count; ++index)
    {
        RenderSurfaceBase* surface = RealSurfaceOf(setup.color[index]);
        real.color[index] = surface != nullptr ? surface : m_RealDevice->GetBackBufferColorSurface();
    }
    RenderSurfaceBase* depthSurface = RealSurfaceOf(setup.depth);
    real.depth = depthSurface != nullptr ? depthSurface : m_RealDevice->GetBackBufferDepthSurface();
    m_RealDevice->SetRenderTargetSetup(real);
}

// --- Textures ---

void GfxDeviceClient::UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width,
                                      int height, int format, int mipCount, uint32_t uploadFlags, int textureWord,
                                      int colorSpace)
{
    if (!Encodes<GfxCmd::UploadTexture2D>())
    {
        m_RealDevice->UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount, uploadFlags,
                                      textureWord, colorSpace);
        return;
    }
    MarkUncacheable();
    const uint32_t size = dataSize > 0 ? static_cast<uint32_t>(dataSize) : 0;
    const GfxUploadTexture2DRecord record = {texture, dimension, size,        width,       height,
                                             format,  mipCount,  uploadFlags, textureWord, colorSpace};
    Encode<GfxCmd::UploadTexture2D>(record, GfxCommandItems::Bytes{data, size});
}

void GfxDeviceClient::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x,
                                             int y, int width, int height, int format, int colorSpace)
{
    if (!Encodes<GfxCmd::UploadTextureSubData2D>())
    {
        m_RealDevice->UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width, height, format, colorSpace);
        return;
    }
    MarkUncacheable();
    const uint32_t size = dataSize > 0 ? static_cast<uint32_t>(dataSize) : 0;
    const GfxUploadTextureSubData2DRecord record = {texture, size, mipLevel, x, y, width, height, format, colorSpace};
    Encode<GfxCmd::UploadTextureSubData2D>(record, GfxCommandItems::Bytes{data, size});
}

void GfxDeviceClient::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize,
                                        int size, int format, int mipCount, uint32_t uploadFlags, int colorSpace)
{
    if (!Encodes<GfxCmd::UploadTextureCube>())
    {
        m_RealDevice->UploadTextureCube(texture, data, dataSize, faceDataSize, size, format, mipCount, uploadFlags,
                                        colorSpace);
        return;
    }
    MarkUncacheable();
    const uint32_t bytes = dataSize > 0 ? static_cast<uint32_t>(dataSize) : 0;
    const GfxUploadTextureCubeRecord record = {texture, bytes, faceDataSize, size, format, mipCount, uploadFlags,
                                               colorSpace};
    Encode<GfxCmd::UploadTextureCube>(record, GfxCommandItems::Bytes{data, bytes});
}

void GfxDeviceClient::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height,
                                      int depth, int format, int mipCount, uint32_t uploadFlags)
{
    if (!Encodes<GfxCmd::UploadTexture3D>())
    {
        m_RealDevice->UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount, uploadFlags);
        return;
    }
    MarkUncacheable();
    const uint32_t bytes = dataSize > 0 ? static_cast<uint32_t>(dataSize) : 0;
    const GfxUploadTexture3DRecord record = {texture, bytes, width, height, depth, format, mipCount, uploadFlags};
    Encode<GfxCmd::UploadTexture3D>(record, GfxCommandItems::Bytes{data, bytes});
}

void GfxDeviceClient::DeleteTexture(TextureID texture)
{
    // A render job still recording may use the texture.
    SyncCurrentDeviceRenderJobs();
    if (Encodes<GfxCmd::DeleteTexture>())
        Encode<GfxCmd::DeleteTexture>(texture);
    else
        m_RealDevice->DeleteTexture(texture);
}

void GfxDeviceClient::UploadTexture2DArray(TextureID texture, const uint8_t* data, int elementSize, int width,
                                           int height, int elementCount, int format, int mipCount,
                                           uint32_t uploadFlags, int colorSpace)
{
    if (!Encodes<GfxCmd::UploadTexture2DArray>())
    {
        m_RealDevice->UploadTexture2DArray(texture, data, elementSize, width, height, elementCount, format, mipCount,
                                           uploadFlags, colorSpace);
        return;
    }
    MarkUncacheable();
    const uint32_t element = elementSize > 0 ? static_cast<uint32_t>(elementSize) : 0;
    const uint32_t elements = elementCount > 0 ? static_cast<uint32_t>(elementCount) : 0;
    const GfxUploadTexture2DArrayRecord record = {texture,  element,  width,       height,    elements,
                                                  format,   mipCount, uploadFlags, colorSpace};
    Encode<GfxCmd::UploadTexture2DArray>(record, GfxCommandItems::Bytes{data, element * elements});
}

void GfxDeviceClient::UploadTextureCubeArray(TextureID texture, const uint8_t* data, int faceDataSize, int size,
                                             int cubeCount, int format, int mipCount, uint32_t uploadFlags,
                                             int colorSpace)
{
    if (!Encodes<GfxCmd::UploadTextureCubeArray>())
    {
        m_RealDevice->UploadTextureCubeArray(texture, data, faceDataSize, size, cubeCount, format, mipCount,
                                             uploadFlags, colorSpace);
        return;
    }
    MarkUncacheable();
    const uint32_t face = faceDataSize > 0 ? static_cast<uint32_t>(faceDataSize) : 0;
    const uint32_t cubes = cubeCount > 0 ? static_cast<uint32_t>(cubeCount) : 0;
    const GfxUploadTextureCubeArrayRecord record = {texture, face, size, cubes, format, mipCount, uploadFlags,
                                                    colorSpace};
    Encode<GfxCmd::UploadTextureCubeArray>(record, GfxCommandItems::Bytes{data, face * 6 * cubes});
}

void GfxDeviceClient::CopyTexture(TextureID source, TextureID destination)
{
    if (!Encodes<GfxCmd::CopyTexture>())
    {
        m_RealDevice->CopyTexture(source, destination);
        return;
    }
    MarkUncacheable();
    Encode<GfxCmd::CopyTexture>(GfxCopyTextureRecord{source, destination});
}

void GfxDeviceClient::CopyTextureElement(TextureID source, int sourceElement, int sourceMip, TextureID destination,
                                         int destinationElement, int destinationMip)
{
    if (!Encodes<GfxCmd::CopyTextureElement>())
    {
        m_RealDevice->CopyTextureElement(source, sourceElement, sourceMip, destination, destinationElement,
                                         destinationMip);
        return;
    }
    MarkUncacheable();
    Encode<GfxCmd::CopyTextureElement>(
        GfxCopyTextureElementRecord{source, sourceElement, sourceMip, destination, destinationElement, destinationMip});
}

void GfxDeviceClient::CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int sourceX, int sourceY,
                                        int width, int height, TextureID destination, int destinationElement,
                                        int destinationMip, int destinationX, int destinationY)
{
    if (!Encodes<GfxCmd::CopyTextureRegion>())
    {
        m_RealDevice->CopyTextureRegion(source, sourceElement, sourceMip, sourceX, sourceY, width, height, destination,
                                        destinationElement, destinationMip, destinationX, destinationY);
        return;
    }
    MarkUncacheable();
    Encode<GfxCmd::CopyTextureRegion>(GfxCopyTextureRegionRecord{source, sourceElement, sourceMip, sourceX, sourceY,
                                                                 width, height, destination, destinationElement,
                                                                 destinationMip, destinationX, destinationY});
}

void GfxDeviceClient::CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount,
                                          int colorSpace, int* outTileWidth, int* outTileHeight)
{
    if (!Encodes<GfxCmd::CreateSparseTexture>())
    {
        m_RealDevice->CreateSparseTexture(texture, width, height, format, mipCount, colorSpace, outTileWidth,
                                          outTileHeight);
        return;
    }
    int32_t tileSize[2] = {1, 1};
    MarkUncacheable();
    Encode<GfxCmd::CreateSparseTexture>(
        GfxSparseTextureRecord{texture, width, height, format, mipCount, colorSpace, tileSize});
    *outTileWidth = tileSize[0];
    *outTileHeight = tileSize[1];
}

void GfxDeviceClient::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                              int dataSize, int rowPitch)
{
    if (!Encodes<GfxCmd::UploadSparseTextureTile>())
    {
        m_RealDevice->UploadSparseTextureTile(texture, tileX, tileY, mip, data, dataSize, rowPitch);
        return;
    }
    MarkUncacheable();
    const uint32_t size = dataSize > 0 ? static_cast<uint32_t>(dataSize) : 0;
    const uint32_t hasData = data != nullptr && size != 0 ? 1u : 0u;
    Encode<GfxCmd::UploadSparseTextureTile>(GfxSparseTileRecord{texture, tileX, tileY, mip, size, rowPitch, hasData},
                                            GfxCommandItems::Bytes{data, size});
}

// --- Frames, presentation, device loss, fences and ownership ---

int GfxDeviceClient::IsThreadedDevice() const
{
    if (m_Threaded)
        return 1;
    return m_RealDevice != nullptr ? m_RealDevice->IsThreadedDevice() : 0;
}

void GfxDeviceClient::AfterRenderJobsSync()
{
    CommitClientVertexDeclarations();
}

void GfxDeviceClient::BeginFrame()
{
    DeleteBuffersLetGo();
    m_InsideFrame = true;
    if (Encodes<GfxCmd::BeginFrame>())
    {
        if (m_PresentPending && m_Worker != nullptr && m_CurrentStream == &m_Ring && !VRPacesPresents())
        {
            m_Worker->WaitForEvent(0);
            m_PresentPending = false;
        }
        Encode<GfxCmd::BeginFrame>();
    }
    else
        m_RealDevice->BeginFrame();
    if (m_RealDevice != nullptr)
        m_CacheKeyVariant = m_RealDevice->GetCacheKeyVariant();
}

void GfxDeviceClient::EndFrame()
{
    if (!m_InsideFrame)
        return;
    m_InsideFrame = false;
    if (Encodes<GfxCmd::EndFrame>())
        Encode<GfxCmd::EndFrame>();
    else
        m_RealDevice->EndFrame();
    if (!GetGraphicsJobsSetting())
        AfterRenderJobsSync();
}

void GfxDeviceClient::PresentFrameRegion(const GfxRectInt* region)
{
    m_BackBufferColorRecord.loadState = kClientSurfaceLoadNothing;
    m_BackBufferDepthRecord.loadState = kClientSurfaceLoadNothing;
    if (!Encodes<GfxCmd::PresentFrame>())
    {
        m_RealDevice->PresentFrameRegion(region);
        return;
    }
    ++m_PresentedFrameCount;
    const bool wasPending = m_PresentPending;
    m_PresentPending = true;
    GfxPresentRecord record = {};
    record.signal = wasPending ? 0 : 1;
    record.hasRegion = region != nullptr ? 1 : 0;
    record.frameNumber = m_PresentedFrameCount;
    const GfxRectInt noRegion = {0, 0, 0, 0};
    Encode<GfxCmd::PresentFrame>(record, region != nullptr ? *region : noRegion);
}

void GfxDeviceClient::EndDynamicGeometryFrame(int frameIndex)
{
    if (Encodes<GfxCmd::EndDynamicGeometryFrame>())
        Encode<GfxCmd::EndDynamicGeometryFrame>(static_cast<int32_t>(frameIndex));
    else
        m_RealDevice->EndDynamicGeometryFrame(frameIndex);
}

bool GfxDeviceClient::IsValidState()
{
    return m_RealDevice != nullptr ? m_RealDevice->IsValidState() : true;
}

bool GfxDeviceClient::HandleInvalidState()
{
    if (IsValidState())
        return true;
    // Nothing may still write into what the lost device gave out, and the render textures are
    // made again on their next use.
    EndAllGeometryJobs();
    ReloadResources(kReloadRenderTextures);
    const bool frameWasOpen = m_InsideFrame;
    if (frameWasOpen)
        EndFrame();
    AcquireThreadOwnership();
    const bool recovered = m_RealDevice->HandleInvalidState();
    ReleaseThreadOwnership();
    if (recovered && frameWasOpen)
        BeginFrame();
    return recovered;
}

void GfxDeviceClient::ReservedSlot130()
{
    if (GfxDevice* real = GetRealGfxDeviceOrMain(); real != nullptr && real != this)
        real->ReservedSlot130();
}

void GfxDeviceClient::Flush()
{
    if (Encodes<GfxCmd::Flush>())
        Encode<GfxCmd::Flush>();
    else
        m_RealDevice->Flush();
}

void GfxDeviceClient::FinishRendering()
{
    if (Encodes<GfxCmd::FinishRendering>())
        Encode<GfxCmd::FinishRendering>();
    else
        m_RealDevice->FinishRendering();
}

CPUFence GfxDeviceClient::InsertCPUFence()
{
    if (!m_Threaded)
        return 0;
    Encode<GfxCmd::InsertCPUFence>();
    // Only this thread inserts; waiters on other threads read the count alone.
    const CPUFence fence = NextCPUFence(m_LastCPUFence.load(std::memory_order_relaxed));
    m_LastCPUFence.store(fence, std::memory_order_relaxed);
    return fence;
}

CPUFence GfxDeviceClient::GetNextCPUFence()
{
    if (!m_Threaded)
        return 0;
    return NextCPUFence(m_LastCPUFence.load(std::memory_order_relaxed));
}

void GfxDeviceClient::WaitOnCPUFence(CPUFence fence)
{
    if (!m_Threaded)
        return;
    if (static_cast<int32_t>(fence - m_LastCPUFence.load(std::memory_order_relaxed)) > 0)
    {
        LogClientError(kFenceInvalidMessage);
        return;
    }
    m_Worker->WaitForCPUFence(static_cast<int32_t>(fence));
}

void GfxDeviceClient::AcquireThreadOwnership()
{
    if (!m_Threaded)
        return;
    if (++m_OwnershipCount != 1)
        return;
    const uint32_t id = kGfxCmd_AcquireThreadOwnership;
    if (uint8_t* destination = static_cast<uint8_t*>(m_Ring.GetWriteDataPointer(sizeof(id))))
        memcpy(destination, &id, sizeof(id));
    m_Ring.FlushWrite();
    if (!m_JobClient && m_Worker != nullptr && m_Worker->HasRenderThread())
        m_Worker->WaitForReply();
    m_RealDevice->AcquireThreadOwnership();
    SetRealGfxDeviceThread();
    m_Serialize = m_IsRecording;
}

void GfxDeviceClient::ReleaseThreadOwnership()
{
    if (!m_Threaded || m_OwnershipCount == 0)
        return;
    if (--m_OwnershipCount != 0)
        return;
    m_RealDevice->ReleaseThreadOwnership();
    m_Serialize = true;
    const uint32_t id = kGfxCmd_ReleaseThreadOwnership;
    if (uint8_t* destination = static_cast<uint8_t*>(m_Ring.GetWriteDataPointer(sizeof(id))))
        memcpy(destination, &id, sizeof(id));
    m_Ring.FlushWrite();
    if (!m_JobClient && m_Worker != nullptr && m_Worker->HasRenderThread())
        m_Worker->WaitForReply();
}

// --- Immediate mode ---

void GfxDeviceClient::ImmediateVertex(float x, float y, float z)
{
    if (Encodes<GfxCmd::ImmediateVertex>())
        Encode<GfxCmd::ImmediateVertex>(GfxVector3Record{x, y, z});
    else
        m_RealDevice->ImmediateVertex(x, y, z);
}

void GfxDeviceClient::ImmediateNormal(float x, float y, float z)
{
    if (Encodes<GfxCmd::ImmediateNormal>())
        Encode<GfxCmd::ImmediateNormal>(GfxVector3Record{x, y, z});
    else
        m_RealDevice->ImmediateNormal(x, y, z);
}

void GfxDeviceClient::ImmediateColor(float r, float g, float b, float a)
{
    if (Encodes<GfxCmd::ImmediateColor>())
        Encode<GfxCmd::ImmediateColor>(GfxVector4Record{r, g, b, a});
    else
        m_RealDevice->ImmediateColor(r, g, b, a);
}

void GfxDeviceClient::ImmediateTexCoordAll(float x, float y, float z)
{
    if (Encodes<GfxCmd::ImmediateTexCoordAll>())
        Encode<GfxCmd::ImmediateTexCoordAll>(GfxVector3Record{x, y, z});
    else
        m_RealDevice->ImmediateTexCoordAll(x, y, z);
}

void GfxDeviceClient::ImmediateTexCoord(int unit, float x, float y, float z)
{
    if (Encodes<GfxCmd::ImmediateTexCoord>())
        Encode<GfxCmd::ImmediateTexCoord>(GfxTexCoordRecord{unit, x, y, z});
    else
        m_RealDevice->ImmediateTexCoord(unit, x, y, z);
}

void GfxDeviceClient::ImmediateBegin(int primitiveType, const void* channelAssigns)
{
    if (Encodes<GfxCmd::ImmediateBegin>())
    {
        GfxImmediateBeginRecord record = {};
        record.primitiveType = primitiveType;
        record.hasChannels = channelAssigns != nullptr ? 1 : 0;
        Encode<GfxCmd::ImmediateBegin>(record, FirstWordOf(channelAssigns));
    }
    else
        m_RealDevice->ImmediateBegin(primitiveType, channelAssigns);
}

void GfxDeviceClient::ImmediateEnd()
{
    BeforeDrawCall();
    if (Encodes<GfxCmd::ImmediateEnd>())
        Encode<GfxCmd::ImmediateEnd>();
    else
        m_RealDevice->ImmediateEnd();
}

// --- Read-back ---

bool GfxDeviceClient::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    if (!Encodes<GfxCmd::CaptureScreenshot>())
        return m_RealDevice->CaptureScreenshot(left, bottom, width, height, rgba32);
    uint8_t result = 0;
    Encode<GfxCmd::CaptureScreenshot>(GfxScreenshotRecord{left, bottom, width, height, rgba32, &result});
    return result != 0;
}

bool GfxDeviceClient::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX,
                                    int destY)
{
    if (!Encodes<GfxCmd::ReadbackImage>())
        return m_RealDevice->ReadbackImage(image, left, bottom, width, height, destX, destY);
    uint8_t result = 0;
    Encode<GfxCmd::ReadbackImage>(GfxReadbackRecord{&image, left, bottom, width, height, destX, destY, &result});
    return result != 0;
}

// --- Statistics and debug names ---

void GfxDeviceClient::BeginFrameStats()
{
    for (int index = 0; index < kGfxStatsClientCounterCount; ++index)
        m_Stats.clientCounters[index] = 0;
    m_Stats.clientFrameTime = 0.0f;
    if (Encodes<GfxCmd::BeginFrameStats>())
        Encode<GfxCmd::BeginFrameStats>();
    else
        m_RealDevice->BeginFrameStats();
}

void GfxDeviceClient::EndClientFrameStats()
{
    m_BackBufferColorRecord.loadState = kClientSurfaceLoadNothing;
    m_BackBufferDepthRecord.loadState = kClientSurfaceLoadNothing;
    GfxDevice::EndClientFrameStats();
    if (Encodes<GfxCmd::EndClientFrameStats>())
    {
        m_Ring.ResetWriterWaitTime();
        Encode<GfxCmd::EndClientFrameStats>();
    }
    else
        m_RealDevice->EndClientFrameStats();
}

void GfxDeviceClient::EndRenderFrameStats()
{
    GfxDevice::EndRenderFrameStats();
    if (Encodes<GfxCmd::EndRenderFrameStats>())
    {
        m_Stats.renderTime -= static_cast<float>(m_Ring.GetWriterWaitTime());
        Encode<GfxCmd::EndRenderFrameStats>();
    }
    else
        m_RealDevice->EndRenderFrameStats();
}

void GfxDeviceClient::SaveStats()
{
    for (int index = 0; index < kGfxStatsClientCounterCount; ++index)
        m_SavedStats.clientCounters[index] = m_Stats.clientCounters[index];
    m_SavedStats.clientFrameTime = m_Stats.clientFrameTime;
    if (Encodes<GfxCmd::SaveStats>())
        Encode<GfxCmd::SaveStats>();
    else
        m_RealDevice->SaveStats();
}

void GfxDeviceClient::RestoreStats()
{
    for (int index = 0; index < kGfxStatsClientCounterCount; ++index)
        m_Stats.clientCounters[index] = m_SavedStats.clientCounters[index];
    m_Stats.clientFrameTime = m_SavedStats.clientFrameTime;
    if (Encodes<GfxCmd::RestoreStats>())
        Encode<GfxCmd::RestoreStats>();
    else
        m_RealDevice->RestoreStats();
}

void GfxDeviceClient::SynchronizeStats()
{
    if (!m_Threaded)
    {
        if (m_RealDevice != nullptr)
            m_Stats.CopyFrameCountersFrom(m_RealDevice->GetFrameStats());
        return;
    }
    GfxDeviceStats snapshot;
    m_Worker->GetStatsSnapshot(snapshot);
    m_Stats.CopyFrameCountersFrom(snapshot);
    Encode<GfxCmd::SynchronizeStats>();
}

void GfxDeviceClient::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    if (Encodes<GfxCmd::SetGlobalDepthBias>())
        Encode<GfxCmd::SetGlobalDepthBias>(bias, slopeBias);
    else
        m_RealDevice->SetGlobalDepthBias(bias, slopeBias);
}

void GfxDeviceClient::SetTextureName(TextureID texture, const char* name)
{
    if (!Encodes<GfxCmd::SetTextureName>())
    {
        m_RealDevice->SetTextureName(texture, name);
        return;
    }
    MarkUncacheable();
    Encode<GfxCmd::SetTextureName>(GfxNameRecord<TextureID>{texture, NameLength(name)}, NameBytes(name));
}

void GfxDeviceClient::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    if (!Encodes<GfxCmd::SetRenderSurfaceName>())
    {
        m_RealDevice->SetRenderSurfaceName(RealSurfaceOf(surface), name);
        return;
    }
    MarkUncacheable();
    Encode<GfxCmd::SetRenderSurfaceName>(GfxNameRecord<ClientRenderSurface*>{ClientSurface(surface), NameLength(name)},
                                         NameBytes(name));
}

void GfxDeviceClient::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (!Encodes<GfxCmd::SetBufferName>())
    {
        m_RealDevice->SetBufferName(RealBufferOf(buffer), name);
        return;
    }
    MarkUncacheable();
    Encode<GfxCmd::SetBufferName>(GfxNameRecord<ClientGfxBuffer*>{ClientBuffer(buffer), NameLength(name)},
                                  NameBytes(name));
}

void GfxDeviceClient::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (!Encodes<GfxCmd::SetGpuProgramName>())
    {
        m_RealDevice->SetGpuProgramName(program, name);
        return;
    }
    MarkUncacheable();
    Encode<GfxCmd::SetGpuProgramName>(GfxNameRecord<GpuProgram*>{program, NameLength(name)}, NameBytes(name));
}

void GfxDeviceClient::KickRenderThread()
{
    m_Ring.WakeReader();
}

// --- Defaults and native pointers ---

int GfxDeviceClient::GetDefaultRTFormat() const
{
    return m_RealDevice != nullptr ? m_RealDevice->GetDefaultRTFormat() : GfxDevice::GetDefaultRTFormat();
}

int GfxDeviceClient::GetDefaultHDRRTFormat() const
{
    return m_RealDevice != nullptr ? m_RealDevice->GetDefaultHDRRTFormat() : GfxDevice::GetDefaultHDRRTFormat();
}

void* GfxDeviceClient::GetNativeGfxDevice()
{
    AcquireThreadOwnership();
    void* answer = m_RealDevice->GetNativeGfxDevice();
    ReleaseThreadOwnership();
    return answer;
}

intptr_t GfxDeviceClient::GetNativeTexturePointer(TextureID texture)
{
    AcquireThreadOwnership();
    const intptr_t answer = m_RealDevice->GetNativeTexturePointer(texture);
    ReleaseThreadOwnership();
    return answer;
}

intptr_t GfxDeviceClient::GetNativeVertexBufferPointer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return 0;
    AcquireThreadOwnership();
    const intptr_t answer = m_RealDevice->GetNativeVertexBufferPointer(RealBufferOf(buffer));
    ReleaseThreadOwnership();
    return answer;
}

intptr_t GfxDeviceClient::GetNativeIndexBufferPointer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return 0;
    AcquireThreadOwnership();
    const intptr_t answer = m_RealDevice->GetNativeIndexBufferPointer(RealBufferOf(buffer));
    ReleaseThreadOwnership();
    return answer;
}

intptr_t GfxDeviceClient::GetNativeComputeBufferPointer(ComputeBufferID buffer)
{
    if (buffer == 0)
        return 0;
    AcquireThreadOwnership();
    const intptr_t answer = m_RealDevice->GetNativeComputeBufferPointer(buffer);
    ReleaseThreadOwnership();
    return answer;
}

void* GfxDeviceClient::GetNativeRenderBufferPointer(RenderSurfaceHandle surface)
{
    return RealSurfaceOf(surface);
}

void GfxDeviceClient::IssuePluginEvent(int eventId)
{
    if (Encodes<GfxCmd::IssuePluginEvent>())
        Encode<GfxCmd::IssuePluginEvent>(static_cast<int32_t>(eventId));
    else
        m_RealDevice->IssuePluginEvent(eventId);
}

void GfxDeviceClient::IssuePluginEventCallback(void (*callback)(int), int eventId)
{
    if (Encodes<GfxCmd::IssuePluginEventCallback>())
        Encode<GfxCmd::IssuePluginEventCallback>(callback, static_cast<int32_t>(eventId));
    else
        m_RealDevice->IssuePluginEventCallback(callback, eventId);
}

// --- Compute ---

void GfxDeviceClient::SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size)
{
    if (!Encodes<GfxCmd::SetComputeBufferData>())
    {
        m_RealDevice->SetComputeBufferData(buffer, data, size);
        return;
    }
    MarkUncacheable();
    const uint32_t bytes = static_cast<uint32_t>(size);
    Encode<GfxCmd::SetComputeBufferData>(buffer, bytes, GfxCommandItems::Bytes{data, bytes});
}

void GfxDeviceClient::GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size)
{
    if (Encodes<GfxCmd::GetComputeBufferData>())
        Encode<GfxCmd::GetComputeBufferData>(buffer, static_cast<uint32_t>(size), destination);
    else
        m_RealDevice->GetComputeBufferData(buffer, destination, size);
}

void GfxDeviceClient::SetComputeBufferCounterValue(ComputeBufferID buffer, uint32_t value)
{
    if (Encodes<GfxCmd::SetComputeBufferCounterValue>())
        Encode<GfxCmd::SetComputeBufferCounterValue>(buffer, value);
    else
        m_RealDevice->SetComputeBufferCounterValue(buffer, value);
}

void GfxDeviceClient::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset)
{
    if (Encodes<GfxCmd::CopyComputeBufferCount>())
        Encode<GfxCmd::CopyComputeBufferCount>(source, destination, offset);
    else
        m_RealDevice->CopyComputeBufferCount(source, destination, offset);
}

void GfxDeviceClient::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    m_RandomWriteTargetsSet = true;
    if (Encodes<GfxCmd::SetRandomWriteTargetTexture>())
        Encode<GfxCmd::SetRandomWriteTargetTexture>(static_cast<int32_t>(index), texture);
    else
        m_RealDevice->SetRandomWriteTargetTexture(index, texture);
}

void GfxDeviceClient::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    m_RandomWriteTargetsSet = true;
    if (Encodes<GfxCmd::SetRandomWriteTargetBuffer>())
        Encode<GfxCmd::SetRandomWriteTargetBuffer>(static_cast<int32_t>(index), buffer);
    else
        m_RealDevice->SetRandomWriteTargetBuffer(index, buffer);
}

void GfxDeviceClient::ClearRandomWriteTargets()
{
    m_RandomWriteTargetsSet = false;
    if (Encodes<GfxCmd::ClearRandomWriteTargets>())
        Encode<GfxCmd::ClearRandomWriteTargets>();
    else
        m_RealDevice->ClearRandomWriteTargets();
}

bool GfxDeviceClient::HasActiveRandomWriteTargets() const
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr && caps->hasComputeShaders && m_RandomWriteTargetsSet;
}

void GfxDeviceClient::CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags)
{
    if (Encodes<GfxCmd::CreateComputeBuffer>())
        Encode<GfxCmd::CreateComputeBuffer>(buffer, static_cast<uint32_t>(count), static_cast<uint32_t>(stride), flags);
    else
        m_RealDevice->CreateComputeBuffer(buffer, count, stride, flags);
}

void GfxDeviceClient::DestroyComputeBuffer(ComputeBufferID buffer)
{
    if (buffer == 0)
        return;
    if (Encodes<GfxCmd::DestroyComputeBuffer>())
        Encode<GfxCmd::DestroyComputeBuffer>(buffer);
    else
        m_RealDevice->DestroyComputeBuffer(buffer);
}

namespace
{
ClientComputeProgram* ComputeProgramRecord(ComputeProgramHandle handle)
{
    return static_cast<ClientComputeProgram*>(handle.object);
}
} // namespace

ComputeProgramHandle GfxDeviceClient::CreateComputeProgram(const uint8_t* code, size_t codeSize)
{
    if (!m_Threaded)
        return m_RealDevice->CreateComputeProgram(code, codeSize);
    ClientComputeProgram* record = ZANTH_NEW(ClientComputeProgram, kMemGfxThread)();
    if (Encodes<GfxCmd::CreateComputeProgram>())
    {
        MarkUncacheable();
        const uint32_t size = code != nullptr ? static_cast<uint32_t>(codeSize) : 0;
        const bool replied = WaitsForReplies();
        Encode<GfxCmd::CreateComputeProgram>(record, size, GfxCommandItems::Bytes{code, size});
        // The render thread has compiled it: a kernel the driver refused gets no handle, so that
        // its shader refuses to dispatch it as it does on the direct device.
        if (replied && !record->real.IsValid())
        {
            ZANTH_DELETE(record, kMemGfxThread);
            return ComputeProgramHandle{};
        }
    }
    else
        record->real = m_RealDevice->CreateComputeProgram(code, codeSize);
    return ComputeProgramHandle{record};
}

void GfxDeviceClient::DestroyComputeProgram(ComputeProgramHandle& program)
{
    if (!program.IsValid())
        return;
    if (!m_Threaded)
    {
        m_RealDevice->DestroyComputeProgram(program);
        return;
    }
    ClientComputeProgram* record = ComputeProgramRecord(program);
    program = ComputeProgramHandle{};
    if (Encodes<GfxCmd::DestroyComputeProgram>())
    {
        Encode<GfxCmd::DestroyComputeProgram>(record);
        return;
    }
    m_RealDevice->DestroyComputeProgram(record->real);
    ZANTH_DELETE(record, kMemGfxThread);
}

void GfxDeviceClient::ResolveComputeProgramResources(ComputeProgramHandle program, ComputeShaderKernel& kernel,
                                                     dynamic_array<ComputeShaderCB>& constantBuffers,
                                                     dynamic_array<ComputeShaderParam>& looseParams,
                                                     bool resourcesResolved)
{
    if (!program.IsValid())
        return;
    if (!m_Threaded)
    {
        m_RealDevice->ResolveComputeProgramResources(program, kernel, constantBuffers, looseParams, resourcesResolved);
        return;
    }
    ClientComputeProgram* record = ComputeProgramRecord(program);
    if (Encodes<GfxCmd::ResolveComputeProgramResources>())
        Encode<GfxCmd::ResolveComputeProgramResources>(GfxComputeResolveRecord{
            record, &kernel, &constantBuffers, &looseParams, resourcesResolved ? 1u : 0u});
    else
        m_RealDevice->ResolveComputeProgramResources(record->real, kernel, constantBuffers, looseParams,
                                                     resourcesResolved);
}

ClientComputeConstantBuffer* GfxDeviceClient::FindComputeConstantBuffer(ComputeBufferID id) const
{
    for (const ComputeConstantBufferName& name : m_ComputeConstantBuffers)
    {
        if (name.id == id)
            return name.record;
    }
    return nullptr;
}

void GfxDeviceClient::CreateComputeConstantBuffers(int count, const uint32_t* sizes, ComputeBufferID* outBuffers)
{
    if (!m_Threaded)
    {
        m_RealDevice->CreateComputeConstantBuffers(count, sizes, outBuffers);
        return;
    }
    const int kept = count < 0 ? 0 : (count > kMaxComputeConstantBuffers ? kMaxComputeConstantBuffers : count);
    ClientComputeConstantBuffer* records[kMaxComputeConstantBuffers] = {};
    for (int index = 0; index < kept; ++index)
    {
        records[index] = ZANTH_NEW(ClientComputeConstantBuffer, kMemGfxThread)();
        records[index]->size = sizes[index];
        const ComputeBufferID id = AllocComputeBufferID();
        m_ComputeConstantBuffers.push_back(ComputeConstantBufferName{id, records[index]});
        outBuffers[index] = id;
    }
    if (Encodes<GfxCmd::CreateComputeConstantBuffers>())
    {
        Encode<GfxCmd::CreateComputeConstantBuffers>(
            static_cast<uint32_t>(kept), GfxCommandItems::Span<ClientComputeConstantBuffer*>{records, static_cast<uint32_t>(kept)});
        return;
    }
    ComputeBufferID real[kMaxComputeConstantBuffers] = {};
    m_RealDevice->CreateComputeConstantBuffers(kept, sizes, real);
    for (int index = 0; index < kept; ++index)
        records[index]->real = real[index];
}

void GfxDeviceClient::DestroyComputeConstantBuffers(int count, const ComputeBufferID* buffers)
{
    if (!m_Threaded)
    {
        m_RealDevice->DestroyComputeConstantBuffers(count, buffers);
        return;
    }
    const int kept = count < 0 ? 0 : (count > kMaxComputeConstantBuffers ? kMaxComputeConstantBuffers : count);
    ClientComputeConstantBuffer* records[kMaxComputeConstantBuffers] = {};
    for (int index = 0; index < kept; ++index)
    {
        records[index] = FindComputeConstantBuffer(buffers[index]);
        for (size_t name = 0; name < m_ComputeConstantBuffers.size(); ++name)
        {
            if (m_ComputeConstantBuffers[name].id == buffers[index])
            {
                m_ComputeConstantBuffers.erase(m_ComputeConstantBuffers.begin() + static_cast<std::ptrdiff_t>(name));
                break;
            }
        }
    }
    if (Encodes<GfxCmd::DestroyComputeConstantBuffers>())
    {
        Encode<GfxCmd::DestroyComputeConstantBuffers>(
            static_cast<uint32_t>(kept), GfxCommandItems::Span<ClientComputeConstantBuffer*>{records, static_cast<uint32_t>(kept)});
        return;
    }
    ComputeBufferID real[kMaxComputeConstantBuffers] = {};
    for (int index = 0; index < kept; ++index)
    {
        if (records[index] != nullptr)
        {
            real[index] = records[index]->real;
            ZANTH_DELETE(records[index], kMemGfxThread);
        }
    }
    m_RealDevice->DestroyComputeConstantBuffers(kept, real);
}

void GfxDeviceClient::UpdateComputeConstantBuffers(int count, const ComputeBufferID* buffers, uint32_t changedMask,
                                                   size_t dataSize, const uint8_t* data, const uint32_t* sizes,
                                                   const uint32_t* offsets, const int32_t* bindPoints)
{
    if (count <= 0)
        return;
    if (!m_Threaded)
    {
        m_RealDevice->UpdateComputeConstantBuffers(count, buffers, changedMask, dataSize, data, sizes, offsets,
                                                   bindPoints);
        return;
    }
    const int kept = count > kMaxComputeConstantBuffers ? kMaxComputeConstantBuffers : count;
    if (Encodes<GfxCmd::UpdateComputeConstantBuffers>())
    {
        GfxComputeConstantBufferEntry entries[kMaxComputeConstantBuffers] = {};
        for (int index = 0; index < kept; ++index)
            entries[index] = GfxComputeConstantBufferEntry{FindComputeConstantBuffer(buffers[index]), sizes[index],
                                                           offsets[index], bindPoints[index]};
        const uint32_t size = data != nullptr ? static_cast<uint32_t>(dataSize) : 0;
        Encode<GfxCmd::UpdateComputeConstantBuffers>(
            static_cast<uint32_t>(kept), changedMask,
            GfxCommandItems::Span<GfxComputeConstantBufferEntry>{entries, static_cast<uint32_t>(kept)}, size,
            GfxCommandItems::Bytes{data, size});
        return;
    }
    ComputeBufferID real[kMaxComputeConstantBuffers] = {};
    for (int index = 0; index < kept; ++index)
    {
        const ClientComputeConstantBuffer* record = FindComputeConstantBuffer(buffers[index]);
        real[index] = record != nullptr ? record->real : 0;
    }
    m_RealDevice->UpdateComputeConstantBuffers(kept, real, changedMask, dataSize, data, sizes, offsets, bindPoints);
}

namespace
{
uint32_t SectionCount(int count)
{
    return count < 0 ? 0u : (count > kComputeTableEntries ? static_cast<uint32_t>(kComputeTableEntries) : static_cast<uint32_t>(count));
}
} // namespace

// The sections travel by value, entry by entry: the caller's tables may change as soon as this
// returns.
void GfxDeviceClient::SetComputeResources(const ComputeResourceSections& resources)
{
    if (!Encodes<GfxCmd::SetComputeResources>())
    {
        m_RealDevice->SetComputeResources(resources);
        return;
    }
    const uint32_t textureCount = SectionCount(resources.textureCount);
    const uint32_t samplerCount = SectionCount(resources.builtinSamplerCount);
    const uint32_t inCount = SectionCount(resources.inBufferCount);
    const uint32_t outCount = SectionCount(resources.outCount);
    GfxComputeTextureEntry textures[kComputeTableEntries];
    uint32_t samplers[kComputeTableEntries];
    GfxComputeInBufferEntry inBuffers[kComputeTableEntries];
    GfxComputeOutEntry outs[kComputeTableEntries];
    for (uint32_t i = 0; i < textureCount; ++i)
        textures[i] = GfxComputeTextureEntry{resources.textureIds[i], resources.textureDimensions[i],
                                             resources.textureBindPoints[i]};
    for (uint32_t i = 0; i < samplerCount; ++i)
        samplers[i] = resources.builtinSamplers[i];
    for (uint32_t i = 0; i < inCount; ++i)
        inBuffers[i] = GfxComputeInBufferEntry{resources.inBufferIds[i], resources.inBufferBindPoints[i],
                                               resources.inBufferCounters[i]};
    for (uint32_t i = 0; i < outCount; ++i)
        outs[i] = GfxComputeOutEntry{resources.outBufferIds[i], resources.outTextureIds[i],
                                     resources.outTextureDimensions[i], resources.outBindPoints[i],
                                     resources.outBufferCounters[i]};
    Encode<GfxCmd::SetComputeResources>(textureCount, GfxCommandItems::Span<GfxComputeTextureEntry>{textures, textureCount},
                                        samplerCount, GfxCommandItems::Span<uint32_t>{samplers, samplerCount}, inCount,
                                        GfxCommandItems::Span<GfxComputeInBufferEntry>{inBuffers, inCount}, outCount,
                                        GfxCommandItems::Span<GfxComputeOutEntry>{outs, outCount});
}

// A threaded client's handle is its own record: the real device is given the program inside it.
void GfxDeviceClient::SetComputeUniform(ComputeProgramHandle program, const ComputeShaderParam& uniform,
                                        size_t dataSize, const void* data)
{
    if (!program.IsValid())
        return;
    if (!m_Threaded)
        m_RealDevice->SetComputeUniform(program, uniform, dataSize, data);
    else if (Encodes<GfxCmd::SetComputeUniform>())
    {
        const uint32_t size = data != nullptr ? static_cast<uint32_t>(dataSize) : 0;
        Encode<GfxCmd::SetComputeUniform>(ComputeProgramRecord(program),
                                          GfxComputeUniformRecord{uniform.name.index, uniform.type, uniform.offset,
                                                                  uniform.arraySize, uniform.rowCount, uniform.colCount},
                                          size, GfxCommandItems::Bytes{data, size});
    }
    else
        m_RealDevice->SetComputeUniform(ComputeProgramRecord(program)->real, uniform, dataSize, data);
}

void GfxDeviceClient::SetComputeProgram(ComputeProgramHandle program)
{
    if (!program.IsValid())
        return;
    if (!m_Threaded)
        m_RealDevice->SetComputeProgram(program);
    else if (Encodes<GfxCmd::SetComputeProgram>())
        Encode<GfxCmd::SetComputeProgram>(ComputeProgramRecord(program));
    else
        m_RealDevice->SetComputeProgram(ComputeProgramRecord(program)->real);
}

void GfxDeviceClient::DispatchComputeProgram(ComputeProgramHandle program, int threadGroupsX, int threadGroupsY,
                                             int threadGroupsZ)
{
    if (!program.IsValid())
        return;
    if (!m_Threaded)
        m_RealDevice->DispatchComputeProgram(program, threadGroupsX, threadGroupsY, threadGroupsZ);
    else if (Encodes<GfxCmd::DispatchComputeProgram>())
        Encode<GfxCmd::DispatchComputeProgram>(
            GfxComputeDispatchRecord{ComputeProgramRecord(program), threadGroupsX, threadGroupsY, threadGroupsZ});
    else
        m_RealDevice->DispatchComputeProgram(ComputeProgramRecord(program)->real, threadGroupsX, threadGroupsY,
                                             threadGroupsZ);
}

void GfxDeviceClient::DispatchComputeProgramIndirect(ComputeProgramHandle program, ComputeBufferID arguments,
                                                     uint32_t offset)
{
    if (!program.IsValid())
        return;
    if (!m_Threaded)
        m_RealDevice->DispatchComputeProgramIndirect(program, arguments, offset);
    else if (Encodes<GfxCmd::DispatchComputeProgramIndirect>())
        Encode<GfxCmd::DispatchComputeProgramIndirect>(ComputeProgramRecord(program), arguments, offset);
    else
        m_RealDevice->DispatchComputeProgramIndirect(ComputeProgramRecord(program)->real, arguments, offset);
}

// --- Procedural draws, stereo, displays ---

void GfxDeviceClient::DrawProcedural(int topology, int vertexCount, int instanceCount)
{
    if (Encodes<GfxCmd::DrawProcedural>())
        Encode<GfxCmd::DrawProcedural>(static_cast<int32_t>(topology), static_cast<int32_t>(vertexCount),
                                       static_cast<int32_t>(instanceCount));
    else
        m_RealDevice->DrawProcedural(topology, vertexCount, instanceCount);
}

void GfxDeviceClient::DrawProceduralIndirect(int topology, ComputeBufferID arguments, uint32_t offset)
{
    if (Encodes<GfxCmd::DrawProceduralIndirect>())
        Encode<GfxCmd::DrawProceduralIndirect>(static_cast<int32_t>(topology), arguments, offset);
    else
        m_RealDevice->DrawProceduralIndirect(topology, arguments, offset);
}

void GfxDeviceClient::DrawProceduralIndexed(int topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount)
{
    if (Encodes<GfxCmd::DrawProceduralIndexed>())
        Encode<GfxCmd::DrawProceduralIndexed>(static_cast<int32_t>(topology), ClientBuffer(indexBuffer),
                                              static_cast<int32_t>(indexCount), static_cast<int32_t>(instanceCount));
    else
        m_RealDevice->DrawProceduralIndexed(topology, RealBufferOf(indexBuffer), indexCount, instanceCount);
}

void GfxDeviceClient::DrawProceduralIndexedIndirect(int topology, GfxBuffer* indexBuffer, ComputeBufferID arguments,
                                                    uint32_t offset)
{
    if (Encodes<GfxCmd::DrawProceduralIndexedIndirect>())
        Encode<GfxCmd::DrawProceduralIndexedIndirect>(static_cast<int32_t>(topology), ClientBuffer(indexBuffer),
                                                      arguments, offset);
    else
        m_RealDevice->DrawProceduralIndexedIndirect(topology, RealBufferOf(indexBuffer), arguments, offset);
}

void GfxDeviceClient::SetStereoTarget(bool rightEye)
{
    if (Encodes<GfxCmd::SetStereoTarget>())
        Encode<GfxCmd::SetStereoTarget>(rightEye);
    else
        m_RealDevice->SetStereoTarget(rightEye);
}

void GfxDeviceClient::SetStereoMode(int mode)
{
    if (mode == m_StereoMode)
        return;
    m_StereoMode = mode;
    if (Encodes<GfxCmd::SetStereoMode>())
        Encode<GfxCmd::SetStereoMode>(static_cast<int32_t>(mode));
    else
        m_RealDevice->SetStereoMode(mode);
}

bool GfxDeviceClient::ReservedQuery207()
{
    return m_RealDevice != nullptr ? m_RealDevice->ReservedQuery207() : GfxDevice::ReservedQuery207();
}

void GfxDeviceClient::SetActiveDisplay(int display)
{
    if (Encodes<GfxCmd::SetActiveDisplay>())
        Encode<GfxCmd::SetActiveDisplay>(static_cast<int32_t>(display));
    else
        m_RealDevice->SetActiveDisplay(display);
}

bool GfxDeviceClient::RunsFrameEndOnMainThread() const
{
    return !GetGraphicsJobsSetting();
}

DynamicGeometry* GfxDeviceClient::CreateDynamicGeometry()
{
    // The label the base frees the device's dynamic geometry with.
    void* storage = AllocateOrEndProcess(sizeof(GfxDynamicGeometryClient), alignof(GfxDynamicGeometryClient),
                                         kMemDynamicGeometry, __FILE__, __LINE__);
    return new (storage) GfxDynamicGeometryClient(this);
}

void GfxDeviceClient::EncodeDynamicGeometryWrite(const GfxDynamicGeometryWriteRecord& record, const void* bytes)
{
    Encode<GfxCmd::DynamicGeometryWrite>(record, GfxCommandItems::Bytes{bytes, record.byteCount});
}

void GfxDeviceClient::EncodeDynamicGeometryDraw(const GfxDynamicGeometryDrawRecord& record)
{
    Encode<GfxCmd::DynamicGeometryDraw>(record);
}

// --- Shader programs and properties ---

void GfxDeviceClient::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    if (properties.GetPropertyCount() == 0)
        return;
    if (!Encodes<GfxCmd::SetShaderPropertiesCopied>())
    {
        m_RealDevice->SetShaderPropertiesCopied(properties);
        return;
    }
    const uint32_t size = properties.GetMemorySize();
    dynamic_array<uint8_t> flat(kMemTempAlloc);
    flat.resize_uninitialized(size);
    properties.WriteFlat(flat.data());
    Encode<GfxCmd::SetShaderPropertiesCopied>(size, GfxCommandItems::Bytes{flat.data(), size});
}

void GfxDeviceClient::SetShaderPropertiesShared(const ShaderPropertySheet& properties)
{
    if (properties.GetPropertyCount() == 0)
        return;
    if (!Encodes<GfxCmd::SetShaderPropertiesShared>())
    {
        m_RealDevice->SetShaderPropertiesShared(properties);
        return;
    }
    // The render thread drops this reference once the real device has used the sheet.
    ShaderPropertySheet* sheet = const_cast<ShaderPropertySheet*>(&properties);
    MarkUncacheableWhileRecording();
    sheet->AddRef();
    Encode<GfxCmd::SetShaderPropertiesShared>(sheet);
}

GpuProgram* GfxDeviceClient::CreateGpuProgram(int programType, const uint8_t* code, size_t codeSize,
                                              GpuProgramCreateOutput& output)
{
    if (!m_Threaded || IsRealGfxDeviceThread())
        return m_RealDevice != nullptr ? m_RealDevice->CreateGpuProgram(programType, code, codeSize, output) : nullptr;
    // Only the render thread may touch the real device: it creates the program from a copy of the
    // source while this thread waits.
    GpuProgram* result = nullptr;
    GfxProgramCreationRequest* request = ZANTH_NEW(GfxProgramCreationRequest, kMemTempJobAlloc)();
    request->programType = programType;
    if (code != nullptr && codeSize != 0)
        request->source.assign(code, code + codeSize);
    request->output = &output;
    request->result = &result;
    if (m_Worker != nullptr && m_Worker->QueueProgramCreation(request))
    {
        if (CurrentThreadID() != m_ClientThread)
        {
            // The ring has one writer, the thread using the client: any other thread only queues
            // and wakes the render thread, which takes the queue when the ring runs dry.
            m_Worker->WakeForQueuedPrograms();
        }
        else
        {
            // Always the ring, also while a list is recorded: the program is needed now.
            GfxCommandStream* stream = m_CurrentStream;
            m_CurrentStream = m_Contexts[0].stream;
            Encode<GfxCmd::CreateGpuPrograms>();
            m_CurrentStream = stream;
        }
        request->done.WaitForSignal();
    }
    ZANTH_DELETE(request, kMemTempJobAlloc);
    return result;
}

void GfxDeviceClient::SetShadersMainThread(const GfxPassPrograms& programs, const ShaderPropertySheet* properties,
                                           const ShaderPropertySheet* globalProperties)
{
    // The programs carry no kind of their own here: a program at a stage is of that stage's kind.
    uint8_t* kinds = m_CurrentContext->programKinds;
    memset(kinds, 0, sizeof(m_CurrentContext->programKinds));
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        ShaderSubProgram* subProgram = programs.subPrograms[stage];
        if (subProgram != nullptr && subProgram->GetGpuProgram() != nullptr)
            kinds[stage] = 1;
    }
    m_CurrentContext->shadersSet = true;
    if (!m_Serialize)
    {
        // Callers write built-in values into the client (GetBuiltinVector answers its copies), as
        // the stage values an encoding client sends are prepared from: the real device binds with
        // those, not with its own copies, which only the forwarded setters keep.
        SetPassShaders(*m_RealDevice, programs, properties, globalProperties, GetShaderBuiltinValues(*this));
        return;
    }
    GfxSetShadersRecord record;
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        const ShaderSubProgram* subProgram = programs.subPrograms[stage];
        GpuProgram* program = subProgram != nullptr ? subProgram->GetGpuProgram() : nullptr;
        record.programs[stage] = program;
        record.layouts[stage] = program != nullptr ? programs.parameters[stage] : nullptr;
    }
    Encode<GfxCmd::SetShaders>(record, GfxStageValuesSource{properties, globalProperties});
}

void GfxDeviceClient::WriteStageValues(const GpuProgramParameters* layout, const GfxStageValuesSource& source)
{
    const uint32_t size = layout != nullptr ? static_cast<uint32_t>(layout->GetPreparedSize()) : 0u;
    if (uint8_t* word = Reserve(4))
        memcpy(word, &size, 4);
    const uint32_t room = GfxCommandItems::RoundUpTo4(size);
    uint8_t* block = Reserve(room);
    if (block == nullptr || room == 0)
        return;
    if (layout == nullptr)
    {
        memset(block, 0, room);
        return;
    }
    // The writer fills the stream's own bytes: the array wraps them and never owns them.
    dynamic_array<uint8_t> output(kMemTempAlloc);
    output.assign_external(block, 0, room);
    bool notReplayable = false;
    GfxRecordingContext& context = *m_CurrentContext;
    GfxPatchTarget patches = context.PatchTargetAt(block - m_CurrentStream->GetBuffer());
    size_t patchCounts[kGfxPatchKindCount];
    uint32_t patchTotals[kGfxPatchKindCount];
    for (int kind = 0; kind < kGfxPatchKindCount; ++kind)
    {
        patchCounts[kind] = context.patches[kind].size();
        patchTotals[kind] = context.patchTotals[kind];
    }
    layout->PrepareValues(source.properties, source.globalProperties, GetShaderBuiltinValues(*this), output,
                          m_IsRecording ? &patches : nullptr, &notReplayable);
    if (!output.owns_data())
    {
        // The table's size is an upper bound (buffers take less room than it counts).
        memset(block + output.size(), 0, room - output.size());
    }
    else
    {
        // A table whose size was not made ready for all its parameters: what fits is sent. The
        // stage's patch entries go, since some name bytes of the commands after it.
        LogClientError(kStageValuesOverflowMessage);
        memcpy(block, output.data(), room);
        for (int kind = 0; kind < kGfxPatchKindCount; ++kind)
        {
            context.patches[kind].resize_uninitialized(patchCounts[kind]);
            context.patchTotals[kind] = patchTotals[kind];
        }
        notReplayable = true;
    }
    if (m_IsRecording && notReplayable)
        MarkUncacheable();
}

void GfxDeviceClient::DestroySubProgram(ShaderSubProgram* subProgram)
{
    MarkUncacheable();
    if (Encodes<GfxCmd::DestroySubProgram>())
        Encode<GfxCmd::DestroySubProgram>(subProgram);
    else
        m_RealDevice->DestroySubProgram(subProgram);
}

void GfxDeviceClient::DestroyGpuProgram(GpuProgram* program)
{
    if (!m_Threaded || IsRealGfxDeviceThread())
    {
        m_RealDevice->DestroyGpuProgram(program);
        return;
    }
    MarkUncacheable();
    Encode<GfxCmd::DestroyGpuProgram>(program);
}

// --- Geometry jobs and dynamic batching ---

// The base's schemes run on the client, threaded or not: the jobs and the batch write into what
// the client hands out (staged buffer writes and staged chunks of its own dynamic geometry while
// it serializes), and the render thread receives the results as ordinary buffer and geometry
// writes when the jobs end or the batch closes. No caller memory is read after the call returns.
void GfxDeviceClient::ScheduleGeometryJobs(uint32_t jobHandle, JobForEachFunction function, JobFunction cleanup,
                                           void* jobData, GeometryJobRecord* records, int count, int topology,
                                           DynamicGeometryChunk& outChunk)
{
    if (!Encodes<GfxCmd::ScheduleGeometryJobs>())
    {
        GfxDevice::ScheduleGeometryJobs(jobHandle, function, cleanup, jobData, records, count, topology, outChunk);
        return;
    }
    outChunk = DynamicGeometryChunk{};
    DynamicGeometry* geometry = GetDynamicGeometry();
    if (count <= 0 || geometry == nullptr || !m_GeometryJobHandles.IsValid(jobHandle))
    {
        if (cleanup != nullptr)
            cleanup(jobData);
        return;
    }
    // The client's own handle, which its draws name; the render thread keeps the real chunk for it.
    outChunk = geometry->NewChunkHandle();
    // A handle scheduled again: the render thread ends its earlier jobs first.
    if (!IsGeometryJobScheduled(jobHandle))
        m_ScheduledGeometryJobs.push_back(jobHandle);
    if (std::find(m_RenderThreadGeometryJobs.begin(), m_RenderThreadGeometryJobs.end(), jobHandle) ==
        m_RenderThreadGeometryJobs.end())
        m_RenderThreadGeometryJobs.push_back(jobHandle);
    // The jobs and their clean-up run once: a recording that holds them is not replayed.
    MarkUncacheableWhileRecording();
    const GfxScheduleGeometryJobsRecord record = {function, cleanup,     jobData,          records,  count,
                                                  topology, outChunk.id, outChunk.frame, jobHandle};
    Encode<GfxCmd::ScheduleGeometryJobs>(record);
}

void GfxDeviceClient::EndGeometryJob(uint32_t jobHandle)
{
    for (size_t i = 0; i < m_RenderThreadGeometryJobs.size(); ++i)
    {
        if (m_RenderThreadGeometryJobs[i] != jobHandle)
            continue;
        m_RenderThreadGeometryJobs.erase(m_RenderThreadGeometryJobs.begin() + i);
        for (size_t j = 0; j < m_ScheduledGeometryJobs.size(); ++j)
            if (m_ScheduledGeometryJobs[j] == jobHandle)
            {
                m_ScheduledGeometryJobs.erase(m_ScheduledGeometryJobs.begin() + j);
                break;
            }
        m_GeometryJobHandles.Free(jobHandle);
        Encode<GfxCmd::EndGeometryJob>(jobHandle);
        return;
    }
    GfxDevice::EndGeometryJob(jobHandle);
}

void GfxDeviceClient::EndAllGeometryJobs()
{
    if (!m_RenderThreadGeometryJobs.empty())
    {
        for (uint32_t handle : m_RenderThreadGeometryJobs)
        {
            for (size_t j = 0; j < m_ScheduledGeometryJobs.size(); ++j)
                if (m_ScheduledGeometryJobs[j] == handle)
                {
                    m_ScheduledGeometryJobs.erase(m_ScheduledGeometryJobs.begin() + j);
                    break;
                }
            m_GeometryJobHandles.Free(handle);
        }
        m_RenderThreadGeometryJobs.clear();
        Encode<GfxCmd::EndAllGeometryJobs>();
    }
    GfxDevice::EndAllGeometryJobs();
}

bool GfxDeviceClient::BeginDynamicBatching(const DynamicBatchDescription& batch)
{
    if (m_Threaded)
        return GfxDevice::BeginDynamicBatching(batch);
    DynamicBatchDescription real = batch;
    real.declaration = RealDeclarationOf(batch.declaration);
    return m_RealDevice->BeginDynamicBatching(real);
}

void GfxDeviceClient::DynamicBatchMesh(const Matrix4x4f& matrix, const DynamicBatchMeshSource& mesh)
{
    if (m_Threaded)
        GfxDevice::DynamicBatchMesh(matrix, mesh);
    else
        m_RealDevice->DynamicBatchMesh(matrix, mesh);
}

int GfxDeviceClient::EndDynamicBatching(int transformType)
{
    if (m_Threaded)
        return GfxDevice::EndDynamicBatching(transformType);
    return m_RealDevice->EndDynamicBatching(transformType);
}

void GfxDeviceClient::ReleaseSharedVertexData(GfxSharedObject* object)
{
    if (Encodes<GfxCmd::ReleaseSharedVertexData>())
    {
        MarkUncacheableWhileRecording();
        Encode<GfxCmd::ReleaseSharedVertexData>(object);
    }
    else
        m_RealDevice->ReleaseSharedVertexData(object);
}

void GfxDeviceClient::ReleaseSharedTextureData(GfxSharedObject* object)
{
    if (Encodes<GfxCmd::ReleaseSharedTextureData>())
    {
        MarkUncacheableWhileRecording();
        Encode<GfxCmd::ReleaseSharedTextureData>(object);
    }
    else
        m_RealDevice->ReleaseSharedTextureData(object);
}

void GfxDeviceClient::ReleaseSharedObject(GfxSharedObject* object)
{
    if (Encodes<GfxCmd::ReleaseSharedObject>())
    {
        MarkUncacheableWhileRecording();
        Encode<GfxCmd::ReleaseSharedObject>(object);
    }
    else
        m_RealDevice->ReleaseSharedObject(object);
}

// --- Native textures, uploads and VR events ---

void GfxDeviceClient::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, int dimension)
{
    if (Encodes<GfxCmd::RegisterNativeTexture>())
        Encode<GfxCmd::RegisterNativeTexture>(GfxNativeTextureRecord{texture, nativeTexture, dimension});
    else
        m_RealDevice->RegisterNativeTexture(texture, nativeTexture, dimension);
}

void GfxDeviceClient::UnregisterNativeTexture(TextureID texture)
{
    if (Encodes<GfxCmd::UnregisterNativeTexture>())
        Encode<GfxCmd::UnregisterNativeTexture>(texture);
    else
        m_RealDevice->UnregisterNativeTexture(texture);
}

void GfxDeviceClient::AsyncUploadTimeSlice(int timeSliceMs, int bufferSizeMB, int resourceID)
{
    if (Encodes<GfxCmd::AsyncUploadTimeSlice>())
        Encode<GfxCmd::AsyncUploadTimeSlice>(static_cast<int32_t>(timeSliceMs), static_cast<int32_t>(bufferSizeMB),
                                             static_cast<int32_t>(resourceID));
    else
        m_RealDevice->AsyncUploadTimeSlice(timeSliceMs, bufferSizeMB, resourceID);
}

void GfxDeviceClient::AsyncUploadWait(TextureID texture, const void* record, uint32_t recordWord, int bufferSizeMB)
{
    if (Encodes<GfxCmd::AsyncUploadWait>())
        Encode<GfxCmd::AsyncUploadWait>(texture, record, recordWord, static_cast<int32_t>(bufferSizeMB));
    else
        m_RealDevice->AsyncUploadWait(texture, record, recordWord, bufferSizeMB);
}

void GfxDeviceClient::VRDeviceEvent(int event, int data)
{
    if (Encodes<GfxCmd::VRDeviceEvent>())
        Encode<GfxCmd::VRDeviceEvent>(GfxVRDeviceEventRecord{event, data});
    else
        m_RealDevice->VRDeviceEvent(event, data);
}
