#include "Runtime/Web/Services/Cloud/CloudServiceHandler.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Utilities/PathUtilities.h"
#include "Runtime/Utilities/StringUtilities.h"
#include "Runtime/Web/Services/Cloud/CloudServiceNames.h"
#include "Runtime/Web/Services/Cloud/CloudWebServicesManager.h"

#include <algorithm>

namespace CloudServiceHandlerDetail
{
constinit CloudServiceFolderFunctions g_FolderFunctions = {nullptr, nullptr};

struct ReadJobRecord
{
    std::string fileName;
    CloudServiceHandler* handler;
    std::atomic<int32_t> refCount{1};
};

// An ETag value comes from the server with its line end: it is stored and sent back without the
// trailing CR and white space, so that "If-None-Match" never carries a bare CR.
std::string TrimTrailingSpace(const std::string& text)
{
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n' || text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    return text.substr(0, end);
}
} // namespace CloudServiceHandlerDetail

using namespace CloudServiceHandlerDetail;

void SetCloudServiceFolderFunctions(const CloudServiceFolderFunctions& functions)
{
    g_FolderFunctions = functions;
}

std::string GetCloudPersistentDataPath()
{
    return g_FolderFunctions.getPersistentDataPath != nullptr ? g_FolderFunctions.getPersistentDataPath()
                                                              : std::string();
}

CloudServiceHandler::CloudServiceHandler()
    : m_Type(kCloudServiceUnknownType), m_Dispatcher(m_Request), m_Scratch(nullptr), m_Started(0), m_RefCount(1),
      m_Listener(nullptr)
{
}

CloudServiceHandler::~CloudServiceHandler()
{
    Destroy();
}

void CloudServiceHandler::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (IsStarted())
        Stop();
    ZANTH_DELETE(this, kMemCloudService);
}

void CloudServiceHandler::SetType(int32_t type)
{
    m_Type = type;
    m_TypeName = type >= 0 && type < kCloudServiceTypeCount ? CloudServiceNames::kServiceTypeNames[type] : "";
}

void CloudServiceHandler::PrepareFolders(int32_t flags)
{
    std::string base = g_FolderFunctions.getPersistentDataPath != nullptr ? g_FolderFunctions.getPersistentDataPath()
                                                                          : std::string();
    if (base.empty() && g_FolderFunctions.getTemporaryCachePath != nullptr)
        base = g_FolderFunctions.getTemporaryCachePath();
    m_ServiceFolder = FormatString("%s%c%s%c%s%c%s", base.c_str(), '/', CloudServiceNames::kZanthFolder, '/',
                                   m_ProjectId.c_str(), '/', m_TypeName.c_str());
    if ((flags & kCloudFolderClearService) != 0)
        DeletePathAt(m_ServiceFolder.c_str(), true);
    m_ArchiveFolder = JoinPath(m_ServiceFolder, CloudServiceNames::kArchiveFolder);
    if ((flags & kCloudFolderClearArchive) != 0)
        DeletePathAt(m_ArchiveFolder.c_str(), true);
    if (!PathExists(m_ArchiveFolder))
        MakeDirectoryTree(m_ArchiveFolder);
}

int32_t CloudServiceHandler::Start(const std::string& projectId, int32_t folderFlags)
{
    if (IsStarted())
        return 0;
    m_ProjectId = projectId;
    PrepareFolders(folderFlags);
    m_Scheduler.Start();
    m_Scratch = static_cast<char*>(ZANTH_MALLOC(kMemCloudService, kScratchBufferSize));
    m_Queue.Initialize(m_ArchiveFolder, &m_Scheduler);
    m_Dispatcher.Initialize(m_ArchiveFolder, m_Scratch, kScratchBufferSize, &m_Scheduler);
    m_Queue.SetListener(&m_Dispatcher);
    if (CloudWebServicesManager* manager = GetCloudWebServicesManagerOrNull())
        manager->AddToUpdateList(this);
    m_Started = 1;
    return 1;
}

void CloudServiceHandler::Stop()
{
    if (!IsStarted())
        return;
    m_Started = 0;
    if (CloudWebServicesManager* manager = GetCloudWebServicesManagerOrNull())
        manager->RemoveFromUpdateList(this);
    // Jobs still waiting on the worker find both uninitialised and return without work; the
    // scheduler then joins the worker before the buffer and the downloads go.
    m_Queue.Shutdown();
    m_Dispatcher.Shutdown();
    m_Scheduler.Stop();
    ZANTH_FREE(kMemCloudService, m_Scratch);
    m_Scratch = nullptr;
    DestroyDownloads();
}

void CloudServiceHandler::Destroy()
{
    if (IsStarted())
        Stop();
    if (CloudWebServicesManager* manager = GetCloudWebServicesManagerOrNull())
        manager->EraseHandler(this);
    DestroyDownloads();
}

void CloudServiceHandler::DestroyDownloads()
{
    for (ConditionalFileDownload* download : m_Downloads)
        ZANTH_DELETE(download, kMemCloudService);
    m_Downloads.clear();
}

