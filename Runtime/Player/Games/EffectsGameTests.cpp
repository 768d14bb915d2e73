// The effect renderers' game (Scripts/EffectsGame.cs) drawn on the shared server, read back from
// the window the player showed at its 60th swap. The camera stands at (0, 0, -5) looking along +z
// with a vertical view of 60 degrees in a 1024 x 768 window: a point (x, y) at depth d shows at
// (512 + x k / d, 384 + y k / d) from the lower left, with k = 384 / tan 30 = 665.1, so 133.0
// pixels a unit at the depth of the origin. The background is the camera's (0.2, 0.4, 0.6).
#include "Runtime/Player/Games/Testing/GamePicture.h"
#include "Runtime/Player/Games/Testing/GameSuite.h"

namespace
{
using gametest::GamePicture;
using gametest::PixelNear;
using gametest::Rgb;

const gametest::DeclaredGame kEffectsGame(
    gametest::GameSetup("Effects", "EffectsGame", {"--bare-scene", "--effect-scene", "--projector-scene"}).Drawn(60));

struct Probe
{
    const char* what;
    int x;
    int y;
    Rgb expected;
    int tolerance;
};

void ExpectProbes(const Probe* probes, size_t count)
{
    GamePicture picture;
    ASSERT_TRUE(gametest::LoadShownPicture(kEffectsGame.Finished(), picture));
    for (size_t i = 0; i < count; ++i)
        EXPECT_TRUE(PixelNear(picture, probes[i].x, probes[i].y, probes[i].expected, probes[i].tolerance)) << probes[i].what;
}
} // namespace

// The sprite's square (a unit a side: 16 texels at 16 a unit) is centred on (1.5, 1) at
// (711.5, 517) and reaches 66.5 pixels either way; its texels are yellow and its vertices white.
TEST(Effects, TheScriptsSpriteShowsItsTextureWhereItStands)
{
    const Probe probes[] = {
        {"the sprite's centre", 711, 517, {255, 255, 0}, 1},
        {"beside the sprite", 791, 517, gametest::kCameraBackground, 1},
    };
    ExpectProbes(probes, std::size(probes));
}

// The line runs at y -2 (row 118) from x -1 to 1 (columns 379 to 645): at column 512 it is halfway
// from red to blue, (127.5, 0, 127.5); at column 400, 8 percent of the way, (234, 0, 21).
TEST(Effects, TheLineBlendsItsEndColoursAlongItsLength)
{
    const Probe probes[] = {
        {"the line's middle", 512, 118, {127, 0, 128}, 3},
        {"near the line's start", 400, 118, {234, 0, 21}, 4},
        {"beyond the line's start", 360, 118, gametest::kCameraBackground, 1},
    };
    ExpectProbes(probes, std::size(probes));
}

// After 40 steps of 0.05 the trail's head stands at x 1; the trail is white from where it started
// (x -1, column 379) to the head (column 645) at y 2 (row 650), and the background on either side.
TEST(Effects, TheTrailLiesWhereItsObjectWent)
{
    EXPECT_TRUE(gametest::Within(kEffectsGame.Finished(), "trail head at", 0, 0.999, 1.001));
    const Probe probes[] = {
        {"along the trail", 512, 650, gametest::kWhite, 1},
        {"ahead of the trail's head", 700, 650, gametest::kCameraBackground, 1},
        {"behind the trail's start", 340, 650, gametest::kCameraBackground, 1},
    };
    ExpectProbes(probes, std::size(probes));
}

// The white halo of size 0.5 at (-1.5, 1) is drawn additively over the background at 5 units, far
// enough (twice its size) for its full colour: at its centre (312.5, 517) the falloff texture is
// 1 and every channel saturates; it ends at its size, 66.5 pixels out. The falloff is 0 beyond its
// rim, so the square's corners add nothing. Its strip's centre stands a third of the size nearer
// the camera than the rim, so 32.5 pixels right of the centre the texture coordinate is
// (0.77, 0.49): 0.54 of the radius out, a falloff of (1 - 0.54) / 0.67 = 0.69, 176 over the
// background's red and enough to saturate green and blue. Adding leaves the frame opaque.
TEST(Effects, TheHaloGlowsAroundItsPoint)
{
    const Probe probes[] = {
        {"the halo's centre", 312, 517, gametest::kWhite, 1},
        {"outside the halo", 383, 517, gametest::kCameraBackground, 1},
        {"the square's upper-left corner", 250, 579, gametest::kCameraBackground, 1},
        {"the square's lower-right corner", 375, 455, gametest::kCameraBackground, 1},
        {"halfway out to the right", 345, 517, {227, 255, 255}, 6},
    };
    ExpectProbes(probes, std::size(probes));
    GamePicture picture;
    ASSERT_TRUE(gametest::LoadShownPicture(kEffectsGame.Finished(), picture));
    int seeThrough = 0;
    for (int y = 446; y < 589; ++y)
        for (int x = 241; x < 384; ++x)
            seeThrough += picture.AlphaAt(x, y) != 255 ? 1 : 0;
    EXPECT_EQ(seeThrough, 0) << "pixels of the halo's square the frame no longer covers; the corner's alpha is "
                             << picture.AlphaAt(250, 579);
}

