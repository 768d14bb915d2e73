#include "Runtime/Web/Requests/WebRequestTransfer.h"

#include "Runtime/Web/Requests/CurlHelpers.h"
#include "Runtime/Web/Requests/DownloadHandler.h"
#include "Runtime/Web/Requests/UploadHandler.h"

#include <curl/curl.h>

#include <type_traits>

static_assert(std::is_same_v<curl_off_t, int64_t>, "the progress callback takes the library's offsets as int64_t");

namespace
{
constexpr int32_t kErrorInitialization = 3;
constexpr int32_t kErrorAborted = 17;
constexpr int32_t kErrorInvalidMethod = 36;
} // namespace

bool IsRedirectStatus(int32_t status)
{
    switch (status)
    {
    case 300:
    case 301:
    case 302:
    case 303:
    case 305:
    case 307:
    case 308:
        return true;
    default:
        return false;
    }
}

bool WebResponse::IsRedirect() const
{
    return IsRedirectStatus(m_Status);
}

bool WebResponse::IsFinal() const
{
    return m_Status != 100 && m_Status != 101 && !IsRedirect();
}

int32_t SetRedirectLimit(RedirectState& state, int32_t limit)
{
    if (limit > kMaximumRedirectLimit)
        return 29;
    if (limit >= 0 && static_cast<uint32_t>(limit) < state.count)
        return 29;
    state.limit = limit < 0 ? -1 : limit;
    return 0;
}

int32_t CountRedirect(RedirectState& state, int32_t status)
{
    if (!IsRedirectStatus(status))
        return 0;
    ++state.count;
    if (state.limit != -1 && state.count > static_cast<uint32_t>(state.limit))
        return 18;
    return 0;
}

bool RedirectForcesGet(int32_t status)
{
    return status == 302 || status == 303;
}

WebRequestTransfer::WebRequestTransfer()
    : m_Abort(0), m_Handle(nullptr), m_ContentLengthReported(false), m_HeaderList(nullptr), m_CurrentResponse(nullptr),
      m_Upload(nullptr), m_Download(nullptr)
{
    AcquireCurlUser();
    EnsureCurlGlobalInit();
    m_Handle = curl_easy_init();
}

WebRequestTransfer::~WebRequestTransfer()
{
    FreeHeaderList();
    if (m_Handle != nullptr)
        curl_easy_cleanup(m_Handle);
    m_Handle = nullptr;
    ReleaseCurlUser();
}

void WebRequestTransfer::FreeHeaderList()
{
    if (m_HeaderList != nullptr)
        curl_slist_free_all(m_HeaderList);
    m_HeaderList = nullptr;
}

void WebRequestTransfer::AppendHeaderLine(const std::string& line)
{
    if (curl_slist* appended = curl_slist_append(m_HeaderList, line.c_str()))
        m_HeaderList = appended;
}

std::string WebRequestTransfer::DescribeHeaderList() const
{
    std::string text;
    for (const curl_slist* item = m_HeaderList; item != nullptr; item = item->next)
    {
        text += item->data;
        text += "\n";
    }
    return text;
}

int32_t WebRequestTransfer::GetResponseCode() const
{
    long code = 0;
    if (m_Handle != nullptr)
        curl_easy_getinfo(m_Handle, CURLINFO_RESPONSE_CODE, &code);
    return static_cast<int32_t>(code);
}

int64_t WebRequestTransfer::GetLastHopMilliseconds() const
{
    curl_off_t microseconds = 0;
    if (m_Handle == nullptr || curl_easy_getinfo(m_Handle, CURLINFO_TOTAL_TIME_T, &microseconds) != CURLE_OK ||
        microseconds < 0)
        return 0;
    return (static_cast<int64_t>(microseconds) + 999) / 1000;
}

