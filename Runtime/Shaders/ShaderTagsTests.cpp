#include "Runtime/Shaders/ShaderTags.h"

#include "Runtime/Shaders/Testing/RegistryRace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class ShaderTagsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CleanupShaderTags();
        InitializeShaderTags();
    }
};

TEST_F(ShaderTagsTest, BuiltinTagsMatchInAnyCaseAndKeepTheirSpelling)
{
    const char* const builtins[kBuiltinTagCount] = {
        "LIGHTMODE", "SHADOWCASTER", "SHADOWCOLLECTOR", "Vertex", "VertexLM", "VertexLMRGBM", "true",
        "QUEUE", "REQUIREOPTIONS", "FORCENOSHADOWCASTING", "IGNOREPROJECTOR", "SHADOWSUPPORT", "PASSFLAGS"};
    for (int id = 0; id < kBuiltinTagCount; ++id)
        EXPECT_STREQ(builtins[id], ShaderTagIDToName(id).c_str());
    for (const char* spelling : {"LightMode", "lightmode", "LIGHTMODE"})
        EXPECT_EQ(kTagLightMode, ShaderTagNameToID(spelling)) << spelling;
    EXPECT_EQ(kTagTrue, ShaderTagNameToID("True"));
    EXPECT_EQ(kTagQueue, ShaderTagNameToID("Queue"));

    EXPECT_EQ(13, ShaderTagNameToID("RenderType"));
    EXPECT_EQ(13, ShaderTagNameToID("RENDERTYPE"));
    EXPECT_STREQ("RenderType", ShaderTagIDToName(13).c_str());
    EXPECT_EQ(14, ShaderTagNameToID(""));
    EXPECT_STREQ("<unknown tag>", ShaderTagIDToName(-1).c_str());
    EXPECT_STREQ("<unknown tag>", ShaderTagIDToName(15).c_str());
}

TEST_F(ShaderTagsTest, ThreadsRegisteringTheSameNewTagsAgreeAndAddEachOnce)
{
    constexpr int kThreads = 8;
    constexpr int kNames = 1000;
    // Threads spell the names differently: one name whatever the case.
    const std::vector<std::vector<int32_t>> results = RegisterFromThreads(kThreads, kNames, [](int t, int i) {
        return ShaderTagNameToID(((t % 2 == 0 ? "tag_" : "TAG_") + std::to_string(i)).c_str());
    });
    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(results[0], results[t]);
    EXPECT_EQ(kBuiltinTagCount + kNames, ShaderTagNameToID("AfterTheRace"));
}
} // namespace
