#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"

#include "Platform/GIKit/GIKit.h"
#include "Platform/GIKit/GIKitFormat.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/GI/Enlighten/GIMessages.h"
#include "Runtime/GI/Enlighten/GIWorkerThreads.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/GILightUpdates.h"
#include "Runtime/GI/GILights.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Utilities/PathUtilities.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <algorithm>
#include <cstring>

namespace
{
GIKit::GeoGuid ToGeoGuid(const Hash128& hash)
{
    return GIKit::GeoGuid{hash.hashData.u64[0], hash.hashData.u64[1]};
}

Hash128 ToHash(const GIKit::GeoGuid& guid)
{
    return Hash128(guid.a, guid.b);
}

void LogRuntimeError(const char* format, const Hash128& hash)
{
    EmitLogMessage(FormatString(format, BytesToHexStringPrintf(hash).c_str()).c_str(), 0, __FILE__, __LINE__,
                   kLogModeError, 0, 0, 0);
}

// The probe count the core was baked for; the kit writes that many probes from the set's start.
int32_t ProbeCountOf(const GIKit::RadProbeSetCore& core)
{
    GIKit::RadProbeSetCoreHeader header;
    static_assert(sizeof(header) <= sizeof(core.m_Fixed), "the probe-set header lies in the core's fixed part");
    std::memcpy(&header, core.m_Fixed, sizeof(header));
    return header.probeCount;
}

void ReleaseProbeSetOnWorker(GIKit::UpdateManagerWorker*, void* probeSet)
{
    static_cast<GIKit::RadProbeSet*>(probeSet)->Release();
}
} // namespace

bool Hash128Set::Insert(const Hash128& key)
{
    const Hash128* at = std::lower_bound(m_Keys.begin(), m_Keys.end(), key);
    if (at != m_Keys.end() && *at == key)
        return false;
    m_Keys.insert(at, key);
    return true;
}

bool Hash128Set::Contains(const Hash128& key) const
{
    return std::binary_search(m_Keys.begin(), m_Keys.end(), key);
}

GIRuntimeSettings ReadGIRuntimeSettings()
{
    GIRuntimeSettings settings;
    const LightmapSettings* lightmaps = GetLightmapSettingsPtr();
    if (lightmaps == nullptr)
        return settings;
    const GISettings& gi = lightmaps->GetGISettings();
    settings.hasLightmapSettings = true;
    settings.enableRealtimeLightmaps = gi.m_EnableRealtimeLightmaps;
    settings.runtimeCPUUsage = lightmaps->GetRuntimeCPUUsage();
    settings.bounceScale = gi.m_BounceScale;
    settings.indirectOutputScale = gi.m_IndirectOutputScale;
    settings.temporalCoherenceThreshold = gi.m_TemporalCoherenceThreshold;
    return settings;
}

int32_t ComputeGIWorkerCount(int32_t processorCount, const GIRuntimeSettings& settings)
{
    float usage = settings.hasLightmapSettings ? static_cast<float>(settings.runtimeCPUUsage) / 100.0f : 0.25f;
    usage = std::min(std::max(usage, 0.0f), 1.0f);
    int32_t count = static_cast<int32_t>(static_cast<float>(processorCount) * usage);
    count = std::min(count, processorCount);
    return std::max(count, 1);
}

std::string GetGIDataFolderForScenePath(const std::string& scenePath)
{
    const std::string name = StripPathExtension(GetPathLastComponent(scenePath));
    return JoinPath(JoinPath(GetParentPath(scenePath), "GI"), name);
}

GIWorkerPropertyWords::GIWorkerPropertyWords()
    : state(1), indirectOutputScale(1.0f), bounceScale(0.9f), temporalCoherenceThreshold(1.0f), fourth(0.0625f),
      one(1.0f), zero(0), flags{0, 0, 1, 1}, tail{1, 0, 0, 0}
{
}

