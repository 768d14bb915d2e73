#include "Runtime/Camera/Lighting/LightmapSettings.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/LoadedObjectQueue.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Image/PixelColorConversion.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Modules/Hooks/TerrainInterface.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Utilities/ActiveColorSpace.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

class SafeBinaryReader;

namespace
{
const int32_t kLightmapSettingsVersion = 7;
const int32_t kGISettingsVersion = 2;
// 0xFFFE and 0xFFFF mean "no lightmap" in the renderers' 16-bit indices.
const int32_t kMaxLightmaps = 0xFFFD;
const char* const kAppendLimitError = "Can't append %i lightmaps, since that would exceed the %i lightmaps limit. ";
const char* const kModesDifferWarning =
    "The loaded level has a different lightmaps mode than the current one. Current: %s. Loaded: %s. Will use: %s.";

template<int Kind>
struct LightmapStoredReference
{
    int32_t instanceID;
};
enum
{
    kLightmapProbesReference,
    kLightmapTextureReference
};

uint32_t LightmapTextureIDOf(int32_t instanceID)
{
    Object* object = instanceID != 0 ? ResolveObject(instanceID) : nullptr;
    if (object == nullptr || !object->IsDerivedFrom(g_TextureClassRecord))
        return GetTextureIDOrBlack(nullptr);
    return GetTextureIDOrBlack(static_cast<Texture*>(object));
}

template<class T>
T* CopyLightmapEntries(const T* source, int32_t count)
{
    if (source == nullptr || count <= 0)
        return nullptr;
    T* copy = new T[count];
    std::memcpy(static_cast<void*>(copy), source, sizeof(T) * count);
    return copy;
}

// Adds the shift to an index at or past the start, 16-bit; the two "none" values stay.
uint16_t ShiftLightmapIndex(uint16_t index, int32_t start, int32_t delta)
{
    if (index > kMaxLightmaps || start < 0 || index < static_cast<uint32_t>(start))
        return index;
    return static_cast<uint16_t>(index + delta);
}

void RenumberRenderers(int32_t lightmapStart, int32_t lightmapDelta, int32_t realtimeStart, int32_t realtimeDelta)
{
    dynamic_array<Object*> renderers(kMemTempAlloc);
    CollectObjectsOfType(&g_RendererClassRecord, renderers, false);
    for (Object* object : renderers)
    {
        if (object->IsPersistent())
            continue;
        RendererBlock& data = static_cast<Renderer*>(object)->GetRendererData();
        data.lightmapIndex = ShiftLightmapIndex(data.lightmapIndex, lightmapStart, lightmapDelta);
        data.realtimeLightmapIndex = ShiftLightmapIndex(data.realtimeLightmapIndex, realtimeStart, realtimeDelta);
    }
}

LightmapSettings* SettingsOfScene(RuntimeScene* scene)
{
    if (scene == nullptr)
        return nullptr;
    Object* manager = ResolveObject(scene->sceneManagers[kLightmapSettingsSlot - kFirstSceneManagerSlot]);
    return manager != nullptr && manager->IsDerivedFrom(g_LightmapSettingsClassRecord)
               ? static_cast<LightmapSettings*>(manager)
               : nullptr;
}
} // namespace

