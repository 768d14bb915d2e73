// Bundle loading beside its anchors:
// - an uncompressed bundle whose serialized file holds 10,000 objects and the bundle object naming
//   each of them: LoadAssetBundleFromFile (open the archive, mount it, load the file as a stream,
//   read the bundle object and build its indexes, register it), beside LoadStream of the same
//   serialized file from disk; both by the wall clock, since the loads wait on threads of their own;
// - the conversion of a bundle of 1 MiB and of 8 MiB streamed as one LZMA block into LZ4 chunks of
//   128 KiB in the memory file system (fed in pieces of 128 KiB, converted on the feeding thread),
//   beside decoding the same stream with the SDK's decoder and compressing the bytes chunk by chunk
//   with LZ4. The two sizes show the cost growing with the bundle's size, not faster.

// goal BM_LoadUncompressedBundle <= 1.5 x BM_LoadUncompressedBundleAnchor
// goal BM_ConvertLzmaBundleToLz4/1048576 <= 1.5 x BM_ConvertLzmaBundleToLz4Anchor/1048576
// goal BM_ConvertLzmaBundleToLz4/8388608 <= 1.5 x BM_ConvertLzmaBundleToLz4Anchor/8388608

#include "Runtime/AssetBundles/Loading/AssetBundleLoadOperation.h"
#include "Runtime/AssetBundles/Loading/AssetBundleUnload.h"
#include "Runtime/AssetBundles/Manager/AssetBundle.h"
#include "Runtime/AssetBundles/Manager/AssetBundleManager.h"
#include "Runtime/AssetBundles/Manager/Testing/StoredAssetBundle.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/Persistent/Testing/PersistentBenchSupport.h"
#include "Tools/ArchiveWriter/ArchiveWriter.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <LzmaDec.h>
#include <benchmark/benchmark.h>
#include <lz4.h>

#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
const int kLoadBenchObjects = 10000;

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
    // The bundle's stored form without type trees, in the plain layout of version 3.
    AssetBundleTestFixtures::StoredAssetBundle stored;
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
        stored.AddPreload(0, i + 2);
        stored.Add(keys[i].c_str(), i + 2, i, 1);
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
BENCHMARK(BM_LoadUncompressedBundle)->Unit(benchmark::kMillisecond)->UseRealTime();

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
BENCHMARK(BM_LoadUncompressedBundleAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

const size_t kConversionBenchChunk = 131072;

struct ConversionBench
{
    std::vector<uint8_t> bundle;
    ArchiveWriterLayout layout;
    size_t streamLength = 0;
};

// One bundle per data size, built on first use.
const ConversionBench& GetConversionBench(size_t dataBytes)
{
    static std::map<size_t, ConversionBench> benches;
    ConversionBench& bench = benches[dataBytes];
    if (!bench.bundle.empty())
        return bench;
    GetLoadBenchFiles();
    ArchiveWriter archive;
    archive.AddNode("CAB-convert", kStorageNodeSerializedFile, "a small file in front of the data");
    const std::vector<uint8_t> data = MakeCompressibleArchiveTestData(dataBytes, 11);
    archive.AddNode("CAB-convert.resS", 0, data.data(), data.size());
    ArchiveWriterBlockRun run;
    run.kind = 1;
    run.streamed = true;
    archive.Options().runs = {run};
    bench.bundle = archive.Write();
    bench.layout = archive.GetLayout();
    bench.streamLength = archive.GetData().size();
    return bench;
}

void BM_ConvertLzmaBundleToLz4(benchmark::State& state)
{
    const ConversionBench& bench = GetConversionBench(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        AssetBundleLoadFromStreamOperation* operation =
            ZANTH_NEW(AssetBundleLoadFromStreamOperation, kMemTempAlloc)(kMemTempAlloc, "bench");
        // In the pieces a file conversion reads.
        bool fed = true;
        for (size_t offset = 0; offset < bench.bundle.size() && fed; offset += kConversionBenchChunk)
        {
            const size_t length = bench.bundle.size() - offset < kConversionBenchChunk ? bench.bundle.size() - offset
                                                                                        : kConversionBenchChunk;
            fed = operation->FeedData(bench.bundle.data() + offset, length);
        }
        if (!fed || !operation->FinishConversion())
            state.SkipWithError("the bundle did not convert");
        state.PauseTiming();
        operation->Release();
        operation->Release();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bench.streamLength));
}
BENCHMARK(BM_ConvertLzmaBundleToLz4)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

void* AllocateForConversionBench(void*, size_t size)
{
    return MallocWithLabel(size, 16, kMemFile, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}

void FreeForConversionBench(void*, void* address)
{
    FreeWithLabel(address, kMemFile);
}

void BM_ConvertLzmaBundleToLz4Anchor(benchmark::State& state)
{
    const ConversionBench& bench = GetConversionBench(static_cast<size_t>(state.range(0)));
    const ArchiveWriterBlock& block = bench.layout.blocks[0];
    const uint8_t* stored = bench.bundle.data() + block.storedPosition;
    std::vector<uint8_t> decoded(block.uncompressedSize);
    std::vector<char> compressed(LZ4_compressBound(static_cast<int>(kConversionBenchChunk)));
    ISzAlloc allocator = {AllocateForConversionBench, FreeForConversionBench};
    for (auto _ : state)
    {
        SizeT outputSize = decoded.size();
        SizeT codedSize = block.compressedSize - LZMA_PROPS_SIZE;
        ELzmaStatus status;
        if (LzmaDecode(decoded.data(), &outputSize, stored + LZMA_PROPS_SIZE, &codedSize, stored, LZMA_PROPS_SIZE,
                       LZMA_FINISH_ANY, &status, &allocator) != SZ_OK)
            state.SkipWithError("the stream did not decode");
        size_t total = 0;
        for (size_t offset = 0; offset < outputSize; offset += kConversionBenchChunk)
        {
            const size_t length = outputSize - offset < kConversionBenchChunk ? outputSize - offset : kConversionBenchChunk;
            total += LZ4_compress_default(reinterpret_cast<const char*>(decoded.data() + offset), compressed.data(),
                                          static_cast<int>(length), static_cast<int>(compressed.size()));
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bench.streamLength));
}
BENCHMARK(BM_ConvertLzmaBundleToLz4Anchor)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);
} // namespace
