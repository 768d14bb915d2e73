#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"

#include "Platform/GIKit/GIKit.h"
#include "Platform/GIKit/GIKitFormat.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/GI/Enlighten/GIMessages.h"
#include "Runtime/GI/Enlighten/GIWorkerThreads.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/ZanthGPUTexture.h"
#include "Runtime/GI/GIEnvironment.h"
#include "Runtime/GI/GIHashes.h"
#include "Runtime/GI/GILightUpdates.h"
#include "Runtime/GI/GILights.h"
#include "Runtime/GI/GIMetaPass.h"
#include "Runtime/GI/GIMetaPassRendering.h"
#include "Runtime/GI/GITexture.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Platform/Linux/SystemInfo.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/Startup/GlobalCallbacks.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/ProbeDataStreams.h"
#include "Runtime/Utilities/ActiveColorSpace.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Utilities/PathUtilities.h"
#include "Runtime/Utilities/SpookyHash.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// The samples of the light falloff table that hold the engine's own attenuation.
constexpr int kGIFalloffEngineSampleCount = 13;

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

// Behind the system's removal: its solution space (with the output textures it owns), then the
// system, whose destruction ends its uses of the atlas.
void ReleaseSystemOnWorker(GIKit::UpdateManagerWorker* worker, void* object)
{
    GIKit::CpuSystem* system = static_cast<GIKit::CpuSystem*>(object);
    GIKit::SystemSolutionSpace* space = system->GetSolutionSpace();
    if (space != nullptr)
        worker->GetManager()->ReleaseSystemSolutionSpaces(&space, 1);
    system->Release();
}

void LogRuntimeWarning(const char* format, const Hash128& first, const Hash128& second)
{
    EmitLogMessage(FormatString(format, BytesToHexStringPrintf(first).c_str(), BytesToHexStringPrintf(second).c_str()).c_str(),
                   0, __FILE__, __LINE__, kLogModeWarning, 0, 0, 0);
}

void LogRuntimeMessage(const char* message)
{
    EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
}

const EnlightenSceneMapping* CurrentSceneMapping()
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? &settings->GetEnlightenSceneMapping() : nullptr;
}

Texture2D* LiveTexture(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_Texture2DClassRecord) ? static_cast<Texture2D*>(object) : nullptr;
}

void OutputSizeOf(const GIKit::RadSystemCore* core, int32_t& width, int32_t& height)
{
    width = height = 0;
    if (core == nullptr)
        return;
    GIKit::RadSystemCoreHeader header;
    std::memcpy(&header, core->m_Fixed, sizeof(header));
    width = header.outputWidth;
    height = header.outputHeight;
}

bool RectangleFits(int32_t x, int32_t y, int32_t width, int32_t height, int32_t size)
{
    return x >= 0 && y >= 0 && width >= 0 && height >= 0 && static_cast<int64_t>(x) + width <= size &&
           static_cast<int64_t>(y) + height <= size;
}

// The precomputed directionality, copied row by row to its place in the atlas.
void CopyDirectionality(const GIKit::GeoRGBXTexture* source, Texture2D& target, int32_t x, int32_t y, int32_t atlasSize)
{
    SharedTextureData* pixels = target.GetTexData();
    if (source == nullptr || pixels == nullptr || source->GetTexels() == nullptr ||
        !RectangleFits(x, y, source->GetWidth(), source->GetHeight(), atlasSize))
        return;
    const size_t rowBytes = static_cast<size_t>(atlasSize) * 4;
    const size_t sourceRow = static_cast<size_t>(source->GetWidth()) * 4;
    uint8_t* base = static_cast<uint8_t*>(pixels->GetData());
    for (int32_t row = 0; row < source->GetHeight(); ++row)
        std::memcpy(base + (static_cast<size_t>(y) + row) * rowBytes + static_cast<size_t>(x) * 4,
                    source->GetTexels() + row * sourceRow, sourceRow);
}

// A system's solved texels, copied to its place in the atlas texture's own pixels, made private
// first: an upload the device has not read yet keeps the pixels it was handed.
void CopyIntoAtlas(const ZanthGPUTextureUpdater& output, Texture2D& atlas, int32_t x, int32_t y)
{
    atlas.UnshareImageData();
    SharedTextureData* pixels = atlas.GetTexData();
    const int32_t size = atlas.GetDataWidth();
    if (pixels == nullptr || output.GetTexels() == nullptr || atlas.GetDataHeight() != size ||
        !RectangleFits(x, y, output.GetWidth(), output.GetHeight(), size) ||
        pixels->GetDataSize() < static_cast<size_t>(size) * static_cast<size_t>(size) * 4)
        return;
    const size_t rowBytes = static_cast<size_t>(size) * 4;
    const size_t sourceRow = static_cast<size_t>(output.GetWidth()) * 4;
    uint8_t* base = static_cast<uint8_t*>(pixels->GetData());
    for (int32_t row = 0; row < output.GetHeight(); ++row)
        std::memcpy(base + (static_cast<size_t>(y) + row) * rowBytes + static_cast<size_t>(x) * 4,
                    output.GetTexels() + row * sourceRow, sourceRow);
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
    settings.enableBakedLightmaps = gi.m_EnableBakedLightmaps;
    settings.environmentLightingMode = gi.m_EnvironmentLightingMode;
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
    : m_SynchronousMode(false), m_WorkerCount(1), m_UpdateManager(nullptr), m_ProbeOutput(kMemDynamicArray), m_ProbeSolveOutput(kMemDynamicArray), m_PassAwaitingPublication(false),
      m_EnvironmentResolution(kGIEnvironmentDefaultResolution), m_EnvironmentBuffer(nullptr), m_EnvironmentBufferSize(0),
      m_EnvironmentGuid{0, 0, 8, 0}, m_ForceRealtimeGI(false), m_UploadOutputTextures(true), m_AlbedoBatchCount(0),
      m_TextureUploadCount(0), m_UpdateCount(0), m_ProbeOutputChangeCount(0), m_ProcessorCount(processorCount),
      m_LightFalloffTable(nullptr), m_Factory(factory), m_FactoryUserData(factoryUserData)
{
}

EnlightenRuntimeManager::~EnlightenRuntimeManager()
{
    ClearAll(true);
    // Data loaded but never registered (a set outside the table) is the store's to give back.
    KeyedRecordSet<Hash128> none;
    m_DataStore.CommitPending();
    m_DataStore.SyncSystems(none);
    m_DataStore.SyncProbeSets(none);
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->Update();
        m_UpdateCount++;
        // The removed systems give up their atlases on the worker.
        m_UpdateManager->FlushCommands();
    }
    m_PendingMaterialSystems.Clear();
    m_PendingAlbedoSystems.Clear();
    ReleaseAllAtlases();
    m_RealtimeLights.Clear();
    m_EnvironmentKey = Hash128();
    DestroyUpdateManager();
    if (m_EnvironmentBuffer != nullptr)
        ZANTH_FREE(kMemGI, m_EnvironmentBuffer);
    delete m_LightFalloffTable;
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
    // A threaded pass that has finished since an earlier frame: its output is settled until the next
    // pass is queued below.
    if (m_PassAwaitingPublication)
        PublishSolvedOutput();

    const bool realtimeLightmaps = m_ForceRealtimeGI || settings.enableRealtimeLightmaps;
    for (const Hash128& guid : m_PendingMaterialSystems)
    {
        if (RebuildSystemMaterials(guid, realtimeLightmaps, false))
            m_PendingAlbedoSystems.Insert(guid);
    }
    m_PendingMaterialSystems.Clear();
    SendEnvironment(settings);
    SyncRealtimeLights(settings);
    PushWorkerProperties(false, settings);
    if (!m_PendingAlbedoSystems.empty())
    {
        for (const Hash128& guid : m_PendingAlbedoSystems)
        {
            if (!IssueAlbedoUpdate(guid))
                LogRuntimeMessage(kGIAlbedoUpdateFailedMessage);
        }
        m_AlbedoBatchCount++;
        m_PendingAlbedoSystems.Clear();
    }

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

    // An inline or synchronous pass has finished here; a threaded one is published by a later frame.
    if (m_UpdateManager->IsBusy())
        m_PassAwaitingPublication = true;
    else
        PublishSolvedOutput();
}

