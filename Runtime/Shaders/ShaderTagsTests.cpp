#include "Runtime/Shaders/ShaderTags.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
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
    std::vector<std::vector<int32_t>> results(kThreads, std::vector<int32_t>(kNames, -1));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&results, t] {
            for (int step = 0; step < kNames; ++step)
            {
                const int i = (step + t * 125) % kNames;
                // Threads spell the names differently: one name whatever the case.
                std::string name = (t % 2 == 0 ? "tag_" : "TAG_") + std::to_string(i);
                results[t][i] = ShaderTagNameToID(name.c_str());
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(results[0], results[t]);
    EXPECT_EQ(kBuiltinTagCount + kNames, ShaderTagNameToID("AfterTheRace"));
}
} // namespace
