#include "Runtime/Web/Requests/WebStream.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/AssetBundles/Cache/AssetBundleCache.h"
#include "Runtime/AssetBundles/Loading/AssetBundleLoadOperation.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Web/Requests/WebRequestModule.h"

namespace
{
// The list's sentinel (pointing to itself when empty) and its mutex, made together.
struct WebStreamList
{
    WebStreamLink sentinel;
    Mutex mutex;
};

constinit std::atomic<WebStreamList*> g_WebStreamList{nullptr};

constexpr double kCompletePollSeconds = 0.001;

// Made by the runtime initialisation; a stream made before it (a program that runs none) makes it
// itself, and of two threads racing to make it one keeps its list.
WebStreamList& StreamList()
{
    WebStreamList* list = g_WebStreamList.load(std::memory_order_acquire);
    if (list != nullptr)
        return *list;
    WebStreamList* made = ZANTH_NEW(WebStreamList, kMemFile)();
    made->sentinel.prev = &made->sentinel;
    made->sentinel.next = &made->sentinel;
    if (g_WebStreamList.compare_exchange_strong(list, made, std::memory_order_acq_rel))
        return *made;
    ZANTH_DELETE(made, kMemFile);
    return *list;
}

void CreateWebStreamList(void*)
{
    StreamList();
}

void Unlink(WebStreamLink& link)
{
    link.prev->next = link.next;
    link.next->prev = link.prev;
    link.prev = nullptr;
    link.next = nullptr;
}

void InsertBefore(WebStreamLink& link, WebStreamLink& position)
{
    link.prev = position.prev;
    link.next = &position;
    position.prev->next = &link;
    position.prev = &link;
}

const RuntimeInitCleanupRegistrar g_WebStreamListRegistrar(&CreateWebStreamList, &DestroyWebStreamList, 0, nullptr);
} // namespace

WebStream* WebStream::Create(const char* url, const Hash128& versionHash, uint32_t crc, bool useCache)
{
    WebStream* stream = ZANTH_NEW(WebStream, kMemFile)();
    if (stream != nullptr)
        stream->Init(url, versionHash, crc, useCache);
    return stream;
}

WebStream::WebStream()
    : m_RefCount(0), m_Finished(0), m_Complete(0), m_Failed(0), m_Cached(0), m_Operation(nullptr), m_AssetBundleID(0),
      m_UseCache(false)
{
}

WebStream::~WebStream() = default;

void WebStream::Init(const char* url, const Hash128& versionHash, uint32_t crc, bool useCache)
{
    prev = nullptr;
    next = nullptr;
    m_Operation = ZANTH_NEW(AssetBundleLoadFromStreamOperation, kMemFile)(kMemFile, url != nullptr ? url : "");
    if (m_Operation != nullptr)
    {
        if (useCache)
            m_Operation->SetCacheFolderName(GetCacheEntryFolderName(url != nullptr ? url : "", versionHash));
        m_Operation->SetExpectedCRC(crc);
        // The converter's reader then waits for bytes that have not arrived yet.
        m_Operation->SetThreadedConversion(true);
    }
    m_UseCache = useCache;
    m_Finished.store(0);
    m_Complete.store(0);
    m_Failed.store(0);
    m_Cached.store(0);
    m_RefCount = 0;
    m_AssetBundleID = 0;
    WebStreamList& list = StreamList();
    Mutex::AutoLock lock(list.mutex);
    ++m_RefCount;
    if (IsLinked())
        Unlink(*this);
    InsertBefore(*this, list.sentinel);
}

void WebStream::Retain()
{
    Mutex::AutoLock lock(StreamList().mutex);
    ++m_RefCount;
}

void WebStream::Release()
{
    WebStreamList& list = StreamList();
    {
        Mutex::AutoLock lock(list.mutex);
        if (--m_RefCount > 0)
            return;
        if (IsLinked())
            Unlink(*this);
    }
    Destroy();
}

void WebStream::Destroy()
{
    if (m_Operation != nullptr)
    {
        m_Operation->Release();
        m_Operation->Release();
    }
    m_Operation = nullptr;
    ZANTH_DELETE(this, kMemFile);
}

