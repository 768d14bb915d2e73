#include "Runtime/Utilities/ActiveColorSpace.h"

#include <gtest/gtest.h>

namespace
{
int g_AnsweredColorSpace = 0;

TEST(ActiveColorSpace, WithoutPlayerSettingsTheAnswerIsMinusOneAndOtherwiseTheirsEachTime)
{
    SetActiveColorSpaceQuery(nullptr);
    EXPECT_EQ(-1, GetActiveColorSpace());
    SetActiveColorSpaceQuery([] { return g_AnsweredColorSpace; });
    g_AnsweredColorSpace = 1;
    EXPECT_EQ(1, GetActiveColorSpace());
    g_AnsweredColorSpace = 0;
    EXPECT_EQ(0, GetActiveColorSpace());
    SetActiveColorSpaceQuery(nullptr);
    EXPECT_EQ(-1, GetActiveColorSpace());
}
}
