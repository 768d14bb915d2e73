#include "Runtime/Shaders/Serialized/SerializedShader.h"

#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
class SerializedShaderTest : public ::testing::Test
{
protected:
    void SetUp() override { ExecuteRuntimeInitializations(); }
};

dynamic_array<InlineString> Names(std::initializer_list<const char*> texts)
{
    dynamic_array<InlineString> names(kMemTest);
    for (const char* text : texts)
        names.push_back(InlineString(text, kMemTest));
    return names;
}

template<class T>
std::vector<uint8_t> Written(T& value)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    EXPECT_TRUE(WriteValueToVector(value, bytes));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

template<class T>
std::vector<uint8_t> WrittenSwapped(T& value)
{
    dynamic_array<uint8_t> bytes(kMemTest);
    MemoryCacheWriter cache(bytes);
    StreamedBinaryWriterSwapped writer(0);
    writer.GetCachedWriter().InitWrite(cache);
    SerializeTraits<T>::Transfer(value, writer);
    EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

template<class T>
void ReadPlain(T& value, const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> data(bytes.begin(), bytes.end(), kMemTest);
    EXPECT_TRUE(ReadValueFromVector(value, data));
}

template<class T>
void ReadSwapped(T& value, const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> data(bytes.begin(), bytes.end(), kMemTest);
    MemoryCacheReader cache(data);
    StreamedBinaryReaderSwapped reader(0, kMemTest);
    reader.GetCachedReader().InitRead(cache, 0, static_cast<uint32_t>(data.size()));
    SerializeTraits<T>::Transfer(value, reader);
    EXPECT_EQ(data.size(), reader.GetCachedReader().End());
}

uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t word;
    memcpy(&word, bytes.data() + offset, 4);
    return word;
}

SerializedShaderFloatValue Value(float value, const char* property = nullptr)
{
    SerializedShaderFloatValue result(value);
    if (property != nullptr)
        result.name.Init(property);
    return result;
}

