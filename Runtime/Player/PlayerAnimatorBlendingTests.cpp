// The Animator's blending as a game's author sees it: the built player, headless, plays a sample
// game folder whose Animators play a muscle clip on a humanoid, an additive layer over a generic
// clip, or a looping clip with loop blending, and the sample's script says where their parts stand
// on fixed 1/60 s frames, with how far through their states the layers are. The expected places
// are worked out from the clips' keys (SampleDataFolder.h) and the states' times the script says.
#include "Runtime/Player/Testing/PlayerRuns.h"
#include "Runtime/Player/Testing/SampleGameFolders.h"
#include "Tools/SampleDataFolder/SampleDataFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using playertest::PlayGame;
using playertest::PlayerRunOptions;

namespace
{
struct Vector
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// The numbers of every line that starts with the prefix, in the order the format reads them.
std::vector<std::vector<float>> LinesNumbers(const std::string& output, const std::string& prefix, const char* format,
                                             int count)
{
    std::vector<std::vector<float>> lines;
    for (size_t at = output.find(prefix); at != std::string::npos; at = output.find(prefix, at + 1))
    {
        std::vector<float> n(8, 0.0f);
        if (sscanf(output.c_str() + at + prefix.size(), format, &n[0], &n[1], &n[2], &n[3], &n[4], &n[5], &n[6], &n[7]) ==
            count)
            lines.push_back(std::vector<float>(n.begin(), n.begin() + count));
    }
    return lines;
}

// The sample game written with the fixture's switch, played to its end: the numbers of the lines
// its script said with the prefix (none, with the failure reported, when the game did not end well).
std::vector<std::vector<float>> PlayAndRead(const char* fixture, const std::string& prefix, const char* format, int count)
{
    const std::string game = MakeSampleGameWith({fixture});
    if (game.empty())
    {
        ADD_FAILURE() << "no game folder for " << fixture;
        return {};
    }
    const ChildProcessResult run = PlayGame(game, PlayerRunOptions());
    if (!run.exited || run.exitStatus != 0)
    {
        ADD_FAILURE() << fixture << " ended badly\n" << run.standardOutput << run.standardError;
        return {};
    }
    const std::vector<std::vector<float>> lines = LinesNumbers(run.standardOutput, prefix, format, count);
    if (lines.empty())
        ADD_FAILURE() << "no line \"" << prefix << "\" in\n" << run.standardOutput;
    return lines;
}

float Degrees(const Vector& a, const Vector& b)
{
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z;
    return std::acos(std::fmin(1.0f, dot)) * 180.0f / 3.14159265f;
}

// "HumanoidRig" plays "SampleWave": "Left Arm Down-Up" holds 0.1, then 0.4. A muscle value is the
// angle from the muscle's zero over the limit on its side, 100 degrees up for the upper arm, and the
// arm's other muscles stay 0, so between the plateaus the arm turns up by (0.4 - 0.1) x 100 = 30
// degrees about the one axis that muscle turns it about. "RootT.y" holds 1: the body's centre of
// mass stands one human scale above the rig's feet, and so do the hips, near it (a clip without the
// curve would leave the body's centre at the feet and the hips below them).
TEST(PlayerAnimatorBlending, AHumanoidsControllerTurnsItsArmByTheMuscleClipsValueAndStandsItsBody)
{
    const std::vector<std::vector<float>> lines = PlayAndRead(
        "--humanoid", "Sample game: humanoid frame ",
        "%f state time %f left arm (%f, %f, %f) body (%*f, %f, %*f) human scale %f hips (%*f, %f, %*f)", 8);
    ASSERT_EQ(2u, lines.size());
    const float length = kSampleWaveSeconds;
    const float low = lines[0][1] * length;
    const float high = lines[1][1] * length;
    ASSERT_LT(low, kSampleWaveRiseStart) << "the first line lies on the first plateau";
    ASSERT_GT(high, kSampleWaveRiseEnd) << "the second on the second";
    const Vector lowArm{lines[0][2], lines[0][3], lines[0][4]};
    const Vector highArm{lines[1][2], lines[1][3], lines[1][4]};
    const float turn = (kSampleWaveArmTo - kSampleWaveArmFrom) * 100.0f;
    EXPECT_NEAR(turn, Degrees(lowArm, highArm), 0.05f);
    EXPECT_GT(highArm.y, lowArm.y + 0.4f) << "up, as the muscle's name says";
    for (const std::vector<float>& line : lines)
    {
        const float scale = line[6];
        EXPECT_GT(scale, 0.5f);
        EXPECT_NEAR(kSampleWaveBodyHeight * scale, line[5], 1e-4f) << "the body";
        EXPECT_NEAR(kSampleWaveBodyHeight * scale, line[7], 0.1f) << "the hips stand with the body";
    }
}

// "AnimatedRig" plays "SampleRise" on its base layer (the cube up from (-1.75, -1, 0) a unit a second)
// and "SampleNudge" additively over it (the cube from (-1.75, 5, 0) to (-0.75, 5, 0) in a second):
// the layer adds the nudge's difference from its start, its reference pose, (t, 0, 0) at t seconds.
// Added whole, the nudge would put the cube near (-3.5, 4.5, 0).
TEST(PlayerAnimatorBlending, AnAdditiveLayerAddsTheClipsDifferenceFromItsReferencePose)
{
    const std::vector<std::vector<float>> lines =
        PlayAndRead("--additive-layer", "Sample game: blend frame ", "%f state times %f %f cube at (%f, %f, %f)", 6);
    ASSERT_EQ(1u, lines.size());
    const std::vector<float>& line = lines[0];
    const float rise = line[1] * 2.0f;
    const float nudge = line[2] * kSampleNudgeSeconds;
    ASSERT_LT(nudge, kSampleNudgeSeconds) << "the nudge still moves";
    EXPECT_NEAR(rise, nudge, 1e-4f) << "both layers run on one clock";
    EXPECT_NEAR(kAnimatedCubeStart[0] + (kSampleNudgeEnd[0] - kSampleNudgeStart[0]) * nudge / kSampleNudgeSeconds, line[3], 1e-4f);
    EXPECT_NEAR(kAnimatedCubeStart[1] + rise, line[4], 1e-4f);
    EXPECT_NEAR(0.0f, line[5], 1e-4f);
}

// "AnimatedRig" plays "SampleSway", looping with loop blending: the cube's x runs 0, 1, 0.5 at the
// loop's start, middle and end. The blend adds the share u of the loop played times the start's
// difference from the end, -0.5 u: x = 1.5 u up to the middle and 1.5 - 1.5 u after it, so that the
// last frame (where the clip alone stands near 0.5) comes back to the start's 0.
TEST(PlayerAnimatorBlending, ALoopBlendedClipsLastFrameMeetsItsFirst)
{
    const std::vector<std::vector<float>> lines =
        PlayAndRead("--loop-blend", "Sample game: blend frame ", "%f state times %f cube at (%f, %f, %f)", 5);
    ASSERT_EQ(4u, lines.size());
    for (const std::vector<float>& line : lines)
    {
        const float u = line[1] - std::floor(line[1]);
        const float expected = u <= 0.5f ? 1.5f * u : 1.5f - 1.5f * u;
        EXPECT_NEAR(expected, line[2], 1e-4f) << "at the loop's share " << u;
        EXPECT_NEAR(-1.0f, line[3], 1e-4f);
    }
    const std::vector<float>& last = lines.back();
    ASSERT_GT(last[1] - std::floor(last[1]), 1.0f - 2.0f / 60.0f) << "the loop's last frame";
    EXPECT_NEAR(kSampleSwayX[0], last[2], 1.5f * 2.0f / 60.0f) << "the end meets the start";
}
} // namespace