template<int Kind>
struct SerializeTraits<LightmapStoredReference<Kind>>
{
    static const char* GetTypeName() { return Kind == kLightmapProbesReference ? "PPtr<LightProbes>" : "PPtr<Texture2D>"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;
    template<class TransferFunction>
    static void Transfer(LightmapStoredReference<Kind>& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

template<>
struct SerializeTraits<LightmapData>
{
    static const char* GetTypeName() { return "LightmapData"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 24;
    template<class TransferFunction>
    static void Transfer(LightmapData& data, TransferFunction& transfer)
    {
        LightmapStoredReference<kLightmapTextureReference> lightmap{data.m_Lightmap};
        transfer.Transfer(lightmap, "m_Lightmap");
        data.m_Lightmap = lightmap.instanceID;
        LightmapStoredReference<kLightmapTextureReference> indirect{data.m_IndirectLightmap};
        transfer.Transfer(indirect, "m_IndirectLightmap");
        data.m_IndirectLightmap = indirect.instanceID;
    }
};

// ---- GISettings ----

template<class TransferFunction>
void GISettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kGISettingsVersion);
    transfer.Transfer(m_BounceScale, "m_BounceScale");
    transfer.Transfer(m_IndirectOutputScale, "m_IndirectOutputScale");
    transfer.Transfer(m_AlbedoBoost, "m_AlbedoBoost");
    transfer.Transfer(m_TemporalCoherenceThreshold, "m_TemporalCoherenceThreshold");
    uint32_t mode = m_EnvironmentLightingMode;
    if constexpr (!TransferFunction::kIsReading)
    {
        // Baked environment lighting means nothing while baked lightmaps are off.
        if (!m_EnableBakedLightmaps && mode == 1)
            mode = 0;
    }
    transfer.Transfer(mode, "m_EnvironmentLightingMode");
    if constexpr (TransferFunction::kIsReading)
        m_EnvironmentLightingMode = mode;
    transfer.Transfer(m_EnableBakedLightmaps, "m_EnableBakedLightmaps");
    transfer.Transfer(m_EnableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
    transfer.Align();
    if constexpr (std::is_same<TransferFunction, SafeBinaryReader>::value)
    {
        if (transfer.IsStoredVersionAtMost(1))
        {
            bool dynamicEnvironment = true;
            transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
            m_EnvironmentLightingMode = dynamicEnvironment ? 0 : 1;
        }
    }
}
// The settings are stored inside LightmapSettings and written alone by tests in either byte order.
ZANTH_INSTANTIATE_TRANSFER(GISettings);

// ---- SharedLightmapData ----

SharedLightmapData::SharedLightmapData()
    : m_LightmapsMode(1), m_Baked(nullptr), m_BakedCount(0), m_Realtime(nullptr), m_RealtimeCount(0), m_RefCount(1)
{
}

SharedLightmapData::SharedLightmapData(const SharedLightmapData& other)
    : m_LightmapsMode(other.m_LightmapsMode), m_Baked(CopyLightmapEntries(other.m_Baked, other.m_BakedCount)),
      m_BakedCount(m_Baked != nullptr ? other.m_BakedCount : 0),
      m_Realtime(CopyLightmapEntries(other.m_Realtime, other.m_RealtimeCount)),
      m_RealtimeCount(m_Realtime != nullptr ? other.m_RealtimeCount : 0), m_RefCount(1)
{
}

SharedLightmapData::~SharedLightmapData()
{
    delete[] m_Baked;
    delete[] m_Realtime;
}

void SharedLightmapData::AddRef()
{
    __atomic_add_fetch(&m_RefCount, 1, __ATOMIC_RELAXED);
}

void SharedLightmapData::Release()
{
    if (__atomic_sub_fetch(&m_RefCount, 1, __ATOMIC_ACQ_REL) == 0)
    {
        this->~SharedLightmapData();
        ZANTH_FREE(kMemDefault, this);
    }
}

int32_t SharedLightmapData::GetRefCount() const
{
    return __atomic_load_n(&m_RefCount, __ATOMIC_ACQUIRE);
}

void SharedLightmapData::GetRenderData(LightmapRenderData& out) const
{
    out.lightmapsMode = m_LightmapsMode;
    out.staticEntries = m_Baked;
    out.staticCount = static_cast<uint32_t>(m_BakedCount);
    out.dynamicEntries = m_Realtime;
    out.dynamicCount = static_cast<uint32_t>(m_RealtimeCount);
}

namespace
{
SharedLightmapData* NewSharedLightmapData(const SharedLightmapData* copyOf)
{
    void* memory = ZANTH_MALLOC_ALIGNED(kMemDefault, sizeof(SharedLightmapData), 16);
    return copyOf != nullptr ? new (memory) SharedLightmapData(*copyOf) : new (memory) SharedLightmapData();
}
} // namespace

// ---- Accessors ----

LightmapSettings* GetLightmapSettingsPtr()
{
    Object* manager = GetGlobalManagerOrNull(kLightmapSettingsSlot);
    return manager != nullptr && manager->IsDerivedFrom(g_LightmapSettingsClassRecord)
               ? static_cast<LightmapSettings*>(manager)
               : nullptr;
}

GISettings* GetGISettings()
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? &settings->GetGISettings() : nullptr;
}

LightProbes* GetLightProbes()
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? settings->GetLightProbes() : nullptr;
}

uint32_t GetTextureIDOrBlack(const Texture* texture)
{
    return texture != nullptr ? texture->GetTextureID() : GetBlackTextureId();
}

Vector4f GetRealtimeLightmapDecodeValues()
{
    // No player settings (-1) counts as linear.
    return Vector4f(5.0f, GetActiveColorSpace() != 0 ? 1.0f : static_cast<float>(1.0 / 2.2), 0.0f, 0.0f);
}

const char* GetLightmapsModeName(int32_t mode)
{
    static const char* const kNames[] = {"Non-Directional", "Directional", "Directional Specular"};
    return static_cast<uint32_t>(mode) < 3 ? kNames[mode] : "Unknown";
}

// ---- Class ----

LightmapSettings::LightmapSettings(MemoryLabel label, ObjectCreationMode mode)
    : LevelGameManager(label, mode), m_SharedData(NewSharedLightmapData(nullptr)), m_LightProbes(0),
      m_Lightmaps(kMemDynamicArray), m_LightmapSceneRanges(kMemDynamicArray), m_RuntimeCPUUsage(25)
{
}

LightmapSettings::~LightmapSettings()
{
    m_SharedData->Release();
}

const ClassRecord* LightmapSettings::GetClassRecord() const
{
    return &g_LightmapSettingsClassRecord;
}

void LightmapSettings::InstallClassHooks()
{
    InstallCoreClassHooks(g_LightmapSettingsClassRecord,
                          CoreClassHooks{&ObjectFactory<LightmapSettings>, &LightmapSettings::InitializeClass, nullptr,
                                         &LightmapSettings::CleanupClass});
}

void LightmapSettings::InitializeClass()
{
    EngineCallbackLists& lists = GetEngineCallbackLists();
    if (!lists.sceneLoaded.IsRegistered(&OnSceneLoaded))
        lists.sceneLoaded.Register(&OnSceneLoaded);
    if (!lists.sceneUnloaded.IsRegistered(&OnSceneUnloaded))
        lists.sceneUnloaded.Register(&OnSceneUnloaded);
    if (!lists.activeSceneChanged.IsRegistered(&OnActiveSceneChanged))
        lists.activeSceneChanged.Register(&OnActiveSceneChanged);
}

void LightmapSettings::CleanupClass()
{
    EngineCallbackLists& lists = GetEngineCallbackLists();
    lists.sceneLoaded.Unregister(&OnSceneLoaded);
    lists.sceneUnloaded.Unregister(&OnSceneUnloaded);
    lists.activeSceneChanged.Unregister(&OnActiveSceneChanged);
}

void LightmapSettings::ResetToDefaults()
{
    m_RuntimeCPUUsage = 25;
    m_GISettings = GISettings();
}

void LightmapSettings::AfterLoad(int32_t mode)
{
    LevelGameManager::AfterLoad(mode);
    UpdateLightmapTextures();
}

template<class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    LevelGameManager::Transfer(transfer);
    if constexpr (TransferFunction::kIsReading)
        UnshareLightmapData();
    transfer.SetVersion(kLightmapSettingsVersion);
    transfer.Transfer(m_EnlightenSceneMapping, "m_EnlightenSceneMapping");
    LightmapStoredReference<kLightmapProbesReference> probes{m_LightProbes};
    transfer.Transfer(probes, "m_LightProbes");
    m_LightProbes = probes.instanceID;
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    transfer.Transfer(m_SharedData->m_LightmapsMode, "m_LightmapsMode");
    transfer.Align();
    transfer.Transfer(m_GISettings, "m_GISettings");
    transfer.Transfer(m_RuntimeCPUUsage, "m_RuntimeCPUUsage");
    if constexpr (TransferFunction::kIsReading)
        UpgradeStoredVersion(transfer);
}

