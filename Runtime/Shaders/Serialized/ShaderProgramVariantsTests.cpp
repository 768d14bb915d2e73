#include "Runtime/Shaders/Serialized/ShaderProgramVariants.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/GraphicsHelper/ShaderProgram.h"
#include "Runtime/Shaders/GraphicsHelper/Testing/ScriptedProgramDevice.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Shaders/Serialized/SubProgramBlob.h"
#include "Runtime/Shaders/ShaderPropertyNameSet.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Utilities/LogMessageOnce.h"
#include "Tools/ShaderWriter/ProgramDataWriter.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char* const kMissingBlob = "Failed to find expected binary shader data in 'Tested/Variants'.";
const char* const kUnreadableBlob = "Failed to load GpuProgram from binary shader data in 'Tested/Variants'.";
const char* const kUnrecognisedType = "GpuProgram creation error: shader program type is unrecognised. You might have "
                                      "a precompiled shader asset from an old Zanth version.";

// The conversion on a scripted device of a chosen type, with the capabilities it reads set and put
// back afterwards.
class ShaderProgramVariantsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ExecuteRuntimeInitializations();
        CreateLogMessageOnceSet();
        m_SavedCaps = *GetGraphicsCaps();
        GraphicsCaps& caps = *GetGraphicsCaps();
        caps.activeTier = 2;
        caps.supportedProgramTypes[0] = 6;
        caps.supportedProgramTypeCount = 1;
        caps.maxTexImageUnits = 2;
        caps.maxRandomWriteTargets = 1;
        Use(device);
        source.shaderName = "Tested/Variants";
        source.instanceID = 42;
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        *GetGraphicsCaps() = m_SavedCaps;
        DestroyLogMessageOnceSet();
    }
    static void Use(GfxDevice& gfx)
    {
        SetGfxDevice(&gfx);
        SetRealGfxDevice(&gfx);
    }
    // A stored sub-program of type 6 with its code in itself.
    static SerializedSubProgram Stored(const char* code = "void main() {}", int type = 6)
    {
        SerializedSubProgram stored;
        stored.m_GpuProgramType = type;
        stored.m_Code.assign(reinterpret_cast<const uint8_t*>(code), reinterpret_cast<const uint8_t*>(code) + strlen(code));
        return stored;
    }
    ShaderSubProgram* Create(const SerializedSubProgram& stored) { return stored.CreateProgramVariant(&usedNames, source); }

    ScriptedProgramDevice device;
    ShaderPropertyNameSet usedNames;
    ShaderVariantSource source;

private:
    GraphicsCaps m_SavedCaps;
};

TEST_F(ShaderProgramVariantsTest, TiersAndProgramTypesDecideWhichSubProgramsGiveVariants)
{
    struct Case
    {
        int tier;
        int deviceTier;
        bool made;
    };
    const Case tiers[] = {{1, 2, false}, {2, 2, true}, {3, 0, true}, {3, 1, true}, {3, 2, true},
                          {7, 2, true},  {-1, 2, false}, {-1, -1, true}, {0, 0, true}};
    for (const Case& c : tiers)
    {
        GetGraphicsCaps()->activeTier = c.deviceTier;
        SerializedSubProgram stored = Stored();
        stored.m_ShaderHardwareTier = c.tier;
        ShaderSubProgram* variant = Create(stored);
        EXPECT_EQ(c.made, variant != nullptr) << c.tier << " on tier " << c.deviceTier;
        ShaderSubProgram::Destroy(variant);
    }
    GetGraphicsCaps()->activeTier = 2;

    struct TypeCase
    {
        int type;
        int renderer;
        GpuProgramTypeCheck check;
    };
    const TypeCase types[] = {
        {6, kGfxRendererOpenGLCore, kGpuProgramTypeCreate}, {7, kGfxRendererOpenGLCore, kGpuProgramTypeSkip},
        {6, kGfxRendererD3D11, kGpuProgramTypeSkip},        {1, kGfxRendererOpenGLCore, kGpuProgramTypeSkip},
        {12, kGfxRendererOpenGLCore, kGpuProgramTypeSkip},  {0, kGfxRendererOpenGLCore, kGpuProgramTypeCreate},
        {26, kGfxRendererOpenGLCore, kGpuProgramTypeCreate}, {12, kGfxRendererNull, kGpuProgramTypeCreate},
        {7, kGfxRendererNull, kGpuProgramTypeCreate},
        // The ends of the ranges: 2 to 8 ask the renderer, 9 to 25 are skipped.
        {2, kGfxRendererD3D11, kGpuProgramTypeSkip},        {8, kGfxRendererOpenGLCore, kGpuProgramTypeSkip},
        {9, kGfxRendererOpenGLCore, kGpuProgramTypeSkip},   {25, kGfxRendererOpenGLCore, kGpuProgramTypeSkip},
    };
    for (const TypeCase& c : types)
    {
        ScriptedProgramDevice typed(c.renderer);
        Use(typed);
        EXPECT_EQ(c.check, CheckGpuProgramType(c.type)) << c.type << " on " << c.renderer;
    }
    Use(device);
}