// A shader with something other than its default in every structure, list and kind of field.
SerializedShader MakeRichShader()
{
    SerializedShader shader;
    shader.m_PropInfo.AddColorProperty("_Color", "Main Color", Names({"HDR", "Header(Look)"}), 1, 0.5f, 0.25f, 1);
    shader.m_PropInfo.AddRangeProperty("_Gloss", "Gloss", Names({}), 0.5f, 0, 1);
    shader.m_PropInfo.AddTextureProperty("_MainTex", "Albedo", Names({"NoScaleOffset"}), "white", 2);
    shader.m_PropInfo.m_Props[1].m_Type = 9;

    SerializedSubShader& subShader = shader.m_SubShaders.emplace_back();
    subShader.m_Tags.tags[ShaderTagNameToID("RenderType")] = ShaderTagNameToID("Opaque");
    subShader.m_Tags.tags[kTagQueue] = ShaderTagNameToID("Geometry");
    subShader.m_LOD = 200;

    SerializedPass& pass = subShader.m_Passes.emplace_back();
    SerializedShaderState& state = pass.m_State;
    state.m_Name.assign("FORWARD");
    state.rtBlend[0].srcBlend = Value(5);
    state.rtBlend[0].destBlend = Value(10);
    state.rtBlend[3].colMask = Value(7, "_ColorMask");
    state.rtBlend[7].srcBlendAlpha = Value(3);
    state.rtSeparateBlend = true;
    state.zTest = Value(4);
    state.zWrite = Value(1, "_ZWrite");
    state.culling = Value(2);
    state.offsetFactor = Value(-1);
    state.stencilOp.comp = Value(8);
    state.stencilOpFront.pass = Value(2);
    state.stencilOpBack.fail = Value(3);
    state.stencilReadMask = Value(255);
    state.fogColor.y = Value(0.5f);
    state.fogColor.name.Init("_FogColor");
    state.fogMode = 2;
    state.gpuProgramID = 7;
    state.m_Tags.tags[kTagLightMode] = ShaderTagNameToID("ForwardBase");
    state.m_LOD = 100;
    state.lighting = true;

    pass.m_ProgramMask = (1u << kSerializedStageVertex) | (1u << kSerializedStageFragment);
    SerializedSubProgram& vertex = pass.m_Programs[kSerializedStageVertex].m_SubPrograms.emplace_back();
    vertex.m_BlobIndex = 0;
    vertex.m_Channels.Bind(0, 0);
    vertex.m_Channels.Bind(1, 1);
    vertex.m_Channels.Bind(3, 2);
    vertex.SetKeywordNames(Names({"FOG_EXP", "SHADOWS_SCREEN", "A_PROJECT_KEYWORD"}));
    vertex.m_ShaderHardwareTier = 1;
    vertex.m_GpuProgramType = 6;
    vertex.AddVectorParam("_A", 16, 0, 0, 4);
    vertex.AddMatrixParam("_M", 32, 2, 0, 4);
    vertex.AddTextureParam("_MainTex", 0, 0, 2);
    vertex.AddBufferParam("_Buffer", 3);
    vertex.AddConstantBuffer("CB", 96);
    vertex.AddVectorParam("_D", 0, 0, 1, 3);
    vertex.AddMatrixParam("_E", 16, 0, 0, 3);
    vertex.AddConstantBufferBinding("CB", 1);
    vertex.AddUAVParam("_Random", 2, 3);
    SerializedSubProgram& fragment = pass.m_Programs[kSerializedStageFragment].m_SubPrograms.emplace_back();
    fragment.m_BlobIndex = 1;
    fragment.m_GpuProgramType = -1;
    fragment.AddVectorParam("_Color", 0, 0, 0, 4);
    pass.m_HasInstancingVariant = true;
    pass.m_UseName.assign("Other/Shader/PASS");
    pass.m_Name.assign("GRAB");
    pass.m_TextureName.assign("_Grabbed");
    pass.m_Tags.tags[kTagTrue] = kTagTrue;

    shader.m_Name.assign("Test/Rich");
    shader.m_CustomEditorName.assign("RichEditor");
    shader.m_FallbackName.assign("Diffuse");
    SerializedShaderDependency& dependency = shader.m_Dependencies.emplace_back();
    dependency.from.assign("BaseMap");
    dependency.to.assign("Base/Shader");
    shader.m_DisableNoSubshadersMessage = true;
    return shader;
}

void ExpectRichShader(const SerializedShader& shader)
{
    const std::vector<uint8_t> expected = [] {
        SerializedShader rich = MakeRichShader();
        return Written(rich);
    }();
    SerializedShader copy = shader;
    EXPECT_EQ(expected, Written(copy));

    ASSERT_EQ(1u, shader.m_SubShaders.size());
    const SerializedPass& pass = shader.m_SubShaders[0].m_Passes[0];
    const SerializedSubProgram& vertex = pass.m_Programs[kSerializedStageVertex].m_SubPrograms[0];
    ShaderKeywordSet keywords;
    keywords.Enable(kKeywordFogExp);
    keywords.Enable(kKeywordShadowsScreen);
    keywords.Enable(ShaderKeyword::Create("A_PROJECT_KEYWORD"));
    EXPECT_TRUE(keywords == vertex.m_KeywordSet);
    EXPECT_STREQ("_D", vertex.m_ConstantBuffers[0].m_VectorParams[0].m_Name.c_str());
    EXPECT_STREQ("_Random", vertex.m_UAVParams[0].m_Name.c_str());
    EXPECT_EQ(-1, pass.m_Programs[kSerializedStageFragment].m_SubPrograms[0].m_GpuProgramType);
    EXPECT_EQ(PropertyNameToIndex("_ZWrite"), pass.m_State.zWrite.name.index);
    EXPECT_EQ(-1, pass.m_State.zTest.name.index);
    // Every target's blend block is carried, the last one's as well as the first's.
    EXPECT_EQ(5.0f, pass.m_State.rtBlend[0].srcBlend.val);
    EXPECT_EQ(10.0f, pass.m_State.rtBlend[0].destBlend.val);
    EXPECT_EQ(7.0f, pass.m_State.rtBlend[3].colMask.val);
    EXPECT_EQ(PropertyNameToIndex("_ColorMask"), pass.m_State.rtBlend[3].colMask.name.index);
    EXPECT_EQ(3.0f, pass.m_State.rtBlend[7].srcBlendAlpha.val);
    EXPECT_TRUE(pass.m_State.rtSeparateBlend);
    EXPECT_EQ(ShaderTagNameToID("ForwardBase"), pass.m_State.m_Tags.tags.at(kTagLightMode));
    EXPECT_EQ(1.0f, shader.m_PropInfo.m_Props[0].m_DefValue[0]);
    EXPECT_EQ(9, shader.m_PropInfo.m_Props[1].m_Type);
}

