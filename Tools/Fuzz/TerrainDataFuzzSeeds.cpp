// Writes the starting corpus of the terrain data fuzzer into a folder: a filled asset in the native
// and by-name kinds, the empty asset, truncations of the filled one, and every 32-bit word of it in
// turn set to a huge and to a negative count; then the filled asset storing an alphamap side of
// 16384 without its alphamap, whose loading would make gigabytes of alphamap were the stored side
// not held, and one storing 100 layers without alphamaps (at a side of 256, so that its load and its
// mutations' stay short).
// Usage: terrain-data-fuzz-seeds <folder>

#include "Runtime/Terrain/TerrainData.h"
#include "Tools/Fuzz/FuzzSeedFiles.h"
#include "Tools/Fuzz/ObjectFuzzTarget.h"

namespace
{
void RegisterTerrainSeedClasses(TypeRegistry& registry)
{
    TerrainData::RegisterClass(registry);
}

void TerrainSeedFill(TerrainData& data)
{
    SplatPrototype layer;
    data.m_SplatDatabase.m_Splats.push_back(layer);
    data.m_SplatDatabase.m_AlphaTextures.resize(1);
    // Every input is loaded: small maps keep each load, and so the run, short.
    data.m_SplatDatabase.m_AlphamapResolution = 16;
    data.m_SplatDatabase.m_BaseMapResolution = 16;
    DetailDatabase& details = data.m_DetailDatabase;
    details.SetDetailResolution(2, 4);
    details.m_DetailPrototypes.resize(2);
    details.m_Patches[1].layerIndices.push_back(1);
    details.m_Patches[1].numberOfObjects.resize(16, uint8_t(3));
    data.m_TreeDatabase.m_TreePrototypes.resize(1);
    data.m_TreeDatabase.m_TreeInstances.resize(2);
    HeightmapSetResolution(data.m_Heightmap, 33);
    const float spike = 0.5f;
    HeightmapSetHeights(data.m_Heightmap, 4, 5, 1, 1, &spike, false);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: terrain-data-fuzz-seeds <folder>\n");
        return 2;
    }
    ObjectFuzz::StartUp(RegisterTerrainSeedClasses);
    TerrainData* data = ObjectFuzz::NewObject<TerrainData>(g_TerrainDataClassRecord);
    const std::vector<uint8_t> empty = FuzzSeedFiles::StreamOf(*data);
    TerrainSeedFill(*data);
    const std::vector<uint8_t> full = FuzzSeedFiles::StreamOf(*data);
    SplatDatabase& splats = data->m_SplatDatabase;
    splats.m_AlphamapResolution = 16384;
    const std::vector<uint8_t> wideAlphamap = FuzzSeedFiles::StreamOf(*data);
    splats.m_AlphamapResolution = 256;
    splats.m_Splats.resize(100);
    splats.m_AlphaTextures.clear();
    const std::vector<uint8_t> manyLayers = FuzzSeedFiles::StreamOf(*data);
    DestroyObjectNow(data);
    const char* writer = "terrain-data-fuzz-seeds";
    bool ok = FuzzSeedFiles::WriteObjectSeeds(writer, argv[1], empty, full);
    ok = FuzzSeedFiles::Write(writer, argv[1], "alphamap-side-16384-without-its-alphamap", 0, wideAlphamap) && ok;
    ok = FuzzSeedFiles::Write(writer, argv[1], "100-layers-without-alphamaps", 0, manyLayers) && ok;
    return ok ? 0 : 1;
}
