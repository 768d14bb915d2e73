// The software cursor as the frame draws it: the cursor texture's quad, read back from a device
// whose transient geometry is plain memory, hangs down from the mouse with the hotspot on the
// pointer; a hidden cursor or one without a texture draws nothing.
#include "Runtime/IMGUI/Rendering/Testing/GUIDrawingTestSupport.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/SoftwareCursor.h"
#include "Runtime/Screen/Cursor.h"
#include "Runtime/Screen/ScreenManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

class SoftwareCursorScreen final : public ScreenManager
{
public:
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
    bool GetShowCursor() const override { return shown; }

    bool shown = true;
};

namespace
{
int32_t SoftwareCursorInstanceID(Object& texture)
{
    return texture.GetInstanceID();
}
Object* SoftwareCursorFindTexture(int32_t instanceID)
{
    return Object::FindByInstanceID(instanceID);
}
uint32_t SoftwareCursorTextureKey(Object& texture)
{
    return static_cast<uint32_t>(texture.GetInstanceID());
}
bool SoftwareCursorNoPixels(Object&, CursorImage&)
{
    return false;
}
const CursorTextureHooks kSoftwareCursorTextureHooks = {&SoftwareCursorInstanceID, &SoftwareCursorFindTexture, &SoftwareCursorTextureKey,
                                                &SoftwareCursorNoPixels};

// The quad's extent in pixels, whatever order its corners come in.
struct SoftwareCursorExtent
{
    float left, right, bottom, top;
};
SoftwareCursorExtent SoftwareCursorExtentOf(const std::vector<GUITextureVertex>& corners)
{
    SoftwareCursorExtent rect = {corners[0].x, corners[0].x, corners[0].y, corners[0].y};
    for (const GUITextureVertex& corner : corners)
    {
        rect.left = std::min(rect.left, corner.x);
        rect.right = std::max(rect.right, corner.x);
        rect.bottom = std::min(rect.bottom, corner.y);
        rect.top = std::max(rect.top, corner.y);
    }
    return rect;
}
} // namespace

class SoftwareCursorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Input = static_cast<InputManager*>(
            Object::CreateByFactory(&g_InputManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Input);
        m_PreviousInput = GetInputManagerOrNull();
        SetGlobalManager(kInputManagerSlot, m_Input);
        m_PreviousScreen = GetScreenManagerIfAny();
        SetScreenManager(&m_Screen);
        SetCursorTextureHooks(&kSoftwareCursorTextureHooks);
    }
    void TearDown() override
    {
        CleanupCursors();
        SetCursor(nullptr, Vector2f(0.0f, 0.0f), kCursorModeHardware);
        SetCursorTextureHooks(nullptr);
        SetScreenManager(m_PreviousScreen);
        SetGlobalManager(kInputManagerSlot, m_PreviousInput);
        if (m_Input != nullptr)
            DestroyObjectNow(m_Input);
    }
    ScratchGeometry& Geometry() { return m_Environment.Geometry(); }

    GUIDrawingEnvironment m_Environment;
    SoftwareCursorScreen m_Screen;
    InputManager* m_Input = nullptr;
    InputManager* m_PreviousInput = nullptr;
    ScreenManager* m_PreviousScreen = nullptr;
};

// The corner is the mouse less the hotspot across and plus it up, each cut toward zero to a whole
// pixel; the quad is the texture's width to the right and its height down from there.
TEST_F(SoftwareCursorTest, TheTextureHangsDownFromTheMouseWithTheHotspotOnThePointer)
{
    Texture2D* texture = m_Environment.NewTexture(32, 16);
    struct Case
    {
        float mouseX, mouseY;
        float hotspotX, hotspotY;
        float left, top;
    };
    const Case cases[] = {
        {300.0f, 200.0f, 5.0f, 7.0f, 295.0f, 207.0f},
        {100.75f, 50.25f, 2.0f, 3.0f, 98.0f, 53.0f},
        // Left of the screen's edge the corner is cut up to -2, not down to -3.
        {2.5f, 1.5f, 5.0f, 0.0f, -2.0f, 1.0f},
        {40.0f, 60.0f, 0.0f, 0.0f, 40.0f, 60.0f},
    };
    for (const Case& c : cases)
    {
        const std::string what = "mouse " + std::to_string(c.mouseX) + ", " + std::to_string(c.mouseY) + " hotspot " +
                                 std::to_string(c.hotspotX) + ", " + std::to_string(c.hotspotY);
        SetCursor(texture, Vector2f(c.hotspotX, c.hotspotY), kCursorModeSoftware);
        ASSERT_EQ(texture, GetCursorTexture()) << what;
        m_Input->mousePosition[0] = c.mouseX;
        m_Input->mousePosition[1] = c.mouseY;
        Geometry().blocks.clear();
        Geometry().draws.clear();
        const Matrix4x4f before = m_Environment.device.GetProjectionMatrix();

        DrawSoftwareCursor();

        ASSERT_EQ(1u, Geometry().blocks.size()) << what;
        ASSERT_EQ(4u, Geometry().blocks[0].size()) << what << ": one quad";
        EXPECT_EQ(1u, Geometry().draws.size()) << what;
        const SoftwareCursorExtent drawn = SoftwareCursorExtentOf(Geometry().blocks[0]);
        EXPECT_FLOAT_EQ(c.left, drawn.left) << what;
        EXPECT_FLOAT_EQ(c.left + 32.0f, drawn.right) << what;
        EXPECT_FLOAT_EQ(c.top, drawn.top) << what;
        EXPECT_FLOAT_EQ(c.top - 16.0f, drawn.bottom) << what;
        EXPECT_EQ(0, memcmp(&before, &m_Environment.device.GetProjectionMatrix(), sizeof(before)))
            << what << ": the projection is put back";
    }
}

TEST_F(SoftwareCursorTest, AHiddenCursorOrOneWithoutATextureDrawsNothing)
{
    Texture2D* texture = m_Environment.NewTexture(32, 16);
    m_Input->mousePosition[0] = 300.0f;
    m_Input->mousePosition[1] = 200.0f;

    SetCursor(texture, Vector2f(5.0f, 7.0f), kCursorModeSoftware);
    m_Screen.shown = false;
    DrawSoftwareCursor();
    EXPECT_EQ(0, Geometry().begins) << "hidden";

    m_Screen.shown = true;
    SetCursor(nullptr, Vector2f(5.0f, 7.0f), kCursorModeSoftware);
    DrawSoftwareCursor();
    EXPECT_EQ(0, Geometry().begins) << "no texture";

    SetCursor(texture, Vector2f(5.0f, 7.0f), kCursorModeSoftware);
    DrawSoftwareCursor();
    EXPECT_EQ(1, Geometry().begins) << "shown again with its texture";
}
