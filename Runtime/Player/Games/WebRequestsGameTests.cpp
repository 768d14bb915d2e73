// The web requests game (Scripts/WebRequestsGame.cs) played headless against a server of the test
// on 127.0.0.1, and against a port there that is bound but never listened on. The server's
// answers: "/text" the 20 bytes "text from the server"; "/see-other" 303 to "/landing", which
// answers "landed"; "/keep" 307 to "/kept", which answers 201 with the method and the body it got;
// "/bytes" 300 bytes, byte i being i mod 256, as "application/x-game-bytes"; "/upload" the size and
// content type it got; anything else 404 with "no such page".
//
// The web bodies game (Scripts/WebBodiesGame.cs) fetches compressed bodies from a server of its
// own: "/bomb" 1 GiB of zeros gzipped twice (under 3 KB on the wire), "/fits" and "/large" the
// pattern text repeated 40,000 and 2,400,000 times, gzipped. It plays once as it stands, once
// in a managed heap of 64 MiB, and once fetching the bomb with the legacy WWW.
#include "Runtime/Player/Games/Testing/GameNetwork.h"
#include "Runtime/Player/Games/Testing/GameSuite.h"
#include "Tools/Testing/LocalHttpServer.h"

#include <zlib.h>

#include <mutex>

namespace
{
using gametest::CountInLog;
using gametest::CountSaid;
using gametest::EndedCleanly;
using gametest::Within;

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

namespace
{
// The pattern of WebBodiesGame.cs, in UTF-8: 26 letters and one of two bytes, 27 units.
const char kBodyPattern[] = "abcdefghijklmnopqrstuvwxyz\xC3\xA9";
constexpr size_t kPatternUnits = 27;
constexpr size_t kFittingRepeats = 40000;
constexpr size_t kLargeRepeats = 2400000;

// A gzip member of `count` bytes of which `next` writes each piece; zlib's run-length matching
// keeps a gigabyte of zeros to a few seconds.
template<class Pieces>
std::string Gzip(size_t count, Pieces next)
{
    z_stream stream = {};
    std::string out;
    if (deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_RLE) != Z_OK)
        return out;
    std::string piece;
    char buffer[1 << 16];
    for (size_t left = count;;)
    {
        piece.clear();
        if (left != 0)
            next(piece, std::min<size_t>(left, 1u << 20));
        left -= piece.size();
        stream.next_in = reinterpret_cast<Bytef*>(piece.data());
        stream.avail_in = static_cast<uInt>(piece.size());
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int result = Z_OK;
        do
        {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof(buffer);
            result = deflate(&stream, flush);
            out.append(buffer, sizeof(buffer) - stream.avail_out);
        } while (stream.avail_out == 0);
        if (flush == Z_FINISH || result == Z_STREAM_ERROR)
            break;
    }
    deflateEnd(&stream);
    return out;
}

std::string GzippedPattern(size_t repeats)
{
    const std::string pattern = kBodyPattern;
    return Gzip(pattern.size() * repeats, [&](std::string& piece, size_t most) {
        while (piece.size() + pattern.size() <= most)
            piece += pattern;
    });
}

// Made once, on the first request for it.
const std::string& Bomb()
{
    static const std::string bomb = [] {
        const std::string inner = Gzip(size_t(1) << 30, [](std::string& piece, size_t most) { piece.assign(most, '\0'); });
        return Gzip(inner.size(), [&, at = size_t(0)](std::string& piece, size_t most) mutable {
            piece = inner.substr(at, most);
            at += piece.size();
        });
    }();
    return bomb;
}

webtest::HttpReply AnswerBodies(const webtest::HttpRequestRecord& request)
{
    if (request.target == "/bomb")
        return webtest::Reply(200, Bomb(), {{"Content-Encoding", "gzip, gzip"}});
    if (request.target == "/fits" || request.target == "/large")
        return webtest::Reply(200, GzippedPattern(request.target == "/fits" ? kFittingRepeats : kLargeRepeats),
                              {{"Content-Encoding", "gzip"}});
    return webtest::Reply(404, "no such page");
}

webtest::LocalHttpServer g_BodyServer(&AnswerBodies);

gametest::GameSetup WebBodiesGame(const char* suite, const char* fetches)
{
    return gametest::GameSetup(suite, "WebBodiesGame", {"--bare-scene"})
        .WithPlayerSwitches({"-gameUrl", g_BodyServer.Url(""), "-gameFetch", fetches});
}

const gametest::DeclaredGame kWebBodiesGame(WebBodiesGame("WebBodies", "bomb"));
const gametest::DeclaredGame kWebBodiesInASmallHeapGame(
    WebBodiesGame("WebBodiesInASmallHeap", "fits,large").WithVariable("MONO_GC_PARAMS", "max-heap-size=64m"));
const gametest::DeclaredGame kWWWBodiesGame(WebBodiesGame("WWWBodies", "www-bomb"));

const char kTextTooLargeStart[] = "The downloaded text of ";

// How often the log holds the whole line.
int CountLogLines(const gametest::GameRun& run, const std::string& line)
{
    const std::string text = "\n" + run.output;
    int count = 0;
    for (size_t at = text.find("\n" + line + "\n"); at != std::string::npos; at = text.find("\n" + line + "\n", at + 1))
        ++count;
    return count;
}
} // namespace

