// The sample terrain in the window: its layers, trees near and far, its collider, the wind zone,
// its shaders, an agent, moving it away and back, its grass, and the far tree's atlas and shadow.

#include "Runtime/Player/Testing/PlayerWindowTestSupport.h"

#include <gtest/gtest.h>

using namespace PlayerWindowTesting;

namespace
{
// The terrain fixture (sample-data-folder --terrain): "Terrain", 10 x 10 flat at (-5, -1.5, -2), red
// on its left half and green on its right, drawn with the built-in diffuse terrain shaders. The sun
// lies in the terrain's plane, so N.L is 0 and only the ambient 0.25 lights it: the pixels a quarter
// and three quarters across, an eighth up, read a quarter of each layer. The corners still show the
// background (the terrain's front edge lies above the lower corners' rays) and the centre the cube's
// lit square. With --terrain-base-map every patch draws the pre-blended base map and reads the same
// bytes there; direct and on a render thread alike.
TEST_F(PlayerUnderAWindowManager, TheSampleTerrainShowsItsTwoLayersUnderTheAmbientLight)
{
    const std::string layers = MakeSampleGameWith({"--terrain"});
    const std::string baseMap = MakeSampleGameWith({"--terrain-base-map"});
    ASSERT_FALSE(layers.empty());
    ASSERT_FALSE(baseMap.empty());
    const struct
    {
        const char* threading;
        std::string name;
    } cases[] = {{"-force-gfx-direct", layers},
                 {"-force-gfx-mt", layers},
                 {"-force-gfx-direct", baseMap},
                 {"-force-gfx-mt", baseMap}};
    std::vector<Playing> players;
    ASSERT_NO_FATAL_FAILURE(StartOnEachDesktop(std::size(cases), players, [&](size_t i) {
        return StartSample({cases[i].threading}, i, cases[i].name, kLitSquareProbe, 10);
    }));
    std::vector<WindowPicture> pictures(players.size());
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(std::string(cases[i].threading) + " " + cases[i].name);
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        EXPECT_EQ(std::string::npos, run.output.find("Unable to find shaders used for the terrain engine")) << run.output;
        ASSERT_TRUE(pictures[i].Load(players[i].picture)) << run.output;
        ASSERT_EQ(1024u, pictures[i].width);
        ASSERT_EQ(768u, pictures[i].height);
        const WindowPicture& picture = pictures[i];
        EXPECT_TRUE(IsNearColour(picture.At(256, 96), 64, 0, 0)) << picture.At(256, 96);
        EXPECT_TRUE(IsNearColour(picture.At(768, 96), 0, 64, 0)) << picture.At(768, 96);
        for (const auto& corner : {std::pair{0, 0}, std::pair{1023, 0}, std::pair{0, 767}, std::pair{1023, 767}})
            EXPECT_EQ("51,102,153", picture.At(corner.first, corner.second)) << corner.first << "," << corner.second;
        EXPECT_TRUE(IsNearColour(picture.At(521, 393), 191, 96, 48)) << picture.At(521, 393);
    }
    for (size_t i = 1; i < pictures.size(); ++i)
        for (const auto& point : {std::pair{256, 96}, std::pair{768, 96}})
            EXPECT_EQ(pictures[0].At(point.first, point.second), pictures[i].At(point.first, point.second))
                << cases[i].threading << " " << cases[i].name << " at " << point.first << "," << point.second;
}

