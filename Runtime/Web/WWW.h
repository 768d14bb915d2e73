#pragma once
// WWW: the download object behind the script-facing WWW. A download is reference counted; the
// managed object holds one reference from its creation until it is disposed or collected. The
// download itself (its transfer, its cached variant through the asset-bundle cache) is made by the
// transport that the web subsystem installs (SetWWWTransport); without one no download can be
// made and Create answers null.
//
// The queries run on the main thread; the reference count is atomic, so the last release may come
// from a job (ReleaseFromScript with cancel).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class AssetBundle;
class AudioClip;

// Request headers by key; keys compare byte for byte.
typedef std::map<std::string, std::string> WWWHeaders;

enum WWWType : int32_t
{
    kWWWTypePlain = 0,
    // Made with a version hash: its bundle goes through the asset-bundle cache, and its data can be
    // read only as an asset bundle.
    kWWWTypeCached = 2,
};

class WWW
{
public:
    // One reference, the creator's.
    WWW();
    virtual ~WWW();
    WWW(const WWW&) = delete;
    WWW& operator=(const WWW&) = delete;

    // The downloaded bytes; waits for the transfer first. Null when there are none.
    virtual const uint8_t* GetData() = 0;
    // The bytes downloaded so far.
    virtual size_t GetSize() = 0;
    // The bytes received at this moment, without waiting for the transfer. The transfer may move the
    // buffer while it grows it: readers hold the data lock around their use of the pointer.
    virtual const uint8_t* GetDataSoFar() = 0;
    // The data lock that serialises the receive buffer between the transfer's thread and readers.
    // A download whose buffer never moves needs none, hence the empty defaults.
    virtual void LockData() {}
    virtual void UnlockData() {}
    virtual bool IsDone() = 0;
    // 0 to 1.
    virtual float GetProgress() = 0;
    virtual float GetUploadProgress() = 0;
    // Null when the transfer has no error.
    virtual const char* GetError() = 0;
    virtual const char* GetUrl() = 0;
    // The response headers as text, one "Key: value" line each.
    virtual const char* GetResponseHeaders() = 0;
    virtual int32_t GetType() { return kWWWTypePlain; }
    virtual int32_t GetThreadPriority() { return m_ThreadPriority; }
    // Also applied to the transfer's thread where the download has one.
    virtual void SetThreadPriority(int32_t priority) { m_ThreadPriority = priority; }
    // The bundle the download carries once it is done, else null.
    virtual AssetBundle* GetAssetBundle() { return nullptr; }

    // True when finished without error, or for a "file://" URL. Otherwise false, after logging why:
    // the download's error, or that it has not completed yet.
    bool HasDownloadedOK();

    // The audio clip made from this download, or null; the download only names it.
    void SetAudioClip(AudioClip* clip) { m_AudioClip = clip; }
    AudioClip* GetAudioClip() const { return m_AudioClip; }

    void Retain() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release destroys the download.
    void Release();
    int32_t GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_acquire); }
    // The script's reference: with cancel it is dropped later by a job of the main job pool (at once
    // when there is no pool), so that a script never waits for a transfer to wind down; without
    // cancel at once. Null does nothing.
    static void ReleaseFromScript(WWW* download, bool cancel);

    // A new download of the URL with one reference, through the installed transport; postData with
    // postLength bytes, or no data with length -1. Null without a transport or when it made none.
    static WWW* Create(const char* url, const void* postData, int32_t postLength, const WWWHeaders& headers);
    // A new cached download (kind kWWWTypeCached) of the bundle at the URL with that version and
    // expected CRC; null as Create.
    static WWW* CreateCached(const char* url, const uint32_t version[4], uint32_t crc);

private:
    std::atomic<int32_t> m_ReferenceCount;
    int32_t m_ThreadPriority;
    AudioClip* m_AudioClip;
};

// What makes downloads: installed by the web subsystem (and by tests); either entry may be null.
struct WWWTransport
{
    WWW* (*create)(const char* url, const void* postData, int32_t postLength, const WWWHeaders& headers);
    WWW* (*createCached)(const char* url, const uint32_t version[4], uint32_t crc);
};
// An all-null transport uninstalls.
void SetWWWTransport(const WWWTransport& transport);
const WWWTransport& GetWWWTransport();

// The texts of the download object, kept together: logs and tools match them.
namespace WWWMessages
{
constexpr const char* kDownloadErrorFormat =
    "You are trying to load data from a www stream which had the following error when downloading.\n%s";
constexpr const char* kNotCompleted =
    "You are trying to load data from a www stream which has not completed the download yet.\nYou need to yield the "
    "download or wait until isDone returns true.";
constexpr const char* kNoTransport = "WWW: no download transport is installed; the download cannot be made.";
} // namespace WWWMessages
