// The web forms game (Scripts/WebFormsGame.cs) played headless against a leaderboard's server of
// the test on 127.0.0.1. The server's answers: a POST of a form to "/scores" 201 "ranked 3" with
// "X-Rank: 3" as text, or 400 "no fields" for an empty body; "/replays" "stored"; "/board" the
// board "ann 1200\nbo 900" (15 bytes, its length alone to a HEAD); a PUT "put" and the size it got;
// a DELETE 204; "/never" nothing, ever (the connection is held until the player hangs up);
// "/refused" an answer whose header line of 1 MiB passes the HTTP library's bound; anything else 404.
#include "Runtime/Player/Games/Testing/GameSuite.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/LocalHttpServer.h"

#include <map>
#include <string>
#include <vector>

namespace
{
using gametest::CountSaid;
using gametest::EndedCleanly;

const char kBoard[] = "ann 1200\nbo 900";

webtest::HttpReply AnswerLeaderboard(const webtest::HttpRequestRecord& request)
{
    webtest::HttpReply reply = webtest::Reply(404, "no such page");
    if (request.target == "/never")
    {
        reply.neverAnswer = true;
    }
    else if (request.target == "/refused")
    {
        reply.raw = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Long: " + std::string(1 << 20, 'h') + "\r\n\r\nok";
    }
    else if (request.method == "POST" && request.target == "/scores")
    {
        reply = request.body.empty() ? webtest::Reply(400, "no fields")
                                     : webtest::Reply(201, "ranked 3", {{"X-Rank", "3"}, {"Content-Type", "text/plain"}});
        if (request.body.empty())
            reply.reason = "Bad Request";
    }
    else if (request.method == "POST" && request.target == "/replays")
    {
        reply = webtest::Reply(200, "stored");
    }
    else if (request.target.compare(0, 6, "/board") == 0)
    {
        reply = webtest::Reply(200, request.method == "HEAD" ? "" : kBoard);
        if (request.method == "HEAD")
            reply.announcedLength = std::to_string(sizeof(kBoard) - 1);
    }
    else if (request.method == "PUT")
    {
        reply = webtest::Reply(200, "put " + std::to_string(request.body.size()));
    }
    else if (request.method == "DELETE")
    {
        reply = webtest::Reply(204, "");
        reply.reason = "No Content";
    }
    return reply;
}

webtest::LocalHttpServer g_LeaderboardServer(&AnswerLeaderboard);

const gametest::DeclaredGame kWebFormsGame(gametest::GameSetup("WebForms", "WebFormsGame", {"--bare-scene"})
                                               .WithPlayerSwitches({"-gameUrl", g_LeaderboardServer.Url("")})
                                               .BeforeEachStart([] { g_LeaderboardServer.ForgetRequests(); }));

const gametest::GameRun& PlayedWebForms()
{
    return kWebFormsGame.Finished();
}
} // namespace

TEST(WebForms, TheGameEndsByItsOwnQuit)
{
    ASSERT_TRUE(g_LeaderboardServer.IsListening());
    EXPECT_TRUE(EndedCleanly(PlayedWebForms()));
    EXPECT_EQ(1, CountSaid(PlayedWebForms(), "finished"));
}