TEST_F(SerializedShaderTest, ARichShaderSurvivesPlainSwappedAndCheckedRoundTrips)
{
    SerializedShader source = MakeRichShader();
    const std::vector<uint8_t> plain = Written(source);

    SerializedShader plainRead;
    ReadPlain(plainRead, plain);
    ExpectRichShader(plainRead);

    SerializedShader swappedSource = MakeRichShader();
    const std::vector<uint8_t> swapped = WrittenSwapped(swappedSource);
    EXPECT_NE(plain, swapped);
    SerializedShader swappedRead;
    ReadSwapped(swappedRead, swapped);
    ExpectRichShader(swappedRead);

    for (bool otherOrder : {false, true})
    {
        SerializedShader checkedSource = MakeRichShader();
        StoredObject stored = StoreLikeAFile(checkedSource, otherOrder);
        SerializedShader checkedRead;
        EXPECT_TRUE(SafeReadStored(checkedRead, stored, otherOrder ? uint32_t(kTransferFlagSwapEndian) : 0u));
        ExpectRichShader(checkedRead);
    }
}

TEST_F(SerializedShaderTest, TheStreamLayoutPadsWhereTheFormatSays)
{
    SerializedShader empty;
    EXPECT_EQ(28u, Written(empty).size());

    InlineString five("abcde", kMemTest);
    EXPECT_EQ(12u, Written(five).size());
    InlineString eight("abcdefgh", kMemTest);
    EXPECT_EQ(12u, Written(eight).size());

    VectorParameter vector;
    vector.m_NameIndex = 3;
    vector.m_Index = 16;
    vector.m_Dim = 4;
    const std::vector<uint8_t> vectorBytes = Written(vector);
    EXPECT_EQ((std::vector<uint8_t>{3, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0}), vectorBytes);

    SerializedShaderFloatValue constant(2.0f);
    const std::vector<uint8_t> constantBytes = Written(constant);
    ASSERT_EQ(20u, constantBytes.size());
    EXPECT_EQ(9u, WordAt(constantBytes, 4));
    EXPECT_EQ(0, memcmp(constantBytes.data() + 8, "<noninit>", 9));

    // A sub-program's tier and type bytes follow its keyword indices; the pad after them fills to 4.
    struct Case
    {
        int keywordIndices;
        size_t bytes;
    };
    for (const Case c : {Case{0, 48}, Case{2, 52}, Case{3, 52}})
    {
        SerializedSubProgram program;
        for (int i = 0; i < c.keywordIndices; ++i)
            program.m_KeywordIndices.push_back(static_cast<uint16_t>(i));
        program.m_ShaderHardwareTier = 2;
        program.m_GpuProgramType = 6;
        const std::vector<uint8_t> bytes = Written(program);
        EXPECT_EQ(c.bytes, bytes.size()) << c.keywordIndices;
        const size_t tier = 16 + 2 * static_cast<size_t>(c.keywordIndices);
        EXPECT_EQ(2, bytes[tier]) << c.keywordIndices;
        EXPECT_EQ(6, bytes[tier + 1]) << c.keywordIndices;
    }

    SerializedPass pass;
    pass.m_ProgramMask = 6;
    pass.m_HasInstancingVariant = true;
    const std::vector<uint8_t> passBytes = Written(pass);
    SerializedPass passRead;
    ReadPlain(passRead, passBytes);
    EXPECT_EQ(6u, passRead.m_ProgramMask);
    EXPECT_TRUE(passRead.m_HasInstancingVariant);
}

