// Velocity sampling: the early answers, the pattern's clamps and candidate counts, the list limits,
// the disc weights, touching walls, walls seen from behind and the obstacle slices.
#include "Runtime/Navigation/NavMesh/Crowd/AvoidanceSampler.h"

#include "Runtime/Navigation/NavMesh/Testing/NavMeshTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
AvoidancePreset DefaultPreset()
{
    return AvoidancePreset{0.7f, 0.2f, 0.1f, 2.0f, 7, 3, 3, 0};
}

// Big enough for the stack of a test thread, but kept on the heap like a worker's scratch.
std::unique_ptr<AvoidanceSampler> NewSampler()
{
    return std::make_unique<AvoidanceSampler>();
}

TEST(AvoidanceSamplerTest, EarlyAnswersScoreNothing)
{
    std::unique_ptr<AvoidanceSampler> sampler = NewSampler();
    const Vector3f desired(1.0f, 0.5f, 2.0f);
    Vector3f chosen(9.0f, 9.0f, 9.0f);

    sampler->Begin(Vector3f(0, 0, 0), 0.5f, 2.0f);
    EXPECT_EQ(sampler->ChooseVelocity(Vector3f(0, 0, 0), desired, 0.5f, 2.0f, 3.0f, &chosen, 2.0f, DefaultPreset()), 0);
    EXPECT_EQ(chosen, desired) << "nothing to avoid: the desired velocity, y included";

    sampler->AddDisc(Vector3f(5, 0, 0), 0.5f, 0.5f, Vector3f(0, 0, 0));
    EXPECT_EQ(sampler->ChooseVelocity(Vector3f(0, 0, 0), desired, 0.5f, 2.0f, 3.0f, &chosen, 0.0f, DefaultPreset()), 0);
    EXPECT_EQ(chosen, desired) << "horizon 0";

    EXPECT_EQ(sampler->ChooseVelocity(Vector3f(0, 0, 0), desired, 0.5f, 2.0f, 0.0f, &chosen, 2.0f, DefaultPreset()), 0);
    EXPECT_EQ(chosen, Vector3f(0, 0, 0)) << "speed limit 0";

    AvoidancePreset flat = DefaultPreset();
    flat.refineDepth = 0;
    const Vector3f heading(2.0f, 0.0f, 1.0f);
    EXPECT_EQ(sampler->ChooseVelocity(Vector3f(0, 0, 0), heading, 0.5f, 2.0f, 3.0f, &chosen, 2.0f, flat), 0);
    EXPECT_FLOAT_EQ(chosen.x, 0.7f * 2.0f + 0.04f * 1.0f);
    EXPECT_FLOAT_EQ(chosen.z, 0.7f * 1.0f - 0.04f * 2.0f);
    EXPECT_EQ(chosen.y, 0.0f);
}

TEST(AvoidanceSamplerTest, PatternCountsFollowTheClampedPreset)
{
    const struct
    {
        uint8_t directions, rings, depth;
        int32_t scored;
    } cases[] = {
        {7, 3, 3, 66}, {5, 2, 1, 11}, {5, 2, 2, 22}, {7, 2, 3, 45}, {0, 0, 2, 4}, {9, 5, 1, 22}, {255, 255, 2, 44},
    };
    std::unique_ptr<AvoidanceSampler> sampler = NewSampler();
    for (const auto& c : cases)
    {
        sampler->Begin(Vector3f(0, 0, 0), 0.5f, 2.0f);
        sampler->AddDisc(Vector3f(50, 0, 50), 0.5f, 0.5f, Vector3f(0, 0, 0));
        AvoidancePreset preset = DefaultPreset();
        preset.directionCount = c.directions;
        preset.ringCount = c.rings;
        preset.refineDepth = c.depth;
        Vector3f chosen;
        // A slow desired velocity keeps every candidate below the speed limit.
        EXPECT_EQ(sampler->ChooseVelocity(Vector3f(0, 0, 0), Vector3f(0.2f, 0, 0), 0.5f, 2.0f, 1.0f, &chosen, 2.0f, preset),
                  c.scored)
            << int(c.directions) << " " << int(c.rings) << " " << int(c.depth);
    }
}

