// Converting loads into the asset-bundle cache. Each test runs in a fresh run of this program
// (started by the test of the same name in AssetBundleCachingLoad) whose XDG_CACHE_HOME names a new
// folder: the user cache folder is computed once per process, and a fresh program starts its
// threads itself instead of inheriting a forked copy of this one's. The child's checks report as
// "FAIL" lines.

#include "Runtime/AssetBundles/Archive/ArchiveStorageReader.h"
#include "Runtime/AssetBundles/Cache/AssetBundleCache.h"
#include "Runtime/AssetBundles/Loading/AssetBundleLoadOperation.h"
#include "Runtime/AssetBundles/Loading/AssetBundleUnload.h"
#include "Runtime/AssetBundles/Manager/AssetBundleManager.h"
#include "Runtime/AssetBundles/Manager/Testing/AssetBundleTestFixtures.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/Testing/FileTestSupport.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Utilities/Crc32.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

namespace
{
using namespace AssetBundleTestFixtures;

#define CACHED_CHECK(condition)                                                                    \
    do                                                                                             \
    {                                                                                              \
        if (!(condition))                                                                          \
            printf("FAIL line %d: %s\n", __LINE__, #condition);                                    \
    } while (0)

const char* const kBundleURL = "https://cdn.example/bundles/props.bundle?token=1";

// The cache's clock in the cases' process: fixed, so that an entry written at it is exactly as old
// as the case says.
constexpr int64_t kBundleCacheNow = 1700000000;
int64_t BundleCacheNow()
{
    return kBundleCacheNow;
}

// Runs the body when this program is the child of the named test; otherwise starts that child.
template<class Body>
void RunWithBundleCacheHome(const char* testName, Body body)
{
    if (getenv("ZANTH_BUNDLE_CACHE_CHILD") != nullptr)
    {
        SetCacheClock(&BundleCacheNow);
        CreateAssetBundleManager();
        body(std::string(getenv("XDG_CACHE_HOME")) + "/zanth3d/unknown_unknown");
        DestroyAssetBundleManager();
        printf("DONE\n");
        return;
    }
    filetest::TemporaryFolder home;
    const std::string filter = std::string("--gtest_filter=AssetBundleCachingLoad.") + testName;
    ChildProcessResult result = RunInChildProcess([&] {
        setenv("XDG_CACHE_HOME", home.Path().c_str(), 1);
        setenv("ZANTH_BUNDLE_CACHE_CHILD", "1", 1);
        execl("/proc/self/exe", "/proc/self/exe", filter.c_str(), "--gtest_brief=1", static_cast<char*>(nullptr));
        printf("FAIL: the test program could not be started again\n");
    });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(0, result.exitStatus) << result.standardOutput;
    EXPECT_EQ(std::string::npos, result.standardOutput.find("FAIL")) << result.standardOutput;
    EXPECT_NE(std::string::npos, result.standardOutput.find("DONE")) << result.standardOutput << result.standardError;
}

// A streamed LZMA bundle, as downloads bring them: the bundle file, then a large resource node.
std::vector<uint8_t> MakeDownloadedBundle(uint32_t* crc)
{
    SerializedFileWriter writer;
    StoredAssetBundle stored;
    stored.m_Name = "props";
    stored.m_AssetBundleName = "props";
    stored.AddPreload(0, 5);
    stored.Add("assets/crate.prefab", 5, 0, 1);
    writer.AddObject(1, 142, stored);
    SerializedFileTestSupport::TestItem item(kMemTest, kCreateUnregistered);
    item.m_Value = 41;
    writer.AddObject(5, SerializedFileTestSupport::kTestItemClassID, item);
    dynamic_array<uint8_t> file(kMemTest);
    writer.WriteToBuffer(file);
    ArchiveWriter archive;
    archive.AddNode("CAB-props", kStorageNodeSerializedFile, file.data(), file.size());
    const std::vector<uint8_t> resource = MakeCompressibleArchiveTestData(300000, 7);
    archive.AddNode("CAB-props.resS", 0, resource.data(), resource.size());
    ArchiveWriterBlockRun run;
    run.kind = 1;
    run.streamed = true;
    archive.Options().runs = {run};
    std::vector<uint8_t> bytes = archive.Write();
    if (crc != nullptr)
        *crc = Crc32Finish(Crc32Update(Crc32Init(), archive.GetData().data(), archive.GetData().size()));
    return bytes;
}

// Fed in pieces to a threaded converting load that caches under the URL's entry.
AssetBundle* FeedDownload(const std::vector<uint8_t>& bytes, std::string* backingFolder = nullptr)
{
    AssetBundleLoadFromStreamOperation* operation =
        ZANTH_NEW(AssetBundleLoadFromStreamOperation, kMemTempAlloc)(kMemTempAlloc, kBundleURL);
    operation->SetThreadedConversion(true);
    operation->SetCacheFolderName(GetCacheEntryFolderName(kBundleURL, Hash128()));
    for (size_t offset = 0; offset < bytes.size(); offset += 7000)
    {
        const size_t piece = bytes.size() - offset < 7000 ? bytes.size() - offset : 7000;
        if (!operation->FeedData(bytes.data() + offset, piece))
            break;
    }
    operation->FinishConversion();
    if (backingFolder != nullptr)
        *backingFolder = operation->GetBackingFolder().c_str();
    operation->CompleteSynchronously();
    AssetBundle* bundle = operation->GetAssetBundle();
    operation->Release();
    return bundle;
}

AssetBundle* LookUp(uint32_t crc, int32_t* result)
{
    AssetBundleLoadFromCacheOperation* operation =
        ZANTH_NEW(AssetBundleLoadFromCacheOperation, kMemTempAlloc)(kMemTempAlloc, kBundleURL, Hash128());
    operation->SetExpectedCRC(crc);
    operation->LookupSynchronously();
    *result = operation->GetResult();
    AssetBundle* bundle = operation->GetAssetBundle();
    operation->Release();
    return bundle;
}

int32_t CrateValue(AssetBundle& bundle)
{
    AssetBundle::Range range = bundle.FindAssetRange("crate");
    Object* object = range.first != range.second ? ReadObjectByInstanceID(range.first->second.asset.instanceID) : nullptr;
    return object != nullptr ? static_cast<SerializedFileTestSupport::TestItem*>(object)->m_Value : -1;
}

void UnloadBundle(AssetBundle* bundle)
{
    UnloadAssetBundle(bundle, true);
    DestroyObjectNow(bundle);
}

// Runs only as the other process of the test below: whether a cache of the same folder that needs
// every byte of it takes the entry that test's bundle holds locked.
TEST(AssetBundleCachingLoadOther, ReportWhetherAFullCacheKeepsALockedEntry)
{
    if (getenv("ZANTH_BUNDLE_CACHE_OTHER") == nullptr)
        GTEST_SKIP() << "runs inside AssetBundleCachingLoad.AFedBundleLandsAsALockedLz4EntryThatOnlyItsUnloadReleases";
    // The same second as the process that made the entry: to the system's clock it may be expired.
    SetCacheClock(&BundleCacheNow);
    Cache second;
    second.Init("unknown_unknown", true);
    second.WaitForIndex();
    second.SetMaximumDiskSpace(second.GetBytesUsed());
    printf("other|%s\n", second.GetEntries().size() == 1 && !second.MakeRoom(1) ? "kept" : "evicted");
    fflush(stdout);
}

TEST(AssetBundleCachingLoad, AFedBundleLandsAsALockedLz4EntryThatOnlyItsUnloadReleases)
{
    RunWithBundleCacheHome("AFedBundleLandsAsALockedLz4EntryThatOnlyItsUnloadReleases", [](const std::string& cacheFolder) {
        const std::vector<uint8_t> bytes = MakeDownloadedBundle(nullptr);
        AssetBundle* bundle = FeedDownload(bytes);
        CACHED_CHECK(bundle != nullptr);
        if (bundle == nullptr)
            return;
        const std::string entry = cacheFolder + "/" + GetCacheEntryFolderName(kBundleURL, Hash128());
        CACHED_CHECK(std::string(bundle->m_BackingFolder.c_str()) == entry);
        CACHED_CHECK(bundle->m_BackingFolderIsCacheEntry);
        CACHED_CHECK(CrateValue(*bundle) == 41);
        std::vector<std::string> names;
        CACHED_CHECK(CacheFolder::ReadInfoFile(entry, nullptr, &names) && names == std::vector<std::string>{"__data"});
        CACHED_CHECK(FileEntry((entry + "/__lock").c_str()).IsLocked());
        // Recompressed in LZ4 chunks.
        ArchiveStorageReader* reader = ZANTH_NEW(ArchiveStorageReader, kMemFile)();
        CACHED_CHECK(reader->Initialize((entry + "/__data").c_str(), 0) == 0);
        bool allLz4 = !reader->GetBlocks().empty();
        for (const StorageBlock& block : reader->GetBlocks())
            allLz4 = allLz4 && (block.flags & 0x3F) == 2;
        CACHED_CHECK(allLz4);
        reader->Release();
        Cache& cache = GetCachingManager().GetCurrentCache();
        std::vector<Cache::Entry> indexed = cache.GetEntries();
        CACHED_CHECK(indexed.size() == 1 && indexed[0].folder == entry);
        // The index counts the entry's bytes: its info file and its data.
        CACHED_CHECK(indexed.size() == 1 && indexed[0].size == filetest::ReadFileForTest(entry + "/__info").size() +
                                                                   filetest::ReadFileForTest(entry + "/__data").size());

        // Another process that needs every byte of the cache cannot take the entry. It is a fresh
        // run too: its cache starts an index thread.
        ChildProcessResult other = RunInChildProcess([&] {
            setenv("ZANTH_BUNDLE_CACHE_OTHER", "1", 1);
            execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=AssetBundleCachingLoadOther.*", "--gtest_brief=1",
                  static_cast<char*>(nullptr));
            _exit(91);
        });
        CACHED_CHECK(other.standardOutput.find("other|kept\n") != std::string::npos);
        CACHED_CHECK(DirectoryExists(entry));

        UnloadAssetBundle(bundle, true);
        CACHED_CHECK(bundle->m_BackingFolder.empty() && !bundle->m_BackingFolderIsCacheEntry);
        DestroyObjectNow(bundle);
        CACHED_CHECK(!FileExists(entry + "/__lock"));
        CACHED_CHECK(!cache.IsFolderLockedHere(entry));
        CACHED_CHECK(FileExists(entry + "/__data"));

        // The next load of the URL comes from the entry, locked again.
        int32_t result = -1;
        AssetBundle* cached = LookUp(0, &result);
        CACHED_CHECK(cached != nullptr && result == kLoadResultNone);
        if (cached == nullptr)
            return;
        CACHED_CHECK(CrateValue(*cached) == 41);
        CACHED_CHECK(cached->m_BackingFolderIsCacheEntry && cache.IsFolderLockedHere(entry));
        UnloadBundle(cached);
        CACHED_CHECK(!cache.IsFolderLockedHere(entry));
    });
}

TEST(AssetBundleCachingLoad, ACacheWithoutRoomLoadsTheBundleFromMemoryAndAddsNothing)
{
    RunWithBundleCacheHome("ACacheWithoutRoomLoadsTheBundleFromMemoryAndAddsNothing", [](const std::string& cacheFolder) {
        Cache& cache = GetCachingManager().GetCurrentCache();
        cache.WaitForIndex();
        MakeDirectoryTree(cacheFolder + "/held");
        filetest::WriteFileForTest(cacheFolder + "/held/__info", "-1\n" + std::to_string(kBundleCacheNow) + "\n0\n");
        cache.AddEntry(cacheFolder + "/held", 1000);
        cache.LockFolder(cacheFolder + "/held");
        cache.SetMaximumDiskSpace(1000);

        LogCapture log;
        std::string folder;
        AssetBundle* bundle = FeedDownload(MakeDownloadedBundle(nullptr), &folder);
        CACHED_CHECK(log.Count("Not enough space in cache to write file.") == 1);
        CACHED_CHECK(bundle != nullptr);
        CACHED_CHECK(folder.rfind("mem:/CAB-props", 0) == 0);
        CACHED_CHECK(cache.GetEntries().size() == 1);
        CACHED_CHECK(!DirectoryExists(cacheFolder + "/" + GetCacheEntryFolderName(kBundleURL, Hash128())));
        if (bundle != nullptr)
        {
            CACHED_CHECK(!bundle->m_BackingFolderIsCacheEntry);
            CACHED_CHECK(CrateValue(*bundle) == 41);
            UnloadBundle(bundle);
        }
        CACHED_CHECK(!DirectoryExists(folder));
        cache.UnlockFolder(cacheFolder + "/held");
    });
}

TEST(AssetBundleCachingLoad, ADamagedEntryIsDeletedWhenACrcIsExpectedAndOpenedWhenNot)
{
    RunWithBundleCacheHome("ADamagedEntryIsDeletedWhenACrcIsExpectedAndOpenedWhenNot", [](const std::string& cacheFolder) {
        uint32_t crc = 0;
        const std::vector<uint8_t> bytes = MakeDownloadedBundle(&crc);
        const std::string entry = cacheFolder + "/" + GetCacheEntryFolderName(kBundleURL, Hash128());
        for (uint32_t expected : {crc, 0u})
        {
            AssetBundle* bundle = FeedDownload(bytes);
            CACHED_CHECK(bundle != nullptr);
            if (bundle == nullptr)
                return;
            UnloadBundle(bundle);
            // The middle of the last block belongs to the resource node, which no load reads.
            ArchiveStorageReader* reader = ZANTH_NEW(ArchiveStorageReader, kMemFile)();
            CACHED_CHECK(reader->Initialize((entry + "/__data").c_str(), 0) == 0);
            uint64_t position = reader->GetDataStart();
            const StorageBlockList& blocks = reader->GetBlocks();
            for (size_t i = 0; i + 1 < blocks.size(); ++i)
                position += blocks[i].compressedSize;
            position += blocks.empty() ? 0 : blocks.back().compressedSize / 2;
            reader->Release();
            std::string data = filetest::ReadFileForTest(entry + "/__data");
            for (uint64_t i = position; i < position + 16 && i < data.size(); ++i)
                data[i] = static_cast<char>(data[i] ^ 0x5A);
            filetest::WriteFileForTest(entry + "/__data", data);

            LogCapture log;
            int32_t result = -1;
            AssetBundle* cached = LookUp(expected, &result);
            CACHED_CHECK(result == kLoadResultNone);
            if (expected != 0)
            {
                CACHED_CHECK(cached == nullptr);
                CACHED_CHECK(!DirectoryExists(entry));
                CACHED_CHECK(log.Entries().empty());
            }
            else
            {
                CACHED_CHECK(cached != nullptr && CrateValue(*cached) == 41);
                if (cached != nullptr)
                    UnloadBundle(cached);
            }
        }
    });
}

// The lookup as a cached download starts it: on a background job, integrated by the preload manager.
// A cancelled operation is done at once; the wait is for its integration all the same.
AssetBundleLoadFromCacheOperation* StartCachedLookup(const char* url, bool cancelled = false)
{
    AssetBundleLoadFromCacheOperation* operation =
        ZANTH_NEW(AssetBundleLoadFromCacheOperation, kMemFile)(kMemFile, url, Hash128());
    if (cancelled)
        operation->Cancel();
    operation->StartLookup();
    testwait::Until([&] {
        if (operation->GetState() == AsyncOperation::kStateDone)
            return true;
        GetPreloadManager().UpdateLoading();
        return false;
    });
    return operation;
}

TEST(AssetBundleCachingLoad, ABackgroundLookupFindsTheEntryAndAMissEndsWithoutResult)
{
    RunWithBundleCacheHome("ABackgroundLookupFindsTheEntryAndAMissEndsWithoutResult", [](const std::string&) {
        AssetBundle* fed = FeedDownload(MakeDownloadedBundle(nullptr));
        CACHED_CHECK(fed != nullptr);
        if (fed == nullptr)
            return;
        UnloadBundle(fed);

        AssetBundleLoadFromCacheOperation* found = StartCachedLookup(kBundleURL);
        CACHED_CHECK(found->GetState() == AsyncOperation::kStateDone);
        AssetBundle* bundle = found->GetAssetBundle();
        CACHED_CHECK(bundle != nullptr && found->GetResult() == kLoadResultNone);
        found->Release();
        if (bundle != nullptr)
        {
            CACHED_CHECK(bundle->m_BackingFolderIsCacheEntry && CrateValue(*bundle) == 41);
            UnloadBundle(bundle);
        }

        AssetBundleLoadFromCacheOperation* missing = StartCachedLookup("https://cdn.example/other.bundle");
        CACHED_CHECK(missing->GetState() == AsyncOperation::kStateDone);
        CACHED_CHECK(missing->GetAssetBundle() == nullptr && missing->GetResult() == kLoadResultNone);
        missing->Release();
        GetPreloadManager().WaitForAllOperations();
    });
}

// A lookup cancelled before its background job runs ends with the cancel alone, silently, and
// leaves its entry as it was: not opened, not locked, not touched. Left alone, the same lookup
// opens the entry, locks it while its bundle lives and touches it.
TEST(AssetBundleCachingLoad, ACancelledLookupLeavesItsEntryUntouched)
{
    RunWithBundleCacheHome("ACancelledLookupLeavesItsEntryUntouched", [](const std::string& cacheFolder) {
        AssetBundle* fed = FeedDownload(MakeDownloadedBundle(nullptr));
        CACHED_CHECK(fed != nullptr);
        if (fed == nullptr)
            return;
        UnloadBundle(fed);
        const std::string entry = cacheFolder + "/" + GetCacheEntryFolderName(kBundleURL, Hash128());
        Cache& cache = GetCachingManager().GetCurrentCache();
        const int64_t longAgo = 1000;
        for (const bool cancelled : {true, false})
        {
            printf("%s\n", cancelled ? "cancelled" : "left alone");
            std::vector<std::string> names;
            CACHED_CHECK(CacheFolder::ReadInfoFile(entry, nullptr, &names));
            CACHED_CHECK(CacheFolder::WriteInfoFile(entry, names, longAgo) > 0);
            LogCapture log;
            AssetBundleLoadFromCacheOperation* lookup = StartCachedLookup(kBundleURL, cancelled);
            CACHED_CHECK(lookup->GetState() == AsyncOperation::kStateDone);
            CACHED_CHECK(lookup->GetResult() == (cancelled ? kLoadResultCancelled : kLoadResultNone));
            AssetBundle* bundle = lookup->GetAssetBundle();
            CACHED_CHECK(cancelled == (bundle == nullptr));
            CACHED_CHECK(cancelled != cache.IsFolderLockedHere(entry));
            int64_t touched = 0;
            CACHED_CHECK(CacheFolder::ReadInfoFile(entry, &touched, nullptr));
            CACHED_CHECK(cancelled == (touched == longAgo));
            CACHED_CHECK(log.Entries().empty());
            lookup->Release();
            if (bundle != nullptr)
                UnloadBundle(bundle);
            CACHED_CHECK(!cache.IsFolderLockedHere(entry));
        }
        GetPreloadManager().WaitForAllOperations();
    });
}
} // namespace
