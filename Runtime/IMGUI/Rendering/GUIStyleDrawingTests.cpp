#include "Runtime/IMGUI/Rendering/GUIStyleDrawing.h"

#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/Rendering/GUIClipDrawing.h"
#include "Runtime/IMGUI/Rendering/GUIContent.h"
#include "Runtime/IMGUI/Rendering/GUIState.h"
#include "Runtime/IMGUI/Rendering/Testing/GUIDrawingTestSupport.h"
#include "Runtime/Input/Events/InputEvent.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/MeshAssetClasses.h"
#include "Runtime/TextRendering/TextMeshCache.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace GUIStyleDrawingTesting
{
class GUIStyleDrawingTest : public GUIRepaintTest
{
protected:
    void SetUp() override
    {
        GUIRepaintTest::SetUp();
        m_Background = m_Environment.NewTexture(8, 8)->GetInstanceID();
    }

    // The bounds of the last quad written and its colour.
    Rectf LastQuad(uint32_t& color)
    {
        const auto& vertices = Geometry().vertices;
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (size_t i = 0; i < 4 && i < vertices.size(); ++i)
        {
            x0 = std::min(x0, vertices[i].x);
            x1 = std::max(x1, vertices[i].x);
            y0 = std::min(y0, vertices[i].y);
            y1 = std::max(y1, vertices[i].y);
        }
        color = vertices.empty() ? 0 : vertices[0].color;
        return Rectf(x0, y0, x1 - x0, y1 - y0);
    }

    GUIStyle m_Style;
    int32_t m_Background = 0;
};

enum
{
    N = 1 << 0,
    H = 1 << 1,
    A = 1 << 2,
    F = 1 << 3,
    ON = 1 << 4,
};
} // namespace GUIStyleDrawingTesting
using namespace GUIStyleDrawingTesting;

TEST_F(GUIStyleDrawingTest, AStateIsChosenOnlyWhenItHasABackground)
{
    struct Case
    {
        const char* what;
        int backgrounds;
        bool hover, active, on, focus, enabled;
        int expected;
    };
    const Case cases[] = {
        {"hover without a background shows normal", N, true, false, false, false, true, 0},
        {"hover", N | H, true, false, false, false, true, 1},
        {"focus without a focused look shows hover", N | H, false, false, false, true, true, 1},
        {"focus", N | H | F, false, false, false, true, true, 3},
        {"active needs hover", N | A, false, true, false, false, true, 0},
        {"active", N | H | A, true, true, false, false, true, 2},
        {"disabled draws normal", N | H, true, false, false, false, false, 0},
        {"on without onNormal shows normal", N, false, false, true, false, true, 0},
        {"on", N | ON, false, false, true, false, true, 4},
        {"on hover without onHover shows onNormal", N | H | ON, true, false, true, false, true, 4},
        {"disabled on keeps onNormal", N | ON, true, false, true, false, false, 4},
    };
    for (const Case& c : cases)
    {
        GUIStyle style;
        const int flags[4] = {N, H, A, F};
        for (int i = 0; i < 4; ++i)
        {
            const bool has = (c.backgrounds & flags[i]) != 0;
            const bool onHas = (c.backgrounds & ON) != 0 && i == 0;
            style.m_States[i].background.instanceID = has ? m_Background : 0;
            style.m_States[4 + i].background.instanceID = onHas ? m_Background : 0;
        }
        m_State->enabled = c.enabled ? 1 : 0;
        GUIDrawFlags drawFlags;
        drawFlags.isHover = c.hover;
        drawFlags.isActive = c.active;
        drawFlags.on = c.on;
        drawFlags.hasKeyboardFocus = c.focus;
        EXPECT_EQ(&style.m_States[c.expected], &GetGUIStyleState(style, *m_State, drawFlags)) << c.what;
    }
}

