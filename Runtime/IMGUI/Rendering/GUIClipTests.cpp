#include "Runtime/IMGUI/Rendering/GUIClip.h"

#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/IMGUI/Rendering/GUIClipDrawing.h"
#include "Runtime/IMGUI/Rendering/GUIState.h"
#include "Runtime/Input/Events/InputEvent.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace GUIClipTesting
{
constexpr const char* kPushingMore =
    "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)";
constexpr const char* kPoppingMore =
    "GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)";
constexpr const char* kInvalidMatrix = "Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be "
                                       "invertible. Did you scale by 0 on Z-axis?";

class ClipDevice : public NullGfxDevice
{
public:
    void SetViewMatrix(const Matrix4x4f& matrix) override { view = matrix; }
    void SetProjectionMatrix(const Matrix4x4f& matrix) override
    {
        projection = matrix;
        ++projections;
    }
    void SetViewport(const GfxRectInt& rect) override { viewport = rect; }
    GfxRectInt GetViewport() const override { return viewport; }

    Matrix4x4f view = Matrix4x4f::kIdentity;
    Matrix4x4f projection = Matrix4x4f::kIdentity;
    GfxRectInt viewport = {0, 0, 1, 1};
    int projections = 0;
};

class FixedScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 800; }
    int GetHeight() const override { return 600; }
};

class GUIClipTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateGUIDisplayStates();
        m_State = GetGUIDisplayState(0);
        ASSERT_NE(nullptr, m_State);
        m_PreviousDevice = GetGfxDevice();
        SetGfxDevice(&m_Device);
        m_PreviousScreen = GetScreenManagerIfAny();
        SetScreenManager(&m_Screen);
    }
    void TearDown() override
    {
        SetScreenManager(m_PreviousScreen);
        SetGfxDevice(m_PreviousDevice);
        DestroyGUIDisplayStates();
    }

    ClipStackState& Clip() { return m_State->clip; }
    InputEvent& Event() { return *m_State->event; }
    void SetMouse(float x, float y, float dx = 0.0f, float dy = 0.0f)
    {
        Event().mousePosition[0] = x;
        Event().mousePosition[1] = y;
        Event().delta[0] = dx;
        Event().delta[1] = dy;
    }
    void Begin(int type)
    {
        Event().type = type;
        BeginOnGUI(Clip(), Event());
    }
    void Push(const Rectf& rect, const Vector2f& scroll = Vector2f(0.0f, 0.0f),
              const Vector2f& renderOffset = Vector2f(0.0f, 0.0f), bool reset = false)
    {
        PushClip(Clip(), Event(), rect, scroll, renderOffset, reset);
    }
    // Where a point in the top clip's coordinates lands on the target, through the device's matrices.
    Vector2f TargetPixel(float x, float y) const
    {
        const Matrix4x4f& m = m_Device.projection;
        const float ndcX = m.Get(0, 0) * x + m.Get(0, 1) * y + m.Get(0, 3);
        const float ndcY = m.Get(1, 0) * x + m.Get(1, 1) * y + m.Get(1, 3);
        return Vector2f((ndcX + 1.0f) * 0.5f * m_Screen.GetWidth(), (1.0f - ndcY) * 0.5f * m_Screen.GetHeight());
    }

    GUIDisplayState* m_State = nullptr;
    ClipDevice m_Device;
    FixedScreen m_Screen;
    GfxDevice* m_PreviousDevice = nullptr;
    ScreenManager* m_PreviousScreen = nullptr;
};

void ExpectRect(const Rectf& expected, const Rectf& actual, const char* what)
{
    EXPECT_FLOAT_EQ(expected.x, actual.x) << what;
    EXPECT_FLOAT_EQ(expected.y, actual.y) << what;
    EXPECT_FLOAT_EQ(expected.width, actual.width) << what;
    EXPECT_FLOAT_EQ(expected.height, actual.height) << what;
}
} // namespace GUIClipTesting
using namespace GUIClipTesting;

TEST_F(GUIClipTest, TheRootClipMakesClipCoordinatesScreenCoordinates)
{
    SetMouse(15.0f, 20.0f);
    Begin(InputEvent::kMouseDown);
    ASSERT_EQ(1u, Clip().clips.size());
    ExpectRect(Rectf(-10000.0f, -10000.0f, 40000.0f, 40000.0f), Clip().visibleRect, "visible");
    ExpectRect(Rectf(-10000.0f, -10000.0f, 40000.0f, 40000.0f), GetTopmostRect(Clip()), "physical");
    EXPECT_FLOAT_EQ(15.0f, Event().mousePosition[0]);
    EXPECT_FLOAT_EQ(20.0f, Event().mousePosition[1]);
    EXPECT_TRUE(Clip().mouseInTopClip);
}