TEST_F(SerializedShaderTest, TagMapsAreWrittenInNameOrderAndMergedWhenRead)
{
    const int32_t b = ShaderTagNameToID("b");
    const int32_t x = ShaderTagNameToID("x");
    const int32_t a = ShaderTagNameToID("a");
    const int32_t y = ShaderTagNameToID("y");
    SerializedTagMap map;
    map.tags[b] = x;
    map.tags[a] = y;
    const std::vector<uint8_t> bytes = Written(map);
    const std::vector<uint8_t> expected = {2, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0, 1, 0, 0, 0, 'y', 0, 0, 0,
                                           1, 0, 0, 0, 'b', 0, 0, 0, 1, 0, 0, 0, 'x', 0, 0, 0};
    EXPECT_EQ(expected, bytes);

    SerializedTagMap read;
    const int32_t third = ShaderTagNameToID("third");
    read.tags[third] = x;
    ReadPlain(read, bytes);
    EXPECT_EQ(3u, read.tags.size());
    EXPECT_EQ(x, read.tags.at(b));
    EXPECT_EQ(y, read.tags.at(a));
    EXPECT_EQ(x, read.tags.at(third));

    // A stored name given twice keeps the value read first.
    const std::vector<uint8_t> twice = {2, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0, 1, 0, 0, 0, 'x', 0, 0, 0,
                                        1, 0, 0, 0, 'a', 0, 0, 0, 1, 0, 0, 0, 'y', 0, 0, 0};
    SerializedTagMap repeated;
    ReadPlain(repeated, twice);
    EXPECT_EQ(x, repeated.tags.at(a));
}

// Version-1 render state: one blend state at state level and no per-target blocks.
struct StateVersion1
{
    InlineString m_Name{kMemTest};
    SerializedShaderFloatValue srcBlend{5.0f};
    SerializedShaderFloatValue destBlend{10.0f};
    SerializedShaderFloatValue zTest{3.0f};

    static const char* GetTypeName() { return "SerializedShaderState"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(srcBlend, "srcBlend");
        transfer.Transfer(destBlend, "destBlend");
        transfer.Transfer(zTest, "zTest");
    }
};

TEST_F(SerializedShaderTest, CheckedReadOfVersionOneStateMovesItsBlendIntoTheFirstTarget)
{
    StateVersion1 old;
    old.m_Name.assign("OLD");
    StoredObject stored = StoreLikeAFile(old);
    SerializedShaderState state;
    state.rtSeparateBlend = true;
    ASSERT_TRUE(SafeReadStored(state, stored));
    EXPECT_STREQ("OLD", state.m_Name.c_str());
    EXPECT_EQ(5.0f, state.rtBlend[0].srcBlend.val);
    EXPECT_EQ(10.0f, state.rtBlend[0].destBlend.val);
    EXPECT_EQ(1.0f, state.rtBlend[0].srcBlendAlpha.val);
    EXPECT_EQ(15.0f, state.rtBlend[0].colMask.val);
    EXPECT_FALSE(state.rtSeparateBlend);
    EXPECT_EQ(3.0f, state.zTest.val);
    for (int i = 1; i < SerializedShaderState::kRenderTargetCount; ++i)
    {
        EXPECT_EQ(1.0f, state.rtBlend[i].srcBlend.val) << i;
        EXPECT_EQ(0.0f, state.rtBlend[i].destBlend.val) << i;
    }
}

