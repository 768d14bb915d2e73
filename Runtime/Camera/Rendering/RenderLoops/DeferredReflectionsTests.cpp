// The deferred reflections pass's decisions: the target format by HDR and device support, the
// probe order, a probe's box draw and how it meets the camera planes, the reflection parameters of
// the default reflection and of a probe, and the box stencil states.
#include "Runtime/Camera/Rendering/RenderLoops/DeferredReflections.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Rendering/Lighting/ReflectionProbe.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
TEST(DeferredReflections, TheFormatIsHalfForHdrWhereItRendersElseTenBitsElseBytes)
{
    struct Case
    {
        bool hdr;
        bool half;
        bool tenBits;
        int format;
    };
    const Case cases[] = {{true, true, true, 2},  {true, false, true, 8},  {true, false, false, 0},
                          {false, true, true, 8}, {false, true, false, 0}, {true, true, false, 2}};
    for (const Case& c : cases)
    {
        GraphicsCaps caps;
        caps.supportsRenderTextureFormat[2] = c.half ? 1 : 0;
        caps.supportsRenderTextureFormat[8] = c.tenBits ? 1 : 0;
        EXPECT_EQ(c.format, ChooseDeferredReflectionsFormat(c.hdr, caps)) << c.hdr << c.half << c.tenBits;
    }
}

