// The VR game (Scripts/VRGame.cs) drawn on the shared server with the engine's "split" device: the
// camera renders each eye into an eye texture of half the 1024 x 768 window, 512 x 768, which the
// script reads back after each eye, and the device mirrors both side by side onto the window, read
// back from its 60th swap. An eye keeps the camera's 60 degree vertical view, so a point (x, y) at
// depth d shows at (256 + x k / d, 384 + y k / d) of its eye with k = 384 / tan 30 = 665.108: the
// unit sprite at the origin, 5 units before the camera, is 133.02 pixels a side. Each eye stands
// half the camera's stereo separation (0.022) to its side, which moves what it sees the other way
// by 0.011 k / 5 = 1.463 pixels: the sprite's centre is at 257.46 in the left eye, 254.54 in the
// right.
#include "Runtime/Player/Games/Testing/GamePicture.h"
#include "Runtime/Player/Games/Testing/GameSuite.h"

namespace
{
using gametest::GamePicture;
using gametest::PixelNear;
using gametest::Within;

const gametest::DeclaredGame kVRGame(gametest::GameSetup("VR", "VRGame", {"--bare-scene", "--vr-device", "split"}).Drawn(60));
const gametest::Rgb kYellow{255, 255, 0};
} // namespace

TEST(VR, TheGameEndsByItsOwnQuitWithTheCameraInStereo)
{
    EXPECT_TRUE(gametest::EndedCleanly(kVRGame.Finished()));
    EXPECT_TRUE(Within(kVRGame.Finished(), "camera stereo", 0, 1, 1));
    EXPECT_TRUE(Within(kVRGame.Finished(), "camera stereo", 1, 0.0219, 0.0221));
}

// Each eye's texture is made at half the window, and its middle row holds the sprite where that
// eye sees it: the left eye from 257.46 - 66.51 = 190.95 to 323.97, pixels 191 to 323; the right
// eye from 188.03 to 321.05, pixels 188 to 320, three columns left of the left eye's.
TEST(VR, EachEyeTextureIsMadeAndDrawnFromItsOwnEye)
{
    const gametest::GameRun& run = kVRGame.Finished();
    const char* const eyes[2] = {"eye 0 texture RTEyeTextureLeft0 size", "eye 1 texture RTEyeTextureRight0 size"};
    const double expected[2][5] = {{512, 768, 191, 323, 1}, {512, 768, 188, 320, 1}};
    for (int eye = 0; eye < 2; ++eye)
    {
        const double tolerance[5] = {0, 0, 1, 1, 0};
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(Within(run, eyes[eye], i, expected[eye][i] - tolerance[i], expected[eye][i] + tolerance[i]))
                << eyes[eye] << " " << i;
    }
    const std::vector<double> left = gametest::Figures(run, eyes[0]);
    const std::vector<double> right = gametest::Figures(run, eyes[1]);
    ASSERT_GE(left.size(), 4u);
    ASSERT_GE(right.size(), 4u);
    EXPECT_EQ(3.0, left[2] - right[2]) << "the eyes see the sprite 2 x 1.463 pixels apart";
    EXPECT_EQ(3.0, left[3] - right[3]);
}

// The mirror draws the left eye on the window's left half and the right eye on its right half: the
// sprite's middle row at 384 shows yellow about each eye's centre and the background beyond its
// edges, and the column between the halves is background.
TEST(VR, TheMirrorShowsBothEyesSideBySide)
{
    GamePicture picture;
    ASSERT_TRUE(gametest::LoadShownPicture(kVRGame.Finished(), picture));
    struct Probe
    {
        const char* what;
        int x;
        gametest::Rgb expected;
    };
    const Probe probes[] = {
        {"the left eye's sprite", 257, kYellow},
        {"left of it", 185, gametest::kCameraBackground},
        {"right of it", 330, gametest::kCameraBackground},
        {"the right eye's sprite", 512 + 254, kYellow},
        {"left of it", 512 + 182, gametest::kCameraBackground},
        {"right of it", 512 + 327, gametest::kCameraBackground},
        {"between the halves", 511, gametest::kCameraBackground},
        {"between the halves", 512, gametest::kCameraBackground},
    };
    for (const Probe& probe : probes)
        EXPECT_TRUE(PixelNear(picture, probe.x, 384, probe.expected, 1)) << probe.what;
}