TEST_F(ShaderProgramVariantsTest, AVariantCarriesTheStoredCodeKeywordsChannelsAndParameters)
{
    SerializedSubProgram stored = Stored("the code");
    stored.m_KeywordSet.Enable(3);
    stored.m_Channels.m_SourceMap = 0xB;
    stored.AddVectorParam("_Color", 0, 0, 0, 4);
    stored.AddVectorParam("_Time", 1, 0, 0, 4); // a built-in: not a used name
    stored.AddMatrixParam("glstate_matrix_mvp", 2, 0, 0, 4);
    stored.AddMatrixParam("_Bones", 3, 4, 0, 3);
    stored.AddTextureParam("_MainTex", 0, 1, 2);
    stored.AddBufferParam("_Data", 2);
    ShaderSubProgram* variant = Create(stored);
    ASSERT_NE(nullptr, variant);
    EXPECT_STREQ("Tested/Variants", variant->GetName().c_str());
    EXPECT_EQ(6, variant->GetProgramType());
    EXPECT_EQ("the code", std::string(variant->GetCode().begin(), variant->GetCode().end()));
    EXPECT_TRUE(variant->GetKeywords() == stored.m_KeywordSet);
    EXPECT_EQ(0xBu, variant->GetChannelMask());
    const GpuProgramParameters& parameters = variant->GetParameters();
    EXPECT_EQ(2, parameters.GetVectorCount());
    EXPECT_EQ(1, parameters.GetMatrixCount());
    EXPECT_EQ(3, parameters.GetValueParameters()[2].rows);
    EXPECT_EQ(4, parameters.GetValueParameters()[2].columns);
    EXPECT_EQ(2, parameters.GetBuiltinMatrix(kGpuBuiltinMatrixMVP).index);
    EXPECT_EQ(-1, parameters.GetBufferParameters()[0].extra0);
    EXPECT_GT(parameters.GetPreparedSize(), 0);
    std::vector<int32_t> expected = {PropertyNameToIndex("_Color"), PropertyNameToIndex("_Bones"),
                                     PropertyNameToIndex("_MainTex"), PropertyNameToIndex("_Data")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, std::vector<int32_t>(usedNames.names.begin(), usedNames.names.end()));
    ShaderSubProgram::Destroy(variant);

    // No source channels read as the position alone; device type 15 registers no parameters.
    stored.m_Channels.m_SourceMap = 0;
    variant = Create(stored);
    EXPECT_EQ(1u, variant->GetChannelMask());
    ShaderSubProgram::Destroy(variant);
    // (Type 6 is for the OpenGL family only; an unlisted type passes the type test anywhere.)
    ScriptedProgramDevice type15(15);
    Use(type15);
    stored.m_GpuProgramType = 26;
    variant = Create(stored);
    ASSERT_NE(nullptr, variant);
    EXPECT_EQ(0u, variant->GetParameters().GetValueParameters().size());
    EXPECT_EQ(0u, variant->GetChannelMask());
    ShaderSubProgram::Destroy(variant);
    Use(device);
}

