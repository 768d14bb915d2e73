// The legacy download over the HTTP library against a server of the test on 127.0.0.1: what it
// sends (version header, user agent, bodies, headers, proxies), what it keeps (data, response header
// text, the error of the first status line), cancelling, progress, the receive buffer's bounds, and
// archives fed to a web stream as they arrive.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/AssetBundles/Loading/AssetBundleUnload.h"
#include "Runtime/Web/Requests/CurlHelpers.h"
#include "Runtime/Web/Requests/Testing/WebRequestTestSupport.h"
#include "Runtime/Web/Requests/WWWCurl.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LogCapture.h"
#include "Tools/Testing/TestWatchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using namespace webtest;
using namespace WebRequestTestSupport;

WWW* Download(const std::string& url, const void* body = nullptr, int32_t length = -1,
              const WWWHeaders& headers = WWWHeaders())
{
    WWW* www = CreateWWW(url.c_str(), body, length, headers);
    EXPECT_NE(nullptr, www);
    return www;
}

std::string DataOf(WWW& www)
{
    const uint32_t size = www.WaitAndGetSize();
    const uint8_t* data = www.WaitAndGetData();
    return data != nullptr ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
}

std::string ErrorOf(WWW& www)
{
    const char* error = www.GetError();
    return error != nullptr ? error : "(none)";
}

