#include "Runtime/Shaders/Asset/ParsedShader.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderConversion.h"
#include "Runtime/Shaders/Asset/ShaderFixups.h"
#include "Runtime/Shaders/MaterialShaderRelease.h"
#include "Runtime/Shaders/Serialized/ShaderProgramVariants.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Runtime/Shaders/GraphicsHelper/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <limits>

#include <unistd.h>

#include <climits>
#include <string>
#include <thread>
#include <utility>

using namespace ParsedShaderTesting;

class ParsedShaderTest : public ParsedShaderFixture
{
};

namespace
{
const bool g_ShaderAssetHooksForParsedTests = AddCoreClassHookInstallerForTests(&InstallShaderAssetClassHooks);

// Operation 1 (subtract) in the pass's blend state.
SerializedPass SubtractingPass(const char* name, const char* lightMode)
{
    SerializedPass pass = StoredPass(name, lightMode);
    pass.m_State.rtBlend[0].blendOp.val = 1.0f;
    pass.m_State.rtBlend[0].blendOpAlpha.val = 1.0f;
    return pass;
}

std::vector<std::string> PassNames(const SubShader& subShader)
{
    std::vector<std::string> names;
    for (const Pass* pass : subShader.passes)
        names.push_back(pass->name.c_str());
    return names;
}
} // namespace

TEST(RenderQueueText, NamesWithOptionalSignedOffsets)
{
    struct Case
    {
        const char* text;
        bool valid;
        int32_t queue;
    };
    const Case cases[] = {
        {"Geometry", true, 2000},       {"geometry+1", true, 2001},     {"Transparent-100", true, 2900},
        {"Overlay 5", true, 4005},      {"AlphaTest+1x", true, 2451},   {"Background", true, 1000},
        {"GeometryX", false, 0},        {"Geo", false, 0},              {"Transparent+", false, 0},
        {"3000", false, 0},             {"Geometry+2147483647", false, 0}, {"Geometry+99999999999", false, 0},
        {"Background-1000", true, 0},
    };
    for (const Case& c : cases)
    {
        int32_t queue = -7;
        EXPECT_EQ(c.valid, ParseRenderQueue(c.text, queue)) << c.text;
        EXPECT_EQ(c.valid ? c.queue : -7, queue) << c.text;
    }
}

TEST_F(ParsedShaderTest, PassTypesComeFromTheLightModeInAnyCaseAndUnknownOnesAreLogged)
{
    LogCapture log;
    Shader* shader = LoadShader("Tested/Types", {StoredSubShader({StoredPass("none", nullptr), StoredPass("always", "Always"),
                                                                  StoredPass("base", "forwardBASE"),
                                                                  StoredPass("odd", "Forward")})});
    ASSERT_TRUE(shader->IsSupported());
    const SubShader& subShader = shader->GetParsedShader()->GetSubShader(0);
    EXPECT_EQ(kPassAlways, subShader.passes[0]->state.passType);
    EXPECT_EQ(kPassAlways, subShader.passes[1]->state.passType);
    EXPECT_EQ(kPassForwardBase, subShader.passes[2]->state.passType);
    EXPECT_EQ(kPassAlways, subShader.passes[3]->state.passType);
    EXPECT_GE(log.Count("Invalid lightMode: Forward"), 1);
}

TEST_F(ParsedShaderTest, AnUnsupportedForwardAddTakesItsGroupWhileTheShadowCasterStaysReindexed)
{
    GetGraphicsCaps()->hasBlendSubtract = false;
    Shader* shader = LoadShader("Tested/Forward", {StoredSubShader({StoredPass("base", "ForwardBase"),
                                                                    SubtractingPass("add", "ForwardAdd"),
                                                                    StoredPass("caster", "ShadowCaster")})});
    ASSERT_TRUE(shader->IsSupported());
    const SubShader& subShader = shader->GetParsedShader()->GetSubShader(0);
    EXPECT_EQ(std::vector<std::string>{"caster"}, PassNames(subShader));
    EXPECT_EQ(1, subShader.passCount);
    EXPECT_EQ(0, subShader.shadowCasterPass);
}

TEST_F(ParsedShaderTest, AnUnsupportedVertexLitPassRejectsItsSubShader)
{
    GetGraphicsCaps()->hasBlendSubtract = false;
    Shader* shader = LoadShader("Tested/VertexLit", {StoredSubShader({SubtractingPass("lit", "Vertex")}),
                                                     StoredSubShader({StoredPass("plain", "Always")})});
    ASSERT_EQ(1, shader->GetParsedShader()->GetSubShaderCount());
    EXPECT_EQ(std::vector<std::string>{"plain"}, PassNames(shader->GetParsedShader()->GetSubShader(0)));
}

TEST_F(ParsedShaderTest, DeferredPassesAreDroppedOnlyWithoutDeferredShading)
{
    for (const bool deferred : {true, false})
    {
        GetGraphicsCaps()->hasDeferredShading = deferred;
        Shader* shader = LoadShader(deferred ? "Tested/Deferred" : "Tested/NoDeferred",
                                    {StoredSubShader({StoredPass("base", "ForwardBase"), StoredPass("gbuffer", "Deferred"),
                                                      StoredPass("upper", "DEFERRED"), StoredPass("caster", "ShadowCaster")})});
        ASSERT_TRUE(shader->IsSupported()) << deferred;
        const std::vector<std::string> kept = deferred ? std::vector<std::string>{"base", "gbuffer", "upper", "caster"}
                                                       : std::vector<std::string>{"base", "caster"};
        EXPECT_EQ(kept, PassNames(shader->GetParsedShader()->GetSubShader(0))) << deferred;
    }
}