void EnlightenRuntimeManager::PublishSolvedOutput()
{
    // The kit writes only its own output memory (the updaters' texels, the probes' solve buffer),
    // and only during a pass; rendering reads only the atlas textures and the probe output, which
    // change only here, on the main thread, while no pass runs.
    if (!m_UploadOutputTextures || m_UpdateManager == nullptr || m_UpdateManager->IsBusy())
        return;
    m_PassAwaitingPublication = false;
    CopySolvedTexels();
    UploadDirtyAtlases();
    bool probesChanged = false;
    for (auto& probeSet : m_ProbeSets)
        probesChanged = probeSet.second->HasOutputChanged() || probesChanged;
    if (probesChanged && m_ProbeSolveOutput.size() == m_ProbeOutput.size() && !m_ProbeOutput.empty())
        std::memcpy(static_cast<void*>(m_ProbeOutput.data()), m_ProbeSolveOutput.data(),
                    m_ProbeOutput.size() * sizeof(SphericalHarmonicsL2));
    ReleaseUnusedAtlases();
    if (probesChanged)
    {
        m_ProbeOutputChangeCount++;
        RunLightProbesChangedCallbacks();
    }
}

void EnlightenRuntimeManager::CopySolvedTexels()
{
    for (auto& entry : m_Systems)
    {
        AtlasedSystem& system = *entry.second;
        GIKit::SystemSolutionSpace* space = system.GetSolutionSpace();
        if (space == nullptr || system.m_Atlas == nullptr)
            continue;
        for (int kind = 0; kind < 2; ++kind)
        {
            GIKit::IGpuTexture* output = space->GetTexture(kind);
            ZanthGPUTextureUpdater* updater = output != nullptr ? static_cast<ZanthGPUTextureUpdater*>(output->GetUpdater()) : nullptr;
            if (updater == nullptr || !updater->TakeWrittenOutput())
                continue;
            if (Texture2D* atlas = LiveTexture(system.m_Atlas->textures[kind]))
                CopyIntoAtlas(*updater, *atlas, system.m_AtlasX, system.m_AtlasY);
            system.m_Atlas->dirty[kind].store(true, std::memory_order_release);
        }
    }
}

void EnlightenRuntimeManager::UploadDirtyAtlases()
{
    bool uploaded = false;
    for (auto& atlas : m_Atlases)
    {
        for (int slot = 0; slot < 3; ++slot)
        {
            if (!atlas.second->dirty[slot].exchange(false, std::memory_order_acq_rel))
                continue;
            uploaded = true;
            if (Texture2D* texture = LiveTexture(atlas.second->textures[slot]))
                texture->Apply(false, false);
        }
    }
    if (uploaded)
        m_TextureUploadCount++;
}

void EnlightenRuntimeManager::ReleaseUnusedAtlases()
{
    for (auto it = m_Atlases.begin(); it != m_Atlases.end();)
    {
        GIAtlasRecord* record = it->second;
        if (record->userCount.load(std::memory_order_acquire) != 0 || record->pinCount.load(std::memory_order_acquire) != 0)
        {
            ++it;
            continue;
        }
        ReleaseAtlas(*record);
        ZANTH_DELETE(record, kMemGI);
        it = m_Atlases.erase(it);
    }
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
    SetSystems(m_DataStore.GetLoadedSystems(), true);
    SetProbeSets(m_DataStore.GetLoadedProbeSets(), true);
}

void EnlightenRuntimeManager::ClearAll(bool unloadData)
{
    KeyedRecordSet<Hash128> none;
    SetSystems(none, unloadData);
    SetProbeSets(none, unloadData);
}

void EnlightenRuntimeManager::LoadGIData(const std::string& folder)
{
    KeyedRecordSet<Hash128> systems;
    KeyedRecordSet<Hash128> probeSets;
    if (const EnlightenSceneMapping* mapping = CurrentSceneMapping())
    {
        dynamic_array<Hash128> hashes(kMemTempAlloc);
        mapping->CollectRadiositySystemHashes(hashes);
        for (const Hash128& hash : hashes)
            systems.Append(hash);
        hashes.resize_uninitialized(0);
        mapping->CollectProbesetHashes(hashes);
        for (const Hash128& hash : hashes)
            probeSets.Append(hash);
    }
    LightProbes* probes = GetLightProbes();
    dynamic_array<GIProbeSetRange> ranges(kMemTempAlloc);
    int32_t probeCount = 0;
    if (probes != nullptr)
    {
        probeCount = probes->GetData().GetProbeCount();
        for (const ProbeSetIndex& set : probes->GetData().m_ProbeSets)
            ranges.push_back(GIProbeSetRange{set.m_Hash, set.m_Offset, 0});
    }
    LoadGIData(folder, systems, probeSets, probeCount, ranges, ReadGIRuntimeSettings());
    if (probes != nullptr)
        probes->SetRealtimeCoefficients(&m_ProbeOutput);
}

