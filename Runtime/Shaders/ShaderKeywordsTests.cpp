#include "Runtime/Shaders/ShaderKeywords.h"

#include "Runtime/Shaders/Testing/RegistryRace.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Each test starts from a registry that holds the built-in keywords alone.
class ShaderKeywordsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CleanupShaderKeywords();
        InitializeShaderKeywords();
    }
};

ShaderKeywordSet SetOf(std::initializer_list<int> keywords)
{
    ShaderKeywordSet set;
    for (int keyword : keywords)
        set.Enable(keyword);
    return set;
}

std::string ToString(const ShaderKeywordSet& set)
{
    InlineString text;
    KeywordSetToString(set, text);
    return text.c_str();
}

TEST_F(ShaderKeywordsTest, BuiltinKeywordsHoldTheirFixedIndicesAndTheFirstProjectKeywordGets28)
{
    const char* const names[kBuiltinKeywordCount] = {
        "SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE", "SHADOWS_DEPTH", "SHADOWS_SCREEN",
        "SHADOWS_CUBE", "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES", "SHADOWS_SINGLE_CASCADE", "LIGHTMAP_ON",
        "DIRLIGHTMAP_COMBINED", "DIRLIGHTMAP_SEPARATE", "DYNAMICLIGHTMAP_ON", "FOG_LINEAR", "FOG_EXP", "FOG_EXP2",
        "_EMISSION", "VERTEXLIGHT_ON", "SOFTPARTICLES_ON", "ZANTH_HDR_ON", "LOD_FADE_PERCENTAGE",
        "LOD_FADE_CROSSFADE", "INSTANCING_ON", "ZANTH_SINGLE_PASS_STEREO", "ETC1_EXTERNAL_ALPHA",
        "STEREO_INSTANCING_ON"};
    for (int i = 0; i < kBuiltinKeywordCount; ++i)
    {
        EXPECT_EQ(i, ShaderKeyword::Create(names[i])) << names[i];
        EXPECT_STREQ(names[i], GetShaderKeywordName(i));
    }
    EXPECT_EQ(28, ShaderKeyword::Create("MY_PROJECT_KEYWORD"));
    // Names are case-sensitive.
    EXPECT_EQ(29, ShaderKeyword::Create("fog_linear"));
    EXPECT_EQ(28, ShaderKeyword::Create("MY_PROJECT_KEYWORD"));
    EXPECT_STREQ("", GetShaderKeywordName(30));
}

TEST_F(ShaderKeywordsTest, ParsingSkipsEmptyPiecesAndSetsExactlyTheNamedBits)
{
    ShaderKeywordSet set = SetOf({3});
    ParseKeywordString(" FOG_EXP  _EMISSION ", set);
    EXPECT_TRUE(set == SetOf({kKeywordFogExp, kKeywordEmission}));
    ParseKeywordString("", set);
    EXPECT_TRUE(set.IsEmpty());

    // A string too long for the stack scratch parses the same way.
    std::string longText(3000, ' ');
    longText += "SPOT NEW_LONG_KEYWORD";
    longText += std::string(100, ' ');
    ParseKeywordString(longText.c_str(), set);
    EXPECT_TRUE(set == SetOf({kKeywordSpot, 28}));
}

TEST_F(ShaderKeywordsTest, SetsConvertToSortedNamesJoinedBySingleSpaces)
{
    const ShaderKeywordSet set = SetOf({18, 6, 15});
    EXPECT_EQ("FOG_LINEAR SHADOWS_SCREEN _EMISSION", ToString(set));
    dynamic_array<InlineString> names;
    names.push_back(InlineString("stale"));
    KeywordSetToNames(set, names);
    ASSERT_EQ(3u, names.size());
    EXPECT_STREQ("FOG_LINEAR", names[0].c_str());
    EXPECT_STREQ("_EMISSION", names[2].c_str());

    EXPECT_EQ("", ToString(ShaderKeywordSet()));
    KeywordSetToNames(ShaderKeywordSet(), names);
    EXPECT_TRUE(names.empty());

    // A prefix sorts first; a bit without a keyword gives an empty name, joined without a space.
    dynamic_array<InlineString> unsorted;
    unsorted.push_back(InlineString("FOG_EXP2"));
    unsorted.push_back(InlineString("FOG_EXP"));
    InlineString joined;
    KeywordNamesToString(unsorted, joined);
    EXPECT_STREQ("FOG_EXP FOG_EXP2", joined.c_str());
    EXPECT_EQ("SPOT", ToString(SetOf({200, kKeywordSpot})));
}

TEST_F(ShaderKeywordsTest, AKeywordBeyond256IsReportedOnceAndSetsNoBit)
{
    for (int i = kBuiltinKeywordCount; i < kMaxShaderKeywords; ++i)
        ASSERT_EQ(i, ShaderKeyword::Create(("K" + std::to_string(i)).c_str()));
    LogCapture log;
    EXPECT_EQ(255, ShaderKeyword::Create("ONE_TOO_MANY"));
    ShaderKeywordSet set;
    ParseKeywordString("ONE_TOO_MANY SPOT", set);
    EXPECT_TRUE(set == SetOf({kKeywordSpot}));
    int index = -7;
    EXPECT_FALSE(ShaderKeyword::TryCreate("ONE_TOO_MANY", &index));
    EXPECT_EQ(-7, index);

    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    const std::string& message = entries[0].message;
    EXPECT_EQ(0u, message.find("Maximum number (256) of shader keywords exceeded, keyword ONE_TOO_MANY will be "
                               "ignored.\nYou will have to delete some shaders or make them use less keywords.\n"
                               "Keywords used in project now: DIRECTIONAL DIRECTIONAL_COOKIE DIRLIGHTMAP_COMBINED"));
    EXPECT_NE(std::string::npos, message.find(" K100 K101 "));
    EXPECT_NE(std::string::npos, message.find(" SPOT STEREO_INSTANCING_ON VERTEXLIGHT_ON"));
    // The name got no index; registered names keep theirs.
    EXPECT_EQ(kMaxShaderKeywords, GetShaderKeywordCount());
    EXPECT_EQ(kKeywordEmission, ShaderKeyword::Create("_EMISSION"));
    EXPECT_EQ(255, ShaderKeyword::Create("K255"));
}

TEST_F(ShaderKeywordsTest, ThreadsCreatingKeywordsAgreeOnIndicesAndAddEachNameOnce)
{
    constexpr int kThreads = 8;
    constexpr int kNames = 200;
    const std::vector<std::vector<int32_t>> results = RegisterFromThreads(kThreads, kNames, [](int, int i) {
        return ShaderKeyword::Create(("RACE_" + std::to_string(i)).c_str());
    });
    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(results[0], results[t]);
    EXPECT_EQ(kBuiltinKeywordCount + kNames, GetShaderKeywordCount());
    for (int i = 0; i < kNames; ++i)
        EXPECT_STREQ(("RACE_" + std::to_string(i)).c_str(), GetShaderKeywordName(results[0][i]));
}

} // namespace