TEST_F(ShaderProgramVariantsTest, BlobsAreReadFromTheProgramDataAndTroubleFallsBackWithAWarning)
{
    SubProgramBlobDescription description;
    description.programType = 6;
    description.code = "blob code";
    description.keywords = {"BLOB_ON"};
    description.sourceMap = 0x9;
    description.constantBuffers.push_back(SubProgramBlobConstantBuffer{"", 0, {{"_Tint", 0, 1, 4, false, 0, 0}}});
    description.bindings.push_back(SubProgramBlobBinding{"_MainTex", kBlobBindingTexture, 0, 2});
    std::vector<uint8_t> damaged = WriteSubProgramBlob(description);
    damaged.resize(damaged.size() / 2);
    const dynamic_array<uint8_t> data =
        ToDynamicArray(WriteProgramData({WriteSubProgramBlob(description), damaged}));
    source.programData = &data;

    SerializedSubProgram stored = Stored("");
    stored.m_BlobIndex = 0;
    stored.m_ShaderHardwareTier = 1; // the blob path filters by tier first
    {
        LogCapture log;
        EXPECT_EQ(nullptr, Create(stored));
        EXPECT_TRUE(log.Entries().empty());
    }
    stored.m_ShaderHardwareTier = 3;
    ShaderSubProgram* variant = nullptr;
    {
        LogCapture log;
        variant = Create(stored);
        ASSERT_NE(nullptr, variant);
        EXPECT_TRUE(log.Entries().empty());
    }
    EXPECT_EQ("blob code", std::string(variant->GetCode().begin(), variant->GetCode().end()));
    EXPECT_EQ(0x9u, variant->GetChannelMask());
    int keyword = -1;
    ASSERT_TRUE(ShaderKeyword::TryCreate("BLOB_ON", &keyword));
    EXPECT_TRUE(variant->GetKeywords().IsEnabled(keyword));
    ASSERT_EQ(1u, variant->GetParameters().GetTextureParameters().size());
    EXPECT_EQ(1u, variant->GetParameters().GetValueParameters().size());
    ShaderSubProgram::Destroy(variant);

    // A damaged blob, then one past the count: a warning each, and the stored (empty) data.
    struct Case
    {
        uint32_t blobIndex;
        const char* message;
    };
    for (const Case& c : {Case{1, kUnreadableBlob}, Case{2, kMissingBlob}, Case{7, kMissingBlob}})
    {
        LogCapture each;
        stored.m_BlobIndex = c.blobIndex;
        variant = Create(stored);
        ASSERT_NE(nullptr, variant) << c.blobIndex;
        EXPECT_TRUE(variant->GetCode().empty());
        ASSERT_EQ(1u, each.Entries().size()) << c.blobIndex;
        EXPECT_EQ(c.message, each.Entries()[0].message);
        EXPECT_EQ(42, each.Entries()[0].instanceID);
        EXPECT_EQ(kLogModeWarning, each.Entries()[0].mode);
        ShaderSubProgram::Destroy(variant);
    }
    // No program data at all, or the null device: nothing to find, and the null device says nothing.
    source.programData = nullptr;
    {
        LogCapture each;
        ShaderSubProgram::Destroy(Create(stored));
        EXPECT_EQ(1, each.Count(kMissingBlob));
    }
    ScriptedProgramDevice null(kGfxRendererNull);
    Use(null);
    {
        LogCapture each;
        ShaderSubProgram::Destroy(Create(stored));
        EXPECT_TRUE(each.Entries().empty());
    }
    Use(device);
    // A blob whose type the device cannot run gives nothing, before any lookup.
    stored.m_GpuProgramType = 12;
    EXPECT_EQ(nullptr, Create(stored));
}