// What the script got. The forms posted by WWW are answered (the status line and the rank header
// read from the dictionary, the latter by its name in lower case), a form without fields has
// nothing to post, and an answer the HTTP library refuses is an error (the library's text for its
// result) with no bytes. Each shortcut gets its answer: the 400 of an empty post is the server's error,
// not the transfer's, and the request nobody answers ends after its second with the text of error 14
// and no response. DELETE and HEAD have no handlers; the HEAD reads the length the server announced.
// The name's escapes: "ë" as its two UTF-8 bytes, the space as "+", "&" and "/" escaped.
TEST(WebForms, TheScriptReadsEachAnswerOfItsFormsAndShortcuts)
{
    const gametest::GameRun& run = PlayedWebForms();
    const char* const lines[] = {
        "www form error \"\" text \"ranked 3\" status \"HTTP/1.1 201 Created\" rank 3 type text/plain",
        "www multipart error \"\" text \"stored\"",
        "www empty error \"Error when creating request. POST request with a zero-sized post buffer is not supported.\"",
        "www refused error \"Out of memory\" bytes 0",
        "get 200 network False http False text \"ann 1200/bo 900\"",
        "post text 201 network False http False text \"ranked 3\"",
        "post form 200 network False http False text \"stored\"",
        "post fields 201 network False http False text \"ranked 3\"",
        "post empty 400 network False http True text \"no fields\"",
        "put bytes 200 network False http False text \"put 3\"",
        "put text 200 network False http False text \"put 6\"",
        "delete 204 network False http False handlers True True",
        "head 200 network False http False length 15",
        "timeout 0 network True http False error \"Request timeout\"",
        "escape Zo%C3%AB+%26+Bo%2F1 back \"Zo\xC3\xAB & Bo/1\"",
    };
    for (const char* line : lines)
        EXPECT_EQ(1, CountSaid(run, line)) << line << "\n" << run.output;
}

namespace
{
// A header the server must receive, with its value ("*" for the one the HTTP library picks).
struct ExpectedHeader
{
    std::string name;
    std::string value;
};

struct ExpectedRequest
{
    const char* method;
    std::string target;
    std::string body;
    // The headers beyond the four every request has (host, user agent, accept, version).
    std::vector<ExpectedHeader> headers;
    bool chunked = false;
    bool legacy = false;
};

// The replay form's parts, the boundary the request came with.
std::string ReplayFormBody(const webtest::HttpRequestRecord& request)
{
    std::string replay(300, '\0');
    for (size_t i = 0; i < replay.size(); ++i)
        replay[i] = static_cast<char>(i % 256);
    return webtest::MultipartBody(webtest::BoundaryOf(request.Header("Content-Type")),
                                  {{"player", "", "", "ann"}, {"replay", "run 1.bin", "application/x-replay", replay}});
}

// Every header of the request is one of those expected, with its value, and every one expected came.
void ExpectExactlyTheHeaders(const webtest::HttpRequestRecord& request, std::vector<ExpectedHeader> expected)
{
    ASSERT_EQ(expected.size(), request.headers.size());
    for (const ExpectedHeader& header : expected)
    {
        EXPECT_EQ(1, request.CountHeaders(header.name)) << header.name;
        EXPECT_EQ(header.value == "*" ? request.Header(header.name) : header.value, request.Header(header.name))
            << header.name;
    }
}
} // namespace