template<class TransferFunction>
void LightmapSettings::UpgradeStoredVersion(TransferFunction& transfer)
{
    if (transfer.IsStoredVersionAtMost(3))
        m_SharedData->m_LightmapsMode = 1;
    if (transfer.IsStoredVersionAtMost(1))
    {
        m_GISettings.m_EnableBakedLightmaps = true;
        m_GISettings.m_EnableRealtimeLightmaps = false;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(LightmapSettings);

void LightmapSettings::SerializeRemap(PPtrRemapper& transfer)
{
    LevelGameManager::SerializeRemap(transfer);
    auto remap = [&](int32_t& id) {
        int32_t mapped = id;
        transfer.TransferReference(mapped);
        if (transfer.IsWritingBack())
            id = mapped;
    };
    for (EnlightenRendererInformation& renderer : m_EnlightenSceneMapping.m_Renderers)
        remap(renderer.renderer);
    remap(m_LightProbes);
    for (LightmapData& lightmap : m_Lightmaps)
    {
        remap(lightmap.m_Lightmap);
        remap(lightmap.m_IndirectLightmap);
    }
}

// ---- Lightmaps ----

void LightmapSettings::UnshareLightmapData()
{
    if (m_SharedData->GetRefCount() == 1)
        return;
    SharedLightmapData* copy = NewSharedLightmapData(m_SharedData);
    m_SharedData->Release();
    m_SharedData = copy;
}

SharedLightmapData* LightmapSettings::AcquireSharedLightmapData()
{
    m_SharedData->AddRef();
    return m_SharedData;
}

void LightmapSettings::SetLightmapsMode(int32_t mode)
{
    UnshareLightmapData();
    m_SharedData->m_LightmapsMode = mode;
}

void LightmapSettings::UpdateLightmapTextures()
{
    UnshareLightmapData();
    delete[] m_SharedData->m_Baked;
    m_SharedData->m_Baked = nullptr;
    const int32_t count = static_cast<int32_t>(m_Lightmaps.size());
    if (count > 0)
    {
        m_SharedData->m_Baked = new LightmapRenderData::StaticEntry[count];
        for (int32_t i = 0; i < count; ++i)
            m_SharedData->m_Baked[i] = {LightmapTextureIDOf(m_Lightmaps[i].m_Lightmap),
                                        LightmapTextureIDOf(m_Lightmaps[i].m_IndirectLightmap)};
    }
    m_SharedData->m_BakedCount = count;
}

void LightmapSettings::SetLightmaps(const dynamic_array<LightmapData>& lightmaps)
{
    if (&lightmaps != &m_Lightmaps)
        m_Lightmaps.assign(lightmaps.begin(), lightmaps.end());
    m_LightmapSceneRanges.free_memory();
    UpdateLightmapTextures();
}

void LightmapSettings::AppendLightmaps(int32_t scene, const dynamic_array<LightmapData>& lightmaps)
{
    const int32_t added = static_cast<int32_t>(lightmaps.size());
    if (added <= 0)
        return;
    const int32_t old = static_cast<int32_t>(m_Lightmaps.size());
    if (int64_t(old) + added > kMaxLightmaps)
    {
        char message[160];
        std::snprintf(message, sizeof(message), kAppendLimitError, added, kMaxLightmaps);
        EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
        return;
    }
    m_Lightmaps.insert(m_Lightmaps.end(), lightmaps.begin(), lightmaps.end());
    AppendSceneRange(scene, old, added, m_LightmapSceneRanges);
    UpdateLightmapTextures();
}

std::pair<int32_t, int32_t> LightmapSettings::RemoveSceneLightmaps(int32_t scene)
{
    const int32_t index = FindSceneRangeIndex(m_LightmapSceneRanges, scene);
    if (index < 0)
        return std::make_pair(-1, 0);
    const SceneRange range = m_LightmapSceneRanges[index];
    // The ranges are this object's own; a range past the list (never made here) removes nothing.
    const int64_t end = int64_t(range.first) + range.count;
    if (range.first >= 0 && range.count > 0 && end <= int64_t(m_Lightmaps.size()))
        m_Lightmaps.erase(m_Lightmaps.begin() + range.first, m_Lightmaps.begin() + end);
    m_LightmapSceneRanges.erase(m_LightmapSceneRanges.begin() + index);
    for (size_t i = index; i < m_LightmapSceneRanges.size(); ++i)
        m_LightmapSceneRanges[i].first -= range.count;
    UpdateLightmapTextures();
    if (static_cast<size_t>(index) == m_LightmapSceneRanges.size())
        return std::make_pair(-1, 0);
    return std::make_pair(range.first + range.count, -range.count);
}

void LightmapSettings::ClearLightmaps()
{
    m_Lightmaps.free_memory();
    m_LightmapSceneRanges.free_memory();
    UpdateLightmapTextures();
    SetRealtimeLightmapTextures(nullptr, 0);
}

void LightmapSettings::SetRealtimeLightmapTextures(const LightmapRenderData::DynamicEntry* triples, int32_t count)
{
    UnshareLightmapData();
    delete[] m_SharedData->m_Realtime;
    m_SharedData->m_Realtime = CopyLightmapEntries(triples, count);
    m_SharedData->m_RealtimeCount = m_SharedData->m_Realtime != nullptr ? count : 0;
}

// ---- Probes and decode values ----

LightProbes* LightmapSettings::GetLightProbes() const
{
    if (m_LightProbes == 0)
        return nullptr;
    Object* object = ResolveObject(m_LightProbes);
    return object != nullptr && object->IsDerivedFrom(g_LightProbesClassRecord) ? static_cast<LightProbes*>(object)
                                                                                 : nullptr;
}

void LightmapSettings::SetLightProbes(const LightProbes* probes)
{
    m_LightProbes = probes != nullptr ? probes->GetInstanceID() : 0;
}

bool LightmapSettings::HasLightProbes() const
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && probes->GetData().GetProbeCount() > 0;
}

bool LightmapSettings::HasLightProbeTetrahedra() const
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && !probes->GetData().m_Tetrahedralization.m_Tetrahedra.empty();
}

