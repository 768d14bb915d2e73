#include "Runtime/Web/Requests/DownloadHandler.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/AssetBundles/Cache/AssetBundleCache.h"
#include "Runtime/AssetBundles/Loading/AssetBundleLoadOperation.h"
#include "Runtime/AssetBundles/Manager/AssetBundle.h"
#include "Runtime/Audio/Core/AudioClip.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/ImageLoading.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Web/Requests/WebRequestModule.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// The largest body held in memory, past which the request fails with 11: a few kilobytes of
// compressed bytes decode to gigabytes. A script that reads a body as text needs up to five times
// its size at once (the body, and twice that each for the string and the scratch that makes it):
// 1.25 GiB at this bound, which a player survives.
constexpr uint64_t kLargestBodySize = 256ull << 20;
// How far beyond the bytes already received an announced length may reserve.
constexpr uint64_t kMaximumReserveAhead = 64ull << 20;

void LogHandlerError(const std::string& message)
{
    EmitLogMessage(message.c_str(), 0, "", 0, kLogModeError, 0, 0, 0);
}

std::string FormatHandlerMessage(const char* format, const std::string& text)
{
    char message[2048];
    snprintf(message, sizeof(message), format, text.c_str());
    return message;
}

template<class T>
T* ObjectOfInstanceID(int32_t id, const ClassRecord& record)
{
    Object* object = FindOrLoadObjectByInstanceID(id);
    return object != nullptr && object->IsDerivedFrom(record) ? static_cast<T*>(object) : nullptr;
}
} // namespace

// --- The base ---------------------------------------------------------------------------------------

DownloadHandler::DownloadHandler() : m_GCHandle(0), m_Done(false), m_RefCount(1), m_Received(0)
{
}

DownloadHandler::~DownloadHandler()
{
    if (m_GCHandle != 0)
        ScriptingGCHandleFree(m_GCHandle);
    m_GCHandle = 0;
}

void DownloadHandler::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        ZANTH_DELETE(this, kMemWebRequest);
}

void DownloadHandler::BindScriptingObject(ScriptingObjectPtr managed)
{
    if (m_GCHandle != 0)
    {
        UnbindScriptingObject();
        ScriptingGCHandleFree(m_GCHandle);
    }
    m_GCHandle = managed != nullptr ? ScriptingGCHandleNew(managed) : 0;
    OnBindScriptingObject(managed);
}

void DownloadHandler::ReleaseScriptingObject()
{
    if (m_GCHandle == 0)
        return;
    UnbindScriptingObject();
    ScriptingGCHandleFree(m_GCHandle);
    m_GCHandle = 0;
}

ScriptingObjectPtr DownloadHandler::GetScriptingObject() const
{
    return m_GCHandle != 0 ? ScriptingGCHandleGetTarget(m_GCHandle) : nullptr;
}

// --- Bytes in memory --------------------------------------------------------------------------------

MemoryDownloadHandler::MemoryDownloadHandler() : m_Data(nullptr), m_Size(0), m_Capacity(0), m_ContentLength(0)
{
}

MemoryDownloadHandler::~MemoryDownloadHandler()
{
    ZANTH_FREE(kMemWebRequest, m_Data);
}

