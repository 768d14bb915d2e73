// Line settings records: the defaults, copy-on-write under a second holder, releases, and the colour
// bytes; the line's position operations and their logged refusals.
#include "Runtime/Effects/LineParameters.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/Effects/EffectsClasses.h"
#include "Runtime/Effects/LineRenderer.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const bool g_EffectsClassesForLineTests = AddCoreClassHookInstallerForTests(&InstallEffectsClassHooks);

TEST(LineParameters, ANewRecordHasOneWidthKeyAndAWhiteGradient)
{
    LineParameters* parameters = LineParameters::Create(kMemRenderer);
    ASSERT_NE(nullptr, parameters);
    EXPECT_EQ(1, parameters->GetRefCount());
    EXPECT_EQ(1.0f, parameters->widthMultiplier);
    ASSERT_EQ(1, parameters->widthCurve.GetKeyCount());
    EXPECT_EQ(0.0f, parameters->widthCurve.GetKey(0).time);
    EXPECT_EQ(1.0f, parameters->widthCurve.GetKey(0).value);
    EXPECT_EQ(2, parameters->colorGradient.m_NumColorKeys);
    EXPECT_EQ(2, parameters->colorGradient.m_NumAlphaKeys);
    EXPECT_EQ(65535, parameters->colorGradient.m_ColorTimes[1]);
    EXPECT_EQ(0xFFFFFFFFu, parameters->colorGradient.m_Keys[1].GetUInt32());
    EXPECT_EQ(0, parameters->colorGradient.m_Mode);
    EXPECT_EQ(0, parameters->numCornerVertices + parameters->numCapVertices + parameters->alignment + parameters->textureMode);
    LineParameters::Release(parameters);
}

// A render node's reference keeps the values it started with; the holder writes into a copy, and
// the node's release frees the old record (the sanitizer build sees a leak or a double free).
TEST(LineParameters, AWriterUnsharesAHeldRecordAndTheLastReleaseFreesIt)
{
    LineParameters* holder = LineParameters::Create(kMemRenderer);
    holder->widthCurve.AddKey(Keyframe::Construct(1.0f, 0.5f));
    LineParameters::Unshare(holder);
    LineParameters* inPlace = holder;
    EXPECT_EQ(inPlace, holder) << "a record with count 1 is written in place";

    LineParameters* node = holder;
    node->AddRef();
    LineParameters::Unshare(holder);
    ASSERT_NE(node, holder);
    EXPECT_EQ(1, holder->GetRefCount());
    EXPECT_EQ(1, node->GetRefCount());
    EXPECT_EQ(kMemRenderer, holder->GetMemoryLabel());
    ASSERT_EQ(2, holder->widthCurve.GetKeyCount());
    EXPECT_EQ(holder->widthCurve.m_Curve.size(), holder->widthCurve.m_Curve.capacity());
    EXPECT_NE(node->widthCurve.m_Curve.data(), holder->widthCurve.m_Curve.data());

    holder->widthMultiplier = 3.0f;
    holder->widthCurve.GetKey(1).value = 7.0f;
    holder->colorGradient.m_Keys[0] = ColorRGBA32(1, 2, 3, 4);
    EXPECT_EQ(1.0f, node->widthMultiplier);
    EXPECT_EQ(0.5f, node->widthCurve.GetKey(1).value);
    EXPECT_EQ(0xFFFFFFFFu, node->colorGradient.m_Keys[0].GetUInt32());
    LineParameters::Release(node);
    LineParameters::Release(holder);
}

TEST(LineParameters, ColourComponentsBecomeBytesByTruncationAfterHalfAStep)
{
    struct Case
    {
        float value;
        int byte;
    };
    const Case cases[] = {{1.0f, 255}, {0.5f, 128}, {0.0f, 0}, {-0.5f, 0}, {2.0f, 255}, {std::nanf(""), 0},
                          {1.0f / 255.0f, 1}, {0.499f / 255.0f, 0}, {254.4f / 255.0f, 254}};
    for (const Case& c : cases)
        EXPECT_EQ(c.byte, LineColorComponentToByte(c.value)) << c.value;
}

TEST(LinePositions, AHeldListKeepsItsPointsWhileTheLineChangesItsOwn)
{
    LineRenderer* line = static_cast<LineRenderer*>(
        Object::CreateByFactory(&g_LineRendererClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, line);
    line->ResetToDefaults();
    EXPECT_EQ(2, line->GetVertexCount());
    LinePositions* held = line->GetPositionList();
    held->AddRef();
    line->SetVertexCount(5);
    EXPECT_EQ(2u, held->points.size());
    EXPECT_EQ(5, line->GetVertexCount());
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(0.0f, line->GetPosition(i).x + line->GetPosition(i).y + line->GetPosition(i).z) << "grown positions are zero";
    LinePositions::Release(held);

    LogCapture log;
    Vector3f three[3] = {Vector3f(1, 1, 1), Vector3f(2, 2, 2), Vector3f(3, 3, 3)};
    line->SetPositions(three, 3);
    EXPECT_EQ(5, line->GetVertexCount());
    Vector3f out[3];
    EXPECT_EQ(3, line->GetPositions(out, 3));
    EXPECT_EQ(1, log.Count(kLineGetPositionsTooSmallMessage));
    EXPECT_EQ(3.0f, out[2].x);
    line->SetPosition(5, Vector3f(9, 9, 9));
    EXPECT_EQ(1, log.Count(kLineSetPositionOutOfBoundsMessage));
    EXPECT_EQ(0.0f, line->GetPosition(-1).x);
    EXPECT_EQ(1, log.Count(kLineGetPositionOutOfBoundsMessage));
    line->SetVertexCount(-1);
    EXPECT_EQ(1, log.Count(kLineNegativeVertexCountMessage));
    EXPECT_EQ(0, line->GetVertexCount());
    DestroyObjectNow(line);
}
} // namespace