Vector4f LightmapSettings::GetLightmapDecodeValues() const
{
    int format = 0;
    int colorSpace = 0;
    if (!m_Lightmaps.empty() && m_Lightmaps[0].m_Lightmap != 0)
    {
        Object* object = ResolveObject(m_Lightmaps[0].m_Lightmap);
        if (object != nullptr && object->IsDerivedFrom(g_TextureClassRecord))
        {
            const Texture* texture = static_cast<const Texture*>(object);
            format = texture->GetLightmapFormat();
            colorSpace = GetActiveColorSpace() == 1 ? texture->GetStoredColorSpace() : 0;
        }
    }
    float values[4];
    GetTextureHDRDecodeValues(format, colorSpace != 0, values);
    return Vector4f(values[0], values[1], values[2], values[3]);
}

// ---- Scene callbacks ----

void LightmapSettings::OnSceneLoaded(int scene, LoadedObjectQueue* loaded, int loadMode)
{
    (void)loaded;
    LightmapSettings* current = GetLightmapSettingsPtr();
    if (current == nullptr)
        return;
    if (loadMode == 1 || loadMode == 5)
    {
        if (loaded != nullptr)
            MergeAdditiveScene(*current, scene, *loaded);
    }
    else
    {
        current->m_EnlightenSceneMapping.ResetSceneRanges(scene);
        ResetSceneRangeList(scene, static_cast<int32_t>(current->m_Lightmaps.size()), current->m_LightmapSceneRanges);
    }
    if (GIInterface* gi = GetRealtimeGIInterface())
        gi->LoadGIDataForScene(scene, loadMode);
}

