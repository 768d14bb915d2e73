// The cache runs in child processes whose XDG_CACHE_HOME names a fresh folder: the user cache
// folder is computed once per process. A child reports each failed check as a "FAIL" line.

#include "Runtime/AssetBundles/Cache/AssetBundleCache.h"

#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/Testing/FileTestSupport.h"
#include "Runtime/Platform/Linux/UserFolders.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
#define CHILD_CHECK(condition)                                                                     \
    do                                                                                             \
    {                                                                                              \
        if (!(condition))                                                                          \
            printf("FAIL line %d: %s\n", __LINE__, #condition);                                    \
    } while (0)

// The second the cache takes for "now" in every case: fixed, so that an entry made a thousand
// seconds before it is exactly that old when the cache looks, however long the case takes.
constexpr int64_t kNow = 1700000000;
int64_t FixedNow()
{
    return kNow;
}

// Runs the body in a child whose cache home is a fresh folder and whose cache clock stands at kNow;
// the body's checks must all pass.
template<class Body>
void RunWithCacheHome(Body body)
{
    filetest::TemporaryFolder home;
    ChildProcessResult result = RunInChildProcess([&] {
        setenv("XDG_CACHE_HOME", home.Path().c_str(), 1);
        SetCacheClock(&FixedNow);
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        body(home.Path() + "/zanth3d");
        printf("DONE\n");
    });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(std::string::npos, result.standardOutput.find("FAIL")) << result.standardOutput;
    EXPECT_NE(std::string::npos, result.standardOutput.find("DONE")) << result.standardOutput << result.standardError;
}

void WriteText(const std::string& path, const std::string& text)
{
    filetest::WriteFileForTest(path, text);
}

// An entry folder with its information file (last use at the time) and a data file of the size.
std::string MakeEntry(const std::string& cacheFolder, const char* name, int64_t time, size_t dataSize)
{
    const std::string folder = cacheFolder + "/" + name;
    MakeDirectoryTree(folder);
    WriteText(folder + "/__info", "-1\n" + std::to_string(time) + "\n1\n__data\n");
    WriteText(folder + "/__data", std::string(dataSize, 'd'));
    return folder;
}

TEST(AssetBundleCacheNames, EntryNamesHashTheLastComponentWithoutQueryAndTheVersion)
{
    Hash128 zero;
    Hash128 version;
    for (int i = 0; i < 16; ++i)
        version.hashData.bytes[i] = static_cast<uint8_t>(i);
    // The SHA-1 texts of "hero.bundle" and of "hero.bundle" followed by the version's digits.
    EXPECT_EQ("705c2e8fff2dba71a085e36beca7fdee8ff41f9e",
              GetCacheEntryFolderName("https://cdn.example/a/b/hero.bundle?v=3&x=y", zero));
    EXPECT_EQ("705c2e8fff2dba71a085e36beca7fdee8ff41f9e", GetCacheEntryFolderName("http://other/hero.bundle", zero));
    EXPECT_EQ("705c2e8fff2dba71a085e36beca7fdee8ff41f9e", GetCacheEntryFolderName("hero.bundle", zero));
    EXPECT_EQ("62c80d4575e9e7dacd06ee6a1cff7b199a5f6358",
              GetCacheEntryFolderName("https://cdn.example/hero.bundle?v=3", version));
}

TEST(AssetBundleCacheNames, FolderNamesFollowTheSanitiserVariants)
{
    struct Case
    {
        const char* input;
        const char* legacy;
        const char* alnum;
        const char* fileName;
    };
    const Case cases[] = {{"A.B", "A._", "A_B", "A_B"},
                          {"Ab:c", "Ab:_", "Ab_c", "Ab_c"},
                          {"My Game!", "My Game!", "My Game_", "My Game!"},
                          {"x\xC3\xA9y", "x\xC3__", "x__y", "x\xC3\xA9y"}};
    for (const Case& c : cases)
    {
        std::string legacy = c.input;
        ReplaceNonAlnumCharsLegacy(legacy);
        std::string alnum = c.input;
        ReplaceNonAlnumChars(alnum);
        std::string fileName = c.input;
        ReplaceInvalidFileNameChars(fileName);
        EXPECT_EQ(c.legacy, legacy) << c.input;
        EXPECT_EQ(c.alnum, alnum) << c.input;
        EXPECT_EQ(c.fileName, fileName) << c.input;
    }
    // Without player settings both names are "unknown".
    EXPECT_EQ("unknown_unknown", MakeCacheFolderName(3));
}

TEST(AssetBundleCacheFiles, InformationFilesReadAsWritten)
{
    filetest::TemporaryFolder folder;
    CreateFileSystem();
    struct Case
    {
        const char* text;
        bool withNames;
        bool result;
        int64_t time;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"-1\n100\n1\n__data\n", true, true, 100, {"__data"}},
        {"-1\n100\n0\n", true, false, 100, {}},
        {"-1\n100\n0\n", false, true, 100, {}},
        {"1\n100\n1\n__data\n", true, false, 0, {}},
        {"-1\n100\n", false, false, 100, {}},
        {"-1\n\n4294967296\n\n2\na\nb\nc\n", true, true, 4294967296, {"a", "b"}},
        {"-1\n7\n3\na\nb\n", true, false, 7, {}},
        {"-1\n7\n-2\na\n", true, false, 7, {}},
        {"-1\nsoon\n0\nx\n", true, true, 0, {}},
    };
    for (const Case& c : cases)
    {
        WriteText(folder / "__info", c.text);
        int64_t time = 0;
        std::vector<std::string> names;
        EXPECT_EQ(c.result, CacheFolder::ReadInfoFile(folder.Path(), &time, c.withNames ? &names : nullptr)) << c.text;
        EXPECT_EQ(c.time, time) << c.text;
        if (c.result)
        {
            EXPECT_EQ(c.names, names) << c.text;
        }
    }
    EXPECT_FALSE(CacheFolder::ReadInfoFile(folder / "missing", nullptr, nullptr));

    // Written and read back, with a time past 2038.
    const size_t written = CacheFolder::WriteInfoFile(folder.Path(), {"__data"}, 4102444800);
    EXPECT_EQ(strlen("-1\n4102444800\n1\n__data\n"), written);
    EXPECT_EQ("-1\n4102444800\n1\n__data\n", filetest::ReadFileForTest(folder / "__info"));
    DestroyFileSystem();
}

