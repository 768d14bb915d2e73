#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/Mono/ObjectBindings/Testing/TransformBindingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace TransformBindingTestSupport;

namespace
{
constexpr const char* kRectCalls = "RectTransformCalls";

uint32_t BitsOf(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The float `steps` representable values above value (same sign).
float UlpsAbove(float value, int steps)
{
    for (int i = 0; i < steps; ++i)
        value = std::nextafter(value, std::numeric_limits<float>::infinity());
    return value;
}

class RectTransformBindings : public TransformBindingTest
{
protected:
    // A root RectTransform of size 100 x 50 centred on its pivot: rect (-50, -25, 100, 50).
    RectTransform* MakeCanvas()
    {
        RectTransform* canvas = MakeTransform<RectTransform>("Canvas");
        canvas->SetSizeDelta(Vector2f(100, 50));
        return canvas;
    }

    void AddDimensionsRecorder(Transform& t)
    {
        ScriptingClassPtr klass = ObjectBindingTestSupport::TestClass("RectDimensionsRecorder");
        ASSERT_NE(nullptr, klass);
        if (FindMonoScriptForClass(klass) == nullptr)
            CreateMonoScriptForClass(klass);
        std::string error;
        ASSERT_NE(nullptr, AddComponent(*t.GetGameObject(), g_MonoBehaviourClassRecord.classID, klass, &error)) << error;
        TakeDimensionChanges();
    }

    int TakeDimensionChanges() { return ValueOf<int32_t>(CallScript(kRectCalls, "TakeDimensionChanges")); }

    std::string Set(RectTransform* t, const char* member, float x, float y)
    {
        return StringOf(CallScript(kRectCalls, "Set", t, member, x, y));
    }

    std::vector<float> Get(RectTransform* t, const char* member) { return ArrayOf<float>(CallScript(kRectCalls, "Get", t, member)); }
};

TEST_F(RectTransformBindings, SettersIgnoreChangesWithinTenUnitsInTheLastPlace)
{
    RectTransform* canvas = MakeCanvas();
    AddDimensionsRecorder(*canvas);
    struct Case
    {
        const char* label;
        Vector2f value;
        Vector2f stored;
        int dimensionChanges;
    };
    const float nearly100 = UlpsAbove(100.0f, 1);
    const float tenAbove = UlpsAbove(100.0f, 10);
    const float elevenAbove = UlpsAbove(100.0f, 11);
    const float wider = 100.01f;
    const float nearlyWider = UlpsAbove(wider, 3);
    // Applied one after the other to the size delta (100, 50).
    const Case cases[] = {
        {"one unit above", Vector2f(nearly100, 50), Vector2f(100, 50), 0},
        {"ten units above", Vector2f(tenAbove, 50), Vector2f(100, 50), 0},
        {"eleven units above", Vector2f(elevenAbove, 50), Vector2f(elevenAbove, 50), 1},
        {"back to 100", Vector2f(100, 50), Vector2f(100, 50), 1},
        {"100.01", Vector2f(wider, 50), Vector2f(wider, 50), 1},
        {"x near, y far: both stored", Vector2f(nearlyWider, 60), Vector2f(nearlyWider, 60), 1},
        {"the same again", Vector2f(nearlyWider, 60), Vector2f(nearlyWider, 60), 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ("done", Set(canvas, "sizeDelta", c.value.x, c.value.y)) << c.label;
        const Vector2f stored = canvas->GetSizeDelta();
        EXPECT_EQ(BitsOf(c.stored.x), BitsOf(stored.x)) << c.label;
        EXPECT_EQ(BitsOf(c.stored.y), BitsOf(stored.y)) << c.label;
        EXPECT_EQ(c.dimensionChanges, TakeDimensionChanges()) << c.label;
        // The rect follows every stored value at once.
        ExpectNear({-c.stored.x / 2, -c.stored.y / 2, c.stored.x, c.stored.y}, Get(canvas, "rect"), 1e-4f, c.label);
    }
}

TEST_F(RectTransformBindings, OppositeSignsCountAsEqualOnlyForTheTwoZeros)
{
    RectTransform* canvas = MakeCanvas();
    const float tiny = std::numeric_limits<float>::denorm_min();
    struct Case
    {
        const char* label;
        float before;
        float set;
        float stored;
    };
    const Case cases[] = {
        {"+0 to -0", 0.0f, -0.0f, 0.0f},
        {"-0 to +0", -0.0f, 0.0f, -0.0f},
        {"smallest positive to its negative", tiny, -tiny, -tiny},
        {"smallest negative to its positive", -tiny, tiny, tiny},
        {"+0 to the smallest positive", 0.0f, tiny, 0.0f},
    };
    for (const Case& c : cases)
    {
        for (const char* member : {"anchoredPosition", "anchorMin"})
        {
            const std::string label = std::string(c.label) + " (" + member + ")";
            if (std::string(member) == "anchoredPosition")
                canvas->StoreAnchoredPosition(c.before, 7);
            else
            {
                canvas->SetAnchorMin(Vector2f(5, 7));
                canvas->SetAnchorMin(Vector2f(c.before, 7));
            }
            EXPECT_EQ("done", Set(canvas, member, c.set, 7)) << label;
            std::vector<float> read = Get(canvas, member);
            ASSERT_EQ(2u, read.size()) << label;
            EXPECT_EQ(BitsOf(c.stored), BitsOf(read[0])) << label;
        }
    }
}

TEST_F(RectTransformBindings, AStretchedChildTakesItsParentsRectAndAPivotChangeKeepsTheSize)
{
    RectTransform* canvas = MakeCanvas();
    RectTransform* child = MakeTransform<RectTransform>("Child", canvas);
    EXPECT_EQ("done", Set(child, "anchorMin", 0, 0));
    EXPECT_EQ("done", Set(child, "anchorMax", 1, 1));
    EXPECT_EQ("done", Set(child, "sizeDelta", 0, 0));
    ExpectNear({-50, -25, 100, 50}, Get(child, "rect"), 1e-5f, "stretched rect");
    ExpectNear({0, 0}, {child->GetLocalPosition().x, child->GetLocalPosition().y}, 1e-5f, "stretched position");
    for (const char* member : {"anchorMin", "anchorMax", "anchoredPosition", "sizeDelta", "pivot"})
    {
        const std::vector<float> expected = std::string(member) == "anchorMin"   ? std::vector<float>{0, 0}
                                            : std::string(member) == "anchorMax" ? std::vector<float>{1, 1}
                                            : std::string(member) == "pivot"     ? std::vector<float>{0.5f, 0.5f}
                                                                                 : std::vector<float>{0, 0};
        ExpectNear(expected, Get(child, member), 0.0f, member);
    }

    // The anchor corners span (-50, -25) .. (50, 25): the position moves by the pivot's change
    // times that span, the rect by the pivot's change times the size, which stays.
    EXPECT_EQ("done", Set(child, "pivot", 0, 1));
    ExpectNear({0, -50, 100, 50}, Get(child, "rect"), 1e-5f, "rect after the pivot change");
    ExpectNear({-50, 25}, {child->GetLocalPosition().x, child->GetLocalPosition().y}, 1e-5f, "position after the pivot change");
    ExpectNear({0, 1}, FloatsOf(child->GetPivot()), 0.0f, "stored pivot");
}

TEST_F(RectTransformBindings, ReparentingKeepingTheWorldPoseKeepsTheRectSize)
{
    RectTransform* canvas = MakeCanvas();
    RectTransform* other = MakeTransform<RectTransform>("Other");
    other->SetSizeDelta(Vector2f(300, 300));
    RectTransform* child = MakeTransform<RectTransform>("Child", canvas);
    child->SetAnchorMin(Vector2f(0, 0));
    child->SetAnchorMax(Vector2f(1, 1));
    child->SetSizeDelta(Vector2f(0, 0));
    ASSERT_EQ(100.0f, child->GetRect().width);
    EXPECT_EQ("done", StringOf(CallScript("TransformCalls", "SetParent", child, other, true)));
    EXPECT_EQ(other, child->GetParent());
    ExpectNear({-50, -25, 100, 50}, Get(child, "rect"), 1e-4f, "rect under the new parent");
}

TEST_F(RectTransformBindings, DrivenPropertiesAreInertAndModificationsCanBeRecorded)
{
    RectTransform* canvas = MakeCanvas();
    GameObject* driver = MakeGameObject("Driver");
    EXPECT_EQ("null 0", StringOf(CallScript(kRectCalls, "DrivenAfterSetting", canvas, driver, 5)));
    EXPECT_EQ("null 0", StringOf(CallScript(kRectCalls, "DrivenAfterSetting", canvas, nullptr, -1)));
    EXPECT_TRUE(ValueOf<bool>(CallScript(kRectCalls, "CanRecordModifications")));
}

TEST_F(RectTransformBindings, EveryMemberOnADestroyedRectTransformRaisesTheEmptyNullReference)
{
    RectTransform* gone = MakeCanvas();
    ScriptingObjectPtr goneWrapper = GetManagedWrapper(gone);
    GameObject* anything = MakeGameObject("Anything");
    DestroyObjectWithRules(gone->GetGameObject(), false);
    EXPECT_EQ("", StringOf(CallScript(kRectCalls, "EveryMemberOnAMissingRectTransform", goneWrapper, anything)));
    // The Transform members act on a RectTransform too, and refuse the same way.
    EXPECT_EQ("", StringOf(CallScript("TransformCalls", "EveryMemberOnAMissingTransform", goneWrapper,
                                      MakeTransform("Live"))));
}
} // namespace