// Stored forms that lack a field: the checked read keeps what the structure held.
struct TexturePropertyWithoutDimension
{
    InlineString m_DefaultName{kMemTest};
    static const char* GetTypeName() { return "SerializedTextureProperty"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_DefaultName, "m_DefaultName");
    }
};

struct SubProgramWithoutTier
{
    uint32_t m_BlobIndex = 4;
    int8_t m_GpuProgramType = 5;
    static const char* GetTypeName() { return "SerializedSubProgram"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_BlobIndex, "m_BlobIndex");
        transfer.Transfer(m_GpuProgramType, "m_GpuProgramType");
    }
};

struct ShaderWithoutMessageFlag
{
    InlineString m_Name{kMemTest};
    static const char* GetTypeName() { return "SerializedShader"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
    }
};

TEST_F(SerializedShaderTest, CheckedReadsOfDataWithoutAFieldKeepItsDefault)
{
    TexturePropertyWithoutDimension texture;
    texture.m_DefaultName.assign("black");
    SerializedTextureProperty textureRead;
    ASSERT_TRUE(SafeReadStored(textureRead, StoreLikeAFile(texture)));
    EXPECT_STREQ("black", textureRead.m_DefaultName.c_str());
    EXPECT_EQ(1, textureRead.m_TexDim);

    SubProgramWithoutTier program;
    SerializedSubProgram programRead;
    ASSERT_TRUE(SafeReadStored(programRead, StoreLikeAFile(program)));
    EXPECT_EQ(4u, programRead.m_BlobIndex);
    EXPECT_EQ(5, programRead.m_GpuProgramType);
    EXPECT_EQ(3, programRead.m_ShaderHardwareTier);

    ShaderWithoutMessageFlag shader;
    shader.m_Name.assign("Named");
    SerializedShader shaderRead;
    ASSERT_TRUE(SafeReadStored(shaderRead, StoreLikeAFile(shader)));
    EXPECT_STREQ("Named", shaderRead.m_Name.c_str());
    EXPECT_FALSE(shaderRead.m_DisableNoSubshadersMessage);
}

TEST_F(SerializedShaderTest, OneByteCodesReadBackSignExtended)
{
    VectorParameter vector;
    vector.m_Type = -1;
    vector.m_Dim = 127;
    const std::vector<uint8_t> bytes = Written(vector);
    EXPECT_EQ(0xFF, bytes[12]);
    VectorParameter read;
    ReadPlain(read, bytes);
    EXPECT_EQ(-1, read.m_Type);
    EXPECT_EQ(127, read.m_Dim);

    ShaderBindChannel channel;
    channel.source = -1;
    channel.target = 0x80;
    ShaderBindChannel channelRead;
    ReadPlain(channelRead, Written(channel));
    EXPECT_EQ(-1, channelRead.source);
    EXPECT_EQ(-128, channelRead.target);
}

TEST_F(SerializedShaderTest, AttributesSetTheirFlagsIgnoringCaseAndOthersAreKept)
{
    SerializedProperties properties;
    properties.AddFloatProperty("_F", "F", Names({"hideininspector", "H", "sRGB"}), 2);
    properties.AddTextureProperty("_T", "T", Names({"PerRendererData", "normal", "hdr", "Gamma", "NoScaleOffset"}),
                                  "bump", 2);
    const SerializedProperty& value = properties.m_Props[0];
    EXPECT_EQ(33u, value.m_Flags);
    ASSERT_EQ(1u, value.m_Attributes.size());
    EXPECT_STREQ("H", value.m_Attributes[0].c_str());
    EXPECT_EQ(2.0f, value.m_DefValue[0]);
    EXPECT_EQ(1, value.m_DefTexture.m_TexDim);
    EXPECT_TRUE(value.m_DefTexture.m_DefaultName.empty());
    const SerializedProperty& texture = properties.m_Props[1];
    EXPECT_EQ(2u | 8u | 16u | 32u | 4u, texture.m_Flags);
    EXPECT_TRUE(texture.m_Attributes.empty());
    EXPECT_STREQ("bump", texture.m_DefTexture.m_DefaultName.c_str());

    SerializedProperties ranges;
    ranges.AddRangeProperty("_R", "R", Names({}), 0.5f, 0.25f, 2);
    EXPECT_EQ(0.5f, ranges.m_Props[0].m_DefValue[0]);
    EXPECT_EQ(0.25f, ranges.m_Props[0].m_DefValue[1]);
    EXPECT_EQ(2.0f, ranges.m_Props[0].m_DefValue[2]);
    EXPECT_EQ(0.0f, ranges.m_Props[0].m_DefValue[3]);
    EXPECT_EQ(kSerializedPropertyRange, ranges.m_Props[0].m_Type);
}

