#include "Runtime/GfxDevice/opengles/Objects/GLRenderState.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/Testing/GLCacheOnDriver.h"
#include "Runtime/GfxDevice/opengles/Objects/GLTranslationTables.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Every target the same: factors, operation, write mask; then the flags word.
GfxBlendState UniformBlendDescription(uint8_t source, uint8_t destination, uint8_t op = 0, uint8_t mask = 15, uint32_t flags = 0)
{
    GfxBlendState description;
    for (GfxRenderTargetBlendState& target : description.renderTarget)
        target = GfxRenderTargetBlendState{mask, source, destination, source, destination, op, op, 0};
    description.flags = flags;
    return description;
}

GfxRasterState RasterDescription(int32_t cull, int32_t bias, float slope)
{
    GfxRasterState state;
    state.cullMode = cull;
    state.depthBias = bias;
    state.slopeScaledDepthBias = slope;
    return state;
}

GfxDepthState DepthDescription(uint8_t write, uint8_t compare)
{
    GfxDepthState state;
    state.depthWrite = write;
    state.depthFunc = compare;
    return state;
}

// A framebuffer manager stand-in: placeholders and colour count as set, rectangles recorded.
class RecordingTargetQueries : public GLRenderTargetQueries
{
public:
    bool IsColorPlaceholder() const override { return colorPlaceholder; }
    bool IsDepthPlaceholder() const override { return depthPlaceholder; }
    int GetBoundColorCount() const override { return colorCount; }
    void ApplyViewport(const GfxRectInt& rect) override { viewports.push_back(rect); }
    void ApplyScissor(const GfxRectInt& rect) override { scissors.push_back(rect); }

    bool colorPlaceholder = false;
    bool depthPlaceholder = false;
    int colorCount = 1;
    std::vector<GfxRectInt> viewports;
    std::vector<GfxRectInt> scissors;
};
} // namespace

class GLRenderStateOnDriver : public ::testing::Test
{
protected:
    void SetUp() override { Restart(); }

    // A fresh state on the same cache, with the calls so far forgotten.
    void Restart()
    {
        state = std::make_unique<GLRenderState>();
        state->Attach(driver.Cache(), driver.Caps());
        driver.GL().ClearCalls();
    }
    std::vector<std::string> Calls() const { return driver.Calls(); }
    std::vector<std::string> Named(const char* name) const { return driver.CallsNamed(name); }
    const RecordedGLCall* Last(const char* name) const
    {
        const RecordedGLCall* found = nullptr;
        for (const RecordedGLCall& call : driver.GL().Calls())
            if (call.name == name)
                found = &call;
        return found;
    }
    void Forget() { driver.GL().ClearCalls(); }

    GLCacheOnDriver driver{CoreTestDriver()};
    std::unique_ptr<GLRenderState> state;
};

TEST_F(GLRenderStateOnDriver, EqualDescriptionsGiveOneObjectAndOthersAnother)
{
    const GLBlendState* blend = state->CreateBlendState(UniformBlendDescription(5, 10));
    EXPECT_EQ(blend, state->CreateBlendState(UniformBlendDescription(5, 10)));
    EXPECT_NE(blend, state->CreateBlendState(UniformBlendDescription(5, 10, 0, 14)));

    const GLDepthState* depth = state->CreateDepthState(DepthDescription(1, 4));
    EXPECT_EQ(depth, state->CreateDepthState(DepthDescription(1, 4)));
    EXPECT_NE(depth, state->CreateDepthState(DepthDescription(0, 4)));
    EXPECT_EQ(GL_LEQUAL, depth->glCompareFunction);

    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    stencil.front = GfxStencilFaceState{3, 2, 1, 0};
    const GLStencilState* stencilState = state->CreateStencilState(stencil);
    EXPECT_EQ(stencilState, state->CreateStencilState(stencil));
    EXPECT_EQ(GL_EQUAL, stencilState->frontCompare);
    EXPECT_EQ(GL_REPLACE, stencilState->frontPass);
    EXPECT_EQ(GL_ZERO, stencilState->frontFail);
    stencil.readMask = 7;
    EXPECT_NE(stencilState, state->CreateStencilState(stencil));

    const size_t rasters = state->GetRasterStateCount();
    const GLRasterState* raster = state->CreateRasterState(RasterDescription(1, 3, 0.5f));
    EXPECT_EQ(raster, state->CreateRasterState(RasterDescription(1, 3, 0.5f)));
    EXPECT_NE(raster, state->CreateRasterState(RasterDescription(1, 3, 0.25f)));
    EXPECT_EQ(rasters + 2, state->GetRasterStateCount());
}