void EnlightenRuntimeManager::LoadGIData(const std::string& folder, KeyedRecordSet<Hash128>& systemHashes,
                                         KeyedRecordSet<Hash128>& probeSetHashes, int32_t probeCount,
                                         const dynamic_array<GIProbeSetRange>& ranges, const GIRuntimeSettings& settings)
{
    if (m_UpdateManager != nullptr)
        m_UpdateManager->FlushCommands();
    for (const Hash128& hash : systemHashes)
    {
        if (m_DataStore.FindSystem(hash) != nullptr)
            continue;
        if (!m_DataStore.LoadSystemInputWorkspace(folder, hash) || !m_DataStore.LoadSystemVisibility(folder, hash) ||
            !m_DataStore.LoadSystemMaterialData(folder, hash) || !m_DataStore.LoadSystemCore(folder, hash))
        {
            // What did load of it is of no use without the rest.
            m_DataStore.UnloadSystem(hash);
            LogRuntimeError(kGISystemLoadFailedFormat, hash);
        }
    }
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
    SetSystems(systemHashes, true);
    SetProbeSets(probeSetHashes, true);
    m_DataStore.CommitPending();
    m_DataStore.SyncSystems(systemHashes);
    m_DataStore.SyncProbeSets(probeSetHashes);
    // What failed to load is taken out again.
    SetSystems(m_DataStore.GetLoadedSystems(), true);
    SetProbeSets(m_DataStore.GetLoadedProbeSets(), true);

    if (m_ForceRealtimeGI || settings.enableRealtimeLightmaps)
    {
        UpdateMaterialsForAllSystems();
        RequestEnvironmentUpdate();
    }
    PublishDynamicLightmaps();
}

