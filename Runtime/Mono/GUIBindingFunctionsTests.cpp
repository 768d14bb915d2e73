#include "Runtime/Mono/GUIBindingFunctions.h"

#include <gtest/gtest.h>

#include <vector>

// The natives as the binding tables register them; the bridge has no header of its own for them.
bool GUIElement_CUSTOM_INTERNAL_CALL_HitTest(ScriptingObject* self, const float* screenPosition, ScriptingObject* camera);
void GUIElement_CUSTOM_INTERNAL_CALL_GetScreenRect(ScriptingObject* self, ScriptingObject* camera, float* result);

namespace
{
std::vector<const float*>& HitTestPositions()
{
    static std::vector<const float*> positions;
    return positions;
}

// Hits exactly where x is positive, so that both answers come from the drawing library.
bool HitWherePositive(ScriptingObjectPtr, const float* screenPosition, ScriptingObjectPtr)
{
    HitTestPositions().push_back(screenPosition);
    return screenPosition[0] > 0.0f;
}

// Puts back the table each test found, so that a later test sees no drawing library.
class GUIOverlayBindingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Saved = GetGUIBindingFunctions();
        HitTestPositions().clear();
    }
    void TearDown() override { GetGUIBindingFunctions() = m_Saved; }

    GUIBindingFunctions m_Saved = {};
};

TEST_F(GUIOverlayBindingTest, WithoutTheDrawingLibraryAHitTestMissesAndTheScreenRectIsZero)
{
    GetGUIBindingFunctions().elementHitTest = nullptr;
    GetGUIBindingFunctions().elementGetScreenRect = nullptr;
    const float position[3] = {10.0f, 20.0f, 0.0f};
    EXPECT_FALSE(GUIElement_CUSTOM_INTERNAL_CALL_HitTest(nullptr, position, nullptr));
    float rect[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    GUIElement_CUSTOM_INTERNAL_CALL_GetScreenRect(nullptr, nullptr, rect);
    for (float value : rect)
        EXPECT_EQ(0.0f, value);
}

TEST_F(GUIOverlayBindingTest, AnInstalledHitTestAnswersBothWaysForItsPosition)
{
    GetGUIBindingFunctions().elementHitTest = &HitWherePositive;
    const float inside[3] = {10.0f, 20.0f, 0.0f};
    const float outside[3] = {-10.0f, 20.0f, 0.0f};
    EXPECT_TRUE(GUIElement_CUSTOM_INTERNAL_CALL_HitTest(nullptr, inside, nullptr));
    EXPECT_FALSE(GUIElement_CUSTOM_INTERNAL_CALL_HitTest(nullptr, outside, nullptr));
    EXPECT_EQ((std::vector<const float*>{inside, outside}), HitTestPositions());
}
} // namespace
