#include "Runtime/Shaders/ShaderPropertyLookup.h"

#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/Testing/FakeBuiltinValues.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
const int32_t kWhite = static_cast<int32_t>(kBuiltinPropertyTexture | 0);
const int32_t kBlackCube = static_cast<int32_t>(kBuiltinPropertyTexture | 8);

void SetLookupTextureEntry(ShaderPropertySheet& sheet, int32_t name, uint32_t id, int32_t dimension, int32_t defaultName)
{
    int index = sheet.Find(kShaderPropertyTexture, name);
    if (index < 0)
        index = sheet.AddNewProperty(name, kShaderPropertyTexture, 32, 0, 0);
    const int32_t words[8] = {static_cast<int32_t>(id), dimension, 1, 0, defaultName, -1, -1, -1};
    memcpy(sheet.GetValueAddress(index), words, sizeof(words));
}

float FirstFloat(const uint8_t* value)
{
    float first;
    memcpy(&first, value, 4);
    return first;
}

class ShaderPropertyLookupTest : public ::testing::Test
{
protected:
    // The built-in array sizes come from the name registry.
    void SetUp() override
    {
        ExecuteRuntimeInitializations();
        builtins.SetTexture(0, 500, 2);  // "white"
        builtins.SetTexture(8, 508, 4);  // "blackCube"
        builtins.SetDefault(2, 902);
        builtins.SetDefault(4, 904);
        const float localColor[4] = {1, 2, 3, 4};
        const float globalColor[4] = {5, 6, 7, 8};
        local.SetFloat(20, 0.5f);
        local.SetVector(21, localColor);
        global.SetVector(30, globalColor); // the global sheet's first vector
        global.SetVector(21, globalColor);
        global.SetVector(22, globalColor);
        SetLookupTextureEntry(local, 40, 0, 0, kWhite);   // nothing assigned, "white" by default
        SetLookupTextureEntry(local, 41, 77, 4, -1);      // a cube map
        SetLookupTextureEntry(global, 42, 78, 2, -1);
        SetLookupTextureEntry(local, 43, 0, 0, kBlackCube);
        local.SetBuffer(50, 0);
        global.SetBuffer(50, 66);
        local.SetBuffer(51, 12);
    }

    FakeBuiltinValues builtins;
    ShaderPropertySheet local{kMemShader};
    ShaderPropertySheet global{kMemShader};
};

TEST_F(ShaderPropertyLookupTest, ValuesComeLocalFirstThenGlobalThenBuiltInOrDefault)
{
    enum Kind
    {
        kFloat,
        kVector,
        kMatrix,
    };
    struct Case
    {
        const char* what;
        Kind kind;
        int32_t name;
        int32_t sourceKind;
        int32_t position;
        float first;
        int count;
    };
    const int32_t builtinTime = static_cast<int32_t>(kBuiltinPropertyVector | 70);
    const int32_t builtinLightColors = static_cast<int32_t>(kBuiltinPropertyVector | 0);
    const int32_t builtinShadowMatrix = static_cast<int32_t>(kBuiltinPropertyMatrix | 6);
    const Case cases[] = {
        {"a float of a built-in vector is its x", kFloat, builtinTime, kPropertySourceBuiltin, 70, 70.0f, 1},
        {"a built-in vector", kVector, builtinTime, kPropertySourceBuiltin, 70, 70.0f, 1},
        {"a built-in vector array", kVector, builtinLightColors, kPropertySourceBuiltin, 0, 0.0f, 8},
        {"a built-in matrix array", kMatrix, builtinShadowMatrix, kPropertySourceBuiltin, 6, 0.0f, 4},
        {"a vector name asked as a matrix has no built-in", kMatrix, builtinTime, kPropertySourceMissing, -1, 1.0f, 1},
        {"local over global", kVector, 21, kPropertySourceLocal, 0, 1.0f, 1},
        {"global at its place among the global vectors", kVector, 22, kPropertySourceGlobal, 2, 5.0f, 1},
        {"a local float", kFloat, 20, kPropertySourceLocal, 0, 0.5f, 1},
        {"a missing float is 0", kFloat, 23, kPropertySourceMissing, -1, 0.0f, 1},
        {"a missing matrix is the identity", kMatrix, 24, kPropertySourceMissing, -1, 1.0f, 1},
        {"no name looks nothing up", kVector, -1, kPropertySourceNoName, -1, 0.0f, 1},
    };
    for (const Case& c : cases)
    {
        PropertySource source = {99, 99};
        int count = 0;
        const ShaderBuiltinValues view = builtins.View();
        const uint8_t* value = c.kind == kFloat    ? LookupFloatProperty(&local, &global, view, c.name, source, &count)
                               : c.kind == kVector ? LookupVectorProperty(&local, &global, view, c.name, source, &count)
                                                   : LookupMatrixProperty(&local, &global, view, c.name, source, &count);
        ASSERT_NE(nullptr, value) << c.what;
        EXPECT_EQ(c.sourceKind, source.kind) << c.what;
        EXPECT_EQ(c.position, source.position) << c.what;
        EXPECT_EQ(c.first, FirstFloat(value)) << c.what;
        EXPECT_EQ(c.count, count) << c.what;
    }

    // Removed from the local sheet, a vector comes from the global one.
    ShaderPropertySheet onlyGlobal(kMemShader);
    PropertySource source;
    const uint8_t* value = LookupVectorProperty(&onlyGlobal, &global, builtins.View(), 21, source, nullptr);
    EXPECT_EQ(kPropertySourceGlobal, source.kind);
    EXPECT_EQ(5.0f, FirstFloat(value));
}