// The billboard's unit quad stands on (-1.5, -1) with its bottom there: its centre (-1.5, -0.5)
// shows at (312.5, 317.5) in the shader's solid cyan.
TEST(Effects, TheBillboardDrawsItsQuadFacingTheCamera)
{
    const Probe probes[] = {
        {"the billboard's centre", 312, 317, {0, 255, 255}, 0},
        {"above the billboard", 312, 400, gametest::kCameraBackground, 1},
    };
    ExpectProbes(probes, std::size(probes));
}

// The projector throws its square (x and y from -0.25 to 0.25) onto the cube's front face at depth
// 4.5 (147.8 pixels a unit): green out to 37 pixels from the centre, the cube's own colour beyond.
TEST(Effects, TheProjectorThrowsItsSquareOntoTheCube)
{
    const Probe probes[] = {{"the projected square's centre", 512, 384, {0, 255, 0}, 0}};
    ExpectProbes(probes, std::size(probes));
    GamePicture picture;
    ASSERT_TRUE(gametest::LoadShownPicture(kEffectsGame.Finished(), picture));
    const Rgb face = picture.At(572, 384);
    EXPECT_FALSE(gametest::SameColour(face, {0, 255, 0}, 8)) << "the square reaches past its size";
    EXPECT_FALSE(gametest::SameColour(face, gametest::kCameraBackground, 1)) << "no cube under the square's side";
}

// The flare of one white element stands at (1.8, -0.3), at (751.4, 344.1): its source is in view
// and unhidden, so after its fade-in (a third of a second) it adds its full white there; its quad
// reaches a tenth of the depth (element size 10 x 0.01 x 5 = 0.5) either way, 66.5 pixels out.
TEST(Effects, TheLensFlareShinesAtItsSource)
{
    const Probe probes[] = {
        {"the flare's centre", 751, 344, gametest::kWhite, 1},
        {"inside the flare's quad", 776, 344, gametest::kWhite, 1},
        {"outside the flare's quad", 851, 344, gametest::kCameraBackground, 1},
    };
    ExpectProbes(probes, std::size(probes));
}

namespace
{
// The script render game (Scripts/ScriptRenderGame.cs) in a window and in batch mode on the device,
// on the bare scene with the sample's deferred and pre-pass shaders.
const std::vector<std::string> kScriptRenderScene = {"--bare-scene", "--deferred-shading", "--light-pre-pass-camera"};
const gametest::DeclaredGame kScriptRendersInAWindow(gametest::GameSetup("EffectsScriptRenders", "ScriptRenderGame",
                                                                         kScriptRenderScene)
                                                         .Drawn());
const gametest::DeclaredGame kScriptRendersInBatchMode(
    gametest::GameSetup("EffectsScriptRenders", "ScriptRenderGame", kScriptRenderScene).InBatchModeOnTheDevice());

struct ScriptRenderCase
{
    const char* name;
    float ambient;
    bool probe;
};

// The game's cases in its order, with the ambient each sets and whether its probe is on.
const ScriptRenderCase kScriptRenderCases[] = {
    {"deferred", 0.25f, false},       {"deferred hdr", 0.35f, false},      {"pre-pass", 0.15f, false},
    {"pre-pass hdr", 0.05f, false},   {"forward", 0.45f, false},           {"deferred probe", 0.25f, true},
    {"deferred hdr probe", 0.35f, true},
};

// What the game said of one render: its centre texel in bytes.
::testing::AssertionResult SaidTexel(const gametest::GameRun& run, const std::string& key, double texel[3])
{
    const std::vector<double> figures = gametest::Figures(run, key);
    if (figures.size() != 3)
        return ::testing::AssertionFailure() << "no texel for \"" << key << "\"\n" << run.output;
    for (int c = 0; c < 3; ++c)
        texel[c] = figures[c];
    return ::testing::AssertionSuccess();
}
} // namespace