TEST_F(ParsedShaderTest, BlendSupportFollowsTheCapabilities)
{
    struct Case
    {
        float op;
        float alphaOp;
        bool separateAlpha;
        bool subtract;
        bool supported;
    };
    const Case cases[] = {
        {1, 1, true, false, false}, // subtract without support
        {1, 1, true, true, true},
        {0, 7, true, false, true},  // a logical operation only in alpha is not checked as one
        {0, 7, false, false, false}, // but the operations differ without separate alpha
        {7, 7, true, true, false},  // logical operations: never on OpenGL
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps()->hasSeparateAlphaBlend = c.separateAlpha;
        GetGraphicsCaps()->hasBlendSubtract = c.subtract;
        SerializedPass pass = StoredPass("p", "Always");
        pass.m_State.rtBlend[0].blendOp.val = c.op;
        pass.m_State.rtBlend[0].blendOpAlpha.val = c.alphaOp;
        Pass* made = CreatePass(pass, nullptr);
        EXPECT_EQ(c.supported, made->IsSupported("x")) << c.op << " " << c.alphaOp;
        made->Release();
    }
}

TEST_F(ParsedShaderTest, QueuesFromTagsAndUndefinedOnesAreLoggedTwicePerResolution)
{
    SerializedSubShader tagged = StoredSubShader({StoredPass("p", "Always")});
    tagged.m_Tags.tags[kTagQueue] = ShaderTagNameToID("geometry+1");
    Shader* shader = LoadShader("Tested/Queue", {tagged});
    EXPECT_EQ(2001, shader->GetParsedShader()->queue);
    EXPECT_EQ(2001, shader->GetParsedShader()->GetSubShaderQueue(0));

    LogCapture log;
    SerializedSubShader undefined = StoredSubShader({StoredPass("p", "Always")});
    undefined.m_Tags.tags[kTagQueue] = ShaderTagNameToID("GeometryX");
    Shader* bad = LoadShader("Tested/BadQueue", {undefined});
    EXPECT_EQ(2000, bad->GetParsedShader()->queue);
    EXPECT_EQ(-1, bad->GetParsedShader()->GetSubShader(0).queue);
    EXPECT_EQ(2, log.Count("Shader Tested/BadQueue uses undefined Queue: 'GeometryX'"));
    for (const CapturedLogEntry& entry : log.Entries())
        EXPECT_EQ(bad->GetInstanceID(), entry.instanceID);
    bad->SetMaximumLOD(-1); // the same value: no resolution, no message
    EXPECT_EQ(2, static_cast<int>(log.Entries().size()));
}

TEST_F(ParsedShaderTest, RenderPathGroupsKeepTheirSubShaderOnlyWithoutAnEarlierLowerGroup)
{
    Shader* forwardFirst = LoadShader("Tested/Paths", {StoredSubShader({StoredPass("f", "ForwardBase")}),
                                                       StoredSubShader({StoredPass("v", "Vertex")})});
    EXPECT_EQ(1, forwardFirst->GetParsedShader()->pathSubShaders[0]);
    EXPECT_EQ(0, forwardFirst->GetParsedShader()->pathSubShaders[2]);
    Shader* vertexFirst = LoadShader("Tested/Swapped", {StoredSubShader({StoredPass("v", "Vertex")}),
                                                        StoredSubShader({StoredPass("f", "ForwardBase")})});
    EXPECT_EQ(0, vertexFirst->GetParsedShader()->pathSubShaders[0]);
    EXPECT_EQ(-1, vertexFirst->GetParsedShader()->pathSubShaders[2]);
}

TEST_F(ParsedShaderTest, TheActiveSubShaderIsTheFirstWithinTheLevelOfDetail)
{
    Shader* shader = LoadShader("Tested/LOD", {StoredSubShader({StoredPass("a", "Always")}, 600),
                                               StoredSubShader({StoredPass("b", "Always")}, 300),
                                               StoredSubShader({StoredPass("c", "Always")}, 100)});
    EXPECT_EQ(0, shader->GetActiveSubShaderIndex());
    // A maximum equal to a sub-shader's level picks it; one below passes on to the next.
    const std::pair<int32_t, int> limits[] = {{400, 1}, {300, 1}, {299, 2}, {100, 2}, {99, 0}, {50, 0}, {600, 0}};
    for (const auto& [maximum, active] : limits)
    {
        shader->SetMaximumLOD(maximum);
        EXPECT_EQ(active, shader->GetActiveSubShaderIndex()) << maximum;
    }
    shader->SetMaximumLOD(-1);
    Shader::SetGlobalMaximumLOD(150);
    EXPECT_EQ(2, shader->GetActiveSubShaderIndex());
    Shader::SetGlobalMaximumLOD(300);
    EXPECT_EQ(1, shader->GetActiveSubShaderIndex());
    Shader::SetGlobalMaximumLOD(INT_MAX);
    EXPECT_EQ(0, shader->GetActiveSubShaderIndex());
}

TEST_F(ParsedShaderTest, APassWithoutAVertexProgramLeavesTheShaderUnsupported)
{
    Shader* shader = LoadShader("Tested/NoVertex", {StoredSubShader({StoredPass("base", "ForwardBase", 4)})});
    EXPECT_EQ("WARNING: Shader Unsupported: 'Tested/NoVertex' - Pass 'base' has no vertex shader\n"
              "WARNING: Shader Unsupported: 'Tested/NoVertex' - All passes removed\n"
              "ERROR: Shader Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)"
              "WARNING: Shader Unsupported: 'Tested/NoVertex' - Setting to default shader.\n",
              ConsoleText());
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_EQ(GetErrorParsedShader(), shader->GetParsedShader());
    EXPECT_EQ(nullptr, shader->GetStoredForm());
}

