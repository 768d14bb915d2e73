// Faults that only the whole player shows, each played by the built player on a game folder the
// sample's writer makes, read back from what its user sees: the log, the pixels, a local server's
// requests.
//
// Work handed to the main thread: a web request that follows redirects resolves each hop on the main
// thread, a script download handler's end and a downloaded texture's upload run there, and the
// transfer waits for them; the player loop must serve that queue for any of them to finish. The
// game plays a scene of one cube: a scene whose frames wait for jobs of their own (particles,
// animation) would serve the queue while it waits and hide a loop that never does.

#include "Runtime/Graphics/Image/ImageEncoder.h"
#include "Runtime/Player/Testing/PlayerRuns.h"
#include "Runtime/Player/Testing/SampleGameFolders.h"
#include "Runtime/Web/Requests/Testing/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using playertest::CountWholeLines;
using playertest::PlayGame;
using playertest::PlayerRunOptions;

namespace
{
// --- Main-thread work of web requests ----------------------------------------------------------

const char kHopPrefix[] = "/hop/";
const char kBodyText[] = "hello there";

// A PNG of 3 x 2 pixels: the bottom row (10, 20, 30), the top row (200, 100, 50), all opaque.
std::string TwoRowPNG()
{
    const uint8_t pixels[2][3][4] = {
        {{10, 20, 30, 255}, {10, 20, 30, 255}, {10, 20, 30, 255}},
        {{200, 100, 50, 255}, {200, 100, 50, 255}, {200, 100, 50, 255}},
    };
    std::string png;
    const bool encoded = EncodePNG(pixels, 3, 2, 3 * 4, 4, &png, [](void* user, const void* data, uint32_t count) {
        static_cast<std::string*>(user)->append(static_cast<const char*>(data), count);
    });
    return encoded ? png : std::string();
}

// "/hop/N" redirects to "/hop/N-1" (a relative Location) until "/hop/0", which lands; "/body" answers
// the text, "/png" the picture.
webtest::HttpReply ServeHopsBodyAndPicture(const webtest::HttpRequestRecord& request)
{
    if (request.target.compare(0, sizeof(kHopPrefix) - 1, kHopPrefix) == 0)
    {
        const int left = atoi(request.target.c_str() + sizeof(kHopPrefix) - 1);
        if (left == 0)
            return webtest::Reply(200, "landed");
        webtest::HttpReply redirect = webtest::Reply(302, "", {{"Location", kHopPrefix + std::to_string(left - 1)}});
        redirect.reason = "Found";
        return redirect;
    }
    if (request.target == "/png")
        return webtest::Reply(200, TwoRowPNG(), {{"Content-Type", "image/png"}});
    return webtest::Reply(200, kBodyText);
}

size_t CountHops(const webtest::LocalHttpServer& server)
{
    size_t hops = 0;
    for (const webtest::HttpRequestRecord& request : server.Requests())
        hops += request.target.compare(0, sizeof(kHopPrefix) - 1, kHopPrefix) == 0 ? 1 : 0;
    return hops;
}

TEST(PlayerMainThreadJobs, RedirectsScriptHandlersAndTextureDownloadsFinishInThePlayer)
{
    ASSERT_FALSE(TwoRowPNG().empty());
    struct Case
    {
        const char* label;
        // The switch and the path it fetches, in pairs.
        std::vector<std::pair<std::string, std::string>> fetches;
        std::vector<std::string> lines;
        // Requests of the redirect chain the server answered: every hop of a chain that lands, and
        // with the default limit of 32 the 33rd redirect ends the request without a 34th request.
        size_t hops;
    };
    const Case cases[] = {
        {"a chain of 32 redirects, a script handler and a texture",
         {{"-sampleFetch", "/hop/32"}, {"-sampleFetchScript", "/body"}, {"-sampleFetchTexture", "/png"}},
         {"web: 200 landed", "web script: CompleteContent after 11 bytes",
          "web script: resumed, done True, 200 11 bytes: hello there",
          "web texture: 3 x 2, first pixel 10 20 30 255"},
         33},
        {"a chain of 33 redirects", {{"-sampleFetch", "/hop/33"}}, {"web: Redirect limit exceeded"}, 33},
    };
    for (const Case& c : cases)
    {
        webtest::LocalHttpServer server(&ServeHopsBodyAndPicture);
        ASSERT_TRUE(server.IsListening());
        const std::string game = MakeSampleGameWith({"--cube-grid", "1"});
        ASSERT_FALSE(game.empty());
        PlayerRunOptions options;
        for (const auto& fetch : c.fetches)
            options.switches.insert(options.switches.end(), {fetch.first, server.Url(fetch.second)});
        const ChildProcessResult run = PlayGame(game, options);
        const std::string& output = run.standardOutput;
        EXPECT_TRUE(run.exited) << c.label << "\n" << output << run.standardError;
        EXPECT_EQ(0, run.exitStatus) << c.label << "\n" << output << run.standardError;
        for (const std::string& line : c.lines)
            EXPECT_EQ(1, CountWholeLines(output, line)) << c.label << ": \"" << line << "\" in\n" << output;
        EXPECT_EQ(0, playertest::CountOccurrences(output, "Sample game: fetches still open")) << c.label << "\n" << output;
        EXPECT_EQ(c.hops, CountHops(server)) << c.label;
    }
}
} // namespace
