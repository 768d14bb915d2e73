#include "Runtime/Physics2D/Solver/Common/b2Math.h"
#include "Runtime/Physics2D/Solver/Common/b2Settings.h"
#include "Runtime/Physics2D/Solver/Common/b2Timer.h"

#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

namespace
{
// Every test that writes the process-wide record puts back what it found.
class SolverSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { m_saved = b2GetSolverSettings(); }
    void TearDown() override { b2SetSolverSettings(m_saved); }

    b2SolverSettings m_saved;
};

// What the 2D physics settings write after a reset: their defaults with the degree values turned
// into radians.
b2SolverSettings ResetPhysics2DSettingsRecord()
{
    b2SolverSettings settings;
    settings.angularSleepTolerance = 2.0f * b2_degreesToRadians;
    settings.linearSleepTolerance = 0.01f;
    settings.timeToSleep = 0.5f;
    settings.baumgarteTimeOfImpactScale = 0.75f;
    settings.baumgarteScale = 0.2f;
    settings.maxRotationSpeed = 360.0f * b2_degreesToRadians;
    settings.maxTranslationSpeed = 100.0f;
    settings.maxAngularCorrection = 8.0f * b2_degreesToRadians;
    settings.maxLinearCorrection = 0.2f;
    settings.velocityThreshold = 1.0f;
    settings.minPenetrationForPenalty = 0.01f;
    return settings;
}

TEST_F(SolverSettingsTest, BeforeAnyWriteTheRecordHoldsTheInitialValues)
{
    // Every writer in this program restores the record, so it is as the process started.
    const b2SolverSettings& s = b2GetSolverSettings();
    EXPECT_EQ(s.angularSleepTolerance, 0.03490659f);
    EXPECT_EQ(s.linearSleepTolerance, 0.01f);
    EXPECT_EQ(s.timeToSleep, 0.5f);
    EXPECT_EQ(s.baumgarteTimeOfImpactScale, 0.75f);
    EXPECT_EQ(s.baumgarteScale, 0.2f);
    EXPECT_EQ(s.maxRotationSpeed, 157.07964f);
    EXPECT_EQ(s.maxTranslationSpeed, 100.0f);
    EXPECT_EQ(s.maxAngularCorrection, 0.13962635f);
    EXPECT_EQ(s.maxLinearCorrection, 0.2f);
    EXPECT_EQ(s.velocityThreshold, 1.0f);
    EXPECT_EQ(s.minPenetrationForPenalty, 0.01f);
    EXPECT_EQ(b2GetMaxRotationSpeedSquared(), 24674.012f);
    EXPECT_EQ(b2GetMaxTranslationSpeedSquared(), 10000.0f);
    // Two degrees written with one more digit is the same float.
    EXPECT_EQ(s.angularSleepTolerance, 0.034906588f);
    EXPECT_EQ(sizeof(b2SolverSettings), 11 * sizeof(float));
}

TEST_F(SolverSettingsTest, AWriteStoresAllElevenFieldsAndSquaresBothSpeedLimits)
{
    b2SolverSettings settings = ResetPhysics2DSettingsRecord();
    b2SetSolverSettings(settings);
    const b2SolverSettings& s = b2GetSolverSettings();
    EXPECT_EQ(s.maxRotationSpeed, 6.2831855f);
    EXPECT_EQ(b2GetMaxRotationSpeedSquared(), 39.47842f);
    EXPECT_EQ(b2GetMaxTranslationSpeedSquared(), 10000.0f);
    EXPECT_EQ(s.angularSleepTolerance, 2.0f * 0.017453292f);
    EXPECT_EQ(s.maxAngularCorrection, 8.0f * 0.017453292f);

    settings.maxRotationSpeed = 720.0f * b2_degreesToRadians;
    settings.maxTranslationSpeed = 30.0f;
    settings.velocityThreshold = 2.5f;
    settings.minPenetrationForPenalty = 0.02f;
    b2SetSolverSettings(settings);
    EXPECT_EQ(s.maxRotationSpeed, 12.566371f);
    EXPECT_EQ(b2GetMaxRotationSpeedSquared(), 157.91368f);
    EXPECT_EQ(s.maxTranslationSpeed, 30.0f);
    EXPECT_EQ(b2GetMaxTranslationSpeedSquared(), 900.0f);
    EXPECT_EQ(s.velocityThreshold, 2.5f);
    EXPECT_EQ(b2GetSkinRadius(), 0.02f);
}