TEST_F(GUIClipTest, PushesCutToTheParentAndMoveTheMouseIntoTheTopClip)
{
    struct Case
    {
        const char* what;
        Rectf outer;
        Rectf inner;
        Rectf physical;
        Vector2f scroll;
        Rectf visible;
        Vector2f mouse;
        bool inside;
    };
    // The mouse is at screen (15, 20) in every case.
    const Case cases[] = {
        {"on the root", Rectf(), Rectf(10, 10, 100, 50), Rectf(10, 10, 100, 50), Vector2f(0, 0), Rectf(0, 0, 100, 50),
         Vector2f(5, 10), true},
        {"cut at the parent's left", Rectf(10, 10, 100, 50), Rectf(-20, 0, 100, 50), Rectf(10, 10, 80, 50),
         Vector2f(-20, 0), Rectf(20, 0, 80, 50), Vector2f(25, 10), true},
        {"cut at the parent's top", Rectf(10, 10, 100, 50), Rectf(0, -30, 100, 50), Rectf(10, 10, 100, 20),
         Vector2f(0, -30), Rectf(0, 30, 100, 20), Vector2f(5, 40), true},
        {"past the parent's right", Rectf(10, 10, 100, 50), Rectf(200, 0, 100, 50), Rectf(210, 10, 0, 50),
         Vector2f(0, 0), Rectf(0, 0, 0, 50), Vector2f(-195, 10), false},
    };
    for (const Case& c : cases)
    {
        SetMouse(15.0f, 20.0f);
        Begin(InputEvent::kMouseDown);
        if (c.outer.width > 0.0f)
            Push(c.outer);
        Push(c.inner);
        ExpectRect(c.physical, GetTopmostRect(Clip()), c.what);
        ExpectRect(c.inner, GetTopRect(Clip()), c.what);
        EXPECT_FLOAT_EQ(c.scroll.x, Clip().clips.back().scrollOffset.x) << c.what;
        EXPECT_FLOAT_EQ(c.scroll.y, Clip().clips.back().scrollOffset.y) << c.what;
        ExpectRect(c.visible, Clip().visibleRect, c.what);
        EXPECT_FLOAT_EQ(c.mouse.x, Event().mousePosition[0]) << c.what;
        EXPECT_FLOAT_EQ(c.mouse.y, Event().mousePosition[1]) << c.what;
        EXPECT_EQ(c.inside, Clip().mouseInTopClip) << c.what;
        // Popping back to the root gives the screen's coordinates again.
        PopClip(Clip(), Event());
        if (c.outer.width > 0.0f)
            PopClip(Clip(), Event());
        EXPECT_FLOAT_EQ(15.0f, Event().mousePosition[0]) << c.what;
        EXPECT_TRUE(Clip().mouseInTopClip) << c.what;
        EndOnGUI(Clip(), Event());
    }
}

// The top clip holds its left and top edges and stops short of its right and bottom ones.
TEST_F(GUIClipTest, TheMouseIsInsideTheTopClipFromItsLeftAndTopEdgesToJustBeforeItsRightAndBottom)
{
    struct Case
    {
        float x, y;
        bool inside;
    };
    // The clip covers (10, 10) to (110, 60) on the screen.
    const Case cases[] = {{10.0f, 10.0f, true},  {9.5f, 30.0f, false},  {50.0f, 9.5f, false}, {109.5f, 59.5f, true},
                          {110.0f, 30.0f, false}, {50.0f, 60.0f, false}};
    for (const Case& c : cases)
    {
        SetMouse(c.x, c.y);
        Begin(InputEvent::kMouseDown);
        Push(Rectf(10, 10, 100, 50));
        EXPECT_EQ(c.inside, Clip().mouseInTopClip) << c.x << ", " << c.y;
        PopClip(Clip(), Event());
        EndOnGUI(Clip(), Event());
    }
}

