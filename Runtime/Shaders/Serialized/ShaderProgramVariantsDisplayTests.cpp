// GoogleTest (through the Xvfb environment) comes before Xlib, whose macros break its templates.
#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"

#include "Runtime/Shaders/Serialized/ShaderProgramVariants.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Compression/Compression.h"
#include "Runtime/GfxDevice/opengles/GLSLProgram.h"
#include "Runtime/GfxDevice/opengles/Testing/CoreDeviceDisplayTest.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/GraphicsHelper/ShaderProgram.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Shaders/Serialized/ShaderProgramData.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertyNameSet.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Utilities/LogMessageOnce.h"
#include "Tools/ShaderWriter/SampleShaders.h"
#include "Tools/ShaderWriter/StoredShader.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <string>

namespace
{
// The sample data folder's "Sample/Lit", converted on a core 4.5 device of the software rasteriser.
class SampleLitVariantsDisplayTest : public CoreDeviceDisplayTest
{
protected:
    SampleLitVariantsDisplayTest() : CoreDeviceDisplayTest(false) {}

    void SetUp() override
    {
        CoreDeviceDisplayTest::SetUp();
        if (device == nullptr)
            return;
        ExecuteRuntimeInitializations();
        CreateLogMessageOnceSet();
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        m_Shader = MakeSampleLitShader();
        // The program data of the OpenGL Core platform, as a shader read on this device holds it.
        Decompressor* decompressor = MakeDecompressorForType(kCompressionLZ4HC, kMemTempAlloc);
        ASSERT_NE(nullptr, decompressor);
        DecompressShaderPlatformData(decompressor, m_Shader.compressedBlob.bytes, m_ProgramData,
                                     m_Shader.decompressedLengths[0], m_Shader.compressedLengths[0],
                                     m_Shader.offsets[0]);
        ZANTH_DELETE(decompressor, kMemTempAlloc);
        ASSERT_FALSE(m_ProgramData.empty());
        source.programData = &m_ProgramData;
        source.shaderName = m_Shader.form.m_Name.c_str();
        source.instanceID = 5;
    }
    void TearDown() override
    {
        if (device != nullptr)
        {
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
            DestroyLogMessageOnceSet();
        }
        CoreDeviceDisplayTest::TearDown();
    }
    const SerializedPass& Pass() const { return m_Shader.form.m_SubShaders[0].m_Passes[0]; }