TEST_F(SolverSettingsTest, ANonFiniteFieldKeepsItsPreviousValueAndTheSquaresStayTrue)
{
    b2SolverSettings settings = ResetPhysics2DSettingsRecord();
    b2SetSolverSettings(settings);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    b2SolverSettings broken = settings;
    broken.maxRotationSpeed = nan;
    broken.maxTranslationSpeed = inf;
    broken.timeToSleep = -inf;
    broken.minPenetrationForPenalty = nan;
    broken.baumgarteScale = 0.3f;
    b2SetSolverSettings(broken);

    const b2SolverSettings& s = b2GetSolverSettings();
    EXPECT_EQ(s.maxRotationSpeed, 6.2831855f);
    EXPECT_EQ(s.maxTranslationSpeed, 100.0f);
    EXPECT_EQ(s.timeToSleep, 0.5f);
    EXPECT_EQ(s.minPenetrationForPenalty, 0.01f);
    EXPECT_EQ(s.baumgarteScale, 0.3f);
    EXPECT_EQ(b2GetMaxRotationSpeedSquared(), 39.47842f);
    EXPECT_EQ(b2GetMaxTranslationSpeedSquared(), 10000.0f);
}

TEST(SolverMatrix, CramerSolversOfARegularSystem)
{
    // A = [2 1 0; 1 3 1; 0 1 4] (symmetric), b = A·(1, −1, 2) = (1, 0, 7).
    b2Mat33 A(b2Vec3(2.0f, 1.0f, 0.0f), b2Vec3(1.0f, 3.0f, 1.0f), b2Vec3(0.0f, 1.0f, 4.0f));
    b2Vec3 x = A.Solve33(b2Vec3(1.0f, 0.0f, 7.0f));
    EXPECT_NEAR(x.x, 1.0f, 1e-6f);
    EXPECT_NEAR(x.y, -1.0f, 1e-6f);
    EXPECT_NEAR(x.z, 2.0f, 1e-6f);

    // The 2x2 block [2 1; 1 3] and b = (3, 5): x = (0.8, 1.4).
    b2Vec2 y = A.Solve22(b2Vec2(3.0f, 5.0f));
    EXPECT_NEAR(y.x, 0.8f, 1e-6f);
    EXPECT_NEAR(y.y, 1.4f, 1e-6f);

    b2Mat33 inverse22;
    A.GetInverse22(&inverse22);
    // [2 1; 1 3]⁻¹ = [3 −1; −1 2] / 5.
    EXPECT_NEAR(inverse22.ex.x, 0.6f, 1e-6f);
    EXPECT_NEAR(inverse22.ey.x, -0.2f, 1e-6f);
    EXPECT_NEAR(inverse22.ex.y, -0.2f, 1e-6f);
    EXPECT_NEAR(inverse22.ey.y, 0.4f, 1e-6f);
    EXPECT_EQ(inverse22.ex.z, 0.0f);
    EXPECT_EQ(inverse22.ez.x, 0.0f);
    EXPECT_EQ(inverse22.ez.z, 0.0f);

    // det = 18; the inverse is the adjugate over 18.
    b2Mat33 inverse33;
    A.GetSymInverse33(&inverse33);
    const float expected[3][3] = {{11.0f, -4.0f, 1.0f}, {-4.0f, 8.0f, -2.0f}, {1.0f, -2.0f, 5.0f}};
    const b2Vec3* columns[3] = {&inverse33.ex, &inverse33.ey, &inverse33.ez};
    for (int column = 0; column < 3; ++column)
    {
        EXPECT_NEAR(columns[column]->x, expected[0][column] / 18.0f, 1e-6f);
        EXPECT_NEAR(columns[column]->y, expected[1][column] / 18.0f, 1e-6f);
        EXPECT_NEAR(columns[column]->z, expected[2][column] / 18.0f, 1e-6f);
    }
}