// A body that decodes past what a handler holds in memory ends its request with "Unable to write
// data" (before any status is taken: code 0), and the handler, holding nothing, gives empty bytes
// and an empty text. The player goes on to its own quit.
TEST(WebBodies, ABodyThatDecodesPastTheBoundFailsTheRequestAndReadsEmpty)
{
    ASSERT_TRUE(g_BodyServer.IsListening());
    ASSERT_LT(Bomb().size(), 3000u);
    const gametest::GameRun& run = kWebBodiesGame.Finished();
    EXPECT_TRUE(EndedCleanly(run));
    EXPECT_EQ(1, CountSaid(run, "bomb 0 failed 1 error \"Unable to write data\" data 0 text \"\"")) << run.output;
    EXPECT_EQ(1, CountSaid(run, "finished"));
    EXPECT_EQ(std::string::npos, run.output.find(kTextTooLargeStart)) << run.output;
}

// Whether the player's allocator holds freed blocks back: the address sanitizer's keeps up to
// 256 MiB of them (its quarantine), and moves a block that grows instead of growing it in place.
bool FreedBlocksAreHeldBack()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
    return __has_feature(address_sanitizer);
#else
    return false;
#endif
}

// The legacy WWW asks for the body as it is, yet the transfer library decodes the bomb's two layers
// of gzip all the same: it holds what it decodes up to 256 MiB and then ends with its error and no
// data (size, bytes and bytes downloaded 0). The player's resident memory grows by less than those
// 256 MiB and 64 MiB more (the buffer's, the library's and the script's): its peak after the
// download less what it held before, which is at least the growth. A player whose allocator holds
// freed blocks back has, as the buffer grows to its last size, the block it outgrew (less than
// 256 MiB) beside the new one and up to 256 MiB of freed ones: less than 3 x 256 + 64 MiB. Before,
// the WWW took the whole gigabyte and ended as a success.
TEST(WWWBodies, ALegacyDownloadThatDecodesPastTheBoundEndsWithItsErrorAndNoData)
{
    ASSERT_TRUE(g_BodyServer.IsListening());
    const gametest::GameRun& run = kWWWBodiesGame.Finished();
    EXPECT_TRUE(EndedCleanly(run));
    EXPECT_EQ(1, CountInLog(run, "game: www-bomb size 0 bytes 0 downloaded 0 grew ")) << run.output;
    EXPECT_EQ(1, CountInLog(run, " error \"WWW: the decoded body is larger than 256 MiB\"\n")) << run.output;
    // The figures: size, bytes, downloaded, then the growth in KiB.
    const double buffersMiB = FreedBlocksAreHeldBack() ? 3 * 256 : 256;
    EXPECT_TRUE(Within(run, "www-bomb", 3, 0, (buffersMiB + 64) * 1024 - 1));
    EXPECT_EQ(1, CountSaid(run, "finished"));
}

