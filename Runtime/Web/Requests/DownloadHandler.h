#pragma once
// Download handlers receive a web request's body while its transfer runs on a worker, tell the
// request how far they have got, and turn the body into what the script asked for: bytes or text
// (DownloadHandlerBuffer), a texture, an audio clip, an asset bundle, calls of script code
// (DownloadHandlerScript.h) or a file. The sixteen virtual operations of DownloadHandler are the only
// way the request and the transfer talk to a handler. Reference counted: the managed handler holds
// the first reference, every request whose handler it is one more.
//
// ReceiveData and ReceiveContentLength run on the request's worker, and so do PrepareTransfer,
// CompleteContent, GetCompletionError and OnTransferFailed around the hops; the getters and the
// handler-specific results (texture, clip, bundle) run on the main thread, after the request is done
// for the data itself. A body held in memory that would pass 256 MiB, or outgrow the memory there
// is, is dropped and refused (the request fails with 11, and the handler holds no data); an
// announced length reserves at most 64 MiB beyond what has arrived.

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Web/AudioStreamSource.h"

#include <atomic>
#include <cstdint>
#include <string>

class AssetBundle;
class AssetBundleLoadFromStreamOperation;
class AudioClip;
class Texture2D;
struct Hash128;

class DownloadHandler
{
public:
    DownloadHandler();
    virtual ~DownloadHandler();
    DownloadHandler(const DownloadHandler&) = delete;
    DownloadHandler& operator=(const DownloadHandler&) = delete;

    virtual void UnbindScriptingObject() {}
    virtual void OnBindScriptingObject(ScriptingObjectPtr managed) { (void)managed; }
    // The count of bytes accepted; fewer than n fail the transfer with 11.
    virtual uint32_t ReceiveData(const void* bytes, uint32_t n) = 0;
    virtual void ReceiveContentLength(uint32_t length) = 0;
    virtual void CompleteContent() = 0;
    virtual const uint8_t* GetData() = 0;
    virtual uint32_t GetCapacity() = 0;
    virtual uint32_t GetDataLength() = 0;
    virtual float GetProgress() = 0;
    // A request error code before the first hop; 1 means the content is there without a transfer.
    virtual int32_t PrepareTransfer() { return 0; }
    virtual void OnTransferFailed() {}
    virtual bool IsDone() { return m_Done.load(std::memory_order_acquire); }
    virtual int32_t GetCompletionError() { return 0; }
    // True while bytes received still wait to reach their destination.
    virtual bool HasPendingData() { return false; }

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release destroys the handler.
    void Release();
    int32_t GetReferenceCount() const { return m_RefCount.load(std::memory_order_acquire); }
    uint32_t GetReceivedCount() const { return m_Received.load(std::memory_order_acquire); }

    // The managed handler: an existing handle is unbound and freed, a new one taken, then
    // OnBindScriptingObject. Main thread.
    void BindScriptingObject(ScriptingObjectPtr managed);
    // Unbinds and frees the handle (the managed handler's destruction).
    void ReleaseScriptingObject();
    ScriptingGCHandle GetGCHandle() const { return m_GCHandle; }
    ScriptingObjectPtr GetScriptingObject() const;

protected:
    ScriptingGCHandle m_GCHandle;
    std::atomic<bool> m_Done;
    std::atomic<int32_t> m_RefCount;
    std::atomic<uint32_t> m_Received;
};

// The handlers that keep the body in memory: bytes, a texture made from them, a clip that reads them.
class MemoryDownloadHandler : public DownloadHandler
{
public:
    MemoryDownloadHandler();
    ~MemoryDownloadHandler() override;

    uint32_t ReceiveData(const void* bytes, uint32_t n) override;
    void ReceiveContentLength(uint32_t length) override;
    void CompleteContent() override { m_Done.store(true, std::memory_order_release); }
    const uint8_t* GetData() override { return m_Data; }
    uint32_t GetCapacity() override { return m_Capacity.load(std::memory_order_acquire); }
    uint32_t GetDataLength() override { return m_Size.load(std::memory_order_acquire); }
    // 1 when done; else the share of the announced length received, or of the capacity without one.
    float GetProgress() override;

private:
    bool Reserve(uint64_t capacity);
    void ReleaseData();

    uint8_t* m_Data;
    std::atomic<uint32_t> m_Size;
    std::atomic<uint32_t> m_Capacity;
    std::atomic<uint32_t> m_ContentLength;
};

class DownloadHandlerBuffer final : public MemoryDownloadHandler
{
};

class DownloadHandlerTexture final : public MemoryDownloadHandler
{
public:
    explicit DownloadHandlerTexture(bool readable) : m_TextureID(0), m_TextureMade(false), m_NonReadable(!readable) {}

