#include "Runtime/Animation/Runtime/Values/ParameterDamping.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
TEST(ParameterDamping, DampedValueMovesPartOfTheWay)
{
    struct Case
    {
        const char* name;
        float dampTime, value, target, step, expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"no damping jumps to the target", 0.0f, 1.0f, 5.0f, 0.1f, 5.0f},
        {"no damping jumps even without a time step", 0.0f, 1.0f, 5.0f, 0.0f, 5.0f},
        {"negative damping jumps too", -1.0f, 1.0f, 5.0f, 0.1f, 5.0f},
        {"a damping that is not a number jumps", nan, 1.0f, 5.0f, 0.1f, 5.0f},
        {"no time step stays", 0.5f, 1.0f, 5.0f, 0.0f, 1.0f},
        {"a step equal to the damping goes half way", 0.25f, 1.0f, 5.0f, 0.25f, 3.0f},
        {"a negative step moves as the positive one", 0.25f, 1.0f, 5.0f, -0.25f, 3.0f},
        {"a long step nearly arrives", 0.1f, 0.0f, 1.0f, 9.9f, 0.99f},
    };
    for (const Case& c : cases)
    {
        ValueDamper damper{c.dampTime, c.value};
        DampFloat(damper, c.target, c.step);
        EXPECT_FLOAT_EQ(c.expected, damper.m_Value) << c.name;
    }
}

TEST(ParameterDamping, VectorDamperDampsEachComponent)
{
    VectorDamper damper;
    damper.m_DampTime = 1.0f;
    damper.m_Value = float4{0.0f, 2.0f, -4.0f, 8.0f};
    DampFloat4(damper, float4{4.0f, 2.0f, 0.0f, 0.0f}, 1.0f);
    EXPECT_EQ(2.0f, damper.m_Value.x);
    EXPECT_EQ(2.0f, damper.m_Value.y);
    EXPECT_EQ(-2.0f, damper.m_Value.z);
    EXPECT_EQ(4.0f, damper.m_Value.w);
    damper.m_DampTime = 0.0f;
    DampFloat4(damper, float4{9.0f, 9.0f, 9.0f, 9.0f}, 1.0f);
    EXPECT_EQ(9.0f, damper.m_Value.z);
    DampFloat4(damper, float4{3.0f, 3.0f, 3.0f, 3.0f}, 0.0f);
    EXPECT_EQ(3.0f, damper.m_Value.x);
}
}
