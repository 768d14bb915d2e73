// The terrain's game (Scripts/TerrainGame.cs), drawn on the shared server: the writer's terrain with
// its trees and box on a bare scene, a height raised by the script, read back from the log and from
// the window of its 20th swap. The camera stands at (0, 0, -5) looking along +z (60 degrees high,
// 1024 x 768, k = 384 / tan 30 = 665.1 pixels per unit of x / depth); the sun shines along
// (0.866, 0, 0.5) at intensity 1 over an ambient of 0.25.
#include "Runtime/Player/Games/Testing/GamePicture.h"
#include "Runtime/Player/Games/Testing/GameSuite.h"

#include <cmath>
#include <cstring>

namespace
{
using gametest::EndedCleanly;
using gametest::GamePicture;
using gametest::PixelNear;
using gametest::Within;

const gametest::DeclaredGame kTerrainGame(
    gametest::GameSetup("Terrain", "TerrainGame", {"--bare-scene", "--terrain-trees", "--terrain-box"}).Drawn(20));

// 12 bytes of the written level0 changed, as the crafted file that once took the player to 3 GB
// has them: the terrain data's alphamap link (the path id at object offset 156) set to none and its
// alphamap resolution (offset 164, written as 16) to 16384. False when the object is not laid out
// as written then.
bool ClaimAWideAlphamapWithoutIt(uint8_t* object, size_t size)
{
    const size_t linkAt = 156;
    const size_t resolutionAt = 164;
    int64_t link = 0;
    int32_t resolution = 0;
    if (size < resolutionAt + sizeof(resolution))
        return false;
    memcpy(&link, object + linkAt, sizeof(link));
    memcpy(&resolution, object + resolutionAt, sizeof(resolution));
    if (link == 0 || resolution != 16)
        return false;
    link = 0;
    resolution = 16384;
    memcpy(object + linkAt, &link, sizeof(link));
    memcpy(object + resolutionAt, &resolution, sizeof(resolution));
    return true;
}

const int32_t kTerrainDataClassID = 156;
const gametest::DeclaredGame kWideAlphamapGame(
    gametest::GameSetup("Terrain", "TerrainGame", {"--bare-scene", "--terrain-trees", "--terrain-box"})
        .Drawn(20)
        .WithObjectChanged("level0", kTerrainDataClassID, &ClaimAWideAlphamapWithoutIt));

void ExpectFigures(const char* key, const std::vector<double>& expected, double tolerance)
{
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(Within(kTerrainGame.Finished(), key, i, expected[i] - tolerance, expected[i] + tolerance))
            << key << " figure " << i;
}
} // namespace

TEST(Terrain, TheGameEndsByItsOwnQuit)
{
    EXPECT_TRUE(EndedCleanly(kTerrainGame.Finished()));
}

// The sample (16, 16) lies at u = v = 16 / 32 = 0.5, where the world point (0, 3) samples it alone:
// 0.5 stored as floor(0.5 * 32766 + 0.5) = 16383, read back as 16383 / 32766 = 0.5 units above the
// terrain. A cell splits along its diagonal from (0, 0) to (1, 1): where tx > tz the lower
// triangle h00 + (h10 - h00) tx + (h11 - h10) tz, else the upper h00 + (h11 - h01) tx +
// (h01 - h00) tz. Half a cell along +x (tx 0.5, tz 0, on the cell's edge, where both agree) gives
// 0.5 - 0.5 * 0.5 = 0.25. A quarter along +x and half along +z (tx 0.25, tz 0.5 in the cell whose
// h00 is the raised sample) is in the upper triangle: 0.5 - 0.5 * 0.5 = 0.25 (the lower one would
// give 0.375). A quarter along -x and three quarters along -z (tx 0.75, tz 0.25 in the cell whose
// h11 is the raised sample) is in the lower triangle: 0.5 * 0.25 = 0.125 (the upper, 0.375). The
// tolerance is the log's rounding.
TEST(Terrain, TheTerrainSamplesTheHeightsAScriptSet)
{
    ExpectFigures("sampled heights", {0.5, 0.25, 0.25, 0.125}, 1e-4);
}

