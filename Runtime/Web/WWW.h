#pragma once
// WWW: the legacy download object, one reference-counted request for one URL. Its transfer runs on
// a thread of its own while the main thread polls it and reads its data, as it arrives or after the
// transfer. Two implementations live with the web requests above (Runtime/Web/Requests): the plain
// download over the HTTP library and the cached download of an asset bundle through the bundle
// cache. This base holds what both share (the bundle stream an archive download feeds, the error
// text, the cache parameters, the thread priority, the response headers, the reference count) and
// the rules they share; the transport hook lets this low library make downloads without knowing them.
//
// Threads: the main thread creates, polls, reads and releases; the transfer thread writes the data,
// the headers, the progress and the error (the error text only under the error mutex). The count is
// atomic, so the last release may come from any thread and destroys the object there.

#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Utilities/Hash128.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <string>

class Object;

// Request headers by name; names compare byte for byte, so case variants are separate headers.
typedef std::map<std::string, std::string> WWWHeaders;

// GetKind: a plain download, or one made with a version hash whose data is read only as an asset
// bundle through the cache.
enum WWWKind : int32_t
{
    kWWWKindPlain = 0,
    kWWWKindCached = 2,
};

// What a download feeds the asset-bundle archive it receives into, as the download object sees it
// (the web stream of the web requests implements it). Reference counted; the download holds one.
class WWWBundleStream
{
public:
    // True once failed, or once the completed stream has been retired on the main thread.
    virtual bool IsDone() = 0;
    virtual bool HasFailed() = 0;
    // Why it failed; empty while it has not.
    virtual std::string GetErrorText() = 0;
    // Whether the stream was asked to write the bundle into the bundle cache.
    virtual bool WritesToCache() = 0;
    virtual void SetThreadPriority(int32_t priority) = 0;
    // Blocks until the last bytes have been processed (main thread).
    virtual void WaitUntilComplete() = 0;
    // Completes the load on the main thread; the loaded bundle's instance id, 0 for none.
    virtual int32_t GetAssetBundleID() = 0;
    virtual void Retain() = 0;
    virtual void Release() = 0;

protected:
    ~WWWBundleStream() {}
};

class WWW
{
public:
    // One reference, the creator's; thread priority 2, no error.
    WWW(bool storeInCache, const Hash128& versionHash, uint32_t crc);
    WWW(const WWW&) = delete;
    WWW& operator=(const WWW&) = delete;

    // --- The virtual operations, in slot order -----------------------------------------------------
    // Waits for the transfer, then the received bytes (null when none).
    virtual const uint8_t* WaitAndGetData() = 0;
    // The receive buffer at this moment; valid only between LockData and UnlockData, since the
    // transfer may move the buffer while it grows it.
    virtual const uint8_t* GetDataSoFar() = 0;
    virtual uint32_t WaitAndGetSize() = 0;
    virtual uint32_t GetSizeSoFar() = 0;
    // 0 once done, else the estimate of the seconds left (infinite while nothing arrived).
    virtual double GetSecondsRemaining() = 0;
    virtual void LockData() = 0;
    virtual void UnlockData() = 0;
    // Sets the cancelled error and stops a running transfer; true when one was running.
    virtual bool Cancel() = 0;
    // The bundle stream's done state when there is one, else IsTransferDone.
    virtual bool IsDone();
    virtual float GetProgress() = 0;
    virtual float GetUploadProgress() = 0;
    // The error text, or null while all is well. A failed bundle stream turns into the error (its
    // text, " URL: ", the URL) the first time it is asked. The text stays valid while the object
    // lives, even when a later error replaces it.
    virtual const char* GetError();
    virtual void SetError(const char* text);
    virtual const char* GetUrl() = 0;
    // A copy of the response header text.
    virtual std::string GetResponseHeaders();
    // True when the whole data may be read: no error, and done or a "file://" URL (any letter case);
    // otherwise false after logging why.
    virtual bool CheckDataReady();
    virtual void WaitUntilDone() = 0;
    virtual int32_t GetKind() = 0;
    virtual WWWBundleStream* GetBundleStream();
    // The bundle stream's answer when there is one, else the store-in-cache flag.
    virtual bool WritesToCache();
    virtual int32_t GetThreadPriority();
    virtual void SetThreadPriority(int32_t priority) = 0;
    // The object made from this download (an audio clip); named only, never owned.
    virtual Object* GetAttachedObject();
    virtual void SetAttachedObject(Object* object);
    virtual bool IsTransferDone() = 0;
    virtual ~WWW();

