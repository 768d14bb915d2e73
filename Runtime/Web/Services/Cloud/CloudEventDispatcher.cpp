#include "Runtime/Web/Services/Cloud/CloudEventDispatcher.h"

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Utilities/PathUtilities.h"
#include "Runtime/Utilities/SpookyHash.h"
#include "Runtime/Utilities/StringUtilities.h"
#include "Runtime/Web/Services/Cloud/CloudJobScheduler.h"
#include "Runtime/Web/Services/Cloud/CloudServiceNames.h"

#include <algorithm>
#include <utility>

namespace CloudEventDispatcherDetail
{
std::string FormatCount(int32_t value)
{
    return FormatString(CloudServiceNames::kHeaderCountFormat, static_cast<unsigned long>(value));
}

// 32 lower-case hexadecimal digits of the body's 128-bit hash, both seeds 0, the two halves in
// memory order (little-endian).
std::string MakeDataBlockIdHeader(const std::string& body)
{
    uint64_t halves[2] = {0, 0};
    SpookyHash128(body.data(), body.size(), halves[0], halves[1]);
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(32);
    for (const uint64_t half : halves)
    {
        for (int byte = 0; byte < 8; ++byte)
        {
            const unsigned value = static_cast<unsigned>((half >> (8 * byte)) & 0xff);
            text += kDigits[value >> 4];
            text += kDigits[value & 15];
        }
    }
    return text;
}

bool IsExpired(uint32_t creationTime, int32_t expirySec, uint32_t now)
{
    return creationTime != 0 && expirySec > 0 && now >= creationTime &&
           now - creationTime >= static_cast<uint32_t>(expirySec);
}
} // namespace CloudEventDispatcherDetail

using namespace CloudEventDispatcherDetail;

void ResponseCompletionSink::OnSuccess()
{
    done = 1;
    failed = 0;
    if (listener != nullptr)
        listener->OnRequestDone();
}

void ResponseCompletionSink::OnFailure()
{
    done = 1;
    failed = 1;
    if (listener != nullptr)
        listener->OnRequestDone();
}

CloudEventDispatcher::CloudEventDispatcher(CloudWebRequest& request) : m_Request(request)
{
    m_Sink.listener = this;
}

CloudEventDispatcher::~CloudEventDispatcher()
{
    if (m_Request.GetHandler() == &m_Sink)
        m_Request.SetHandler(nullptr);
}

int32_t CloudEventDispatcher::Initialize(const std::string& archiveFolder, char* buffer, int32_t bufferSize,
                                         CloudJobScheduler* scheduler)
{
    if (GetState() != kCloudStateUninitialized)
        return 0;
    m_Current = nullptr;
    m_Buffer = buffer;
    m_BufferSize = bufferSize;
    m_Scheduler = scheduler;
    m_OwnBlock.Reset();
    m_FillingBlockName.clear();
    m_ArchiveFolder = archiveFolder;
    m_OwnBlock.archiveFolder = archiveFolder;
    m_Request.SetHandler(&m_Sink);
    m_State = kCloudStateStopped;
    return 1;
}

int32_t CloudEventDispatcher::Configure(const CloudServiceConfig* config)
{
    const int32_t state = GetState();
    if (state == kCloudStateUninitialized)
        return 0;
    if (state == kCloudStateRunning)
        return 1;
    Mutex::AutoLock hold(m_SettingsLock);
    m_Config = config;
    m_Request.SetRequestHeader(CloudServiceNames::kHeaderAccept, CloudServiceNames::kHeaderAcceptValue);
    m_Request.SetRequestHeader(CloudServiceNames::kHeaderContentType, CloudServiceNames::kHeaderContentTypeValue);
    m_State = kCloudStateRunning;
    if (m_Current.load(std::memory_order_acquire) == nullptr)
        PostDispatchNext();
    else if (state == kCloudStateStopped && m_Scheduler != nullptr)
        m_Scheduler->PostJob(&ResumeAfterStopJob, this);
    return 1;
}

int32_t CloudEventDispatcher::Pause()
{
    if (GetState() != kCloudStateRunning)
        return 0;
    m_State = kCloudStatePaused;
    return 1;
}

int32_t CloudEventDispatcher::Stop()
{
    if (!IsRunningOrPaused())
        return 0;
    m_State = kCloudStateStopped;
    return 1;
}

int32_t CloudEventDispatcher::Shutdown()
{
    if (GetState() == kCloudStateUninitialized)
        return 0;
    m_State = kCloudStateUninitialized;
    m_Scheduler = nullptr;
    return 1;
}