TEST(AvoidanceSamplerTest, CandidatesAboveTheLimitAreSkippedButTheDesiredIsScored)
{
    std::unique_ptr<AvoidanceSampler> sampler = NewSampler();
    sampler->Begin(Vector3f(0, 0, 0), 0.5f, 2.0f);
    sampler->AddDisc(Vector3f(50, 0, 50), 0.5f, 0.5f, Vector3f(0, 0, 0));
    // Bias 0: the centre is the small side turn of the desired velocity and the spread the whole
    // limit, so the outer ring (radius 1) lies beyond it.
    AvoidancePreset preset = DefaultPreset();
    preset.sampleBias = 0.0f;
    preset.directionCount = 4;
    preset.ringCount = 1;
    preset.refineDepth = 1;
    Vector3f chosen;
    const int32_t scored =
        sampler->ChooseVelocity(Vector3f(0, 0, 0), Vector3f(5.0f, 0, 0), 0.5f, 2.0f, 1.0f, &chosen, 2.0f, preset);
    EXPECT_EQ(scored, 2) << "the desired velocity (over the limit) and the pattern's centre point";
}

TEST(AvoidanceSamplerTest, ListsRefuseTheHundredAndFifthEntry)
{
    std::unique_ptr<AvoidanceSampler> sampler = NewSampler();
    sampler->Begin(Vector3f(0, 0, 0), 0.5f, 2.0f);
    for (int i = 0; i < 105; ++i)
    {
        sampler->AddDisc(Vector3f(float(i), 0, 10), 0.5f, 0.5f, Vector3f(0, 0, 0));
        sampler->AddWall(Vector3f(float(i) + 1.0f, 0, -5), Vector3f(float(i), 0, -5));
    }
    EXPECT_EQ(sampler->GetDiscCount(), 104);
    EXPECT_EQ(sampler->GetWallCount(), 104);
    EXPECT_EQ(sampler->GetDisc(103).x, 103.0f);
    // A horizontal capsule slice gives two discs and a rectangle; only the rectangle still fits.
    CrowdObstacleRecord capsule{};
    capsule.position = Vector3f(0, 1, 5);
    sampler->AddCapsuleObstacle(capsule, Vector3f(0.5f, 2.0f, 0.5f), Vector3f(1, 0, 0), Vector3f(0, 0, 0));
    EXPECT_EQ(sampler->GetDiscCount(), 104);
    EXPECT_EQ(sampler->GetRectCount(), 1);

    sampler->Begin(Vector3f(0, 0, 0), 0.5f, 2.0f);
    EXPECT_EQ(sampler->GetDiscCount(), 0);
    EXPECT_EQ(sampler->GetWallCount(), 0);
    EXPECT_EQ(sampler->GetRectCount(), 0);
}

