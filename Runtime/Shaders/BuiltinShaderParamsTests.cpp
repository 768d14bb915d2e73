#include "Runtime/Shaders/BuiltinShaderParams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
class BuiltinShaderParamsTest : public ::testing::Test
{
protected:
    // The property-name registry of this program may have built the tables already; a second
    // build keeps them.
    void SetUp() override { InitBuiltinShaderParamRegistry(); }
};

enum class BuiltinKind
{
    kPerDraw,
    kVector,
    kMatrix,
    kTexture
};

bool FindBuiltin(BuiltinKind kind, const char* name, int* index)
{
    switch (kind)
    {
        case BuiltinKind::kPerDraw: return FindBuiltinPerDrawMatrix(name, index);
        case BuiltinKind::kVector: return FindBuiltinVector(name, index);
        case BuiltinKind::kMatrix: return FindBuiltinMatrix(name, index);
        case BuiltinKind::kTexture: return FindBuiltinTexture(name, index);
    }
    return false;
}

const char* BuiltinName(BuiltinKind kind, int index)
{
    switch (kind)
    {
        case BuiltinKind::kPerDraw: return GetBuiltinPerDrawMatrixName(index);
        case BuiltinKind::kVector: return GetBuiltinVectorName(index);
        case BuiltinKind::kMatrix: return GetBuiltinMatrixName(index);
        case BuiltinKind::kTexture: return GetBuiltinTextureName(index);
    }
    return nullptr;
}

struct BuiltinNameCase
{
    BuiltinKind kind;
    const char* name;
    int index;
    int arraySize; // vectors and matrices; 0 where the kind has none
};

// Canonical names at the ends and middles of each table, every kind of alias, and the arrays.
const BuiltinNameCase kBuiltinNameCases[] = {
    {BuiltinKind::kPerDraw, "glstate_matrix_mvp", 0, 0},
    {BuiltinKind::kPerDraw, "glstate_matrix_invtrans_modelview0", 5, 0},
    {BuiltinKind::kPerDraw, "_Object2World", 2, 0},
    {BuiltinKind::kPerDraw, "_World2Object", 3, 0},
    {BuiltinKind::kPerDraw, "zanth_WorldToObject", 3, 0},
    {BuiltinKind::kVector, "zanth_LightColor", 0, 8},
    {BuiltinKind::kVector, "zanth_LightColor0", 0, 8},
    {BuiltinKind::kVector, "zanth_LightColor3", 3, 1},
    {BuiltinKind::kVector, "zanth_LightPosition", 8, 8},
    {BuiltinKind::kVector, "zanth_SpotDirection", 16, 8},
    {BuiltinKind::kVector, "zanth_LightAtten", 24, 8},
    {BuiltinKind::kVector, "glstate_light2_position", 10, 1},
    {BuiltinKind::kVector, "glstate_light0_diffuse", 0, 8},
    {BuiltinKind::kVector, "glstate_light3_diffuse", 3, 1},
    {BuiltinKind::kVector, "glstate_light1_attenuation", 25, 1},
    {BuiltinKind::kVector, "glstate_light3_spotDirection", 19, 1},
    {BuiltinKind::kVector, "zanth_VertexLightParams", 32, 1},
    {BuiltinKind::kVector, "_ProjectionParams", 38, 1},
    {BuiltinKind::kVector, "_ShadowOffsets", 45, 4},
    {BuiltinKind::kVector, "_ShadowOffsets3", 48, 1},
    {BuiltinKind::kVector, "zanth_ShadowSplitSpheres", 53, 4},
    {BuiltinKind::kVector, "zanth_SHC", 69, 1},
    {BuiltinKind::kVector, "_Time", 70, 1},
    {BuiltinKind::kVector, "zanth_NPOTScale", 84, 1},
    {BuiltinKind::kVector, "zanth_CameraWorldClipPlanes", 85, 6},
    {BuiltinKind::kVector, "zanth_CameraWorldClipPlanes5", 90, 1},
    {BuiltinKind::kVector, "zanth_AmbientSky", 91, 1},
    {BuiltinKind::kVector, "zanth_SpecCube1_ProbePosition", 102, 1},
    {BuiltinKind::kVector, "zanth_StereoEyeIndex", 109, 1},
    {BuiltinKind::kMatrix, "glstate_matrix_projection", 0, 1},
    {BuiltinKind::kMatrix, "zanth_WorldToShadow", 6, 4},
    {BuiltinKind::kMatrix, "zanth_WorldToShadow3", 9, 1},
    {BuiltinKind::kMatrix, "_World2Shadow", 6, 4},
    {BuiltinKind::kMatrix, "_World2Shadow2", 8, 1},
    {BuiltinKind::kMatrix, "zanth_World2Shadow", 6, 4},
    {BuiltinKind::kMatrix, "zanth_World2Shadow1", 7, 1},
    {BuiltinKind::kMatrix, "_WorldToCamera", 4, 1},
    {BuiltinKind::kMatrix, "_CameraToWorld", 5, 1},
    {BuiltinKind::kMatrix, "_Projector", 11, 1},
    {BuiltinKind::kMatrix, "_ProjectorDistance", 12, 1},
    {BuiltinKind::kMatrix, "_ProjectorClip", 13, 1},
    {BuiltinKind::kMatrix, "_GUIClipTextureMatrix", 14, 1},
    {BuiltinKind::kMatrix, "_LightMatrix0", 15, 1},
    {BuiltinKind::kMatrix, "zanth_ProbeVolumeWorldToObject", 18, 1},
    {BuiltinKind::kTexture, "white", 0, 0},
    {BuiltinKind::kTexture, "grey", 4, 0},
    {BuiltinKind::kTexture, "blackCube", 8, 0},
    {BuiltinKind::kTexture, "_DitherMaskLOD2D", 16, 0},
    {BuiltinKind::kTexture, "zanth_ProbeVolumeSH", 21, 0},
};

