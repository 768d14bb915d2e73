#pragma once
// ZanthWebRequest: one HTTP exchange that a script configures (URL, method, headers, upload and
// download handler, redirect limit, chunked upload, 100-continue), begins, watches and reads. The
// transfer runs as one job on the module's pool "ZanthWebRequestJobs" and performs its hops there
// (WebRequestTransfer.h); the script side runs on the main thread. Shared between the two and
// reference counted with atomic counts: the managed object holds the first reference, the transfer
// job and the asynchronous operation one each. Every live request is in one list under one mutex,
// so that the module's shutdown can abort them.
//
// Once begun a request is no longer modifiable: its setters answer 31 and a second Begin 35, from
// the call of Begin on, since the job reads what they would change.

#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Web/Requests/WebRequestTransfer.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class DownloadHandler;
class UploadHandler;
class ZanthWebRequest;

enum WebRequestState : int32_t
{
    kWebRequestCreated = 1,
    kWebRequestTransmitting = 2,
    kWebRequestCompleted = 3,
    kWebRequestFailed = 4,
};

// The request error codes: 0 none; 1 (a handler had the content without a transfer) counts as none;
// 2 to 37 have the texts of GetWebRequestErrorText.
enum WebRequestError : int32_t
{
    kWebRequestNoError = 0,
    kWebRequestContentWithoutTransfer = 1,
    kWebRequestUnknownError = 2,
    kWebRequestBackendInitializationError = 3,
    kWebRequestWriteError = 11,
    kWebRequestTimeout = 14,
    kWebRequestAborted = 17,
    kWebRequestRedirectLimitExceeded = 18,
    kWebRequestNoResponseData = 19,
    kWebRequestInvalidRedirectLimit = 29,
    kWebRequestInvalidRedirect = 30,
    kWebRequestCannotModify = 31,
    kWebRequestAlreadyTransmitted = 35,
    kWebRequestInvalidMethod = 36,
};
// The text of a code of 2 to 37; null for any other.
const char* GetWebRequestErrorText(int32_t code);

// What Begin answers: the engine's asynchronous operation over the request, done when the request
// is. Its completion callback (a waiting coroutine) runs on the main thread once the request ends.
class WebRequestAsyncOperation final : public AsyncOperation
{
public:
    // Retains the request.
    explicit WebRequestAsyncOperation(ZanthWebRequest& request);
    // Drops the request's reference.
    ~WebRequestAsyncOperation() override;

    bool IsDone() const override;
    // 1 when done; else the mean of the progress of the handlers present, 0 without any.
    float GetProgress() const override;
    int32_t GetPriority() const override { return 0; }
    void SetPriority(int32_t) override {}
    bool GetAllowSceneActivation() const override { return true; }
    void SetAllowSceneActivation(bool) override {}
    void Execute() override {}
    ZanthWebRequest& GetRequest() const { return *m_Request; }

private:
    ZanthWebRequest* m_Request;
};

class ZanthWebRequest
{
public:
    // A new request (redirect limit 32, chunked and 100-continue on, GET, Created) in the list of
    // live requests; null, with "Cannot create web request without initializing the system" logged,
    // while the module is not initialised.
    static ZanthWebRequest* Create();

    virtual ~ZanthWebRequest();
    ZanthWebRequest(const ZanthWebRequest&) = delete;
    ZanthWebRequest& operator=(const ZanthWebRequest&) = delete;

    // 1 when done; else the download handler's progress, 0 without one.
    virtual float GetDownloadProgress();
    virtual uint32_t GetDownloadedBytes();
    virtual float GetUploadProgress();
    virtual uint32_t GetUploadedBytes();

    // Schedules the transfer job; 35 once begun or no longer Created. The operation starts with the
    // caller's reference (and holds one of its own until the request ends); a null `operation` takes
    // none.
    int32_t Begin(WebRequestAsyncOperation** operation);
    void Abort() { m_Transfer.SetAbort(); }
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release sets the abort flag and destroys the request.
    void Release();
    int32_t GetReferenceCount() const { return m_RefCount.load(std::memory_order_acquire); }

    // Each 0, 31 when the request is not modifiable, or its own error.
    int32_t SetUrl(const std::string& url);
    int32_t SetMethod(int32_t method);
    int32_t SetCustomMethod(const std::string& method);
    int32_t SetRequestHeader(const std::string& name, const std::string& value);
    int32_t SetRedirectLimit(int32_t limit);
    int32_t SetChunkedTransfer(bool chunked);
    int32_t SetUseHttpContinue(bool useContinue);
    // Whole seconds the hops may take together, redirects included; 0 for no limit, which a negative
    // value also stores. A request that runs out ends Failed with 14.
    int32_t SetTimeout(int32_t seconds);
    // Retain the new handler, release the old one; null clears.
    int32_t SetDownloadHandler(DownloadHandler* handler);
    int32_t SetUploadHandler(UploadHandler* handler);

