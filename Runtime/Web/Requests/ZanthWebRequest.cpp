#include "Runtime/Web/Requests/ZanthWebRequest.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Web/Requests/CurlHelpers.h"
#include "Runtime/Web/Requests/DownloadHandler.h"
#include "Runtime/Web/Requests/DownloadHandlerScript.h"
#include "Runtime/Web/Requests/UploadHandler.h"
#include "Runtime/Web/Requests/WebRequestModule.h"

#include <cstdio>

namespace
{
constexpr const char* kWebRequestErrorTexts[] = {
    "Unknown Error",
    "Backend Initialization Error",
    "Unsupported Protocol",
    "Malformed URL",
    "Cannot resolve proxy",
    "Cannot resolve destination host",
    "Cannot connect to destination host",
    "Access denied",
    "Generic/unknown HTTP error",
    "Unable to write data",
    "Unable to read data",
    "Out of memory",
    "Request timeout",
    "Error during HTTP POST transmission",
    "Unable to complete SSL connection",
    "Request aborted",
    "Redirect limit exceeded",
    "Received no data in response",
    "Destination host does not support SSL",
    "Failed to transmit data",
    "Failed to receive data",
    "Destination host has an erroneous SSL certificate",
    "Unable to load SSL Cipher for verification",
    "SSL CA certificate error",
    "Unrecognized content-encoding",
    "Login failed",
    "SSL shutdown failed",
    "Redirect limit is invalid",
    "Encountered invalid redirect (missing Location header?)",
    "Cannot modify request at this time",
    "Header name contains invalid characters",
    "Header value contains invalid characters",
    "Cannot override system-specified headers",
    "Request already transmitted",
    "Invalid HTTP Method",
    "Not implemented",
};
constexpr int32_t kFirstErrorWithText = 2;
constexpr int32_t kLastErrorWithText = 37;
static_assert(sizeof(kWebRequestErrorTexts) / sizeof(kWebRequestErrorTexts[0]) ==
                  kLastErrorWithText - kFirstErrorWithText + 1,
              "one text per code from 2 to 37");

// A hop answered 100 or 101 is repeated; a server that answers only those ends the request here.
constexpr uint32_t kMaximumInterimHops = 32;
constexpr double kPendingDataPollSeconds = 0.01;
constexpr const char* kOctetStream = "application/octet-stream";

// The live requests, linked through their own fields under one mutex. The mutex lives from the
// first request (or the runtime initialisation) to the runtime clean-up, past the module's shutdown,
// since requests held by scripts outlive it.
constinit std::atomic<Mutex*> g_LiveRequestMutex{nullptr};
constinit ZanthWebRequest* g_LiveRequests = nullptr;
constinit std::atomic<int32_t> g_TransfersInFlight{0};

Mutex& LiveRequestMutex()
{
    Mutex* mutex = g_LiveRequestMutex.load(std::memory_order_acquire);
    if (mutex != nullptr)
        return *mutex;
    Mutex* made = ZANTH_NEW(Mutex, kMemWebRequest)();
    if (g_LiveRequestMutex.compare_exchange_strong(mutex, made, std::memory_order_acq_rel))
        return *made;
    ZANTH_DELETE(made, kMemWebRequest);
    return *mutex;
}

void CreateLiveRequestMutex(void*)
{
    LiveRequestMutex();
}

void DestroyLiveRequestMutex(void*)
{
    ZANTH_DELETE(g_LiveRequestMutex.exchange(nullptr), kMemWebRequest);
}

const RuntimeInitCleanupRegistrar g_LiveRequestMutexRegistrar(&CreateLiveRequestMutex, &DestroyLiveRequestMutex, 0,
                                                              nullptr);

struct RedirectResolution
{
    const std::string* url;
    const std::string* location;
    std::string next;
};

void LogRequestMessage(const char* message, uint32_t mode)
{
    EmitLogMessage(message, 0, "", 0, mode, 0, 0, 0);
}
} // namespace

const char* GetWebRequestErrorText(int32_t code)
{
    if (code < kFirstErrorWithText || code > kLastErrorWithText)
        return nullptr;
    return kWebRequestErrorTexts[code - kFirstErrorWithText];
}

// --- The asynchronous operation ---------------------------------------------------------------------

