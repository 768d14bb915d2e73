// The cloud request over the real download object against a server on 127.0.0.1: status and
// header parsing of the header text, success and failure with their bodies, the one delivery per
// transfer, and request headers that could break their line never leaving. Also the file response
// handler that stores a successful body.

#include "Runtime/Web/Services/Cloud/CloudWebRequest.h"
#include "Runtime/Web/Services/Cloud/FileResponseHandler.h"
#include "Runtime/Web/Services/Testing/CloudTestSupport.h"
#include "Runtime/Web/Testing/ScriptedWWW.h"
#include "Tools/Testing/AnswerWait.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace
{
using namespace cloudtest;

TEST(ParseResponseHeadersTest, StatusLinesAndHeaderLines)
{
    struct Case
    {
        const char* text;
        const char* error;
        int32_t status;
        std::vector<std::pair<std::string, std::string>> headers;
        bool anyLine;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\nContent-Type: text/plain\nETag: abc\n", nullptr, 200,
         {{"CONTENT-TYPE", "text/plain"}, {"ETAG", "abc"}}, true},
        {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\nX-A: 1\r\nHTTP/1.1 500 Late\r\n", nullptr, 404,
         {{"X-A", "1\r"}}, true},
        {"HTTP/1.1 204 No Content\r\nK: v\r\n\r\n", nullptr, 204, {{"K", "v\r"}}, true},
        {"content-type:text\n", nullptr, 200, {}, true},
        {"HTTP/1.1\nA: b\n", nullptr, 200, {{"A", "b"}}, true},
        {"HTTP/1.1   302    Found\n", nullptr, 302, {}, true},
        {"HTTP/1.1 200 OK\n", "404 Not Found", 404, {}, true},
        {"", "Couldn't connect to server", 0, {}, false},
        {"", nullptr, 200, {}, false},
        {"X-Dup: 1\nx-dup: 2\nweird: a: b\n", nullptr, 200, {{"WEIRD", "a: b"}, {"X-DUP", "2"}}, true},
    };
    for (const Case& c : cases)
    {
        CloudHeaderMap headers;
        int32_t status = -1;
        EXPECT_EQ(c.anyLine, ParseResponseHeaders(c.text, headers, status, c.error)) << c.text;
        EXPECT_EQ(c.status, status) << c.text;
        EXPECT_EQ(CloudHeaderMap(c.headers.begin(), c.headers.end()), headers) << c.text;
    }
}

// Records the calls in their order.
class RecordingHandler : public CloudResponseHandler
{
public:
    uint32_t OnData(const uint8_t* data, uint32_t size) override
    {
        calls.push_back("data");
        body.assign(reinterpret_cast<const char*>(data), size);
        return size;
    }
    void SetExpectedSize(uint32_t) override {}
    void OnSuccess() override
    {
        calls.push_back("success");
        done = true;
    }
    void OnFailure() override
    {
        calls.push_back("failure");
        done = true;
    }
    bool IsDone() override { return done; }
    bool HasFailed() override { return false; }
    void Reset() override { done = false; }

    std::vector<std::string> calls;
    std::string body;
    bool done = false;
};

bool PollUntilDelivered(CloudWebRequest& request, RecordingHandler& handler)
{
    return testwait::Until([&] {
        request.Update();
        return handler.done;
    });
}

class CloudWebRequestTest : public CloudTest
{
};

TEST_F(CloudWebRequestTest, OutcomesAreDeliveredOnceWithTheirStatus)
{
    webtest::LocalHttpServer server([](const webtest::HttpRequestRecord& request) {
        const int status = std::stoi(request.target.substr(1));
        webtest::HttpReply reply = webtest::Reply(status, status == 204 ? "" : "body of " + request.target,
                                                  {{"ETag", "\"tag\""}});
        return reply;
    });
    ASSERT_TRUE(server.IsListening());
    struct Case
    {
        int status;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {200, {"data", "success"}}, {204, {"data", "success"}}, {205, {"failure"}},
        {404, {"failure"}},         {500, {"failure"}},         {304, {"failure"}},
    };
    for (const Case& c : cases)
    {
        // The handler outlives the request, whose end resets it.
        RecordingHandler handler;
        CloudWebRequest request;
        request.SetHandler(&handler);
        request.SetURL(server.Url("/" + std::to_string(c.status)));
        ASSERT_TRUE(request.Get());
        ASSERT_TRUE(PollUntilDelivered(request, handler)) << c.status;
        EXPECT_EQ(c.calls, handler.calls) << c.status;
        EXPECT_EQ(c.status, request.GetStatusCode());
        if (c.status == 200)
        {
            EXPECT_EQ("body of /200", handler.body);
        }
        ASSERT_NE(nullptr, request.GetResponseHeader("etag"));
        EXPECT_EQ(0u, request.GetResponseHeader("ETag")->find("\"tag\""));
        // Later updates deliver nothing more.
        request.Update();
        request.Update();
        EXPECT_EQ(c.calls, handler.calls);
    }
}

TEST_F(CloudWebRequestTest, ATransportErrorFailsWithStatusZeroAndNoHandlerMeansNoDelivery)
{
    // A port bound but not listening refuses every connection, and no other program can take it
    // while the socket holds it (a server's freed port could be taken by one running beside).
    const int refusing = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(refusing, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(refusing, reinterpret_cast<const sockaddr*>(&address), sizeof(address)));
    socklen_t length = sizeof(address);
    ASSERT_EQ(0, getsockname(refusing, reinterpret_cast<sockaddr*>(&address), &length));
    const int port = ntohs(address.sin_port);
    RecordingHandler handler;
    CloudWebRequest request;
    request.SetURL("http://127.0.0.1:" + std::to_string(port) + "/nothing");
    ASSERT_TRUE(request.Get());
    testwait::Until([&] { return request.IsDone(); });
    request.Update();
    EXPECT_TRUE(request.HasDownload());
    request.SetHandler(&handler);
    ASSERT_TRUE(PollUntilDelivered(request, handler));
    EXPECT_EQ((std::vector<std::string>{"failure"}), handler.calls);
    EXPECT_EQ(0, request.GetStatusCode());
    close(refusing);
}

