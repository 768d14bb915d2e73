#include "Runtime/Shaders/MaterialShaderRelease.h"

#include <gtest/gtest.h>

namespace
{
// Immediate drawing keeps using the pass a shader set until that shader itself goes: releasing any
// other shader leaves it.
TEST(LastSetPass, IsForgottenOnlyWhenItsOwnShaderGoes)
{
    static const int passTag = 0;
    static const uint32_t channels[2] = {3, 5};
    const Pass* pass = reinterpret_cast<const Pass*>(&passTag);

    SetLastSetPass(41, pass, channels);
    ForgetLastSetPassOfShader(42);
    EXPECT_EQ(41, GetLastSetPass().shaderInstanceID);
    EXPECT_EQ(pass, GetLastSetPass().pass);
    EXPECT_EQ(channels, GetLastSetPass().channels);

    ForgetLastSetPassOfShader(41);
    EXPECT_EQ(0, GetLastSetPass().shaderInstanceID);
    EXPECT_EQ(nullptr, GetLastSetPass().pass);
    EXPECT_EQ(nullptr, GetLastSetPass().channels);

    // A failed SetPass leaves no channels: the next primitive takes all of the immediate format's.
    SetLastSetPass(43, nullptr, channels);
    EXPECT_EQ(nullptr, GetLastSetPass().channels);
    SetLastSetPass(0, nullptr);
}
} // namespace
