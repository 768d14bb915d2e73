#include "Runtime/Shaders/GpuProgramUtilities.h"

#include "Runtime/Shaders/GpuProgram.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
struct StageCase
{
    const char* what;
    const char* stage;
    const char* text;
    const char* expected;
    const char* expectedRest;
};

TEST(ExtractStageSectionTest, SectionsAndTheTextAroundThem)
{
    const StageCase cases[] = {
        {"no section: empty result, the whole text as rest", "VERTEX", "common\nbody\n", "", "common\nbody\n"},
        {"one section between common text", "VERTEX", "a\n#ifdef VERTEX\nv\n#endif\nb\n", "\nv\n", "a\nb\n"},
        {"a longer name does not open the section", "VERTEX", "#ifdef VERTEXLIT\nx\n#endif\n", "",
         "#ifdef VERTEXLIT\nx\n#endif\n"},
        {"a longer name is skipped and the real section found after it", "VERTEX",
         "#ifdef VERTEXLIT\nx\n#endif\n#ifdef VERTEX\tv\n#endif\n", "\tv\n", "#ifdef VERTEXLIT\nx\n#endif\n"},
        {"a nested conditional stays inside", "FRAGMENT",
         "#ifdef FRAGMENT\n#if defined(A)\na\n#else\nb\n#endif\nf\n#endif\ntail",
         "\n#if defined(A)\na\n#else\nb\n#endif\nf\n", "tail"},
        {"two sections are joined and the text between goes to rest", "VERTEX",
         "c0\n#ifdef VERTEX\nv1\n#endif\nmid\n#ifdef VERTEX\nv2\n#endif\nend", "\nv1\n\nv2\n", "c0\nmid\nend"},
        {"an unterminated section ends the search", "VERTEX", "c\n#ifdef VERTEX\nv\n", "", "c\n#ifdef VERTEX\nv\n"},
        {"a section after an unterminated one is never reached", "VERTEX",
         "#ifdef VERTEX\nv\n#endif\n#ifdef VERTEX\nw\n", "\nv\n", "#ifdef VERTEX\nw\n"},
        {"the section may end the text", "VERTEX", "c\n#ifdef VERTEX\nv\n#endif", "\nv\n", "c\n"},
        {"a name at the very end opens nothing", "VERTEX", "#ifdef VERTEX", "", "#ifdef VERTEX"},
    };
    for (const StageCase& c : cases)
    {
        LabelledString rest = "stale";
        const LabelledString result = ExtractStageSection(c.stage, LabelledString(c.text), &rest);
        EXPECT_EQ(c.expected, std::string(result.c_str())) << c.what;
        EXPECT_EQ(c.expectedRest, std::string(rest.c_str())) << c.what;
        EXPECT_EQ(c.expected, std::string(ExtractStageSection(c.stage, LabelledString(c.text), nullptr).c_str()))
            << c.what;
    }
}

TEST(ExtractStageSectionTest, StagesSplitInTurnEachTakingThePreviousRest)
{
    LabelledString text = "#version 330\n#ifdef VERTEX\nvoid main(){}\n#endif\n#ifdef FRAGMENT\nout vec4 c;\n#endif\n";
    const LabelledString vertex = ExtractStageSection("VERTEX", text, &text);
    const LabelledString fragment = ExtractStageSection("FRAGMENT", text, &text);
    const LabelledString geometry = ExtractStageSection("GEOMETRY", text, &text);
    EXPECT_EQ("\nvoid main(){}\n", std::string(vertex.c_str()));
    EXPECT_EQ("\nout vec4 c;\n", std::string(fragment.c_str()));
    EXPECT_EQ("", std::string(geometry.c_str()));
    EXPECT_EQ("#version 330\n", std::string(text.c_str()));
}

TEST(IsArrayUniformNameTest, SizeOrTheBracketSuffixMakeAnArray)
{
    struct Case
    {
        const char* name;
        int arraySize;
        bool array;
        bool bracket;
    };
    const Case cases[] = {
        {"_Mats[0]", 1, true, true}, {"_Mats", 1, false, false}, {"[0]", 1, false, false},
        {"a[0]", 1, true, true},     {"_Mats", 2, true, false},  {"_Mats[1]", 1, false, false},
        {"_Mats[0]", 4, true, true}, {"x", 0, false, false},
    };
    for (const Case& c : cases)
    {
        bool bracket = !c.bracket;
        EXPECT_EQ(c.array, IsArrayUniformName(c.name, strlen(c.name), c.arraySize, &bracket)) << c.name;
        EXPECT_EQ(c.bracket, bracket) << c.name;
        EXPECT_EQ(c.array, IsArrayUniformName(c.name, strlen(c.name), c.arraySize, nullptr)) << c.name;
    }
    // The length given counts, not the terminator: "_A[0]x" cut before the x ends with the bracket.
    EXPECT_TRUE(IsArrayUniformName("_A[0]x", 5, 1, nullptr));
}

uint32_t Bits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

TEST(BuildUniformValueCacheTest, OffsetsRunOverTheGlobalListThenEachBufferAndValuesStartUnset)
{
    GpuProgramParameters parameters(kMemShader);
    parameters.AddVectorParam(1, 0, 0, 0, 1, -1, nullptr);    // float: 1
    parameters.AddMatrixParam(2, 1, 2, 0, 4, 4, -1, nullptr); // float4x4[2]: 32
    parameters.AddVectorParam(3, 2, -1, 0, 3, -1, nullptr);   // a negative size counts as one: 3
    const int buffer = parameters.AddConstantBuffer("Block", 9, 64, 0);
    parameters.AddVectorParam(4, 0, 3, 0, 2, buffer, nullptr); // float2[3]: 6
    parameters.AddMatrixParam(5, 16, 0, 0, 3, 3, buffer, nullptr); // float3x3: 9

    GpuUniformValueCache cache(kMemShader);
    ASSERT_TRUE(BuildUniformValueCache(cache, parameters));
    ASSERT_EQ(5u, cache.GetOffsets().size());
    const int32_t expected[] = {0, 1, 33, 36, 42};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], cache.GetOffsets()[i]) << i;
    ASSERT_EQ(51u, cache.GetValueCount());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(cache.GetValues()) % 16);
    for (size_t i = 0; i < cache.GetValueCount(); ++i)
        ASSERT_EQ(0x7FC00000u, Bits(cache.GetValues()[i])) << i;

    // Growing keeps what was uploaded and marks only the new entries unset.
    cache.GetValues()[0] = 2.5f;
    parameters.AddVectorParam(6, 3, 0, 0, 4, -1, nullptr);
    ASSERT_TRUE(BuildUniformValueCache(cache, parameters));
    ASSERT_EQ(55u, cache.GetValueCount());
    EXPECT_EQ(2.5f, cache.GetValues()[0]);
    EXPECT_EQ(0x7FC00000u, Bits(cache.GetValues()[54]));
}

TEST(BuildUniformValueCacheTest, AnEmptyTableHasNoValues)
{
    GpuProgramParameters parameters(kMemShader);
    GpuUniformValueCache cache(kMemShader);
    EXPECT_TRUE(BuildUniformValueCache(cache, parameters));
    EXPECT_EQ(0u, cache.GetOffsets().size());
    EXPECT_EQ(0u, cache.GetValueCount());
}
} // namespace