void CloudEventDispatcher::ResetRetry()
{
    m_RetryIndex = 0;
    if (GetWaitSec() != 0)
    {
        const std::vector<int32_t>* intervals = m_Config != nullptr ? &m_Config->retryIntervalsSec : nullptr;
        m_WaitSec = intervals == nullptr || intervals->empty() ? static_cast<int32_t>(kDefaultRetryWaitSec)
                                                               : (*intervals)[0];
    }
}

void CloudEventDispatcher::PostDispatchNext()
{
    if (m_Scheduler != nullptr)
        m_Scheduler->PostJob(&DispatchNextJob, this);
}

void CloudEventDispatcher::OnBlockSaved(EventDataBlock& block)
{
    m_FillingBlockName = block.name;
}

void CloudEventDispatcher::OnBlockReady(EventDataBlock& block)
{
    m_FillingBlockName.clear();
    if (!IsIdle() || !IsRunningOrPaused())
        return;
    m_Idle = 0;
    block.inUse = 1;
    block.taken = 1;
    m_Current = &block;
    if (PrepareRequest(block) == 0)
    {
        block.Delete(block.name);
        block.Reset();
        m_Current = nullptr;
        m_Idle = 1;
    }
}

void CloudEventDispatcher::ReleaseCurrent()
{
    EventDataBlock* block = m_Current.load(std::memory_order_acquire);
    if (block != nullptr)
        block->Reset();
    m_Current = nullptr;
    m_Idle = 1;
}

void CloudEventDispatcher::DispatchNextJob(void* userData)
{
    static_cast<CloudEventDispatcher*>(userData)->DispatchNext();
}

void CloudEventDispatcher::ResumeAfterStopJob(void* userData)
{
    CloudEventDispatcher* dispatcher = static_cast<CloudEventDispatcher*>(userData);
    // A block whose request is neither waiting for a retry nor running had its completion ignored
    // while stopped: nothing would ever finish it. It goes back to the archive (its events stay in
    // its folder) and the walk takes it up again.
    if (dispatcher->m_Current.load(std::memory_order_acquire) != nullptr && dispatcher->GetWaitSec() == 0 &&
        !dispatcher->m_Request.HasDownload())
        dispatcher->ReleaseCurrent();
    dispatcher->DispatchNext();
}

EventDataBlock* CloudEventDispatcher::DispatchNext()
{
    for (;;)
    {
        EventDataBlock* current = m_Current.load(std::memory_order_acquire);
        if (current != nullptr)
            return current;
        if (!IsRunningOrPaused())
        {
            m_Idle = 1;
            m_ContinuousCount = 0;
            return nullptr;
        }
        EventDataBlock* block = FindArchivedBlock();
        if (block == nullptr)
        {
            m_Idle = 1;
            m_ContinuousCount = 0;
            return nullptr;
        }
        if (!IsRunningOrPaused())
            continue;
        m_Idle = 0;
        block->inUse = 1;
        block->taken = 1;
        m_Current = block;
        if (PrepareRequest(*block) != 0)
            continue;
        if (!block->Delete(block->name))
            m_Undeletable.emplace(block->name, 1);
        block->Reset();
        m_Current = nullptr;
        m_Idle = 1;
    }
}

int32_t CloudEventDispatcher::PrepareRequest(EventDataBlock& block)
{
    Mutex::AutoLock hold(m_SettingsLock);
    const CloudServiceConfig& config = *m_Config;
    m_RequestEventCount = static_cast<int32_t>(block.events.Size());
    if (config.maxEventsPerRequest > 0 && config.maxEventsPerRequest < m_RequestEventCount)
        m_RequestEventCount = config.maxEventsPerRequest;
    if (block.events.Empty())
        return 0;
    int32_t format = config.bodyFormat;
    if (!block.groupKey.empty())
        format = StringToInt(block.groupKey.c_str());
    uint32_t flagged = 0;
    std::string url;
    m_Body.clear();
    if (format == 3)
    {
        const size_t bar = block.groupKey.find('|');
        url = bar == std::string::npos ? std::string() : block.groupKey.substr(bar + 1);
        if (url.empty())
            url = block.groupKey;
        m_Body = block.events.At(0)->text;
        m_RequestEventCount = 1;
    }
    else if (format == 1)
    {
        url = config.eventsUrl;
        m_BodyCount = static_cast<int32_t>(block.BuildObjectBody(static_cast<uint32_t>(m_RequestEventCount),
                                                                 config.headerKey.c_str(), config.eventsKey.c_str(),
                                                                 m_Body, flagged));
    }
    else
    {
        url = config.eventsUrl2;
        m_BodyCount = static_cast<int32_t>(
            block.BuildLinesBody(static_cast<uint32_t>(m_RequestEventCount), config.commonKey.c_str(), m_Body, flagged));
    }
    m_Request.SetURL(url);
    AddRequestHeaders();
    ++m_ContinuousCount;
    if (config.maxContinuousRequests > 0 && config.continuousPauseSec > 0 &&
        m_ContinuousCount > config.maxContinuousRequests)
    {
        m_ContinuousCount = 1;
        // The pause counts from now, so that it lasts its length whether or not a send failed
        // lately.
        m_FailTime = static_cast<int32_t>(CloudTimeNowSeconds());
        m_WaitSec = config.continuousPauseSec;
        return m_RequestEventCount;
    }
    SendRequest();
    return m_RequestEventCount;
}

