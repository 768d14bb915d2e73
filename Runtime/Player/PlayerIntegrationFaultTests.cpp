// Faults that only the whole player shows, each played by the built player on a game folder the
// sample's writer makes, read back from what its user sees: the log, the pixels, a local server's
// requests.
//
// Work handed to the main thread: a web request that follows redirects resolves each hop on the main
// thread, a script download handler's end and a downloaded texture's upload run there, and the
// transfer waits for them; the player loop must serve that queue for any of them to finish. The
// game plays a scene of one cube: a scene whose frames wait for jobs of their own (particles,
// animation) would serve the queue while it waits and hide a loop that never does.
//
// Game folders without an optional module's manager: the module runs as if the folder held the
// manager at its reset values, and one warning names it; the sample's own folder holds every
// manager its scenes use and warns of none.
//
// The display scan on a server without a primary output (as Xvfb's) opens every server of the
// socket folder: one that hangs up just after its handshake, one that never answers, and one that
// stalls partway through its answer (or after all of it) are skipped with a line, and the player
// goes on to draw its frames. The player's first connection, held for
// the whole run, is tried again when a server that is resetting refuses it, so that the scan's own
// opens and closes never leave a server started without -noreset without a client.
//
// A reset of the audio configuration (a restart of the sound system) logs no error and leaves the
// mix audible: the cube's tone played after two resets reaches the kit's WAV output to the bit.
//
// A light's and a camera's stored settings outside their enumerations (where nothing else says how
// to take them) are reported once, naming the object, and read as their reset values: the scripts
// read those, and a shadow kind that is none of the kinds casts no shadow.
//
// Out of the unity batch: the X server support brings Xlib's macros.

#include "Runtime/Graphics/Image/ImageEncoder.h"
#include "Runtime/Player/Testing/PlayerRuns.h"
#include "Runtime/Player/Testing/PrivateServerFolder.h"
#include "Runtime/Player/Testing/SampleGameFolders.h"
#include "Runtime/Player/Testing/SampleToneMix.h"
#include "Tools/SampleDataFolder/SampleDataFolder.h"
#include "Tools/Testing/LocalHttpServer.h"

#include <gtest/gtest.h>

#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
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
// the text, "/png" the picture, "/empty" no bytes; "/missing" answers 404 with a page of text and
// "/broken" 500 with the picture, which a failed answer must not pass for a texture.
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
    if (request.target == "/empty")
        return webtest::Reply(200, "");
    if (request.target == "/missing")
        return webtest::Reply(404, "no such page");
    if (request.target == "/broken")
        return webtest::Reply(500, TwoRowPNG(), {{"Content-Type", "image/png"}});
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
         {"web: 200, 6 characters: landed", "web script: CompleteContent after 11 bytes",
          "web script: resumed, done True, 200 11 bytes: hello there",
          "web texture: 3 x 2, first pixel 10 20 30 255"},
         33},
        {"a chain of 33 redirects", {{"-sampleFetch", "/hop/33"}}, {"web: Redirect limit exceeded"}, 33},
        // The script looks at the error before the texture, which a failed fetch never finishes,
        // and quits.
        {"a texture fetch that fails", {{"-sampleFetchTexture", "/hop/33"}}, {"web texture: Redirect limit exceeded"}, 33},
        {"a texture fetch of no bytes", {{"-sampleFetchTexture", "/empty"}}, {"web texture: no texture"}, 0},
        // A server's error status is no transport error: the script says the status, not a texture.
        {"a texture fetch answered 404", {{"-sampleFetchTexture", "/missing"}},
         {"web texture: the server answered 404"}, 0},
        {"a texture fetch answered 500 with a picture", {{"-sampleFetchTexture", "/broken"}},
         {"web texture: the server answered 500"}, 0},
    };
    for (const Case& c : cases)
    {
        webtest::LocalHttpServer server(&ServeHopsBodyAndPicture);
        ASSERT_TRUE(server.IsListening());
        const std::string game = MakeSampleGameWith({"--cube-grid", "1"});
        ASSERT_FALSE(game.empty());
        // The script holds its quit until its fetches are done.
        PlayerRunOptions options;
        options.switches = playertest::SampleQuitsAfterFrames(30);
        for (const auto& fetch : c.fetches)
            options.switches.insert(options.switches.end(), {fetch.first, server.Url(fetch.second)});
        const ChildProcessResult run = PlayGame(game, options);
        const std::string& output = run.standardOutput;
        EXPECT_TRUE(run.exited) << c.label << "\n" << output << run.standardError;
        EXPECT_EQ(0, run.exitStatus) << c.label << "\n" << output << run.standardError;
        for (const std::string& line : c.lines)
            EXPECT_EQ(1, CountWholeLines(output, line)) << c.label << ": \"" << line << "\" in\n" << output;
        // One texture line for each texture fetch: the one above, no other reading of the answer.
        int textureFetches = 0;
        for (const auto& fetch : c.fetches)
            textureFetches += fetch.first == "-sampleFetchTexture" ? 1 : 0;
        EXPECT_EQ(textureFetches, playertest::CountOccurrences(output, "web texture: ")) << c.label << "\n" << output;
        EXPECT_EQ(0, playertest::CountOccurrences(output, "Sample game: fetches still open")) << c.label << "\n" << output;
        EXPECT_EQ(0, playertest::CountOccurrences(output, "Texture has not yet finished downloading")) << c.label << "\n" << output;
        EXPECT_EQ(1, CountWholeLines(output, "Sample game: OnApplicationQuit")) << c.label << "\n" << output;
        EXPECT_EQ(c.hops, CountHops(server)) << c.label;
    }
}
// --- Absent global managers ----------------------------------------------------------------------