int32_t WebRequestTransfer::Perform(const std::string& url, int32_t method, const std::string& customMethod,
                                    bool chunked, bool useContinue, const HeaderMap& headers, UploadHandler* upload,
                                    DownloadHandler* download, WebResponse* response, int64_t timeoutMs)
{
    if (IsAborted())
        return kErrorAborted;
    if (m_Handle == nullptr)
        return kErrorInitialization;
    m_ContentLengthReported = false;
    m_Upload = upload;
    m_Download = download;

    curl_easy_setopt(m_Handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(m_Handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_Handle, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(m_Handle, CURLOPT_XFERINFOFUNCTION, &WebRequestTransfer::OnProgress);
    curl_easy_setopt(m_Handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_Handle, CURLOPT_WRITEFUNCTION, &WebRequestTransfer::OnWrite);
    // Every encoding the library supports is offered and decoded.
    curl_easy_setopt(m_Handle, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(m_Handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(m_Handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_Handle, CURLOPT_USERAGENT, WebRequestTexts::kRequestUserAgent);
    curl_easy_setopt(m_Handle, CURLOPT_HEADERFUNCTION, &WebRequestTransfer::OnHeader);
    curl_easy_setopt(m_Handle, CURLOPT_HEADERDATA, this);
    // Set on every hop, 0 (none) too: the handle keeps its options, and each hop has what the ones
    // before it left of the request's time.
    curl_easy_setopt(m_Handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
    ConfigureCurlProxy(m_Handle, url.c_str());
    FreeHeaderList();

    // The handle keeps its options from hop to hop: what the previous hop's method set goes first.
    curl_easy_setopt(m_Handle, CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
    uint32_t bodySize = 0;
    switch (method)
    {
    case kWebRequestGET:
        curl_easy_setopt(m_Handle, CURLOPT_HTTPGET, 1L);
        break;
    case kWebRequestPOST:
        curl_easy_setopt(m_Handle, CURLOPT_POST, 1L);
        curl_easy_setopt(m_Handle, CURLOPT_POSTFIELDS, static_cast<const char*>(nullptr));
        if (upload != nullptr)
        {
            curl_easy_setopt(m_Handle, CURLOPT_READFUNCTION, &WebRequestTransfer::OnRead);
            curl_easy_setopt(m_Handle, CURLOPT_READDATA, this);
            bodySize = upload->GetRemaining();
        }
        // A chunked post without a body would send no chunk at all, not even the last one, and the
        // server would wait for it as long as the request waits for the answer.
        AppendHeaderLine(chunked && bodySize != 0 ? "Transfer-Encoding: chunked" : "Transfer-Encoding: identity");
        curl_easy_setopt(m_Handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(bodySize));
        break;
    case kWebRequestCustom:
        if (customMethod.empty())
            return kErrorInvalidMethod;
        curl_easy_setopt(m_Handle, CURLOPT_CUSTOMREQUEST, customMethod.c_str());
        [[fallthrough]];
    case kWebRequestPUT:
        curl_easy_setopt(m_Handle, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(m_Handle, CURLOPT_READFUNCTION, &WebRequestTransfer::OnRead);
        curl_easy_setopt(m_Handle, CURLOPT_READDATA, this);
        if (upload != nullptr)
            bodySize = upload->GetRemaining();
        curl_easy_setopt(m_Handle, CURLOPT_INFILESIZE, static_cast<long>(bodySize));
        break;
    case kWebRequestHEAD:
        curl_easy_setopt(m_Handle, CURLOPT_NOBODY, 1L);
        break;
    default:
        return kErrorInvalidMethod;
    }
    // An empty Expect keeps the library from asking for the interim 100 (Continue).
    if (!useContinue || bodySize == 0)
        AppendHeaderLine("Expect:");
    for (const auto& header : headers.GetEntries())
        AppendHeaderLine(header.first + ": " + header.second);
    curl_easy_setopt(m_Handle, CURLOPT_HTTPHEADER, m_HeaderList);
    if (IsAborted())
        return kErrorAborted;

    m_CurrentResponse = response;
    const CURLcode result = curl_easy_perform(m_Handle);
    m_CurrentResponse = nullptr;
    return CurlResultToWebRequestError(static_cast<int32_t>(result));
}

int WebRequestTransfer::OnProgress(void* self, int64_t downloadTotal, int64_t, int64_t, int64_t)
{
    WebRequestTransfer* transfer = static_cast<WebRequestTransfer*>(self);
    if (transfer->IsAborted())
        return 1;
    if (!transfer->m_ContentLengthReported && transfer->m_Download != nullptr && downloadTotal > 0)
    {
        const uint64_t total = static_cast<uint64_t>(downloadTotal);
        transfer->m_Download->ReceiveContentLength(total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total));
        transfer->m_ContentLengthReported = true;
    }
    return 0;
}

size_t WebRequestTransfer::OnWrite(char* data, size_t size, size_t count, void* self)
{
    WebRequestTransfer* transfer = static_cast<WebRequestTransfer*>(self);
    if (transfer->IsAborted())
        return 0;
    const size_t total = size * count;
    // Redirect bodies never reach the handler.
    if (IsRedirectStatus(transfer->GetResponseCode()) || transfer->m_Download == nullptr)
        return total;
    return transfer->m_Download->ReceiveData(data, static_cast<uint32_t>(total));
}

size_t WebRequestTransfer::OnHeader(char* data, size_t size, size_t count, void* self)
{
    WebRequestTransfer* transfer = static_cast<WebRequestTransfer*>(self);
    const size_t total = size * count;
    if (total != 0 && transfer->m_CurrentResponse != nullptr)
        ParseHeaderLine(transfer->m_CurrentResponse->GetHeaders(), data, total);
    return total;
}

size_t WebRequestTransfer::OnRead(char* buffer, size_t size, size_t count, void* self)
{
    WebRequestTransfer* transfer = static_cast<WebRequestTransfer*>(self);
    if (transfer->IsAborted() || transfer->m_Upload == nullptr)
        return CURL_READFUNC_ABORT;
    const int32_t read = transfer->m_Upload->Read(buffer, size, count);
    return read < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(read);
}
