// The skinned mesh's game (Scripts/SkinnedMeshGame.cs), drawn on the shared server through the render
// thread: a two-bone column whose upper bone has slid 1.25 units along x, seen by an orthographic
// camera with a half height of 2 units in the 1024 x 768 window, at its 60th swap.
#include "Runtime/Player/Games/Testing/GamePicture.h"
#include "Runtime/Player/Games/Testing/GameSuite.h"

#include <vector>

namespace
{
using gametest::EndedCleanly;
using gametest::GamePicture;

const gametest::DeclaredGame kSkinnedMeshGame(gametest::GameSetup("SkinnedMesh", "SkinnedMeshGame", {"--bare-scene"})
                                                  .Drawn(60)
                                                  .WithPlayerSwitches({"-force-gfx-mt"}));

// 768 pixels cover 4 units: 192 a unit, the origin at the window's centre (512, 384).
int PixelX(double x)
{
    return static_cast<int>(512.0 + 192.0 * x);
}

int PixelY(double y)
{
    return static_cast<int>(384.0 + 192.0 * y);
}
} // namespace

TEST(SkinnedMesh, TheGamePlaysOnTheThreadedDeviceAndEndsByItsOwnQuit)
{
    const gametest::GameRun& run = kSkinnedMeshGame.Finished();
    EXPECT_TRUE(EndedCleanly(run));
    EXPECT_EQ(1, gametest::CountInLog(run, "creating device client; threaded=1")) << run.output;
    const std::vector<double> bone = gametest::Figures(run, "upper bone at frame 30");
    ASSERT_EQ(3u, bone.size()) << run.output;
    EXPECT_NEAR(1.25, bone[0], 1e-4);
}

// The lower piece (x -0.25 to 0.25, y -1.5 to -0.5) stays where it was bound; the upper piece (y
// 0.5 to 1.5) follows its bone to x 1.0 to 1.5. At y 1.0 the slanted link (y -0.5 to 0.5) is not
// there, so the upper piece's bind place (512, 576) shows the background and its place beside it
// (752, 576) shows the column, lit as the lower piece at (512, 192) is: one material, one normal.
// Skinned with the bind pose alone the two would change places; not drawn at all, both show the
// background.
TEST(SkinnedMesh, TheUpperPieceIsDrawnWhereItsBoneMovedItAndNotWhereItWasBound)
{
    GamePicture picture;
    ASSERT_TRUE(gametest::LoadShownPicture(kSkinnedMeshGame.Finished(), picture));
    const gametest::Rgb lower = picture.At(PixelX(0.0), PixelY(-1.0));
    EXPECT_FALSE(gametest::SameColour(lower, gametest::kCameraBackground, 8))
        << "the lower piece shows " << lower.r << "," << lower.g << "," << lower.b;
    EXPECT_TRUE(gametest::PixelNear(picture, PixelX(1.25), PixelY(1.0), lower, 2));
    EXPECT_TRUE(gametest::PixelNear(picture, PixelX(0.0), PixelY(1.0), gametest::kCameraBackground, 2));
}