// The tree fixture (sample-data-folder --terrain-trees): the terrain's box tree 5 units from the
// camera is a mesh, its front face (normal -z) lit by the sun along (0.866, 0, 0.5) at N.L 0.5 plus
// the ambient 0.25, green 0.75; the tree 12.4 units away lies beyond the fade end (6 + 5) and is a
// billboard cut from the imposter atlas, green and no longer the background; direct and on a render
// thread alike, with no missing-shader message.
TEST_F(PlayerUnderAWindowManager, TheSampleTreesDrawAsAMeshNearAndABillboardFar)
{
    const std::string game = MakeSampleGameWith({"--terrain-trees"});
    ASSERT_FALSE(game.empty());
    const char* const threadings[] = {"-force-gfx-direct", "-force-gfx-mt"};
    std::vector<Playing> players;
    ASSERT_NO_FATAL_FAILURE(StartOnEachDesktop(std::size(threadings), players, [&](size_t i) {
        return StartSample({threadings[i]}, i, game, kLitSquareProbe, 10);
    }));
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(threadings[i]);
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        EXPECT_EQ(std::string::npos, run.output.find("Unable to find shaders used for the terrain engine")) << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("Shader compilation failed")) << run.output;
        WindowPicture picture;
        ASSERT_TRUE(picture.Load(players[i].picture)) << run.output;
        EXPECT_TRUE(IsNearColour(picture.At(18, 197), 0, 191, 0)) << picture.At(18, 197);
        unsigned rgb[3] = {};
        const std::string far = picture.At(678, 317);
        ASSERT_EQ(3, sscanf(far.c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2])) << far;
        EXPECT_TRUE(rgb[1] > 2 * rgb[0] && rgb[1] > 2 * rgb[2]) << far;
    }
}

// The terrain collider fixture (sample-data-folder --terrain-box): one fixed step a frame, and
// after 150 the script says where "Terrain Box" stands: dropped from kTerrainBoxStart onto the flat
// terrain, it rests on the terrain's collider with its centre a quarter unit above the ground.
TEST_F(PlayerUnderAWindowManager, TheTerrainBoxComesToRestOnTheTerrainsCollider)
{
    const std::string game = MakeSampleGameWith({"--terrain-box"});
    ASSERT_FALSE(game.empty());
    const Playing playing = StartSample({"-force-gfx-direct"}, 0, game, kLitSquareProbe);
    const Run run = Finish(playing);
    ASSERT_TRUE(run.exited) << run.output << run.errors;
    EXPECT_EQ(0, run.status) << run.output << run.errors;
    EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    ASSERT_TRUE(ReadReportedPlace(run.output, "Sample game: the Terrain Box after 150 fixed steps at ", x, y, z))
        << run.output;
    // Landing on the field's triangles nudges it sideways by a little, never off its spot.
    EXPECT_NEAR(kTerrainBoxStart[0], x, 0.2f);
    EXPECT_NEAR(kTerrainBoxRestY, y, 0.02f);
    EXPECT_NEAR(kTerrainBoxStart[2], z, 0.2f);
}

// The wind fixture (sample-data-folder --wind-tree, --wind-tree-turned): a directional zone along
// +z of main 1 and turbulence 1 without pulse, and a box tree with a Tree and no wind asset. Before
// each render the Tree writes the zone's force into the renderer's block in the tree's own space,
// which the game reads on its tenth frame: (0, 0, 1, 1), and (-1, 0, 0, 1) with the tree turned
// 90 degrees about y.
TEST_F(PlayerUnderAWindowManager, TheSampleWindTreeSeesTheZonesForceInItsOwnSpace)
{
    const struct
    {
        const char* fixture;
        const char* wind;
    } cases[] = {{"--wind-tree", "0, 0, 1, 1"}, {"--wind-tree-turned", "-1, 0, 0, 1"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fixture);
        const std::string game = MakeSampleGameWith({c.fixture});
        ASSERT_FALSE(game.empty());
        const Run run = Finish(StartSample({}, 0, game));
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_NE(std::string::npos, run.output.find(std::string("Sample game: the wind tree's _Wind is ") + c.wind))
            << run.output;
    }
}

