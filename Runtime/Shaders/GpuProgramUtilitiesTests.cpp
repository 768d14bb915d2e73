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

TEST(BuildUniformValueCacheTest, StepsTellHowEachRecordIsReadAndWhatIsCached)
{
    // Laid out in the order added (MakeReady would move the parameter without rows first).
    GpuProgramParameters parameters(kMemShader);
    parameters.AddVectorParam(1, 7, 0, 0, 1, -1, nullptr);       // float
    parameters.AddVectorParam(2, 8, 0, 1, 1, -1, nullptr);       // int
    parameters.AddVectorParam(3, 9, 0, 0, 3, -1, nullptr);       // float3
    parameters.AddVectorParam(4, 10, 3, 0, 4, -1, nullptr);      // float4[3]
    parameters.AddVectorParam(5, 11, 0, 1, 4, -1, nullptr);      // int4
    parameters.AddVectorParam(6, 12, 70000, 0, 4, -1, nullptr);  // float4[70000], cut to 65535
    parameters.AddDeviceValueParam("_NoRows", 13, 0, 0, 0, 4, -1, 0, nullptr); // a vector without rows
    parameters.AddDeviceValueParam("_Wide", 14, 0, 0, 1, 5, -1, 0, nullptr);   // five columns
    parameters.AddMatrixParam(7, 15, 2, 0, 4, 4, -1, nullptr);   // float4x4[2]
    const int buffer = parameters.AddConstantBuffer("Block", 9, 64, 0);
    parameters.AddVectorParam(8, 32, 0, 0, 4, buffer, nullptr);  // float4 at byte 32 of the block
    GpuUniformValueCache cache(kMemShader);
    ASSERT_TRUE(BuildUniformValueCache(cache, parameters));
    ASSERT_TRUE(cache.IsLaidOutFor(parameters));

    struct Expected
    {
        int32_t location;
        int32_t cacheOffset;
        uint16_t slot;
        uint8_t elementBytes;
        uint8_t form;
        uint8_t integer;
    };
    // Offsets: 1 + 1 + 3 + 12 + 4 + 262140 + 0 + 5 + 32 floats before the block's float4.
    const Expected expected[] = {
        {7, 0, 1, 4, kGpuUniformScalar, 0},
        {8, 1, 1, 4, kGpuUniformScalar, 1},
        {9, 2, 1, 16, kGpuUniformVector, 0},
        {10, 5, 3, 16, kGpuUniformFloat4, 0},
        {11, 17, 1, 16, kGpuUniformVector, 1},
        {12, 21, 65535, 16, kGpuUniformFloat4, 0},
        {13, -1, 1, 16, kGpuUniformVector, 0},
        {14, -1, 1, 16, kGpuUniformUnused, 0},
        {15, -1, 2, 64, kGpuUniformMatrix, 0},
        {32, 262198, 1, 16, kGpuUniformFloat4, 0},
    };
    const dynamic_array<GpuValueParameter>& globals = parameters.GetValueParameters();
    ASSERT_EQ(9u, globals.size());
    for (size_t i = 0; i < 10; ++i)
    {
        const GpuUniformUploadStep& step = cache.GetUploadSteps()[i];
        const int32_t location = i < 9 ? globals[i].index : parameters.GetConstantBuffer(buffer).values[0].index;
        ASSERT_EQ(expected[i].location, location) << i;
        EXPECT_EQ(expected[i].location, step.location) << i;
        EXPECT_EQ(expected[i].cacheOffset, step.cacheOffset) << i;
        EXPECT_EQ(expected[i].slot, step.slot) << i;
        EXPECT_EQ(expected[i].elementBytes, step.elementBytes) << i;
        EXPECT_EQ(expected[i].form, step.form) << i;
        EXPECT_EQ(expected[i].integer, step.integer) << i;
    }
    // The cached words of every covered parameter lie inside the values.
    EXPECT_EQ(262202u, cache.GetValueCount());

    // The float4 table: 16 entries for 9 positions; 3 and 5 are the float4s, every other entry
    // carries a header no record indexing it can have.
    ASSERT_NE(nullptr, cache.GetFloat4Entries());
    ASSERT_EQ(15u, cache.GetFloat4Mask());
    for (uint32_t index = 0; index < 16; ++index)
    {
        const GpuUniformFloat4Entry& entry = cache.GetFloat4Entries()[index];
        if (index == 3 || index == 5)
        {
            EXPECT_EQ(index | 1u << 16, entry.header) << index;
            EXPECT_EQ(expected[index].cacheOffset, entry.cacheOffset) << index;
            EXPECT_EQ(expected[index].location, entry.location) << index;
        }
        else
            EXPECT_NE(index, (entry.header & 0xFFFFu) & 15u) << index;
    }
}

// The steps describe one table: another table, the same one grown, or values resized on their
// own leave the cache laid out for none until it is built again.
TEST(BuildUniformValueCacheTest, TheLayoutHoldsForItsOwnTableOnly)
{
    GpuProgramParameters parameters(kMemShader);
    GpuProgramParameters twin(kMemShader);
    for (GpuProgramParameters* table : {&parameters, &twin})
    {
        table->AddVectorParam(1, 0, 0, 0, 4, -1, nullptr);
        table->AddConstantBuffer("Block", 9, 16, 0);
        table->AddVectorParam(2, 0, 0, 0, 1, 0, nullptr);
        table->MakeReady();
    }
    GpuUniformValueCache cache(kMemShader);
    ASSERT_TRUE(BuildUniformValueCache(cache, parameters));
    EXPECT_TRUE(cache.IsLaidOutFor(parameters));
    EXPECT_FALSE(cache.IsLaidOutFor(twin));

    parameters.AddVectorParam(3, 1, 0, 0, 1, 0, nullptr);
    EXPECT_FALSE(cache.IsLaidOutFor(parameters));
    ASSERT_TRUE(BuildUniformValueCache(cache, parameters));
    EXPECT_TRUE(cache.IsLaidOutFor(parameters));

    ASSERT_TRUE(cache.ResizeValues(cache.GetValueCount() + 4));
    EXPECT_FALSE(cache.IsLaidOutFor(parameters));
}

// A table without a cached float4 in its global list has no float4 table; the smallest one has two
// entries.
TEST(BuildUniformValueCacheTest, Float4TablesExistOnlyForCachedFloat4s)
{
    GpuProgramParameters scalars(kMemShader);
    scalars.AddVectorParam(1, 0, 0, 0, 1, -1, nullptr);
    const int buffer = scalars.AddConstantBuffer("Block", 9, 16, 0);
    scalars.AddVectorParam(2, 0, 0, 0, 4, buffer, nullptr);
    scalars.MakeReady();
    GpuUniformValueCache cache(kMemShader);
    ASSERT_TRUE(BuildUniformValueCache(cache, scalars));
    EXPECT_EQ(nullptr, cache.GetFloat4Entries());

    GpuProgramParameters one(kMemShader);
    one.AddVectorParam(3, 5, 0, 0, 4, -1, nullptr);
    one.MakeReady();
    ASSERT_TRUE(BuildUniformValueCache(cache, one));
    ASSERT_NE(nullptr, cache.GetFloat4Entries());
    EXPECT_EQ(1u, cache.GetFloat4Mask());
    EXPECT_EQ(1u << 16, cache.GetFloat4Entries()[0].header);
    EXPECT_EQ(0u, cache.GetFloat4Entries()[1].header);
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