TEST_F(CloudWebRequestTest, TheBodyAndHeadersGoOutAndHeadersThatWouldBreakTheirLineStayBehind)
{
    webtest::LocalHttpServer server([](const webtest::HttpRequestRecord&) { return webtest::Reply(200, "ok"); });
    RecordingHandler handler;
    CloudWebRequest request;
    request.SetHandler(&handler);
    request.SetURL(server.Url("/post"));
    const std::string body = "{\"events\":[]}";
    request.SetBody(body.data(), static_cast<uint32_t>(body.size()));
    request.SetRequestHeader("X-Plain", "fine");
    request.SetRequestHeader("If-None-Match", "abc\r");
    request.SetRequestHeader("X-Split", "a\r\nX-Injected: 1");
    ASSERT_NE(nullptr, request.FindRequestHeader("X-Plain"));
    EXPECT_EQ(nullptr, request.FindRequestHeader("x-plain"));
    ASSERT_TRUE(request.Post());
    ASSERT_TRUE(PollUntilDelivered(request, handler));
    ASSERT_EQ(1u, server.RequestCount());
    const webtest::HttpRequestRecord sent = server.Requests()[0];
    EXPECT_EQ("POST", sent.method);
    EXPECT_EQ(body, sent.body);
    EXPECT_EQ("fine", sent.Header("X-Plain"));
    EXPECT_EQ(0, sent.CountHeaders("If-None-Match"));
    EXPECT_EQ(0, sent.CountHeaders("X-Injected"));
    EXPECT_EQ(0, sent.CountHeaders("X-Split"));
}

// The one scripted download the test transport hands out; the test keeps a reference of its own.
ScriptedWWW* g_ScriptedDownload = nullptr;
WWW* CreateScriptedDownload(const char* url, const void*, int32_t, const WWWHeaders&, bool, const Hash128&, uint32_t)
{
    g_ScriptedDownload = new ScriptedWWW(url);
    g_ScriptedDownload->Retain();
    return g_ScriptedDownload;
}

TEST_F(CloudWebRequestTest, AnErrorReportedBeforeTheTransferEndsWaitsForItsStatus)
{
    SetWWWTransport(WWWTransport{&CreateScriptedDownload, nullptr});
    RecordingHandler handler;
    {
        CloudWebRequest request;
        request.SetHandler(&handler);
        request.SetURL("http://127.0.0.1:9/scripted");
        ASSERT_TRUE(request.Get());
        ScriptedWWW* download = g_ScriptedDownload;
        download->done = false;
        download->SetError("404 Not Found");
        download->responseHeaders = "HTTP/1.1 404 Not Found\r\nETag: gone\r\n";
        request.Update();
        EXPECT_TRUE(handler.calls.empty());
        download->done = true;
        request.Update();
        EXPECT_EQ((std::vector<std::string>{"failure"}), handler.calls);
        EXPECT_EQ(404, request.GetStatusCode());
        EXPECT_NE(nullptr, request.GetResponseHeader("ETag"));
        download->Release();
    }
    InstallWWWFunctions();
}

class RecordingFileListener : public FileResponseHandlerListener
{
public:
    void OnFileResponseDone(FileResponseHandler& handler) override { outcomes.push_back(handler.HasFailed()); }
    std::vector<bool> outcomes;
};

TEST_F(CloudWebRequestTest, TheFileHandlerWritesOnlySuccessfulBodies)
{
    const std::string path = m_Folder / "deep/er/config";
    RecordingFileListener listener;
    {
        FileResponseHandler handler(&listener);
        ASSERT_TRUE(handler.SetTargetPath(path));
        EXPECT_EQ("", filetest::ReadFileForTest(path));
        // A body may arrive a byte at a time.
        EXPECT_EQ(1u, handler.OnData(reinterpret_cast<const uint8_t*>("h"), 1));
        EXPECT_EQ(4u, handler.OnData(reinterpret_cast<const uint8_t*>("ello"), 4));
        handler.OnSuccess();
        EXPECT_EQ(5u, handler.GetBytesWritten());
    }
    EXPECT_EQ("hello", filetest::ReadFileForTest(path));
    {
        FileResponseHandler handler(&listener);
        ASSERT_TRUE(handler.SetTargetPath(path));
        handler.OnFailure();
        EXPECT_TRUE(handler.IsDone());
        EXPECT_TRUE(handler.HasFailed());
        // Made ready for another response, it carries nothing of the failure.
        handler.Reset();
        EXPECT_FALSE(handler.IsDone());
        EXPECT_FALSE(handler.HasFailed());
    }
    EXPECT_EQ("hello", filetest::ReadFileForTest(path));
    {
        FileResponseHandler handler(&listener);
        ASSERT_TRUE(handler.SetTargetPath(path));
        handler.OnData(nullptr, 0);
        handler.OnSuccess();
    }
    EXPECT_EQ("", filetest::ReadFileForTest(path));
    EXPECT_EQ((std::vector<bool>{false, true, false}), listener.outcomes);

    FileResponseHandler onFolder(nullptr);
    EXPECT_FALSE(onFolder.SetTargetPath(m_Folder / "deep"));
}
} // namespace
