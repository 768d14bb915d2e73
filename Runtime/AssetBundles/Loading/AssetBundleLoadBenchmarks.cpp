// Bundle loading beside its anchor, over an uncompressed bundle whose serialized file holds 10,000
// objects and the bundle object naming each of them: LoadAssetBundleFromFile (open the archive,
// mount it, load the file as a stream, read the bundle object and build its indexes, register it),
// then its unload, beside LoadStream and UnloadStream of the same serialized file from disk.

#include "Runtime/AssetBundles/Loading/AssetBundleLoadOperation.h"
#include "Runtime/AssetBundles/Loading/AssetBundleUnload.h"
#include "Runtime/AssetBundles/Manager/AssetBundle.h"
#include "Runtime/AssetBundles/Manager/AssetBundleManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/Persistent/Testing/PersistentBenchSupport.h"
#include "Tools/ArchiveWriter/ArchiveWriter.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
const int kLoadBenchObjects = 10000;

struct BenchReference
{
    int32_t m_FileID = 0;
    int64_t m_PathID = 0;
    static const char* GetTypeName() { return "PPtr<Object>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FileID, "m_FileID", kMetaFlagHidden);
        transfer.Transfer(m_PathID, "m_PathID", kMetaFlagHidden);
    }
};

struct BenchAssetInfo
{
    int32_t preloadIndex = 0;
    int32_t preloadSize = 0;
    BenchReference asset;
    static const char* GetTypeName() { return "AssetInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(preloadIndex, "preloadIndex");
        transfer.Transfer(preloadSize, "preloadSize");
        transfer.Transfer(asset, "asset");
    }
};

struct BenchEntry
{
    InlineString first;
    BenchAssetInfo second;
    static const char* GetTypeName() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// The bundle's stored form written without type trees, in the plain layout of version 3.
struct BenchStoredBundle
{
    InlineString m_Name;
    dynamic_array<BenchReference> m_PreloadTable{kMemTempAlloc};
    dynamic_array<BenchEntry> m_Container{kMemTempAlloc};
    BenchAssetInfo m_MainAsset;
    uint32_t m_RuntimeCompatibility = 1;
    InlineString m_AssetBundleName;
    dynamic_array<InlineString> m_Dependencies{kMemTempAlloc};
    bool m_IsStreamedSceneAssetBundle = false;
    static const char* GetTypeName() { return "AssetBundle"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_PreloadTable, "m_PreloadTable");
        transfer.Transfer(m_Container, "m_Container");
        transfer.Transfer(m_MainAsset, "m_MainAsset");
        transfer.Transfer(m_RuntimeCompatibility, "m_RuntimeCompatibility");
        transfer.Transfer(m_AssetBundleName, "m_AssetBundleName");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        transfer.Transfer(m_IsStreamedSceneAssetBundle, "m_IsStreamedSceneAssetBundle");
        transfer.Align();
    }
};

void RegisterLoadBenchClasses()
{
    AssetBundle::InstallClassHooks();
    RegisterCoreClasses();
    GetTypeRegistry()->InitializeAllTypes();
}

struct LoadBenchFiles
{
    std::string folder;
    std::string serializedFile;
    std::string bundleFile;
};

const LoadBenchFiles& GetLoadBenchFiles()
{
    static LoadBenchFiles files;
    if (!files.folder.empty())
        return files;
    PersistentBenchSupport::StartPersistentBenchEngine(&RegisterLoadBenchClasses);
    CreateAssetBundleManager();
    char pattern[] = "/tmp/zanth-bundle-bench-XXXXXX";
    files.folder = mkdtemp(pattern);
    SerializedFileWriter writer;
    writer.SetTypeTreesEnabled(false);
    BenchStoredBundle stored;
    stored.m_Name = "bench";
    stored.m_AssetBundleName = "bench";
    const int type = writer.AddType(g_TextAssetClassRecord.classID, nullptr);
    // Keys in the stored (map) order: sorted, as the engine's writer emits them.
    std::vector<std::string> keys;
    for (int i = 0; i < kLoadBenchObjects; ++i)
        keys.push_back("assets/bench/asset" + std::to_string(100000 + i) + ".txt");
    for (int i = 0; i < kLoadBenchObjects; ++i)
    {
        const uint32_t bytes[2] = {0, 0};
        writer.AddRawObject(i + 2, type, bytes, sizeof(bytes));
        stored.m_PreloadTable.push_back(BenchReference{0, i + 2});
        BenchEntry entry;
        entry.first = keys[i].c_str();
        entry.second.preloadIndex = i;
        entry.second.preloadSize = 1;
        entry.second.asset.m_PathID = i + 2;
        stored.m_Container.push_back(entry);
    }
    writer.AddObject(1, g_AssetBundleClassRecord.classID, stored);
    // Without build settings the build's class hashes are zero: the file's are written so.
    for (int i = 0; i < writer.GetTypeCount(); ++i)
    {
        writer.GetType(i).hashFromTree = false;
        writer.GetType(i).typeHash = Hash128();
    }
    dynamic_array<uint8_t> file(kMemTempAlloc);
    writer.WriteToBuffer(file);
    files.serializedFile = files.folder + "/CAB-bench";
    writer.WriteToPath(files.serializedFile.c_str());
    ArchiveWriter archive;
    archive.AddNode("CAB-bench", kStorageNodeSerializedFile, file.data(), file.size());
    files.bundleFile = files.folder + "/bench.bundle";
    archive.WriteToPath(files.bundleFile);
    return files;
}

void BM_LoadUncompressedBundle(benchmark::State& state)
{
    const LoadBenchFiles& files = GetLoadBenchFiles();
    for (auto _ : state)
    {
        AssetBundle* bundle = LoadAssetBundleFromFile(files.bundleFile.c_str(), 0, 0);
        if (bundle == nullptr)
        {
            state.SkipWithError("the bundle did not load");
            break;
        }
        state.PauseTiming();
        UnloadAssetBundle(bundle, true);
        DestroyObjectNow(bundle);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadUncompressedBundle)->Unit(benchmark::kMillisecond);

void BM_LoadUncompressedBundleAnchor(benchmark::State& state)
{
    const LoadBenchFiles& files = GetLoadBenchFiles();
    PersistentObjectManager* manager = GetPersistentObjectManager();
    const std::string name = "bench-anchor/CAB-bench";
    for (auto _ : state)
    {
        if (!manager->LoadStream(name, files.serializedFile, 0, 0, -1))
        {
            state.SkipWithError("the file did not load");
            break;
        }
        state.PauseTiming();
        manager->UnloadStream(name, true);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadUncompressedBundleAnchor)->Unit(benchmark::kMillisecond);
} // namespace
