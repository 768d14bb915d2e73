#pragma once
// The one small HTTP request object of the cloud services, over the engine's download object
// (CreateWWW). It keeps a URL, a body and request headers, starts the download, is polled once per
// frame by its owner, and when the download is over parses the status line and header lines,
// decides between success (200 to 204) and failure and hands the outcome to its response handler
// exactly once. One thread at a time sets it up and starts it (the event dispatcher's worker does
// so under the dispatcher's settings lock, which the main thread's Configure takes too); the main
// thread polls it and takes the outcome; the download transfers on threads of its own.

#include "Runtime/Web/WWW.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

typedef std::map<std::string, std::string> CloudHeaderMap;

// Receives a transfer's outcome. The request calls OnData (the whole body, once) and then
// OnSuccess, or only OnFailure.
class CloudResponseHandler
{
public:
    virtual ~CloudResponseHandler() {}
    // Returns the bytes taken.
    virtual uint32_t OnData(const uint8_t* data, uint32_t size) = 0;
    // Recorded only; the request never calls it.
    virtual void SetExpectedSize(uint32_t size) = 0;
    virtual void OnSuccess() = 0;
    virtual void OnFailure() = 0;
    virtual bool IsDone() = 0;
    virtual bool HasFailed() = 0;
    virtual void Reset() = 0;
};

class CloudWebRequestInterface
{
public:
    virtual void SetURL(const std::string& url) = 0;
    // Not copied: the bytes need to live only until Get or Post returns.
    virtual void SetBody(const void* data, uint32_t size) = 0;
    virtual void Reset() = 0;
    virtual bool Get() = 0;
    virtual bool Post() = 0;
    virtual bool IsDone() = 0;
    virtual void Abort() = 0;
    virtual bool NeedsUpdate() = 0;
    virtual void Update() = 0;
    virtual int32_t GetStatusCode() = 0;
    virtual void SetHandler(CloudResponseHandler* handler) = 0;
    virtual void SetRequestHeader(const std::string& name, const std::string& value) = 0;
    // Exact-name lookup; null when absent.
    virtual const std::string* FindRequestHeader(const std::string& name) = 0;
    // Exact name first, then the name upper-cased (stored names are upper case); null when absent.
    virtual const std::string* GetResponseHeader(const std::string& name) = 0;
    virtual ~CloudWebRequestInterface() {}
};

class CloudWebRequestBase : public CloudWebRequestInterface
{
public:
    void SetURL(const std::string& url) override { m_Url = url; }
    void SetBody(const void* data, uint32_t size) override
    {
        m_Body = data;
        m_BodySize = size;
    }
    bool NeedsUpdate() override { return false; }
    void Update() override {}
    void SetHandler(CloudResponseHandler* handler) override { m_Handler = handler; }
    void SetRequestHeader(const std::string& name, const std::string& value) override;
    const std::string* FindRequestHeader(const std::string& name) override;
    const std::string* GetResponseHeader(const std::string& name) override;

    virtual CloudHeaderMap& GetRequestHeaders() = 0;
    virtual const CloudHeaderMap& GetResponseHeaders() = 0;

    const std::string& GetURL() const { return m_Url; }
    CloudResponseHandler* GetHandler() const { return m_Handler; }

protected:
    std::string m_Url;
    const void* m_Body = nullptr;
    uint32_t m_BodySize = 0;
    CloudResponseHandler* m_Handler = nullptr;
};

class CloudWebRequest : public CloudWebRequestBase
{
public:
    enum Result : int32_t { kUndecided = 0, kSucceeded = 1, kFailed = 2 };

    CloudWebRequest() = default;
    CloudWebRequest(const CloudWebRequest&) = delete;
    CloudWebRequest& operator=(const CloudWebRequest&) = delete;
    ~CloudWebRequest() override;

    void Reset() override;
    // Both start the transfer with the body and headers (the download object picks the method);
    // false when no download could be made.
    bool Get() override;
    bool Post() override;
    bool IsDone() override;
    void Abort() override {}
    bool NeedsUpdate() override { return true; }
    // Delivers a finished transfer to the handler once; nothing before the download is done, even
    // when it already reports an error.
    void Update() override;
    int32_t GetStatusCode() override;
    CloudHeaderMap& GetRequestHeaders() override { return m_RequestHeaders; }
    const CloudHeaderMap& GetResponseHeaders() override;

    // Replaces the whole request header map.
    void SetRequestHeaders(const CloudHeaderMap& headers) { m_RequestHeaders = headers; }
    // Any thread: the dispatcher's worker asks whether a transfer is still to be delivered.
    bool HasDownload() const { return m_Download.load(std::memory_order_acquire) != nullptr; }

private:
    void DecideResult();

    // Set by the thread that starts the transfer (the dispatcher's worker), taken by the main
    // thread's delivery.
    std::atomic<WWW*> m_Download{nullptr};
    int32_t m_StatusCode = 0;
    int32_t m_Result = kUndecided;
    CloudHeaderMap m_RequestHeaders;
    CloudHeaderMap m_ResponseHeaders;
};

// Parses a download's header text into upper-cased names and their values (a trailing CR stays)
// and the status: the last status line before the first header line, the error text's leading
// number when an error is given, else 200 when no status line was seen. True when the text held a
// non-empty line.
bool ParseResponseHeaders(const std::string& headerText, CloudHeaderMap& headers, int32_t& status,
                          const char* errorText);
