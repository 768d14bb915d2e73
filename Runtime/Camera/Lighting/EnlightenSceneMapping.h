#pragma once
// The GI scene mapping of the lightmap settings: which renderers belong to which real-time GI
// system, where each system's output lies in its atlas, the scene's probe sets and the chunk
// systems of terrains; beside the five stored arrays, the per-scene system ranges and a sorted
// renderer lookup, both kept only in memory. Additive loads append a scene's share, unloads cut it
// out again; the GI runtime and terrain query it. Main thread.

#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <utility>

// The run of items (systems, or lightmaps for the lightmap settings' own list) one loaded scene
// contributed.
struct SceneRange
{
    Hash128 sceneHash;
    int32_t scene;
    int32_t first;
    int32_t count;
};

// The list operations over any SceneRange list.
// When count is not 0 the list becomes the one range (scene, 0, count); else it stays.
void ResetSceneRangeList(int32_t scene, int32_t count, dynamic_array<SceneRange>& ranges);
void AppendSceneRange(int32_t scene, int32_t first, int32_t count, dynamic_array<SceneRange>& ranges);
// The first range of the scene, -1 when none.
int32_t FindSceneRangeIndex(const dynamic_array<SceneRange>& ranges, int32_t scene);
bool HasSceneRangeHash(const dynamic_array<SceneRange>& ranges, const Hash128& sceneHash);

struct EnlightenRendererInformation
{
    int32_t renderer;
    Vector4f dynamicLightmapSTInSystem;
    int32_t systemId;
    Hash128 instanceHash;
};

struct EnlightenSystemInformation
{
    uint32_t rendererIndex;
    uint32_t rendererSize;
    int32_t atlasIndex;
    int32_t atlasOffsetX;
    int32_t atlasOffsetY;
    Hash128 inputSystemHash;
    Hash128 radiositySystemHash;
};

struct EnlightenSystemAtlasInformation
{
    int32_t atlasSize;
    Hash128 atlasHash;
    int32_t firstSystemId;
};

struct EnlightenTerrainChunksInformation
{
    int32_t firstSystemId;
    int32_t numChunksInX;
    int32_t numChunksInY;
};

class Renderer;
class Object;

class EnlightenSceneMapping
{
public:
    EnlightenSceneMapping();
    EnlightenSceneMapping(const EnlightenSceneMapping& other);
    // All seven members, the in-memory ones included.
    EnlightenSceneMapping& operator=(const EnlightenSceneMapping& other);

    static const char* GetTypeName() { return "EnlightenSceneMapping"; }
    // The five stored arrays; every read ends by checking the indices between them (a mapping
    // that breaks one is emptied with an error, since the GI readers assume them) and rebuilding
    // the lookup.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Ascending by instance id, the lowest renderer index of each id.
    void BuildRendererLookup();
    // The entry of the renderer through the lookup; null when none.
    const EnlightenRendererInformation* GetRendererInformation(int32_t instanceID) const;
    // Only these two check their index: -1 and the system count answer null and 0.
    const EnlightenRendererInformation* GetSystemFirstRenderer(int32_t systemIndex) const;
    uint32_t GetSystemRendererCount(int32_t systemIndex) const;
    // Terrains first (the renderer entry of each terrain's first chunk system), then the lookup.
    Hash128 GetInstanceHash(int32_t instanceID) const;
    Hash128 GetRendererInstanceHash(int32_t instanceID) const;
    Hash128 GetInputSystemHash(int32_t rendererInstanceID) const;
    // A null renderer is looked up as id 0, the id of an entry whose reference is empty.
    Hash128 GetRadiositySystemHash(const Object* renderer) const;
    // Searches by hash scan from index 0: the first match wins; -1 or null when none.
    int32_t GetSystemIndex(const Hash128& inputSystemHash) const;
    const EnlightenSystemInformation* GetSystemInformation(const Hash128& inputSystemHash) const;
    const EnlightenSystemAtlasInformation* GetSystemAtlas(const EnlightenSystemInformation* system) const;
    const EnlightenSystemAtlasInformation* GetSystemAtlasByHash(const Hash128& inputSystemHash) const;
    bool HasRadiositySystem(const Hash128& radiositySystemHash) const;
    void CollectRadiositySystemHashes(dynamic_array<Hash128>& out) const;
    void CollectProbesetHashes(dynamic_array<Hash128>& out) const;
    // The first terrain record of the terrain; outputs stay untouched when there is none.
    bool GetTerrainChunks(int32_t terrainInstanceID, int32_t& firstSystemId, int32_t* numChunksInX = nullptr,
                          int32_t* numChunksInY = nullptr) const;
    // The chunk's (1/nx, 1/ny, column/nx, row/ny) in the terrain's UV square.
    bool GetTerrainChunkUVST(int32_t terrainInstanceID, const Hash128& inputSystemHash, Vector4f& st) const;
    // Compares each terrain's first chunk system only.
    bool GetTerrainChunkCounts(const Hash128& inputSystemHash, int32_t& numChunksInX, int32_t& numChunksInY) const;

    // The ranges become (scene, 0, system count), or none without systems.
    void ResetSceneRanges(int32_t scene);
    int32_t FindSceneRange(int32_t scene) const { return FindSceneRangeIndex(m_SceneRanges, scene); }
    // Appends the other mapping's renderers, systems, atlases and terrain records with their
    // indices shifted, under one new range of the scene; probe sets stay.
    void AppendScene(int32_t scene, const EnlightenSceneMapping& other);
    // Removes range k's systems, their renderers and atlases, the range and the terrain records
    // inside; (-1, 0) when it was the last range, else (first moved atlas, atlas shift).
    std::pair<int32_t, int32_t> RemoveSceneRange(int32_t k);
    // True when every index between the arrays holds; false names the first broken one in reason.
    bool Validate(const char** reason) const;
    void Clear();

    dynamic_array<EnlightenRendererInformation> m_Renderers;
    dynamic_array<EnlightenSystemInformation> m_Systems;
    dynamic_array<Hash128> m_Probesets;
    dynamic_array<SceneRange> m_SceneRanges;
    dynamic_array<EnlightenSystemAtlasInformation> m_SystemAtlases;
    dynamic_array<EnlightenTerrainChunksInformation> m_TerrainChunks;
    dynamic_array<std::pair<int32_t, int32_t>> m_RendererLookup;

private:
    void AfterRead();
    // The renderer entry of the terrain record's first chunk system; null for a chunkless record.
    const EnlightenRendererInformation* TerrainRendererEntry(const EnlightenTerrainChunksInformation& terrain) const;
};

// The entry's value for the renderer; a statically batched renderer's UVs already carry its own
// real-time scale and offset, so the value is corrected to land where the plain UVs would.
Vector4f GetDynamicLightmapST(const Renderer* renderer, const EnlightenRendererInformation& entry);

// Every loaded Renderer (any subclass) or Terrain without the persistent flag, appended in the
// order the object table gives them.
void CollectNonPersistentRenderers(dynamic_array<Renderer*>& out);
void CollectNonPersistentTerrains(dynamic_array<Object*>& out);