WebRequestAsyncOperation::WebRequestAsyncOperation(ZanthWebRequest& request)
    : AsyncOperation(kMemWebRequest), m_Request(&request)
{
    request.Retain();
}

WebRequestAsyncOperation::~WebRequestAsyncOperation()
{
    m_Request->Release();
}

bool WebRequestAsyncOperation::IsDone() const
{
    return m_Request->IsDone();
}

float WebRequestAsyncOperation::GetProgress() const
{
    if (IsDone())
        return 1.0f;
    int handlers = 0;
    float sum = 0.0f;
    if (m_Request->GetDownloadHandler() != nullptr)
    {
        sum += m_Request->GetDownloadProgress();
        ++handlers;
    }
    if (m_Request->GetUploadHandler() != nullptr)
    {
        sum += m_Request->GetUploadProgress();
        ++handlers;
    }
    if (handlers == 0)
        return 0.0f;
    const float progress = sum / static_cast<float>(handlers);
    return progress < 0.0f ? 0.0f : (progress > 1.0f ? 1.0f : progress);
}

// --- The request ------------------------------------------------------------------------------------

ZanthWebRequest* ZanthWebRequest::Create()
{
    if (!IsWebRequestModuleInitialized())
    {
        LogRequestMessage(WebRequestMessages::kNotInitialized, kLogModeError);
        return nullptr;
    }
    ZanthWebRequest* request = ZANTH_NEW(ZanthWebRequest, kMemWebRequest)();
    if (request == nullptr)
        return nullptr;
    // The list entry's library user; the transfer took its own.
    AcquireCurlUser();
    Mutex::AutoLock lock(LiveRequestMutex());
    request->m_NextLive = g_LiveRequests;
    if (g_LiveRequests != nullptr)
        g_LiveRequests->m_PreviousLive = request;
    g_LiveRequests = request;
    return request;
}

ZanthWebRequest::ZanthWebRequest()
    : m_RefCount(1), m_LastResponse(nullptr), m_DownloadHandler(nullptr), m_UploadHandler(nullptr),
      m_Method(kWebRequestGET), m_Error(kWebRequestNoError), m_State(kWebRequestCreated), m_AsyncOperation(nullptr),
      m_ChunkedTransfer(true), m_UseHttpContinue(true), m_Timeout(0), m_Begun(false), m_PreviousLive(nullptr), m_NextLive(nullptr)
{
}

ZanthWebRequest::~ZanthWebRequest()
{
    if (m_UploadHandler != nullptr)
        m_UploadHandler->Release();
    if (m_DownloadHandler != nullptr)
        m_DownloadHandler->Release();
    for (WebResponse* response : m_Responses)
        ZANTH_DELETE(response, kMemWebRequest);
    ReleaseCurlUser();
    // Last, so that a request no longer counted as live holds nothing any more.
    Mutex::AutoLock lock(LiveRequestMutex());
    if (m_PreviousLive != nullptr)
        m_PreviousLive->m_NextLive = m_NextLive;
    else if (g_LiveRequests == this)
        g_LiveRequests = m_NextLive;
    if (m_NextLive != nullptr)
        m_NextLive->m_PreviousLive = m_PreviousLive;
}

void ZanthWebRequest::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    m_Transfer.SetAbort();
    ZANTH_DELETE(this, kMemWebRequest);
}

void ZanthWebRequest::AbortTransmittingRequests()
{
    Mutex::AutoLock lock(LiveRequestMutex());
    for (ZanthWebRequest* request = g_LiveRequests; request != nullptr; request = request->m_NextLive)
    {
        if (request->GetState() == kWebRequestTransmitting)
            request->m_Transfer.SetAbort();
    }
}

int32_t ZanthWebRequest::GetLiveRequestCount()
{
    Mutex::AutoLock lock(LiveRequestMutex());
    int32_t count = 0;
    for (ZanthWebRequest* request = g_LiveRequests; request != nullptr; request = request->m_NextLive)
        ++count;
    return count;
}

float ZanthWebRequest::GetDownloadProgress()
{
    if (IsDone())
        return 1.0f;
    return m_DownloadHandler != nullptr ? m_DownloadHandler->GetProgress() : 0.0f;
}

