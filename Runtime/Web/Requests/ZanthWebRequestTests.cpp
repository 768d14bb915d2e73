// The web request against a server of the test on 127.0.0.1: its states and what each allows, the
// window between Begin and the first hop, aborts, the hop loop with its redirects, limits and
// interim answers, the header lines each hop sends, the responses it keeps, and the module's
// shutdown and start.

#include "Runtime/Web/Requests/DownloadHandler.h"
#include "Runtime/Web/Requests/Testing/WebRequestTestSupport.h"
#include "Runtime/Web/Requests/UploadHandler.h"
#include "Runtime/Web/Requests/ZanthWebRequest.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace webtest;
using namespace WebRequestTestSupport;

// A buffer handler held by the test (one reference) beside the request's.
DownloadHandlerBuffer* NewBuffer()
{
    return ZANTH_NEW(DownloadHandlerBuffer, kMemWebRequest)();
}

UploadHandlerRaw* NewUpload(const std::string& bytes)
{
    return ZANTH_NEW(UploadHandlerRaw, kMemWebRequest)(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

TEST(ZanthWebRequest, ANewRequestStartsModifiableWithItsDefaults)
{
    ZanthWebRequest* request = ZanthWebRequest::Create();
    ASSERT_NE(nullptr, request);
    EXPECT_EQ(kWebRequestCreated, request->GetState());
    EXPECT_TRUE(request->IsModifiable());
    EXPECT_FALSE(request->IsDone());
    EXPECT_EQ(-1, request->GetResponseCode());
    EXPECT_EQ(32, request->GetRedirectLimit());
    EXPECT_TRUE(request->GetChunkedTransfer());
    EXPECT_TRUE(request->GetUseHttpContinue());
    EXPECT_EQ(0, request->GetTimeout());
    EXPECT_EQ(kWebRequestGET, request->GetMethod());
    EXPECT_EQ(0, request->GetError());
    EXPECT_EQ(nullptr, request->GetErrorText());
    EXPECT_TRUE(request->GetResponseHeaderKeys().empty());
    request->Release();
}

TEST(ZanthWebRequest, ABegunRequestRefusesEverySetterAndASecondBeginWhileTheFirstGoesOn)
{
    LocalHttpServer server([](const HttpRequestRecord& request) {
        HttpReply reply = Reply(200, request.Header("X-Late") + "|" + request.target);
        reply.pieceDelayMs = 0;
        return reply;
    });
    DownloadHandlerBuffer* buffer = NewBuffer();
    ZanthWebRequest* request = NewRequest(server.Url("/first"), kWebRequestGET, buffer);
    WebRequestAsyncOperation* operation = nullptr;
    ASSERT_EQ(0, request->Begin(&operation));
    ASSERT_NE(nullptr, operation);
    // From Begin on, whatever the job has reached: nothing it reads may change.
    EXPECT_FALSE(request->IsModifiable());
    EXPECT_EQ(31, request->SetUrl(server.Url("/second")));
    EXPECT_EQ(31, request->SetRequestHeader("X-Late", "1"));
    EXPECT_EQ(31, request->SetMethod(kWebRequestPOST));
    EXPECT_EQ(31, request->SetCustomMethod("PATCH"));
    EXPECT_EQ(31, request->SetRedirectLimit(3));
    EXPECT_EQ(31, request->SetChunkedTransfer(false));
    EXPECT_EQ(31, request->SetUseHttpContinue(false));
    EXPECT_EQ(31, request->SetTimeout(5));
    EXPECT_EQ(31, request->SetDownloadHandler(nullptr));
    EXPECT_EQ(31, request->SetUploadHandler(nullptr));
    WebRequestAsyncOperation* second = nullptr;
    EXPECT_EQ(35, request->Begin(&second));
    EXPECT_EQ(nullptr, second);
    ASSERT_TRUE(WaitForRequest(*request));
    EXPECT_EQ(kWebRequestCompleted, request->GetState());
    EXPECT_EQ(35, request->Begin(&second));
    EXPECT_EQ("|/first", BodyOf(*buffer));
    EXPECT_EQ(1u, server.RequestCount());
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FLOAT_EQ(1.0f, operation->GetProgress());
    operation->Release();
    request->Release();
    buffer->Release();
}

// A caller that asks for no operation (the crash reports' sends) takes no reference to one: once the
// request ends nothing holds it but its own caller, and its last release frees it.
TEST(ZanthWebRequest, ARequestBegunWithoutAnOperationIsHeldByItsCallerAloneOnceItEnds)
{
    LocalHttpServer server([](const HttpRequestRecord&) { return Reply(200, "sent"); });
    ZanthWebRequest* request = NewRequest(server.Url("/report"), kWebRequestPOST);
    ASSERT_EQ(0, request->Begin(nullptr));
    ASSERT_TRUE(WaitForRequest(*request));
    EXPECT_EQ(kWebRequestCompleted, request->GetState());
    // The operation's completion runs on the main thread after the request is done.
    EXPECT_TRUE(PumpUntil([&] { return request->GetReferenceCount() == 1; }))
        << request->GetReferenceCount() << " references";
    request->Release();
}

TEST(ZanthWebRequest, AnAbortBeforeTheFirstHopFailsWithoutEverTransmitting)
{
    LocalHttpServer server([](const HttpRequestRecord&) { return Reply(200, "never"); });
    ZanthWebRequest* request = NewRequest(server.Url("/aborted"));
    request->Abort();
    ASSERT_TRUE(SendAndWait(*request));
    EXPECT_EQ(kWebRequestFailed, request->GetState());
    EXPECT_EQ(17, request->GetError());
    EXPECT_STREQ("Request aborted", request->GetErrorText());
    EXPECT_EQ(0u, request->GetResponseCount());
    EXPECT_EQ(0, request->GetResponseCode());
    EXPECT_EQ(0u, server.RequestCount());
    request->Release();
}

TEST(ZanthWebRequest, DestroyingTheRequestDuringATransferAbortsItAndTheJobFreesIt)
{
    LocalHttpServer server([](const HttpRequestRecord&) {
        HttpReply reply = Reply(200, std::string(200000, 'x'));
        reply.pieceSize = 1000;
        reply.pieceDelayMs = 20;
        return reply;
    });
    const int32_t before = ZanthWebRequest::GetLiveRequestCount();
    DownloadHandlerBuffer* buffer = NewBuffer();
    ZanthWebRequest* request = NewRequest(server.Url("/long"), kWebRequestGET, buffer);
    WebRequestAsyncOperation* operation = nullptr;
    ASSERT_EQ(0, request->Begin(&operation));
    ASSERT_TRUE(PumpUntil([&] { return buffer->GetDataLength() > 0; }));
    // The script destroys its request as the binding does (abort, then its reference) and drops its
    // operation: only the job holds the request now.
    operation->Release();
    request->Abort();
    request->Release();
    // A request of an earlier test may still be ending, so the count can also fall below where it
    // stood: the handler's last outside reference going is what shows this request was freed.
    EXPECT_TRUE(PumpUntil([&] {
        return buffer->GetReferenceCount() == 1 && ZanthWebRequest::GetLiveRequestCount() <= before;
    }));
    EXPECT_LT(buffer->GetDataLength(), 200000u);
    EXPECT_EQ(1, buffer->GetReferenceCount());
    buffer->Release();
}

TEST(ZanthWebRequest, RedirectsOfAPostKeepMethodAndBodyBy307AndDropThemBy301And302)
{
    LocalHttpServer server([](const HttpRequestRecord& request) {
        if (request.target == "/r301")
            return Reply(301, "", {{"Location", "/echo"}});
        if (request.target == "/r302")
            return Reply(302, "redirect body", {{"Location", "echo"}});
        if (request.target == "/r307")
            return Reply(307, "", {{"Location", "http://127.0.0.1:" + request.Header("Host").substr(10) + "/echo"}});
        return Reply(200, request.method + ":" + request.body);
    });
    struct Row
    {
        const char* target;
        const char* answer;
    };
    const Row rows[] = {
        {"/r302", "GET:"},
        {"/r307", "POST:0123456789"},
        {"/r301", "POST:"},
    };
    for (const Row& row : rows)
    {
        DownloadHandlerBuffer* buffer = NewBuffer();
        UploadHandlerRaw* upload = NewUpload("0123456789");
        ZanthWebRequest* request = NewRequest(server.Url(row.target), kWebRequestPOST, buffer, upload);
        ASSERT_TRUE(SendAndWait(*request)) << row.target;
        EXPECT_EQ(kWebRequestCompleted, request->GetState()) << row.target;
        // The redirect's own body never reaches the handler.
        EXPECT_EQ(row.answer, BodyOf(*buffer)) << row.target;
        EXPECT_EQ(200, request->GetResponseCode()) << row.target;
        EXPECT_EQ(2u, request->GetResponseCount()) << row.target;
        EXPECT_EQ(server.Url("/echo"), request->GetUrl()) << row.target;
        request->Release();
        buffer->Release();
        upload->Release();
    }
}

TEST(ZanthWebRequest, RedirectLimitsAndRedirectsWithoutALocationFail)
{
    LocalHttpServer server([](const HttpRequestRecord& request) {
        if (request.target == "/nowhere")
            return Reply(302, "");
        const int hop = atoi(request.target.c_str() + 6);
        return Reply(302, "", {{"Location", "/loop/" + std::to_string(hop + 1)}});
    });
    struct Row
    {
        const char* target;
        int32_t limit;
        int32_t error;
        size_t requests;
    };
    const Row rows[] = {
        {"/loop/0", 0, 18, 1},
        {"/loop/0", 2, 18, 3},
        // The 33rd redirect is one too many for the default limit.
        {"/loop/0", 32, 18, 33},
        {"/nowhere", 32, 30, 1},
    };
    for (const Row& row : rows)
    {
        const size_t before = server.RequestCount();
        ZanthWebRequest* request = NewRequest(server.Url(row.target), kWebRequestGET, nullptr);
        ASSERT_EQ(0, request->SetRedirectLimit(row.limit));
        LogCapture log;
        ASSERT_TRUE(SendAndWait(*request)) << row.target;
        EXPECT_EQ(kWebRequestFailed, request->GetState()) << row.target;
        EXPECT_EQ(row.error, request->GetError()) << row.target << " " << row.limit;
        EXPECT_EQ(row.requests, server.RequestCount() - before) << row.target << " " << row.limit;
        EXPECT_EQ(302, request->GetResponseCode()) << row.target;
        request->Release();
    }
    // Without a download handler a redirect to a GET warns.
    ZanthWebRequest* request = NewRequest(server.Url("/loop/0"), kWebRequestGET, nullptr);
    ASSERT_EQ(0, request->SetRedirectLimit(1));
    LogCapture log;
    ASSERT_TRUE(SendAndWait(*request));
    EXPECT_EQ(1, log.Count("Redirect to " + server.Url("/loop/1") + " expects a GET, but DownloadHandler is not set"));
    request->Release();
}

// The time limit in whole seconds: none at first and for any value below 1.
TEST(ZanthWebRequest, ATimeoutKeepsItsSecondsAndANegativeOneMeansNone)
{
    ZanthWebRequest* request = ZanthWebRequest::Create();
    ASSERT_NE(nullptr, request);
    for (const auto& [given, kept] : {std::pair<int32_t, int32_t>{7, 7}, {1, 1}, {0, 0}, {-5, 0}, {INT32_MAX, INT32_MAX}})
    {
        EXPECT_EQ(0, request->SetTimeout(given)) << given;
        EXPECT_EQ(kept, request->GetTimeout()) << given;
    }
    request->Release();
}

// A server that never answers: with a limit of 1 s the request ends Failed with 14 no later than a
// second past its limit, by the server's own times of its arrival and of the client's hang-up. The
// other side: an answer a second into a limit of 3 s completes.
TEST(ZanthWebRequest, ATimeoutEndsAnUnansweredRequestWithinItsSecondsAndSparesAnAnswerInTime)
{
    LocalHttpServer server([](const HttpRequestRecord& request) {
        HttpReply reply = Reply(200, "in time");
        reply.neverAnswer = request.target == "/never";
        reply.delayMs = 1000;
        return reply;
    });
    ZanthWebRequest* never = NewRequest(server.Url("/never"));
    ASSERT_EQ(0, never->SetTimeout(1));
    ASSERT_TRUE(SendAndWait(*never));
    EXPECT_EQ(kWebRequestFailed, never->GetState());
    EXPECT_EQ(14, never->GetError());
    EXPECT_STREQ("Request timeout", never->GetErrorText());
    never->Release();
    ASSERT_TRUE(testwait::Until([&] {
        const std::vector<HttpRequestRecord> requests = server.Requests();
        return requests.size() == 1 && requests[0].hungUpSeconds >= 0.0;
    }));
    const HttpRequestRecord held = server.Requests()[0];
    EXPECT_LE(held.hungUpSeconds - held.arrivedSeconds, 1.0 + 1.0);

    DownloadHandlerBuffer* buffer = NewBuffer();
    ZanthWebRequest* answered = NewRequest(server.Url("/answered"), kWebRequestGET, buffer);
    ASSERT_EQ(0, answered->SetTimeout(3));
    ASSERT_TRUE(SendAndWait(*answered));
    EXPECT_EQ(kWebRequestCompleted, answered->GetState());
    EXPECT_EQ(0, answered->GetError());
    EXPECT_EQ("in time", BodyOf(*buffer));
    answered->Release();
    buffer->Release();
}

// The limit holds for the hops together. A redirect that comes 1.5 s into a limit of 2 s leaves the
// next hop half a second, so the request ends within 2 + 1 s of the first hop's arrival; a limit of
// each hop's own would hold the unanswered second hop 2 s more, 3.5 s in all.
TEST(ZanthWebRequest, ATimeoutIsSharedByEveryHopOfTheRequest)
{
    LocalHttpServer server([](const HttpRequestRecord& request) {
        HttpReply reply = Reply(302, "", {{"Location", "/never"}});
        reply.delayMs = 1500;
        reply.neverAnswer = request.target == "/never";
        return reply;
    });
    DownloadHandlerBuffer* buffer = NewBuffer();
    ZanthWebRequest* request = NewRequest(server.Url("/slow-redirect"), kWebRequestGET, buffer);
    ASSERT_EQ(0, request->SetTimeout(2));
    ASSERT_TRUE(SendAndWait(*request));
    EXPECT_EQ(14, request->GetError());
    EXPECT_EQ(2u, request->GetResponseCount());
    request->Release();
    buffer->Release();
    ASSERT_TRUE(testwait::Until([&] {
        const std::vector<HttpRequestRecord> requests = server.Requests();
        return requests.size() == 2 && requests[1].hungUpSeconds >= 0.0;
    }));
    const std::vector<HttpRequestRecord> requests = server.Requests();
    EXPECT_EQ("/never", requests[1].target);
    EXPECT_LE(requests[1].hungUpSeconds - requests[0].arrivedSeconds, 2.0 + 1.0);
}

TEST(ZanthWebRequest, EveryHopOfAChainGoesOverTheRequestsOneConnection)
{
    LocalHttpServer server([](const HttpRequestRecord& request) {
        if (request.target != "/end")
            return Reply(303, "", {{"Location", request.target == "/a" ? "/b" : "/end"}});
        return Reply(200, "end");
    });
    DownloadHandlerBuffer* buffer = NewBuffer();
    ZanthWebRequest* request = NewRequest(server.Url("/a"), kWebRequestGET, buffer);
    ASSERT_TRUE(SendAndWait(*request));
    EXPECT_EQ("end", BodyOf(*buffer));
    EXPECT_EQ(3u, server.RequestCount());
    EXPECT_EQ(1, server.ConnectionCount());
    request->Release();
    buffer->Release();
}

TEST(ZanthWebRequest, EndlessInterimAnswersEndTheRequestWithUnknownError)
{
    LocalHttpServer server([](const HttpRequestRecord&) {
        HttpReply reply;
        // Bytes after the interim answer end the hop without an error, with status 101.
        reply.raw = "HTTP/1.1 101 Switching Protocols\r\n\r\nx";
        return reply;
    });
    ZanthWebRequest* request = NewRequest(server.Url("/switch"), kWebRequestGET, NewBuffer());
    request->GetDownloadHandler()->Release();
    ASSERT_TRUE(SendAndWait(*request));
    EXPECT_EQ(kWebRequestFailed, request->GetState());
    EXPECT_EQ(2, request->GetError());
    EXPECT_LE(server.RequestCount(), 33u);
    request->Release();
}

TEST(ZanthWebRequest, FinalErrorStatusesCompleteWithTheirCodeAndBody)
{
    LocalHttpServer server([](const HttpRequestRecord& request) {
        return Reply(request.target == "/missing" ? 404 : 500, "body of " + request.target);
    });
    for (const char* target : {"/missing", "/broken"})
    {
        DownloadHandlerBuffer* buffer = NewBuffer();
        ZanthWebRequest* request = NewRequest(server.Url(target), kWebRequestGET, buffer);
        ASSERT_TRUE(SendAndWait(*request));
        EXPECT_EQ(kWebRequestCompleted, request->GetState()) << target;
        EXPECT_EQ(0, request->GetError()) << target;
        EXPECT_EQ(std::string(target) == "/missing" ? 404 : 500, request->GetResponseCode()) << target;
        EXPECT_EQ(std::string("body of ") + target, BodyOf(*buffer)) << target;
        request->Release();
        buffer->Release();
    }
}

TEST(ZanthWebRequest, EachHopSendsTheHeaderLinesOfItsMethodAndTheScriptsHeaders)
{
    LocalHttpServer server([](const HttpRequestRecord& request) {
        return Reply(200, request.method == "HEAD" ? std::string() : request.method);
    });
    struct Row
    {
        int32_t method;
        const char* custom;
        const char* body;
        bool useContinue;
        bool chunked;
        const char* lines;
        const char* sentMethod;
    };
    const Row rows[] = {
        {kWebRequestGET, nullptr, nullptr, true, true, "Expect:\ncontent-type: text/second\nuser-agent: mine\nX-Zanth-Version: 5.5.2xf1Linux\n", "GET"},
        {kWebRequestHEAD, nullptr, nullptr, true, true, "Expect:\ncontent-type: text/second\nuser-agent: mine\nX-Zanth-Version: 5.5.2xf1Linux\n", "HEAD"},
        {kWebRequestPUT, nullptr, "payload", true, true, "content-type: text/second\nuser-agent: mine\nX-Zanth-Version: 5.5.2xf1Linux\n", "PUT"},
        {kWebRequestPUT, nullptr, "payload", false, true, "Expect:\ncontent-type: text/second\nuser-agent: mine\nX-Zanth-Version: 5.5.2xf1Linux\n", "PUT"},
        {kWebRequestPOST, nullptr, "payload", true, true, "Transfer-Encoding: chunked\ncontent-type: text/second\nuser-agent: mine\nX-Zanth-Version: 5.5.2xf1Linux\n", "POST"},
        {kWebRequestPOST, nullptr, "payload", true, false, "Transfer-Encoding: identity\ncontent-type: text/second\nuser-agent: mine\nX-Zanth-Version: 5.5.2xf1Linux\n", "POST"},
        {kWebRequestCustom, "PATCH", "payload", true, true, "content-type: text/second\nuser-agent: mine\nX-Zanth-Version: 5.5.2xf1Linux\n", "PATCH"},
    };
    for (const Row& row : rows)
    {
        const size_t before = server.RequestCount();
        UploadHandlerRaw* upload = row.body != nullptr ? NewUpload(row.body) : nullptr;
        ZanthWebRequest* request = NewRequest(server.Url("/lines"), row.method, nullptr, upload);
        if (row.custom != nullptr)
        {
            ASSERT_EQ(0, request->SetCustomMethod(row.custom));
        }
        ASSERT_EQ(0, request->SetUseHttpContinue(row.useContinue));
        ASSERT_EQ(0, request->SetChunkedTransfer(row.chunked));
        ASSERT_EQ(0, request->SetRequestHeader("content-type", "text/first"));
        ASSERT_EQ(0, request->SetRequestHeader("Content-Type", "text/second"));
        // The reserved names compare exactly: this one goes out with the others.
        ASSERT_EQ(0, request->SetRequestHeader("user-agent", "mine"));
        ASSERT_EQ(34, request->SetRequestHeader("User-Agent", "refused"));
        ASSERT_TRUE(SendAndWait(*request)) << row.sentMethod;
        EXPECT_EQ(kWebRequestCompleted, request->GetState()) << row.sentMethod;
        EXPECT_EQ(row.lines, request->GetTransfer().DescribeHeaderList()) << row.sentMethod;
        ASSERT_EQ(before + 1, server.RequestCount()) << row.sentMethod;
        const HttpRequestRecord sent = server.Requests().back();
        EXPECT_EQ(row.sentMethod, sent.method);
        EXPECT_EQ("text/second", sent.Header("Content-Type")) << row.sentMethod;
        EXPECT_EQ(1, sent.CountHeaders("Content-Type")) << row.sentMethod;
        EXPECT_EQ("mine", sent.Header("User-Agent")) << row.sentMethod;
        EXPECT_EQ(1, sent.CountHeaders("User-Agent")) << row.sentMethod;
        EXPECT_EQ(row.body != nullptr && row.method != kWebRequestHEAD ? row.body : "", sent.body) << row.sentMethod;
        EXPECT_EQ(row.method == kWebRequestPOST && row.chunked, sent.chunked) << row.sentMethod;
        request->Release();
        if (upload != nullptr)
            upload->Release();
    }
}

TEST(ZanthWebRequest, AnUploadsContentTypeIsTheDefaultOfTheRequest)
{
    LocalHttpServer server([](const HttpRequestRecord& request) { return Reply(200, request.Header("Content-Type")); });
    struct Row
    {
        const char* contentType;
        const char* sent;
    };
    const Row rows[] = {
        {"", "application/octet-stream"},
        {"text/plain", "text/plain"},
        // An invalid content type is left out: the library's own default for a post goes instead.
        {"bad\nvalue", "application/x-www-form-urlencoded"},
    };
    for (const Row& row : rows)
    {
        DownloadHandlerBuffer* buffer = NewBuffer();
        UploadHandlerRaw* upload = NewUpload("abc");
        upload->SetContentType(row.contentType);
        ZanthWebRequest* request = NewRequest(server.Url("/type"), kWebRequestPOST, buffer, upload);
        ASSERT_TRUE(SendAndWait(*request));
        EXPECT_EQ(row.sent, BodyOf(*buffer)) << row.contentType;
        EXPECT_EQ(3u, request->GetUploadedBytes());
        EXPECT_FLOAT_EQ(1.0f, upload->GetProgress());
        request->Release();
        buffer->Release();
        upload->Release();
    }
}

TEST(ZanthWebRequest, ResponseHeadersGatherRepeatsAndTheirNamesComeInOrderOnceDone)
{
    LocalHttpServer server([](const HttpRequestRecord& request) {
        if (request.target == "/cleared")
            return Reply(200, "x", {{"Set-Cookie", "a=1"}, {"Set-Cookie", ""}});
        HttpReply reply = Reply(200, "x", {{"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}, {"X-Echo", "y"}});
        reply.chunked = true;
        return reply;
    });
    ZanthWebRequest* request = NewRequest(server.Url("/cookies"));
    ASSERT_TRUE(SendAndWait(*request));
    ASSERT_NE(nullptr, request->GetResponseHeader("set-cookie"));
    EXPECT_EQ("a=1,b=2", *request->GetResponseHeader("set-cookie"));
    EXPECT_EQ("y", *request->GetResponseHeader("x-echo"));
    EXPECT_EQ(nullptr, request->GetResponseHeader("X-Missing"));
    EXPECT_EQ((std::vector<std::string>{"Set-Cookie", "Transfer-Encoding", "X-Echo"}), request->GetResponseHeaderKeys());
    request->Release();

    ZanthWebRequest* cleared = NewRequest(server.Url("/cleared"));
    ASSERT_TRUE(SendAndWait(*cleared));
    ASSERT_NE(nullptr, cleared->GetResponseHeader("Set-Cookie"));
    EXPECT_EQ("", *cleared->GetResponseHeader("Set-Cookie"));
    cleared->Release();
}

TEST(ZanthWebRequest, TheOperationsProgressAveragesTheHandlersPresent)
{
    LocalHttpServer server([](const HttpRequestRecord&) { return Reply(200, "x"); });
    ZanthWebRequest* bare = NewRequest(server.Url("/bare"));
    WebRequestAsyncOperation* operation = ZANTH_NEW(WebRequestAsyncOperation, kMemWebRequest)(*bare);
    EXPECT_FLOAT_EQ(0.0f, operation->GetProgress());
    EXPECT_FALSE(operation->IsDone());
    EXPECT_EQ(0, operation->GetPriority());
    EXPECT_TRUE(operation->GetAllowSceneActivation());
    UploadHandlerRaw* upload = NewUpload("abcd");
    ASSERT_EQ(0, bare->SetUploadHandler(upload));
    char sink[2];
    upload->Read(sink, 1, 2);
    // The upload is half sent; no download handler: (0.5) / 1.
    EXPECT_FLOAT_EQ(0.5f, operation->GetProgress());
    DownloadHandlerBuffer* buffer = NewBuffer();
    ASSERT_EQ(0, bare->SetDownloadHandler(buffer));
    buffer->ReceiveContentLength(4);
    buffer->ReceiveData("ab", 2);
    EXPECT_FLOAT_EQ(0.5f, operation->GetProgress());
    upload->Rewind();
    EXPECT_FLOAT_EQ(0.25f, operation->GetProgress());
    operation->Release();
    bare->Release();
    upload->Release();
    buffer->Release();
}

TEST(ZanthWebRequest, WithoutTheModuleNoRequestIsMadeAndItsShutdownAbortsTheTransmitting)
{
    LocalHttpServer server([](const HttpRequestRecord&) {
        HttpReply reply = Reply(200, std::string(400000, 'x'));
        reply.pieceSize = 1000;
        reply.pieceDelayMs = 20;
        return reply;
    });
    DownloadHandlerBuffer* buffer = NewBuffer();
    ZanthWebRequest* running = NewRequest(server.Url("/long"), kWebRequestGET, buffer);
    WebRequestAsyncOperation* operation = nullptr;
    ASSERT_EQ(0, running->Begin(&operation));
    ASSERT_TRUE(PumpUntil([&] { return running->GetState() == kWebRequestTransmitting && buffer->GetDataLength() > 0; }));
    // What waits on the request hears its end before the shutdown returns: the shutdown waits for
    // the transfer, though only one is left, and runs its hand-over to the main thread.
    int completions = 0;
    operation->SetCompletionCallback(AsyncCompletionCallback{nullptr, [](void* count) { ++*static_cast<int*>(count); },
                                                             &completions, 0});
    ShutdownWebRequestModule();
    EXPECT_EQ(1, completions);
    EXPECT_FALSE(IsWebRequestModuleInitialized());
    EXPECT_EQ(nullptr, GetWebRequestJobPool());
    EXPECT_EQ(kWebRequestFailed, running->GetState());
    // Aborted in its hop: 17 when the progress callback saw the flag first, 11 when the write did.
    EXPECT_TRUE(running->GetError() == 17 || running->GetError() == 11) << running->GetError();
    {
        LogCapture log;
        EXPECT_EQ(nullptr, ZanthWebRequest::Create());
        EXPECT_EQ(1, log.Count(WebRequestMessages::kNotInitialized));
    }
    operation->Release();
    running->Release();
    buffer->Release();
    InitializeWebRequestModule();
    CreateWebRequestJobPool();
    ZanthWebRequest* again = NewRequest(server.Url("/again"));
    ASSERT_NE(nullptr, again);
    again->Release();
}
} // namespace
