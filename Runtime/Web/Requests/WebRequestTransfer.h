#pragma once
// The network side of a web request: one easy transfer of the HTTP library per hop, with its
// options, callbacks and request header lines, the response of each hop, and the redirect rules.
// Redirects are never left to the library: each hop is a perform of its own on the request's one
// handle (so connections are reused), and the request decides whether and where to go next.
//
// Everything here runs on the request's "ZanthWebRequestJobs" worker, except the abort flag, which
// the main thread (and the last release, and the module's shutdown) sets.

#include "Runtime/Web/Requests/HeaderMap.h"

#include <atomic>
#include <cstdint>
#include <string>

struct curl_slist;
class DownloadHandler;
class UploadHandler;
typedef void CURL;

// One hop's answer: its status (0 until known) and its headers.
class WebResponse
{
public:
    virtual ~WebResponse() {}
    virtual int32_t GetStatus() const { return m_Status; }
    virtual void SetStatus(int32_t status) { m_Status = status; }
    virtual bool IsErrorStatus() const { return m_Status >= 400; }
    // False for 100, 101 and every redirect status; 304 and 306 are final.
    virtual bool IsFinal() const;
    virtual bool IsRedirect() const;

    HeaderMap& GetHeaders() { return m_Headers; }
    const HeaderMap& GetHeaders() const { return m_Headers; }

private:
    int32_t m_Status = 0;
    HeaderMap m_Headers;
};

// 300, 301, 302, 303, 305, 307 and 308.
bool IsRedirectStatus(int32_t status);

// The redirect limit (-1 for none) and the redirects followed so far.
struct RedirectState
{
    int32_t limit = 32;
    uint32_t count = 0;
};
enum
{
    kMaximumRedirectLimit = 128,
};
// 29 above 128 or below the redirects already followed; a negative limit stores -1.
int32_t SetRedirectLimit(RedirectState& state, int32_t limit);
// Counts a redirect status; 18 once the count passes a limit.
int32_t CountRedirect(RedirectState& state, int32_t status);
// 302 and 303 continue with a GET and no body.
bool RedirectForcesGet(int32_t status);

// Request methods.
enum WebRequestMethod : int32_t
{
    kWebRequestGET = 0,
    kWebRequestPOST = 1,
    kWebRequestPUT = 2,
    kWebRequestHEAD = 3,
    kWebRequestCustom = 4,
};

class WebRequestTransfer
{
public:
    // One library user more, the library initialised, then the handle.
    WebRequestTransfer();
    ~WebRequestTransfer();
    WebRequestTransfer(const WebRequestTransfer&) = delete;
    WebRequestTransfer& operator=(const WebRequestTransfer&) = delete;

    // One hop: 0, or a request error code of 2 and above (14 once it has run `timeoutMs`, when that is
    // not 0).
    int32_t Perform(const std::string& url, int32_t method, const std::string& customMethod, bool chunked,
                    bool useContinue, const HeaderMap& headers, UploadHandler* upload, DownloadHandler* download,
                    WebResponse* response, int64_t timeoutMs = 0);
    // The status of the last hop as the library read it; 0 before any.
    int32_t GetResponseCode() const;
    // How long the last hop ran, by the library's own clock, rounded up; 0 before any.
    int64_t GetLastHopMilliseconds() const;

    void SetAbort() { m_Abort.store(1, std::memory_order_release); }
    bool IsAborted() const { return m_Abort.load(std::memory_order_acquire) != 0; }
    // The header lines of the current hop, in the order they went (tests).
    std::string DescribeHeaderList() const;

private:
    static int OnProgress(void* self, int64_t downloadTotal, int64_t downloaded, int64_t uploadTotal, int64_t uploaded);
    static size_t OnWrite(char* data, size_t size, size_t count, void* self);
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnRead(char* buffer, size_t size, size_t count, void* self);
    void AppendHeaderLine(const std::string& line);
    void FreeHeaderList();

    std::atomic<uint8_t> m_Abort;
    CURL* m_Handle;
    bool m_ContentLengthReported;
    curl_slist* m_HeaderList;
    WebResponse* m_CurrentResponse;
    UploadHandler* m_Upload;
    DownloadHandler* m_Download;
};