    // Makes the texture from the bytes (nothing when one was made already or no byte came); the
    // main thread finishes it while the worker waits. Done afterwards, even when the bytes did not
    // decode.
    void CompleteContent() override;
    // Null when none was made or it no longer exists; the caller checks IsDone first.
    Texture2D* GetTexture();

private:
    static void FinishTextureJob(void* userData);

    int32_t m_TextureID;
    Texture2D* m_PendingTexture = nullptr;
    bool m_TextureMade;
    bool m_NonReadable;
};

class DownloadHandlerAudioClip final : public MemoryDownloadHandler
{
public:
    DownloadHandlerAudioClip(const char* url, int32_t audioType);
    // The clip the audio module made from a stream over this handler; asked again while it makes
    // none (or there is no audio module). Main thread.
    AudioClip* GetAudioClip();

private:
    std::string m_Url;
    int32_t m_AudioType;
    int32_t m_ClipID;
};

// How the audio module reads a clip handler's bytes: it holds one reference to the handler. Its
// lock and unlock do nothing, since the handler's data is read by the main thread only once it
// does not move any more or under the module's own care.
class DownloadAudioStream final : public AudioStreamSource
{
public:
    explicit DownloadAudioStream(DownloadHandler& handler);
    ~DownloadAudioStream() override;
    DownloadAudioStream(const DownloadAudioStream&) = delete;
    DownloadAudioStream& operator=(const DownloadAudioStream&) = delete;

    bool IsDone() override { return m_Handler->IsDone(); }
    void LockData() override {}
    void UnlockData() override {}
    uint32_t GetEstimatedTotalSize() override { return m_Handler->GetCapacity(); }
    const uint8_t* GetData() override { return m_Handler->GetData(); }
    uint32_t GetSize() override { return m_Handler->GetDataLength(); }

private:
    DownloadHandler* m_Handler;
};

class DownloadHandlerAssetBundle final : public DownloadHandler
{
public:
    enum State : int32_t
    {
        kStateNew = 0,
        kStateStreaming = 1,
        kStateLoaded = 2,
        kStateHandedOut = 3,
        kStateFailed = -1,
    };

    // A streaming load of the URL with the expected CRC; with a version hash its cache key is the
    // bundle's entry in the current cache.
    DownloadHandlerAssetBundle(const char* url, uint32_t crc);
    DownloadHandlerAssetBundle(const char* url, const Hash128& versionHash, uint32_t crc);
    ~DownloadHandlerAssetBundle() override;

    int32_t PrepareTransfer() override;
    uint32_t ReceiveData(const void* bytes, uint32_t n) override;
    void ReceiveContentLength(uint32_t) override {}
    void CompleteContent() override;
    const uint8_t* GetData() override { return nullptr; }
    uint32_t GetCapacity() override { return GetReceivedCount(); }
    uint32_t GetDataLength() override { return GetReceivedCount(); }
    float GetProgress() override;
    bool IsDone() override;
    int32_t GetCompletionError() override;
    void OnTransferFailed() override;
    // Completes the load on the first call after it streamed in; the bundle, or null before the load
    // and after a failure. Main thread.
    AssetBundle* GetAssetBundle();

    int32_t GetState() const { return m_State.load(std::memory_order_acquire); }

private:
    void ReleaseLoader();

    AssetBundleLoadFromStreamOperation* m_Loader;
    // The loader's second reference, the background work's, until it is completed.
    bool m_LoaderCompleted;
    bool m_HasCacheKey;
    AssetBundle* m_Bundle;
    std::atomic<int32_t> m_State;
};

// Writes the body into a file that is locked while it is written.
class FileDownloadHandler final : public DownloadHandler
{
public:
    FileDownloadHandler();
    ~FileDownloadHandler() override;

    // Closes a file that is open, then locks the path for writing; false when it cannot.
    bool OpenTarget(const char* path);
    uint32_t ReceiveData(const void* bytes, uint32_t n) override;
    void ReceiveContentLength(uint32_t length) override { m_ContentLength.store(length, std::memory_order_release); }
    void CompleteContent() override;
    const uint8_t* GetData() override { return nullptr; }
    uint32_t GetCapacity() override { return GetReceivedCount(); }
    uint32_t GetDataLength() override { return GetReceivedCount(); }
    float GetProgress() override;

private:
    void CloseTarget();

    FileEntry m_Entry;
    FileHandle m_Handle;
    bool m_Open;
    std::atomic<uint32_t> m_ContentLength;
};

namespace DownloadHandlerMessages
{
constexpr const char* kBundleDownloadErrorFormat = "Error while downloading Asset Bundle: %s";
constexpr const char* kBundleNoData = "Asset Bundle download is complete, but no data have been received";
constexpr const char* kBundleGetErrorFormat = "Error while getting Asset Bundle: %s";
} // namespace DownloadHandlerMessages
