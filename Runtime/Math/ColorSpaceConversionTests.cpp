// The one gamma curve pair every subsystem converts colours with: each branch, the exact
// single-precision results of the 1/2.4 and 1/2.2 exponents as the literals 0.41666669 and
// 0.45454547 give them, and values past 1 that keep growing.
#include "Runtime/Math/ColorSpaceConversion.h"

#include "Runtime/Math/Color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct CurveCase
{
    float value;
    float expected;
};

TEST(ColorSpaceConversion, LinearToGammaTakesEachBranchWithTheLiteralExponents)
{
    const CurveCase cases[] = {
        {-1.0f, 0.0f},
        {0.0f, 0.0f},
        {0.0031308f, 0.0404499359f},  // 12.92 x
        {0.01f, 0.0998527929f},       // a quotient 1 / 2.4 would give 0.0998528227
        {0.2f, 0.484529138f},         // ... 0.484529197
        {0.5f, 0.735356927f},
        {1.0f, 1.0f},
        {4.0f, 1.87786186f},          // x^0.45454547; a quotient 1 / 2.2 would give 1.87786174
        {10.0f, 2.84803605f},         // ... 2.84803581
    };
    for (const CurveCase& c : cases)
        EXPECT_EQ(c.expected, LinearToGammaSpace(c.value)) << c.value;
    EXPECT_TRUE(std::isnan(LinearToGammaSpace(std::numeric_limits<float>::quiet_NaN())));
}

TEST(ColorSpaceConversion, GammaToLinearTakesEachBranch)
{
    const CurveCase cases[] = {
        {-0.5f, -0.0386996903f},    // x / 12.92, negative values included
        {0.04045f, 0.00313080498f},
        {0.2f, 0.0331047624f},
        {0.5f, 0.214041144f},
        {1.0f, 1.0f},
        {2.0f, 4.5947938f},         // x^2.2 past 1
    };
    for (const CurveCase& c : cases)
        EXPECT_EQ(c.expected, GammaToLinearSpace(c.value)) << c.value;
    EXPECT_TRUE(std::isnan(GammaToLinearSpace(std::numeric_limits<float>::quiet_NaN())));
}

TEST(GammaToLinearColor, ChannelsFollowTheCurveAboveAndBelowOneAndAlphaIsKept)
{
    ColorRGBA out(9, 9, 9, 9);
    GammaToLinearColor(ColorRGBA(1.0f, 0.5f, 2.0f, 0.3f), out);
    EXPECT_EQ(1.0f, out.r);
    EXPECT_NEAR(0.21404f, out.g, 0.000005f);
    EXPECT_NEAR(4.5948f, out.b, 0.00005f);
    EXPECT_EQ(0.3f, out.a);
    GammaToLinearColor(ColorRGBA(0.04045f, 0.0f, 0.02f, 1.0f), out);
    EXPECT_FLOAT_EQ(0.04045f / 12.92f, out.r);
    EXPECT_EQ(0.0f, out.g);
    EXPECT_FLOAT_EQ(0.02f / 12.92f, out.b);
}
} // namespace