TEST(AssetBundleCache, TheExpirationDelayIsClampedAndTheBoundaryEntryIsKept)
{
    RunWithCacheHome([](const std::string& root) {
        Cache cache;
        cache.Init("game", false);
        {
            LogCapture log;
            cache.SetExpirationDelay(20000000);
            CHILD_CHECK(cache.GetExpirationDelay() == 12960000);
            CHILD_CHECK(log.Count("Cache expiration may not be higher then 12960000") == 1);
            cache.SetExpirationDelay(-5);
            CHILD_CHECK(cache.GetExpirationDelay() == -5);
        }
        cache.SetExpirationDelay(1000);
        // At the boundary: an entry exactly the delay old stays, one a second older goes.
        const std::string kept = MakeEntry(root + "/game", "kept", kNow - 1000, 10);
        const std::string expired = MakeEntry(root + "/game", "expired", kNow - 1001, 20);
        const std::string timeless = MakeEntry(root + "/game", "timeless", 0, 30);
        // The first second after the epoch is a time like any other, long expired.
        const std::string firstSecond = MakeEntry(root + "/game", "firstsecond", 1, 40);
        cache.AddEntry(kept, 10);
        cache.AddEntry(expired, 20);
        cache.AddEntry(timeless, 30);
        cache.AddEntry(firstSecond, 40);
        CHILD_CHECK(DirectoryExists(kept));
        CHILD_CHECK(!DirectoryExists(expired));
        CHILD_CHECK(!DirectoryExists(firstSecond));
        std::vector<Cache::Entry> entries = cache.GetEntries();
        CHILD_CHECK(entries.size() == 2);
        CHILD_CHECK(entries.size() == 2 && entries[0].folder == timeless && entries[1].folder == kept);
        CHILD_CHECK(cache.GetBytesUsed() == 40);
    });
}

TEST(AssetBundleCache, EvictionTakesTheOldestUnlockedEntriesAndLocksAreNotCounted)
{
    RunWithCacheHome([](const std::string& root) {
        Cache cache;
        cache.Init("game", false);
        const int64_t now = kNow;
        const std::string oldest = MakeEntry(root + "/game", "a", now - 30, 100);
        const std::string middle = MakeEntry(root + "/game", "b", now - 20, 100);
        const std::string newest = MakeEntry(root + "/game", "c", now - 10, 100);
        for (const std::string& folder : {newest, oldest, middle})
            cache.AddEntry(folder, 100);
        cache.SetMaximumDiskSpace(300);

        // Every entry locked by this process: nothing can go.
        for (const std::string& folder : {oldest, middle, newest})
            cache.LockFolder(folder);
        CHILD_CHECK(!cache.MakeRoom(50));
        CHILD_CHECK(DirectoryExists(oldest) && DirectoryExists(middle) && DirectoryExists(newest));
        CHILD_CHECK(cache.GetBytesUsed() == 300);

        // Two locks of one folder are one: the first unlock removes the lock file.
        cache.LockFolder(oldest);
        cache.UnlockFolder(oldest);
        CHILD_CHECK(!FileExists(oldest + "/__lock"));
        CHILD_CHECK(!cache.IsFolderLockedHere(oldest));
        cache.UnlockFolder(middle);
        CHILD_CHECK(cache.MakeRoom(150));
        CHILD_CHECK(!DirectoryExists(oldest) && !DirectoryExists(middle) && DirectoryExists(newest));
        CHILD_CHECK(cache.GetBytesUsed() == 100);
        CHILD_CHECK(FileExists(newest + "/__lock"));
    });
}