TEST_F(ShaderPropertyLookupTest, TexturesMatchByIdAndDimensionAndFallBackOnBuiltInsAndDefaults)
{
    struct Case
    {
        const char* what;
        int32_t name;
        int dimension;
        int32_t sourceKind;
        int32_t position;
        uint32_t id;
    };
    const uint32_t entry41 = local.GetDescriptorAt(local.Find(kShaderPropertyTexture, 41)) & ShaderPropertySheet::kValueOffsetMask;
    const uint32_t entry42 = global.GetDescriptorAt(global.Find(kShaderPropertyTexture, 42)) & ShaderPropertySheet::kValueOffsetMask;
    const Case cases[] = {
        {"an empty entry whose default is white gives white", 40, 2, kPropertySourceBuiltin, 0, 500},
        {"the same for any dimension", 40, 1, kPropertySourceBuiltin, 0, 500},
        {"white is no 3D texture: the 3D default", 40, 3, kPropertySourceMissing, -1, 0},
        {"a cube map asked as 2D: the 2D default", 41, 2, kPropertySourceMissing, -1, 902},
        {"a cube map asked as a cube", 41, 4, kPropertySourceLocal, static_cast<int32_t>(entry41), 77},
        {"a global entry", 42, 2, kPropertySourceGlobal, static_cast<int32_t>(entry42), 78},
        {"a default built-in of another dimension does not match", 43, 2, kPropertySourceMissing, -1, 902},
        {"a built-in name", kBlackCube, 4, kPropertySourceBuiltin, 8, 508},
        {"no name: the default", -1, 4, kPropertySourceMissing, -1, 904},
        {"nowhere: the default", 44, 2, kPropertySourceMissing, -1, 902},
    };
    for (const Case& c : cases)
    {
        PropertySource source = {99, 99};
        const uint8_t* record = LookupTextureProperty(&local, &global, builtins.View(), c.name, c.dimension, source);
        ASSERT_NE(nullptr, record) << c.what;
        EXPECT_EQ(c.sourceKind, source.kind) << c.what;
        EXPECT_EQ(c.position, source.position) << c.what;
        EXPECT_EQ(c.id, ReadTextureRecordHead(record).textureID) << c.what;
    }
    // Without a default table the default is texture 0.
    PropertySource source;
    EXPECT_EQ(0u, ReadTextureRecordHead(LookupTextureProperty(&local, &global, ShaderBuiltinValues(), 44, 2, source)).textureID);
    EXPECT_EQ(kPropertySourceMissing, source.kind);
}

TEST_F(ShaderPropertyLookupTest, ABufferHandleOfZeroCountsAsAbsent)
{
    struct Case
    {
        int32_t name;
        int32_t sourceKind;
        int32_t position;
        int32_t handle;
    };
    const Case cases[] = {{50, kPropertySourceGlobal, 0, 66},
                          {51, kPropertySourceLocal, 1, 12},
                          {52, kPropertySourceMissing, -1, 0},
                          {-1, kPropertySourceNoName, -1, 0}};
    for (const Case& c : cases)
    {
        PropertySource source;
        int32_t handle;
        memcpy(&handle, LookupBufferProperty(&local, &global, c.name, source), 4);
        EXPECT_EQ(c.sourceKind, source.kind) << c.name;
        EXPECT_EQ(c.position, source.position) << c.name;
        EXPECT_EQ(c.handle, handle) << c.name;
    }
}
} // namespace
