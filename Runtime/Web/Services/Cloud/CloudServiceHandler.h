#pragma once
// The back end of one online service (the analytics session service drives it): the service's
// folders on disk, a copy of the dispatch settings, a worker of its own, the event queue that
// batches events into data blocks, the dispatcher that sends them, and the service's small file
// store with its conditional downloads. The manager steps every started handler once per frame.
//
// Threads: Start, Stop, Configure, the queue and dispatcher state changes, Update and the downloads
// on the main thread; queued events, block closing, request preparation, archive walks and
// asynchronous reads on the worker. Configure replaces the settings and the request's headers under
// the dispatcher's settings lock, which the worker holds while it prepares a request. Reference
// counted (atomic): the manager's map holds one reference, every service that keeps the handler
// another.

#include "Runtime/Web/Services/Cloud/CloudEventDispatcher.h"
#include "Runtime/Web/Services/Cloud/CloudEventQueue.h"
#include "Runtime/Web/Services/Cloud/CloudJobScheduler.h"
#include "Runtime/Web/Services/Cloud/CloudWebRequest.h"
#include "Runtime/Web/Services/Cloud/FileResponseHandler.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

enum CloudServiceType : int32_t
{
    kCloudServiceUnknownType = 0,
    kCloudServiceAnalytics = 1,
    kCloudServiceEditor = 2,
    kCloudServiceTypeCount = 3,
};

// Start's folder flags.
enum : int32_t
{
    kCloudFolderClearArchive = 1,
    kCloudFolderClearService = 2,
};

// What a service hears of its downloads (main thread) and asynchronous reads (worker).
class CloudServiceListener
{
public:
    virtual void OnDownloadFinished(const std::string& fileName, const std::string& etag, bool changed,
                                    int32_t statusCode) = 0;
    virtual void OnFileRead(const std::string& fileName, const std::string& content, bool success) = 0;
    virtual ~CloudServiceListener() {}
};

// A download into a file of the service folder under HTTP conditions: the answer's ETag tells
// whether the file changed against the If-None-Match the request carried.
class ConditionalFileDownload : public FileResponseHandler
{
public:
    ConditionalFileDownload() : FileResponseHandler(nullptr) { request.SetHandler(this); }
    ConditionalFileDownload(const ConditionalFileDownload&) = delete;
    ConditionalFileDownload& operator=(const ConditionalFileDownload&) = delete;
    ~ConditionalFileDownload() override { request.SetHandler(nullptr); }

    virtual bool SetTarget(const std::string& name, const std::string& path)
    {
        fileName = name;
        return SetTargetPath(path);
    }

    CloudWebRequest request;
    std::string etag;
    uint8_t changed = 0;
    std::string fileName;
};

// Path names and the persistent data folder come from the player shell, which installs these.
struct CloudServiceFolderFunctions
{
    std::string (*getPersistentDataPath)();
    std::string (*getTemporaryCachePath)();
};
void SetCloudServiceFolderFunctions(const CloudServiceFolderFunctions& functions);
// The application's persistent data folder as the installed functions answer it; empty without them.
std::string GetCloudPersistentDataPath();

class CloudServiceHandler
{
public:
    // The largest file ReadFile reads.
    static constexpr uint64_t kMaxReadFileSize = 1073741820;
    enum { kScratchBufferSize = 2048 };

    CloudServiceHandler();
    CloudServiceHandler(const CloudServiceHandler&) = delete;
    CloudServiceHandler& operator=(const CloudServiceHandler&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release stops, destroys and frees the handler.
    void Release();
    CloudServiceHandler* SetListener(CloudServiceListener* listener)
    {
        m_Listener = listener;
        return this;
    }
    void SetType(int32_t type);

    // Prepares the folders (flags kCloudFolder…), starts the worker, the queue and the dispatcher
    // and joins the manager's update list; 0 when already started.
    int32_t Start(const std::string& projectId, int32_t folderFlags);
    void Stop();
    // Copies the settings and the request header map, then configures the dispatcher (its answer).
    int32_t Configure(const CloudServiceConfig& config, const CloudHeaderMap& headers);
    int32_t StartEventQueue(const std::string& sessionHeader, int32_t eventsPerBlock, int32_t timeoutSec);
    int32_t PauseEventQueue(bool flush) { return m_Queue.Pause(flush); }
    int32_t StopEventQueue() { return m_Queue.Stop(); }
    int32_t QueueEvent(QueuedCloudEvent* event) { return m_Queue.QueueEvent(event); }
    int32_t Flush();
    int32_t PauseDispatch() { return m_Dispatcher.Pause(); }
    int32_t StopDispatch() { return m_Dispatcher.Stop(); }
    void ResetDispatchRetry() { m_Dispatcher.ResetRetry(); }

    // Service files, joined to the service folder. DownloadFile queues a download (1), started when
    // it is the only one; 0 when not started or the target cannot be prepared.
    int32_t DownloadFile(const std::string& fileName, const std::string& url, const CloudHeaderMap* headers);
    // 1 with the whole file in out; 0 when not started, missing, empty, over kMaxReadFileSize or on
    // a failed read (out unchanged).
    int32_t ReadFile(const std::string& fileName, std::string& out);
    // Reads on the worker and reports through the listener's OnFileRead; 0 when not started.
    int32_t ReadFileAsync(const std::string& fileName);
    int32_t WriteFile(const std::string& fileName, const void* bytes, uint32_t length);
    int32_t WriteFile(const std::string& fileName, const std::string& text)
    {
        return WriteFile(fileName, text.data(), static_cast<uint32_t>(text.size()));
    }
    // Main thread, once per frame: downloads, the queue's time-out, the dispatcher's poll. True when
    // the handler should leave the update list.
    bool Update();
    void StepDownloads();

    int32_t GetType() const { return m_Type; }
    bool IsStarted() const { return m_Started.load(std::memory_order_acquire) != 0; }
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    const std::string& GetServiceFolder() const { return m_ServiceFolder; }
    const std::string& GetArchiveFolder() const { return m_ArchiveFolder; }
    const std::string& GetTypeName() const { return m_TypeName; }
    const CloudServiceConfig& GetConfig() const { return m_Config; }
    size_t GetDownloadCount() const { return m_Downloads.size(); }
    CloudEventQueue& GetQueue() { return m_Queue; }
    CloudEventDispatcher& GetDispatcher() { return m_Dispatcher; }
    CloudWebRequest& GetRequest() { return m_Request; }
    CloudJobScheduler& GetScheduler() { return m_Scheduler; }

    // Only the last Release destroys a handler.
    ~CloudServiceHandler();

private:
    void PrepareFolders(int32_t flags);
    void Destroy();
    void DestroyDownloads();
    static void ReadJob(void* userData);

    int32_t m_Type;
    std::string m_ProjectId;
    std::string m_TypeName;
    std::string m_ServiceFolder;
    std::string m_ArchiveFolder;
    CloudServiceConfig m_Config;
    CloudJobScheduler m_Scheduler;
    CloudEventQueue m_Queue;
    // Before the dispatcher, which keeps a reference to it.
    CloudWebRequest m_Request;
    CloudEventDispatcher m_Dispatcher;
    char* m_Scratch;
    std::atomic<int32_t> m_Started;
    std::atomic<int32_t> m_RefCount;
    std::vector<ConditionalFileDownload*> m_Downloads;
    CloudServiceListener* m_Listener;
};