void LightmapSettings::MergeAdditiveScene(LightmapSettings& current, int scene, LoadedObjectQueue& loaded)
{
    LightmapSettings* added = nullptr;
    for (const LoadedObjectQueue::Entry& entry : loaded.GetQueue(LoadedObjectQueue::kGameManagerQueue))
    {
        if (entry.instanceID == 0)
            continue;
        Object* object = ResolveObject(entry.instanceID);
        if (object != nullptr && object->IsDerivedFrom(g_LightmapSettingsClassRecord))
        {
            added = static_cast<LightmapSettings*>(object);
            break;
        }
    }
    if (added == nullptr || added == &current)
        return;

    if (!added->m_Lightmaps.empty() || !added->m_EnlightenSceneMapping.m_Systems.empty())
    {
        if (added->GetLightmapsMode() != current.GetLightmapsMode())
        {
            char message[256];
            const char* currentMode = GetLightmapsModeName(current.GetLightmapsMode());
            std::snprintf(message, sizeof(message), kModesDifferWarning, currentMode,
                          GetLightmapsModeName(added->GetLightmapsMode()), currentMode);
            EmitLogMessage(message, 0, "", 0, kLogModeWarning, 0, 0, 0);
        }
        const int32_t lightmapOffset = static_cast<int32_t>(current.m_Lightmaps.size());
        const int32_t realtimeOffset = static_cast<int32_t>(current.m_EnlightenSceneMapping.m_SystemAtlases.size());
        if (lightmapOffset != 0 || realtimeOffset != 0)
        {
            // Only renderers already in memory: nothing is loaded for this.
            for (const LoadedObjectQueue::Entry& entry : loaded.GetQueue(LoadedObjectQueue::kComponentQueue))
            {
                Object* object = Object::FindByInstanceID(entry.instanceID);
                if (object == nullptr || !object->IsDerivedFrom(g_RendererClassRecord))
                    continue;
                RendererBlock& data = static_cast<Renderer*>(object)->GetRendererData();
                data.lightmapIndex = ShiftLightmapIndex(data.lightmapIndex, 0, lightmapOffset);
                data.realtimeLightmapIndex = ShiftLightmapIndex(data.realtimeLightmapIndex, 0, realtimeOffset);
            }
            // Terrains keep their indices themselves; the terrain module moves them.
            if (TerrainInterface* terrain = GetTerrainInterface())
            {
                dynamic_array<int32_t> objects(kMemTempAlloc);
                for (const LoadedObjectQueue::Entry& entry : loaded.GetQueue(LoadedObjectQueue::kComponentQueue))
                    objects.push_back(entry.instanceID);
                terrain->OffsetLoadedTerrainLightmaps(objects, lightmapOffset, realtimeOffset);
            }
        }
        current.AppendLightmaps(scene, added->m_Lightmaps);
        if (!added->m_EnlightenSceneMapping.m_Systems.empty())
        {
            if (added->m_EnlightenSceneMapping.m_SceneRanges.empty())
                added->m_EnlightenSceneMapping.ResetSceneRanges(scene);
            current.m_EnlightenSceneMapping.AppendScene(scene, added->m_EnlightenSceneMapping);
        }
    }
    // The probes are replaced, never merged; an empty asset leaves the current ones.
    const LightProbes* probes = added->GetLightProbes();
    if (probes != nullptr && probes->GetData().GetProbeCount() > 0)
        current.m_LightProbes = added->m_LightProbes;
}