TEST(AvoidanceSamplerTest, DiscWeightSharesTheRelativeVelocity)
{
    // Candidate (1, 0) from rest towards a disc 2 away of combined radius 1 that moves at (1, 0):
    // weight 0 meets it after 1 s, 0.5 after 2 s, 1 never (within the horizon of 4 s). Only the
    // impact term counts here.
    const struct
    {
        float weight, expectedTime;
    } cases[] = {{0.0f, 1.0f}, {0.5f, 2.0f}, {1.0f, 4.0f}};
    AvoidancePreset preset = DefaultPreset();
    preset.desiredVelocityWeight = 0.0f;
    preset.currentVelocityWeight = 0.0f;
    std::unique_ptr<AvoidanceSampler> sampler = NewSampler();
    for (const auto& c : cases)
    {
        sampler->Begin(Vector3f(0, 0, 0), 0.5f, 2.0f);
        sampler->AddDisc(Vector3f(2, 0, 0), 0.5f, c.weight, Vector3f(1, 0, 0));
        sampler->PrepareScoring(Vector3f(1, 0, 0), 0.5f, 2.0f, 1.0f, 4.0f, preset);
        EXPECT_FLOAT_EQ(sampler->ScoreCandidate(1, 0, 0, 0, 0, 0, 1, 0), 2.0f / (0.1f + c.expectedTime / 4.0f)) << c.weight;
    }

    // Already overlapping: entry -0.5 s, exit 1.5 s give -2 * -0.5 / 1.5.
    sampler->Begin(Vector3f(0, 0, 0), 0.5f, 2.0f);
    sampler->AddDisc(Vector3f(0.5f, 0, 0), 0.5f, 1.0f, Vector3f(0, 0, 0));
    sampler->PrepareScoring(Vector3f(1, 0, 0), 0.5f, 2.0f, 1.0f, 4.0f, preset);
    EXPECT_FLOAT_EQ(sampler->ScoreCandidate(1, 0, 0, 0, 0, 0, 1, 0), 2.0f / (0.1f + (2.0f * 0.5f / 1.5f) / 4.0f));
}

TEST(AvoidanceSamplerTest, WallsTouchingFacingAndFromBehind)
{
    AvoidancePreset preset = DefaultPreset();
    preset.desiredVelocityWeight = 0.0f;
    preset.currentVelocityWeight = 0.0f;
    std::unique_ptr<AvoidanceSampler> sampler = NewSampler();

    // A wall along x at z = 0.03 that the agent touches; its front side faces -z.
    sampler->Begin(Vector3f(0, 0, 0), 0.5f, 2.0f);
    sampler->AddWall(Vector3f(-2, 0, 0.03f), Vector3f(2, 0, 0.03f));
    ASSERT_EQ(sampler->GetWallCount(), 1);
    EXPECT_EQ(sampler->GetWall(0).touching, 1);
    EXPECT_EQ(sampler->GetWall(0).timeScale, 0.5f);
    sampler->PrepareScoring(Vector3f(0, 0, 1), 0.5f, 2.0f, 1.0f, 2.0f, preset);
    EXPECT_FLOAT_EQ(sampler->ScoreCandidate(0, 1, 0, 0, 0, 0, 0, 1), 2.0f / 0.1f) << "into the wall";
    EXPECT_FLOAT_EQ(sampler->ScoreCandidate(0, -1, 0, 0, 0, 0, 0, 1), 2.0f / 1.1f) << "away from it";

    // Not touching: a wall 1 ahead counts as 2 away; seen from behind it is dropped.
    sampler->Begin(Vector3f(0, 0, 0), 0.5f, 2.0f);
    sampler->AddWall(Vector3f(2, 0, 1), Vector3f(-2, 0, 1));
    EXPECT_EQ(sampler->GetWallCount(), 0) << "from behind";
    sampler->AddWall(Vector3f(-2, 0, 1), Vector3f(2, 0, 1));
    ASSERT_EQ(sampler->GetWallCount(), 1);
    EXPECT_EQ(sampler->GetWall(0).touching, 0);
    sampler->PrepareScoring(Vector3f(0, 0, 1), 0.5f, 2.0f, 1.0f, 4.0f, preset);
    EXPECT_FLOAT_EQ(sampler->ScoreCandidate(0, 1, 0, 0, 0, 0, 0, 1), 2.0f / (0.1f + 2.0f / 4.0f));
}