void GIWorkerPropertyWords::ToKit(GIKit::UpdateManagerWorkerProperties& out) const
{
    std::memset(&out, 0, sizeof(out));
    out.m_BounceScale = bounceScale;
    out.m_DirectScale = indirectOutputScale;
    out.m_EnvironmentScale = indirectOutputScale;
    out.m_UpdateProbes = flags[3];
    out.m_UpdateDirectionality = flags[2];
}

GIKit::BaseUpdateManager* EnlightenRuntimeManager::CreateDefaultUpdateManager(int32_t workerCount, void*)
{
    GIKit::UpdateManagerProperties properties;
    properties.m_ThreadGroup = GIThreadGroup::Create(workerCount);
    if (properties.m_ThreadGroup == nullptr)
        return nullptr;
    properties.m_ThreadedWorker = true;
    // The kit owns the group from here, releasing it with the manager or when creation fails.
    return HLRTManager::Create(properties);
}

EnlightenRuntimeManager::EnlightenRuntimeManager(int32_t processorCount, UpdateManagerFactory factory, void* factoryUserData)
    : m_SynchronousMode(false), m_WorkerCount(1), m_UpdateManager(nullptr), m_ProbeOutput(kMemDynamicArray),
      m_EnvironmentGuid{0, 0, 8, 0}, m_ForceRealtimeGI(false), m_UpdateCount(0), m_ProbeOutputChangeCount(0),
      m_ProcessorCount(processorCount), m_Factory(factory), m_FactoryUserData(factoryUserData)
{
}

EnlightenRuntimeManager::~EnlightenRuntimeManager()
{
    ClearAll(true);
    // Data loaded but never registered (a set outside the table) is the store's to give back.
    KeyedRecordSet<Hash128> none;
    m_DataStore.CommitPending();
    m_DataStore.SyncProbeSets(none);
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->Update();
        m_UpdateCount++;
    }
    m_PendingMaterialSystems.Clear();
    m_PendingAlbedoSystems.Clear();
    m_RealtimeLights.Clear();
    m_EnvironmentKey = Hash128();
    DestroyUpdateManager();
}

void EnlightenRuntimeManager::DestroyUpdateManager()
{
    if (m_UpdateManager == nullptr)
        return;
    m_UpdateManager->FlushCommands();
    m_UpdateManager->ShutdownWorker();
    m_UpdateManager->Release();
    m_UpdateManager = nullptr;
}

void EnlightenRuntimeManager::Update()
{
    Update(ReadGIRuntimeSettings());
}

void EnlightenRuntimeManager::Update(const GIRuntimeSettings& settings)
{
    if (!m_ForceRealtimeGI && !settings.enableRealtimeLightmaps)
        return;
    if (m_UpdateManager == nullptr)
        return;
    if (ComputeGIWorkerCount(m_ProcessorCount, settings) != m_WorkerCount)
    {
        RecreateUpdateManager(settings);
        if (m_UpdateManager == nullptr)
            return;
    }
    // The previous pass still writes the outputs: this frame's input waits in the pending sets.
    if (m_UpdateManager->IsBusy() && !m_SynchronousMode)
        return;

    SyncRealtimeLights(settings);
    PushWorkerProperties(false, settings);

    if (m_SynchronousMode)
    {
        // The counters are the worker's; it is idle once the queue is flushed.
        m_UpdateManager->FlushCommands();
        for (auto& system : m_Systems)
            reinterpret_cast<GIKit::CpuSystem*>(system.second)->m_ForcedUpdateCount = 1;
        bool forced = true;
        while (forced)
        {
            m_UpdateManager->Update();
            m_UpdateCount++;
            m_UpdateManager->FlushCommands();
            forced = false;
            for (auto& system : m_Systems)
                forced = forced || reinterpret_cast<GIKit::CpuSystem*>(system.second)->m_ForcedUpdateCount > 0;
        }
    }
    else
    {
        m_UpdateManager->Update();
        m_UpdateCount++;
    }

    // Reached only when no pass runs or the synchronous pass completed, so the flags are settled.
    bool probesChanged = false;
    for (auto& probeSet : m_ProbeSets)
        probesChanged = probeSet.second->HasOutputChanged() || probesChanged;
    if (probesChanged)
        m_ProbeOutputChangeCount++;
}