// What the sample script says with -sampleModuleSettings where every module's settings stand at
// their reset values (the sample writes them so): 2D gravity (0, -9.81) with 8 velocity iterations,
// stereo speakers, area 2 "Jump" at cost 2, 15 sends a second, the
// master server at port 23466 updated 10 times a second.
const char* const kModuleSettingsAtReset[] = {
    "Sample game: 2D gravity 0.00 -9.81, velocity iterations 8",
    "Sample game: audio speaker mode Stereo",
    "Sample game: navigation area 2 costs 2.0, Jump is area 2",
    "Sample game: network send rate 15.0",
    "Sample game: master server port 23466, update rate 10",
};
const char kAbsentManagerWarningStart[] = "The global game managers hold no ";

struct AbsentManagerCase
{
    // Empty: the sample's folder as it is written.
    const char* manager;
    std::vector<std::string> writerSwitches;
    // Lines beside the settings' that the run must show once.
    std::vector<std::string> lines;
};

void PrintTo(const AbsentManagerCase& c, std::ostream* out)
{
    *out << (c.manager[0] != '\0' ? c.manager : "no manager absent");
}

class PlayerWithoutAManager : public testing::TestWithParam<AbsentManagerCase>
{
};

TEST_P(PlayerWithoutAManager, RunsTheModuleAtItsResetValuesAndWarnsOnce)
{
    const AbsentManagerCase& c = GetParam();
    std::vector<std::string> writerSwitches = c.writerSwitches;
    if (c.manager[0] != '\0')
        writerSwitches.insert(writerSwitches.end(), {"--without-manager", c.manager});
    const std::string game = MakeSampleGameWith(writerSwitches);
    ASSERT_FALSE(game.empty());
    // Two seconds of game time at 1/60 s a frame, for the falling bodies' contacts: the settings
    // themselves are said at the start.
    PlayerRunOptions options;
    options.switches = playertest::SampleQuitsAfterFrames(120);
    options.switches.push_back("-sampleModuleSettings");
    const ChildProcessResult run = PlayGame(game, options);
    const std::string& output = run.standardOutput;
    EXPECT_TRUE(run.exited) << output << run.standardError;
    EXPECT_EQ(0, run.exitStatus) << output << run.standardError;
    for (const char* line : kModuleSettingsAtReset)
        EXPECT_EQ(1, CountWholeLines(output, line)) << "\"" << line << "\" in\n" << output;
    for (const std::string& line : c.lines)
        EXPECT_EQ(1, CountWholeLines(output, line)) << "\"" << line << "\" in\n" << output;
    EXPECT_EQ(1, CountWholeLines(output, "Sample game: OnApplicationQuit")) << output;
    const std::string warning = std::string(kAbsentManagerWarningStart) + c.manager + ": it runs at its reset values.";
    EXPECT_EQ(c.manager[0] != '\0' ? 1 : 0, playertest::CountOccurrences(output, kAbsentManagerWarningStart)) << output;
    if (c.manager[0] != '\0')
    {
        EXPECT_EQ(1, CountWholeLines(output, warning)) << output;
    }
}