// What the server received, byte for byte and header for header, in the game's order: WWW's posts
// with their lengths and its get, in identity encoding and under WWW's own user agent (the empty
// form sent nothing); the request's POSTs chunked (the request's default) but the empty one, whose
// body is announced as 0 bytes; its PUTs with their lengths, asking to continue first; the DELETE as
// a PUT of its own verb with an empty body. Each form's body is exactly what its rules make: the url-encoded
// fields escaped, the multipart one's parts between lines of the boundary its Content-Type names.
TEST(WebForms, TheServerReceivesEveryByteAndHeaderOfTheFormsAndShortcuts)
{
    PlayedWebForms();
    const std::string urlEncoded = "application/x-www-form-urlencoded";
    const std::string scoreForm = "player=Zo%C3%AB+%26+Bo&score=1200&note=a%2Bb%3Dc%2Fd%3F";
    const std::string multipart = "multipart";
    const ExpectedHeader anyEncoding{"Accept-Encoding", "*"};
    const ExpectedHeader chunked{"Transfer-Encoding", "chunked"};
    const ExpectedHeader continues{"Expect", "100-continue"};
    const ExpectedHeader octets{"Content-Type", "application/octet-stream"};
    std::vector<ExpectedRequest> expected = {
        {"POST", "/scores", scoreForm, {{"Accept-Encoding", "identity"}, {"Content-Length", "55"}, {"Content-Type", urlEncoded}}, false, true},
        {"POST", "/replays", multipart, {{"Accept-Encoding", "identity"}, {"Content-Length", "*"}, {"Content-Type", "*"}}, false, true},
        {"GET", "/refused", "", {{"Accept-Encoding", "identity"}}, false, true},
        {"GET", "/board?top=3+%26+up", "", {anyEncoding}},
        {"POST", "/scores", "player=cy&score=700", {anyEncoding, chunked, {"Content-Type", urlEncoded}}, true},
        {"POST", "/replays", multipart, {anyEncoding, chunked, {"Content-Type", "*"}}, true},
        {"POST", "/scores", "player=dee&score=650", {anyEncoding, chunked, {"Content-Type", urlEncoded}}, true},
        {"POST", "/scores", "", {anyEncoding, {"Transfer-Encoding", "identity"}, {"Content-Length", "0"}, {"Content-Type", urlEncoded}}},
        {"PUT", "/replays/1", "\x01\x02\x03", {anyEncoding, {"Content-Length", "3"}, octets, continues}},
        {"PUT", "/names/ann", "Ann \xC3\x96", {anyEncoding, {"Content-Length", "6"}, octets, continues}},
        {"DELETE", "/scores/ann", "", {anyEncoding, {"Content-Length", "0"}}},
        {"HEAD", "/board", "", {anyEncoding}},
        {"GET", "/never", "", {anyEncoding}},
    };
    const std::vector<webtest::HttpRequestRecord> requests = g_LeaderboardServer.Requests();
    ASSERT_EQ(expected.size(), requests.size());
    for (size_t i = 0; i < requests.size(); ++i)
    {
        const webtest::HttpRequestRecord& request = requests[i];
        const ExpectedRequest& want = expected[i];
        SCOPED_TRACE(std::string(want.method) + " " + want.target);
        EXPECT_EQ(want.method, request.method);
        EXPECT_EQ(want.target, request.target);
        EXPECT_EQ(want.chunked, request.chunked);
        std::vector<ExpectedHeader> headers = {
            {"Host", "127.0.0.1:" + std::to_string(g_LeaderboardServer.Port())},
            {"User-Agent", want.legacy ? "ZanthPlayer/5.5.2xf1Linux (https://zanth3d.example)"
                                       : "ZanthPlayer/5.5.2xf1Linux (ZanthWebRequest/1.0, libcurl/7.46.0-DEV)"},
            {"Accept", "*/*"},
            {"X-Zanth-Version", "5.5.2xf1Linux"},
        };
        headers.insert(headers.end(), want.headers.begin(), want.headers.end());
        ExpectExactlyTheHeaders(request, headers);
        if (want.body != multipart)
        {
            EXPECT_EQ(want.body, request.body);
            continue;
        }
        EXPECT_EQ(0u, request.Header("Content-Type").find("multipart/form-data; boundary=")) << request.Header("Content-Type");
        EXPECT_EQ(40u, webtest::BoundaryOf(request.Header("Content-Type")).size());
        EXPECT_EQ(ReplayFormBody(request), request.body);
        EXPECT_EQ(want.chunked ? "" : std::to_string(request.body.size()), request.Header("Content-Length"));
    }
}

// The request nobody answers had a timeout of 1 s: the player hung up no later than a second past
// it, by the server's own times of the request's arrival and of the hang-up.
TEST(WebForms, TheUnansweredRequestEndsWithinItsTimeoutAndASecond)
{
    PlayedWebForms();
    webtest::HttpRequestRecord held;
    ASSERT_TRUE(testwait::Until([&] {
        for (const webtest::HttpRequestRecord& request : g_LeaderboardServer.Requests())
        {
            if (request.target == "/never" && request.hungUpSeconds >= 0.0)
                held = request;
        }
        return held.hungUpSeconds >= 0.0;
    }));
    EXPECT_LE(held.hungUpSeconds - held.arrivedSeconds, 1.0 + 1.0);
}