void CloudEventDispatcher::AddRequestHeaders()
{
    m_RetryCount = 0;
    m_Request.SetRequestHeader(CloudServiceNames::kHeaderEventCount, FormatCount(m_RequestEventCount));
    m_Request.SetBody(m_Body.data(), static_cast<uint32_t>(m_Body.size()));
    m_Request.SetRequestHeader(CloudServiceNames::kHeaderDataBlockId, MakeDataBlockIdHeader(m_Body));
    m_Request.SetRequestHeader(CloudServiceNames::kHeaderExpiredSessionDropped, FormatCount(m_DroppedSessions));
    m_DroppedSessions = 0;
}

void CloudEventDispatcher::SendRequest()
{
    ++m_RetryCount;
    m_Request.SetRequestHeader(CloudServiceNames::kHeaderDataRetryCount, FormatCount(m_RetryCount));
    m_Request.SetRequestHeader(CloudServiceNames::kHeaderContinuousRequest, FormatCount(m_ContinuousCount));
    m_Request.Post();
}

void CloudEventDispatcher::Tick()
{
    if (GetState() != kCloudStateRunning)
        return;
    if (m_Request.IsDone())
        m_Request.Update();
    const int32_t wait = GetWaitSec();
    if (wait != 0 && static_cast<int32_t>(CloudTimeNowSeconds()) - m_FailTime >= wait)
    {
        m_WaitSec = 0;
        m_Scheduler->PostJob(&RetryRequestJob, this);
    }
}

void CloudEventDispatcher::OnRequestDone()
{
    if (!IsRunningOrPaused())
        return;
    const int32_t status = m_Request.GetStatusCode();
    if (m_Sink.failed && !(status >= 400 && status <= 499))
    {
        const std::vector<int32_t>& intervals = m_Config->retryIntervalsSec;
        if (m_RetryIndex + 1 < static_cast<int32_t>(intervals.size()))
            ++m_RetryIndex;
        m_FailTime = static_cast<int32_t>(CloudTimeNowSeconds());
        m_WaitSec = intervals.empty() ? static_cast<int32_t>(kDefaultRetryWaitSec) : intervals[m_RetryIndex];
        return;
    }
    m_WaitSec = 0;
    m_RetryIndex = 0;
    m_Scheduler->PostJob(&FinishRequestJob, this);
}

void CloudEventDispatcher::FinishRequestJob(void* userData)
{
    static_cast<CloudEventDispatcher*>(userData)->FinishRequest();
}

void CloudEventDispatcher::FinishRequest()
{
    EventDataBlock* block = m_Current.load(std::memory_order_acquire);
    if (block == nullptr)
    {
        DispatchNext();
        return;
    }
    block->RemoveFirst(static_cast<uint32_t>(m_RequestEventCount));
    if (!IsRunningOrPaused())
    {
        if (block->dirty)
        {
            if (!block->events.Empty())
                block->SaveEvents();
            else
                block->Delete(block->name);
        }
        ReleaseCurrent();
        return;
    }
    if (PrepareRequest(*block) != 0)
        return;
    if (!block->Delete(block->name))
    {
        block->WriteTombstone(block->name);
        ReportDeleteFailure(*block);
        return;
    }
    ReleaseCurrent();
    DispatchNext();
}

void CloudEventDispatcher::RetryRequestJob(void* userData)
{
    static_cast<CloudEventDispatcher*>(userData)->RetryRequest();
}

