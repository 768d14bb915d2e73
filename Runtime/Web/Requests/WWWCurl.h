#pragma once
// WWWCurl: the download that fetches one URL with the HTTP library's easy interface on a thread of
// its own, "WWWCurl". One object makes one transfer: a GET, or a POST when a body is given, with the
// caller's request headers, the engine's version header and the download's user agent, through the
// proxy of the environment. The body goes into a growing receive buffer the main thread may read at
// any time under the data lock; response headers collect as text; progress and the remaining time
// follow the transfer; an archive's bytes also go to a web stream as they arrive.
//
// Byte counts are 32-bit: the buffer grows in 64-bit arithmetic and a body past 4 GiB - 1 ends the
// transfer with "WWW: out of memory"; an announced length pre-sizes the buffer by at most 64 MiB
// beyond what has arrived, so that a server cannot make the download reserve what it never sends.
// The request asks for the body as it is ("identity"), yet the library decodes any content coding a
// response names: a body it decodes is held up to 256 MiB, and past that the transfer ends with
// kDecodedTooLarge and lets what it decoded go (no data).

#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Web/WWW.h"

#include <atomic>
#include <cstdint>
#include <string>

struct curl_slist;
class WebStream;

class WWWCurl final : public WWW
{
public:
    WWWCurl(bool storeInCache, const Hash128& versionHash, uint32_t crc);
    ~WWWCurl() override;

    // Resets the transfer state and starts the thread; a POST with a null body of positive length or
    // an empty body ends at once with an error and no thread.
    void Start(const char* url, const void* body, int32_t bodyLength, const WWWHeaders& headers);

    const uint8_t* WaitAndGetData() override;
    const uint8_t* GetDataSoFar() override;
    uint32_t WaitAndGetSize() override;
    uint32_t GetSizeSoFar() override;
    double GetSecondsRemaining() override;
    void LockData() override;
    void UnlockData() override;
    bool Cancel() override;
    float GetProgress() override;
    float GetUploadProgress() override;
    // The base rule, then the library's error buffer when it holds a message and the library is done
    // with it: its message for a failed transfer, or its text for the result where it wrote none.
    const char* GetError() override;
    const char* GetUrl() override;
    std::string GetResponseHeaders() override;
    // Joins the transfer thread, then waits for the bundle stream.
    void WaitUntilDone() override;
    int32_t GetKind() override { return kWWWKindPlain; }
    // Takes the data lock, so that the stream takes the priority whether it is being made or fed;
    // set while the last chunk is fed, it waits for the bundle's load to complete.
    void SetThreadPriority(int32_t priority) override;
    bool IsTransferDone() override;

    // The bytes the receive buffer holds room for (tests of the growth rules).
    uint32_t GetCapacity() const { return m_Capacity.load(std::memory_order_acquire); }

private:
    static void* Run(void* self);
    void Transfer();
    curl_slist* BuildHeaderList();
    static size_t OnWrite(char* data, size_t size, size_t count, void* self);
    static size_t OnRead(char* destination, size_t size, size_t count, void* self);
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static int OnProgress(void* self, int64_t downloadTotal, int64_t downloaded, int64_t uploadTotal, int64_t uploaded);
    // Appends n bytes, growing the buffer first when needed; n, or 0 when it cannot grow.
    uint32_t AppendData(const void* bytes, uint32_t n);
    // Reallocates the buffer to the capacity under the data lock; false (logged) when it cannot.
    bool GrowLocked(uint64_t capacity);
    void FeedBundleStream(bool final);
    void CheckStatusLine();
    bool IsAborted() const { return m_Abort.load(std::memory_order_acquire) != 0; }

    // The receive buffer: grown only under the data lock; its size published after its bytes.
    std::atomic<uint32_t> m_Capacity;
    curl_slist* m_HeaderList;
    Mutex m_DataMutex;
    std::atomic<uint32_t> m_Size;
    uint8_t* m_Buffer;

    std::atomic<uint8_t> m_Abort;
    std::atomic<float> m_Progress;
    std::atomic<float> m_UploadProgress;
    std::atomic<uint32_t> m_ExpectedSize;
    std::atomic<double> m_SecondsRemaining;
    double m_StartTime;

    uint8_t* m_Body;
    int32_t m_BodyLength;
    uint32_t m_BodyPosition;
    WWWHeaders m_RequestHeaders;
    bool m_StatusChecked;
    // The current response names a content coding the library decodes (transfer thread only).
    bool m_BodyDecoded;
    // Made, published and fed on the transfer thread under the data lock; the main thread sets its
    // priority under the same lock (and sets the download's priority field under it too).
    WebStream* m_Stream;

    Thread m_Thread;
    char* m_Url;
    // Handed to the library as its error buffer; never resized while the thread runs. Other threads
    // read it only once the transfer has handed it over (the flag, set with release after the
    // library returned).
    std::string m_ErrorBuffer;
    std::atomic<uint8_t> m_ErrorBufferHandedOver;
};

// The download transport's plain download: a started WWWCurl with one reference. "X-Zanth-Version"
// joins the headers of URLs whose first four bytes are "http".
WWW* CreateWWWCurl(const char* url, const void* body, int32_t bodyLength, const WWWHeaders& headers, bool storeInCache,
                   const Hash128& versionHash, uint32_t crc);

// Whether a URL gets "X-Zanth-Version": longer than three characters, its first four bytes "http"
// (case-sensitive, so "https" too and "HTTP" not).
bool WantsVersionHeader(const char* url);

// The capacity the receive buffer grows to for an append of n bytes at the size, or 0 when the
// bytes would not fit the largest size (at most 4 GiB - 1): the target (an announced length) when
// the append fits in it, pre-sizing at most 64 MiB past the size, else half as much again as the
// capacity plus n, never past the largest size.
uint64_t ComputeReceiveCapacity(uint64_t size, uint64_t capacity, uint64_t n, uint64_t target, uint64_t largest);
// The largest body the receive buffer holds: 256 MiB of a body the library decodes, 4 GiB - 1 of one
// that arrives as it was sent.
uint64_t LargestReceiveSize(bool decoded);

namespace WWWCurlMessages
{
constexpr const char* kNullPostData = "Internal error when creating request. Post data is NULL but length is larger than 0";
constexpr const char* kEmptyPostData =
    "Error when creating request. POST request with a zero-sized post buffer is not supported.";
constexpr const char* kCancelled = "WWW request was cancelled";
constexpr const char* kOutOfMemory = "WWW: out of memory";
constexpr const char* kDecodedTooLarge = "WWW: the decoded body is larger than 256 MiB";
constexpr const char* kThreadName = "WWWCurl";
} // namespace WWWCurlMessages