// The terrain fixture drawn with the standard and the specular shader sets (sample-data-folder
// --terrain-standard, --terrain-specular; the latter also from its own base-map shader): with the
// sun in the terrain's plane neither highlight shows, the layers have no metal, and the halves read
// what the diffuse set gives, with no missing-shader message.
TEST_F(PlayerUnderAWindowManager, TheSampleTerrainReadsTheSameThroughTheStandardAndSpecularShaders)
{
    const struct
    {
        const char* threading;
        std::vector<std::string> fixture;
    } cases[] = {{"-force-gfx-direct", {"--terrain-standard"}},
                 {"-force-gfx-mt", {"--terrain-specular"}},
                 {"-force-gfx-direct", {"--terrain-specular", "--terrain-base-map"}}};
    std::vector<Playing> players;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const std::string game = MakeSampleGameWith(cases[i].fixture);
        ASSERT_FALSE(game.empty());
        ASSERT_TRUE(i < m_Desktops.size() || AddDesktop());
        players.push_back(StartSample({cases[i].threading}, i, game, kLitSquareProbe, 10));
    }
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(std::string(cases[i].threading) + " " + cases[i].fixture.back());
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        EXPECT_EQ(std::string::npos, run.output.find("Unable to find shaders used for the terrain engine")) << run.output;
        WindowPicture picture;
        ASSERT_TRUE(picture.Load(players[i].picture)) << run.output;
        EXPECT_TRUE(IsNearColour(picture.At(256, 96), 64, 0, 0)) << picture.At(256, 96);
        EXPECT_TRUE(IsNearColour(picture.At(768, 96), 0, 64, 0)) << picture.At(768, 96);
        EXPECT_EQ("51,102,153", picture.At(0, 767));
        EXPECT_TRUE(IsNearColour(picture.At(521, 393), 191, 96, 48)) << picture.At(521, 393);
    }
}

// "-sampleNavAgent": the script gives "Agent" a green block and sends it along the sample ground to
// (0, -0.5, -2), between the camera and the cube: the lit square's probe turns from the cube's face
// to green (green above twice red and twice blue) once the agent stands there, and stays green.
TEST_F(PlayerUnderAWindowManager, TheSampleAgentSentBeforeTheCubeHidesItsFaceInGreen)
{
    const int pictureSwap = 150;
    const Playing playing = StartSample({"-force-gfx-direct", "-sampleNavAgent"}, 0, ZANTH_PLAYER_PROGRAM_PATH,
                                        kLitSquareProbe, pictureSwap);
    const Run run = Finish(playing);
    ASSERT_TRUE(run.exited) << run.output << run.errors;
    EXPECT_EQ(0, run.status) << run.output << run.errors;
    const std::vector<std::string> frames = FramesOf(ReadWholeFileForTest(playing.pixels));
    ASSERT_GT(frames.size(), static_cast<size_t>(pictureSwap));
    const auto isGreen = [](const std::string& frame) {
        unsigned r = 0, g = 0, b = 0;
        return sscanf(frame.c_str(), "%u,%u,%u", &r, &g, &b) == 3 && g > 2 * r && g > 2 * b;
    };
    EXPECT_FALSE(isGreen(frames.front())) << frames.front();
    const auto firstGreen = std::find_if(frames.begin(), frames.end(), isGreen);
    ASSERT_NE(frames.end(), firstGreen) << frames.back();
    EXPECT_TRUE(std::all_of(firstGreen, frames.end(), isGreen)) << "the agent left the centre again";
    const size_t said = run.output.find("Sample game: agent at (");
    ASSERT_NE(std::string::npos, said) << run.output;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    ASSERT_EQ(3, sscanf(run.output.c_str() + said, "Sample game: agent at (%f, %f, %f)", &x, &y, &z)) << run.output;
    EXPECT_NEAR(0.0f, x, 0.05f);
    EXPECT_NEAR(0.0f, y, 0.05f);
    EXPECT_NEAR(-2.0f, z, 0.05f);
}

