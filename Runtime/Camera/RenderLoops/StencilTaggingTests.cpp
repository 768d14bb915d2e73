// The stencil-tagging pass: its states by layer bits and reference, and its application.
#include "Runtime/Camera/RenderLoops/StencilTagging.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Lighting/ReflectionProbe.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Camera/RenderLoops/Testing/RenderLoopsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
TEST(StencilTaggingStates, TheReferenceCombinesLayerBitsAndTheCompareFollowsThem)
{
    struct Case
    {
        uint32_t layerBits;
        uint32_t extraRef;
        uint8_t compare;
        int reference;
    };
    // Compare codes 6 not-equal and 8 always.
    const Case cases[] = {{0, 128, 8, 128}, {6, 192, 6, 198}, {15, 0, 6, 15}};
    for (const Case& c : cases)
    {
        const StencilTaggingStates states = MakeStencilTaggingStates(c.layerBits, c.extraRef);
        EXPECT_EQ(c.reference, states.stencilRef) << c.layerBits;
        for (const GfxStencilFaceState* face : {&states.stencil.front, &states.stencil.back})
        {
            EXPECT_EQ(c.compare, face->func) << c.layerBits;
            EXPECT_EQ(0, face->pass);
            EXPECT_EQ(0, face->fail);
            EXPECT_EQ(5, face->depthFail) << "invert where the volume hides the surface";
        }
        EXPECT_EQ(1, states.stencil.stencilEnable);
        EXPECT_EQ(255, states.stencil.readMask);
        EXPECT_EQ(16, states.stencil.writeMask) << "only the scratch bit changes";
    }
}

TEST(StencilTaggingStates, NoColourReachesTheFirstTargetAndNothingIsCulledOrDepthWritten)
{
    const StencilTaggingStates states = MakeStencilTaggingStates(0, 128);
    EXPECT_EQ(0, states.blend.renderTarget[0].writeMask);
    for (int target = 1; target < kMaxSupportedRenderTargets; ++target)
        EXPECT_EQ(15, states.blend.renderTarget[target].writeMask) << target;
    for (const GfxRenderTargetBlendState& target : states.blend.renderTarget)
    {
        EXPECT_EQ(1, target.srcBlend);
        EXPECT_EQ(0, target.dstBlend);
        EXPECT_EQ(1, target.srcBlendAlpha);
        EXPECT_EQ(0, target.dstBlendAlpha);
        EXPECT_EQ(0, target.blendOp);
    }
    EXPECT_EQ(0u, states.blend.flags & kBlendStateAlphaToCoverage);
    EXPECT_NE(0u, states.blend.flags & kBlendStateSeparateMRTBlend) << "target 0 differs from the rest";
    EXPECT_EQ(0, states.raster.cullMode);
    EXPECT_EQ(0, states.raster.depthBias);
    EXPECT_EQ(0.0f, states.raster.slopeScaledDepthBias);
    EXPECT_EQ(0, states.depth.depthWrite);
    EXPECT_EQ(4, states.depth.depthFunc);
}

class StencilTaggingPassTest : public ParsedShaderTesting::ParsedShaderFixture
{
protected:
    void SetUp() override
    {
        ParsedShaderFixture::SetUp();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        m_Mapper = static_cast<ScriptMapper*>(Object::CreateByFactory(&g_ScriptMapperClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        SetGlobalManager(kScriptMapperSlot, m_Mapper);
        m_Mapper->GetShaders().Add(*LoadShader("Hidden/Internal-StencilWrite",
                                               {ParsedShaderTesting::StoredSubShader({ParsedShaderTesting::StoredPass("Tag", nullptr)})}));
        // The material is made on first use and kept: made here from this fixture's shader.
        ClearBuiltinMaterialCaches();
    }
    void TearDown() override
    {
        DestroyObjectNow(GetStencilWriteMaterial());
        ClearBuiltinMaterialCaches();
        SetGlobalManager(kScriptMapperSlot, nullptr);
        DestroyObjectNow(m_Mapper);
        ParsedShaderFixture::TearDown();
    }
    ScriptMapper* m_Mapper = nullptr;
};

TEST_F(StencilTaggingPassTest, ThePassIsAppliedThenTheTaggingStatesWithTheirReference)
{
    ShaderPassContext context(false);
    device.calls.clear();
    const uint32_t* channels = ApplyStencilTaggingPass(device, context, 6, 192);
    EXPECT_NE(nullptr, channels);
    std::vector<std::string> states;
    bool bound = false;
    for (const std::string& call : device.calls)
    {
        if (call == "bind main thread")
        {
            bound = true;
            states.clear();
        }
        else if (bound && (call == "blend" || call == "raster" || call == "depth" || call.rfind("stencil ", 0) == 0))
            states.push_back(call);
    }
    EXPECT_TRUE(bound) << "the stencil-write pass is applied";
    ASSERT_FALSE(states.empty());
    EXPECT_EQ("stencil 198", states.back()) << "the tagging stencil is the last state set";
    ASSERT_NE(nullptr, device.lastStencil);
    EXPECT_EQ(16, device.lastStencil->writeMask);
    EXPECT_EQ(6, device.lastStencil->front.func);
    EXPECT_EQ(5, device.lastStencil->back.depthFail);
    ASSERT_NE(nullptr, device.lastDepth);
    EXPECT_EQ(0, device.lastDepth->depthWrite);
    EXPECT_EQ(4, device.lastDepth->depthFunc);
}

} // namespace
