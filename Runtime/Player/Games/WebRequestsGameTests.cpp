// The web requests game (Scripts/WebRequestsGame.cs) played headless against a server of the test
// on 127.0.0.1, and against a port there that is bound but never listened on. The server's
// answers: "/text" the 20 bytes "text from the server"; "/see-other" 303 to "/landing", which
// answers "landed"; "/keep" 307 to "/kept", which answers 201 with the method and the body it got;
// "/bytes" 300 bytes, byte i being i mod 256, as "application/x-game-bytes"; "/upload" the size and
// content type it got; anything else 404 with "no such page".
#include "Runtime/Player/Games/Testing/GameNetwork.h"
#include "Runtime/Player/Games/Testing/GameSuite.h"
#include "Tools/Testing/LocalHttpServer.h"

namespace
{
using gametest::CountSaid;
using gametest::EndedCleanly;

webtest::HttpReply Answer(const webtest::HttpRequestRecord& request)
{
    if (request.target == "/text")
        return webtest::Reply(200, "text from the server");
    if (request.target == "/see-other" || request.target == "/keep")
    {
        const bool seeOther = request.target == "/see-other";
        webtest::HttpReply redirect = webtest::Reply(seeOther ? 303 : 307, "", {{"Location", seeOther ? "/landing" : "/kept"}});
        redirect.reason = seeOther ? "See Other" : "Temporary Redirect";
        return redirect;
    }
    if (request.target == "/landing")
        return webtest::Reply(200, "landed");
    if (request.target == "/kept")
        return webtest::Reply(201, "kept " + request.method + " " + request.body);
    if (request.target == "/bytes")
    {
        std::string body(300, '\0');
        for (size_t i = 0; i < body.size(); ++i)
            body[i] = static_cast<char>(i % 256);
        return webtest::Reply(200, body, {{"Content-Type", "application/x-game-bytes"}});
    }
    if (request.target == "/upload")
        return webtest::Reply(200, std::to_string(request.body.size()) + " " + request.Header("Content-Type"));
    return webtest::Reply(404, "no such page");
}

// The server and the closed port stand before the game that names them is declared.
webtest::LocalHttpServer g_WebServer(&Answer);
const gametest::ClosedTcpPort kClosedPort;

const gametest::DeclaredGame kWebRequestsGame(gametest::GameSetup("WebRequests", "WebRequestsGame", {"--bare-scene"})
                                                  .WithPlayerSwitches({"-gameUrl", g_WebServer.Url(""), "-gameClosedUrl",
                                                                       kClosedPort.Url("/nobody")})
                                                  .BeforeEachStart([] { g_WebServer.ForgetRequests(); }));

const gametest::GameRun& Played()
{
    return kWebRequestsGame.Finished();
}

std::string Uploaded(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i % 256);
    return bytes;
}
} // namespace

TEST(WebRequests, TheGameEndsByItsOwnQuit)
{
    ASSERT_TRUE(g_WebServer.IsListening());
    ASSERT_NE(0, kClosedPort.Port());
    EXPECT_TRUE(EndedCleanly(Played()));
    EXPECT_EQ(1, CountSaid(Played(), "finished"));
}

// What the script got. A plain GET: 200 and the 20 bytes. A 303 turns the POST into a GET of
// "/landing" without a body, and the script sees the landing's 200 and text; a 307 keeps the PUT
// and its 6 bytes, so "/kept" answers 201 "kept PUT ghijkl". The buffer handler holds the 300 bytes
// as sent, with the content type they came with. The upload sends all 1000 bytes (progress 1) under
// the content type the handler was given. A 404 is no failure of the request: the code and the
// page reach the script. A refused connection fails the request with no response (code 0) and the
// text of error 8.
TEST(WebRequests, TheScriptGetsTheBodiesCodesAndErrorsTheHandlersHold)
{
    const gametest::GameRun& run = Played();
    const char* const lines[] = {
        "get 200 failed 0 bytes 20 text \"text from the server\"",
        "see other 200 failed 0 text \"landed\"",
        "temporary 201 failed 0 text \"kept PUT ghijkl\"",
        "bytes 200 failed 0 size 300 wrong 0 type application/x-game-bytes",
        "upload 200 failed 0 sent 1000 progress 1.00 text \"1000 application/x-game-upload\"",
        "missing 404 failed 0 text \"no such page\"",
        "closed 0 failed 1 error \"Cannot connect to destination host\"",
    };
    for (const char* line : lines)
        EXPECT_EQ(1, CountSaid(run, line)) << line << "\n" << run.output;
}

// What the server received, in order: the redirected requests as two hops each (the 303's second
// hop a GET with no body, the 307's a PUT with the body again), every request with the player's
// user agent and version; an upload without a content type of its own goes as
// "application/octet-stream". The closed port took no request here.
TEST(WebRequests, TheServerReceivesEveryHopWithItsMethodBodyAndHeaders)
{
    Played();
    const std::vector<webtest::HttpRequestRecord> requests = g_WebServer.Requests();
    struct Expected
    {
        const char* method;
        const char* target;
        std::string body;
        const char* contentType;
    };
    const Expected expected[] = {
        {"GET", "/text", "", ""},
        {"POST", "/see-other", "abcdef", "application/octet-stream"},
        {"GET", "/landing", "", "application/octet-stream"},
        {"PUT", "/keep", "ghijkl", "application/octet-stream"},
        {"PUT", "/kept", "ghijkl", "application/octet-stream"},
        {"GET", "/bytes", "", ""},
        {"POST", "/upload", Uploaded(1000), "application/x-game-upload"},
        {"GET", "/missing", "", ""},
    };
    ASSERT_EQ(std::size(expected), requests.size());
    for (size_t i = 0; i < requests.size(); ++i)
    {
        SCOPED_TRACE(expected[i].target);
        EXPECT_EQ(expected[i].method, requests[i].method);
        EXPECT_EQ(expected[i].target, requests[i].target);
        EXPECT_EQ(expected[i].body, requests[i].body);
        EXPECT_EQ(expected[i].contentType, requests[i].Header("Content-Type"));
        EXPECT_EQ("ZanthPlayer/5.5.2xf1Linux (ZanthWebRequest/1.0, libcurl/7.46.0-DEV)", requests[i].Header("User-Agent"));
        EXPECT_EQ("5.5.2xf1Linux", requests[i].Header("X-Zanth-Version"));
    }
}