bool MemoryDownloadHandler::Reserve(uint64_t capacity)
{
    capacity = std::min(capacity, kLargestBodySize);
    if (capacity <= m_Capacity.load(std::memory_order_relaxed))
        return true;
    void* grown = ReallocWithLabel(m_Data, static_cast<size_t>(capacity), 16, kMemWebRequest,
                                   kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (grown == nullptr)
        return false;
    m_Data = static_cast<uint8_t*>(grown);
    m_Capacity.store(static_cast<uint32_t>(capacity), std::memory_order_release);
    return true;
}

uint32_t MemoryDownloadHandler::ReceiveData(const void* bytes, uint32_t n)
{
    const uint64_t size = m_Size.load(std::memory_order_relaxed);
    const uint64_t needed = size + n;
    const uint64_t capacity = m_Capacity.load(std::memory_order_relaxed);
    // A body that cannot be held whole is of no use in part: its memory goes at once.
    if (needed > kLargestBodySize || (needed > capacity && !Reserve(std::max(needed, capacity * 2)) && !Reserve(needed)))
    {
        ReleaseData();
        return 0;
    }
    if (n != 0)
        memcpy(m_Data + size, bytes, n);
    m_Size.store(static_cast<uint32_t>(needed), std::memory_order_release);
    m_Received.fetch_add(n, std::memory_order_acq_rel);
    return n;
}

void MemoryDownloadHandler::ReleaseData()
{
    m_Size.store(0, std::memory_order_release);
    m_Capacity.store(0, std::memory_order_release);
    ZANTH_FREE(kMemWebRequest, m_Data);
    m_Data = nullptr;
}

void MemoryDownloadHandler::ReceiveContentLength(uint32_t length)
{
    m_ContentLength.store(length, std::memory_order_release);
    // Only what can arrive soon is reserved; the rest grows as it comes. A failed reservation
    // leaves the buffer as it was.
    const uint64_t ahead = m_Size.load(std::memory_order_relaxed) + kMaximumReserveAhead;
    if (length > m_Capacity.load(std::memory_order_relaxed))
        Reserve(std::min<uint64_t>(length, ahead));
}

float MemoryDownloadHandler::GetProgress()
{
    if (IsDone())
        return 1.0f;
    const uint32_t size = m_Size.load(std::memory_order_acquire);
    const uint32_t length = m_ContentLength.load(std::memory_order_acquire);
    const uint32_t capacity = m_Capacity.load(std::memory_order_acquire);
    const uint32_t whole = length != 0 ? length : capacity;
    if (whole == 0)
        return 0.0f;
    return std::min(1.0f, static_cast<float>(size) / static_cast<float>(whole));
}

// --- Textures ---------------------------------------------------------------------------------------

void DownloadHandlerTexture::FinishTextureJob(void* userData)
{
    DownloadHandlerTexture* handler = static_cast<DownloadHandlerTexture*>(userData);
    FinishDownloadedTexture(*handler->m_PendingTexture);
    handler->m_TextureID = handler->m_PendingTexture->GetInstanceID();
}

void DownloadHandlerTexture::CompleteContent()
{
    if (m_TextureMade || GetDataLength() == 0)
        return;
    m_TextureMade = true;
    m_PendingTexture = CreateTextureFromImageData(GetData(), GetDataLength(), m_NonReadable);
    if (m_PendingTexture != nullptr)
        RunOnMainThreadAndWait(&DownloadHandlerTexture::FinishTextureJob, this);
    m_PendingTexture = nullptr;
    m_Done.store(true, std::memory_order_release);
}

Texture2D* DownloadHandlerTexture::GetTexture()
{
    return ObjectOfInstanceID<Texture2D>(m_TextureID, g_Texture2DClassRecord);
}

// --- Audio clips ------------------------------------------------------------------------------------

DownloadHandlerAudioClip::DownloadHandlerAudioClip(const char* url, int32_t audioType)
    : m_Url(url != nullptr ? url : ""), m_AudioType(audioType), m_ClipID(0)
{
}

AudioClip* DownloadHandlerAudioClip::GetAudioClip()
{
    if (AudioClip* clip = ObjectOfInstanceID<AudioClip>(m_ClipID, g_AudioClipClassRecord))
        return clip;
    if (GetAudioInterface() == nullptr)
        return nullptr;
    DownloadAudioStream* stream = ZANTH_NEW(DownloadAudioStream, kMemAudio)(*this);
    AudioClip* clip = CreateAudioClipFromDownload(stream, m_Url.c_str(), false, false, m_AudioType);
    m_ClipID = clip != nullptr ? clip->GetInstanceID() : 0;
    return clip;
}

DownloadAudioStream::DownloadAudioStream(DownloadHandler& handler) : m_Handler(&handler)
{
    handler.Retain();
}

DownloadAudioStream::~DownloadAudioStream()
{
    m_Handler->Release();
}

// --- Asset bundles ----------------------------------------------------------------------------------

DownloadHandlerAssetBundle::DownloadHandlerAssetBundle(const char* url, uint32_t crc)
    : m_Loader(nullptr), m_LoaderCompleted(false), m_HasCacheKey(false), m_Bundle(nullptr), m_State(kStateNew)
{
    m_Loader = ZANTH_NEW(AssetBundleLoadFromStreamOperation, kMemWebRequest)(kMemWebRequest, url != nullptr ? url : "");
    if (m_Loader == nullptr)
        return;
    m_Loader->SetExpectedCRC(crc);
    m_Loader->SetThreadedConversion(true);
}

DownloadHandlerAssetBundle::DownloadHandlerAssetBundle(const char* url, const Hash128& versionHash, uint32_t crc)
    : DownloadHandlerAssetBundle(url, crc)
{
    if (m_Loader == nullptr)
        return;
    m_Loader->SetCacheFolderName(GetCacheEntryFolderName(url != nullptr ? url : "", versionHash));
    m_HasCacheKey = true;
}

DownloadHandlerAssetBundle::~DownloadHandlerAssetBundle()
{
    ReleaseLoader();
}

void DownloadHandlerAssetBundle::ReleaseLoader()
{
    if (m_Loader == nullptr)
        return;
    if (!m_LoaderCompleted)
        m_Loader->Release();
    m_Loader->Release();
    m_Loader = nullptr;
}

int32_t DownloadHandlerAssetBundle::PrepareTransfer()
{
    if (m_Loader == nullptr || !m_HasCacheKey)
    {
        m_State.store(kStateStreaming, std::memory_order_release);
        return 0;
    }
    if (m_Loader->TryLoadFromCache())
    {
        m_State.store(kStateLoaded, std::memory_order_release);
        return 1;
    }
    m_State.store(kStateStreaming, std::memory_order_release);
    return 0;
}

uint32_t DownloadHandlerAssetBundle::ReceiveData(const void* bytes, uint32_t n)
{
    const int32_t state = GetState();
    if (m_Loader == nullptr || m_Bundle != nullptr || state == kStateFailed)
        return 0;
    if (state != kStateStreaming)
        return n;
    if (m_Loader->FeedData(bytes, n))
    {
        m_Received.fetch_add(n, std::memory_order_acq_rel);
        return n;
    }
    LogHandlerError(FormatHandlerMessage(DownloadHandlerMessages::kBundleDownloadErrorFormat, m_Loader->GetErrorMessage()));
    m_State.store(kStateFailed, std::memory_order_release);
    return 0;
}

void DownloadHandlerAssetBundle::CompleteContent()
{
    if (GetState() != kStateStreaming || m_Loader == nullptr || m_Bundle != nullptr)
        return;
    if (GetReceivedCount() == 0)
    {
        LogHandlerError(DownloadHandlerMessages::kBundleNoData);
        m_State.store(kStateFailed, std::memory_order_release);
        return;
    }
    if (m_Loader->FinishConversion())
    {
        m_State.store(kStateLoaded, std::memory_order_release);
        return;
    }
    LogHandlerError(FormatHandlerMessage(DownloadHandlerMessages::kBundleDownloadErrorFormat, m_Loader->GetErrorMessage()));
    m_State.store(kStateFailed, std::memory_order_release);
}

float DownloadHandlerAssetBundle::GetProgress()
{
    return m_Loader != nullptr ? m_Loader->GetProgress() : 0.0f;
}

bool DownloadHandlerAssetBundle::IsDone()
{
    const int32_t state = GetState();
    if (state == kStateLoaded || state == kStateHandedOut)
        return true;
    return m_Loader != nullptr && m_Loader->IsDone();
}

int32_t DownloadHandlerAssetBundle::GetCompletionError()
{
    if (GetState() == kStateFailed)
        return GetReceivedCount() == 0 ? 19 : 0;
    return 0;
}

void DownloadHandlerAssetBundle::OnTransferFailed()
{
    // Bundles are made on the main thread when first asked for, which a failed request never is:
    // only the loader goes.
    ReleaseLoader();
}

AssetBundle* DownloadHandlerAssetBundle::GetAssetBundle()
{
    if (GetState() != kStateLoaded || m_Loader == nullptr || m_Bundle != nullptr)
        return m_Bundle;
    m_Loader->CompleteSynchronously();
    m_LoaderCompleted = true;
    m_Bundle = ObjectOfInstanceID<AssetBundle>(m_Loader->GetAssetBundleInstanceID(), g_AssetBundleClassRecord);
    const int32_t result = m_Loader->GetResult();
    if (result == kLoadResultNone && m_Bundle != nullptr)
    {
        m_State.store(kStateHandedOut, std::memory_order_release);
    }
    else
    {
        LogHandlerError(FormatHandlerMessage(DownloadHandlerMessages::kBundleGetErrorFormat, m_Loader->GetErrorMessage()));
        m_State.store(kStateFailed, std::memory_order_release);
    }
    return m_Bundle;
}

// --- Files ------------------------------------------------------------------------------------------

FileDownloadHandler::FileDownloadHandler() : m_Open(false), m_ContentLength(0)
{
}

FileDownloadHandler::~FileDownloadHandler()
{
    CloseTarget();
}

void FileDownloadHandler::CloseTarget()
{
    if (!m_Open)
        return;
    // The unlock closes the stream the lock opened; the handle only borrowed it.
    m_Entry.Lock(kFileLockUnlock, nullptr);
    m_Open = false;
}

bool FileDownloadHandler::OpenTarget(const char* path)
{
    CloseTarget();
    m_Entry.SetPath(path != nullptr ? path : "");
    m_Open = m_Entry.Lock(kFileLockExclusive, &m_Handle);
    return m_Open;
}

uint32_t FileDownloadHandler::ReceiveData(const void* bytes, uint32_t n)
{
    if (!m_Open)
        return 0;
    uint64_t written = 0;
    m_Handle.Write(n, bytes, &written);
    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(written, n));
    m_Received.fetch_add(count, std::memory_order_acq_rel);
    return count;
}

void FileDownloadHandler::CompleteContent()
{
    CloseTarget();
    m_Done.store(true, std::memory_order_release);
}

float FileDownloadHandler::GetProgress()
{
    if (IsDone())
        return 1.0f;
    const uint32_t length = m_ContentLength.load(std::memory_order_acquire);
    return length == 0 ? 0.0f : std::min(1.0f, static_cast<float>(GetReceivedCount()) / static_cast<float>(length));
}
