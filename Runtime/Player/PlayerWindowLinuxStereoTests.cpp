// The stereo devices: the built-in split device's halves and eye textures, the test headset's ring
// of eye textures, and the splash each shows for four and a half seconds.

#include "Runtime/Player/Testing/PlayerWindowTestSupport.h"

#include <gtest/gtest.h>

using namespace PlayerWindowTesting;

namespace
{
// The sample camera through the built-in "split" device: each eye renders into an eye texture of
// half the window (512 x 768) with the camera's 60 degree field of view, so the cube's front face,
// 4.5 units before the camera, spans the same 147.8 pixels per unit as in the plain window; the
// left eye's view moves by half the camera's stereo separation (0.022) to the right and the right
// eye's to the left.
const float kSplitPixelsPerUnit = 768.0f / (2.0f * std::tan(30.0f * 3.14159265f / 180.0f) * 4.5f);

const float kSplitEyeShiftPixels = 0.5f * 0.022f * kSplitPixelsPerUnit;

// The lit square's probe, 9 pixels right of and above the view's centre.
const int kSplitSquareOffset = 9;

// The first column of the row from the given one on whose pixel is no longer the background (the
// texture's top right corner, clear in the sample).
int FirstColumnOffBackground(const DumpedTexture& texture, int row, int from)
{
    const uint8_t* background = texture.Pixel(texture.width - 1, texture.height - 1, 0);
    for (int x = from; x < texture.width; ++x)
    {
        const uint8_t* pixel = texture.Pixel(x, row, 0);
        for (int channel = 0; channel < 3; ++channel)
            if (std::abs(static_cast<int>(pixel[channel]) - static_cast<int>(background[channel])) > 8)
                return x;
    }
    return -1;
}

// A build that enables "split": the camera (target eye 3) draws each eye into its eye texture and
// the device mirrors both onto the window, the left eye's picture on the left half.
TEST_F(PlayerUnderAWindowManager, TheSplitDeviceShowsTheLitCubeOnceInEachHalfOfTheWindow)
{
    const std::string game = MakeSampleGameWith({"--vr-device", "split"});
    ASSERT_FALSE(game.empty());
    const Playing playing = StartSample({"-force-gfx-direct"}, 0, game, kLitSquareProbe, 10);
    const Run run = Finish(playing);
    ASSERT_TRUE(run.exited) << run.output << run.errors;
    EXPECT_EQ(0, run.status) << run.output << run.errors;
    EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
    WindowPicture picture;
    ASSERT_TRUE(picture.Load(playing.picture)) << run.output;
    ASSERT_EQ(1024u, picture.width);
    ASSERT_EQ(768u, picture.height);
    const unsigned litOrange[3] = {191, 96, 48};
    const int y = 384 + kSplitSquareOffset;
    for (const float centre : {256.0f + kSplitEyeShiftPixels, 768.0f - kSplitEyeShiftPixels})
    {
        const int x = static_cast<int>(centre) + kSplitSquareOffset;
        unsigned rgb[3] = {};
        const std::string pixel = picture.At(x, y);
        EXPECT_TRUE(sscanf(pixel.c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2]) == 3 && PixelWithin(rgb, litOrange, 2))
            << pixel << " at " << x << "," << y << "\n" << run.output;
    }
    // The window's centre column, the left eye's right edge, shows the background below and above
    // the scene's ribbon.
    for (const int row : {100, 384, 600})
        EXPECT_EQ("51,102,153", picture.At(511, row)) << row;
    EXPECT_EQ("51,102,153", picture.At(0, 0));
    EXPECT_EQ("51,102,153", picture.At(1023, 767));
}