void EnlightenRuntimeManager::PushWorkerProperties(bool force, const GIRuntimeSettings& settings)
{
    if (m_UpdateManager == nullptr)
        return;
    GIWorkerPropertyWords& words = m_WorkerProperties;
    if (!force && !words.ResendRequested() && words.state == 2 && words.bounceScale == settings.bounceScale &&
        words.indirectOutputScale == settings.indirectOutputScale &&
        words.temporalCoherenceThreshold == settings.temporalCoherenceThreshold)
        return;
    words.fourth = 0.2f;
    words.tail[1] = 0;
    words.bounceScale = settings.bounceScale;
    words.indirectOutputScale = settings.indirectOutputScale;
    words.temporalCoherenceThreshold = settings.temporalCoherenceThreshold;
    words.state = 2;
    GIKit::UpdateManagerWorkerProperties kit;
    words.ToKit(kit);
    m_UpdateManager->SetWorkerProperties(kit);
    m_UpdateManager->Refresh(-1);
}

void EnlightenRuntimeManager::RecreateUpdateManager(const GIRuntimeSettings& settings)
{
    ClearAll(false);
    DestroyUpdateManager();
    // A new update manager knows no light and no environment: both are sent again.
    m_RealtimeLights.Clear();
    m_EnvironmentKey = Hash128();
    m_WorkerCount = ComputeGIWorkerCount(m_ProcessorCount, settings);
    m_UpdateManager = m_Factory(m_WorkerCount, m_FactoryUserData);
    if (m_UpdateManager == nullptr)
        return;
    PushWorkerProperties(true, settings);
    SetProbeSets(m_DataStore.GetLoadedProbeSets(), true);
}

void EnlightenRuntimeManager::ClearAll(bool unloadData)
{
    KeyedRecordSet<Hash128> none;
    SetProbeSets(none, unloadData);
}

void EnlightenRuntimeManager::LoadGIData(const std::string& folder, KeyedRecordSet<Hash128>& probeSetHashes,
                                         int32_t probeCount, const dynamic_array<GIProbeSetRange>& ranges,
                                         const GIRuntimeSettings& settings)
{
    if (m_UpdateManager != nullptr)
        m_UpdateManager->FlushCommands();
    // A probe set whose files fail is reported when it is added.
    dynamic_array<Hash128> wanted(kMemTempAlloc);
    dynamic_array<Hash128> unused(kMemTempAlloc);
    KeyedRecordSet<Hash128>::Difference(probeSetHashes, m_DataStore.GetLoadedProbeSets(), wanted, unused);
    for (const Hash128& hash : wanted)
    {
        if (m_DataStore.FindProbeSet(hash) == nullptr)
            m_DataStore.LoadProbeSet(folder, hash);
    }
    if (static_cast<size_t>(probeCount) != m_ProbeOutput.size() ||
        m_DataStore.GetLoadedProbeSets().GetDigest() != probeSetHashes.GetDigest())
        ResizeProbeOutput(probeCount);
    SetProbeSetRanges(ranges);

    if (m_UpdateManager == nullptr)
        RecreateUpdateManager(settings);
    SetProbeSets(probeSetHashes, true);
    m_DataStore.CommitPending();
    m_DataStore.SyncProbeSets(probeSetHashes);
    // What failed to load is taken out again.
    SetProbeSets(m_DataStore.GetLoadedProbeSets(), true);

    if (m_ForceRealtimeGI || settings.enableRealtimeLightmaps)
        RequestEnvironmentUpdate();
}