// Many states, made in an order that is neither their key order nor its reverse: each is found
// again wherever it sits among the others.
TEST_F(GLRenderStateOnDriver, EveryStateIsFoundAgainAmongManyMadeOutOfOrder)
{
    const int32_t biases[] = {27, 22, 31, 20, 25, 33, 21, 29, 23, 32, 26, 30, 24, 28};
    const size_t before = state->GetRasterStateCount();
    std::vector<const GLRasterState*> made;
    for (int32_t bias : biases)
        made.push_back(state->CreateRasterState(RasterDescription(2, bias, 0.0f)));
    ASSERT_EQ(before + std::size(biases), state->GetRasterStateCount());
    for (size_t i = std::size(biases); i-- > 0;)
        EXPECT_EQ(made[i], state->CreateRasterState(RasterDescription(2, biases[i], 0.0f))) << biases[i];
    EXPECT_EQ(before + std::size(biases), state->GetRasterStateCount());
}

TEST_F(GLRenderStateOnDriver, BlendDescriptionsTranslateToGLValuesAndFlags)
{
    struct Case
    {
        const char* what;
        GfxBlendState description;
        uint8_t blendEnabled;
        uint32_t equationFlags;
        uint32_t colorEquation;
    };
    GfxBlendState unusedTargetBlends = UniformBlendDescription(1, 0);
    unusedTargetBlends.renderTarget[5].srcBlend = 5;
    const Case cases[] = {
        {"one/zero/add", UniformBlendDescription(1, 0), 0, 0, GL_FUNC_ADD},
        {"per-target flag alone", UniformBlendDescription(1, 0, 0, 15, kBlendStateSeparateMRTBlend), 1, 0, GL_FUNC_ADD},
        {"an unused target counts", unusedTargetBlends, 1, 0, GL_FUNC_ADD},
        {"min", UniformBlendDescription(1, 1, 3), 1, kGLBlendEquationMinMax, GL_MIN},
        {"max", UniformBlendDescription(1, 1, 4), 1, kGLBlendEquationMinMax, GL_MAX},
        {"multiply", UniformBlendDescription(1, 1, 21), 1, kGLBlendEquationAdvanced, GL_MULTIPLY_KHR},
        {"HSL luminosity", UniformBlendDescription(1, 1, 35), 1, kGLBlendEquationAdvanced, GL_HSL_LUMINOSITY_KHR},
        {"logical", UniformBlendDescription(1, 1, 7), 1, 0, 0xBEEFBEEFu},
    };
    for (const Case& c : cases)
    {
        const GLBlendState* blend = state->CreateBlendState(c.description);
        ASSERT_NE(nullptr, blend) << c.what;
        EXPECT_EQ(c.blendEnabled, blend->blendEnabled) << c.what;
        EXPECT_EQ(c.equationFlags, blend->targets[0].equationFlags) << c.what;
        EXPECT_EQ(c.colorEquation, blend->targets[0].colorEquation) << c.what;
    }
    const GLBlendState* alpha = state->CreateBlendState(UniformBlendDescription(5, 10));
    EXPECT_EQ(GL_SRC_ALPHA, alpha->targets[7].sourceColor);
    EXPECT_EQ(GL_ONE_MINUS_SRC_ALPHA, alpha->targets[7].destinationColor);
}

