// The real-time GI game (Scripts/RealtimeGIGame.cs) on the sample's real-time GI scene at an
// indirect scale of 0.005, drawn on the shared server and read back from the window the player
// showed at its 90th swap.
#include "Runtime/Player/Games/Testing/GamePicture.h"
#include "Runtime/Player/Games/Testing/GameSuite.h"

namespace
{
const gametest::DeclaredGame kRealtimeGIGame(
    gametest::GameSetup("RealtimeGI", "RealtimeGIGame", {"--realtime-gi-scene", "--realtime-gi-indirect-scale", "0.005"})
        .Drawn(90));
} // namespace

// The pixel (800, 298) shows the white ground right of the cube on its near half, clear of the
// cube's shadow (the sun falls away from the camera). The sun gives it N.L sin 60 = 0.866025 of its
// white. The GI system's light there is the sun's irradiance on the ground (nothing else bounces
// onto a flat ground, and there is no sky) times the indirect scale, 0.005 * 0.866025 = 0.00433013,
// which the runtime stores for a gamma-space player as RGBM of its gamma value 0.00433013^(1/2.2)
// = 0.0842718: the smallest multiplier alpha ceil((0.0842718 / 5)^2.2 * 255) = 1, decoded as
// 5 * (1 / 255)^(1/2.2) = 0.402799, and the level round(0.0842718 / 0.402799 * 255) = 53, which the
// lightmap shader decodes to 53 / 255 * 0.402799 = 0.0837190 and adds to the sun's: 255 * (0.866025
// + 0.0837190) = 242.2, against the sun's 220.8 alone.
TEST(RealtimeGI, TheGroundTakesItsIndirectLightFromTheRealtimeLightmap)
{
    gametest::GamePicture picture;
    ASSERT_TRUE(gametest::LoadShownPicture(kRealtimeGIGame.Finished(), picture));
    EXPECT_TRUE(gametest::PixelNear(picture, 800, 298, {242, 242, 242}, 2));
}
