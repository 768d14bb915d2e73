// The tire model against the friction curves worked by hand: the forward curve's rise, smooth step
// and asymptote, the sideways sign, the friction ellipse, and the inputs it ignores.

#include "Runtime/Vehicles/WheelTireModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct TireOutputs
{
    float torque;
    float longitudinal;
    float lateral;
    float aligning;
};

TireOutputs Evaluate(const WheelFrictionCurve (&curves)[2], float longSlip, float latSlip, float load, float radius,
                     float friction = 1.0f, float camber = 0.0f, float omega = 0.0f)
{
    TireOutputs out{-1.0f, -1.0f, -1.0f, -1.0f};
    WheelColliderTireShader(curves, friction, longSlip, latSlip, camber, omega, radius, 1.0f / radius, 900.0f, 1.1f,
                            load, 9.81f, 1.0f / 9.81f, out.torque, out.longitudinal, out.lateral, out.aligning);
    return out;
}

void DefaultCurves(WheelFrictionCurve (&curves)[2])
{
    curves[0].SetPreset(WheelFrictionCurve::kForwardPreset);
    curves[1].SetPreset(WheelFrictionCurve::kSidewaysPreset);
}

TEST(WheelTireModel, DefaultCurvesGiveTheWorkedForces)
{
    WheelFrictionCurve curves[2];
    DefaultCurves(curves);
    const float root2 = 1000.0f / std::sqrt(2.0f);
    struct Case
    {
        float longSlip;
        float latSlip;
        float longitudinal;
        float lateral;
        float tolerance;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},         {0.2f, 0.0f, 625.0f, 0.0f, 0.0f},
        {0.6f, 0.0f, 750.0f, 0.0f, 1e-3f},      {0.8f, 0.0f, 500.0f, 0.0f, 0.0f},
        {3.0f, 0.0f, 500.0f, 0.0f, 0.0f},       {-0.2f, 0.0f, -625.0f, 0.0f, 0.0f},
        {0.4f, 0.2f, root2, -root2, 1e-2f},     {0.0f, 0.2f, 0.0f, -1000.0f, 0.0f},
        {0.0f, -0.2f, 0.0f, 1000.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        const TireOutputs out = Evaluate(curves, c.longSlip, c.latSlip, 1000.0f, 0.35f);
        EXPECT_NEAR(c.longitudinal, out.longitudinal, c.tolerance) << c.longSlip << ", " << c.latSlip;
        EXPECT_NEAR(c.lateral, out.lateral, c.tolerance) << c.longSlip << ", " << c.latSlip;
        EXPECT_FLOAT_EQ(-out.longitudinal * 0.35f, out.torque);
        EXPECT_EQ(0.0f, out.aligning);
    }
}

TEST(WheelTireModel, ZeroExtremumSlipGivesTheExtremumAtRest)
{
    WheelFrictionCurve curves[2];
    DefaultCurves(curves);
    curves[0].m_ExtremumSlip = 0.0f;
    EXPECT_EQ(1000.0f, Evaluate(curves, 0.0f, 0.0f, 1000.0f, 0.5f).longitudinal);
    EXPECT_EQ(curves[0].m_ExtremumValue, EvaluateWheelFrictionCurve(curves[0], 0.0f));
    // A NaN slip falls through to the asymptote.
    EXPECT_EQ(curves[0].m_AsymptoteValue, EvaluateWheelFrictionCurve(curves[0], std::nanf("")));
}

TEST(WheelTireModel, ACurveWhoseExtremumMeetsItsAsymptoteStepsStraightToTheAsymptote)
{
    // The setters store a curve as given, so the smooth step can have no width: at that slip and
    // past it the curve reads the asymptote, just below it the rise has reached the extremum.
    WheelFrictionCurve curve;
    curve.m_ExtremumSlip = 0.5f;
    curve.m_ExtremumValue = 2.0f;
    curve.m_AsymptoteSlip = 0.5f;
    curve.m_AsymptoteValue = 0.75f;
    curve.m_Stiffness = 1.0f;
    EXPECT_EQ(0.75f, EvaluateWheelFrictionCurve(curve, 0.5f));
    EXPECT_EQ(0.75f, EvaluateWheelFrictionCurve(curve, std::nextafter(0.5f, 1.0f)));
    EXPECT_NEAR(2.0f, EvaluateWheelFrictionCurve(curve, std::nextafter(0.5f, 0.0f)), 1e-5f);
    EXPECT_EQ(1.25f, EvaluateWheelFrictionCurve(curve, 0.25f));
}

TEST(WheelTireModel, StiffnessScalesEachDirectionAfterTheEllipse)
{
    WheelFrictionCurve curves[2];
    DefaultCurves(curves);
    curves[0].m_Stiffness = 0.0f;
    const TireOutputs out = Evaluate(curves, 0.4f, 0.2f, 1000.0f, 0.5f);
    EXPECT_EQ(0.0f, out.longitudinal);
    EXPECT_NEAR(-1000.0f / std::sqrt(2.0f), out.lateral, 1e-2f);
}

TEST(WheelTireModel, SurfaceFrictionCamberAndSpinChangeNothing)
{
    WheelFrictionCurve curves[2];
    DefaultCurves(curves);
    const TireOutputs plain = Evaluate(curves, 0.3f, 0.1f, 800.0f, 0.4f);
    const TireOutputs other = Evaluate(curves, 0.3f, 0.1f, 800.0f, 0.4f, 0.2f, 0.3f, 50.0f);
    EXPECT_EQ(plain.longitudinal, other.longitudinal);
    EXPECT_EQ(plain.lateral, other.lateral);
    EXPECT_EQ(plain.torque, other.torque);
}
} // namespace
