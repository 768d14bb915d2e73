// The cached download of a bundle against a server of the test on 127.0.0.1, over a bundle cache in
// a fresh folder: with caching off it downloads and never stores; with caching on the first request
// downloads into the cache and loads the bundle back from there, the next one (and a web request's
// bundle handler with the same version) is served by the cache alone; the raw data is never handed
// out. The rows run in a fresh run of this program (started by
// the test) whose XDG_CACHE_HOME names a new folder, since the user cache folder is computed once
// per process; the child reports each failed check as a "FAIL" line.

#include "Runtime/AssetBundles/Cache/AssetBundleCache.h"
#include "Runtime/AssetBundles/Loading/AssetBundleUnload.h"
#include "Runtime/AssetBundles/Manager/AssetBundle.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Web/Requests/DownloadHandler.h"
#include "Runtime/Web/Requests/Testing/WebRequestTestSupport.h"
#include "Runtime/Web/Requests/WWWCached.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
using namespace webtest;
using namespace WebRequestTestSupport;

#define CACHED_WWW_CHECK(condition)                                                                \
    do                                                                                             \
    {                                                                                              \
        if (!(condition))                                                                          \
            printf("FAIL line %d: %s\n", __LINE__, #condition);                                    \
    } while (0)

constexpr int32_t kCachedCrateValue = 55;

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// One request: what the console said, the progress once done, and the bundle's crate value (-1
// without a bundle). The bundle is unloaded afterwards, so that the next row may load it again.
struct CachedOutcome
{
    std::string console;
    float progress = 0.0f;
    int32_t crate = -1;
};

CachedOutcome FetchCached(const std::string& url, const Hash128& version)
{
    CachedOutcome outcome;
    ConsoleCapture console;
    WWW* www = CreateCachedWWW(url.c_str(), version, 0);
    CACHED_WWW_CHECK(www != nullptr);
    if (www == nullptr)
        return outcome;
    CACHED_WWW_CHECK(www->GetKind() == kWWWKindCached);
    CACHED_WWW_CHECK(PumpUntil([&] { return www->IsDone(); }));
    CACHED_WWW_CHECK(www->GetError() == nullptr);
    outcome.progress = www->GetProgress();
    {
        LogCapture log;
        CACHED_WWW_CHECK(www->WaitAndGetData() == nullptr);
        CACHED_WWW_CHECK(www->WaitAndGetSize() == 0);
        CACHED_WWW_CHECK(log.Count(WWWMessages::kCachedDataRead) == 2);
    }
    AssetBundle* bundle = GetWWWAssetBundle(*www);
    if (bundle != nullptr)
        outcome.crate = CrateValue(*bundle);
    www->Release();
    if (bundle != nullptr)
    {
        UnloadAssetBundle(bundle, true);
        DestroyObjectNow(bundle);
    }
    outcome.console = console.Output();
    return outcome;
}

void RunCachedRows(const std::string& url)
{
    Hash128 version;
    version.hashData.bytes[0] = 7;
    CachingManager& caching = GetCachingManager();
    caching.GetCurrentCache().WaitForIndex();
    const std::string downloading = "starting www download: " + url;
    const std::string reloading = "loading from cache: " + url;

    // Caching off: downloaded, the bundle from the download's stream, nothing stored.
    caching.m_Enabled = false;
    CachedOutcome off = FetchCached(url, version);
    CACHED_WWW_CHECK(off.crate == kCachedCrateValue);
    CACHED_WWW_CHECK(Contains(off.console, downloading));
    CACHED_WWW_CHECK(!Contains(off.console, reloading));
    CACHED_WWW_CHECK(!IsVersionCached(url, version));

    // Caching on, nothing cached yet: downloaded into the cache, then loaded back from it.
    caching.m_Enabled = true;
    CachedOutcome first = FetchCached(url, version);
    CACHED_WWW_CHECK(first.crate == kCachedCrateValue);
    CACHED_WWW_CHECK(Contains(first.console, downloading));
    CACHED_WWW_CHECK(Contains(first.console, reloading));
    CACHED_WWW_CHECK(first.progress == 1.0f);
    CACHED_WWW_CHECK(IsVersionCached(url, version));

    // Cached: no download at all.
    CachedOutcome cached = FetchCached(url, version);
    CACHED_WWW_CHECK(cached.crate == kCachedCrateValue);
    CACHED_WWW_CHECK(!Contains(cached.console, downloading));
    CACHED_WWW_CHECK(cached.progress == 1.0f);

    // Cancelled before it is done: it is done at once, and a second cancel finds nothing running.
    {
        ConsoleCapture console;
        WWW* www = CreateCachedWWW(url.c_str(), version, 0);
        CACHED_WWW_CHECK(www != nullptr);
        if (www != nullptr)
        {
            CACHED_WWW_CHECK(www->Cancel());
            CACHED_WWW_CHECK(www->IsDone());
            CACHED_WWW_CHECK(!www->Cancel());
            www->Release();
        }
    }

    // A bundle handler with the cached version: no transfer, the bundle made when first asked for.
    DownloadHandlerAssetBundle* handler = ZANTH_NEW(DownloadHandlerAssetBundle, kMemWebRequest)(url.c_str(), version, 0u);
    ZanthWebRequest* request = NewRequest(url, kWebRequestGET, handler);
    CACHED_WWW_CHECK(request != nullptr && SendAndWait(*request));
    if (request != nullptr)
    {
        CACHED_WWW_CHECK(request->GetState() == kWebRequestCompleted);
        CACHED_WWW_CHECK(handler->GetState() == DownloadHandlerAssetBundle::kStateLoaded);
        AssetBundle* bundle = handler->GetAssetBundle();
        CACHED_WWW_CHECK(bundle != nullptr && CrateValue(*bundle) == kCachedCrateValue);
        CACHED_WWW_CHECK(handler->GetState() == DownloadHandlerAssetBundle::kStateHandedOut);
        request->Release();
        if (bundle != nullptr)
        {
            UnloadAssetBundle(bundle, true);
            DestroyObjectNow(bundle);
        }
    }
    handler->Release();
    printf("DONE\n");
}

TEST(WWWCached, DownloadsWithoutTheCacheStoresAndReloadsWithItAndIsServedByItOnceCached)
{
    if (const char* url = getenv("ZANTH_WWW_CACHED_URL"))
    {
        RunCachedRows(url);
        return;
    }
    const std::vector<uint8_t> archive = MakeBundleArchive("cached", kCachedCrateValue);
    LocalHttpServer server([&](const HttpRequestRecord&) { return Reply(200, AsText(archive)); });
    const std::string url = server.Url("/bundles/cached.bundle");
    const std::string home = MakeTemporaryFolderForTest();
    ChildProcessResult result = RunInChildProcess([&] {
        setenv("XDG_CACHE_HOME", home.c_str(), 1);
        setenv("ZANTH_WWW_CACHED_URL", url.c_str(), 1);
        execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=WWWCached.*", "--gtest_brief=1",
              static_cast<char*>(nullptr));
        printf("FAIL: the test program could not be started again\n");
    });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(0, result.exitStatus) << result.standardOutput;
    EXPECT_FALSE(Contains(result.standardOutput, "FAIL")) << result.standardOutput;
    EXPECT_TRUE(Contains(result.standardOutput, "DONE")) << result.standardOutput << result.standardError;
    // The rows without the cache and with an empty one downloaded; the cached ones did not.
    EXPECT_EQ(2u, server.RequestCount());
}
} // namespace