    // --- Reference counting ------------------------------------------------------------------------
    void Retain() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    // The decrement that reaches 0 destroys the object.
    void Release();
    int32_t GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_acquire); }

    bool GetStoreInCache() const { return m_StoreInCache; }
    const Hash128& GetVersionHash() const { return m_VersionHash; }
    uint32_t GetCRC() const { return m_CRC; }

protected:
    // The error text under the error mutex, for implementations whose rule starts elsewhere.
    const char* GetOwnErrorLocked();
    void SetOwnErrorLocked(const char* text);

    // The bundle stream (one reference held) and how far it has been fed; written on the transfer
    // thread under the implementation's data lock. The stream is published once it is whole
    // (release) and read without the lock (acquire): a reader calls into it at once.
    std::atomic<WWWBundleStream*> m_BundleStream;
    bool m_SignatureTested;
    uint32_t m_BytesFed;
    Object* m_AttachedObject;

    // Every error text set, the current one last (none, or an empty one, means no error). Texts are
    // never changed or freed before the object goes, so that a pointer GetError handed out stays
    // valid when a later error replaces it.
    std::deque<std::string> m_ErrorTexts;
    Mutex m_ErrorMutex;

    bool m_StoreInCache;
    Hash128 m_VersionHash;
    uint32_t m_CRC;
    int32_t m_ThreadPriority;
    std::string m_ResponseHeaders;

private:
    std::atomic<int32_t> m_ReferenceCount;
};

// The script's dispose of a download: without cancel the reference is dropped at once; with cancel
// a job of the main job pool cancels and then releases it, and the caller does not wait (a cached
// download, whose cancel waits for its cache lookup and unloads what it made, runs that job on the
// main thread). Without a job pool both happen at once. Null does nothing.
void ReleaseWWW(WWW* www, bool cancel);

// A new download with one reference, started, through the installed transport: the body with
// bodyLength bytes, or none with a negative length. Null without a transport.
WWW* CreateWWW(const char* url, const void* body, int32_t bodyLength, const WWWHeaders& headers,
               bool storeInCache = false, const Hash128& versionHash = Hash128(), uint32_t crc = 0);
// A new cached download (kind 2) of the bundle at the URL with that version and expected CRC; null
// as CreateWWW.
WWW* CreateCachedWWW(const char* url, const Hash128& versionHash, uint32_t crc);

// What makes downloads: installed by the web requests (and by tests); either entry may be null.
struct WWWTransport
{
    WWW* (*create)(const char* url, const void* body, int32_t bodyLength, const WWWHeaders& headers, bool storeInCache,
                   const Hash128& versionHash, uint32_t crc);
    WWW* (*createCached)(const char* url, const Hash128& versionHash, uint32_t crc);
};
// An all-null transport uninstalls.
void SetWWWTransport(const WWWTransport& transport);

// True when the text begins with the prefix, ASCII letters compared without case.
bool StartsWithIgnoringAsciiCase(const char* text, const char* prefix);

// The texts of the download object, kept together: logs and tools match them.
namespace WWWMessages
{
constexpr const char* kDownloadErrorFormat =
    "You are trying to load data from a www stream which had the following error when downloading.\n%s";
constexpr const char* kNotCompleted =
    "You are trying to load data from a www stream which has not completed the download yet.\nYou need to yield the "
    "download or wait until isDone returns true.";
constexpr const char* kCachedDataRead = "WWWCached data can only be accessed using the assetBundle property!";
constexpr const char* kBundleStreamErrorSeparator = " URL: ";
constexpr const char* kNoTransport = "WWW: no download transport is installed; the download cannot be made.";
} // namespace WWWMessages