uint32_t ZanthWebRequest::GetDownloadedBytes()
{
    return m_DownloadHandler != nullptr ? m_DownloadHandler->GetReceivedCount() : 0;
}

float ZanthWebRequest::GetUploadProgress()
{
    if (IsDone())
        return 1.0f;
    return m_UploadHandler != nullptr ? m_UploadHandler->GetProgress() : 0.0f;
}

uint32_t ZanthWebRequest::GetUploadedBytes()
{
    return m_UploadHandler != nullptr ? m_UploadHandler->GetBytesSent() : 0;
}

bool ZanthWebRequest::IsModifiable() const
{
    return GetState() == kWebRequestCreated && !m_Begun.load(std::memory_order_acquire);
}

bool ZanthWebRequest::IsDone() const
{
    const WebRequestState state = GetState();
    return state == kWebRequestCompleted || state == kWebRequestFailed;
}

int32_t ZanthWebRequest::GetError() const
{
    return GetState() == kWebRequestFailed ? m_Error.load(std::memory_order_acquire) : kWebRequestNoError;
}

const char* ZanthWebRequest::GetErrorText() const
{
    return GetState() == kWebRequestFailed ? GetWebRequestErrorText(m_Error.load(std::memory_order_acquire)) : nullptr;
}

int64_t ZanthWebRequest::GetResponseCode() const
{
    if (!IsDone())
        return -1;
    const WebResponse* last = m_LastResponse.load(std::memory_order_acquire);
    return last != nullptr ? last->GetStatus() : 0;
}

const std::string* ZanthWebRequest::GetResponseHeader(const std::string& name) const
{
    const WebResponse* last = m_LastResponse.load(std::memory_order_acquire);
    return last != nullptr ? last->GetHeaders().Find(name) : nullptr;
}

std::vector<std::string> ZanthWebRequest::GetResponseHeaderKeys() const
{
    std::vector<std::string> keys;
    const WebResponse* last = m_LastResponse.load(std::memory_order_acquire);
    if (!IsDone() || last == nullptr)
        return keys;
    for (const auto& header : last->GetHeaders().GetEntries())
        keys.push_back(header.first);
    return keys;
}

std::string ZanthWebRequest::GetUrl() const
{
    Mutex::AutoLock lock(m_UrlMutex);
    return m_Url;
}

int32_t ZanthWebRequest::SetUrl(const std::string& url)
{
    if (!CheckModifiable())
        return kWebRequestCannotModify;
    Mutex::AutoLock lock(m_UrlMutex);
    m_Url = url;
    return 0;
}

int32_t ZanthWebRequest::SetMethod(int32_t method)
{
    if (!CheckModifiable())
        return kWebRequestCannotModify;
    m_CustomMethod.clear();
    m_Method.store(method, std::memory_order_release);
    return 0;
}

int32_t ZanthWebRequest::SetCustomMethod(const std::string& method)
{
    if (!CheckModifiable())
        return kWebRequestCannotModify;
    m_CustomMethod = method;
    m_Method.store(kWebRequestCustom, std::memory_order_release);
    return 0;
}

int32_t ZanthWebRequest::SetRequestHeader(const std::string& name, const std::string& value)
{
    if (!CheckModifiable())
        return kWebRequestCannotModify;
    return m_RequestHeaders.SetChecked(name, value);
}

int32_t ZanthWebRequest::SetRedirectLimit(int32_t limit)
{
    if (!CheckModifiable())
        return kWebRequestCannotModify;
    return ::SetRedirectLimit(m_Redirects, limit);
}

int32_t ZanthWebRequest::SetChunkedTransfer(bool chunked)
{
    if (!CheckModifiable())
        return kWebRequestCannotModify;
    m_ChunkedTransfer = chunked;
    return 0;
}

int32_t ZanthWebRequest::SetUseHttpContinue(bool useContinue)
{
    if (!CheckModifiable())
        return kWebRequestCannotModify;
    m_UseHttpContinue = useContinue;
    return 0;
}

int32_t ZanthWebRequest::SetTimeout(int32_t seconds)
{
    if (!CheckModifiable())
        return kWebRequestCannotModify;
    m_Timeout = seconds < 0 ? 0 : seconds;
    return 0;
}