void EnlightenRuntimeManager::ResizeProbeOutput(int32_t probeCount)
{
    if (m_UpdateManager != nullptr)
        m_UpdateManager->FlushCommands();
    const SphericalHarmonicsL2* before = m_ProbeSolveOutput.data();
    const size_t sizeBefore = m_ProbeSolveOutput.size();
    const size_t count = static_cast<size_t>(std::max(probeCount, 0));
    for (dynamic_array<SphericalHarmonicsL2>* output : {&m_ProbeOutput, &m_ProbeSolveOutput})
    {
        output->resize_uninitialized(count);
        if (count != 0)
            std::memset(static_cast<void*>(output->data()), 0, count * sizeof(SphericalHarmonicsL2));
    }
    // The kit holds each set's output address and range: a set left registered over moved storage
    // would write into freed memory at the next pass, and over a shorter output past its end, while
    // the same list registered again is only a digest comparison. Removal is queued before any
    // later pass, so the next registration adds the sets again, their ranges checked anew.
    if ((m_ProbeSolveOutput.data() != before || count != sizeBefore) && !m_RegisteredProbeSets.empty())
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

namespace
{
// What a list adds to and removes from a registered set, both in ascending data-hash order.
void DiffRegistrations(KeyedRecordSet<Hash128>& list, KeyedRecordSet<GIRegistration>& registered,
                       dynamic_array<Hash128>& added, dynamic_array<GIRegistration>& removed)
{
    for (const GIRegistration& record : registered)
    {
        if (!list.Contains(record.dataHash))
            removed.push_back(record);
    }
    for (const Hash128& hash : list)
    {
        if (!registered.Contains(hash))
            added.push_back(hash);
    }
}
} // namespace

void EnlightenRuntimeManager::SetSystems(KeyedRecordSet<Hash128>& list, bool unload)
{
    SetRegistered(list, m_RegisteredSystems, unload, &EnlightenRuntimeManager::ApplySystemChanges, &GIDataCache::UnloadSystem);
}

void EnlightenRuntimeManager::SetProbeSets(KeyedRecordSet<Hash128>& list, bool unload)
{
    SetRegistered(list, m_RegisteredProbeSets, unload, &EnlightenRuntimeManager::ApplyProbeSetChanges,
                  &GIDataCache::UnloadProbeSet);
}

void EnlightenRuntimeManager::SetRegistered(KeyedRecordSet<Hash128>& list, KeyedRecordSet<GIRegistration>& registered,
                                            bool unload, ApplyChangesFunction apply, UnloadFunction unloadData)
{
    if (list.GetDigest() == registered.GetDigest())
        return;
    dynamic_array<GIRegistration> removed(kMemTempAlloc);
    dynamic_array<Hash128> added(kMemTempAlloc);
    DiffRegistrations(list, registered, added, removed);
    if (removed.empty() && added.empty())
        return;
    (this->*apply)(added, removed);
    if (!unload)
        return;
    for (const GIRegistration& record : removed)
    {
        // The worker reads the data until its queue has run.
        if (m_UpdateManager != nullptr)
            m_UpdateManager->FlushCommands();
        (m_DataStore.*unloadData)(record.dataHash);
    }
}

void EnlightenRuntimeManager::ApplySystemChanges(const dynamic_array<Hash128>& added,
                                                 const dynamic_array<GIRegistration>& removed)
{
    for (const GIRegistration& record : removed)
    {
        auto found = m_Systems.find(record.guid);
        if (m_UpdateManager != nullptr && found != m_Systems.end())
        {
            m_UpdateManager->RemoveSystem(ToGeoGuid(record.guid));
            // The kit leaves the system and its solution space to their maker: released behind the
            // removal on the worker, so that a pass still holding them never reads freed memory.
            PostGICommand(*m_UpdateManager->GetWorker(), WorkerCallCommand(&ReleaseSystemOnWorker, found->second));
        }
        m_KitIdToDataHash.erase(record.guid);
        m_Systems.erase(record.guid);
        m_RegisteredSystems.Remove(record.dataHash);
    }
    for (const Hash128& hash : added)
    {
        RadiosityData* data = m_DataStore.FindSystem(hash);
        if (data == nullptr || data->systemCore == nullptr)
        {
            LogRuntimeError(kGISystemDataMissingFormat, hash);
            continue;
        }
        if (AddSystem(hash, *data))
            m_RegisteredSystems.Append(GIRegistration{hash, ToHash(GIKit::GetGuid(*data->systemCore))});
    }
    if (m_UpdateManager != nullptr && (!added.empty() || !removed.empty()))
        m_UpdateManager->Refresh(-1);
}

bool EnlightenRuntimeManager::AddSystem(const Hash128& dataHash, RadiosityData& data)
{
    if (m_UpdateManager == nullptr)
        return false;
    const Hash128 guid = ToHash(GIKit::GetGuid(*data.systemCore));
    AtlasedSystem* system = dynamic_cast<AtlasedSystem*>(m_UpdateManager->AllocateSystem(data.inputWorkspace, data.visibilityData, 1));
    if (system == nullptr)
    {
        LogRuntimeError(kGISystemAllocateFailedFormat, dataHash);
        return false;
    }
    // The kit checks a system whole when it is added, so its core and outputs come first.
    system->SetRadSystemCore(data.systemCore);
    system->SetDirectionTexture(data.rgbxTexture);
    GIKit::IGpuTexture* outputs[2] = {MakeOutputTexture(guid, *system, 0), MakeOutputTexture(guid, *system, 1)};
    GIKit::SystemSolutionSpace* space = m_UpdateManager->AllocateSystemSolutionSpace(data.systemCore, outputs, 6);
    if (space == nullptr)
    {
        for (GIKit::IGpuTexture* output : outputs)
            if (output != nullptr)
                output->Release();
        system->Release();
        LogRuntimeError(kGISystemSolutionSpaceFailedFormat, dataHash);
        return false;
    }
    system->SetSolutionSpace(space);
    if (!m_UpdateManager->AddSystem(system))
    {
        m_UpdateManager->ReleaseSystemSolutionSpaces(&space, 1);
        system->Release();
        LogRuntimeError(kGISystemAddFailedFormat, dataHash);
        return false;
    }
    PostGICommand(*m_UpdateManager->GetWorker(),
                  SystemFourWordCallCommand(ToGeoGuid(guid), &GIKit::CpuSystem::SetEnvironmentGuidWords, m_EnvironmentGuid[0],
                                            m_EnvironmentGuid[1], m_EnvironmentGuid[2], m_EnvironmentGuid[3]));
    m_Systems[guid] = system;
    m_KitIdToDataHash[guid] = dataHash;
    m_PendingMaterialSystems.Insert(guid);
    return true;
}

GIKit::IGpuTexture* EnlightenRuntimeManager::MakeOutputTexture(const Hash128& guid, AtlasedSystem& system, int kind)
{
    // The address says the output has its place in the atlas (which it was checked to fit); the kit
    // writes the updater's own texels, which the main thread copies there between passes.
    const bool placed = GetAtlasTexturePointer(guid, system, kind) != nullptr;
    int32_t width = 0, height = 0;
    OutputSizeOf(system.GetRadSystemCore(), width, height);
    ZanthGPUTextureUpdater* updater = ZanthGPUTextureUpdater::Create(
        GIKit::kOutputFormatRGBA8, width, height, GetActiveColorSpace() == 1 ? GIKit::kColorSpaceLinear : GIKit::kColorSpaceGamma,
        5, kind, placed);
    return ZanthGPUTexture::Create(updater);
}

void* EnlightenRuntimeManager::GetAtlasTexturePointer(const Hash128& systemGuid, AtlasedSystem& system, int kind)
{
    const EnlightenSceneMapping* mapping = CurrentSceneMapping();
    const EnlightenSystemInformation* info = mapping != nullptr ? mapping->GetSystemInformation(systemGuid) : nullptr;
    const EnlightenSystemAtlasInformation* atlas = info != nullptr ? mapping->GetSystemAtlas(info) : nullptr;
    if (atlas == nullptr)
    {
        system.m_Atlas = nullptr;
        return nullptr;
    }
    auto found = m_Atlases.find(atlas->atlasHash);
    GIAtlasRecord* record = found != m_Atlases.end() ? found->second : nullptr;
    if (record != nullptr)
        record->userCount.fetch_add(1, std::memory_order_acq_rel);
    else if ((record = ZANTH_NEW(GIAtlasRecord, kMemGI)()) != nullptr)
        m_Atlases.emplace(atlas->atlasHash, record);
    system.m_Atlas = record;
    if (record == nullptr)
        return nullptr;

    const int slot = kind == 1 ? 1 : 0;
    Texture2D* texture = LiveTexture(record->textures[slot]);
    if (texture == nullptr)
    {
        texture = CreateGITexture(atlas->atlasSize, atlas->atlasSize, kGITextureIrradiance, kGIAtlasIrradianceName);
        record->textures[slot] = texture != nullptr ? texture->GetInstanceID() : 0;
        record->dirty[slot].store(true, std::memory_order_release);
    }
    if (kind == 1)
    {
        Texture2D* direction = LiveTexture(record->textures[2]);
        if (direction == nullptr)
            direction = CreateGITexture(atlas->atlasSize, atlas->atlasSize, kGITextureDirectionality, kGIAtlasDirectionalityName);
        if (direction != nullptr)
        {
            direction->UnshareImageData();
            const RadiosityData* data = m_DataStore.FindSystem(info->radiositySystemHash);
            CopyDirectionality(data != nullptr ? data->rgbxTexture : nullptr, *direction, info->atlasOffsetX,
                               info->atlasOffsetY, atlas->atlasSize);
        }
        record->textures[2] = direction != nullptr ? direction->GetInstanceID() : 0;
        record->dirty[2].store(true, std::memory_order_release);
    }
    if (texture == nullptr)
        return nullptr;
    texture->UnshareImageData();
    SharedTextureData* pixels = texture->GetTexData();
    int32_t width = 0, height = 0;
    OutputSizeOf(system.GetRadSystemCore(), width, height);
    // Placed outside the atlas, the kit would write past its pixels.
    if (pixels == nullptr || !RectangleFits(info->atlasOffsetX, info->atlasOffsetY, width, height, atlas->atlasSize))
    {
        LogRuntimeWarning(kGIOutputMissingFormat, info->inputSystemHash, info->radiositySystemHash);
        return nullptr;
    }
    system.m_AtlasX = info->atlasOffsetX;
    system.m_AtlasY = info->atlasOffsetY;
    const size_t rowBytes = static_cast<size_t>(atlas->atlasSize) * 4;
    return static_cast<uint8_t*>(pixels->GetData()) + static_cast<size_t>(info->atlasOffsetY) * rowBytes +
           static_cast<size_t>(info->atlasOffsetX) * 4;
}

void EnlightenRuntimeManager::ReleaseAtlas(GIAtlasRecord& record)
{
    if (record.userCount.load(std::memory_order_acquire) > 0)
    {
        LogRuntimeMessage(kGIAtlasInUseMessage);
        return;
    }
    for (int32_t& id : record.textures)
    {
        if (Texture2D* texture = LiveTexture(id))
            DestroyObjectNow(texture);
        id = 0;
    }
}

void EnlightenRuntimeManager::ReleaseAllAtlases()
{
    for (auto& atlas : m_Atlases)
    {
        ReleaseAtlas(*atlas.second);
        ZANTH_DELETE(atlas.second, kMemGI);
    }
    m_Atlases.clear();
}

const GIAtlasRecord* EnlightenRuntimeManager::FindAtlas(const Hash128& atlasHash) const
{
    auto found = m_Atlases.find(atlasHash);
    return found != m_Atlases.end() ? found->second : nullptr;
}

Texture2D* EnlightenRuntimeManager::GetSystemOutputTexture(const Hash128& dataHash, int slot)
{
    const GIRegistration* record = m_RegisteredSystems.Find(dataHash);
    if (record == nullptr || slot < 0 || slot > 2)
        return nullptr;
    auto system = m_Systems.find(record->guid);
    if (system == m_Systems.end() || system->second->m_Atlas == nullptr)
        return nullptr;
    return LiveTexture(system->second->m_Atlas->textures[slot]);
}

void EnlightenRuntimeManager::PublishDynamicLightmaps()
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    dynamic_array<LightmapRenderData::DynamicEntry> table(kMemTempAlloc);
    for (const EnlightenSystemAtlasInformation& atlas : mapping.m_SystemAtlases)
    {
        LightmapRenderData::DynamicEntry entry{0, 0, 0};
        const EnlightenSystemInformation* system =
            atlas.firstSystemId >= 0 && static_cast<size_t>(atlas.firstSystemId) < mapping.m_Systems.size()
                ? &mapping.m_Systems[atlas.firstSystemId]
                : nullptr;
        Texture2D* textures[3] = {};
        for (int slot = 0; system != nullptr && slot < 3; ++slot)
            textures[slot] = GetSystemOutputTexture(system->radiositySystemHash, slot);
        if (textures[0] == nullptr && system != nullptr)
            LogRuntimeWarning(kGIOutputMissingFormat, system->inputSystemHash, system->radiositySystemHash);
        // The loops bind these as they are: device texture ids, black where a slot has no texture.
        entry.lightmap = GetTextureIDOrBlack(textures[0]);
        entry.directionality = GetTextureIDOrBlack(textures[1]);
        entry.normal = GetTextureIDOrBlack(textures[2]);
        table.push_back(entry);
    }
    settings->SetRealtimeLightmapTextures(table.data(), static_cast<int32_t>(table.size()));
}

