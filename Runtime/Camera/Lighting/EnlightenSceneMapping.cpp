#include "Runtime/Camera/Lighting/EnlightenSceneMapping.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"

#include <algorithm>
#include <cstdio>

namespace
{
// A renderer or terrain reference held as an instance id.
struct MappingObjectReference
{
    int32_t instanceID;
};

// Terrain lives above the lighting data; its class is found by id.
const int32_t kMappingTerrainClassID = 218;

template<class T>
void EraseMappingRange(dynamic_array<T>& array, size_t first, size_t count)
{
    if (count == 0)
        return;
    array.erase(array.begin() + first, array.begin() + first + count);
}

} // namespace

template<>
struct SerializeTraits<MappingObjectReference>
{
    static const char* GetTypeName() { return "PPtr<Object>"; }
    static constexpr bool kIsBasicType = false;
    // Array traits: this file holds no array of the type, but one would read them.
    [[maybe_unused]] static constexpr bool kIsBlockCopyable = false;
    [[maybe_unused]] static constexpr uint32_t kMinimumStoredSize = 12;
    template<class TransferFunction>
    static void Transfer(MappingObjectReference& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

template<>
struct SerializeTraits<EnlightenRendererInformation>
{
    static const char* GetTypeName() { return "EnlightenRendererInformation"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 48;
    template<class TransferFunction>
    static void Transfer(EnlightenRendererInformation& data, TransferFunction& transfer)
    {
        MappingObjectReference renderer{data.renderer};
        transfer.Transfer(renderer, "renderer");
        data.renderer = renderer.instanceID;
        transfer.Transfer(data.dynamicLightmapSTInSystem, "dynamicLightmapSTInSystem");
        transfer.Transfer(data.systemId, "systemId");
        transfer.Transfer(data.instanceHash, "instanceHash");
    }
};

template<>
struct SerializeTraits<EnlightenSystemInformation>
{
    static const char* GetTypeName() { return "EnlightenSystemInformation"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 52;
    template<class TransferFunction>
    static void Transfer(EnlightenSystemInformation& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.rendererIndex, "rendererIndex");
        transfer.Transfer(data.rendererSize, "rendererSize");
        transfer.Transfer(data.atlasIndex, "atlasIndex");
        transfer.Transfer(data.atlasOffsetX, "atlasOffsetX");
        transfer.Transfer(data.atlasOffsetY, "atlasOffsetY");
        transfer.Transfer(data.inputSystemHash, "inputSystemHash");
        transfer.Transfer(data.radiositySystemHash, "radiositySystemHash");
    }
};

template<>
struct SerializeTraits<EnlightenSystemAtlasInformation>
{
    static const char* GetTypeName() { return "EnlightenSystemAtlasInformation"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 24;
    template<class TransferFunction>
    static void Transfer(EnlightenSystemAtlasInformation& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.atlasSize, "atlasSize");
        transfer.Transfer(data.atlasHash, "atlasHash");
        transfer.Transfer(data.firstSystemId, "firstSystemId");
    }
};

template<>
struct SerializeTraits<EnlightenTerrainChunksInformation>
{
    static const char* GetTypeName() { return "EnlightenTerrainChunksInformation"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;
    template<class TransferFunction>
    static void Transfer(EnlightenTerrainChunksInformation& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.firstSystemId, "firstSystemId");
        transfer.Transfer(data.numChunksInX, "numChunksInX");
        transfer.Transfer(data.numChunksInY, "numChunksInY");
    }
};

// ---- Scene range lists ----

void ResetSceneRangeList(int32_t scene, int32_t count, dynamic_array<SceneRange>& ranges)
{
    if (count == 0)
        return;
    ranges.clear();
    ranges.push_back(SceneRange{Hash128(), scene, 0, count});
}

void AppendSceneRange(int32_t scene, int32_t first, int32_t count, dynamic_array<SceneRange>& ranges)
{
    ranges.push_back(SceneRange{Hash128(), scene, first, count});
}

int32_t FindSceneRangeIndex(const dynamic_array<SceneRange>& ranges, int32_t scene)
{
    for (size_t i = 0; i < ranges.size(); ++i)
        if (ranges[i].scene == scene)
            return static_cast<int32_t>(i);
    return -1;
}

bool HasSceneRangeHash(const dynamic_array<SceneRange>& ranges, const Hash128& sceneHash)
{
    for (const SceneRange& range : ranges)
        if (range.sceneHash == sceneHash)
            return true;
    return false;
}

// ---- Mapping ----

EnlightenSceneMapping::EnlightenSceneMapping()
    : m_Renderers(kMemDynamicArray), m_Systems(kMemDynamicArray), m_Probesets(kMemDynamicArray),
      m_SceneRanges(kMemDynamicArray), m_SystemAtlases(kMemDynamicArray), m_TerrainChunks(kMemDynamicArray),
      m_RendererLookup(kMemDynamicArray)
{
}

EnlightenSceneMapping::EnlightenSceneMapping(const EnlightenSceneMapping& other) : EnlightenSceneMapping()
{
    *this = other;
}

EnlightenSceneMapping& EnlightenSceneMapping::operator=(const EnlightenSceneMapping& other)
{
    if (this == &other)
        return *this;
    m_Renderers.assign(other.m_Renderers.begin(), other.m_Renderers.end());
    m_Systems.assign(other.m_Systems.begin(), other.m_Systems.end());
    m_Probesets.assign(other.m_Probesets.begin(), other.m_Probesets.end());
    m_SceneRanges.assign(other.m_SceneRanges.begin(), other.m_SceneRanges.end());
    m_SystemAtlases.assign(other.m_SystemAtlases.begin(), other.m_SystemAtlases.end());
    m_TerrainChunks.assign(other.m_TerrainChunks.begin(), other.m_TerrainChunks.end());
    m_RendererLookup.assign(other.m_RendererLookup.begin(), other.m_RendererLookup.end());
    return *this;
}

template<class TransferFunction>
void EnlightenSceneMapping::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Renderers, "m_Renderers");
    transfer.Transfer(m_Systems, "m_Systems");
    transfer.Transfer(m_Probesets, "m_Probesets");
    transfer.Transfer(m_SystemAtlases, "m_SystemAtlases");
    transfer.Transfer(m_TerrainChunks, "m_TerrainChunks");
    if constexpr (TransferFunction::kIsReading)
        AfterRead();
}

ZANTH_INSTANTIATE_TRANSFER(EnlightenSceneMapping);

void EnlightenSceneMapping::AfterRead()
{
    const char* reason = nullptr;
    if (!Validate(&reason))
    {
        char message[128];
        std::snprintf(message, sizeof(message), "The GI scene mapping is damaged (%s) and is ignored.", reason);
        EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
        Clear();
    }
    BuildRendererLookup();
}

bool EnlightenSceneMapping::Validate(const char** reason) const
{
    const uint64_t rendererCount = m_Renderers.size();
    const uint64_t systemCount = m_Systems.size();
    const uint64_t atlasCount = m_SystemAtlases.size();
    uint64_t expectedRun = 0;
    for (size_t s = 0; s < m_Systems.size(); ++s)
    {
        const EnlightenSystemInformation& system = m_Systems[s];
        // Consecutive systems own consecutive renderer runs.
        if (system.rendererIndex != expectedRun || uint64_t(system.rendererIndex) + system.rendererSize > rendererCount)
        {
            *reason = "renderer run";
            return false;
        }
        expectedRun = uint64_t(system.rendererIndex) + system.rendererSize;
        if (system.atlasIndex < 0 || uint64_t(system.atlasIndex) >= atlasCount)
        {
            *reason = "atlas index";
            return false;
        }
        for (uint32_t r = system.rendererIndex; r < expectedRun; ++r)
            if (m_Renderers[r].systemId != static_cast<int32_t>(s))
            {
                *reason = "system id";
                return false;
            }
    }
    if (systemCount != 0 && expectedRun != rendererCount)
    {
        *reason = "renderer run";
        return false;
    }
    for (const EnlightenRendererInformation& renderer : m_Renderers)
        if (renderer.systemId < 0 || uint64_t(renderer.systemId) >= systemCount)
        {
            *reason = "system id";
            return false;
        }
    for (const EnlightenSystemAtlasInformation& atlas : m_SystemAtlases)
        if (atlas.firstSystemId < 0 || uint64_t(atlas.firstSystemId) >= systemCount)
        {
            *reason = "first system index";
            return false;
        }
    for (const EnlightenTerrainChunksInformation& terrain : m_TerrainChunks)
    {
        const int64_t chunks = int64_t(terrain.numChunksInX) * terrain.numChunksInY;
        if (terrain.firstSystemId < 0 || terrain.numChunksInX < 0 || terrain.numChunksInY < 0 ||
            uint64_t(terrain.firstSystemId) + uint64_t(chunks) > systemCount ||
            (chunks > 0 && m_Systems[terrain.firstSystemId].rendererSize == 0))
        {
            *reason = "chunk run";
            return false;
        }
    }
    return true;
}

void EnlightenSceneMapping::Clear()
{
    m_Renderers.free_memory();
    m_Systems.free_memory();
    m_Probesets.free_memory();
    m_SceneRanges.free_memory();
    m_SystemAtlases.free_memory();
    m_TerrainChunks.free_memory();
    m_RendererLookup.free_memory();
}

void EnlightenSceneMapping::BuildRendererLookup()
{
    m_RendererLookup.clear();
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        m_RendererLookup.push_back(std::make_pair(m_Renderers[i].renderer, static_cast<int32_t>(i)));
    std::stable_sort(m_RendererLookup.begin(), m_RendererLookup.end(),
                     [](const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b) {
                         return a.first < b.first;
                     });
    auto kept = std::unique(m_RendererLookup.begin(), m_RendererLookup.end(),
                            [](const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b) {
                                return a.first == b.first;
                            });
    m_RendererLookup.resize(static_cast<size_t>(kept - m_RendererLookup.begin()));
}

const EnlightenRendererInformation* EnlightenSceneMapping::GetRendererInformation(int32_t instanceID) const
{
    const std::pair<int32_t, int32_t>* end = m_RendererLookup.data() + m_RendererLookup.size();
    const std::pair<int32_t, int32_t>* found = std::lower_bound(
        m_RendererLookup.data(), end, instanceID,
        [](const std::pair<int32_t, int32_t>& entry, int32_t key) { return entry.first < key; });
    if (found == end || found->first != instanceID)
        return nullptr;
    return &m_Renderers[found->second];
}

void EnlightenSceneMapping::ResetSceneRanges(int32_t scene)
{
    m_SceneRanges.clear();
    if (!m_Systems.empty())
        AppendSceneRange(scene, 0, static_cast<int32_t>(m_Systems.size()), m_SceneRanges);
}

void EnlightenSceneMapping::AppendScene(int32_t scene, const EnlightenSceneMapping& other)
{
    const int32_t rendererCount = static_cast<int32_t>(m_Renderers.size());
    const int32_t systemCount = static_cast<int32_t>(m_Systems.size());
    const int32_t atlasCount = static_cast<int32_t>(m_SystemAtlases.size());
    AppendSceneRange(scene, systemCount, static_cast<int32_t>(other.m_Systems.size()), m_SceneRanges);
    for (EnlightenRendererInformation renderer : other.m_Renderers)
    {
        renderer.systemId += systemCount;
        m_Renderers.push_back(renderer);
    }
    for (EnlightenSystemInformation system : other.m_Systems)
    {
        system.rendererIndex += static_cast<uint32_t>(rendererCount);
        system.atlasIndex += atlasCount;
        m_Systems.push_back(system);
    }
    for (EnlightenSystemAtlasInformation atlas : other.m_SystemAtlases)
    {
        atlas.firstSystemId += systemCount;
        m_SystemAtlases.push_back(atlas);
    }
    for (EnlightenTerrainChunksInformation terrain : other.m_TerrainChunks)
    {
        terrain.firstSystemId += systemCount;
        m_TerrainChunks.push_back(terrain);
    }
    BuildRendererLookup();
}

std::pair<int32_t, int32_t> EnlightenSceneMapping::RemoveSceneRange(int32_t k)
{
    if (k < 0 || static_cast<size_t>(k) >= m_SceneRanges.size())
        return std::make_pair(-1, 0);
    const bool wasLast = static_cast<size_t>(k) + 1 == m_SceneRanges.size();
    const int32_t b = m_SceneRanges[k].first;
    const int32_t n = m_SceneRanges[k].count;
    // A range that does not lie inside the systems (the lists are the mapping's own, but a read
    // may have replaced the systems since) removes only its entry.
    if (b < 0 || n <= 0 || static_cast<size_t>(b) + n > m_Systems.size())
    {
        EraseMappingRange(m_SceneRanges, k, 1);
        return std::make_pair(-1, 0);
    }
    const uint32_t rendererStart = m_Systems[b].rendererIndex;
    const EnlightenSystemInformation& lastSystem = m_Systems[b + n - 1];
    const uint32_t rendererEnd = lastSystem.rendererIndex + lastSystem.rendererSize;
    const uint32_t r = rendererEnd - rendererStart;
    int32_t lo = static_cast<int32_t>(m_SystemAtlases.size());
    int32_t hi = 0;
    for (int32_t s = b; s < b + n; ++s)
    {
        lo = std::min(lo, m_Systems[s].atlasIndex);
        hi = std::max(hi, m_Systems[s].atlasIndex);
    }
    const int32_t atlasShift = hi - lo + 1;

    EraseMappingRange(m_Renderers, rendererStart, r);
    EraseMappingRange(m_Systems, b, n);
    EraseMappingRange(m_SceneRanges, k, 1);
    EraseMappingRange(m_SystemAtlases, lo, atlasShift);
    for (size_t i = rendererStart; i < m_Renderers.size(); ++i)
        m_Renderers[i].systemId -= n;
    for (size_t i = b; i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex -= r;
        m_Systems[i].atlasIndex -= atlasShift;
    }
    for (size_t i = k; i < m_SceneRanges.size(); ++i)
        m_SceneRanges[i].first -= n;
    for (size_t i = lo; i < m_SystemAtlases.size(); ++i)
        m_SystemAtlases[i].firstSystemId -= n;
    size_t kept = 0;
    for (size_t i = 0; i < m_TerrainChunks.size(); ++i)
    {
        EnlightenTerrainChunksInformation terrain = m_TerrainChunks[i];
        if (terrain.firstSystemId >= b && terrain.firstSystemId < b + n)
            continue;
        if (terrain.firstSystemId >= b + n)
            terrain.firstSystemId -= n;
        m_TerrainChunks[kept++] = terrain;
    }
    m_TerrainChunks.resize_uninitialized(kept);
    BuildRendererLookup();
    if (wasLast)
        return std::make_pair(-1, 0);
    return std::make_pair(hi + 1, -atlasShift);
}

// ---- Queries ----

const EnlightenRendererInformation* EnlightenSceneMapping::GetSystemFirstRenderer(int32_t systemIndex) const
{
    if (systemIndex < 0 || static_cast<size_t>(systemIndex) >= m_Systems.size())
        return nullptr;
    return &m_Renderers[m_Systems[systemIndex].rendererIndex];
}

uint32_t EnlightenSceneMapping::GetSystemRendererCount(int32_t systemIndex) const
{
    if (systemIndex < 0 || static_cast<size_t>(systemIndex) >= m_Systems.size())
        return 0;
    return m_Systems[systemIndex].rendererSize;
}

const EnlightenRendererInformation* EnlightenSceneMapping::TerrainRendererEntry(
    const EnlightenTerrainChunksInformation& terrain) const
{
    // A record without chunks may name the system count itself; it has no entry to compare.
    if (terrain.firstSystemId < 0 || static_cast<size_t>(terrain.firstSystemId) >= m_Systems.size())
        return nullptr;
    const EnlightenSystemInformation& system = m_Systems[terrain.firstSystemId];
    if (system.rendererSize == 0 || system.rendererIndex >= m_Renderers.size())
        return nullptr;
    return &m_Renderers[system.rendererIndex];
}

Hash128 EnlightenSceneMapping::GetInstanceHash(int32_t instanceID) const
{
    for (const EnlightenTerrainChunksInformation& terrain : m_TerrainChunks)
    {
        const EnlightenRendererInformation* entry = TerrainRendererEntry(terrain);
        if (entry != nullptr && entry->renderer == instanceID)
            return entry->instanceHash;
    }
    return GetRendererInstanceHash(instanceID);
}

Hash128 EnlightenSceneMapping::GetRendererInstanceHash(int32_t instanceID) const
{
    const EnlightenRendererInformation* entry = GetRendererInformation(instanceID);
    return entry != nullptr ? entry->instanceHash : Hash128();
}

Hash128 EnlightenSceneMapping::GetInputSystemHash(int32_t rendererInstanceID) const
{
    const EnlightenRendererInformation* entry = GetRendererInformation(rendererInstanceID);
    return entry != nullptr ? m_Systems[entry->systemId].inputSystemHash : Hash128();
}

Hash128 EnlightenSceneMapping::GetRadiositySystemHash(const Object* renderer) const
{
    const EnlightenRendererInformation* entry = GetRendererInformation(renderer != nullptr ? renderer->GetInstanceID() : 0);
    return entry != nullptr ? m_Systems[entry->systemId].radiositySystemHash : Hash128();
}

int32_t EnlightenSceneMapping::GetSystemIndex(const Hash128& inputSystemHash) const
{
    for (size_t i = 0; i < m_Systems.size(); ++i)
        if (m_Systems[i].inputSystemHash == inputSystemHash)
            return static_cast<int32_t>(i);
    return -1;
}

const EnlightenSystemInformation* EnlightenSceneMapping::GetSystemInformation(const Hash128& inputSystemHash) const
{
    const int32_t index = GetSystemIndex(inputSystemHash);
    return index >= 0 ? &m_Systems[index] : nullptr;
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::GetSystemAtlas(const EnlightenSystemInformation* system) const
{
    return system != nullptr ? &m_SystemAtlases[system->atlasIndex] : nullptr;
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::GetSystemAtlasByHash(const Hash128& inputSystemHash) const
{
    return GetSystemAtlas(GetSystemInformation(inputSystemHash));
}

bool EnlightenSceneMapping::HasRadiositySystem(const Hash128& radiositySystemHash) const
{
    for (const EnlightenSystemInformation& system : m_Systems)
        if (system.radiositySystemHash == radiositySystemHash)
            return true;
    return false;
}

void EnlightenSceneMapping::CollectRadiositySystemHashes(dynamic_array<Hash128>& out) const
{
    out.resize_uninitialized(m_Systems.size());
    for (size_t i = 0; i < m_Systems.size(); ++i)
        out[i] = m_Systems[i].radiositySystemHash;
}

void EnlightenSceneMapping::CollectProbesetHashes(dynamic_array<Hash128>& out) const
{
    out.resize_uninitialized(m_Probesets.size());
    for (size_t i = 0; i < m_Probesets.size(); ++i)
        out[i] = m_Probesets[i];
}

bool EnlightenSceneMapping::GetTerrainChunks(int32_t terrainInstanceID, int32_t& firstSystemId, int32_t* numChunksInX,
                                             int32_t* numChunksInY) const
{
    for (const EnlightenTerrainChunksInformation& terrain : m_TerrainChunks)
    {
        const EnlightenRendererInformation* entry = TerrainRendererEntry(terrain);
        if (entry == nullptr || entry->renderer != terrainInstanceID)
            continue;
        firstSystemId = terrain.firstSystemId;
        if (numChunksInX != nullptr)
            *numChunksInX = terrain.numChunksInX;
        if (numChunksInY != nullptr)
            *numChunksInY = terrain.numChunksInY;
        return true;
    }
    return false;
}

bool EnlightenSceneMapping::GetTerrainChunkUVST(int32_t terrainInstanceID, const Hash128& inputSystemHash, Vector4f& st) const
{
    for (const EnlightenTerrainChunksInformation& terrain : m_TerrainChunks)
    {
        const EnlightenRendererInformation* entry = TerrainRendererEntry(terrain);
        if (entry == nullptr || entry->renderer != terrainInstanceID)
            continue;
        const int32_t nx = terrain.numChunksInX;
        const int32_t ny = terrain.numChunksInY;
        const int64_t chunks = int64_t(nx) * ny;
        if (nx <= 0 || ny <= 0)
            continue;
        for (int64_t j = 0; j < chunks; ++j)
        {
            // A hand-made record may claim more chunks than there are systems after it.
            const uint64_t system = uint64_t(int64_t(terrain.firstSystemId) + j);
            if (system >= m_Systems.size())
                break;
            if (!(m_Systems[system].inputSystemHash == inputSystemHash))
                continue;
            const float sx = 1.0f / static_cast<float>(nx);
            const float sy = 1.0f / static_cast<float>(ny);
            st = Vector4f(sx, sy, static_cast<float>(j % nx) * sx, static_cast<float>(j / nx) * sy);
            return true;
        }
    }
    return false;
}

bool EnlightenSceneMapping::GetTerrainChunkCounts(const Hash128& inputSystemHash, int32_t& numChunksInX,
                                                  int32_t& numChunksInY) const
{
    for (const EnlightenTerrainChunksInformation& terrain : m_TerrainChunks)
    {
        if (terrain.firstSystemId < 0 || static_cast<size_t>(terrain.firstSystemId) >= m_Systems.size())
            continue;
        if (m_Systems[terrain.firstSystemId].inputSystemHash == inputSystemHash)
        {
            numChunksInX = terrain.numChunksInX;
            numChunksInY = terrain.numChunksInY;
            return true;
        }
    }
    return false;
}

Vector4f GetDynamicLightmapST(const Renderer* renderer, const EnlightenRendererInformation& entry)
{
    const Vector4f& e = entry.dynamicLightmapSTInSystem;
    if (renderer == nullptr || renderer->GetStaticBatchMeshID() == 0)
        return e;
    const Vector4f& own = renderer->GetLightmapST(1);
    return Vector4f(e.x / own.x, e.y / own.y, e.z - (own.z / own.x) * e.x, e.w - (own.w / own.y) * e.y);
}

namespace
{
template<class T>
void CollectNonPersistentOfType(const ClassRecord* record, dynamic_array<T*>& out)
{
    dynamic_array<Object*> gathered;
    CollectObjectsOfType(record, gathered, false);
    out.reserve(out.size() + gathered.size());
    for (Object* object : gathered)
        if (!object->IsPersistent())
            out.push_back(static_cast<T*>(object));
}
} // namespace

void CollectNonPersistentRenderers(dynamic_array<Renderer*>& out)
{
    CollectNonPersistentOfType(&g_RendererClassRecord, out);
}

void CollectNonPersistentTerrains(dynamic_array<Object*>& out)
{
    CollectNonPersistentOfType(FindClassByID(kMappingTerrainClassID), out);
}
