// libFuzzer target of TerrainData's read kinds: terrain assets come from serialized files, and a
// damaged one must read as a corrupted file, never crash, allocate what its counts claim without the
// bytes behind them, or leave stores that later queries read past. The first byte picks the kind
// (native, opposite byte order, or by name against the class's own tree in either order); the rest
// is the object's stream. Whatever was read goes through the consistency check and the queries, then
// through the steps a loaded asset takes next, on the loading thread and on the main thread: the
// base maps blended and the alphamaps the file lacks made at its stored sides, on a texture device
// that takes textures up to 16384 a side, as a software GL driver does.

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Tools/Fuzz/ObjectFuzzTarget.h"

#include <algorithm>

namespace
{
TypeTree* g_TerrainDataFuzzTree = nullptr;

// Takes every upload and keeps nothing.
class DiscardingTextureDevice final : public TextureDevice
{
public:
    void SetTextureParams(TextureID, int, int, int, int, float, bool, int, int) override {}
    void UploadTexture2D(TextureID, int, const uint8_t*, size_t, int, int, TextureFormat, int, uint32_t, int, int) override {}
    void UploadTextureCubeArray(TextureID, const uint8_t*, size_t, int, int, TextureFormat, int, uint32_t, int) override {}
    void UploadTextureCube(TextureID, const uint8_t*, size_t, size_t, int, TextureFormat, int, uint32_t, int) override {}
    void DeleteTexture(TextureID) override {}
};

void RegisterTerrainDataFuzzClasses(TypeRegistry& registry)
{
    TerrainData::RegisterClass(registry);
}

// The alphamaps the after-load made are assets of their own, which the data's destruction leaves.
void DestroyTerrainDataFuzzAlphamaps(TerrainData& data)
{
    for (const TextureReference& alphamap : data.m_SplatDatabase.m_AlphaTextures)
    {
        Object* texture = Object::FindByInstanceID(alphamap.instanceID);
        if (texture != nullptr && texture != &data && texture->IsDerivedFrom(g_Texture2DClassRecord))
            DestroyObjectNow(texture);
    }
}

// The queries that index the stores by their stored sizes.
void TerrainDataFuzzQuery(TerrainData& data)
{
    // A stored level count of 11 is the file's to ask: 32769 x 32769 samples, 2 GB, past the run's
    // memory limit. The fuzzer keeps to 10, whose check runs the same code.
    data.m_Heightmap.m_Levels = std::min(data.m_Heightmap.m_Levels, 10);
    data.CheckConsistency();
    Heightmap& heightmap = data.m_Heightmap;
    (void)HeightmapGetInterpolatedHeight(heightmap, 0.37f, 0.81f);
    (void)HeightmapGetInterpolatedNormal(heightmap, 0.5f, 0.5f);
    (void)HeightmapGetPatchBounds(heightmap, 0, 0, heightmap.m_Levels);
    float sample = 0.0f;
    HeightmapGetHeights(heightmap, 0, 0, 1, 1, &sample);
    dynamic_array<int> patches(kMemTempAlloc);
    HeightmapApplyDelayedLOD(heightmap, patches);
    DetailDatabase& details = data.m_DetailDatabase;
    const int64_t cells = int64_t(details.m_PatchCount) * details.m_PatchSamples;
    if (cells > 0 && cells <= 1024)
    {
        dynamic_array<int> map(size_t(cells) * size_t(cells), kMemTempAlloc);
        (void)details.GetSupportedLayers(0, 0, int(cells), int(cells), nullptr);
        details.GetLayer(0, 0, int(cells), int(cells), 0, map.data());
    }
    (void)details.IsPatchEmpty(details.m_PatchCount - 1, 0);
    data.AfterLoadThreaded();
    data.AfterLoad(kAfterLoadFromSerializedFile);
    DestroyTerrainDataFuzzAlphamaps(data);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ObjectFuzz::StartUp(RegisterTerrainDataFuzzClasses, InstallTextureClassHooks);
    GetTypeRegistry()->CallInitializeClassCallbacks();
    static DiscardingTextureDevice device;
    SetTextureDevice(&device);
    GetTextureDeviceCaps().npotSupport = 2;
    GetTextureDeviceCaps().maxTextureSize = 16384;
    g_TerrainDataFuzzTree = ObjectFuzz::GenerateTypeTree<TerrainData>(g_TerrainDataClassRecord);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return ObjectFuzz::ReadAndQuery<TerrainData>(g_TerrainDataClassRecord, *g_TerrainDataFuzzTree, data, size,
                                                 TerrainDataFuzzQuery);
}
