// libFuzzer target of TerrainData's read kinds: terrain assets come from serialized files, and a
// damaged one must read as a corrupted file, never crash, allocate what its counts claim without the
// bytes behind them, or leave stores that later queries read past. The first byte picks the kind
// (native, opposite byte order, or by name against the class's own tree in either order); the rest
// is the object's stream. Whatever was read goes through the consistency check and the queries.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Tools/Fuzz/ObjectReadFuzzInput.h"

#include <cstdarg>
#include <cstdlib>

namespace
{
TypeTree* g_TerrainDataFuzzTree = nullptr;

bool TerrainDataFuzzDropConsole(int, const char*, va_list)
{
    return false;
}

// The queries that index the stores by their stored sizes.
void TerrainDataFuzzQuery(TerrainData& data)
{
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
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    (void)argc;
    (void)argv;
    if (getenv("ZANTH_FUZZ_VERBOSE") == nullptr)
        SetConsolePrintfOverride(TerrainDataFuzzDropConsole);
    SetMainThreadID();
    InitializeMainThreadAllocators();
    InstallLog();
    ExecuteRuntimeInitializations();
    RegisterCoreClasses();
    TerrainData::RegisterClass(*GetTypeRegistry());
    GetTypeRegistry()->InitializeAllTypes();

    TerrainData* data = static_cast<TerrainData*>(
        Object::CreateByFactory(&g_TerrainDataClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    g_TerrainDataFuzzTree = new TypeTree(kMemTypeTree);
    g_TerrainDataFuzzTree->Reset();
    TypeTreeGenerator generator(*g_TerrainDataFuzzTree, 0);
    data->SerializeTypeTree(generator);
    DestroyObjectNow(data);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TerrainData* terrain = static_cast<TerrainData*>(
        Object::CreateByFactory(&g_TerrainDataClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (ReadObjectFromFuzzInput(*terrain, *g_TerrainDataFuzzTree, data, size))
        TerrainDataFuzzQuery(*terrain);
    DestroyObjectNow(terrain);
    return 0;
}