void EnlightenRuntimeManager::ResizeProbeOutput(int32_t probeCount)
{
    if (m_UpdateManager != nullptr)
        m_UpdateManager->FlushCommands();
    const SphericalHarmonicsL2* before = m_ProbeOutput.data();
    const size_t sizeBefore = m_ProbeOutput.size();
    const size_t count = static_cast<size_t>(std::max(probeCount, 0));
    m_ProbeOutput.resize_uninitialized(count);
    if (count != 0)
        std::memset(static_cast<void*>(m_ProbeOutput.data()), 0, count * sizeof(SphericalHarmonicsL2));
    // The kit holds each set's output address and range: a set left registered over moved storage
    // would write into freed memory at the next pass, and over a shorter output past its end, while
    // the same list registered again is only a digest comparison. Removal is queued before any
    // later pass, so the next registration adds the sets again, their ranges checked anew.
    if ((m_ProbeOutput.data() != before || count != sizeBefore) && !m_RegisteredProbeSets.empty())
    {
        KeyedRecordSet<Hash128> none;
        SetProbeSets(none, false);
    }
}

void EnlightenRuntimeManager::SetProbeSetRanges(const dynamic_array<GIProbeSetRange>& ranges)
{
    m_ProbeSetRanges.Clear();
    for (const GIProbeSetRange& range : ranges)
        m_ProbeSetRanges.Append(range);
}

void EnlightenRuntimeManager::SetProbeSets(KeyedRecordSet<Hash128>& list, bool unload)
{
    if (list.GetDigest() == m_RegisteredProbeSets.GetDigest())
        return;
    dynamic_array<GIRegistration> removed(kMemTempAlloc);
    dynamic_array<Hash128> added(kMemTempAlloc);
    {
        // Copied first: removals below reorder the registered set.
        dynamic_array<GIRegistration> records(m_RegisteredProbeSets.begin(), m_RegisteredProbeSets.end(), kMemTempAlloc);
        for (const GIRegistration& record : records)
        {
            if (!list.Contains(record.dataHash))
                removed.push_back(record);
        }
        for (const Hash128& hash : list)
        {
            if (!m_RegisteredProbeSets.Contains(hash))
                added.push_back(hash);
        }
    }
    if (removed.empty() && added.empty())
        return;
    ApplyProbeSetChanges(added, removed);
    if (unload)
    {
        for (const GIRegistration& record : removed)
        {
            // The worker may still read the data until its queue has run.
            if (m_UpdateManager != nullptr)
                m_UpdateManager->FlushCommands();
            m_DataStore.UnloadProbeSet(record.dataHash);
        }
    }
}

void EnlightenRuntimeManager::ApplyProbeSetChanges(const dynamic_array<Hash128>& added,
                                                   const dynamic_array<GIRegistration>& removed)
{
    for (const GIRegistration& record : removed)
    {
        auto found = m_ProbeSets.find(record.guid);
        if (m_UpdateManager != nullptr)
        {
            m_UpdateManager->RemoveProbeSet(ToGeoGuid(record.guid));
            // The kit leaves the object to its maker; releasing it behind the removal on the worker
            // keeps a pass still holding it from reading freed memory.
            if (found != m_ProbeSets.end())
                PostGICommand(*m_UpdateManager->GetWorker(), WorkerCallCommand(&ReleaseProbeSetOnWorker, found->second));
        }
        m_KitIdToDataHash.erase(record.guid);
        m_ProbeSets.erase(record.guid);
        m_RegisteredProbeSets.Remove(record.dataHash);
    }
    for (const Hash128& hash : added)
    {
        const ProbeSetData* data = m_DataStore.FindProbeSet(hash);
        if (data == nullptr || data->core == nullptr)
        {
            LogRuntimeError(kGIProbeSetDataMissingFormat, hash);
            continue;
        }
        if (AddProbeSet(hash, *data))
            m_RegisteredProbeSets.Append(GIRegistration{hash, ToHash(GIKit::GetGuid(*data->core))});
    }
    if (m_UpdateManager != nullptr && (!added.empty() || !removed.empty()))
        m_UpdateManager->Refresh(-1);
}