TEST_F(GUIStyleDrawingTest, DrawingSnapsEdgesSkipsRowsOutsideTheClipAndGrowsTheBackgroundByItsOverflow)
{
    const Rectf snapped = SnapGUIStyleRect(m_Style, Rectf(0.0f, 10.4f, 50.0f, 20.3f));
    EXPECT_FLOAT_EQ(10.0f, snapped.y);
    EXPECT_FLOAT_EQ(21.0f, snapped.height);

    m_Style.m_States[0].background.instanceID = m_Background;
    m_Style.m_Offsets[3] = RectOffset{2, 3, 4, 5};
    const GUIContent nothing;
    DrawGUIStyle(m_Style, *m_State, Rectf(10, 20, 100, 40), nothing, GUIDrawFlags());
    ASSERT_EQ(1, Geometry().begins);
    uint32_t color = 0;
    const Rectf quad = LastQuad(color);
    EXPECT_FLOAT_EQ(8.0f, quad.x);
    EXPECT_FLOAT_EQ(16.0f, quad.y);
    EXPECT_FLOAT_EQ(105.0f, quad.width);
    EXPECT_FLOAT_EQ(49.0f, quad.height);
    EXPECT_EQ(255u, color >> 24);

    // Disabled, the background is half as opaque.
    m_State->enabled = 0;
    DrawGUIStyle(m_Style, *m_State, Rectf(10, 20, 100, 40), nothing, GUIDrawFlags());
    LastQuad(color);
    EXPECT_EQ(128u, color >> 24);

    // The visible area is (0, 0, 400, 300): rows below it are skipped, columns beside it are not.
    const int drawn = Geometry().begins;
    DrawGUIStyle(m_Style, *m_State, Rectf(10, 320, 100, 40), nothing, GUIDrawFlags());
    DrawGUIStyle(m_Style, *m_State, Rectf(10, -60, 100, 40), nothing, GUIDrawFlags());
    EXPECT_EQ(drawn, Geometry().begins);
    DrawGUIStyle(m_Style, *m_State, Rectf(500, 20, 100, 40), nothing, GUIDrawFlags());
    EXPECT_EQ(drawn + 1, Geometry().begins);
    // Rows that touch the visible area's top or bottom edge are drawn; a pixel farther they are not.
    for (const float y : {-40.0f, 300.0f, -41.0f, 301.0f})
    {
        const int before = Geometry().begins;
        DrawGUIStyle(m_Style, *m_State, Rectf(10, y, 100, 40), nothing, GUIDrawFlags());
        EXPECT_EQ(y == -40.0f || y == 300.0f ? before + 1 : before, Geometry().begins) << y;
    }
    EXPECT_FLOAT_EQ(0.0f, GetGUIClipRect().x);
    EXPECT_FLOAT_EQ(400.0f, GetGUIClipRect().width);
}

// Only the repaint of the top window shows hover: elsewhere a hovered control draws its normal look,
// here without a background.
TEST_F(GUIStyleDrawingTest, HoverShowsOnlyWhileTheTopWindowRepaints)
{
    m_Style.m_States[1].background.instanceID = m_Background;
    const GUIContent nothing;
    GUIDrawFlags hovered;
    hovered.isHover = true;
    for (const bool top : {true, false, true})
    {
        m_State->shared->topWindowRepaint = top;
        const int before = Geometry().begins;
        DrawGUIStyle(m_Style, *m_State, Rectf(10, 20, 100, 40), nothing, hovered);
        EXPECT_EQ(top ? before + 1 : before, Geometry().begins) << top;
    }
}

TEST_F(GUIStyleDrawingTest, AControlUnderTheMouseWhileAnotherIsHotShowsNoHoverButTakesTheTooltip)
{
    m_Style.m_States[0].background.instanceID = m_Background;
    Texture2D* hoverTexture = m_Environment.NewTexture(4, 4);
    m_Style.m_States[1].background.instanceID = hoverTexture->GetInstanceID();
    const uint16_t tip[] = {'t', 'i', 'p'};
    GUIContent content;
    content.tooltip = tip;
    content.tooltipLength = 3;
    m_State->clip.absoluteMouse = m_State->clip.previousAbsoluteMouse = Vector2f(20.0f, 30.0f);
    ReapplyClip(m_State->clip, *m_State->event);
    m_State->shared->hotControl = 99;
    DrawGUIStyleWithControlID(m_Style, *m_State, Rectf(10, 20, 100, 40), content, 7, false);
    EXPECT_EQ(1, m_State->mouseUsed);
    ASSERT_EQ(3u, m_State->mouseTooltip.size());
    EXPECT_EQ('t', m_State->mouseTooltip[0]);
    EXPECT_TRUE(m_State->keyboardTooltip.empty());

    // With the keyboard focus the keyboard tooltip is taken too.
    m_State->shared->hotControl = 0;
    m_State->keyboardControl = 7;
    DrawGUIStyleWithControlID(m_Style, *m_State, Rectf(10, 20, 100, 40), content, 7, false);
    EXPECT_EQ(3u, m_State->keyboardTooltip.size());
}

