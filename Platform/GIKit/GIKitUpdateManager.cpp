// The update manager: the caller's side checks and records, the worker's side runs commands and
// passes, on an engine thread or inline.

#include "Platform/GIKit/GIKitInternal.h"

#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

#include <cmath>

namespace GIKit
{
const char* GetSetGpuTextureMessage();

namespace
{
const char* const kNullIrradianceMessage =
    "BaseUpdateManager::AllocateSystemSolutionSpace cannot allocate a solution space with a null pointer for the "
    "irradiance texture.";
const char* const kWorkerThreadName = "GIKitWorker";
constexpr uint32_t kDefaultRingSize = 64 * 1024;
constexpr size_t kEntryHeader = 16;

size_t AlignEntry(size_t bytes)
{
    return (bytes + 15) & ~static_cast<size_t>(15);
}

template<class T>
T* NewInKit(const char* description)
{
    void* memory = GIKIT_ALLOC(sizeof(T), alignof(T) > 16 ? alignof(T) : 16, description);
    return memory == nullptr ? nullptr : new (memory) T();
}

template<class T>
void DeleteInKit(T* p, const char* description)
{
    if (p == nullptr)
        return;
    p->~T();
    GIKIT_FREE(p, description);
}
} // namespace

// ---- Command ring ----

// Commands copied whole into one byte ring. Positions only grow; an entry that would cross the end
// leaves a skip marker (a header of size 0) and starts again at offset 0.
class CommandRing
{
public:
    bool Initialise(uint32_t size)
    {
        m_Size = size < 4096 ? 4096 : (size + 15) & ~15u;
        m_Bytes = static_cast<uint8_t*>(GIKIT_ALLOC(m_Size, 16, "CommandRing"));
        m_Write = m_Read = 0;
        return m_Bytes != nullptr;
    }
    void Destroy()
    {
        DropAll();
        GIKIT_FREE(m_Bytes, "CommandRing");
        m_Bytes = nullptr;
    }

    // Copies the command in; false while the ring has no room (the caller wakes the worker and
    // tries again) or when the command can never fit.
    bool TryPush(const Command& command, bool& neverFits)
    {
        const size_t entry = AlignEntry(kEntryHeader + command.GetSize());
        neverFits = entry > m_Size / 2;
        if (neverFits)
            return false;
        Mutex::AutoLock lock(m_Mutex);
        uint64_t write = m_Write;
        const size_t offset = static_cast<size_t>(write % m_Size);
        const size_t padding = offset + entry > m_Size ? m_Size - offset : 0;
        if (m_Size - (write - m_Read) < padding + entry)
            return false;
        if (padding > 0)
        {
            const uint32_t skip = 0;
            std::memcpy(m_Bytes + offset, &skip, sizeof(skip));
            write += padding;
        }
        uint8_t* at = m_Bytes + static_cast<size_t>(write % m_Size);
        const uint32_t size = static_cast<uint32_t>(entry);
        std::memcpy(at, &size, sizeof(size));
        command.CopyInto(at + kEntryHeader);
        m_Write = write + entry;
        return true;
    }

    // The oldest committed command, or null; it stays in the ring until Pop.
    Command* Front()
    {
        Mutex::AutoLock lock(m_Mutex);
        while (m_Read < m_Write)
        {
            const size_t offset = static_cast<size_t>(m_Read % m_Size);
            uint32_t size;
            std::memcpy(&size, m_Bytes + offset, sizeof(size));
            if (size == 0)
            {
                m_Read += m_Size - offset;
                continue;
            }
            return reinterpret_cast<Command*>(m_Bytes + offset + kEntryHeader);
        }
        return nullptr;
    }

    void Pop()
    {
        Mutex::AutoLock lock(m_Mutex);
        uint32_t size;
        std::memcpy(&size, m_Bytes + static_cast<size_t>(m_Read % m_Size), sizeof(size));
        m_Read += size;
    }