bool EnlightenRuntimeManager::IsSystemRegistered(const Hash128& dataHash)
{
    const GIRegistration* record = m_RegisteredSystems.Find(dataHash);
    return record != nullptr && m_UpdateManager != nullptr && m_UpdateManager->IsSystemRegistered(ToGeoGuid(record->guid));
}

bool EnlightenRuntimeManager::UpdateMaterialsForRenderer(int32_t rendererInstanceID)
{
    const EnlightenSceneMapping* mapping = CurrentSceneMapping();
    const Hash128 guid = mapping != nullptr ? mapping->GetInputSystemHash(rendererInstanceID) : Hash128();
    if (guid == Hash128())
        return false;
    m_PendingMaterialSystems.Insert(guid);
    return true;
}

void EnlightenRuntimeManager::UpdateMaterialsForAllSystems()
{
    for (const GIRegistration& record : m_RegisteredSystems)
        m_PendingMaterialSystems.Insert(record.guid);
}

void EnlightenRuntimeManager::ResetRuntimeInputTextures()
{
    if (m_UpdateManager != nullptr)
        m_UpdateManager->FlushCommands();
    m_DataStore.ReleaseAllRadiosityBuffers();
    for (const GIRegistration& record : m_RegisteredSystems)
        IssueAlbedoUpdate(record.guid);
    UpdateMaterialsForAllSystems();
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
    if (range->firstProbe < 0 || probeCount < 0 || end > static_cast<int64_t>(m_ProbeSolveOutput.size()))
    {
        LogRuntimeError(kGIProbeSetAllocateFailedFormat, dataHash);
        return false;
    }
    // The kit's passes write the solve buffer; the probes read the output it is published into.
    float* output = probeCount == 0 ? nullptr : m_ProbeSolveOutput[range->firstProbe].sh;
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

void EnlightenRuntimeManager::SendEnvironment(const GIRuntimeSettings& settings)
{
    if (m_UpdateManager == nullptr)
        return;
    const bool realtimeEnvironment =
        settings.enableRealtimeLightmaps && (settings.environmentLightingMode == 0 || !settings.enableBakedLightmaps);
    const Hash128 key = realtimeEnvironment ? ComputeEnvironmentHash() : Hash128();
    if (key == m_EnvironmentKey)
        return;
    const GIKit::GeoGuid guid{uint64_t(m_EnvironmentGuid[0]) | uint64_t(m_EnvironmentGuid[1]) << 32,
                              uint64_t(m_EnvironmentGuid[2]) | uint64_t(m_EnvironmentGuid[3]) << 32};
    if (key == Hash128())
    {
        m_UpdateManager->ClearEnvironment();
        m_UpdateManager->EnvironmentChanged();
        m_EnvironmentKey = key;
        return;
    }
    const int32_t n = m_EnvironmentResolution;
    const int32_t bytes = n * n * kGIEnvironmentFaceCount * kGIEnvironmentTexelFloats * static_cast<int32_t>(sizeof(float));
    if (bytes != m_EnvironmentBufferSize)
    {
        if (m_EnvironmentBuffer != nullptr)
            ZANTH_FREE(kMemGI, m_EnvironmentBuffer);
        m_EnvironmentBuffer = static_cast<float*>(ZANTH_MALLOC_ALIGNED(kMemGI, static_cast<size_t>(bytes), 16));
        // The size is the buffer's only when it was had, so a failed allocation is tried again.
        m_EnvironmentBufferSize = m_EnvironmentBuffer != nullptr ? bytes : 0;
    }
    if (GenerateEnvironmentCubeMap(n, m_EnvironmentBuffer))
        m_UpdateManager->SetEnvironmentCubeMap(guid, n, m_EnvironmentBuffer);
    else
        m_UpdateManager->ClearEnvironment();
    m_UpdateManager->EnvironmentChanged();
    // Stored after a failure too: the same environment is not tried again until it changes.
    m_EnvironmentKey = key;
}

const GIKit::LightFalloffTable* EnlightenRuntimeManager::GetLightFalloffTable()
{
    if (m_LightFalloffTable != nullptr)
        return m_LightFalloffTable;
    // Where the engine's attenuation (a function of the squared distance over the squared range)
    // is sampled: the kit's 1st to 13th samples; the 14th, at the light, stays the kit's 1.
    static const float kSamplePoints[kGIFalloffEngineSampleCount] = {
        0.681385159f, 0.534522474f, 0.443202645f, 0.377964467f, 0.327326834f, 0.285714298f, 0.25f,
        0.218217894f, 0.188982233f, 0.161164597f, 0.133630618f, 0.104828484f, 0.0714285746f};
    m_LightFalloffTable = new GIKit::LightFalloffTable;
    GIKit::InitialiseLightFalloffTable(*m_LightFalloffTable);
    for (int i = 0; i < kGIFalloffEngineSampleCount; ++i)
        m_LightFalloffTable->m_Samples[i] = LightFalloff(kSamplePoints[i]);
    m_LightFalloffTable->m_Samples[GIKit::kLightFalloffSampleCount - 1] = 1.0f;
    return m_LightFalloffTable;
}

bool EnlightenRuntimeManager::AreAllSystemsReady() const
{
    for (const auto& system : m_Systems)
    {
        const GIKit::CpuSystem* kitSystem = reinterpret_cast<const GIKit::CpuSystem*>(system.second);
        if (!kitSystem->IsOutputReady())
            return false;
        if (const GIAtlasRecord* atlas = system.second->m_Atlas)
            for (const auto& dirty : atlas->dirty)
                if (dirty.load(std::memory_order_acquire))
                    return false;
    }
    return true;
}

void EnlightenRuntimeManager::UpdateUntilReady()
{
    UpdateUntilReady(ReadGIRuntimeSettings());
}

void EnlightenRuntimeManager::UpdateUntilReady(const GIRuntimeSettings& settings)
{
    const bool synchronous = m_SynchronousMode;
    m_SynchronousMode = true;
    while (!AreAllSystemsReady())
    {
        const uint64_t passes = m_UpdateCount;
        Update(settings);
        if (m_UpdateCount == passes)
            break;
        // Without uploads the dirty slots never clear; solved systems are all a frame can give.
        if (!m_UploadOutputTextures)
        {
            bool solved = true;
            for (const auto& system : m_Systems)
                solved = solved && reinterpret_cast<const GIKit::CpuSystem*>(system.second)->IsOutputReady();
            if (solved)
                break;
        }
    }
    m_SynchronousMode = synchronous;
}

void EnlightenRuntimeManager::SetForceRealtimeGI(bool value)
{
    if (value == m_ForceRealtimeGI)
        return;
    m_ForceRealtimeGI = value;
    UpdateMaterialsForAllSystems();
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
            EnqueueLightUpdate(record.hash, *light, m_UpdateManager, GetLightFalloffTable());
    }
}