void CloudEventDispatcher::RetryRequest()
{
    EventDataBlock* block = m_Current.load(std::memory_order_acquire);
    if (block == nullptr || !IsRunningOrPaused())
        return;
    Mutex::AutoLock hold(m_SettingsLock);
    if (IsExpired(block->creationTime, m_Config->archivedSessionExpirySec, CloudTimeNowSeconds()))
    {
        ++m_DroppedSessions;
        if (block->Delete(block->name))
        {
            ReleaseCurrent();
            DispatchNext();
        }
        else
        {
            block->WriteTombstone(block->name);
            ReportDeleteFailure(*block);
        }
        return;
    }
    SendRequest();
}

void CloudEventDispatcher::ReportDeleteFailure(EventDataBlock& block)
{
    Mutex::AutoLock hold(m_SettingsLock);
    m_Undeletable.emplace(block.name, 1);
    block.BuildDeleteFailedReport(m_Config->headerKey.c_str(), m_Config->eventsKey.c_str(), m_Body);
    m_RequestEventCount = 1;
    ReleaseCurrent();
    AddRequestHeaders();
    SendRequest();
}

EventDataBlock* CloudEventDispatcher::FindArchivedBlock()
{
    const uint32_t now = CloudTimeNowSeconds();
    if (!IsRunningOrPaused())
        return nullptr;
    EventDataBlock* found = nullptr;
    // A listing that ends without a block is taken once more: folders deleted on the way may have
    // uncovered nothing, but the queue may have saved a new one meanwhile.
    for (int pass = 0; pass < 2; ++pass)
    {
        if (!WalkArchiveOnce(now, found))
            return nullptr;
        if (found != nullptr)
            return found;
    }
    return nullptr;
}

bool CloudEventDispatcher::WalkArchiveOnce(uint32_t now, EventDataBlock*& found)
{
    found = nullptr;
    FileInfoList listing(kMemCloudService);
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr ||
        !fileSystem->Enumerate(m_ArchiveFolder.c_str(), listing, false, kListSkipHiddenFiles | kListSkipVisibleFiles) ||
        listing.empty())
        return false;
    // The file layer lists folders in whatever order the disk keeps them. Walked that way, the
    // folder of the block being filled, which ends the walk, can come before older closed blocks:
    // those then wait behind everything the queue offers later and go out after newer events.
    // Block names start with their id, which grows with creation, so oldest first keeps the order
    // in which the events were queued.
    std::vector<std::pair<uint64_t, std::string>> folders;
    folders.reserve(listing.size());
    for (const FileInfo& info : listing)
    {
        if (!info.isDirectory)
            continue;
        std::string name(GetPathLastComponent(std::string_view(info.path)));
        const uint64_t id = StringToUInt64(name.c_str());
        folders.emplace_back(id, std::move(name));
    }
    std::sort(folders.begin(), folders.end());
    int32_t expiry = 0;
    {
        Mutex::AutoLock hold(m_SettingsLock);
        expiry = m_Config != nullptr ? m_Config->archivedSessionExpirySec : 0;
    }
    for (const auto& folder : folders)
    {
        const std::string& name = folder.second;
        if (!m_FillingBlockName.empty() && name == m_FillingBlockName)
            return false;
        const auto known = m_Undeletable.find(name);
        bool neverSend = known != m_Undeletable.end();
        if (!neverSend)
        {
            uint32_t creationTime = 0;
            uint32_t sequence = 0;
            ParseDataBlockId(name, creationTime, sequence);
            if (IsExpired(creationTime, expiry, now))
            {
                // Expired folders are deleted unread.
                ++m_DroppedSessions;
            }
            else if (!m_OwnBlock.HasTombstone(name))
            {
                m_OwnBlock.Reset();
                if (m_OwnBlock.Restore(name, m_Buffer, static_cast<uint64_t>(m_BufferSize)))
                {
                    found = &m_OwnBlock;
                    return true;
                }
                m_OwnBlock.Reset();
            }
            else
            {
                neverSend = true;
            }
        }
        const bool gone = neverSend ? m_OwnBlock.DeleteKeepingTombstone(name) : m_OwnBlock.Delete(name);
        auto entry = m_Undeletable.find(name);
        if (gone)
        {
            if (entry != m_Undeletable.end())
                m_Undeletable.erase(entry);
        }
        else if (entry != m_Undeletable.end())
        {
            ++entry->second;
        }
        else
        {
            m_Undeletable.emplace(name, 1);
        }
    }
    return true;
}