TEST_F(ParsedShaderTest, CopiedSubShadersShareTheirPasses)
{
    Shader* original = LoadShader("Tested/Original", {StoredSubShader({StoredPass("a", "Always"), StoredPass("b", "Always")})});
    SubShader& source = original->GetParsedShader()->GetSubShader(0);
    SubShader* copy = SubShader::Copy(source);
    EXPECT_EQ(source.passes[0], copy->passes[0]);
    EXPECT_EQ(2, source.passes[1]->refCount);
    EXPECT_EQ(2, copy->passCount);
    ZANTH_DELETE(copy, kMemShader);
    EXPECT_EQ(1, source.passes[0]->refCount);
}

TEST_F(ParsedShaderTest, UsePassesBorrowByNameAndAMissingOneRemovesItsSubShader)
{
    Shader* lender = LoadShader("Lib/Lender", {StoredSubShader({StoredPass("SHARED", "Always")})});
    dynamic_array<ShaderReference> list(kMemTest);
    list.push_back(ShaderReference{lender->GetInstanceID()});

    SubShader borrower;
    EXPECT_TRUE(ResolveUsePass("Lib/Lender/SHARED", borrower, list, true));
    EXPECT_EQ(lender->GetParsedShader()->GetSubShader(0).passes[0], borrower.passes[0]);
    EXPECT_EQ(1, borrower.passCount);
    const std::string longName = std::string(256, 'n') + "/SHARED";
    for (const char* name : {"Lib/Lender/MISSING", "NoSlash", "/Lib", "Other/SHARED", longName.c_str()})
        EXPECT_FALSE(ResolveUsePass(name, borrower, list, true)) << name;
    EXPECT_EQ(1, borrower.passCount);
}

TEST_F(ParsedShaderTest, AFallbackAfterABadSubShaderGivesItsCopiesTheFirstActive)
{
    Shader* fallback = LoadShader("Tested/Fallback", {StoredSubShader({StoredPass("one", "Always")}),
                                                      StoredSubShader({StoredPass("two", "Always")})});
    Shader* shader = NewShader();
    PrepareStored(*shader, "Tested/WithFallback", {StoredSubShader({StoredPass("bad", "ForwardBase", 4)})},
                  "Tested/Fallback");
    // The baked list names the fallback: names resolve among the listed shaders.
    dynamic_array<ShaderReference> list(kMemTest);
    list.push_back(ShaderReference{fallback->GetInstanceID()});
    ParsedShader* parsed = CreateParsedShader(*shader->GetStoredForm(), list, true, shader);
    ASSERT_NE(nullptr, parsed);
    ASSERT_EQ(2, parsed->GetSubShaderCount());
    EXPECT_EQ(std::vector<std::string>{"one"}, PassNames(parsed->GetSubShader(0)));
    EXPECT_EQ(fallback->GetParsedShader()->GetSubShader(1).passes[0], parsed->GetSubShader(1).passes[0]);
    parsed->ResolveActiveSubShader(shader);
    EXPECT_EQ(0, parsed->activeSubShader);
    DestroyParsedShader(parsed);
    EXPECT_EQ(1, fallback->GetParsedShader()->GetSubShader(0).passes[0]->refCount);
}

TEST_F(ParsedShaderTest, RenderStatePropertiesAreListedOnceAndUndeclaredOnesFollowEachDraw)
{
    FastPropertyName zTestName, blendName, cullName;
    zTestName.Init("_ZTestMode");
    blendName.Init("_BlendMode");
    cullName.Init("_CullMode");
    Shader* shader = NewShader();
    PrepareStored(*shader, "Tested/StateProps", {}, "");
    SerializedShader& stored = *shader->GetStoredForm();
    dynamic_array<InlineString> none(kMemTest);
    stored.m_PropInfo.AddFloatProperty("_ZTestMode", "", none, 4.0f);
    stored.m_PropInfo.AddFloatProperty("_BlendMode", "", none, 1.0f);
    SerializedPass declared = StoredPass("declared", "Always");
    declared.m_State.zTest.name = zTestName;
    declared.m_State.rtBlend[0].srcBlend.name = blendName;
    declared.m_State.rtBlend[0].destBlend.name = blendName;
    SerializedPass undeclared = StoredPass("undeclared", "Always");
    undeclared.m_State.culling.name = cullName;
    stored.m_SubShaders.push_back(StoredSubShader({declared, undeclared}));
    shader->AfterLoadThreaded();
    shader->AfterLoad(0);
    const ParsedShader& parsed = *shader->GetParsedShader();
    const PassState& first = parsed.GetSubShader(0).passes[0]->state;
    const PassState& second = parsed.GetSubShader(0).passes[1]->state;
    EXPECT_EQ((std::vector<int32_t>{blendName.index, zTestName.index}),
              std::vector<int32_t>(first.stateProperties.begin(), first.stateProperties.end()));
    EXPECT_EQ(0, first.perDrawStates);
    EXPECT_EQ(1, second.perDrawStates);
    EXPECT_EQ((std::vector<int32_t>{blendName.index, zTestName.index, cullName.index}),
              std::vector<int32_t>(parsed.stateProperties.begin(), parsed.stateProperties.end()));
}

TEST_F(ParsedShaderTest, ConversionRulesForOffsetsLightingAndSelfFallback)
{
    SerializedPass caster = StoredPass("caster", "ShadowCaster");
    caster.m_State.offsetFactor.val = 1.0f;
    caster.m_State.offsetUnits.val = 1.0f;
    SerializedPass offset = StoredPass("offset", "ShadowCaster");
    offset.m_State.offsetFactor.val = 1.0f;
    offset.m_State.offsetUnits.val = 2.0f;
    SerializedPass lit = StoredPass("lit", nullptr);
    lit.m_State.lighting = true;
    Shader* shader = LoadShader("Tested/Self", {StoredSubShader({caster, offset, lit})}, "Tested/Self");
    const ParsedShader& parsed = *shader->GetParsedShader();
    EXPECT_TRUE(parsed.fallbackName.empty());
    const SubShader& subShader = parsed.GetSubShader(0);
    EXPECT_EQ(0.0f, subShader.passes[0]->state.offsetFactor.value);
    EXPECT_EQ(0.0f, subShader.passes[0]->state.offsetUnits.value);
    EXPECT_EQ(2.0f, subShader.passes[1]->state.offsetUnits.value);
    EXPECT_EQ(kTagVertex, subShader.passes[2]->tags.Find(kTagLightMode));
    EXPECT_EQ("", ConsoleText());
}