TEST(AvoidanceSamplerTest, ObstacleSlicesAddOnlyWhatFacesTheAgent)
{
    std::unique_ptr<AvoidanceSampler> sampler = NewSampler();
    CrowdObstacleRecord box{};
    box.position = Vector3f(3, 0, 0);
    sampler->Begin(Vector3f(0, 0, 0), 0.5f, 2.0f);
    sampler->AddBoxObstacle(box, Vector3f(1, 1, 1), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(0.5f, 0, 0));
    // The side at x = 2 faces the agent: one rectangle along it and a disc on each of its corners.
    ASSERT_EQ(sampler->GetRectCount(), 1);
    EXPECT_EQ(sampler->GetRect(0).px, 2.0f);
    EXPECT_EQ(sampler->GetRect(0).qx, 2.0f);
    EXPECT_EQ(sampler->GetRect(0).halfWidth, 0.5f);
    EXPECT_EQ(sampler->GetRect(0).velocityX, 0.5f);
    ASSERT_EQ(sampler->GetDiscCount(), 2);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(sampler->GetDisc(i).x, 2.0f);
        EXPECT_EQ(sampler->GetDisc(i).radius, 0.5f);
        EXPECT_EQ(sampler->GetDisc(i).weight, 1.0f);
    }

    // Above the agent's band nothing is added.
    box.position = Vector3f(3, 5, 0);
    sampler->Begin(Vector3f(0, 0, 0), 0.5f, 2.0f);
    sampler->AddBoxObstacle(box, Vector3f(1, 1, 1), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 0));
    CrowdObstacleRecord capsule{};
    capsule.position = Vector3f(3, 8, 0);
    sampler->AddCapsuleObstacle(capsule, Vector3f(0.5f, 1.0f, 0.5f), Vector3f(0, 1, 0), Vector3f(0, 0, 0));
    EXPECT_EQ(sampler->GetRectCount() + sampler->GetDiscCount(), 0);

    // A lying capsule: its two ends as discs and a rectangle between them, radius plus the agent's.
    capsule.position = Vector3f(0, 1, 4);
    sampler->AddCapsuleObstacle(capsule, Vector3f(0.5f, 2.0f, 0.5f), Vector3f(1, 0, 0), Vector3f(0, 0, 0));
    ASSERT_EQ(sampler->GetDiscCount(), 2);
    ASSERT_EQ(sampler->GetRectCount(), 1);
    EXPECT_FLOAT_EQ(sampler->GetDisc(0).radius, 1.0f);
    EXPECT_FLOAT_EQ(sampler->GetRect(0).halfWidth, 1.0f);
    EXPECT_FLOAT_EQ(sampler->GetRect(0).qx - sampler->GetRect(0).px, 3.0f);
}

// Earliest time at which a point moving with (vx, vz) from the origin comes within radius of
// (sx, sz); infinity when never.
float ContactTime(float sx, float sz, float radius, float vx, float vz)
{
    const float a = vx * vx + vz * vz, b = vx * sx + vz * sz, c = sx * sx + sz * sz - radius * radius;
    const float disc = b * b - a * c;
    if (a == 0.0f || disc < 0.0f || b + std::sqrt(disc) < 0.0f)
        return INFINITY;
    return (b - std::sqrt(disc)) / a;
}

TEST(AvoidanceSamplerTest, ChoosesAVelocityThatMeetsNothingWithinTheHorizon)
{
    // Head-on, sharing the avoidance: the desired velocity meets the other after 1 s, the chosen
    // one not within the horizon of 2 s.
    std::unique_ptr<AvoidanceSampler> sampler = NewSampler();
    sampler->Begin(Vector3f(0, 0, 0), 0.5f, 2.0f);
    sampler->AddDisc(Vector3f(2, 0, 0), 0.5f, 0.5f, Vector3f(-1, 0, 0));
    Vector3f chosen;
    EXPECT_GT(sampler->ChooseVelocity(Vector3f(1, 0, 0), Vector3f(1, 0, 0), 0.5f, 2.0f, 1.0f, &chosen, 2.0f, DefaultPreset()), 0);
    const float shared = 0.5f * 1.0f + 0.5f * -1.0f;
    EXPECT_FLOAT_EQ(ContactTime(2, 0, 1, 1.0f - shared, 0), 1.0f);
    EXPECT_GE(ContactTime(2, 0, 1, chosen.x - shared, chosen.z), 2.0f) << chosen.x << " " << chosen.z;
    EXPECT_GT(chosen.x, 0.0f) << "still heading on";
}
} // namespace