// The game's script moves the terrain 40 units aside in frame 10 and back three frames later
// (-sampleMoveTerrain): each move releases the terrain's renderers and builds them anew at the new
// place, so the probe on its red half shows the background while it is away, and once back the
// whole picture is the one of a terrain that never moved; direct and on a render thread, where the
// frame of each move still draws the patches queued before it.
TEST_F(PlayerUnderAWindowManager, TheSampleTerrainMovedAwayAndBackLeavesTheFrameAsItWas)
{
    const std::string game = MakeSampleGameWith({"--terrain"});
    ASSERT_FALSE(game.empty());
    const char* const redHalfProbe = "256,96";
    const int pictureSwap = 40;
    // The still run draws its frames slowly, at 12 a second, so that frame 40 comes after the
    // sample's two-second particle bursts would have ended on the clock: the pictures must still
    // agree, game time following the frame count in picture runs.
    const struct
    {
        const char* threading;
        bool moved;
    } cases[] = {{"-force-gfx-direct", false}, {"-force-gfx-direct", true}, {"-force-gfx-mt", true}};
    std::vector<Playing> players;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        ASSERT_TRUE(i < m_Desktops.size() || AddDesktop());
        std::vector<std::string> switches{cases[i].threading};
        if (cases[i].moved)
            switches.push_back("-sampleMoveTerrain");
        else
            switches.insert(switches.end(), {"-sampleTargetFrameRate", "12"});
        players.push_back(StartSample(switches, i, game, redHalfProbe, pictureSwap));
    }
    std::vector<WindowPicture> pictures(players.size());
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(std::string(cases[i].threading) + (cases[i].moved ? " moved" : " still"));
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        ASSERT_TRUE(pictures[i].Load(players[i].picture)) << run.output;
        const std::vector<std::string> frames = FramesOf(ReadWholeFileForTest(players[i].pixels));
        ASSERT_GT(frames.size(), static_cast<size_t>(pictureSwap));
        // Each frame's probe: red, then (when moved) the background, then red again to the end.
        std::vector<int> phases;
        for (const std::string& frame : frames)
        {
            const std::string probe = frame.substr(0, frame.find(' '));
            const int phase = IsNearColour(probe, 64, 0, 0) ? 0 : probe.rfind("51,102,153", 0) == 0 ? 1 : -1;
            if (phase >= 0 && (phases.empty() || phases.back() != phase))
                phases.push_back(phase);
        }
        EXPECT_EQ(cases[i].moved ? (std::vector<int>{0, 1, 0}) : std::vector<int>{0}, phases) << frames.front();
        EXPECT_TRUE(IsNearColour(frames.back(), 64, 0, 0)) << frames.back();
        EXPECT_EQ(cases[i].moved, run.output.find("Sample game: the terrain is back at frame 13") != std::string::npos)
            << run.output;
    }
    for (size_t i = 1; i < pictures.size(); ++i)
        EXPECT_TRUE(pictures[0].rgba == pictures[i].rgba)
            << cases[i].threading << ": the frame after the move back differs" << FirstDifference(pictures[0], pictures[i]);
}

// The detail fixture (sample-data-folder --terrain-details): white grass quads half a unit tall,
// healthy (1, 0.5, 0.25) and dry (0.25, 0.5, 1) with a noise spread of 0, over the terrain's left
// half, drawn out to 6 units. Every object then samples the noise at the origin, so each quad top
// reads the one colour the blend rule gives, times the ambient 0.25, within 3, where the plain
// terrain read its red; the right half keeps its green; past the detail distance the left half
// shows the terrain's own red again. Direct and on a render thread alike.
TEST_F(PlayerUnderAWindowManager, TheSampleTerrainsGrassShowsNearTheCameraOnly)
{
    const std::string game = MakeSampleGameWith({"--terrain-details"});
    ASSERT_FALSE(game.empty());
    // The blend of the detail objects' colour rule: t from the noise, each channel healthy x t +
    // dry x (1 - t) as a byte, lit by the ambient alone.
    const float t = (PerlinNoise2D(0.0f, 0.0f) + 0.69f) / 1.483f;
    const float healthy[3] = {1.0f, 0.5f, 0.25f}, dry[3] = {0.25f, 0.5f, 1.0f};
    unsigned grass[3];
    for (int k = 0; k < 3; ++k)
    {
        const int byte = static_cast<int>(std::min(1.0f, healthy[k] * t + dry[k] * (1.0f - t)) * 255.0f + 0.5f);
        grass[k] = static_cast<unsigned>(std::lround(byte * 0.25f));
    }
    ASSERT_NE(grass[0], grass[2]) << "the healthy and dry colours must differ for the picture to show the rule";
    const char* const threadings[] = {"-force-gfx-direct", "-force-gfx-mt"};
    std::vector<Playing> players;
    ASSERT_NO_FATAL_FAILURE(StartOnEachDesktop(std::size(threadings), players, [&](size_t i) {
        return StartSample({threadings[i]}, i, game, kLitSquareProbe, 10);
    }));
    std::vector<WindowPicture> pictures(players.size());
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(threadings[i]);
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        EXPECT_EQ(std::string::npos, run.output.find("Unable to find shaders used for the terrain engine")) << run.output;
        ASSERT_TRUE(pictures[i].Load(players[i].picture)) << run.output;
        const WindowPicture& picture = pictures[i];
        int grassTops = 0;
        int terrainRed = 0;
        for (int y = 40; y < 160; ++y)
            for (int x = 100; x < 400; ++x)
            {
                grassTops += IsNearColour(picture.At(x, y), grass[0], grass[1], grass[2]) ? 1 : 0;
                terrainRed += IsNearColour(picture.At(x, y), 64, 0, 0) ? 1 : 0;
            }
        EXPECT_GT(grassTops, 50) << "quad tops near the camera";
        EXPECT_LT(terrainRed, grassTops) << "the grass covers most of the near left half";
        EXPECT_TRUE(IsNearColour(picture.At(768, 96), 0, 64, 0)) << picture.At(768, 96);
        EXPECT_TRUE(IsNearColour(picture.At(256, 280), 64, 0, 0)) << "past the detail distance " << picture.At(256, 280);
    }
    EXPECT_TRUE(pictures[0].rgba == pictures[1].rgba);
}