TEST_F(BuiltinShaderParamsTest, NamesAliasesAndArraysFindTheirSlotAndElementCount)
{
    for (const BuiltinNameCase& c : kBuiltinNameCases)
    {
        int index = -7;
        EXPECT_TRUE(FindBuiltin(c.kind, c.name, &index)) << c.name;
        EXPECT_EQ(c.index, index) << c.name;
        if (c.kind == BuiltinKind::kVector)
        {
            EXPECT_EQ(c.arraySize, GetBuiltinVectorArraySize(index)) << c.name;
        }
        else if (c.kind == BuiltinKind::kMatrix)
        {
            EXPECT_EQ(c.arraySize, GetBuiltinMatrixArraySize(index)) << c.name;
        }
    }
}

TEST_F(BuiltinShaderParamsTest, OnlyExactNamesOfTheRightKindMatch)
{
    const struct
    {
        BuiltinKind kind;
        const char* name;
    } misses[] = {
        {BuiltinKind::kVector, "zanth_lightcolor0"},  // case differs
        {BuiltinKind::kVector, "ZANTH_LIGHTCOLOR"},
        {BuiltinKind::kVector, "_time"},
        {BuiltinKind::kTexture, "White"},
        {BuiltinKind::kVector, "zanth_LightColor8"},  // beyond the array
        {BuiltinKind::kVector, "zanth_LightCol"},     // prefix
        {BuiltinKind::kVector, "_Time "},             // trailing space
        {BuiltinKind::kVector, ""},
        {BuiltinKind::kVector, "_Object2World"},      // a per-draw matrix, not a vector
        {BuiltinKind::kMatrix, "zanth_ObjectToWorld"},
        {BuiltinKind::kPerDraw, "glstate_matrix_projection"},
        {BuiltinKind::kTexture, "zanth_SpecCube0_HDR"},
        {BuiltinKind::kTexture, ""},
        {BuiltinKind::kMatrix, "_World2Shadow4"},
        {BuiltinKind::kVector, "glstate_light4_diffuse"},
        {BuiltinKind::kVector, "\x7f"},               // sorts after every name
        {BuiltinKind::kPerDraw, "!"},                 // sorts before every name
    };
    for (const auto& miss : misses)
    {
        int index = -7;
        EXPECT_FALSE(FindBuiltin(miss.kind, miss.name, &index)) << miss.name;
        EXPECT_EQ(-7, index) << miss.name;
    }
    int index = -7;
    EXPECT_FALSE(FindBuiltinVector(nullptr, &index));
}

TEST_F(BuiltinShaderParamsTest, EveryCanonicalNameFindsItsOwnSlot)
{
    const struct
    {
        BuiltinKind kind;
        int count;
    } kinds[] = {{BuiltinKind::kPerDraw, 6}, {BuiltinKind::kVector, 110}, {BuiltinKind::kMatrix, 19},
                 {BuiltinKind::kTexture, 22}};
    for (const auto& kind : kinds)
    {
        for (int i = 0; i < kind.count; ++i)
        {
            const char* name = BuiltinName(kind.kind, i);
            ASSERT_STRNE("<noninit>", name) << i;
            int index = -1;
            EXPECT_TRUE(FindBuiltin(kind.kind, name, &index)) << name;
            EXPECT_EQ(i, index) << name;
        }
    }
}