TEST(AssetBundleCache, TheSpaceFreeIsTheBudgetLeftUnlessTheDiskHasLess)
{
    RunWithCacheHome([](const std::string& root) {
        Cache cache;
        cache.Init("game", false);
        cache.AddEntry(MakeEntry(root + "/game", "a", kNow, 100), 100);
        // Budgets far below any disk's free space: what is left of the budget, none once it is spent.
        cache.SetMaximumDiskSpace(300);
        CHILD_CHECK(cache.GetSpaceFree() == 200);
        cache.SetMaximumDiskSpace(100);
        CHILD_CHECK(cache.GetSpaceFree() == 0);
        cache.SetMaximumDiskSpace(50);
        CHILD_CHECK(cache.GetSpaceFree() == 0);
        // A budget no disk holds: the disk's free space caps it.
        const int64_t unbounded = INT64_MAX;
        cache.SetMaximumDiskSpace(unbounded);
        const int64_t free = cache.GetSpaceFree();
        CHILD_CHECK(free > 0);
        CHILD_CHECK(free < unbounded - 100);
    });
}

TEST(AssetBundleCache, AFolderAddedByTheIndexScanAndByALoadIsIndexedOnce)
{
    RunWithCacheHome([](const std::string& root) {
        const int64_t now = kNow;
        Cache cache;
        cache.Init("game", false);
        const std::string entry = MakeEntry(root + "/game", "a", now - 10, 100);
        cache.AddEntry(entry, 100);
        cache.AddEntry(entry, 100);
        CHILD_CHECK(cache.GetEntries().size() == 1);
        CHILD_CHECK(cache.GetBytesUsed() == 100);

        // A load's commit counts the folder as the scan does, its information file with its data.
        const uint32_t committed = static_cast<uint32_t>(CacheFolder::GetSize(entry));
        CHILD_CHECK(committed > 100);
        // The commit after the scan, then while it runs: whichever comes first, one entry.
        for (bool afterScan : {true, false})
        {
            Cache scanned;
            scanned.Init("game", true);
            if (afterScan)
                scanned.WaitForIndex();
            scanned.AddEntry(entry, committed);
            scanned.WaitForIndex();
            CHILD_CHECK(scanned.GetEntries().size() == 1);
            CHILD_CHECK(scanned.GetBytesUsed() == committed);
        }

        // Started again on another, empty cache with a scan: nothing of the first one's index stays.
        MakeDirectoryTree(root + "/other");
        cache.Init("other", true);
        cache.WaitForIndex();
        CHILD_CHECK(cache.GetEntries().empty());
        CHILD_CHECK(cache.GetBytesUsed() == 0);
    });
}

TEST(AssetBundleCache, AnotherProcessCannotEvictOrCleanAnEntryThisOneHoldsLocked)
{
    RunWithCacheHome([](const std::string& root) {
        Cache cache;
        cache.Init("game", false);
        const std::string entry = MakeEntry(root + "/game", "held", kNow - 50, 100);
        const std::string loose = MakeEntry(root + "/game", "loose", kNow - 40, 100);
        cache.AddEntry(entry, 100);
        cache.AddEntry(loose, 100);
        cache.LockFolder(entry);

        ChildProcessResult other = RunInChildProcess([&] {
            Cache second;
            second.Init("game", true);
            second.WaitForIndex();
            CHILD_CHECK(second.GetEntries().size() == 2);
            second.SetMaximumDiskSpace(200);
            CHILD_CHECK(!second.MakeRoom(200));
            CHILD_CHECK(!second.Clean());
            CHILD_CHECK(!DeleteCacheByName("game"));
            printf("OTHER DONE\n");
        });
        CHILD_CHECK(other.standardOutput.find("FAIL") == std::string::npos);
        CHILD_CHECK(other.standardOutput.find("OTHER DONE") != std::string::npos);
        if (other.standardOutput.find("FAIL") != std::string::npos)
            printf("%s", other.standardOutput.c_str());
        CHILD_CHECK(DirectoryExists(entry));
        CHILD_CHECK(!DirectoryExists(loose));
        cache.UnlockFolder(entry);
        CHILD_CHECK(DeleteCacheByName("game"));
        CHILD_CHECK(!DirectoryExists(root + "/game"));
    });
}