TEST_F(GLRenderStateOnDriver, ApplyingABlendStateIssuesOnlyWhatChanged)
{
    struct Step
    {
        GfxBlendState description;
        std::vector<std::string> calls;
    };
    const Step steps[] = {
        {UniformBlendDescription(5, 10),
         {GLCallText("glEnable", {GL_BLEND}),
          GLCallText("glBlendFuncSeparate", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}),
          GLCallText("glBlendEquationSeparate", {GL_FUNC_ADD, GL_FUNC_ADD})}},
        // Only the mask differs: red off.
        {UniformBlendDescription(5, 10, 0, 7), {GLCallText("glColorMask", {0, 1, 1, 1})}},
        // Only the factors differ: no equation call.
        {UniformBlendDescription(1, 1, 0, 7), {GLCallText("glBlendFuncSeparate", {GL_ONE, GL_ONE, GL_ONE, GL_ONE})}},
        {UniformBlendDescription(1, 1, 2, 7), {GLCallText("glBlendEquationSeparate", {GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT})}},
        {UniformBlendDescription(1, 0), {GLCallText("glDisable", {GL_BLEND}), GLCallText("glColorMask", {1, 1, 1, 1})}},
        {UniformBlendDescription(1, 0, 0, 15, kBlendStateAlphaToCoverage), {GLCallText("glEnable", {GL_SAMPLE_ALPHA_TO_COVERAGE})}},
    };
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i)
    {
        Forget();
        state->SetBlendState(state->CreateBlendState(steps[i].description));
        EXPECT_EQ(steps[i].calls, Calls()) << "step " << i;
    }
    Forget();
    state->SetBlendState(state->CreateBlendState(steps[5].description));
    EXPECT_TRUE(Calls().empty());
}

// GL keeps the blend factors and equations while blending is off: an enable after a disable sends
// only those that differ from what the calls for all targets last set, all of them again after a
// per-target state set its targets one by one, and after a state reset.
TEST_F(GLRenderStateOnDriver, AnEnableAfterADisableSendsOnlyTheFactorsAndEquationsGLDoesNotHold)
{
    const std::string enable = GLCallText("glEnable", {GL_BLEND});
    const std::string disable = GLCallText("glDisable", {GL_BLEND});
    const std::string alphaFactors =
        GLCallText("glBlendFuncSeparate", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA});
    const std::string oneFactors = GLCallText("glBlendFuncSeparate", {GL_ONE, GL_ONE, GL_ONE, GL_ONE});
    const std::string add = GLCallText("glBlendEquationSeparate", {GL_FUNC_ADD, GL_FUNC_ADD});
    const std::string reverse =
        GLCallText("glBlendEquationSeparate", {GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT});
    const GfxBlendState perTarget = UniformBlendDescription(5, 10, 0, 15, kBlendStateSeparateMRTBlend);
    enum Before
    {
        kNothing,
        kReset,
    };
    struct Step
    {
        const char* what;
        GfxBlendState description;
        Before before;
        std::vector<std::string> calls;
    };
    const Step steps[] = {
        {"alpha", UniformBlendDescription(5, 10), kNothing, {enable, alphaFactors, add}},
        {"opaque", UniformBlendDescription(1, 0), kNothing, {disable}},
        {"alpha again", UniformBlendDescription(5, 10), kNothing, {enable}},
        {"opaque again", UniformBlendDescription(1, 0), kNothing, {disable}},
        {"additive: other factors", UniformBlendDescription(1, 1), kNothing, {enable, oneFactors}},
        {"opaque, a third time", UniformBlendDescription(1, 0), kNothing, {disable}},
        {"reverse subtraction: another equation", UniformBlendDescription(1, 1, 2), kNothing, {enable, reverse}},
        {"alpha after the reverse subtraction", UniformBlendDescription(5, 10), kNothing, {alphaFactors, add}},
        {"per target, alpha on the one bound target", perTarget, kNothing,
         {GLCallText("glColorMaski", {0, 1, 1, 1, 1}),
          GLCallText("glBlendFuncSeparatei",
                     {0, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}),
          GLCallText("glBlendEquationSeparatei", {0, GL_FUNC_ADD, GL_FUNC_ADD})}},
        {"opaque after it", UniformBlendDescription(1, 0), kNothing, {disable, GLCallText("glColorMask", {1, 1, 1, 1})}},
        {"alpha after the per-target state", UniformBlendDescription(5, 10), kNothing, {enable, alphaFactors, add}},
        {"opaque, a fourth time", UniformBlendDescription(1, 0), kNothing, {disable}},
        {"alpha after a state reset", UniformBlendDescription(5, 10), kReset, {enable, alphaFactors, add}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        if (step.before == kReset)
            state->ResetStateObjects();
        Forget();
        state->SetBlendState(state->CreateBlendState(step.description));
        EXPECT_EQ(step.calls, Calls());
    }
}

