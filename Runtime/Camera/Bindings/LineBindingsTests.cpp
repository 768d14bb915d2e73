// The LineRenderer and TrailRenderer bindings under the real runtime: the shared names under both
// classes, colours to bytes, the end colour's read-back rule, widths over the multiplier, a held
// settings record that keeps its values, argument checks before the renderer, and positions.
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/Effects/EffectsClasses.h"
#include "Runtime/Effects/LineRenderer.h"
#include "Runtime/Effects/TrailRenderer.h"
#include "Runtime/Camera/Bindings/Testing/CameraBindingsTestSupport.h"
#include "Runtime/Graphics/Bindings/Testing/TextureBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/TransformBindingTestSupport.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;
using namespace TransformBindingTestSupport;

// The natives (Runtime/Camera/Bindings/LineBindings.cpp).
float LineRenderer_Get_Custom_PropStartWidth(LineRenderer& self);

namespace
{
const bool g_EffectsClassesForLineBindingTests = AddCoreClassHookInstallerForTests(&InstallEffectsClassHooks);

class LineBindingsTest : public TransformBindingTest
{
protected:
    template<class T>
    T* MakeRenderer(const ClassRecord& record)
    {
        Transform* transform = MakeTransform("Line");
        if (transform == nullptr)
            return nullptr;
        std::string error;
        T* renderer = static_cast<T*>(AddComponent(*transform->GetGameObject(), record.classID, nullptr, &error));
        EXPECT_NE(nullptr, renderer) << error;
        return renderer;
    }
    template<class... Arguments>
    static std::string Call(const char* method, Arguments... values)
    {
        return StringOf(CallScript("LineCalls", method, values...));
    }
};

std::vector<std::string> ClassNames(const std::string& prefix)
{
    std::vector<std::string> names;
    const ScriptingBindingArea* area = FindInstalledScriptingBindingArea(11);
    if (area == nullptr)
        return names;
    for (int i = 0; area->names[i] != nullptr; ++i)
        if (std::string(area->names[i]).compare(0, prefix.size(), prefix) == 0)
        {
            names.push_back(std::string(area->names[i]).substr(prefix.size()));
            EXPECT_NE(nullptr, area->functions[i]) << area->names[i];
        }
    return names;
}

TEST_F(LineBindingsTest, TheTwentySharedMembersAreRegisteredUnderBothClasses)
{
    const std::vector<std::string> trail = ClassNames("ZanthEngine.TrailRenderer::");
    const std::vector<std::string> line = ClassNames("ZanthEngine.LineRenderer::");
    ASSERT_EQ(27u, trail.size());
    ASSERT_EQ(28u, line.size());
    const std::vector<std::string> sharedTrail(trail.begin(), trail.begin() + 20);
    const std::vector<std::string> sharedLine(line.begin(), line.begin() + 20);
    EXPECT_EQ(sharedTrail, sharedLine);
    EXPECT_EQ("get_startWidth", sharedLine.front());
    EXPECT_EQ("set_textureMode", sharedLine.back());
    EXPECT_EQ("Clear", trail.back());
    EXPECT_EQ("set_useWorldSpace", line.back());
}

TEST_F(LineBindingsTest, StartColoursAreStoredAsRoundedClampedBytes)
{
    LineRenderer* line = MakeRenderer<LineRenderer>(g_LineRendererClassRecord);
    ASSERT_NE(nullptr, line);
    Call("SetStartColor", static_cast<Object*>(line), 1.0f, 0.5f, 0.0f, 1.0f);
    EXPECT_EQ(ColorRGBA32(255, 128, 0, 255), line->GetParameters().colorGradient.m_Keys[0]);
    EXPECT_EQ("1,0.5019608,0,1", Call("StartColor", static_cast<Object*>(line)));
    Call("SetStartColor", static_cast<Object*>(line), -0.5f, 2.0f, std::nanf(""), 0.25f);
    EXPECT_EQ(ColorRGBA32(0, 255, 0, 64), line->GetParameters().colorGradient.m_Keys[0]);
}

// The blend weight reaches 255, not 256: a last key of 0 after 255 reads one step above it.
TEST_F(LineBindingsTest, TheEndColourReadsBackThroughTheGradientsBlend)
{
    TrailRenderer* trail = MakeRenderer<TrailRenderer>(g_TrailRendererClassRecord);
    ASSERT_NE(nullptr, trail);
    Call("SetEndColor", static_cast<Object*>(trail), 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(ColorRGBA32(0, 0, 0, 0), trail->GetParameters().colorGradient.m_Keys[1]);
    EXPECT_EQ("1,1,1,1|0.003921569,0.003921569,0.003921569,0.003921569", Call("Colors", static_cast<Object*>(trail)));

    // One key of each kind: a second key of each at 65535 takes the colour.
    Gradient& gradient = trail->GetParametersHolder()->colorGradient;
    gradient.m_NumColorKeys = 1;
    gradient.m_NumAlphaKeys = 1;
    Call("SetEndColor", static_cast<Object*>(trail), 0.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_EQ(2, gradient.m_NumColorKeys);
    EXPECT_EQ(65535, gradient.m_AlphaTimes[1]);
    EXPECT_EQ(ColorRGBA32(0, 255, 0, 255), gradient.m_Keys[1]);
    EXPECT_EQ(0xFFFFFFFFu, gradient.m_Keys[0].GetUInt32());

    // Three colour keys, two alpha keys: r, g, b into slot 2, a into slot 1.
    gradient.m_NumColorKeys = 3;
    gradient.m_ColorTimes[2] = 65535;
    Call("SetEndColor", static_cast<Object*>(trail), 0.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(0, gradient.m_Keys[2].r);
    EXPECT_EQ(255, gradient.m_Keys[2].b);
    EXPECT_EQ(0, gradient.m_Keys[1].a);
}

TEST_F(LineBindingsTest, WidthsAreKeyValuesTimesTheMultiplier)
{
    LineRenderer* line = MakeRenderer<LineRenderer>(g_LineRendererClassRecord);
    ASSERT_NE(nullptr, line);
    EXPECT_EQ("1,0.5,2|2", Call("Widths", static_cast<Object*>(line), 2.0f, 1.0f, 0.5f));
    EXPECT_EQ(0.5f, line->GetParameters().widthCurve.GetKey(0).value);
    EXPECT_EQ(1.0f, line->GetParameters().widthCurve.GetKey(1).time);

    // Without keys the widths read 0 and the start setter writes nothing; the end setter adds the
    // one key, which both widths then read.
    line->GetParametersHolder()->widthCurve.m_Curve.clear();
    EXPECT_EQ(0.0f, LineRenderer_Get_Custom_PropStartWidth(*line));
    EXPECT_EQ("0.25,0.25,1|0.5", Call("Widths", static_cast<Object*>(line), 1.0f, 3.0f, 0.25f));
    EXPECT_EQ("distinct,1,2", Call("CurveCopies", static_cast<Object*>(line)));
}

TEST_F(LineBindingsTest, AHeldSettingsRecordKeepsItsValuesAndIsFreedAtItsRelease)
{
    TrailRenderer* trail = MakeRenderer<TrailRenderer>(g_TrailRendererClassRecord);
    ASSERT_NE(nullptr, trail);
    LineParameters* held = trail->GetParametersHolder();
    held->AddRef();
    Call("SetCornerVertices", static_cast<Object*>(trail), -3);
    EXPECT_NE(held, trail->GetParametersHolder());
    EXPECT_EQ(-3, trail->GetParameters().numCornerVertices);
    EXPECT_EQ(0, held->numCornerVertices);
    EXPECT_EQ(1, held->GetRefCount());
    LineParameters::Release(held);
    // Unshared now: a second write goes in place.
    LineParameters* own = trail->GetParametersHolder();
    Call("SetCornerVertices", static_cast<Object*>(trail), 4);
    EXPECT_EQ(own, trail->GetParametersHolder());
}

TEST_F(LineBindingsTest, ArgumentsAreCheckedBeforeTheRenderer)
{
    LineRenderer* line = MakeRenderer<LineRenderer>(g_LineRendererClassRecord);
    ASSERT_NE(nullptr, line);
    ScriptingObjectPtr wrapper = GetManagedWrapper(line);
    DestroyObjectWithRules(line, false);
    EXPECT_EQ("NullReferenceException:Setting a NULL widthCurve is not valid", Call("Null", wrapper, "curve"));
    EXPECT_EQ("NullReferenceException:Setting a NULL colorGradient is not valid", Call("Null", wrapper, "gradient"));
    EXPECT_EQ("ArgumentException:positions is null", Call("Null", wrapper, "get"));
    EXPECT_EQ("ArgumentException:positions is null", Call("Null", wrapper, "set"));
}

TEST_F(LineBindingsTest, PositionsCopyWhatFitsAndATooSmallArrayIsLogged)
{
    LineRenderer* line = MakeRenderer<LineRenderer>(g_LineRendererClassRecord);
    TrailRenderer* trail = MakeRenderer<TrailRenderer>(g_TrailRendererClassRecord);
    ASSERT_NE(nullptr, trail);
    LogCapture log;
    EXPECT_EQ("3:2", Call("Positions", static_cast<Object*>(line), 5, 3));
    EXPECT_EQ(1, log.Count(kLineGetPositionsTooSmallMessage));
    EXPECT_EQ("5:-7", Call("Positions", static_cast<Object*>(line), 5, 8));
    EXPECT_EQ(1, log.Count(kLineGetPositionsTooSmallMessage));
    EXPECT_EQ(4.0f, line->GetPosition(4).x);
    EXPECT_EQ("False,True,-2,NaN,7", Call("Flags", static_cast<Object*>(line), static_cast<Object*>(trail)));
}
} // namespace
