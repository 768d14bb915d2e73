#include "Runtime/Web/Requests/WWWCached.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/AssetBundles/Cache/AssetBundleCache.h"
#include "Runtime/AssetBundles/Loading/AssetBundleLoadOperation.h"
#include "Runtime/AssetBundles/Loading/AssetBundleUnload.h"
#include "Runtime/AssetBundles/Manager/AssetBundle.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Web/Requests/WWWCurl.h"
#include "Runtime/Web/Requests/WWWScripting.h"
#include "Runtime/Web/Requests/WebRequestModule.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr double kWaitStepSeconds = 0.05;

void LogCachedDataRead()
{
    EmitLogMessage(WWWMessages::kCachedDataRead, 0, "", 0, kLogModeError, 0, 0, 0);
}

AssetBundle* BundleByInstanceID(int32_t id)
{
    Object* object = FindOrLoadObjectByInstanceID(id);
    return object != nullptr && object->IsDerivedFrom(g_AssetBundleClassRecord) ? static_cast<AssetBundle*>(object)
                                                                                : nullptr;
}
} // namespace

WWW* CreateWWWCached(const char* url, const Hash128& versionHash, uint32_t crc)
{
    return ZANTH_NEW(WWWCached, kMemWebRequest)(url != nullptr ? url : "", versionHash, crc);
}

WWWCached::WWWCached(const char* url, const Hash128& versionHash, uint32_t crc)
    : WWW(false, versionHash, crc), m_Url(nullptr), m_ReloadingFromCache(false), m_Finished(false),
      m_InnerDownload(nullptr), m_CacheLookup(nullptr), m_BundleHandedOut(false)
{
    const size_t length = strlen(url);
    m_Url = static_cast<char*>(ZANTH_MALLOC(kMemWebRequest, length + 1));
    if (m_Url != nullptr)
        memcpy(m_Url, url, length + 1);
    if (!GetCachingManager().m_Enabled)
        StartDownload(false);
    else
        StartLookup();
}

WWWCached::~WWWCached()
{
    ZANTH_FREE(kMemWebRequest, m_Url);
    ReleaseCacheLookup();
    ReleaseInnerDownload();
}

void WWWCached::StartLookup()
{
    m_CacheLookup = ZANTH_NEW(AssetBundleLoadFromCacheOperation, kMemFile)(kMemFile, GetUrl(), m_VersionHash);
    if (m_CacheLookup == nullptr)
        return;
    m_CacheLookup->SetExpectedCRC(m_CRC);
    m_CacheLookup->SetPriority(m_ThreadPriority);
    m_CacheLookup->StartLookup();
}

void WWWCached::StartDownload(bool storeInCache)
{
    ReleaseInnerDownload();
    ConsolePrintf(WWWCachedMessages::kStartingDownloadFormat, GetUrl());
    m_InnerDownload = CreateWWWCurl(GetUrl(), nullptr, 0, WWWHeaders(), storeInCache, m_VersionHash, m_CRC);
    if (m_InnerDownload != nullptr)
        m_InnerDownload->SetThreadPriority(m_ThreadPriority);
}

void WWWCached::ReleaseInnerDownload()
{
    if (m_InnerDownload != nullptr)
        m_InnerDownload->Release();
    m_InnerDownload = nullptr;
}

void WWWCached::ReleaseCacheLookup()
{
    if (m_CacheLookup != nullptr)
        m_CacheLookup->Release();
    m_CacheLookup = nullptr;
}

void WWWCached::Finish(const char* error)
{
    if (error != nullptr)
        SetError(error);
    m_Finished = true;
}

AssetBundle* WWWCached::LookupBundle() const
{
    if (m_CacheLookup == nullptr)
        return nullptr;
    const int32_t id = m_CacheLookup->GetAssetBundleInstanceID();
    return id != 0 ? BundleByInstanceID(id) : nullptr;
}

bool WWWCached::IsTransferDone()
{
    if (m_Finished)
        return true;
    if (m_InnerDownload != nullptr)
    {
        WWW& inner = *m_InnerDownload;
        if (!inner.IsDone())
            return false;
        const char* error = inner.GetError();
        if (!inner.WritesToCache())
        {
            if (error == nullptr)
                return true;
            Finish(error);
            ReleaseInnerDownload();
            return false;
        }
        if (error == nullptr)
        {
            m_ReloadingFromCache = true;
            ConsolePrintf(WWWCachedMessages::kLoadingFromCacheFormat, GetUrl());
            ReleaseInnerDownload();
            StartLookup();
            return false;
        }
        // Writing the cache failed: once more, without the cache.
        WWWBundleStream* stream = inner.GetBundleStream();
        if (stream != nullptr && stream->HasFailed())
        {
            StartDownload(false);
            return false;
        }
        Finish(error);
        ReleaseInnerDownload();
        return false;
    }
    if (m_CacheLookup != nullptr)
    {
        if (!m_CacheLookup->IsDone())
            return false;
        const int32_t result = m_CacheLookup->GetResult();
        if (result == kLoadResultNone && m_CacheLookup->GetAssetBundleInstanceID() != 0)
        {
            // The lookup's load checked the bundle's compatibility already: an incompatible one ends
            // it with result 6 and no bundle.
            return true;
        }
        if (result == kLoadResultIncompatible || result == kLoadResultDuplicateFiles)
            Finish(m_CacheLookup->GetErrorMessage().c_str());
        else
            StartDownload(m_ReloadingFromCache ? false : GetCachingManager().GetCurrentCache().IsReady());
        ReleaseCacheLookup();
        return false;
    }
    return false;
}