    StoredShader m_Shader;
    dynamic_array<uint8_t> m_ProgramData{kMemShader};
    ShaderVariantSource source;
    ShaderPropertyNameSet usedNames;
};

// Each stage's first sub-program, the one without keywords, becomes a variant made into a device
// program at once; its fog variants wait for a draw that asks for them. The vertex stage's GLSL
// links, and the table the device reflected stands in for the stored one; the fragment stage's
// blob carries no text, so its program links nothing (the device draws with the vertex stage's)
// and keeps the stored table, which names the same parameters.
TEST_F(SampleLitVariantsDisplayTest, TheVertexStageLinksItsVariantAndTheFragmentStageLinksNone)
{
    if (device == nullptr)
        GTEST_SKIP() << "no display";
    uint32_t linked[2] = {};
    for (int stage : {kSerializedStageVertex, kSerializedStageFragment})
    {
        QuietConsole quiet;
        ShaderProgram* set = Pass().m_Programs[stage].CreateVariantSet(stage, -1, &usedNames, source);
        ASSERT_EQ(4, set->GetVariantCount()) << stage;
        ASSERT_TRUE(set->HasUsableVariants());
        ShaderSubProgram& variant = *set->GetVariant(0);
        GLSLGpuProgram* program = static_cast<GLSLGpuProgram*>(variant.GetGpuProgram());
        ASSERT_NE(nullptr, program) << stage;
        EXPECT_TRUE(program->IsSupported()) << stage;
        linked[stage - 1] = program->GetProgramName();
        if (stage == kSerializedStageVertex)
            EXPECT_NE(0u, linked[stage - 1]);
        else
            EXPECT_EQ(0u, linked[stage - 1]);
        EXPECT_TRUE(variant.GetCode().empty());

        const GpuProgramParameters& parameters = variant.GetParameters();
        ASSERT_EQ(1u, parameters.GetTextureParameters().size());
        EXPECT_EQ(PropertyNameToIndex("_MainTex"), parameters.GetTextureParameters()[0].nameIndex);
        EXPECT_EQ(0, parameters.GetTextureParameters()[0].index);
        EXPECT_NE(-1, parameters.GetBuiltinMatrix(kGpuBuiltinMatrixMVP).index);
        EXPECT_NE(-1, parameters.GetBuiltinMatrix(kGpuBuiltinMatrixWorldToObject).index);
        EXPECT_EQ(0xBu, variant.GetChannelMask());
        // Found again in the cache, with no new link.
        int status = -1;
        EXPECT_EQ(&variant, set->FindVariant(ShaderKeywordSet(), nullptr, status));
        EXPECT_EQ(kShaderVariantUsable, status);
        EXPECT_EQ(linked[stage - 1], static_cast<GLSLGpuProgram*>(variant.GetGpuProgram())->GetProgramName());
        set->Release();
    }
    // The pass reads _Color and _MainTex; the light, ambient, fog and matrices are built-ins.
    EXPECT_TRUE(usedNames.Contains(PropertyNameToIndex("_Color")));
    EXPECT_TRUE(usedNames.Contains(PropertyNameToIndex("_MainTex")));
    EXPECT_EQ(2u, usedNames.Count());
    for (int32_t name : usedNames.names)
        EXPECT_EQ(0u, static_cast<uint32_t>(name) & kBuiltinPropertyKindMask);
}

// With a fog keyword in effect the set answers with that keyword's variant, whose GLSL links
// when first asked for, and reads the fog's colour and parameters, and the model-view matrix its
// depth comes from, as built-ins; beside the keywords of another area the same variant answers.
TEST_F(SampleLitVariantsDisplayTest, AFogKeywordFindsItsVariantWhichLinksWhenFirstAskedFor)
{
    if (device == nullptr)
        GTEST_SKIP() << "no display";
    QuietConsole quiet;
    ShaderProgram* set = Pass().m_Programs[kSerializedStageVertex].CreateVariantSet(kSerializedStageVertex, -1, &usedNames, source);
    ASSERT_EQ(4, set->GetVariantCount());
    int shadows = -1;
    ASSERT_TRUE(ShaderKeyword::TryCreate("SHADOWS_SCREEN", &shadows));
    const int fogs[] = {kKeywordFogLinear, kKeywordFogExp, kKeywordFogExp2};
    for (int v = 1; v < 4; ++v)
    {
        const int fog = fogs[v - 1];
        EXPECT_EQ(nullptr, set->GetVariant(v)->GetGpuProgram()) << fog;
        for (bool beside : {false, true})
        {
            ShaderKeywordSet requested;
            requested.Enable(fog);
            if (beside)
                requested.Enable(shadows);
            int status = -1;
            ShaderSubProgram* found = set->FindVariant(requested, nullptr, status);
            ASSERT_EQ(set->GetVariant(v), found) << fog << " " << beside;
            EXPECT_EQ(kShaderVariantUsable, status);
            GLSLGpuProgram* program = static_cast<GLSLGpuProgram*>(found->GetGpuProgram());
            ASSERT_NE(nullptr, program) << fog;
            EXPECT_TRUE(program->IsSupported()) << fog;
            EXPECT_NE(0u, program->GetProgramName()) << fog;
            const GpuProgramParameters& parameters = found->GetParameters();
            EXPECT_NE(-1, parameters.GetBuiltinMatrix(kGpuBuiltinMatrixModelView).index) << fog;
            for (const char* name : {"zanth_FogColor", "zanth_FogParams"})
            {
                int slot = -1;
                ASSERT_TRUE(FindBuiltinVector(name, &slot)) << name;
                const int32_t builtin = static_cast<int32_t>(kBuiltinPropertyVector | static_cast<uint32_t>(slot));
                int uses = 0;
                for (const GpuValueParameter& value : parameters.GetValueParameters())
                    uses += value.nameIndex == builtin ? 1 : 0;
                EXPECT_EQ(1, uses) << fog << " " << name;
            }
        }
    }
    set->Release();
}

// A variant whose GLSL does not compile is dropped when its set is built, and its keywords are
// remembered, so the next best variant answers.
TEST_F(SampleLitVariantsDisplayTest, AVariantWhoseGLSLFailsIsDroppedWithItsKeywordsRemembered)
{
    if (device == nullptr)
        GTEST_SKIP() << "no display";
    int keyword = -1;
    ASSERT_TRUE(ShaderKeyword::TryCreate("BROKEN_ON", &keyword));
    SerializedProgram program;
    SerializedSubProgram& broken = program.m_SubPrograms.emplace_back();
    broken.m_GpuProgramType = 6;
    const std::string text = "#version 330 core\n#ifdef VERTEX\nvoid main() { this is not GLSL }\n#endif\n";
    broken.m_Code.assign(reinterpret_cast<const uint8_t*>(text.data()),
                         reinterpret_cast<const uint8_t*>(text.data()) + text.size());
    broken.m_KeywordSet.Enable(keyword);
    program.m_SubPrograms.push_back(Pass().m_Programs[kSerializedStageVertex].m_SubPrograms[0]);

    ConsoleCapture console;
    // The driver's refusal of the broken source is this test's own doing.
    ProvokedGLMessages provoked;
    ShaderProgram* set = program.CreateVariantSet(kSerializedStageVertex, -1, &usedNames, source);
    EXPECT_LE(1, provoked.ErrorCount());
    EXPECT_NE(std::string::npos,
              console.Output().find("Note: Creation of internal variant of shader 'Sample/Lit' failed.\n"));
    ASSERT_EQ(1, set->GetVariantCount());
    const dynamic_array<ShaderKeywordSet>& failed = set->LockFailedKeywordSets();
    ASSERT_EQ(1u, failed.size());
    EXPECT_TRUE(failed[0].IsEnabled(keyword));
    set->UnlockFailedKeywordSets();
    ShaderKeywordSet requested;
    requested.Enable(keyword);
    int status = -1;
    ShaderSubProgram* found = set->FindVariant(requested, nullptr, status);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(kShaderVariantUsable, status);
    ASSERT_NE(nullptr, found->GetGpuProgram());
    EXPECT_TRUE(found->GetGpuProgram()->IsSupported());
    set->Release();
}
} // namespace