int32_t ZanthWebRequest::SetDownloadHandler(DownloadHandler* handler)
{
    if (!CheckModifiable())
        return kWebRequestCannotModify;
    if (handler != nullptr)
        handler->Retain();
    if (m_DownloadHandler != nullptr)
        m_DownloadHandler->Release();
    m_DownloadHandler = handler;
    return 0;
}

int32_t ZanthWebRequest::SetUploadHandler(UploadHandler* handler)
{
    if (!CheckModifiable())
        return kWebRequestCannotModify;
    if (handler != nullptr)
        handler->Retain();
    if (m_UploadHandler != nullptr)
        m_UploadHandler->Release();
    m_UploadHandler = handler;
    return 0;
}

void ZanthWebRequest::ApplyHeaderDefaults()
{
    if (m_UploadHandler != nullptr)
    {
        m_UploadHandler->Rewind();
        if (m_RequestHeaders.Find("Content-Type") == nullptr)
        {
            const std::string& contentType = m_UploadHandler->GetContentType();
            // An invalid content type is left out silently: the request goes without it.
            m_RequestHeaders.SetChecked("Content-Type", contentType.empty() ? kOctetStream : contentType);
        }
    }
    m_RequestHeaders.Set(WebRequestTexts::kVersionHeader, WebRequestTexts::kEngineVersion, true);
}

int32_t ZanthWebRequest::Begin(WebRequestAsyncOperation** operation)
{
    if (operation != nullptr)
        *operation = nullptr;
    bool expected = false;
    if (GetState() != kWebRequestCreated || !m_Begun.compare_exchange_strong(expected, true))
        return kWebRequestAlreadyTransmitted;
    // The defaults go in here, on the caller's thread, while nothing else reads the headers.
    ApplyHeaderDefaults();
    WebRequestAsyncOperation* made = ZANTH_NEW(WebRequestAsyncOperation, kMemWebRequest)(*this);
    if (made != nullptr)
    {
        made->Retain();
        m_AsyncOperation = made;
    }
    Retain();
    g_TransfersInFlight.fetch_add(1, std::memory_order_acq_rel);
    CreateWebRequestJobPool();
    JobWorkerPool* pool = GetWebRequestJobPool();
    if (pool != nullptr)
        m_JobToken = pool->CreateSingleJobGroup(&ZanthWebRequest::TransferJob, this, nullptr, 0, kJobGroupQueued);
    else
        TransferJob(this);
    if (operation != nullptr)
        *operation = made;
    else if (made != nullptr)
        made->Release(); // the caller's reference, which nobody would drop
    return 0;
}

void ZanthWebRequest::TransferJob(void* userData)
{
    ZanthWebRequest* request = static_cast<ZanthWebRequest*>(userData);
    request->RunTransfer();
    request->Release();
    g_TransfersInFlight.fetch_sub(1, std::memory_order_acq_rel);
}

int32_t GetWebRequestTransfersInFlight()
{
    return g_TransfersInFlight.load(std::memory_order_acquire);
}

void ZanthWebRequest::CompleteOperationJob(void* userData)
{
    WebRequestAsyncOperation* operation = static_cast<WebRequestAsyncOperation*>(userData);
    operation->InvokeCompletionCallback();
    operation->Release();
}

void ZanthWebRequest::RunTransfer()
{
    int32_t error = kWebRequestNoError;
    if (m_DownloadHandler != nullptr)
        error = m_DownloadHandler->PrepareTransfer();
    if (error == kWebRequestNoError)
    {
        const bool aborted = m_Transfer.IsAborted() || IsWebRequestModuleShuttingDown();
        error = aborted ? kWebRequestAborted : RunHops();
    }
    if (m_DownloadHandler != nullptr)
    {
        while (m_DownloadHandler->HasPendingData())
            ThreadSleep(kPendingDataPollSeconds);
        if (error == kWebRequestNoError || error == kWebRequestContentWithoutTransfer)
        {
            m_DownloadHandler->CompleteContent();
            error = m_DownloadHandler->GetCompletionError();
        }
        else
        {
            m_DownloadHandler->OnTransferFailed();
        }
    }
    const bool completed = error == kWebRequestNoError || error == kWebRequestContentWithoutTransfer;
    m_Error.store(error, std::memory_order_release);
    m_State.store(completed ? kWebRequestCompleted : kWebRequestFailed, std::memory_order_release);
    if (WebRequestAsyncOperation* operation = m_AsyncOperation)
    {
        m_AsyncOperation = nullptr;
        // The waiting coroutine resumes on the main thread.
        if (HasJobWorkerPool())
            EnqueueMainThreadJob(&ZanthWebRequest::CompleteOperationJob, operation);
        else
            CompleteOperationJob(operation);
    }
}

