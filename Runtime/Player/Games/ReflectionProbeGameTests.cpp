// The reflection probe game (Scripts/ReflectionProbeGame.cs) on the bare scene with the sample's
// deferred shaders, drawn on the shared server: a shiny black sphere at the origin inside a
// realtime probe that renders every frame, a red wall behind the camera that only the probe sees,
// and a second probe that a script asks to render once.
#include "Runtime/Player/Games/Testing/GamePicture.h"
#include "Runtime/Player/Games/Testing/GameSuite.h"

#include <string>
#include <vector>

namespace
{
const gametest::DeclaredGame kReflectionProbeGame(
    gametest::GameSetup("ReflectionProbes", "ReflectionProbeGame", {"--bare-scene", "--deferred-shading"}).Drawn(30));

// The window's middle column, from its lower left: the camera's 60 degree field of view puts 665.1
// pixels on a unit of tangent (384 / tan 30). A point of the sphere (radius 1, 5 units before the
// camera) whose normal turns a from -z lies sin a / (5 - cos a) of a tangent off the middle, and
// the view ray that meets it, turned b = atan of that, leaves it reflected 2a + b from -z.
// - The middle (a = 0): straight back at the wall, which fills 67 degrees about -z (20 units to its
//   edge at 8.5 units from the probe).
// - a = 15 degrees, 40 pixels right: 2a + b = 33.5 degrees, still the wall.
// - a = 50 degrees, 117 pixels right: 2a + b = 110 degrees, away from the wall into the probe's
//   green; the silhouette lies at 136 pixels (tan asin 0.2).
// - 200 pixels right: off the sphere, the camera's own background.
constexpr int kSphereMiddleX = 512;
constexpr int kSphereMiddleY = 384;
constexpr int kWallTooX = kSphereMiddleX + 40;
constexpr int kSideX = kSphereMiddleX + 117;
constexpr int kOffTheSphereX = kSphereMiddleX + 200;
// The sphere's albedo is black, so its light target holds no light, and the white specular colour
// takes the reflection whole: a channel of 1 reaches the 8-bit light target as 2^-1, stored as
// 128 / 255, and the final pass shows -log2(128 / 255) = 0.9944 of it, 253.6 of 255; a channel of 0
// stays 0.
constexpr int kReflectedFullChannel = 254;
constexpr int kReflectedTolerance = 1;
} // namespace

// The sphere's middle shows the wall that only the probe sees, its side the probe's own clear
// colour: the probe rendered the scene from the sphere's centre in the player, and the deferred
// reflections drew what it rendered.
TEST(ReflectionProbes, ARealtimeProbeShowsTheWallBehindTheCameraOnTheShinySphere)
{
    gametest::GamePicture picture;
    ASSERT_TRUE(gametest::LoadShownPicture(kReflectionProbeGame.Finished(), picture));
    const gametest::Rgb red{kReflectedFullChannel, 0, 0};
    const gametest::Rgb green{0, kReflectedFullChannel, 0};
    EXPECT_TRUE(gametest::PixelNear(picture, kSphereMiddleX, kSphereMiddleY, red, kReflectedTolerance)) << "the sphere's middle";
    EXPECT_TRUE(gametest::PixelNear(picture, kWallTooX, kSphereMiddleY, red, kReflectedTolerance)) << "15 degrees right";
    EXPECT_TRUE(gametest::PixelNear(picture, kSphereMiddleX, kSphereMiddleY + 40, red, kReflectedTolerance)) << "15 degrees up";
    EXPECT_TRUE(gametest::PixelNear(picture, kSideX, kSphereMiddleY, green, kReflectedTolerance)) << "50 degrees right";
    EXPECT_TRUE(gametest::PixelNear(picture, kSphereMiddleX - 117, kSphereMiddleY, green, kReflectedTolerance)) << "50 degrees left";
    EXPECT_TRUE(gametest::PixelNear(picture, kOffTheSphereX, kSphereMiddleY, gametest::kCameraBackground, 1)) << "off it";
}

// RenderProbe's id is the frame of the request; all faces at once take three of the registry's time
// slices, one a frame after the cameras: faces, then the two convolutions, the last of which
// publishes the render in the request's second frame after, so that the script sees it finished
// in the third. The every-frame probe has no texture before the first frame's cameras, and its own
// render texture by the request.
TEST(ReflectionProbes, AScriptedRenderFinishesInTheThirdFrameAfterItsRequest)
{
    ASSERT_TRUE(kReflectionProbeGame.WaitUntilSaid("scripted probe finished")) << kReflectionProbeGame.OutputSoFar();
    const gametest::GameRun& run = kReflectionProbeGame.Finished();
    ASSERT_TRUE(gametest::EndedCleanly(run));
    const std::vector<double> render = gametest::Figures(run, "scripted probe render");
    ASSERT_EQ(3u, render.size()) << run.output;
    EXPECT_EQ(render[0], render[1]) << "the id is the request's frame";
    EXPECT_EQ(render[1] + 3.0, render[2]);
    EXPECT_EQ(1, gametest::CountSaid(run, "scripted probe finished"));
    EXPECT_EQ(1, gametest::CountSaid(run, "realtime probe texture at start none"));
    EXPECT_EQ(1, gametest::CountSaid(run, "realtime probe texture at the ask 128"));
}
