// The cloth's game (Scripts/ClothGame.cs), drawn on the shared server: a cloth sheet the main camera
// sees and one behind it, both free under gravity (9.81 down), game time stepping 0.02 s a frame.
#include "Runtime/Player/Games/Testing/GameSuite.h"

namespace
{
using gametest::EndedCleanly;
using gametest::Figures;

const gametest::DeclaredGame kClothGame(gametest::GameSetup("Cloth", "ClothGame", {"--bare-scene"}).Drawn());

// The mean height of the cloth's vertices at the frame, and how many vertices it read.
double MeanHeightAt(const char* cloth, int frame, double& vertices)
{
    const std::vector<double> figures =
        Figures(kClothGame.Finished(), std::string(cloth) + " cloth at frame " + std::to_string(frame));
    vertices = figures.size() == 2 ? figures[0] : -1;
    return figures.size() == 2 ? figures[1] : 1e9;
}
} // namespace

TEST(Cloth, TheGameEndsByItsOwnQuit)
{
    EXPECT_TRUE(EndedCleanly(kClothGame.Finished()));
}

// Falling freely the seen cloth's vertices move by g T^2 more in each span of T = 0.24 s than in
// the span before, whatever speed they had: 9.81 * 0.24^2 = 0.5651 (within 15 percent for the
// solver's own steps); and it did fall in both spans. All 25 of its vertices take part.
TEST(Cloth, ASeenClothFallsUnderGravity)
{
    double count[3] = {};
    const double y7 = MeanHeightAt("seen", 7, count[0]);
    const double y19 = MeanHeightAt("seen", 19, count[1]);
    const double y31 = MeanHeightAt("seen", 31, count[2]);
    for (double vertices : count)
        EXPECT_EQ(25, vertices) << kClothGame.Finished().output;
    EXPECT_LT(y19, y7);
    EXPECT_LT(y31, y19);
    EXPECT_NEAR(0.5651, (y19 - y7) - (y31 - y19), 0.15 * 0.5651) << y7 << " " << y19 << " " << y31;
}

// A cloth steps only while its renderer is seen: the sheet behind the camera never moves from its
// rest shape, whose vertices' mean height is 0 in its own frame. It was built all the same (its 25
// welded vertices are there from the start), so an empty answer would mean no cloth, not a still one.
TEST(Cloth, AClothNoCameraSeesDoesNotStep)
{
    for (const int frame : {7, 19, 31})
    {
        double vertices = 0;
        const double y = MeanHeightAt("unseen", frame, vertices);
        EXPECT_EQ(25, vertices) << kClothGame.Finished().output;
        EXPECT_NEAR(0.0, y, 1e-4) << "frame " << frame;
    }
}
