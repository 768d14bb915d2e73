// A style's text clipping with a real font laid out by the text module: where the clip rectangle
// stands while the text is drawn, and that a text whose clipped area is empty draws nothing; and
// where it stands while a text field's cursor and selection are drawn.
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/Rendering/GUIClipDrawing.h"
#include "Runtime/IMGUI/Rendering/GUIContent.h"
#include "Runtime/IMGUI/Rendering/GUIState.h"
#include "Runtime/IMGUI/Rendering/GUIStyleResources.h"
#include "Runtime/IMGUI/Rendering/GUITextSelection.h"
#include "Runtime/IMGUI/Rendering/Testing/GUIDrawingTestSupport.h"
#include "Runtime/Mesh/Asset/MeshAssetClasses.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/TextRendering/TextRenderingModule.h"
#include "Runtime/TextRendering/Testing/FontTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace GUIStyleTextClipTesting
{
const bool g_MeshClassForTextClipTests = (AddCoreClassHookInstallerForTests(&InstallMeshAssetClassHooks), true);

// Notes the GUI clip rectangle at each chunk drawn: where a quad of the decorations is cut.
class ClipNotingGeometry : public ScratchGeometry
{
public:
    void DrawChunk(const DynamicGeometryChunk& handle, const void* channelAssigns, uint32_t channelMask,
                   VertexDeclaration* declaration, const DynamicGeometryRange* ranges, int rangeCount) override
    {
        drawClips.push_back(GetGUIClipRect());
        ScratchGeometry::DrawChunk(handle, channelAssigns, channelMask, declaration, ranges, rangeCount);
    }
    std::vector<Rectf> drawClips;
};

// Notes the GUI clip rectangle each time the text drawing places its view, and at each quad drawn.
class ClipRecordingDevice : public GUIDrawingDevice
{
public:
    DynamicGeometry* CreateDynamicGeometry() override { return ZANTH_NEW(ClipNotingGeometry, kMemDynamicGeometry)(); }
    std::vector<Rectf>& DrawClips() { return static_cast<ClipNotingGeometry*>(GetDynamicGeometry())->drawClips; }
    void SetViewMatrix(const Matrix4x4f& matrix) override
    {
        view = matrix;
        clips.push_back(GetGUIClipRect());
    }
    const Matrix4x4f& GetViewMatrix() const override { return view; }

    Matrix4x4f view = Matrix4x4f::kIdentity;
    std::vector<Rectf> clips;
};

std::string Describe(const Rectf& r)
{
    char buffer[96];
    snprintf(buffer, sizeof(buffer), "(%g %g %g %g)", r.x, r.y, r.width, r.height);
    return buffer;
}

class GUIStyleTextClipTest : public FontTestSupport::FontTest
{
protected:
    void SetUp() override
    {
        (void)g_MeshClassForTextClipTests;
        FontTest::SetUp();
        // The font test's own device stands in for ours; the drawing must reach the recording one.
        SetGfxDevice(&m_Environment.device);
        CreateGUIDisplayStates();
        m_State = GetGUIDisplayState(0);
        m_State->clip.visibleRect = Rectf(0, 0, 400, 300);
        for (const char* name : {"Hidden/Internal-GUITextureClipText", "Hidden/Internal-GUITextureClip"})
        {
            Shader* shader = NewTwoStageShader(name, 1);
            m_Environment.objects.push_back(shader);
            GetScriptMapperPtr()->GetShaders().Add(*shader);
        }
        InitializeTextRendering();
        m_Font = MakeDynamicFont(FontTestSupport::kDejaVuSans, 16);
        ASSERT_NE(nullptr, m_Font);
        SetGUIStyleDefaultFont(m_Font);
        m_StyleState.Construct();
        m_StyleState.textColor = ColorRGBA(1, 1, 1, 1);
    }
    void TearDown() override
    {
        // The decorations draw with the built-in white texture, which a case makes.
        ResetBuiltinTexturesForTests();
        SetGUIStyleDefaultFont(nullptr);
        CleanupTextRendering();
        for (Material* material : {GetGUIBlendMaterial(), GetGUIBlitMaterial(), GetGUIClipTextMaterial()})
            DestroyObjectNow(material);
        DestroyObjectNow(GetGUIClipTexture());
        DestroyGUIDisplayStates();
        FontTest::TearDown();
    }

    // The style's clipping and shifts and the display's visible area for one case.
    void Place(int clipping, const Vector2f& contentOffset, const Vector2f& clipOffset, const Rectf& visible)
    {
        m_Style.m_TextClipping = clipping;
        m_Style.m_ContentOffset = contentOffset;
        m_Style.m_ClipOffset = clipOffset;
        m_State->clip.visibleRect = visible;
    }
    // The clip rectangles seen while the text was drawn (empty when nothing was drawn) and the one
    // left behind.
    std::string Draw(const Rectf& rect, const char* text)
    {
        m_Characters.assign(text, text + strlen(text));
        GUIContent content;
        content.text = m_Characters.data();
        content.textLength = static_cast<int32_t>(m_Characters.size());
        m_Environment.device.clips.clear();
        SetGUIClipRect(Rectf(1, 2, 3, 4));
        DrawStyleContent(m_Style, *m_State, rect, content, m_StyleState);
        std::string seen = m_Environment.device.clips.empty() ? "none" : Describe(m_Environment.device.clips[0]);
        return seen + " then " + Describe(GetGUIClipRect());
    }

    GUIDrawingEnvironmentOf<ClipRecordingDevice> m_Environment;
    GUIDisplayState* m_State = nullptr;
    Font* m_Font = nullptr;
    GUIStyle m_Style;
    GUIStyleState m_StyleState;
    std::vector<uint16_t> m_Characters;
};
} // namespace GUIStyleTextClipTesting
using namespace GUIStyleTextClipTesting;