// ---- Render states ----

class PassRenderStateTest : public ParsedShaderTest
{
protected:
    GfxStencilState Stencil(const PassState& state)
    {
        GfxBlendState blend;
        GfxDepthState depth;
        GfxRasterState raster;
        GfxStencilState stencil;
        state.BuildStateDescriptions(&sheet, nullptr, blend, depth, raster, stencil);
        return stencil;
    }
    static PassStateValue Value(float value) { return PassStateValue{value, -1}; }

    ShaderPropertySheet sheet{kMemTest};
};

TEST_F(PassRenderStateTest, StencilFacesFollowTheCullMode)
{
    struct Face
    {
        int func, pass, fail, depthFail;
    };
    auto expectFace = [](const GfxStencilFaceState& face, Face expected, const char* what) {
        EXPECT_EQ(expected.func, face.func) << what;
        EXPECT_EQ(expected.pass, face.pass) << what;
        EXPECT_EQ(expected.fail, face.fail) << what;
        EXPECT_EQ(expected.depthFail, face.depthFail) << what;
    };
    Pass* pass = Pass::Create(kPassKindNormal);
    pass->state.stencilOpFront.comp = Value(3);
    pass->state.culling = Value(2);
    GfxStencilState stencil = Stencil(pass->state);
    EXPECT_EQ(1, stencil.stencilEnable);
    expectFace(stencil.front, {3, 0, 0, 0}, "front only");
    expectFace(stencil.back, {8, 0, 0, 0}, "front only");

    pass->state.stencilOpFront.comp = Value(8);
    pass->state.stencilOp.comp = Value(3);
    pass->state.stencilOp.pass = Value(2);
    pass->state.stencilOpBack.comp = Value(5);
    pass->state.culling = Value(0);
    stencil = Stencil(pass->state);
    expectFace(stencil.front, {3, 2, 0, 0}, "both");
    expectFace(stencil.back, {3, 2, 0, 0}, "both");

    // An "always" read from a property is not the default: the face is written.
    Pass* byProperty = Pass::Create(kPassKindNormal);
    FastPropertyName comp;
    comp.Init("_StencilComp");
    sheet.SetFloat(comp.index, 8.0f);
    byProperty->state.stencilOpBack.comp = PassStateValue{0.0f, comp.index};
    stencil = Stencil(byProperty->state);
    EXPECT_EQ(1, stencil.stencilEnable);
    expectFace(stencil.back, {8, 0, 0, 0}, "by property");
    pass->Release();
    byProperty->Release();
}

TEST_F(PassRenderStateTest, ValuesAreTruncatedAndClampedWhenDescribed)
{
    Pass* pass = Pass::Create(kPassKindNormal);
    FastPropertyName src;
    src.Init("_SrcBlend");
    pass->state.rtBlend[0].srcBlend = PassStateValue{0.0f, src.index};
    pass->state.rtBlend[3].srcBlend = Value(5); // without separate blending target 3 keeps its defaults
    pass->state.offsetUnits = Value(-1.5f);
    pass->state.offsetFactor = Value(-1.5f);
    pass->state.stencilReadMask = Value(511);
    pass->state.stencilWriteMask = Value(256);
    struct Case
    {
        float value;
        int factor;
    };
    for (const Case& c : {Case{12.7f, 10}, Case{-3.0f, 0}, Case{4.9f, 4}})
    {
        sheet.SetFloat(src.index, c.value);
        GfxBlendState blend;
        GfxDepthState depth;
        GfxRasterState raster;
        GfxStencilState stencil;
        pass->state.BuildStateDescriptions(&sheet, nullptr, blend, depth, raster, stencil);
        EXPECT_EQ(c.factor, blend.renderTarget[0].srcBlend) << c.value;
        EXPECT_EQ(1, blend.renderTarget[3].srcBlend);
        EXPECT_EQ(15, blend.renderTarget[3].writeMask);
        EXPECT_EQ(-1, raster.depthBias);
        EXPECT_EQ(-1.5f, raster.slopeScaledDepthBias);
        EXPECT_EQ(255, stencil.readMask);
        EXPECT_EQ(0, stencil.writeMask);
    }
    pass->Release();
}

TEST_F(PassRenderStateTest, PreparingAKeyTwiceMakesOneRecord)
{
    Pass* pass = Pass::Create(kPassKindNormal);
    EXPECT_TRUE(pass->state.PrepareStateObjects(7, nullptr, nullptr));
    EXPECT_FALSE(pass->state.PrepareStateObjects(7, nullptr, nullptr));
    EXPECT_TRUE(pass->state.PrepareStateObjects(8, nullptr, nullptr));
    EXPECT_EQ(2u, pass->state.stateObjects.size());
    EXPECT_EQ(2u, pass->state.stateObjects.capacity());
    EXPECT_NE(nullptr, pass->state.stateObjects.Find(8));
    EXPECT_EQ(nullptr, pass->state.stateObjects.Find(9));
    pass->Release();
}

// ---- Shaders that fall back to each other, found through the script mapper ----