TEST_F(ShaderProgramVariantsTest, ConstantBuffersAreRoundedBoundKindedAndDeclared)
{
    struct Case
    {
        const char* name;
        int32_t storedSize;
        int renderer;
        int32_t size;
        GpuConstantBufferKind kind;
        bool warns;
    };
    const Case cases[] = {
        {"Props", 1000, kGfxRendererOpenGLCore, 1008, kGpuConstantBufferOrdinary, false},
        {"Props", 0, kGfxRendererOpenGLCore, 0, kGpuConstantBufferOrdinary, false},
        {"ZanthStereoGlobals", 1080, kGfxRendererOpenGLCore, 1088, kGpuConstantBufferOrdinary, false},
        {"ZanthStereoGlobals", 1088, kGfxRendererD3D11, 1088, kGpuConstantBufferStereo, false},
        {"ZanthStereoEyeIndex", 16, 13, 16, kGpuConstantBufferStereo, false},
        {"ZanthStereoEyeIndex", 32, 13, 32, kGpuConstantBufferOrdinary, true},
        {"ZanthDrawCallInfo", 16, kGfxRendererOpenGLCore, 16, kGpuConstantBufferOrdinary, false},
        {"ZanthDrawCallInfo", 16, kGfxRendererD3D11, 16, kGpuConstantBufferStereo, false},
        {"ZanthDrawCallInfo", 64, kGfxRendererOpenGLCore, 64, kGpuConstantBufferPerDraw, true},
        {"ZanthInstancing_Props", 64, kGfxRendererOpenGLCore, 64, kGpuConstantBufferPerDraw, false},
    };
    for (const Case& c : cases)
    {
        ScriptedProgramDevice typed(c.renderer);
        Use(typed);
        SerializedSubProgram stored = Stored("code", 0);
        stored.AddConstantBuffer(c.name, c.storedSize);
        stored.AddVectorParam("_InBuffer", 0, 0, 0, 4);
        stored.AddConstantBufferBinding(c.name, 3);
        stored.AddConstantBufferBinding("Other", 5);
        stored.AddConstantBufferBinding(c.name, 4); // the later binding wins
        LogCapture log;
        ShaderSubProgram* variant = Create(stored);
        ASSERT_NE(nullptr, variant) << c.name;
        const GpuProgramParameters& parameters = variant->GetParameters();
        ASSERT_EQ(1, parameters.GetConstantBufferCount());
        const GpuConstantBufferParameters& buffer = parameters.GetConstantBuffer(0);
        EXPECT_EQ(PropertyNameToIndex(c.name), buffer.nameIndex) << c.name;
        EXPECT_EQ(c.size, buffer.size) << c.name << " " << c.storedSize;
        EXPECT_EQ(4, buffer.bindIndex) << c.name;
        EXPECT_EQ(c.kind, buffer.kind) << c.name << " " << c.storedSize << " on " << c.renderer;
        EXPECT_EQ(1u, buffer.values.size()) << c.name;
        const std::string warning = "Expected size of " + std::string(c.name) + " constant buffer is 16, but found " +
                                    std::to_string(c.size) + " in shader 'Tested/Variants'. Stereo rendering may not work.";
        EXPECT_EQ(c.warns ? 1 : 0, log.Count(warning.c_str())) << c.name << " " << c.storedSize;
        EXPECT_EQ(c.warns ? 1u : 0u, log.Entries().size()) << c.name << " " << c.storedSize;
        ASSERT_EQ(1u, typed.declarations.size());
        EXPECT_EQ(buffer.nameIndex, typed.declarations[0].nameIndex);
        EXPECT_EQ(c.size, typed.declarations[0].size);
        ShaderSubProgram::Destroy(variant);
    }
    Use(device);

    // Sizes no buffer can have drop the variant.
    for (int32_t size : {-16, INT32_MAX, INT32_MAX - 14})
    {
        SerializedSubProgram stored = Stored();
        stored.AddConstantBuffer("Broken", size);
        LogCapture log;
        EXPECT_EQ(nullptr, Create(stored)) << size;
        EXPECT_EQ(1u, log.Entries().size()) << size;
    }
    SerializedSubProgram largest = Stored();
    largest.AddConstantBuffer("Largest", INT32_MAX - 15);
    ShaderSubProgram* variant = Create(largest);
    ASSERT_NE(nullptr, variant);
    EXPECT_EQ(INT32_MAX - 15, variant->GetParameters().GetConstantBuffer(0).size);
    ShaderSubProgram::Destroy(variant);
}