class ReflectionProbeOrderTest : public testing::Test
{
protected:
    ReflectionProbe* NewProbe(int16_t importance, const Vector3f& size)
    {
        ReflectionProbe* probe = static_cast<ReflectionProbe*>(
            Object::CreateByFactory(&g_ReflectionProbeClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        probe->m_Importance = importance;
        probe->m_BoxSize = size;
        m_Probes.push_back(probe);
        return probe;
    }
    void TearDown() override
    {
        for (ReflectionProbe* probe : m_Probes)
            DestroyObjectNow(probe);
    }
    std::vector<ReflectionProbe*> m_Probes;
};

TEST_F(ReflectionProbeOrderTest, LessImportantFirstAndOnEqualImportanceTheLargerBox)
{
    ReflectionProbe* smallLow = NewProbe(0, Vector3f(1, 1, 1));
    ReflectionProbe* largeOne = NewProbe(1, Vector3f(10, 10, 10));
    ReflectionProbe* smallOne = NewProbe(1, Vector3f(2, 2, 2));
    ReflectionProbe* high = NewProbe(5, Vector3f(100, 100, 100));
    std::vector<const ReflectionProbe*> order = {high, smallOne, nullptr, largeOne, smallLow};
    std::sort(order.begin(), order.end(), ReflectionProbeDrawLess);
    EXPECT_EQ((std::vector<const ReflectionProbe*>{smallLow, largeOne, smallOne, nullptr, high}), order)
        << "an absent probe is importance 1 without a box, so it comes after every importance-1 box";
    EXPECT_FALSE(ReflectionProbeDrawLess(nullptr, nullptr));
}

TEST(DeferredReflections, TheBoxDrawScalesTheCubeOverBoxAndBlendDistance)
{
    const ReflectionProbeBoxDraw draw = MakeReflectionProbeBoxDraw(AABB(Vector3f(1, 2, 3), Vector3f(1, 2, 0.5f)), 0.5f);
    EXPECT_EQ(3.0f, draw.matrix.Get(0, 0));
    EXPECT_EQ(5.0f, draw.matrix.Get(1, 1));
    EXPECT_EQ(2.0f, draw.matrix.Get(2, 2));
    EXPECT_EQ(0.0f, draw.matrix.Get(0, 1)) << "no rotation";
    EXPECT_EQ(1.0f, draw.matrix.Get(0, 3));
    EXPECT_EQ(2.0f, draw.matrix.Get(1, 3));
    EXPECT_EQ(3.0f, draw.matrix.Get(2, 3));
    EXPECT_FLOAT_EQ(std::sqrt(1.5f * 1.5f + 2.5f * 2.5f + 1.0f), draw.radius);
}

TEST(DeferredReflections, ABoxMeetsThePlanesItsRadiusReaches)
{
    // Looking down +z from the origin, planes at 0.3 and 100.
    const Vector3f forward(0, 0, 1);
    struct Case
    {
        float centreZ;
        float radius;
        ReflectionProbeReach reach;
    };
    const Case cases[] = {
        {0.0f, 200.0f, kProbeReachesBothPlanes}, {0.0f, 5.0f, kProbeReachesNearPlane},
        {99.0f, 5.0f, kProbeReachesFarPlane},    {50.0f, 5.0f, kProbeReachesNeitherPlane},
        {5.2f, 5.0f, kProbeReachesNearPlane},    {5.4f, 5.0f, kProbeReachesNeitherPlane},    {95.0f, 5.0f, kProbeReachesFarPlane},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.reach, ClassifyReflectionProbeBox(forward, 0.0f, Vector3f(3, -2, c.centreZ), c.radius, 0.3f, 100.0f))
            << c.centreZ << " " << c.radius;
    EXPECT_EQ(kProbeReachesNearPlane, ClassifyReflectionProbeBox(forward, 40.0f, Vector3f(0, 0, 42), 5.0f, 0.3f, 100.0f))
        << "the offset is the camera's position along the view";
}

TEST(DeferredReflections, TheDefaultReflectionIsUnboundedAndAProbeCarriesItsBoxPositionAndBlend)
{
    const Vector4f decode(2, 1, 0, 0);
    const ReflectionDrawParameters fallback = DefaultReflectionParameters(decode);
    EXPECT_TRUE(std::isinf(fallback.boxMin.x) && fallback.boxMin.x < 0);
    EXPECT_TRUE(std::isinf(fallback.boxMax.z) && fallback.boxMax.z > 0);
    EXPECT_EQ(1.0f, fallback.boxMin.w);
    EXPECT_EQ(0.0f, fallback.probePosition.w);
    EXPECT_EQ(1.0f, fallback.blendPosition.w);
    EXPECT_EQ(2.0f, fallback.hdrDecode.x);

    const ReflectionDrawParameters probe =
        ProbeReflectionParameters(decode, AABB(Vector3f(1, 1, 1), Vector3f(2, 3, 4)), Vector3f(5, 6, 7), true, 0.0f);
    EXPECT_EQ(-1.0f, probe.boxMin.x);
    EXPECT_EQ(-3.0f, probe.boxMin.z);
    EXPECT_EQ(4.0f, probe.boxMax.y);
    EXPECT_EQ(7.0f, probe.probePosition.z);
    EXPECT_EQ(1.0f, probe.probePosition.w) << "box projection";
    EXPECT_EQ(0.001f, probe.blendPosition.w) << "a blend distance of 0 still blends a little";
    EXPECT_EQ(0.0f, ProbeReflectionParameters(decode, AABB(), Vector3f(), false, 2.0f).probePosition.w);
    EXPECT_EQ(2.0f, ProbeReflectionParameters(decode, AABB(), Vector3f(), false, 2.0f).blendPosition.w);
}

TEST(DeferredReflections, BoxesLightCoveredPixelsAndTaggedBoxesClearTheirTag)
{
    const GfxStencilState plain = MakeReflectionProbeStencilState(false);
    EXPECT_EQ(1, plain.stencilEnable);
    EXPECT_EQ(128, plain.readMask);
    EXPECT_EQ(255, plain.writeMask);
    EXPECT_EQ(3, plain.front.func);
    EXPECT_EQ(0, plain.back.pass);
    EXPECT_EQ(128, GetReflectionProbeStencilRef(false));
    const GfxStencilState tagged = MakeReflectionProbeStencilState(true);
    EXPECT_EQ(144, tagged.readMask);
    EXPECT_EQ(16, tagged.writeMask);
    for (const GfxStencilFaceState& face : {tagged.front, tagged.back})
    {
        EXPECT_EQ(1, face.pass);
        EXPECT_EQ(1, face.fail);
        EXPECT_EQ(1, face.depthFail);
    }
    EXPECT_EQ(144, GetReflectionProbeStencilRef(true));
}
} // namespace