// A picture's pixel (from its lower left) as three bytes.
bool ReadPicturePixel(const WindowPicture& picture, int x, int y, unsigned rgb[3])
{
    return sscanf(picture.At(x, y).c_str(), "%u,%u,%u", &rgb[0], &rgb[1], &rgb[2]) == 3;
}

// Where the far tree's billboard shows: the box of pixels of the search window that are neither the
// background nor the terrain under the tree (which the window's lowest row shows), or an empty box.
struct PictureBox
{
    int left = 0, bottom = 0, right = -1, top = -1;
    bool Empty() const { return right < left || top < bottom; }
};

PictureBox FindBillboardBox(const WindowPicture& picture, int left, int bottom, int right, int top)
{
    const unsigned background[3] = {51, 102, 153};
    unsigned ground[3] = {};
    PictureBox box;
    if (!ReadPicturePixel(picture, left, bottom, ground))
        return box;
    box = {right, top, left, bottom};
    for (int y = bottom; y <= top; ++y)
        for (int x = left; x <= right; ++x)
        {
            unsigned rgb[3] = {};
            if (!ReadPicturePixel(picture, x, y, rgb) || PixelWithin(rgb, background, 8) || PixelWithin(rgb, ground, 8))
                continue;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.bottom = std::min(box.bottom, y);
            box.top = std::max(box.top, y);
        }
    return box;
}

