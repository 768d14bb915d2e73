// The cloth's game (Scripts/ClothGame.cs), drawn on the shared server through the render thread: a
// cloth sheet the main camera sees and one behind it, both free under gravity (9.81 down), game time
// stepping 0.02 s a frame.
#include "Runtime/Player/Games/Testing/GameSuite.h"

namespace
{
using gametest::EndedCleanly;
using gametest::Figures;

const gametest::DeclaredGame kClothGame(
    gametest::GameSetup("Cloth", "ClothGame", {"--bare-scene"}).Drawn().WithPlayerSwitches({"-force-gfx-mt"}));

// The mean place (x and y) of the cloth's vertices in its frame at the frame, and how many vertices
// it read.
struct MeanPlace
{
    double vertices = -1;
    double x = 1e9;
    double y = 1e9;
};

MeanPlace MeanPlaceAt(const char* cloth, int frame)
{
    const std::vector<double> figures =
        Figures(kClothGame.Finished(), std::string(cloth) + " cloth at frame " + std::to_string(frame));
    MeanPlace place;
    if (figures.size() == 3)
        place = {figures[0], figures[1], figures[2]};
    return place;
}
} // namespace

TEST(Cloth, TheGamePlaysOnTheThreadedDeviceAndEndsByItsOwnQuit)
{
    EXPECT_TRUE(EndedCleanly(kClothGame.Finished()));
    EXPECT_EQ(1, gametest::CountInLog(kClothGame.Finished(), "creating device client; threaded=1"));
}

// The cloth steps once a frame, each step adding g dt to its particles' speed and moving them by
// it, and its links pull pairs of particles of equal mass together by equal amounts, which leaves
// their mean where it was. So the mean falls freely: in each span of T = 0.24 s (12 steps) it
// moves by g T^2 = 9.81 x 0.24^2 = 0.565056 more than in the span before, whatever speed it had.
// The seen cloth's frame is turned 30 degrees about z, so that fall runs along (-sin 30, -cos 30)
// of its frame: (-0.282528, -0.489353). (Gravity taken in world axes would leave x still; turned
// the wrong way, x would run to +0.2825.) The tolerance is the log's rounding of three means
// (2e-4) and the float sums of 25 particles over 31 steps. All 25 of its vertices take part.
TEST(Cloth, ASeenClothFallsUnderGravityInItsTurnedFrame)
{
    const MeanPlace at7 = MeanPlaceAt("seen", 7);
    const MeanPlace at19 = MeanPlaceAt("seen", 19);
    const MeanPlace at31 = MeanPlaceAt("seen", 31);
    for (const MeanPlace& place : {at7, at19, at31})
        EXPECT_EQ(25, place.vertices) << kClothGame.Finished().output;
    EXPECT_LT(at19.y, at7.y);
    EXPECT_LT(at31.y, at19.y);
    EXPECT_NEAR(-0.282528, (at31.x - at19.x) - (at19.x - at7.x), 5e-4) << kClothGame.Finished().output;
    EXPECT_NEAR(-0.489353, (at31.y - at19.y) - (at19.y - at7.y), 5e-4) << kClothGame.Finished().output;
}

// A cloth steps only while its renderer is seen: the sheet behind the camera never moves from its
// rest shape, whose vertices' mean place is its frame's origin. It was built all the same (its 25
// welded vertices are there from the start), so an empty answer would mean no cloth, not a still one.
TEST(Cloth, AClothNoCameraSeesDoesNotStep)
{
    for (const int frame : {7, 19, 31})
    {
        const MeanPlace place = MeanPlaceAt("unseen", frame);
        EXPECT_EQ(25, place.vertices) << kClothGame.Finished().output;
        EXPECT_NEAR(0.0, place.x, 1e-4) << "frame " << frame;
        EXPECT_NEAR(0.0, place.y, 1e-4) << "frame " << frame;
    }
}