TEST_F(GUIClipTest, UnbalancedStacksAreReportedAndLeaveTheStackAsItWas)
{
    SetMouse(0.0f, 0.0f);
    {
        LogCapture log;
        PushClip(Clip(), Event(), Rectf(0, 0, 10, 10), Vector2f(0, 0), Vector2f(0, 0), false);
        EXPECT_TRUE(log.Contains("GUIClip pushing empty stack not allowed."));
        EXPECT_TRUE(Clip().clips.empty());
    }
    {
        LogCapture log;
        Begin(InputEvent::kRepaint);
        PopClip(Clip(), Event());
        EXPECT_TRUE(log.Contains("Invalid GUIClip stack popping"));
        EXPECT_EQ(1u, Clip().clips.size());
    }
    {
        // Two pushes and one pop: the end reports it and removes one record; the next OnGUI starts
        // from the root alone.
        LogCapture log;
        Push(Rectf(0, 0, 10, 10));
        Push(Rectf(0, 0, 5, 5));
        PopClip(Clip(), Event());
        EndOnGUI(Clip(), Event());
        EXPECT_EQ(1, log.Count(kPushingMore));
        EXPECT_EQ(1u, Clip().clips.size());
        Begin(InputEvent::kRepaint);
        EXPECT_EQ(1u, Clip().clips.size());
        EndOnGUI(Clip(), Event());
        EXPECT_EQ(1, log.Count(kPushingMore));
        EXPECT_EQ(0, log.Count(kPoppingMore));
    }
    {
        LogCapture log;
        EndOnGUI(Clip(), Event());
        EXPECT_EQ(1, log.Count(kPoppingMore));
    }
    {
        // Used and ignored events skip the balance check.
        LogCapture log;
        for (int type : {static_cast<int>(InputEvent::kUsed), static_cast<int>(InputEvent::kIgnore)})
        {
            Begin(InputEvent::kMouseDown);
            Push(Rectf(0, 0, 10, 10));
            Event().type = type;
            EndOnGUI(Clip(), Event());
            ClearClipStack(Clip());
            EndOnGUI(Clip(), Event());
        }
        EXPECT_TRUE(log.Entries().empty());
    }
}

TEST_F(GUIClipTest, TheGUIMatrixScalesTheMouseAndAnInvalidOneIsRefused)
{
    SetMouse(40.0f, 60.0f, 4.0f, 6.0f);
    Begin(InputEvent::kMouseDrag);
    Matrix4x4f scale;
    scale.MakeTRS(Vector3f(0, 0, 0), Quaternionf::kIdentity, Vector3f(2, 2, 1));
    SetGUIMatrix(Clip(), Event(), scale);
    EXPECT_FLOAT_EQ(20.0f, Event().mousePosition[0]);
    EXPECT_FLOAT_EQ(30.0f, Event().mousePosition[1]);
    EXPECT_FLOAT_EQ(2.0f, Event().delta[0]);
    EXPECT_FLOAT_EQ(3.0f, Event().delta[1]);

    LogCapture log;
    Matrix4x4f flat;
    flat.MakeTRS(Vector3f(0, 0, 0), Quaternionf::kIdentity, Vector3f(3, 3, 0));
    SetGUIMatrix(Clip(), Event(), flat);
    EXPECT_TRUE(log.Contains(kInvalidMatrix));
    EXPECT_FLOAT_EQ(2.0f, Clip().matrix.Get(0, 0));
    EXPECT_FLOAT_EQ(0.5f, Clip().inverse.Get(0, 0));
    EXPECT_FLOAT_EQ(20.0f, Event().mousePosition[0]);

    // The end hands the event back in screen space, and the next OnGUI starts without the matrix.
    EndOnGUI(Clip(), Event());
    EXPECT_FLOAT_EQ(40.0f, Event().mousePosition[0]);
    EXPECT_FLOAT_EQ(4.0f, Event().delta[0]);
    Begin(InputEvent::kMouseDrag);
    EXPECT_FLOAT_EQ(1.0f, Clip().matrix.Get(0, 0));
}

TEST_F(GUIClipTest, AScrollWheelKeepsItsDeltaThroughPushesAndPops)
{
    SetMouse(50.0f, 50.0f, 0.0f, 3.0f);
    Begin(InputEvent::kScrollWheel);
    Push(Rectf(10, 10, 100, 100), Vector2f(0, -40));
    EXPECT_FLOAT_EQ(3.0f, Event().delta[1]);
    PopClip(Clip(), Event());
    EXPECT_FLOAT_EQ(3.0f, Event().delta[1]);
}

TEST_F(GUIClipTest, ClipRectTakesOffTheAccumulatedScrollAndUnclipRectAddsOnlyTheTopsOwn)
{
    SetMouse(0.0f, 0.0f);
    Begin(InputEvent::kLayout);
    Push(Rectf(10, 10, 200, 200), Vector2f(-5, -7));
    Push(Rectf(20, 20, 100, 100), Vector2f(-3, -2));
    const Rectf rect(50, 60, 8, 9);
    // Top: physical (25, 23), own scroll (-3, -2), accumulated (-8, -9).
    ExpectRect(Rectf(33, 46, 8, 9), ClipRect(Clip(), rect), "clip");
    ExpectRect(Rectf(72, 81, 8, 9), UnclipRect(Clip(), rect), "unclip");
    const Rectf back = UnclipRect(Clip(), ClipRect(Clip(), rect));
    EXPECT_NE(rect.x, back.x);
    const Vector2f point = ClipPoint(Clip(), Vector2f(50, 60));
    EXPECT_FLOAT_EQ(28.0f, point.x);
    EXPECT_FLOAT_EQ(39.0f, point.y);
    const Vector2f round = UnclipPoint(Clip(), point);
    EXPECT_FLOAT_EQ(50.0f, round.x);
    EXPECT_FLOAT_EQ(60.0f, round.y);

    ClearClipStack(Clip());
    ExpectRect(Rectf(0, 0, 0, 0), ClipRect(Clip(), rect), "empty");
    EXPECT_FLOAT_EQ(0.0f, UnclipPoint(Clip(), Vector2f(5, 5)).x);
}