TEST(WWWCurl, TheVersionHeaderGoesToLowerCaseHttpSchemesWithTheDownloadsUserAgent)
{
    LocalHttpServer server([](const HttpRequestRecord&) { return Reply(200, "ok"); });
    ASSERT_TRUE(server.IsListening());
    WWW* lower = Download(server.Url("/lower"));
    EXPECT_EQ("ok", DataOf(*lower));
    WWW* upper = Download("HTTP://127.0.0.1:" + std::to_string(server.Port()) + "/upper");
    EXPECT_EQ("ok", DataOf(*upper));
    const std::vector<HttpRequestRecord> requests = server.Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("5.5.2xf1Linux", requests[0].Header("X-Zanth-Version"));
    EXPECT_EQ(0, requests[1].CountHeaders("X-Zanth-Version"));
    for (const HttpRequestRecord& request : requests)
    {
        EXPECT_EQ("GET", request.method);
        EXPECT_EQ("ZanthPlayer/5.5.2xf1Linux (https://zanth3d.example)", request.Header("User-Agent"));
        EXPECT_EQ("identity", request.Header("Accept-Encoding"));
    }
    lower->Release();
    upper->Release();

    struct Row
    {
        const char* url;
        bool wanted;
    };
    const Row rows[] = {
        {"http://host/a", true}, {"https://host/a", true}, {"HTTP://host/a", false}, {"Https://host/a", false},
        {"file:///a", false},    {"http", true},           {"htt", false},           {"", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.wanted, WantsVersionHeader(row.url)) << row.url;
}

TEST(WWWCurl, BodiesMakePostsAndBadOnesEndAtOnceWithTheirErrors)
{
    LocalHttpServer server([](const HttpRequestRecord& request) { return Reply(200, request.method + ":" + request.body); });
    struct Row
    {
        const char* label;
        const char* body;
        int32_t length;
        const char* error;
        const char* answer;
    };
    const Row rows[] = {
        {"no body", nullptr, -1, nullptr, "GET:"},
        {"null body of length 0", nullptr, 0, nullptr, "GET:"},
        {"null body of length 5", nullptr, 5, WWWCurlMessages::kNullPostData, ""},
        {"empty body", "", 0, WWWCurlMessages::kEmptyPostData, ""},
        {"ten bytes", "0123456789", 10, nullptr, "POST:0123456789"},
    };
    for (const Row& row : rows)
    {
        const size_t before = server.RequestCount();
        WWW* www = Download(server.Url("/post"), row.body, row.length);
        if (row.error != nullptr)
        {
            // Done at once, with no transfer: nothing reaches the server.
            EXPECT_TRUE(www->IsDone()) << row.label;
            EXPECT_FLOAT_EQ(1.0f, www->GetProgress()) << row.label;
        }
        EXPECT_EQ(row.answer, DataOf(*www)) << row.label;
        EXPECT_EQ(row.error != nullptr ? row.error : "(none)", ErrorOf(*www)) << row.label;
        EXPECT_EQ(before + (row.error != nullptr ? 0 : 1), server.RequestCount()) << row.label;
        www->Release();
    }
    const HttpRequestRecord post = server.Requests().back();
    EXPECT_EQ("10", post.Header("Content-Length"));
    EXPECT_EQ(0, post.CountHeaders("Expect"));
}

TEST(WWWCurl, ACallersContentLengthInOtherCaseGoesBesideTheComputedOneAndBrokenLinesNotAtAll)
{
    LocalHttpServer server([](const HttpRequestRecord&) { return Reply(200, "ok"); });
    WWWHeaders headers;
    headers["content-length"] = "10";
    headers["X-Good"] = "1";
    // A value or name with a line break would start a header of its own.
    headers["X-Bad"] = "a\r\nInjected: yes";
    headers["X-Other\r\nInjected"] = "also";
    WWW* www = Download(server.Url("/headers"), "0123456789", 10, headers);
    EXPECT_EQ("ok", DataOf(*www));
    www->Release();
    ASSERT_EQ(1u, server.RequestCount());
    const HttpRequestRecord request = server.Requests()[0];
    EXPECT_EQ(2, request.CountHeaders("Content-Length"));
    EXPECT_EQ("1", request.Header("X-Good"));
    EXPECT_EQ(0, request.CountHeaders("Injected"));
    EXPECT_EQ(0, request.CountHeaders("X-Bad"));
}

TEST(WWWCurl, OnlyTheFirstStatusLineDecidesTheErrorAndTheBodyIsStillReceived)
{
    LocalHttpServer server([](const HttpRequestRecord& request) {
        if (request.target == "/moved")
            return Reply(302, "", {{"Location", "/missing"}});
        HttpReply reply = Reply(404, "gone");
        reply.reason = "Not Found";
        return reply;
    });
    // A redirect to a missing page is no error: its first status line said 302.
    WWW* redirected = Download(server.Url("/moved"));
    EXPECT_EQ("gone", DataOf(*redirected));
    EXPECT_EQ("(none)", ErrorOf(*redirected));
    const std::string headers = redirected->GetResponseHeaders();
    EXPECT_EQ(0u, headers.find("HTTP/1.1 302 Status\r\n\r\n"));
    EXPECT_NE(std::string::npos, headers.find("HTTP/1.1 404 Not Found\r\n\r\n"));
    redirected->Release();

    WWW* missing = Download(server.Url("/missing"));
    EXPECT_EQ("gone", DataOf(*missing));
    EXPECT_EQ("404 Not Found\r", ErrorOf(*missing));
    missing->Release();
}

TEST(WWWCurl, TheResponseHeaderTextHoldsEveryLineWithOneMoreLineEnd)
{
    LocalHttpServer server([](const HttpRequestRecord&) { return Reply(200, "ab", {{"X-A", "1"}}); });
    WWW* www = Download(server.Url("/text"));
    www->WaitUntilDone();
    EXPECT_EQ("HTTP/1.1 200 OK\r\n\r\nX-A: 1\r\n\r\nContent-Length: 2\r\n\r\n\r\n\r\n", www->GetResponseHeaders());
    EXPECT_TRUE(www->IsDone());
    EXPECT_EQ(0.0, www->GetSecondsRemaining());
    EXPECT_FLOAT_EQ(1.0f, www->GetUploadProgress());
    www->Release();
}

TEST(WWWCurl, ProgressAndTheDataSoFarFollowASlowBody)
{
    std::string body;
    for (int i = 0; i < 20000; ++i)
        body += static_cast<char>('a' + i % 26);
    // The server holds each of its twenty pieces until the test saw the bytes before it, and the
    // first until the test also saw a finite estimate: the test sees every part of the body, as a
    // slow server's, however loaded the machine.
    std::atomic<size_t> seenSoFar{0};
    std::atomic<bool> sawFiniteEstimate{false};
    LocalHttpServer server([&](const HttpRequestRecord&) {
        HttpReply reply = Reply(200, body);
        reply.pieceSize = 1000;
        reply.pieceWaitsFor = [&](size_t sent) { return sawFiniteEstimate.load() && seenSoFar.load() >= sent; };
        return reply;
    });
    WWW* www = Download(server.Url("/slow"));
    EXPECT_FALSE(www->IsDone());
    std::vector<uint32_t> parts;
    testwait::Until([&] {
        if (www->IsDone())
            return true;
        www->LockData();
        const uint32_t size = www->GetSizeSoFar();
        const uint8_t* data = www->GetDataSoFar();
        if (size > 0 && size < body.size())
        {
            if (parts.empty() || parts.back() != size)
                parts.push_back(size);
            EXPECT_EQ(body.substr(0, size), std::string(reinterpret_cast<const char*>(data), size));
            const float progress = www->GetProgress();
            EXPECT_TRUE(progress >= 0.0f && progress <= 1.0f) << progress;
        }
        www->UnlockData();
        const double remaining = www->GetSecondsRemaining();
        if (size > 0 && std::isfinite(remaining) && remaining > 0.0)
            sawFiniteEstimate = true;
        if (size > seenSoFar.load())
            seenSoFar = size;
        return false;
    });
    // Each piece but the last was seen alone, in its order.
    std::vector<uint32_t> whole;
    for (const uint32_t size : parts)
    {
        if (size % 1000 == 0)
            whole.push_back(size);
    }
    std::vector<uint32_t> pieces;
    for (uint32_t size = 1000; size < body.size(); size += 1000)
        pieces.push_back(size);
    EXPECT_EQ(pieces, whole);
    EXPECT_TRUE(sawFiniteEstimate);
    EXPECT_EQ(body, DataOf(*www));
    EXPECT_FLOAT_EQ(1.0f, www->GetProgress());
    EXPECT_EQ(0.0, www->GetSecondsRemaining());
    www->Release();
}

TEST(WWWCurl, CancellingStopsARunningTransferAndStillMarksAFinishedOne)
{
    LocalHttpServer server([](const HttpRequestRecord& request) {
        HttpReply reply = Reply(200, std::string(request.target == "/slow" ? 100000 : 3, 'x'));
        if (request.target == "/slow")
        {
            reply.pieceSize = 1000;
            reply.pieceDelayMs = 50;
        }
        return reply;
    });
    WWW* finished = Download(server.Url("/quick"));
    finished->WaitUntilDone();
    EXPECT_FALSE(finished->Cancel());
    EXPECT_EQ(WWWCurlMessages::kCancelled, ErrorOf(*finished));
    finished->Release();

    WWW* running = Download(server.Url("/slow"));
    ASSERT_TRUE(PumpUntil([&] { return running->GetSizeSoFar() > 0; }));
    EXPECT_TRUE(running->Cancel());
    TestWatchdog watchdog("a cancelled download", std::chrono::minutes(2));
    running->WaitUntilDone();
    EXPECT_LT(running->GetSizeSoFar(), 100000u);
    EXPECT_EQ(WWWCurlMessages::kCancelled, ErrorOf(*running));
    running->Release();
}

TEST(WWWCurl, TheReceiveBufferGrowsWithinThirtyTwoBitsAndPresizesAtMostSixtyFourMebibytesAhead)
{
    const uint64_t kMiB = 1ull << 20;
    const uint64_t kAsSent = LargestReceiveSize(false);
    const uint64_t kDecoded = LargestReceiveSize(true);
    EXPECT_EQ(4294967295u, kAsSent);
    EXPECT_EQ(256 * kMiB, kDecoded);
    struct Row
    {
        uint64_t size;
        uint64_t capacity;
        uint64_t n;
        uint64_t target;
        uint64_t largest;
        uint64_t expected;
    };
    const Row rows[] = {
        // Without a target: half as much again plus the bytes.
        {0, 0, 100, 0, kAsSent, 100},
        {100, 100, 50, 0, kAsSent, 200},
        // An announced length is taken when the bytes fit into it, but at most 64 MiB ahead.
        {0, 0, 100, 1000, kAsSent, 1000},
        {0, 0, 100, 4294967295u, kAsSent, 64 * kMiB},
        {64 * kMiB, 64 * kMiB, 16384, 100 * kMiB, kAsSent, 100 * kMiB},
        // The capacity and the bytes together reaching the announced length exactly still take it;
        // a byte past it grows as without one (100 * 1.5 + 901).
        {100, 100, 900, 1000, kAsSent, 1000},
        {100, 100, 901, 1000, kAsSent, 1051},
        // Near 4 GiB the growth stops at 4 GiB - 1 instead of wrapping...
        {3000 * kMiB, 3000 * kMiB, 16384, 0, kAsSent, 4294967295u},
        // ...and bytes that would pass it cannot be taken at all.
        {4294967295u - 10, 4294967295u - 10, 20, 0, kAsSent, 0},
        {4294967295u, 4294967295u, 1, 0, kAsSent, 0},
        // A decoded body grows to 256 MiB and no further, and takes bytes up to it and not past it;
        // one as sent takes the same bytes.
        {200 * kMiB, 200 * kMiB, 16384, 0, kDecoded, 256 * kMiB},
        {200 * kMiB, 200 * kMiB, 16384, 0, kAsSent, 300 * kMiB + 16384},
        {256 * kMiB - 16384, 256 * kMiB - 16384, 16384, 0, kDecoded, 256 * kMiB},
        {256 * kMiB - 16383, 256 * kMiB - 16383, 16384, 0, kDecoded, 0},
        {256 * kMiB - 16383, 256 * kMiB - 16383, 16384, 0, kAsSent, 384 * kMiB - 8191},
        // A largest size past 4 GiB - 1 is still held to it.
        {4294967295u, 4294967295u, 1, 0, 1ull << 40, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.expected, ComputeReceiveCapacity(row.size, row.capacity, row.n, row.target, row.largest))
            << row.size << " + " << row.n << " into " << row.capacity << " toward " << row.target << " within "
            << row.largest;
}

// The download asks for the body as it is ("identity"), yet the library decodes whatever content
// coding the response names. What it decodes is held up to 256 MiB: a deflated body of exactly that
// many zeros arrives whole, one byte more ends the download with its error and lets what was decoded
// go (no data, no buffer). A body as it was sent keeps the 4 GiB - 1 of the receive buffer: a
// byte past 256 MiB under "Content-Encoding: identity" arrives whole, after a redirect whose own
// response named gzip (the coding of one response says nothing of the next).
TEST(WWWCurl, ADecodedBodyIsHeldUpTo256MiBAndOneAsSentPastThat)
{
    TestWatchdog watchdog("bodies of 256 MiB", std::chrono::minutes(5));
    const size_t kBound = size_t(256) << 20;
    const std::string exact = DeflatedZeros(kBound);
    const std::string past = DeflatedZeros(kBound + 1);
    ASSERT_LT(past.size(), size_t(2) << 20);
    LocalHttpServer server([&](const HttpRequestRecord& request) {
        if (request.target == "/exact" || request.target == "/past")
            return Reply(200, request.target == "/exact" ? exact : past, {{"Content-Encoding", "deflate"}});
        if (request.target == "/named")
            return Reply(302, "", {{"Location", "/plain"}, {"Content-Encoding", "gzip"}});
        // Made for its one request: the test holds no second copy of it.
        HttpReply reply = Reply(200, "", {{"content-encoding", "Identity"}});
        reply.body.assign(kBound + 1, 'p');
        return reply;
    });

    WWW* whole = Download(server.Url("/exact"));
    EXPECT_EQ(kBound, whole->WaitAndGetSize());
    EXPECT_EQ("(none)", ErrorOf(*whole));
    const uint8_t* data = whole->WaitAndGetData();
    ASSERT_NE(nullptr, data);
    EXPECT_TRUE(std::all_of(data, data + kBound, [](uint8_t byte) { return byte == 0; }));
    EXPECT_EQ(kBound, static_cast<WWWCurl*>(whole)->GetCapacity());
    whole->Release();

    WWW* refused = Download(server.Url("/past"));
    EXPECT_EQ(0u, refused->WaitAndGetSize());
    EXPECT_EQ(WWWCurlMessages::kDecodedTooLarge, ErrorOf(*refused));
    EXPECT_EQ(nullptr, refused->WaitAndGetData());
    EXPECT_EQ(0u, refused->GetSizeSoFar());
    EXPECT_EQ(0u, static_cast<WWWCurl*>(refused)->GetCapacity());
    refused->Release();

    WWW* asSent = Download(server.Url("/named"));
    EXPECT_EQ(kBound + 1, asSent->WaitAndGetSize());
    EXPECT_EQ("(none)", ErrorOf(*asSent));
    asSent->Release();
}

TEST(WWWCurl, AHugeAnnouncedLengthWithTenBytesSentKeepsTheBufferSmall)
{
    LocalHttpServer server([](const HttpRequestRecord&) {
        HttpReply reply = Reply(200, "0123456789");
        reply.announcedLength = "4294967295";
        reply.closeConnection = true;
        return reply;
    });
    WWW* www = Download(server.Url("/huge"));
    EXPECT_EQ("0123456789", DataOf(*www));
    EXPECT_LE(static_cast<WWWCurl*>(www)->GetCapacity(), (64u << 20) + 10u);
    // The transfer ended short of what was announced.
    EXPECT_NE("(none)", ErrorOf(*www));
    www->Release();
}

bool FailLargeWebRequestBlocks(size_t size, MemoryLabel label)
{
    return label == kMemWebRequest && size >= (1u << 20);
}

TEST(WWWCurl, APresizeThatCannotBeHadLeavesTheCapacityAsItWas)
{
    LocalHttpServer server([](const HttpRequestRecord&) {
        HttpReply reply = Reply(200, std::string(4096, 'z'));
        reply.announcedLength = std::to_string(8u << 20);
        reply.closeConnection = true;
        return reply;
    });
    LogCapture log;
    SetAllocationFailureInjection(&FailLargeWebRequestBlocks);
    WWW* www = Download(server.Url("/presize"));
    www->WaitUntilDone();
    SetAllocationFailureInjection(nullptr);
    EXPECT_EQ(0u, static_cast<WWWCurl*>(www)->GetCapacity());
    EXPECT_EQ(0u, www->GetSizeSoFar());
    EXPECT_EQ(1, log.Count(WWWCurlMessages::kOutOfMemory));
    EXPECT_NE("(none)", ErrorOf(*www));
    www->Release();
}

// The library writes its message into its error buffer on the transfer thread, as the transfer
// ends; the error polled meanwhile on another thread is none or that whole message, never one caught
// half written, and the message stays once the transfer has ended.
TEST(WWWCurl, TheLibrarysMessageIsReadOnlyOnceTheLibraryIsDoneWithIt)
{
    LocalHttpServer server([](const HttpRequestRecord&) {
        HttpReply reply = Reply(200, std::string(10000, 'd'));
        reply.pieceSize = 1000;
        reply.pieceDelayMs = 2;
        reply.dropAfter = 4000;
        return reply;
    });
    WWW* www = Download(server.Url("/cut"));
    // Polled without pumping: nothing but the download itself orders these reads against the
    // library's write.
    std::vector<std::string> polled;
    ASSERT_TRUE(testwait::Until([&] {
        const bool ended = www->IsTransferDone();
        if (const char* error = www->GetError())
            polled.push_back(error);
        return ended;
    }));
    const std::string message = ErrorOf(*www);
    EXPECT_NE("(none)", message);
    for (const std::string& text : polled)
        EXPECT_EQ(message, text);
    www->Release();
}

// The library refuses a response whose header line passes its bound (a line of 10 MB, or one that
// goes on without an end until the server hangs up) and writes no message for it: the download ends
// with the library's text for its result and no data, where a game that asks whether it failed
// would otherwise take an empty answer. Beside it an answer whose header line is long but within the
// bound has no error.
TEST(WWWCurl, AResponseTheLibraryRefusesEndsWithItsTextForTheResult)
{
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Long: ";
    const std::string tenMegabytes = head + std::string(10000000, 'h') + "\r\n\r\nok";
    const std::string withoutEnd = head + std::string(1 << 20, 'h');
    const std::string withinTheBound = head + std::string(1000, 'h') + "\r\n\r\nok";
    LocalHttpServer server([&](const HttpRequestRecord& request) {
        HttpReply reply;
        reply.raw = request.target == "/ten" ? tenMegabytes : request.target == "/endless" ? withoutEnd : withinTheBound;
        return reply;
    });
    const struct
    {
        const char* target;
        const char* error;
        const char* data;
    } cases[] = {
        {"/ten", "Out of memory", ""},
        {"/endless", "Out of memory", ""},
        {"/within", nullptr, "ok"},
    };
    for (const auto& c : cases)
    {
        WWW* www = Download(server.Url(c.target));
        EXPECT_EQ(c.data, DataOf(*www)) << c.target;
        EXPECT_EQ(c.error != nullptr ? c.error : "(none)", ErrorOf(*www)) << c.target;
        www->Release();
    }
}

// Each case runs in this program started afresh with the case's environment: the proxy server's
// thread runs here, and a forked copy of a threaded process may not start the transfer's thread.
const char kProxyCaseUrlVariable[] = "ZANTH_PROXY_CASE_URL";

TEST(WWWCurl, ProxiesComeFromTheEnvironmentExceptForFiles)
{
    if (const char* url = getenv(kProxyCaseUrlVariable))
    {
        WWW* www = CreateWWW(url, nullptr, -1, WWWHeaders());
        printf("answer[%s]\n", DataOf(*www).c_str());
        fflush(stdout);
        www->Release();
        return;
    }
    LocalHttpServer proxy([](const HttpRequestRecord& request) {
        return Reply(200, "via proxy " + request.target + " " + request.Header("Proxy-Authorization"));
    });
    const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.Port());
    const std::string folder = MakeTemporaryFolderForTest();
    const std::string file = folder + "/local.txt";
    std::ofstream(file) << "local bytes";
    struct Case
    {
        const char* label;
        std::vector<std::pair<const char*, std::string>> environment;
        std::string url;
        std::string answer;
        std::vector<std::string> console;
    };
    const Case cases[] = {
        {"the engine's proxy",
         {{"ZANTH_PROXYSERVER", proxyUrl}},
         "http://example.invalid/a",
         "via proxy http://example.invalid/a ",
         {"Setting up proxyserver from ZANTH_PROXYSERVER environment variable. Setting to: " + proxyUrl}},
        {"the engine's proxy with its exceptions",
         {{"ZANTH_PROXYSERVER", proxyUrl}, {"ZANTH_NOPROXY", "example.invalid"}, {"http_proxy", "http://unused.invalid:1"}},
         "http://example.invalid/b",
         "",
         {"Setting up noproxy from ZANTH_NOPROXY environment variable. Setting to: example.invalid",
          "Setting up proxyserver from ZANTH_PROXYSERVER environment variable. Setting to: " + proxyUrl}},
        {"the system's proxy with credentials",
         {{"http_proxy", "http://user:secret@127.0.0.1:" + std::to_string(proxy.Port())}},
         "http://example.invalid/c",
         "via proxy http://example.invalid/c Basic dXNlcjpzZWNyZXQ=",
         {}},
        {"files take no proxy", {{"ZANTH_PROXYSERVER", proxyUrl}}, "file://" + file, "local bytes", {}},
    };
    for (const Case& c : cases)
    {
        ChildProcessResult result = RunInChildProcess([&] {
            for (const char* name : {"ZANTH_PROXYSERVER", "ZANTH_NOPROXY", "http_proxy", "HTTP_PROXY", "https_proxy",
                                     "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
                unsetenv(name);
            for (const auto& variable : c.environment)
                setenv(variable.first, variable.second.c_str(), 1);
            setenv(kProxyCaseUrlVariable, c.url.c_str(), 1);
            execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=WWWCurl.ProxiesComeFromTheEnvironmentExceptForFiles",
                  "--gtest_brief=1", static_cast<char*>(nullptr));
            printf("the test program could not be started again\n");
        });
        EXPECT_TRUE(result.exited) << c.label << result.standardError;
        EXPECT_NE(std::string::npos, result.standardOutput.find("answer[" + c.answer + "]"))
            << c.label << "\n" << result.standardOutput;
        for (const std::string& line : c.console)
            EXPECT_NE(std::string::npos, result.standardOutput.find(line)) << c.label << "\n" << result.standardOutput;
    }
}

TEST(WWWCurl, AnArchiveFeedsAWebStreamWhoseBundleTheDownloadHandsOut)
{
    const std::vector<uint8_t> archive = MakeBundleArchive("streamed", 57);
    LocalHttpServer server([&](const HttpRequestRecord&) {
        HttpReply reply = Reply(200, AsText(archive));
        reply.pieceSize = 7000;
        return reply;
    });
    WWW* www = Download(server.Url("/streamed.bundle"));
    ASSERT_TRUE(PumpUntil([&] { return www->IsDone(); }));
    ASSERT_NE(nullptr, www->GetBundleStream());
    EXPECT_EQ("(none)", ErrorOf(*www));
    AssetBundle* bundle = GetWWWAssetBundle(*www);
    ASSERT_NE(nullptr, bundle);
    EXPECT_EQ(57, CrateValue(*bundle));
    // The same bundle again, without touching the load.
    EXPECT_EQ(bundle, GetWWWAssetBundle(*www));
    www->Release();
    UnloadAssetBundle(bundle, true);
    DestroyObjectNow(bundle);
}

// A script may set the download's priority at any moment while the transfer thread makes and feeds
// the archive's stream; each setting reaches the stream, whichever side comes first. Set before the
// first bytes, the stream made from them takes it; set once the stream is there, the stream takes it
// at once; set again and again while the rest is fed, the last one holds there and in the download,
// and the bundle still arrives whole.
TEST(WWWCurl, APrioritySetWhileTheArchiveIsFedReachesItsStreamAndTheBundleArrivesWhole)
{
    const std::vector<uint8_t> archive = MakeBundleArchive("prioritised", 41);
    std::atomic<bool> restMayGo{false};
    LocalHttpServer server([&](const HttpRequestRecord&) {
        HttpReply reply = Reply(200, AsText(archive));
        reply.pieceSize = 1000;
        reply.pieceDelayMs = 2;
        reply.restWaitsFor = [&] { return restMayGo.load(); };
        return reply;
    });
    ASSERT_GT(archive.size(), 4000u);
    // Set at once, as a cached download sets its inner one's: the first bytes may come before or
    // after. Until the stream is there this thread tells no other thread anything (the pump's sweep
    // takes the streams' lock, a flag for the server would travel on with its bytes), so that
    // nothing but the download's own locks orders the setting against the stream's making.
    // Below normal is neither the download's default (normal) nor a load's own (low).
    WWW* www = Download(server.Url("/prioritised.bundle"));
    www->SetThreadPriority(kBelowNormalPriority);
    ASSERT_TRUE(testwait::Until([&] { return www->GetBundleStream() != nullptr; }));
    WebStream* stream = static_cast<WebStream*>(www->GetBundleStream());
    EXPECT_EQ(kBelowNormalPriority, stream->GetThreadPriority());
    www->SetThreadPriority(kHighPriority);
    EXPECT_EQ(kHighPriority, stream->GetThreadPriority());

    restMayGo = true;
    const int32_t cycle[] = {kBelowNormalPriority, kNormalPriority, kLowPriority, kHighPriority};
    int32_t last = kHighPriority;
    size_t settings = 0;
    ASSERT_TRUE(PumpUntil([&] {
        if (!www->IsTransferDone())
        {
            last = cycle[settings++ % 4];
            www->SetThreadPriority(last);
        }
        return www->IsDone();
    }));
    SCOPED_TRACE(std::to_string(settings) + " priorities set while the rest arrived");
    EXPECT_EQ(last, www->GetThreadPriority());
    EXPECT_EQ(last, stream->GetThreadPriority());
    EXPECT_EQ("(none)", ErrorOf(*www));
    EXPECT_EQ(archive.size(), www->GetSizeSoFar());
    AssetBundle* bundle = GetWWWAssetBundle(*www);
    ASSERT_NE(nullptr, bundle);
    EXPECT_EQ(41, CrateValue(*bundle));
    www->Release();
    UnloadAssetBundle(bundle, true);
    DestroyObjectNow(bundle);
}

TEST(WWWCurl, AFirstChunkShorterThanASignatureIsNeverFedToAStream)
{
    const std::vector<uint8_t> archive = MakeBundleArchive("short", 1, false);
    std::atomic<bool> firstPieceTaken{false};
    LocalHttpServer server([&](const HttpRequestRecord&) {
        HttpReply reply = Reply(200, AsText(archive));
        reply.pieceSize = 3;
        reply.pieceDelayMs = 2;
        // Later pieces sent at once could reach the client together with the first.
        reply.restWaitsFor = [&] { return firstPieceTaken.load(); };
        return reply;
    });
    WWW* www = Download(server.Url("/short.bundle"));
    ASSERT_TRUE(PumpUntil([&] { return www->GetSizeSoFar() > 0; }));
    EXPECT_EQ(3u, www->GetSizeSoFar());
    firstPieceTaken = true;
    www->WaitUntilDone();
    EXPECT_EQ(nullptr, www->GetBundleStream());
    EXPECT_EQ(archive.size(), www->GetSizeSoFar());
    www->Release();
}

TEST(WWWCurl, ADownloadDroppedAfterTheArchiveHeaderIsDoneAndItsWaitEnds)
{
    const std::vector<uint8_t> archive = MakeBundleArchive("dropped", 2);
    LocalHttpServer server([&](const HttpRequestRecord&) {
        HttpReply reply = Reply(200, AsText(archive));
        reply.dropAfter = 300;
        return reply;
    });
    WWW* www = Download(server.Url("/dropped.bundle"));
    ASSERT_TRUE(PumpUntil([&] { return www->IsTransferDone(); }));
    ASSERT_NE(nullptr, www->GetBundleStream());
    // After the transfer's end, the failed stream makes the download done.
    EXPECT_TRUE(PumpUntil([&] { return www->IsDone(); }));
    EXPECT_NE("(none)", ErrorOf(*www));
    {
        TestWatchdog watchdog("the wait for a dropped archive download", std::chrono::minutes(2));
        www->WaitUntilDone();
        EXPECT_EQ(nullptr, GetWWWAssetBundle(*www));
    }
    www->Release();
}
} // namespace