// The collider's height field took the raised sample: a ray down from (0, 10, 3) meets the terrain
// collider at y -1.5 + 0.5 = -1.0, 11 units down.
TEST(Terrain, ARayMeetsTheTerrainColliderAtTheRaisedHeight)
{
    ExpectFigures("ray hit", {11.0, 0.0, -1.0, 3.0, 1}, 1e-3);
}

// "Terrain Box" (a box 0.5 a side) falls from (3, 0.5, 5) onto the flat collider at y -1.5 and
// rests with its centre a quarter unit above it, at -1.25: resting, each step sinks it by what
// gravity adds in a step, g h^2 = 0.0039, before the contact pushes it out, and no more lies
// between it and -1.25. Landing on the field's triangles nudges it sideways by a little, never off
// its spot.
TEST(Terrain, ABoxComesToRestOnTheTerrainCollider)
{
    EXPECT_TRUE(Within(kTerrainGame.Finished(), "box after 150 steps at", 0, 2.8, 3.2));
    EXPECT_TRUE(Within(kTerrainGame.Finished(), "box after 150 steps at", 1, -1.25 - 0.0039, -1.25 + 0.0039));
    EXPECT_TRUE(Within(kTerrainGame.Finished(), "box after 150 steps at", 2, 4.8, 5.2));
}

// Row 96 looks down onto the terrain at depth 1.5 / (0.75 tan 30) = 3.46, columns 256 and 768 at
// x -1.33 and 1.33 (the terrain's local x 3.67 and 6.33): its red and its green layer there, lit by
// the ambient alone (the sun runs level with the ground), 0.25 * 255 = 64. The tree 5 units away
// (a green box standing on (-3, -1.5, -1)) is a mesh: its front face (normal -z) takes N.L = 0.5 of
// the sun plus the ambient, 0.75 green = 191, at column 18, row 197 (x -2.6, y -0.98 at its face's
// depth 3.5, inside the face's x -3.5 to -2.5 and y -1.5 to 0.5). The tree 12.4 units away at (3, -1.5, 7), beyond the billboard distance, is a billboard of
// the same green at (678, 317); the sky above the terrain keeps the background.
TEST(Terrain, TheTerrainAndItsTreesAreDrawn)
{
    const gametest::GameRun& run = kTerrainGame.Finished();
    GamePicture picture;
    ASSERT_TRUE(gametest::LoadShownPicture(run, picture));
    EXPECT_EQ(std::string::npos, run.output.find("Unable to find shaders used for the terrain engine")) << run.output;
    EXPECT_TRUE(PixelNear(picture, 256, 96, {64, 0, 0}, 4)) << "the terrain's red half";
    EXPECT_TRUE(PixelNear(picture, 768, 96, {0, 64, 0}, 4)) << "the terrain's green half";
    EXPECT_TRUE(PixelNear(picture, 18, 197, {0, 191, 0}, 4)) << "the near tree's lit face";
    const gametest::Rgb far = picture.At(678, 317);
    EXPECT_TRUE(far.g > 2 * far.r && far.g > 2 * far.b) << "the far tree's billboard: " << far.r << "," << far.g << "," << far.b;
    EXPECT_TRUE(PixelNear(picture, 512, 700, gametest::kCameraBackground, 1)) << "the sky";
}

