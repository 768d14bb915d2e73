// Writes the starting corpus of the terrain data fuzzer into a folder: a filled asset in the native
// and by-name kinds, the empty asset, truncations of the filled one, and every 32-bit word of it in
// turn set to a huge and to a negative count. Usage: terrain-data-fuzz-seeds <folder>

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
bool TerrainSeedWrite(const std::string& folder, const std::string& name, uint8_t kind, const std::vector<uint8_t>& bytes)
{
    const std::string path = folder + "/" + name;
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        fprintf(stderr, "terrain-data-fuzz-seeds: cannot write %s\n", path.c_str());
        return false;
    }
    bool written = fwrite(&kind, 1, 1, file) == 1;
    written = written && (bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    fclose(file);
    return written;
}

std::vector<uint8_t> TerrainSeedBytes(TerrainData& data)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(data, bytes, 0);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void TerrainSeedFill(TerrainData& data)
{
    SplatPrototype layer;
    data.m_SplatDatabase.m_Splats.push_back(layer);
    data.m_SplatDatabase.m_AlphaTextures.resize(1);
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
    SetMainThreadID();
    InitializeMainThreadAllocators();
    InstallLog();
    ExecuteRuntimeInitializations();
    RegisterCoreClasses();
    TerrainData::RegisterClass(*GetTypeRegistry());
    GetTypeRegistry()->InitializeAllTypes();

    const std::string folder = argv[1];
    TerrainData* data = static_cast<TerrainData*>(
        Object::CreateByFactory(&g_TerrainDataClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    bool ok = TerrainSeedWrite(folder, "empty", 0, TerrainSeedBytes(*data));
    TerrainSeedFill(*data);
    const std::vector<uint8_t> full = TerrainSeedBytes(*data);
    DestroyObjectNow(data);
    ok = TerrainSeedWrite(folder, "full", 0, full) && ok;
    ok = TerrainSeedWrite(folder, "full-by-name", 2, full) && ok;
    for (size_t cut = 1; cut < full.size(); cut += 97)
        ok = TerrainSeedWrite(folder, "cut-" + std::to_string(cut), 0, std::vector<uint8_t>(full.begin(), full.end() - cut)) && ok;
    for (size_t offset = 0; offset + 4 <= full.size(); offset += 4)
    {
        for (int32_t count : {int32_t(0x7FFFFFF0), int32_t(-5)})
        {
            std::vector<uint8_t> damaged = full;
            memcpy(damaged.data() + offset, &count, sizeof(count));
            ok = TerrainSeedWrite(folder, "count-" + std::to_string(offset) + (count < 0 ? "-negative" : "-huge"),
                                  uint8_t(offset % 2 == 0 ? 0 : 2), damaged) && ok;
        }
    }
    return ok ? 0 : 1;
}
