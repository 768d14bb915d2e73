#include "Runtime/ProceduralMaterial/SubstanceSystem.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageClear.h"
#include "Runtime/Graphics/Image/PixelColorConversion.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Platform/Linux/SystemInfo.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterial/ProceduralMaterialMessages.h"
#include "Runtime/ProceduralMaterial/ProceduralTexture.h"
#include "Runtime/ProceduralMaterial/SubstanceLinking.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace
{
SubstanceSystem* g_SubstanceSystem = nullptr;

void IgnoreReservedCallback()
{
}

// At most this many materials' generated outputs are uploaded per Update.
constexpr size_t kIntegrationsPerUpdate = 40;
// A command array holding more than this many bytes gives its storage back after execution.
constexpr size_t kRetainedCommandBytes = 1024;

ProceduralMaterial* ResolveMaterial(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_ProceduralMaterialClassRecord) ? static_cast<ProceduralMaterial*>(object)
                                                                                       : nullptr;
}

// The loaded-object table only: nothing is read from disk.
Object* FindLoadedObject(int32_t instanceID)
{
    const InstanceIDMap* map = GetInstanceIDMap();
    return instanceID != 0 && map != nullptr ? map->Find(instanceID) : nullptr;
}

// The descriptor of a grabbed output in one word (it travels in command 12 beside the buffer).
uintptr_t PackOutputDescriptor(const ProceduralKit::SubstanceOutputTexture& texture)
{
    return uintptr_t(texture.width) | (uintptr_t(texture.height) << 16) | (uintptr_t(texture.pixelFormat) << 32) |
           (uintptr_t(texture.channelOrder) << 40) | (uintptr_t(texture.mipCount) << 48);
}

ProceduralKit::SubstanceOutputTexture UnpackOutputDescriptor(void* buffer, uintptr_t word)
{
    ProceduralKit::SubstanceOutputTexture texture{};
    texture.buffer = buffer;
    texture.width = uint16_t(word & 0xFFFF);
    texture.height = uint16_t((word >> 16) & 0xFFFF);
    texture.pixelFormat = uint8_t((word >> 32) & 0xFF);
    texture.channelOrder = uint8_t((word >> 40) & 0xFF);
    texture.mipCount = uint8_t((word >> 48) & 0xFF);
    return texture;
}

void DecrementPendingRebuilds(ProceduralMaterial& material, int32_t count = 1)
{
    material.m_PendingRebuilds = material.m_PendingRebuilds > count ? material.m_PendingRebuilds - count : 0;
}

ProceduralMaterialData* RequestOf(const SubstanceCommand& command)
{
    return reinterpret_cast<ProceduralMaterialData*>(command.payload[0]);
}

void DestroyRequest(ProceduralMaterialData* request)
{
    if (request == nullptr)
        return;
    request->~ProceduralMaterialData();
    FreeWithLabel(request, kMemSubstance);
}
} // namespace

SubstanceSystem* GetSubstanceSystem()
{
    return g_SubstanceSystem;
}

SubstanceSystem* GetSubstanceSystemAlt()
{
    return g_SubstanceSystem;
}

void CreateSubstanceSystem()
{
    if (g_SubstanceSystem != nullptr)
        return;
    void* memory = NewWithLabel(sizeof(SubstanceSystem), kMemSubstance, 16, __FILE__, __LINE__);
    g_SubstanceSystem = new (memory) SubstanceSystem();
}

void DestroySubstanceSystem()
{
    if (g_SubstanceSystem == nullptr)
        return;
    SubstanceSystem* system = g_SubstanceSystem;
    // The thread finishes the batch in hand (which may reach the system) before the global goes.
    system->StopThread();
    g_SubstanceSystem = nullptr;
    system->~SubstanceSystem();
    FreeWithLabel(system, kMemSubstance);
}

SubstanceSystem::SubstanceSystem()
    : m_KitContext(nullptr), m_PendingCommands(0), m_WaitingRecords(0), m_FencesOutstanding(0), m_ThreadBusy(0),
      m_LoadsQueued(0), m_GenerationEnabled(1), m_InputQueue(kMemDynamicArray), m_OutputTable(kMemSubstance),
      m_GeneratedOutputs(kMemSubstance), m_CurrentRequest(nullptr), m_AnimatedMaterials(kMemSubstance),
      m_CachedInputs(kMemSubstance), m_ActiveHandle(nullptr), m_OutputCallback(&SubstanceSystem::OnOutputCompleted),
      m_ProcessorUsage(1), m_BusyWaiting(false), m_Batch(kMemDynamicArray), m_ResultQueue(kMemDynamicArray),
      m_ResultLock(0), m_LockWaiter(0), m_PendingLoads(kMemSubstance), m_PendingLoadCount(0),
      m_WaitingOutputs(kMemSubstance), m_TextureInputMaterial(0), m_TextureInputTexture(0), m_TextureInputImage(nullptr),
      m_TextureInputPending(0)
{
    using ProceduralKit::CallbackFunction;
    ProceduralKit::SubstanceEngine::CreateContext(&m_KitContext, this, ProceduralKit::kEngineInterfaceVersion, 0);
    ProceduralKit::SubstanceEngine::SetCallback(m_KitContext, ProceduralKit::kCallbackMalloc,
                                                reinterpret_cast<CallbackFunction>(&SubstanceSystem::OnMalloc));
    ProceduralKit::SubstanceEngine::SetCallback(m_KitContext, ProceduralKit::kCallbackFree,
                                                reinterpret_cast<CallbackFunction>(&SubstanceSystem::OnFree));
    ProceduralKit::SubstanceEngine::SetCallback(m_KitContext, ProceduralKit::kCallbackInputImage,
                                                reinterpret_cast<CallbackFunction>(&SubstanceSystem::OnInputImage));
    ProceduralKit::SubstanceEngine::SetCallback(m_KitContext, ProceduralKit::kCallbackReserved, &IgnoreReservedCallback);
    ProceduralKit::SubstanceEngine::SetCallback(m_KitContext, ProceduralKit::kCallbackMemoryBudget,
                                                reinterpret_cast<CallbackFunction>(&SubstanceSystem::RaiseMemoryBudget));
    ProceduralKit::SubstanceEngine::SetCallback(m_KitContext, ProceduralKit::kCallbackOutputCompleted,
                                                reinterpret_cast<CallbackFunction>(m_OutputCallback));
    m_Thread.SetName("ZanthSubstanceThread");
    m_Thread.Start(&SubstanceSystem::ThreadMain, this, 0);
    m_ProcessorUsage = 1;
    m_Thread.SetPriority(kLowPriority);
}