// Under the mouse a control looks active while it holds the mouse (it is the hot control), hovered
// while no control does and normal while another one does; away from the mouse, or disabled, it
// looks normal though it holds the mouse. Each look is its own background texture.
TEST_F(GUIStyleDrawingTest, AControlLooksActiveOnlyWhileItHoldsTheMouseUnderIt)
{
    Texture2D* looks[3] = {m_Environment.NewTexture(4, 4), m_Environment.NewTexture(4, 4), m_Environment.NewTexture(4, 4)};
    for (int i = 0; i < 3; ++i)
        m_Style.m_States[i].background.instanceID = looks[i]->GetInstanceID();
    m_State->shared->topWindowRepaint = true;
    struct Case
    {
        const char* what;
        float mouseX;
        int hotControl;
        int enabled;
        int look;
    };
    const Case cases[] = {
        {"held under the mouse", 20.0f, 7, 1, 2},    {"free under the mouse", 20.0f, 0, 1, 1},
        {"another holds the mouse", 20.0f, 99, 1, 0}, {"held away from the mouse", 200.0f, 7, 1, 0},
        {"held while disabled", 20.0f, 7, 0, 0},     {"held under the mouse again", 20.0f, 7, 1, 2},
    };
    const GUIContent nothing;
    for (const Case& c : cases)
    {
        m_State->clip.absoluteMouse = m_State->clip.previousAbsoluteMouse = Vector2f(c.mouseX, 30.0f);
        ReapplyClip(m_State->clip, *m_State->event);
        m_State->shared->hotControl = c.hotControl;
        m_State->enabled = c.enabled;
        DrawGUIStyleWithControlID(m_Style, *m_State, Rectf(10, 20, 100, 40), nothing, 7, false);
        Material* blend = GetGUIBlendMaterial();
        ASSERT_NE(nullptr, blend);
        EXPECT_EQ(looks[c.look]->GetTextureID(), MainTextureID(*blend)) << c.what;
    }
    m_State->shared->hotControl = 0;
    m_State->enabled = 1;
}

TEST_F(GUIStyleDrawingTest, ATextOnlyStyleDrawsNoImageAndAnImageOnlyStyleItsImageScaledToFit)
{
    Texture2D* image = m_Environment.NewTexture(64, 32);
    GUIContent content;
    content.image = image->GetInstanceID();
    m_Style.m_ImagePosition = 3;
    DrawStyleContent(m_Style, *m_State, Rectf(10, 10, 100, 100), content, m_Style.m_States[0]);
    EXPECT_EQ(0, Geometry().begins) << "text only draws no image";

    m_Style.m_ImagePosition = 2;
    DrawStyleContent(m_Style, *m_State, Rectf(10, 10, 100, 100), content, m_Style.m_States[0]);
    ASSERT_EQ(1, Geometry().begins);
    uint32_t color = 0;
    const Rectf quad = LastQuad(color);
    EXPECT_FLOAT_EQ(64.0f, quad.width);
    EXPECT_FLOAT_EQ(32.0f, quad.height);

    // Images shrink to fit, so only text can overflow a clipping style; an image that fits is drawn
    // with the visible rectangle as the clip.
    m_Style.m_TextClipping = 1;
    SetGUIClipRect(Rectf(1, 2, 3, 4));
    DrawStyleContent(m_Style, *m_State, Rectf(500, 10, 20, 20), content, m_Style.m_States[0]);
    EXPECT_EQ(2, Geometry().begins);
    EXPECT_FLOAT_EQ(400.0f, GetGUIClipRect().width);
}

TEST_F(GUIStyleDrawingTest, TheClipTextureIsMadeOnceOpaqueInsideWithATransparentRim)
{
    Material* blend = GetGUIBlendMaterial();
    ASSERT_NE(nullptr, blend);
    Texture2D* texture = GetGUIClipTexture();
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(std::string("ZanthGUIClip"), texture->GetName());
    InitializeGUIClipTexture();
    EXPECT_EQ(blend, GetGUIBlendMaterial());
    EXPECT_EQ(texture, GetGUIClipTexture());
    const uint8_t* pixels = texture->GetTexData()->GetData();
    ASSERT_NE(nullptr, pixels);
    EXPECT_EQ(0, pixels[7 * 16 + 0]);
    EXPECT_EQ(0, pixels[15 * 16 + 15]);
    EXPECT_EQ(255, pixels[1 * 16 + 1]);
    EXPECT_EQ(255, pixels[14 * 16 + 14]);
    EXPECT_EQ(0, texture->GetFilterMode());
}