// The far-tree fixture (sample-data-folder --terrain-trees-far, and --terrain-trees-far-fading with
// the near tree in the fade band), with the texture dump preloaded, direct and on a render thread.
// The near tree 5 units away is a mesh, its front face lit by the sun at N.L 0.7071 plus the ambient
// 0.25: green 0.957. The tree 80 units away lies beyond the billboard distance of 50 and shows as a
// quad of its cell's billboard mesh (about 8 pixels wide at (612, 373), its lower half below the
// horizon), whose middle reads the atlas texel at the middle of the tree's opaque span halfway up
// "Tree Imposter Texture" (the billboard's vertex colour is white). Without a cross-fade the near
// tree casts its shadow onto "Ground" behind and right of it: there the ground keeps only the ambient
// 0.25 of its 0.75 (a third); in the fade band it casts none and the ground there is fully lit.
TEST_F(PlayerUnderAWindowManager, TheFarTreeShowsItsAtlasTexelAndOnlyAWholeMeshTreeCastsItsShadow)
{
    const std::string noFade = MakeSampleGameWith({"--terrain-trees-far"});
    const std::string fading = MakeSampleGameWith({"--terrain-trees-far-fading"});
    ASSERT_FALSE(noFade.empty());
    ASSERT_FALSE(fading.empty());
    const struct
    {
        const char* threading;
        const std::string& game;
        bool fades;
    } cases[] = {{"-force-gfx-direct", noFade, false},
                 {"-force-gfx-mt", noFade, false},
                 {"-force-gfx-direct", fading, true},
                 {"-force-gfx-mt", fading, true}};
    std::vector<Playing> players;
    ASSERT_NO_FATAL_FAILURE(StartOnEachDesktop(std::size(cases), players, [&](size_t i) {
        return StartSample({cases[i].threading}, i, cases[i].game, kLitSquareProbe, 10, "Tree Imposter Texture");
    }));
    // The ground behind and right of the near tree, inside its shadow when it casts one.
    const int shadowProbe[2] = {190, 184};
    unsigned shadowed[2][3] = {};
    unsigned lit[2][3] = {};
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(std::string(cases[i].threading) + (cases[i].fades ? " in the fade band" : " without a cross-fade"));
        const Run run = Finish(players[i]);
        ASSERT_TRUE(run.exited) << run.output << run.errors;
        EXPECT_EQ(0, run.status) << run.output << run.errors;
        EXPECT_FALSE(HasSanitizerReport(run.errors)) << run.errors;
        EXPECT_EQ(std::string::npos, run.output.find("Unable to find shaders used for the terrain engine")) << run.output;
        WindowPicture picture;
        ASSERT_TRUE(picture.Load(players[i].picture)) << run.output;
        ASSERT_EQ(1024u, picture.width);
        ASSERT_EQ(768u, picture.height);
        EXPECT_TRUE(IsNearColour(picture.At(18, 197), 0, 244, 0)) << picture.At(18, 197);

        const std::map<std::string, DumpedTexture> dump = ReadTextureDump(players[i].textures);
        const auto atlas = dump.find("Tree Imposter Texture");
        ASSERT_NE(dump.end(), atlas) << ReadWholeFileForTest(players[i].textures).substr(0, 200);
        const DumpedTexture& texture = atlas->second;
        ASSERT_GT(texture.width, 0);
        ASSERT_EQ(256, texture.height);
        const int row = texture.height / 2;
        int first = -1;
        int last = -1;
        for (int x = 0; x < texture.width; ++x)
            if (texture.Pixel(x, row, 0)[3] > 0)
            {
                first = first < 0 ? x : first;
                last = x;
            }
        ASSERT_GE(first, 0) << "the atlas holds no tree";
        const uint8_t* texel = texture.Pixel((first + last) / 2, row, 0);
        const unsigned expected[3] = {texel[0], texel[1], texel[2]};

        const PictureBox box = FindBillboardBox(picture, 590, 360, 640, 395);
        ASSERT_FALSE(box.Empty()) << "no billboard near " << picture.At(612, 373);
        EXPECT_GE(box.right - box.left, 5);
        EXPECT_GE(box.top - box.bottom, 2);
        EXPECT_NEAR(612, (box.left + box.right) / 2, 4);
        unsigned centre[3] = {};
        ASSERT_TRUE(ReadPicturePixel(picture, (box.left + box.right) / 2, (box.bottom + box.top) / 2, centre));
        EXPECT_TRUE(PixelWithin(centre, expected, 4))
            << centre[0] << "," << centre[1] << "," << centre[2] << " against the atlas's " << expected[0] << ","
            << expected[1] << "," << expected[2];

        unsigned* ground = cases[i].fades ? lit[i % 2] : shadowed[i % 2];
        ASSERT_TRUE(ReadPicturePixel(picture, shadowProbe[0], shadowProbe[1], ground));
    }
    for (size_t mode = 0; mode < 2; ++mode)
    {
        SCOPED_TRACE(cases[mode].threading);
        EXPECT_GT(lit[mode][0], 90u) << "the ground beside the tree in the fade band is not lit";
        const unsigned third[3] = {(lit[mode][0] + 1) / 3, (lit[mode][1] + 1) / 3, (lit[mode][2] + 1) / 3};
        EXPECT_TRUE(PixelWithin(shadowed[mode], third, 2))
            << shadowed[mode][0] << "," << shadowed[mode][1] << "," << shadowed[mode][2] << " where the lit ground reads "
            << lit[mode][0] << "," << lit[mode][1] << "," << lit[mode][2];
    }
}
} // namespace
