// The cache lives under the user cache folder, which a process computes once: the Caching tests run
// in a fresh process of this program whose XDG_CACHE_HOME names a new folder, with the scripting
// runtime and the bindings up as in every test of this program.

#include "Runtime/AssetBundles/Cache/AssetBundleCache.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/Testing/FileTestSupport.h"
#include "Runtime/AssetBundles/Bindings/Testing/AssetBundleBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

bool Caching_CUSTOM_INTERNAL_CALL_IsVersionCached(ScriptingObject* url, const Hash128* version);
bool Caching_CUSTOM_INTERNAL_CALL_MarkAsUsed(ScriptingObject* url, const Hash128* version);

using namespace ObjectBindingTestSupport;

namespace
{
const char* const kCachingChildVariable = "ZANTH_CACHING_BINDINGS_CHILD";
const char* const kCachingScripts = "CachingBindingScripts";
const char* const kHeroURL = "http://host/bundles/hero.bundle";

bool FolderExists(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string CachingLines(std::initializer_list<std::string> lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

std::string CallCaching(const char* method)
{
    return CallTestString(kCachingScripts, method, 0, [](ManagedArgumentList&) {});
}

std::string CleanNamed(const char* name)
{
    return CallTestString(kCachingScripts, "CleanNamed", 1, [&](ManagedArgumentList& arguments) {
        arguments.AddObject(name != nullptr ? ScriptingStringNew(name) : nullptr);
    });
}

// The cache's clock in the cases' process, fixed: the prepared entry's last use lies a thousand
// seconds before it, recent enough not to have expired, and a use marks exactly this second.
constexpr int64_t kCachingNow = 1700000000;
int64_t CachingNow()
{
    return kCachingNow;
}
int64_t LastUse()
{
    return kCachingNow - 1000;
}
std::string InfoText()
{
    return "-1\n" + std::to_string(LastUse()) + "\n1\n__data\n";
}
// What the entry's two files hold.
std::string EntryBytes()
{
    return std::to_string(InfoText().size() + 100);
}

// The cache's own folder with one entry of the hero bundle at version zero: its information file and
// 100 data bytes; and an empty cache "other".
std::string PrepareCacheFolders()
{
    const std::string root = GetCacheRootPath(std::string(), false);
    const std::string current = root + "/" + GetDefaultCacheName();
    const std::string entry = current + "/" + GetCacheEntryFolderName(kHeroURL, Hash128());
    EXPECT_TRUE(MakeDirectoryTree(entry));
    filetest::WriteFileForTest(entry + "/__info", InfoText());
    filetest::WriteFileForTest(entry + "/__data", std::string(100, 'd'));
    EXPECT_TRUE(MakeDirectoryTree(root + "/other"));
    return entry;
}

class CachingBindingsChild : public ObjectBindingTest
{
protected:
    void SetUp() override
    {
        if (getenv(kCachingChildVariable) == nullptr)
            GTEST_SKIP() << "runs in a process of its own";
        SetCacheClock(&CachingNow);
        ObjectBindingTest::SetUp();
    }
};

TEST_F(CachingBindingsChild, TheCurrentCacheAnswersItsFiguresAndSettingsAndClampsItsDelay)
{
    PrepareCacheFolders();
    GetCachingManager().GetCurrentCache().WaitForIndex();
    LogCapture capture;
    EXPECT_EQ(CachingLines({"ready=True", "enabled=True compressionEnabled=True", "maximum=9223372036854775807",
                            "occupied=" + EntryBytes() + " used=" + EntryBytes(),
                            "free=" + std::to_string(INT64_MAX - std::stoll(EntryBytes())) +
                                " available=" + std::to_string(INT64_MAX - std::stoll(EntryBytes())),
                            "below: maximum=100 free=0 available=0 occupied=" + EntryBytes(), "equal: free=0",
                            "above: free=10 available=10", "delay=12960000", "too long: delay=12960000",
                            "short: delay=100", "cleared: enabled=False compressionEnabled=False",
                            "set: enabled=True compressionEnabled=True", "version=-1 -1", "delete=False False"}),
              CallCaching("Figures"));
    ASSERT_EQ(1u, capture.Entries().size());
    EXPECT_EQ("Cache expiration may not be higher then 12960000", capture.Entries()[0].message);

    // Versions name their entries by the URL's file name and the version.
    Hash128 zero;
    Hash128 other;
    other.hashData.bytes[3] = 7;
    EXPECT_TRUE(Caching_CUSTOM_INTERNAL_CALL_IsVersionCached(ScriptingStringNew(kHeroURL), &zero));
    EXPECT_TRUE(Caching_CUSTOM_INTERNAL_CALL_IsVersionCached(ScriptingStringNew("https://elsewhere/hero.bundle?x=1"), &zero));
    EXPECT_FALSE(Caching_CUSTOM_INTERNAL_CALL_IsVersionCached(ScriptingStringNew(kHeroURL), &other));
    EXPECT_FALSE(Caching_CUSTOM_INTERNAL_CALL_IsVersionCached(nullptr, &zero));
    EXPECT_FALSE(Caching_CUSTOM_INTERNAL_CALL_MarkAsUsed(ScriptingStringNew(kHeroURL), &other));
    EXPECT_TRUE(Caching_CUSTOM_INTERNAL_CALL_MarkAsUsed(ScriptingStringNew(kHeroURL), &zero));
    // The same through the public members: the Hash128 reaches the binding by reference as the native hash.
    EXPECT_EQ(CachingLines({"zero cached=True", "other cached=False", "other marked=False", "zero marked=True"}),
              CallTestString(kCachingScripts, "Versions", 1, [](ManagedArgumentList& arguments) {
                  arguments.AddObject(ScriptingStringNew(kHeroURL));
              }));
    // A version whose second word is 7 names its own entry.
    Hash128 seven;
    seven.hashData.u32[1] = 7;
    const std::string sevenEntry =
        GetCacheRootPath(GetDefaultCacheName() + "/" + GetCacheEntryFolderName(kHeroURL, seven), false);
    EXPECT_TRUE(MakeDirectoryTree(sevenEntry));
    filetest::WriteFileForTest(sevenEntry + "/__info", InfoText());
    EXPECT_EQ(CachingLines({"zero cached=True", "other cached=True", "other marked=True", "zero marked=True"}),
              CallTestString(kCachingScripts, "Versions", 1, [](ManagedArgumentList& arguments) {
                  arguments.AddObject(ScriptingStringNew(kHeroURL));
              }));
    // The next case counts the cache's entries: this one goes again.
    EXPECT_EQ(0, unlink((sevenEntry + "/__info").c_str()));
    EXPECT_EQ(0, rmdir(sevenEntry.c_str()));
    const std::string info = filetest::ReadFileForTest(
        GetCacheRootPath(GetDefaultCacheName() + "/" + GetCacheEntryFolderName(kHeroURL, zero) + "/__info", false));
    EXPECT_EQ(std::string::npos, info.find("\n" + std::to_string(LastUse()) + "\n")) << "marking as used stores the time of use: " << info;
    EXPECT_NE(std::string::npos, info.find("\n" + std::to_string(kCachingNow) + "\n")) << info;
}

TEST_F(CachingBindingsChild, TheIndexListsEveryCacheAndCleaningRefusesUnsafeNames)
{
    const std::string entry = PrepareCacheFolders();
    GetCachingManager().GetCurrentCache().WaitForIndex();
    // The list's own scans end before the index is read, so that its figures are final.
    std::vector<std::string> expected;
    for (Cache* cache : GetCacheList())
    {
        cache->WaitForIndex();
        expected.push_back(cache->GetName() + ":" + std::to_string(cache->GetBytesUsed()) + ":" +
                           std::to_string(static_cast<int32_t>(cache->GetExpirationTime())));
    }
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(2u, expected.size());
    EXPECT_EQ("other:0:", expected[0].substr(0, expected[0].rfind(':') + 1));
    EXPECT_EQ(GetDefaultCacheName() + ":" + EntryBytes() + ":", expected[1].substr(0, expected[1].rfind(':') + 1));
    EXPECT_EQ(expected[0] + "\n" + expected[1], CallCaching("Index"));

    const std::string root = GetCacheRootPath(std::string(), false);
    struct Case
    {
        const char* name;
        const char* result;
    };
    const Case refused[] = {{"..", "False"}, {".", "False"}, {"", "False"}, {nullptr, "False"}, {"other/..", "False"}};
    for (const Case& c : refused)
        EXPECT_EQ(c.result, CleanNamed(c.name)) << (c.name != nullptr ? c.name : "(null)");
    EXPECT_TRUE(FolderExists(root + "/other"));
    EXPECT_EQ("True", CleanNamed("other"));
    EXPECT_FALSE(FolderExists(root + "/other"));
    EXPECT_EQ("True", CleanNamed("never-made"));
    // The list was discarded and is built again without the deleted cache (its scans start anew, so
    // the bytes counted are not final yet).
    EXPECT_EQ(0u, CallCaching("Index").find(GetDefaultCacheName() + ":"));
    EXPECT_EQ(std::string::npos, CallCaching("Index").find("other:"));

    EXPECT_EQ("True", CallCaching("Clean"));
    EXPECT_FALSE(FolderExists(entry));
    EXPECT_EQ(0, GetCachingManager().GetCurrentCache().GetBytesUsed());
}

// The parent: both cases above in a fresh process with a cache home of their own.
TEST(CachingBindings, RunInAProcessWithAFreshUserCacheFolder)
{
    if (getenv(kCachingChildVariable) != nullptr)
        GTEST_SKIP() << "the child runs the cases";
    filetest::TemporaryFolder home;
    ASSERT_FALSE(home.Path().empty());
    char outPath[] = "/tmp/zanth-caching-child-XXXXXX";
    const int outFile = mkstemp(outPath);
    ASSERT_GE(outFile, 0);
    fflush(stdout);
    fflush(stderr);
    const pid_t child = fork();
    if (child == 0)
    {
        dup2(outFile, STDOUT_FILENO);
        dup2(outFile, STDERR_FILENO);
        setenv("XDG_CACHE_HOME", home.Path().c_str(), 1);
        setenv(kCachingChildVariable, "1", 1);
        alarm(480);
        execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=CachingBindingsChild.*", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(outFile);
    int status = -1;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    const std::string output = filetest::ReadFileForTest(outPath);
    unlink(outPath);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(std::string::npos, output.find("[  PASSED  ] 2 tests.")) << output;
}
} // namespace