TEST_F(GLRenderStateOnDriver, AZeroFirstMaskAppliesTheNullBlendState)
{
    state->SetBlendState(state->CreateBlendState(UniformBlendDescription(5, 10, 0, 0)));
    EXPECT_EQ(state->GetNullBlendState(), state->GetCurrentBlendState());
    EXPECT_EQ(std::vector<std::string>{GLCallText("glColorMask", {0, 0, 0, 0})}, Calls());
    const GLBlendState* null = state->GetNullBlendState();
    for (const GfxRenderTargetBlendState& target : null->description.renderTarget)
    {
        EXPECT_EQ(0, target.writeMask);
        EXPECT_EQ(1, target.srcBlend);
        EXPECT_EQ(0, target.dstBlend);
        EXPECT_EQ(0, target.blendOp);
    }
}

TEST_F(GLRenderStateOnDriver, PlaceholderTargetsReplaceTheAskedStates)
{
    RecordingTargetQueries target;
    state->SetTargetQueries(&target);
    target.colorPlaceholder = true;
    state->SetBlendState(state->CreateBlendState(UniformBlendDescription(5, 10)));
    const GLBlendState* applied = state->GetCurrentBlendState();
    for (const GfxRenderTargetBlendState& entry : applied->description.renderTarget)
    {
        EXPECT_EQ(0, entry.writeMask);
        EXPECT_EQ(5, entry.srcBlend);
    }
    target.depthPlaceholder = true;
    state->SetDepthState(state->CreateDepthState(DepthDescription(1, 2)));
    EXPECT_EQ(state->GetDefaultDepthState(), state->GetCurrentDepthState());
    target.depthPlaceholder = false;
    state->SetDepthState(state->CreateDepthState(DepthDescription(1, 2)));
    EXPECT_EQ(state->CreateDepthState(DepthDescription(1, 2)), state->GetCurrentDepthState());
}

TEST_F(GLRenderStateOnDriver, AdvancedAndMinMaxEquationsNeedTheirCapabilities)
{
    struct Case
    {
        uint8_t op;
        bool advanced;
        bool minMax;
        std::vector<std::string> equationCalls;
    };
    const Case cases[] = {
        {21, true, true, {GLCallText("glBlendEquation", {GL_MULTIPLY_KHR})}},
        {21, false, true, {}},
        {3, true, true, {GLCallText("glBlendEquationSeparate", {GL_MIN, GL_MIN})}},
        {4, true, false, {}},
        {1, false, false, {GLCallText("glBlendEquationSeparate", {GL_FUNC_SUBTRACT, GL_FUNC_SUBTRACT})}},
    };
    for (const Case& c : cases)
    {
        driver.Caps().hasBlendAdvanced = c.advanced;
        driver.Caps().hasBlendMinMax = c.minMax;
        Restart();
        state->SetBlendState(state->CreateBlendState(UniformBlendDescription(1, 1, c.op)));
        std::vector<std::string> equations = Named("glBlendEquation");
        for (const std::string& call : Named("glBlendEquationSeparate"))
            equations.push_back(call);
        EXPECT_EQ(c.equationCalls, equations) << "op " << int(c.op);
    }
}

