#include "Runtime/Physics2D/Solver/Rope/b2Rope.h"

#include "Runtime/Physics2D/Solver/Testing/b2RecordingDraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

using namespace b2testing;

namespace
{
// A rope of the given particles and masses without gravity or damping; full stretch stiffness.
struct RopeFixture
{
    RopeFixture(std::vector<b2Vec2> points, std::vector<float> particleMasses, float k3 = 0.5f)
        : vertices(std::move(points)), masses(std::move(particleMasses))
    {
        b2RopeDef def;
        def.vertices = vertices.data();
        def.count = static_cast<int32_t>(vertices.size());
        def.masses = masses.data();
        def.damping = 0.0f;
        def.k2 = 1.0f;
        def.k3 = k3;
        rope.Initialize(&def);
    }

    // The owner's hand on a particle, between steps.
    void Move(int32_t index, const b2Vec2& position) { const_cast<b2Vec2*>(rope.GetVertices())[index] = position; }
    const b2Vec2& At(int32_t index) const { return rope.GetVertices()[index]; }

    std::vector<b2Vec2> vertices;
    std::vector<float> masses;
    b2Rope rope;
};

float TurnAt(const b2Rope& rope, int32_t i)
{
    const b2Vec2* p = rope.GetVertices();
    b2Vec2 d1 = p[i + 1] - p[i];
    b2Vec2 d2 = p[i + 2] - p[i + 1];
    return atan2f(b2Cross(d1, d2), b2Dot(d1, d2));
}
} // namespace

TEST(Rope, AStretchedSegmentIsProjectedBackByTheParticlesInverseMasses)
{
    // Rest lengths 1 and 1; the last particle is pulled out to 3, stretching segment 1 to 2.
    RopeFixture free({b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f), b2Vec2(2.0f, 0.0f)}, {1.0f, 1.0f, 1.0f});
    free.Move(2, b2Vec2(3.0f, 0.0f));
    free.rope.SolveStretch();
    EXPECT_EQ(b2Vec2(0.0f, 0.0f), free.At(0)) << "segment 0 was at rest";
    EXPECT_EQ(b2Vec2(1.5f, 0.0f), free.At(1));
    EXPECT_EQ(b2Vec2(2.5f, 0.0f), free.At(2));

    // The segment's first particle fixed: the second moves the whole way.
    RopeFixture pinned({b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f), b2Vec2(2.0f, 0.0f)}, {1.0f, 0.0f, 1.0f});
    pinned.Move(2, b2Vec2(3.0f, 0.0f));
    pinned.rope.SolveStretch();
    EXPECT_EQ(b2Vec2(1.0f, 0.0f), pinned.At(1));
    EXPECT_EQ(b2Vec2(2.0f, 0.0f), pinned.At(2));

    // Two fixed neighbours: their segment is skipped.
    RopeFixture fixedPair({b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f), b2Vec2(2.0f, 0.0f)}, {1.0f, 0.0f, -1.0f});
    fixedPair.Move(2, b2Vec2(3.0f, 0.0f));
    fixedPair.rope.SolveStretch();
    EXPECT_EQ(b2Vec2(3.0f, 0.0f), fixedPair.At(2));
}

TEST(Rope, ABendErrorJustOverPiIsTakenTheShortWayRound)
{
    // Straight (turn 0) with a rest turn of −π − 0.1: the error π + 0.1 wraps to −π + 0.1, so the
    // middle particle is pushed down (a turn to the left would push it up).
    RopeFixture fixture({b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f), b2Vec2(2.0f, 0.0f)}, {1.0f, 1.0f, 1.0f});
    fixture.rope.SetAngle(-b2_pi - 0.1f);
    fixture.rope.SolveBend();
    EXPECT_LT(fixture.At(1).y, 0.0f);
    EXPECT_GT(fixture.At(0).y, 0.0f);
    EXPECT_GT(fixture.At(2).y, 0.0f);

    // A rest turn of −π + 0.1 needs no wrap: the same push the other way.
    RopeFixture direct({b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f), b2Vec2(2.0f, 0.0f)}, {1.0f, 1.0f, 1.0f});
    direct.rope.SetAngle(-b2_pi + 0.1f);
    direct.rope.SolveBend();
    EXPECT_GT(direct.At(1).y, 0.0f);
}

TEST(Rope, ARestAngleThatIsNotANumberOrFarOutStillEndsTheBendStep)
{
    const float restAngles[] = {INFINITY, -INFINITY, NAN, 1e30f, -3e9f};
    for (float rest : restAngles)
    {
        RopeFixture fixture({b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.5f), b2Vec2(2.0f, 0.0f)}, {1.0f, 1.0f, 1.0f});
        fixture.rope.SetAngle(rest);
        fixture.rope.SolveBend();
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(fixture.At(i).IsValid()) << rest << " particle " << i;
        if (!std::isfinite(rest))
        {
            EXPECT_EQ(b2Vec2(1.0f, 0.5f), fixture.At(1)) << rest;
        }
    }
}