class MappedShaderTest : public ParsedShaderTest
{
protected:
    void SetUp() override
    {
        ParsedShaderTest::SetUp();
        m_Mapper = static_cast<ScriptMapper*>(
            Object::CreateByFactory(&g_ScriptMapperClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        SetGlobalManager(kScriptMapperSlot, m_Mapper);
    }
    void TearDown() override
    {
        SetGlobalManager(kScriptMapperSlot, nullptr);
        DestroyObjectNow(m_Mapper);
        ParsedShaderTest::TearDown();
    }
    // Read, named in the mapper, not yet loaded.
    Shader* Mapped(const char* name, const char* fallback, std::initializer_list<SerializedSubShader> subShaders)
    {
        Shader* shader = NewShader();
        PrepareStored(*shader, name, subShaders, fallback);
        shader->AfterLoadThreaded();
        m_Mapper->GetShaders().Add(*shader);
        m_Mapper->GetShaders().RebuildNameIndex();
        return shader;
    }

    ScriptMapper* m_Mapper = nullptr;
};

TEST_F(MappedShaderTest, ShadersFallingBackToEachOtherLoadWithoutRecursion)
{
    Shader* a = Mapped("Tested/A", "Tested/B", {StoredSubShader({StoredPass("a", "Always")})});
    Shader* b = Mapped("Tested/B", "Tested/A", {StoredSubShader({StoredPass("b", "Always")})});
    a->AfterLoad(0);
    b->AfterLoad(0);
    EXPECT_EQ("Shader 'Tested/B': failed to set fallback shader 'Tested/A'\n", ConsoleText());
    ASSERT_EQ(2, a->GetParsedShader()->GetSubShaderCount());
    EXPECT_EQ(std::vector<std::string>{"b"}, PassNames(a->GetParsedShader()->GetSubShader(1)));
    EXPECT_EQ(1, b->GetParsedShader()->GetSubShaderCount());
}

TEST_F(MappedShaderTest, MissingFallbacksAndDependenciesArePrintedAndIgnored)
{
    Shader* shader = Mapped("Tested/Lonely", "Tested/Nowhere", {StoredSubShader({StoredPass("p", "Always")})});
    SerializedShaderDependency dependency;
    dependency.from.assign("BaseMap");
    dependency.to.assign("Tested/Gone");
    shader->GetStoredForm()->m_Dependencies.push_back(dependency);
    shader->AfterLoad(0);
    EXPECT_EQ("Shader 'Tested/Lonely': fallback shader 'Tested/Nowhere' not found\n"
              "Shader 'Tested/Lonely': dependency 'BaseMap' shader 'Tested/Gone' not found\n",
              ConsoleText());
    EXPECT_TRUE(shader->IsSupported());
    EXPECT_EQ(nullptr, shader->GetDependency("BaseMap"));
    EXPECT_STREQ("Tested/Gone", shader->GetParsedShader()->FindDependency("BaseMap")->c_str());
}

// ---- With the built-in error shader ----

class ErrorShaderTest : public ParsedShaderTest
{
protected:
    static void SetUpTestSuite()
    {
        s_LoadingDevice = new ScriptedProgramDevice(kGfxRendererOpenGLCore);
        GraphicsCaps saved = *GetGraphicsCaps();
        GetGraphicsCaps()->supportedProgramTypes[0] = 6;
        GetGraphicsCaps()->supportedProgramTypeCount = 1;
        BuiltinErrorShader::Load(*s_LoadingDevice);
        *GetGraphicsCaps() = saved;
    }
    static void TearDownTestSuite()
    {
        BuiltinErrorShader::Release(*s_LoadingDevice);
        delete s_LoadingDevice;
        s_LoadingDevice = nullptr;
    }
    static inline ScriptedProgramDevice* s_LoadingDevice = nullptr;
};

TEST_F(ErrorShaderTest, TheErrorShaderIsLoadedOnceAndUnsupportedShadersShareItsForm)
{
    Shader* error = GetLoadedErrorShader();
    ASSERT_NE(nullptr, error);
    EXPECT_EQ(error, GetErrorShader());
    EXPECT_FALSE(error->IsSupported());
    ParsedShader* errorForm = GetErrorParsedShader();
    ASSERT_NE(nullptr, errorForm);
    EXPECT_EQ(1, errorForm->GetSubShaderCount());

    Shader* fresh = NewShader();
    EXPECT_EQ(errorForm, fresh->GetParsedShader());
    Shader* broken = LoadShader("Tested/Broken", {StoredSubShader({StoredPass("base", "ForwardBase", 4)})});
    EXPECT_EQ(errorForm, broken->GetParsedShader());
    EXPECT_FALSE(broken->IsSupported());
    Forget(broken);
    DestroyObjectNow(broken);
    EXPECT_EQ(errorForm, GetErrorParsedShader());
    EXPECT_EQ(1, errorForm->GetSubShaderCount());
    EXPECT_EQ(1u, errorForm->GetSubShader(0).passes[0]->state.stateObjects.size());
}

class PassApplicationTest : public ErrorShaderTest
{
protected:
    void SetUp() override
    {
        ErrorShaderTest::SetUp();
        context = new ShaderPassContext(false);
    }
    void TearDown() override
    {
        delete context;
        ApplyQueuedShaderChanges();
        ErrorShaderTest::TearDown();
    }
    Pass& FirstPass(Shader& shader) { return *shader.GetParsedShader()->GetSubShader(0).passes[0]; }
    std::vector<std::string> Apply(Shader& shader, uint32_t key, ShaderSubProgram** out = nullptr)
    {
        device.calls.clear();
        Pass::ApplyPass(FirstPass(shader), key, &local, *context, &shader, 0, nullptr, out);
        return device.calls;
    }
    // A pass whose fragment stage holds a plain variant and `failing` variants of keywords 40 and on,
    // which prove unsupported when first used.
    Shader* LoadWithFailingVariants(int failing)
    {
        SerializedPass pass = StoredPass("p", "Always");
        for (int i = 0; i < failing; ++i)
        {
            const std::string code = "failing " + std::to_string(i);
            pass.m_Programs[2].m_SubPrograms.push_back(StoredVariant(code, {40 + i}));
            device.failing.insert(code);
            context->globalKeywords.Enable(40 + i);
        }
        return LoadShader("Tested/Failing", {StoredSubShader({pass})});
    }

    ShaderPassContext* context = nullptr;
    ShaderPropertySheet local{kMemTest};
};

TEST_F(PassApplicationTest, EachApplicationSetsThePassUpInOrder)
{
    Shader* shader = LoadShader("Tested/Apply", {StoredSubShader({StoredPass("p", "Always")})});
    ShaderSubProgram* selected[6];
    EXPECT_EQ((std::vector<std::string>{"set pass", "bind main thread", "blend", "depth", "raster", "stencil 0"}),
              Apply(*shader, 0, selected));
    EXPECT_NE(nullptr, selected[1]);
    EXPECT_NE(nullptr, selected[2]);
    EXPECT_EQ(selected[1], device.bound[1]);

    device.SetThreadable(true);
    context->stencilStateEnabled = 0;
    EXPECT_EQ((std::vector<std::string>{"set pass", "bind threadable", "blend", "depth", "raster", "user reference 0"}),
              Apply(*shader, 0));
    device.SetThreadable(false);

    FirstPass(*shader).state.perDrawStates = 1;
    EXPECT_EQ((std::vector<std::string>{"set pass", "bind main thread", "create blend", "create depth", "create raster",
                                        "create stencil", "blend", "depth", "raster", "user reference 0"}),
              Apply(*shader, 0));
}

TEST_F(PassApplicationTest, TheDeviceAndTheCallerGetTheSelectedProgramsOnEveryPath)
{
    struct Case
    {
        const char* path;
        int failingVariants;
    };
    // No failure, one failing variant replaced, and ten failures ending in the error shader.
    for (const Case& c : {Case{"usable at once", 0}, Case{"one retry", 1}, Case{"error shader", 10}})
    {
        SCOPED_TRACE(c.path);
        Shader* shader = LoadWithFailingVariants(c.failingVariants);
        ShaderSubProgram* selected[6];
        for (ShaderSubProgram*& program : selected)
            program = reinterpret_cast<ShaderSubProgram*>(&local);
        for (const ShaderSubProgram*& program : device.bound)
            program = reinterpret_cast<const ShaderSubProgram*>(&local);
        for (const GpuProgramParameters*& parameters : device.boundParameters)
            parameters = reinterpret_cast<const GpuProgramParameters*>(&local);
        Apply(*shader, 0, selected);
        ASSERT_NE(nullptr, selected[1]);
        ASSERT_NE(nullptr, selected[2]);
        for (int stage = 0; stage < 6; ++stage)
        {
            SCOPED_TRACE(stage);
            EXPECT_EQ(selected[stage], device.bound[stage]);
            const bool drawn = stage == 1 || stage == 2;
            EXPECT_EQ(drawn ? &selected[stage]->GetParameters() : nullptr, device.boundParameters[stage]);
            if (stage != 1 && stage != 2)
            {
                EXPECT_EQ(nullptr, selected[stage]);
            }
        }
        ApplyQueuedShaderChanges();
        for (int keyword = 40; keyword < 40 + c.failingVariants; ++keyword)
            context->globalKeywords.Disable(keyword);
    }
}

TEST_F(PassApplicationTest, TheStencilReferenceIsTruncatedFromItsConstantOrProperty)
{
    Shader* shader = LoadShader("Tested/StencilRef", {StoredSubShader({StoredPass("p", "Always")})});
    PassState& state = FirstPass(*shader).state;
    FastPropertyName reference;
    reference.Init("_TestedStencilRef");
    struct Case
    {
        float value;
        bool fromProperty;
        const char* expected;
    };
    const Case cases[] = {
        {5.7f, false, "5"},
        {-3.9f, false, "-3"},
        {std::numeric_limits<float>::quiet_NaN(), false, "0"},
        {3.0e9f, false, "2147483647"},
        {-3.0e9f, false, "-2147483648"},
        {7.9f, true, "7"},
        {-2.5f, true, "-2"},
        {std::numeric_limits<float>::quiet_NaN(), true, "0"},
        {3.0e9f, true, "2147483647"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.value << (c.fromProperty ? " from the property" : " as a constant"));
        // The constant differs from the property's value, so a reader of the wrong one is seen.
        if (c.fromProperty)
        {
            state.stencilRef = PassStateValue{99.0f, reference.index};
            local.SetFloat(reference.index, c.value);
        }
        else
        {
            state.stencilRef = PassStateValue{c.value, -1};
            local.SetFloat(reference.index, 99.0f);
        }
        context->stencilStateEnabled = 1;
        EXPECT_EQ(std::string("stencil ") + c.expected, Apply(*shader, 0).back());
        context->stencilStateEnabled = 0;
        EXPECT_EQ(std::string("user reference ") + c.expected, Apply(*shader, 0).back());
    }
}

TEST_F(PassApplicationTest, TheRecordOfTheKeyElseRecordZeroSetsTheStates)
{
    Shader* shader = LoadShader("Tested/Keys", {StoredSubShader({StoredPass("p", "Always")})});
    PassState& state = FirstPass(*shader).state;
    FastPropertyName zTest;
    zTest.Init("_KeyedZTest");
    state.zTest = PassStateValue{0.0f, zTest.index};
    local.SetFloat(zTest.index, 3.0f);
    ASSERT_TRUE(state.PrepareStateObjects(42, &local, nullptr));
    Apply(*shader, 42);
    ASSERT_NE(nullptr, device.lastDepth);
    EXPECT_EQ(3, device.lastDepth->depthFunc);
    Apply(*shader, 43);
    EXPECT_EQ(0, device.lastDepth->depthFunc);
}

TEST_F(PassApplicationTest, TenFailingVariantsDrawWithTheErrorShaderAndQueueRemoval)
{
    Shader* shader = LoadWithFailingVariants(10);
    ShaderSubProgram* selected[6];
    Apply(*shader, 0, selected);
    const PassState& error = GetErrorParsedShader()->GetSubShader(0).passes[0]->state;
    EXPECT_EQ(error.programs[1]->GetVariant(0), selected[1]);
    EXPECT_EQ(error.programs[2]->GetVariant(0), selected[2]);
    EXPECT_EQ(1, GetQueuedShaderChangeCount());
    // Every failing variant left the set; the plain one stays.
    EXPECT_EQ(1, FirstPass(*shader).state.programs[2]->GetVariantCount());
}

TEST_F(PassApplicationTest, OneFailingVariantIsReplacedWithoutRepair)
{
    Shader* shader = LoadWithFailingVariants(1);
    ShaderSubProgram* selected[6];
    Apply(*shader, 0, selected);
    const PassState& own = FirstPass(*shader).state;
    EXPECT_EQ(own.programs[2]->GetVariant(0), selected[2]);
    EXPECT_EQ(0, GetQueuedShaderChangeCount());
    // The failing keywords are remembered by the pass.
    EXPECT_FALSE(own.failedKeywordSets.empty());
}

TEST_F(PassApplicationTest, WithGraphicsJobsFailuresAreWarnedAboutAndNothingIsRemoved)
{
    context->graphicsJobs = 1;
    Shader* shader = LoadWithFailingVariants(10);
    LogCapture log;
    ShaderSubProgram* selected[6];
    Apply(*shader, 0, selected);
    EXPECT_EQ(11, FirstPass(*shader).state.programs[2]->GetVariantCount());
    EXPECT_EQ(1, log.Count("ShaderProgram is unsupported, but because jobified rendering is enabled the ShaderProgram "
                           "can not be removed."));
    EXPECT_EQ(GetErrorParsedShader()->GetSubShader(0).passes[0]->state.programs[2]->GetVariant(0), selected[2]);
}

TEST_F(PassApplicationTest, EightThreadsOnOnePassWithAFailingVariantAgree)
{
    context->graphicsJobs = 1;
    Shader* shader = LoadWithFailingVariants(1);
    LogCapture log;
    Pass& pass = FirstPass(*shader);
    std::vector<std::thread> threads;
    std::vector<ShaderSubProgram*> chosen(8);
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back([&, t] {
            SetThreadGfxDevice(&device);
            ShaderSubProgram* selected[6];
            for (int round = 0; round < 50; ++round)
                Pass::ApplyPass(pass, 0, nullptr, *context, shader, 0, nullptr, selected);
            chosen[t] = selected[2];
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (ShaderSubProgram* variant : chosen)
        EXPECT_EQ(pass.state.programs[2]->GetVariant(0), variant);
}

TEST_F(PassApplicationTest, AFragmentOfTheVertexLinkedTypeWithoutAVertexVariantDrawsTheErrorShader)
{
    SerializedProgram fragment;
    fragment.m_SubPrograms.push_back(StoredVariant("lonely fragment"));
    Pass* pass = Pass::Create(kPassKindNormal);
    ShaderVariantSource source;
    ShaderProgram* program = fragment.CreateVariantSet(2, -1, &pass->usedNames, source);
    pass->state.SetProgram(2, program);
    program->Release();
    pass->state.PrepareStateObjects(0, nullptr, nullptr);
    Shader* shader = NewShader();
    ShaderSubProgram* selected[6];
    Pass::ApplyPass(*pass, 0, nullptr, *context, shader, 0, nullptr, selected);
    EXPECT_EQ(GetErrorParsedShader()->GetSubShader(0).passes[0]->state.programs[1]->GetVariant(0), selected[1]);
    EXPECT_EQ(1, GetQueuedShaderChangeCount());
    pass->Release();
}

TEST_F(PassApplicationTest, GrabAndUsePassesBindNothing)
{
    Pass* grab = Pass::Create(kPassKindGrab);
    ShaderSubProgram* selected[6];
    for (ShaderSubProgram*& program : selected)
        program = reinterpret_cast<ShaderSubProgram*>(&local);
    device.calls.clear();
    EXPECT_EQ(nullptr, Pass::ApplyPass(*grab, 0, nullptr, *context, nullptr, 0, nullptr, selected));
    EXPECT_EQ(std::vector<std::string>{"set pass"}, device.calls);
    for (ShaderSubProgram* program : selected)
        EXPECT_EQ(nullptr, program);
    grab->Release();
}

TEST_F(PassApplicationTest, ValuesHashesFollowTheValuesTheVariantsRead)
{
    Shader* shader = LoadShader("Tested/Hash", {StoredSubShader({StoredPass("p", "Always")})});
    Pass& pass = FirstPass(*shader);
    FastPropertyName color;
    color.Init("_HashedColor");
    pass.state.programs[2]->GetVariant(0)->GetParameters().AddVectorParam(color.index, 0, 0, 0, 4, -1, nullptr);
    pass.state.programs[2]->GetVariant(0)->GetParameters().MakeReady();
    const float red[4] = {1, 0, 0, 1};
    const float blue[4] = {0, 0, 1, 1};
    local.SetVector(color.index, red);
    const uint32_t first = Pass::ComputeValuesHash(pass, context->globalKeywords, &local, *context);
    EXPECT_EQ(first, Pass::ComputeValuesHash(pass, context->globalKeywords, &local, *context));
    local.SetVector(color.index, blue);
    EXPECT_NE(first, Pass::ComputeValuesHash(pass, context->globalKeywords, &local, *context));
}

// ---- Deferred repairs ----

TEST_F(PassApplicationTest, LosingTheLastSubShaderGivesTheErrorFormTheSameStep)
{
    Shader* shader = LoadShader("Tested/Repair", {StoredSubShader({StoredPass("p", "Always")})});
    ASSERT_TRUE(shader->IsSupported());
    // What application found out on a render job.
    FirstPass(*shader).state.hasUnsupportedProgram.store(1);
    QueueShaderForSubShaderRemoval(shader);
    const uint32_t generation = GetMaterialPassCacheGeneration();
    ApplyQueuedShaderChanges();
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_EQ(GetErrorParsedShader(), shader->GetParsedShader());
    EXPECT_EQ(generation + 1, GetMaterialPassCacheGeneration());
    EXPECT_EQ(0, GetQueuedShaderChangeCount());
}

TEST_F(PassApplicationTest, AShaderQueuedTwiceIsReleasedOnceAndEmptyQueuesDoNothingUntilTheNextIsQueued)
{
    Shader* shader = LoadShader("Tested/Twice", {StoredSubShader({StoredPass("p", "Always")})});
    Pass* pass = &FirstPass(*shader);
    pass->Retain(); // watch the pass outlive the parsed form
    QueueShaderForErrorShader(shader);
    QueueShaderForErrorShader(shader);
    QueueShaderForErrorShader(GetLoadedErrorShader());
    QueueShaderForErrorShader(nullptr);
    ApplyQueuedShaderChanges();
    EXPECT_EQ(GetErrorParsedShader(), shader->GetParsedShader());
    EXPECT_EQ(1, pass->refCount);
    pass->Release();
    EXPECT_EQ(1, GetErrorParsedShader()->GetSubShaderCount());

    const uint32_t generation = GetMaterialPassCacheGeneration();
    ApplyQueuedShaderChanges();
    EXPECT_EQ(generation, GetMaterialPassCacheGeneration());

    // A shader queued after the queues were emptied is applied at the next step.
    Shader* later = LoadShader("Tested/Later", {StoredSubShader({StoredPass("p", "Always")})});
    QueueShaderForErrorShader(later);
    ApplyQueuedShaderChanges();
    EXPECT_EQ(GetErrorParsedShader(), later->GetParsedShader());
    EXPECT_EQ(generation + 1, GetMaterialPassCacheGeneration());
}

TEST_F(ParsedShaderTest, WithoutTheBuiltinFileLoadingTheErrorShaderLogsTheMiss)
{
    ASSERT_EQ(nullptr, GetLoadedErrorShader());
    PersistentObjectManager* manager = GetPersistentObjectManager();
    manager->Lock();
    manager->SetPathRemap("library/zanth default resources", "/nonexistent/zanth default resources");
    manager->Unlock();
    InitializeBuiltinResources();
    const char* const miss = "The resource Internal-ErrorShader.shader could not be loaded from the resource file!";
    LogCapture log;
    LoadErrorShader();
    EXPECT_EQ(nullptr, GetLoadedErrorShader());
    EXPECT_EQ(nullptr, GetErrorParsedShader());
    EXPECT_EQ(1, log.Count(miss));
    // Every material without a shader falls back to it: the miss stands for the table it came from.
    EXPECT_EQ(nullptr, GetErrorShader());
    EXPECT_EQ(nullptr, GetErrorShader());
    EXPECT_EQ(1, log.Count(miss));
    // Emptied, the table is another: asked in its turn, once.
    GetBuiltinResourceManager()->DestroyAllResources();
    EXPECT_EQ(nullptr, GetErrorShader());
    EXPECT_EQ(nullptr, GetErrorShader());
    EXPECT_EQ(2, log.Count(miss));
    GetBuiltinResourceManager()->DestroyAllResources();
    manager->Lock();
    manager->SetPathRemap("library/zanth default resources", "");
    manager->Unlock();
}

// Passes found by a tag's value: the first pass of the active sub-shader with that value, none for a
// value no pass carries or a tag no pass has, and a later sub-shader's passes are never searched.
TEST_F(ParsedShaderTest, PassesAreFoundByTagValueInTheActiveSubShaderOnly)
{
    const int32_t filter = ShaderTagNameToID("ShadowmapFilter");
    const auto tagged = [filter](const char* name, const char* value) {
        SerializedPass pass = StoredPass(name, "Always");
        if (value != nullptr)
            pass.m_State.m_Tags.tags[filter] = ShaderTagNameToID(value);
        return pass;
    };
    Shader* shader = LoadShader(
        "Tested/Tagged",
        {StoredSubShader({tagged("hard", nullptr), tagged("pcf", "PCF_5x5"), tagged("pcf again", "PCF_5x5"),
                          tagged("inverse", "HardShadow_FORCE_INV_PROJECTION_IN_PS")}),
         StoredSubShader({tagged("later", "PCF_5x5_FORCE_INV_PROJECTION_IN_PS")})});
    ASSERT_TRUE(shader->IsSupported());
    ASSERT_EQ(0, shader->GetActiveSubShaderIndex());
    const struct
    {
        int32_t key;
        const char* value;
        int expected;
    } cases[] = {
        {filter, "PCF_5x5", 1},
        {filter, "HardShadow_FORCE_INV_PROJECTION_IN_PS", 3},
        {filter, "PCF_5x5_FORCE_INV_PROJECTION_IN_PS", -1},
        {ShaderTagNameToID("RenderType"), "PCF_5x5", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, shader->FindPassWithTagValue(c.key, ShaderTagNameToID(c.value))) << c.value;
}

// Shutdown takes the queues away; a repair found by a late render job then has no one to apply it
// and must be dropped, not written into freed queues.
TEST(ShaderFixupsDeathTest, AfterShutdownQueueingAndApplyingDoNothing)
{
    EXPECT_EXIT(
        {
            // The child ends with _exit: forked from a program whose earlier tests started threads
            // (the file reader's among them), it has none of them, and a leak check at its exit
            // would count what their stacks hold as lost.
            QueueShaderForErrorShader(nullptr);
            if (GetQueuedShaderChangeCount() != 1)
                _exit(1);
            ExecuteRuntimeCleanups();
            QueueShaderForSubShaderRemoval(nullptr);
            QueueShaderForErrorShader(nullptr);
            ApplyQueuedShaderChanges();
            _exit(GetQueuedShaderChangeCount() == 0 ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}