TEST_F(GUIClipTest, RepaintsMapClipCoordinatesOntoTargetPixels)
{
    SetMouse(0.0f, 0.0f);
    Begin(InputEvent::kRepaint);
    EXPECT_EQ(800, m_Device.viewport.width);
    EXPECT_EQ(600, m_Device.viewport.height);
    Vector2f pixel = TargetPixel(100.0f, 50.0f);
    EXPECT_NEAR(100.0f, pixel.x, 1e-2f);
    EXPECT_NEAR(50.0f, pixel.y, 1e-2f);

    // Cut at the parent's left edge: the scroll takes up the cut, so the content keeps its place.
    Push(Rectf(30, 40, 300, 200), Vector2f(0, 0), Vector2f(5, 0));
    Push(Rectf(-10, 0, 100, 100));
    const ClipRecord& top = Clip().clips.back();
    pixel = TargetPixel(12.0f, 7.0f);
    EXPECT_NEAR(12.0f + top.physicalRect.x + top.scrollOffset.x - top.renderOffset.x, pixel.x, 1e-2f);
    EXPECT_NEAR(7.0f + top.physicalRect.y + top.scrollOffset.y - top.renderOffset.y, pixel.y, 1e-2f);
    EXPECT_NEAR(27.0f, pixel.x, 1e-2f);
    ExpectRect(Clip().visibleRect, GetGUIClipRect(), "clip shader rectangle");

    // Other events leave the device alone.
    const int loads = m_Device.projections;
    Event().type = InputEvent::kLayout;
    PopClip(Clip(), Event());
    EXPECT_EQ(loads, m_Device.projections);
}

TEST_F(GUIClipTest, AResetOffsetClipFollowsTheGUIMatrix)
{
    SetMouse(0.0f, 0.0f);
    Begin(InputEvent::kLayout);
    Matrix4x4f matrix;
    matrix.MakeTRS(Vector3f(40, 20, 0), Quaternionf::kIdentity, Vector3f(2, 2, 1));
    SetGUIMatrix(Clip(), Event(), matrix);
    Push(Rectf(0, 0, 100, 60), Vector2f(0, 0), Vector2f(1, 2), true);
    const ClipRecord& top = Clip().clips.back();
    const float s = 1.0f / (2.0f + 0.000001f);
    ExpectRect(Rectf((1.0f - s) * 50.0f, (1.0f - s) * 30.0f, 100.0f * s, 60.0f * s), top.physicalRect, "physical");
    EXPECT_FLOAT_EQ(s * 40.0f, top.scrollOffset.x);
    EXPECT_FLOAT_EQ(s * 20.0f, top.scrollOffset.y);
    EXPECT_FLOAT_EQ(top.physicalRect.x + s * 40.0f + 1.0f, top.renderOffset.x);
    EXPECT_FLOAT_EQ(top.physicalRect.y + s * 20.0f + 2.0f, top.renderOffset.y);
}

TEST(GUIClipDrawingTest, TheClipTextureMatrixMapsTheRectangleOntoTheTexturesInside)
{
    float m[16];
    MakeGUIClipTextureMatrix(Rectf(10, 20, 100, 50), m);
    EXPECT_FLOAT_EQ(0.00875f, m[0]);
    EXPECT_FLOAT_EQ(0.0175f, m[5]);
    EXPECT_FLOAT_EQ(0.0f, m[10]);
    EXPECT_FLOAT_EQ(0.0625f - 10.0f * 0.00875f, m[12]);
    EXPECT_FLOAT_EQ(0.0625f - 20.0f * 0.0175f, m[13]);
    EXPECT_FLOAT_EQ(1.0f, m[14]);
    EXPECT_FLOAT_EQ(1.0f, m[15]);
    // The rectangle's far corner lands on the inside's far edge.
    EXPECT_FLOAT_EQ(0.9375f, m[0] * 110.0f + m[12]);

    MakeGUIClipTextureMatrix(Rectf(10, 20, 0, -1), m);
    EXPECT_EQ(std::numeric_limits<float>::infinity(), m[0]);
    EXPECT_EQ(std::numeric_limits<float>::infinity(), m[5]);
}