// The cube's front face under the sun (N.L 0.5, white light) and the case's grey ambient a, albedo
// 0.5: 255 x 0.5 x (0.5 + a) on every channel, on every path, and the probe's colour added whole
// where it shines. Each render gives that picture, the first as every later one, in a window and in
// batch mode alike, within 2 of 255.
TEST(EffectsScriptRenders, EveryPathRendersTheSamePictureFromItsFirstRenderInAWindowAndInBatchMode)
{
    const double probe[3] = {32.0, 64.0, 96.0};
    for (const gametest::DeclaredGame* game : {&kScriptRendersInAWindow, &kScriptRendersInBatchMode})
    {
        const gametest::GameRun& run = game->Finished();
        ASSERT_TRUE(gametest::EndedCleanly(run));
        const bool batch = game == &kScriptRendersInBatchMode;
        SCOPED_TRACE(batch ? "in batch mode" : "in a window");
        EXPECT_EQ(1, gametest::CountSaid(run, std::string("started in batch mode ") + (batch ? "1" : "0")));
        for (const ScriptRenderCase& c : kScriptRenderCases)
        {
            SCOPED_TRACE(c.name);
            const double lit = 255.0 * 0.5 * (0.5 + c.ambient);
            double first[3] = {};
            double later[3] = {};
            ASSERT_TRUE(SaidTexel(run, std::string(c.name) + " first", first));
            ASSERT_TRUE(SaidTexel(run, std::string(c.name) + " later", later));
            for (int channel = 0; channel < 3; ++channel)
            {
                const double expected = lit + (c.probe ? probe[channel] : 0.0);
                EXPECT_NEAR(expected, first[channel], 2.0) << "first render, channel " << channel;
                EXPECT_NEAR(expected, later[channel], 2.0) << "later render, channel " << channel;
                EXPECT_NEAR(first[channel], later[channel], 2.0) << "channel " << channel;
            }
        }
    }
    // The two modes against each other, render by render.
    for (const ScriptRenderCase& c : kScriptRenderCases)
        for (const char* which : {" first", " later"})
        {
            double window[3] = {};
            double batch[3] = {};
            ASSERT_TRUE(SaidTexel(kScriptRendersInAWindow.Finished(), std::string(c.name) + which, window));
            ASSERT_TRUE(SaidTexel(kScriptRendersInBatchMode.Finished(), std::string(c.name) + which, batch));
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(window[channel], batch[channel], 2.0) << c.name << which << ", channel " << channel;
        }
}

namespace
{
// The script render pictures game (Scripts/ScriptRenderPicturesGame.cs) on the sample's lit scene
// with both deferred paths' shaders written, in a window and in batch mode on the device.
const std::vector<std::string> kLitSceneOnEveryPath = {"--deferred-shading", "--light-pre-pass-camera"};
const gametest::DeclaredGame kPicturesInAWindow(
    gametest::GameSetup("EffectsScriptRenderPictures", "ScriptRenderPicturesGame", kLitSceneOnEveryPath).Drawn());
const gametest::DeclaredGame kPicturesInBatchMode(
    gametest::GameSetup("EffectsScriptRenderPictures", "ScriptRenderPicturesGame", kLitSceneOnEveryPath)
        .InBatchModeOnTheDevice());

const char* const kPictureCases[] = {"pre-pass", "pre-pass hdr", "deferred", "deferred hdr", "forward", "forward hdr"};

struct SavedPicture
{
    std::string name;
    GamePicture picture;
};

// The game's picture "<case> <how>.png", 1024 x 768 as its render texture.
::testing::AssertionResult LoadSavedPicture(const gametest::GameRun& run, const std::string& name, GamePicture& picture)
{
    const std::string path = run.folder + "/" + name + ".png";
    if (!picture.Load(path))
        return ::testing::AssertionFailure() << "no picture at " << path << "\n" << run.output;
    if (picture.width != 1024 || picture.height != 768)
        return ::testing::AssertionFailure() << name << " is " << picture.width << " x " << picture.height;
    return ::testing::AssertionSuccess();
}

// Every pixel between `from` and `to` (inclusive, along a row or a column) is the background or
// white within 2, and both show: the edge steps straight from one to the other.
::testing::AssertionResult HardEdge(const GamePicture& picture, int x0, int y0, int x1, int y1)
{
    int background = 0;
    int white = 0;
    for (int x = x0, y = y0;; x += x1 > x0 ? 1 : 0, y += y1 > y0 ? 1 : 0)
    {
        const Rgb seen = picture.At(x, y);
        if (gametest::SameColour(seen, gametest::kCameraBackground, 2))
            ++background;
        else if (gametest::SameColour(seen, gametest::kWhite, 2))
            ++white;
        else
            return ::testing::AssertionFailure() << "(" << x << ", " << y << ") shows " << seen.r << "," << seen.g << ","
                                                 << seen.b << ", neither the background nor white";
        if (x == x1 && y == y1)
            break;
    }
    if (background == 0 || white == 0)
        return ::testing::AssertionFailure() << background << " background and " << white << " white pixels: no edge";
    return ::testing::AssertionSuccess();
}

// How many pixels of `picture` differ from `reference` by more than 2 in a channel, and the most.
std::string DifferenceFrom(const GamePicture& reference, const GamePicture& picture)
{
    int count = 0;
    int largest = 0;
    for (size_t i = 0; i < reference.rgba.size(); i += 4)
    {
        int pixel = 0;
        for (size_t c = 0; c < 3; ++c)
            pixel = std::max(pixel, std::abs(int(reference.rgba[i + c]) - int(picture.rgba[i + c])));
        count += pixel > 2 ? 1 : 0;
        largest = std::max(largest, pixel);
    }
    return std::to_string(count) + " pixels beyond 2, by up to " + std::to_string(largest);
}
} // namespace