bool EnlightenRuntimeManager::AddProbeSet(const Hash128& dataHash, const ProbeSetData& data)
{
    if (m_UpdateManager == nullptr)
        return false;
    const GIProbeSetRange* range = m_ProbeSetRanges.Find(dataHash);
    if (range == nullptr)
        return false;
    const int32_t probeCount = ProbeCountOf(*data.core);
    // A set that would write past the scene's probes (a stale table or a bad bundle) is refused.
    const int64_t end = static_cast<int64_t>(range->firstProbe) + probeCount;
    if (range->firstProbe < 0 || probeCount < 0 || end > static_cast<int64_t>(m_ProbeOutput.size()))
    {
        LogRuntimeError(kGIProbeSetAllocateFailedFormat, dataHash);
        return false;
    }
    float* output = probeCount == 0 ? nullptr : m_ProbeOutput[range->firstProbe].sh;
    GIKit::RadProbeSet* probeSet = m_UpdateManager->AllocateProbeSet(data.core, 0, probeCount, 9, output);
    if (probeSet == nullptr)
    {
        LogRuntimeError(kGIProbeSetAllocateFailedFormat, dataHash);
        return false;
    }
    if (!m_UpdateManager->AddProbeSet(probeSet))
    {
        probeSet->Release();
        LogRuntimeError(kGIProbeSetAddFailedFormat, dataHash);
        return false;
    }
    const Hash128 guid = ToHash(probeSet->GetGuid());
    QueueProbeSetEnvironment(guid);
    m_ProbeSets[guid] = probeSet;
    m_KitIdToDataHash[guid] = dataHash;
    return true;
}

void EnlightenRuntimeManager::QueueProbeSetEnvironment(const Hash128& guid)
{
    PostGICommand(*m_UpdateManager->GetWorker(),
                  ProbeSetFourWordCallCommand(ToGeoGuid(guid), &GIKit::RadProbeSet::SetEnvironmentGuidWords,
                                              m_EnvironmentGuid[0], m_EnvironmentGuid[1], m_EnvironmentGuid[2],
                                              m_EnvironmentGuid[3]));
}

void EnlightenRuntimeManager::RequestEnvironmentUpdate()
{
    m_EnvironmentKey = Hash128(~uint64_t(0), ~uint64_t(0));
}

void EnlightenRuntimeManager::SyncRealtimeLights(const GIRuntimeSettings& settings)
{
    const int32_t mode = m_ForceRealtimeGI || settings.enableRealtimeLightmaps ? 4 : 0;
    dynamic_array<Light*> lights(kMemTempAlloc);
    CollectGILights(lights, mode, false);
    KeyedRecordSet<GIRealtimeLight> current;
    for (Light* light : lights)
        current.Append(GIRealtimeLight{ComputeGILightHash(*light), light->GetInstanceID(), 0});
    if (current.GetDigest() == m_RealtimeLights.GetDigest())
        return;
    dynamic_array<GIRealtimeLight> removed(kMemTempAlloc);
    dynamic_array<GIRealtimeLight> added(kMemTempAlloc);
    if (KeyedRecordSet<GIRealtimeLight>::Difference(m_RealtimeLights, current, removed, added) != 0)
        ApplyLightChanges(removed, added);
}

void EnlightenRuntimeManager::ApplyLightChanges(const dynamic_array<GIRealtimeLight>& removed,
                                                const dynamic_array<GIRealtimeLight>& added)
{
    for (const GIRealtimeLight& light : removed)
    {
        m_UpdateManager->RemoveLight(ToGeoGuid(light.hash));
        m_RealtimeLights.Remove(light.hash);
    }
    for (const GIRealtimeLight& record : added)
    {
        m_RealtimeLights.Append(record);
        // A light the kit has no kind for stays listed, so it is not offered again every frame.
        if (Light* light = InstanceIDToLight(record.instanceID))
            EnqueueLightUpdate(record.hash, *light, m_UpdateManager);
    }
}
