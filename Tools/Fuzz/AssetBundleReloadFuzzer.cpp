// libFuzzer target of a bundle loaded again after an unload that kept its objects: bundles are
// outside input (downloads, the game's own folders), and a game that updates one at run time loads
// every asset of it, unloads it keeping the objects, destroys what it loaded and loads the bundle
// of the same name again. A damaged bundle must load as far as its bytes allow on both rounds,
// never crash, hang, or leave one object pointing at another that is gone. The input's layout is
// AssetBundleReloadFuzzInput.h's; the target stores the serialized file as the one node of an
// uncompressed archive.

#include "Runtime/AssetBundles/Archive/ArchiveStorageReader.h"
#include "Runtime/AssetBundles/Loading/AssetBundleLoadOperation.h"
#include "Runtime/AssetBundles/Loading/AssetBundleUnload.h"
#include "Runtime/AssetBundles/Manager/AssetBundle.h"
#include "Runtime/AssetBundles/Manager/AssetBundleManager.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/ArchiveWriter/ArchiveWriter.h"
#include "Tools/Fuzz/AssetBundleReloadFuzzInput.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// The one file every input is written to, in a folder of the run's own that goes at its end.
std::string g_BundleFolder;
std::string g_BundlePath;

void RemoveBundleFolder()
{
    unlink(g_BundlePath.c_str());
    rmdir(g_BundleFolder.c_str());
}

bool DropBundleFuzzConsole(int, const char*, va_list)
{
    return false;
}

// The object of the id when it is in memory; never loads it.
Object* InMemory(int32_t instanceID)
{
    const InstanceIDMap* map = GetInstanceIDMap();
    return map != nullptr && instanceID != 0 ? map->Find(instanceID) : nullptr;
}

// Loads every asset of the bundle, one name at a time or all at once; answers their ids.
std::vector<int32_t> LoadEveryAsset(AssetBundle& bundle, bool byName)
{
    std::vector<int32_t> ids;
    dynamic_array<Object*> objects(kMemTempAlloc);
    if (byName)
    {
        std::vector<std::string> names;
        bundle.GetAllAssetNames(names);
        for (const std::string& name : names)
        {
            if (Object* object = bundle.LoadAsset(name.c_str(), nullptr))
                objects.push_back(object);
        }
    }
    else
    {
        bundle.LoadAssetWithSubAssets("", nullptr, objects);
    }
    for (Object* object : objects)
        ids.push_back(object->GetInstanceID());
    return ids;
}

AssetBundle* LoadBundle(const std::vector<uint8_t>& archive, bool fromMemory)
{
    if (fromMemory)
        return LoadAssetBundleFromMemory(archive.data(), archive.size(), 0);
    return LoadAssetBundleFromFile(g_BundlePath.c_str(), 0, 0);
}

// Whatever the rounds left (bundle objects, objects a refusal kept) goes, and the file's ids with
// them, so that the next input starts from nothing. Game objects go first, with their components:
// a repair may have given one a component of its own, which the file does not hold.
void ForgetBundleFile(const std::vector<int32_t>& bundles)
{
    for (int32_t id : bundles)
    {
        Object* object = InMemory(id);
        if (object == nullptr || !object->IsDerivedFrom(g_AssetBundleClassRecord))
            continue;
        AssetBundle* bundle = static_cast<AssetBundle*>(object);
        if (bundle->m_ArchiveReader != nullptr)
            UnloadAssetBundle(bundle, false);
        DestroyObjectNow(bundle);
    }
    PersistentObjectManager* manager = GetPersistentObjectManager();
    dynamic_array<int32_t> kept(kMemTempAlloc);
    manager->GetInstanceIDsOfFile(kAssetBundleReloadFuzzFilePath, kept);
    for (int32_t id : kept)
    {
        Object* object = InMemory(id);
        if (object != nullptr && object->IsDerivedFrom(g_GameObjectClassRecord))
            DestroyObjectWithRules(object, false);
    }
    for (int32_t id : kept)
    {
        if (Object* object = InMemory(id))
            DestroyObjectNow(object);
    }
    manager->RemoveInstanceIDsOfPath(kAssetBundleReloadFuzzFilePath);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // As the player starts: the persistent manager before any class registers, the class
    // callbacks (the game objects' lists, the transforms' hierarchies) after.
    if (getenv("ZANTH_FUZZ_VERBOSE") == nullptr)
        SetConsolePrintfOverride(DropBundleFuzzConsole);
    SetMainThreadID();
    InitializeMainThreadAllocators();
    InstallLog();
    CreateFileSystem();
    ExecuteRuntimeInitializations();
    CreatePersistentObjectManager();
    Transform::InstallClassHooks();
    AssetBundle::InstallClassHooks();
    RegisterCoreClasses();
    GetTypeRegistry()->InitializeAllTypes();
    GetMessageTable().Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
    GetTypeRegistry()->CallInitializeClassCallbacks();
    CreateAsyncReadManager();
    InstallArchiveStorageReaderOpener();
    CreateAssetBundleManager();
    char folder[] = "/tmp/bundle-reload-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        abort();
    g_BundleFolder = folder;
    g_BundlePath = g_BundleFolder + "/bundle";
    atexit(RemoveBundleFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t ways = data[0];
    ArchiveWriter writer;
    writer.AddNode(kAssetBundleReloadFuzzNodeName, kStorageNodeSerializedFile, data + 1, size - 1);
    const std::vector<uint8_t> archive = writer.Write();
    if (archive.empty() || !writer.WriteToPath(g_BundlePath))
        return 0;

    std::vector<int32_t> bundles;
    if (AssetBundle* first = LoadBundle(archive, false))
    {
        bundles.push_back(first->GetInstanceID());
        const std::vector<int32_t> loaded = LoadEveryAsset(*first, (ways & kAssetBundleReloadFuzzFirstAllAtOnce) == 0);
        UnloadAssetBundle(first, false);
        for (int32_t id : loaded)
            DestroyObjectWithRules(InMemory(id), false);
        if (AssetBundle* second = LoadBundle(archive, (ways & kAssetBundleReloadFuzzSecondFromMemory) != 0))
        {
            bundles.push_back(second->GetInstanceID());
            LoadEveryAsset(*second, (ways & kAssetBundleReloadFuzzSecondAllAtOnce) == 0);
            UnloadAssetBundle(second, false);
        }
    }
    ForgetBundleFile(bundles);
    return 0;
}