// Under the bound, a text reads whole when a string can hold it (1,080,000 units), and reads
// empty with one error when none can (64,800,000 units, 129.6 MB, in a heap of 64 MiB), while the
// request itself succeeded with all 67,200,000 bytes.
TEST(WebBodiesInASmallHeap, ATextNoStringCanHoldReadsEmptyWithOneError)
{
    const gametest::GameRun& run = kWebBodiesInASmallHeapGame.Finished();
    EXPECT_TRUE(EndedCleanly(run));
    const std::string fits = "fits 200 failed 0 text " + std::to_string(kFittingRepeats * kPatternUnits) + " wrong 0";
    const std::string largeBytes = std::to_string(kLargeRepeats * (sizeof(kBodyPattern) - 1));
    EXPECT_EQ(1, CountSaid(run, fits)) << run.output;
    EXPECT_EQ(1, CountSaid(run, "large 200 failed 0 received " + largeBytes + " text 0")) << run.output;
    EXPECT_EQ(1, CountSaid(run, "finished"));
    EXPECT_EQ(1, CountLogLines(run, std::string(kTextTooLargeStart) + largeBytes +
                                               " bytes is too large for a string: the text reads empty"))
        << run.output;
}

// The bundle download game (Scripts/WWWBundleGame.cs) fetches the writer's "reload.bundle"
// (--reload-bundle) from a server of its own, which answers "/bundle" and "/cached" with the bytes of
// that file in the game's data folder, and anything else with 404.
namespace
{
const gametest::DeclaredGame& BundleGame();

// The bundle's file in this run's folder. The main thread names it as the game starts and the
// server's thread reads it when the player asks; the player between them is another process, which
// orders nothing the thread sanitizer sees, so the name passes under a lock.
std::mutex g_BundleFileMutex;
std::string g_BundleFile;

webtest::HttpReply AnswerBundles(const webtest::HttpRequestRecord& request)
{
    if (request.target == "/bundle" || request.target == "/cached")
    {
        std::string file;
        {
            std::lock_guard<std::mutex> lock(g_BundleFileMutex);
            file = g_BundleFile;
        }
        const std::string bundle = ReadWholeFileForTest(file);
        if (!bundle.empty())
            return webtest::Reply(200, bundle, {{"Content-Type", "application/octet-stream"}});
    }
    return webtest::Reply(404, "no such bundle");
}

webtest::LocalHttpServer g_BundleServer(&AnswerBundles);

void StartBundleRun()
{
    g_BundleServer.ForgetRequests();
    std::lock_guard<std::mutex> lock(g_BundleFileMutex);
    g_BundleFile = BundleGame().Folder() + "/Game_Data/reload.bundle";
}

const gametest::DeclaredGame kWWWBundleGame(
    gametest::GameSetup("WWWBundles", "WWWBundleGame", {"--bare-scene", "--reload-bundle"})
        .WithPlayerSwitches({"-gameUrl", g_BundleServer.Url("")})
        .BeforeEachStart(&StartBundleRun));

const gametest::DeclaredGame& BundleGame()
{
    return kWWWBundleGame;
}
} // namespace

// A download whose body is a bundle finishes in the game, plain and through the bundle cache, and
// each gives the bundle's prefab "Kept"; the plain one reads back the priority its script kept
// setting while the bundle arrived, the cached ones the default. The cache holds no version before the first cached
// download and holds it after, and the second download of that version comes from the cache: the
// server took one request for each URL, and none for the second.
TEST(WWWBundles, ADownloadedBundleFinishesAndTheCachedOneLoadsASecondTimeFromDisk)
{
    ASSERT_TRUE(g_BundleServer.IsListening());
    const gametest::GameRun& run = kWWWBundleGame.Finished();
    EXPECT_TRUE(EndedCleanly(run));
    for (const char* line : {"plain done error \"\" priority Low bundle True kept Kept", "cache ready True",
                             "cached before False", "cached first done error \"\" priority Normal bundle True kept Kept",
                             "cached after True", "cached second done error \"\" priority Normal bundle True kept Kept",
                             "finished"})
        EXPECT_EQ(1, CountSaid(run, line)) << line << "\n" << run.output;
    const std::vector<webtest::HttpRequestRecord> requests = g_BundleServer.Requests();
    ASSERT_EQ(2u, requests.size()) << run.output;
    EXPECT_EQ("/bundle", requests[0].target);
    EXPECT_EQ("/cached", requests[1].target);
    for (const webtest::HttpRequestRecord& request : requests)
        EXPECT_EQ("GET", request.method);
}