TEST_F(BuiltinShaderParamsTest, SlotsOutsideEachKindHaveNoName)
{
    const struct
    {
        BuiltinKind kind;
        int index;
        const char* name;
    } cases[] = {
        {BuiltinKind::kVector, 110, "<noninit>"},        {BuiltinKind::kVector, 109, "zanth_StereoEyeIndex"},
        {BuiltinKind::kVector, -1, "<noninit>"},         {BuiltinKind::kTexture, 22, "<noninit>"},
        {BuiltinKind::kTexture, 21, "zanth_ProbeVolumeSH"}, {BuiltinKind::kMatrix, 19, "<noninit>"},
        {BuiltinKind::kMatrix, 18, "zanth_ProbeVolumeWorldToObject"}, {BuiltinKind::kPerDraw, 6, "<noninit>"},
        {BuiltinKind::kPerDraw, 1, "glstate_matrix_modelview0"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.name, BuiltinName(c.kind, c.index)) << c.index;
    EXPECT_EQ(0, GetBuiltinVectorArraySize(110));
    EXPECT_EQ(0, GetBuiltinMatrixArraySize(-1));
}

TEST_F(BuiltinShaderParamsTest, ArraySizesSitOnlyAtTheFirstSlotOfEachArray)
{
    int vectorTotal = 0;
    for (int i = 0; i < kBuiltinVectorCount; ++i)
        vectorTotal += GetBuiltinVectorArraySize(i);
    // 110 slots of 1, with the seven arrays adding (8-1)*4 + (4-1)*2 + (6-1).
    EXPECT_EQ(110 + 28 + 6 + 5, vectorTotal);
    int matrixTotal = 0;
    for (int i = 0; i < kBuiltinMatrixCount; ++i)
        matrixTotal += GetBuiltinMatrixArraySize(i);
    EXPECT_EQ(19 + 3, matrixTotal);
}

TEST_F(BuiltinShaderParamsTest, PerDrawBindingIsStoredOnlyForPerDrawNames)
{
    BuiltinPerDrawParamBinding bindings[kBuiltinPerDrawMatrixCount];
    memset(bindings, 0xAB, sizeof(bindings));
    BuiltinPerDrawParamBinding untouched;
    memset(&untouched, 0xAB, sizeof(untouched));

    EXPECT_TRUE(SetBuiltinPerDrawParamBinding(bindings, "_World2Object", 17, 4, 3, 2, 9));
    EXPECT_EQ(17, bindings[3].location);
    EXPECT_EQ(4, bindings[3].rowCount);
    EXPECT_EQ(3, bindings[3].columnCount);
    EXPECT_EQ(2, bindings[3].arraySize);
    EXPECT_EQ(9, bindings[3].type);
    EXPECT_EQ(untouched.reserved, bindings[3].reserved);
    for (int i : {0, 1, 2, 4, 5})
        EXPECT_EQ(0, memcmp(&untouched, &bindings[i], sizeof(untouched))) << i;

    BuiltinPerDrawParamBinding before[kBuiltinPerDrawMatrixCount];
    memcpy(before, bindings, sizeof(bindings));
    for (const char* name : {"glstate_matrix_projection", "_Time", "GLSTATE_MATRIX_MVP", ""})
    {
        EXPECT_FALSE(SetBuiltinPerDrawParamBinding(bindings, name, 1, 1, 1, 1, 1)) << name;
        EXPECT_EQ(0, memcmp(before, bindings, sizeof(bindings))) << name;
    }
}

TEST(BuiltinVertexChannelTest, SemanticsMapToChannelsIgnoringCase)
{
    const struct
    {
        const char* name;
        int channel;
    } cases[] = {
        {"VERTEX", 0},    {"normal", 1},    {"Color", 2},     {"TEXCOORD", 3},  {"texcoord1", 4},
        {"texcoord2", 5}, {"TexCoord3", 6}, {"TANGENT", 7},   {"TEXCOORD0", 255}, {"TEXCOORD4", 255},
        {"COLOUR", 255},  {"", 255},        {"VERTEXX", 255}, {"VERTE", 255},   {" NORMAL", 255},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.channel, GetVertexChannelByName(c.name)) << c.name;
    EXPECT_EQ(255, GetVertexChannelByName(std::string("COLOR\0", 6)));
}

TEST(BuiltinShaderParamsLifetimeTest, LookupsNeedTheRegistryAndNamesDoNot)
{
    CleanupBuiltinShaderParamRegistry();
    int index = -7;
    EXPECT_FALSE(FindBuiltinVector("_Time", &index));
    EXPECT_EQ(0, GetBuiltinVectorArraySize(0));
    EXPECT_STREQ("_Time", GetBuiltinVectorName(70));

    InitBuiltinShaderParamRegistry();
    InitBuiltinShaderParamRegistry(); // a second call keeps the one registry
    EXPECT_TRUE(FindBuiltinVector("_Time", &index));
    EXPECT_EQ(70, index);
    EXPECT_EQ(8, GetBuiltinVectorArraySize(0));

    CleanupBuiltinShaderParamRegistry();
    index = -7;
    EXPECT_FALSE(FindBuiltinTexture("white", &index));
    EXPECT_EQ(-7, index);
    CleanupBuiltinShaderParamRegistry();
    // The tables are constant: building them again leaves the other tests of this program the
    // lookups they had.
    InitBuiltinShaderParamRegistry();
}
} // namespace