TEST_F(GUIStyleTextClipTest, AnOverflowingTextIsClippedToItsShiftedContentAreaInsideTheVisibleOne)
{
    const char* kLong = "The quick brown fox jumps over the lazy dog";
    struct Case
    {
        const char* what;
        int clipping;
        Vector2f contentOffset;
        Vector2f clipOffset;
        Rectf visible;
        Rectf rect;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"overflowing, clipped to the content area", 1, {0, 0}, {0, 0}, Rectf(0, 0, 400, 300), Rectf(10, 10, 40, 40), kLong,
         "(10 10 40 40) then (0 0 400 300)"},
        {"the content and clip offsets move the area", 1, {5, 0}, {0, 3}, Rectf(0, 0, 400, 300), Rectf(10, 10, 40, 40), kLong,
         "(15 13 40 40) then (0 0 400 300)"},
        {"cut by the visible area", 1, {0, 0}, {0, 0}, Rectf(0, 0, 30, 300), Rectf(10, 10, 40, 40), kLong,
         "(10 10 20 40) then (0 0 30 300)"},
        {"outside the visible area: nothing drawn, the clip untouched", 1, {0, 0}, {0, 0}, Rectf(0, 0, 100, 300),
         Rectf(200, 10, 40, 40), kLong, "none then (1 2 3 4)"},
        {"overflowing without clipping", 0, {0, 0}, {0, 0}, Rectf(0, 0, 400, 300), Rectf(10, 10, 40, 40), kLong,
         "(0 0 400 300) then (0 0 400 300)"},
        {"clipping a text that fits", 1, {0, 0}, {0, 0}, Rectf(0, 0, 400, 300), Rectf(10, 10, 300, 40), "fox",
         "(0 0 400 300) then (0 0 400 300)"},
    };
    for (const Case& c : cases)
    {
        Place(c.clipping, c.contentOffset, c.clipOffset, c.visible);
        EXPECT_EQ(c.expected, Draw(c.rect, c.text)) << c.what;
    }
}