TEST_F(ShaderProgramVariantsTest, TexturesAndRandomWritesBeyondTheDeviceLimitDropTheVariantWithOneWarning)
{
    const char* const tooManyTextures =
        "Shader 'Tested/Variants' uses 3 texture parameters, more than the 2 supported by the current graphics device.";
    const char* const tooManyTargets =
        "Shader 'Tested/Variants' uses 2 random write textures, more than the 1 supported by the current graphics "
        "device.";
    SerializedSubProgram atLimit = Stored();
    atLimit.AddTextureParam("_A", 0, -1, 2);
    atLimit.AddTextureParam("_B", 1, -1, 2);
    atLimit.AddUAVParam("_Out", 0, 0);
    ShaderSubProgram* variant = Create(atLimit);
    ASSERT_NE(nullptr, variant);
    ShaderSubProgram::Destroy(variant);

    SerializedSubProgram textures = atLimit;
    textures.AddTextureParam("_C", 2, -1, 2);
    SerializedSubProgram targets = atLimit;
    targets.AddUAVParam("_Out2", 1, 1);
    LogCapture log;
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_EQ(nullptr, Create(textures));
        EXPECT_EQ(nullptr, Create(targets));
    }
    EXPECT_EQ(1, log.Count(tooManyTextures));
    EXPECT_EQ(1, log.Count(tooManyTargets));
    EXPECT_EQ(2u, log.Entries().size());
    EXPECT_EQ(42, log.Entries()[0].instanceID);
}

TEST_F(ShaderProgramVariantsTest, AListOfMoreParametersThanPositionsCanNameDropsTheVariant)
{
    SerializedSubProgram stored = Stored();
    for (int i = 0; i <= GpuProgramParameters::kMaxListParameters; ++i)
        stored.m_VectorParams.push_back(VectorParameter{InlineString("_V", kMemShader), -1, i, 0, 0, 4});
    LogCapture log;
    EXPECT_EQ(nullptr, Create(stored));
    EXPECT_EQ(1u, log.Entries().size());
    stored.m_VectorParams.pop_back();
    ShaderSubProgram* variant = Create(stored);
    EXPECT_NE(nullptr, variant);
    ShaderSubProgram::Destroy(variant);
}

TEST_F(ShaderProgramVariantsTest, AVariantSetMakesItsFirstProgramAtOnceAndDropsAnUnsupportedOne)
{
    SerializedProgram program;
    SerializedSubProgram skipped = Stored("tier one");
    skipped.m_ShaderHardwareTier = 1;
    program.m_SubPrograms.push_back(skipped);
    SerializedSubProgram failing = Stored("failing");
    failing.m_KeywordSet.Enable(4);
    program.m_SubPrograms.push_back(failing);
    program.m_SubPrograms.push_back(Stored("second"));
    program.m_SubPrograms.push_back(Stored("third"));
    device.failing.insert("failing");

    ShaderProgram* set = program.CreateVariantSet(2, 17, &usedNames, source);
    ASSERT_NE(nullptr, set);
    EXPECT_EQ(1, set->GetRefCount());
    EXPECT_EQ(2, set->GetStage());
    EXPECT_EQ(17, set->GetGpuProgramID());
    EXPECT_EQ((std::vector<std::string>{"failing"}), device.creations);
    ASSERT_EQ(2, set->GetVariantCount());
    EXPECT_EQ(nullptr, set->GetVariant(0)->GetGpuProgram()); // made on first use
    EXPECT_TRUE(set->HasUsableVariants());
    const dynamic_array<ShaderKeywordSet>& failed = set->LockFailedKeywordSets();
    ASSERT_EQ(1u, failed.size());
    EXPECT_TRUE(failed[0] == failing.m_KeywordSet);
    set->UnlockFailedKeywordSets();
    EXPECT_EQ(1, device.variantsDestroyed.load());
    set->Release();
    EXPECT_EQ(3, device.variantsDestroyed.load());
}

TEST_F(ShaderProgramVariantsTest, UnknownProgramTypesReachTheDevicesWarningAndSkippedOnesNothing)
{
    device.useFactory = true;
    struct Case
    {
        int type;
        int variants;
        int warnings;
    };
    for (const Case& c : {Case{0, 1, 1}, Case{26, 1, 1}, Case{12, 0, 0}})
    {
        SerializedProgram program;
        program.m_SubPrograms.push_back(Stored("code", c.type));
        LogCapture log;
        ShaderProgram* set = program.CreateVariantSet(1, 3, &usedNames, source);
        EXPECT_EQ(c.variants, set->GetVariantCount()) << c.type;
        EXPECT_EQ(c.warnings, log.Count(kUnrecognisedType)) << c.type;
        EXPECT_EQ(static_cast<size_t>(c.warnings), log.Entries().size()) << c.type;
        set->Release();
    }
}
} // namespace