TEST_F(GLRenderStateOnDriver, PerTargetBlendingSetsEachBoundTarget)
{
    RecordingTargetQueries target;
    target.colorCount = 2;
    state->SetTargetQueries(&target);
    GfxBlendState description = UniformBlendDescription(1, 0, 0, 15, kBlendStateSeparateMRTBlend);
    description.renderTarget[0] = GfxRenderTargetBlendState{15, 5, 10, 5, 10, 0, 0, 0};
    description.renderTarget[1] = GfxRenderTargetBlendState{3, 1, 1, 1, 1, 1, 1, 0};
    state->SetBlendState(state->CreateBlendState(description));
    const std::vector<std::string> expectedFuncs = {
        GLCallText("glBlendFuncSeparatei", {0, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}),
        GLCallText("glBlendFuncSeparatei", {1, GL_ONE, GL_ONE, GL_ONE, GL_ONE})};
    EXPECT_EQ(expectedFuncs, Named("glBlendFuncSeparatei"));
    const std::vector<std::string> expectedMasks = {GLCallText("glColorMaski", {0, 1, 1, 1, 1}),
                                                    GLCallText("glColorMaski", {1, 0, 0, 1, 1})};
    EXPECT_EQ(expectedMasks, Named("glColorMaski"));
    EXPECT_EQ(2u, Named("glBlendEquationSeparatei").size());
    EXPECT_TRUE(Named("glBlendFuncSeparate").empty());
}

// Depth tested always and never written leaves the depth buffer out, so the test goes off; any
// other depth state turns it on again, each change reaching GL once.
TEST_F(GLRenderStateOnDriver, AnAlwaysPassingUnwrittenDepthTestIsSwitchedOff)
{
    const std::string off = GLCallText("glDisable", {GL_DEPTH_TEST});
    const std::string on = GLCallText("glEnable", {GL_DEPTH_TEST});
    const struct
    {
        uint8_t write;
        uint8_t compare;
        std::vector<std::string> switches;
    } steps[] = {
        {0, 8, {off}}, {0, 8, {}}, {1, 8, {on}}, {0, 8, {off}}, {0, 4, {on}}, {1, 4, {}}, {0, 0, {off}}, {1, 2, {on}},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(testing::Message() << "write " << int(step.write) << ", compare " << int(step.compare));
        Forget();
        state->SetDepthState(state->CreateDepthState(DepthDescription(step.write, step.compare)));
        std::vector<std::string> switches;
        for (const char* name : {"glEnable", "glDisable"})
            for (const std::string& call : Named(name))
                if (call == on || call == off)
                    switches.push_back(call);
        EXPECT_EQ(step.switches, switches);
    }
    // Writing depth with the test always passing keeps the test on, with its function.
    Forget();
    state->SetDepthState(state->CreateDepthState(DepthDescription(1, 8)));
    EXPECT_EQ(std::vector<std::string>{GLCallText("glDepthFunc", {GL_ALWAYS})}, Named("glDepthFunc"));
    EXPECT_TRUE(Named("glDisable").empty());
}

TEST_F(GLRenderStateOnDriver, DepthAndStencilReachGLOnlyWhenTheyChange)
{
    state->SetDepthState(state->CreateDepthState(DepthDescription(1, 2)));
    EXPECT_EQ((std::vector<std::string>{GLCallText("glDepthFunc", {GL_LESS}), GLCallText("glDepthMask", {1})}), Calls());
    Forget();
    state->SetDepthState(state->CreateDepthState(DepthDescription(1, 2)));
    state->SetDepthState(state->CreateDepthState(DepthDescription(1, 8)));
    EXPECT_EQ(std::vector<std::string>{GLCallText("glDepthFunc", {GL_ALWAYS})}, Calls());

    GfxStencilState description;
    description.stencilEnable = 1;
    const GLStencilState* stencil = state->CreateStencilState(description);
    Forget();
    state->SetStencilState(stencil, 3);
    const size_t first = Calls().size();
    EXPECT_EQ(std::vector<std::string>{GLCallText("glStencilMask", {255})}, Named("glStencilMask"));
    state->SetStencilState(stencil, 3);
    EXPECT_EQ(first, Calls().size());
    state->SetStencilState(stencil, 4);
    EXPECT_EQ(2u, Named("glStencilMask").size());
    EXPECT_EQ(4, state->GetStencilReference());
}

