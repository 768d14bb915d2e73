#pragma once
// DetailRenderer: one camera's drawing of a terrain's detail objects. It keeps one patch mesh per
// patch and render mode (built on first use by the DetailDatabase and kept until the patch
// changes), picks each frame the cached patches near enough to the camera and inside its view, and
// hands them to the camera as one-frame mesh renderers with one material per render mode, all
// three sampling the database's atlas.
//
// Main thread, inside camera rendering. The caches' nodes come from the shared "mempoolalloc"
// pool of their size.

#include "Runtime/Allocator/Pools/MemoryPoolAllocator.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>
#include <functional>
#include <map>

class Camera;
class Material;
class Mesh;
class TerrainData;

struct DetailPatchRenderEntry
{
    // Owned; null for an empty entry. Followed only while its id still finds it: the player's
    // shutdown may destroy it first.
    Mesh* mesh;
    int32_t meshID;
    bool visible;
    // The patch has nothing for the mode.
    bool empty;
    // The mesh has been built: an entry is built once, until it is erased.
    bool generated;
    int32_t lastUsedFrame;
    int32_t x;
    int32_t y;
};

// 0 camera-facing billboards, 1 vertex-lit meshes, 2 waving grass.
constexpr int kDetailRenderModeCount = 3;

class DetailRenderer
{
public:
    typedef std::map<uint32_t, DetailPatchRenderEntry, std::less<uint32_t>,
                     MemoryPoolAllocator<std::pair<const uint32_t, DetailPatchRenderEntry>>>
        PatchCache;

    // Finds the three detail shaders ("Diffuse" for a missing one, logging the terrain's
    // missing-shader error once) and makes their materials.
    DetailRenderer(int32_t terrainDataID, const Vector3f& terrainPosition);
    // Runs Cleanup when the owner did not, then erases the caches, last one first.
    ~DetailRenderer();
    DetailRenderer(const DetailRenderer&) = delete;
    DetailRenderer& operator=(const DetailRenderer&) = delete;

    // Culls, builds and submits for one camera and frame: density is held to 0..1; details are
    // drawn out to distance; collect keeps only the patches around the camera.
    void Render(Camera& camera, float distance, int32_t layer, float density, bool collect);
    // The entry of patch (x, y) in the mode's cache, made and built on first use; its frame is the
    // current one.
    DetailPatchRenderEntry& GetPatchEntry(int x, int y, int renderMode, float density);
    // Erases the entries of patches whose counts changed.
    void ReloadDirtyDetails();
    // Erases every entry of the three caches.
    void ReloadAllDetails();
    // Destroys the materials and every cached mesh; the entries stay, without mesh and unbuilt.
    void Cleanup();

    Material* GetMaterial(int renderMode) const { return m_Materials[renderMode]; }
    const PatchCache& GetPatchCache(int renderMode) const { return m_PatchCaches[renderMode]; }
    int32_t GetFrameCounter() const { return m_FrameCounter; }
    float GetWaveTime() const { return m_WaveTime; }

    // Written by the owner.
    uint16_t m_LightmapIndex;
    uint16_t m_RealtimeLightmapIndex;
    Vector4f m_LightmapScaleOffset;
    Vector4f m_RealtimeLightmapScaleOffset;

private:
    TerrainData* GetTerrainData() const;
    void EraseEntry(PatchCache& cache, PatchCache::iterator entry);
    // Drops every cache built for another grid than the data's current one: its keys name patches
    // of the old grid.
    void DropCachesOfAnotherGrid(const TerrainData& data);

    Material* m_Materials[kDetailRenderModeCount];
    int32_t m_MaterialIDs[kDetailRenderModeCount];
    int32_t m_TerrainDataID;
    Vector3f m_TerrainSize;
    PatchCache m_PatchCaches[kDetailRenderModeCount];
    Vector3f m_TerrainPosition;
    int32_t m_FrameCounter;
    float m_WaveTime;
    // The grid the caches were built for.
    int32_t m_CachedPatchCount;
    int32_t m_CachedPatchSamples;
    bool m_CleanedUp;
};
