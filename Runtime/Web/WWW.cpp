#include "Runtime/Web/WWW.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Logging/Core/LogCore.h"

#include <cstdio>
#include <cstring>

namespace
{
// Plain words: constant-initialised, no constructor runs.
constinit WWWTransport g_WWWTransport = {nullptr, nullptr};

constexpr const char* kFileScheme = "file://";
constexpr int32_t kDefaultThreadPriority = 2;

void LogDownloadError(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

void CancelAndReleaseWWW(void* userData)
{
    WWW* www = static_cast<WWW*>(userData);
    www->Cancel();
    www->Release();
}

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

bool StartsWithIgnoringAsciiCase(const char* text, const char* prefix)
{
    if (text == nullptr || prefix == nullptr)
        return false;
    for (; *prefix != '\0'; ++text, ++prefix)
    {
        if (*text == '\0' || LowerAscii(*text) != LowerAscii(*prefix))
            return false;
    }
    return true;
}

WWW::WWW(bool storeInCache, const Hash128& versionHash, uint32_t crc)
    : m_BundleStream(nullptr), m_SignatureTested(false), m_BytesFed(0), m_AttachedObject(nullptr),
      m_StoreInCache(storeInCache), m_VersionHash(versionHash), m_CRC(crc), m_ThreadPriority(kDefaultThreadPriority),
      m_ReferenceCount(1)
{
}

WWW::~WWW()
{
    if (WWWBundleStream* stream = m_BundleStream.exchange(nullptr, std::memory_order_acquire))
        stream->Release();
}

bool WWW::IsDone()
{
    if (WWWBundleStream* stream = m_BundleStream.load(std::memory_order_acquire))
        return stream->IsDone();
    return IsTransferDone();
}

const char* WWW::GetOwnErrorLocked()
{
    return m_ErrorTexts.empty() || m_ErrorTexts.back().empty() ? nullptr : m_ErrorTexts.back().c_str();
}

void WWW::SetOwnErrorLocked(const char* text)
{
    m_ErrorTexts.emplace_back(text != nullptr ? text : "");
}

const char* WWW::GetError()
{
    Mutex::AutoLock lock(m_ErrorMutex);
    if (const char* own = GetOwnErrorLocked())
        return own;
    WWWBundleStream* stream = m_BundleStream.load(std::memory_order_acquire);
    if (stream != nullptr && stream->HasFailed())
    {
        const char* url = GetUrl();
        const std::string text =
            stream->GetErrorText() + WWWMessages::kBundleStreamErrorSeparator + (url != nullptr ? url : "");
        SetOwnErrorLocked(text.c_str());
        return m_ErrorTexts.back().c_str();
    }
    return nullptr;
}

void WWW::SetError(const char* text)
{
    Mutex::AutoLock lock(m_ErrorMutex);
    SetOwnErrorLocked(text);
}

std::string WWW::GetResponseHeaders()
{
    return m_ResponseHeaders;
}

bool WWW::CheckDataReady()
{
    if (const char* error = GetError())
    {
        char message[2048];
        snprintf(message, sizeof(message), WWWMessages::kDownloadErrorFormat, error);
        LogDownloadError(message);
        return false;
    }
    if (IsDone() || StartsWithIgnoringAsciiCase(GetUrl(), kFileScheme))
        return true;
    LogDownloadError(WWWMessages::kNotCompleted);
    return false;
}

WWWBundleStream* WWW::GetBundleStream()
{
    return m_BundleStream.load(std::memory_order_acquire);
}

bool WWW::WritesToCache()
{
    if (WWWBundleStream* stream = m_BundleStream.load(std::memory_order_acquire))
        return stream->WritesToCache();
    return m_StoreInCache;
}

int32_t WWW::GetThreadPriority()
{
    return m_ThreadPriority;
}

Object* WWW::GetAttachedObject()
{
    return m_AttachedObject;
}

void WWW::SetAttachedObject(Object* object)
{
    m_AttachedObject = object;
}

void WWW::Release()
{
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        ZANTH_DELETE(this, kMemWebRequest);
}

void ReleaseWWW(WWW* www, bool cancel)
{
    if (www == nullptr)
        return;
    if (!cancel)
    {
        www->Release();
        return;
    }
    JobWorkerPool* pool = GetJobWorkerPool();
    if (pool == nullptr)
    {
        CancelAndReleaseWWW(www);
        return;
    }
    if (www->GetKind() == kWWWKindCached)
        EnqueueMainThreadJob(&CancelAndReleaseWWW, www);
    else
        pool->CreateSingleJobGroup(&CancelAndReleaseWWW, www, nullptr, 0, kJobGroupQueued);
}

WWW* CreateWWW(const char* url, const void* body, int32_t bodyLength, const WWWHeaders& headers, bool storeInCache,
               const Hash128& versionHash, uint32_t crc)
{
    if (g_WWWTransport.create == nullptr)
    {
        LogDownloadError(WWWMessages::kNoTransport);
        return nullptr;
    }
    return g_WWWTransport.create(url != nullptr ? url : "", body, bodyLength, headers, storeInCache, versionHash, crc);
}

WWW* CreateCachedWWW(const char* url, const Hash128& versionHash, uint32_t crc)
{
    if (g_WWWTransport.createCached == nullptr)
    {
        LogDownloadError(WWWMessages::kNoTransport);
        return nullptr;
    }
    return g_WWWTransport.createCached(url != nullptr ? url : "", versionHash, crc);
}

void SetWWWTransport(const WWWTransport& transport)
{
    g_WWWTransport = transport;
}