RadiosityData* EnlightenRuntimeManager::FindSystemData(const Hash128& systemGuid)
{
    auto found = m_KitIdToDataHash.find(systemGuid);
    return found != m_KitIdToDataHash.end() ? m_DataStore.FindSystem(found->second) : nullptr;
}

bool EnlightenRuntimeManager::GetGITextureSize(const Hash128& systemGuid, int type, int32_t& width, int32_t& height)
{
    const RadiosityData* data = FindSystemData(systemGuid);
    if (data == nullptr || data->systemCore == nullptr)
        return false;
    switch (type)
    {
        case 0:
        case 3:
        case 4:
            OutputSizeOf(data->systemCore, width, height);
            return true;
        case 1:
        case 2:
            if ((type == 1 ? data->PeekAlbedoTextureData() : data->PeekEmissiveTextureData()) == nullptr)
                return false;
            return GIKit::GetTextureSize(data->systemCore, 1, &width, &height);
        case 7:
        {
            const int32_t points = GIKit::GetNumberOfPointsInInputWorkspace(data->inputWorkspace);
            if (points <= 0)
                return false;
            width = std::max(1, static_cast<int32_t>(std::sqrt(static_cast<float>(points))));
            height = static_cast<int32_t>(static_cast<float>(points) / static_cast<float>(width) + 1.0f);
            return true;
        }
        default:
            return false;
    }
}

Hash128 EnlightenRuntimeManager::GetDebugTextureKey(const Hash128& systemGuid, int type) const
{
    Hash128 key = systemGuid;
    const int32_t typeWord = type;
    SpookyHash128(&typeWord, sizeof(typeWord), key.hashData.u64[0], key.hashData.u64[1]);
    if (type == 1 || type == 2)
        SpookyHash128(&m_AlbedoBatchCount, sizeof(m_AlbedoBatchCount), key.hashData.u64[0], key.hashData.u64[1]);
    else if (type == 3 || type == 4 || type == 7)
        SpookyHash128(&m_TextureUploadCount, sizeof(m_TextureUploadCount), key.hashData.u64[0], key.hashData.u64[1]);
    return key;
}

namespace
{
struct LitPointCopy
{
    const GIKit::CpuSystem* system;
    std::vector<float>* colours;
};

// On the worker, between passes: the lighting of every input point of the last pass.
void CopyLitPointsOnWorker(GIKit::UpdateManagerWorker*, void* parameters)
{
    LitPointCopy& copy = *static_cast<LitPointCopy*>(parameters);
    const size_t points = copy.colours->size() / 3;
    for (size_t i = 0; i < points; ++i)
        if (!copy.system->GetLitPoint(static_cast<int32_t>(i), copy.colours->data() + i * 3))
            std::fill_n(copy.colours->data() + i * 3, 3, 0.0f);
}

uint8_t ToDebugByte(float value)
{
    return static_cast<uint8_t>(std::min(std::max(value, 0.0f), 1.0f) * 255.0f + 0.5f);
}
} // namespace

bool EnlightenRuntimeManager::FillLitPointImage(const Hash128& systemGuid, const RadiosityData& data, uint8_t* image,
                                                int32_t texelCount)
{
    auto system = m_Systems.find(systemGuid);
    const int32_t points = GIKit::GetNumberOfPointsInInputWorkspace(data.inputWorkspace);
    if (system == m_Systems.end() || m_UpdateManager == nullptr || points <= 0 || points > texelCount)
        return false;
    std::vector<float> colours(static_cast<size_t>(points) * 3, 0.0f);
    LitPointCopy copy{system->second, &colours};
    PostGICommand(*m_UpdateManager->GetWorker(), WorkerCallCommand(&CopyLitPointsOnWorker, &copy));
    m_UpdateManager->FlushCommands();
    for (int32_t i = 0; i < points; ++i)
    {
        float position[3], normal[3];
        if (!GIKit::GetInputWorkspaceDebugPoint(data.inputWorkspace, i, position, normal))
            continue;
        const float* c = colours.data() + static_cast<size_t>(i) * 3;
        image[i * 4 + 0] = ToDebugByte(c[0]);
        image[i * 4 + 1] = ToDebugByte(c[1]);
        image[i * 4 + 2] = ToDebugByte(c[2]);
        image[i * 4 + 3] = 255;
    }
    return true;
}