TEST_F(GLRenderStateOnDriver, DepthBiasOffsetsAreAddedAndTruncated)
{
    struct Case
    {
        int32_t bias;
        float offset;
        double expected;
    };
    const Case cases[] = {{1, 0.5f, 1.0}, {1, 1.5f, 2.0}, {-1, -0.5f, -1.0}, {0, 2.0f, 2.0}};
    for (const Case& c : cases)
    {
        Restart();
        state->SetRasterState(state->CreateRasterState(RasterDescription(2, c.bias, 0.0f)), c.offset, 0.0f);
        const RecordedGLCall* offset = Last("glPolygonOffset");
        ASSERT_NE(nullptr, offset) << c.bias << " + " << c.offset;
        EXPECT_EQ(0.0, offset->Real(0));
        EXPECT_EQ(c.expected, offset->Real(1)) << c.bias << " + " << c.offset;
        EXPECT_EQ(static_cast<int32_t>(c.expected), state->GetCurrentRasterState()->depthBias);
    }
    EXPECT_NE(0u, driver.Cache().GetEnableBits() & (1u << kGLCapPolygonOffsetFill));
    // Only the cull mode changes: no offset call.
    Forget();
    state->SetRasterState(state->CreateRasterState(RasterDescription(0, 2, 0.0f)), 0.0f, 0.0f);
    EXPECT_EQ(std::vector<std::string>{GLCallText("glDisable", {GL_CULL_FACE})}, Calls());
}

TEST_F(GLRenderStateOnDriver, TheCullOverrideWorksOnTheCallersState)
{
    state->SetRasterState(state->CreateRasterState(RasterDescription(2, 1, 0.0f)), 1.0f, 0.0f);
    EXPECT_EQ(2, state->GetCurrentRasterState()->depthBias);
    state->SetCullOverride(0, 1.0f, 0.0f);
    EXPECT_EQ(0, state->GetCurrentRasterState()->cullMode);
    // The offset is added to the caller's bias once, not to the already offset one.
    EXPECT_EQ(2, state->GetCurrentRasterState()->depthBias);
    Forget();
    state->SetCullOverride(-1, 1.0f, 0.0f);
    EXPECT_EQ(2, state->GetCurrentRasterState()->cullMode);
    EXPECT_EQ(2, state->GetCurrentRasterState()->depthBias);
    EXPECT_EQ((std::vector<std::string>{GLCallText("glCullFace", {GL_BACK}), GLCallText("glEnable", {GL_CULL_FACE})}),
              Calls());
}

TEST_F(GLRenderStateOnDriver, FrontFaceIsClockwiseWhileBothInversionsAgree)
{
    struct Case
    {
        bool user;
        bool winding;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {false, false, {}},
        {true, false, {GLCallText("glFrontFace", {GL_CCW})}},
        {true, true, {GLCallText("glFrontFace", {GL_CW})}},
        {false, true, {GLCallText("glFrontFace", {GL_CCW})}},
        {false, false, {GLCallText("glFrontFace", {GL_CW})}},
    };
    for (const Case& c : cases)
    {
        Forget();
        state->SetUserInvertedCulling(c.user);
        state->SetInvertedWinding(c.winding);
        EXPECT_EQ(c.calls, Calls()) << c.user << c.winding;
    }
    Forget();
    state->ApplyFrontFace();
    EXPECT_EQ(std::vector<std::string>{GLCallText("glFrontFace", {GL_CW})}, Calls());
}

TEST_F(GLRenderStateOnDriver, SRGBWriteNeedsSRGBFramebuffersAndItsControl)
{
    struct Case
    {
        bool readWrite;
        bool writeControl;
        std::vector<std::string> calls;
        bool reported;
    };
    const Case cases[] = {
        {true, true, {GLCallText("glEnable", {GL_FRAMEBUFFER_SRGB})}, true},
        {true, false, {}, false},
        {false, true, {}, false},
    };
    for (const Case& c : cases)
    {
        driver.Caps().hasSRGBReadWrite = c.readWrite;
        driver.DeviceCaps().hasSRGBWriteControl = c.writeControl;
        Restart();
        state->SetSRGBWrite(true);
        EXPECT_EQ(c.calls, Calls()) << c.readWrite << c.writeControl;
        EXPECT_EQ(c.reported, state->GetSRGBWrite()) << c.readWrite << c.writeControl;
        Forget();
        state->SetSRGBWrite(true);
        EXPECT_TRUE(Calls().empty());
    }
}