void LightmapSettings::OnSceneUnloaded(int scene)
{
    LightmapSettings* current = GetLightmapSettingsPtr();
    if (current == nullptr)
        return;
    std::pair<int32_t, int32_t> realtime(-1, 0);
    const int32_t range = current->m_EnlightenSceneMapping.FindSceneRange(scene);
    if (range >= 0)
    {
        realtime = current->m_EnlightenSceneMapping.RemoveSceneRange(range);
        // The kit drops the removed scene's systems; nothing new needs loading.
        if (GIInterface* gi = GetRealtimeGIInterface())
            gi->LoadGIData("");
    }
    const std::pair<int32_t, int32_t> baked = current->RemoveSceneLightmaps(scene);
    if (baked.second == 0 && realtime.second == 0)
        return;
    RenumberRenderers(baked.first, baked.second, realtime.first, realtime.second);
    if (TerrainInterface* terrain = GetTerrainInterface())
        terrain->ShiftTerrainLightmaps(baked.first, baked.second, realtime.first, realtime.second);
}

void LightmapSettings::OnActiveSceneChanged(RuntimeScene* previous, RuntimeScene* next)
{
    LightmapSettings* from = SettingsOfScene(previous);
    LightmapSettings* to = SettingsOfScene(next);
    if (from == nullptr || to == nullptr)
        return;
    to->m_LightProbes = from->m_LightProbes;
    if (from == to)
        return;
    to->m_Lightmaps.assign(from->m_Lightmaps.begin(), from->m_Lightmaps.end());
    to->m_LightmapSceneRanges.assign(from->m_LightmapSceneRanges.begin(), from->m_LightmapSceneRanges.end());
    to->m_EnlightenSceneMapping = from->m_EnlightenSceneMapping;
    to->UpdateLightmapTextures();
    to->SetRealtimeLightmapTextures(from->m_SharedData->m_Realtime, from->m_SharedData->m_RealtimeCount);
}
