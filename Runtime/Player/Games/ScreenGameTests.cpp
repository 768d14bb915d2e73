// The screen's games. The autorotation game (Scripts/AutorotationGame.cs), played headless on
// player settings that store two of the four autorotation flags (--autorotation), once with each
// half: what the screen allows a script is what the settings store, each flag seen both allowed and
// not. The resolution game (Scripts/ResolutionGame.cs), drawn on the shared server: the window the
// script resizes from 4:3 to 2:3 is filled by a camera of the new aspect.
#include "Runtime/Player/Games/Testing/GamePicture.h"
#include "Runtime/Player/Games/Testing/GameSuite.h"

#include <vector>

namespace
{
using gametest::CountSaid;
using gametest::EndedCleanly;

// Portrait and landscape right, then portrait upside down and landscape left: a mix-up of the two
// landscape sides shows in both.
const gametest::DeclaredGame kPortraitAndRightGame(
    gametest::GameSetup("Autorotation", "AutorotationGame", {"--bare-scene", "--autorotation", "1010"}));
const gametest::DeclaredGame kUpsideDownAndLeftGame(
    gametest::GameSetup("Autorotation", "AutorotationGame", {"--bare-scene", "--autorotation", "0101"}));

// The resize lands within a few frames of the ask at frame 3; the picture at swap 40 shows the
// resized window (the test checks its size).
const gametest::DeclaredGame kResolutionGame(gametest::GameSetup("Resolution", "ResolutionGame", {"--bare-scene"}).Drawn(40));
constexpr int kResizedWidth = 400;
constexpr int kResizedHeight = 600;

// The white cube's front face, 4.5 units before the camera, is 1 unit a side: 1 / 4.5 of a tangent
// of view. The vertical field of 60 degrees puts (600 / 2) / tan 30 = 519.6 pixels on a tangent,
// so the face stands 115.5 pixels high; a camera of aspect 400 / 600 puts as many pixels on a
// horizontal tangent, so it is as wide. A camera still at 1024 / 768 would squeeze it to 200 /
// (4 / 3 * tan 30) / 4.5 = 57.7 pixels.
constexpr double kFacePixels = 1.0 / 4.5 * (kResizedHeight / 2) / 0.57735027;
// The face's pixels along the picture's middle row or column, from the middle outwards.
int WhiteRun(const gametest::GamePicture& picture, bool row)
{
    const int middleX = kResizedWidth / 2;
    const int middleY = kResizedHeight / 2;
    int run = 0;
    for (int step = -kResizedHeight; step < kResizedHeight; ++step)
    {
        const int x = row ? middleX + step : middleX;
        const int y = row ? middleY : middleY + step;
        run += picture.Inside(x, y) && gametest::SameColour(picture.At(x, y), gametest::kWhite, 2) ? 1 : 0;
    }
    return run;
}
} // namespace

TEST(Autorotation, AScriptReadsTheRotationsThePlayerSettingsAllow)
{
    const struct
    {
        const gametest::DeclaredGame& game;
        const char* said;
    } cases[] = {{kPortraitAndRightGame, "autorotation 1010"}, {kUpsideDownAndLeftGame, "autorotation 0101"}};
    for (const auto& entry : cases)
    {
        const gametest::GameRun& run = entry.game.Finished();
        EXPECT_TRUE(EndedCleanly(run));
        EXPECT_EQ(1, CountSaid(run, entry.said)) << entry.said << "\n" << run.output;
    }
}

// The camera's implicit aspect follows the window: the script reads 4:3 before and 2:3 after the
// resize, and the square face is drawn square in the resized window, not squeezed to half its width.
TEST(Resolution, AResizedWindowReaimsTheCameraAtItsNewAspect)
{
    const gametest::GameRun& run = kResolutionGame.Finished();
    ASSERT_TRUE(gametest::EndedCleanly(run));
    // Said to four places: 1024 / 768 = 1.3333, 400 / 600 = 0.6667.
    const std::vector<double> start = gametest::Figures(run, "aspect at the start");
    EXPECT_EQ((std::vector<double>{1.3333, 1024.0, 768.0}), start) << run.output;
    EXPECT_TRUE(gametest::Within(run, "aspect after the resize", 0, 0.6667, 0.6667));
    gametest::GamePicture picture;
    ASSERT_TRUE(picture.Load(run.Picture())) << run.output;
    ASSERT_EQ(static_cast<unsigned>(kResizedWidth), picture.width);
    ASSERT_EQ(static_cast<unsigned>(kResizedHeight), picture.height);
    const int high = WhiteRun(picture, false);
    const int wide = WhiteRun(picture, true);
    EXPECT_NEAR(kFacePixels, high, 1.5);
    EXPECT_NEAR(kFacePixels, wide, 1.5) << "the face is " << wide << " wide and " << high << " high";
}