TEST(AssetBundleCache, DeletionsStayInsideTheRootAndRemoveLinksNotTheirTargets)
{
    RunWithCacheHome([](const std::string& root) {
        filetest::TemporaryFolder outside;
        WriteText(outside / "keep.txt", "outside the cache");
        MakeEntry(root + "/game", "e", kNow, 10);
        symlink(outside.Path().c_str(), (root + "/game/e/link").c_str());
        for (const char* name : {"", ".", "..", "../x", "game/e", "/tmp"})
            CHILD_CHECK(!DeleteCacheByName(name));
        CHILD_CHECK(DirectoryExists(root + "/game/e"));
        CHILD_CHECK(DeleteCacheByName("game"));
        CHILD_CHECK(!PathExists(root + "/game"));
        CHILD_CHECK(FileExists(outside / "keep.txt"));
        CHILD_CHECK(DeleteCacheByName("never-made"));
    });
}

TEST(AssetBundleCache, TheTempFolderKeepsLockedStagingFoldersOnlyAndExpiredCachesGoAtInitialisation)
{
    RunWithCacheHome([](const std::string& root) {
        const std::string staging = GetCacheTempFolder();
        CHILD_CHECK(staging.rfind(root + "/Temp/", 0) == 0 && staging.size() == root.size() + 6 + 32);
        const std::string unlocked = GetCacheTempFolder();
        // A lock file that no one holds, as a process that ended without cleaning up leaves it.
        WriteText(unlocked + "/__lock", "");
        WriteText(root + "/Temp/stray-file", "x");
        Cache holder;
        holder.Init("holder", false);
        holder.LockFolder(staging);

        const int64_t now = kNow;
        MakeDirectoryTree(root + "/old");
        WriteText(root + "/old/__info", std::to_string(now - 10) + "\n1\n0\n");
        MakeDirectoryTree(root + "/fresh");
        WriteText(root + "/fresh/__info", std::to_string(now + 1000) + "\n1\n0\n");

        CachingManager& manager = GetCachingManager();
        CHILD_CHECK(manager.m_Enabled && manager.m_CompressionEnabled);
        CHILD_CHECK(manager.GetCurrentCache().GetName() == "unknown_unknown");
        CHILD_CHECK(DirectoryExists(staging));
        CHILD_CHECK(!DirectoryExists(unlocked));
        CHILD_CHECK(!FileExists(root + "/Temp/stray-file"));
        CHILD_CHECK(!DirectoryExists(root + "/old"));
        CHILD_CHECK(DirectoryExists(root + "/fresh"));
        // Only folders are caches: neither "holder" nor the current cache has made one yet.
        std::vector<Cache*>& caches = GetCacheList();
        CHILD_CHECK(caches.size() == 1 && caches[0]->GetName() == "fresh");
        holder.UnlockFolder(staging);
        // The child ends with _exit, which runs no destructor: every index thread is joined here.
        manager.GetCurrentCache().WaitForIndex();
        for (Cache* cache : caches)
            cache->WaitForIndex();
    });
}

TEST(AssetBundleCache, DeletingACacheTheListIsScanningLeavesNothingOfIt)
{
    RunWithCacheHome([](const std::string& root) {
        const int64_t now = kNow;
        for (int round = 0; round < 8; ++round)
        {
            for (int i = 0; i < 100; ++i)
                MakeEntry(root + "/game", ("entry" + std::to_string(i)).c_str(), now - 100, 10);
            // The list's copy of the cache starts its index scan, which writes the cache's
            // information file when it ends.
            CHILD_CHECK(!GetCacheList().empty());
            CHILD_CHECK(DeleteCacheByName("game"));
            CHILD_CHECK(!DirectoryExists(root + "/game"));
        }
    });
}

TEST(AssetBundleCache, VersionQueriesReadAndTouchTheEntry)
{
    RunWithCacheHome([](const std::string& root) {
        Hash128 version;
        version.hashData.bytes[3] = 9;
        Cache& cache = GetCachingManager().GetCurrentCache();
        cache.WaitForIndex();
        const std::string name = GetCacheEntryFolderName("http://host/level.bundle", version);
        CHILD_CHECK(!IsVersionCached("http://host/level.bundle", version));
        CHILD_CHECK(!MarkAsUsed("http://host/level.bundle", version));
        const std::string folder = MakeEntry(root + "/unknown_unknown", name.c_str(), kNow - 100, 10);
        cache.AddEntry(folder, 10);
        CHILD_CHECK(IsVersionCached("http://elsewhere/level.bundle?x=1", version));
        CHILD_CHECK(!IsVersionCached("http://host/level.bundle", Hash128()));
        CHILD_CHECK(MarkAsUsed("http://host/level.bundle", version));
        int64_t touched = 0;
        std::vector<std::string> names;
        CHILD_CHECK(CacheFolder::ReadInfoFile(folder, &touched, &names));
        // The use is written at the cache's now, a hundred seconds after the last.
        CHILD_CHECK(touched == kNow && names == std::vector<std::string>{"__data"});
    });
}
} // namespace