Texture2D* EnlightenRuntimeManager::CreateDebugTexture(const Hash128& systemGuid, int type)
{
    int32_t w = 0, h = 0;
    const EnlightenSceneMapping* mapping = CurrentSceneMapping();
    const EnlightenSystemInformation* info = mapping != nullptr ? mapping->GetSystemInformation(systemGuid) : nullptr;
    RadiosityData* data = FindSystemData(systemGuid);
    if (info == nullptr || data == nullptr || !GetGITextureSize(systemGuid, type, w, h) || w <= 0 || h <= 0)
        return nullptr;
    int32_t chunksX = 1, chunksY = 1;
    const bool chunked = mapping->GetTerrainChunkCounts(systemGuid, chunksX, chunksY) && (chunksX > 1 || chunksY > 1);
    int32_t width = w, height = h;
    std::vector<uint8_t> image;
    if (type == 3 || type == 4)
    {
        if (chunked)
        {
            // Neighbouring chunks share their border texels.
            width = (w - 1) * chunksX + 1;
            height = (h - 1) * chunksY + 1;
        }
        Texture2D* atlas = GetSystemOutputTexture(info->radiositySystemHash, type == 3 ? 0 : 1);
        SharedTextureData* pixels = atlas != nullptr ? atlas->GetTexData() : nullptr;
        if (pixels == nullptr || !RectangleFits(info->atlasOffsetX, info->atlasOffsetY, width, height, atlas->GetDataWidth()) ||
            atlas->GetDataHeight() != atlas->GetDataWidth())
            return nullptr;
        image.resize(static_cast<size_t>(width) * height * 4);
        const size_t atlasRow = static_cast<size_t>(atlas->GetDataWidth()) * 4;
        const uint8_t* source = static_cast<const uint8_t*>(pixels->GetData());
        for (int32_t row = 0; row < height; ++row)
            std::memcpy(image.data() + static_cast<size_t>(row) * width * 4,
                        source + (static_cast<size_t>(info->atlasOffsetY) + row) * atlasRow + static_cast<size_t>(info->atlasOffsetX) * 4,
                        static_cast<size_t>(width) * 4);
    }
    else
    {
        // A chunked terrain's per-chunk images are not assembled into one view.
        if (chunked)
            return nullptr;
        image.assign(static_cast<size_t>(w) * h * 4, 0);
        if (type == 1 || type == 2)
        {
            const uint32_t* texels = type == 1 ? data->PeekAlbedoTextureData() : data->PeekEmissiveTextureData();
            if (texels == nullptr)
                return nullptr;
            std::memcpy(image.data(), texels, image.size());
        }
        else if (type != 7 || !FillLitPointImage(systemGuid, *data, image.data(), w * h))
        {
            return nullptr;
        }
    }
    Texture2D* texture = CreateGITexture(width, height, type,
                                         FormatString("Zanth GI textype:%d (%dx%d)", type, width, height).c_str());
    if (texture == nullptr)
        return nullptr;
    texture->UnshareImageData();
    if (SharedTextureData* pixels = texture->GetTexData())
        std::memcpy(pixels->GetData(), image.data(), std::min(image.size(), static_cast<size_t>(pixels->GetDataSize())));
    texture->Apply(false, false);
    return texture;
}

namespace
{
// The kit reads emission as float texels; the meta pass writes bytes in fixed point up to this.
constexpr float kEmissionFixedPointMaximum = 97.0f;

bool InitialiseEmissionFromTexels(const RadiosityData& data, const uint32_t* texels, int32_t w, int32_t h)
{
    std::vector<float> values(static_cast<size_t>(w) * h * 4);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(texels);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(bytes[i]) * (kEmissionFixedPointMaximum / 255.0f);
    return GIKit::InitialiseEmissiveBufferFromTexture(data.inputWorkspace, values.data(), w, h, data.emissiveBuffer);
}

} // namespace

float GIEmissiveToLinear(float v)
{
    if (v <= 0.04045f)
        return v / 12.92f;
    if (v < 1.0f)
        return std::pow((v + 0.055f) / 1.055f, 2.4f);
    return v == 1.0f ? 1.0f : std::pow(v, 2.2f);
}

bool EnlightenRuntimeManager::RebuildSystemMaterials(const Hash128& systemGuid, bool realtimeLightmaps, bool emissionModeFlag)
{
    RadiosityData* data = FindSystemData(systemGuid);
    if (data == nullptr)
        return false;
    uint32_t* albedo = data->GetAlbedoTextureData();
    uint32_t* emission = data->GetEmissiveTextureData();
    if (albedo == nullptr || emission == nullptr || data->GetAlbedoBuffer() == nullptr ||
        data->GetEmissiveBuffer() == nullptr || data->GetDynamicMaterialWorkspace() == nullptr || data->materialData == nullptr)
        return false;
    int32_t w = 0, h = 0;
    if (!GIKit::GetTextureSize(data->systemCore, 1, &w, &h) || w <= 0 || h <= 0)
        return false;
    const EnlightenSceneMapping* mapping = CurrentSceneMapping();
    const int32_t systemIndex = mapping != nullptr ? mapping->GetSystemIndex(systemGuid) : -1;
    dynamic_array<MetaPassEntry> entries(kMemTempAlloc);
    const uint32_t count = mapping != nullptr ? mapping->GetSystemRendererCount(systemIndex) : 0;
    const EnlightenRendererInformation* first = count != 0 ? mapping->GetSystemFirstRenderer(systemIndex) : nullptr;
    for (uint32_t i = 0; first != nullptr && i < count; ++i)
    {
        const EnlightenRendererInformation& renderer = first[i];
        MetaPassEntry entry{renderer.renderer, {renderer.dynamicLightmapSTInSystem.x, renderer.dynamicLightmapSTInSystem.y,
                                                renderer.dynamicLightmapSTInSystem.z, renderer.dynamicLightmapSTInSystem.w},
                            {1.0f, 1.0f, 0.0f, 0.0f}};
        Vector4f chunk;
        if (mapping->GetTerrainChunkUVST(renderer.renderer, systemGuid, chunk))
        {
            entry.lightmapST[2] = chunk.z * entry.lightmapST[0] + entry.lightmapST[2];
            entry.lightmapST[3] = chunk.w * entry.lightmapST[1] + entry.lightmapST[3];
            entry.lightmapST[0] *= chunk.x;
            entry.lightmapST[1] *= chunk.y;
        }
        entries.push_back(entry);
    }
    std::vector<uint8_t> image(static_cast<size_t>(w) * h * 4);
    if (!RenderGIAlbedo(2 * w, 2 * h, entries, image.data(), 1, 1, kMetaPassAlbedo, true, data->ecmGrid))
        return false;
    std::memcpy(albedo, image.data(), image.size());
    if (realtimeLightmaps)
    {
        const int flags = emissionModeFlag ? kMetaPassRealtimeEmission | kMetaPassBakedEmission : kMetaPassRealtimeEmission;
        if (!RenderGIEmission(2 * w, 2 * h, entries, image.data(), 1, 1, flags, true, data->ecmGrid))
            return false;
        std::memcpy(emission, image.data(), image.size());
    }
    else
    {
        std::memset(emission, 0, image.size());
    }
    return GIKit::InitialiseAlbedoBufferFromTexture(data->inputWorkspace, reinterpret_cast<const uint8_t*>(albedo), w, h,
                                                    data->albedoBuffer) &&
           InitialiseEmissionFromTexels(*data, emission, w, h);
}

