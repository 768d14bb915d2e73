#include "Runtime/Web/Requests/WWWCurl.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/AssetBundles/Archive/ArchiveStorageFormat.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Platform/Linux/PlayerClock.h"
#include "Runtime/Utilities/StringUtilities.h"
#include "Runtime/Web/Requests/CurlHelpers.h"
#include "Runtime/Web/Requests/WebStream.h"

#include <curl/curl.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>

static_assert(std::is_same_v<curl_off_t, int64_t>, "the progress callback takes the library's offsets as int64_t");

namespace
{
constexpr size_t kErrorBufferSize = 256;
constexpr long kConnectTimeoutSeconds = 30;
// Redirects are followed by the library; a loop of them ends here instead of never.
constexpr long kMaximumRedirects = 32;
constexpr uint64_t kLargestReceiveSize = UINT32_MAX;
// The largest body the library may decode from a Content-Encoding, as a web request's body held in
// memory: a few kilobytes of gzip decode to gigabytes, which the receive buffer would otherwise take
// up to its 4 GiB.
constexpr uint64_t kLargestDecodedSize = 256ull << 20;
// How far beyond the bytes already received an announced length may pre-size the buffer.
constexpr uint64_t kMaximumPresize = 64ull << 20;
constexpr double kMinimumElapsedSeconds = 0.1;

void LogOutOfMemory()
{
    EmitLogMessage(WWWCurlMessages::kOutOfMemory, 0, "", 0, kLogModeError, 0, 0, 0);
}

bool HasLineBreak(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

uint32_t ClampToU32(double value)
{
    if (!(value > 0.0))
        return 0;
    return value >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(value);
}

bool EqualsIgnoringAsciiCase(const char* text, size_t length, const char* word)
{
    return strlen(word) == length && StrNICmp(text, word, length) == 0;
}

// Whether a header line names a content coding other than "identity", which the library then
// decodes (or refuses): the body it hands over is not the one that came.
bool NamesADecodedCoding(const std::string& line)
{
    const size_t colon = line.find(':');
    if (colon == std::string::npos || !EqualsIgnoringAsciiCase(line.data(), colon, "Content-Encoding"))
        return false;
    const char* const kSeparators = ", \t\r\n";
    for (size_t at = line.find_first_not_of(kSeparators, colon + 1); at != std::string::npos;)
    {
        const size_t end = std::min(line.find_first_of(kSeparators, at), line.size());
        if (!EqualsIgnoringAsciiCase(line.data() + at, end - at, "identity"))
            return true;
        at = line.find_first_not_of(kSeparators, end);
    }
    return false;
}
} // namespace

uint64_t ComputeReceiveCapacity(uint64_t size, uint64_t capacity, uint64_t n, uint64_t target, uint64_t largest)
{
    largest = std::min(largest, kLargestReceiveSize);
    const uint64_t needed = size + n;
    if (needed > largest)
        return 0;
    uint64_t grown;
    if (capacity + n <= target)
        grown = std::max(needed, std::min(target, size + kMaximumPresize));
    else
        grown = static_cast<uint64_t>(static_cast<double>(capacity) * 1.5) + n;
    grown = std::max(grown, needed);
    return std::min(grown, largest);
}

uint64_t LargestReceiveSize(bool decoded)
{
    return decoded ? kLargestDecodedSize : kLargestReceiveSize;
}

bool WantsVersionHeader(const char* url)
{
    return url != nullptr && strlen(url) > 3 && strncmp(url, "http", 4) == 0;
}

WWW* CreateWWWCurl(const char* url, const void* body, int32_t bodyLength, const WWWHeaders& headers, bool storeInCache,
                   const Hash128& versionHash, uint32_t crc)
{
    WWWHeaders copied = headers;
    if (WantsVersionHeader(url))
        copied[WebRequestTexts::kVersionHeader] = WebRequestTexts::kEngineVersion;
    WWWCurl* www = ZANTH_NEW(WWWCurl, kMemWebRequest)(storeInCache, versionHash, crc);
    if (www == nullptr)
        return nullptr;
    EnsureCurlGlobalInit();
    www->Start(url != nullptr ? url : "", body, bodyLength, copied);
    return www;
}

WWWCurl::WWWCurl(bool storeInCache, const Hash128& versionHash, uint32_t crc)
    : WWW(storeInCache, versionHash, crc), m_Capacity(0), m_HeaderList(nullptr), m_Size(0), m_Buffer(nullptr), m_Abort(0),
      m_Progress(0.0f), m_UploadProgress(0.0f), m_ExpectedSize(0), m_SecondsRemaining(0.0), m_StartTime(0.0),
      m_Body(nullptr), m_BodyLength(-1), m_BodyPosition(0), m_StatusChecked(false), m_BodyDecoded(false),
      m_Stream(nullptr), m_Url(nullptr), m_ErrorBufferHandedOver(0)
{
}

WWWCurl::~WWWCurl()
{
    m_Abort.store(1, std::memory_order_release);
    m_Thread.StopAndJoin(true);
    ZANTH_FREE(kMemWebRequest, m_Buffer);
    ZANTH_FREE(kMemWebRequest, m_Body);
    if (m_HeaderList != nullptr)
        curl_slist_free_all(m_HeaderList);
    ZANTH_FREE(kMemWebRequest, m_Url);
}

void WWWCurl::Start(const char* url, const void* body, int32_t bodyLength, const WWWHeaders& headers)
{
    m_Capacity.store(0);
    m_Size.store(0);
    m_Body = nullptr;
    m_BodyLength = -1;
    m_BodyPosition = 0;
    m_Buffer = nullptr;
    m_ErrorBuffer.assign(kErrorBufferSize, '\0');
    m_ErrorBufferHandedOver.store(0);
    m_Abort.store(0);
    m_Progress.store(0.0f);
    m_ExpectedSize.store(0);
    m_UploadProgress.store(0.0f);
    m_SecondsRemaining.store(std::numeric_limits<double>::infinity());
    m_HeaderList = nullptr;
    m_StartTime = TimeSinceFirstCall();
    const size_t urlLength = strlen(url);
    m_Url = static_cast<char*>(ZANTH_MALLOC(kMemWebRequest, urlLength + 1));
    if (m_Url != nullptr)
        memcpy(m_Url, url, urlLength + 1);

    if (bodyLength > 0 && body == nullptr)
    {
        SetError(WWWCurlMessages::kNullPostData);
        m_Progress.store(1.0f);
        return;
    }
    if (bodyLength == 0 && body != nullptr)
    {
        SetError(WWWCurlMessages::kEmptyPostData);
        m_Progress.store(1.0f);
        return;
    }
    m_RequestHeaders = headers;
    if (bodyLength >= 0 && body != nullptr)
    {
        m_Body = static_cast<uint8_t*>(ZANTH_MALLOC(kMemWebRequest, static_cast<size_t>(bodyLength)));
        if (m_Body == nullptr)
        {
            LogOutOfMemory();
            SetError(WWWCurlMessages::kOutOfMemory);
            m_Progress.store(1.0f);
            return;
        }
        memcpy(m_Body, body, static_cast<size_t>(bodyLength));
        m_BodyLength = bodyLength;
    }
    m_Thread.SetName(WWWCurlMessages::kThreadName);
    m_Thread.SetPriority(m_ThreadPriority);
    m_Thread.Start(&WWWCurl::Run, this, 0);
}

void* WWWCurl::Run(void* self)
{
    WWWCurl* www = static_cast<WWWCurl*>(self);
    www->Transfer();
    if (!www->IsAborted() && www->GetError() == nullptr)
    {
        www->FeedBundleStream(true);
    }
    else if (www->m_Stream != nullptr)
    {
        // The last chunk will never come: the stream fails instead of waiting for it for good.
        const char* error = www->GetError();
        www->m_Stream->Abandon(error != nullptr ? error : WWWCurlMessages::kCancelled);
    }
    return nullptr;
}

void WWWCurl::Transfer()
{
    CURL* handle = curl_easy_init();
    if (handle != nullptr)
    {
        // The library stays initialised while this transfer uses it.
        AcquireCurlUser();
        curl_easy_setopt(handle, CURLOPT_URL, m_Url != nullptr ? m_Url : "");
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &WWWCurl::OnWrite);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "identity");
        if (m_Body != nullptr && m_BodyLength >= 0)
        {
            m_BodyPosition = 0;
            curl_easy_setopt(handle, CURLOPT_POST, 1L);
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(m_BodyLength));
            curl_easy_setopt(handle, CURLOPT_READDATA, this);
            curl_easy_setopt(handle, CURLOPT_READFUNCTION, &WWWCurl::OnRead);
            char length[16];
            snprintf(length, sizeof(length), "%d", m_BodyLength);
            m_RequestHeaders["Content-Length"] = length;
            m_RequestHeaders["Expect"] = "";
        }
        if (curl_slist* list = BuildHeaderList())
            curl_easy_setopt(handle, CURLOPT_HTTPHEADER, list);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &WWWCurl::OnProgress);
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaximumRedirects);
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, m_ErrorBuffer.data());
        const std::string userAgent =
            std::string(WebRequestTexts::kDownloadUserAgentProduct) + " (" + WebRequestTexts::kMakerWebAddress + ")";
        curl_easy_setopt(handle, CURLOPT_USERAGENT, userAgent.c_str());
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &WWWCurl::OnHeader);
        ConfigureCurlProxy(handle, m_Url);
        // Failures reach the caller through the error buffer. The library writes no message for
        // some (a response it refuses, as a header line past its bound): its text for the result
        // stands in, so that no failed transfer reads as a success.
        const CURLcode result = curl_easy_perform(handle);
        if (result != CURLE_OK && m_ErrorBuffer[0] == '\0')
            strncpy(m_ErrorBuffer.data(), curl_easy_strerror(result), m_ErrorBuffer.size() - 1);
        curl_easy_cleanup(handle);
        ReleaseCurlUser();
    }
    // The library is done with its error buffer; other threads read it from now on only.
    m_ErrorBufferHandedOver.store(1, std::memory_order_release);
    m_Progress.store(1.0f);
    m_SecondsRemaining.store(0.0);
    m_UploadProgress.store(1.0f);
}

