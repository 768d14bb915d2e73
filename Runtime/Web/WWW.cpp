#include "Runtime/Web/WWW.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Logging/Core/LogCore.h"

#include <cstdio>
#include <cstring>

namespace
{
// Plain words: constant-initialised, no constructor runs.
WWWTransport g_WWWTransport = {nullptr, nullptr};

constexpr const char* kFileScheme = "file://";

void LogDownloadError(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

void ReleaseJob(void* userData)
{
    static_cast<WWW*>(userData)->Release();
}
} // namespace

WWW::WWW() : m_ReferenceCount(1), m_ThreadPriority(0), m_AudioClip(nullptr)
{
}

WWW::~WWW() = default;

bool WWW::HasDownloadedOK()
{
    const char* error = GetError();
    if (IsDone() && error == nullptr)
        return true;
    const char* url = GetUrl();
    if (url != nullptr && strncmp(url, kFileScheme, strlen(kFileScheme)) == 0)
        return true;
    if (error != nullptr)
    {
        char message[2048];
        snprintf(message, sizeof(message), WWWMessages::kDownloadErrorFormat, error);
        LogDownloadError(message);
    }
    else
    {
        LogDownloadError(WWWMessages::kNotCompleted);
    }
    return false;
}

void WWW::Release()
{
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        ZANTH_DELETE(this, kMemWebRequest);
}

void WWW::ReleaseFromScript(WWW* download, bool cancel)
{
    if (download == nullptr)
        return;
    JobWorkerPool* pool = cancel ? GetJobWorkerPool() : nullptr;
    if (pool == nullptr)
    {
        download->Release();
        return;
    }
    pool->CreateSingleJobGroup(&ReleaseJob, download, nullptr, 0, 0);
}

WWW* WWW::Create(const char* url, const void* postData, int32_t postLength, const WWWHeaders& headers)
{
    if (g_WWWTransport.create == nullptr)
    {
        LogDownloadError(WWWMessages::kNoTransport);
        return nullptr;
    }
    return g_WWWTransport.create(url != nullptr ? url : "", postData, postLength, headers);
}

WWW* WWW::CreateCached(const char* url, const uint32_t version[4], uint32_t crc)
{
    if (g_WWWTransport.createCached == nullptr)
    {
        LogDownloadError(WWWMessages::kNoTransport);
        return nullptr;
    }
    return g_WWWTransport.createCached(url != nullptr ? url : "", version, crc);
}

void SetWWWTransport(const WWWTransport& transport)
{
    g_WWWTransport = transport;
}

const WWWTransport& GetWWWTransport()
{
    return g_WWWTransport;
}