void SubstanceSystem::StopThread()
{
    if (!m_Thread.IsRunning())
        return;
    m_Thread.RequestQuit();
    m_WorkSemaphore.Signal();
    // The batch in hand may wait for a texture input or for the result lock: keep answering both
    // until it is done. Its results are not executed; they die with the queues.
    while (__atomic_load_n(&m_ThreadBusy, __ATOMIC_ACQUIRE) != 0)
    {
        ServeTextureInput();
        int32_t waiter = 1;
        if (__atomic_compare_exchange_n(&m_LockWaiter, &waiter, 0, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            m_WakeSemaphore.Signal();
        ThreadSleep(0.001);
    }
    m_Thread.StopAndJoin(true);
}

namespace
{
// Requests still queued die with the system; the other commands own nothing but the buffers of
// generated outputs on their way back.
void DestroyQueuedCommands(dynamic_array<SubstanceCommand>& commands)
{
    for (const SubstanceCommand& command : commands)
    {
        switch (command.kind)
        {
            case kSubstanceCommandClearCache:
            case kSubstanceCommandGenerate:
            case kSubstanceCommandLoad:
            case kSubstanceCommandAdoptAndGenerate:
            case kSubstanceCommandAdopt:
                DestroyRequest(RequestOf(command));
                break;
            case kSubstanceCommandOutputReady:
                FreeWithLabel(reinterpret_cast<void*>(command.payload[2]), kMemSubstance);
                break;
            case kSubstanceCommandReleaseKitHandle:
                ProceduralKit::SubstanceEngine::ReleaseHandle(reinterpret_cast<ProceduralKit::SubstanceKitHandle*>(command.payload[0]));
                break;
            default:
                break;
        }
    }
    commands.free_memory();
}
} // namespace

SubstanceSystem::~SubstanceSystem()
{
    StopThread();
    DestroyQueuedCommands(m_InputQueue);
    DestroyQueuedCommands(m_Batch);
    DestroyQueuedCommands(m_ResultQueue);
    for (ProceduralMaterialData* request : m_PendingLoads)
        DestroyRequest(request);
    m_PendingLoads.free_memory();
    for (SubstanceWaitingEntry& entry : m_WaitingOutputs)
    {
        for (SubstanceWaitingOutput& record : entry.records)
            FreeWithLabel(record.texture.buffer, kMemSubstance);
    }
    m_WaitingOutputs.free_memory();
    ReleaseGeneratedOutputs();
    {
        Mutex::AutoLock lock(m_CachedInputsMutex);
        m_CachedInputs.clear();
    }
    if (m_KitContext != nullptr)
    {
        ProceduralKit::SubstanceEngine::ReleaseContext(m_KitContext);
        m_KitContext = nullptr;
    }
}

// ---- queues ----

void SubstanceSystem::Push(uint32_t kind, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d, uintptr_t e)
{
    __atomic_add_fetch(&m_PendingCommands, 1, __ATOMIC_ACQ_REL);
    m_InputQueue.push_back(SubstanceCommand{kind, {a, b, c, d, e}});
}

ProceduralMaterialData* SubstanceSystem::MakeRequest(ProceduralMaterial& material)
{
    void* memory = NewWithLabel(sizeof(ProceduralMaterialData), kMemSubstance, 16, __FILE__, __LINE__);
    ProceduralMaterialData* request = new (memory) ProceduralMaterialData();
    ProceduralMaterialData::CopyFromMaterial(*request, material);
    return request;
}

SubstanceCommand* SubstanceSystem::FindQueued(uint32_t kind, int32_t materialID)
{
    for (SubstanceCommand& command : m_InputQueue)
    {
        if (command.kind == kind && RequestOf(command)->m_OwnerID == materialID)
            return &command;
    }
    return nullptr;
}

void SubstanceSystem::QueueSubstance(ProceduralMaterial& material, bool clearCache)
{
    // Only engine code queues (the animation step, after-loads, texture-wide rebuilds): no script
    // frame is there to take an exception, so a frozen material reports the frozen text instead.
    if (material.IsFrozen())
    {
        char text[1024];
        snprintf(text, sizeof(text), kFrozenMaterialMessage, material.GetName(), "QueueSubstance");
        EmitLogMessage(text, 0, "", 0, kLogModeError, material.GetInstanceID(), 0, 0);
        // The request ends here, so its count is taken back.
        if (!clearCache && material.m_PendingRebuilds > 0)
            --material.m_PendingRebuilds;
        return;
    }
    ProceduralKit::SubstanceKitHandle* kitHandle = material.GetSubstanceHandle();
    if (kitHandle != nullptr)
    {
        if (clearCache)
        {
            ClearCachedInputs(kitHandle);
            SubstanceHandle* handle = material.GetSubstanceData().GetHandle();
            for (const SubstanceCommand& command : m_InputQueue)
            {
                if (command.kind == kSubstanceCommandClearCache && RequestOf(command)->GetHandle() == handle)
                    return;
            }
            Push(kSubstanceCommandClearCache, reinterpret_cast<uintptr_t>(MakeRequest(material)));
            return;
        }
        if (SubstanceCommand* queued = FindQueued(kSubstanceCommandGenerate, material.GetInstanceID()))
        {
            ProceduralMaterialData::CopyFromMaterial(*RequestOf(*queued), material);
            if (material.m_PendingRebuilds > 0)
                --material.m_PendingRebuilds;
            return;
        }
        Push(kSubstanceCommandGenerate, reinterpret_cast<uintptr_t>(MakeRequest(material)));
        return;
    }
    ProceduralMaterialData& data = material.GetSubstanceData();
    if (GetPlayingFlag() && (data.m_LoadingBehavior == kProceduralManual || data.m_LoadingBehavior == kProceduralManualAndCache))
        data.SetFlag(kProceduralGenerateWhileManual, true);
    if (!QueueLoad(material))
        return;
    if (clearCache || (GetPlayingFlag() && data.m_LoadingBehavior == kProceduralBakeAndDiscard))
        return;
    if (material.m_PendingRebuilds > 0)
        --material.m_PendingRebuilds;
}

void SubstanceSystem::QueueMaterial(ProceduralMaterial& material, bool clearCache)
{
    if (!material.IsBroken())
        QueueSubstance(material, clearCache);
}

void SubstanceSystem::QueueCacheClear(ProceduralMaterial& material)
{
    if (!material.IsBroken())
        QueueSubstance(material, true);
}

bool SubstanceSystem::QueueLoad(ProceduralMaterial& material)
{
    if (material.IsBroken() || material.GetSubstanceHandle() != nullptr)
        return false;
    if (FindQueued(kSubstanceCommandLoad, material.GetInstanceID()) != nullptr)
        return true;
    Push(kSubstanceCommandLoad, reinterpret_cast<uintptr_t>(MakeRequest(material)));
    __atomic_add_fetch(&m_LoadsQueued, 1, __ATOMIC_ACQ_REL);
    return false;
}

void SubstanceSystem::StopRebuilds()
{
    __atomic_exchange_n(&m_GenerationEnabled, 0, __ATOMIC_ACQ_REL);
    Push(kSubstanceCommandEnableGeneration);
}

void SubstanceSystem::ReleaseHandle(ProceduralKit::SubstanceKitHandle* kitHandle)
{
    if (CurrentThreadIsMainThread() && __atomic_load_n(&m_ThreadBusy, __ATOMIC_ACQUIRE) != 0)
        Push(kSubstanceCommandReleaseKitHandle, reinterpret_cast<uintptr_t>(kitHandle));
    else
        ProceduralKit::SubstanceEngine::ReleaseHandle(kitHandle);
}

void SubstanceSystem::UpdateInputValue(ProceduralMaterial& material, SubstanceInput* input, const SubstanceValue& value)
{
    if (!material.IsBroken())
        material.StoreInputValue(input, value);
}

void SubstanceSystem::AddAnimatedMaterial(ProceduralMaterial& material)
{
    if (!material.GetSubstanceData().HasFlag(kProceduralAnimated))
        return;
    const int32_t id = material.GetInstanceID();
    if (std::find(m_AnimatedMaterials.begin(), m_AnimatedMaterials.end(), id) == m_AnimatedMaterials.end())
        m_AnimatedMaterials.push_back(id);
}

void SubstanceSystem::RemoveAnimatedMaterial(int32_t instanceID)
{
    int32_t* found = std::find(m_AnimatedMaterials.begin(), m_AnimatedMaterials.end(), instanceID);
    if (found != m_AnimatedMaterials.end())
        m_AnimatedMaterials.erase(found);
}

void SubstanceSystem::SetOutputCallback(ProceduralKit::OutputCompletedCallback callback)
{
    m_OutputCallback = callback != nullptr ? callback : &SubstanceSystem::OnOutputCompleted;
    ProceduralKit::SubstanceEngine::SetCallback(m_KitContext, ProceduralKit::kCallbackOutputCompleted,
                                                reinterpret_cast<ProceduralKit::CallbackFunction>(m_OutputCallback));
}

// ---- the pump and the waits ----

void SubstanceSystem::Update(bool skipAnimation)
{
    if (__atomic_exchange_n(&m_LoadsQueued, 0, __ATOMIC_ACQ_REL) > 0)
        Push(kSubstanceCommandProcessPendingLoads);
    // Never blocks: a result queue the thread holds waits for the next call.
    int32_t expected = 0;
    if (__atomic_compare_exchange_n(&m_ResultLock, &expected, 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
    {
        if (!m_ResultQueue.empty())
            ExecuteCommands(m_ResultQueue);
        UnlockResultQueue();
        int32_t waiter = 1;
        if (__atomic_compare_exchange_n(&m_LockWaiter, &waiter, 0, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            m_WakeSemaphore.Signal();
    }
    int32_t idle = 0;
    if (!m_InputQueue.empty() &&
        __atomic_compare_exchange_n(&m_ThreadBusy, &idle, 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
    {
        m_InputQueue.swap(m_Batch);
        m_WorkSemaphore.Signal();
    }
    ServeTextureInput();
    if (!m_BusyWaiting && !skipAnimation && GetPlayingFlag())
        TickAnimatedMaterials();
    IntegrateWaitingOutputs();
}

void* SubstanceSystem::ThreadMain(void* userData)
{
    SubstanceSystem& system = *static_cast<SubstanceSystem*>(userData);
    while (!system.m_Thread.IsQuitRequested())
    {
        system.m_WorkSemaphore.WaitForSignal();
        if (!system.m_Batch.empty())
            system.ExecuteCommands(system.m_Batch);
        __atomic_store_n(&system.m_ThreadBusy, 0, __ATOMIC_RELEASE);
    }
    return nullptr;
}

void SubstanceSystem::LockResultQueue()
{
    for (;;)
    {
        int32_t expected = 0;
        if (__atomic_compare_exchange_n(&m_ResultLock, &expected, 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            return;
        __atomic_store_n(&m_LockWaiter, 1, __ATOMIC_RELEASE);
        // The holder may have let go between the failed exchange and the flag: only sleep while it
        // still holds the lock, else take the waiter flag back (its post would be a stale wake-up).
        if (__atomic_load_n(&m_ResultLock, __ATOMIC_ACQUIRE) != 0)
            m_WakeSemaphore.WaitForSignal();
        else
        {
            int32_t waiter = 1;
            if (!__atomic_compare_exchange_n(&m_LockWaiter, &waiter, 0, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
                m_WakeSemaphore.WaitForSignal();
        }
    }
}

void SubstanceSystem::PostResult(uint32_t kind, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d, uintptr_t e)
{
    __atomic_add_fetch(&m_PendingCommands, 1, __ATOMIC_ACQ_REL);
    m_ResultQueue.push_back(SubstanceCommand{kind, {a, b, c, d, e}});
}

void SubstanceSystem::ExecuteCommands(dynamic_array<SubstanceCommand>& commands)
{
    // Commands executed may push into other queues, never into the one walked.
    for (size_t i = 0; i < commands.size(); ++i)
    {
        ExecuteCommand(commands[i]);
        __atomic_sub_fetch(&m_PendingCommands, 1, __ATOMIC_ACQ_REL);
    }
    if (commands.size() * sizeof(SubstanceCommand) > kRetainedCommandBytes && commands.owns_data())
        commands.free_memory();
    else
        commands.clear();
}

void SubstanceSystem::ExecuteCommand(const SubstanceCommand& command)
{
    switch (command.kind)
    {
        // ---- generation thread ----
        case kSubstanceCommandClearCache:
        {
            ProceduralMaterialData* request = RequestOf(command);
            if (SubstanceHandle* handle = request->GetHandle())
                UpdateMemoryBudget(*handle, false, false);
            DestroyRequest(request);
            break;
        }
        case kSubstanceCommandProcessPendingLoads:
            ProcessPendingLoads();
            break;
        case kSubstanceCommandEnableGeneration:
            __atomic_store_n(&m_GenerationEnabled, 1, __ATOMIC_RELEASE);
            break;
        case kSubstanceCommandGenerate:
            ProcessRequest(RequestOf(command));
            break;
        case kSubstanceCommandLoad:
            m_PendingLoads.push_back(RequestOf(command));
            __atomic_store_n(&m_PendingLoadCount, int32_t(m_PendingLoads.size()), __ATOMIC_RELEASE);
            break;
        case kSubstanceCommandReleaseKitHandle:
            ProceduralKit::SubstanceEngine::ReleaseHandle(reinterpret_cast<ProceduralKit::SubstanceKitHandle*>(command.payload[0]));
            break;
        case kSubstanceCommandFence:
        {
            if (GfxDevice* device = GetGfxDeviceForThreadOrMain())
                device->WaitOnCPUFence(static_cast<CPUFence>(command.payload[0]));
            __atomic_sub_fetch(&m_FencesOutstanding, 1, __ATOMIC_ACQ_REL);
            break;
        }
        // ---- main thread ----
        case kSubstanceCommandAddCachedInput:
            AddCachedInput(reinterpret_cast<ProceduralKit::SubstanceKitHandle*>(command.payload[0]), int32_t(command.payload[1]));
            break;
        case kSubstanceCommandReportError:
            LogReportedError(reinterpret_cast<const char*>(command.payload[2]), int32_t(command.payload[0]),
                             uint32_t(command.payload[1]));
            break;
        case kSubstanceCommandQueueCacheClear:
        {
            ProceduralMaterial* material = ResolveMaterial(int32_t(command.payload[0]));
            if (material != nullptr && !material->IsBroken())
                QueueSubstance(*material, true);
            break;
        }
        case kSubstanceCommandAdoptAndGenerate:
        case kSubstanceCommandAdopt:
        {
            ProceduralMaterialData* request = RequestOf(command);
            ProceduralMaterial* material = ResolveMaterial(request->m_OwnerID);
            if (material != nullptr)
                material->AdoptGeneratedData(*request);
            DestroyRequest(request);
            if (material != nullptr && command.kind == kSubstanceCommandAdoptAndGenerate && !material->IsBroken())
                QueueSubstance(*material, false);
            break;
        }
        case kSubstanceCommandOutputReady:
            AppendWaitingOutput(command);
            break;
        case kSubstanceCommandEndRequest:
        {
            Object* object = FindLoadedObject(int32_t(command.payload[0]));
            if (object != nullptr && object->IsDerivedFrom(g_ProceduralMaterialClassRecord))
                DecrementPendingRebuilds(*static_cast<ProceduralMaterial*>(object));
            break;
        }
        default:
            break;
    }
}

void SubstanceSystem::ProcessPendingLoads()
{
    if (m_PendingLoads.empty())
        return;
    PackSubstances(*this, m_PendingLoads);
    bool clearDue = false;
    LockResultQueue();
    for (ProceduralMaterialData* request : m_PendingLoads)
    {
        const bool manual = request->m_LoadingBehavior == kProceduralManual || request->m_LoadingBehavior == kProceduralManualAndCache;
        const bool adoptOnly = request->HasFlag(kProceduralBroken) ||
                               (!request->HasFlag(kProceduralGenerateWhileManual) && GetPlayingFlag() && manual);
        if (adoptOnly)
        {
            const int32_t owner = request->m_OwnerID;
            PostResult(kSubstanceCommandAdopt, reinterpret_cast<uintptr_t>(request));
            PostResult(kSubstanceCommandEndRequest, uintptr_t(owner));
            continue;
        }
        if (!manual)
            clearDue = true;
        PostResult(kSubstanceCommandAdoptAndGenerate, reinterpret_cast<uintptr_t>(request));
    }
    if (clearDue)
        PostResult(kSubstanceCommandQueueCacheClear, uintptr_t(m_PendingLoads.back()->m_OwnerID));
    UnlockResultQueue();
    m_PendingLoads.clear();
    __atomic_store_n(&m_PendingLoadCount, 0, __ATOMIC_RELEASE);
}

void SubstanceSystem::ProcessRequest(ProceduralMaterialData* request)
{
    const int32_t owner = request->m_OwnerID;
    if (__atomic_load_n(&m_GenerationEnabled, __ATOMIC_ACQUIRE) <= 0)
    {
        LockResultQueue();
        PostResult(kSubstanceCommandEndRequest, uintptr_t(owner));
        UnlockResultQueue();
        DestroyRequest(request);
        return;
    }
    m_CurrentRequest = request;
    ReleaseGeneratedOutputs();
    const bool computed = request->StartComputation(*this);
    LockResultQueue();
    PostResult(kSubstanceCommandAdopt, reinterpret_cast<uintptr_t>(request));
    // A computation that grabbed nothing ends the request as one that computed nothing, so that
    // the material's count still comes down.
    bool first = true;
    if (computed)
    {
        for (SubstanceGeneratedOutput& output : m_GeneratedOutputs)
        {
            if (output.texture.buffer == nullptr)
                continue;
            PostResult(kSubstanceCommandOutputReady, uintptr_t(owner), uintptr_t(uint32_t(output.textureID)),
                       reinterpret_cast<uintptr_t>(output.texture.buffer), PackOutputDescriptor(output.texture), first ? 1u : 0u);
            output.texture.buffer = nullptr;
            first = false;
        }
    }
    if (first)
        PostResult(kSubstanceCommandEndRequest, uintptr_t(owner));
    UnlockResultQueue();
    m_GeneratedOutputs.clear();
    m_CurrentRequest = nullptr;
}

void SubstanceSystem::AppendWaitingOutput(const SubstanceCommand& command)
{
    const int32_t materialID = int32_t(command.payload[0]);
    SubstanceWaitingEntry* at = std::lower_bound(
        m_WaitingOutputs.begin(), m_WaitingOutputs.end(), materialID,
        [](const SubstanceWaitingEntry& entry, int32_t key) { return entry.materialID < key; });
    if (at == m_WaitingOutputs.end() || at->materialID != materialID)
        at = m_WaitingOutputs.insert(at, SubstanceWaitingEntry{materialID, dynamic_array<SubstanceWaitingOutput>(kMemSubstance)});
    at->records.push_back(SubstanceWaitingOutput{int32_t(uint32_t(command.payload[1])), command.payload[4] != 0,
                                                 UnpackOutputDescriptor(reinterpret_cast<void*>(command.payload[2]), command.payload[3])});
    __atomic_add_fetch(&m_WaitingRecords, 1, __ATOMIC_ACQ_REL);
}

void SubstanceSystem::IntegrateWaitingOutputs()
{
    const size_t count = std::min(kIntegrationsPerUpdate, m_WaitingOutputs.size());
    for (size_t n = 0; n < count; ++n)
    {
        SubstanceWaitingEntry& entry = m_WaitingOutputs[0];
        Object* object = FindLoadedObject(entry.materialID);
        ProceduralMaterial* material = object != nullptr && object->IsDerivedFrom(g_ProceduralMaterialClassRecord)
                                           ? static_cast<ProceduralMaterial*>(object)
                                           : nullptr;
        int32_t requests = 0;
        for (SubstanceWaitingOutput& record : entry.records)
        {
            requests += record.firstOfRequest ? 1 : 0;
            if (material != nullptr)
            {
                Object* target = FindLoadedObject(record.textureID);
                if (target != nullptr && target->IsDerivedFrom(g_ProceduralTextureClassRecord))
                    static_cast<ProceduralTexture*>(target)->UploadSubstanceTexture(record.texture);
            }
            FreeWithLabel(record.texture.buffer, kMemSubstance);
            record.texture.buffer = nullptr;
            __atomic_sub_fetch(&m_WaitingRecords, 1, __ATOMIC_ACQ_REL);
        }
        if (material != nullptr)
        {
            ProceduralMaterialData& data = material->GetSubstanceData();
            if (data.HasFlag(kProceduralLinkPending))
            {
                data.SetFlag(kProceduralLinkPending, false);
                if (SubstanceHandle* handle = data.GetHandle())
                    __atomic_sub_fetch(&handle->pendingLinks, 1, __ATOMIC_ACQ_REL);
            }
            DecrementPendingRebuilds(*material, requests > 0 ? requests : 1);
        }
        m_WaitingOutputs.erase(m_WaitingOutputs.begin());
    }
    if (count > 0 && __atomic_load_n(&m_WaitingRecords, __ATOMIC_ACQUIRE) == 0)
    {
        GfxDevice* device = GetGfxDevice();
        __atomic_add_fetch(&m_FencesOutstanding, 1, __ATOMIC_ACQ_REL);
        Push(kSubstanceCommandFence, device != nullptr ? uintptr_t(device->InsertCPUFence()) : 0);
    }
}

void SubstanceSystem::TickAnimatedMaterials()
{
    TimeManager* time = GetTimeManager();
    const float now = time != nullptr ? static_cast<float>(time->GetCurTime()) : 0.0f;
    for (size_t i = 0; i < m_AnimatedMaterials.size();)
    {
        const int32_t id = m_AnimatedMaterials[i];
        ProceduralMaterial* material = id != 0 ? ResolveMaterial(id) : nullptr;
        if (material == nullptr)
        {
            m_AnimatedMaterials.erase(m_AnimatedMaterials.begin() + i);
            continue;
        }
        material->TickTimeInput(now);
        ++i;
    }
}

bool SubstanceSystem::IsProcessing() const
{
    return __atomic_load_n(&m_PendingCommands, __ATOMIC_ACQUIRE) > 0 || __atomic_load_n(&m_WaitingRecords, __ATOMIC_ACQUIRE) > 0 ||
           __atomic_load_n(&m_FencesOutstanding, __ATOMIC_ACQUIRE) > 0;
}

void SubstanceSystem::WaitForAll(SubstanceProgress* progress)
{
    m_BusyWaiting = true;
    float remaining = float(GetPendingLoadCount());
    if (progress != nullptr)
        progress->total += remaining;
    while (IsProcessing() && IsGenerationThreadRunning())
    {
        if (CurrentThreadIsMainThread())
            Update(false);
        if (progress != nullptr)
        {
            const float now = float(GetPendingLoadCount());
            progress->done = std::min(progress->done + remaining - now, progress->total);
            if (progress->output != nullptr)
                *progress->output = progress->total == 0.0f ? 1.0f : progress->scale * progress->done / progress->total;
            remaining = now;
        }
        ThreadSleep(0.001);
    }
    m_BusyWaiting = false;
}

void SubstanceSystem::WaitForMaterial(ProceduralMaterial& material)
{
    m_BusyWaiting = true;
    while (material.m_PendingRebuilds != 0 && IsGenerationThreadRunning())
    {
        if (CurrentThreadIsMainThread())
            Update(false);
        ThreadSleep(0.001);
    }
    m_BusyWaiting = false;
}

void SubstanceSystem::SetProcessorUsage(int32_t usage)
{
    m_ProcessorUsage = usage;
    m_Thread.SetPriority(usage == 2 || usage == 3 ? kNormalPriority : kLowPriority);
}

// ---- handles and budgets ----

ProceduralKit::SubstanceEngineResources MakeSubstanceEngineResources(int32_t usage, int32_t processorCount,
                                                                     uint32_t memoryBudget)
{
    ProceduralKit::SubstanceEngineResources resources{};
    int32_t half = processorCount / 2;
    half = half < 1 ? 1 : half;
    for (int32_t core = 0; core < 32; ++core)
    {
        uint8_t use = 9;
        if (usage == 1)
            use = core == 0 ? 9 : 1;
        else if (usage == 2)
            use = core < half ? 9 : 1;
        resources.cores[core] = use;
    }
    resources.memoryBudget = memoryBudget;
    return resources;
}

void SubstanceSystem::UpdateMemoryBudget(SubstanceHandle& handle, bool generating, bool raise)
{
    if (raise)
        ++handle.budgetLevel;
    uint32_t budget;
    if (generating)
    {
        budget = CacheSizeToMemoryBudget(handle.budgetLevel);
        budget = budget == 1 ? 134217728u : budget;
    }
    else
        budget = CacheSizeToMemoryBudget(handle.cacheSize);
    const ProceduralKit::SubstanceEngineResources resources =
        MakeSubstanceEngineResources(m_ProcessorUsage, GetProcessorCount(), budget);
    if (ProceduralKit::SubstanceEngine::SetMemoryBudget(handle.kitHandle, 0, &resources, 0, 0) != ProceduralKit::kOk)
        EmitLogMessage(kSetMemoryBudgetFailedMessage, 0, "", 0, kLogModeError, 0, 0, 0);
    if (!raise && ProceduralKit::SubstanceEngine::Start(handle.kitHandle, 0) != ProceduralKit::kOk)
        EmitLogMessage(kUpdateMemoryBudgetFailedMessage, 0, "", 0, kLogModeError, 0, 0, 0);
}

void SubstanceSystem::SetActiveHandle(SubstanceHandle* handle)
{
    SubstanceHandle* previous = __atomic_exchange_n(&m_ActiveHandle, nullptr, __ATOMIC_ACQ_REL);
    if (previous != nullptr && (handle == nullptr || previous->kitHandle != handle->kitHandle))
        UpdateMemoryBudget(*previous, false, false);
    if (handle != nullptr)
        UpdateMemoryBudget(*handle, true, false);
    __atomic_store_n(&m_ActiveHandle, handle, __ATOMIC_RELEASE);
}

void SubstanceSystem::ForgetHandle(SubstanceHandle* handle)
{
    Mutex::AutoLock lock(m_CachedInputsMutex);
    for (size_t i = 0; i < m_CachedInputs.size(); ++i)
    {
        if (m_CachedInputs[i].kitHandle == handle->kitHandle)
        {
            m_CachedInputs.erase(m_CachedInputs.begin() + i);
            break;
        }
    }
    SubstanceHandle* expected = handle;
    __atomic_compare_exchange_n(&m_ActiveHandle, &expected, nullptr, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

SubstanceSystem::CachedInputs* SubstanceSystem::FindCachedInputs(ProceduralKit::SubstanceKitHandle* kitHandle, bool create)
{
    for (CachedInputs& entry : m_CachedInputs)
    {
        if (entry.kitHandle == kitHandle)
            return &entry;
    }
    if (!create)
        return nullptr;
    m_CachedInputs.push_back(CachedInputs{kitHandle, dynamic_array<int32_t>(kMemSubstance)});
    return &m_CachedInputs.back();
}

void SubstanceSystem::RecordCachedInput(ProceduralKit::SubstanceKitHandle* kitHandle, int32_t materialID)
{
    if (CurrentThreadIsMainThread())
    {
        AddCachedInput(kitHandle, materialID);
        return;
    }
    LockResultQueue();
    PostResult(kSubstanceCommandAddCachedInput, reinterpret_cast<uintptr_t>(kitHandle), uintptr_t(uint32_t(materialID)));
    UnlockResultQueue();
}

void SubstanceSystem::AddCachedInput(ProceduralKit::SubstanceKitHandle* kitHandle, int32_t materialID)
{
    Mutex::AutoLock lock(m_CachedInputsMutex);
    dynamic_array<int32_t>& materials = FindCachedInputs(kitHandle, true)->materials;
    if (std::find(materials.begin(), materials.end(), materialID) == materials.end())
        materials.push_back(materialID);
}

void SubstanceSystem::ClearCachedInputs(ProceduralKit::SubstanceKitHandle* kitHandle)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    {
        Mutex::AutoLock lock(m_CachedInputsMutex);
        const dynamic_array<int32_t>& materials = FindCachedInputs(kitHandle, true)->materials;
        ids.assign(materials.begin(), materials.end());
    }
    for (int32_t id : ids)
    {
        if (ProceduralMaterial* material = ResolveMaterial(id))
            material->GetSubstanceData().ReleaseTextureInputImages();
    }
}

void SubstanceSystem::RemoveCachedInputMaterial(ProceduralKit::SubstanceKitHandle* kitHandle, int32_t materialID)
{
    Mutex::AutoLock lock(m_CachedInputsMutex);
    dynamic_array<int32_t>& materials = FindCachedInputs(kitHandle, true)->materials;
    int32_t* found = std::find(materials.begin(), materials.end(), materialID);
    if (found != materials.end())
        materials.erase(found);
}

bool SubstanceSystem::HasCachedInput(ProceduralKit::SubstanceKitHandle* kitHandle, int32_t materialID) const
{
    Mutex::AutoLock lock(m_CachedInputsMutex);
    for (const CachedInputs& entry : m_CachedInputs)
    {
        if (entry.kitHandle == kitHandle)
            return std::find(entry.materials.begin(), entry.materials.end(), materialID) != entry.materials.end();
    }
    return false;
}

// ---- one computation ----

void SubstanceSystem::ReportError(const char* message, int32_t materialID, uint32_t code)
{
    if (CurrentThreadIsMainThread())
    {
        LogReportedError(message, materialID, code);
        return;
    }
    LockResultQueue();
    PostResult(kSubstanceCommandReportError, uintptr_t(uint32_t(materialID)), code, reinterpret_cast<uintptr_t>(message));
    UnlockResultQueue();
}

void SubstanceSystem::LogReportedError(const char* message, int32_t materialID, uint32_t code)
{
    ProceduralMaterial* material = ResolveMaterial(materialID);
    char text[1024];
    snprintf(text, sizeof(text), kSubstanceReportMessage, message,
             material != nullptr ? material->GetName() : kReportedMaterialUnknownName, code);
    EmitLogMessage(text, 0, "", 0, kLogModeError, material != nullptr ? materialID : 0, 0, 0);
}

void SubstanceSystem::RequestTextureInput(int32_t materialID, int32_t textureID, PixelImage* image)
{
    if (CurrentThreadIsMainThread())
    {
        ReadTextureInput(materialID, textureID, image);
        return;
    }
    m_TextureInputMaterial = materialID;
    m_TextureInputTexture = textureID;
    m_TextureInputImage = image;
    __atomic_store_n(&m_TextureInputPending, 1, __ATOMIC_RELEASE);
    m_WakeSemaphore.WaitForSignal();
}

void SubstanceSystem::ServeTextureInput()
{
    int32_t pending = 1;
    if (!__atomic_compare_exchange_n(&m_TextureInputPending, &pending, 0, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        return;
    ReadTextureInput(m_TextureInputMaterial, m_TextureInputTexture, m_TextureInputImage);
    m_WakeSemaphore.Signal();
}

void SubstanceSystem::ReadTextureInput(int32_t materialID, int32_t textureID, PixelImage* image)
{
    if (image == nullptr)
        return;
    Object* object = textureID != 0 ? Object::FindByInstanceID(textureID) : nullptr;
    Texture* texture = object != nullptr && object->IsDerivedFrom(g_TextureClassRecord) ? static_cast<Texture*>(object) : nullptr;
    if (texture != nullptr && texture->ExtractImage(*image, kImageBlitBilinear, true, 0))
    {
        if (texture->GetLightmapFormat() == 3)
            UnpackNormalMapImage(*image);
        FlipImageRows(*image);
        return;
    }
    if (texture != nullptr)
    {
        ProceduralMaterial* material = ResolveMaterial(materialID);
        const bool inMemory = texture->IsDerivedFrom(g_Texture2DClassRecord) && static_cast<Texture2D*>(texture)->GetTexData() != nullptr;
        char text[1024];
        snprintf(text, sizeof(text), inMemory ? kTextureInputCompressedMessage : kTextureInputNotInMemoryMessage,
                 material != nullptr ? material->GetName() : "");
        EmitLogMessage(text, 0, "", 0, kLogModeError, texture->GetInstanceID(), 0, 0);
    }
    ClearImage(*image, ColorRGBA32(255, 0, 0, 255), kImageClearAll);
}

void SubstanceSystem::AddOutputTableEntry(uint32_t uid, const ProceduralOutputRecord& record)
{
    SubstanceOutputTableEntry* at = std::lower_bound(
        m_OutputTable.begin(), m_OutputTable.end(), uid,
        [](const SubstanceOutputTableEntry& entry, uint32_t key) { return entry.uid < key; });
    if (at != m_OutputTable.end() && at->uid == uid)
        at->record = record;
    else
        m_OutputTable.insert(at, SubstanceOutputTableEntry{uid, record});
}

const SubstanceOutputTableEntry* SubstanceSystem::FindOutputTableEntry(uint32_t uid) const
{
    const SubstanceOutputTableEntry* at = std::lower_bound(
        m_OutputTable.begin(), m_OutputTable.end(), uid,
        [](const SubstanceOutputTableEntry& entry, uint32_t key) { return entry.uid < key; });
    return at != m_OutputTable.end() && at->uid == uid ? at : nullptr;
}

void SubstanceSystem::SetGeneratedOutputs(const dynamic_array<SubstanceGeneratedOutput>& outputs)
{
    ReleaseGeneratedOutputs();
    m_GeneratedOutputs.assign(outputs.begin(), outputs.end());
}

void SubstanceSystem::ReleaseGeneratedOutputs()
{
    for (SubstanceGeneratedOutput& output : m_GeneratedOutputs)
        FreeWithLabel(output.texture.buffer, kMemSubstance);
    m_GeneratedOutputs.clear();
}

// ---- kit callbacks ----

void SubstanceSystem::OnOutputCompleted(ProceduralKit::SubstanceKitHandle* handle, uint32_t outputIndex)
{
    SubstanceSystem* system = g_SubstanceSystem;
    if (system == nullptr)
        return;
    ProceduralKit::SubstanceOutputDesc desc;
    if (ProceduralKit::SubstanceEngine::GetOutputDesc(handle, outputIndex, &desc) != ProceduralKit::kOk)
        return;
    const SubstanceOutputTableEntry* entry = system->FindOutputTableEntry(desc.uid);
    if (entry == nullptr)
        return;
    if (entry->record.GetEngineOutputUID() != desc.uid)
    {
        char text[128];
        snprintf(text, sizeof(text), kReceivedOutputWithoutTextureMessage, desc.uid);
        EmitLogMessage(text, 0, "", 0, kLogModeWarning, 0, 0, 0);
        return;
    }
    const int32_t textureID = entry->record.textureInstanceID;
    dynamic_array<SubstanceGeneratedOutput>& outputs = system->m_GeneratedOutputs;
    SubstanceGeneratedOutput* at = std::lower_bound(
        outputs.begin(), outputs.end(), textureID,
        [](const SubstanceGeneratedOutput& output, int32_t key) { return output.textureID < key; });
    if (at == outputs.end() || at->textureID != textureID)
        at = outputs.insert(at, SubstanceGeneratedOutput{textureID, {}});
    ProceduralMaterialData* request = system->m_CurrentRequest;
    ProceduralKit::SubstanceKitHandle* requestHandle = request != nullptr ? request->GetKitHandle() : handle;
    if (ProceduralKit::SubstanceEngine::GrabOutput(requestHandle, 2, desc.uid, 1, &at->texture) != ProceduralKit::kOk)
        EmitLogMessage(kGrabOutputFailedMessage, 0, "", 0, kLogModeError, request != nullptr ? request->m_OwnerID : 0, 0, 0);
}

void SubstanceSystem::RaiseMemoryBudget(ProceduralKit::SubstanceKitHandle* handle, size_t bytesWanted)
{
    (void)handle;
    (void)bytesWanted;
    SubstanceSystem* system = g_SubstanceSystem;
    if (system == nullptr || system->m_CurrentRequest == nullptr)
        return;
    SubstanceHandle* record = system->m_CurrentRequest->GetHandle();
    if (record != nullptr && record->budgetLevel != 3)
        system->UpdateMemoryBudget(*record, true, true);
}

void* SubstanceSystem::OnMalloc(size_t bytes, size_t alignment)
{
    void* block = MallocWithLabel(bytes, alignment, kMemSubstance, 1, __FILE__, __LINE__);
    if (block == nullptr)
    {
        char text[128];
        snprintf(text, sizeof(text), kOnMallocFailedMessage, static_cast<int>(bytes));
        EmitLogMessage(text, 0, "", 0, kLogModeError, 0, 0, 0);
    }
    return block;
}

void SubstanceSystem::OnFree(void* block)
{
    FreeWithLabel(block, kMemSubstance);
}

void SubstanceSystem::OnInputImage(ProceduralKit::SubstanceKitHandle* handle, void* userData, uint32_t inputIndex,
                                   uint32_t inputUID, ProceduralKit::SubstanceTextureInputRequest* request)
{
    (void)handle;
    (void)inputUID;
    SubstanceSystem* system = static_cast<SubstanceSystem*>(userData);
    if (system == nullptr || system->m_CurrentRequest == nullptr || request == nullptr)
        return;
    system->m_CurrentRequest->ApplyTextureInput(*system, inputIndex, *request);
}