namespace
{
const gametest::DeclaredGame kTerrainSweepsGame(
    gametest::GameSetup("TerrainSweeps", "TerrainSweepsGame", {"--bare-scene", "--terrain"}));

// A cast's line "hit 1 distance point normal surface height" (or "hit 0"): it hit, first touching
// the ground at the distance, at the point along x (when given), with the normal; the point lies on
// the terrain where it samples its height, within a millimetre.
struct CastCase
{
    const char* key;
    double distance;
    double pointX;
    bool pointXGiven;
    double normalX;
    double normalY;
};

void ExpectCastMeets(const CastCase& c)
{
    const gametest::GameRun& run = kTerrainSweepsGame.Finished();
    const std::vector<double> figures = gametest::Figures(run, c.key);
    ASSERT_EQ(9u, figures.size()) << c.key << "\n" << run.output;
    EXPECT_EQ(1.0, figures[0]) << c.key;
    EXPECT_NEAR(c.distance, figures[1], 1e-3) << c.key << " distance";
    if (c.pointXGiven)
    {
        EXPECT_NEAR(c.pointX, figures[2], 1e-3) << c.key << " point x";
    }
    EXPECT_NEAR(figures[8], figures[3], 1e-3) << c.key << " point height against the sampled height";
    EXPECT_NEAR(c.normalX, figures[5], 1e-3) << c.key << " normal x";
    EXPECT_NEAR(c.normalY, figures[6], 1e-3) << c.key << " normal y";
    EXPECT_NEAR(0.0, figures[7], 1e-3) << c.key << " normal z";
}
} // namespace

TEST(TerrainSweeps, TheGameEndsByItsOwnQuit)
{
    EXPECT_TRUE(EndedCleanly(kTerrainSweepsGame.Finished()));
}

// Casts from y 5 at z 3. On the flat (x -3, ground y -1.5) a sphere of radius 0.5 touches 6.5 - 0.5
// = 6 down, a box 0.25 half high and a capsule of radius 0.25 lying along x 6.5 - 0.25 = 6.25, with
// the normal up. The ramp is y = -1.5 + 0.4 (x - 1.25): its normal is (-0.4, 1, 0) / k with
// k = sqrt(1.16) = 1.077033, and a sphere of radius r first touches it when its centre stands r k
// above it along y, at the point r along -normal from its centre. At x 2.5 the ramp stands at
// -1.0: the sphere touches 6 - 0.5 k = 5.461484 down, at x 2.5 + 0.5 * 0.4 / k = 2.685695. The
// box (x 2 to 3) touches with its uphill lower edge at x 3, where the ramp stands at -0.8:
// 4.75 + 0.8 = 5.55. The capsule's uphill end (x 3) touches when it stands 0.25 k above -0.8:
// 5.8 - 0.25 k = 5.530742 down, at x 3 + 0.25 * 0.4 / k = 3.092848.
TEST(TerrainSweeps, CastsStraightDownTouchTheTerrainWhereItsHeightsSay)
{
    const double k = std::sqrt(1.16);
    const CastCase cases[] = {
        {"sphere cast onto the flat", 6.0, -3.0, true, 0.0, 1.0},
        {"box cast onto the flat", 6.25, 0.0, false, 0.0, 1.0},
        {"capsule cast onto the flat", 6.25, 0.0, false, 0.0, 1.0},
        {"sphere cast onto the ramp", 6.0 - 0.5 * k, 2.5 + 0.5 * 0.4 / k, true, -0.4 / k, 1.0 / k},
        {"box cast onto the ramp", 5.55, 3.0, true, -0.4 / k, 1.0 / k},
        {"capsule cast onto the ramp", 5.8 - 0.25 * k, 3.0 + 0.25 * 0.4 / k, true, -0.4 / k, 1.0 / k},
    };
    for (const CastCase& c : cases)
        ExpectCastMeets(c);
}

// A sphere beside the terrain (x -8, off its x -5 to 5) meets nothing, nor does the one over the
// ramp cast 5.4 of the 5.461 it needs.
TEST(TerrainSweeps, CastsBesideTheTerrainOrShortOfItMiss)
{
    const gametest::GameRun& run = kTerrainSweepsGame.Finished();
    EXPECT_EQ(std::vector<double>{0.0}, gametest::Figures(run, "sphere cast beside the terrain")) << run.output;
    EXPECT_EQ(std::vector<double>{0.0}, gametest::Figures(run, "sphere cast short of the ramp")) << run.output;
}