    void DropAll()
    {
        while (Command* command = Front())
        {
            command->~Command();
            Pop();
        }
    }

private:
    Mutex m_Mutex;
    uint8_t* m_Bytes;
    uint32_t m_Size;
    uint64_t m_Write;
    uint64_t m_Read;
};

// ---- Commands of the manager ----

namespace
{
class PassCommand : public CopyableCommand<PassCommand>
{
public:
    void Execute(UpdateManagerWorker* worker) override { worker->GetManager()->DoPass(); }
};

class SystemCommand : public CopyableCommand<SystemCommand>
{
public:
    SystemCommand(CpuSystem* system, bool add, GeoGuid guid) : m_System(system), m_Add(add), m_Guid(guid) {}
    void Execute(UpdateManagerWorker* worker) override
    {
        if (m_Add)
            worker->GetManager()->DoAddSystem(m_System);
        else
            worker->GetManager()->DoRemoveSystem(m_Guid);
    }

private:
    CpuSystem* m_System;
    bool m_Add;
    GeoGuid m_Guid;
};

class ProbeSetCommand : public CopyableCommand<ProbeSetCommand>
{
public:
    ProbeSetCommand(RadProbeSet* set, bool add, GeoGuid guid) : m_Set(set), m_Add(add), m_Guid(guid) {}
    void Execute(UpdateManagerWorker* worker) override
    {
        if (m_Add)
            worker->GetManager()->DoAddProbeSet(m_Set);
        else
            worker->GetManager()->DoRemoveProbeSet(m_Guid);
    }

private:
    RadProbeSet* m_Set;
    bool m_Add;
    GeoGuid m_Guid;
};

class LightCommand : public CopyableCommand<LightCommand>
{
public:
    LightCommand(const LightRecord& light, bool add) : m_Light(light), m_Add(add) {}
    void Execute(UpdateManagerWorker* worker) override
    {
        if (m_Add)
            worker->GetManager()->DoAddLight(m_Light);
        else
            worker->GetManager()->DoRemoveLight(m_Light.m_Guid);
    }

private:
    LightRecord m_Light;
    bool m_Add;
};

// Carries the cube the caller copied; the worker takes it over.
class EnvironmentCommand : public CopyableCommand<EnvironmentCommand>
{
public:
    EnvironmentCommand(GeoGuid guid, int32_t faceSize, float* texels, bool clear)
        : m_Guid(guid), m_FaceSize(faceSize), m_Texels(texels), m_Clear(clear)
    {
    }
    // The copy in the ring takes the texels over, so that they are freed once.
    EnvironmentCommand(const EnvironmentCommand& other)
        : CopyableCommand<EnvironmentCommand>(other), m_Guid(other.m_Guid), m_FaceSize(other.m_FaceSize),
          m_Texels(other.m_Texels), m_Clear(other.m_Clear)
    {
        other.m_Texels = nullptr;
    }
    EnvironmentCommand& operator=(const EnvironmentCommand&) = delete;
    void Execute(UpdateManagerWorker* worker) override
    {
        if (m_Clear)
            worker->GetManager()->DoClearEnvironment();
        else
            worker->GetManager()->DoSetEnvironment(m_Guid, m_FaceSize, m_Texels);
        if (m_Texels != nullptr)
            GIKIT_FREE(m_Texels, "Environment texels");
        m_Texels = nullptr;
    }
    ~EnvironmentCommand() override
    {
        if (m_Texels != nullptr)
            GIKIT_FREE(m_Texels, "Environment texels");
    }

private:
    GeoGuid m_Guid;
    int32_t m_FaceSize;
    mutable float* m_Texels;
    bool m_Clear;
};

class PropertiesCommand : public CopyableCommand<PropertiesCommand>
{
public:
    PropertiesCommand(const UpdateManagerWorkerProperties& properties, int refresh, bool isRefresh)
        : m_Properties(properties), m_Refresh(refresh), m_IsRefresh(isRefresh)
    {
    }
    void Execute(UpdateManagerWorker* worker) override
    {
        if (m_IsRefresh)
            worker->GetManager()->DoRefresh(m_Refresh);
        else
            worker->GetManager()->DoSetWorkerProperties(m_Properties);
    }

private:
    UpdateManagerWorkerProperties m_Properties;
    int m_Refresh;
    bool m_IsRefresh;
};
} // namespace

void FlushCommand::Execute(UpdateManagerWorker*)
{
    m_Done->Signal();
}

// ---- Worker ----

void UpdateManagerWorker::PostCommand(const Command& command)
{
    if (!m_Threaded)
    {
        // The caller's command object is run in place (every poster passes a temporary).
        const_cast<Command&>(command).Execute(this);
        return;
    }
    for (;;)
    {
        bool neverFits = false;
        if (m_Ring->TryPush(command, neverFits))
            break;
        if (neverFits)
        {
            GeoLog(kLogError, "UpdateManagerWorker::PostCommand: command larger than the command ring");
            return;
        }
        // Full: let the worker drain it.
        m_Wake->Signal();
        ThreadSleep(0.0);
    }
    m_Wake->Signal();
}

CpuSystem* UpdateManagerWorker::FindSystem(GeoGuid guid) const
{
    const KitArray<CpuSystem*>& systems = m_Manager->m_State->m_Systems;
    const int32_t at = LowerBoundByGuid(systems, guid);
    return at < systems.Size() && systems[at]->GetGuid() == guid ? systems[at] : nullptr;
}

RadProbeSet* UpdateManagerWorker::FindProbeSet(GeoGuid guid) const
{
    const KitArray<RadProbeSet*>& sets = m_Manager->m_State->m_ProbeSets;
    const int32_t at = LowerBoundByGuid(sets, guid);
    return at < sets.Size() && sets[at]->GetGuid() == guid ? sets[at] : nullptr;
}

void* UpdateManagerWorker::ThreadMain(void* self)
{
    UpdateManagerWorker* worker = static_cast<UpdateManagerWorker*>(self);
    while (!worker->m_Thread->IsQuitRequested())
    {
        worker->m_Wake->WaitForSignal();
        worker->RunQueued();
    }
    worker->RunQueued();
    return nullptr;
}

void UpdateManagerWorker::RunQueued()
{
    // Commands run outside the ring's lock, so that the caller can queue more meanwhile.
    while (Command* command = m_Ring->Front())
    {
        command->Execute(this);
        command->~Command();
        m_Ring->Pop();
    }
}

// ---- Manager: construction ----

UpdateManagerProperties::UpdateManagerProperties()
    : m_ThreadGroup(nullptr), m_ThreadedWorker(false), m_CommandRingSize(kDefaultRingSize), m_WorkerProperties()
{
    m_WorkerProperties.m_BounceScale = 1.0f;
    m_WorkerProperties.m_EnvironmentScale = 1.0f;
    m_WorkerProperties.m_DirectScale = 1.0f;
    m_WorkerProperties.m_UpdateProbes = 1;
    m_WorkerProperties.m_UpdateDirectionality = 1;
}

BaseUpdateManager::BaseUpdateManager(const UpdateManagerProperties& properties)
    : m_Properties(properties), m_Worker(), m_State(nullptr), m_WorkerShutDown(false)
{
    m_Worker.m_Manager = this;
    m_Worker.m_Threaded = false;
    m_Worker.m_Thread = nullptr;
    m_Worker.m_Wake = nullptr;
    m_Worker.m_Ring = nullptr;
    m_State = NewInKit<SolverState>("SolverState");
    if (m_State == nullptr)
        return;
    m_State->m_Environment = EnvironmentState{};
    m_State->m_Worker = properties.m_WorkerProperties;
    m_State->m_PassCount.store(0);
    m_State->m_PendingPasses.store(0);
    m_State->m_RefreshPasses = 0;
    // Until the host sends its curve: the kit's own, which reaches 0 at the range.
    LightFalloffTable defaults;
    InitialiseLightFalloffTable(defaults);
    ExpandLightFalloffTable(defaults, m_State->m_Falloff);
    if (properties.m_ThreadGroup != nullptr)
        properties.m_ThreadGroup->Start();
    if (properties.m_ThreadedWorker)
    {
        m_Worker.m_Ring = NewInKit<CommandRing>("CommandRing");
        m_Worker.m_Wake = NewInKit<Semaphore>("UpdateManagerWorker wake");
        m_Worker.m_Thread = NewInKit<Thread>("UpdateManagerWorker thread");
        if (m_Worker.m_Ring != nullptr && m_Worker.m_Ring->Initialise(properties.m_CommandRingSize) &&
            m_Worker.m_Wake != nullptr && m_Worker.m_Thread != nullptr)
        {
            m_Worker.m_Thread->SetName(kWorkerThreadName);
            m_Worker.m_Threaded = m_Worker.m_Thread->Start(&UpdateManagerWorker::ThreadMain, &m_Worker);
        }
    }
}

bool BaseUpdateManager::IsUsable() const
{
    return m_State != nullptr && (!m_Properties.m_ThreadedWorker || m_Worker.m_Threaded);
}

BaseUpdateManager::~BaseUpdateManager()
{
    ShutdownWorker();
    if (m_Worker.m_Ring != nullptr)
        m_Worker.m_Ring->Destroy();
    DeleteInKit(m_Worker.m_Ring, "CommandRing");
    DeleteInKit(m_Worker.m_Wake, "UpdateManagerWorker wake");
    DeleteInKit(m_Worker.m_Thread, "UpdateManagerWorker thread");
    if (m_Properties.m_ThreadGroup != nullptr)
    {
        m_Properties.m_ThreadGroup->Stop();
        m_Properties.m_ThreadGroup->Release();
    }
    DeleteInKit(m_State, "SolverState");
}

void BaseUpdateManager::Release()
{
    this->~BaseUpdateManager();
    GIKIT_FREE(this, "BaseUpdateManager this");
}

MultithreadCpuUpdateManager::MultithreadCpuUpdateManager(const UpdateManagerProperties& properties, void*)
    : CpuUpdateManager(properties)
{
}

MultithreadCpuUpdateManager* MultithreadCpuUpdateManager::Create(const UpdateManagerProperties& properties)
{
    void* memory = GIKIT_ALLOC(sizeof(MultithreadCpuUpdateManager), 16, "MultithreadCpuUpdateManager");
    MultithreadCpuUpdateManager* manager = memory == nullptr ? nullptr : new (memory) MultithreadCpuUpdateManager(properties, nullptr);
    if (manager != nullptr && !manager->IsUsable())
    {
        manager->Release();
        return nullptr;
    }
    return manager;
}

CpuSystem* BaseUpdateManager::CreateSystem()
{
    return NewInKit<CpuSystem>("CpuSystem");
}

// ---- Manager: caller's side ----

void BaseUpdateManager::ResetQueuedAndRecordedWork()
{
    FlushCommands();
    m_State->m_Systems.Clear();
    m_State->m_ProbeSets.Clear();
    m_State->m_Lights.Clear();
    m_State->m_RegisteredSystems.Clear();
    m_State->m_RegisteredProbeSets.Clear();
    m_State->m_Environment = EnvironmentState{};
}

void BaseUpdateManager::Update()
{
    if (m_State == nullptr)
        return;
    if (!m_Worker.m_Threaded)
    {
        DoPass();
        return;
    }
    m_State->m_PendingPasses.fetch_add(1, std::memory_order_acq_rel);
    m_Worker.PostCommand(PassCommand());
}

void BaseUpdateManager::FlushCommands()
{
    if (!m_Worker.m_Threaded)
        return;
    Semaphore done;
    m_Worker.PostCommand(FlushCommand(&done));
    done.WaitForSignal();
}

void BaseUpdateManager::ShutdownWorker()
{
    if (m_WorkerShutDown)
        return;
    m_WorkerShutDown = true;
    if (!m_Worker.m_Threaded)
        return;
    FlushCommands();
    m_Worker.m_Thread->RequestQuit();
    m_Worker.m_Wake->Signal();
    m_Worker.m_Thread->StopAndJoin(true);
    // From here on every call runs inline.
    m_Worker.m_Threaded = false;
}

bool BaseUpdateManager::IsBusy() const
{
    return m_State != nullptr && m_State->m_PendingPasses.load(std::memory_order_acquire) > 0;
}

bool BaseUpdateManager::IsSystemRegistered(GeoGuid guid) const
{
    const int32_t at = LowerBoundGuid(m_State->m_RegisteredSystems, guid);
    return at < m_State->m_RegisteredSystems.Size() && m_State->m_RegisteredSystems[at] == guid;
}

namespace
{
bool TextureFits(IGpuTexture* texture, int32_t width, int32_t height)
{
    IGpuTextureUpdater* updater = texture->GetUpdater();
    if (updater == nullptr || !updater->IsFormat(kOutputFormatRGBA8))
    {
        GeoLog(kLogError, GetSetGpuTextureMessage());
        return false;
    }
    return updater->GetTexelData(0) != nullptr && updater->GetDepth() == 1 && updater->GetWidth() >= width &&
           updater->GetHeight() >= height && updater->GetRowPitch() >= width * 4;
}
} // namespace

SystemSolutionSpace* BaseUpdateManager::AllocateSystemSolutionSpace(const RadSystemCore* core, IGpuTexture* const* textures,
                                                                    int flags)
{
    if (textures == nullptr || textures[0] == nullptr)
    {
        GeoLog(kLogError, kNullIrradianceMessage);
        return nullptr;
    }
    if (!CheckRadSystemCore(core))
        return nullptr;
    RadSystemCoreHeader header;
    std::memcpy(&header, core->m_Fixed, sizeof(header));
    if (!TextureFits(textures[0], header.outputWidth, header.outputHeight) ||
        (textures[1] != nullptr && !TextureFits(textures[1], header.outputWidth, header.outputHeight)))
        return nullptr;
    void* memory = GIKIT_ALLOC(sizeof(SystemSolutionSpace), 16, "SystemSolutionSpace");
    if (memory == nullptr)
        return nullptr;
    SystemSolutionSpace* space = new (memory) SystemSolutionSpace();
    space->m_Core = core;
    space->m_Textures[0] = textures[0];
    space->m_Textures[1] = textures[1];
    space->m_Flags = flags;
    return space;
}

void SystemSolutionSpace::Release()
{
    // The space owns the textures it was given.
    for (IGpuTexture*& texture : m_Textures)
        if (texture != nullptr)
        {
            texture->Release();
            texture = nullptr;
        }
    this->~SystemSolutionSpace();
    GIKIT_FREE(this, "SystemSolutionSpace this");
}

void BaseUpdateManager::ReleaseSystemSolutionSpaces(SystemSolutionSpace* const* spaces, int count)
{
    for (int i = 0; spaces != nullptr && i < count; ++i)
        if (spaces[i] != nullptr)
            spaces[i]->Release();
}

CpuSystem* BaseUpdateManager::AllocateSystem(const InputWorkspace* workspace, const void* visibility, int flags)
{
    if (!CheckInputWorkspace(workspace) || !CheckVisibility(visibility, GetNumberOfPointsInInputWorkspace(workspace)))
        return nullptr;
    CpuSystem* system = CreateSystem();
    if (system == nullptr)
        return nullptr;
    if (!system->Initialise(workspace, visibility, flags))
    {
        system->Release();
        return nullptr;
    }
    return system;
}

RadProbeSet* BaseUpdateManager::AllocateProbeSet(const RadProbeSetCore* core, int, int32_t probeCount,
                                                 int32_t coefficients, float* output)
{
    if (output == nullptr || coefficients != 9 || !CheckRadProbeSetCore(core, probeCount))
        return nullptr;
    void* memory = GIKIT_ALLOC(sizeof(RadProbeSet), 16, "RadProbeSet");
    if (memory == nullptr)
        return nullptr;
    RadProbeSet* set = new (memory) RadProbeSet();
    RadProbeSetCoreHeader header;
    std::memcpy(&header, core->m_Fixed, sizeof(header));
    set->m_Core = core;
    set->m_Guid = GetGuid(*core);
    set->m_SystemGuid = GuidFromBytes(header.systemGuid);
    set->m_EnvironmentGuid = GeoGuid{0, 0};
    set->m_ProbeCount = probeCount;
    set->m_Output = output;
    set->m_Changed = false;
    std::memset(output, 0, sizeof(float) * 27 * static_cast<size_t>(probeCount));
    return set;
}

void RadProbeSet::Release()
{
    this->~RadProbeSet();
    GIKIT_FREE(this, "RadProbeSet this");
}

bool RadProbeSet::HasOutputChanged()
{
    return __atomic_exchange_n(&m_Changed, false, __ATOMIC_ACQ_REL);
}

void BaseUpdateManager::SetWorkerProperties(const UpdateManagerWorkerProperties& properties)
{
    m_Worker.PostCommand(PropertiesCommand(properties, 0, false));
}

bool BaseUpdateManager::AddSystem(CpuSystem* system)
{
    if (system == nullptr || system->m_Workspace == nullptr || system->m_Core == nullptr || system->m_Solution == nullptr ||
        system->m_Solution->GetCore() != system->m_Core)
        return false;
    RadSystemCoreHeader header;
    std::memcpy(&header, system->m_Core->m_Fixed, sizeof(header));
    // The core's clusters must be the workspace's, or the bounce would index past the cluster arrays.
    if (header.clusterCount != system->m_ClusterCount ||
        (system->m_Albedo != nullptr && system->m_Albedo->GetClusterCount() != system->m_ClusterCount) ||
        (system->m_Emission != nullptr && system->m_Emission->GetClusterCount() != system->m_ClusterCount))
        return false;
    const GeoGuid guid = system->GetGuid();
    const int32_t at = LowerBoundGuid(m_State->m_RegisteredSystems, guid);
    if (at < m_State->m_RegisteredSystems.Size() && m_State->m_RegisteredSystems[at] == guid)
        return false;
    if (!m_State->m_RegisteredSystems.Insert(at, guid))
        return false;
    m_Worker.PostCommand(SystemCommand(system, true, guid));
    return true;
}

bool BaseUpdateManager::AddProbeSet(RadProbeSet* probeSet)
{
    if (probeSet == nullptr)
        return false;
    const GeoGuid guid = probeSet->GetGuid();
    const int32_t at = LowerBoundGuid(m_State->m_RegisteredProbeSets, guid);
    if (at < m_State->m_RegisteredProbeSets.Size() && m_State->m_RegisteredProbeSets[at] == guid)
        return false;
    if (!m_State->m_RegisteredProbeSets.Insert(at, guid))
        return false;
    m_Worker.PostCommand(ProbeSetCommand(probeSet, true, guid));
    return true;
}

bool BaseUpdateManager::AddLight(const LightRecord& light)
{
    if (light.m_Type < kLightDirectional || light.m_Type > kLightPoint)
        return false;
    m_Worker.PostCommand(LightCommand(light, true));
    return true;
}

void BaseUpdateManager::RemoveSystem(GeoGuid guid)
{
    const int32_t at = LowerBoundGuid(m_State->m_RegisteredSystems, guid);
    if (at < m_State->m_RegisteredSystems.Size() && m_State->m_RegisteredSystems[at] == guid)
        m_State->m_RegisteredSystems.Erase(at);
    m_Worker.PostCommand(SystemCommand(nullptr, false, guid));
}

void BaseUpdateManager::RemoveProbeSet(GeoGuid guid)
{
    const int32_t at = LowerBoundGuid(m_State->m_RegisteredProbeSets, guid);
    if (at < m_State->m_RegisteredProbeSets.Size() && m_State->m_RegisteredProbeSets[at] == guid)
        m_State->m_RegisteredProbeSets.Erase(at);
    m_Worker.PostCommand(ProbeSetCommand(nullptr, false, guid));
}

void BaseUpdateManager::RemoveLight(GeoGuid guid)
{
    LightRecord light{};
    light.m_Guid = guid;
    m_Worker.PostCommand(LightCommand(light, false));
}

void BaseUpdateManager::ClearEnvironment()
{
    m_Worker.PostCommand(EnvironmentCommand(GeoGuid{0, 0}, 0, nullptr, true));
}

bool BaseUpdateManager::SetEnvironmentCubeMap(GeoGuid guid, int32_t faceSize, const float* texels)
{
    if (texels == nullptr || faceSize <= 0 || faceSize > 1024)
        return false;
    const size_t bytes = static_cast<size_t>(faceSize) * static_cast<size_t>(faceSize) * 6 * 4 * sizeof(float);
    float* copy = static_cast<float*>(GIKIT_ALLOC(bytes, 16, "Environment texels"));
    if (copy == nullptr)
        return false;
    std::memcpy(copy, texels, bytes);
    m_Worker.PostCommand(EnvironmentCommand(guid, faceSize, copy, false));
    return true;
}

void BaseUpdateManager::EnvironmentChanged()
{
    m_Worker.PostCommand(PropertiesCommand(UpdateManagerWorkerProperties{}, 1, true));
}

void BaseUpdateManager::Refresh(int passes)
{
    m_Worker.PostCommand(PropertiesCommand(UpdateManagerWorkerProperties{}, passes, true));
}

float* BaseUpdateManager::GetLightFalloffTable()
{
    return m_State->m_Falloff;
}

uint64_t BaseUpdateManager::GetPassCount() const
{
    return m_State->m_PassCount.load(std::memory_order_acquire);
}

bool BaseUpdateManager::FindLight(GeoGuid guid, LightRecord& out) const
{
    for (int32_t i = 0; i < m_State->m_Lights.Size(); ++i)
        if (m_State->m_Lights[i].m_Guid == guid)
        {
            out = m_State->m_Lights[i];
            return true;
        }
    return false;
}

// ---- Manager: worker's side ----

void BaseUpdateManager::DoAddSystem(CpuSystem* system)
{
    const int32_t at = LowerBoundByGuid(m_State->m_Systems, system->GetGuid());
    m_State->m_Systems.Insert(at, system);
}

void BaseUpdateManager::DoRemoveSystem(GeoGuid guid)
{
    const int32_t at = LowerBoundByGuid(m_State->m_Systems, guid);
    if (at < m_State->m_Systems.Size() && m_State->m_Systems[at]->GetGuid() == guid)
        m_State->m_Systems.Erase(at);
}

void BaseUpdateManager::DoAddProbeSet(RadProbeSet* probeSet)
{
    const int32_t at = LowerBoundByGuid(m_State->m_ProbeSets, probeSet->GetGuid());
    m_State->m_ProbeSets.Insert(at, probeSet);
}

void BaseUpdateManager::DoRemoveProbeSet(GeoGuid guid)
{
    const int32_t at = LowerBoundByGuid(m_State->m_ProbeSets, guid);
    if (at < m_State->m_ProbeSets.Size() && m_State->m_ProbeSets[at]->GetGuid() == guid)
        m_State->m_ProbeSets.Erase(at);
}

void BaseUpdateManager::DoAddLight(const LightRecord& light)
{
    // A light added again under its GUID replaces the earlier record.
    for (int32_t i = 0; i < m_State->m_Lights.Size(); ++i)
        if (m_State->m_Lights[i].m_Guid == light.m_Guid)
        {
            m_State->m_Lights[i] = light;
            return;
        }
    m_State->m_Lights.PushBack(light);
}

void BaseUpdateManager::DoRemoveLight(GeoGuid guid)
{
    for (int32_t i = 0; i < m_State->m_Lights.Size(); ++i)
        if (m_State->m_Lights[i].m_Guid == guid)
        {
            m_State->m_Lights.Erase(i);
            return;
        }
}

void BaseUpdateManager::DoSetEnvironment(GeoGuid guid, int32_t faceSize, const float* texels)
{
    m_State->m_Environment.m_Guid = guid;
    SolverAccess::ProjectEnvironment(faceSize, texels, m_State->m_Environment.m_SH);
    m_State->m_Environment.m_Valid = true;
}

void BaseUpdateManager::DoSetLightFalloff(const LightFalloffTable& table)
{
    ExpandLightFalloffTable(table, m_State->m_Falloff);
}

void BaseUpdateManager::DoClearEnvironment()
{
    m_State->m_Environment = EnvironmentState{};
}

void BaseUpdateManager::DoSetWorkerProperties(const UpdateManagerWorkerProperties& properties)
{
    m_State->m_Worker = properties;
}

void BaseUpdateManager::DoRefresh(int passes)
{
    // -1 refreshes every system's output in the next pass.
    m_State->m_RefreshPasses = passes < 0 ? 1 : passes;
}

void BaseUpdateManager::DoPass()
{
    SolverState& state = *m_State;
    IThreadGroup* group = m_Properties.m_ThreadGroup;
    KitArray<ThreadGroupTask> tasks;
    const int threads = group != nullptr ? group->GetThreadCount() : 0;
    if (threads > 0)
        tasks.Resize(threads);
    const int phases[] = {kPhaseLight, kPhaseBounce, kPhaseOutput, kPhaseProbes};
    for (int phase : phases)
    {
        SolverAccess::BuildUnits(state, phase);
        PassWork work;
        work.m_State = &state;
        work.m_Phase = phase;
        work.m_Units = state.m_Units.Data();
        work.m_UnitCount = state.m_Units.Size();
        work.m_NextUnit.store(0);
        if (work.m_UnitCount > 0)
        {
            if (threads > 0 && tasks.Size() == threads)
            {
                for (int i = 0; i < threads; ++i)
                    tasks[i] = ThreadGroupTask{&work, nullptr, reinterpret_cast<void*>(static_cast<uintptr_t>(i))};
                group->Run(tasks.Data());
            }
            // Inline, and whatever a thread group left undone.
            while (ExecuteTask(&work, nullptr))
            {
            }
        }
        if (phase == kPhaseBounce)
            for (int32_t i = 0; i < state.m_Systems.Size(); ++i)
            {
                CpuSystem& s = *state.m_Systems[i];
                float* swap = s.m_Exitance;
                s.m_Exitance = s.m_PreviousExitance;
                s.m_PreviousExitance = swap;
            }
        if (phase == kPhaseOutput)
            for (int32_t i = 0; i < state.m_Units.Size(); ++i)
                if (i + 1 == state.m_Units.Size() || state.m_Units[i + 1].m_Target != state.m_Units[i].m_Target)
                {
                    CpuSystem* system = static_cast<CpuSystem*>(state.m_Units[i].m_Target);
                    SystemSolutionSpace* space = system->GetSolutionSpace();
                    for (int t = 0; t < 2; ++t)
                        if (space->GetTexture(t) != nullptr)
                            space->GetTexture(t)->GetUpdater()->OnOutputWritten();
                    system->OnOutputWritten();
                }
    }
    SolverAccess::FinishPass(state);
    state.m_PassCount.fetch_add(1, std::memory_order_acq_rel);
    if (state.m_PendingPasses.load(std::memory_order_acquire) > 0)
        state.m_PendingPasses.fetch_sub(1, std::memory_order_acq_rel);
}

// ---- Systems ----

CpuSystem::CpuSystem()
    : m_ForcedUpdateCount(0), m_Workspace(nullptr), m_Visibility(nullptr), m_Core(nullptr), m_Solution(nullptr),
      m_Albedo(nullptr), m_Emission(nullptr), m_Guid{0, 0}, m_EnvironmentGuid{0, 0}, m_PointCount(0), m_ClusterCount(0),
      m_PointLight(nullptr), m_Irradiance(nullptr), m_Bounced(nullptr), m_Exitance(nullptr), m_PreviousExitance(nullptr),
      m_Direction(nullptr), m_DirectionWeight(nullptr), m_ClusterOffsets(nullptr), m_ClusterPoints(nullptr),
      m_ClusterArea(nullptr), m_DirectionTexture(nullptr), m_Changed(true), m_Solved(false)
{
}

bool CpuSystem::IsOutputReady() const
{
    return m_Solved && !__atomic_load_n(&m_Changed, __ATOMIC_ACQUIRE) && m_ForcedUpdateCount <= 0;
}

CpuSystem::~CpuSystem()
{
    SolverAccess::FreeSystem(*this);
}

void CpuSystem::Release()
{
    this->~CpuSystem();
    GIKIT_FREE(this, "CpuSystem this");
}

bool CpuSystem::Initialise(const InputWorkspace* workspace, const void* visibility, int)
{
    if (!CheckInputWorkspace(workspace) || !CheckVisibility(visibility, GetNumberOfPointsInInputWorkspace(workspace)))
        return false;
    SolverAccess::FreeSystem(*this);
    return SolverAccess::PrepareSystem(*this, workspace, visibility);
}

bool CpuSystem::SetInputBuffers(const InputWorkspace* workspace, const void* visibility, const ClusterBuffer* albedo,
                                const ClusterBuffer* emission, const GeoRGBXTexture* directionTexture, bool resolve)
{
    if ((albedo != nullptr && albedo->GetClusterCount() != m_ClusterCount) ||
        (emission != nullptr && emission->GetClusterCount() != m_ClusterCount))
        return false;
    if (workspace != nullptr || visibility != nullptr)
    {
        const InputWorkspace* newWorkspace = workspace != nullptr ? workspace : m_Workspace;
        const void* newVisibility = visibility != nullptr ? visibility : m_Visibility;
        if (!CheckInputWorkspace(newWorkspace) ||
            !CheckVisibility(newVisibility, GetNumberOfPointsInInputWorkspace(newWorkspace)))
            return false;
        // Other clusters would leave the core indexing past the solver's arrays, and another GUID
        // would unsort the worker's table.
        const InputHeaderRecord& header = *static_cast<const InputHeaderRecord*>(newWorkspace->m_Blocks[0].m_Data);
        if (header.clusterCount != m_ClusterCount || GIKit::GetGuid(*newWorkspace) != m_Guid)
            return false;
        const InputWorkspace* oldWorkspace = m_Workspace;
        const void* oldVisibility = m_Visibility;
        SolverAccess::FreeSystem(*this);
        if (!SolverAccess::PrepareSystem(*this, newWorkspace, newVisibility))
        {
            SolverAccess::PrepareSystem(*this, oldWorkspace, oldVisibility);
            return false;
        }
    }
    if (albedo != nullptr)
        m_Albedo = albedo;
    if (emission != nullptr)
        m_Emission = emission;
    if (directionTexture != nullptr)
        m_DirectionTexture = directionTexture;
    if (resolve)
        m_Changed = true;
    return true;
}
} // namespace GIKit