TEST_F(GLRenderStateOnDriver, ScissorIsEnabledOnceAndRectanglesGoToTheTarget)
{
    state->SetScissorRect(GfxRectInt{1, 2, 3, 4});
    state->SetScissorRect(GfxRectInt{5, 6, 7, 8});
    EXPECT_EQ((std::vector<std::string>{GLCallText("glEnable", {GL_SCISSOR_TEST}), GLCallText("glScissor", {1, 2, 3, 4}),
                                         GLCallText("glScissor", {5, 6, 7, 8})}),
              Calls());
    EXPECT_TRUE(state->IsScissorEnabled());
    EXPECT_EQ(5, state->GetScissorRect().x);
    Forget();
    state->DisableScissor();
    state->DisableScissor();
    EXPECT_EQ(std::vector<std::string>{GLCallText("glDisable", {GL_SCISSOR_TEST})}, Calls());

    RecordingTargetQueries target;
    state->SetTargetQueries(&target);
    Forget();
    state->SetViewport(GfxRectInt{0, 0, 64, 32});
    EXPECT_TRUE(Calls().empty());
    ASSERT_EQ(1u, target.viewports.size());
    EXPECT_EQ(64, target.viewports[0].width);
    EXPECT_EQ(32, state->GetViewport().height);
    state->SetTargetQueries(nullptr);
    state->SetViewport(GfxRectInt{1, 1, 2, 2});
    EXPECT_EQ(std::vector<std::string>{GLCallText("glViewport", {1, 1, 2, 2})}, Calls());
}

TEST(GLRenderStateBarrier, TheBlendBarrierIsForNonCoherentAdvancedBlending)
{
    GLDriverRecord record = CoreTestDriver();
    record.extensions.push_back("GL_KHR_blend_equation_advanced");
    record.exportedNames.insert("glBlendBarrierKHR");
    GLCacheOnDriver driver(record);
    ASSERT_NE(nullptr, driver.Cache().gl.glBlendBarrier);
    GLRenderState state;
    state.Attach(driver.Cache(), driver.Caps());
    struct Case
    {
        bool advanced;
        bool coherent;
        size_t barriers;
    };
    const Case cases[] = {{true, false, 1}, {true, true, 0}, {false, false, 0}};
    for (const Case& c : cases)
    {
        driver.Caps().hasBlendAdvanced = c.advanced;
        driver.Caps().hasBlendAdvancedCoherent = c.coherent;
        driver.GL().ClearCalls();
        state.RenderTargetBarrier();
        size_t barriers = 0;
        for (const RecordedGLCall& call : driver.GL().Calls())
            barriers += call.name.rfind("glBlendBarrier", 0) == 0 ? 1 : 0;
        EXPECT_EQ(c.barriers, barriers) << c.advanced << c.coherent;
        EXPECT_EQ(c.barriers, driver.GL().Calls().size());
    }
}

TEST_F(GLRenderStateOnDriver, AClearWritesEveryBufferItClears)
{
    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    stencil.writeMask = 0;
    state->SetBlendState(state->CreateBlendState(UniformBlendDescription(5, 10, 0, 0)));
    state->SetDepthState(state->CreateDepthState(DepthDescription(0, 2)));
    state->SetStencilState(state->CreateStencilState(stencil), 1);
    driver.DeviceCaps().hasCoverageSample = true;
    Forget();
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    state->PrepareClearState(true, true, true, color, 1.0f, 0);
    EXPECT_EQ(std::vector<std::string>{GLCallText("glColorMask", {1, 1, 1, 1})}, Named("glColorMask"));
    EXPECT_EQ(std::vector<std::string>{GLCallText("glDepthMask", {1})}, Named("glDepthMask"));
    EXPECT_TRUE(Named("glDepthFunc").empty());
    EXPECT_EQ(std::vector<std::string>{GLCallText("glStencilMask", {255})}, Named("glStencilMask"));
    EXPECT_EQ(std::vector<std::string>{GLCallText("glClear", {GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT |
                                                              GL_STENCIL_BUFFER_BIT | 0x8000})},
              Named("glClear"));
    EXPECT_EQ(1, state->GetCurrentDepthState()->depthWrite);
    EXPECT_EQ(2, state->GetCurrentDepthState()->compareFunction);
}