// The sample's folder stores layers 8 and 9 apart; at the reset every layer collides.
const char kLayersApart[] = "Sample game: layers 8 and 9 collide: False";
INSTANTIATE_TEST_SUITE_P(
    , PlayerWithoutAManager,
    testing::Values(AbsentManagerCase{"", {}, {kLayersApart}},
                    AbsentManagerCase{"Physics2DSettings",
                                      {"--physics2d-scene"},
                                      {kLayersApart, "Sample game: the Falling Cube touches Ground in fixed step 47 at 2 points, normal 0 1"}},
                    // The box's landing on the cube is a 3D contact the script hears.
                    AbsentManagerCase{"PhysicsManager",
                                      {"--falling-box"},
                                      {"Sample game: layers 8 and 9 collide: True", "Sample game: the box hit Cube with 4 contacts"}},
                    AbsentManagerCase{"AudioManager", {}, {kLayersApart, "Sample game: the cube's source plays True"}},
                    AbsentManagerCase{"NavMeshProjectSettings", {}, {kLayersApart}},
                    AbsentManagerCase{"NetworkManager", {}, {kLayersApart}},
                    AbsentManagerCase{"MasterServerInterface", {}, {kLayersApart}}),
    [](const testing::TestParamInfo<AbsentManagerCase>& info) {
        return std::string(info.param.manager[0] != '\0' ? info.param.manager : "NoManagerAbsent");
    });
// --- The audio restart ---------------------------------------------------------------------------

TEST(PlayerAudioRestart, ResetsOfTheConfigurationLogNoErrorAndTheToneIsHeardAfterThem)
{
    const std::string game = MakeSampleGameWith({});
    ASSERT_FALSE(game.empty());
    const std::string wav = MakeTemporaryFolderForTest() + "/mix.wav";
    PlayerRunOptions options;
    options.switches = {"-sampleAudioReset"};
    options.environment = {{"ZANTH_SOUNDKIT_OUTPUT", "wav:" + wav}};
    const ChildProcessResult run = PlayGame(game, options);
    const std::string& output = run.standardOutput;
    ASSERT_TRUE(run.exited) << output << run.standardError;
    EXPECT_EQ(0, run.exitStatus) << output << run.standardError;
    for (const char* line : {"Sample game: audio reset 1 answered True", "Sample game: audio reset 2 answered True",
                             "Sample game: the cube's tone plays again: True"})
        EXPECT_EQ(1, CountWholeLines(output, line)) << "\"" << line << "\" in\n" << output;
    // The script's handler hears each restart, on the same output device.
    EXPECT_EQ(2, CountWholeLines(output, "Sample game: the audio configuration changed, the device too: False")) << output;
    EXPECT_EQ(0, playertest::CountOccurrences(output, "Error executing")) << output;
    // Each restart writes the file anew: it holds what the last one mixed, the tone from its start.
    int channels = 0;
    const std::vector<float> mix = ReadFloatWav(wav, channels);
    ASSERT_EQ(2, channels);
    const size_t firstSounding = FirstSoundingFrame(mix);
    ASSERT_LT(firstSounding, mix.size() / 2) << "the mix is silent";
    EXPECT_EQ(1u, firstSounding % kSampleKitBlockFrames) << firstSounding;
    EXPECT_EQ(0u, MixedToneFramesThatDiffer(mix, ToneBlockStart(mix), 0.125f, kSampleMusicGain));
}

// --- Stored settings outside their enumerations ----------------------------------------------------

