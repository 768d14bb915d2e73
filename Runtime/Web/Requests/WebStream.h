#pragma once
// WebStream: the asset-bundle load a download feeds while it downloads. When a download's first
// bytes start an archive, the download makes a stream; every chunk the transfer thread receives goes
// to the stream's converting bundle load (Runtime/AssetBundles/Loading), which reads, decompresses
// and optionally writes the bundle into the bundle cache as the bytes arrive. The download answers
// its done state, its cache flag, its priority and its bundle through the stream while one exists.
//
// Every stream lives in one process-wide list (holding one reference), so that the main thread can
// retire completed streams once per frame (UpdateWebStreams, player-loop position 18) and streams
// whose download went away are still destroyed at process exit. One recursive mutex guards the list
// and every reference count. Init, Feed and GetExpectedSize run on the download thread; IsDone,
// IsCached, WaitUntilComplete, GetAssetBundleID and UpdateWebStreams on the main thread; Retain,
// Release and SetThreadPriority on either, SetThreadPriority under the download's data lock as Feed
// is: the load's converter, which takes the priority too, is made and deleted in Feed.

#include "Runtime/Web/WWW.h"

#include <atomic>
#include <cstdint>
#include <string>

class AssetBundleLoadFromStreamOperation;

struct WebStreamLink
{
    WebStreamLink* prev = nullptr;
    WebStreamLink* next = nullptr;
};

class WebStream final : public WWWBundleStream, private WebStreamLink
{
public:
    // A new stream (label "File") set up with Init, holding the list's reference; null when it cannot
    // be allocated.
    static WebStream* Create(const char* url, const Hash128& versionHash, uint32_t crc, bool useCache);

    // Makes the load operation for the URL (its cache entry named from the URL and hash when
    // useCache), then enters the list.
    void Init(const char* url, const Hash128& versionHash, uint32_t crc, bool useCache);

    void Retain() override;
    // The release that reaches 0 unlinks the stream and destroys it with its operation.
    void Release() override;

    // Passes a chunk on; with last, completes the data. A refused chunk or a failed completion marks
    // the stream failed (and, with last, complete).
    void Feed(const uint8_t* data, int32_t length, bool last);
    // The transfer ended without its last chunk (cancelled, or failed after the first bytes): the
    // stream fails and counts as complete, so that its done state and its waits end. Nothing happens
    // to a stream that is complete already.
    void Abandon(const char* reason);

    // Failed, or retired after it completed.
    bool IsDone() override;
    bool IsCached() const { return m_Cached.load(std::memory_order_acquire) != 0; }
    bool IsComplete() const { return m_Complete.load(std::memory_order_acquire) != 0; }
    bool IsFinished() const { return m_Finished.load(std::memory_order_acquire) != 0; }
    bool HasFailed() override { return m_Failed.load(std::memory_order_acquire) != 0; }
    std::string GetErrorText() override;
    // Asked to write the bundle into the cache (a cache entry was named at Init).
    bool WritesToCache() override { return m_UseCache; }
    // The archive's announced total size once its header arrived, else 0.
    uint64_t GetExpectedSize();
    void SetThreadPriority(int32_t priority) override;
    // The priority its load runs at; -1 once the load has been handed over (tests of the hand-over).
    int32_t GetThreadPriority() const;
    // Polls every millisecond until complete, then retires the stream when it qualifies.
    void WaitUntilComplete() override;
    // Completes the load on the main thread (waiting for the stream first) and answers the loaded
    // bundle's instance id; later calls answer the same id without touching the operation.
    int32_t GetAssetBundleID() override;

    // Only its last release (or the list's clean-up) destroys a stream.
    ~WebStream();

private:
    friend void UpdateWebStreams();
    friend void DestroyWebStreamList(void*);

    WebStream();

    // Under the list mutex: unlinks a linked stream and drops the list's reference; destroys it when
    // that was the last. Only a complete, unfailed stream that still has its operation qualifies.
    void Retire();
    void Destroy();
    bool IsLinked() const { return prev != nullptr; }

    int32_t m_RefCount;
    std::atomic<uint8_t> m_Finished;
    std::atomic<uint8_t> m_Complete;
    std::atomic<uint8_t> m_Failed;
    std::atomic<uint8_t> m_Cached;
    // Two references, both the stream's; null once handed over or destroyed.
    AssetBundleLoadFromStreamOperation* m_Operation;
    int32_t m_AssetBundleID;
    bool m_UseCache;
    // Written by the download thread before the failed flag is published.
    std::string m_FailureText;
};

// The per-frame sweep: retires every stream that completed without failing. Main thread.
void UpdateWebStreams();
// The list's runtime cleanup: drops the list's reference of every stream, unlinks those still held
// elsewhere (their holders' later releases destroy them) and frees the list.
void DestroyWebStreamList(void*);
