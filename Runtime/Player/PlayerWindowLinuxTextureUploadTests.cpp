// What the player uploads to the OpenGL device, read back through the texture dump: the real-time GI
// atlas, the built-in textures and the scene's checker, the generated checker and the movie.

#include "Runtime/Player/Testing/PlayerWindowTestSupport.h"

#include <gtest/gtest.h>

using namespace PlayerWindowTesting;

namespace
{
// The GI kit's RGBM byte encoding of one grey level in gamma colour space, written out from the
// real-time lightmap decode (rgb * 5 * a^(1/2.2) gives the gamma value): the multiplier is the
// smallest alpha step that holds the value.
void EncodeGammaRGBMForTest(float linear, uint8_t out[4])
{
    const float gammaValue = std::pow(linear, 1.0f / 2.2f);
    const int alpha = static_cast<int>(std::ceil(std::pow(gammaValue / 5.0f, 2.2f) * 255.0f));
    const float multiplier = std::pow(static_cast<float>(alpha) / 255.0f, 1.0f / 2.2f) * 5.0f;
    const uint8_t grey = static_cast<uint8_t>(gammaValue / multiplier * 255.0f + 0.5f);
    out[0] = out[1] = out[2] = grey;
    out[3] = static_cast<uint8_t>(alpha);
}

// The real-time GI scene (sample-data-folder --realtime-gi-scene) with the texture dump preloaded:
// the runtime uploads the ground's light into "Zanth GI SystemTex RGBM", one 16 x 16 atlas (its
// directional output goes under the same name), and the irradiance texels at the atlas's four
// corners, clear of the cube's shadow, hold the sun's N.L on the ground (sin 60, white light of
// intensity 1, no sky) as the kit encodes it, within one step.
TEST(PlayerWindowRoad, TheRealtimeGIAtlasReachesTheDeviceWithTheSunsLightOnTheGround)
{
    XvfbServer& server = SharedXvfbEnvironment::Server();
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    const std::string game = MakeSampleGameWith({"--realtime-gi-scene"});
    ASSERT_FALSE(game.empty());
    std::string dump;
    const ChildProcessResult run = RunSampleWithTextureDump(server, kRealtimeGIAtlasTextureName, dump, game);
    const std::string& out = run.standardOutput;
    ASSERT_TRUE(run.exited) << out << run.standardError;
    EXPECT_EQ(0, run.exitStatus) << out << run.standardError;
    for (const char* failure : {"Failed opening GI file", "Failed loading Enlighten", "Error adding Enlighten", "is missing"})
        EXPECT_EQ(std::string::npos, out.find(failure)) << out;
    std::vector<DumpedTexture> atlases;
    for (const auto& labelled : ReadEveryDumpedTexture(dump))
        if (labelled.first == kRealtimeGIAtlasTextureName)
            atlases.push_back(labelled.second);
    ASSERT_EQ(2u, atlases.size()) << out;
    uint8_t expected[4];
    EncodeGammaRGBMForTest(std::sin(kRealtimeGILightPitchDegrees * 3.14159265f / 180.0f), expected);
    const int last = kRealtimeGIOutputSize - 1;
    const auto holdsTheSunsLight = [&](const DumpedTexture& atlas) {
        if (atlas.width != kRealtimeGIOutputSize || atlas.height != kRealtimeGIOutputSize)
            return false;
        for (const std::pair<int, int>& texel : {std::pair<int, int>{0, 0}, {last, 0}, {0, last}, {last, last}})
        {
            const uint8_t* got = atlas.Pixel(texel.first, texel.second, 0);
            if (got[3] != expected[3])
                return false;
            for (int channel = 0; channel < 3; ++channel)
                if (std::abs(static_cast<int>(got[channel]) - static_cast<int>(expected[channel])) > 1)
                    return false;
        }
        return true;
    };
    EXPECT_EQ(1, std::count_if(atlases.begin(), atlases.end(), holdsTheSunsLight))
        << "expected " << int(expected[0]) << "," << int(expected[3]) << " at the corners; got "
        << int(atlases[0].Pixel(0, 0, 0)[0]) << "," << int(atlases[0].Pixel(0, 0, 0)[3]) << " and "
        << int(atlases[1].Pixel(0, 0, 0)[0]) << "," << int(atlases[1].Pixel(0, 0, 0)[3]);
    EXPECT_FALSE(HasSanitizerReport(run.standardError)) << run.standardError;
}

// The player as `./build.sh run` starts it, its device on a render thread of its own, with the
// texture dump preloaded: what the driver holds of the built-in textures made at the engine's
// graphics start and of the sample scene's checker texture is what they were made of.
TEST(PlayerWindowRoad, TheBuiltinTexturesAndTheScenesCheckerReachTheOpenGLDevice)
{
    XvfbServer& server = SharedXvfbEnvironment::Server();
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    std::string dump;
    const ChildProcessResult run =
        RunSampleWithTextureDump(server, "ZanthWhite,ZanthNormalMap,ZanthDefaultCube,ZanthDitherMask3D,SampleChecker", dump);
    const std::string& out = run.standardOutput;
    ASSERT_TRUE(run.exited) << out << run.standardError;
    EXPECT_EQ(0, run.exitStatus) << out << run.standardError;
    const std::map<std::string, DumpedTexture> textures = ReadTextureDump(dump);

    ASSERT_EQ(1u, textures.count("ZanthWhite")) << out;
    const DumpedTexture& white = textures.at("ZanthWhite");
    EXPECT_EQ(4, white.width);
    EXPECT_EQ(std::vector<uint8_t>(64, 255), white.bytes);

    ASSERT_EQ(1u, textures.count("ZanthNormalMap")) << out;
    const DumpedTexture& normal = textures.at("ZanthNormalMap");
    ASSERT_EQ(64u, normal.bytes.size());
    const uint8_t flat[4] = {127, 127, 255, 127};
    for (int pixel = 0; pixel < 16; ++pixel)
        EXPECT_EQ(0, memcmp(flat, normal.bytes.data() + pixel * 4, 4)) << pixel;

    ASSERT_EQ(1u, textures.count("ZanthDefaultCube")) << out;
    const DumpedTexture& cube = textures.at("ZanthDefaultCube");
    ASSERT_EQ(6, cube.depth);
    const uint8_t grey[4] = {128, 128, 128, 128};
    EXPECT_EQ(0, memcmp(grey, cube.Pixel(0, 0, 5), 4));

    // Alpha 8 lives in GL's red channel. Slice 8 is pattern 8: 0101 1011 0101 1010.
    ASSERT_EQ(1u, textures.count("ZanthDitherMask3D")) << out;
    const DumpedTexture& dither = textures.at("ZanthDitherMask3D");
    ASSERT_EQ(16, dither.depth);
    const char* const pattern8 = "0101101101011010";
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(pattern8[i] == '1' ? 255 : 0, dither.Pixel(i % 4, i / 4, 8)[0]) << i;

    ASSERT_EQ(1u, textures.count("SampleChecker")) << out;
    const DumpedTexture& checker = textures.at("SampleChecker");
    ASSERT_EQ(64, checker.width);
    ASSERT_EQ(64, checker.height);
    const uint8_t whiteTexel[4] = {255, 255, 255, 255};
    const uint8_t greyTexel[4] = {128, 128, 128, 255};
    EXPECT_EQ(0, memcmp(whiteTexel, checker.Pixel(0, 0, 0), 4));
    EXPECT_EQ(0, memcmp(greyTexel, checker.Pixel(8, 0, 0), 4));
    EXPECT_EQ(0, memcmp(greyTexel, checker.Pixel(0, 8, 0), 4));
    EXPECT_EQ(0, memcmp(whiteTexel, checker.Pixel(8, 8, 0), 4));
    EXPECT_FALSE(HasSanitizerReport(run.standardError)) << run.standardError;
}

// The player as `./build.sh run` starts it, with the texture dump preloaded: the generated
// checker reaches the device as the sample's graph makes it, 32 texels a side in three squares a
// side, its "color1" squares green after the script's rebuild (the last upload the dump saw) and its
// "color2" squares (0.25, 0.25, 0.75).
TEST(PlayerWindowRoad, TheGeneratedCheckerReachesTheOpenGLDeviceInItsTwoColours)
{
    XvfbServer& server = SharedXvfbEnvironment::Server();
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    std::string dump;
    // The script turns the checker green one second of game time in, at about the 61st frame at
    // 1/60 s a frame: the sample quits 29 frames after that, past a render thread's frames behind.
    const ChildProcessResult run = RunSampleWithTextureDump(server, "SampleProceduralDiffuse", dump, ZANTH_PLAYER_PROGRAM_PATH, false, 90);
    const std::string& out = run.standardOutput;
    ASSERT_TRUE(run.exited) << out << run.standardError;
    EXPECT_EQ(0, run.exitStatus) << out << run.standardError;
    EXPECT_NE(std::string::npos, out.find("Sample game: the generated checker is green, processing: False\n")) << out;
    const std::map<std::string, DumpedTexture> textures = ReadTextureDump(dump);
    ASSERT_EQ(1u, textures.count("SampleProceduralDiffuse")) << out;
    const DumpedTexture& checker = textures.at("SampleProceduralDiffuse");
    ASSERT_EQ(32, checker.width);
    ASSERT_EQ(32, checker.height);
    // Square (x * 3 / 32, y * 3 / 32): "color1" where the two add up to an even number.
    const uint8_t green[3] = {0, 255, 0};
    const uint8_t dark[3] = {64, 64, 191};
    for (const auto& texel : {std::pair<int, int>{0, 0}, {16, 16}, {31, 31}, {31, 0}, {11, 0}, {0, 11}, {21, 16}})
    {
        const bool first = (texel.first * 3 / 32 + texel.second * 3 / 32) % 2 == 0;
        EXPECT_EQ(0, memcmp(first ? green : dark, checker.Pixel(texel.first, texel.second, 0), 3))
            << texel.first << "," << texel.second;
    }
    EXPECT_FALSE(HasSanitizerReport(run.standardError)) << run.standardError;
}

// The player as `./build.sh run` starts it, with the texture dump following "SampleMovie" swap by
// swap: the movie starts from the black of a new video texture, shows its red frames for its first
// second and its blue ones after it, looping. Its clock never runs ahead of the real one, so the
// blue cannot come early, however slowly a loaded machine plays; the level is read as red or blue
// within 4 per channel.
TEST(PlayerWindowRoad, TheSampleMovieReachesTheOpenGLDeviceRedForASecondThenBlue)
{
    XvfbServer& server = SharedXvfbEnvironment::Server();
    if (!server.Available())
        GTEST_SKIP() << kXvfbMissingMessage;
    std::string dump;
    const ChildProcessResult run =
        RunSampleWithTextureDump(server, "SampleMovie", dump, ZANTH_PLAYER_PROGRAM_PATH, true, 0);
    const std::string& out = run.standardOutput;
    ASSERT_TRUE(run.exited) << out << run.standardError;
    EXPECT_EQ(0, run.exitStatus) << out << run.standardError;
    EXPECT_NE(std::string::npos, out.find("Sample game: SampleMovie playing True, loop True, duration 2.0\n")) << out;
    const std::vector<std::pair<double, DumpedTexture>> history = ReadTextureDumpHistory(dump, "SampleMovie");
    ASSERT_FALSE(history.empty()) << out;
    // Every texel of the level within 4 of one colour.
    const auto isAll = [](const DumpedTexture& level, const uint8_t (&colour)[3]) {
        for (size_t at = 0; at + 3 < level.bytes.size(); at += 4)
            for (int channel = 0; channel < 3; ++channel)
                if (std::abs(static_cast<int>(level.bytes[at + channel]) - colour[channel]) > 4)
                    return false;
        return !level.bytes.empty();
    };
    const uint8_t black[3] = {0, 0, 0};
    const uint8_t red[3] = {255, 0, 0};
    const uint8_t blue[3] = {0, 0, 255};
    double firstRed = -1.0;
    double firstBlue = -1.0;
    for (const auto& [seconds, level] : history)
    {
        ASSERT_EQ(64, level.width);
        ASSERT_EQ(64, level.height);
        if (firstRed < 0.0 && isAll(level, red))
            firstRed = seconds;
        if (firstRed >= 0.0 && firstBlue < 0.0 && isAll(level, blue))
            firstBlue = seconds;
        // Before the first frame only the start image, then red until the first blue, then the
        // loop's red and blue.
        if (firstRed < 0.0)
            EXPECT_TRUE(isAll(level, black)) << seconds;
        else if (firstBlue < 0.0)
            EXPECT_TRUE(isAll(level, red)) << seconds;
        else
            EXPECT_TRUE(isAll(level, red) || isAll(level, blue)) << seconds;
    }
    ASSERT_GE(firstRed, 0.0) << out;
    ASSERT_GE(firstBlue, 0.0) << out;
    // The first red may show a little into the movie's first second, never the blue before its end.
    EXPECT_GE(firstBlue - firstRed, 0.5) << firstRed << " " << firstBlue;
    EXPECT_FALSE(HasSanitizerReport(run.standardError)) << run.standardError;
}
} // namespace