// "Legacy Sparks", the white particle half a unit wide at (-1, -1, -2), 3 units before the camera
// (221.7 pixels a unit there), covers columns 234.9 to 345.7 and rows 106.9 to 217.7: its sides
// and its lower edge cross the background with nothing else near (the line lies along its upper
// edge). Every picture, whatever its path, its dynamic
// range, the loop's or the script's, in a window or in batch mode, is the same picture: each pixel
// of all of them within 2 of 255 in every channel, so that an edge that one render softens, or a
// face one path shades otherwise, shows.
TEST(EffectsScriptRenderPictures, EveryPathAndBothRoadsRenderTheSamePictureWithHardEdges)
{
    std::vector<SavedPicture> pictures;
    for (const gametest::DeclaredGame* game : {&kPicturesInAWindow, &kPicturesInBatchMode})
    {
        const gametest::GameRun& run = game->Finished();
        ASSERT_TRUE(gametest::EndedCleanly(run));
        const bool batch = game == &kPicturesInBatchMode;
        EXPECT_EQ(1, gametest::CountSaid(run, std::string("started in batch mode ") + (batch ? "1" : "0")));
        ASSERT_EQ(1, gametest::CountSaid(run, batch ? "saved 6 pictures" : "saved 12 pictures")) << run.output;
        for (const char* how : {"loop", "script"})
        {
            if (batch && std::string(how) == "loop")
                continue;
            for (const char* name : kPictureCases)
            {
                SavedPicture& saved = pictures.emplace_back();
                saved.name = std::string(name) + " " + how + (batch ? " in batch mode" : " in a window");
                ASSERT_TRUE(LoadSavedPicture(run, std::string(name) + " " + how, saved.picture));
            }
        }
    }
    ASSERT_EQ(18u, pictures.size());

    for (const SavedPicture& saved : pictures)
    {
        SCOPED_TRACE(saved.name);
        EXPECT_TRUE(HardEdge(saved.picture, 225, 162, 245, 162)) << "the particle's left edge";
        EXPECT_TRUE(HardEdge(saved.picture, 335, 162, 355, 162)) << "the particle's right edge";
        EXPECT_TRUE(HardEdge(saved.picture, 290, 97, 290, 117)) << "the particle's lower edge";
    }

    // The spread of each channel over all the pictures, pixel by pixel: within 2 means every pair
    // of pictures is within 2 there.
    const size_t bytes = pictures[0].picture.rgba.size();
    int beyond = 0;
    int widest = 0;
    size_t widestAt = 0;
    for (size_t i = 0; i < bytes; i += 4)
    {
        int spread = 0;
        for (size_t c = 0; c < 3; ++c)
        {
            int low = 255;
            int high = 0;
            for (const SavedPicture& saved : pictures)
            {
                low = std::min(low, int(saved.picture.rgba[i + c]));
                high = std::max(high, int(saved.picture.rgba[i + c]));
            }
            spread = std::max(spread, high - low);
        }
        beyond += spread > 2 ? 1 : 0;
        if (spread > widest)
        {
            widest = spread;
            widestAt = i / 4;
        }
    }
    std::string differences;
    for (const SavedPicture& saved : pictures)
        differences += "\n  " + saved.name + ": " + DifferenceFrom(pictures[4].picture, saved.picture);
    EXPECT_EQ(0, beyond) << "pixels spread by up to " << widest << ", the widest at (" << widestAt % 1024 << ", "
                         << widestAt / 1024 << "); against " << pictures[4].name << ":" << differences;
}