// The same build with the eye textures dumped: both are half the window, and the face's left edge
// in the left eye lies the eye separation's pixels right of where it lies in the right eye.
TEST(PlayerWindowRoad, TheSplitEyeTexturesHoldTheFaceShiftedByTheEyeSeparation)
{
    XvfbServer& server = SharedXvfbEnvironment::Server();
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    const std::string game = MakeSampleGameWith({"--vr-device", "split"});
    ASSERT_FALSE(game.empty());
    std::string dump;
    const ChildProcessResult run = RunSampleWithTextureDump(server, "RTEyeTextureLeft0,RTEyeTextureRight0", dump, game);
    const std::string& out = run.standardOutput;
    ASSERT_TRUE(run.exited) << out << run.standardError;
    EXPECT_EQ(0, run.exitStatus) << out << run.standardError;
    const std::map<std::string, DumpedTexture> textures = ReadTextureDump(dump);
    ASSERT_EQ(1u, textures.count("RTEyeTextureLeft0")) << out;
    ASSERT_EQ(1u, textures.count("RTEyeTextureRight0")) << out;
    const DumpedTexture& left = textures.at("RTEyeTextureLeft0");
    const DumpedTexture& right = textures.at("RTEyeTextureRight0");
    for (const DumpedTexture* eye : {&left, &right})
    {
        EXPECT_EQ(512, eye->width);
        EXPECT_EQ(768, eye->height);
    }
    ASSERT_EQ(left.bytes.size(), right.bytes.size());
    // Right of the red quad, whose right edge (-1.15, 0, 3) lies 665.1 * 1.15 / 8 = 95.6 pixels left of
    // the eye's centre, at column 160 (162 with the eye's shift); the face's edge lies near 182.
    const int leftEdge = FirstColumnOffBackground(left, 384, 168);
    const int rightEdge = FirstColumnOffBackground(right, 384, 168);
    ASSERT_GT(leftEdge, 168);
    ASSERT_GT(rightEdge, 168);
    // The edge sits about half a cube (74 pixels) left of the eye's centre.
    EXPECT_NEAR(256.0f - 0.5f * kSplitPixelsPerUnit, static_cast<float>(rightEdge + leftEdge) * 0.5f, 3.0f);
    EXPECT_NEAR(2.0f * kSplitEyeShiftPixels, static_cast<float>(leftEdge - rightEdge), 1.0f)
        << leftEdge << " " << rightEdge;
    EXPECT_FALSE(HasSanitizerReport(run.standardError)) << run.standardError;
}

// The test plug-in preloaded from the game's Plugins folder and its "testhmd" enabled, with the
// build asking for single-pass stereo: the OpenGL device draws that into double-wide targets and
// the headset takes separate eyes only, so the camera's two eyes go into the 256 x 128 render set
// "RTEyeTextureDoubleWide0" and the frame's end copies its halves into the ring's first set, whose
// 128 x 128 eyes then hold exactly the render set's left and right halves. Each eye shows the
// cube's face square at its centre, and the two halves differ, each eye seeing from its own place.
TEST(PlayerWindowRoad, TheTestHeadsetsRingEyesHoldTheHalvesOfTheDoubleWideSetTheCameraDrewInto)
{
    XvfbServer& server = SharedXvfbEnvironment::Server();
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    const std::string game =
        MakeSampleGameWith({"--vr-device", "testhmd", "--preloaded-plugin", "VRTestPlugin", "--single-pass-stereo"});
    ASSERT_FALSE(game.empty());
    const std::string plugins = game + "_Data/Plugins";
    ASSERT_EQ(0, mkdir(plugins.c_str(), 0755));
    ASSERT_EQ(0, symlink(ZANTH_VR_TEST_PLUGIN_PATH, (plugins + "/libVRTestPlugin.so").c_str()));
    std::string dump;
    const ChildProcessResult run =
        RunSampleWithTextureDump(server, "RTEyeTextureDoubleWide0,RTEyeTextureLeft0,RTEyeTextureRight0", dump, game);
    const std::string& out = run.standardOutput;
    ASSERT_TRUE(run.exited) << out << run.standardError;
    EXPECT_EQ(0, run.exitStatus) << out << run.standardError;
    const std::map<std::string, DumpedTexture> textures = ReadTextureDump(dump);
    for (const char* name : {"RTEyeTextureDoubleWide0", "RTEyeTextureLeft0", "RTEyeTextureRight0"})
        ASSERT_EQ(1u, textures.count(name)) << name << "\n" << out;
    const DumpedTexture& wide = textures.at("RTEyeTextureDoubleWide0");
    ASSERT_EQ(256, wide.width);
    ASSERT_EQ(128, wide.height);
    const DumpedTexture* eyes[2] = {&textures.at("RTEyeTextureLeft0"), &textures.at("RTEyeTextureRight0")};
    for (int eye = 0; eye < 2; ++eye)
    {
        SCOPED_TRACE(eye == 0 ? "left eye" : "right eye");
        ASSERT_EQ(128, eyes[eye]->width);
        ASSERT_EQ(128, eyes[eye]->height);
        int differing = 0;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                differing += std::memcmp(eyes[eye]->Pixel(x, y, 0), wide.Pixel(x + 128 * eye, y, 0), 3) != 0 ? 1 : 0;
        EXPECT_EQ(0, differing) << "texels that differ from the render set's half";
        // The cube stands at the view's centre, the background in the corner, and its face is as
        // wide as it is high: each eye's projection takes the aspect of its own half.
        const DumpedTexture& picture = *eyes[eye];
        const uint8_t* background = picture.Pixel(127, 127, 0);
        const auto onFace = [&](int x, int y) {
            for (int channel = 0; channel < 3; ++channel)
                if (std::abs(static_cast<int>(picture.Pixel(x, y, 0)[channel]) - static_cast<int>(background[channel])) > 8)
                    return true;
            return false;
        };
        ASSERT_TRUE(onFace(64, 64));
        int left = 64, right = 64, bottom = 64, top = 64;
        while (left > 0 && onFace(left - 1, 64))
            --left;
        while (right < 127 && onFace(right + 1, 64))
            ++right;
        while (bottom > 0 && onFace(64, bottom - 1))
            --bottom;
        while (top < 127 && onFace(64, top + 1))
            ++top;
        EXPECT_GE(top - bottom, 8);
        EXPECT_NEAR(right - left, top - bottom, 2) << left << ".." << right << " by " << bottom << ".." << top;
    }
    int halvesDiffer = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            halvesDiffer += std::memcmp(wide.Pixel(x, y, 0), wide.Pixel(x + 128, y, 0), 3) != 0 ? 1 : 0;
    EXPECT_GT(halvesDiffer, 0) << "the two eyes see the cube from their own places";
    EXPECT_FALSE(HasSanitizerReport(run.standardError)) << run.standardError;
}