bool EnlightenRuntimeManager::IssueAlbedoUpdate(const Hash128& systemGuid)
{
    RadiosityData* data = FindSystemData(systemGuid);
    if (data == nullptr || m_UpdateManager == nullptr)
        return false;
    GIKit::ClusterBuffer* albedo = data->GetAlbedoBuffer();
    GIKit::ClusterBuffer* emission = data->GetEmissiveBuffer();
    GIKit::DynamicMaterialWorkspace* workspace = data->GetDynamicMaterialWorkspace();
    if (albedo == nullptr || emission == nullptr || workspace == nullptr || data->materialData == nullptr)
        return false;
    // The instances' emissive overrides join the emission the meta pass drew.
    GIKit::AddMaterialEmissionToBuffer(workspace, emission);
    PostGICommand(*m_UpdateManager->GetWorker(),
                  SystemSixWordCallCommand(ToGeoGuid(systemGuid), &GIKit::CpuSystem::SetInputBuffers, nullptr, nullptr,
                                           albedo, emission, nullptr, true));
    return true;
}

bool EnlightenRuntimeManager::SetEmissiveColour(const Hash128& instanceHash, RadiosityData* data, const ColorRGBA& colour)
{
    if (data == nullptr || data->materialData == nullptr)
        return false;
    GIKit::DynamicMaterialWorkspace* workspace = data->GetDynamicMaterialWorkspace();
    uint32_t* texels = data->GetEmissiveTextureData();
    if (workspace == nullptr || data->GetEmissiveBuffer() == nullptr || texels == nullptr)
        return false;
    const float linear[3] = {GIEmissiveToLinear(colour.r), GIEmissiveToLinear(colour.g), GIEmissiveToLinear(colour.b)};
    int32_t w = 0, h = 0;
    if (!GIKit::SetMaterialEmissiveColour(workspace, instanceHash.hashData.u64[0], linear) ||
        !GIKit::GetTextureSize(data->systemCore, 1, &w, &h))
        return false;
    return InitialiseEmissionFromTexels(*data, texels, w, h);
}

bool EnlightenRuntimeManager::SetEmissive(int32_t rendererInstanceID, const ColorRGBA& colour)
{
    const EnlightenSceneMapping* mapping = CurrentSceneMapping();
    const EnlightenRendererInformation* renderer = mapping != nullptr ? mapping->GetRendererInformation(rendererInstanceID) : nullptr;
    if (renderer == nullptr || renderer->systemId < 0 || static_cast<size_t>(renderer->systemId) >= mapping->m_Systems.size())
        return false;
    const EnlightenSystemInformation& system = mapping->m_Systems[renderer->systemId];
    if (!SetEmissiveColour(renderer->instanceHash, m_DataStore.FindSystem(system.radiositySystemHash), colour))
        return false;
    m_PendingAlbedoSystems.Insert(system.inputSystemHash);
    return true;
}

bool EnlightenRuntimeManager::UpdateMaterialsForTerrain(int32_t terrainInstanceID, const Rectf& r)
{
    const EnlightenSceneMapping* mapping = CurrentSceneMapping();
    int32_t firstSystem = 0, nx = 0, ny = 0;
    if (mapping == nullptr || !mapping->GetTerrainChunks(terrainInstanceID, firstSystem, &nx, &ny) || nx <= 0 || ny <= 0)
        return UpdateMaterialsForRenderer(terrainInstanceID);
    // A rectangle from a script may hold anything: without finite bounds it touches no chunk.
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height))
        return true;
    const float sx = 1.0f / static_cast<float>(nx), sy = 1.0f / static_cast<float>(ny);
    // Clamped while still a float: a bound beyond the int range has no int value to clamp.
    auto limit = [](float v, int32_t n) { return static_cast<int32_t>(std::min(std::max(v, 0.0f), static_cast<float>(n))); };
    const int32_t x0 = limit(std::floor(r.x / sx), nx), x1 = limit(std::ceil((r.x + r.width) / sx), nx);
    const int32_t y0 = limit(std::floor(r.y / sy), ny), y1 = limit(std::ceil((r.y + r.height) / sy), ny);
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
        {
            const size_t index = static_cast<size_t>(firstSystem) + static_cast<size_t>(y) * nx + x;
            if (index < mapping->m_Systems.size())
                m_PendingMaterialSystems.Insert(mapping->m_Systems[index].inputSystemHash);
        }
    return true;
}

bool EnlightenRuntimeManager::SetEmissive(Renderer& renderer, const ColorRGBA& colour)
{
    return SetEmissive(renderer.GetInstanceID(), colour);
}

std::string EnlightenRuntimeManager::GetGIDataFolderForScene(int32_t sceneHandle)
{
    RuntimeSceneManager* scenes = GetRuntimeSceneManager();
    const RuntimeScene* scene = scenes != nullptr ? scenes->GetSceneByHandle(sceneHandle) : nullptr;
    if (scene == nullptr)
        return std::string();
    std::string path;
    if (scene->buildIndex == -1)
        path = scene->path.c_str();
    else if (const BuildSettings* build = GetBuildSettingsPtr())
    {
        if (scene->buildIndex >= 0 && scene->buildIndex < build->GetSceneCount())
            path = build->scenes[scene->buildIndex].c_str();
    }
    return GetGIDataFolderForScenePath(path);
}

void EnlightenRuntimeManager::LoadGIDataForScene(int32_t sceneHandle, int32_t)
{
    LoadGIData(GetGIDataFolderForScene(sceneHandle));
}

namespace
{
void GIUpdateHook()
{
    if (EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager())
        manager->Update();
}

constinit bool g_GIModuleRegistered = false;
} // namespace

void RegisterGIModule()
{
    if (g_GIModuleRegistered)
        return;
    g_GIModuleRegistered = true;
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.moduleInitialize.Register(&CreateGIRuntimeManager);
    callbacks.moduleCleanup.Register(&DestroyGIRuntimeManager);
}

void CreateGIRuntimeManager()
{
    if (GetEnlightenRuntimeManager() != nullptr)
        return;
    InitializeGIKitServices();
    EnlightenRuntimeManager* manager = ZANTH_NEW(EnlightenRuntimeManager, kMemGI)(GetProcessorCount());
    if (manager == nullptr)
    {
        CleanupGIKitServices();
        return;
    }
    SetEnlightenRuntimeManager(manager);
    SetRealtimeGIInterface(manager);
    SetPlayerLoopHook(kGIUpdatePlayerLoopPosition, &GIUpdateHook);
}

void DestroyGIRuntimeManager()
{
    EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    if (manager == nullptr)
        return;
    SetPlayerLoopHook(kGIUpdatePlayerLoopPosition, nullptr);
    SetRealtimeGIInterface(nullptr);
    ZANTH_DELETE(manager, kMemGI);
    SetEnlightenRuntimeManager(nullptr);
    CleanupGIKitServices();
}