void WebStream::Feed(const uint8_t* data, int32_t length, bool last)
{
    if (m_Operation == nullptr)
        return;
    if (!m_Operation->FeedData(data, length > 0 ? static_cast<uint64_t>(length) : 0) && !HasFailed())
    {
        m_FailureText = m_Operation->GetErrorMessage();
        m_Failed.store(1, std::memory_order_release);
    }
    if (HasFailed())
    {
        if (last)
            m_Complete.store(1, std::memory_order_release);
        return;
    }
    if (!last)
        return;
    if (m_Operation->FinishConversion())
    {
        m_Cached.store(m_Operation->IsBackingFolderCacheEntry() ? 1 : 0, std::memory_order_release);
    }
    else
    {
        m_FailureText = m_Operation->GetErrorMessage();
        m_Failed.store(1, std::memory_order_release);
    }
    m_Complete.store(1, std::memory_order_release);
}

void WebStream::Abandon(const char* reason)
{
    if (IsComplete())
        return;
    if (!HasFailed())
    {
        m_FailureText = reason != nullptr ? reason : "";
        m_Failed.store(1, std::memory_order_release);
    }
    m_Complete.store(1, std::memory_order_release);
}

bool WebStream::IsDone()
{
    if (HasFailed())
        return true;
    return IsComplete() && IsFinished();
}

std::string WebStream::GetErrorText()
{
    return HasFailed() ? m_FailureText : std::string();
}

uint64_t WebStream::GetExpectedSize()
{
    return m_Operation != nullptr ? m_Operation->GetArchiveTotalSize() : 0;
}

void WebStream::SetThreadPriority(int32_t priority)
{
    if (m_Operation != nullptr)
        m_Operation->SetPriority(priority);
}

int32_t WebStream::GetThreadPriority() const
{
    return m_Operation != nullptr ? m_Operation->GetPriority() : -1;
}

void WebStream::Retire()
{
    if (HasFailed() || m_Operation == nullptr || !IsComplete())
        return;
    m_Finished.store(1, std::memory_order_release);
    Mutex::AutoLock lock(StreamList().mutex);
    if (!IsLinked())
        return;
    Unlink(*this);
    if (--m_RefCount == 0)
        Destroy();
}

void WebStream::WaitUntilComplete()
{
    while (!IsComplete())
        ThreadSleep(kCompletePollSeconds);
    Retire();
}

int32_t WebStream::GetAssetBundleID()
{
    if (m_AssetBundleID != 0 || HasFailed())
        return m_AssetBundleID;
    if (m_Operation == nullptr)
        return m_AssetBundleID;
    // The operation is the download thread's until the last chunk has been processed.
    if (!IsComplete())
    {
        WaitUntilComplete();
        if (HasFailed() || m_Operation == nullptr)
            return m_AssetBundleID;
    }
    AssetBundleLoadFromStreamOperation* operation = m_Operation;
    // Registers the bundle (or logs why not) and drops the background work's reference.
    operation->CompleteSynchronously();
    const int32_t id = operation->GetAssetBundleInstanceID();
    if (FindOrLoadObjectByInstanceID(id) != nullptr)
        m_AssetBundleID = id;
    m_Operation = nullptr;
    operation->Release();
    return m_AssetBundleID;
}

void UpdateWebStreams()
{
    WebStreamList* list = g_WebStreamList.load(std::memory_order_acquire);
    if (list == nullptr)
        return;
    Mutex::AutoLock lock(list->mutex);
    for (WebStreamLink* link = list->sentinel.next; link != &list->sentinel;)
    {
        WebStreamLink* following = link->next;
        static_cast<WebStream*>(link)->Retire();
        link = following;
    }
}

void DestroyWebStreamList(void*)
{
    WebStreamList* list = g_WebStreamList.exchange(nullptr, std::memory_order_acq_rel);
    if (list == nullptr)
        return;
    {
        Mutex::AutoLock lock(list->mutex);
        for (WebStreamLink* link = list->sentinel.next; link != &list->sentinel;)
        {
            WebStreamLink* following = link->next;
            WebStream* stream = static_cast<WebStream*>(link);
            if (--stream->m_RefCount == 0)
            {
                Unlink(*link);
                stream->Destroy();
            }
            link = following;
        }
        // What is left stays alive for its holders; its last release destroys it.
        for (WebStreamLink* link = list->sentinel.next; link != &list->sentinel;)
        {
            WebStreamLink* following = link->next;
            link->prev = nullptr;
            link->next = nullptr;
            link = following;
        }
    }
    ZANTH_DELETE(list, kMemFile);
}