// The test plug-in's headset with the splash screen on: its left eye texture of the ring's first
// set, read after every swap, shows the splash (the white quad of the built-in image at its centre
// on the splash camera's grey 77) for at least 4.5 s while level0 loads, then level0's scene on the
// sample camera's background. The headset mirrors nothing to the window, so the eye is read.
TEST(PlayerWindowRoad, TheTestHeadsetShowsItsSplashForFourAndAHalfSecondsThenTheFirstScene)
{
    XvfbServer& server = SharedXvfbEnvironment::Server();
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    const std::string game =
        MakeSampleGameWith({"--vr-device", "testhmd", "--preloaded-plugin", "VRTestPlugin", "--splash-screen"});
    ASSERT_FALSE(game.empty());
    const std::string plugins = game + "_Data/Plugins";
    ASSERT_EQ(0, mkdir(plugins.c_str(), 0755));
    ASSERT_EQ(0, symlink(ZANTH_VR_TEST_PLUGIN_PATH, (plugins + "/libVRTestPlugin.so").c_str()));
    std::string dump;
    // The dump stamps its swaps on the monotonic clock, and the splash's clock cannot start before
    // the player does.
    const double launchedSeconds = MonotonicSeconds();
    // The splash's seconds come before the sample's script starts, which plays its three seconds
    // after them: its frame count starts at the player's launch, not at the first scene.
    const ChildProcessResult run = RunSampleWithTextureDump(server, "RTEyeTextureLeft0", dump, game, true, 0);
    const std::string& out = run.standardOutput;
    ASSERT_TRUE(run.exited) << out << run.standardError;
    EXPECT_EQ(0, run.exitStatus) << out << run.standardError;
    const auto history = ReadTextureDumpHistory(dump, "RTEyeTextureLeft0");
    ASSERT_FALSE(history.empty()) << out;
    const auto is = [](const DumpedTexture& eye, int x, int y, const std::array<int, 3>& rgb) {
        for (int channel = 0; channel < 3; ++channel)
            if (std::abs(static_cast<int>(eye.Pixel(x, y, 0)[channel]) - rgb[channel]) > 2)
                return false;
        return true;
    };
    const std::array<int, 3> white = {255, 255, 255};
    const std::array<int, 3> splashGrey = {77, 77, 77};
    const std::array<int, 3> cameraBackground = {51, 102, 153};
    double firstSplash = -1.0, lastSplash = -1.0, firstScene = -1.0;
    for (const auto& [seconds, eye] : history)
    {
        if (is(eye, 64, 64, white) && is(eye, 2, 2, splashGrey))
        {
            if (firstSplash < 0.0)
                firstSplash = seconds;
            lastSplash = seconds;
        }
        if (firstScene < 0.0 && is(eye, 2, 2, cameraBackground))
            firstScene = seconds;
    }
    ASSERT_GE(firstSplash, 0.0) << out;
    ASSERT_GE(firstScene, 0.0) << out;
    EXPECT_LT(lastSplash, firstScene);
    // As in the split device's splash test: the splash's clock starts before its first frame is
    // read, by as long as a loaded machine takes over that frame, so the 4.5 seconds are held from
    // the player's launch.
    EXPECT_GE(firstScene - launchedSeconds, 4.5) << out;
    EXPECT_GT(firstScene - firstSplash, 0.0);
    EXPECT_LT(firstScene - firstSplash, 30.0);
    EXPECT_FALSE(HasSanitizerReport(run.standardError)) << run.standardError;
}