int32_t CloudServiceHandler::Configure(const CloudServiceConfig& config, const CloudHeaderMap& headers)
{
    // On a resume the worker may be preparing a request from the record and the header map.
    Mutex::AutoLock hold(m_Dispatcher.GetSettingsLock());
    m_Config = config;
    // A wait of 0 means no wait pending and a negative one retries every frame: neither is a retry
    // interval, so both are dropped.
    std::vector<int32_t>& intervals = m_Config.retryIntervalsSec;
    intervals.erase(std::remove_if(intervals.begin(), intervals.end(), [](int32_t seconds) { return seconds <= 0; }),
                    intervals.end());
    m_Request.SetRequestHeaders(headers);
    return m_Dispatcher.Configure(&m_Config);
}

int32_t CloudServiceHandler::StartEventQueue(const std::string& sessionHeader, int32_t eventsPerBlock, int32_t timeoutSec)
{
    return m_Queue.Start(sessionHeader, eventsPerBlock, timeoutSec);
}

int32_t CloudServiceHandler::Flush()
{
    if (!IsStarted())
        return 0;
    if (m_Dispatcher.GetState() != kCloudStateUninitialized)
        m_Dispatcher.PostDispatchNext();
    return m_Queue.Flush();
}

bool CloudServiceHandler::Update()
{
    if (!IsStarted() || m_Type == kCloudServiceEditor)
        return true;
    StepDownloads();
    m_Queue.Tick();
    m_Dispatcher.Tick();
    return false;
}

int32_t CloudServiceHandler::DownloadFile(const std::string& fileName, const std::string& url,
                                          const CloudHeaderMap* headers)
{
    if (!IsStarted())
        return 0;
    ConditionalFileDownload* download = ZANTH_NEW(ConditionalFileDownload, kMemCloudService)();
    download->request.SetURL(url);
    if (!download->SetTarget(fileName, JoinPath(m_ServiceFolder, fileName)))
    {
        ZANTH_DELETE(download, kMemCloudService);
        return 0;
    }
    if (headers != nullptr)
    {
        CloudHeaderMap sent = *headers;
        const auto condition = sent.find(CloudServiceNames::kHeaderIfNoneMatch);
        if (condition != sent.end())
            condition->second = TrimTrailingSpace(condition->second);
        download->request.SetRequestHeaders(sent);
    }
    m_Downloads.push_back(download);
    if (m_Downloads.size() == 1)
        download->request.Get();
    return 1;
}

void CloudServiceHandler::StepDownloads()
{
    if (m_Downloads.empty())
        return;
    ConditionalFileDownload* download = m_Downloads.front();
    download->request.Update();
    if (!download->IsDone())
        return;
    download->changed = 1;
    if (const std::string* etag = download->request.GetResponseHeader(CloudServiceNames::kHeaderETag))
    {
        download->etag = TrimTrailingSpace(*etag);
        if (const std::string* sent = download->request.FindRequestHeader(CloudServiceNames::kHeaderIfNoneMatch))
            download->changed = *sent != download->etag ? 1 : 0;
    }
    if (m_Listener != nullptr)
        m_Listener->OnDownloadFinished(download->fileName, download->etag, download->changed != 0,
                                       download->request.GetStatusCode());
    m_Downloads.erase(m_Downloads.begin());
    ZANTH_DELETE(download, kMemCloudService);
    if (!m_Downloads.empty())
        m_Downloads.front()->request.Get();
}

int32_t CloudServiceHandler::ReadFile(const std::string& fileName, std::string& out)
{
    if (!IsStarted())
        return 0;
    FileHandle file;
    if (!file.Open(JoinPath(m_ServiceFolder, fileName).c_str(), kFileOpenRead, 0))
        return 0;
    const uint64_t size = file.Size();
    int32_t result = 0;
    if (size != 0 && size <= kMaxReadFileSize)
    {
        std::string content(static_cast<size_t>(size), '\0');
        uint64_t read = 0;
        if (file.Read(size, content.data(), &read) && read == size)
        {
            out.swap(content);
            result = 1;
        }
    }
    file.Close();
    return result;
}

int32_t CloudServiceHandler::ReadFileAsync(const std::string& fileName)
{
    if (!IsStarted())
        return 0;
    ReadJobRecord* record = ZANTH_NEW(ReadJobRecord, kMemCloudService)();
    record->fileName = fileName;
    record->handler = this;
    m_Scheduler.PostJob(&ReadJob, record);
    return 1;
}

void CloudServiceHandler::ReadJob(void* userData)
{
    ReadJobRecord* record = static_cast<ReadJobRecord*>(userData);
    CloudServiceHandler* handler = record->handler;
    if (handler->IsStarted())
    {
        std::string content;
        const bool success = handler->ReadFile(record->fileName, content) != 0;
        if (handler->m_Listener != nullptr)
            handler->m_Listener->OnFileRead(record->fileName, content, success);
    }
    if (record->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        ZANTH_DELETE(record, kMemCloudService);
}

int32_t CloudServiceHandler::WriteFile(const std::string& fileName, const void* bytes, uint32_t length)
{
    if (!IsStarted())
        return 0;
    FileResponseHandler writer;
    if (!writer.SetTargetPath(JoinPath(m_ServiceFolder, fileName)))
        return 0;
    const uint32_t written = writer.OnData(static_cast<const uint8_t*>(bytes), length);
    writer.OnSuccess();
    return written == length ? 1 : 0;
}