float WWWCached::GetProgress()
{
    if (m_ReloadingFromCache)
        return 1.0f;
    if (m_CacheLookup != nullptr && m_CacheLookup->GetResult() == kLoadResultNone &&
        m_CacheLookup->GetAssetBundleInstanceID() != 0)
        return 1.0f;
    return m_InnerDownload != nullptr ? m_InnerDownload->GetProgress() : 0.0f;
}

double WWWCached::GetSecondsRemaining()
{
    if (m_ReloadingFromCache)
        return 0.0;
    if (m_CacheLookup != nullptr && m_CacheLookup->GetResult() == kLoadResultNone &&
        m_CacheLookup->GetAssetBundleInstanceID() != 0)
        return 0.0;
    return m_InnerDownload != nullptr ? m_InnerDownload->GetSecondsRemaining() : 0.0;
}

const char* WWWCached::GetError()
{
    {
        Mutex::AutoLock lock(m_ErrorMutex);
        if (const char* own = GetOwnErrorLocked())
            return own;
    }
    return m_InnerDownload != nullptr ? m_InnerDownload->GetError() : nullptr;
}

const char* WWWCached::GetUrl()
{
    return m_Url != nullptr ? m_Url : "";
}

bool WWWCached::CheckDataReady()
{
    if (const char* error = GetError())
    {
        char message[2048];
        snprintf(message, sizeof(message), WWWMessages::kDownloadErrorFormat, error);
        EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
        return false;
    }
    return m_InnerDownload != nullptr ? m_InnerDownload->CheckDataReady() : true;
}

void WWWCached::WaitUntilDone()
{
    while (!IsDone())
    {
        if (m_InnerDownload != nullptr)
            m_InnerDownload->WaitUntilDone();
        if (m_CacheLookup != nullptr)
            GetPreloadManager().UpdateLoading();
        ThreadSleep(kWaitStepSeconds);
    }
}

void WWWCached::WaitForLookup()
{
    while (m_CacheLookup != nullptr && !m_CacheLookup->IsDone())
    {
        GetPreloadManager().UpdateLoading();
        ThreadSleep(kWaitStepSeconds);
    }
}

void WWWCached::SetThreadPriority(int32_t priority)
{
    m_ThreadPriority = priority;
    if (m_CacheLookup != nullptr)
        m_CacheLookup->SetPriority(priority);
    if (m_InnerDownload != nullptr)
        m_InnerDownload->SetThreadPriority(priority);
}

AssetBundle* WWWCached::GetAssetBundle()
{
    WaitUntilDone();
    if (m_InnerDownload != nullptr)
        return GetWWWAssetBundle(*m_InnerDownload);
    if (m_CacheLookup != nullptr)
    {
        m_BundleHandedOut = true;
        return LookupBundle();
    }
    return nullptr;
}

bool WWWCached::Cancel()
{
    const bool wasRunning = !m_Finished;
    if (m_InnerDownload != nullptr)
        m_InnerDownload->Cancel();
    if (m_CacheLookup != nullptr && !m_BundleHandedOut)
    {
        WaitForLookup();
        if (m_CacheLookup->GetResult() == kLoadResultNone && m_CacheLookup->GetAssetBundleInstanceID() != 0)
        {
            WaitUntilDone();
            AssetBundle* bundle = nullptr;
            if (m_InnerDownload != nullptr)
            {
                bundle = GetWWWAssetBundle(*m_InnerDownload);
            }
            else
            {
                bundle = LookupBundle();
                m_BundleHandedOut = true;
            }
            // Nobody was handed the bundle, so nobody else will destroy it; every later look-up
            // goes by its instance id and finds nothing.
            if (bundle != nullptr)
            {
                UnloadAssetBundle(bundle, true);
                DestroyObjectNow(bundle);
            }
        }
    }
    m_Finished = true;
    return wasRunning;
}

const uint8_t* WWWCached::WaitAndGetData()
{
    LogCachedDataRead();
    return nullptr;
}

const uint8_t* WWWCached::GetDataSoFar()
{
    LogCachedDataRead();
    return nullptr;
}

uint32_t WWWCached::WaitAndGetSize()
{
    LogCachedDataRead();
    return 0;
}

uint32_t WWWCached::GetSizeSoFar()
{
    LogCachedDataRead();
    return 0;
}