int32_t ZanthWebRequest::RunHops()
{
    uint32_t interimHops = 0;
    // The limit holds for the hops together: each hop gets what the ones before it left.
    const int64_t limitMs = static_cast<int64_t>(m_Timeout) * 1000;
    int64_t spentMs = 0;
    for (;;)
    {
        const WebResponse* last = m_Responses.empty() ? nullptr : m_Responses.back();
        if (last != nullptr && last->IsFinal())
            return kWebRequestNoError;
        if (last != nullptr && (last->GetStatus() == 100 || last->GetStatus() == 101) && ++interimHops >= kMaximumInterimHops)
            return kWebRequestUnknownError;
        if (limitMs > 0 && spentMs >= limitMs)
            return kWebRequestTimeout;
        if (m_UploadHandler != nullptr)
            m_UploadHandler->Rewind();
        const bool bodyGoes = last == nullptr || !last->IsRedirect() || last->GetStatus() == 307;
        WebResponse* response = ZANTH_NEW(WebResponse, kMemWebRequest)();
        if (response == nullptr)
            return 13;
        m_Responses.push_back(response);
        m_State.store(kWebRequestTransmitting, std::memory_order_release);
        const std::string url = GetUrl();
        const int32_t error =
            m_Transfer.Perform(url, m_Method.load(std::memory_order_acquire), m_CustomMethod, m_ChunkedTransfer,
                               m_UseHttpContinue, m_RequestHeaders, bodyGoes ? m_UploadHandler : nullptr,
                               m_DownloadHandler, response, limitMs > 0 ? limitMs - spentMs : 0);
        spentMs += m_Transfer.GetLastHopMilliseconds();
        if (error > kWebRequestContentWithoutTransfer)
        {
            m_LastResponse.store(response, std::memory_order_release);
            return error;
        }
        response->SetStatus(m_Transfer.GetResponseCode());
        m_LastResponse.store(response, std::memory_order_release);
        if (!response->IsRedirect())
            continue;
        if (CountRedirect(m_Redirects, response->GetStatus()) != 0)
            return kWebRequestRedirectLimitExceeded;
        const std::string* location = response->GetHeaders().Find("Location");
        if (location == nullptr)
            return kWebRequestInvalidRedirect;
        const std::string next = ResolveRedirectUrl(url, *location);
        {
            Mutex::AutoLock lock(m_UrlMutex);
            m_Url = next;
        }
        if (RedirectForcesGet(response->GetStatus()))
        {
            m_Method.store(kWebRequestGET, std::memory_order_release);
            if (m_DownloadHandler == nullptr)
            {
                char message[2048];
                snprintf(message, sizeof(message), WebRequestMessages::kRedirectWithoutHandlerFormat, next.c_str());
                LogRequestMessage(message, kLogModeWarning);
            }
        }
    }
}

void ZanthWebRequest::ResolveRedirectJob(void* userData)
{
    RedirectResolution* resolution = static_cast<RedirectResolution*>(userData);
    const ScriptingMethod method = GetScriptHandlerMethods().redirectTo;
    if (method.IsNull())
        return;
    ManagedMethodCall call;
    call.Init(method);
    call.logException = false;
    call.arguments.AddString(resolution->url->c_str());
    call.arguments.AddString(resolution->location->c_str());
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = call.Invoke(exception);
    if (exception != nullptr)
    {
        LogManagedException(exception, 0, WebRequestMessages::kRedirectFailedPrefix);
        return;
    }
    resolution->next = ScriptingStringToUtf8(result);
}

std::string ZanthWebRequest::ResolveRedirectUrl(const std::string& url, const std::string& location)
{
    RedirectResolution resolution = {&url, &location, std::string()};
    RunOnMainThreadAndWait(&ZanthWebRequest::ResolveRedirectJob, &resolution);
    return resolution.next;
}