TEST_F(SerializedShaderTest, PassNameTablesShareIndicesAcrossStagesAndKeywords)
{
    SerializedPass pass;
    pass.m_ProgramMask = 6;
    SerializedSubProgram& vertex = pass.m_Programs[kSerializedStageVertex].m_SubPrograms.emplace_back();
    vertex.AddVectorParam("P", 0, 0, 0, 4);
    vertex.SetKeywordNames(Names({"P_AS_KEYWORD"}));
    SerializedSubProgram& fragment = pass.m_Programs[kSerializedStageFragment].m_SubPrograms.emplace_back();
    fragment.AddVectorParam("P", 0, 0, 0, 4);
    fragment.AddTextureParam("_MainTex", 0, 0, 2);
    fragment.AddVectorParam("P_AS_KEYWORD", 16, 0, 0, 4);
    fragment.SetKeywordNames(Names({"P_AS_KEYWORD"}));
    // A slot the mask does not name takes no part.
    pass.m_Programs[kSerializedStageGeometry].m_SubPrograms.emplace_back().AddVectorParam("Unused", 0, 0, 0, 4);

    pass.BuildNameIndices();
    EXPECT_EQ(3u, pass.m_NameIndices.size());
    EXPECT_EQ(0, vertex.m_VectorParams[0].m_NameIndex);
    EXPECT_EQ(1, vertex.m_KeywordIndices[0]);
    EXPECT_EQ(0, fragment.m_VectorParams[0].m_NameIndex);
    EXPECT_EQ(2, fragment.m_TextureParams[0].m_NameIndex);
    EXPECT_EQ(1, fragment.m_VectorParams[1].m_NameIndex);
    EXPECT_EQ(1, fragment.m_KeywordIndices[0]);
    EXPECT_EQ(-1, pass.m_Programs[kSerializedStageGeometry].m_SubPrograms[0].m_VectorParams[0].m_NameIndex);

    const std::vector<uint8_t> bytes = Written(pass);
    SerializedPass read;
    ReadPlain(read, bytes);
    const SerializedSubProgram& fragmentRead = read.m_Programs[kSerializedStageFragment].m_SubPrograms[0];
    EXPECT_STREQ("P", fragmentRead.m_VectorParams[0].m_Name.c_str());
    EXPECT_STREQ("_MainTex", fragmentRead.m_TextureParams[0].m_Name.c_str());
    EXPECT_STREQ("P_AS_KEYWORD", fragmentRead.m_VectorParams[1].m_Name.c_str());
    EXPECT_TRUE(fragment.m_KeywordSet == fragmentRead.m_KeywordSet);
    EXPECT_FALSE(fragmentRead.m_KeywordSet.IsEmpty());
}