// The kinematic unit cube at (-3, 2, 0.5) stands 2 - 0.5 + 1.5 = 3 above the flat ground: swept
// down it meets it there, swept up it meets nothing.
TEST(TerrainSweeps, ABodysSweepMeetsTheGroundBelowIt)
{
    ExpectCastMeets({"cube swept down", 3.0, 0.0, false, 0.0, 1.0});
    const gametest::GameRun& run = kTerrainSweepsGame.Finished();
    EXPECT_EQ(std::vector<double>{0.0}, gametest::Figures(run, "cube swept up")) << run.output;
}

// The particle (radius 0.1) falls from y 0 at 5 a second; its centre meets the flat ground's
// y -1.5 + 0.1 = -1.4 at age 0.28, and a full bounce without dampening sends it back up at the
// same speed from there: at age a it stands at -1.4 + 5 (a - 0.28) = 5 a - 2.8, moving (0, 5, 0).
// Passing through, it would stand at -5 a moving down.
TEST(TerrainSweeps, AWorldCollidingParticleBouncesOffTheTerrain)
{
    const gametest::GameRun& run = kTerrainSweepsGame.Finished();
    const std::vector<double> figures = gametest::Figures(run, "particle");
    ASSERT_EQ(8u, figures.size()) << run.output;
    EXPECT_EQ(1.0, figures[0]);
    const double age = figures[7];
    EXPECT_GT(age, 0.28) << "the particle must have lived past its touch";
    EXPECT_NEAR(-1.0, figures[1], 1e-3);
    EXPECT_NEAR(5.0 * age - 2.8, figures[2], 1e-3);
    EXPECT_NEAR(3.0, figures[3], 1e-3);
    EXPECT_NEAR(0.0, figures[4], 1e-3);
    EXPECT_NEAR(5.0, figures[5], 1e-3);
    EXPECT_NEAR(0.0, figures[6], 1e-3);
}

// The crafted level0 stores an alphamap side of 16384 and no alphamap: reading holds the side to
// 2048 and says so in one warning, and the loaded terrain makes its missing alphamap at 2048 (16
// MiB of texels and a third more of mips, in the player and again in the driver, beside 8 MiB of
// alphamap bytes and 16 MiB of read texels while the base map is blended: about 83 MiB, where 16384
// would be 64 times as much). The player's peak stays within 128 MiB of the unchanged sample's.
// The made alphamap gives layer 0 the whole terrain: the green right half is red as the left, and
// the game plays as before.
TEST(Terrain, AStoredAlphamapSidePastTheLimitIsHeldWithOneWarningAndTheGamePlays)
{
    const gametest::GameRun& run = kWideAlphamapGame.Finished();
    ASSERT_TRUE(EndedCleanly(run));
    const std::string warning = "Terrain alphamap resolution 16384 is outside 16 to 2048: it is set to 2048";
    EXPECT_EQ(1, gametest::CountInLog(run, warning)) << run.output;
    const gametest::GameRun& unchanged = kTerrainGame.Finished();
    ASSERT_TRUE(EndedCleanly(unchanged));
    EXPECT_EQ(std::string::npos, unchanged.output.find("Terrain alphamap resolution")) << unchanged.output;
    const long bandKiB = 128 * 1024;
    EXPECT_LT(run.peakResidentKiB, unchanged.peakResidentKiB + bandKiB)
        << "the unchanged sample's game peaked at " << unchanged.peakResidentKiB << " KiB";
    EXPECT_TRUE(Within(run, "sampled heights", 0, 0.5 - 1e-4, 0.5 + 1e-4));
    GamePicture picture;
    ASSERT_TRUE(gametest::LoadShownPicture(run, picture));
    EXPECT_TRUE(PixelNear(picture, 256, 96, {64, 0, 0}, 4)) << "the terrain's red half";
    EXPECT_TRUE(PixelNear(picture, 768, 96, {64, 0, 0}, 4)) << "the right half on layer 0 too";
}