TEST(Rope, ARestAngleOfZeroStraightensTheRopeOverTime)
{
    RopeFixture fixture({b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.5f), b2Vec2(2.0f, 0.0f), b2Vec2(3.0f, 0.5f)},
                        {1.0f, 1.0f, 1.0f, 1.0f});
    float before = fabsf(TurnAt(fixture.rope, 0)) + fabsf(TurnAt(fixture.rope, 1));
    ASSERT_GT(before, 1.0f);
    fixture.rope.SetAngle(0.0f);
    for (int32_t i = 0; i < 200; ++i)
        fixture.rope.Step(1.0f / 60.0f, 4);
    float after = fabsf(TurnAt(fixture.rope, 0)) + fabsf(TurnAt(fixture.rope, 1));
    EXPECT_LT(after, 0.05f);
    // The segments keep their rest lengths while straightening.
    EXPECT_NEAR(sqrtf(1.25f), (fixture.At(1) - fixture.At(0)).Length(), 1e-3f);
}

TEST(Rope, StepMovesFreeParticlesUnderGravityAndLeavesFixedOnesAlone)
{
    std::vector<b2Vec2> vertices = {b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f), b2Vec2(2.0f, 0.0f)};
    std::vector<float> masses = {0.0f, 1.0f, 1.0f};
    b2RopeDef def;
    def.vertices = vertices.data();
    def.count = 3;
    def.masses = masses.data();
    def.gravity.Set(0.0f, -10.0f);
    def.damping = 0.5f;
    def.k2 = 1.0f;
    def.k3 = 0.1f;
    b2Rope rope;
    rope.Initialize(&def);

    // h = 0: nothing at all, no division by zero.
    rope.Step(0.0f, 2);
    EXPECT_EQ(b2Vec2(2.0f, 0.0f), rope.GetVertices()[2]);

    // One step without constraint passes: v = h·g·exp(−h·damping), x += h·v.
    rope.Step(0.1f, 0);
    float v = (0.1f * -10.0f) * expf(-0.1f * 0.5f);
    EXPECT_FLOAT_EQ(0.1f * v, rope.GetVertices()[2].y);
    EXPECT_EQ(b2Vec2(0.0f, 0.0f), rope.GetVertices()[0]);

    // The constraints keep the hanging rope within its lengths of the fixed end.
    for (int32_t i = 0; i < 300; ++i)
        rope.Step(1.0f / 60.0f, 8);
    EXPECT_EQ(b2Vec2(0.0f, 0.0f), rope.GetVertices()[0]);
    EXPECT_NEAR(1.0f, (rope.GetVertices()[1] - rope.GetVertices()[0]).Length(), 0.01f);
    EXPECT_LT(rope.GetVertices()[2].y, -1.0f);
}

TEST(Rope, DrawIssuesOneSegmentPerNeighbourPair)
{
    RopeFixture fixture(
        {b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f), b2Vec2(2.0f, 1.0f), b2Vec2(3.0f, 1.0f), b2Vec2(4.0f, 0.0f)},
        {1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
    RecordingDraw draw;
    fixture.rope.Draw(&draw);
    ASSERT_EQ("SSSS", draw.Letters());
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(fixture.vertices[i], draw.calls[i].points[0]);
        EXPECT_EQ(fixture.vertices[i + 1], draw.calls[i].points[1]);
        EXPECT_TRUE(SameColor(b2Color(0.4f, 0.5f, 0.7f), draw.calls[i].color));
    }
}

TEST(Rope, FewerThanThreeParticlesLeaveTheRopeEmpty)
{
    std::vector<b2Vec2> vertices = {b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f), b2Vec2(2.0f, 0.0f)};
    std::vector<float> masses = {1.0f, 1.0f, 1.0f};
    for (int32_t count : {2, 1, 0, -5})
    {
        b2RopeDef def;
        def.vertices = vertices.data();
        def.count = count;
        def.masses = masses.data();
        b2Rope rope;
        rope.Initialize(&def);
        EXPECT_EQ(0, rope.GetVertexCount()) << count;
        EXPECT_EQ(nullptr, rope.GetVertices()) << count;
        rope.Step(0.1f, 3);
        rope.SetAngle(1.0f);
        RecordingDraw draw;
        rope.Draw(&draw);
        EXPECT_TRUE(draw.calls.empty()) << count;
    }
}

TEST(Rope, ASecondInitializeFreesTheFirstArrays)
{
    RopeFixture fixture({b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f), b2Vec2(2.0f, 0.0f)}, {1.0f, 1.0f, 1.0f});
    const b2Vec2* first = fixture.rope.GetVertices();
    b2RopeDef def;
    def.vertices = fixture.vertices.data();
    def.count = 3;
    def.masses = fixture.masses.data();
    fixture.rope.Initialize(&def);
    ASSERT_EQ(3, fixture.rope.GetVertexCount());
    EXPECT_EQ(b2Vec2(2.0f, 0.0f), fixture.At(2));
#if defined(__SANITIZE_ADDRESS__)
    // Under the address sanitizer a freed block stays poisoned for a while: the first positions
    // went back to the allocator rather than being dropped.
    EXPECT_TRUE(__asan_address_is_poisoned(first));
#else
    (void)first;
#endif
    // An empty definition frees the arrays too, and the rope stays usable.
    def.count = 2;
    fixture.rope.Initialize(&def);
    EXPECT_EQ(0, fixture.rope.GetVertexCount());
    EXPECT_EQ(nullptr, fixture.rope.GetVertices());
}