TEST_F(SerializedShaderTest, ResolvingKeepsNamesWithoutATableEntryAndTheFirstOfTwoNamesForOneIndex)
{
    SerializedPass pass;
    pass.m_ProgramMask = 2;
    SerializedSubProgram& program = pass.m_Programs[kSerializedStageVertex].m_SubPrograms.emplace_back();
    program.AddVectorParam("kept", 0, 0, 0, 4);
    program.AddVectorParam("unindexed", 0, 0, 0, 4);
    program.m_VectorParams[0].m_NameIndex = 7;
    program.m_KeywordIndices.push_back(5);
    program.m_KeywordIndices.push_back(7);
    pass.m_NameIndices.emplace(InlineString("zeta", kMemTest), 5);
    pass.m_NameIndices.emplace(InlineString("alpha", kMemTest), 5);
    pass.ResolveNameIndices();
    EXPECT_STREQ("kept", program.m_VectorParams[0].m_Name.c_str());
    EXPECT_STREQ("unindexed", program.m_VectorParams[1].m_Name.c_str());
    ShaderKeywordSet expected;
    expected.Enable(ShaderKeyword::Create("alpha"));
    EXPECT_TRUE(expected == program.m_KeywordSet);
}

TEST_F(SerializedShaderTest, StoredPropertyNamesReadBackAsTheRunsIndices)
{
    SerializedShaderFloatValue value = Value(1.0f, "_MainTex");
    SerializedShaderFloatValue read;
    ReadPlain(read, Written(value));
    FastPropertyName expected;
    expected.Init("_MainTex");
    EXPECT_EQ(expected.index, read.name.index);
    EXPECT_EQ(1.0f, read.val);
}

TEST_F(SerializedShaderTest, ChannelBindingsReplaceByTargetAndNeverLoseSourceBits)
{
    ParserBindChannels channels;
    channels.Bind(3, 4);
    channels.Bind(5, 4);
    ASSERT_EQ(1u, channels.m_Channels.size());
    EXPECT_EQ(5, channels.m_Channels[0].source);
    EXPECT_EQ(4, channels.m_Channels[0].target);
    EXPECT_EQ((1u << 3) | (1u << 5), channels.m_SourceMap);

    channels.Bind(6, -1);
    EXPECT_EQ(1u, channels.m_Channels.size());
    EXPECT_EQ((1u << 3) | (1u << 5) | (1u << 6), channels.m_SourceMap);

    // Sources outside the mask's bits set none.
    for (int32_t source : {-1, 32, 200})
        channels.Bind(source, 9);
    EXPECT_EQ((1u << 3) | (1u << 5) | (1u << 6), channels.m_SourceMap);

    ParserBindChannels other;
    other.m_Channels.push_back(ShaderBindChannel{-1, 4});
    other.m_Channels.push_back(ShaderBindChannel{7, -1});
    other.m_Channels.push_back(ShaderBindChannel{1, 2});
    const ParserBindChannels before = channels;
    channels.Merge(other);
    EXPECT_EQ(before.m_Channels.size() + 1, channels.m_Channels.size());
    EXPECT_EQ(5, channels.m_Channels[0].source);
    EXPECT_EQ(before.m_SourceMap | (1u << 7) | (1u << 1), channels.m_SourceMap);
}

TEST_F(SerializedShaderTest, AppendedParametersGoIntoTheLastConstantBuffer)
{
    SerializedSubProgram program;
    program.AddVectorParam("A", 0, 0, 0, 4);
    program.AddVectorParam("B", 16, 0, 0, 4);
    program.AddConstantBuffer("C", 64);
    program.AddVectorParam("D", 0, 0, 0, 4);
    program.AddMatrixParam("E", 16, 0, 0, 4);
    ASSERT_EQ(2u, program.m_VectorParams.size());
    EXPECT_TRUE(program.m_MatrixParams.empty());
    ASSERT_EQ(1u, program.m_ConstantBuffers.size());
    EXPECT_EQ(64, program.m_ConstantBuffers[0].m_Size);
    EXPECT_STREQ("D", program.m_ConstantBuffers[0].m_VectorParams[0].m_Name.c_str());
    EXPECT_STREQ("E", program.m_ConstantBuffers[0].m_MatrixParams[0].m_Name.c_str());
    EXPECT_EQ(-1, program.m_ConstantBuffers[0].m_MatrixParams[0].m_NameIndex);
}
} // namespace
