#include "Runtime/Web/Services/Cloud/CloudWebRequest.h"

#include <cstdlib>

namespace CloudWebRequestDetail
{
std::string UpperCaseAscii(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
    {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

int32_t LeadingNumber(const char* text)
{
    int32_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
    {
        value = value * 10 + (*text - '0');
        if (value > 100000000)
            break;
    }
    return value;
}

} // namespace CloudWebRequestDetail

using namespace CloudWebRequestDetail;

void CloudWebRequestBase::SetRequestHeader(const std::string& name, const std::string& value)
{
    GetRequestHeaders()[name] = value;
}

const std::string* CloudWebRequestBase::FindRequestHeader(const std::string& name)
{
    CloudHeaderMap& headers = GetRequestHeaders();
    const auto found = headers.find(name);
    return found == headers.end() ? nullptr : &found->second;
}

const std::string* CloudWebRequestBase::GetResponseHeader(const std::string& name)
{
    const CloudHeaderMap& headers = GetResponseHeaders();
    auto found = headers.find(name);
    if (found == headers.end())
        found = headers.find(UpperCaseAscii(name));
    return found == headers.end() ? nullptr : &found->second;
}

CloudWebRequest::~CloudWebRequest()
{
    m_RequestHeaders.clear();
    m_ResponseHeaders.clear();
    if (WWW* download = m_Download.exchange(nullptr))
        download->Release();
    if (m_Handler != nullptr)
        m_Handler->Reset();
}

void CloudWebRequest::Reset()
{
    m_StatusCode = 0;
    m_Result = kUndecided;
    m_ResponseHeaders.clear();
    if (WWW* download = m_Download.exchange(nullptr))
        download->Release();
    if (m_Handler != nullptr)
        m_Handler->Reset();
}

bool CloudWebRequest::Get()
{
    Reset();
    // The transport leaves out any header whose name or value holds a line break.
    const int32_t bodyLength = m_Body != nullptr ? static_cast<int32_t>(m_BodySize) : -1;
    WWW* download = CreateWWW(m_Url.c_str(), m_Body, bodyLength, m_RequestHeaders);
    m_Download = download;
    return download != nullptr;
}

bool CloudWebRequest::Post()
{
    return Get();
}

bool CloudWebRequest::IsDone()
{
    WWW* download = m_Download.load(std::memory_order_acquire);
    return download != nullptr && download->IsDone();
}

void CloudWebRequest::DecideResult()
{
    WWW* download = m_Download.load(std::memory_order_acquire);
    ParseResponseHeaders(download->GetResponseHeaders(), m_ResponseHeaders, m_StatusCode, download->GetError());
    m_Result = m_StatusCode >= 200 && m_StatusCode <= 204 ? kSucceeded : kFailed;
}

void CloudWebRequest::Update()
{
    WWW* download = m_Download.load(std::memory_order_acquire);
    if (m_Handler == nullptr || download == nullptr)
        return;
    // The transfer reports its error a moment before it ends: delivering then would answer status
    // 0 without headers for what the server said was a 404 or a 304. The outcome waits for the end.
    if (!download->IsDone())
        return;
    if (m_Result == kUndecided)
        DecideResult();
    m_Download = nullptr;
    if (m_Result == kSucceeded)
    {
        const uint8_t* data = download->WaitAndGetData();
        const uint32_t size = download->WaitAndGetSize();
        m_Handler->OnData(data, size);
        download->Release();
        m_Handler->OnSuccess();
    }
    else
    {
        download->Release();
        m_Handler->OnFailure();
    }
}

int32_t CloudWebRequest::GetStatusCode()
{
    if (m_Result == kUndecided && IsDone())
        DecideResult();
    return m_StatusCode;
}

const CloudHeaderMap& CloudWebRequest::GetResponseHeaders()
{
    if (m_Result == kUndecided && IsDone())
        DecideResult();
    return m_ResponseHeaders;
}

bool ParseResponseHeaders(const std::string& headerText, CloudHeaderMap& headers, int32_t& status,
                          const char* errorText)
{
    status = 0;
    bool headerSeen = false;
    bool anyLine = false;
    size_t at = 0;
    while (at < headerText.size())
    {
        size_t end = headerText.find('\n', at);
        if (end == std::string::npos)
            end = headerText.size();
        const std::string line = headerText.substr(at, end - at);
        at = end + 1;
        if (line.empty())
            continue;
        anyLine = true;
        if (!headerSeen && line.compare(0, 4, "HTTP") == 0)
        {
            // The second space-separated piece, empty pieces dropped.
            size_t first = line.find(' ');
            if (first == std::string::npos)
                continue;
            first = line.find_first_not_of(' ', first);
            if (first == std::string::npos)
                continue;
            status = LeadingNumber(line.c_str() + first);
            continue;
        }
        const size_t separator = line.find(": ");
        if (separator == std::string::npos)
            continue;
        headers[UpperCaseAscii(line.substr(0, separator))] = line.substr(separator + 2);
        headerSeen = true;
    }
    if (errorText != nullptr)
        status = LeadingNumber(errorText);
    else if (status == 0)
        status = 200;
    return anyLine;
}
