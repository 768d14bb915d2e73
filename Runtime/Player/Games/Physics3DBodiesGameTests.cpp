// The bodies without colliders game (Scripts/Physics3DBodiesGame.cs) played headless: rigid bodies
// without colliders, or whose colliders come later or go, stepped one fixed step of 0.02 s a frame
// under the default gravity of 9.81 down.
//
// The kit steps semi-implicitly in single precision: each step adds g dt to the speed and then
// moves by the new speed, so after n steps from rest a body has fallen g dt^2 n (n + 1) / 2 and
// moves at -g dt n (moving first and speeding up after would leave it g dt^2 n higher). Each step
// rounds the speed and the height once each, by half a unit in the float's last place at most: n
// units in the last place of the largest height bound what the n steps add up to. The game says
// its figures to the float's last digit.
#include "Runtime/Player/Games/Testing/GameSuite.h"

#include <cmath>
#include <string>

namespace
{
using gametest::CountSaid;
using gametest::EndedCleanly;
using gametest::Within;

const gametest::DeclaredGame kBodiesGame(gametest::GameSetup("Physics3DBodies", "Physics3DBodiesGame", {"--bare-scene"}));

constexpr float kGravity = 9.81f;
constexpr float kStep = 0.02f;

// Computed in float, as the kit computes.
float Fallen(float acceleration, int steps)
{
    return acceleration * kStep * kStep * static_cast<float>(steps * (steps + 1) / 2);
}
double Rounding(float largest, int steps)
{
    return steps * static_cast<double>(std::nextafter(largest, 2.0f * largest) - largest);
}
::testing::AssertionResult Near(const std::string& key, size_t index, double expected, double reach)
{
    return Within(kBodiesGame.Finished(), key, index, expected - reach, expected + reach);
}
} // namespace

TEST(Physics3DBodies, TheGameEndsByItsOwnQuit)
{
    EXPECT_TRUE(EndedCleanly(kBodiesGame.Finished()));
    EXPECT_EQ(1, CountSaid(kBodiesGame.Finished(), "finished"));
}

// A rigid body without a collider dropped from y 10 falls by the arithmetic: 4.9969 and -9.81 after
// 50 steps. Standing still (10, 0), or moving first (4.8007), lies far outside.
TEST(Physics3DBodies, ABodyWithoutAColliderFallsByTheStepsArithmetic)
{
    for (const int steps : {10, 25, 50})
    {
        const std::string key = "dropped after " + std::to_string(steps) + " steps at";
        EXPECT_TRUE(Near(key, 0, 10.0f - Fallen(kGravity, steps), Rounding(10.0f, steps))) << steps;
        EXPECT_TRUE(Near(key, 1, -kGravity * kStep * steps, Rounding(10.0f, steps))) << steps;
    }
    // Through the floor, whose top is y 0, without stopping: 10 - 19.8 after 100 steps.
    EXPECT_TRUE(Near("dropped after a hundred steps at", 0, 10.0f - Fallen(kGravity, 100), Rounding(16.0f, 100)));
}

// The parent's speed after 20 steps, -3.924, is the same just after its child's collider joined it;
// with the collider it then lands on the floor, its unit box 0.5 above the top (resting, it sinks
// in a step by no more than gravity's g dt^2 = 0.0039 before the contact lifts it), and hears one
// "OnCollisionEnter".
TEST(Physics3DBodies, AChildColliderAddedLaterKeepsTheBodysSpeedAndLandsIt)
{
    const std::string key = "parent speed before and after its collider";
    EXPECT_TRUE(Near(key, 0, -kGravity * kStep * 20, Rounding(4.0f, 20)));
    const std::vector<double> speeds = gametest::Figures(kBodiesGame.Finished(), key);
    ASSERT_EQ(2u, speeds.size());
    EXPECT_EQ(speeds[0], speeds[1]);
    EXPECT_TRUE(Near("parent landed at", 0, 0.5, kGravity * kStep * kStep));
    EXPECT_TRUE(Near("parent landed at", 1, 1, 0));
}

// The cube whose collider went after 20 steps falls on at the speed it had, -g dt n after 22 steps,
// and through the floor without a collision: 10 - 19.8 after 100 steps.
TEST(Physics3DBodies, ABodyLosingItsLastColliderKeepsFallingThroughTheFloor)
{
    EXPECT_TRUE(Near("losing speed after its collider went", 0, -kGravity * kStep * 22, Rounding(8.0f, 22)));
    EXPECT_TRUE(Near("losing after a hundred steps at", 0, 10.0f - Fallen(kGravity, 100), Rounding(16.0f, 100)));
    EXPECT_TRUE(Near("losing after a hundred steps at", 1, 0, 0));
}

// Without gravity: a force of 2 on the unit mass every step goes 2 dt^2 n (n + 1) / 2 = 1.02 in 50
// steps, a speed of 3 goes 3 dt n = 3 (each rounded at positions below 64, where they move).
TEST(Physics3DBodies, AForceAndASetSpeedMoveABodyWithoutACollider)
{
    EXPECT_TRUE(Near("pushed and thrown went", 0, Fallen(2.0f, 50), Rounding(64.0f, 50)));
    EXPECT_TRUE(Near("pushed and thrown went", 1, 3.0f * kStep * 50, Rounding(64.0f, 50)));
}

// The hinged body has the kit's tensor (1, 1, 1) without a collider, and the hinge turns it with the
// swing: I = m L^2 + 1 = 2 about the pivot. Let go level with the pivot it reaches the bottom after
// sqrt(I / (m g L)) K(sin 45 degrees) = 0.45152 * 1.85407 = 0.8372 s, 41.9 steps; stepped as the
// solver steps (the speed first) the swing runs half a step ahead, so it passes below the pivot in
// step 42, and the joint's stretch (below) only lengthens the swing, by under a step. A point mass
// (I = 1) would pass in step 30, and a body left out of the world never. The hinge keeps it at its
// length, to 2 percent at its speed.
TEST(Physics3DBodies, AHingeSwingsABodyWithoutAColliderAtItsPeriodAndLength)
{
    EXPECT_TRUE(Near("hinged below the pivot at step", 0, 42.5, 0.5));
    EXPECT_TRUE(Near("hinged below the pivot at step", 1, 1.0, 0.02));
}