TEST_F(GUIStyleTextClipTest, TheRealLayoutIsWhatDecidesTheOverflow)
{
    // Sixteen-pixel glyphs: "fox" is well under 40 wide and twenty of them are well over it, so the
    // same rectangle clips the long text and leaves the short one on the visible area.
    m_Style.m_TextClipping = 1;
    EXPECT_EQ("(0 0 400 300) then (0 0 400 300)", Draw(Rectf(10, 10, 40, 40), "fox"));
    EXPECT_EQ("(10 10 40 40) then (0 0 400 300)", Draw(Rectf(10, 10, 40, 40), "foxfoxfoxfoxfoxfoxfox"));
    // Taller than the area overflows too.
    EXPECT_EQ("(10 10 300 8) then (0 0 400 300)", Draw(Rectf(10, 10, 300, 8), "fox"));
}

// A clipping text field's cursor and selection are drawn under the field's own content area wherever
// the field stands: its rectangle less the padding (left 3, right 7, top 2, bottom 5), cut by the
// visible area, then moved by the content and clip offsets. A field that does not clip draws under
// the visible area. Either way the visible area is the clip again afterwards.
TEST_F(GUIStyleTextClipTest, ACursorAndASelectionAreDrawnUnderTheFieldsOwnContentArea)
{
    InitializeBuiltinTextures();
    ASSERT_NE(nullptr, GetWhiteTexture());
    m_Style.m_Offsets[2].Construct();
    m_Style.m_Offsets[2].left = 3;
    m_Style.m_Offsets[2].right = 7;
    m_Style.m_Offsets[2].top = 2;
    m_Style.m_Offsets[2].bottom = 5;
    m_Characters.assign(6, 'a');
    GUIContent content;
    content.text = m_Characters.data();
    content.textLength = 6;
    const ColorRGBA white(1, 1, 1, 1);
    struct Case
    {
        const char* what;
        int clipping;
        Vector2f contentOffset;
        Vector2f clipOffset;
        Rectf visible;
        Rectf rect;
        int cursor, selection;
        const char* expected;
    };
    const Rectf screen(0, 0, 400, 300);
    const Case cases[] = {
        // (0 + 3, 0 + 2) and 100 - 3 - 7 by 40 - 2 - 5.
        {"a cursor at the corner", 1, {0, 0}, {0, 0}, screen, Rectf(0, 0, 100, 40), 2, 2, "(3 2 90 33)"},
        {"a selection away from the corner", 1, {0, 0}, {0, 0}, screen, Rectf(120, 70, 100, 40), 0, 3, "(123 72 90 33)"},
        {"a cursor away from the corner", 1, {0, 0}, {0, 0}, screen, Rectf(120, 70, 100, 40), 4, 4, "(123 72 90 33)"},
        // x 5 + 2 + 123, y -4 + 3 + 72.
        {"moved by both offsets", 1, {5, -4}, {2, 3}, screen, Rectf(120, 70, 100, 40), 1, 4, "(130 71 90 33)"},
        // From (150, 80) to the content's far corner (213, 105).
        {"cut where the visible area starts inside it", 1, {0, 0}, {0, 0}, Rectf(150, 80, 400, 300),
         Rectf(120, 70, 100, 40), 0, 3, "(150 80 63 25)"},
        {"not clipping", 0, {5, -4}, {2, 3}, screen, Rectf(120, 70, 100, 40), 0, 3, "(0 0 400 300)"},
    };
    for (const Case& c : cases)
    {
        Place(c.clipping, c.contentOffset, c.clipOffset, c.visible);
        std::vector<Rectf>& drawClips = m_Environment.device.DrawClips();
        drawClips.clear();
        DrawTextSelection(m_Style, *m_State, c.rect, content, c.cursor, c.selection, white, white);
        ASSERT_FALSE(drawClips.empty()) << c.what;
        for (const Rectf& clip : drawClips)
            EXPECT_EQ(c.expected, Describe(clip)) << c.what;
        EXPECT_EQ(Describe(c.visible), Describe(GetGUIClipRect())) << c.what;
    }
}
