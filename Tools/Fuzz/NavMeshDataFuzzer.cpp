// libFuzzer target of the navigation mesh asset's read kinds: assets come from serialized files, and
// a damaged one must read as a corrupted file, never crash, allocate what its counts claim without
// the bytes behind them, or touch memory outside the stream or a tile blob. The first byte picks
// the kind (native, opposite byte order, or by name against the class's own tree in either order);
// the rest is the object's stream. Whatever was read is handed to the height query.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/NavMesh/HeightMeshQuery.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Tools/Fuzz/ObjectReadFuzzInput.h"

#include <cstdarg>
#include <cstdlib>

namespace
{
TypeTree* g_NavMeshDataFuzzTree = nullptr;

bool NavMeshDataFuzzDropConsole(int, const char*, va_list)
{
    return false;
}

void NavMeshDataFuzzQueryHeights(const NavMeshData& asset)
{
    HeightMeshQuery query;
    query.SetParameters(1.0f, 0.25f);
    query.AddSurface(1, &asset.GetHeightMeshes(), &asset.GetHeightmaps(), "fuzz");
    for (const HeightMeshData& mesh : asset.GetHeightMeshes())
    {
        Vector3f p = mesh.m_Bounds.m_Center;
        (void)query.SetPositionHeight(p);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    (void)argc;
    (void)argv;
    if (getenv("ZANTH_FUZZ_VERBOSE") == nullptr)
        SetConsolePrintfOverride(NavMeshDataFuzzDropConsole);
    SetMainThreadID();
    InitializeMainThreadAllocators();
    InstallLog();
    ExecuteRuntimeInitializations();
    NavMeshData::InstallClassHooks();
    RegisterCoreClasses();
    GetTypeRegistry()->InitializeAllTypes();

    NavMeshData* asset = static_cast<NavMeshData*>(
        Object::CreateByFactory(&g_NavMeshDataClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    g_NavMeshDataFuzzTree = new TypeTree(kMemTypeTree);
    g_NavMeshDataFuzzTree->Reset();
    TypeTreeGenerator generator(*g_NavMeshDataFuzzTree, 0);
    asset->SerializeTypeTree(generator);
    DestroyObjectNow(asset);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NavMeshData* asset = static_cast<NavMeshData*>(
        Object::CreateByFactory(&g_NavMeshDataClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    if (ReadObjectFromFuzzInput(*asset, *g_NavMeshDataFuzzTree, data, size))
        NavMeshDataFuzzQueryHeights(*asset);
    DestroyObjectNow(asset);
    return 0;
}
