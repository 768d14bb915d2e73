#pragma once
// WWWCached: the download behind a script's request for an asset bundle with a version hash. It
// looks the bundle up in the bundle cache and downloads it (through an inner WWWCurl) only when the
// cache cannot serve it; a download that stores its bundle into the cache is followed by a second
// lookup, so that the bundle always comes from the cache when caching works. It offers the bundle
// only: its raw-data operations refuse with "WWWCached data can only be accessed using the
// assetBundle property!".
//
// It has no thread of its own: a state machine advances whenever somebody asks whether it is done
// (IsTransferDone), on the main thread, which is also where waiting and cancelling run.

#include "Runtime/Web/WWW.h"

#include <cstdint>

class AssetBundle;
class AssetBundleLoadFromCacheOperation;

class WWWCached final : public WWW
{
public:
    // Starts the cache lookup, or the download at once when caching is disabled.
    WWWCached(const char* url, const Hash128& versionHash, uint32_t crc);
    ~WWWCached() override;

    const uint8_t* WaitAndGetData() override;
    const uint8_t* GetDataSoFar() override;
    uint32_t WaitAndGetSize() override;
    uint32_t GetSizeSoFar() override;
    double GetSecondsRemaining() override;
    void LockData() override {}
    void UnlockData() override {}
    // Cancels the download, waits for a running lookup and unloads a bundle it found that nobody
    // was given; the request is finished afterwards. True when it was not finished yet.
    bool Cancel() override;
    float GetProgress() override;
    float GetUploadProgress() override { return 0.0f; }
    // Its own error, else the inner download's.
    const char* GetError() override;
    const char* GetUrl() override;
    bool CheckDataReady() override;
    void WaitUntilDone() override;
    int32_t GetKind() override { return kWWWKindCached; }
    void SetThreadPriority(int32_t priority) override;
    // One step of the state machine: whether the request is done.
    bool IsTransferDone() override;

    // Waits until done; the bundle of the inner download, else the one the lookup found; null for
    // none.
    AssetBundle* GetAssetBundle();

    // What the state machine is doing now (tests).
    bool IsReloadingFromCache() const { return m_ReloadingFromCache; }
    bool HasInnerDownload() const { return m_InnerDownload != nullptr; }
    bool HasCacheLookup() const { return m_CacheLookup != nullptr; }
    bool IsFinished() const { return m_Finished; }

private:
    void StartDownload(bool storeInCache);
    void StartLookup();
    void ReleaseInnerDownload();
    void ReleaseCacheLookup();
    void Finish(const char* error);
    // Integrates finished loads here until the lookup is done.
    void WaitForLookup();
    AssetBundle* LookupBundle() const;

    char* m_Url;
    bool m_ReloadingFromCache;
    bool m_Finished;
    WWW* m_InnerDownload;
    AssetBundleLoadFromCacheOperation* m_CacheLookup;
    bool m_BundleHandedOut;
};

// The download transport's cached download: a started WWWCached with one reference.
WWW* CreateWWWCached(const char* url, const Hash128& versionHash, uint32_t crc);

namespace WWWCachedMessages
{
constexpr const char* kStartingDownloadFormat = "starting www download: %s\n";
constexpr const char* kLoadingFromCacheFormat = "loading from cache: %s\n";
} // namespace WWWCachedMessages