curl_slist* WWWCurl::BuildHeaderList()
{
    if (m_HeaderList != nullptr)
        curl_slist_free_all(m_HeaderList);
    m_HeaderList = nullptr;
    for (const auto& header : m_RequestHeaders)
    {
        // A line break would end the header line early and start another the caller never named.
        if (HasLineBreak(header.first) || HasLineBreak(header.second))
            continue;
        const std::string line = header.first + ": " + header.second;
        if (curl_slist* appended = curl_slist_append(m_HeaderList, line.c_str()))
            m_HeaderList = appended;
    }
    return m_HeaderList;
}

size_t WWWCurl::OnWrite(char* data, size_t size, size_t count, void* self)
{
    WWWCurl* www = static_cast<WWWCurl*>(self);
    if (www->IsAborted())
        return static_cast<size_t>(-1);
    // The library hands at most its write size (16 KiB) at once.
    const uint32_t appended = www->AppendData(data, static_cast<uint32_t>(size * count));
    // A refused append ends the transfer, and a decoded body past its bound has let its bytes go:
    // none is fed that is not there.
    if (appended != 0)
        www->FeedBundleStream(false);
    return appended;
}

bool WWWCurl::GrowLocked(uint64_t capacity)
{
    void* grown = ReallocWithLabel(m_Buffer, static_cast<size_t>(capacity), 16, kMemWebRequest,
                                   kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (grown == nullptr)
    {
        LogOutOfMemory();
        return false;
    }
    m_Buffer = static_cast<uint8_t*>(grown);
    m_Capacity.store(static_cast<uint32_t>(capacity), std::memory_order_release);
    return true;
}

uint32_t WWWCurl::AppendData(const void* bytes, uint32_t n)
{
    const uint64_t size = m_Size.load(std::memory_order_relaxed);
    if (size + n > m_Capacity.load(std::memory_order_relaxed))
    {
        Mutex::AutoLock lock(m_DataMutex);
        uint64_t target = m_ExpectedSize.load(std::memory_order_relaxed);
        if (target == 0 && m_Stream != nullptr)
            target = m_Stream->GetExpectedSize();
        const uint64_t capacity = ComputeReceiveCapacity(size, m_Capacity.load(std::memory_order_relaxed), n, target,
                                                         LargestReceiveSize(m_BodyDecoded));
        if (capacity == 0 && m_BodyDecoded)
        {
            // What was decoded so far is of no use without the rest: it goes at once.
            SetError(WWWCurlMessages::kDecodedTooLarge);
            m_Size.store(0, std::memory_order_release);
            m_Capacity.store(0, std::memory_order_release);
            ZANTH_FREE(kMemWebRequest, m_Buffer);
            m_Buffer = nullptr;
            return 0;
        }
        if (capacity == 0)
        {
            LogOutOfMemory();
            return 0;
        }
        if (!GrowLocked(capacity))
            return 0;
    }
    if (bytes == nullptr)
        return 0;
    memcpy(m_Buffer + size, bytes, n);
    m_Size.store(static_cast<uint32_t>(size + n), std::memory_order_release);
    return n;
}

size_t WWWCurl::OnHeader(char* data, size_t size, size_t count, void* self)
{
    WWWCurl* www = static_cast<WWWCurl*>(self);
    if (www->IsAborted())
        return static_cast<size_t>(-1);
    const size_t length = size * count;
    const std::string line(data, strnlen(data, length));
    // Each response's header block begins with its status line; only the last response has a body.
    if (line.compare(0, 5, "HTTP/") == 0)
        www->m_BodyDecoded = false;
    else if (NamesADecodedCoding(line))
        www->m_BodyDecoded = true;
    unsigned long announced = 0;
    if (sscanf(line.c_str(), "Content-Length:%lu", &announced) == 1)
    {
        const uint32_t value = announced > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(announced);
        if (value > www->m_Capacity.load(std::memory_order_relaxed))
        {
            Mutex::AutoLock lock(www->m_DataMutex);
            www->m_ExpectedSize.store(value, std::memory_order_relaxed);
            // The buffer takes what can arrive soon; the rest grows as it comes. A failed
            // reallocation leaves the buffer and its capacity as they were.
            const uint64_t size = www->m_Size.load(std::memory_order_relaxed);
            const uint64_t presize = std::min<uint64_t>(value, size + kMaximumPresize);
            if (presize > www->m_Capacity.load(std::memory_order_relaxed) && !www->GrowLocked(presize))
                return 0;
        }
    }
    {
        Mutex::AutoLock lock(www->m_DataMutex);
        www->m_ResponseHeaders += line;
        www->m_ResponseHeaders += "\r\n";
    }
    www->CheckStatusLine();
    return length;
}

void WWWCurl::CheckStatusLine()
{
    // The first line of the text is the exchange's first status line; later ones never decide.
    if (m_StatusChecked)
        return;
    m_StatusChecked = true;
    std::string text = GetResponseHeaders();
    if (text.compare(0, 4, "HTTP") != 0)
        return;
    const size_t lineEnd = text.find('\n');
    if (lineEnd != std::string::npos)
        text.resize(lineEnd);
    const size_t blank = text.find(' ');
    if (blank == std::string::npos)
        return;
    const std::string rest = text.substr(blank + 1);
    int status = 0;
    if (sscanf(rest.c_str(), "%d", &status) == 1 && status >= 400)
        SetError(rest.c_str());
}

size_t WWWCurl::OnRead(char* destination, size_t size, size_t count, void* self)
{
    WWWCurl* www = static_cast<WWWCurl*>(self);
    if (www->IsAborted())
        return CURL_READFUNC_ABORT;
    const uint64_t room = static_cast<uint64_t>(size) * count;
    const uint64_t left = static_cast<uint32_t>(www->m_BodyLength) - www->m_BodyPosition;
    const size_t n = static_cast<size_t>(std::min(room, left));
    if (n != 0)
    {
        memcpy(destination, www->m_Body + www->m_BodyPosition, n);
        www->m_BodyPosition += static_cast<uint32_t>(n);
    }
    return n;
}

int WWWCurl::OnProgress(void* self, int64_t downloadTotal, int64_t downloaded, int64_t uploadTotal, int64_t uploaded)
{
    WWWCurl* www = static_cast<WWWCurl*>(self);
    if (www->IsAborted())
        return 1;
    if (downloadTotal > 0)
    {
        const double total = static_cast<double>(downloadTotal);
        const double now = static_cast<double>(downloaded);
        www->m_ExpectedSize.store(ClampToU32(total), std::memory_order_relaxed);
        www->m_Progress.store(static_cast<float>(now / total));
        www->m_UploadProgress.store(1.0f);
        const int64_t totalBytes = static_cast<int64_t>(static_cast<float>(total) + 0.5f);
        const int64_t nowBytes = static_cast<int64_t>(static_cast<float>(now) + 0.5f);
        const double elapsed = std::max(kMinimumElapsedSeconds, TimeSinceFirstCall() - www->m_StartTime);
        const double left = static_cast<double>(std::max<int64_t>(0, totalBytes - nowBytes));
        const double rate = static_cast<double>(nowBytes) / elapsed;
        www->m_SecondsRemaining.store(rate > 0.0 ? left / rate : std::numeric_limits<double>::infinity());
    }
    else if (uploadTotal > 0)
    {
        www->m_UploadProgress.store(static_cast<float>(static_cast<double>(uploaded) / static_cast<double>(uploadTotal)));
    }
    return 0;
}

void WWWCurl::FeedBundleStream(bool final)
{
    if (!m_SignatureTested)
    {
        bool archive;
        {
            Mutex::AutoLock lock(m_DataMutex);
            archive = IsArchiveSignature(m_Buffer, m_Size.load(std::memory_order_relaxed));
        }
        if (archive)
        {
            WebStream* stream = WebStream::Create(m_Url != nullptr ? m_Url : "", m_VersionHash, m_CRC, m_StoreInCache);
            if (stream != nullptr)
            {
                stream->Retain();
                // The priority is read and the stream published under the lock SetThreadPriority
                // takes: a priority set meanwhile is either read here or handed to the stream there.
                Mutex::AutoLock lock(m_DataMutex);
                stream->SetThreadPriority(m_ThreadPriority);
                m_Stream = stream;
                m_BundleStream.store(stream, std::memory_order_release);
            }
        }
        m_SignatureTested = true;
    }
    if (m_Stream == nullptr)
        return;
    Mutex::AutoLock lock(m_DataMutex);
    const uint32_t size = m_Size.load(std::memory_order_relaxed);
    m_Stream->Feed(m_Buffer + m_BytesFed, static_cast<int32_t>(size - m_BytesFed), final);
    m_BytesFed = size;
}

const uint8_t* WWWCurl::WaitAndGetData()
{
    WaitUntilDone();
    return m_Buffer;
}

const uint8_t* WWWCurl::GetDataSoFar()
{
    return m_Buffer;
}

uint32_t WWWCurl::WaitAndGetSize()
{
    WaitUntilDone();
    return m_Size.load(std::memory_order_acquire);
}

uint32_t WWWCurl::GetSizeSoFar()
{
    return m_Size.load(std::memory_order_acquire);
}

double WWWCurl::GetSecondsRemaining()
{
    return IsDone() ? 0.0 : m_SecondsRemaining.load();
}

void WWWCurl::LockData()
{
    m_DataMutex.Lock();
}

void WWWCurl::UnlockData()
{
    m_DataMutex.Unlock();
}

bool WWWCurl::Cancel()
{
    SetError(WWWCurlMessages::kCancelled);
    const bool running = m_Thread.IsRunning();
    if (running)
        m_Abort.store(1, std::memory_order_release);
    return running;
}

float WWWCurl::GetProgress()
{
    return m_Progress.load();
}

float WWWCurl::GetUploadProgress()
{
    return m_UploadProgress.load();
}

const char* WWWCurl::GetError()
{
    if (const char* error = WWW::GetError())
        return error;
    // The library writes its message while the transfer runs (it clears the buffer as it begins):
    // read before the hand-over, a message could be caught half written.
    if (m_ErrorBufferHandedOver.load(std::memory_order_acquire) == 0)
        return nullptr;
    return !m_ErrorBuffer.empty() && m_ErrorBuffer[0] != '\0' ? m_ErrorBuffer.c_str() : nullptr;
}

const char* WWWCurl::GetUrl()
{
    return m_Url != nullptr ? m_Url : "";
}

std::string WWWCurl::GetResponseHeaders()
{
    Mutex::AutoLock lock(m_DataMutex);
    return m_ResponseHeaders;
}

void WWWCurl::WaitUntilDone()
{
    m_Thread.StopAndJoin(true);
    if (m_Stream != nullptr)
        m_Stream->WaitUntilComplete();
}

void WWWCurl::SetThreadPriority(int32_t priority)
{
    {
        // The transfer makes the stream and feeds it under this lock: the stream is either not made
        // yet, and takes this priority when it is, or made, and its load is between two chunks.
        Mutex::AutoLock lock(m_DataMutex);
        m_ThreadPriority = priority;
        if (m_Stream != nullptr)
            m_Stream->SetThreadPriority(priority);
    }
    m_Thread.SetPriority(priority);
}

bool WWWCurl::IsTransferDone()
{
    return !m_Thread.IsRunning();
}
