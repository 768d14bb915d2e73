// The rugged terrain's game (Scripts/TerrainRuggedGame.cs), played headless and read back from its
// log: rays and a ball meet the terrain's collider on the surface the terrain samples, its cells
// split along the diagonal from sample (x, z) to (x + 1, z + 1).
#include "Runtime/Player/Games/Testing/GameSuite.h"

#include <cmath>

namespace
{
const gametest::DeclaredGame kRuggedGame(
    gametest::GameSetup("TerrainRugged", "TerrainRuggedGame", {"--bare-scene", "--terrain"}));
} // namespace

TEST(TerrainRugged, TheGameEndsByItsOwnQuit)
{
    EXPECT_TRUE(gametest::EndedCleanly(kRuggedGame.Finished()));
}

// Every one of the 200 rays lands on the terrain (their points lie 0.05 inside its edges) within a
// millimetre of the height it samples there: the heights go up to 1, whose float rounding is a
// millionth. Split the other way, the cells would have put the surface more than 0.2 off at some of
// those points (random heights from 0 to 1 differ across a cell's two diagonals by up to the whole
// height), so the rays tell the two splits apart.
TEST(TerrainRugged, RaysDownLandWhereTheTerrainSamplesItsHeight)
{
    const gametest::GameRun& run = kRuggedGame.Finished();
    const std::vector<double> figures = gametest::Figures(run, "rays");
    ASSERT_EQ(4u, figures.size()) << run.output;
    EXPECT_EQ(200.0, figures[0]);
    EXPECT_EQ(200.0, figures[1]) << "rays that hit";
    EXPECT_LE(figures[2], 1e-3) << "the largest gap between a ray's point and the sampled height";
    EXPECT_GT(figures[3], 0.2) << "the other split's largest gap at the same points";
}

// The pit's groove runs at y -1.5 from (-2.5, 0.5) to (-2.1875, 0.8125) between two faces that
// climb 1 over 0.3125 / sqrt 2: tan phi = 4.5255, 1 / cos phi = sqrt(1 + 2 / 0.3125^2) = 4.63465. The
// ball of radius 0.05 touches both faces when its centre stands 0.05 * 4.63465 = 0.231733 above
// the groove, at -1.268267, within what gravity adds in a step while it rests, g h^2 = 0.0039 (h =
// 1/50 s), with each touch 0.05 sin phi = 0.049 across from the groove, inside its faces. The faces
// balance it across the groove, so it stays on the groove's line, x - z = -3, and near the middle
// it was dropped over (x -2.34375), well inside the groove's level 0.44. The terrain samples the
// groove's floor under it, -1.5, to the millimetre its offset from the line allows (1e-3 across is
// 0.0032 up a face). Resting, it moves by no more than gravity adds in one step, g h = 0.196. On the
// other split it would balance on a ridge at -1.5 + 1 + 0.05 = -0.45 or roll into a half pit.
TEST(TerrainRugged, ABallRestsInASteepGrooveWhereTheTerrainsHeightsHoldIt)
{
    const gametest::GameRun& run = kRuggedGame.Finished();
    const std::vector<double> figures = gametest::Figures(run, "ball at");
    ASSERT_EQ(5u, figures.size()) << run.output;
    const double centre = -1.5 + 0.05 * std::sqrt(1.0 + 2.0 / (0.3125 * 0.3125));
    EXPECT_NEAR(centre, figures[1], 0.0039) << "the ball's height";
    EXPECT_NEAR(-3.0, figures[0] - figures[2], 1e-3) << "the ball's place across the groove";
    EXPECT_NEAR(-2.34375, figures[0], 0.1) << "the ball's place along the groove";
    EXPECT_NEAR(-1.5, figures[3], 0.0035) << "the sampled height under the ball";
    EXPECT_LT(figures[4], 0.196) << "the ball's speed";
}