// The sample with the splash screen on and "split" enabled: the headset's splash replaces the logos.
// Its camera clears to grey 77 and shows the built-in splash image (opaque white) on a quad 2 units
// before the eyes, 1 unit a side, for 4.5 s while level0 loads behind it; then level0's cube takes
// over in both halves of the window.
TEST_F(PlayerUnderAWindowManager, TheSplitDeviceShowsItsSplashForFourAndAHalfSecondsThenTheFirstScene)
{
    // What is read here is driven by the clock: the sample plays its three seconds.
    m_SampleFrames = 0;
    const std::string game = MakeSampleGameWith({"--vr-device", "split", "--splash-screen"});
    ASSERT_FALSE(game.empty());
    // The left eye's lit square, which the quad covers while the splash lasts.
    const int probeX = static_cast<int>(256.0f + kSplitEyeShiftPixels) + kSplitSquareOffset;
    const std::string probe = std::to_string(probeX) + "," + std::to_string(384 + kSplitSquareOffset);
    // The swap counter stamps its swaps on the monotonic clock, and the splash's clock cannot start
    // before the player does.
    const double launchedSeconds = MonotonicSeconds();
    const Playing playing = StartSample({"-force-gfx-direct"}, 0, game, probe.c_str());
    const Run run = Finish(playing);
    ASSERT_TRUE(run.exited) << run.output << run.errors;
    EXPECT_EQ(0, run.status) << run.output << run.errors;
    EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
    const std::vector<std::string> frames = FramesOf(ReadWholeFileForTest(playing.pixels));
    std::map<long, double> times;
    {
        std::istringstream lines(ReadWholeFileForTest(playing.times));
        long swap = 0;
        double seconds = 0.0;
        while (lines >> swap >> seconds)
            times[swap] = seconds;
    }
    const unsigned white[3] = {255, 255, 255};
    const unsigned splashGrey[3] = {77, 77, 77};
    const unsigned litSquare[3] = {191, 96, 48};
    const unsigned cameraBackground[3] = {51, 102, 153};
    size_t firstSplash = frames.size();
    size_t lastSplash = frames.size();
    size_t firstScene = frames.size();
    for (size_t f = 0; f < frames.size(); ++f)
    {
        if (IsFrameOf(frames[f], white, splashGrey))
        {
            if (firstSplash == frames.size())
                firstSplash = f;
            lastSplash = f;
        }
        if (firstScene == frames.size() && IsFrameOf(frames[f], litSquare, cameraBackground))
            firstScene = f;
    }
    const std::string pixels = ReadWholeFileForTest(playing.pixels);
    ASSERT_LT(firstSplash, frames.size()) << pixels << run.output;
    ASSERT_LT(firstScene, frames.size()) << pixels << run.output;
    EXPECT_LT(lastSplash, firstScene) << pixels;
    EXPECT_TRUE(IsFrameOf(frames.back(), litSquare, cameraBackground)) << frames.back();
    // Frame f is swap f + 1.
    ASSERT_EQ(1u, times.count(static_cast<long>(firstSplash) + 1)) << ReadWholeFileForTest(playing.times);
    ASSERT_EQ(1u, times.count(static_cast<long>(firstScene) + 1)) << ReadWholeFileForTest(playing.times);
    const double sceneShown = times[static_cast<long>(firstScene) + 1];
    const double shown = sceneShown - times[static_cast<long>(firstSplash) + 1];
    // The splash's clock starts before its first frame reaches the screen, by as long as a loaded
    // machine takes over that first frame, so the 4.5 seconds are held from the player's launch,
    // which comes before the clock's start. The splash's own tests hold them exactly on a clock
    // of their own.
    EXPECT_GE(sceneShown - launchedSeconds, 4.5) << pixels;
    EXPECT_GT(shown, 0.0) << pixels;
    EXPECT_LT(shown, 30.0) << pixels;
}
} // namespace