    // Created and not begun.
    bool IsModifiable() const;
    bool IsDone() const;
    bool IsError() const { return GetState() == kWebRequestFailed; }
    // The error in Failed, else 0; its text in Failed, else null.
    int32_t GetError() const;
    const char* GetErrorText() const;
    // -1 until done; then the last response's status, 0 without a response.
    int64_t GetResponseCode() const;
    // The last response's header; null when absent. Any state once a response exists.
    const std::string* GetResponseHeader(const std::string& name) const;
    // The last response's header names in map order, only once done (empty otherwise).
    std::vector<std::string> GetResponseHeaderKeys() const;
    const std::string* GetRequestHeader(const std::string& name) const { return m_RequestHeaders.Find(name); }

    WebRequestState GetState() const { return static_cast<WebRequestState>(m_State.load(std::memory_order_acquire)); }
    // A copy: a redirect replaces the URL on the worker.
    std::string GetUrl() const;
    int32_t GetMethod() const { return m_Method.load(std::memory_order_acquire); }
    const std::string& GetCustomMethod() const { return m_CustomMethod; }
    int32_t GetRedirectLimit() const { return m_Redirects.limit; }
    bool GetChunkedTransfer() const { return m_ChunkedTransfer; }
    bool GetUseHttpContinue() const { return m_UseHttpContinue; }
    int32_t GetTimeout() const { return m_Timeout; }
    DownloadHandler* GetDownloadHandler() const { return m_DownloadHandler; }
    UploadHandler* GetUploadHandler() const { return m_UploadHandler; }
    // The hops' responses; read only once the request is done (tests).
    size_t GetResponseCount() const { return m_Responses.size(); }
    const WebResponse& GetResponse(size_t index) const { return *m_Responses[index]; }
    WebRequestTransfer& GetTransfer() { return m_Transfer; }

    // The transfer job's work on a pool worker: the prepare step, the hops, the handler's completion,
    // the final state, and the operation's completion handed to the main thread.
    void RunTransfer();

    // Sets the abort flag of every live request that is transmitting (the module's shutdown).
    static void AbortTransmittingRequests();
    static int32_t GetLiveRequestCount();

private:
    friend class WebRequestAsyncOperation;

    ZanthWebRequest();
    static void TransferJob(void* userData);
    static void CompleteOperationJob(void* userData);
    static void ResolveRedirectJob(void* userData);
    void ApplyHeaderDefaults();
    int32_t RunHops();
    std::string ResolveRedirectUrl(const std::string& url, const std::string& location);
    bool CheckModifiable() const { return IsModifiable(); }

    std::atomic<int32_t> m_RefCount;
    WebRequestTransfer m_Transfer;
    RedirectState m_Redirects;
    HeaderMap m_RequestHeaders;
    // One per hop, in order, made and filled by the worker; the last one whose hop ended is
    // published for the main thread, which never sees a response being filled.
    std::vector<WebResponse*> m_Responses;
    std::atomic<WebResponse*> m_LastResponse;
    DownloadHandler* m_DownloadHandler;
    UploadHandler* m_UploadHandler;
    std::string m_Url;
    mutable Mutex m_UrlMutex;
    std::atomic<int32_t> m_Method;
    std::string m_CustomMethod;
    std::atomic<int32_t> m_Error;
    std::atomic<int32_t> m_State;
    WebRequestAsyncOperation* m_AsyncOperation;
    bool m_ChunkedTransfer;
    bool m_UseHttpContinue;
    int32_t m_Timeout;
    std::atomic<bool> m_Begun;
    JobToken m_JobToken;

    // The live list's links, under the module's list mutex.
    ZanthWebRequest* m_PreviousLive;
    ZanthWebRequest* m_NextLive;
};

namespace WebRequestMessages
{
constexpr const char* kNotInitialized = "Cannot create web request without initializing the system";
constexpr const char* kRedirectWithoutHandlerFormat = "Redirect to %s expects a GET, but DownloadHandler is not set";
constexpr const char* kRedirectFailedPrefix = "ZanthWebRequest redirect failed: ";
} // namespace WebRequestMessages