TEST(PlayerStoredSettings, ValuesOutsideTheirEnumerationsAreReportedOnceAndReadAsTheirResetValues)
{
    XvfbServer& server = SharedXvfbEnvironment::Server();
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    const std::string game = MakeSampleGameWith({"--shadow-scene", "--settings-outside-enumerations"});
    ASSERT_FALSE(game.empty());
    const std::string swaps = MakeTemporaryFolderForTest();
    PlayerRunOptions options;
    options.display = server.Name();
    // The settings are read at the start and the still scene's frames are all alike.
    options.switches = playertest::SampleQuitsAfterFrames(30);
    options.switches.push_back("-sampleStoredSettings");
    playertest::CountSwapsInto(options, swaps);
    // Where the cube's shadow falls on the ground when the sun casts one.
    options.environment.push_back({"ZANTH_SWAP_CENTRE_PROBE", "598,369"});
    const ChildProcessResult run = PlayGame(game, options);
    const std::string& output = run.standardOutput;
    ASSERT_TRUE(run.exited) << output << run.standardError;
    EXPECT_EQ(0, run.exitStatus) << output << run.standardError;
    const auto warning = [](const char* object, const char* field, int32_t stored, int32_t reset) {
        return std::string(object) + ": the stored " + field + " " + std::to_string(stored) +
               " is none of its values; it reads as " + std::to_string(reset) + ".";
    };
    const std::string lines[] = {
        warning("Light 'Directional Light'", "m_RenderMode", kOutOfRangeLightRenderMode, 0),
        warning("Light 'Directional Light'", "m_Shadows.m_Type", kOutOfRangeShadowKind, 0),
        warning("Light 'Directional Light'", "m_Shadows.m_Resolution", kOutOfRangeShadowResolution, -1),
        warning("Camera 'Main Camera'", "m_TargetEye", kOutOfRangeTargetEye, 3),
        "Sample game: Directional Light renders in mode 0 with shadows 0 at resolution -1",
        "Sample game: the main camera targets eyes 3",
    };
    for (const std::string& line : lines)
        EXPECT_EQ(1, CountWholeLines(output, line)) << "\"" << line << "\" in\n" << output;
    EXPECT_EQ(4, playertest::CountOccurrences(output, "is none of its values")) << output;
    // The ground there is lit, as the shadowed scene's lit ground is elsewhere.
    const std::vector<std::string> pixels = playertest::LastSwapPixels(swaps);
    ASSERT_EQ(5u, pixels.size()) << output;
    unsigned red = 0, green = 0, blue = 0;
    ASSERT_EQ(3, sscanf(pixels[0].c_str(), "%u,%u,%u", &red, &green, &blue)) << pixels[0];
    EXPECT_NEAR(221, static_cast<int>(red), 3) << pixels[0];
    EXPECT_NEAR(110, static_cast<int>(green), 3) << pixels[0];
    EXPECT_NEAR(55, static_cast<int>(blue), 3) << pixels[0];
}

// --- The display scan ----------------------------------------------------------------------------

// The sample camera's background (0.2, 0.4, 0.6) as the window's bytes.
const char kSampleBackgroundPixel[] = "51,102,153,255";

class PlayerDisplayScan : public testing::Test
{
protected:
    explicit PlayerDisplayScan(XvfbReset reset = XvfbReset::kNever) : m_Server("1024x768x24", XvfbGLX::kOffered, reset) {}

    void SetUp() override
    {
        if (!m_Server.Available())
            GTEST_SKIP() << kXvfbMissingMessage;
        if (!playertest::CanEnterPrivateNamespaces())
            GTEST_SKIP() << "no user and mount namespaces here: the private socket folder cannot be made";
        m_Number = atol(m_Server.Name().c_str() + 1);
        m_Game = MakeSampleGameWith({});
        ASSERT_FALSE(m_Game.empty());
    }

    // The windowed player on the server, with the socket folder as its "/tmp/.X11-unix" (the
    // server's own socket bound into it).
    ChildProcessResult Play(PlayerRunOptions options, playertest::PrivateServerFolder& sockets)
    {
        if (!sockets.AddMountPointFor(m_Number))
            return ChildProcessResult{};
        options.display = m_Server.Name();
        // The scan comes before the first frame: the sample need not play its three seconds.
        const std::vector<std::string> frames = playertest::SampleQuitsAfterFrames(30);
        options.switches.insert(options.switches.end(), frames.begin(), frames.end());
        options.prepare = [this, &sockets] { return playertest::EnterPrivateServerFolder(sockets.Path(), m_Number); };
        playertest::CountSwapsInto(options, m_Swaps);
        return PlayGame(m_Game, options);
    }

    // The frames were drawn: the sample's dozen at least, the last with the camera's background in
    // its upper corners.
    void ExpectFramesDrawn(const std::string& output)
    {
        EXPECT_GE(playertest::SwapsCountedIn(m_Swaps), 12) << output;
        const std::vector<std::string> pixels = playertest::LastSwapPixels(m_Swaps);
        ASSERT_EQ(5u, pixels.size()) << output;
        EXPECT_EQ(kSampleBackgroundPixel, pixels[3]);
        EXPECT_EQ(kSampleBackgroundPixel, pixels[4]);
    }