// The clear that runs inside a draw (a target's load action) opens the masks it needs as any clear
// does, then makes the draw's own states current again: a depth test without writes, a blend
// that writes no alpha and a stencil that writes nothing stay what the draw set.
TEST_F(GLRenderStateOnDriver, AClearKeepingStateGivesTheDrawItsStatesBack)
{
    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    stencil.writeMask = 0;
    const GLBlendState* blend = state->CreateBlendState(UniformBlendDescription(5, 10, 0, 14));
    const GLDepthState* depth = state->CreateDepthState(DepthDescription(0, 8));
    const GLStencilState* stencilState = state->CreateStencilState(stencil);
    state->SetBlendState(blend);
    state->SetDepthState(depth);
    state->SetStencilState(stencilState, 3);
    Forget();
    const float color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    state->ClearKeepingState(false, true, true, color, 1.0f, 0);
    EXPECT_EQ(std::vector<std::string>{GLCallText("glClear", {GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT})},
              Named("glClear"));
    EXPECT_EQ((std::vector<std::string>{GLCallText("glDepthMask", {1}), GLCallText("glDepthMask", {0})}),
              Named("glDepthMask"));
    EXPECT_EQ((std::vector<std::string>{GLCallText("glStencilMask", {255}), GLCallText("glStencilMask", {0})}),
              Named("glStencilMask"));
    EXPECT_EQ(depth, state->GetCurrentDepthState());
    EXPECT_EQ(blend, state->GetCurrentBlendState());
    EXPECT_EQ(stencilState, state->GetCurrentStencilState());
    EXPECT_EQ(3, state->GetStencilReference());

    // With the colour cleared too, the masks of the draw's blend come back after the clear.
    Forget();
    state->ClearKeepingState(true, false, false, color, 1.0f, 0);
    EXPECT_EQ((std::vector<std::string>{GLCallText("glColorMask", {1, 1, 1, 1}), GLCallText("glColorMask", {1, 1, 1, 0})}),
              Named("glColorMask"));
    EXPECT_EQ(blend, state->GetCurrentBlendState());
}

TEST_F(GLRenderStateOnDriver, TheResetMakesTheDefaultsCurrentWithoutGLCalls)
{
    state->SetBlendState(state->CreateBlendState(UniformBlendDescription(5, 10)));
    state->SetRasterState(state->CreateRasterState(RasterDescription(0, 3, 1.0f)), 0.0f, 0.0f);
    state->SetStencilState(state->CreateStencilState(GfxStencilState()), 9);
    state->SetCullOverride(1, 0.0f, 0.0f);
    state->SetScissorRect(GfxRectInt{0, 0, 1, 1});
    Forget();
    state->ResetStateObjects();
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(state->GetDefaultDepthState(), state->GetCurrentDepthState());
    EXPECT_EQ(-1, state->GetStencilReference());
    EXPECT_EQ(-1, state->GetCullOverride());
    EXPECT_FALSE(state->IsScissorEnabled());
    EXPECT_EQ(state->CreateBlendState(UniformBlendDescription(1, 0)), state->GetCurrentBlendState());
    EXPECT_EQ(state->CreateRasterState(RasterDescription(2, 0, 0.0f)), state->GetCurrentRasterState());
    GfxStencilState defaults;
    defaults.front.func = 8;
    defaults.back.func = 8;
    EXPECT_EQ(state->CreateStencilState(defaults), state->GetCurrentStencilState());
}