TEST(SolverMatrix, ASingularSystemYieldsZeros)
{
    // Both columns of the 2x2 block are parallel and the third column repeats the first.
    b2Mat33 A(b2Vec3(1.0f, 2.0f, 3.0f), b2Vec3(2.0f, 4.0f, 6.0f), b2Vec3(1.0f, 2.0f, 3.0f));
    b2Vec3 x = A.Solve33(b2Vec3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(x.x, 0.0f);
    EXPECT_EQ(x.y, 0.0f);
    EXPECT_EQ(x.z, 0.0f);
    b2Vec2 y = A.Solve22(b2Vec2(1.0f, 1.0f));
    EXPECT_EQ(y.x, 0.0f);
    EXPECT_EQ(y.y, 0.0f);
    b2Mat33 M;
    A.GetInverse22(&M);
    const float* values = &M.ex.x;
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(std::fabs(values[i]), 0.0f) << i;
}

TEST(SolverMath, RotationsTransformsAndSweeps)
{
    b2Rot q(b2_pi / 2.0f);
    b2Vec2 v = b2Mul(q, b2Vec2(1.0f, 0.0f));
    EXPECT_NEAR(v.x, 0.0f, 1e-7f);
    EXPECT_NEAR(v.y, 1.0f, 1e-7f);
    b2Vec2 back = b2MulT(q, v);
    EXPECT_NEAR(back.x, 1.0f, 1e-7f);
    EXPECT_NEAR(back.y, 0.0f, 1e-7f);

    b2Transform xf;
    xf.Set(b2Vec2(3.0f, -2.0f), b2_pi / 2.0f);
    b2Vec2 p = b2Mul(xf, b2Vec2(1.0f, 2.0f));
    EXPECT_NEAR(p.x, 1.0f, 1e-6f);
    EXPECT_NEAR(p.y, -1.0f, 1e-6f);
    b2Vec2 local = b2MulT(xf, p);
    EXPECT_NEAR(local.x, 1.0f, 1e-6f);
    EXPECT_NEAR(local.y, 2.0f, 1e-6f);

    // Normalising leaves a vector shorter than the epsilon as it is.
    b2Vec2 tiny(1e-8f, 0.0f);
    tiny.Normalize();
    EXPECT_EQ(tiny.x, 1e-8f);
    b2Vec2 longer(3.0f, 4.0f);
    EXPECT_EQ(longer.Normalize(), 5.0f);
    EXPECT_EQ(longer.x, 0.6f);
    EXPECT_EQ(longer.y, 0.8f);

    b2Sweep sweep;
    sweep.localCenter.Set(1.0f, 0.0f);
    sweep.c0.Set(0.0f, 0.0f);
    sweep.c.Set(4.0f, 0.0f);
    sweep.a0 = 0.0f;
    sweep.a = b2_pi;
    sweep.alpha0 = 0.0f;
    b2Transform mid;
    sweep.GetTransform(&mid, 0.5f);
    // Centre (2, 0) turned a quarter: the body origin sits at centre − q·(1, 0) = (2, −1).
    EXPECT_NEAR(mid.p.x, 2.0f, 1e-6f);
    EXPECT_NEAR(mid.p.y, -1.0f, 1e-6f);

    sweep.Advance(0.5f);
    EXPECT_EQ(sweep.alpha0, 0.5f);
    EXPECT_EQ(sweep.c0.x, 2.0f);
    EXPECT_NEAR(sweep.a0, b2_pi / 2.0f, 1e-6f);

    sweep.a0 = 7.0f;
    sweep.a = 8.0f;
    sweep.Normalize();
    EXPECT_NEAR(sweep.a0, 7.0f - b2_twoPi, 1e-6f);
    EXPECT_NEAR(sweep.a - sweep.a0, 1.0f, 1e-6f);
}

TEST(SolverLog, WritesToStandardOutputWithNothingAdded)
{
    ChildProcessResult result = RunInChildProcess([] {
        b2Log("b2Vec2 g(%.15lef, %.15lef);", 0.0, -10.0);
        b2Log("%d", 7);
        fflush(stdout);
    });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.standardOutput, "b2Vec2 g(0.000000000000000e+00f, -1.000000000000000e+01f);7");
    EXPECT_EQ(result.standardError, "");
}

TEST(SolverTimer, MeasuresElapsedMillisecondsFromTheLastReset)
{
    b2Timer timer;
    float start = timer.GetMilliseconds();
    EXPECT_GE(start, 0.0f);
    usleep(20000);
    float later = timer.GetMilliseconds();
    EXPECT_GE(later, 15.0f);
    // After the reset it reads no more than this test's own reading of the same wall clock saw pass
    // since just before it, which is less than the time since the timer was made, however slow the
    // machine.
    const auto beforeReset = std::chrono::system_clock::now();
    timer.Reset();
    const float sinceReset = timer.GetMilliseconds();
    const auto sinceBefore = std::chrono::system_clock::now() - beforeReset;
    const double seen = std::chrono::duration<double, std::milli>(sinceBefore).count();
    EXPECT_GE(sinceReset, 0.0f);
    EXPECT_LE(sinceReset, seen + 0.5);
}
} // namespace