namespace GUIStyleTextTesting
{
const bool g_MeshClassForTextTests = (AddCoreClassHookInstallerForTests(&InstallMeshAssetClassHooks), true);

// Keeps every view matrix it is given, so that the text's placement can be read back after the
// drawing put the caller's view back.
class TextPlacementDevice : public GUIDrawingDevice
{
public:
    void SetViewMatrix(const Matrix4x4f& matrix) override
    {
        view = matrix;
        views.push_back(matrix);
    }
    const Matrix4x4f& GetViewMatrix() const override { return view; }

    Matrix4x4f view = Matrix4x4f::kIdentity;
    std::vector<Matrix4x4f> views;
};

// A repaint with a one-pass "Hidden/Internal-GUITextureClipText" and a laid-out text record whose
// mesh is empty: what is read is where the text's origin lands.
class DrawStyleTextTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateGUIDisplayStates();
        Shader* clipText = NewTwoStageShader("Hidden/Internal-GUITextureClipText", 1);
        m_Environment.objects.push_back(clipText);
        GetScriptMapperPtr()->GetShaders().Add(*clipText);
    }
    void TearDown() override
    {
        for (Material* material : {GetGUIBlendMaterial(), GetGUIBlitMaterial(), GetGUIClipTextMaterial()})
            DestroyObjectNow(material);
        DestroyObjectNow(GetGUIClipTexture());
        DestroyGUIDisplayStates();
    }

    GUIDrawingEnvironmentOf<TextPlacementDevice> m_Environment;
};

TEST_F(DrawStyleTextTest, TheTextOriginFollowsTheAnchorInsideTheRectangleAndSnapsWhenPixelCorrect)
{
    struct Case
    {
        int anchor;
        bool pixelCorrect;
        Rectf textRect;
        float x, y;
    };
    // A 16-high layout: middle rows start at (height + 2y - 16) / 2, lower rows 16 above the bottom.
    const Case cases[] = {
        {0, false, Rectf(10, 20, 200, 40), 10, 20},        {1, false, Rectf(10, 20, 200, 40), 110, 20},
        {2, false, Rectf(10, 20, 200, 40), 210, 20},       {3, false, Rectf(10, 20, 200, 40), 10, 32},
        {4, false, Rectf(10, 20, 200, 40), 110, 32},       {8, false, Rectf(10, 20, 200, 40), 210, 44},
        {0, false, Rectf(10.6f, 20.4f, 200, 40), 10.6f, 20.4f},
        {0, true, Rectf(10.6f, 20.4f, 200, 40), 11, 20},   {5, true, Rectf(10.2f, 20, 200, 41), 210, 33},
        {9, false, Rectf(10, 20, 200, 40), 0, 0},
    };
    GUIStyle style;
    const uint16_t text[] = {'a'};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "anchor " << c.anchor << (c.pixelCorrect ? " pixel-correct" : ""));
        CachedTextMesh layout(text, 1, 0, c.anchor, 0, 0.0f, 4.0f, 1.0f, false, c.pixelCorrect, ColorRGBA32(255, 255, 255, 255),
                              1.0f, 16, 0);
        layout.mesh = static_cast<Mesh*>(Object::CreateByFactory(&g_MeshClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, layout.mesh);
        layout.textRect = Rectf(0, 0, 30, 16);
        m_Environment.device.views.clear();
        DrawStyleText(style, c.textRect, layout);
        ASSERT_EQ(2u, m_Environment.device.views.size()) << "the text's view, then the caller's back";
        const Matrix4x4f& placed = m_Environment.device.views[0];
        EXPECT_FLOAT_EQ(c.x, placed.Get(0, 3));
        EXPECT_FLOAT_EQ(c.y, placed.Get(1, 3));
        EXPECT_EQ(0.0f, m_Environment.device.views[1].Get(0, 3));
        EXPECT_EQ(0.0f, m_Environment.device.views[1].Get(1, 3));
    }
}

TEST_F(DrawStyleTextTest, ALayoutWithoutAMeshDrawsNothing)
{
    GUIStyle style;
    const uint16_t text[] = {'a'};
    CachedTextMesh layout(text, 1, 0, 0, 0, 0.0f, 4.0f, 1.0f, false, false, ColorRGBA32(255, 255, 255, 255), 1.0f, 16, 0);
    DrawStyleText(style, Rectf(0, 0, 10, 10), layout);
    EXPECT_TRUE(m_Environment.device.views.empty());
}
} // namespace GUIStyleTextTesting