    std::string OwnSocket() const { return std::string(playertest::kMachineServerFolder) + "/X" + std::to_string(m_Number); }

    XvfbServer m_Server;
    long m_Number = -1;
    std::string m_Game;
    const std::string m_Swaps = MakeTemporaryFolderForTest();
};

TEST_F(PlayerDisplayScan, SkipsAServerThatHangsUpOrNeverAnswersThenDraws)
{
    const long fake = playertest::UnusedDisplayNumber(61000);
    enum Kind
    {
        kHangsUp,
        kSilent,
        kStalls,
    };
    struct Case
    {
        const char* label;
        Kind kind;
        // How much of the real server's setup answer a stalling server passes on.
        size_t stallsAfter;
        std::string skip;
    };
    const std::string silentSkip = "displaymanager : :" + std::to_string(fake) + " did not answer within a second, skipped";
    // The servers that stall hold their connections for the whole run, Xlib's opening too, had the
    // scan handed them to it.
    const Case cases[] = {
        {"hangs up after its handshake", kHangsUp, 0,
         "displaymanager : the connection to :" + std::to_string(fake) + " broke off, skipped"},
        {"never answers", kSilent, 0, silentSkip},
        {"stalls after the first 8 bytes of its setup answer", kStalls, 8, silentSkip},
        {"stalls after its whole setup answer", kStalls, SIZE_MAX, silentSkip},
    };
    const std::string own = ":" + std::to_string(m_Number);
    for (const Case& c : cases)
    {
        playertest::PrivateServerFolder sockets(MakeTemporaryFolderForTest());
        const bool serving = c.kind == kHangsUp  ? sockets.AddHangingUp(fake, OwnSocket())
                             : c.kind == kSilent ? sockets.AddSilent(fake)
                                                 : sockets.AddStalling(fake, OwnSocket(), c.stallsAfter);
        ASSERT_TRUE(serving) << c.label;
        // A scan that waits on a silent or stalling server for good is ended by the run's alarm.
        const ChildProcessResult run = Play(PlayerRunOptions(), sockets);
        const std::string& output = run.standardOutput;
        ASSERT_TRUE(run.exited) << c.label << "\n" << output << run.standardError;
        EXPECT_EQ(0, run.exitStatus) << c.label << "\n" << output << run.standardError;
        for (const std::string& line : {"client " + own + " has 1 screens", std::string("displaymanager screen (0): 1024 x 768"),
                                        c.skip, std::string("Sample game: OnApplicationQuit")})
            EXPECT_EQ(1, CountWholeLines(output, line)) << c.label << ": \"" << line << "\" in\n" << output;
        ExpectFramesDrawn(output);
    }
}

// A server started without -noreset, whose first open the player meets refused as a resetting
// server refuses it.
class PlayerOnAResettingServer : public PlayerDisplayScan
{
protected:
    PlayerOnAResettingServer() : PlayerDisplayScan(XvfbReset::kOnLastClient) {}
};

TEST_F(PlayerOnAResettingServer, TriesItsFirstConnectionAgainAndHoldsItThroughTheScan)
{
    playertest::PrivateServerFolder sockets(MakeTemporaryFolderForTest());
    PlayerRunOptions options;
    options.preloads.push_back(ZANTH_REFUSED_DISPLAY_OPENS_LIBRARY_PATH);
    options.environment.push_back({"ZANTH_REFUSED_DISPLAY_OPENS", "1"});
    const ChildProcessResult run = Play(options, sockets);
    const std::string& output = run.standardOutput;
    ASSERT_TRUE(run.exited) << output << run.standardError;
    EXPECT_EQ(0, run.exitStatus) << output << run.standardError;
    EXPECT_EQ(0, playertest::CountOccurrences(output, "XOpenIM failed")) << output;
    EXPECT_EQ(0, playertest::CountOccurrences(output, "Display is invalid")) << output;
    EXPECT_EQ(1, CountWholeLines(output, "Sample game: OnApplicationQuit")) << output;
    ExpectFramesDrawn(output);
}
} // namespace
